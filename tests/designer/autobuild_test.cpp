// The automatic build: the plan's template pages by page part, the photos in
// reading order and orientation, the finishes' cliparts, the skin, and the
// template page choice of the automatic filling.
#include "designerscenes.h"

#include "autopagechoice.h"
#include "designerpanels.h"
#include "udtpimage.h"
#include "ufilecolec.h"
#include "uwebacabado.h"

#include <QDir>
#include <QGraphicsRectItem>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

using namespace designertest;

namespace {

// A template whose one page is a spread (600 wide) or a single page, with
// two photo slots; its name tells the plan's entry.
TWebtemplate *entryTemplate(const QString &name, bool doble)
{
    // On a spread the second slot starts at 400, past the middle at 300, so each half holds one
    // slot. On a single page the slots run from 20 to 120 and from 160 to 260, both inside the 300
    // width.
    PageSpec p{doble ? 600.0f : 300.0f, 300,
               {{ShapeSpec::slot, 20, 20, 100, 80}, {ShapeSpec::slot, doble ? 400.0f : 160.0f, 20, 100, 80}}};
    return makeTemplate(name, QStringLiteral("1"), {p});
}

// The automatic plan: one entry per letter, "D" a spread and "S" a single
// page; the templates go into the session's lists.
void planOf(DesignerEnvironment &env, const QString &kinds)
{
    TSession *s = env.session();
    s->currentproj->fromautomatic = true;
    // Every even count allowed: the plan's count stands, as the summary
    // step leaves it.
    s->prod->minpag = 2;
    // LTemplates has no list until emplace creates an empty one, so this must come before the
    // appends in the loop.
    s->LAutoPagesInfo.LTemplates.emplace();
    for (int i = 0; i < kinds.size(); ++i) {
        // Any letter other than D makes a single page.
        const bool doble = kinds[i] == QLatin1Char('D');
        TWebtemplate *t = entryTemplate(QStringLiteral("E%1").arg(i), doble);
        (doble ? s->Lcostemplates.fromtheme.LDobles : s->Lcostemplates.fromtheme.Lsimples).append(t);
        auto *e = new TPageInfo;
        // The entry only points at the template's own page, so the template in the session's list
        // has to live as long as the plan is used.
        e->template_ = t->L[0];
        e->doble = doble;
        s->LAutoPagesInfo.LTemplates->append(e);
    }
}

QStringList pageSources(const TdtpDocument *doc)
{
    QStringList l;
    // Counting starts at 1, which leaves page 0 out: a document of eleven pages gives ten names.
    for (int i = 1; i < doc->PageCount(); ++i)
        l << doc->GetPage(i)->xmldata()->basetemplateid;
    return l;
}

// Photos of the given sizes in a folder of the test.
struct Photos
{
    QTemporaryDir dir;
    // Held through unique_ptr so that the raw pointers handed out by add and pointers stay valid
    // when the vector grows. They end with this struct, as do the files in dir.
    std::vector<std::unique_ptr<TDocImageInfo>> list;
    TDocImageInfo *add(int w, int h, int angle = 0, bool featured = false, bool file = true)
    {
        QString name;
        // Without a file the name stays empty, while the size, angle and featured mark are still
        // recorded.
        if (file) {
            name = dir.filePath(QStringLiteral("foto%1.jpg").arg(list.size()));
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            // The picture written is a tenth of the stated size: a photo of 1200 x 800 is stored
            // as 120 x 80. Tests can therefore recognise a photo by the width of its bitmap.
            f.write(jpegOf(QColor(40 * int(list.size()) % 255, 120, 200), w / 10, h / 10));
        }
        list.push_back(std::make_unique<TDocImageInfo>(name, angle, featured, w, h, 0));
        return list.back().get();
    }
    QList<TDocImageInfo *> pointers() const
    {
        QList<TDocImageInfo *> l;
        for (const auto &p : list)
            l << p.get();
        return l;
    }
};

} // namespace

// --------------------------------------------------------------------------- the plan

