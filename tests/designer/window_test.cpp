// The designer window: the step switch, the view and its zoom, the preview,
// the keys, the theme's pictures, the page objects' hooks, the dialogs, the
// timers, and the saving and loading without the window.
#include "designerscenes.h"

#include "admintools.h"
#include "clock.h"
#include "designerviewport.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "ufrmimasshow.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "propertypanels.h"
#include "uwndcolor.h"
#include "uwnddegradats.h"
#include "uwndtextprops.h"
#include "ubasefmxdtp.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "uwndscreencontroller.h"
#include "uwndwaituploads.h"
#include "imagecompare.h"
#include "ufilecolec.h"
#include "uwndsave.h"
#include "windowregistry.h"

#include <QDir>
#include <optional>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace designertest;

namespace {

// The id becomes the PROJECTID of a save and the name of the project's folder, so tests that look
// for either pass one of their own. The designer is not entered yet; session and theme can still
// be changed.
void openSaved(DesignerEnvironment &env, const QString &id = QStringLiteral("SAVED"))
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), id);
}

// The view as the customer sees it: the opaque surface it paints on.
QImage viewPicture(DesignerViewport *view)
{
    // A format without alpha on a white ground lets the tests compare a pixel directly with an
    // opaque colour. Rendering viewport() keeps the picture in the same coordinates as
    // viewPoint().
    QImage bm(view->viewport()->size(), QImage::Format_RGB32);
    bm.fill(Qt::white);
    view->viewport()->render(&bm);
    return bm;
}

// The point of the view over a local point of an object's control.
QPoint viewPoint(DesignerViewport *view, TDtpShape *s, QPointF local)
{
    // Going through the scene keeps the point right at any zoom or offset of the page.
    return view->mapFromScene(s->control()->mapToScene(local));
}

// A press, a move and a release of the left button on the view's surface.
void dragOnView(DesignerViewport *view, QPoint from, QPoint to, qint64 &now)
{
    QWidget *surface = view->viewport();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    // now is the caller's clock, so it has to be the variable that the caller's MonotonicHookGuard
    // reads. Each move comes 50 ms after the step before it, 100 ms for the whole drag, however
    // quickly the test runs.
    now += 50;
    QTest::mouseMove(surface, (from + to) / 2);
    now += 50;
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
}

// A labserver reply file of the async save protocol.
QByteArray saveReply(bool async)
{
    // True is written -1 in this protocol, as in the FromAutomatic value of a saved document.
    return async ? QByteArray("<xml><info abort=\"0\" async=\"-1\"/></xml>")
                 : QByteArray("<xml><info abort=\"0\" async=\"0\"/></xml>");
}

} // namespace

// --------------------------------------------------------------------------- the step

TEST(DesignerWindow, ASavedBookOpensOnItsFirstInnerPageInEditMode)
{
    DesignerEnvironment env;
    openSaved(env);
    Twndscreencontroller *main = wndscreencontroller();
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    EXPECT_EQ(main->currentform, d);
    // Page 0 is the cover, so the first inner spread is page 1.
    EXPECT_EQ(d->doc->currentpage(), d->doc->GetPage(1));
    EXPECT_EQ(d->LnumPag()->text(), "Páginas 1-2");
    // The main window's step buttons belong to the designer now.
    EXPECT_TRUE(main->BNext()->Enabled());
    EXPECT_EQ(main->BNext()->text(), "Continuar");
    EXPECT_EQ(main->BPrior()->text(), "Salir");
    EXPECT_TRUE(main->BPrior()->Enabled());
    // The tool bar sits in the main window's tool area; the dialog layer
    // is hidden; the view takes the mouse.
    EXPECT_EQ(main->stepToolBar(), d->LEines());
    EXPECT_TRUE(d->LEines()->isVisible());
    EXPECT_FALSE(d->LWND()->isVisible());
    EXPECT_FALSE(d->doc->previewMode());
    EXPECT_TRUE(d->TUpdateWorkers->isActive());
    EXPECT_TRUE(d->TRepaintCurrent->isActive());
    // Building the document on opening must not count as an edit that can be undone.
    EXPECT_EQ(d->doc->UndosCount(), 0);
    EXPECT_EQ(WindowTestEnvironment::wholeText(d->LCurrent()), main->GetCurrentProdDescription(true, false) + " - Vacaciones");
    // The page fits the view: 30 pixels of margin on the tighter side.
    const QImage shown = viewPicture(d->IViewPortBack());
    EXPECT_NE(shown.pixelColor(shown.width() / 2 - 100, shown.height() / 2), QColor(Qt::white))
        << "a photo of the left page";
    WindowTestEnvironment::screenshot(main, "savedbook");
}

TEST(DesignerWindow, ANewBookShowsItsTemplatesAndTheEmptyBoxes)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.server().setFile("LoadThumbs.zip", packOf({Qt::gray}));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    EXPECT_EQ(d->doc->PageCount(), 11);
    // A new book counts as changed from the start, unlike one read by LoadInternal().
    EXPECT_TRUE(d->doc->modified());
    // The empty box shows the product's empty-box picture, not the page.
    const QImage shown = viewPicture(d->IViewPortBack());
    TDtpShape *slot = d->doc->currentpage()->getshape(0);
    const QPoint inside = viewPoint(d->IViewPortBack(), slot, QPointF(slot->control()->Width() / 2, 10));
    EXPECT_NE(shown.pixelColor(inside), QColor(Qt::white));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "newbook");
}

