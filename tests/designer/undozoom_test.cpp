// The designer's undo and redo buttons, its zoom, the red placement warning
// in the description memo and the requests of the property panels.
#include "designerscenes.h"

#include "designerviewport.h"
#include "placementwarning.h"
#include "designerpanels.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "upospanel.h"
#include "uwndconfirm.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace designertest;

namespace {

const QString foldTapa = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el pliegue de la tapa");
const QString spineTapa = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el lomo de la tapa");
const QString marginsBook = QStringLiteral("No es aconsejable colocar textos o detalles importantes en los márgenes ya "
                                           "que éstos pueden quedar parcialmente ocultos por efecto de la encuardenación");
const QString marginsOther = QStringLiteral("No es aconsejable colocar textos o detalles importantes en los márgenes");
const QString innerBook = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el pliegue interior "
                                         "de los libros ya que éstos pueden quedar parcialmente ocultos por efecto de "
                                         "la encuardenación");
const QString innerCara = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el pliegue interior");

// A page of 400 x 200 mm with margins of 10 on each side.
PlacementInput spread(float x1, float y1, float x2, float y2)
{
    // The margin lines fall at x = 10 and 390 and at y = 10 and 190, and the fold at x = 200.
    // Fields not set here keep the defaults of PlacementInput; a row switches on cover,
    // pliegueWarning and the rest itself.
    PlacementInput in;
    in.gw = 400;
    in.gh = 200;
    in.marginLeft = in.marginRight = in.marginTop = in.marginBottom = 10;
    in.x1 = x1;
    in.y1 = y1;
    in.x2 = x2;
    in.y2 = y2;
    return in;
}

// Stops short of enterDesigner() so that a test can still change the product first, as the inner
// fold test does with pliegue_warning. Each caller enters the designer itself.
void openBook(DesignerEnvironment &env)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("UNDO"));
}

// Moves s through the floating position panel as the customer types a left
// value and confirms it.
void typeLeft(TWNDMaquetador *d, TDtpShape *s, float left)
{
    // TogglePosPanel switches the panel, so it is called only while the panel is hidden. Otherwise
    // the second value typed in a test would close it again.
    if (!d->FShowPosPanel)
        d->TogglePosPanel(nullptr);
    // ApplyPosPanelValue is given no shape: it works on the one the panel holds, so setshape has
    // to come first.
    d->wndpospanel->setshape(s);
    d->wndpospanel->ApplyPosPanelValue(d->wndpospanel->SBLeft(), left, true);
}

} // namespace

