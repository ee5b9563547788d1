// Templates on disk, page counts, upload size and the catalogue look-ups.
#include "labserver_fixture.h"
#include "sessiontest.h"

#include "ubaseffect.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"

#include <QFile>
#include <QImage>

namespace {

using testsupport::LabServerWithFiles;

// A template with one page per entry of ids, each page holding a photo
// frame named photo (when given) with a mask named mask (when given).
TWebtemplate *makeTemplate(const QString &name, const QStringList &ids, const QString &photo = {},
                           const QString &mask = {})
{
    // The caller owns the result: a test either holds it in a unique_ptr or appends it to one of
    // the session's lists. The name also serves as the id, while the pages get ids of their own.
    auto *t = new TWebtemplate;
    t->name = name;
    t->id = name;
    for (const QString &id : ids) {
        auto *page = new TBasePage(t);
        page->id = id;
        page->FDocWidth = 300;
        page->FDocHeight = 210;
        if (!photo.isEmpty()) {
            auto *image = new TbaseImage(page);
            image->ffilename = photo;
            image->FImaInfo->name = photo;
            // The mask hangs on the photo frame, so a mask given without a photo is ignored.
            if (!mask.isEmpty()) {
                auto *m = new TBaseMaskEffect;
                m->ffilename = mask;
                image->LEffects.append(m);
            }
            page->LShapes.append(image);
        }
        t->L.append(page);
    }
    return t;
}

// Works on the session itself, with an empty finish catalogue and no product at the start. Each
// test fills the lists it needs, and env ends the session when the fixture is destroyed.
class Templates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = TSession::instance();
        // addFinish appends through this list, so it has to exist before a test adds its first
        // finish.
        s->LAcabados.emplace();
    }
    // Tests point prod at a product on their own stack, which is already gone when this runs. The
    // pointer is cleared before env's destructor terminates the session.
    void TearDown() override { s->prod = nullptr; }

    // A finish of the catalogue with one category; the first option id is the
    // preset one when predef is set.
    TwebAcabado *addFinish(const QString &id, const QStringList &options, bool predef = true)
    {
        // The session's list keeps the finish; the pointer returned is for setting flags and for
        // comparing results. The single category takes the finish's id plus "C", so "A1" gets
        // "A1C".
        auto *a = new TwebAcabado(id, {});
        TWebAcabadoCatOption *cat = a->AddCatOption(id + "C");
        for (const QString &o : options)
            cat->AddOption(o);
        if (predef && !options.isEmpty())
            cat->LOptions.first()->predef = true;
        s->LAcabados->append(a);
        return a;
    }

    // The product's finish with one sub-finish for option.
    TSubprodAcabado *addProductFinish(TWebproduct &p, const QString &finish, const QString &option)
    {
        // Every call appends a new entry, even for a finish the product already has. The finish
        // and option ids must match those given to addFinish for the session to pair the two.
        auto *pa = new TprodAcabado;
        pa->id = finish;
        auto *sub = new TSubprodAcabado;
        sub->id = option;
        pa->L.append(sub);
        p.Lacabados.append(pa);
        return sub;
    }

    // Constructed before SetUp asks for the session, so the data folder already points to the
    // temporary directory by then.
    SessionEnvironment env;
    TSession *s = nullptr;
};

TEST_F(Templates, FindTemplateAndSinglePages)
{
    s->Lcostemplates.fromtheme.LDobles.append(makeTemplate("themeDouble", {"D1", "D2"}));
    s->Lcostemplates.fromprod.Lsimples.append(makeTemplate("prodSingle", {"S1"}));
    s->LTapaTemplates.fromprod.LDobles.append(makeTemplate("cover", {"C1"}));
    s->Lcostemplates.fromacabados.Lsimples.append(makeTemplate("finish", {"F1"}));

    // The ids searched are those of pages, not of templates, and the result is the page. "D2" is a
    // second page, so the search goes past the first page of a template.
    EXPECT_EQ(s->FindTemplate("D2")->id, "D2");
    EXPECT_EQ(s->FindTemplate("C1")->id, "C1");
    EXPECT_EQ(s->FindTemplate("F1"), nullptr); // finishes' templates are not searched
    EXPECT_EQ(s->FindTemplate("none"), nullptr);

    EXPECT_TRUE(s->checkistemplatesimple(s->FindTemplate("S1")));
    EXPECT_FALSE(s->checkistemplatesimple(s->FindTemplate("D1")));
    // The test keeps ownership of the extra template; the session only receives its address
    // through the handler.
    std::unique_ptr<TWebtemplate> extra(makeTemplate("extra", {"E1"}));
    s->OnGetExtraTemplates = [&](TWebtemplate *&simples, TWebtemplate *&) { simples = extra.get(); };
    EXPECT_TRUE(s->checkistemplatesimple(extra->L.first()));
    // The handler captures the local extra by reference, so it must not stay in the session after
    // this test.
    s->OnGetExtraTemplates = nullptr;
}