TEST(DesignerWindow, SetDescriptionRewritesTheTitleAndTranslatesThePanels)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // The text panel's labels are translated again from their source texts.
    auto *label = d->WNDTextProps->findChild<QLabel *>("LFontLabel");
    ASSERT_TRUE(label);
    // The label is overwritten first: it can get back "Tipografía-tamaño" only from its source
    // text, not from what it shows. The memo is filled below for the same reason, so that an empty
    // one proves the clearing.
    label->setText("algo");
    env.session()->currentproj->name = "Otro nombre";
    d->MDesc()->setPlainText("algo");
    d->SetDescription();
    EXPECT_TRUE(d->MDesc()->toPlainText().isEmpty());
    EXPECT_TRUE(WindowTestEnvironment::wholeText(d->LCurrent()).endsWith(" - Otro nombre"));
    EXPECT_EQ(label->text(), "Tipografía-tamaño");
}

// --------------------------------------------------------------------------- keys, wheel, preview

// Each page step in preview asks the laboratory for the product view once.
TEST(DesignerWindow, EachPageStepInPreviewRendersTheProductViewOnce)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    Twndscreencontroller *main = wndscreencontroller();
    // Each page gets a product view id, V0, V1 and so on, and vistaenabled switches the views on;
    // both are set before preview starts.
    for (int i = 0; i < doc->PageCount(); ++i) {
        doc->GetPage(i)->xmldata()->vista = std::make_unique<TVistaData>();
        doc->GetPage(i)->xmldata()->vista->vistaid = QStringLiteral("V") + QString::number(i);
    }
    doc->vistaenabled = true;
    env.server().setFile("RenderVista.png", jpegOf(QColor(200, 30, 30), 64, 48));
    WindowTestEnvironment::clickOver(d->button("BEdit"));
    ASSERT_TRUE(doc->previewMode());
    // The key presses go through the window's handle, so the main window is made the active one
    // first.
    QApplication::setActiveWindow(main);
    const auto renders = [&] { return env.server().requests("RenderVista").size(); };
    // The rows depend on their order, each starting on the page where the one before ended: 1 to
    // 2, 2 to 1, 1 to 0, then 0 to 2, the last page.
    const struct
    {
        const char *what;
        std::function<void()> step;
        int page;
    } steps[] = {
        {"next button", [&] { WindowTestEnvironment::clickOver(d->button("BNext")); }, 2},
        {"left key", [&] { QTest::keyClick(main->windowHandle(), Qt::Key_Left); }, 1},
        {"up key", [&] { QTest::keyClick(main->windowHandle(), Qt::Key_Up); }, 0},
        {"down key", [&] { QTest::keyClick(main->windowHandle(), Qt::Key_Down); }, 2},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        // Counted before each step, so requests made on entering preview are left out.
        const auto before = renders();
        st.step();
        // Stops at a wrong page, since the pages expected of the later rows would no longer hold.
        ASSERT_EQ(doc->GetPageIndex(doc->currentpage()), st.page);
        // Exactly one more is asked for: a key that was handled twice, or a step that drew the
        // view twice, would show here even though the page is right.
        EXPECT_EQ(renders(), before + 1);
    }
}

TEST(DesignerWindow, TheArrowKeysNavigateOnlyInPreview)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    Twndscreencontroller *main = wndscreencontroller();
    QApplication::setActiveWindow(main);
    // The keys as the customer presses them on the shown window.
    const auto key = [&](Qt::Key k) {
        QTest::keyClick(main->windowHandle(), k);
        return doc->GetPageIndex(doc->currentpage());
    };
    EXPECT_EQ(key(Qt::Key_Right), 1) << "edit mode: no navigation";
    WindowTestEnvironment::clickOver(d->button("BEdit"));
    ASSERT_TRUE(doc->previewMode());
    EXPECT_EQ(key(Qt::Key_Right), 2);
    EXPECT_EQ(key(Qt::Key_Right), 2) << "the last page stays";
    EXPECT_EQ(key(Qt::Key_Left), 1);
    EXPECT_EQ(key(Qt::Key_Down), 2);
    // Up: the cover button when shown, else the first page.
    d->button("BTapa")->hide();
    EXPECT_EQ(key(Qt::Key_Up), 0) << "without the cover button, BFirst: the product has no CoverButton";
    // Leaves the cover again, so the next Up has somewhere to come from.
    key(Qt::Key_Right);
    d->button("BTapa")->show();
    EXPECT_EQ(key(Qt::Key_Up), 0);
    EXPECT_EQ(key(Qt::Key_A), 0) << "other keys do nothing";
    WindowTestEnvironment::screenshot(main, "preview-cover");
}

TEST(DesignerWindow, TheWheelNeverScrollsTheView)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // Zoomed in there can be something to scroll; at the fit, where the bars are hidden, the
    // values would stay put anyway.
    d->BZoomMesClick();
    d->BZoomMesClick();
    const float ofy = d->doc->ofy();
    const int value = d->SBDocVert()->value();
    QWidget *surface = d->IViewPortBack()->viewport();
    // An angle delta of -240 is two notches of 120 towards the user.
    QWheelEvent wheel(QPointF(100, 100), surface->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(d->doc->ofy(), ofy);
    EXPECT_EQ(d->SBDocVert()->value(), value);
}

