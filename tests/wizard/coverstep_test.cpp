// The cover step, the theme variables step and the photo strip they share:
// the rules that need no window, the category's design pictures, the cover
// with its title, the page thumbnails of an automatic book and the drops of
// photos onto the theme's photo variables.
#include "designertest.h"

#include "coverrules.h"
#include "designerviewport.h"
#include "errorof.h"
#include "layoutcheck.h"
#include "photostrip.h"
#include "platformdrag.h"
#include "placeholderbases.h"
#include "thumbrecords.h"
#include "ubasefmxdtp.h"
#include "udtpcalendar.h"
#include "uwebacabado.h"
#include "uwebfont.h"
#include "uwndbasethumb.h"
#include "waitfor.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "ufilecolec.h"
#include "uwebconstant.h"
#include "uwndauto.h"
#include "uwndautomatic.h"
#include "ufrmautomatic.h"
#include "autopagechoice.h"
#include "uwebproduct.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndvariables.h"
#include "thumbwidgets.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWheelEvent>

namespace {

using designertest::PageSpec;
using designertest::ShapeSpec;

// Encodes one flat colour as a JPEG in memory. The bytes serve both as a server answer and as the
// expected content of an unpacked file. Since JPEG is lossy, tests that look at colours compare
// with thresholds or tolerances, while tests on files compare the bytes themselves.
QByteArray jpegOf(QColor colour, int w = 80, int h = 60)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG");
    return bytes;
}

// Joins one record per picture, in list order. The position decides the file name after unpacking:
// in packOf({a, b}) picture a becomes THUMBS/0.jpg and b becomes THUMBS/1.jpg. An empty list gives
// an empty pack.
QByteArray packOf(const QList<QByteArray> &pictures)
{
    QByteArray pack;
    for (const QByteArray &p : pictures)
        pack += thumbRecord(p);
    return pack;
}

// Writes bytes to path, replacing what was there, and returns the path so that a call can stand
// inside a list being built. The check is an EXPECT because gtest's ASSERT macros need a function
// that returns void.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open does not create folders, so a missing parent such as THEMES/ has to be made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// A drag of source dropped on target, as the platform delivers it.
bool dropOn(QWidget *target, TObject *source)
{
    // Both events below keep just a pointer to this object, so it has to live until the drop has
    // been handled.
    TDragSourceMime data(source);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A platform sends no drop to a widget that refused the drag, so none is sent here either. A
    // true result therefore means that the drag was accepted, not that the drop changed anything:
    // a photo that cannot be read still gives true.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

// Stands in for the platform's drag loop of a strip photo while it lives.
class StripDragScope
{
public:
    // The hook is one setting for the whole program. The lambdas given here capture locals of the
    // test by reference, so the scope has to end before those locals do.
    explicit StripDragScope(ThumbDragHook hook) { setThumbDragHook(std::move(hook)); }
    // Clears the hook instead of putting an earlier one back, so two of these scopes must not be
    // nested.
    ~StripDragScope() { setThumbDragHook(nullptr); }
};

// Typed as the keyboard sends it: a press and a release per character.
void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // Qt numbers its letter and digit keys by the upper-case ASCII code, so 'a' goes out as 65
        // with the text "a". Characters such as '€' or 'ñ' have no such code here and travel as
        // key 0, with the event's text alone saying what was typed.
        const int key = c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// ------------------------------------------------------------------ rules

TEST(CoverRules, TitleKeepsTheAllowedCharactersTypedOrPasted)
{
    // Characters that are not allowed vanish without a replacement, and the spaces around them
    // stay: "Ärger ß ô" loses three letters and keeps both spaces. A vertical tab is the
    // exception, as it turns into a line break, while a tab is dropped and "\r\n" passes
    // unchanged.
    const struct
    {
        QString text;
        QString kept;
    } cases[] = {
        {QStringLiteral("Hola 2024!"), QStringLiteral("Hola 2024!")},
        {QStringLiteral("¡Niño, ¿qué año?"), QStringLiteral("¡Niño, ¿qué año?")},
        {QStringLiteral("Àlbum d'Ïsona · Ç"), QStringLiteral("Àlbum d'Ïsona · Ç")},
        {QStringLiteral("Precio 5€ ©"), QStringLiteral("Precio 5 ")},
        {QStringLiteral("línea\vdos"), QStringLiteral("línea\ndos")},
        {QStringLiteral("tab\tfuera\r\n"), QStringLiteral("tabfuera\r\n")},
        {QStringLiteral("Ärger ß ô"), QStringLiteral("rger  ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanTitle(c.text), c.kept) << c.text.toStdString();
}

TEST(CoverRules, TheDescriptionFollowsProjectCoverAndTitle)
{
    const QString end = QStringLiteral("Podrás modificarla al final del proyecto");
    // In the rows that are not automatic, a single design leaves just the line about changing it
    // later, and types 6 and 7 speak of "modelo" where 0 and 1 speak of "tapa". The automatic rows
    // say "tapa" or nothing, and mention the text when the cover has a title.
    const struct
    {
        bool automatic, one, title;
        int apptype;
        QStringList text;
    } rows[] = {
        {true, true, true, 0, {"Pon las fotos y el texto que quieras en la tapa.", end}},
        {true, true, false, 0, {"Pon las fotos.", end}},
        {true, false, true, 5, {"Elije tu tapa, ponle las fotos y el texto que quieras.", end}},
        {true, false, false, 0, {"Elije tu tapa, ponle las fotos que quieras.", end}},
        {false, true, true, 6, {"Podrás modificar el modelo al final del proyecto"}},
        {false, true, false, 0, {"Podrás modificar la tapa al final del proyecto"}},
        {false, false, false, 7, {"Elije tu modelo", "Podrás modificarlo al final del proyecto"}},
        {false, false, true, 1, {"Elije tu tapa", end}},
    };
    // The rule's argument is filled by position with three flags in a row, so the order automatic,
    // one, title, apptype has to match its declaration. A swap would still compile.
    for (const auto &r : rows)
        EXPECT_EQ(coverDescription({r.automatic, r.one, r.title, r.apptype}), r.text)
            << r.automatic << r.one << r.title << r.apptype;
}

TEST(CoverRules, TheViewResolutionFitsThePanelAndFallsBackTo16)
{
    // The panel gives up 100 pixels across and 50 down before the page is fitted, and the smaller
    // resolution wins: 900 × 550 leaves 800 × 500, so 50.8 beats 63.5. A width of 90 leaves −10,
    // and the result is 16 even though the height alone would do.
    const struct
    {
        int w, h;
        float pageW, spine, pageH;
        float dpi;
    } cases[] = {
        {900, 550, 400, 0, 200, 50.8f},        // across 800 × 2.54 / 40 = 50.8, down 500 × 2.54 / 20 = 63.5
        {900, 300, 400, 20, 200, 31.75f},      // down 250 × 2.54 / 20
        {90, 550, 400, 0, 200, 16},            // across not positive
        {90, 40, 400, 0, 200, 16},             // neither
        {900, 550, 0, 0, 0, 16},               // a page without size
    };
    for (const auto &c : cases)
        EXPECT_NEAR(coverViewDpi(c.w, c.h, c.pageW, c.spine, c.pageH), c.dpi, 0.01) << c.w << "x" << c.h;
}

TEST(CoverRules, ThePageGridShrinksItsCellsUntilThePagesFit)
{
    // The margins follow from the rows the pages really use, with a floor of 10. Ten pages in 4
    // columns need 3 rows, so the top is (800 − 3 × 192) / 2 = 112, and the left is (1200 − 1200)
    // / 2 = 0, raised to 10. In the last row 1000 / 250 would allow four columns, but the three
    // counted with 260 wide cells are kept, which gives a left margin of (1000 − 750) / 2 = 125.
    const struct
    {
        int w, h, c;
        ThumbGrid grid;
    } cases[] = {
        // Fits at once: 4 × 4 cells of 300 × 192 hold 10 pages.
        {1200, 800, 10, {4, 4, 300, 192, 10, 112}},
        // One cell: the search stops at once.
        {310, 200, 30, {1, 1, 300, 192, 10, 10}},
        // 3 × 2 < 8 pages down to 260 × 152; then the height is no longer
        // above 149: the last pass's 3 × 2 with the shrunk 250 × 142 cell.
        {900, 400, 8, {3, 2, 250, 142, 75, 10}},
        // One cell at once, however many pages.
        {300, 300, 100, {1, 1, 300, 192, 10, 10}},
        // Never enough cells: the last pass (260 × 152: 3 × 4) with the shrunk cell.
        {1000, 700, 100, {3, 4, 250, 142, 125, 10}},
    };
    for (const auto &c : cases) {
        const ThumbGrid g = thumbGridFor(c.w, c.h, c.c);
        // Comparing the six fields as one tuple keeps the check in one place. The message then
        // spells out the grid that came back, since a failing tuple alone does not say which field
        // differs.
        EXPECT_EQ(std::tie(g.columns, g.rows, g.cellW, g.cellH, g.left, g.top),
                  std::tie(c.grid.columns, c.grid.rows, c.grid.cellW, c.grid.cellH, c.grid.left, c.grid.top))
            << c.w << "x" << c.h << " " << c.c << " -> " << g.columns << "x" << g.rows << " " << g.cellW << "x"
            << g.cellH << " at " << g.left << "," << g.top;
    }
}

TEST(PhotoStripRules, BlocksOffsetsAndPreviewSizes)
{
    // The last block ends at the number of photos, not at a full fifty. One photo too many gives
    // the block "51-51", and an exact multiple adds no empty block at the end.
    EXPECT_EQ(stripBlockCaptions(120, 50), QStringList({"1-50", "51-100", "101-120"}));
    EXPECT_EQ(stripBlockCaptions(51, 50), QStringList({"1-50", "51-51"}));
    EXPECT_EQ(stripBlockCaptions(50, 50), QStringList({"1-50"}));
    EXPECT_TRUE(stripBlockCaptions(0, 50).isEmpty());

    // total 1000, strip 300: scrolling stops at 700 and at 0.
    EXPECT_EQ(clampStripOffset(900, 1000, 300), 700);
    EXPECT_EQ(clampStripOffset(400, 1000, 300), 400);
    EXPECT_EQ(clampStripOffset(-50, 1000, 300), 0);
    // Content shorter than the strip would give an upper limit of 200 − 300 = −100. The lower
    // limit of 0 has to win, or a short list would hang below the top of the strip.
    EXPECT_EQ(clampStripOffset(50, 200, 300), 0);
    // Each item takes 0.7 of a thumbnail's height and one further step is added at the end, so 52
    // items of height 100 need 53 × 70 = 3710.
    EXPECT_FLOAT_EQ(stripContentHeight(52, 100), 53 * 100 * 0.7f);

    // The limits grow with the main window: 380 × 280 at 1680 × 1050, 190 across at a width of 840
    // and 140 down at a height of 525. The picture keeps its proportions inside them and the other
    // side is rounded: 280 × 800 / 600 = 373.3 gives 373, and 140 × 800 / 600 = 186.7 gives 187.
    const struct
    {
        int w, h, mainW, mainH;
        QSize size;
    } previews[] = {
        {800, 600, 1680, 1050, {373, 280}},  // landscape, height limit
        {800, 200, 1680, 1050, {380, 95}},   // wide landscape, width limit
        {600, 800, 1680, 1050, {210, 280}},  // portrait
        {100, 800, 1680, 1050, {35, 280}},   // tall portrait
        {600, 600, 840, 1050, {190, 190}},   // square on a narrow window: width limit
        {800, 600, 1680, 525, {187, 140}},   // a low window
    };
    for (const auto &p : previews)
        EXPECT_EQ(stripPreviewSize(p.w, p.h, p.mainW, p.mainH), p.size) << p.w << "x" << p.h;
    EXPECT_EQ(stripPreviewCaption(QStringLiteral("/fotos/playa.jpg"), QStringLiteral("01/02/2024 10:00")),
              QStringLiteral("playa.jpg\n01/02/2024 10:00"));
    // Without a path the caption is the date alone, with no empty first line above it.
    EXPECT_EQ(stripPreviewCaption(QString(), QStringLiteral("01/02/2024 10:00")), QStringLiteral("01/02/2024 10:00"));
}

TEST(CoverPack, ADamagedPackLeavesThePicturesBeforeItAndNoHalfSet)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/cat");
    const QByteArray a = jpegOf(Qt::red), b = jpegOf(Qt::blue);
    // This whole pack is the state that the damaged packs below must leave untouched. Red and blue
    // give different bytes, so pictures in the wrong order would show up in the next check.
    ASSERT_EQ(unpackCoverPack(packOf({a, b}), folder), 2);
    EXPECT_EQ(testsupport::readFile(folder + "/THUMBS/1.jpg"), b);

    QByteArray zero = thumbRecord(a);
    zero += QByteArray(4, '\0');
    QByteArray past = thumbRecord(a);
    // Four length bytes announce far more than the two bytes that follow, whichever byte order
    // they are read in.
    past += QByteArray::fromHex("ff000000") + "xx";
    // Each damaged pack begins with one whole record, so the damage is met after a good picture
    // has already been read. An unpacking that wrote straight into THUMBS would be caught halfway.
    const struct
    {
        const char *label;
        QByteArray pack;
    } bad[] = {
        {"length 0", zero},
        {"length past the end", past},
        {"trailing bytes", thumbRecord(a) + "xyz"},
        {"no JPEG", thumbRecord(a) + thumbRecord("GIF89a not a jpeg")},
    };
    for (const auto &c : bad) {
        EXPECT_TRUE(errorOf([&] { unpackCoverPack(c.pack, folder); }).startsWith("Damaged thumbnail pack")) << c.label;
        // The pictures of the last whole unpacking stay, nothing half-written beside them.
        EXPECT_EQ(testsupport::readFile(folder + "/THUMBS/0.jpg"), a) << c.label;
        // The damaged packs hold one good picture at most, so the second file survives only if the
        // old set was left in place.
        EXPECT_EQ(testsupport::readFile(folder + "/THUMBS/1.jpg"), b) << c.label;
        // THUMBS has to be the only folder left, which rules out a forgotten working folder from
        // the failed unpacking.
        EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"THUMBS"})) << c.label;
    }
    // A whole pack replaces the set.
    ASSERT_EQ(unpackCoverPack(packOf({b}), folder), 1);
    // The new pack has one picture where the old set had two. If the files were merely written
    // over, 1.jpg would remain and a design could show a picture from the earlier pack.
    EXPECT_EQ(QDir(folder + "/THUMBS").entryList(QDir::Files), QStringList({"0.jpg"}));
}