// A page's pictures are looked for in the template's folder; a ".png" may be
// there as ".JNG". Missing ones are fetched through the resource callback.
TEST_F(Templates, PicturesOnDiskAndTheirDownload)
{
    std::unique_ptr<TWebtemplate> t(makeTemplate("tplA", {"P1"}, "photo.png", "mask.jpg"));
    TBasePage *page = t->L.first();
    const QString folder = env.appDir() + "TEMPLATES/tplA/";
    // This file stands in for photo.png, which leaves the mask as the only missing picture.
    testsupport::writeFile(folder + "photo.JNG", "jng");
    EXPECT_FALSE(s->CheckDescargada(page)); // mask.jpg missing

    struct Call
    {
        QString file, size;
        QString ima;
        bool background;
    };
    QList<Call> calls;
    QString nextMime;
    WebResNeededGuard callback([&](const QString &filename, const QString &size, QIODevice *st, const Timainfo *ima,
                                   const std::type_info &clase, bool, bool, QString &mime) {
        // Recorded before the throw below, so a failed download is listed as well.
        calls.append({filename, size, ima ? ima->name : QString(), clase == typeid(TBaseBackground)});
        if (filename.endsWith("fail.jpg"))
            throw Exception("gone");
        // The bytes repeat the requested name, so a stored file shows which request filled it,
        // even when it was saved under another extension.
        st->write("bytes of " + filename.toUtf8());
        mime = nextMime;
    });
    QList<int> progress;
    EXPECT_TRUE(s->DownloadTemplate(page, [&](int pc) { progress.append(pc); }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].file, folder + "mask.jpg");
    EXPECT_EQ(calls[0].size, "LOW");
    // Progress is reported before each fetch as the share already done: with one missing picture
    // that is 0 and nothing more, so 100 is not reported.
    EXPECT_EQ(progress, QList<int>{0});
    EXPECT_TRUE(s->CheckDescargada(page));

    // Nothing missing: no call.
    calls.clear();
    EXPECT_TRUE(s->DownloadTemplate(page, {}));
    EXPECT_TRUE(calls.isEmpty());

    // The reply's type decides the extension; backgrounds count too.
    std::unique_ptr<TWebtemplate> t2(makeTemplate("tplB", {"P2"}, "a.png"));
    TBasePage *p2 = t2->L.first();
    p2->FBackGroundXmlDataL->ffilename = "back.jpg";
    p2->FBackGroundXmlDataR->ffilename = "fail.jpg";
    nextMime = "image/x-jng";
    progress.clear();
    // One failure makes the result false without undoing the rest: the exception ends up in the
    // log and the other two pictures are stored.
    EXPECT_FALSE(s->DownloadTemplate(p2, [&](int pc) { progress.append(pc); }));
    // Three pictures are missing, so the steps are 0/3, 1/3 and 2/3 of 100. The last, 66.7, is
    // rounded up to 67, unlike the template documents' progress, which gives 66.
    EXPECT_EQ(progress, (QList<int>{0, 33, 67}));
    EXPECT_EQ(testsupport::readFile(env.appDir() + "TEMPLATES/tplB/a.JNG"),
              "bytes of " + (env.appDir() + "TEMPLATES/tplB/a.png").toUtf8());
    EXPECT_TRUE(QFile::exists(env.appDir() + "TEMPLATES/tplB/back.JNG"));
    EXPECT_TRUE(calls[1].background);
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("Template download error:gone"));
    EXPECT_TRUE(error);

    // A stored name never leaves the template's folder.
    std::unique_ptr<TWebtemplate> t3(makeTemplate("tplC", {"P3"}, "../../escape.jpg"));
    calls.clear();
    // Without a reply type the requested name keeps its extension, so the .jpg can be compared
    // below.
    nextMime.clear();
    EXPECT_TRUE(s->DownloadTemplate(t3->L.first(), {}));
    // Only the last part of the stored name is joined to the folder: "../../escape.jpg" is
    // requested as "escape.jpg" inside tplC.
    EXPECT_EQ(calls[0].file, env.appDir() + "TEMPLATES/tplC/escape.jpg");
}