TEST(DesignerWindow, ThePreviewHidesTheToolsAndTheSidesAndComesBack)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    QTest::mouseClick(d->button("BEdit"), Qt::LeftButton);
    EXPECT_TRUE(d->doc->previewMode());
    EXPECT_FALSE(d->LayLeft()->isVisible());
    EXPECT_FALSE(d->LayRight()->isVisible());
    EXPECT_FALSE(d->LEines()->isVisible());
    // The main window gives up the tool bar in preview; after the switch back it must be the
    // designer's LEines again.
    EXPECT_EQ(main->stepToolBar(), nullptr);
    EXPECT_FALSE(d->control("LEinesDreta")->isVisible());
    EXPECT_FALSE(d->PVista()->isVisible()) << "no product view";
    // The picture shown leads back to editing.
    EXPECT_EQ(d->button("BEdit")->Bitmap(), d->button("BEdit2")->Bitmap());
    // The hint is forced: the enter handler is called directly and the hint timer's tick follows
    // by hand, so the test needs neither a real pointer nor a wait.
    d->BEditMouseEnter();
    main->TimerHintTimer();
    // A missing THint gives an empty text, which fails the comparison instead of following a null
    // pointer.
    EXPECT_EQ(main->control("THint") ? qobject_cast<QLabel *>(main->control("THint"))->text() : QString(), "Editar");
    WindowTestEnvironment::screenshot(main, "preview");
    QTest::mouseClick(d->button("BEdit"), Qt::LeftButton);
    EXPECT_FALSE(d->doc->previewMode());
    EXPECT_TRUE(d->LayLeft()->isVisible());
    EXPECT_EQ(main->stepToolBar(), d->LEines());
    EXPECT_EQ(d->button("BEdit")->Bitmap(), d->button("Bedit3")->Bitmap());
}

// --------------------------------------------------------------------------- zoom

TEST(DesignerWindow, TheFitTakesTheTighterSideOfTheView)
{
    DesignerEnvironment env;
    openSaved(env);
    TWNDMaquetador *d = env.designer;
    d->ResetDoc();
    EXPECT_EQ(d->GetFitDpi(), 10) << "no current page";
    // ResetDoc() was needed for the check without a page; its document is dropped so that entering
    // the designer begins without one.
    env.designer->doc.reset();
    ASSERT_TRUE(env.enterDesigner());
    DesignerViewport *view = d->IViewPortBack();
    TDtpPage *p = d->doc->currentpage();
    // Pixels * 2.54 / centimetres gives DPI, and DocWidth() is in millimetres, hence the / 10. A
    // view 630 wide with a page 300 mm across, spine included, gives 600 * 2.54 / 30 = 50.8. The
    // spine adds to the width but not to the height.
    const double h = (view->width() - 30) * 2.54 / ((p->DocWidth() + p->getllomwidth()) / 10);
    const double v = (view->height() - 30) * 2.54 / (p->DocHeight() / 10);
    EXPECT_FLOAT_EQ(d->GetFitDpi(), float(std::min(h, v)));
    EXPECT_FLOAT_EQ(d->doc->DocDpi(), d->GetFitDpi());
    // A view narrower than the margin gives 16 for that side.
    view->setFixedWidth(20);
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(d->GetFitDpi(), 16);
    // setFixedWidth set both the minimum and the maximum, so both have to be put back for the view
    // to stretch again.
    view->setMinimumWidth(0);
    view->setMaximumWidth(QWIDGETSIZE_MAX);
}

TEST(DesignerWindow, ZoomingInShowsTheScrollBarsThatMoveThePage)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    const float fit = d->doc->DocDpi();
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(d->button("BZoomMes"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(d->FZoom, float(1.1 * 1.1 * 1.1 * 1.1));
    EXPECT_GT(d->doc->DocDpi(), fit);
    QScrollBar *h = d->SBDocHorz();
    QScrollBar *v = d->SBDocVert();
    ASSERT_TRUE(h->isVisible());
    ASSERT_TRUE(v->isVisible());
    // The offset is half the bar's maximum minus its position: 0 at the middle, +maximum / 2 at
    // the start, -maximum / 2 at the end. With a maximum of 300 those are 0, 150 and -150.
    EXPECT_EQ(h->value(), h->maximum() / 2) << "the page centred";
    EXPECT_EQ(d->doc->ofx(), 0);
    h->setValue(0);
    EXPECT_FLOAT_EQ(d->doc->ofx(), h->maximum() / 2.0f) << "the page moves right";
    v->setValue(v->maximum());
    EXPECT_FLOAT_EQ(d->doc->ofy(), v->maximum() / 2.0f - v->maximum());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "zoomed");
    // A day chosen in the calendar panel zooms only a fitted page.
    const float zoom = d->FZoom;
    d->ZoomToShape(d->doc->currentpage()->getshape(0));
    EXPECT_EQ(d->FZoom, zoom);
    // Back to the fit: no scroll bars, no offsets.
    QTest::mouseClick(d->button("BResetZoom"), Qt::LeftButton);
    EXPECT_EQ(d->FZoom, 1);
    EXPECT_FALSE(h->isVisible());
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(d->doc->ofx(), 0);
    EXPECT_EQ(d->doc->ofy(), 0);
    // From the fit a chosen day fills the view.
    d->ZoomToShape(d->doc->currentpage()->getshape(0));
    EXPECT_GT(d->FZoom, 1);
    EXPECT_TRUE(h->isVisible());
    // A resize of the view fits the page again.
    wndscreencontroller()->resize(1100, 650);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->FZoom, 1);
    EXPECT_FALSE(h->isVisible());
}

// --------------------------------------------------------------------------- theme pictures