// ------------------------------------------------------------------ the steps

// The summary step before the cover is a plain step here.
using designertest::NeutralStep;

// Sets up the main window, the cover step, the variables step and a neutral step before them, with
// product 0, a theme and an automatic project. A test first gives the server its pack and the
// session its categories and then calls enter(), because the step reads them when it opens. The
// strip and variables tests build on this class.
class CoverStep : public ::testing::Test
{
protected:
    CoverStep()
    {
        // The main window comes first because the registration of the steps asks it for the
        // resource folder.
        main = wndscreencontroller();
        step = designertest::registerWindow<TWNDAuto>(QStringLiteral("TWNDAuto"), main->resourceFolder());
        vars = designertest::registerWindow<TWNDVariables>(QStringLiteral("TWNDVariables"), main->resourceFolder());
        away = new NeutralStep;
        // Takes the name of the step that Prior leads to in an automatic project, so the tests can
        // leave the cover and come back without running the real summary.
        setProgramWindow(QStringLiteral("TWNDAutomatic"), away);
        env.product(0);
        env.theme();
        env.useNewProject(QStringLiteral("P1"));
        TSession *s = env.session();
        // Tests start from an automatic project. Those that need the other kind change the flag
        // before they enter the step.
        s->currentproj->fromautomatic = true;
        s->initialnumpages = 20;
        // With no remembered category the first one in the session's list opens.
        s->tapapredef.clear();
    }

    // A category of designs: each page a photo box and a text box.
    TWebtemplate *category(const QString &name, int designs, bool withText = true)
    {
        QList<PageSpec> pages;
        for (int i = 0; i < designs; ++i) {
            PageSpec p;
            p.w = 300;
            p.h = 200;
            // The box lies at 20, 20 and measures 120 × 160 on a page of 300 × 200. As the single
            // photo box of the design it is also what the caption "1 imágenes" counts.
            p.shapes << ShapeSpec{ShapeSpec::slot, 20, 20, 120, 160, 1, {}, {}};
            if (withText)
                p.shapes << ShapeSpec{ShapeSpec::text, 160, 80, 120, 40, 1, {}, {}};
            pages << p;
        }
        // The date given here becomes part of the pack's file name on disk, thumbs_20240101.zip,
        // which several tests look for.
        TWebtemplate *t = designertest::makeTemplate(name, QStringLiteral("20240101"), pages);
        t->text = QStringLiteral("Categoría ") + name;
        // The session's list holds the template from here on. The returned pointer lets a test
        // adjust the designs, for instance their names, before it enters the step.
        env.session()->LTapaTemplates.fromtheme.LDobles.append(t);
        return t;
    }
    QString folderOf(const QString &name) const { return TSession::GetAppDir() + "TEMPLATES/" + name; }
    // Goes from the window now shown to the cover and lets pending events run, so that sizes and
    // visibility can be checked. The result is false when the step could not open, as with a
    // category that names a path.
    bool enter()
    {
        ChangeStep(main->currentform, step);
        QCoreApplication::processEvents();
        return main->currentform == step;
    }
    // Returns an empty text both when the label does not exist and when it is hidden, so an empty
    // result means that no message is on screen.
    QString shownMessage() const
    {
        auto *label = main->findChild<QLabel *>(QStringLiteral("LMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // Collects the texts of the cover's text boxes from page 0, in the order of the page's shapes.
    // Other shapes are skipped, so a design with one text box gives a list of one.
    QStringList pageTexts() const
    {
        QStringList out;
        for (TDtpShape *s : step->doc->GetPage(0)->GetDtpShapes())
            if (auto *m = dynamic_cast<TDtpMemo *>(s))
                out << m->Text();
        return out;
    }
    // Counts the requests from the start of the test, failed ones included. A test interested in
    // one step has to take the count before it and compare the difference.
    int requests(const QString &action) { return int(env.server().requests(action).size()); }
    QUrlQuery lastQuery(const QString &action)
    {
        const QJsonArray r = env.server().requests(action);
        // With no request yet the query is empty, so a check on one of its values fails normally
        // instead of reading past the end of the list.
        return r.isEmpty() ? QUrlQuery() : QUrlQuery(r.last().toObject().value(QStringLiteral("query")).toString());
    }

    // As a member it is built before the constructor's body runs, which already needs the
    // environment to reach the main window.
    DesignerEnvironment env;
    Twndscreencontroller *main = nullptr;
    TWNDAuto *step = nullptr;
    TWNDVariables *vars = nullptr;
    NeutralStep *away = nullptr;
};

TEST_F(CoverStep, TheRememberedCategoryOpensWithItsPackFetchedOnceAsAdmin)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red, 90, 60), jpegOf(Qt::blue, 60, 90)}));
    category(QStringLiteral("c1"), 1);
    TWebtemplate *c2 = category(QStringLiteral("c2"), 2);
    // Only the second design gets a name, so the captions show both cases: the name where there is
    // one, and the number of photo boxes where there is none.
    c2->L[1]->name = QStringLiteral("Clásica");
    env.session()->tapapredef = QStringLiteral("c2");
    ASSERT_TRUE(enter());

    EXPECT_EQ(step->currentt, c2);
    EXPECT_TRUE(step->LCats()->isVisible());
    EXPECT_TRUE(step->LLeft()->isVisible());
    const QUrlQuery q = lastQuery(QStringLiteral("LoadThumbs"));
    // The designs belong to the laboratory and not to the customer, so the pack is asked for under
    // ADMIN, with the category's name in place of a project.
    EXPECT_EQ(q.queryItemValue("USERID"), "ADMIN");
    EXPECT_EQ(q.queryItemValue("PROJECTID"), "c2");
    EXPECT_TRUE(QFileInfo::exists(folderOf("c2") + "/thumbs_20240101.zip"));
    EXPECT_TRUE(QFileInfo::exists(folderOf("c2") + "/THUMBS/1.jpg"));
    // Captions: the design's name, else its plain photo boxes.
    QStringList captions;
    for (TBitmapSpeedButton *b : step->LButTemplates)
        captions << b->text();
    EXPECT_EQ(captions, QStringList({"1 imágenes", "Clásica"}));
    // The first design is on the cover, with the price of the planned book.
    EXPECT_EQ(env.session()->selectionstapa.template_, c2->L.first());
    EXPECT_TRUE(step->LButTemplates[0]->IsPressed());
    EXPECT_EQ(step->doc->PageCount(), 1);
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover"));

    // The pack is fetched once; the other category's comes on its click.
    ChangeStep(step, away);
    ASSERT_TRUE(enter());
    // The pack saved by the first visit is used again, so coming back adds no request. The click
    // below is on c1, whose pack is not on disk yet, and raises the count to 2.
    EXPECT_EQ(requests(QStringLiteral("LoadThumbs")), 1);
    WindowTestEnvironment::clickOver(step->LButCats[0]);
    EXPECT_EQ(step->currentt->name, "c1");
    // A click also changes the remembered category, so the next visit opens the one chosen last.
    EXPECT_EQ(env.session()->tapapredef, "c1");
    EXPECT_EQ(requests(QStringLiteral("LoadThumbs")), 2);

    // A remembered category that vanished: the first one opens.
    env.session()->tapapredef = QStringLiteral("gone");
    ChangeStep(step, away);
    ASSERT_TRUE(enter());
    EXPECT_EQ(step->currentt->name, "c1");
}

