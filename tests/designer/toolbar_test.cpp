// The designer's tool bars as the customer uses them: new objects, the
// clipboard, deleting, the side panels and their filters, the rules that
// enable the buttons, page navigation and what follows a page change, the
// purchase button's price, the spine text, the laboratory's product view,
// help and hints.
#include "designerscenes.h"

#include "designerpanels.h"
#include "gallerywindows.h"
#include "layoutcheck.h"
#include "ufrmimasshow.h"
#include "propertypanels.h"
#include "uappdata.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtprectangle.h"
#include "udtptypes.h"
#include "ufrmpageshow.h"
#include "uwndpagethumb.h"
#include "ufrmimasshow.h"
#include "uprojdata.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <typeinfo>

using namespace designertest;

namespace {

// Has to run before enterDesigner, which opens the project prepared here. Settings of the product
// that must be in force when the designer is built go between the two calls.
void openBookForTools(DesignerEnvironment &env)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("TOOLS"));
}

// Clicks a tool as the customer does, so a missing or hidden button is a failure. The assertions
// leave only this helper, not the test that called it. Where a button may be hidden, the tests
// call its handler instead.
void clickTool(TWNDMaquetador *d, const char *name)
{
    TBitmapSpeedButton *b = d->button(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(b->isVisible()) << name << " is not shown";
    WindowTestEnvironment::clickOver(b);
}

// Selects shape; the selection shows the copy and cut buttons of an object
// that allows them.
void selectForClipboard(TWNDMaquetador *d, TDtpPage *page, TDtpShape *shape)
{
    // The selection comes first and the two buttons are then shown by hand, because clickTool
    // refuses a hidden button whatever the product's settings make of it.
    page->setCurrentShape(shape);
    for (const char *name : {"BCopy", "BCut"})
        d->button(QString::fromLatin1(name))->show();
}

// Encodes a picture of one colour in memory, for the test server to hand out as a file. The buffer
// writes straight into bytes, so the array is complete once save returns.
QByteArray pngOf(QColor c, int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(c);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return bytes;
}

} // namespace

// --------------------------------------------------------------------------- new objects