TEST(DesignerWindow, ThemePicturesAreKeptAndShownForTheCurrentThemeOnly)
{
    DesignerEnvironment env;
    openSaved(env);
    TWebTheme *current = env.theme();
    current->voidima = "vacio.png";
    current->background = "fondo.png";
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    QImage green(40, 30, QImage::Format_ARGB32);
    green.fill(Qt::green);
    // PNG keeps the colour exactly, so the pixels shown can be compared with Qt::green and not
    // merely with something near it.
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    green.save(&b, "PNG");
    // Plays the end of a download: the job carries the theme it was asked for and the received
    // bytes, and goes straight to the designer's handler.
    const auto deliver = [&](TWebTheme *t, bool voidima) {
        auto job = std::make_shared<TWebResource>(QStringLiteral("http://x"), nullptr, t, QString());
        job->st = png;
        if (voidima)
            d->OnThemeVoidImaGetted(job.get(), false);
        else
            d->OnThemeBackgroundGetted(job.get(), false);
    };
    deliver(current, false);
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "THEMES/fondo.png"));
    EXPECT_EQ(d->IViewPortBack()->bitmap().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(logLine("Load template background").found);
    deliver(current, true);
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "THEMES/vacio.png"));
    // voidima() belongs to the class and not to one box, so the new picture holds for all empty
    // boxes.
    EXPECT_EQ(TDtpImage::voidima().pixelColor(2, 2), QColor(Qt::green)) << "the empty-box picture";

    // Another theme's picture is kept but not shown.
    TWebTheme other;
    other.background = "otro.png";
    // The green background from above is cleared first; otherwise a wrongly shown picture could
    // not be told from it, since both have the same bytes.
    d->IViewPortBack()->setBitmap(QImage());
    deliver(&other, false);
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "THEMES/otro.png"));
    EXPECT_TRUE(d->IViewPortBack()->bitmap().isNull());
    EXPECT_TRUE(logLine("Load template background discarted").found);

    // A name that is no bare file name goes nowhere.
    other.background = "../../fuera.png";
    deliver(&other, false);
    EXPECT_TRUE(logLine("theme picture: refused file name ../../fuera.png").error);
    // Joined to the THEMES folder the name climbs two levels, THEMES/../../fuera.png, and ends
    // beside the application folder. That is where a file must not appear.
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "../fuera.png"));
}

// --------------------------------------------------------------------------- page objects

TEST(DesignerWindow, TheThemeOverridesColoursButKeepsAPictureBackground)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    TThemePart part;
    part.override_bck_color = true;
    // The colours are ARGB. The part stores them as int, hence the casts from values above the int
    // range; the objects give them back unsigned.
    part.override_bck_color_value = int(0xFF336699);
    part.force_filet = true;
    part.force_filet_value = 3;
    part.override_filet_color = true;
    part.override_filet_color_value = int(0xFFFF0000);
    part.override_text_color = true;
    part.override_text_color_value = int(0xFF00FF00);
    // The right half shows a picture of its own.
    page->backgroundR()->setOrigin(fo_locallow);
    d->ApplyThemePartOverrides(page, &part);
    EXPECT_EQ(page->backgroundL()->color(), 0xFF336699u);
    EXPECT_NE(page->backgroundR()->color(), 0xFF336699u) << "a picture background keeps its picture";
    for (TDtpShape *s : page->GetDtpShapes()) {
        // typeid takes plain pictures and leaves out classes derived from TDtpImage, while the
        // dynamic_cast for the memos lets derived ones in.
        if (typeid(*s) == typeid(TDtpImage)) {
            auto *f = s->FindDtpEffect<TFiletEffect>();
            // With force_filet set, each plain picture must have the effect, whether or not it
            // came with one.
            ASSERT_TRUE(f);
            EXPECT_EQ(f->size(), 3);
            EXPECT_EQ(f->color(), 0xFFFF0000u);
        }
        if (auto *m = dynamic_cast<TDtpMemo *>(s))
            EXPECT_EQ(m->FontColor(), 0xFF00FF00u);
    }
}

TEST(DesignerWindow, DragsFromTheGalleriesLetTheMouseThroughToThePage)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    d->AcceptBackgroundDrag(nullptr);
    EXPECT_TRUE(page->InModeAcceptTemplate());
    d->EndBackgroundDrag(nullptr);
    EXPECT_FALSE(page->InModeAcceptTemplate());
    d->AcceptClipartDrag(nullptr);
    EXPECT_TRUE(page->InModeAcceptTemplate());
    // Leaving the view has to end the drag just as EndBackgroundDrag does, or the page would stay
    // in its accepting mode.
    d->OnDragLeave();
    EXPECT_FALSE(page->InModeAcceptTemplate());
    // Without a document nothing happens.
    env.designer->doc->setCurrentpage(nullptr);
    // With no current page there is nothing to switch; the call has to return without touching
    // one.
    d->AcceptBackgroundDrag(nullptr);
}

TEST(DesignerWindow, ImageErrorsAreToldInTheMessageDialog)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    auto *ima = dynamic_cast<TDtpImage *>(d->doc->currentpage()->getshape(0));
    ASSERT_TRUE(ima);
    ASSERT_TRUE(ima->isuserimage());
    // The class holds the error handler, not the single image. Calling it directly reports a
    // failed load without needing a damaged picture file.
    TDtpImage::OnResLoadError()(ima);
    EXPECT_FALSE(ima->isuserimage()) << "the box is emptied";
    EXPECT_TRUE(d->FAlgunError);
    EXPECT_EQ(env.shownMessage(), "Error al leer la imagen");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "message");
    // Its "Aceptar" closes it.
    QTest::mouseClick(env.message->Bok(), Qt::LeftButton);
    EXPECT_EQ(env.shownMessage(), QString());
    EXPECT_FALSE(d->FCurrentWNDDialog);
    // The flag chooses the text: true adds that the disk has no room, false gives the plain
    // reading error.
    TDtpImage::OnCannotLoadDraggedImage()(ima, true);
    EXPECT_EQ(env.shownMessage(), "Error al leer la imagen. No hay suficiente espacio en disco");
    TDtpImage::OnCannotLoadDraggedImage()(ima, false);
    EXPECT_EQ(env.shownMessage(), "Error al leer la imagen");
}