TEST_F(CoverStep, OneCategoryWithOneDesignHidesTheLeftColumn)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("solo"), 1);
    env.session()->currentproj->fromautomatic = false;
    ASSERT_TRUE(enter());
    EXPECT_FALSE(step->LLeft()->isVisible());
    EXPECT_FALSE(step->LayImas()->isVisible());
    // This is the text for a single design in a project that is not automatic: there is nothing to
    // choose, so it merely says that the cover can be changed later.
    EXPECT_EQ(step->MDesc()->toPlainText(), "Podrás modificar la tapa al final del proyecto");
    EXPECT_TRUE(step->TUpdater->isActive());
    // Leaving stops the updates; the program's end empties the cover.
    ChangeStep(step, away);
    EXPECT_FALSE(step->TUpdater->isActive());
    // Leaving the step stops its timer but keeps the pages of the cover. They go when the program
    // ends, a moment the test brings about by calling the handler itself.
    EXPECT_TRUE(step->docHasPages());
    step->AppTerminate(nullptr);
    EXPECT_FALSE(step->docHasPages());
}

TEST_F(CoverStep, TheEmptyBoxPictureIsTheThemesOrGrey)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    const QString themes = TSession::GetAppDir() + "THEMES/";
    // The first picture is reduced until its shorter side is 300, so 900 × 600 becomes 450 × 300,
    // while 200 × 100 is below that and keeps its size. Without a usable picture a grey one of 300
    // × 300 takes its place. A file that cannot be read is removed, and a name with a path is
    // looked up by its last part in THEMES/.
    const struct
    {
        const char *label;
        QString voidima;
        QByteArray file; // written under the bare name; empty: none
        QSize size;
        bool grey;
        bool deleted;
    } cases[] = {
        {"a picture, reduced to 300", QStringLiteral("vacio.jpg"), jpegOf(Qt::green, 900, 600), {450, 300}, false, false},
        {"unreadable", QStringLiteral("roto.jpg"), QByteArray("no picture"), {300, 300}, true, true},
        {"missing", QStringLiteral("falta.jpg"), QByteArray(), {300, 300}, true, false},
        {"a path: its bare name", QStringLiteral("../../vacio2.jpg"), jpegOf(Qt::green, 200, 100), {200, 100}, false, false},
    };
    for (const auto &c : cases) {
        env.theme()->voidima = c.voidima;
        const QString file = themes + QFileInfo(c.voidima).fileName();
        if (!c.file.isEmpty())
            writeFile(file, c.file);
        // The step is left and entered again for each row, because the theme's picture is loaded
        // on the way in.
        ASSERT_TRUE(enter()) << c.label;
        // The picture is shared by all image objects, so it is read from the class and not from a
        // box on the cover.
        const QImage &shown = TDtpImage::voidima();
        EXPECT_EQ(shown.size(), c.size) << c.label;
        const QColor corner = shown.pixelColor(2, 2);
        if (c.grey) {
            EXPECT_EQ(corner.alpha(), 0xAA) << c.label;
            EXPECT_NEAR(corner.red(), 0xAA, 2) << c.label;
            EXPECT_NEAR(corner.blue(), 0xAA, 2) << c.label;
        } else {
            // The green has been through JPEG and perhaps a reduction, so the check asks for
            // clearly green and not for the exact colour.
            EXPECT_TRUE(corner.green() > 200 && corner.red() < 60) << c.label;
        }
        // A file should still exist when the row wrote one and does not expect its removal. In the
        // row without a file this also proves that none was created.
        EXPECT_EQ(QFileInfo::exists(file), !c.file.isEmpty() && !c.deleted) << c.label;
        ChangeStep(step, away);
    }
}

TEST_F(CoverStep, WithoutCategoriesTheStepCannotStart)
{
    // Init is called directly because the text of its error is wanted. Going through enter() would
    // only tell that the step did not open.
    EXPECT_EQ(errorOf([&] { step->Init(); }), "No hay plantillas de tapas en Libro de prueba");
}

TEST_F(CoverStep, APackThatCannotBeHadLeavesBlackUnclickableDesignsYetAppliesTheFirst)
{
    // No pack on the server: the download fails and leaves no file.
    TWebtemplate *c = category(QStringLiteral("c1"), 2);
    // The step has to open although the download fails: the thumbnails are a help for choosing,
    // and the cover itself is built from the design.
    ASSERT_TRUE(enter());
    EXPECT_FALSE(QFileInfo::exists(folderOf("c1") + "/thumbs_20240101.zip"));
    for (TBitmapSpeedButton *b : step->LButTemplates) {
        // With this attribute Qt passes mouse events by the button, so a design whose thumbnail is
        // missing cannot be chosen by a click.
        EXPECT_TRUE(b->testAttribute(Qt::WA_TransparentForMouseEvents));
        // A black picture of 10 × 10 stands in for the missing thumbnail.
        EXPECT_EQ(b->Bitmap().size(), QSize(10, 10));
        EXPECT_EQ(b->Bitmap().pixel(5, 5), 0xFF000000);
    }
    EXPECT_EQ(env.session()->selectionstapa.template_, c->L.first());
    EXPECT_EQ(step->doc->PageCount(), 1);
    // A click on the second design's black picture chooses nothing.
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    EXPECT_EQ(env.session()->selectionstapa.template_, c->L.first());

    // A broken pack: the message, and still the first design.
    ChangeStep(step, away);
    // The failed download left no file behind, so the second visit asks the server again and now
    // gets a pack with three bytes too many at its end.
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), thumbRecord(jpegOf(Qt::red)) + "xyz");
    ASSERT_TRUE(enter());
    EXPECT_EQ(shownMessage(), "La previsualización de las miniaturas no está disponible");
    EXPECT_TRUE(step->LButTemplates[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CoverStep, APackWhosePicturesWentMissingIsUnpackedAgain)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red), jpegOf(Qt::blue)}));
    category(QStringLiteral("c1"), 2);
    ASSERT_TRUE(enter());
    // The second design has to be clickable before its picture is removed, or the same check after
    // the repair would prove nothing.
    ASSERT_FALSE(step->LButTemplates[1]->testAttribute(Qt::WA_TransparentForMouseEvents));
    ChangeStep(step, away);
    // An unpacking cut short: one picture is missing beside the whole pack.
    ASSERT_TRUE(QFile::remove(folderOf("c1") + "/THUMBS/1.jpg"));
    ASSERT_TRUE(enter());
    EXPECT_TRUE(QFileInfo::exists(folderOf("c1") + "/THUMBS/1.jpg"));
    EXPECT_FALSE(step->LButTemplates[1]->testAttribute(Qt::WA_TransparentForMouseEvents));
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    EXPECT_EQ(env.session()->selectionstapa.template_, step->currentt->L[1]);
    // The single request shows that the missing picture came out of the pack already on disk and
    // not from a second download.
    EXPECT_EQ(requests(QStringLiteral("LoadThumbs")), 1);
}