TEST(DesignerTools, EachNewObjectIsSelectedInOneUndoStep)
{
    DesignerEnvironment env;
    openBookForTools(env);
    TWebproduct *p = env.product(0);
    // These three settings decide what a new photo starts with, and the BPictureAdd row looks for
    // each of them: the shadow effect, the border effect and the perm flag in the model.
    p->shadow_def = true;
    p->filet_def = true;
    p->newuserimasperm = true;
    ASSERT_TRUE(env.enterDesigner());
    // The project's font, as the text panel sets it.
    TSession *s = env.session();
    // The name, the size of 21 and the bold face are the values the BTextAdd row expects in the
    // new text, so that a text made with default settings would not pass.
    s->currentproj->fontdata = std::make_unique<Tprojfontdata>();
    s->currentproj->fontdata->fontname = QStringLiteral("DejaVu Sans");
    s->currentproj->fontdata->fontsize = 21;
    s->currentproj->fontdata->bold = true;
    s->currentproj->fontdata->setted = true;
    TWNDMaquetador *d = env.designer;
    const struct
    {
        const char *button;
        const char *kind;
    } rows[] = {{"BPictureAdd", "TDtpImage"},
                {"BTextAdd", "TDtpMemo"},
                {"BAddBarcode", "TDtpBarcode"},
                {"BAddCalendar", "TDtpCalendar"},
                {"BAddRectangle", "TDtpRectangle"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        TDtpPage *page = d->doc->currentpage();
        // Both counts are taken anew in each row, since the objects and undo steps of earlier rows
        // stay: the fifth row starts with four more shapes than the first.
        const int shapes = page->ShapeCount();
        const int undos = d->doc->UndosCount();
        // The add buttons of the panel below the tool bar are reached by the
        // program; the customer's click reaches the tool bar's own.
        TBitmapSpeedButton *b = d->button(QString::fromLatin1(r.button));
        ASSERT_TRUE(b);
        if (b->isVisible())
            WindowTestEnvironment::clickOver(b);
        else
            b->OnClick(b);
        ASSERT_EQ(page->ShapeCount(), shapes + 1);
        TDtpShape *made = page->CurrentShape();
        ASSERT_TRUE(made);
        // The name given by typeid depends on the compiler, for instance "9TDtpImage" with GCC and
        // "class TDtpImage" with MSVC, so only its end is compared. It names the object's real
        // class, so a class derived from the expected one would not pass unless its name ended the
        // same way.
        EXPECT_TRUE(QString::fromLatin1(typeid(*made).name()).endsWith(QString::fromLatin1(r.kind)));
        EXPECT_EQ(d->doc->UndosCount(), undos + 1) << "one undo step";
        EXPECT_TRUE(d->doc->modified());
        if (QString::fromLatin1(r.kind) == "TDtpImage") {
            EXPECT_TRUE(made->FindDtpEffect<TOmbraEffect>());
            EXPECT_TRUE(made->FindDtpEffect<TFiletEffect>());
            EXPECT_TRUE(made->xmldata()->perm);
        }
        if (auto *memo = dynamic_cast<TDtpMemo *>(made)) {
            EXPECT_EQ(memo->FontName(), "DejaVu Sans") << "the project's font";
            EXPECT_FLOAT_EQ(memo->FontSize(), 21);
            EXPECT_TRUE(memo->Bold());
            EXPECT_TRUE(memo->getxmlData()->nomodifnoprint);
            // The words a new text starts with are also kept in forigtext, so the two must be
            // equal until somebody edits it.
            EXPECT_EQ(memo->getxmlData()->forigtext, memo->Text());
            EXPECT_FALSE(made->FindDtpEffect<TOmbraEffect>()) << "effects are for pictures";
        }
    }
}

// --------------------------------------------------------------------------- clipboard and deleting

TEST(DesignerTools, TheClipboardCopiesCutsAndPastesAndBackgroundsStay)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    // The base for all the counts below. With 4 shapes at the start they run 4 after the copy, 5
    // after the paste, 4 after the cut, 5 after the second paste, 5 through both attempts on the
    // background, and 4 after the delete and to the end.
    const int shapes = page->ShapeCount();
    selectForClipboard(d, page, page->getshape(0));
    clickTool(d, "BCopy");
    EXPECT_TRUE(d->button("BPaste")->isVisible());
    EXPECT_EQ(page->ShapeCount(), shapes);
    clickTool(d, "BPaste");
    EXPECT_EQ(page->ShapeCount(), shapes + 1);
    // Cut: the object goes, the paste brings it back; the paste button stays.
    TDtpShape *text = nullptr;
    // There is no break, so the last text of the page is taken; any text will do here.
    for (TDtpShape *s : page->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(s))
            text = s;
    ASSERT_TRUE(text);
    // The words are saved before the cut, because the object leaves the page then and its pointer
    // must not be used afterwards.
    const QString words = static_cast<TDtpMemo *>(text)->Text();
    selectForClipboard(d, page, text);
    clickTool(d, "BCut");
    EXPECT_EQ(page->ShapeCount(), shapes);
    EXPECT_TRUE(d->button("BPaste")->isVisible());
    clickTool(d, "BPaste");
    ASSERT_EQ(page->ShapeCount(), shapes + 1);
    // A pasted object goes to the end of the page's list, so last() is the one that has just come
    // back.
    EXPECT_EQ(static_cast<TDtpMemo *>(page->GetDtpShapes().last())->Text(), words);
    // A background is copied but never cut away nor deleted.
    page->setCurrentShape(page->backgroundL());
    // The handler is called directly, so the check does not depend on the cut button being shown
    // for a background.
    d->BCutClick();
    EXPECT_EQ(page->ShapeCount(), shapes + 1);
    EXPECT_TRUE(page->backgroundL()->Visible());
    // Selected again so that the trash meets the background whatever the cut has done to the
    // selection.
    page->setCurrentShape(page->backgroundL());
    clickTool(d, "BTrash");
    EXPECT_EQ(page->ShapeCount(), shapes + 1);
    // The trash removes the selected photo.
    page->setCurrentShape(page->getshape(0));
    d->DeleteCurrentShape();
    EXPECT_EQ(page->ShapeCount(), shapes);
    // Nothing selected: nothing happens.
    page->setCurrentShape(nullptr);
    d->BCopyClick();
    d->DeleteCurrentShape();
    EXPECT_EQ(page->ShapeCount(), shapes);
}

