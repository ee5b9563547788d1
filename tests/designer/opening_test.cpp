// Opening a project by product type: the pages a new document gets, the
// tool bar, the administrator's road, the template thumbnails, the cover
// from the wizard's choices and the failures of the opening.
#include "designerscenes.h"

#include "designerviewport.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "ufrmimasshow.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "safepath.h"
#include "ubasefmxdtp.h"
#include "udtpcalendar.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtpundo.h"
#include "uwebacabado.h"
#include "uwndsave.h"
#include "wizardhooks.h"

#include <QDir>
#include <optional>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

using namespace designertest;

namespace {

// "cover", "right", "left" or "all" for each page, in order.
QStringList pageKinds(const TdtpDocument *doc)
{
    // The cover test comes first, so a cover is reported as "cover" whatever its editable() value
    // is. For the other pages, anything that is neither pe_left nor pe_right counts as "all", that
    // is, a spread or the whole back of a card.
    QStringList kinds;
    for (int i = 0; i < doc->PageCount(); ++i) {
        const TDtpPage *p = doc->GetPage(i);
        if (p->istapa())
            kinds << QStringLiteral("cover");
        else
            kinds << (p->editable() == pe_left ? QStringLiteral("left")
                                                : p->editable() == pe_right ? QStringLiteral("right")
                                                                            : QStringLiteral("all"));
    }
    return kinds;
}

// Builds the runs of equal pages in the expected lists, so that a case reads as cover plus so many
// spreads. With n = 0 the list is empty and adds nothing to a sum.
QStringList repeated(const QString &s, int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << s;
    return l;
}

// The number of photo slots of a page's model.
int slotsOf(const TDtpPage *p)
{
    // Counts in the page's xml model, not among the shapes drawn on screen. The tests give each
    // candidate template page a different number of photos, so this count tells which one was
    // used.
    return p->xmldata()->numshapesbytype<TbaseImage>();
}

} // namespace

// --------------------------------------------------------------------------- pages by product type

struct BookCase
{
    // 1 makes the first inner page a single right page and the last a single left one. With 0 and
    // 2 the inner part is made of spreads alone, but 2 gives one spread fewer for the same wanted
    // number.
    int firstLastSimple;
    // The number of pages asked of plainBook, counted as single pages. With rule 1, 24 is 1 right
    // page + 11 spreads of 2 + 1 left page. With rule 0 it is 12 spreads. With rule 2, 26 leaves
    // 24 pages for spreads, again 12.
    int wanted;
    // The expected result of pageKinds, with the cover at index 0.
    QStringList kinds;
};

// Opens a new book once for each first/last rule and compares the whole sequence of pages, so a
// page that is missing, added or out of order fails the case. Page 0 is the cover, which is why
// the check of the slots starts at 1.
TEST(DesignerOpening, ABookGetsItsCoverSpreadsAndSinglePagesByTheFirstLastRule)
{
    const BookCase cases[] = {
        {1, 24, QStringList{"cover", "right"} + repeated("all", 11) + QStringList{"left"}},
        {0, 24, QStringList{"cover"} + repeated("all", 12)},
        {2, 26, QStringList{"cover"} + repeated("all", 12)},
    };
    // Each case gets an environment of its own, so no product, session or document is carried over
    // from the case before.
    for (const BookCase &c : cases) {
        SCOPED_TRACE(c.firstLastSimple);
        DesignerEnvironment env;
        plainBook(env, c.firstLastSimple, c.wanted);
        ASSERT_TRUE(env.enterDesigner());
        TdtpDocument *doc = env.designer->doc.get();
        EXPECT_EQ(pageKinds(doc), c.kinds);
        // A single page takes a single template, a spread a spread.
        for (int i = 1; i < doc->PageCount(); ++i)
            EXPECT_EQ(slotsOf(doc->GetPage(i)), doc->GetPage(i)->editable() == pe_all ? 2 : 1) << i;
        EXPECT_TRUE(doc->modified()) << "a new project starts modified";
        EXPECT_FALSE(env.designer->FObertProjecteGuardat);
        EXPECT_EQ(env.designer->DocPageCount, 0);
    }
}