TEST(DesignerWindow, ADroppedTemplateTakesTheThemeAndKeepsFixedObjectsInPlace)
{
    DesignerEnvironment env;
    openSaved(env);
    TWebTheme *theme = env.theme();
    theme->cos->override_text_color = true;
    theme->cos->override_text_color_value = int(0xFF0000FF);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    TDtpShape *text = nullptr;
    for (TDtpShape *s : page->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(s))
            text = s;
    ASSERT_TRUE(text);
    // Fixed in the object's own data before the template is dropped, so that the drop has to find
    // the flag and lock the object.
    text->xmldata()->nomove = true;
    TDtpImage::DraggedTemplate()(page, 0);
    EXPECT_EQ(static_cast<TDtpMemo *>(text)->FontColor(), 0xFF0000FFu);
    // AllowMovement() is a set of bits. nomove has to clear turning and resizing too, though its
    // name speaks of moving alone.
    EXPECT_FALSE(text->AllowMovement() & am_move);
    EXPECT_FALSE(text->AllowMovement() & am_rotate);
    EXPECT_FALSE(text->AllowMovement() & am_resize);
}

TEST(DesignerWindow, TemplateImagesTakeTheAutomaticCropAndTheirFixedAspect)
{
    DesignerEnvironment env;
    openSaved(env);
    env.session()->genconfig->autocrop = true;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    page->xmldata()->nonewobjects = true;
    auto *ima = dynamic_cast<TDtpImage *>(page->getshape(1));
    ASSERT_TRUE(ima);
    // Turned off first, so a true afterwards can come from PrepareTemplateImages alone.
    ima->setAutocrop(false);
    d->PrepareTemplateImages(page);
    EXPECT_TRUE(ima->autocrop());
    EXPECT_TRUE(ima->CropFixedAspectRatio());
}

TEST(DesignerWindow, TheAdministratorsShadowReachesTheDocument)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpShape *s = d->doc->currentpage()->getshape(0);
    // Gives the object a shadow for the hook to change; the document's own shadow data is checked
    // as well.
    s->AddDtpEffect<TOmbraEffect>();
    ASSERT_TRUE(designerDocumentHooks().setShadow);
    designerDocumentHooks().setShadow(0.5f, 0.25f, 0.75f, 0.1f);
    auto *shadow = s->FindDtpEffect<TOmbraEffect>();
    EXPECT_FLOAT_EQ(shadow->ofx(), 0.5f);
    EXPECT_FLOAT_EQ(shadow->ofy(), 0.25f);
    EXPECT_FLOAT_EQ(shadow->dif(), 0.75f);
    EXPECT_FLOAT_EQ(d->doc->xmldata()->shadow->dif, 0.75f);
    ASSERT_TRUE(designerDocumentHooks().clearPrecalcs);
    d->doc->currentpage()->setCurrentShape(s);
    designerDocumentHooks().clearPrecalcs();
}

TEST(DesignerWindow, AClickOnTheEmptyViewDeselects)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    page->setCurrentShape(page->getshape(0));
    ASSERT_TRUE(page->CurrentShape());
    // The fit leaves 30 pixels free on the tighter side, about 15 at each end of a centred page,
    // so a click at 3, 3 falls outside it.
    QTest::mouseClick(d->IViewPortBack()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(page->CurrentShape(), nullptr);
}

// --------------------------------------------------------------------------- dialogs

