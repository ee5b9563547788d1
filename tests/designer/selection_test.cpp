// The designer's selection: the property panel and the tool bar's buttons
// for each kind of object, the template confirmation, the galleries'
// progress and the default effects of new objects.
#include "designerscenes.h"

#include "propertypanels.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udtpbarcode.h"
#include "udtpcalendar.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtprectangle.h"
#include "udtpundo.h"
#include "ufrmtools.h"
#include "uwndconfirmtemplate.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

// Used by the tests before enterDesigner, so the designer opens on the saved project set here. The
// default effects test makes the same two calls itself, because it needs the product that
// plainBook returns.
void openBookForSelection(DesignerEnvironment &env)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
}

// The panel docked in the left column now, or null.
TToolForm *dockedPropertyPanel(TWNDMaquetador *d)
{
    // A panel counts only if it exists, its layout is visible and that layout's parent is the left
    // column's content. Checking visibility alone would also accept a panel shown elsewhere, and
    // checking the parent alone would accept a hidden one still parented there. The first match in
    // list order is returned.
    for (TToolForm *p : std::initializer_list<TToolForm *>{
             d->wndcalendarprops, d->wndrectangleprops, d->wndbarcodeprops, d->WNDTextProps, d->WNDClipArtprops,
             d->WNDImaprops})
        if (p && p->lay && p->lay->isVisible() && p->lay->parentWidget() == d->control("SBLayLeftContent"))
            return p;
    return nullptr;
}