// The back of a card is picked by the position of the chosen front in its template: the front at
// index 1 takes the back at index 1. The three backs differ in their number of photos, so the
// count of slots on page 1 shows which one was taken. With a single face there is no page 1 at
// all.
TEST(DesignerOpening, ACardHasItsFrontAndTheBackThatMatchesTheChosenFront)
{
    for (const bool oneFace : {true, false}) {
        SCOPED_TRACE(oneFace);
        DesignerEnvironment env;
        TWebproduct *p = env.product(7);
        p->targeta1cara = oneFace;
        p->VoidImaTransp = 80;
        env.theme();
        // Two fronts; the second is chosen. The backs hold 1, 2 and 3 photos.
        TWebtemplate *fronts =
            makeTemplate("FRONTS", "1", {{150, 100, {{ShapeSpec::slot, 10, 10, 60, 40}}, "FRONT1"},
                                         {150, 100, {{ShapeSpec::slot, 10, 10, 60, 40}}, "FRONT2"}});
        env.chooseCover(fronts);
        // Selects the front by pointer into the list of the template itself. This has to follow
        // chooseCover, which sets the cover selection that is overridden here.
        env.session()->selectionstapa.template_ = fronts->L[1];
        // The backs are built up by copying: back2 is back1 with one more slot, back3 is back2
        // with another. Their slot counts 1, 2 and 3 are therefore their index plus one.
        PageSpec back1{150, 100, {{ShapeSpec::slot, 10, 10, 40, 40}}};
        PageSpec back2 = back1;
        back2.shapes << ShapeSpec{ShapeSpec::slot, 60, 10, 40, 40};
        PageSpec back3 = back2;
        back3.shapes << ShapeSpec{ShapeSpec::slot, 100, 10, 40, 40};
        env.chooseInner(makeTemplate("BACKS", "1", {back1, back2, back3}), nullptr);
        env.useNewProject("CARD");
        ASSERT_TRUE(env.enterDesigner());
        TdtpDocument *doc = env.designer->doc.get();
        if (oneFace) {
            EXPECT_EQ(pageKinds(doc), QStringList{"cover"});
        } else {
            // A fatal check, because the next line reads page 1, which exists only if the card got
            // its back.
            ASSERT_EQ(pageKinds(doc), QStringList({"cover", "all"}));
            EXPECT_EQ(slotsOf(doc->GetPage(1)), 2) << "the back of the second front";
        }
        // The cover came from the chosen front.
        EXPECT_EQ(slotsOf(doc->GetPage(0)), 1);
        EXPECT_EQ(env.designer->LnumPag()->text(), "Cara");
    }
}

// Three fronts but two backs: the chosen front has index 2, and the last back has index 1. The
// index must be brought down to 1, whose page holds 2 slots, instead of reading past the end of
// the list.
TEST(DesignerOpening, TheBackOfACardIsCappedToTheLastBackPage)
{
    DesignerEnvironment env;
    TWebproduct *p = env.product(6);
    p->VoidImaTransp = 80;
    env.theme();
    TWebtemplate *fronts = makeTemplate("FRONTS", "1",
                                        {{150, 100, {}, "F1"}, {150, 100, {}, "F2"}, {150, 100, {}, "F3"}});
    env.chooseCover(fronts);
    env.session()->selectionstapa.template_ = fronts->L[2];
    PageSpec back1{150, 100, {{ShapeSpec::slot, 10, 10, 40, 40}}};
    PageSpec back2 = back1;
    back2.shapes << ShapeSpec{ShapeSpec::slot, 60, 10, 40, 40};
    // The backs are given here as the second argument of chooseInner, while the card test above
    // gives them as the first. Between them the two tests cover both places where the back of a
    // card may be found.
    env.chooseInner(nullptr, makeTemplate("BACKS", "1", {back1, back2}));
    env.useNewProject("CARD6");
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_EQ(env.designer->doc->PageCount(), 2);
    EXPECT_EQ(slotsOf(env.designer->doc->GetPage(1)), 2);
}

// The cover template has two pages, and the calendar puts its months between them: page 0 is the
// front, pages 1 to 12 are the months and page 13 is the back, 14 in all. The page index of a
// month is thus also its number, which the loop below relies on.
TEST(DesignerOpening, ACalendarNumbersItsMonthsFromTheFirstMonthBetweenFrontAndBackCover)
{
    DesignerEnvironment env;
    TWebproduct *p = env.product(2);
    p->VoidImaTransp = 80;
    env.theme();
    TSession *s = env.session();
    s->Calendar->firstyear = 2031;
    s->Calendar->firstmonth = 1;
    s->Calendar->lastyear = 2031;
    s->Calendar->lastmonth = 12;
    env.chooseCover(makeTemplate("CALCOVER", "1", {{300, 400, {}, "FRONT"}, {300, 400, {}, "BACK"}}));
    // The months of the template start in March: the pages still run from
    // January, each on the template page of its month.
    QList<PageSpec> months = monthPages(300, 400);
    // Each move takes the first page to the end. After the first the list runs from February to
    // January, after the second from March to February. If pages were taken by position and not by
    // month, January would land on the page of March.
    months.move(0, 11);
    months.move(0, 11);
    env.chooseInner(makeTemplate("MONTHS", "1", months), nullptr);
    env.useNewProject("CAL");
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    ASSERT_EQ(doc->PageCount(), 14);
    EXPECT_TRUE(doc->GetPage(0)->istapa());
    EXPECT_EQ(doc->GetPage(0)->xmldata()->basetemplateid, "CALCOVER");
    EXPECT_TRUE(doc->GetPage(13)->istapa()) << "the back cover comes last";
    // Both limits are included, since index 0 is the front cover and index 13 the back one. The
    // calendar shape is checked before it is read, as findshapebytype gives a null result when the
    // page has none.
    for (int m = 1; m <= 12; ++m) {
        const TDtpPage *page = doc->GetPage(m);
        EXPECT_FALSE(page->istapa());
        const auto *cal = page->xmldata()->findshapebytype<TbaseCalendar>();
        ASSERT_TRUE(cal) << m;
        EXPECT_EQ(cal->fmes, m);
        EXPECT_EQ(cal->fany, 2031);
        EXPECT_EQ(cal->fdiclang, s->Calendar->currentlang);
    }
    env.designer->MoveToPage(doc->GetPage(1));
    env.designer->PageIndexChanged();
    WindowTestEnvironment::screenshot(wndscreencontroller(), "january");
}