TEST(PlacementWarning, RulesTable)
{
    // Takes the input by value and returns the changed copy, so a row can adjust a few fields and
    // still be one expression.
    const auto with = [](PlacementInput in, auto change) {
        change(in);
        return in;
    };
    const struct
    {
        const char *what;
        PlacementInput in;
        QString expected;
    } rows[] = {
        {"inside the margins", spread(20, 20, 100, 100), QString()},
        {"touching the left margin line", spread(10, 10, 100, 190), QString()},
        {"over the left margin", spread(9, 20, 100, 100), marginsBook},
        {"over the bottom margin", spread(20, 20, 100, 191), marginsBook},
        {"margin 0 never warns", with(spread(0, 0, 400, 200), [](PlacementInput &i) {
             i.marginLeft = i.marginRight = i.marginTop = i.marginBottom = 0;
         }),
         QString()},
        {"other kinds word it shorter", with(spread(5, 20, 100, 100), [](PlacementInput &i) { i.apptype = 2; }),
         marginsOther},
        {"a left single page has no right margin", with(spread(300, 20, 395, 100), [](PlacementInput &i) {
             // x2 = 395 lies past the line at 390, which would warn on a full spread. On a left
             // page that side is the inner one and is left unchecked.
             i.editable = pe_left;
         }),
         QString()},
        {"a right single page has no left margin", with(spread(205, 20, 300, 100), [](PlacementInput &i) {
             // The half starts at gx = 200, so a left margin would reach to 210 and the box at 205
             // would be over it. That side is the inner one here and does not count.
             i.editable = pe_right;
             i.gx = 200;
             i.gw = 200;
         }),
         QString()},
        {"a right single page's right margin is measured from its half", with(spread(300, 20, 395, 100), [](PlacementInput &i) {
             // The right line is gx + gw - marginRight = 200 + 200 - 10 = 390, and 395 is past it.
             // Measured without gx it would be 190, and the box of the row before, which ends at
             // 300, would warn too.
             i.editable = pe_right;
             i.gx = 200;
             i.gw = 200;
         }),
         marginsBook},
        {"cover bleed widens the margins", with(spread(12, 20, 100, 100), [](PlacementInput &i) {
             // The margin line moves from 10 to 10 + 3 = 13, so a left edge at 12 is over it,
             // though it would pass without the bleed.
             i.cover = true;
             i.bleedWidth = 3;
         }),
         marginsBook},
        {"crossing the cover fold", with(spread(150, 20, 250, 100), [](PlacementInput &i) { i.cover = true; }),
         foldTapa},
        {"crossing the spine", with(spread(195, 20, 250, 100), [](PlacementInput &i) {
             // A spine of 20 around the middle at 200 covers 190 to 210. The box from 195 overlaps
             // it and also crosses the middle, but the spine text is expected, not the fold text.
             i.cover = true;
             i.spineVisible = true;
             i.spineHeight = 20;
         }),
         spineTapa},
        {"beside the spine", with(spread(211, 20, 250, 100), [](PlacementInput &i) {
             i.cover = true;
             i.spineVisible = true;
             i.spineHeight = 20;
         }),
         QString()},
        {"the cara of a two-sided sheet", with(spread(150, 20, 250, 100), [](PlacementInput &i) {
             i.cover = true;
             i.apptype = 6;
         }),
         QStringLiteral("No es aconsejable colocar textos o detalles importantes en el pliegue de la cara")},
        {"calendars get margins only", with(spread(150, 5, 250, 100), [](PlacementInput &i) {
             // The box crosses the middle and its top, at 5, is over the margin line at 10. Both
             // cover and pliegueWarning are set, yet the margin text is the one expected.
             i.cover = true;
             i.apptype = 2;
             i.pliegueWarning = true;
         }),
         marginsOther},
        {"inner fold without pliegue_warning", spread(150, 20, 250, 100), QString()},
        {"inner fold", with(spread(150, 20, 250, 100), [](PlacementInput &i) { i.pliegueWarning = true; }), innerBook},
        {"inner fold of a cara", with(spread(150, 20, 250, 100), [](PlacementInput &i) {
             i.pliegueWarning = true;
             i.apptype = 6;
         }),
         innerCara},
        {"2.9 mm from the fold", with(spread(202.9f, 20, 250, 100), [](PlacementInput &i) { i.pliegueWarning = true; }),
         innerBook},
        {"3 mm from the fold", with(spread(203, 20, 250, 100), [](PlacementInput &i) { i.pliegueWarning = true; }),
         QString()},
        {"a single page's fold is its outer edge", with(spread(120, 20, 198, 100), [](PlacementInput &i) {
             // With gw = 200 the fold of a left page is its edge at 200, not the half's own middle
             // at 100. The box ends at 198, and 200 - 198 = 2 is less than the 3 that the two rows
             // above show to be the limit.
             i.pliegueWarning = true;
             i.editable = pe_left;
             i.gw = 200;
         }),
         innerBook},
        {"the last check wins: margin and fold", with(spread(5, 20, 250, 100), [](PlacementInput &i) {
             // Off a cover the fold is checked after the margins: the left edge at 5 raises the
             // margin text, then the crossing at 200 replaces it.
             i.pliegueWarning = true;
         }),
         innerBook},
        {"the last check wins: spine fold and margin", with(spread(5, 20, 250, 100), [](PlacementInput &i) {
             // On a cover the order is the reverse: the fold comes first and the margin text
             // replaces it. Swapping the checks would change what the customer reads.
             i.cover = true;
         }),
         marginsBook},
    };
    for (const auto &r : rows)
        EXPECT_EQ(placementWarning(r.in), r.expected) << r.what;
}