TEST(DesignerSelection, EachKindOfObjectGetsItsPanelAndButtons)
{
    DesignerEnvironment env;
    openBookForSelection(env);
    THelpUrldata *help = env.session()->genconfig->helpurl.get();
    ASSERT_TRUE(help);
    // One address is given to all five kinds before the designer opens, so the cases below can
    // expect the help button to show unless a row says otherwise.
    help->calendar = help->rectangle = help->text = help->clipart = help->ima = "https://help.example/x";
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    ASSERT_TRUE(page->Modificable());
    auto *desc = d->control("LDesc");
    auto *trash = qobject_cast<TBitmapSpeedButton *>(d->control("BTrash"));
    auto *copy = d->control("BCopy");
    auto *cut = d->control("BCut");
    auto *bhelp = d->control("BHelp");

    TDtpShape *background = page->backgroundL();
    ASSERT_TRUE(background);
    // The spine text is looked for on page 0, which is made current only for the search; the
    // working page is put back afterwards. It may stay null, so the spine checks further down are
    // conditional.
    TDtpShape *spine = nullptr;
    d->doc->setCurrentpage(d->doc->GetPage(0));
    for (TDtpShape *s : d->doc->GetPage(0)->GetDtpShapes())
        if (dynamic_cast<TDtpLlom *>(s))
            spine = s;
    d->doc->setCurrentpage(page);

    struct Case
    {
        const char *what;
        std::function<TDtpShape *()> make;
        TToolForm *panel;
        QString desc;
        bool trash, copy, cut;
        // Rows that leave this out expect the help button to be shown; only the barcode row gives
        // false.
        bool help = true;
    };
    // Returns a factory instead of a shape, so an object is created only when the loop reaches its
    // row. The class name is captured by value because this lambda's parameter is gone by the time
    // the factory runs.
    const auto made = [&](const char *cls) { return [&page, cls] { return page->NewShape(cls); }; };
    const Case cases[] = {
        {"calendar", made("TDtpCalendar"), d->wndcalendarprops, "Calendario seleccionado", false, true, false},
        {"rectangle", made("TDtpRectangle"), d->wndrectangleprops, "Rectángulo seleccionado", false, true, false},
        {"text", made("TDtpMemo"), d->WNDTextProps, "Texto seleccionado", true, true, true},
        {"clipart", made("TDtpClipArt"), d->WNDClipArtprops, "Clipart seleccionado", true, true, true},
        {"image", made("TDtpImage"), d->WNDImaprops, "Imagen seleccionada", true, true, true},
        // A barcode keeps the help and description that the last selection
        // left: here none.
        {"barcode", made("TDtpBarcode"), d->wndbarcodeprops, "", false, true, false, false},
        {"background with picture",
         [&] {
             // The background already exists, so this row gives it a picture and hands back the
             // same object. It runs last, which the FIma check after the loop relies on.
             static_cast<TDtpImage *>(background)->setFilename("fondo.jpg");
             return background;
         },
         d->WNDImaprops, "Fondo seleccionado", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDtpShape *s = c.make();
        ASSERT_TRUE(s);
        // Clearing the selection first makes each row start from nothing selected. Without it the
        // barcode row would still show the image row's description and help button, and its empty
        // expectations would fail.
        page->setCurrentShape(nullptr);
        page->setCurrentShape(s);
        EXPECT_EQ(dockedPropertyPanel(d), c.panel);
        EXPECT_EQ(static_cast<QLabel *>(desc)->text(), c.desc);
        EXPECT_EQ(trash->Enabled(), c.trash);
        // isHidden reads the widget's own hidden state, so the result does not depend on whether a
        // parent is on screen.
        EXPECT_EQ(!copy->isHidden(), c.copy);
        EXPECT_EQ(!cut->isHidden(), c.cut);
        EXPECT_EQ(!bhelp->isHidden(), c.help);
        WindowTestEnvironment::screenshot(wndscreencontroller(), c.what);
    }
    // The calendar was selected in the first row and other objects since, so its panel must have
    // let go of it, while the image panel still holds the background from the last row.
    EXPECT_EQ(d->wndcalendarprops->Fcalendar, nullptr) << "a panel not shown holds no object";
    EXPECT_EQ(d->WNDImaprops->FIma, background);

    // A plain colour background: neither copy nor cut.
    static_cast<TDtpImage *>(background)->setFilename(QString());
    // The background is already the current shape, so it is deselected and selected again to have
    // the buttons set for the now empty file name.
    page->setCurrentShape(nullptr);
    page->setCurrentShape(background);
    EXPECT_TRUE(copy->isHidden());
    EXPECT_TRUE(cut->isHidden());

    // The spine text: the text panel without the trash.
    if (spine) {
        // The spine belongs to page 0, so that page has to be current before its shape is
        // selected.
        d->doc->setCurrentpage(d->doc->GetPage(0));
        d->doc->GetPage(0)->setCurrentShape(spine);
        EXPECT_EQ(dockedPropertyPanel(d), d->WNDTextProps);
        EXPECT_FALSE(trash->Enabled());
        EXPECT_TRUE(cut->isHidden());
    }

    // Nothing selected: no panel, no help, no trash.
    d->doc->currentpage()->setCurrentShape(nullptr);
    EXPECT_EQ(dockedPropertyPanel(d), nullptr);
    EXPECT_TRUE(bhelp->isHidden());
    EXPECT_FALSE(trash->Enabled());
    EXPECT_EQ(static_cast<QLabel *>(desc)->text(), "");
}

TEST(DesignerSelection, ASelectionFromADropOpensNoGallery)
{
    DesignerEnvironment env;
    openBookForSelection(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    TDtpShape *clipart = page->NewShape("TDtpClipArt");
    auto *cliparts = qobject_cast<TBitmapSpeedButton *>(d->control("BClipArts"));
    ASSERT_TRUE(cliparts);
    // The button is raised first, so a pressed state can only come from the calls below. The drop
    // case (true) goes first because the plain selection (false) leaves the button pressed.
    cliparts->SetIsPressed(false);
    d->SelectShapePanels(clipart, true);
    EXPECT_FALSE(cliparts->IsPressed());
    d->SelectShapePanels(clipart, false);
    EXPECT_TRUE(cliparts->IsPressed());
}

TEST(DesignerSelection, ATemplateDropThatRemovesPhotosAsksAndCancelRestoresThePage)
{
    DesignerEnvironment env;
    openBookForSelection(env);
    ASSERT_TRUE(env.enterDesigner());
    // The program makes the dialog at its start.
    auto *confirm = new TWNDConfirmTemplate;
    setProgramWindow(QStringLiteral("TWNDConfirmTemplate"), confirm);
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    // The count before the drop is what Cancel must bring back.
    const int before = page->GetDtpShapes().size();
    // No photo removed: nothing asked.
    d->OnPageHasDroppedTemplate(page, 0);
    EXPECT_EQ(d->FCurrentWNDDialog, nullptr);

    // The drop's change: one undo step that adds an object.
    page->NewShape("TDtpRectangle");
    ASSERT_EQ(page->GetDtpShapes().size(), before + 1);
    d->OnPageHasDroppedTemplate(page, 3);
    ASSERT_EQ(d->FCurrentWNDDialog, confirm);
    EXPECT_TRUE(confirm->L2()->text().contains("3")) << confirm->L2()->text().toStdString();
    WindowTestEnvironment::screenshot(wndscreencontroller(), "confirm");
    // Cancel is the designer's undo command: the history panel hears of it.
    int moved = 0;
    // The handler already installed is kept and called from the new one, so counting the calls
    // does not cut off the history panel.
    const TNotifyEvent designerMoved = d->FrmTools->FOnMoved;
    d->FrmTools->FOnMoved = [&moved, designerMoved](TObject *s) {
        ++moved;
        if (designerMoved)
            designerMoved(s);
    };
    WindowTestEnvironment::clickOver(confirm->BCancel());
    EXPECT_EQ(d->FCurrentWNDDialog, nullptr);
    EXPECT_EQ(d->doc->currentpage()->GetDtpShapes().size(), before);
    EXPECT_EQ(moved, 1);
    // The cancelled step moves to the redo list: one undo gives one move and one redo.
    EXPECT_EQ(d->doc->RedosCount(), 1);

    // An undo entry that does not read back is logged, as undo logs it,
    // and shows the customer no inner text.
    page = d->doc->currentpage();
    page->NewShape("TDtpRectangle");
    // Counted after the rectangle is added, so an undo that fails must leave the new rectangle in
    // place.
    const int shapes = page->ShapeCount();
    // The newest undo entry, the one Cancel will use, is swapped for an empty document, which
    // forces the read to fail.
    d->doc->GetUndo(d->doc->UndosCount() - 1)->xml = std::make_unique<XmlDocument>();
    d->OnPageHasDroppedTemplate(page, 2);
    WindowTestEnvironment::clickOver(confirm->BCancel());
    EXPECT_TRUE(logLine(QStringLiteral("undo:")).error);
    EXPECT_EQ(env.shownMessage().toStdString(), "");
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes) << "the page as it was";
}

TEST(DesignerSelection, ProductDownloadProgress)
{
    DesignerEnvironment env;
    openBookForSelection(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    auto *bar = qobject_cast<QProgressBar *>(main->control("PB"));
    QWidget *wait = main->control("LDummy");
    ASSERT_TRUE(bar && wait);
    // 0 starts the wait indicator, 100 stops it; the bar is left alone.
    d->ProductsDownloadProgress(0);
    EXPECT_FALSE(wait->isHidden());
    d->ProductsDownloadProgress(100);
    EXPECT_TRUE(wait->isHidden());
    // 50 moves the bar and leaves the wait indicator as it is.
    d->ProductsDownloadProgress(50);
    // Sent after 100 has hidden the wait indicator, so this also shows that a middle value does
    // not bring it back.
    EXPECT_EQ(bar->value(), 50);
    EXPECT_TRUE(wait->isHidden());
}

TEST(DesignerSelection, TheHandlesTellWhatTheyDo)
{
    DesignerEnvironment env;
    openBookForSelection(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    auto *hint = main->findChild<QLabel *>(QStringLiteral("THint"));
    QWidget *panel = main->findChild<QWidget *>(QStringLiteral("PHint"));
    ASSERT_TRUE(hint && panel);
    TDtpPage *page = d->doc->currentpage();
    auto *r = page->NewShape("TDtpRectangle");
    page->setCurrentShape(r);
    TBaseFMXDtp *c = r->control();
    const QSizeF size(c->Width(), c->Height());
    const auto hover = [&](qreal x, qreal y) {
        // The move goes straight to the control with no button held. If it started the hint timer,
        // the timer's handler is called by hand, so the test need not wait.
        c->MouseMove(Qt::NoButton, Qt::NoModifier, float(x), float(y));
        if (main->TimerHint->isActive())
            main->TimerHintTimer();
    };
    c->DoMouseEnter();
    hover(size.width() / 2, size.height() / 2);
    EXPECT_FALSE(panel->isVisible()) << "the interior tells nothing";
    // The move handle in the middle of the left edge.
    hover(2, size.height() / 2);
    ASSERT_TRUE(c->MoveHot());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(hint->text(), "Arrastra para mover el objeto");
    hover(size.width() / 2, size.height() / 2);
    EXPECT_FALSE(panel->isVisible());
    c->DoMouseLeave();
}

TEST(DesignerSelection, NewObjectsDefaultEffects)
{
    DesignerEnvironment env;
    TWebproduct *prod = plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    // Both defaults are switched on before the designer opens, so an effect missing below is due
    // to the kind of object and not to the product.
    prod->shadow_def = true;
    prod->filet_def = true;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    struct Case
    {
        const char *cls;
        bool shadow, border;
    };
    const Case cases[] = {{"TDtpImage", true, true}, {"TDtpClipArt", true, false}, {"TDtpBackGround", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cls);
        TDtpShape *s = page->NewShape(c.cls);
        ASSERT_TRUE(s);
        // Effects the new shape may already carry are removed, so those found afterwards come from
        // NewShapeEffects alone.
        s->clearEffects();
        d->NewShapeEffects(s);
        EXPECT_EQ(s->FindDtpEffect<TOmbraEffect>() != nullptr, c.shadow);
        EXPECT_EQ(s->FindDtpEffect<TFiletEffect>() != nullptr, c.border);
    }
}

} // namespace
