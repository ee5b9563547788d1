// The template gallery beside the page: the laboratory's collections with
// their thumbnail packs, the filter by photo slots, and the customer's own
// templates saved from the page and deleted again.
#include "designerscenes.h"

#include "designerviewport.h"
#include "ubasefmxdtp.h"
#include "udragaction.h"
#include "udtpimage.h"
#include "ufrmtemplatesshow.h"
#include "uwndbasethumb.h"
#include "uappdata.h"
#include "ubasedocument.h"
#include "uprojdata.h"
#include "uwndscreencontroller.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwndtemplatethumb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

using namespace designertest;

namespace {

QStringList pageIds(const QList<TWindowLesstemplatethumb *> &L)
{
    QStringList ids;
    for (const TWindowLesstemplatethumb *t : L)
        ids << static_cast<TBasePage *>(t->TagObject)->id;
    return ids;
}

// A click on a radio button's circle, where it takes the click.
void clickRadio(QRadioButton *b)
{
    QWidget *top = b->window();
    const QPoint at = b->mapTo(top, QPoint(8, b->height() / 2));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
}

QString templatesDir()
{
    return TSession::GetAppDir() + QStringLiteral("TEMPLATES/");
}

} // namespace

TEST(TemplateGallery, PacksAreFetchedOncePerVersionAndTheColumnFiltersBySlots)
{
    DesignerEnvironment env({{QStringLiteral("LoadThumbs.zip"), packOf({Qt::red, Qt::green, Qt::blue, Qt::yellow})}});
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODA"), QStringLiteral("7"), {3, 2, 1, 2});
    const auto packRequests = [&] { return env.server().requests(QStringLiteral("LoadThumbs")).size(); };
    const auto before = packRequests();
    TFrmTemplatesShow *g = innerGallery(env, t);
    EXPECT_EQ(packRequests(), before + 1);
    EXPECT_TRUE(QFileInfo::exists(templatesDir() + "PRODA/thumbs_7.zip"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo::exists(templatesDir() + "PRODA/THUMBS/" + QString::number(i) + ".jpg")) << i;
    // Sorted by photo slots; the combo offers each count once.
    EXPECT_EQ(pageIds(g->allTemplates()), (QStringList{"PRODA_2", "PRODA_1", "PRODA_3", "PRODA_0"}));
    QStringList entries;
    for (int i = 0; i < g->CBFiltre()->count(); ++i)
        entries << g->CBFiltre()->itemText(i);
    EXPECT_EQ(entries, (QStringList{"Mostrar  todas", "Filtrar por 1 imágenes", "Filtrar por 2 imágenes",
                                    "Filtrar por 3 imágenes"}));

    WindowTestEnvironment::clickOver(env.designer->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("predefined"));

    // By 2: the two of 2 slots, last first; a rebuild keeps the filter.
    g->CBFiltre()->setCurrentIndex(2);
    EXPECT_EQ(pageIds(g->shownTemplates()), (QStringList{"PRODA_3", "PRODA_1"}));
    g->LoadTemplates();
    EXPECT_EQ(g->CBFiltre()->currentText(), "Filtrar por 2 imágenes");
    QStringList shownEntries;
    for (int i = 0; i < g->CBFiltre()->count(); ++i)
        shownEntries << g->CBFiltre()->itemText(i);
    EXPECT_EQ(shownEntries, (QStringList{"Mostrar  todas", "Filtrar por 2 imágenes"})) << shownEntries.join("|").toStdString();
    EXPECT_EQ(pageIds(g->shownTemplates()), (QStringList{"PRODA_3", "PRODA_1"}));
    EXPECT_EQ(packRequests(), before + 1) << "the pack is read once";

    // A pack of 0 bytes is fetched again; a new version under its new name.
    QDir(templatesDir() + "PRODA/THUMBS").removeRecursively();
    QFile(templatesDir() + "PRODA/thumbs_7.zip").resize(0);
    g->LoadTemplates();
    EXPECT_EQ(packRequests(), before + 2);
    EXPECT_GT(QFileInfo(templatesDir() + "PRODA/thumbs_7.zip").size(), 0);
    t->date = QStringLiteral("8");
    g->LoadTemplates();
    EXPECT_EQ(packRequests(), before + 3);
    EXPECT_TRUE(QFileInfo::exists(templatesDir() + "PRODA/thumbs_8.zip"));

    // No template of 2 slots any more: the filter is dropped.
    for (int i : {3, 1})
        delete t->L.takeAt(i);
    g->LoadTemplates();
    EXPECT_EQ(g->CBFiltre()->currentIndex(), 0);
    EXPECT_EQ(g->CBFiltre()->currentText(), "Mostrar  todas");
    EXPECT_EQ(g->shownTemplates().size(), 2);

    // A failed download and a damaged pack: the customer reads why, the
    // thumbnails are still listed, nothing damaged stays on disk.
    env.server().addRule({{"action", "LoadThumbs"}, {"status", 500}, {"times", 0}});
    t->date = QStringLiteral("9");
    wndscreencontroller()->LMessage()->clear();
    g->LoadTemplates();
    EXPECT_TRUE(logLine(QStringLiteral("download thumbs:")).error);
    EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "La previsualización de las miniaturas no está disponible");
    EXPECT_FALSE(QFileInfo::exists(templatesDir() + "PRODA/thumbs_9.zip"));
    EXPECT_EQ(g->allTemplates().size(), 2);
    closeShownMessage();

    QByteArray damaged = thumbRecord(jpegOf(Qt::red));
    damaged += QByteArray::fromHex("ffff0000") + "short";
    {
        QFile f(templatesDir() + "PRODA/thumbs_9.zip");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    QDir(templatesDir() + "PRODA/THUMBS").removeRecursively();
    g->LoadTemplates();
    EXPECT_TRUE(logLine(QStringLiteral("Loadzip thumbs:")).error);
    EXPECT_EQ(wndscreencontroller()->LMessage()->text(),
              "Error al leer las miniaturas. La previsualizaciónno está disponible");
    EXPECT_FALSE(QFileInfo::exists(templatesDir() + "PRODA/thumbs_9.zip"));
    EXPECT_FALSE(QFileInfo::exists(templatesDir() + "PRODA/THUMBS"));
    EXPECT_EQ(g->allTemplates().size(), 2);
    closeShownMessage();
}

TEST(TemplateGallery, APredefinedThemeCollectionIsTheOnlyOneChecked)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    p->manual_info.templatesfromtheme_cos = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TSession *s = env.session();
    s->selectionscos.template_simples.clear();
    TWebtemplate *t1 = slotsTemplate(QStringLiteral("THEME1"), QStringLiteral("1"), {1});
    TWebtemplate *t2 = slotsTemplate(QStringLiteral("THEME2"), QStringLiteral("1"), {2});
    s->Lcostemplates.fromtheme.LDobles << t1 << t2;
    s->selectionscos.template_dobles = {t1, t2};
    TFrmTemplatesShow *g = env.designer->frmtemplatesshowCos;
    for (const QString &predef : {QStringLiteral("THEME2"), QString()}) {
        SCOPED_TRACE(predef.toStdString());
        s->theme->cos->templatesdobles_predef = predef;
        g->Init(false, env.designer->doc.get());
        QStringList checked;
        for (QCheckBox *c : g->colecs())
            if (c->isChecked())
                checked << c->text();
        // The customer's own collections are checked with the others when
        // no predefined one is set (they show under "Mis plantillas").
        EXPECT_EQ(checked.filter("THEME"), (predef.isEmpty() ? QStringList{"THEME1", "THEME2"} : QStringList{"THEME2"}));
        EXPECT_FALSE(g->LColec()->isHidden()) << "two theme collections are offered";
    }
    EXPECT_NE(s->OnGetExtraTemplates, nullptr);
    TWebtemplate *simples = nullptr, *dobles = nullptr;
    s->OnGetExtraTemplates(simples, dobles);
    EXPECT_EQ(simples->name, "simplesusertemplates_P1");
    EXPECT_EQ(dobles->name, "doublesusertemplates_P1");
}

