// The page strip: its labels and page count, the deferred redraw of a
// thumbnail, the column's layout, the enlarged preview, the reordering drag
// and the add and delete buttons.
#include "designerscenes.h"

#include "designerpanels.h"
#include "ubasefmxdtp.h"
#include "thumbwidgets.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "uwndscreencontroller.h"
#include "waitfor.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

void openStripBook(DesignerEnvironment &env, int pages = 20)
{
    plainBook(env, 0, pages);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("STRIP"));
}

// The drag of the thumbnail arriving over the point, as the platform's drag
// loop delivers it to the strip.
bool dragOver(TFrmPageShow *strip, TWindowLessPagethumb *source, QPoint at)
{
    TDragSourceMime mime(source);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(strip->SBThumbs(), &enter);
    const bool accepted = enter.isAccepted();
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(strip->SBThumbs(), &leave);
    return accepted;
}

// Every page's XML by its id.
QMap<QString, QByteArray> pagesXml(TdtpDocument *doc)
{
    QMap<QString, QByteArray> L;
    for (int i = 0; i < doc->PageCount(); ++i)
        L.insert(doc->GetPage(i)->id(), doc->GetPage(i)->snapshotxml()->toBytes());
    return L;
}

} // namespace

// The page shown dragged up the strip stays the page shown: undo takes back
// its own step on it and touches no other page, and an object added goes
// onto it.
TEST(PageStrip, ThePageShownDraggedUpStaysTheCurrentPage)
{
    DesignerEnvironment env;
    plainBook(env, 0, 12);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    pressTool(d, "BShowPages");
    TFrmPageShow *strip = d->FrmPageShow;
    ASSERT_GE(doc->PageCount(), 5);
    TDtpPage *second = doc->GetPage(2);
    TDtpPage *third = doc->GetPage(3);
    TDtpPage *fourth = doc->GetPage(4);
    d->MoveToPage(fourth);
    ASSERT_EQ(doc->currentpage(), fourth);
    const int shapes = fourth->ShapeCount();
    pressTool(d, "BAddRectangle");
    ASSERT_EQ(fourth->ShapeCount(), shapes + 1);
    ASSERT_EQ(doc->UndosCount(), 1);
    const QMap<QString, QByteArray> before = pagesXml(doc);
    EXPECT_EQ(d->LnumPag()->text(), strip->getPageText(4));

    ASSERT_TRUE(dragThumbOver(strip, fourth, {third, second}));
    EXPECT_EQ(doc->GetPageIndex(fourth), 2);
    EXPECT_EQ(doc->GetPageIndex(second), 3);
    EXPECT_EQ(doc->GetPageIndex(third), 4);
    EXPECT_EQ(doc->currentpage(), fourth) << "the page shown stays current";
    EXPECT_TRUE(d->button(QStringLiteral("BUndo"))->Enabled());
    // The navigator names the page shown by its new numbers.
    EXPECT_TRUE(d->LnumPag()->isVisible());
    EXPECT_EQ(d->LnumPag()->text(), strip->getPageText(2));
    EXPECT_NE(strip->getPageText(2), strip->getPageText(4));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("moved"));

    // Undo: only the moved page changes, back to its page before the
    // rectangle.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    EXPECT_EQ(fourth->ShapeCount(), shapes);
    const QMap<QString, QByteArray> after = pagesXml(doc);
    EXPECT_EQ(after.keys(), before.keys()) << "every page keeps its id";
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (it.key() != fourth->id())
            EXPECT_EQ(after.value(it.key()), it.value()) << "page " << it.key().toStdString();
    EXPECT_NE(after.value(fourth->id()), before.value(fourth->id()));

    // A text added lands on the page shown.
    const int others = third->ShapeCount();
    pressTool(d, "BTextAdd");
    EXPECT_EQ(fourth->ShapeCount(), shapes + 1);
    EXPECT_EQ(third->ShapeCount(), others);
    ASSERT_TRUE(fourth->CurrentShape());
    EXPECT_TRUE(fourth->CurrentShape()->control()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("undone"));
}