TEST_F(CoverStep, ACategoryFolderAndIconAreBareNames)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    TWebtemplate *c = category(QStringLiteral("../../escape"), 1);
    c->ico = QStringLiteral("../icono.png");
    // The icon's name is "../icono.png". Its last part is placed in TEMPLATES/, while the name
    // taken as a path would lead to the application folder, where no such file exists.
    writeFile(TSession::GetAppDir() + "TEMPLATES/icono.png", jpegOf(Qt::green));
    // A category that names a path cannot be opened; nothing lands outside
    // the templates' folder on the way.
    EXPECT_FALSE(enter());
    const QDir app(TSession::GetAppDir());
    // Seen from TEMPLATES/, the name "../../escape" leads to a folder beside the application's
    // own. The level above that is checked as well, because the pack and its pictures belong one
    // folder deeper.
    EXPECT_FALSE(QFileInfo::exists(app.absoluteFilePath("../escape")));
    EXPECT_FALSE(QFileInfo::exists(app.absoluteFilePath("../../escape")));
    EXPECT_FALSE(QFileInfo::exists(app.absoluteFilePath("icono.png")));
    // Its icon is the bare name's, in the templates' folder.
    ASSERT_EQ(step->LButCats.size(), 1);
    // The category's button is built before the step gives up, so its icon can be checked although
    // the step did not open.
    EXPECT_FALSE(step->LButCats[0]->Bitmap().isNull());
}

TEST_F(CoverStep, TheTitleGoesOntoTheCoverAndNextAsksWhenItIsEmpty)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    ASSERT_TRUE(enter());
    QLineEdit *title = step->ETitol();
    ASSERT_TRUE(step->Ltitol()->isVisible());

    // Next with an empty title asks first; Cancel goes back to the title.
    WindowTestEnvironment::clickOver(main->BNext());
    // An empty title does not stop the customer for good: the panel asks, and Cancel closes it
    // with the cover still on screen.
    ASSERT_TRUE(step->POTitolEnBlanc()->isVisible());
    WindowTestEnvironment::screenshot(main, QStringLiteral("emptytitle"));
    WindowTestEnvironment::clickOver(step->BCancel());
    EXPECT_FALSE(step->POTitolEnBlanc()->isVisible());

    // Typed: what is not allowed is swallowed, the rest reaches the cover.
    title->setFocus();
    typeText(title, QStringLiteral("Viaje €a Menorca"));
    // Each character arrives as a key press of its own. The '€' is swallowed, and the text on the
    // cover follows the field without waiting for Next.
    EXPECT_EQ(title->text(), "Viaje a Menorca");
    EXPECT_EQ(pageTexts(), QStringList({"Viaje a Menorca"}));
    // Pasted: cleaned in the field.
    title->setText(QStringLiteral("Mar\vy sol ©"));
    // Text set from outside is cleaned as well: the vertical tab becomes a line break, '©' is
    // dropped and the space before it stays.
    EXPECT_EQ(title->text(), "Mar\ny sol ");
    // Pasted with the keyboard: cleaned, and on the cover at once.
    QGuiApplication::clipboard()->setText(QStringLiteral("Cala\vde ©luna"));
    title->selectAll();
    // The whole title is selected first, so the paste replaces it. The field and the cover have to
    // agree right after the key.
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(title->text(), "Cala\nde luna");
    EXPECT_EQ(pageTexts(), QStringList({"Cala\nde luna"}));
    WindowTestEnvironment::screenshot(main, QStringLiteral("title"));

    // Next stores the cover and the title as the project's name.
    title->setText(QStringLiteral("Menorca"));
    // setText sends no key event. The End key changes no character but makes the step take the
    // field's text over to the cover.
    QTest::keyClick(title, Qt::Key_End);
    WindowTestEnvironment::clickOver(main->BNext());
    TSession *s = env.session();
    EXPECT_EQ(s->currentproj->name, "Menorca");
    ASSERT_TRUE(s->initialtapa);
    // The stored cover must hold a page element and not just an empty document.
    EXPECT_TRUE(bool(s->initialtapa->documentElement().firstChild("pag")));
    // Next also leaves a receiver for finished page thumbnails set on the designer, and it empties
    // the title field for the next visit.
    EXPECT_TRUE(env.designer->FOnMakerThumbGetted != nullptr);
    EXPECT_TRUE(title->text().isEmpty());
}

TEST_F(CoverStep, ATitlePutInWithTheMouseIsOnTheStoredCover)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    ASSERT_TRUE(enter());
    // The field's own menu pastes without a key.
    step->ETitol()->insert(QStringLiteral("Menorca"));
    WindowTestEnvironment::clickOver(main->BNext());
    TSession *s = env.session();
    EXPECT_EQ(s->currentproj->name, "Menorca");
    ASSERT_TRUE(s->initialtapa);
    const QString cover = QString::fromUtf8(s->initialtapa->toBytes());
    EXPECT_TRUE(cover.contains(QStringLiteral("Menorca"))) << cover.left(400).toStdString();
}

TEST_F(CoverStep, EnterIsNotApplied)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    ASSERT_TRUE(enter());
    QLineEdit *title = step->ETitol();
    {
        // With the field's signals blocked, the step does not learn of the new text. The cover
        // keeps the design's "Texto", and whatever changes afterwards is the work of the key
        // alone.
        const QSignalBlocker quiet(title);
        title->setText(QStringLiteral("Nuevo"));
    }
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(pageTexts(), QStringList({"Texto"}));
    // The Left key changes no text either, yet unlike Return it takes the field's whole text to
    // the cover.
    QTest::keyClick(title, Qt::Key_Left);
    EXPECT_EQ(pageTexts(), QStringList({"Nuevo"}));
}

TEST_F(CoverStep, PriorGoesBackThroughTheVariablesOrStraightToTheStepBefore)
{
    auto *images = new NeutralStep;
    setProgramWindow(QStringLiteral("TWNDAuto3"), images);
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    // The kind of project decides the step before: the summary when automatic, TWNDAuto3 when not.
    // If the theme has a variable to fill in, Prior goes to the variables step instead, and that
    // step is told where its own Prior should lead.
    const struct
    {
        bool automatic;
        bool variables;
        QWidget *to;
        QWidget *returnwnd;
    } cases[] = {
        {true, false, away, nullptr},
        {false, false, images, nullptr},
        {true, true, vars, away},
        {false, true, vars, images},
    };
    for (const auto &c : cases) {
        env.session()->currentproj->fromautomatic = c.automatic;
        // The theme's list holds plain pointers, so the constants of the previous row are deleted
        // before the list is emptied.
        qDeleteAll(env.theme()->LConstants);
        env.theme()->LConstants.clear();
        if (c.variables)
            env.theme()->LConstants.append(new TWebConstant(QStringLiteral("#N#"), QString(), QStringLiteral("Nombre"), 0, wc_text));
        // A value left over from an earlier row could otherwise make the check below pass by
        // itself.
        vars->returnwnd = nullptr;
        ASSERT_TRUE(enter());
        WindowTestEnvironment::clickOver(main->BPrior());
        EXPECT_EQ(main->currentform, c.to) << c.automatic << c.variables;
        if (c.returnwnd)
            EXPECT_EQ(vars->returnwnd.data(), c.returnwnd) << c.automatic << c.variables;
        // Each row has to start outside the cover step. Where Prior already led to the neutral
        // step there is nothing to leave.
        if (main->currentform != away)
            ChangeStep(main->currentform, away);
    }
}

TEST_F(CoverStep, PageThumbnailsFillTheGridAndStartAgainWhenFull)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    ASSERT_TRUE(enter());
    QImage page(300, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(70, 120, 200));
    // The number of pages expected in all. It goes along with each thumbnail because the size of
    // the cells depends on the whole book and not on the pages that have arrived so far.
    const int c = 40;
    step->MakerThumbGetted(page, 0, c);
    // The first thumbnail switches the step from the cover to the panel with the page grid.
    EXPECT_FALSE(step->LPare()->isVisible());
    EXPECT_TRUE(step->PFrmAutomatic()->isVisible());
    // The panel has just become visible. It needs a round of events to get its real size, from
    // which the expected grid is worked out next.
    QCoreApplication::processEvents();
    QWidget *panel = step->PFrmAutomatic();
    const ThumbGrid g = thumbGridFor(panel->width(), panel->height(), c);
    step->MakerThumbGetted(page, 1, c);
    step->MakerThumbGetted(page, 2, c);
    ASSERT_EQ(step->Lthumbs.size(), 3);
    // The second page stands in the second column of the first row, one cell width to the right of
    // the left margin.
    EXPECT_EQ(step->Lthumbs[1]->getvisualcontrol()->pos(), QPoint(g.cellW + g.left, g.top));
    WindowTestEnvironment::screenshot(main, QStringLiteral("grid"));

    // More pages than the panel holds: the grid starts again at the first cell.
    int wrappedAt = -1;
    for (int i = 3; i < c; ++i) {
        step->MakerThumbGetted(page, i, c);
        const QRect r = step->Lthumbs.last()->getvisualcontrol()->geometry();
        EXPECT_LE(r.bottom(), panel->height()) << i;
        // One thumbnail left in the list means that the full grid was cleared and this page opened
        // a new one. Only the first such page is noted, since 40 pages may fill the panel more
        // than once.
        if (step->Lthumbs.size() == 1 && wrappedAt < 0)
            wrappedAt = i;
    }
    ASSERT_GT(wrappedAt, 3);
    // The grid starts again only after a complete row, so the first page of the new grid has a
    // number divisible by the columns.
    EXPECT_EQ(wrappedAt % g.columns, 0);
    EXPECT_EQ(step->Lthumbs.first()->getvisualcontrol()->pos(), QPoint(g.left, g.top));
}