TEST(DesignerAutoBuild, APlanOfTenEntriesFillsElevenPagesWithSinglePagesAtBothEnds)
{
    DesignerEnvironment env;
    plainBook(env, 1, 18);
    // Entry 3 is a single template where a spread must stand: entry 4 takes
    // its place.
    planOf(env, "SDDSDDDDDS");
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    ASSERT_EQ(doc->PageCount(), 11);
    // Page 4 stands for entry 3 and page 5 for entry 4, hence E4 twice. The replacement shifts
    // nothing: E5 still comes on page 6.
    EXPECT_EQ(pageSources(doc), QStringList({"E0", "E1", "E2", "E4", "E4", "E5", "E6", "E7", "E8", "E9"}));
    // The plan's single entries at both ends leave half a page to edit: the right half on the
    // first, the left half on the last.
    EXPECT_EQ(doc->GetPage(1)->editable(), pe_right);
    EXPECT_EQ(doc->GetPage(10)->editable(), pe_left);
    EXPECT_FALSE(doc->loading()) << "given back after the build";
    EXPECT_TRUE(doc->UndosEnabled());
}

TEST(DesignerAutoBuild, ASpreadAfterTheLastSingleEntryTakesTheFirstEntry)
{
    DesignerEnvironment env;
    plainBook(env, 0, 6);
    // The last entry is a single template: its spread wraps to entry 0 (it
    // used to ask for an entry past the end of the plan).
    planOf(env, "DDS");
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_EQ(pageSources(env.designer->doc.get()), QStringList({"E0", "E1", "E0"}));
}

TEST(DesignerAutoBuild, APlanBetweenAllowedCountsGrowsToTheNextOne)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 22);
    planOf(env, "DDDDDDDDDDD");
    // These limits have to be set after planOf, which puts minpag to 2 itself.
    p->minpag = 20;
    p->maxpag = 28;
    p->incpag = 4;
    ASSERT_TRUE(env.enterDesigner());
    TSession *s = env.session();
    // The allowed counts are 20, 24 and 28. Eleven spreads make 22 pages, which is none of them,
    // so the plan grows to 24 pages, or twelve spreads. With page 0 the document then has 13
    // pages.
    EXPECT_EQ(s->initialnumpages, 24);
    ASSERT_EQ(s->LAutoPagesInfo.LTemplates->size(), 12);
    EXPECT_EQ(s->LAutoPagesInfo.LTemplates->last()->template_, s->selectionscos.template_dobles.first()->L.first())
        << "a spread of the body templates added at the end";
    EXPECT_EQ(env.designer->doc->PageCount(), 13);
}

TEST(DesignerAutoBuild, PhotosLeftOverFailTheBuildWithTheFirstOfThem)
{
    DesignerEnvironment env;
    plainBook(env, 0, 4);
    planOf(env, "DDDD");
    Photos photos;
    for (int i = 0; i < 6; ++i)
        photos.add(1200, 800);
    for (TDocImageInfo *p : photos.pointers())
        env.session()->LAutoPagesInfo.Lused.append(p);
    EXPECT_FALSE(env.enterDesigner());
    // Photos are taken in list order. The first four find a place, so the one at index 4 is the
    // first left over and the log names its file.
    EXPECT_TRUE(logLine("BuildAutoManual:LImascos.Count<>0:" + photos.list[4]->filename).error);
    // The failed build leaves the document without pages instead of half filled.
    EXPECT_EQ(env.designer->doc->PageCount(), 0);
    // Lused holds plain pointers into photos. As photos is declared after env it is destroyed
    // first, so the list is emptied here to leave the session no dangling pointers.
    env.session()->LAutoPagesInfo.Lused.clear();
}