// --------------------------------------------------------------------------- side panels

TEST(DesignerTools, TheGalleriesOfAPageAreFilteredByItsKind)
{
    struct Case
    {
        const char *what;
        int apptype;
        bool backs; // the backgrounds command, else the templates one
        // Exactly one of the two is true in each row: doubles for the book and for type 6, whose
        // page is treated as a spread, and singles for the calendar.
        bool singles, doubles;
    };
    // The book's current page is a spread.
    const Case cases[] = {
        {"book, backgrounds", 0, true, false, true}, {"book, templates", 0, false, false, true},
        {"6, backgrounds", 6, true, false, true},     {"6, templates", 6, false, false, true},
        {"calendar, backgrounds", 2, true, true, false}, {"calendar, templates", 2, false, true, false},
    };
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The returned product is not needed; the call itself puts the row's type in force while
        // the same document stays open.
        env.product(c.apptype);
        // Both filters are opened first. As each row expects one of them closed, a command that
        // left the gallery untouched would fail.
        d->frmbcksshowCos->Filtre(true, true);
        d->frmtemplatesshowCos->Filtre(true, true);
        if (c.backs)
            d->BShowBacksClick();
        else
            d->BTemplatesClick();
        if (c.backs) {
            EXPECT_EQ(d->frmbcksshowCos->filtreSimples, c.singles);
            EXPECT_EQ(d->frmbcksshowCos->filtreDobles, c.doubles);
            EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmbcksshowCos);
        } else {
            EXPECT_EQ(d->frmtemplatesshowCos->filtreSimples, c.singles);
            EXPECT_EQ(d->frmtemplatesshowCos->filtreDobles, c.doubles);
            EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmtemplatesshowCos);
        }
    }
}

TEST(DesignerTools, OnePanelIsShownAndItsButtonStaysPressed)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    const struct
    {
        const char *button;
        // The panels are of different classes, so each is cast to the common TToolForm to be
        // compared with FCurrentTool. The function reads the designer's member at the moment of
        // the check, after the click.
        std::function<TToolForm *()> panel;
    } rows[] = {
        {"BShowImas", [d] { return static_cast<TToolForm *>(d->frmimasshow); }},
        {"BShowPages", [d] { return static_cast<TToolForm *>(d->FrmPageShow); }},
        {"BShowTools", [d] { return static_cast<TToolForm *>(d->FrmTools); }},
        {"Btemplates", [d] { return static_cast<TToolForm *>(d->frmtemplatesshowCos); }},
        {"BShowBacks", [d] { return static_cast<TToolForm *>(d->frmbcksshowCos); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        TBitmapSpeedButton *b = d->button(QString::fromLatin1(r.button));
        // A button this product does not show is passed over as a click target, but the other rows
        // still check that it is not pressed.
        if (!b->isVisible())
            continue;
        clickTool(d, r.button);
        EXPECT_EQ(d->paleteinfo->FCurrentTool, r.panel());
        EXPECT_TRUE(b->IsPressed());
        // Comparing the two pointers is enough to leave out the row itself: both come from the
        // same array, and no two rows share a name.
        for (const auto &other : rows)
            if (other.button != r.button)
                EXPECT_FALSE(d->button(QString::fromLatin1(other.button))->IsPressed()) << other.button;
    }
    // A null panel closes the one that is open, which must also release its button.
    d->ShowToolPanel(nullptr);
    EXPECT_EQ(d->paleteinfo->FCurrentTool, nullptr);
    for (const auto &r : rows)
        EXPECT_FALSE(d->button(QString::fromLatin1(r.button))->IsPressed()) << r.button;
}

// "Historial" clicked shows the history panel, clicked again closes it;
// clicked a third time it shows it again.
TEST(DesignerTools, HistorialClickedAgainClosesTheHistoryPanel)
{
    DesignerEnvironment env;
    // The book is opened here without openBookForTools because the flag has to be set on the
    // product that plainBook returns, before the designer is entered.
    plainBook(env, 0, 20)->TimeMachineVisible = true;
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("TOOLS"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TBitmapSpeedButton *b = d->button(QStringLiteral("BShowTools"));
    ASSERT_TRUE(b->isVisible());
    // When the form has a lay widget, that is what appears on the screen, so its visibility is the
    // one to check; the form itself serves otherwise.
    QWidget *panel = d->FrmTools->lay ? d->FrmTools->lay : d->FrmTools;
    // The panel has to start closed, or the first of the three clicks would close it and every
    // expectation after it would be reversed.
    ASSERT_FALSE(panel->isVisible());
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "shown" : "closed");
        clickTool(d, "BShowTools");
        EXPECT_EQ(panel->isVisible(), shown);
        EXPECT_EQ(b->IsPressed(), shown);
        EXPECT_EQ(d->paleteinfo->FCurrentTool, shown ? static_cast<TToolForm *>(d->FrmTools) : nullptr);
        WindowTestEnvironment::screenshot(wndscreencontroller(),
                                          shown ? QStringLiteral("historial shown") : QStringLiteral("historial closed"));
    }
}