TEST(PageStrip, LabelsAndThePageCount)
{
    DesignerEnvironment env;
    plainBook(env, 0, 8);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    TFrmPageShow *strip = d->FrmPageShow;
    TWebproduct *prod = env.product(0);
    const int n = d->doc->PageCount();
    ASSERT_EQ(n, 5);
    const struct
    {
        int apptype, fls;
        QString user;
        QStringList labels;
        QString count;
    } rows[] = {
        {0, 0, "U1", {"Tapas", "Páginas 1-2", "Páginas 3-4", "Páginas 5-6", "Páginas 7-8"}, "8 páginas"},
        {0, 2, "U1", {"Tapas", "Páginas 2-3", "Páginas 4-5", "Páginas 6-7", "Páginas 8-9"}, "10 páginas"},
        {0, 1, "U1", {"Tapas", "Página 1", "Páginas 2-3", "Páginas 4-5", "Página 6"}, "6 páginas"},
        {0, 0, "ADMIN", {"Tapas", "Páginas 1-2", "Páginas 3-4", "Páginas 5-6", "Páginas 7-8"}, "5 plantillas"},
        {6, 0, "U1", {"Cara", "Dorso", "Dorso", "Dorso", "Dorso"}, ""},
        {2, 0, "U1", {"Tapa", "Página 1", "Página 2", "Página 3", "Página 4"}, ""},
        {9, 0, "U1", {"Página 1", "Página 2", "Página 3", "Página 4", "Página 5"}, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.labels.join(',').toStdString() + " " + r.user.toStdString());
        prod->apptype = r.apptype;
        prod->FirstLastSimple = r.fls;
        env.session()->userid = r.user;
        QStringList labels;
        for (int i = 0; i < n; ++i)
            labels << strip->getPageText(i);
        EXPECT_EQ(labels, r.labels);
        EXPECT_EQ(strip->pageCountText(), r.count);
    }
    env.session()->userid = QStringLiteral("U1");
    prod->apptype = 0;
    prod->FirstLastSimple = 0;
}

TEST(PageStrip, AFinishMissingFromTheCatalogueKeepsTheCountAndIsLogged)
{
    DesignerEnvironment env;
    openStripBook(env, 8);
    ASSERT_TRUE(env.enterDesigner());
    TWebproduct *prod = env.product(0);
    auto *missing = new TprodAcabado;
    missing->id = QStringLiteral("GONE");
    prod->Lacabados.append(missing);
    const int n = env.designer->doc->PageCount();
    EXPECT_EQ(env.designer->FrmPageShow->pageCountText(), QString::number(2 * n - 2) + " páginas");
    EXPECT_TRUE(logLine(QStringLiteral("CalcCurrentMinMaxpag:")).error);
}

TEST(PageStrip, TenEditsRedrawOnceAndLeavingThePageRedrawsAtOnce)
{
    DesignerEnvironment env;
    openStripBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = toFirstSpread(d);
    TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page);
    ASSERT_TRUE(t);
    pressTool(d, "BTextAdd");
    TDtpShape *text = page->CurrentShape();
    ASSERT_TRUE(text);
    const int pictures = t->pictures();
    d->wndpospanel->setshape(text);
    for (int i = 0; i < 10; ++i)
        d->wndpospanel->ApplyPosPanelValue(d->wndpospanel->SBLeft(), 20 + i, true);
    EXPECT_EQ(t->pictures(), pictures) << "nothing is drawn during the burst";
    EXPECT_TRUE(t->PendingToUpdate());
    EXPECT_EQ(t->timer()->interval(), 2000);
    EXPECT_GT(t->timer()->remainingTime(), 1500) << "restarted by the last edit";
    // Another page: the page left is drawn at once.
    d->MoveToPage(d->doc->GetPage(2));
    EXPECT_EQ(t->pictures(), pictures + 1);
    EXPECT_FALSE(t->PendingToUpdate());
    EXPECT_EQ(t->bitmap().width(), PageThumbWidth);
    EXPECT_EQ(PageThumbWidth, 768);
}