// A page with three calendars shows the month before, the month itself and the month after. The
// range of the session is January 2031 alone, so the first calendar must also step back a year, to
// December 2030, and not to a month 0 of 2031.
TEST(DesignerOpening, ThreeCalendarsInJanuaryShowDecemberOfThePreviousYearJanuaryAndFebruary)
{
    DesignerEnvironment env;
    env.product(2)->VoidImaTransp = 80;
    env.theme();
    TSession *s = env.session();
    s->Calendar->firstyear = 2031;
    s->Calendar->firstmonth = 1;
    s->Calendar->lastyear = 2031;
    s->Calendar->lastmonth = 1;
    PageSpec page{300, 200, {}};
    // The calendars stand side by side at x = 10, 105 and 200, each 90 wide, so the last ends at
    // 290 on a page of 300.
    for (int i = 0; i < 3; ++i) {
        ShapeSpec c{ShapeSpec::calendar, float(10 + 95 * i), 20, 90, 90};
        // The template says months 5, 6 and 7, none of which is expected in the result. A calendar
        // that kept the month of its template would therefore be noticed.
        c.month = 5 + i;
        page.shapes << c;
    }
    // An empty cover template, followed by a null selection, stands for a calendar without a
    // cover. The document then holds the single inner page, so the calendars are on page 0.
    env.chooseCover(makeTemplate("NOCOVER", "1", {}), false);
    env.session()->selectionstapa.template_ = nullptr;
    env.chooseInner(makeTemplate("THREE", "1", {page}), nullptr);
    env.useNewProject("CAL3");
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    ASSERT_EQ(doc->PageCount(), 1);
    QList<TBaseshape *> cals;
    doc->GetPage(0)->xmldata()->findshapesbytype(typeid(TbaseCalendar), cals);
    ASSERT_EQ(cals.size(), 3);
    // Gives year and month as a pair, so that one comparison checks both. The static_cast relies
    // on findshapesbytype having collected TbaseCalendar shapes and nothing else.
    const auto at = [&](int i) {
        const auto *c = static_cast<const TbaseCalendar *>(cals[i]);
        return std::pair{c->fany, c->fmes};
    };
    EXPECT_EQ(at(0), std::pair(2030, 12));
    EXPECT_EQ(at(1), std::pair(2031, 1));
    EXPECT_EQ(at(2), std::pair(2031, 2));
}

// --------------------------------------------------------------------------- tool bar