TEST(DesignerTools, TheButtonsFollowWhatThePageAllows)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    const QStringList adds = {"BPictureAdd", "BTextAdd", "BAddBarcode", "BAddRectangle", "BAddCalendar"};
    const auto enabled = [d](const QString &name) { return d->button(name)->Enabled(); };
    struct Case
    {
        const char *what;
        bool modificable, nonew;
        // The add buttons need a modifiable page that admits new objects. Templates and masks need
        // only a modifiable one, so they stay enabled in the second row. Clipart follows the add
        // buttons here, as the page holds none to work on.
        bool adds, templates, masks, clipart;
    };
    const Case cases[] = {
        {"free page", true, false, true, true, true, true},
        {"no new objects", true, true, false, true, true, false},
        {"locked page", false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flags are written straight into the page's model, so UpdateToolButtons has to be
        // called for the buttons to take notice.
        page->xmldata()->modificable = c.modificable;
        page->xmldata()->nonewobjects = c.nonew;
        d->UpdateToolButtons();
        for (const QString &b : adds)
            EXPECT_EQ(enabled(b), c.adds) << b.toStdString();
        EXPECT_EQ(enabled("Btemplates"), c.templates);
        EXPECT_EQ(enabled("BMasks"), c.masks) << "the page has photo boxes";
        EXPECT_EQ(enabled("BFrames"), c.masks);
        EXPECT_EQ(enabled("BClipArts"), c.clipart) << "no clipart on the page";
        EXPECT_EQ(enabled("BShowBacks"), c.modificable) << "the page has backgrounds";
        EXPECT_TRUE(enabled("BPageOptions")) << "an inner page";
        if (!c.modificable)
            WindowTestEnvironment::screenshot(wndscreencontroller(), "locked");
    }
    // The last row left the page locked, so it is freed again before the test moves on to the
    // cover.
    page->xmldata()->modificable = true;
    page->xmldata()->nonewobjects = false;
    d->BTapaClick();
    EXPECT_FALSE(enabled("BPageOptions")) << "the cover has no page options";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "cover");
}

// --------------------------------------------------------------------------- navigation