TEST(DesignerUndo, UndoReselectsByIdOrClearsAndRedoKeepsTheSelection)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = toFirstSpread(d);
    ASSERT_TRUE(page && !page->istapa());
    const int before = page->ShapeCount();
    pressTool(d, "BTextAdd");

    TDtpShape *made = page->CurrentShape();
    ASSERT_TRUE(made);
    // The id and the position are copied because the undo rebuilds the page's objects; made is not
    // used after the first undo.
    const QString id = made->xmldata()->id;
    const float left = made->DocLeft();
    typeLeft(d, made, left + 20);
    ASSERT_FLOAT_EQ(page->CurrentShape()->DocLeft(), left + 20);
    ASSERT_TRUE(d->button(QStringLiteral("BUndo"))->Enabled());

    // The move is undone; the rebuilt page's object with the same id is selected.
    ASSERT_EQ(page->CurrentShape(), made) << "still selected";
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    // The page is read from the document again after each step, since an undo or redo may have
    // replaced it.
    page = d->doc->currentpage();
    ASSERT_TRUE(page->CurrentShape());
    EXPECT_EQ(page->CurrentShape()->xmldata()->id, id);
    EXPECT_FLOAT_EQ(page->CurrentShape()->DocLeft(), left);
    // The creation is undone: nothing has that id any more.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    page = d->doc->currentpage();
    EXPECT_EQ(page->ShapeCount(), before);
    EXPECT_FALSE(page->CurrentShape());
    // Redo brings it back and selects nothing.
    ASSERT_TRUE(d->button(QStringLiteral("BRedo"))->Enabled());
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BRedo")));
    page = d->doc->currentpage();
    EXPECT_EQ(page->ShapeCount(), before + 1);
    EXPECT_FALSE(page->CurrentShape());
}

// The program's inner text never reaches the customer: the step is logged
// and the page stays as it was.
TEST(DesignerUndo, AnEntryThatDoesNotReadBackLeavesThePageAndShowsNothing)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = toFirstSpread(d);
    pressTool(d, "BTextAdd");
    const int shapes = page->ShapeCount();
    ASSERT_GT(d->doc->UndosCount(), 0);
    TDtpUndo *u = d->doc->GetUndo(d->doc->UndosCount() - 1);
    // An empty document takes the place of the stored one, so reading this entry back fails. It is
    // the last entry, the one BUndo takes first.
    u->xml = std::make_unique<XmlDocument>();
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes) << "the page as it was";
    EXPECT_TRUE(logLine(QStringLiteral("undo:")).error);
    // The failure may show in the log alone, so both the message dialog and the main window's
    // PMessage are checked.
    EXPECT_EQ(env.shownMessage().toStdString(), "");
    EXPECT_FALSE(wndscreencontroller()->PMessage()->isVisible());
    // The designer goes on.
    pressTool(d, "BTextAdd");
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes + 1);
}

TEST(DesignerZoom, InOutAndReset)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    QScrollBar *h = d->SBDocHorz();
    for (int i = 0; i < 10; ++i)
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMenys")));
    // Each step divides the zoom by 1.1, and ten of them give 1 / 1.1^10 = 0.3855.
    EXPECT_NEAR(d->FZoom, 0.3855f, 0.0005f);
    EXPECT_FALSE(h->isVisible());
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BResetZoom")));
    EXPECT_FLOAT_EQ(d->FZoom, 1.0f);
    const float fitted = d->doc->DocDpi();

    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMes")));
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMes")));
    EXPECT_NEAR(d->FZoom, 1.21f, 1e-5f);
    EXPECT_GT(d->doc->DocDpi(), fitted * 1.15f) << "the page grows with the zoom";
    ASSERT_TRUE(h->isVisible());
    // A maximum of 0 would make the quarter position 0 too, and the offset checks below would pass
    // without showing anything.
    ASSERT_GT(h->maximum(), 0);
    h->setValue(h->maximum() / 4);
    const float ofx = d->doc->ofx();
    // The middle of the bar stands for a centred page, so the offset is half the range minus the
    // position. With a maximum of 400 and the bar at 100 it is 200 - 100 = 100.
    EXPECT_FLOAT_EQ(ofx, float(h->maximum() / 2.0 - h->value()));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("zoomed"));
    // Zooming in keeps the offsets.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMes")));
    EXPECT_FLOAT_EQ(d->doc->ofx(), ofx);
    // Zooming out re-reads them from the shrunk scroll bars.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMenys")));
    EXPECT_FLOAT_EQ(d->doc->ofx(), float(h->maximum() / 2.0 - h->value()));
    EXPECT_FLOAT_EQ(d->doc->ofy(), float(d->SBDocVert()->maximum() / 2.0 - d->SBDocVert()->value()));
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BResetZoom")));
    EXPECT_FLOAT_EQ(d->FZoom, 1.0f);
    EXPECT_EQ(d->doc->ofx(), 0);
    EXPECT_EQ(d->doc->ofy(), 0);
    EXPECT_FALSE(h->isVisible());
}