TEST(DesignerOpening, TheToolButtonsFollowTheProductAndTheTheme)
{
    // Each case starts from the same plain book, changes the product or the theme and lists the
    // room expected for the buttons it is about. Buttons left out of the list are not compared by
    // name, but they still count in the width check.
    struct Case
    {
        const char *what;
        std::function<void(TWebproduct *, TWebTheme *)> shape;
        // The expected room by button name: 68 for a shown button and 0 for a hidden one, whose
        // place the bar does not keep.
        std::map<std::string, int> rooms;
    };
    const Case cases[] = {
        {"nothing offered", [](TWebproduct *, TWebTheme *) {},
         {{"Btemplates", 0}, {"BShowTools", 0}, {"BPictureAdd", 0}, {"BTextAdd", 0}, {"BShowBacks", 0},
          {"BClipArts", 0}, {"BMasks", 0}, {"BFrames", 0}, {"BShowImas", 68}, {"BShowPages", 68}}},
        {"product switches",
         [](TWebproduct *p, TWebTheme *) {
             p->TimeMachineVisible = true;
             p->AddImaVisible = true;
             p->AddTextVisible = true;
         },
         {{"BShowTools", 68}, {"BPictureAdd", 68}, {"BTextAdd", 68}, {"Btemplates", 0}}},
        {"templates of the theme's inner part, offered by hand",
         [](TWebproduct *p, TWebTheme *t) {
             p->manual_info.templatesfromtheme_cos = true;
             t->cos->LTemplatesDobles << "D1";
         },
         {{"Btemplates", 68}}},
        {"templates of the product's cover, not offered",
         [](TWebproduct *p, TWebTheme *) { p->tapa->LTemplatesSimples << "S1"; }, {{"Btemplates", 0}}},
        {"theme collections",
         [](TWebproduct *, TWebTheme *t) {
             t->tapa->LBackgroundsDobles << "B1";
             t->cos->LClipArts << "C1";
             t->tapa->LMasks << "M1";
             t->cos->LFrames << "F1";
         },
         {{"BShowBacks", 68}, {"BClipArts", 68}, {"BMasks", 68}, {"BFrames", 68}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignerEnvironment env;
        TWebproduct *p = plainBook(env, 0, 20);
        // The switches are changed after plainBook has set up product and theme and before the
        // designer opens, as the opening is what turns them into shown or hidden buttons.
        c.shape(p, env.theme());
        ASSERT_TRUE(env.enterDesigner());
        for (const auto &[name, room] : c.rooms)
            EXPECT_EQ(toolRoom(env.designer, name.c_str()), room) << name;
        // The bar is as wide as its shown buttons with their margins.
        int width = 0;
        // A shown button takes 73: its 68 plus 5 of margin. A hidden one adds nothing, so three
        // shown buttons give 219. The list has to name each button that may appear in the bar, or
        // the sum falls short of the real width.
        for (const char *n : {"BTextAdd", "BPictureAdd", "BShowImas", "BShowBacks", "BClipArts", "BMasks", "BFrames",
                              "Btemplates", "BShowPages", "BPageOptions", "BShowTools", "BFormatExchange"})
            width += toolRoom(env.designer, n) > 0 ? 73 : 0;
        EXPECT_EQ(env.designer->LEines()->width(), width);
    }
}

// In one run a book whose product offers page options and a wall calendar
// whose product offers none, each new and then opened saved: the designer
// shows "Opciones de página" for the book only, whatever was open before.
TEST(DesignerOpening, ThePageOptionsFollowTheProductOfTheProjectOpenedNotTheOneBefore)
{
    // One environment serves all four openings, so the same designer and the same button are used
    // again. With a fresh environment for each, a state left over from the project before could
    // not show up.
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    TSession *s = env.session();
    TBitmapSpeedButton *options = env.designer->button(QStringLiteral("BPageOptions"));
    // What the tool bar shows of the button, once laid out.
    const auto shows = [options] { return options->isVisible() && options->width() > 0; };
    // Goes to another step, so that the next enterDesigner is a real entry into the designer and
    // not a change to the step already shown.
    const auto leave = [] {
        auto *elsewhere = new NeutralStep;
        setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
        ChangeStep(wndscreencontroller()->currentform, elsewhere, false);
    };
    // Both helpers change the same product object. They must run before enterDesigner, which reads
    // the type and the switch while opening.
    const auto asBook = [&] {
        p->apptype = 0;
        p->showpageoptions = true;
    };
    const auto asWallCalendar = [&] {
        p->apptype = 2;
        p->showpageoptions = false;
    };

    // A new book.
    asBook();
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    EXPECT_TRUE(waitFor(shows)) << "the new book's page options";

    // A new wall calendar, saved.
    leave();
    // From a book with page options to a calendar without them: the button is visible at this
    // point, so the opening has to hide it and not merely leave it alone.
    asWallCalendar();
    s->Calendar->firstyear = 2031;
    s->Calendar->firstmonth = 1;
    s->Calendar->lastyear = 2031;
    s->Calendar->lastmonth = 12;
    env.chooseInner(makeTemplate("MONTHS", "1", monthPages(300, 400)), nullptr);
    env.useNewProject("WALL");
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    // Twelve months plus at least one cover page. This confirms that a calendar was really built
    // before the button is judged.
    ASSERT_GT(env.designer->doc->PageCount(), 12) << "the months";
    EXPECT_TRUE(waitFor([&] { return !shows(); })) << "no page options for the new calendar";
    WindowTestEnvironment::clickOver(env.designer->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    // Waits for the message that the project was saved. The file is opened again further down, so
    // going on before the saving ends could leave it missing or incomplete.
    ASSERT_TRUE(waitFor([&] { return env.shownMessage() == QLatin1String("Proyecto guardado correctamente"); }));
    WindowTestEnvironment::clickOver(env.message->Bok());
    // Kept here because useSavedProject, called next, makes another project the current one. The
    // last part of the test puts this name back to open the calendar again.
    const QString calendarFile = s->currentproj->filename;

    // A saved book opened.
    leave();
    asBook();
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    EXPECT_TRUE(waitFor(shows)) << "the saved book's page options";

    // The saved calendar opened.
    leave();
    // The product must be turned back into a calendar together with the file name, since the page
    // options follow the product and the saved file is opened under it.
    asWallCalendar();
    s->currentproj->filename = calendarFile;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    EXPECT_TRUE(waitFor([&] { return !shows(); })) << "no page options for the saved calendar";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("saved-wall-calendar-after-book"));
}

// --------------------------------------------------------------------------- the administrator

TEST(DesignerOpening, TheAdministratorGetsNoListsNoSidePanelsAndStartsOnTheCover)
{
    // The administrator opens the same plain book as a customer would, with two differences in the
    // session: the user id and the isadmin flag. Both are set before the opening, which decides by
    // them what to fetch and what to show.
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    // The product offers no cover button, yet BTapa is expected to be shown below: for the
    // administrator the switch of the product does not count.
    p->CoverButton = false;
    env.session()->userid = QStringLiteral("ADMIN");
    env.session()->isadmin = true;
    // Read before the opening, because the check is that the opening leaves this width alone.
    const int navWidth = env.designer->LNavigator()->width();
    ASSERT_TRUE(env.enterDesigner());
    // These are the five catalogue requests whose failure stops the opening of a customer. None of
    // them may be sent here, not even one whose answer would be ignored.
    for (const char *action : {"GetClipArtColecs", "GetMaskColecs", "GetFrameColecs", "GetTemplates", "GetFondoColecs"})
        EXPECT_EQ(env.server().requests(action).size(), 0) << action;
    TWNDMaquetador *d = env.designer;
    EXPECT_EQ(d->paleteinfo->LPaletes.size(), 2) << "the page strip and the photo gallery only";
    EXPECT_FALSE(d->paleteinfo->LPaletes.contains(d->frmbcksshowTapa));
    EXPECT_EQ(d->doc->currentpage(), d->doc->GetPage(0));
    EXPECT_EQ(d->LNavigator()->width(), navWidth) << "the navigator as the form has it";
    EXPECT_FALSE(d->button("BTapa")->isHidden());
    EXPECT_EQ(toolRoom(d, "BFormatExchange"), 68) << "the administrator's format switch";
    // No page thickness for the administrator.
    EXPECT_EQ(d->doc->gruix_pagina(), 0);
}

// --------------------------------------------------------------------------- template thumbnails

TEST(DesignerOpening, TemplateThumbnailsComeFromThePackAndFillTheirHalfOfASpread)
{
    // With 4 pages and rule 1 the book is cover, right page, spread and left page. Pages 1 and 3
    // come from the same single template and so from the same picture in the pack, but each must
    // show it on its own side.
    DesignerEnvironment env;
    plainBook(env, 1, 4);
    // The pack of the singles' template: page 0 red.
    env.server().setFile("LoadThumbs.zip", packOf({Qt::red}));
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    ASSERT_EQ(pageKinds(doc), QStringList({"cover", "right", "all", "left"}));
    const auto half = [](const QImage &bm, bool right) {
        return bm.pixelColor(right ? bm.width() * 3 / 4 : bm.width() / 4, bm.height() / 2);
    };
    // The picture is 60 wide and the thumbnail 120, the width of a spread. Samples are taken in
    // the middle of each half, at x = 30 and x = 90: the right page is white at 30 and red at 90,
    // the left page the other way round. The tolerance of 2 allows for the losses of JPEG, while
    // the empty half is drawn and must be exactly white.
    const QImage rightThumb = TFrmPageShow::thumbOf(doc->GetPage(1))->bitmap();
    const QImage leftThumb = TFrmPageShow::thumbOf(doc->GetPage(3))->bitmap();
    ASSERT_EQ(rightThumb.width(), 120) << "twice the pack's picture";
    EXPECT_EQ(half(rightThumb, false), QColor(Qt::white));
    EXPECT_NEAR(half(rightThumb, true).red(), 254, 2);
    EXPECT_NEAR(half(leftThumb, false).red(), 254, 2);
    EXPECT_EQ(half(leftThumb, true), QColor(Qt::white));
    // The pack was asked for as the server keeps it, and split beside the
    // template.
    const QJsonArray asked = env.server().requests("LoadThumbs");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked[0].toObject()["query"].toString().contains("USERID=ADMIN"));
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "TEMPLATES/SINGLES/THUMBS/0.jpg"));
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "TEMPLATES/SINGLES/thumbs_1.zip"));
}