TEST_F(CoverStep, AChosenFinishCanBringItsOwnCoversAndTurnOffTheLogoAndSpine)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("tema"), 1);
    PageSpec own;
    own.shapes << ShapeSpec{ShapeSpec::slot, 20, 20, 120, 160, 1, {}, {}};
    TWebtemplate *finishCovers = designertest::makeTemplate(QStringLiteral("acabado"), QStringLiteral("20240101"), {own});
    finishCovers->text = QStringLiteral("Tapas del acabado");
    env.session()->LTapaTemplates.fromacabados.LDobles.append(finishCovers);
    // Two finishes with a chosen option each; the product offers the first's only.
    TWebproduct *prod = env.product(0);
    // The options belong to this list, while the product keeps plain pointers to them in selected.
    std::vector<std::unique_ptr<TWebAcabadoOption>> options;
    const auto finish = [&](const QString &id, bool offered) {
        options.push_back(std::make_unique<TWebAcabadoOption>(id, nullptr));
        auto *pa = new TprodAcabado;
        // The product counts an option as offered when one of the finish's subproducts carries the
        // option's id. Without a subproduct the finish has a chosen option that the product does
        // not offer.
        if (offered) {
            auto *sub = new TSubprodAcabado;
            sub->id = id;
            pa->L.append(sub);
        }
        pa->selected = options.back().get();
        prod->Lacabados.append(pa);
        return options.back().get();
    };
    TWebAcabadoOption *offered = finish(QStringLiteral("O1"), true);
    TWebAcabadoOption *notOffered = finish(QStringLiteral("O2"), false);
    // Forced covers count only for an option that the product offers, whereas the logo switch
    // counts even for one that it does not. The switch for logo and spine turns off both at once.
    const struct
    {
        const char *label;
        bool force1, force2, logo2, logoAndSpine1;
        const char *category;
        bool logo, spine;
    } cases[] = {
        {"nothing forced", false, false, false, false, "tema", false, false},
        {"an offered option forces its covers", true, false, false, false, "acabado", false, false},
        {"an option not offered forces nothing, its logo switch counts", false, true, true, false, "tema", true, false},
        {"logo and spine off", true, false, false, true, "acabado", true, true},
    };
    for (const auto &c : cases) {
        offered->tapa_templates_force = c.force1;
        notOffered->tapa_templates_force = c.force2;
        notOffered->disable_logo = c.logo2;
        offered->disable_logoandlomo = c.logoAndSpine1;
        ASSERT_TRUE(enter()) << c.label;
        ASSERT_TRUE(step->currentt) << c.label;
        EXPECT_EQ(step->currentt->name, c.category) << c.label;
        // The covers of the finish replace the theme's category instead of joining it, so there is
        // one button in each row.
        EXPECT_EQ(step->LButCats.size(), 1) << c.label;
        EXPECT_EQ(step->doc->tapa_disable_logo(), c.logo) << c.label;
        EXPECT_EQ(step->doc->disable_lomo(), c.spine) << c.label;
        ChangeStep(step, away);
    }
    // The options are destroyed when this test ends, but the product lives on in the environment.
    // Its pointers are cleared so that nothing reaches a deleted option.
    for (TprodAcabado *pa : prod->Lacabados)
        pa->selected = nullptr;
}

TEST_F(CoverStep, ADesignWithoutItsPicturesIsFetchedOnItsClickAndAFailedFetchSaysSo)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red), jpegOf(Qt::blue)}));
    TWebtemplate *c = category(QStringLiteral("c1"), 2);
    auto *picture = new TbaseImage(nullptr);
    picture->ffilename = QStringLiteral("fondo.jpg");
    picture->editable = false;
    // The design now needs a picture file that is not on disk, which is what makes it count as not
    // downloaded.
    c->L[1]->LShapes.append(picture);
    TSession *s = env.session();
    ASSERT_TRUE(enter());
    // Opening the step applies the first design and fetches nothing for the second, so its picture
    // is still missing when the click comes.
    ASSERT_FALSE(s->CheckDescargada(c->L[1]));
    // Kept for comparison: once the download is over, the description must read as it did before.
    const QString description = step->MDesc()->toPlainText();

    // The laboratory has no such picture: the message, the cover keeps its design.
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    EXPECT_EQ(shownMessage(), "Error al descargar la plantilla");
    EXPECT_EQ(s->selectionstapa.template_, c->L[0]);
    EXPECT_FALSE(s->CheckDescargada(c->L[1]));
    // The failed choice must not stay marked on its button, since the cover still shows the first
    // design.
    EXPECT_FALSE(step->LButTemplates[1]->IsPressed());
    // The message is closed first, so that the next check on an empty message speaks of the second
    // attempt.
    WindowTestEnvironment::clickOver(main->Bok());
    ASSERT_TRUE(shownMessage().isEmpty());

    // Once it has it, the same button fetches the picture and applies the design.
    env.server().setFile(QStringLiteral("GetWeb2LocalResource.jpg"), jpegOf(Qt::darkGreen));
    // The failed attempt may have asked the server too, so the count starts from here.
    const int before = requests(QStringLiteral("GetWeb2LocalResource"));
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    EXPECT_TRUE(shownMessage().isEmpty());
    EXPECT_TRUE(s->CheckDescargada(c->L[1]));
    EXPECT_TRUE(QFileInfo::exists(folderOf("c1") + "/fondo.jpg"));
    EXPECT_EQ(s->selectionstapa.template_, c->L[1]);
    EXPECT_TRUE(step->LButTemplates[1]->IsPressed());
    EXPECT_EQ(step->MDesc()->toPlainText(), description);
    // Chosen again later, it needs no download.
    WindowTestEnvironment::clickOver(step->LButTemplates[0]);
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    EXPECT_EQ(s->selectionstapa.template_, c->L[1]);
    // The second choice adds exactly one request. Going to the other design and back adds none,
    // because the picture is on disk by then.
    EXPECT_EQ(requests(QStringLiteral("GetWeb2LocalResource")), before + 1);
}

TEST_F(CoverStep, ADesignWithAFontTheStoreLacksWarnsOfIt)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red), jpegOf(Qt::blue)}));
    TSession *s = env.session();
    // The list of the store's fonts may not exist yet. It is created when needed and gets one font
    // that the first design uses.
    if (!s->LFontsPredef)
        s->LFontsPredef.emplace();
    auto *known = new TWebFont;
    known->name = QStringLiteral("Liberation Sans");
    s->LFontsPredef->append(known);
    QList<PageSpec> pages;
    // One design per font. The first uses the known font and is the one applied on entry, so no
    // warning may appear before the click on the second.
    for (const char *font : {"Liberation Sans", "Fuente Perdida"}) {
        PageSpec p;
        p.shapes << ShapeSpec{ShapeSpec::text, 160, 80, 120, 40, 1, QString::fromLatin1(font), {}};
        pages << p;
    }
    TWebtemplate *t = designertest::makeTemplate(QStringLiteral("c1"), QStringLiteral("20240101"), pages);
    s->LTapaTemplates.fromtheme.LDobles.append(t);
    ASSERT_TRUE(enter());
    EXPECT_TRUE(env.boxes.isEmpty());
    WindowTestEnvironment::clickOver(step->LButTemplates[1]);
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].text,
              "Algunas fuentes de letra no están disponibles y la página puede no mostrarse correctamente");
    EXPECT_EQ(env.boxes[0].icon, MessageBoxIcon::Warning);
    // The message is a warning and not a refusal: the design is applied all the same.
    EXPECT_EQ(s->selectionstapa.template_, t->L[1]);
    WindowTestEnvironment::clickOver(step->LButTemplates[0]);
    // Going back to the design with the known font adds no second message.
    EXPECT_EQ(env.boxes.size(), 1);
}

// ------------------------------------------------------------------ the strip