TEST(DesignerAutoBuild, EveryPageThumbnailDrawnIsHandedOn)
{
    DesignerEnvironment env;
    plainBook(env, 0, 4);
    planOf(env, "DD");
    QList<std::pair<int, int>> got;
    env.designer->FOnMakerThumbGetted = [&](const QImage &bm, int index, int count) {
        EXPECT_FALSE(bm.isNull());
        got.append({index, count});
    };
    ASSERT_TRUE(env.enterDesigner());
    // Two spreads and page 0 make three pages. The callback gets an index counted from 0 and the
    // same total of 3 each time, in page order.
    EXPECT_EQ(got, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST(DesignerAutoBuild, PhotosGoIntoTheSlotsInReadingOrderLeftPageFirst)
{
    DesignerEnvironment env;
    plainBook(env, 0, 2);
    TSession *s = env.session();
    s->currentproj->fromautomatic = true;
    s->LAutoPagesInfo.LTemplates.emplace();
    // The right page's slot is higher than the left page's: the left goes first.
    TWebtemplate *t = makeTemplate("READ", "1",
                                   {{600, 300,
                                     {{ShapeSpec::slot, 400, 10, 100, 80, 1, "", "RIGHT"},
                                      {ShapeSpec::slot, 20, 150, 100, 80, 1, "", "LEFTLOW"},
                                      {ShapeSpec::slot, 20, 20, 100, 80, 1, "", "LEFTHIGH"}}}});
    s->Lcostemplates.fromtheme.LDobles.append(t);
    auto *e = new TPageInfo;
    e->template_ = t->L[0];
    e->doble = true;
    s->LAutoPagesInfo.LTemplates->append(e);
    // Photos of 1200, 1300 and 1400 pixels: their pictures tell them apart.
    Photos photos;
    for (int i = 0; i < 3; ++i)
        s->LAutoPagesInfo.Lused.append(photos.add(1200 + 100 * i, 800));
    ASSERT_TRUE(env.enterDesigner());
    TDtpPage *page = env.designer->doc->GetPage(1);
    // Gives the bitmap width of the user's photo in the named slot. An unknown id, a shape without
    // an image or a slot not filled by a user photo gives 0, so the comparison fails without a
    // crash.
    const auto widthIn = [&](const char *id) {
        const TBaseshape *m = page->xmldata()->findshapebyid(QString::fromLatin1(id));
        const auto *ima = m ? dynamic_cast<const TDtpImage *>(m->data) : nullptr;
        return ima && ima->isuserimage() ? ima->bitmapwidth() : 0;
    };
    // The widths 120, 130 and 140 show which photo went where. LEFTHIGH at top 20 comes before
    // LEFTLOW at top 150, and RIGHT is last although its top of 10 is the smallest of all.
    EXPECT_EQ(widthIn("LEFTHIGH"), 120);
    EXPECT_EQ(widthIn("LEFTLOW"), 130);
    EXPECT_EQ(widthIn("RIGHT"), 140);
    s->LAutoPagesInfo.Lused.clear();
}

// --------------------------------------------------------------------------- placing one photo

TEST(DesignerAutoBuild, APhotoFindsItsSlotByFeatureAndOrientationWithFallbacks)
{
    using S = ShapeSpec;
    struct Case
    {
        const char *what;
        QList<ShapeSpec> layout;
        int w, h, angle;
        // featured is a mark on the photo, while featuredpass is an argument of InsertIma. They
        // vary separately because a plain photo may meet a featured slot in either kind of pass.
        bool featured, featuredpass;
        QString expected; // the slot's id; empty: none
    };
    // A slot of 40 x 60 is portrait and one of 60 x 40 is landscape. The first three rows use the
    // same featured 800 x 1200 photo and take away one match at a time: first the featured slot
    // goes, then the portrait one, until just the first slot is left.
    const Case cases[] = {
        {"a featured portrait photo to the first featured portrait slot",
         {{S::slot, 10, 10, 40, 60, 1, "", "P"}, {S::featuredSlot, 60, 10, 40, 60, 1, "", "FP"},
          {S::featuredSlot, 110, 10, 60, 40, 1, "", "FL"}},
         800, 1200, 0, true, true, "FP"},
        {"without a featured slot, the first portrait slot",
         {{S::slot, 10, 10, 60, 40, 1, "", "L"}, {S::slot, 80, 10, 40, 60, 1, "", "P"}}, 800, 1200, 0, true, true,
         "P"},
        {"without a portrait slot, the first slot",
         {{S::slot, 10, 10, 60, 40, 1, "", "L1"}, {S::slot, 80, 10, 60, 40, 1, "", "L2"}}, 800, 1200, 0, true, true,
         "L1"},
        {"turned a quarter, 3000 x 2000 is portrait",
         {{S::slot, 10, 10, 60, 40, 1, "", "L"}, {S::slot, 80, 10, 40, 60, 1, "", "P"}}, 3000, 2000, 90, false, false,
         "P"},
        {"a plain photo skips the featured slot in the featured pass",
         {{S::featuredSlot, 10, 10, 60, 40, 1, "", "FL"}, {S::slot, 80, 10, 60, 40, 1, "", "L"}}, 1200, 800, 0, false,
         true, "L"},
        {"outside the featured pass any matching slot", {{S::featuredSlot, 10, 10, 60, 40, 1, "", "FL"}}, 1200, 800,
         0, false, false, "FL"},
        {"a fixed picture is no slot", {{S::fixedImage, 10, 10, 60, 40, 1, "", "X"}}, 1200, 800, 0, false, false,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment for each row, so a slot filled by one case cannot affect the next.
        DesignerEnvironment env;
        plainBook(env, 0, 2);
        TWNDMaquetador *d = env.designer;
        // The page is set up by hand instead of through enterDesigner, so InsertIma is tried
        // alone, without the automatic build around it.
        d->ResetDoc();
        TDtpPage *page = d->doc->NewPage(pe_all, false);
        std::unique_ptr<TWebtemplate> t(makeTemplate("SLOTS", "1", {{200, 100, c.layout}}));
        XmlDocument x;
        // The layout reaches the document by way of XML: savetonode writes the template's page to
        // a node, and loadfromnode builds the document's page from it. On the way found collects
        // the images among which InsertIma chooses.
        const XmlNode pag = t->L[0]->savetonode(x.createDocumentElement("xml"), false, {}, QString());
        QList<TDtpImage *> found;
        page->loadfromnode(pag, true, false, true, true, &found, nullptr, pp_both, true, false, true, QPointF(), false,
                           nullptr, true, QString());
        Photos photos;
        TDocImageInfo *photo = photos.add(c.w, c.h, c.angle, c.featured);
        QList<TDocImageInfo *> placed;
        // InsertIma reports a photo without a slot by throwing. errorOf turns the exception into
        // its text, and gives "<no error>" when the call returns normally.
        const QString error = errorOf([&] { d->InsertIma(found, photo, c.featuredpass, placed); });
        if (c.expected.isEmpty()) {
            EXPECT_EQ(error, "InsertIma:Imagen no colocada");
            // A photo that found no slot must not be entered in placed, or the caller would take
            // it as dealt with.
            EXPECT_TRUE(placed.isEmpty());
            continue;
        }
        EXPECT_EQ(error, "<no error>");
        EXPECT_EQ(placed, QList<TDocImageInfo *>{photo});
        // The lookup returns the base shape type. The cast holds because the ids expected here
        // name image slots of the layout.
        const auto *m = static_cast<const TbaseImage *>(page->xmldata()->findshapebyid(c.expected));
        ASSERT_TRUE(m);
        // The origin ro_user shows that this very slot took the photo. The photo's turn moves into
        // the crop: 90 in the quarter turn row, 0 in the others.
        EXPECT_EQ(m->FImaInfo->origin, ro_user);
        EXPECT_EQ(m->FCrop->angle, c.angle);
    }
}

TEST(DesignerAutoBuild, APhotoWithoutAFileKeepsItsSlotAsItWas)
{
    DesignerEnvironment env;
    plainBook(env, 0, 2);
    TWNDMaquetador *d = env.designer;
    d->ResetDoc();
    TDtpPage *page = d->doc->NewPage(pe_all, false);
    std::unique_ptr<TWebtemplate> t(makeTemplate("ONE", "1", {{200, 100, {{ShapeSpec::slot, 10, 10, 60, 40}}}}));
    XmlDocument x;
    const XmlNode pag = t->L[0]->savetonode(x.createDocumentElement("xml"), false, {}, QString());
    QList<TDtpImage *> found;
    page->loadfromnode(pag, true, false, true, true, &found, nullptr, pp_both, true, false, true, QPointF(), false,
                       nullptr, true, QString());
    Photos photos;
    TDocImageInfo *empty = photos.add(1200, 800, 0, false, false);
    QList<TDocImageInfo *> placed;
    d->InsertIma(found, empty, false, placed);
    // A photo without a file still counts as dealt with and is entered in placed, although the
    // slot's origin does not become ro_user. No exception is raised either, unlike the case where
    // no slot fits.
    EXPECT_EQ(placed.size(), 1);
    EXPECT_NE(found[0]->imainfo()->origin, ro_user);
}

TEST(DesignerAutoBuild, SlotsOfTheLeftPageComeFirstThenTopThenLeft)
{
    DesignerEnvironment env;
    env.designer->ResetDoc();
    TDtpPage *page = env.designer->doc->NewPage(pe_all, false);
    page->SetSize(600, 300, false);
    struct Case
    {
        // Left and top of a, then left and top of b; both images are 50 x 50.
        float al, at, bl, bt;
        // -1 puts a first, 1 puts b first, and 0 means that position does not separate them.
        int order;
    };
    // With a width of 600 the halves meet at 300. In the first row a at left 20 comes before b at
    // left 400, though it lies 190 lower. Within one half the top decides before the left: (20,
    // 50) comes after (100, 10). The left counts only when the tops are equal.
    const Case cases[] = {
        {20, 200, 400, 10, -1}, // a on the left page, however low
        {400, 10, 20, 200, 1},  {20, 10, 100, 50, -1}, {20, 50, 100, 10, 1},
        {20, 10, 100, 10, -1},  {100, 10, 20, 10, 1},  {20, 10, 20, 10, 0},
    };
    for (const Case &c : cases) {
        TDtpImage a(page->GetLayout(), page), b(page->GetLayout(), page);
        a.setdocbounds(c.al, c.at, 50, 50, 0, false);
        b.setdocbounds(c.bl, c.bt, 50, 50, 0, false);
        // The two comparisons must give the same order for these pairs, so both are held to the
        // same table.
        EXPECT_EQ(TWNDMaquetador::PhotoSlotOrder(&a, &b, 600), c.order) << c.al << "," << c.at;
        EXPECT_EQ(TWNDMaquetador::CompareShapesReadingOrder(&a, &b, 600), c.order) << c.al << "," << c.at;
    }
}

// --------------------------------------------------------------------------- finishes' cliparts

TEST(DesignerAutoBuild, TheFinishesChosenAfterTheProductGetTheirPresetAndForceTheirCliparts)
{
    DesignerEnvironment env;
    TWebproduct *p = env.product(0);
    env.theme();
    TSession *s = env.session();
    s->LAcabados.emplace();
    auto *catalogue = new TwebAcabado(QStringLiteral("A1"), nullptr);
    TWebAcabadoCatOption *cat = catalogue->AddCatOption("CAT");
    TWebAcabadoOption *first = cat->AddOption("O1");
    TWebAcabadoOption *second = cat->AddOption("O2");
    TWebAcabadoOption *forcing = cat->AddOption("O3");
    // Two options are preset at once, so that the test can show which of them is taken.
    first->predef = true;
    second->predef = true;
    forcing->tapa_cliparts_force = true;
    s->LAcabados->append(catalogue);
    auto *pa = new TprodAcabado;
    // The product's finish and its options are tied to the catalogue by id alone, A1 here and O1
    // to O3 below. The selection, however, is a pointer to the catalogue's option object.
    pa->id = "A1";
    pa->post = true;
    for (const char *id : {"O1", "O2", "O3"}) {
        auto *sub = new TSubprodAcabado;
        sub->id = id;
        pa->L.append(sub);
    }
    p->Lacabados.append(pa);

    // The last preset wins.
    EXPECT_TRUE(env.designer->GetClipartsFromAcabados());
    EXPECT_EQ(pa->selected, second);
    EXPECT_EQ(env.server().requests("GetClipArtColecs").size(), 0) << "O2 forces no cliparts";

    // The product's preset choice of the finish overrides; it forces cliparts.
    pa->selected = nullptr;
    // L[2] is O3. The selection was cleared just before so that the choice is made again, and this
    // mark outranks the presets of O1 and O2 in the catalogue.
    pa->L[2]->modifpredef = true;
    EXPECT_TRUE(env.designer->GetClipartsFromAcabados());
    EXPECT_EQ(pa->selected, forcing);
    const QJsonArray asked = env.server().requests("GetClipArtColecs");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].toObject()["query"].toString().contains("ACABADOID=O3"));
    // The single request fills both the cover and the body lists, though the option sets just
    // tapa_cliparts_force.
    EXPECT_EQ(s->LTapasClipartColec.fromacabados.L.size(), 1);
    EXPECT_EQ(s->LCosClipartColec.fromacabados.L.size(), 1);

    // A failure: false, logged, offline. (Another option: the answer for O3
    // is kept in the cache.)
    TWebAcabadoOption *failing = cat->AddOption("O4");
    failing->tapa_cliparts_force = true;
    auto *sub4 = new TSubprodAcabado;
    sub4->id = "O4";
    pa->L.append(sub4);
    // Selected by hand, and an existing selection stands: O3 still carries modifpredef, yet the
    // call asks for O4. Were O3 chosen again, the cached answer would hide the failure.
    pa->selected = failing;
    env.server().addRule({{"action", "GetClipArtColecs"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(env.designer->GetClipartsFromAcabados());
    EXPECT_TRUE(logLine("GetTemplates:T1:").error);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    // The collection fetched earlier for O3 is gone as well, so a failed call does not leave the
    // cliparts of another option in place.
    EXPECT_TRUE(s->LTapasClipartColec.fromacabados.L.isEmpty());
    pa->selected = nullptr;
}

// --------------------------------------------------------------------------- skin

TEST(DesignerAutoBuild, TheSkinIsLoadedAgainAtEveryCall)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = env.designer;
    const QString res = wndscreencontroller()->resourceFolder();
    TBitmapSpeedButton *save = d->button("BSave");
    ASSERT_FALSE(save->Bitmap().isNull()) << "the fixture loaded the skin";
    EXPECT_TRUE(d->Resloaded);
    EXPECT_TRUE(d->lastresdir.isEmpty()) << "the designer keeps no folder";
    // Blanked so that only a real reload can bring the picture back. If LoadRes skipped a folder
    // it had already loaded, the bitmap would stay null.
    save->SetBitmap(QImage());
    d->LoadRes(res);
    EXPECT_FALSE(save->Bitmap().isNull()) << "the same folder loads every picture again";
    // The handle pictures are the program's own.
    for (const char *n : {"IRotate", "IMove", "IScale1", "IScale2", "ITransfer", "IWarning"})
        EXPECT_FALSE(d->picture(QString::fromLatin1(n)).isNull()) << n;
}

// --------------------------------------------------------------------------- the template choice

TEST(DesignerAutoBuild, ATemplatePageQualifiesByTheModeOfItsSlots)
{
    using S = ShapeSpec;
    // Two plain landscape and two plain portrait slots.
    std::unique_ptr<TWebtemplate> t(makeTemplate(
        "MODES", "1",
        {{600, 300,
          {{S::slot, 0, 0, 60, 40}, {S::slot, 100, 0, 60, 40}, {S::slot, 200, 0, 40, 60}, {S::slot, 300, 0, 40, 60}}}}));
    QList<TWebtemplate *> list{t.get()};
    Photos plain, mixed;
    // Both sets hold two landscape and two portrait photos, just like the slots. They differ in
    // one thing: the first photo of mixed is featured, and the template has no featured slot.
    plain.add(1200, 800), plain.add(1200, 800), plain.add(800, 1200), plain.add(800, 1200);
    mixed.add(1200, 800, 0, true), mixed.add(1200, 800), mixed.add(800, 1200), mixed.add(800, 1200);
    const QList<TDocImageInfo *> a = plain.pointers(), b = mixed.pointers();
    // The argument after the photos is the mode. In mode 3 the plain set fits slot for slot, while
    // the featured photo of mixed rules the page out in modes 3 and 2. Mode 1 accepts mixed
    // because four photos meet four slots; the 0 after the mode does not matter while photos are
    // given.
    EXPECT_EQ(ChooseTemplatePage(&list, &a, 3, 0, false, 0), t->L[0]);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 3, 0, false, 0), nullptr);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 2, 0, false, 0), nullptr);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 1, 0, false, 0), t->L[0]);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 0, 0, false, 0), t->L[0]);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, -1, 0, false, 0), nullptr);
    // Without photos: mode 1 by the number of slots, mode 0 every page.
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 1, 4, false, 0), t->L[0]);
    // The number has to be equal: a page with four slots does not qualify for three photos, even
    // though they would fit.
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 1, 3, false, 0), nullptr);
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 0, 3, false, 0), t->L[0]);
    // Mode 2 goes by the photos themselves, so a matching number of 4 is not enough without a list
    // of them.
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 2, 4, false, 0), nullptr);
    // A missing template list gives no page, even in mode 0, and raises no error.
    EXPECT_EQ(ChooseTemplatePage(nullptr, nullptr, 0, 4, false, 0), nullptr);
}