// The archive kept on disk is used again on later openings, so one of zero bytes must not pass for
// a pack already fetched. A server without a pack is not a failure of the opening: the page is
// drawn instead and the error goes to the log.
TEST(DesignerOpening, AnEmptyPackIsFetchedAgainAndAMissingOneLeavesTheCapture)
{
    DesignerEnvironment env;
    plainBook(env, 0, 2);
    const QString folder = TSession::GetAppDir() + "TEMPLATES/SPREADS/";
    QDir().mkpath(folder);
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement, which leaves an archive of zero bytes. The folder has to exist first, as QFile
    // does not create it.
    QFile(folder + "thumbs_1.zip").open(QIODevice::WriteOnly);
    env.server().setFile("LoadThumbs.zip", packOf({Qt::blue}));
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_GT(QFileInfo(folder + "thumbs_1.zip").size(), 0) << "the empty archive was fetched again";
    const QImage bm = TFrmPageShow::thumbOf(env.designer->doc->GetPage(1))->bitmap();
    EXPECT_NEAR(bm.pixelColor(bm.width() / 2, bm.height() / 2).blue(), 254, 2);

    // Without a pack on the server the page is drawn instead.
    DesignerEnvironment other;
    plainBook(other, 0, 2);
    ASSERT_TRUE(other.enterDesigner());
    const QImage drawn = TFrmPageShow::thumbOf(other.designer->doc->GetPage(1))->bitmap();
    // A thumbnail drawn by the program has the width PageThumbWidth, while one from the pack takes
    // its width from the picture. The width therefore tells which of the two ways was taken.
    EXPECT_EQ(drawn.width(), PageThumbWidth);
    EXPECT_TRUE(logLine("download thumbs:").error);
}

// A pack that arrives but cannot be split costs its pictures and nothing else: the designer still
// opens. The archive must be gone afterwards, because a file that is not empty would otherwise be
// taken for a good pack the next time.
TEST(DesignerOpening, ADamagedPackIsReportedDeletedAndThePageDrawn)
{
    DesignerEnvironment env;
    plainBook(env, 0, 2);
    // A record that claims more bytes than follow.
    QByteArray bad = packOf({Qt::green});
    bad[0] = char(0xFF);
    env.server().setFile("LoadThumbs.zip", bad);
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_TRUE(logLine("Loadzip thumbs:Damaged thumbnail pack").error);
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "TEMPLATES/SPREADS/thumbs_1.zip"));
    const QImage drawn = TFrmPageShow::thumbOf(env.designer->doc->GetPage(1))->bitmap();
    EXPECT_EQ(drawn.width(), PageThumbWidth);
}