TEST(DesignerTools, TheNavigationStopsAtBothEndsAndFollowsTheCoverButton)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    // The steps below are written for exactly three pages, with the cover at index 0 and the last
    // page at 2.
    ASSERT_EQ(doc->PageCount(), 3);
    const auto at = [doc] { return doc->GetPageIndex(doc->currentpage()); };
    struct Step
    {
        const char *button;
        int expected;
    };
    // Both ends are pushed against: from 2 the next button stays at 2, and after two steps back to
    // 0 a third stays at 0. The later steps show that a refused move does not block the ones that
    // follow.
    const Step steps[] = {{"BLast", 2}, {"BNext", 2}, {"Bprior", 1}, {"Bprior", 0}, {"Bprior", 0},
                          {"BNext", 1}, {"BFirst", 0}, {"BLast", 2}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.button);
        clickTool(d, s.button);
        EXPECT_EQ(at(), s.expected);
        // The number in the bar must read the same as the page's label in the page panel, since
        // both name the same page.
        EXPECT_EQ(d->LnumPag()->text(), d->FrmPageShow->getPageText(s.expected));
    }
    // With its own cover button the first page is the first inner one.
    env.product(0)->CoverButton = true;
    // Only the meaning of the first button changes: with CoverButton set it stops at index 1
    // instead of 0, and the cover is reached by its own button.
    d->BFirstClick();
    EXPECT_EQ(at(), 1);
    d->BTapaClick();
    EXPECT_EQ(at(), 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "cover");
}

// A move to the page already shown is no page change: the edits made on it
// stay in its undo history, and one undo still takes back the last of them.
TEST(DesignerTools, AMoveToThePageShownKeepsItsUndoHistory)
{
    const struct
    {
        const char *what;
        int page;
        // This decides where the first button leads, and so on which page it is no move: index 1
        // when the cover has its own button, index 0 when it has not.
        bool coverButton;
        const char *button; // empty: the page's own thumbnail in the strip
    } rows[] = {
        {"|< on the first spread", 1, true, "BFirst"},
        {"|< on the cover", 0, false, "BFirst"},
        {"the cover button on the cover", 0, true, "BTapa"},
        {"< on the cover", 0, false, "Bprior"},
        {"> on the last page", 2, false, "BNext"},
        {">| on the last page", 2, false, "BLast"},
        {"the page's thumbnail", 1, false, ""},
    };
    DesignerEnvironment env;
    openBookForTools(env);
    // Set before the designer is entered so that the text button is in the tool bar, where
    // clickTool can reach it.
    env.product(0)->AddTextVisible = true;
    // The navigator shows its cover button.
    env.product(0)->CoverButton = true;
    ASSERT_TRUE(env.enterDesigner());
    // Closes a message that may be open after entering, since it could take the clicks meant for
    // the tools.
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        env.product(0)->CoverButton = r.coverButton;
        d->MoveToPage(doc->GetPage(r.page));
        QCoreApplication::processEvents();
        TDtpPage *page = doc->currentpage();
        ASSERT_EQ(doc->GetPageIndex(page), r.page);
        // The history has to be empty here, so that the two texts added next are the only steps in
        // it.
        ASSERT_EQ(doc->UndosCount(), 0);
        const int shapes = page->ShapeCount();
        clickTool(d, "BTextAdd");
        clickTool(d, "BTextAdd");
        ASSERT_EQ(page->ShapeCount(), shapes + 2);
        ASSERT_EQ(doc->UndosCount(), 2);
        // The first character is zero in the row with the empty name, which sends it to the
        // thumbnail instead of a button.
        if (*r.button) {
            clickTool(d, r.button);
        } else {
            if (!d->FrmPageShow->lay->isVisible())
                clickTool(d, "BShowPages");
            TWindowLessPagethumb *thumb = TFrmPageShow::thumbOf(page);
            ASSERT_TRUE(thumb);
            ASSERT_TRUE(thumb->getdraggablecontrol()->isVisible());
            WindowTestEnvironment::clickOver(thumb->getdraggablecontrol());
        }
        EXPECT_EQ(doc->currentpage(), page);
        EXPECT_EQ(doc->UndosCount(), 2);
        EXPECT_TRUE(d->button("BUndo")->Enabled());
        clickTool(d, "BUndo");
        // With 5 shapes at the start, the two texts make 7 and two undo steps, and one undo leaves
        // 6. Had the move emptied the history, the undo would have nothing to take back and the
        // count would stay at 7.
        EXPECT_EQ(doc->currentpage()->ShapeCount(), shapes + 1) << "one undo takes back one text";
    }
}