TEST(PageStrip, ALeftPageIsDrawnAgainAsANewPictureShowsIt)
{
    DesignerEnvironment env;
    openStripBook(env);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    pressTool(d, "BShowPages");
    TFrmPageShow *strip = d->FrmPageShow;
    ASSERT_TRUE(strip->lay->isVisible());
    // The customer goes to a page by clicking its thumbnail.
    const auto clickPage = [d](int index) {
        TWindowLessPagethumb *t = TFrmPageShow::thumbOf(d->doc->GetPage(index));
        ASSERT_TRUE(t);
        WindowTestEnvironment::clickOver(t->getdraggablecontrol());
        QTRY_COMPARE(d->doc->currentpage(), d->doc->GetPage(index));
    };
    clickPage(1);
    TDtpPage *page = d->doc->currentpage();
    TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page);
    ASSERT_TRUE(t);
    ASSERT_FALSE(t->bitmap().isNull());
    const QImage plain = t->bitmap().copy();
    const int pictures = t->pictures();

    // A text added and the page left: the picture drawn again shows the
    // page as a new picture of it does.
    pressTool(d, "BTextAdd");
    const QImage withText = pageThumbPicture(page);
    clickPage(2);
    EXPECT_EQ(t->pictures(), pictures + 1);
    EXPECT_NE(t->bitmap(), plain);
    EXPECT_EQ(t->bitmap(), withText);

    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("strip_redrawn"));
}

TEST(PageStrip, PreviewDragAndButtons)
{
    DesignerEnvironment env;
    plainBook(env, 0, 12);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    pressTool(d, "BShowPages");
    TFrmPageShow *strip = d->FrmPageShow;
    ASSERT_TRUE(strip->lay->isVisible());
    EXPECT_TRUE(strip->control(QStringLiteral("LAddDel"))->isVisible()) << "minimum 20, maximum 100, step 2";
    strip->UpdateAllPageThumbs();

    // The current page at full scale, the others at 0.7.
    const QList<TWindowLessPagethumb *> &thumbs = strip->thumbs();
    ASSERT_GE(thumbs.size(), 5);
    d->MoveToPage(d->doc->GetPage(0));
    EXPECT_DOUBLE_EQ(thumbs[0]->getvisualcontrol()->thumbScale(), 1.0);
    EXPECT_NEAR(thumbs[1]->getvisualcontrol()->thumbScale(), 0.7, 1e-6);

    // Resting on a thumbnail: the preview after a second, not before.
    QWidget *big = strip->control(QStringLiteral("PBig"));
    strip->ThumbEnter(thumbs[2]);
    EXPECT_TRUE(strip->TShowIma->isActive());
    EXPECT_FALSE(big->isVisible());
    strip->TShowImaTimer();
    EXPECT_TRUE(big->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("preview"));
    strip->ThumbExit(thumbs[2]);
    EXPECT_FALSE(big->isVisible());
    strip->TDeinflatePageThumbTimer();

    // Page 4 dragged over page 2 moves there while the pointer moves.
    TDtpPage *fourth = thumbs[4]->TagObject;
    TDtpPage *second = thumbs[2]->TagObject;
    strip->ReAlignSBPages(false);
    strip->ThumbMouseDown(thumbs[4]);
    EXPECT_EQ(d->doc->currentpage(), fourth) << "the pressed page is shown";
    EXPECT_EQ(strip->thumbAt(centreOf(TFrmPageShow::thumbOf(second))), TFrmPageShow::thumbOf(second));
    EXPECT_TRUE(dragOver(strip, thumbs[4], centreOf(TFrmPageShow::thumbOf(second))));
    EXPECT_EQ(d->doc->GetPageIndex(fourth), 2);
    EXPECT_EQ(d->doc->GetPageIndex(second), 3);
    EXPECT_EQ(strip->thumbs()[2]->TagObject, fourth) << "the column follows the pages";
    EXPECT_EQ(strip->thumbs()[2]->caption, "Páginas 3-4");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("dragged"));
    // The cover refuses, in both directions.
    strip->ReAlignSBPages(false);
    EXPECT_FALSE(dragOver(strip, TFrmPageShow::thumbOf(fourth), centreOf(strip->thumbs()[0])));
    EXPECT_EQ(d->doc->GetPageIndex(fourth), 2);
    strip->ThumbDrop();
    strip->ThumbMouseDown(strip->thumbs()[0]);
    EXPECT_FALSE(dragOver(strip, strip->thumbs()[0], centreOf(strip->thumbs()[3])));
    EXPECT_TRUE(d->doc->GetPage(0)->istapa());
    strip->ThumbDrop();

    // The add and delete buttons ask the designer.
    int adds = 0, removes = 0;
    strip->FOnRequestAddPages = [&adds](TObject *) { ++adds; };
    strip->FOnRequestRemovePages = [&removes](TObject *) { ++removes; };
    WindowTestEnvironment::clickOver(strip->button(QStringLiteral("BAddPage")));
    WindowTestEnvironment::clickOver(strip->button(QStringLiteral("BDelpage")));
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(removes, 1);
    // A product without a step, or with one page count, has no buttons.
    for (auto [inc, max] : {std::pair{0, 100}, std::pair{2, 20}}) {
        env.product(0)->incpag = inc;
        env.product(0)->maxpag = max;
        strip->Init(d->doc.get());
        EXPECT_FALSE(strip->control(QStringLiteral("LAddDel"))->isVisibleTo(strip));
    }
}