TEST_F(Templates, InstallTemplateDocuments)
{
    LabServerWithFiles server({{"doc_t1.xml", "<doc id=\"t1\"/>"}, {"doc_t2.xml", "<doc id=\"t2\"/>"}});
    ASSERT_TRUE(server.start());
    // Drops the previous client as well, so the next request is made with this server's address.
    SessionEnvironment::useServer(server.baseUrl());

    // "t1" is listed twice, under the theme and under the product, and "t2" already has a document
    // on disk. One request is therefore enough for three entries.
    s->LTapaTemplates.fromtheme.Lsimples.append(makeTemplate("t1", {}));
    s->Lcostemplates.fromtheme.LDobles.append(makeTemplate("t2", {}));
    s->Lcostemplates.fromprod.Lsimples.append(makeTemplate("t1", {}));
    testsupport::writeFile(env.appDir() + "TEMPLATES/t2.xml", "<local/>");

    QList<int> progress;
    // With the last three flags off no list is visited: progress gets its opening 0 and the server
    // hears nothing.
    s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
        false, [&](int i) { progress.append(i); }, false, false, false);
    EXPECT_EQ(progress, QList<int>{0});
    EXPECT_TRUE(server.requests().isEmpty());

    progress.clear();
    s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
        false, [&](int i) { progress.append(i); }, true, true, false);
    // The opening 0 comes first, then one value before each of the three entries: 0, 100/3 = 33
    // and 200/3 = 66, cut down to whole numbers. Entries that need no download count too.
    EXPECT_EQ(progress, (QList<int>{0, 0, 33, 66}));
    EXPECT_EQ(testsupport::readFile(env.appDir() + "TEMPLATES/t1.xml"), "<doc id=\"t1\"/>");
    EXPECT_EQ(testsupport::readFile(env.appDir() + "TEMPLATES/t2.xml"), "<local/>"); // kept
    EXPECT_EQ(server.requests("LoadDoc").size(), 1);

    // The server has no document for this id. The last flag alone reaches the finishes' list, and
    // the failed download is thrown to the caller instead of being logged.
    s->Lcostemplates.fromacabados.LDobles.append(makeTemplate("missing", {}));
    EXPECT_EQ(errorOf([&] {
                  s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
                      false, [](int) {}, false, false, true);
              }),
              "DownloadDocError");
}

TEST_F(Templates, PageLimitsFromTheChosenFinishes)
{
    TWebproduct p;
    p.minpag = 20;
    p.maxpag = 100;
    s->prod = &p;
    TwebAcabado *cover = addFinish("A1", {"O1", "O2"});
    TSubprodAcabado *sub = addProductFinish(p, "A1", "O1");
    // The sub-finish carries its limits together with these flags, which mark them as changes to
    // the product's own 20 and 100.
    sub->modifminpag = sub->modifmaxpag = true;
    sub->minpag = 30;
    sub->maxpag = 80;

    const struct
    {
        int firstLast;
        int minpag, maxpag;
    } cases[] = {{0, 30, 80}, {2, 28, 78}};
    for (const auto &c : cases) {
        p.FirstLastSimple = c.firstLast;
        int mn = 0, mx = 0;
        s->CalcCurrentMinMaxpag(mn, mx);
        EXPECT_EQ(mn, c.minpag);
        EXPECT_EQ(mx, c.maxpag);
    }
    // The preset option was chosen for the product and stays.
    EXPECT_EQ(p.Lacabados.first()->selected, cover->Find2("O1"));

    // A lower minimum changes nothing.
    p.FirstLastSimple = 0;
    sub->minpag = 10;
    int mn = 0, mx = 0;
    s->CalcCurrentMinMaxpag(mn, mx);
    // 10 is below the product's 20, so the larger of the two is kept.
    EXPECT_EQ(mn, 20);

    // The product's own preset choice wins over the catalogue's.
    TSubprodAcabado *preset = addProductFinish(p, "A1", "O2");
    preset->modifpredef = true;
    s->CalcCurrentMinMaxpag(mn, mx);
    EXPECT_EQ(p.Lacabados.last()->selected, cover->Find2("O2"));

    // Goes last, because the unknown finish stays in the product and makes every later calculation
    // throw.
    addProductFinish(p, "NOPE", "X");
    EXPECT_EQ(errorOf([&] { s->CalcCurrentMinMaxpag(mn, mx); }), "error, no se encuentra el acabado NOPE");
}