// The bottom bar at the narrowest window the customer can make, with every
// button it can show: no button lies over another, and a click at each
// one's centre reaches it.
TEST(DesignerTools, TheBottomBarKeepsEveryButtonClearAtTheNarrowestWindow)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    TdtpDocument *doc = d->doc.get();
    TDtpPage *page = doc->currentpage();
    // A copied selection shows the clipboard's three buttons too.
    selectForClipboard(d, page, page->getshape(0));
    clickTool(d, "BCopy");
    ASSERT_TRUE(d->button("BPaste")->isVisible());
    // Kept in order to give the window back its size at the end of the test.
    const QSize before = main->size();
    main->resize(400, before.height());
    QCoreApplication::processEvents();
    EXPECT_GT(main->width(), 400) << "the window keeps the width its step needs";
    // The request for 400 is below what the window accepts, so it stops at its minimum width,
    // which is the narrowest the customer can get.
    EXPECT_EQ(main->width(), main->minimumWidth());
    // The layouts settle over a few rounds of events.
    QTRY_VERIFY_WITH_TIMEOUT(layoutFaults(main).isEmpty(), 2000);
    EXPECT_EQ(layoutFaults(main), QStringList());
    WindowTestEnvironment::screenshot(main, QStringLiteral("narrowest"));
    for (const char *name : {"BTapa", "BFirst", "Bprior", "BNext", "BLast", "BZoomMenys", "BZoomMes", "BEdit",
                             "BResetZoom", "BCut", "BCopy", "BPaste", "BUndo", "BRedo", "BTrash", "BSave"}) {
        // The list names more buttons than a product may show, so a missing or hidden one is
        // passed over; only what is on the screen must be reachable.
        TBitmapSpeedButton *b = d->button(QString::fromLatin1(name));
        if (b && b->isVisible())
            EXPECT_TRUE(WindowTestEnvironment::reachable(b)) << name << " lies under another control";
    }
    // The customer throws the object away and takes it back, then goes to
    // the last page.
    const int shapes = page->ShapeCount();
    // Removing and undoing bring the count down by one and back again, which shows that the
    // buttons still do their work at this width and not merely receive the click.
    page->setCurrentShape(page->getshape(0));
    clickTool(d, "BTrash");
    ASSERT_EQ(page->ShapeCount(), shapes - 1);
    clickTool(d, "BUndo");
    EXPECT_EQ(doc->currentpage()->ShapeCount(), shapes);
    clickTool(d, "BLast");
    EXPECT_EQ(doc->GetPageIndex(doc->currentpage()), doc->PageCount() - 1);
    main->resize(before);
}

TEST(DesignerTools, APageChangeSelectsTheBackgroundAndPinsTheRectanglePanels)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    // Without the setting the selection is cleared.
    doc->currentpage()->setCurrentShape(doc->currentpage()->getshape(0));
    d->BNextClick();
    EXPECT_EQ(doc->currentpage()->CurrentShape(), nullptr);
    // With it the left background is chosen.
    env.product(0)->SelectBackOnPageChange = true;
    // Going back is a page change of its own, so the selection found afterwards comes from the
    // setting and not from the earlier choice.
    d->BpriorClick();
    EXPECT_EQ(doc->currentpage()->CurrentShape(), doc->currentpage()->backgroundL());
    env.product(0)->SelectBackOnPageChange = false;
    // A rectangle whose panel always shows pins it while its page is shown.
    d->BAddRectangleClick();
    auto *rectangle = dynamic_cast<TDtpRectangle *>(doc->currentpage()->CurrentShape());
    ASSERT_TRUE(rectangle);
    // The flag is set after the rectangle was made, so nothing has pinned its panel yet.
    // PageIndexChanged is called by hand to run the same steps that follow a page change.
    rectangle->xmldata()->PropsAlwaysVisible = true;
    d->PageIndexChanged();
    ASSERT_EQ(d->LFixedPanels.size(), 1);
    EXPECT_EQ(static_cast<Twndrectangleprops *>(d->LFixedPanels[0])->Frectangle, rectangle);
    d->BNextClick();
    EXPECT_TRUE(d->LFixedPanels.isEmpty());
    // On the way back the panel is pinned again. The count has to be 1, since the panel of the
    // first visit was dropped on leaving and must not be kept beside the new one.
    d->BpriorClick();
    EXPECT_EQ(d->LFixedPanels.size(), 1);
    // The backgrounds gallery of the inner pages gives way to the cover's.
    d->BShowBacksClick();
    ASSERT_EQ(d->paleteinfo->FCurrentTool, d->frmbcksshowCos);
    d->BTapaClick();
    EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmbcksshowTapa);
    // The change works both ways: leaving the cover brings back the gallery of the inner pages,
    // with no further click on the backgrounds button.
    d->BNextClick();
    EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmbcksshowCos);
}