// The date of a template becomes part of the name of its archive, as in thumbs_1.zip for the date
// 1. A date with path separators could lead out of the folder of the template, so it is refused
// before anything is requested or written. The opening itself goes on without the pack.
TEST(DesignerOpening, TemplateNamesAndDatesThatAreNoBareFileNamesAreRefused)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 2);
    Q_UNUSED(p);
    TSession *s = env.session();
    s->selectionscos.template_dobles.first()->date = QStringLiteral("../../evil");
    env.server().setFile("LoadThumbs.zip", packOf({Qt::blue}));
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_TRUE(logLine("template date: refused file name ../../evil").error);
    EXPECT_EQ(env.server().requests("LoadThumbs").size(), 0);
    EXPECT_FALSE(QFileInfo::exists(TSession::GetAppDir() + "evil.zip"));
    EXPECT_FALSE(QFileInfo::exists(TSession::GetAppDir() + "TEMPLATES/thumbs_../../evil.zip"));
}

// --------------------------------------------------------------------------- the cover from the wizard

TEST(DesignerOpening, TheCoverTakesTheWizardsPhotosTextsAndSpine)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 2);
    p->lomo_var.clear();
    // A product that prints its spine keeps the spine text typed in the wizard.
    p->Lomo_visible = true;
    TSession *s = env.session();
    s->currentproj->fromautomatic = true;
    s->LAutoPagesInfo.LTemplates.emplace();
    // The wizard's cover: a user photo in the background and in the slot, a
    // text typed by the user.
    TBasePage *chosen = s->selectionstapa.template_;
    // The chosen cover is copied by writing it to xml and loading it into a new page. The edits
    // below then change the copy, and the template selected in the session stays as it was.
    TBasePage initial;
    XmlDocument x;
    chosen->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
    initial.loadfromnode(x.documentElement().firstChild("pag"), true, false, pp_both, true, {}, nullptr, QString(),
                         false);
    const QString folder = QFileInfo(s->currentproj->filename).path() + "/NEW1/";
    QDir().mkpath(folder);
    QFile photo(folder + "bck.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(jpegOf(QColor(10, 200, 10), 300, 200));
    photo.close();
    QFile::copy(folder + "bck.jpg", folder + "slot.jpg");
    // A file name alone does not make a photo the user's: the origin has to be ro_user as well,
    // and isuserimage() is checked for both photos after the opening. The names carry no path
    // because the files lie in the folder of the project.
    initial.FBackGroundXmlDataL->ffilename = "bck.jpg";
    initial.FBackGroundXmlDataL->FImaInfo->origin = ro_user;
    auto *slot = static_cast<TbaseImage *>(initial.LShapes[0]);
    slot->ffilename = "slot.jpg";
    slot->FImaInfo->origin = ro_user;
    // With the automatic crop off, the crop set here must reach the cover unchanged: x = 0.25 and
    // w = 0.5 keep the middle half of the photo's width.
    slot->fautocrop = false;
    slot->FCrop->x = 0.25f;
    slot->FCrop->w = 0.5f;
    // The shapes are reached by position: the cover of plainBook has its photo slot at index 0 and
    // its text at index 1. A change of that order would make both casts wrong.
    auto *title = static_cast<TbaseMemo *>(initial.LShapes[1]);
    title->ftext = "Verano";
    initial.FLlomXmlData->ftext = "Lomo del verano";
    // The session owns the xml of the wizard's cover. It is filled before the designer opens, as
    // the opening builds page 0 from it.
    s->initialtapa = std::make_unique<XmlDocument>();
    initial.savetonode(s->initialtapa->createDocumentElement("xml"), false, {}, s->userid);
    ASSERT_TRUE(env.enterDesigner());

    TDtpPage *cover = env.designer->doc->GetPage(0);
    // The photos are the copies that the wizard made in the project's
    // folder, taken as they are: no second copy under another name.
    EXPECT_TRUE(cover->backgroundL()->isuserimage());
    EXPECT_EQ(cover->backgroundL()->filename().toStdString(), "bck.jpg");
    auto *ima = dynamic_cast<TDtpImage *>(cover->getshape(0));
    ASSERT_TRUE(ima);
    EXPECT_TRUE(ima->isuserimage());
    EXPECT_EQ(ima->filename().toStdString(), "slot.jpg");
    // The listing shows that the opening added no file: a second copy under a new name would
    // appear here even if the cover still pointed at the first one. QDir sorts by name, so the
    // order of the two is fixed.
    EXPECT_EQ(QDir(folder).entryList({"*.jpg"}, QDir::Files).join(' ').toStdString(), "bck.jpg slot.jpg");
    EXPECT_FLOAT_EQ(ima->crop().x, 0.25f);
    EXPECT_FLOAT_EQ(ima->crop().w, 0.5f);
    auto *text = dynamic_cast<TDtpMemo *>(cover->getshape(1));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "Verano");
    auto *spine = dynamic_cast<TDtpMemo *>(cover->llom());
    ASSERT_TRUE(spine);
    EXPECT_EQ(spine->Text(), "Lomo del verano");
    EXPECT_FALSE(TFrmPageShow::thumbOf(cover)->bitmap().isNull()) << "the cover's strip thumbnail";
}