TEST_F(Templates, PageCountForPhotos)
{
    TWebproduct p;
    p.minpag = 20;
    p.maxpag = 100;
    p.incpag = 10;
    p.IMAS_PER_PAGE_OPTIMUS = 2;
    s->prod = &p;
    const struct
    {
        int photos, pages;
    } cases[] = {{30, 20}, {40, 20}, {41, 30}, {45, 30}, {200, 100}, {250, 100}, {10, 20}, {199, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(s->CalcPaginesOptimes(c.photos), c.pages) << c.photos;

    // No positive step: only the minimum is offered.
    for (int step : {0, -4}) {
        p.incpag = step;
        EXPECT_EQ(s->CalcPaginesOptimes(45), 20);
    }
}

TEST_F(Templates, UploadSize)
{
    TWebproduct p;
    s->prod = &p;
    EXPECT_EQ(errorOf([&] { s->FindUploadSize(); }), "no template list");
    s->LTapaTemplates.fromtheme.LDobles.append(makeTemplate("cover", {"C1"}));
    // A product template without pages is not skipped in favour of the theme's: it gives "no
    // template" although the theme has a page to measure.
    s->LTapaTemplates.fromprod.LDobles.append(makeTemplate("empty", {}));
    EXPECT_EQ(errorOf([&] { s->FindUploadSize(); }), "no template");
    TSession::ClearTemplates(s->LTapaTemplates.fromprod.LDobles);

    s->genconfig->data->uploadsize = 3000;
    const struct
    {
        int uploadsize2;
        float w, h;
        int size;
    } cases[] = {{30, 300, 210, 3000}, {30, 50, 50, 1000}, {0, 300, 210, 1000}, {29, 210, 297, 3072}};
    for (const auto &c : cases) {
        s->genconfig->data->uploadsize2 = c.uploadsize2;
        TBasePage *page = s->LTapaTemplates.fromtheme.LDobles.first()->L.first();
        page->FDocWidth = c.w;
        page->FDocHeight = c.h;
        EXPECT_EQ(s->FindUploadSize(), c.size) << c.uploadsize2;
    }

    // Products without a cover measure the single body pages.
    p.apptype = 1;
    EXPECT_EQ(errorOf([&] { s->FindUploadSize(); }), "no template list");
    // With targeta1cara set, this type is measured on the cover's double page again. That page
    // still has the last case's 210 x 297 and uploadsize2 is still 29, hence 3072.
    p.apptype = 7;
    p.targeta1cara = true;
    EXPECT_EQ(s->FindUploadSize(), 3072);
}

TEST_F(Templates, CatalogueLookups)
{
    EXPECT_EQ(errorOf([&] { s->FindTheme("x"); }), "TSession.FindEntorno.store=nil");
    EXPECT_EQ(errorOf([&] { s->FindEntorno("x"); }), "TSession.FindEntorno.store=nil");
    EXPECT_EQ(errorOf([&] { s->Findproduct("x"); }), "TSession.FindEntorno.store=nil");
    // The main themes are a list apart from the store, so this look-up returns null where the
    // others throw.
    EXPECT_EQ(s->FindMainTheme("x"), nullptr);

    s->store = std::make_unique<TWebproductStore>(TOnGetLang());
    EXPECT_EQ(s->FindTheme("x"), nullptr); // themes not loaded
    for (const char *envId : {"E1", "E2"}) {
        auto *e = new TWebproductEntorno({});
        e->id = envId;
        for (int c = 0; c < 2; ++c) {
            auto *cat = new TWebproductcat;
            for (const char *pid : {"P1", "P2"}) {
                auto *p = new TWebproduct;
                p->id = pid;
                // The code spells out the position, as the ids repeat in every category: "E21P2"
                // is product P2 in category 1 of E2.
                p->code = envId + QString::number(c) + pid;
                cat->L.append(p);
            }
            e->L.append(cat);
        }
        s->store->L.append(e);
    }
    EXPECT_EQ(s->FindEntorno("E2"), s->store->L[1]);
    EXPECT_EQ(s->FindEntorno("E3"), nullptr);
    EXPECT_EQ(s->Findproduct("P2")->code, "E21P2"); // the last category's
    EXPECT_EQ(s->Findproduct("P9"), nullptr);

    s->LMainThemes.emplace();
    for (const char *mid : {"M1", "M2"}) {
        auto *m = new TWebMainTheme({});
        m->id = mid;
        for (const char *tid : {"T1", "T1", "T2"}) {
            auto *t = new TWebTheme;
            t->id = tid;
            t->code = mid;
            m->L.append(t);
        }
        s->LMainThemes->append(m);
    }
    EXPECT_EQ(s->FindMainTheme("M2"), s->LMainThemes->at(1));
    // Both main themes hold T1 twice. The last main theme wins, but inside it the first T1 does.
    EXPECT_EQ(s->FindTheme("T1"), s->LMainThemes->at(1)->L[0]);
    EXPECT_EQ(s->FindTheme("T3"), nullptr);

    addFinish("A1", {"O1"});
    TwebAcabado *a2 = addFinish("A2", {"O2", "O1"});
    EXPECT_EQ(s->findacabado("A2"), a2);
    EXPECT_EQ(s->findacabado("a2"), nullptr);
    EXPECT_EQ(s->findacabadooption("O2"), a2->Find2("O2"));
    // O1 exists in both finishes and the first finish wins, the opposite of the product look-up,
    // where the last match does.
    EXPECT_EQ(s->findacabadooption("O1"), s->LAcabados->first()->Find2("O1"));
}

TEST_F(Templates, ForcingFinishesAndTheSpine)
{
    // Without a product there is no finish to ask, so the spine stays.
    EXPECT_FALSE(s->ProdTeAcabadoEliminaLlom(1));
    TWebproduct p;
    s->prod = &p;
    TwebAcabado *a = addFinish("A1", {"O1", "O2"});
    TwebAcabado *b = addFinish("B1", {"P1"});
    TSubprodAcabado *subA = addProductFinish(p, "A1", "O1");
    addProductFinish(p, "B1", "P1");
    // The choices are set by hand here, since the calls below read selected.
    p.Lacabados[0]->selected = a->Find2("O1");
    p.Lacabados[1]->selected = b->Find2("P1");
    EXPECT_EQ(s->CheckForceAcabadosTemplates(), nullptr);
    a->Find2("O1")->tapa_templates_force = true;
    b->Find2("P1")->tapa_templates_force = true;
    b->Find2("P1")->tapa_cliparts_force = true;
    EXPECT_EQ(s->CheckForceAcabadosTemplates(), b->Find2("P1")); // the last that counts
    EXPECT_EQ(s->CheckForceAcabadosCliparts(), b->Find2("P1"));
    // An entry with nothing selected is passed over, so the earlier finish decides the templates
    // and none is left for the cliparts.
    p.Lacabados[1]->selected = nullptr;
    EXPECT_EQ(s->CheckForceAcabadosTemplates(), a->Find2("O1"));
    EXPECT_EQ(s->CheckForceAcabadosCliparts(), nullptr);

    const struct
    {
        bool elimina, elimina2;
        float lomo;
        bool removed;
    } cases[] = {{true, false, 20, true}, {true, true, 7.9f, true}, {true, true, 8, false}, {false, true, 1, false}};
    for (const auto &c : cases) {
        subA->eliminalomo = c.elimina;
        subA->eliminalomo2 = c.elimina2;
        EXPECT_EQ(s->ProdTeAcabadoEliminaLlom(c.lomo), c.removed) << c.lomo;
    }
    // An option without a sub-finish for it counts for nothing.
    p.Lacabados[0]->selected = a->Find2("O2");
    EXPECT_FALSE(s->ProdTeAcabadoEliminaLlom(1));
}

TEST_F(Templates, PhotosOfTheProject)
{
    QList<TFileColec *> dirs;
    for (const QStringList &files :
         {QStringList{"/a/IMG_1.jpg", "/a/IMG_2.jpg", "/a/skip.jpg"}, QStringList{"/a/img_1.JPG"}}) {
        auto *c = new TFileColec;
        for (const QString &f : files) {
            auto info = std::make_shared<TFileInfo>(f);
            info->selected = !f.contains("skip");
            c->lfiles.append(info);
        }
        dirs.append(c);
    }
    // Three files are selected, but img_1.JPG counts as the same picture as IMG_1.jpg: the
    // comparison ignores folder position and case. The unselected file is left out.
    EXPECT_EQ(s->GetNumUniqueImas(dirs), 2);
    qDeleteAll(dirs);

    TDocImageInfo first("/a/x.jpg", 90, false, 10, 10, 0), second("/a/x.jpg", 0, false, 10, 10, 0);
    s->LAutoPagesInfo.Lused = {&first, &second};
    // Two entries share the name and the first is returned. Case matters here, unlike in the count
    // of unique pictures.
    EXPECT_EQ(s->FindImaInfo("/a/x.jpg"), &first);
    EXPECT_EQ(s->FindImaInfo("/a/X.jpg"), nullptr);
    // The list holds the addresses of two locals, so it is emptied before they go out of scope.
    s->LAutoPagesInfo.Lused.clear();
}

// The text is drawn in black, centred, at the first size whose text is wider
// than 80 % of the picture (these texts are short enough for the width to
// decide): its ink then spans a little less than that (the side bearings),
// never much more (one size step).
TEST_F(Templates, EmptyFrameText)
{
    QImage bm(400, 200, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::white);
    const QImage before = bm;
    // An empty text must return without touching a single pixel.
    TSession::DrawVoidImaText(bm, "");
    EXPECT_EQ(bm, before);

    const struct
    {
        int w, h;
        QString text;
    } cases[] = {{400, 200, "Arrastra aquí"}, {600, 200, "Arrastra aquí"}, {150, 100, "Foto"}};
    for (const auto &c : cases) {
        QImage img(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        TSession::DrawVoidImaText(img, c.text);
        QRect ink;
        int darkest = 255;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const QRgb p = img.pixel(x, y);
                // Anything not pure white is ink, so the soft edges of the letters widen the
                // measured box too.
                if (p == qRgb(255, 255, 255))
                    continue;
                ink |= QRect(x, y, 1, 1);
                darkest = std::min(darkest, qGray(p));
                EXPECT_EQ(qRed(p), qBlue(p)); // grey: black ink on white
            }
        const QString what = QStringLiteral("%1 in %2x%3").arg(c.text).arg(c.w).arg(c.h);
        ASSERT_FALSE(ink.isEmpty()) << qPrintable(what);
        EXPECT_EQ(darkest, 0) << qPrintable(what);
        // For a picture 400 wide the target is 320, and the ink may span from 288 to 344.
        EXPECT_GE(ink.width(), 0.72 * c.w) << qPrintable(what);
        EXPECT_LE(ink.width(), 0.86 * c.w) << qPrintable(what);
        EXPECT_LE(ink.height(), 0.8 * c.h) << qPrintable(what);
        // For centred ink the two edges add up to the width less one, such as 40 + 359 = 399. An
        // allowance of 6 on the sum is 3 pixels off centre.
        EXPECT_NEAR(ink.left() + ink.right(), c.w - 1, 6) << qPrintable(what);
        // Looser than the width, because letters do not fill their line evenly above and below: at
        // a height of 200 the ink may sit 25 pixels off centre.
        EXPECT_NEAR(ink.top() + ink.bottom(), c.h - 1, 0.25 * c.h) << qPrintable(what);
    }
}

TEST_F(Templates, TemporaryProjectsOnTheServer)
{
    LabServerWithFiles server({{"ExistsTmpProject.txt", "TRUE"}});
    ASSERT_TRUE(server.start());
    SessionEnvironment::useServer(server.baseUrl());
    // Both ids travel in the query checked below; the project id is the file's base name, "abc",
    // without folder or extension.
    s->storeid = "ST";
    s->userid = "U";
    EXPECT_TRUE(s->NewProtoProject("/p/PROJECTS/abc.xml"));
    EXPECT_TRUE(server.requests("NewTmpProject")
                    .last()
                    .toObject()
                    .value("query")
                    .toString()
                    .startsWith("USERID=U&PROJECTID=abc&STOREID=ST"));
    // The answer comes from the server's "TRUE", as no such project file is written on disk here.
    EXPECT_TRUE(s->ExistsProtoProject("/p/PROJECTS/abc.xml"));
}

} // namespace