class StripPhotos : public CoverStep
{
protected:
    // n photos in one image selection of the session.
    QStringList photos(int n)
    {
        QStringList files;
        const QByteArray bytes = jpegOf(QColor(200, 140, 60), 120, 80);
        // The numbers are padded to three digits, foto001.jpg and so on, so the order by name is
        // also the order by number. Photo 52 is foto052.jpg, which the preview test relies on.
        for (int i = 0; i < n; ++i)
            files << writeFile(photoDir.filePath(QStringLiteral("foto%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0'))), bytes);
        auto *colec = new TFileColec;
        for (const QString &f : files)
            colec->lfiles.append(std::make_shared<TFileInfo>(f));
        // The files form one selection of the session, and the strip takes its photos from there
        // when a step opens. They have to be added before enter().
        env.session()->LDirsImas.append(colec);
        return files;
    }
    // Tells photos and arrows apart by class: an item that is not a strip photo counts as an
    // arrow.
    static QStringList itemKinds(const PhotoStrip *strip)
    {
        QStringList out;
        for (TObject *item : strip->Limas)
            out << (dynamic_cast<TWindowLessImagethumb *>(item) ? QStringLiteral("photo") : QStringLiteral("arrow"));
        return out;
    }
    QTemporaryDir photoDir;
};

TEST_F(StripPhotos, BlocksArrowsBadgesAndAClampedScroll)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    photos(120);
    // The size of the blocks is set before the step opens, because the blocks are made when the
    // files arrive.
    step->strip()->setPerBlock(50);
    ASSERT_TRUE(enter());
    PhotoStrip *strip = step->strip();
    QStringList blocks;
    for (QPushButton *b : strip->LButtonsDirBlock)
        blocks << b->text();
    EXPECT_EQ(blocks, QStringList({"1-50", "51-100", "101-120"}));
    EXPECT_TRUE(strip->LImasBlock->isVisible());
    EXPECT_EQ(strip->thumbs().size(), 50);
    // The first block has an arrow after its photos, the middle one has arrows at both ends, and
    // the last has none after its photos.
    EXPECT_EQ(itemKinds(strip).last(), "arrow");

    WindowTestEnvironment::clickOver(strip->LButtonsDirBlock[1]);
    EXPECT_EQ(itemKinds(strip).first(), "arrow");
    EXPECT_EQ(itemKinds(strip).last(), "arrow");
    EXPECT_EQ(strip->thumbs().first()->TNum->text(), "51");
    EXPECT_EQ(strip->thumbs().last()->TNum->text(), "100");
    // The timers' handlers are called directly, so the test need not hold the pointer over an
    // arrow and wait. The third block has 120 − 100 = 20 photos.
    strip->TNextTimer();
    EXPECT_EQ(strip->thumbs().size(), 20);
    EXPECT_EQ(itemKinds(strip).last(), "photo");
    strip->TpriorTimer();
    EXPECT_EQ(strip->thumbs().first()->TNum->text(), "51");

    // The wheel scrolls no further than the end, nor above the top.
    const float total = stripContentHeight(int(strip->Limas.size()), strip->thumbs().first()->height());
    // The turn of the wheel is far larger than the whole content, so the offset has to stop at the
    // end of the list. The opposite turn below has to stop at 0.
    QWheelEvent down(QPointF(20, 20), strip->SBImas->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -100000),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip->SBImas, &down);
    EXPECT_FLOAT_EQ(strip->ofy, total - strip->SBImas->height());
    // The offset is a fraction while the scroll bar holds whole numbers, so the bar shows it
    // rounded to the nearest one.
    EXPECT_EQ(strip->SB->value(), int(strip->ofy + 0.5f));
    QWheelEvent up(QPointF(20, 20), strip->SBImas->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 100000),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip->SBImas, &up);
    EXPECT_EQ(strip->ofy, 0);

    // Pointing at a photo enlarges it and, a moment later, shows the preview.
    TWindowLessImagethumb *t = strip->thumbs()[1];
    strip->ThumbEnter(t);
    // The index counts the arrow at the top too: the second photo of this block is at position 2
    // among the items.
    EXPECT_EQ(strip->FCurrentThumbSelectedIndex, strip->Limas.indexOf(t));
    EXPECT_TRUE(strip->TShowIma->isActive());
    strip->TShowImaTimer();
    ASSERT_TRUE(strip->PBig->isVisible());
    // The photo is 120 × 80, and the size wanted comes from the main window as it stands, so the
    // check holds for whatever size the window has.
    const QSize want = stripPreviewSize(120, 80, main->width(), main->height());
    EXPECT_EQ(strip->ImaBig->size(), want);
    EXPECT_TRUE(strip->LImaInfo->text().startsWith("foto052.jpg\n"));
    WindowTestEnvironment::screenshot(main, QStringLiteral("preview"));
    strip->ThumbLeave(t);
    EXPECT_FALSE(strip->PBig->isVisible());
}

TEST_F(StripPhotos, OneMoreThanABlockMakesTwoAndASingleBlockHidesTheRow)
{
    // 51 photos give a second block with a single photo. Exactly 50 stay in one block, and then
    // the row of block buttons is hidden because there is nothing to choose.
    const struct
    {
        int photos;
        int blocks;
        bool row;
    } cases[] = {{51, 2, true}, {50, 1, false}, {0, 0, false}};
    for (const auto &c : cases) {
        PhotoStrip strip;
        strip.setPerBlock(50);
        strip.resize(220, 500);
        QStringList files;
        // These files do not exist. The blocks follow from the number of names alone, so no
        // picture has to be loaded.
        for (int i = 0; i < c.photos; ++i)
            files << QStringLiteral("/nada/f%1.jpg").arg(i);
        strip.setFiles(files);
        EXPECT_EQ(strip.LButtonsDirBlock.size(), c.blocks) << c.photos;
        // The strip is never shown here, so isVisible() would be false in every row. isVisibleTo()
        // tells whether the row would appear together with its strip.
        EXPECT_EQ(strip.LImasBlock->isVisibleTo(&strip), c.row) << c.photos;
        if (c.photos == 51) {
            strip.TNextTimer();
            EXPECT_EQ(strip.thumbs().size(), 1);
        }
        if (c.photos == 0) {
            EXPECT_TRUE(strip.Limas.isEmpty());
        }
    }
}

TEST_F(StripPhotos, BlockButtonsShowTheirCaptionsWholeInsideTheRow)
{
    // Up to four-digit blocks: each button as wide as its caption, every row
    // inside the strip's bar.
    for (const int photos : {120, 1180}) {
        SCOPED_TRACE(photos);
        PhotoStrip strip;
        strip.setPerBlock(50);
        strip.resize(235, 500);
        strip.show();
        QStringList files;
        for (int i = 0; i < photos; ++i)
            files << QStringLiteral("/nada/f%1.jpg").arg(i);
        strip.setFiles(files);
        // The buttons get their final places when the pending layout events run, so their geometry
        // means nothing before this.
        QCoreApplication::processEvents();
        ASSERT_GE(strip.LButtonsDirBlock.size(), 3);
        ASSERT_TRUE(strip.LImasBlock->isVisible());
        for (QPushButton *b : strip.LButtonsDirBlock)
            EXPECT_TRUE(strip.LImasBlock->rect().contains(b->geometry())) << b->text().toStdString();
        EXPECT_TRUE(strip.rect().contains(strip.LImasBlock->geometry()));
        // The check covers the whole strip, but only the faults that mention the blocks matter
        // here.
        const QStringList faults = layoutFaults(&strip);
        EXPECT_TRUE(faults.filter(QStringLiteral("Block")).isEmpty()) << faults.join('\n').toStdString();
    }
}

// A strip photo dragged with Qt's own drag loop, let go where nothing takes
// it: the loop held the pointer, so the photo never saw it leave; once the
// drag has returned the photo stands at the size of the others, and the
// pointer resting on another photo enlarges that one.
TEST_F(StripPhotos, ADraggedPhotoGoesBackOnceThePlatformsDragReturns)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    category(QStringLiteral("c1"), 1);
    photos(2);
    ASSERT_TRUE(enter());
    QList<TWindowLessImagethumb *> thumbs;
    // Waits until both photos have arrived, replacing the small picture shown before, and until
    // neither is changing size. A scale read in the middle of an animation would be useless for
    // comparison.
    ASSERT_TRUE(waitFor([&] {
        thumbs = step->strip()->thumbs();
        return thumbs.size() == 2 && thumbs[0]->getbm().width() > 10 && thumbs[1]->getbm().width() > 10 &&
               thumbs[0]->getdraggablecontrol()->isVisible() && !thumbs[0]->animating() && !thumbs[1]->animating();
    }));
    TWindowLessImagethumb *a = thumbs[0], *b = thumbs[1];
    const auto scale = [](TWindowLessImagethumb *t) { return t->getvisualcontrol()->thumbScale(); };
    // The untouched second photo gives the normal size, which the dragged one has to return to.
    const qreal resting = scale(b);
    ASSERT_EQ(scale(a), resting);

    QWidget *picture = a->getdraggablecontrol();
    ASSERT_TRUE(testsupport::pressAndLetThePlatformDrag(main, WindowTestEnvironment::centreInWindow(picture), picture));
    // The return may be animated, so both the size and the end of the animation are awaited.
    EXPECT_TRUE(waitFor([&] { return scale(a) == resting && !a->animating(); }))
        << "the dragged photo stays at " << scale(a);
    WindowTestEnvironment::screenshot(main, QStringLiteral("after-drag"));
    WindowTestEnvironment::restPointerOn(b->getdraggablecontrol());
    EXPECT_TRUE(waitFor([&] { return scale(b) > resting && !b->animating(); }))
        << "the photo under the pointer stays at " << scale(b);
    // Enlarging the second photo must not enlarge the first one again.
    EXPECT_EQ(scale(a), resting);
}