TEST(DesignerWarning, CrossingTheCoverTurnsTheMemoRedAndBackClearsIt)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    d->MoveToPage(d->doc->GetPage(0));
    TDtpPage *cover = d->doc->currentpage();
    ASSERT_TRUE(cover && cover->istapa());
    TDtpShape *text = nullptr;
    for (TDtpShape *s : cover->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(s) && s->xmldata()->editable && !text)
            text = s;
    ASSERT_TRUE(text);
    cover->setCurrentShape(text);
    const float mid = cover->backgroundL()->DocWidth() / 2;
    // A visible spine decides which text is expected. llom() may be null, so it is tested before
    // it is used.
    const bool spine = cover->llom() && cover->llom()->Visible();
    // Centres the box on the fold: with the middle at 200 and a width of 60 it is placed at 170
    // and reaches to 230.
    typeLeft(d, text, mid - text->DocWidth() / 2);
    EXPECT_EQ(d->MDesc()->toPlainText(), spine ? spineTapa : foldTapa);
    EXPECT_EQ(d->descColour(), 0xFFFF0000u);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("warning"));
    typeLeft(d, text, mid + 30);
    EXPECT_EQ(d->MDesc()->toPlainText(), QString());
    EXPECT_EQ(d->descColour(), 0xFFFFFFFFu);
    // Another page clears the warning with the selection.
    typeLeft(d, text, mid - text->DocWidth() / 2);
    // Makes sure there is a warning to clear; otherwise the empty memo at the end would prove
    // nothing.
    ASSERT_FALSE(d->MDesc()->toPlainText().isEmpty());
    d->MoveToPage(d->doc->GetPage(1));
    d->PageIndexChanged();
    EXPECT_EQ(d->MDesc()->toPlainText(), QString());
}

TEST(DesignerWarning, TheInnerFoldBandIsThreeMillimetresAtAnyZoom)
{
    DesignerEnvironment env;
    openBook(env);
    // Without this flag the inner fold is not checked, as the rules table shows, so it is set
    // before the designer opens.
    env.product(0)->pliegue_warning = true;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = toFirstSpread(d);
    // On a single page the fold would be the outer edge, and half the width, used below, would be
    // the wrong place.
    ASSERT_EQ(page->editable(), pe_all);
    pressTool(d, "BTextAdd");
    TDtpShape *text = page->CurrentShape();
    ASSERT_TRUE(text);
    const float fold = page->backgroundL()->DocWidth() / 2;
    // The first round below runs at 1.1^3 = 1.331 and the next two at about 1.46 and 1.61.
    for (int i = 0; i < 3; ++i)
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMes")));
    for (int zoom = 0; zoom < 3; ++zoom) {
        // Three millimetres are DocDpi * 3 / 25.4 pixels, about 4.7 at 40 DPI. The assertion keeps
        // that above 4, so a band that took those pixels for millimetres would also catch the box
        // at fold + 4.
        SCOPED_TRACE(zoom);
        // A band measured in view pixels would reach beyond 4 mm here.
        ASSERT_GT(d->doc->DocDpi() * 3 / 25.4, 4.0);
        typeLeft(d, text, fold + 4);
        EXPECT_EQ(d->MDesc()->toPlainText(), QString());
        typeLeft(d, text, fold + 2);
        EXPECT_EQ(d->MDesc()->toPlainText(), innerBook);
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BZoomMes")));
    }
}

TEST(DesignerRequests, AConfirmationIsFreedOnEitherAnswer)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    auto *confirm = programWindowAs<Twndconfirm>(QStringLiteral("Twndconfirm"));
    ASSERT_TRUE(confirm);
    const struct
    {
        const char *answer;
        bool ok;
    } rows[] = {{"cancel", false}, {"ok", true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        // The callback holds a copy of the token, so the use count tells whether the request is
        // alive: 2 while the confirmation waits, 1 again once the callback has been destroyed.
        auto token = std::make_shared<int>(0);
        int calls = 0;
        TObject *sender = nullptr;
        d->RequestConfirm(QStringLiteral("¿Seguro?"), [token, &calls, &sender](TObject *s) {
            ++calls;
            sender = s;
        });
        EXPECT_EQ(confirm->L1()->text(), QStringLiteral("¿Seguro?"));
        EXPECT_EQ(token.use_count(), 2);
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("confirm"));
        WindowTestEnvironment::clickOver(r.ok ? confirm->Bok() : confirm->BCancel());
        EXPECT_EQ(calls, r.ok ? 1 : 0);
        if (r.ok)
            EXPECT_EQ(sender, d);
        EXPECT_EQ(token.use_count(), 1) << "the request is freed";
        EXPECT_FALSE(confirm->rootLayout()->isVisible());
    }
}