// --------------------------------------------------------------------------- failures

TEST(DesignerOpening, ACatalogueListThatCannotBeFetchedStopsTheOpeningOffline)
{
    // Pairs each catalogue request with the start of the log line that its failure writes. One
    // request fails in each round while the others are answered, so the log shows which of them
    // stopped the opening.
    const std::pair<const char *, const char *> rows[] = {
        {"GetClipArtColecs", "getcliparts:"}, {"GetMaskColecs", "getmasks:"},      {"GetFrameColecs", "getframes:"},
        {"GetTemplates", "gettemplatesfrom prod:"}, {"GetFondoColecs", "getfondos:"},
    };
    for (const auto &[action, prefix] : rows) {
        SCOPED_TRACE(action);
        DesignerEnvironment env;
        plainBook(env, 0, 20);
        env.server().addRule({{"action", action}, {"status", 500}, {"times", 0}});
        EXPECT_FALSE(env.enterDesigner());
        const LogLine line = logLine(prefix);
        EXPECT_TRUE(line.found);
        EXPECT_TRUE(line.error) << "a server's error is no network failure";
        // The server did answer, with a status 500, but the program still goes offline and does
        // not change to the designer. A catalogue that is missing in part is not accepted.
        EXPECT_FALSE(THttpUtil::instance()->Online);
        EXPECT_NE(wndscreencontroller()->currentform, env.designer);
    }
}

// Each row breaks a different stage of opening a saved project. The outcome must be the same: the
// step is refused, the document has no pages and no undo entries, the program is offline and the
// file on disk is untouched.
TEST(DesignerOpening, FailuresOfASavedProjectLeaveAnEmptyDocumentAndTheStepRefused)
{
    struct Row
    {
        const char *what;
        // The guard is passed in by reference because the hooks must still be in place when
        // enterDesigner runs, after the lambda has ended. The function returns void, which
        // ASSERT_TRUE needs where it is used inside a lambda.
        std::function<void(DesignerEnvironment &, std::optional<WizardHooksGuard> &)> arrange;
        // The text that the main window shows. It is empty for the finishes, and then the panel
        // and its label are not checked.
        QString message;
        QString log;
    };
    const Row rows[] = {
        {"finishes",
         [](DesignerEnvironment &e, std::optional<WizardHooksGuard> &) {
             e.server().addRule({{"action", "GetAcabados"}, {"status", 500}, {"times", 0}});
         },
         QString(), "GetAcabados:"},
        {"a damaged project",
         [](DesignerEnvironment &e, std::optional<WizardHooksGuard> &) {
             // Truncates the saved project and leaves xml that breaks off inside a tag, so the
             // reading itself fails.
             QFile f(e.session()->currentproj->filename);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("<doc><pages><pag id=");
         },
         "Error al leer el proyecto", "LoadDoc:"},
        {"textures",
         [](DesignerEnvironment &, std::optional<WizardHooksGuard> &guard) {
             WizardHooks h;
             h.InstallTexturesOfChoice = [] { return false; };
             guard.emplace(h);
         },
         "Error al instalar las texturas", "textures acabados error"},
        {"templates",
         [](DesignerEnvironment &, std::optional<WizardHooksGuard> &guard) {
             WizardHooks h;
             h.GetTemplatesFromAcabados = [] { return false; };
             guard.emplace(h);
         },
         "Error al instalar las plantillas", "templates acabados error"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        DesignerEnvironment env;
        plainBook(env, 0, 20);
        env.useSavedProject("book", "SAVED1");
        const QByteArray before = testsupport::readFile(env.session()->currentproj->filename);
        std::optional<WizardHooksGuard> hooks;
        r.arrange(env, hooks);
        // Read after the row has been arranged, because the row of the damaged project rewrites
        // the file itself. The last check compares with this state, so what it finds is a writing
        // by the opening and not by the test.
        const QByteArray arranged = testsupport::readFile(env.session()->currentproj->filename);
        EXPECT_FALSE(env.enterDesigner());
        EXPECT_EQ(env.designer->doc->PageCount(), 0);
        EXPECT_EQ(env.designer->doc->UndosCount(), 0);
        // The refused step is not shown: the main window tells the customer.
        Twndscreencontroller *main = wndscreencontroller();
        if (!r.message.isEmpty()) {
            EXPECT_TRUE(main->PMessage()->isVisible());
            EXPECT_TRUE(main->LMessage()->isVisible());
            EXPECT_EQ(main->LMessage()->text(), r.message);
            WindowTestEnvironment::screenshot(main, QString::fromLatin1(r.what).replace(' ', '-'));
        }
        EXPECT_TRUE(logLine(r.log).error);
        EXPECT_FALSE(THttpUtil::instance()->Online) << "offline";
        EXPECT_EQ(testsupport::readFile(env.session()->currentproj->filename), arranged)
            << "the project file is never written";
        Q_UNUSED(before);
    }
}

// The cliparts of the finishes are fetched after the project has been loaded, so at this failure
// the document already has pages. They have to be cleared, or the refused step would keep a
// project that is only half prepared.
TEST(DesignerOpening, FinishClipartsThatFailLeaveNoProjectBehindTheRefusedStep)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    TSession *s = env.session();
    // A finish whose chosen option forces its cliparts.
    s->LAcabados.emplace();
    // The chain has to agree at each link: the finish A1 in the session, the product's finish with
    // the same id, its sub-entry OPT1 and the selected option, which points into the session's
    // finish. The force flag on that option is what causes the request for cliparts.
    auto *finish = new TwebAcabado(QStringLiteral("A1"), nullptr);
    TWebAcabadoOption *option = finish->AddCatOption("CAT")->AddOption("OPT1");
    option->tapa_cliparts_force = true;
    s->LAcabados->append(finish);
    auto *pa = new TprodAcabado;
    pa->id = "A1";
    auto *sub = new TSubprodAcabado;
    sub->id = "OPT1";
    pa->L.append(sub);
    pa->selected = option;
    p->Lacabados.append(pa);
    // The administrator fetches no other clipart list before.
    s->userid = QStringLiteral("ADMIN");
    // The request that fails is the same one that the catalogue of a customer uses. Since the
    // administrator skips the catalogue, the opening gets as far as the finish before it meets the
    // error, and the message is the one about cliparts.
    env.server().addRule({{"action", "GetClipArtColecs"}, {"status", 500}, {"times", 0}});
    env.useSavedProject("book", "SAVED2");
    // Coming from a plain step, which shows nothing of its own on its return.
    auto *from = new NeutralStep;
    setProgramWindow(QStringLiteral("NeutralStep"), from);
    ChangeStep(wndscreencontroller()->currentform, from, false);
    EXPECT_FALSE(env.enterDesigner());
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_TRUE(main->PMessage()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "Error al instalar los cliparts");
    EXPECT_TRUE(logLine("cliparts acabados error").error);
    EXPECT_TRUE(logLine("GetTemplates:").error);
    EXPECT_EQ(env.designer->doc->PageCount(), 0) << "the loaded project is cleared like the other failures";
    EXPECT_EQ(env.designer->doc->UndosCount(), 0);
}