// --------------------------------------------------------------------------- price, spine, view

TEST(DesignerTools, ThePurchaseButtonFollowsThePrice)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    // A price of 0 is valid and leaves the button enabled, while -2 stands for no price at all.
    // The failed row has a good price of 5 together with an error, so it shows that the error
    // decides. The last row enables the button again after two that disabled it.
    const struct
    {
        const char *what;
        float price;
        const char *error;
        bool enabled;
    } rows[] = {{"free", 0, "", true}, {"no price", -2, "", false}, {"failed", 5, "sin tarifa", false},
                {"priced", 12.5f, "", true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        env.price = r.price;
        env.priceError = QString::fromUtf8(r.error);
        d->UpdatePriceState();
        EXPECT_EQ(main->BNext()->Enabled(), r.enabled);
    }
    EXPECT_TRUE(logLine("CalcPreu:sin tarifa").error);
    // A reconnection re-prices only while the designer is the step.
    env.price = -2;
    // The earlier rows have already asked for prices, so only the difference is checked: the
    // reconnection asks exactly once more. The price of -2 must then disable the button that the
    // priced row left enabled.
    const int calls = env.priceCalls;
    d->OnReconnectedPrice(nullptr);
    EXPECT_EQ(env.priceCalls, calls + 1);
    EXPECT_FALSE(main->BNext()->Enabled());
}

TEST(DesignerTools, TheSpineTextFollowsTheProduct)
{
    DesignerEnvironment env;
    openBookForTools(env);
    TWebproduct *p = env.product(0);
    p->Lomo_visible = true;
    // With lomo_var empty, the text expected on the spine is the product's own from LLomoText.
    p->lomo_var.clear();
    p->LLomoText.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Mi libro")));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // The spine's text hangs from the cover, which is page 0, whatever page the designer shows.
    auto *spine = dynamic_cast<TDtpMemo *>(d->doc->GetPage(0)->llom());
    ASSERT_TRUE(spine);
    // A spine the customer cannot click takes the product's text.
    spine->setHittest(false);
    d->RefreshSpineText();
    EXPECT_EQ(spine->Text(), "Mi libro");
    // The original text is renewed along with the visible one, so the words put by the product do
    // not count as a change made to the text.
    EXPECT_EQ(spine->getxmlData()->forigtext, "Mi libro");
    // A product without a spine empties a spine the customer can click.
    spine->setHittest(true);
    p->Lomo_visible = false;
    d->RefreshSpineText();
    EXPECT_EQ(spine->Text(), "");
}