TEST(TemplateGallery, OwnTemplatesAreSavedFromThePageAndDeletedFromTheirOwnCollection)
{
    DesignerEnvironment env;
    offerTemplates(env, plainBook(env, 1, 20));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    TFrmTemplatesShow *g = d->frmtemplatesshowCos;
    // A damaged document of own templates: that collection is empty.
    QDir().mkpath(templatesDir());
    {
        QFile f(templatesDir() + "simplesusertemplates_P1.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<xml><pages><pag");
    }
    g->Init(false, doc);
    EXPECT_TRUE(logLine(QStringLiteral("user templates:")).error);
    EXPECT_TRUE(g->wtuser_simples->L.isEmpty());

    // Three spreads saved from the second page.
    d->MoveToPage(doc->GetPage(2));
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    clickRadio(g->RBuser());
    ASSERT_TRUE(g->RBuser()->isChecked());
    ASSERT_TRUE(g->LSaveTemplate()->isVisible());
    for (int i = 0; i < 3; ++i)
        WindowTestEnvironment::clickOver(g->BSaveTemplate());
    ASSERT_EQ(g->wtuser_dobles->L.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(templatesDir() + "doublesusertemplates_P1.xml"));
    QImage thumb(templatesDir() + "doublesusertemplates_P1/THUMBS/0.jpg");
    const QImage whole = doc->GetPage(2)->getthumb(3);
    EXPECT_EQ(thumb.width(), whole.width());
    EXPECT_EQ(g->shownTemplates().size(), 3);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("own"));

    // The last page is the left half of a spread: its objects reaching the
    // right half stay out, its thumbnail is the left half.
    TDtpPage *last = doc->GetPage(doc->PageCount() - 1);
    ASSERT_EQ(last->editable(), pe_left);
    d->MoveToPage(last);
    WindowTestEnvironment::clickOver(g->BSaveTemplate());
    ASSERT_EQ(g->wtuser_simples->L.size(), 1);
    const TBasePage *single = g->wtuser_simples->L.first();
    EXPECT_FLOAT_EQ(single->FDocWidth, last->DocWidth() / 2);
    for (const TBaseshape *m : single->LShapes)
        EXPECT_LE(m->FDocLeft + m->FDocWidth, single->FDocWidth);
    QImage half(templatesDir() + "simplesusertemplates_P1/THUMBS/0.jpg");
    EXPECT_EQ(half.width(), last->getthumb(3).width() / 2);

    // Deleting the first of the three spreads while the current page is a
    // single page: the spread's own collection loses it, the thumbnails
    // that follow move down by one.
    const QByteArray second = [] {
        QFile f(templatesDir() + "doublesusertemplates_P1/THUMBS/1.jpg");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QList<TBasePage *> kept = g->wtuser_dobles->L.mid(1);
    TWindowLesstemplatethumb *first = nullptr;
    for (TWindowLesstemplatethumb *t : g->allTemplates())
        if (t->TagObject == g->wtuser_dobles->L.first())
            first = t;
    if (!first) {
        // The column shows the single pages now; the spread's thumbnail was
        // built when the spreads were shown.
        d->MoveToPage(doc->GetPage(2));
        g->RBuserChange();
        for (TWindowLesstemplatethumb *t : g->allTemplates())
            if (t->TagObject == g->wtuser_dobles->L.first())
                first = t;
        ASSERT_TRUE(first);
        // The trash is pressed on the spread, then the page changes before
        // the deletion runs: the column is built anew meanwhile.
        first->FOnTrash(first);
        d->MoveToPage(last);
        QCoreApplication::processEvents();
    } else {
        first->FOnTrash(first);
    }
    g->TTemplateDeleteTimer();
    EXPECT_EQ(g->wtuser_dobles->L, kept) << "the first spread went, the others stayed";
    EXPECT_EQ(g->wtuser_simples->L.size(), 1);
    QFile renamed(templatesDir() + "doublesusertemplates_P1/THUMBS/0.jpg");
    ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(renamed.readAll(), second);
    EXPECT_TRUE(QFileInfo::exists(templatesDir() + "doublesusertemplates_P1/THUMBS/1.jpg"));
    EXPECT_FALSE(QFileInfo::exists(templatesDir() + "doublesusertemplates_P1/THUMBS/2.jpg"));
    // The document keeps the two that stay.
    TBasedocument reread;
    reread.LoadfromfileMini(templatesDir() + "doublesusertemplates_P1.xml");
    EXPECT_EQ(reread.LPagesInfo.size(), 2);
}