TEST(DesignerWindow, OneDialogAtATimeInTheDialogLayer)
{
    DesignerEnvironment env;
    openSaved(env);
    env.session()->genconfig->savereminder = 5;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    EXPECT_TRUE(d->TSaveReminder->isActive());
    // The setting is in minutes and the timer in milliseconds: 5 * 60000 = 300000.
    EXPECT_EQ(d->TSaveReminder->interval(), 5 * 60000);
    TWNDMessage *message = env.message;
    TInfoWNDMessage info("Uno");
    int oks = 0;
    // The callback counts the press and hides the dialog itself; the other two callbacks are left
    // out. info is a local that outlives both showings of the message.
    d->ShowDialogPanel(message, &info, [&](TObject *s) { ++oks, d->HideSenderDialog(s); }, nullptr, nullptr, true);
    EXPECT_EQ(env.shownMessage(), "Uno");
    EXPECT_FALSE(d->TSaveReminder->isActive()) << "no reminder while a dialog is up";
    EXPECT_FALSE(d->LEines()->isVisible());
    QWidget *root = message->rootLayout();
    // One pixel is allowed because centring boxes of odd and even sizes rounds.
    EXPECT_LE((root->geometry().center() - d->LWND2()->rect().center()).manhattanLength(), 1);
    EXPECT_LE((d->LWND2()->geometry().center() - d->LWND()->rect().center()).manhattanLength(), 1);
    // A second dialog replaces the first; not centred it fills the layer.
    TWNDSelectDirectory *browser = d->WNDSelectDirectory;
    d->ShowDialogPanel(browser, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(d->FCurrentWNDDialog, browser);
    EXPECT_NE(root->parent(), d->LWND2()) << "the first went back to its dialog";
    EXPECT_EQ(d->LWND2()->geometry(), d->LWND()->rect());
    // An uncentred dialog keeps 5 pixels free on each side of the layer.
    EXPECT_EQ(browser->rootLayout()->geometry(), d->LWND2()->rect().adjusted(5, 5, -5, -5));
    d->HideDialogPanel(browser);
    EXPECT_FALSE(d->LWND()->isVisible());
    EXPECT_TRUE(d->TSaveReminder->isActive());
    EXPECT_TRUE(d->LEines()->isVisible());
    // The dialog layer takes every click: the page below gets none.
    d->ShowDialogPanel(message, &info, [&](TObject *s) { ++oks, d->HideSenderDialog(s); }, nullptr, nullptr, true);
    TDtpPage *page = d->doc->currentpage();
    page->setCurrentShape(page->getshape(0));
    // The corner of the layer, outside the dialog. A click on the bare view deselects, so a
    // selection that is still there shows that the layer kept the click.
    QTest::mouseClick(d->LWND(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(page->CurrentShape());
    QTest::mouseClick(message->Bok(), Qt::LeftButton);
    // The first showing was replaced, not answered, so only the press just made is counted.
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(d->LWND()->isVisible());
}

TEST(DesignerWindow, TheTimersAndThePresetColours)
{
    DesignerEnvironment env;
    // The designer's step is not entered here: the timers have their intervals from the start but
    // must not run yet.
    TWNDMaquetador *d = env.designer;
    EXPECT_EQ(d->TRepaintCurrent->interval(), 2000);
    EXPECT_EQ(d->TSessionEnd->interval(), 500);
    EXPECT_EQ(d->TUpdateWorkers->interval(), 1000);
    EXPECT_EQ(d->TOnShowredeye->interval(), 100);
    for (QTimer *t : {d->TRepaintCurrent, d->TSessionEnd, d->TUpdateWorkers, d->TSaveReminder, d->TOnShowredeye})
        EXPECT_FALSE(t->isActive());
    env.session()->genconfig->savereminder = 0;
    d->SetSaveReminder(true);
    EXPECT_FALSE(d->TSaveReminder->isActive()) << "no reminder configured";
    env.session()->genconfig->savereminder = 1;
    d->SetSaveReminder(true);
    EXPECT_TRUE(d->TSaveReminder->isActive());
    env.session()->genconfig->savereminder = 2;
    d->SetSaveReminder(true);
    // The setting has gone to 2, which would be 120000 ms, but the running timer still has 60000.
    EXPECT_EQ(d->TSaveReminder->interval(), 60000) << "arming a running reminder keeps its interval";
    d->SetSaveReminder(false);
    EXPECT_FALSE(d->TSaveReminder->isActive());
    // The worker progress is kept for the progress display.
    d->SetUploaderProgress(40);
    d->SetCompressionRatio(0.125f);
    EXPECT_EQ(d->workerProgress->_pbuploader, 40);
    EXPECT_EQ(d->workerProgress->_updatecompression, 0.125f);
    // The two pickers share their preset colours with the project.
    d->wnddegradats->setpredefs(1, 2, 3, 4);
    // The change handler carries the four colours to the other picker and to the project. It is
    // called by hand here, and then once more from the other side with 5 to 8.
    d->wnddegradats->FonColorPredefschange(d->wnddegradats);
    quint32 c1, c2, c3, c4;
    d->wndcolor->getpredefs(c1, c2, c3, c4);
    EXPECT_EQ(std::vector<quint32>({c1, c2, c3, c4}), std::vector<quint32>({1, 2, 3, 4}));
    EXPECT_EQ(env.session()->currentproj->predefcolor3(), 3u);
    d->wndcolor->setpredefs(5, 6, 7, 8);
    d->wndcolor->FonColorPredefschange(d->wndcolor);
    d->wnddegradats->getpredefs(c1, c2, c3, c4);
    EXPECT_EQ(c4, 8u);
    EXPECT_EQ(env.session()->currentproj->predefcolor1(), 5u);
}

TEST(DesignerWindow, TheUpdateTimerRepaintsWhatChangedOnThePage)
{
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // A picture that arrived in the background marks its object.
    auto *ima = dynamic_cast<TDtpImage *>(d->doc->currentpage()->getshape(0));
    ASSERT_TRUE(ima);
    // The mark is set by hand and the tick called directly. The tick has to take the mark off, or
    // the object would be painted again each second.
    ima->mustrepaint().setdata(true, false, false);
    d->TUpdateWorkersTimer();
    EXPECT_FALSE(ima->mustrepaint().enabled) << "repainted on the timer's tick";
    // Without a current page the tick does nothing.
    d->doc->setCurrentpage(nullptr);
    d->TUpdateWorkersTimer();
}

// --------------------------------------------------------------------------- saving and loading without the window

TEST(DesignerWindow, SaveInternalSendsTheDocumentWithTheServersDate)
{
    DesignerEnvironment env;
    openSaved(env, "SAVEIN");
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_TRUE(env.designer->SaveInternal());
    // The server keeps each request as JSON: the parameters as a query string, the document as
    // base64 text.
    const QJsonArray saves = env.server().requests("SaveDoc");
    ASSERT_EQ(saves.size(), 1);
    const QString query = saves[0].toObject()["query"].toString();
    EXPECT_TRUE(query.contains("PROJECTID=SAVEIN"));
    EXPECT_TRUE(query.contains("USERID=U1"));
    EXPECT_TRUE(query.contains("GENERATEPDF=0") || query.contains("GENERATEPDF=FALSE") || query.contains("GENERATEPDF=False"));
    const QByteArray body = QByteArray::fromBase64(saves[0].toObject()["body"].toString().toLatin1());
    EXPECT_TRUE(body.contains("<Date value=\"46011.5\"/>"));
    EXPECT_TRUE(body.contains("<FromAutomatic value=\"-1\"/>")) << "the flag of the saved file";
    EXPECT_TRUE(logLine("savedoc start").found);
    EXPECT_TRUE(logLine("savedoc end").found);
    // The reply confirms this save at once, so the designer has no reason to ask for its outcome.
    EXPECT_EQ(env.server().requests("CheckSaveDocEnded").size(), 0);
}

TEST(DesignerWindow, ASaveTheServerConfirmsLaterIsAwaitedWithinTheSetting)
{
    struct Case
    {
        const char *what;
        QList<QByteArray> states; // the server's answers, the last repeated
        bool result;
        int pauses;
    };
    // The outcome is asked for, and a pause follows while the answer is 1. For 1, 1, 1, 0 that
    // makes three pauses before the 0 ends the wait; 1, 2 stops after one with a failure.
    const Case cases[] = {
        {"three times running, then done", {"1", "1", "1", "0"}, true, 3},
        {"failed", {"1", "2"}, false, 1},
        {"a failed call counts as failed", {"x"}, false, 0},
        {"never confirmed: given up at the bound", {"1"}, false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignerEnvironment env;
        openSaved(env, "ASYNC");
        ASSERT_TRUE(env.enterDesigner());
        env.server().setFile("SaveDoc.xml", saveReply(true));
        // The bound is 20000 ms and each pause 5000, so a save still answered with 1 is given up
        // after 20000 / 5000 = 4 pauses.
        SaveConfirmationTimeoutGuard bound(20000);
        int answer = 0;
        const auto next = [&] {
            const QByteArray state = c.states[std::min(answer, int(c.states.size()) - 1)];
            if (state == "x")
                env.server().addRule({{"action", "CheckSaveDocEnded"}, {"status", 500}, {"times", 0}});
            else
                env.server().setFile("CheckSaveDocEnded.txt", state);
        };
        // The first answer has to be in place before the save starts; later ones are set from the
        // sleep hook.
        next();
        int pauses = 0;
        SleepHookGuard sleep([&](int ms) {
            // Other pauses may pass through the same hook; only those of 5000 ms are counted and
            // move the server on to its next answer.
            if (ms == 5000) {
                ++pauses;
                ++answer;
                next();
            }
        });
        EXPECT_EQ(env.designer->SaveInternal(), c.result);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_TRUE(logLine("savedoc async...").found);
    }
}

TEST(DesignerWindow, SaveInternalFailsQuietlyWithoutTheDateAndLoudlyWhenTheSaveFails)
{
    {
        DesignerEnvironment env;
        openSaved(env);
        ASSERT_TRUE(env.enterDesigner());
        env.server().addRule({{"action", "GetDate"}, {"status", 500}, {"times", 0}});
        EXPECT_FALSE(env.designer->SaveInternal());
        // The date is fetched first, so without it nothing is sent and no save exception is
        // logged.
        EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
        EXPECT_FALSE(logLine("savedoc exception:").found);
    }
    DesignerEnvironment env;
    openSaved(env);
    ASSERT_TRUE(env.enterDesigner());
    env.server().addRule({{"action", "SaveDoc"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(env.designer->SaveInternal());
    EXPECT_EQ(env.designer->MDesc()->toPlainText(), "Error al guardar en proyecto en el servidor");
    EXPECT_TRUE(logLine("savedoc exception:").error);
}

TEST(DesignerWindow, LoadInternalReadsTheProjectOrLeavesAnEmptyDocument)
{
    DesignerEnvironment env;
    openSaved(env);
    EXPECT_TRUE(env.designer->LoadInternal());
    TdtpDocument *doc = env.designer->doc.get();
    EXPECT_EQ(doc->PageCount(), 3);
    // Without the window the document stays on its cover, while the designer's step goes on to
    // page 1.
    EXPECT_EQ(doc->currentpage(), doc->GetPage(0));
    EXPECT_FALSE(doc->modified());
    EXPECT_FALSE(doc->UndosEnabled());
    const struct
    {
        const char *what;
        std::function<void(std::optional<WizardHooksGuard> &)> arrange;
        const char *log;
    } rows[] = {
        {"textures",
         [](std::optional<WizardHooksGuard> &guard) {
             WizardHooks h;
             h.InstallTexturesOfChoice = [] { return false; };
             guard.emplace(h);
         },
         "texture acabados error"},
        {"templates",
         [](std::optional<WizardHooksGuard> &guard) {
             WizardHooks h;
             h.GetTemplatesFromAcabados = [] { return false; };
             guard.emplace(h);
         },
         "templates acabados error"},
        {"a damaged file",
         [&](std::optional<WizardHooksGuard> &) {
             // This row has to come last: the file stays damaged, and the rows above need a
             // project that could be read but for their hook. The QFile closes as the lambda ends,
             // which writes the text out before the load.
             QFile f(env.session()->currentproj->filename);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("not a project");
         },
         "LoadDoc:"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a fresh guard, empty until arrange fills it. The hooks it installs last
        // for one round, so the next row starts from the usual ones.
        std::optional<WizardHooksGuard> hooks;
        r.arrange(hooks);
        EXPECT_FALSE(env.designer->LoadInternal());
        // doc was taken before the loop, so a failed load has to empty the same document and not
        // put another in its place.
        EXPECT_EQ(doc->PageCount(), 0);
        EXPECT_EQ(doc->UndosCount(), 0);
        EXPECT_TRUE(logLine(r.log).error);
    }
}

// --------------------------------------------------------------------------- end to end

TEST(DesignerWindow, EditASavedBookUndoTheLastMoveAndSaveItOnTheServer)
{
    // The expected files are compared byte by byte, so the decimal mark must not depend on the
    // machine's locale.
    DecimalMarkGuard mark(QLatin1Char('.'));
    qint64 now = 100000;
    // Declared before the environment, so the clock is in place before the designer starts and is
    // given back after it is gone. Both drags advance now through dragOnView().
    MonotonicHookGuard clock([&now] { return now; });
    DesignerEnvironment env;
    openSaved(env, "E2E");
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    DesignerViewport *view = d->IViewPortBack();
    TDtpPage *page = d->doc->currentpage();
    auto *photo = dynamic_cast<TDtpImage *>(page->getshape(0));
    TDtpShape *text = nullptr;
    for (TDtpShape *s : page->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(s))
            text = s;
    ASSERT_TRUE(photo);
    ASSERT_TRUE(text);

    // Pan the photo inside its frame: press inside it and drag left.
    const Tbasecrop before = *photo->getxmlData()->FCrop;
    const QPointF centre(photo->control()->Width() / 2, photo->control()->Height() / 3);
    dragOnView(view, viewPoint(view, photo, centre), viewPoint(view, photo, centre + QPointF(-40, 0)), now);
    EXPECT_NE(photo->crop().x, before.x) << "the picture moved in its frame";
    EXPECT_EQ(photo->DocLeft(), 30) << "the frame stayed";
    // The baseline for the next drag, which must add exactly one entry although it is made of two
    // moves.
    const int afterPan = d->doc->UndosCount();
    EXPECT_GE(afterPan, 1);

    // Move the text by its move handle, on the middle of its left edge.
    const float left = text->DocLeft();
    const QPointF handle(2, text->control()->Height() / 2);
    // Straight up by 30, so the top changes from 240 and the left edge must stay as it was.
    dragOnView(view, viewPoint(view, text, handle), viewPoint(view, text, handle + QPointF(0, -30)), now);
    EXPECT_LT(text->DocTop(), 240) << "the text moved up";
    EXPECT_EQ(text->DocLeft(), left);
    ASSERT_EQ(d->doc->UndosCount(), afterPan + 1);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "edited");

    // Undo the last move through the document: the text is back, the pan stays.
    d->doc->MoveToUndo(d->doc->GetUndo(d->doc->UndosCount() - 1), true);
    // The undo rebuilds the page, so the page, the text and the photo are looked up again; the
    // earlier pointers to them are not used from here on.
    page = d->doc->currentpage();
    TDtpShape *movedBack = nullptr;
    for (TDtpShape *s : page->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(s))
            movedBack = s;
    ASSERT_TRUE(movedBack);
    EXPECT_FLOAT_EQ(movedBack->DocTop(), 240);
    // The pan is an older entry than the one undone, so the photo's crop must still differ from
    // the start.
    EXPECT_NE(dynamic_cast<TDtpImage *>(page->getshape(0))->crop().x, before.x);

    // The kept document is the expected one.
    ASSERT_TRUE(d->SaveInternal());
    const QJsonArray saves = env.server().requests("SaveDoc");
    ASSERT_EQ(saves.size(), 1);
    const QByteArray kept = QByteArray::fromBase64(saves[0].toObject()["body"].toString().toLatin1());
    const QString expectedFile = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/designer/book_edited.xml");
    const QByteArray expected = testsupport::readFile(expectedFile);
    // On a difference the document is written to the build folder, so it can be held against the
    // expected one. The test goes on, as ADD_FAILURE does not stop it.
    if (kept != expected) {
        const QString actual = QStringLiteral(PHOTOBOOK_BUILD_DIR "/book_edited.actual.xml");
        QFile out(actual);
        if (out.open(QIODevice::WriteOnly))
            out.write(kept);
        ADD_FAILURE() << "the kept document differs from " << expectedFile.toStdString() << "; it is in "
                      << actual.toStdString();
    }

    // Saved with the save button, with a photo folder of the photo browser:
    // the project file, its pack and the folder's record are the expected ones.
    TSession *s = env.session();
    // The folder ends with a slash, because the name of its record is appended to it directly
    // further down.
    const QString local = TSession::GetAppDir() + "IMAGE_SELECTIONS/LOCAL/Vacaciones/";
    auto *folder = new TFileColec;
    folder->dir = local;
    s->LDirsImas.append(folder);
    WindowTestEnvironment::clickOver(d->button("BSave"));
    auto *dialog = programWindowAs<TWNDSave>("TWNDSave");
    ASSERT_EQ(dialog->rootLayout()->parent(), d->LWND2());
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "saved");
    const QString dataFolder = TSession::GetAppDir();
    const auto expectFile = [&](const QString &file, const QString &expectedName) {
        QByteArray bytes = testsupport::readFile(file);
        // The data folder differs from one machine to the next, so its path is replaced by a fixed
        // mark before the bytes are compared.
        bytes.replace(dataFolder.toUtf8(), "<DATA>/");
        const QString expectedPath = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/designer/") + expectedName;
        if (bytes == testsupport::readFile(expectedPath))
            return;
        const QString actual = QStringLiteral(PHOTOBOOK_BUILD_DIR "/") + expectedName + ".actual";
        QFile out(actual);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        ADD_FAILURE() << file.toStdString() << " differs from " << expectedPath.toStdString() << "; it is in "
                      << actual.toStdString();
    };
    const QString projectFile = s->currentproj->filename;
    // The project's pack lies in a folder beside the project file, named by the id given to
    // openSaved() above.
    const QString projectFolder = QFileInfo(projectFile).path() + "/E2E/";
    expectFile(projectFile, "book_edited_saved.xml");
    expectFile(local + "used.xml", "book_edited_used.xml");
    // Counted because an empty pack would not call the lambda at all and would pass; there has to
    // be one picture for each page, cover included.
    int records = 0;
    readThumbRecords(testsupport::readFile(projectFolder + "thumbs.zip"), [&](int i, const QByteArray &picture) {
        ++records;
        // JPEG does not keep pixels exactly, so the thumbnails are matched with expected pictures
        // through matchesGolden, whose empty answer means that they agree.
        const QImage bm = QImage::fromData(picture, "JPG").convertToFormat(QImage::Format_RGB32);
        const QString diff = testsupport::matchesGolden(bm, QStringLiteral("renders/book_edited_thumb%1.png").arg(i), 12, 20);
        EXPECT_TRUE(diff.isEmpty()) << i << ": " << diff.toStdString();
    });
    EXPECT_EQ(records, d->doc->PageCount());
}

// Every window test of this folder fails on a layout fault of a state it shows.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;