TEST(DesignerTools, TheProductViewIsRenderedByTheLaboratoryAndFailsSilently)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    // The page gets its view data by hand; the two ids are arbitrary but distinct, so each can be
    // recognised in the query that is sent.
    page->xmldata()->vista = std::make_unique<TVistaData>();
    page->xmldata()->vista->vistaid = QStringLiteral("V9");
    page->xmldata()->vista->compid = QStringLiteral("C3");
    // The answer measures 64 by 48 and the picture sent 1024 by 1024, so the size found in the
    // label tells which of the two is being shown.
    env.server().setFile("RenderVista.png", pngOf(QColor(200, 30, 30), 64, 48));
    d->RenderProductView();
    const QJsonArray sent = env.server().requests("RenderVista");
    ASSERT_EQ(sent.size(), 1);
    const QString query = sent[0].toObject()["query"].toString();
    EXPECT_TRUE(query.contains("VIEWID=V9"));
    EXPECT_TRUE(query.contains("COMPID=C3"));
    // The test server keeps the body of a request as base64 text, so it is decoded back into a
    // picture before its size is checked.
    const QImage square = QImage::fromData(QByteArray::fromBase64(sent[0].toObject()["body"].toString().toLatin1()));
    EXPECT_EQ(square.size(), QSize(1024, 1024));
    auto *view = qobject_cast<QLabel *>(d->control(QStringLiteral("IVista")));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pixmap().size(), QSize(64, 48)) << "the laboratory's picture";
    d->PVista()->show();
    WindowTestEnvironment::screenshot(wndscreencontroller(), "productview");
    // A failure leaves the old view, with no message and no error.
    env.server().addRule({{"action", "RenderVista"}, {"status", 500}, {"times", 0}});
    // The size stays at 64 by 48 because the old picture is kept; a label emptied by the failure
    // would report another size.
    d->RenderProductView();
    EXPECT_EQ(view->pixmap().size(), QSize(64, 48));
    EXPECT_EQ(env.shownMessage(), "");
}

// --------------------------------------------------------------------------- help and hints

TEST(DesignerTools, HelpOpensTheAddressOfTheSelectedKind)
{
    DesignerEnvironment env;
    openBookForTools(env);
    TSession *s = env.session();
    // Only the addresses for pictures and texts are filled in. The background row expects the
    // picture address, as a background has none of its own here.
    s->genconfig->helpurl = std::make_unique<THelpUrldata>();
    s->genconfig->helpurl->ima = QStringLiteral("https://help.example.com/ima");
    s->genconfig->helpurl->text = QStringLiteral("https://help.example.com/text");
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    TDtpShape *text = nullptr;
    for (TDtpShape *shape : page->GetDtpShapes())
        if (dynamic_cast<TDtpMemo *>(shape))
            text = shape;
    const struct
    {
        const char *what;
        TDtpShape *shape;
        const char *url;
    } rows[] = {{"photo", page->getshape(0), "https://help.example.com/ima"},
                {"background", page->backgroundL(), "https://help.example.com/ima"},
                {"text", text, "https://help.example.com/text"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Emptied in each row, so a size of 1 means that this row opened one address and the first
        // entry is its own.
        env.opened.clear();
        wndscreencontroller()->BWebOkClick();
        page->setCurrentShape(r.shape);
        d->BHelpClick();
        ASSERT_EQ(env.opened.size(), 1);
        EXPECT_EQ(env.opened[0].toString(), r.url);
    }
}

TEST(DesignerTools, TheFirstPagesHintNamesWhatItLeadsTo)
{
    DesignerEnvironment env;
    openBookForTools(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // CoverButton changes the hint of type 0: with it the first button leads to the first page,
    // without it to the cover. The other types are tried without it, and each still gets its own
    // wording.
    const struct
    {
        int apptype;
        bool coverButton;
        const char *hint;
    } rows[] = {{0, true, "Ir a la primera página"}, {0, false, "Ir a la tapa"}, {5, false, "Ir a la cara"},
                {6, false, "Ir a la cara"},          {7, false, "Ir a la cara"},  {2, false, "Ir a la tapa"},
                {3, false, "Ir a la primera página"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.apptype);
        env.product(r.apptype)->CoverButton = r.coverButton;
        EXPECT_EQ(d->FirstPageHint(), r.hint);
    }
    // The last row left the product at type 3, so type 0 is put back before the hint on the screen
    // is tried.
    env.product(0);
    // Entering a button shows its hint below it.
    TBitmapSpeedButton *add = d->button(QStringLiteral("BPictureAdd"));
    // The mouse handler and the timer's handler are called one after the other, so the hint
    // appears without waiting for the real delay. The order matters, because entering the button
    // is what tells the timer which hint to show.
    add->OnMouseEnter(add);
    wndscreencontroller()->TimerHintTimer();
    QLabel *hint = wndscreencontroller()->findChild<QLabel *>(QStringLiteral("THint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Añade un nuevo objeto imagen a la página actual");
}