TEST_F(StripPhotos, APhotoDroppedOnTheCoverShowsOnceItArrivesAndItsWarningMarkTellsWhy)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    PageSpec design;
    design.shapes << ShapeSpec{ShapeSpec::slot, 20, 20, 120, 160, 1, {}, {}}
                  << ShapeSpec{ShapeSpec::text, 160, 80, 120, 40, 1, {}, {}}
                  << ShapeSpec{ShapeSpec::calendar, 160, 130, 120, 60, 3, {}, {}};
    TWebtemplate *designs = designertest::makeTemplate(QStringLiteral("c1"), QStringLiteral("20240101"), {design});
    // A day note far longer than its cell, beside a short one that fits.
    for (TBaseshape *shape : designs->L[0]->LShapes)
        if (auto *month = dynamic_cast<TbaseCalendar *>(shape)) {
            // Two notes on different days: the short one fits its cell, so the warning expected
            // later comes from the long one on day 18.
            month->addevent(9, QStringLiteral("Sol"), QString(), QString(), QString(), QString(), QString(), false,
                            false);
            month->addevent(18, QStringLiteral("Una nota demasiado larga para caber en una línea de su casilla"),
                            QString(), QString(), QString(), QString(), QString(), false, false);
        }
    env.session()->LTapaTemplates.fromtheme.LDobles.append(designs);
    photos(1);
    // Empty boxes show translucent, and take the drop.
    env.product(0)->VoidImaTransp = 80;
    // The photo box of 120 mm wants 1200 pixels; the strip's photo has 120.
    env.session()->genconfig->data->uploadsize = 30000;
    env.session()->genconfig->data->uploadsize2 = 300;
    ASSERT_TRUE(enter());
    // The designer's warning picture marks the objects here too.
    const QImage mark = env.designer->picture(QStringLiteral("IWarning"));
    ASSERT_FALSE(mark.isNull());
    // Both pictures are brought to the same format first, since QImage's comparison should speak
    // of the pixels and not of how they are stored.
    EXPECT_EQ(TDtpCalendar::bmwarning().convertToFormat(QImage::Format_ARGB32),
              mark.convertToFormat(QImage::Format_ARGB32));
    TDtpImage *box = nullptr;
    TDtpMemo *text = nullptr;
    TDtpCalendar *month = nullptr;
    for (TDtpShape *sh : step->doc->GetPage(0)->GetDtpShapes()) {
        // The exact class name is compared for photo and text boxes, which makes the static_cast
        // right. The calendar is found by dynamic_cast, so a class derived from it would do as
        // well.
        if (sh->ClassName() == QLatin1String("TDtpImage"))
            box = static_cast<TDtpImage *>(sh);
        else if (sh->ClassName() == QLatin1String("TDtpMemo"))
            text = static_cast<TDtpMemo *>(sh);
        else if (auto *c = dynamic_cast<TDtpCalendar *>(sh))
            month = c;
    }
    ASSERT_TRUE(box && text && month);

    // The customer drags the strip's photo onto the cover's box.
    QGraphicsScene *scene = step->LDoc()->scene();
    // The drop needs a point of the scene, so the box's own centre is converted before the drag
    // begins.
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    TWindowLessImagethumb *thumb = step->strip()->thumbs().first();
    bool dragged = false, taken = false;
    {
        // Takes the place of the platform's drag loop: once the strip starts its drag, the photo
        // is dropped on the cover right away. The flag tells a drag that never began from a drop
        // that was refused.
        StripDragScope hook([&](TWindowLessbasethumb *source, const QImage &) {
            dragged = true;
            TDragSourceMime data(source);
            taken = designertest::dropOnPageScene(scene, &data, centre);
        });
        QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
        // The wait stays inside the scope because the hook must still be set when the drag starts,
        // which may be after the mouse events have returned.
        ASSERT_TRUE(waitFor([&] { return dragged; }));
    }
    ASSERT_TRUE(taken);
    // The box knows its file at once, while the picture itself is loaded in the background.
    EXPECT_FALSE(box->filename().isEmpty());
    // The picture arrives from its worker; the step's updater shows it.
    ASSERT_TRUE(waitFor([&] { return box->mustrepaint().enabled; }));
    // The updater's handler is called directly. It draws the picture that has arrived and clears
    // the request for a repaint.
    step->TUpdaterTimer();
    EXPECT_FALSE(box->mustrepaint().enabled);
    const QImage shown = step->LDoc()->viewport()->grab().toImage();
    const QColor inBox = shown.pixelColor(step->LDoc()->mapFromScene(centre));
    // The photos are filled with 200, 140, 60. JPEG and scaling shift the colour a little, so 30
    // either way is allowed.
    EXPECT_NEAR(inBox.red(), 200, 30);
    EXPECT_NEAR(inBox.green(), 140, 30);
    EXPECT_NEAR(inBox.blue(), 60, 30);

    // A title longer than its box.
    step->ETitol()->setFocus();
    typeText(step->ETitol(), QStringLiteral("Un viaje inolvidable por las islas del Mediterráneo en verano"));
    // The text is processed after a pause in typing. Firing the timer by hand saves the wait.
    TSession::TypingTimer().Fire();
    ASSERT_TRUE(waitFor([&] { return text->HasWarning(); }));
    ASSERT_TRUE(waitFor([&] { return month->HasWarning(); }));
    WindowTestEnvironment::screenshot(main, QStringLiteral("warnings"));

    // Pointing at each object's warning mark says why it is there; leaving hides it.
    auto *hint = main->findChild<QLabel *>(QStringLiteral("THint"));
    QWidget *panel = main->findChild<QWidget *>(QStringLiteral("PHint"));
    ASSERT_TRUE(hint && panel);
    const struct
    {
        TDtpShape *shape;
        const char *hint;
    } marks[] = {
        {box, "Imagen con resolución insuficiente para su impresión en este tamaño"},
        {text, "El texto queda cortado"},
        {month, "Algún texto queda cortado"},
    };
    for (const auto &m : marks) {
        ASSERT_TRUE(m.shape->HasWarning()) << m.hint;
        TBaseFMXDtp *c = m.shape->control();
        // Moves the pointer inside the object. When that starts the delay before a hint, its
        // handler is called at once, so the test need not wait for it.
        const auto hover = [&](qreal x, qreal y) {
            c->MouseMove(Qt::NoButton, Qt::NoModifier, float(x), float(y));
            if (main->TimerHint->isActive())
                main->TimerHintTimer();
        };
        c->DoMouseEnter();
        // The mark is at the middle of the object's lower edge, and the centre of the object is
        // already outside it. The two positions show the hint and hide it again.
        hover(c->Width() / 2, c->Height());
        EXPECT_TRUE(c->WarningHot()) << m.hint;
        EXPECT_TRUE(panel->isVisible()) << m.hint;
        EXPECT_EQ(hint->text(), m.hint);
        hover(c->Width() / 2, c->Height() / 2);
        EXPECT_FALSE(panel->isVisible()) << m.hint;
        // The leave is paired with the enter above, so no hover state is carried over to the next
        // object.
        c->DoMouseLeave();
    }
}

// The real summary step before the cover: a photo the customer turns there
// stays turned in the strip and on the cover.
class SummaryThenCover : public StripPhotos
{
protected:
    // Registers the real summary under the name the base class gave to the neutral step, which
    // moves to TWNDAuto3, the step before the summary. The product and the designs are chosen so
    // that an automatic book can be made from the test's photos.
    SummaryThenCover()
    {
        summary = designertest::registerWindow<TWNDAutomatic>(QStringLiteral("TWNDAutomatic"),
                                                              main->resourceFolder());
        setProgramWindow(QStringLiteral("TWNDAuto3"), away);
        TWebproduct *p = env.product(0);
        // The book may have 20, 24 or 28 pages. With 48 photos at two per page it comes to 24,
        // which lies inside that range.
        p->minpag = 20;
        p->maxpag = 28;
        p->incpag = 4;
        p->IMAS_PER_PAGE_OPTIMUS = 2;
        p->FirstLastSimple = 0;
        PageSpec four{600, 300, {}, QStringLiteral("D4")};
        // Four boxes in a row at x = 10, 150, 290 and 430, each 120 wide. The last ends at 550,
        // inside the page's width of 600.
        for (int i = 0; i < 4; ++i)
            four.shapes << ShapeSpec{ShapeSpec::slot, float(10 + 140 * i), 10, 120, 80};
        spreads.reset(designertest::makeTemplate("D", "1", {four}));
        // The session gets a plain pointer, while spreads stays the owner of the template.
        env.session()->selectionscos.template_dobles = {spreads.get()};
        env.session()->selectionscos.template_simples.clear();
    }
    // Runs before spreads and the base class's environment are destroyed, which is the last moment
    // when the session and the template both exist.
    ~SummaryThenCover() override
    {
        TSession *s = env.session();
        if (s->LAutoPagesInfo.LTemplates) {
            // The entries are cleared before the list that holds them is dropped.
            ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
            s->LAutoPagesInfo.LTemplates.reset();
        }
        FreeAutoPhotoEntries(s->LAutoPagesInfo.Lused);
        // The template is about to be deleted with spreads, so the session must stop pointing at
        // it first.
        s->selectionscos.template_dobles.clear();
    }
    TWNDAutomatic *summary = nullptr;
    std::unique_ptr<TWebtemplate> spreads;
};