TEST(PageStrip, CalendarsSheetsAndLockedProductsCannotBeReordered)
{
    DesignerEnvironment env;
    openStripBook(env);
    TWebproduct *prod = env.product(0);
    prod->nopageexchange = true;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TFrmPageShow *strip = d->FrmPageShow;
    bool dragged = false;
    setThumbDragHook([&dragged](TWindowLessbasethumb *, const QImage &) { dragged = true; });
    for (int apptype : {0, 2, 5}) {
        SCOPED_TRACE(apptype);
        prod->apptype = apptype;
        prod->nopageexchange = apptype == 0;
        strip->Init(d->doc.get());
        TWindowLessPagethumb *t = strip->thumbs()[2];
        QTest::mousePress(t->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(t->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_FALSE(dragged);
    }
    // A book that allows it starts the drag.
    prod->apptype = 0;
    prod->nopageexchange = false;
    strip->Init(d->doc.get());
    QTest::mousePress(strip->thumbs()[2]->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dragged);
    setThumbDragHook({});
}

// Every thumbnail drawn again at once is drawn over the picture it showed
// (the same pixels in memory) and shows its page as a new picture of it
// does, with the cover or a spread on screen: never what the picture held
// before, also after texts were added to the cover and to a spread.
TEST(PageStrip, AllThumbnailsDrawnAgainOverTheirPicturesShowTheirPagesAsTheyAreNow)
{
    DesignerEnvironment env;
    plainBook(env, 0, 12);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    TFrmPageShow *strip = d->FrmPageShow;
    TdtpDocument *doc = d->doc.get();
    const int n = doc->PageCount();
    ASSERT_GE(n, 4);
    const auto thumb = [doc](int i) { return TFrmPageShow::thumbOf(doc->GetPage(i)); };
    // Every thumbnail drawn again with page on on screen: each as a new
    // picture of its page drawn then, over the memory it had.
    const auto drawAll = [&](int on, const char *when) {
        d->MoveToPage(doc->GetPage(on));
        QList<const uchar *> bits;
        for (int i = 0; i < n; ++i)
            bits << thumb(i)->bitmap().constBits();
        strip->UpdateAllPageThumbs();
        QList<QImage> L;
        for (int i = 0; i < n; ++i) {
            const QImage fresh = pageThumbPicture(doc->GetPage(i));
            EXPECT_TRUE(thumb(i)->bitmap() == fresh) << when << ": page " << i;
            if (thumb(i)->bitmap().size() == fresh.size())
                EXPECT_EQ(thumb(i)->bitmap().constBits(), bits[i]) << when << ": page " << i << " drawn over";
            L << fresh;
        }
        return L;
    };
    drawAll(0, "first");
    const QList<QImage> before = drawAll(0, "again");
    drawAll(2, "a spread on screen");

    d->MoveToPage(doc->GetPage(0));
    pressTool(d, "BTextAdd");
    d->MoveToPage(doc->GetPage(2));
    pressTool(d, "BTextAdd");
    const QList<QImage> after = drawAll(0, "changed, the cover on screen");
    EXPECT_FALSE(after[0] == before[0]);
    EXPECT_FALSE(after[2] == before[2]);
    drawAll(3, "changed, a spread on screen");
}