TEST(DesignerAutoBuild, TheOrientationOfAPhotoForTheChoice)
{
    using S = ShapeSpec;
    std::unique_ptr<TWebtemplate> t(makeTemplate("ONE", "1", {{300, 300, {{S::slot, 0, 0, 60, 40}}}}));
    QList<TWebtemplate *> list{t.get()};
    Photos square, turned;
    // Equal sides are the edge case of the orientation test. In mode 3 this photo has to match the
    // one landscape slot to get the page.
    square.add(1000, 1000);
    turned.add(300, 200, 90);
    const QList<TDocImageInfo *> a = square.pointers(), b = turned.pointers();
    EXPECT_EQ(ChooseTemplatePage(&list, &a, 3, 0, false, 0), t->L[0]) << "a square photo is landscape";
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 3, 0, false, 0), nullptr) << "300 x 200 turned is portrait";
}

TEST(DesignerAutoBuild, OfEqualPagesTheLeastUsedIsTakenTheShuffleDecidingAmongEquals)
{
    std::unique_ptr<TWebtemplate> t(makeTemplate(
        "USE", "1", {{300, 300, {}, "A"}, {300, 300, {}, "B"}, {300, 300, {}, "C"}}));
    QList<TWebtemplate *> list{t.get()};
    // tag_int carries the use count. Page A has 2 while B and C have 1, so the choice can fall on
    // B or C only.
    t->L[0]->tag_int = 2;
    t->L[1]->tag_int = 1;
    t->L[2]->tag_int = 1;
    // Every draw answers 0: each candidate moves to the front in turn.
    // The draws decide among the equals, the same draws the same way.
    for (const auto &draw : {std::function<quint32(quint32)>([](quint32) { return 0u; }),
                             std::function<quint32(quint32)>([](quint32 bound) { return bound - 1; })}) {
        // The guard puts the fixed draw in place of the random source until the end of this pass,
        // so both calls below see the same draws and must return the same page.
        RandomHookGuard random(draw);
        TBasePage *p = ChooseTemplatePage(&list, nullptr, 0, 0, false, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->tag_int, 1);
        EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 0, 0, false, 0), p);
    }
    QSet<QString> chosen;
    for (quint32 seed = 0; seed < 6; ++seed) {
        quint32 n = seed;
        // n goes up with each draw, so every seed starts a different sequence. For a bound of 3
        // the first draw is 3 % 3 = 0 for seed 0, 10 % 3 = 1 for seed 1 and 17 % 3 = 2 for seed 2.
        // That spread is what brings up both pages.
        RandomHookGuard random([&n](quint32 bound) { return (n++ * 7 + 3) % bound; });
        chosen << ChooseTemplatePage(&list, nullptr, 0, 0, false, 0)->id;
    }
    EXPECT_EQ(chosen, QSet<QString>({"B", "C"})) << "both least used pages come up";
    EXPECT_EQ(t->L[0]->tag_int, 2) << "the choice counts no use";
    // Lineal: the qualified page at the index, an error past them.
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 0, 0, true, 1), t->L[1]);
    // Three pages qualify, at indexes 0 to 2, so 3 is the first index past the end. Use counts
    // play no part here: index 1 gives B because A, the most used page, still holds index 0.
    EXPECT_EQ(errorOf([&] { ChooseTemplatePage(&list, nullptr, 0, 0, true, 3); }), "List index out of bounds (3)");
}