TEST(TemplateGallery, DraggingATemplateFetchesItsPicturesOrCopiesTheCustomersOwnPhotos)
{
    DesignerEnvironment env({{QStringLiteral("GetWeb2LocalResource.jpg"), jpegOf(Qt::darkGreen)}});
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODB"), QStringLiteral("1"), {1});
    auto *picture = new TbaseImage(nullptr);
    picture->ffilename = QStringLiteral("fondo.jpg");
    picture->editable = false;
    t->L.first()->LShapes.append(picture);
    TFrmTemplatesShow *g = innerGallery(env, t);
    QList<int> progress;
    QStringList events;
    g->FOnDownloadProgress = [&](int i) { progress << i; };
    g->FOnDownloadEnd = [&](TObject *) { events << "end"; };
    g->FOnDownloadError = [&](TObject *) { events << "error"; };
    g->FOnBeginTemplateDrag = [&](TObject *) { events << "drag"; };
    ASSERT_EQ(g->allTemplates().size(), 1);
    TWindowLesstemplatethumb *thumb = g->allTemplates().first();
    ASSERT_FALSE(env.session()->CheckDescargada(t->L.first()));
    thumb->FOnBeginDrag(thumb);
    EXPECT_EQ(events, (QStringList{"end", "drag"}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0);
    EXPECT_TRUE(env.session()->CheckDescargada(t->L.first()));

    // The customer's own template: its photos go into the project's image
    // folder; a name that leaves the folder is refused.
    TWebtemplate *own = g->wtuser_dobles;
    QDir().mkpath(TFrmTemplatesShow::colecFolder(own));
    {
        QFile f(TFrmTemplatesShow::colecFolder(own) + "beach.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegOf(Qt::cyan));
    }
    auto *page = new TBasePage(own);
    page->FDocWidth = 600;
    page->FDocHeight = 300;
    for (const char *name : {"beach.jpg", "../evil.jpg"}) {
        auto *im = new TbaseImage(nullptr);
        im->ffilename = QString::fromLatin1(name);
        page->LShapes.append(im);
    }
    page->data = own;
    g->dbuser_dobles->LPagesInfo.append(page);
    own->L.append(page);
    WindowTestEnvironment::clickOver(env.designer->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    clickRadio(g->RBuser());
    ASSERT_EQ(g->allTemplates().size(), 1);
    events.clear();
    TWindowLesstemplatethumb *ownThumb = g->allTemplates().first();
    ownThumb->FOnBeginDrag(ownThumb);
    EXPECT_EQ(events, (QStringList{"drag"}));
    EXPECT_TRUE(QFileInfo::exists(env.session()->GetDirImas() + "beach.jpg"));
    EXPECT_TRUE(logLine(QStringLiteral("template photo: refused file name ../evil.jpg")).error);
    EXPECT_FALSE(QFileInfo::exists(QDir(env.session()->GetDirImas()).absoluteFilePath("../evil.jpg")));
}

// The customer presses a template's thumbnail in the gallery and lets it go
// over a free spot of the spread's background: the page takes the
// template's photo boxes where the template has them, as one undo step.
TEST(TemplateGallery, ATemplateDroppedOnASpreadLaysItOut)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODB"), QStringLiteral("1"), {3});
    // Downloaded with its thumbnail pack, unpacked.
    ASSERT_TRUE(unpackOneThumbnail(t));
    TFrmTemplatesShow *g = innerGallery(env, t);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_EQ(g->allTemplates().size(), 1);
    TWindowLesstemplatethumb *thumb = g->allTemplates().first();

    TDtpPage *page = toFirstSpread(d);
    ASSERT_EQ(photoBoxes(page).size(), 2);
    TDtpBackGround *background = page->backgroundL();
    ASSERT_TRUE(background && background->control());
    const QRectF r = background->control()->boundingRect();
    // Below the spread's boxes and caption, in the middle.
    const QPointF free = background->control()->mapToScene(QPointF(r.left() + r.width() / 2, r.top() + r.height() * 0.95));
    const int undos = d->doc->UndosCount();
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    int drags = 0;
    bool taken = false;
    ThumbDragScope hook([&](TWindowLessbasethumb *dragged, const QImage &) {
        ++drags;
        TDragSourceMime data(dragged);
        taken = dropOnPageScene(scene, &data, free);
    });
    // Pressed on its picture in the column, where the customer sees it.
    ASSERT_EQ(thumb->area(), g->SBTemplates());
    const QPoint onPicture = thumb->itemRect().topLeft() + QPoint(20, 20);
    QTest::mousePress(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    QTest::mouseRelease(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
    EXPECT_TRUE(taken);

    const QList<TDtpImage *> boxes = photoBoxes(page);
    ASSERT_EQ(boxes.size(), 3);
    QList<float> lefts;
    for (const TDtpImage *b : boxes) {
        lefts << b->DocLeft() / page->DocWidth();
        EXPECT_NEAR(b->DocTop() / page->DocHeight(), 40.0 / 300, 0.01);
        EXPECT_NEAR(b->DocWidth() / page->DocWidth(), 80.0 / 600, 0.01);
    }
    std::sort(lefts.begin(), lefts.end());
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(lefts[k], (20.0 + 100 * k) / 600, 0.01) << k;
    EXPECT_EQ(d->doc->UndosCount(), undos + 1);
    EXPECT_TRUE(d->doc->UndosEnabled());
    EXPECT_EQ(d->doc->currentpage(), page);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("dropped"));
}

namespace {

// Where a click on the drawn thumbnail meets one of its parts, in the
// column's pixels.
QPoint onPart(TWindowLesstemplatethumb *t, const QRectF &part)
{
    return t->itemRect().topLeft() + (part.center() * t->itemScale()).toPoint();
}

void clickColumn(TFrmTemplatesShow *g, QPoint at)
{
    QTest::mousePress(g->SBTemplates(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(g->SBTemplates(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A template whose thumbnail the pack lacks is listed by its caption only:
// no "Descargar" button, and a press where its picture would be starts no
// drag and asks for nothing. The one with its thumbnail drags as before.
TEST(TemplateGallery, ATemplateWithoutThumbnailShowsItsCaptionOnly)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODC"), QStringLiteral("1"), {1, 2});
    // A pack of one record for two pages, unpacked.
    ASSERT_TRUE(unpackOneThumbnail(t));
    TFrmTemplatesShow *g = innerGallery(env, t);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_EQ(g->shownTemplates().size(), 2);
    TWindowLesstemplatethumb *with = nullptr, *without = nullptr;
    for (TWindowLesstemplatethumb *th : g->shownTemplates())
        (th->TagObject == t->L[0] ? with : without) = th;
    ASSERT_TRUE(with && without);
    EXPECT_FALSE(without->B.visible) << "no download button";
    EXPECT_FALSE(without->dragcontrolVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("nothumbnail"));

    QStringList events;
    g->FOnBeginTemplateDrag = [&](TObject *) { events << "drag"; };
    int drags = 0;
    ThumbDragScope hook([&](TWindowLessbasethumb *, const QImage &) { ++drags; });
    clickColumn(g, onPart(without, without->boxRect()));
    clickColumn(g, onPart(without, QRectF(0, without->boxRect().bottom() - 31, 71, 31)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(drags, 0);
    clickColumn(g, onPart(with, with->boxRect()));
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
    EXPECT_EQ(events, QStringList{"drag"});
}

// The help button of the column is offered when the store gives the
// templates' help address: it opens that address and explains itself
// under the pointer.
TEST(TemplateGallery, TheHelpButtonOpensTheTemplatesHelp)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    TSession *s = env.session();
    if (!s->genconfig)
        s->genconfig = std::make_unique<TGenconfig>();
    if (!s->genconfig->helpurl)
        s->genconfig->helpurl = std::make_unique<THelpUrldata>();
    s->genconfig->helpurl->templates = QStringLiteral("https://ayuda.example/plantillas");
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODD"), QStringLiteral("1"), {1});
    ASSERT_TRUE(unpackOneThumbnail(t));
    TFrmTemplatesShow *g = innerGallery(env, t);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_TRUE(g->BHelp()->isVisible());

    Twndscreencontroller *main = wndscreencontroller();
    const QPoint over = g->BHelp()->mapTo(main, g->BHelp()->rect().center());
    QTest::mouseMove(main->windowHandle(), over);
    auto *hint = WindowTestEnvironment::find<QLabel>(main, QStringLiteral("THint"));
    QTRY_VERIFY(WindowTestEnvironment::find(main, QStringLiteral("PHint"))->isVisible());
    EXPECT_EQ(hint->text(), "Mostrar ayuda");
    WindowTestEnvironment::screenshot(main, QStringLiteral("help"));

    const auto opened = env.opened.size();
    WindowTestEnvironment::clickOver(g->BHelp());
    ASSERT_EQ(env.opened.size(), opened + 1);
    EXPECT_EQ(env.opened.last(), QUrl("https://ayuda.example/plantillas"));
    main->Closenavigator();

    // Without the address the button is not offered.
    s->genconfig->helpurl->templates.clear();
    g->Init(false, d->doc.get());
    EXPECT_FALSE(g->BHelp()->isVisible());
}

// A template saved while its thumbnail or the collection's document cannot
// be written, or deleted while the document cannot be written: the
// collection, its document and its thumbnails stay as they were, and the
// customer reads why.
TEST(TemplateGallery, AFailedSaveOrDeletionLeavesTheCollectionAsItWas)
{
    DesignerEnvironment env;
    offerTemplates(env, plainBook(env, 1, 20));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    TFrmTemplatesShow *g = d->frmtemplatesshowCos;
    d->MoveToPage(doc->GetPage(2));
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    clickRadio(g->RBuser());
    ASSERT_TRUE(g->LSaveTemplate()->isVisible());
    for (int i = 0; i < 2; ++i)
        WindowTestEnvironment::clickOver(g->BSaveTemplate());
    ASSERT_EQ(g->wtuser_dobles->L.size(), 2);
    const QString docFile = templatesDir() + "doublesusertemplates_P1.xml";
    const QString thumbs = templatesDir() + "doublesusertemplates_P1/THUMBS/";
    const auto savedPages = [&] {
        TBasedocument reread;
        reread.LoadfromfileMini(docFile);
        return reread.LPagesInfo.size();
    };
    const QByteArray thumb0 = bytesOf(thumbs + "0.jpg"), thumb1 = bytesOf(thumbs + "1.jpg");
    ASSERT_FALSE(thumb0.isEmpty());
    ASSERT_FALSE(thumb1.isEmpty());
    Twndscreencontroller *main = wndscreencontroller();

    // The thumbnail cannot be written: the document keeps two pages.
    QDir().mkpath(thumbs + "2.jpg");
    WindowTestEnvironment::clickOver(g->BSaveTemplate());
    EXPECT_EQ(g->wtuser_dobles->L.size(), 2);
    EXPECT_EQ(savedPages(), 2) << "no page without its thumbnail";
    EXPECT_TRUE(main->PMessage()->isVisible());
    closeShownMessage();
    QDir(thumbs + "2.jpg").removeRecursively();

    // The document cannot be written: no thumbnail of a page it lacks.
    const QByteArray savedDoc = bytesOf(docFile);
    ASSERT_TRUE(QFile::remove(docFile));
    ASSERT_TRUE(QDir().mkpath(docFile));
    WindowTestEnvironment::clickOver(g->BSaveTemplate());
    EXPECT_EQ(g->wtuser_dobles->L.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(thumbs + "2.jpg"));
    EXPECT_TRUE(main->PMessage()->isVisible());
    closeShownMessage();

    // Deleting the first while the document cannot be written: the
    // template stays listed and the thumbnails keep their numbers.
    ASSERT_EQ(g->shownTemplates().size(), 2);
    TWindowLesstemplatethumb *first = nullptr;
    for (TWindowLesstemplatethumb *th : g->shownTemplates())
        if (th->TagObject == g->wtuser_dobles->L.first())
            first = th;
    ASSERT_TRUE(first);
    clickColumn(g, onPart(first, first->CTrash.rect));
    QTRY_VERIFY(main->PMessage()->isVisible());
    EXPECT_EQ(g->wtuser_dobles->L.size(), 2);
    EXPECT_EQ(g->shownTemplates().size(), 2);
    EXPECT_EQ(bytesOf(thumbs + "0.jpg"), thumb0);
    EXPECT_EQ(bytesOf(thumbs + "1.jpg"), thumb1);
    EXPECT_EQ(QDir(thumbs).entryList(QDir::Files).size(), 2);
    closeShownMessage();

    // Writable again, the deletion goes through.
    QDir(docFile).removeRecursively();
    {
        QFile f(docFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(savedDoc);
    }
    first = nullptr;
    for (TWindowLesstemplatethumb *th : g->shownTemplates())
        if (th->TagObject == g->wtuser_dobles->L.first())
            first = th;
    ASSERT_TRUE(first);
    clickColumn(g, onPart(first, first->CTrash.rect));
    QTRY_COMPARE(g->wtuser_dobles->L.size(), 1);
    EXPECT_EQ(savedPages(), 1);
    EXPECT_EQ(bytesOf(thumbs + "0.jpg"), thumb1);
    EXPECT_EQ(QDir(thumbs).entryList(QDir::Files).size(), 1);
}

// The tool buttons are decided again after every edit, undo and template
// drop: a spread whose photo boxes went has no masks nor frames to offer.
TEST(TemplateGallery, TheToolButtonsFollowDeletionsUndoAndADroppedTemplate)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    TDtpPage *page = toFirstSpread(d);
    DesignerViewport *view = d->IViewPortBack();
    const auto masksAndFrames = [d] {
        return d->button(QStringLiteral("BMasks"))->Enabled() && d->button(QStringLiteral("BFrames"))->Enabled();
    };
    ASSERT_TRUE(masksAndFrames());

    // Each photo box clicked on the view and thrown away with the trash.
    while (!photoBoxes(page).isEmpty()) {
        TDtpImage *box = photoBoxes(page).first();
        const QPointF centre(box->control()->Width() / 2, box->control()->Height() / 2);
        const QPoint at = view->viewport()->mapTo(main, view->mapFromScene(box->control()->mapToScene(centre)));
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(page->CurrentShape(), box);
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BTrash")));
        ASSERT_FALSE(photoBoxes(page).contains(box));
    }
    EXPECT_FALSE(masksAndFrames());
    WindowTestEnvironment::screenshot(main, QStringLiteral("noboxes"));
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    page = d->doc->currentpage();
    ASSERT_EQ(photoBoxes(page).size(), 1);
    EXPECT_TRUE(masksAndFrames());

    // A template without boxes dropped on the spread; it has a price of its
    // own, which the price box refuses.
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODB"), QStringLiteral("1"), {0});
    p->LTemplatePrices.append(new TTemplatePrice(QStringLiteral("PRODB"), 3, QString(), QString()));
    ASSERT_TRUE(main->BNext()->Enabled());
    env.priceError = QStringLiteral("sin tarifa");
    ASSERT_TRUE(unpackOneThumbnail(t));
    TFrmTemplatesShow *g = innerGallery(env, t);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_EQ(g->allTemplates().size(), 1);
    TWindowLesstemplatethumb *thumb = g->allTemplates().first();
    const QRectF r = page->backgroundL()->control()->boundingRect();
    const QPointF free =
        page->backgroundL()->control()->mapToScene(QPointF(r.left() + r.width() / 2, r.top() + r.height() * 0.95));
    bool taken = false;
    int drags = 0;
    ThumbDragScope hook([&](TWindowLessbasethumb *dragged, const QImage &) {
        ++drags;
        TDragSourceMime data(dragged);
        taken = dropOnPageScene(view->scene(), &data, free);
    });
    const QPoint onPicture = thumb->itemRect().topLeft() + QPoint(20, 20);
    QTest::mousePress(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    QTest::mouseRelease(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
    ASSERT_TRUE(taken);
    closeShownMessage();
    EXPECT_TRUE(photoBoxes(d->doc->currentpage()).isEmpty());
    EXPECT_FALSE(masksAndFrames());
    EXPECT_EQ(d->doc->currentpage()->xmldata()->basetemplateid, "PRODB");
    EXPECT_FALSE(main->BNext()->Enabled()) << "the priced template is priced again";
    EXPECT_TRUE(logLine(QStringLiteral("CalcPreu:sin tarifa")).error);
}

namespace {

// What a dialog's text and bar show each time the bar is painted.
class PaintRecorder : public QObject
{
public:
    PaintRecorder(QLabel *text, QProgressBar *bar) : m_text(text), m_bar(bar) { bar->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_bar->isVisible())
            shown << std::pair{m_text->isVisible() ? m_text->text() : QString(), m_bar->value()};
        return QObject::eventFilter(o, e);
    }
    QList<std::pair<QString, int>> shown;

private:
    QLabel *m_text;
    QProgressBar *m_bar;
};

} // namespace

// A template whose pictures are fetched when its drag starts: the progress
// dialog tells what is downloaded and how far, picture by picture.
TEST(TemplateGallery, ATemplateDownloadShowsItsProgress)
{
    DesignerEnvironment env({{QStringLiteral("GetWeb2LocalResource.jpg"), jpegOf(Qt::darkGreen)}});
    TWebproduct *p = plainBook(env, 0, 20);
    offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebtemplate *t = slotsTemplate(QStringLiteral("PRODB"), QStringLiteral("1"), {1});
    for (int i = 0; i < 4; ++i) {
        auto *picture = new TbaseImage(nullptr);
        picture->ffilename = QStringLiteral("fondo%1.jpg").arg(i);
        picture->editable = false;
        t->L.first()->LShapes.append(picture);
    }
    ASSERT_TRUE(unpackOneThumbnail(t));
    TFrmTemplatesShow *g = innerGallery(env, t);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_EQ(g->allTemplates().size(), 1);
    TWindowLesstemplatethumb *thumb = g->allTemplates().first();
    auto *dialog = programWindowAs<Twnddownloadtemplateprogress>(QStringLiteral("Twnddownloadtemplateprogress"));
    ASSERT_TRUE(dialog);
    PaintRecorder seen(dialog->L1(), dialog->PB());
    ThumbDragScope hook([](TWindowLessbasethumb *, const QImage &) {});
    // Pressed on its picture in the column: the pictures come first.
    const QPoint onPicture = thumb->itemRect().topLeft() + QPoint(20, 20);
    QTest::mousePress(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    QTest::mouseRelease(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
    ASSERT_TRUE(waitFor([&] { return env.session()->CheckDescargada(t->L.first()); }));
    EXPECT_EQ(env.server().requests("GetWeb2LocalResource").size(), 4);
    // Shown at each step, with its text and the share done.
    QList<int> values;
    for (const auto &[text, value] : seen.shown) {
        EXPECT_EQ(text, "Descargando la plantilla");
        if (values.isEmpty() || values.last() != value)
            values << value;
    }
    EXPECT_EQ(values, (QList<int>{0, 25, 50, 75}));
    EXPECT_FALSE(dialog->rootLayout()->isVisible()) << "closed once the pictures are there";
}