TEST_F(SummaryThenCover, APhotoTurnedInTheSummaryIsTurnedInTheStripAndOnTheCover)
{
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red)}));
    // Designs without a text box, so the test is about the photo box alone.
    category(QStringLiteral("c1"), 1, false);
    // Empty boxes show translucent, and take the drop.
    env.product(0)->VoidImaTransp = 80;
    const QStringList files = photos(48);
    ChangeStep(main->currentform, summary);
    QCoreApplication::processEvents();
    ASSERT_EQ(main->currentform, summary);
    ASSERT_EQ(summary->option, 3);

    // The customer turns the second photo a quarter to the right.
    TWindowLessImagethumb *turned = summary->frm->thumbOf(files[1]);
    ASSERT_TRUE(turned && turned->CRotateR);
    QTest::mouseClick(turned->CRotateR, Qt::LeftButton, {}, QPoint(2, 2));
    // The turn is kept with the photo's entry in the summary and not only in its thumbnail. The
    // cover's strip has to show the same angle later.
    ASSERT_EQ(summary->frm->FindIma(files[1])->angle, 90);
    ASSERT_TRUE(main->BNext()->Enabled());
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_EQ(main->currentform, step);

    // The strip shows it turned, the others as they are.
    const QList<TWindowLessImagethumb *> strip = step->strip()->thumbs();
    ASSERT_GE(strip.size(), 2);
    // The photo next to it must stay upright, which shows that the angle follows the file and is
    // not applied to the whole strip.
    EXPECT_EQ(strip[0]->angle(), 0);
    EXPECT_EQ(strip[1]->angle(), 90);

    // Dropped on the cover's box, it keeps the turn.
    TDtpImage *box = nullptr;
    for (TDtpShape *sh : step->doc->GetPage(0)->GetDtpShapes())
        if (sh->ClassName() == QLatin1String("TDtpImage"))
            box = static_cast<TDtpImage *>(sh);
    ASSERT_TRUE(box);
    QGraphicsScene *scene = step->LDoc()->scene();
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    bool dragged = false, taken = false;
    {
        StripDragScope hook([&](TWindowLessbasethumb *source, const QImage &) {
            dragged = true;
            TDragSourceMime data(source);
            taken = designertest::dropOnPageScene(scene, &data, centre);
        });
        QTest::mousePress(strip[1]->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(strip[1]->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(waitFor([&] { return dragged; }));
    }
    ASSERT_TRUE(taken);
    bool anyLog = false;
    // If the drop leaves no file in the box, the end of the session's log is printed to help find
    // out why.
    EXPECT_FALSE(box->filename().isEmpty()) << env.session()->GetLog(anyLog).right(1500).toStdString();
    // The box gets the angle together with the file, so the customer need not turn the photo a
    // second time.
    EXPECT_EQ(box->crop().angle, 90);
}

// ------------------------------------------------------------------ theme variables

class ThemeVariables : public StripPhotos
{
protected:
    // Adds a constant to the theme. The editors are made when the step opens, so this has to come
    // before enterVariables().
    TWebConstant *constant(const QString &key, TWC_Type kind, int maxchars = 0, const QString &value = QString())
    {
        auto *c = new TWebConstant(key, value, QStringLiteral("Dato ") + key, maxchars, kind);
        env.theme()->LConstants.append(c);
        return c;
    }
    bool enterVariables()
    {
        // Prior goes back to whatever window stands here, so it is set before the step opens.
        vars->returnwnd = away;
        ChangeStep(main->currentform, vars);
        QCoreApplication::processEvents();
        return main->currentform == vars;
    }
    // Fixed constants get no editor, so the index counts only the ones the customer fills in.
    QWidget *editor(int i) const { return vars->LButVars.at(i); }
    bool nextEnabled() const { return main->BNext()->Enabled(); }
};

TEST_F(ThemeVariables, TextsAreCutToTheirLimitAndNextWaitsForEveryValue)
{
    TWebConstant *name = constant(QStringLiteral("#NOMBRE#"), wc_text, 10);
    TWebConstant *memo = constant(QStringLiteral("#DEDICATORIA#"), wc_memo);
    constant(QStringLiteral("#FIJO#"), wc_fixed, 0, QStringLiteral("fijo"));
    ASSERT_TRUE(enterVariables());
    // Three constants give two editors, because the fixed one is not offered for editing.
    ASSERT_EQ(vars->LButVars.size(), 2);
    // The editors are stacked without a gap: the second begins where the first ends.
    EXPECT_EQ(editor(1)->y(), editor(0)->height());
    // None of these constants is a photo, so the strip has nothing to be dragged to and stays
    // hidden.
    EXPECT_FALSE(vars->LayImas()->isVisible());
    EXPECT_FALSE(nextEnabled());

    auto *edit = WindowTestEnvironment::find<QLineEdit>(editor(0), QStringLiteral("EValue"));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Alejandrina!"));
    // Twelve characters are typed against a limit of ten, and the last two are refused.
    EXPECT_EQ(edit->text(), "Alejandrin");
    EXPECT_EQ(name->value, "Alejandrin");
    // The name is filled in but the dedication is still empty, and Next waits for all values.
    EXPECT_FALSE(nextEnabled());
    auto *m = WindowTestEnvironment::find<QPlainTextEdit>(editor(1), QStringLiteral("MValue"));
    m->setFocus();
    const QString longText = QString(300, QLatin1Char('a'));
    QTest::keyClicks(m, longText);
    // The dedication was made with maxchars 0, which means no limit: all 300 characters arrive.
    EXPECT_EQ(memo->value, longText);
    EXPECT_TRUE(nextEnabled());
    WindowTestEnvironment::screenshot(main, QStringLiteral("variables"));

    // Prior empties what was typed and goes back to the step that opened this one.
    WindowTestEnvironment::clickOver(main->BPrior());
    EXPECT_EQ(main->currentform, away);
    EXPECT_TRUE(name->value.isEmpty());
    EXPECT_TRUE(memo->value.isEmpty());
    // The value of a fixed constant comes from the theme and not from the customer, so Prior
    // leaves it alone.
    EXPECT_EQ(env.theme()->LConstants[2]->value, "fijo");
    EXPECT_TRUE(vars->LButVars.isEmpty());
}

TEST_F(ThemeVariables, APhotoDroppedIsCopiedIntoTheProjectAndAnotherReplacesIt)
{
    const QStringList files = photos(2);
    // photos() gives all files the same content. The second gets another picture, so the copies in
    // the project can be told apart.
    writeFile(files[1], jpegOf(QColor(20, 160, 90), 60, 90));
    TWebConstant *photo = constant(QStringLiteral("#FOTO#"), wc_ima, 0, QStringLiteral("../escape.jpg"));
    // The name without its "../" lies in the project's image folder.
    writeFile(env.session()->GetDirImas() + "escape.jpg", jpegOf(Qt::red));
    ASSERT_TRUE(enterVariables());
    // A value that is no bare name, or whose file is gone, starts empty.
    EXPECT_TRUE(photo->value.isEmpty());
    EXPECT_TRUE(vars->LayImas()->isVisible());
    auto *target = WindowTestEnvironment::find<VariableDropLabel>(editor(0), QStringLiteral("DropTarget1"));
    auto *picture = WindowTestEnvironment::find<VariableDropLabel>(editor(0), QStringLiteral("IIma"));
    EXPECT_TRUE(target->isVisible());
    EXPECT_FALSE(picture->isVisible());

    // Other drags are ignored.
    TWindowLessbasethumb page;
    EXPECT_FALSE(dropOn(target, &page));
    EXPECT_TRUE(photo->value.isEmpty());

    PhotoStrip *strip = vars->strip();
    ASSERT_EQ(strip->thumbs().size(), 2);
    ASSERT_TRUE(dropOn(target, strip->thumbs()[0]));
    const QString folder = env.session()->GetDirImas();
    // A bare name of a copy in the project's image folder.
    EXPECT_EQ(QFileInfo(photo->value).fileName(), photo->value);
    EXPECT_EQ(testsupport::readFile(folder + photo->value), testsupport::readFile(files[0]));
    // Once there is a photo, the label with the picture takes the place of the drop target, so the
    // next photo is dropped on the picture.
    EXPECT_FALSE(target->isVisible());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(nextEnabled());

    ASSERT_TRUE(dropOn(picture, strip->thumbs()[1]));
    const QString second = photo->value;
    EXPECT_EQ(testsupport::readFile(folder + second), testsupport::readFile(files[1]));

    // A photo that cannot be read keeps the value and says so.
    ASSERT_TRUE(QFile::remove(files[0]));
    // The drag is accepted, as the photo is one of the strip's. The failure comes with the
    // copying, after which the old value has to stand.
    ASSERT_TRUE(dropOn(picture, strip->thumbs()[0]));
    EXPECT_EQ(photo->value, second);
    EXPECT_EQ(shownMessage(), "Error al leer la imagen");

    // Back later: the kept copy shows; once deleted, the drop target again.
    ChangeStep(vars, away);
    ASSERT_TRUE(enterVariables());
    EXPECT_EQ(photo->value, second);
    EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(editor(0), QStringLiteral("IIma"))->isVisible());
    ChangeStep(vars, away);
    ASSERT_TRUE(QFile::remove(folder + second));
    ASSERT_TRUE(enterVariables());
    // The step looks for the file each time it opens. With the copy gone, the value is emptied and
    // Next waits for a photo again.
    EXPECT_TRUE(photo->value.isEmpty());
    EXPECT_FALSE(nextEnabled());
}

TEST_F(ThemeVariables, NextLeadsToTheCoverOrStraightToTheDesigner)
{
    // The cover step is passed over only when the project is not automatic and there is a single
    // design, as there is nothing to choose then.
    const struct
    {
        bool automatic;
        int designs;
        const char *to;
    } cases[] = {{true, 1, "TWNDAuto"}, {false, 1, "TWNDMaquetador"}, {false, 2, "TWNDAuto"}};
    for (const auto &c : cases) {
        TSession *s = env.session();
        s->currentproj->fromautomatic = c.automatic;
        // Removes the category of the previous row, or its designs would count in this one too.
        TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
        env.server().setFile(QStringLiteral("LoadThumbs.zip"), packOf({jpegOf(Qt::red), jpegOf(Qt::blue)}));
        category(QStringLiteral("n") + QString::number(c.designs), c.designs);
        step->ETitol()->setText(QStringLiteral("x"));
        ASSERT_TRUE(enterVariables());
        // The designer opens a whole project; here only where Next leads is asked.
        auto *designer = new NeutralStep;
        setProgramWindow(QStringLiteral("DesignerStandIn") + QString::number(c.designs) + QString::number(c.automatic),
                         designer);
        setProgramWindow(QStringLiteral("TWNDMaquetador"), designer);
        const QString name = QString::fromLatin1(c.to);
        vars->VariablesNext();
        // The result is noted before the test leaves the window and gives the name TWNDMaquetador
        // back to the real designer. After that the question could no longer be answered.
        const bool reached = main->currentform == programWindow(name);
        ChangeStep(main->currentform, away);
        setProgramWindow(QStringLiteral("TWNDMaquetador"), env.designer);
        EXPECT_TRUE(reached) << c.automatic << " " << c.designs << " -> " << c.to;
    }
}

} // namespace