TEST(DesignerRequests, DescriptionsScrollingAndDoubleClicks)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    d->RequestDesc(QStringLiteral("Actualizando las miniaturas"));
    EXPECT_EQ(d->MDesc()->toPlainText(), QStringLiteral("Actualizando las miniaturas"));

    // A double click on the selected photo opens the retouch editor's timer;
    // on another object or an empty box it does not.
    TDtpPage *cover = d->doc->currentpage();
    TDtpImage *slot = nullptr;
    for (TDtpShape *s : cover->GetDtpShapes())
        if (auto *ima = dynamic_cast<TDtpImage *>(s); ima && !slot)
            slot = ima;
    ASSERT_TRUE(slot);
    cover->setCurrentShape(slot);
    // setOrigin changes what the box counts as, with no file to load: fo_none makes it empty,
    // fo_localmini makes it a photo.
    slot->setOrigin(fo_none);
    d->ShapeDoubleClicked(slot);
    EXPECT_FALSE(d->TOnShowredeye->isActive()) << "an empty box";
    slot->setOrigin(fo_localmini);
    d->ShapeDoubleClicked(slot);
    EXPECT_TRUE(d->TOnShowredeye->isActive());
    // Stopped before its 100 ms pass, so the retouch editor does not open here and the last check
    // starts from an inactive timer.
    d->TOnShowredeye->stop();
    cover->setCurrentShape(nullptr);
    d->ShapeDoubleClicked(slot);
    EXPECT_FALSE(d->TOnShowredeye->isActive()) << "not the selected object";
}

// The floating position panel: pressed on its free border it is dragged
// over its own rows and the view, both of which take the mouse again once
// the button is released; a smaller window keeps it inside the view.
TEST(DesignerPosPanel, DraggingTheFloatingPanelAndShrinkingTheWindow)
{
    DesignerEnvironment env;
    openBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    TDtpPage *page = toFirstSpread(d);
    typeLeft(d, page->getshape(0), 20);
    QFrame *floating = d->wndpospanel->LColor();
    ASSERT_TRUE(floating->isVisible());
    QWidget *view = d->IViewPortBack();
    QWidget *row = floating->findChild<QWidget *>(QStringLiteral("Rectangle1"));
    ASSERT_TRUE(row);
    // Qt passes over a widget with this attribute when it looks for the one under the mouse, so a
    // drag over a row or the view is not caught by them.
    const auto takesMouse = [](QWidget *w) { return !w->testAttribute(Qt::WA_TransparentForMouseEvents); };

    // Two pixels in from the corner is free border, outside the rows. The point is mapped to the
    // main window because the press goes to the window's handle, and Qt then finds the widget
    // under it.
    const QPoint border = floating->mapTo(main, QPoint(2, 2));
    QTest::mousePress(main->windowHandle(), Qt::LeftButton, {}, border);
    EXPECT_FALSE(takesMouse(view));
    EXPECT_FALSE(takesMouse(row)) << "a drag over the rows moves the panel";
    QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, {}, border);
    QCoreApplication::processEvents();
    EXPECT_TRUE(takesMouse(view));
    EXPECT_TRUE(takesMouse(row));
    EXPECT_FALSE(d->FDraggingPosPanel);

    // At the far corner of the view, then the window shrinks.
    floating->move(view->width() - floating->width() - 1, view->height() - floating->height() - 1);
    const QSize before = main->size();
    // With the panel one pixel from the far corner, a smaller view leaves it partly outside. If
    // the view goes from 900 to 700 and the panel is 200 wide, its left edge has to come back from
    // 699 to 500 or less.
    main->resize(before.width() - 200, before.height() - 150);
    QCoreApplication::processEvents();
    ASSERT_LT(view->width(), before.width());
    EXPECT_LE(floating->x() + floating->width(), view->width());
    EXPECT_LE(floating->y() + floating->height(), view->height());
    EXPECT_GE(floating->x(), 0);
    WindowTestEnvironment::screenshot(main, QStringLiteral("shrunk"));
    main->resize(before);
}