// Two ways of having no months: no inner template chosen at all, and a chosen template whose list
// of pages is empty. Both must end in the same log line and an empty document.
TEST(DesignerOpening, ACalendarWithoutInnerTemplatesOpensNothing)
{
    for (const bool noPages : {false, true}) {
        SCOPED_TRACE(noPages);
        DesignerEnvironment env;
        env.product(2);
        env.theme();
        if (noPages)
            env.chooseInner(makeTemplate("EMPTY", "1", {}), nullptr);
        env.useNewProject("CALX");
        EXPECT_FALSE(env.enterDesigner());
        EXPECT_EQ(env.designer->doc->PageCount(), 0);
        EXPECT_TRUE(logLine("No hay plantillas en Libro de prueba").error);
    }
}

// The message depends on a Ping sent to the server. If it is answered, the templates themselves
// are at fault. If it fails, the text adds that there is no connection. The log line is the same
// in both cases.
TEST(DesignerOpening, ABookWithoutFittingTemplatesReportsWhetherTheServerAnswers)
{
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        DesignerEnvironment env;
        plainBook(env, 0, 4);
        // A spread template without pages: no template page fits.
        QList<TBasePage *> &pages = env.session()->selectionscos.template_dobles.first()->L;
        // The list holds plain pointers, so the pages are deleted before the list is cleared. As
        // pages is a reference, the template in the session is the one that becomes empty.
        qDeleteAll(pages);
        pages.clear();
        if (!reachable)
            env.server().addRule({{"action", "Ping"}, {"status", 500}, {"times", 0}});
        EXPECT_FALSE(env.enterDesigner());
        EXPECT_EQ(wndscreencontroller()->LMessage()->text(),
                  reachable ? "Error al generar o descargar las plantillas"
                            : "Error al descargar las plantillas. No hay conexión a internet");
        EXPECT_TRUE(logLine("BuildAutoManual:No templates").error);
        EXPECT_EQ(env.designer->doc->PageCount(), 0);
    }
}

// The text of the plain book is enough to bring up the notice, so nothing is prepared here. The
// opening has to succeed first: a missing font gives a warning in a message box and does not
// refuse the step.
TEST(DesignerOpening, AFontThatIsNotInstalledIsToldAndTheOpeningGoesOn)
{
    DesignerEnvironment env;
    plainBook(env, 0, 2);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_FALSE(env.boxes.isEmpty());
    EXPECT_EQ(env.boxes.last().text,
              "Algunas fuentes de letra no están disponibles y la páginas pueden no mostrarse correctamente");
}

// The environment is given a product but no call to theme(), which the other tests make directly
// or through plainBook. The change of step is made directly inside errorOf, which returns the text
// of the exception for the comparison.
TEST(DesignerOpening, WithoutAThemeTheOpeningThrows)
{
    DesignerEnvironment env;
    env.product(0);
    env.useNewProject("NOTHEME");
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_EQ(errorOf([&] { ChangeStep(main->currentform, env.designer); }), "Current theme=nil");
}
