// The image selection step over photo folders made by the test: the page
// list and its recommendation, adding whole folders and picked photos, the
// distinct count and the layout modes, entering and leaving with the photo
// source browser laid into the step, Next and Back, removing selections and
// the retain question, and that the customer's photos are only ever read.
#include "wizardtest.h"

#include "exceptions.h"
#include "thumbwidgets.h"
#include "ufilecolec.h"
#include "uprojdata.h"
#include "uwebtheme.h"
#include "uwndauto3.h"
#include "uwndfilecolecprops.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <map>

namespace {

using namespace wizardtest;

// A price box that cannot price.
class FailingPriceBox : public QWidget, public PriceWindow
{
public:
    // The exception text comes back in the log behind the calculating method's name, as
    // "CalcPreu:no tariff", which is what the price test looks for.
    float CalcPreu(int, const QStringList *, bool) override { throw Exception(QStringLiteral("no tariff")); }
};

// Every test starts with a book chosen and the step not yet entered. The helpers drive the step
// mostly through clicks, and the tests then read its widgets, its LDirsSelected and the session. A
// usual order is folder() to write photos, enter(), list() to show them in the browser and add()
// to turn the listing into a selection.
class ImageSelection : public ::testing::Test
{
protected:
    ImageSelection() { env.chooseBook(50); }
    ~ImageSelection() override
    {
        // The destructor body runs before the members are destroyed, so env can still switch forms
        // here. A test that ends inside the step leaves it in the regular way before the
        // environment goes down.
        if (env.main->currentform == step())
            env.show(env.start);
    }

    void pages(int min, int max, int inc, int firstLast, float perPage)
    {
        env.bookPages(min, max, inc, firstLast, perPage);
    }
    // The cast gives null if env.images is of another type. The helpers below use the result
    // without testing it, and enter() is the usual first use.
    TWNDAuto3 *step() const { return qobject_cast<TWNDAuto3 *>(env.images); }
    // ASSERT_TRUE in a helper returns only from the helper. The failure is recorded, but the
    // calling test goes on with its next line.
    void enter() { ASSERT_TRUE(env.show(step())); }

    // A folder of count photos named 001.jpg …, below the customer's pictures.
    QString folder(const QString &name, int count, quint32 seed = 1)
    {
        // The path ends in a slash, and callers rely on it: they append file names directly, and
        // the browser's SelectedDir() is compared with paths of this form.
        const QString dir = env.photos.path() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(dir);
        // One picture is made per call and written under every name, so the photos of a folder
        // differ only by name. Another seed is passed where folders should hold different
        // pictures.
        const QByteArray bytes = noiseJpeg(seed);
        for (int i = 1; i <= count; ++i) {
            // The number is padded to three digits, so 1 gives 001.jpg and 120 gives 120.jpg.
            // Sorting by name is then the same as sorting by number, which the test of the block
            // buttons needs.
            QFile f(dir + QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            // This is EXPECT and not ASSERT because the function returns a value, and the ASSERT
            // macros can only be used where a plain return is allowed.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        return dir;
    }
    // The browser lists the folder as when the customer picks it in the tree.
    void list(const QString &name)
    {
        // The path is put together just as in folder(), closing slash included, so name must be
        // one that was created below the photos folder before.
        step()->w->ShowFolderTree(env.photos.path() + QLatin1Char('/') + name + QLatin1Char('/'), name);
    }
    // Adds whatever the browser lists at this moment. With all photos ticked the tests get a
    // selection of type fct_all, with some unticked one of type fct_selec.
    void add() { WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BAdd"))); }
    // Unticks (or ticks) the listed photo i through its thumbnail.
    void toggleListed(int i)
    {
        // The index counts from 0 in the browser's LFiles while the file names count from 1, so i
        // = 2 is 003.jpg. The thumbnail is looked up by file name and must exist for the click to
        // be possible.
        TWindowLessImagethumb *t = step()->w->thumbOf(step()->w->LFiles.at(i)->filename);
        ASSERT_TRUE(t);
        QWidget *box = t->getdraggablecontrol();
        // The click flips the tick and does not set it, so the result depends on the state before.
        // Calling this twice with the same i puts the tick back.
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    }
    QString shownMessage()
    {
        // Reading a message also dismisses it. A second call gives an empty string unless a new
        // message has come up in between, so each check sees only what its own step caused.
        if (!env.main->PMessage()->isVisible())
            return QString();
        const QString text = env.main->LMessage()->text();
        env.main->hidemessage();
        return text;
    }
    // The hint on its way or shown; empty when there is none.
    QString hint()
    {
        auto *label = env.main->findChild<QLabel *>(QStringLiteral("THint"));
        if (!label || (!env.main->TimerHint->isActive() && !label->isVisible()))
            return QString();
        // The timer's handler is called directly instead of waiting for the delay, so a pending
        // hint is shown at once and its text can be read.
        env.main->TimerHintTimer();
        return label->text();
    }
    void showSelection(int i) { WindowTestEnvironment::clickOver(step()->LButSelections.at(i)); }
    // Every selection removed as the customer removes them.
    void removeAll()
    {
        // Index 0 is used each time because the list shrinks with every removal. The loop ends
        // only if each click on Bdelete takes one selection away, and with no selections it does
        // nothing.
        while (!step()->LDirsSelected.isEmpty()) {
            showSelection(0);
            WindowTestEnvironment::clickOver(step()->button(QStringLiteral("Bdelete")));
        }
    }
    QStringList items() const
    {
        QStringList l;
        for (int i = 0; i < step()->CBPages()->count(); ++i)
            l << step()->CBPages()->itemText(i);
        return l;
    }
    // The text is converted to std::string so that it compares by content with the plain literals
    // in the tests and is printed readably when a check fails.
    std::string text(const char *name) const { return step()->label(QString::fromLatin1(name))->text().toStdString(); }
    bool on(const char *name) const { return step()->button(QString::fromLatin1(name))->Enabled(); }

    // Members are built in the order of declaration, so the environment stands before the session
    // instance is fetched in the next line. Keep env first.
    WizardEnvironment env;
    TSession *s = TSession::instance();
};

// Each case adds one folder and compares four numbers that are easy to mix up: the listed page
// count, the stored count, the recommendation and the photo space. The recommendation is photos
// divided by photos per page, kept within the product's range, so 60 photos at 0.5 per page ask
// for 120 pages and are held to the maximum.
TEST_F(ImageSelection, ThePageListOffersTheProductsCountsAndChoosesTheRecommendedOne)
{
    const struct
    {
        const char *label;
        // The list runs from min to max in steps of inc: 22 to 102 by 4 gives (102 - 22) / 4 + 1 =
        // 21 entries. A step of 0 lists the minimum alone. From 20 to 98 by 4 the last entry is
        // 96, because 100 would be past the maximum.
        int min, max, inc, firstLast;
        float perPage;
        int photos;
        QStringList listed; // first, last and count
        // The entry shown to the customer includes the firstLast pages. In the first case 40
        // recommended pages plus 2 select "42".
        const char *selected;
        // The count kept in the session leaves out the firstLast pages, so a selected "42" with
        // firstLast 2 is stored as 40 and a selected "98" as 96.
        int stored;
        const char *recommended; // the number in Lrec
        // The space is the stored count times the photos per page: 20 * 2.5 = 50 in the second
        // case and 96 * 0.5 = 48 in the last two.
        const char *space;       // the number in LDesc
        // In the last case the recommendation is 98 stored pages, shown as 100. The list stops at
        // 98, so 100 is logged as not found and the entry 98 is taken instead, with 96 stored.
        const char *offGrid;     // the shown count not listed, or null
    } cases[] = {
        {"single first and last pages", 22, 102, 4, 2, 1.0f, 40, {"22", "102", "21"}, "42", 40, "40", "40", nullptr},
        {"no step", 20, 100, 0, 0, 2.5f, 3, {"20", "20", "1"}, "20", 20, "20", "50", nullptr},
        // Mended: the largest listed count below a recommendation off the grid.
        {"a maximum off the step grid", 20, 98, 4, 0, 0.5f, 60, {"20", "96", "20"}, "96", 96, "98", "48", "98"},
        {"the same off the grid with single first and last pages", 22, 100, 4, 2, 0.5f, 60, {"22", "98", "20"},
         "98", 96, "98", "48", "100"},
    };
    // The folder names carry the photo count, because the loop builds the name to list from the
    // photos field of each case.
    folder(QStringLiteral("N3"), 3);
    folder(QStringLiteral("N40"), 40, 2);
    folder(QStringLiteral("N60"), 60, 3);
    enter();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case must start without selections, or the photos of the case before would be
        // counted into its recommendation. The range is set before the add, and the checks read
        // what stands after it.
        removeAll();
        pages(c.min, c.max, c.inc, c.firstLast, c.perPage);
        list(QStringLiteral("N%1").arg(c.photos));
        add();
        ASSERT_EQ(step()->LDirsSelected.size(), 1);
        const QStringList l = items();
        ASSERT_FALSE(l.isEmpty());
        EXPECT_EQ(l.first(), c.listed[0]);
        EXPECT_EQ(l.last(), c.listed[1]);
        EXPECT_EQ(QString::number(l.size()), c.listed[2]);
        EXPECT_EQ(step()->CBPages()->currentText(), c.selected);
        EXPECT_EQ(s->initialnumpages, c.stored);
        EXPECT_EQ(text("Lrec"), std::string("(con el nº de imágenes seleccionadas, te recomandamos ") + c.recommended +
                                    " páginas)");
        EXPECT_EQ(text("LDesc"), std::string("Espacio para unas ") + c.space + " imágenes.");
        // rfind with position 0 is a test for the beginning of the string. The amount itself is
        // left open, so a change of the test tariff does not matter here.
        EXPECT_EQ(text("Lpreu").rfind("Precio: ", 0), 0u) << text("Lpreu");
        // The price text is filled in even though its label is hidden, so the text alone does not
        // tell what the customer sees.
        EXPECT_TRUE(step()->label(QStringLiteral("Lpreu"))->isHidden());
        if (c.offGrid)
            EXPECT_TRUE(env.log().contains(QStringLiteral("CBPages.itemindex<0:") + c.offGrid));
        EXPECT_TRUE(shownMessage().isEmpty());
    }
    // The customer's own choice, stored as an internal count.
    removeAll();
    pages(22, 102, 4, 2, 1.0f);
    list(QStringLiteral("N40"));
    add();
    // Changing the index stands for the customer's choice in the box. The entry 26 includes the 2
    // first and last pages, so 24 is stored and, at one photo per page, the space is 24 photos.
    step()->CBPages()->setCurrentIndex(step()->CBPages()->findText(QStringLiteral("26")));
    EXPECT_EQ(s->initialnumpages, 24);
    EXPECT_EQ(text("LDesc"), "Espacio para unas 24 imágenes.");
}

TEST_F(ImageSelection, AddingWholeFoldersAndPickedPhotos)
{
    folder(QStringLiteral("Trip"), 5);
    QDir().mkpath(env.photos.path() + QStringLiteral("/Empty"));
    enter();
    // Nothing to add: an empty listing, then a listing with nothing ticked.
    list(QStringLiteral("Empty"));
    add();
    EXPECT_EQ(shownMessage(), "No hay imágenes seleccionadas para añadir");
    list(QStringLiteral("Trip"));
    ASSERT_EQ(step()->w->LFiles.size(), 5);
    // With the photos listed but none ticked, the add has to give the same message as with an
    // empty folder.
    ASSERT_TRUE(wizardtest::clickBrowserTool(step()->w, QStringLiteral("BUnselectAll")));
    add();
    EXPECT_EQ(shownMessage(), "No hay imágenes seleccionadas para añadir");
    EXPECT_TRUE(step()->LDirsSelected.isEmpty());
    EXPECT_FALSE(env.main->BNext()->Enabled());

    // The whole folder, without a photo that failed to load.
    ASSERT_TRUE(wizardtest::clickBrowserTool(step()->w, QStringLiteral("BSelecAll")));
    // Entry 1 is 002.jpg. Its error flag is set by hand to stand for a photo that could not be
    // loaded, so the whole-folder add takes 4 of the 5 photos.
    step()->w->LFiles[1]->error = true;
    add();
    EXPECT_TRUE(shownMessage().isEmpty());
    ASSERT_EQ(step()->LDirsSelected.size(), 1);
    TFileColec *whole = step()->LDirsSelected[0];
    EXPECT_EQ(whole->tipus, fct_all);
    EXPECT_EQ(whole->name, "Trip");
    EXPECT_EQ(step()->LButSelections[0]->text(), "Trip");
    // The selection keeps the folder exactly as the browser names it. A repeated add of the whole
    // folder is recognised by this path.
    EXPECT_EQ(whole->dir, step()->w->SelectedDir());
    EXPECT_EQ(whole->lfiles.size(), 4);
    for (const auto &f : whole->lfiles) {
        EXPECT_TRUE(f->selected);
        EXPECT_FALSE(f->filename.endsWith("002.jpg"));
    }
    EXPECT_EQ(hint(), "Se han añadido las imágenes a la selección");
    EXPECT_EQ(text("LNumImas"), "Tienes 4 imágenes disponibles");
    EXPECT_TRUE(env.main->BNext()->Enabled());

    // The same whole folder again adds nothing.
    add();
    EXPECT_EQ(shownMessage(), "No se ha añadido ninguna imagen nueva");
    EXPECT_EQ(step()->LDirsSelected.size(), 1);

    // Picked photos keep one that failed to load; the same pick adds nothing.
    toggleListed(0);
    // Unticking entries 0 and 4 drops 001 and 005, so the add now makes a pick of 002, 003 and 004
    // and no longer a whole folder.
    toggleListed(4);
    // The tick is set on the entry itself, so the photo marked as failed is sure to be part of the
    // pick whatever its thumbnail shows.
    step()->w->LFiles[1]->selected = true;
    add();
    ASSERT_EQ(step()->LDirsSelected.size(), 2);
    TFileColec *picked = step()->LDirsSelected[1];
    EXPECT_EQ(picked->tipus, fct_selec);
    EXPECT_EQ(picked->lfiles.size(), 3);
    EXPECT_TRUE(picked->lfiles[0]->filename.endsWith("002.jpg"));
    EXPECT_EQ(picked->name, "Selección  de \"Trip");
    EXPECT_EQ(step()->LButSelections[1]->text(), picked->name);
    // The count is of distinct files. The whole folder holds 001, 003, 004 and 005, the pick holds
    // 002, 003 and 004, and together that is 5 photos, not 4 + 3.
    EXPECT_EQ(text("LNumImas"), "Tienes 5 imágenes disponibles") << "002 counts through the pick";
    add();
    // A repeated pick is dropped without a word, unlike the repeated whole folder above, which
    // brings up a message. The unchanged size of LDirsSelected is the only sign of it.
    EXPECT_TRUE(shownMessage().isEmpty());
    EXPECT_EQ(step()->LDirsSelected.size(), 2);
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("browser view"));
}

// The rule is tested directly on selectionExists, without any window. A whole folder exists if a
// selection of type fct_all has the same path. For picks the newest one of the same folder comes
// first: the same set means yes, another number of photos ends the search with no, and an equal
// number with other photos passes the question on to an older pick.
TEST(ImageSelectionExists, AnEarlierSelectionCountsOnlyWhenTheNewerOnesDoNotDecide)
{
    // The helper returns a raw pointer that the test has to delete. The paths name no folder that
    // the test makes; they only serve to be compared.
    const auto colec = [](const QString &dir, TFileColecTipus tipus, const QStringList &names) {
        auto *fc = new TFileColec;
        fc->dir = dir;
        fc->tipus = tipus;
        for (const QString &n : names)
            fc->lfiles.append(std::make_shared<TFileInfo>(dir + n));
        return fc;
    };
    const QString a = QStringLiteral("/p/A/"), b = QStringLiteral("/p/B/");
    const struct
    {
        const char *label;
        // The order matters. With picks {1,2} and then {3,4} the older one is still found, while
        // with {1,2} and then {1} the newer one already decides and the answer is no.
        QList<TFileColec *> selections; // oldest first
        QString dir;
        // The order of the ticked names has no meaning: {"2", "1"} counts as the same pick as
        // {"1", "2"}.
        QStringList ticked;
        SelectionMode mode;
        bool exists;
    } cases[] = {
        {"the whole folder again", {colec(a, fct_all, {"1", "2"})}, a, {"1", "2"}, SelectionMode::wholeFolder, true},
        {"another folder whole", {colec(a, fct_all, {"1"})}, b, {"1"}, SelectionMode::wholeFolder, false},
        {"a pick is no whole folder", {colec(a, fct_selec, {"1"})}, a, {"1"}, SelectionMode::wholeFolder, false},
        {"the same pick", {colec(a, fct_selec, {"1", "2"})}, a, {"2", "1"}, SelectionMode::pickedPhotos, true},
        {"as many photos, another set", {colec(a, fct_selec, {"1", "2"})}, a, {"1", "3"},
         SelectionMode::pickedPhotos, false},
        {"an older identical pick behind one of another set",
         {colec(a, fct_selec, {"1", "2"}), colec(a, fct_selec, {"3", "4"})}, a, {"1", "2"},
         SelectionMode::pickedPhotos, true},
        {"an older identical pick behind one of another count",
         {colec(a, fct_selec, {"1", "2"}), colec(a, fct_selec, {"1"})}, a, {"1", "2"}, SelectionMode::pickedPhotos,
         false},
        {"a whole folder is no pick", {colec(a, fct_all, {"1", "2"})}, a, {"1", "2"}, SelectionMode::pickedPhotos,
         false},
        {"picks of other folders are passed", {colec(a, fct_selec, {"1"}), colec(b, fct_selec, {"1", "2"})}, a, {"1"},
         SelectionMode::pickedPhotos, true},
    };
    for (const auto &c : cases) {
        QStringList ticked;
        for (const QString &n : c.ticked)
            ticked << c.dir + n;
        // The ticked names are given as full paths, because the file entries of the selections
        // were made with their folder in front too.
        EXPECT_EQ(selectionExists(c.selections, c.dir, ticked, c.mode), c.exists) << c.label;
        // Each case owns its selections, so they can go as soon as it is checked. The pointers
        // left in the table are not used again.
        qDeleteAll(c.selections);
    }
}

TEST_F(ImageSelection, ALongCaptionIsShownAsAHint)
{
    // The name has to be too long for a selection button, while "Sea" has to fit. The two ASSERT
    // lines on TextIsTrimmed below confirm both before any hint is tested.
    const QString longName = QStringLiteral("Vacaciones de verano en la costa con toda la familia y los amigos");
    folder(longName, 1);
    folder(QStringLiteral("Sea"), 1, 2);
    enter();
    list(longName);
    add();
    list(QStringLiteral("Sea"));
    add();
    ASSERT_EQ(step()->LButSelections.size(), 2);
    TBitmapSpeedButton *cut = step()->LButSelections[0];
    TBitmapSpeedButton *whole = step()->LButSelections[1];
    ASSERT_TRUE(cut->TextIsTrimmed());
    ASSERT_FALSE(whole->TextIsTrimmed());
    // Adding a selection brings up a hint of its own. It is cleared first, or the check of the
    // untrimmed button would read that one.
    env.main->hidehint();
    whole->OnMouseEnter(whole);
    EXPECT_TRUE(hint().isEmpty());
    cut->OnMouseEnter(cut);
    EXPECT_EQ(hint(), longName);
    // Leaving the button must end both a shown and a pending hint, since hint() reports either of
    // them.
    cut->OnMouseLeave(cut);
    EXPECT_TRUE(hint().isEmpty());
}

// The whole folder and a pick from it overlap here, so a count of entries and a count of distinct
// photos give different results: 3 + 2 = 5 entries, but 3 photos.
TEST_F(ImageSelection, APhotoInTwoSelectionsCountsOnceAndTheModesFollowTheCount)
{
    folder(QStringLiteral("Shared"), 3);
    enter();
    list(QStringLiteral("Shared"));
    add();
    toggleListed(2);
    add();
    ASSERT_EQ(step()->LDirsSelected.size(), 2);
    EXPECT_EQ(text("LNumImas"), "Tienes 3 imágenes disponibles");
    // The optimum page count must also be worked out from the 3 distinct photos and not from the 5
    // entries.
    EXPECT_EQ(step()->fpaginesoptimes, s->CalcPaginesOptimes(3));

    TWebTheme *theme = s->theme;
    const struct
    {
        const char *label;
        bool linear;
        // Automatic is possible for a linear theme, or when the distinct count reaches this
        // minimum. The last case uses 4 because it lies between 3 photos and 5 entries, so
        // counting a photo twice would wrongly switch automatic on.
        int minpag;
        bool autoOn, manualOn, automatic;
    } cases[] = {
        {"a linear theme", true, 20, true, true, true},
        {"fewer photos than the minimum", false, 20, false, true, false},
        {"as many photos as the minimum", false, 3, true, true, true},
        {"more than the minimum once counted twice", false, 4, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        theme->lineal = c.linear;
        s->prod->minpag = c.minpag;
        // The theme and the product were changed directly in the session, which the step does not
        // notice by itself, so it is told to work out its state again.
        step()->SetInfo();
        EXPECT_EQ(on("BAuto"), c.autoOn);
        EXPECT_EQ(on("BManual"), c.manualOn);
        EXPECT_EQ(s->currentproj->automaticenabled, c.automatic);
        EXPECT_TRUE(env.main->BNext()->Enabled());
    }
    theme->lineal = false;

    // No ticked photo left: both modes off, the flag kept (true while a
    // photo was left), Next off.
    s->prod->minpag = 1;
    for (int i = 0; i < 2; ++i) {
        showSelection(i);
        for (TWindowLessImagethumb *t : step()->wndfilecolecprops->thumbs())
            if (step()->wndfilecolecprops->fileOf(t)->selected)
                QTest::mouseClick(t->getdraggablecontrol(), Qt::LeftButton, {},
                                  t->getdraggablecontrol()->rect().center());
    }
    EXPECT_EQ(text("LNumImas"), "Tienes 0 imágenes disponibles");
    EXPECT_FALSE(on("BAuto"));
    EXPECT_FALSE(on("BManual"));
    EXPECT_TRUE(s->currentproj->automaticenabled);
    EXPECT_FALSE(env.main->BNext()->Enabled());
    // Entering with them still enables Next.
    env.show(env.start);
    enter();
    EXPECT_TRUE(env.main->BNext()->Enabled());
}

TEST_F(ImageSelection, APriceThatCannotBeHadDisablesManualUntilTheCountIsTakenAgain)
{
    folder(QStringLiteral("Trip"), 4);
    enter();
    list(QStringLiteral("Trip"));
    add();
    ASSERT_TRUE(on("BManual"));
    // The failing box is a local object. The registry must point to it only for the change of
    // index, which is why the environment's own price box is put back right after it.
    FailingPriceBox failing;
    setProgramWindow(QStringLiteral("TWNDprice"), &failing);
    // The box reports a change only when the index really differs, so index 3 must not be the
    // entry that is already selected.
    step()->CBPages()->setCurrentIndex(3);
    // The working price box is back before the tick in the panel is made. That tick can then get a
    // price again and re-enable the manual mode.
    setProgramWindow(QStringLiteral("TWNDprice"), env.price);
    EXPECT_EQ(env.loggedError("CalcPreu:no tariff"), std::optional<bool>(true));
    EXPECT_EQ(text("Lpreu"), "No se ha podido calcular el precio");
    EXPECT_FALSE(on("BManual"));
    // A tick in the panel takes the count again.
    showSelection(0);
    TWindowLessImagethumb *t = step()->wndfilecolecprops->thumbs().at(0);
    QTest::mouseClick(t->getdraggablecontrol(), Qt::LeftButton, {}, t->getdraggablecontrol()->rect().center());
    EXPECT_TRUE(on("BManual"));
    EXPECT_EQ(text("Lpreu").rfind("Precio: ", 0), 0u) << text("Lpreu");
}

TEST_F(ImageSelection, EnteringLaysTheBrowserInAndLeavingTakesItBack)
{
    folder(QStringLiteral("Trip"), 3);
    enter();
    TWNDSelectDirectory *w = step()->w;
    EXPECT_FALSE(env.main->Blogin()->Enabled()) << "the new-project road past its first step";
    EXPECT_TRUE(env.log().contains("Select imas"));
    EXPECT_TRUE(env.log().contains("WNDauto3 init"));
    EXPECT_EQ(env.main->stepToolBar(), w->LEines());
    // The browser's sources (its "LDirs") on top of the step's column, its
    // folder tree below them.
    QWidget *sourceButtons = step()->LDirs()->findChild<QWidget *>(QStringLiteral("SB"));
    ASSERT_TRUE(sourceButtons);
    // The browser's source block and the step's column are both called LDirs. Going up from the
    // block of buttons reaches the browser's one without a search for the ambiguous name, and the
    // parent check below shows that they are two widgets.
    QWidget *sources = sourceButtons->parentWidget();
    EXPECT_EQ(sources->objectName(), "LDirs");
    EXPECT_EQ(sources->parentWidget(), step()->LDirs());
    EXPECT_EQ(sources->height(), 180);
    EXPECT_EQ(w->TVDirs()->parentWidget()->parentWidget(), step()->LDirs());
    EXPECT_EQ(w->TVDirs()->parentWidget()->layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    EXPECT_TRUE(step()->LRight()->isAncestorOf(w->LImasPreview()));
    EXPECT_TRUE(w->LImasPreview()->isVisible());
    EXPECT_TRUE(step()->button(QStringLiteral("BAdd"))->isVisible());
    EXPECT_FALSE(step()->button(QStringLiteral("Bdelete"))->isVisible());
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Añade tus imágenes");

    list(QStringLiteral("Trip"));
    add();
    showSelection(0);
    // The selection view: the panel on the right, the browser's parts away.
    EXPECT_TRUE(step()->LRight()->isAncestorOf(step()->wndfilecolecprops->LO()));
    EXPECT_FALSE(step()->LRight()->isAncestorOf(w->Pmain()));
    EXPECT_NE(env.main->stepToolBar(), w->LEines());
    EXPECT_TRUE(step()->button(QStringLiteral("Bdelete"))->isVisible());
    EXPECT_FALSE(step()->button(QStringLiteral("BAdd"))->isVisible());
    // The button of the shown selection is pressed and disabled at once, so it cannot be clicked
    // again while its photos are on view. Going back to the browser enables it.
    EXPECT_FALSE(step()->LButSelections[0]->Enabled());
    EXPECT_TRUE(step()->LButSelections[0]->IsPressed());
    // Back to the browser through a source button.
    WindowTestEnvironment::clickOver(step()->browserButton(QStringLiteral("BDesktop")));
    EXPECT_EQ(env.main->stepToolBar(), w->LEines());
    EXPECT_TRUE(step()->LRight()->isAncestorOf(w->Pmain()));
    EXPECT_FALSE(step()->LRight()->isAncestorOf(step()->wndfilecolecprops->LO()));
    EXPECT_TRUE(step()->LButSelections[0]->Enabled());

    // Leaving hands the tool bar back and keeps the selections.
    env.show(env.start);
    // The step showed the browser's tool bar in the main window. No step tool bar may be left
    // there once the step is gone.
    EXPECT_EQ(env.main->stepToolBar(), nullptr);
    EXPECT_FALSE(on("BAdd"));
    EXPECT_FALSE(on("Bdelete"));
    EXPECT_FALSE(on("BAuto"));
    EXPECT_FALSE(on("BManual"));
    EXPECT_EQ(step()->LDirsSelected.size(), 1);
    // Coming back shows the first selection.
    enter();
    EXPECT_TRUE(step()->LRight()->isAncestorOf(step()->wndfilecolecprops->LO()));
    EXPECT_EQ(step()->wndfilecolecprops->EName()->text(), "Trip");
    // The panel works on the step's own selection object and not on a copy, so a change made in
    // the panel is at once a change of the selection.
    EXPECT_EQ(step()->wndfilecolecprops->fc, step()->LDirsSelected[0]);

    // The left column's selection block: a quarter of the column, at least 200.
    step()->Rleft()->resize(300, 1000);
    EXPECT_EQ(step()->LMainThemes()->height(), 250);
    // A quarter of 600 would be 150, so here the lower limit of 200 applies, whereas 1000 gives
    // 250.
    step()->Rleft()->resize(300, 600);
    EXPECT_EQ(step()->LMainThemes()->height(), 200);

    // The skin reaches the browser's buttons too.
    step()->LoadRes(env.install.path() + QStringLiteral("/RES/"));
    EXPECT_TRUE(step()->Resloaded);
    EXPECT_TRUE(w->ResLoaded);
    // The selection buttons above the photos and the source-kind buttons
    // beside the folders show no caption: each wears its picture.
    for (const char *name : {"BUnselectAll", "BSelecAll", "BInvertSelec", "BUsers", "BOnline"}) {
        // Both the normal and the disabled picture are checked, as a button without a caption
        // would be blank in a state that lacks its picture.
        TBitmapSpeedButton *b = step()->browserButton(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->Bitmap().isNull()) << name;
        EXPECT_FALSE(b->BitmapDisabled().isNull()) << name;
    }
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("skinned"));
}

// Entering again shows the first selection straight away, so the block buttons have to be placed
// while the panel is only just being laid in. The test checks their position as well as their
// effect.
TEST_F(ImageSelection, AfterAReturnEveryBlockButtonShowsInOneRowAndTurnsThePage)
{
    folder(QStringLiteral("Many"), 120);
    enter();
    list(QStringLiteral("Many"));
    add();
    env.show(env.start);
    enter();
    TWNDFileColecProps *panel = step()->wndfilecolecprops;
    ASSERT_EQ(panel->fc, step()->LDirsSelected[0]);
    // A block holds 50 photos, so 120 photos make three blocks of 50, 50 and 20. The names 001,
    // 051 and 101 expected further down are the first of each.
    ASSERT_EQ(panel->LButtonsDirBlock.size(), 3);
    ASSERT_TRUE(panel->LImasBlock()->isVisible());
    // rect() starts at 0,0 in the bar's own coordinates, and a child's geometry() is given in the
    // same coordinates, so the two can be compared directly.
    const QRect bar = panel->LImasBlock()->rect();
    for (QPushButton *b : panel->LButtonsDirBlock) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        EXPECT_TRUE(bar.contains(b->geometry())) << b->text().toStdString();
        EXPECT_EQ(b->y(), panel->LButtonsDirBlock[0]->y()) << b->text().toStdString();
    }
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("blocks"));
    // Each is clickable where it shows, and turns to its page.
    const QStringList firstOfBlock = {"001.jpg", "051.jpg", "101.jpg"};
    // The blocks are clicked from the last to the first, so that each click has to turn to a
    // different page and the first block is reached from another one.
    for (int i : {2, 1, 0}) {
        WindowTestEnvironment::clickOver(panel->LButtonsDirBlock[i]);
        ASSERT_EQ(panel->FCurrentBlock, panel->LButtonsDirBlock[i]);
        ASSERT_FALSE(panel->thumbs().isEmpty());
        EXPECT_EQ(QFileInfo(panel->fileOf(panel->thumbs().first())->filename).fileName(), firstOfBlock[i]);
    }
    // A narrower window places them again, still every one shown.
    env.main->resize(900, 700);
    // The new places of the buttons depend on pending layout events, which have to run before the
    // geometry is read.
    QCoreApplication::processEvents();
    for (QPushButton *b : panel->LButtonsDirBlock)
        EXPECT_TRUE(panel->LImasBlock()->rect().contains(b->geometry())) << b->text().toStdString();
}

TEST_F(ImageSelection, RenamingASelectionRenamesItsButton)
{
    folder(QStringLiteral("Trip"), 2);
    enter();
    list(QStringLiteral("Trip"));
    add();
    showSelection(0);
    QLineEdit *name = step()->wndfilecolecprops->EName();
    // With the whole text selected, the first key replaces "Trip". Without this the new letters
    // would be added to the old name.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Mar"));
    EXPECT_EQ(step()->LDirsSelected[0]->name, "Mar");
    EXPECT_EQ(step()->LButSelections[0]->text(), "Mar");
}

TEST_F(ImageSelection, NextTellsWhatEachModeWillDo)
{
    folder(QStringLiteral("Few"), 3);
    folder(QStringLiteral("Many"), 30, 2);
    enter();
    // No connection: the message, nothing else.
    list(QStringLiteral("Few"));
    add();
    // The rule answers a single Ping with an error. The Next clicks in the cases below therefore
    // find the connection working again.
    env.server().addRule(QJsonObject{{"action", "Ping"}, {"status", 500}, {"times", 1}});
    WindowTestEnvironment::clickOver(env.main->BNext());
    EXPECT_EQ(shownMessage(), "Comprueba tu conexión a internet para poder continuar. Es necesaria para poder "
                              "descargar las plantillas.");
    EXPECT_FALSE(step()->PAutoManual()->isVisible());

    // At one photo per page the numbers of photos and pages can be compared directly. 3 photos are
    // fewer than 20 pages, 30 lie within 20 to 100, and against a maximum of 24 there are 30 - 24
    // = 6 too many. A linear theme has no such limit and gets the ordinary text.
    const struct
    {
        const char *label;
        const char *folder;
        int minpag, maxpag;
        bool linear;
        const char *l1;
    } cases[] = {
        {"too few photos", "Few", 20, 100, false, "No tienes suficientes imágenes para realizar tu proyecto automático"},
        {"enough photos", "Many", 20, 100, false,
         "Se llenará automáticamente tu proyecto con las imágenes seleccionadas. Podrás modificar posteriormente la "
         "composición"},
        {"too many photos", "Many", 20, 24, false,
         "Tienes demasiadas imágenes seleccionadas para llenar tu proyecto automáticamente. Deberás deseleccionar 6 "
         "en el próximo apartado"},
        {"too many for a linear theme", "Many", 20, 24, true,
         "Se llenará automáticamente tu proyecto con las imágenes seleccionadas. Podrás modificar posteriormente la "
         "composición"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        removeAll();
        pages(c.minpag, c.maxpag, 2, 0, 1.0f);
        s->theme->lineal = c.linear;
        list(QString::fromLatin1(c.folder));
        add();
        WindowTestEnvironment::clickOver(env.main->BNext());
        ASSERT_TRUE(step()->PAutoManual()->isVisible());
        EXPECT_EQ(text("L1"), c.l1);
        EXPECT_EQ(text("L2"), "Se generará tu proyecto vacio y deberás llenarlo manualmente arrastrando tus imágenes");
        // A linear theme offers no manual layout, so the manual text, the recommendation, the
        // space and the page list must all be away together.
        for (const char *name : {"LManual", "Lrec", "LDesc"})
            EXPECT_EQ(step()->label(QString::fromLatin1(name))->isVisible(), !c.linear) << name;
        EXPECT_EQ(step()->CBPages()->isVisible(), !c.linear);
        if (QString::fromLatin1(c.label) == "too many photos")
            WindowTestEnvironment::screenshot(env.main, QStringLiteral("layout modes"));
        // Cancelling closes the question and leaves the step as it was, so the next case can
        // remove and add selections again.
        WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BCancel")));
        EXPECT_FALSE(step()->PAutoManual()->isVisible());
    }
    s->theme->lineal = false;
}

// The question appears only for a book with neither mode switched off, even if there are too few
// photos for automatic. With automatic off the manual road is taken at once, and a product that is
// not a book goes on without a question. With manual off, too few photos for automatic mean that
// Next does nothing.
TEST_F(ImageSelection, TheProductsModeSwitchesDecideWhetherTheCustomerIsAsked)
{
    folder(QStringLiteral("Few"), 3);
    enter();
    list(QStringLiteral("Few"));
    add();
    // The cases rest on this starting point: 3 photos are too few for automatic, while manual is
    // possible.
    ASSERT_FALSE(on("BAuto"));
    ASSERT_TRUE(on("BManual"));
    const struct
    {
        const char *label;
        int apptype;
        bool autoOff, manualOff;
        bool asked;
        bool created; // the layout-mode road was taken
    } cases[] = {
        {"both modes", 0, false, false, true, false},
        {"automatic off: manual at once", 0, true, false, false, true},
        {"manual off while automatic is not possible", 0, false, true, false, false},
        {"both off", 0, true, true, false, false},
        {"not a book", 2, false, false, false, true},
    };
    // The steps after this one are not there, so the road stays here; the
    // project file named tells whether it was taken.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        s->prod->apptype = c.apptype;
        s->prod->auto_info.disabled = c.autoOff;
        s->prod->manual_info.disabled = c.manualOff;
        // The question and the project file name are reset before each click, or a result of the
        // case before would pass for one of this case.
        step()->PAutoManual()->hide();
        s->currentproj->filename.clear();
        WindowTestEnvironment::clickOver(env.main->BNext());
        EXPECT_EQ(step()->PAutoManual()->isVisible(), c.asked);
        EXPECT_EQ(!s->currentproj->filename.isEmpty(), c.created);
        // The call is made only to dismiss a message that the click may have brought up; its text
        // is not checked here.
        shownMessage();
        EXPECT_EQ(env.main->currentform, step());
    }
    s->prod->apptype = 0;
    s->prod->auto_info.disabled = false;
    s->prod->manual_info.disabled = false;
}

TEST_F(ImageSelection, BackAndItsHintsFollowTheProductsThemes)
{
    enter();
    // The hint is made up when the pointer enters the button, so a change of the product's type or
    // themes shows in the next call without entering the step again.
    auto hintOf = [this](TBitmapSpeedButton *b) {
        b->OnMouseEnter(b);
        return hint();
    };
    EXPECT_EQ(hintOf(env.main->BNext()), "Ir a seleccionar la tapa");
    s->prod->apptype = 2;
    EXPECT_EQ(hintOf(env.main->BNext()), "Ir a seleccionar las opciones del calendario");
    s->prod->apptype = 7;
    EXPECT_EQ(hintOf(env.main->BNext()), "Ir a seleccionar el modelo");
    s->prod->apptype = 0;
    EXPECT_EQ(hintOf(env.main->BPrior()), "Volver a la selección del tema");
    // A single main theme does not decide the way back by itself: with M1 Back leads to the
    // products, while with M2 at the end of the test it leads to the themes.
    s->prod->LThemes = {QStringLiteral("M1")};
    EXPECT_EQ(hintOf(env.main->BPrior()), "Volver a la selección del producto");
    // The flag is set so that the check after the click can show that going back to the products
    // clears it.
    s->currentproj->fromautomatic = true;
    WindowTestEnvironment::clickOver(env.main->BPrior());
    EXPECT_EQ(env.main->currentform, env.products);
    EXPECT_FALSE(s->currentproj->fromautomatic);
    // A main theme the catalogue lacks.
    enter();
    // MX is in no catalogue, so looking it up fails. The form must stay where it is, and both the
    // lookup and the program's exception handling leave an entry in the log.
    s->prod->LThemes = {QStringLiteral("MX")};
    WindowTestEnvironment::clickOver(env.main->BPrior());
    EXPECT_EQ(env.main->currentform, step());
    EXPECT_EQ(env.loggedError("tema MXno encontrado"), std::optional<bool>(true));
    EXPECT_EQ(env.loggedError("App exception:Tema no encontrado"), std::optional<bool>(true));
    env.main->TSendErrorTimer();
    s->prod->LThemes = {QStringLiteral("M2")};
    s->theme = s->FindTheme(QStringLiteral("T2"));
    WindowTestEnvironment::clickOver(env.main->BPrior());
    EXPECT_EQ(env.main->currentform, env.themes);
}

TEST_F(ImageSelection, RemovingAndTheRetainQuestion)
{
    folder(QStringLiteral("A"), 2);
    folder(QStringLiteral("B"), 2, 2);
    enter();
    list(QStringLiteral("A"));
    add();
    // Removing the only selection goes back to the browser listing its folder.
    showSelection(0);
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("Bdelete")));
    EXPECT_TRUE(step()->LDirsSelected.isEmpty());
    EXPECT_TRUE(step()->LButSelections.isEmpty());
    EXPECT_EQ(step()->w->LFiles.size(), 2) << "the folder listed again";
    EXPECT_TRUE(step()->w->SelectedDir().endsWith("/A/"));
    EXPECT_TRUE(step()->LRight()->isAncestorOf(step()->w->Pmain()));
    EXPECT_FALSE(step()->button(QStringLiteral("Bdelete"))->isVisible());
    EXPECT_TRUE(step()->button(QStringLiteral("BAdd"))->isVisible());
    EXPECT_EQ(text("LNumImas"), "Tienes 0 imágenes disponibles");

    // Two selections: removing the shown one shows the other.
    add();
    // The add above could take folder A straight away because the removal had brought its listing
    // back. Folder B is now listed for the second selection.
    list(QStringLiteral("B"));
    add();
    showSelection(1);
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("Bdelete")));
    ASSERT_EQ(step()->LDirsSelected.size(), 1);
    EXPECT_EQ(step()->wndfilecolecprops->fc, step()->LDirsSelected[0]);
    // Not only the panel but also the mark of what Bdelete will remove must move on to the
    // remaining selection.
    EXPECT_EQ(step()->BSelectionToDelete.data(), step()->LButSelections[0]);

    // After the session was made anew, the customer is asked once.
    env.show(env.start);
    // The flag is set by hand to stand for a renewed session. Entering clears it before the
    // customer has answered, so a later entry does not ask again.
    s->askforimageselectionsretain = true;
    enter();
    EXPECT_FALSE(s->askforimageselectionsretain);
    ASSERT_TRUE(step()->PRetainOldSelection()->isVisible());
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("retain question"));
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BRetainOk")));
    EXPECT_FALSE(step()->PRetainOldSelection()->isVisible());
    EXPECT_EQ(step()->LDirsSelected.size(), 1);
    env.show(env.start);
    s->askforimageselectionsretain = true;
    enter();
    // Declining drops every selection, and with nothing left to show the step turns to the
    // browser.
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BRetainCancel")));
    EXPECT_TRUE(step()->LDirsSelected.isEmpty());
    EXPECT_TRUE(step()->LRight()->isAncestorOf(step()->w->Pmain()));
    // Without selections the question is not put.
    env.show(env.start);
    s->askforimageselectionsretain = true;
    enter();
    EXPECT_FALSE(step()->PRetainOldSelection()->isVisible());
    // The flag is used up even when there is nothing to ask about; otherwise the question could
    // appear later over selections made since.
    EXPECT_FALSE(s->askforimageselectionsretain);
}

TEST_F(ImageSelection, TheStepsOwnFailuresReachTheProgramsHandling)
{
    enter();
    // The panel's delete with nothing to delete, as a click delivers it.
    QTimer::singleShot(0, step(), [this] { step()->wndfilecolecprops->BDeleteClick(); });
    // Running the event loop fires the timer, so the exception is thrown while an event is being
    // delivered. It then reaches the program's own handler, which logs it with "App exception:",
    // and does not come out in the test.
    QCoreApplication::processEvents();
    EXPECT_EQ(env.loggedError("App exception:RemoveButSelected:LDirsSelected.Count=0"), std::optional<bool>(true));
    env.main->TSendErrorTimer();
    env.main->hidemessage();
    // A selection that is not shown.
    folder(QStringLiteral("Trip"), 1);
    list(QStringLiteral("Trip"));
    add();
    // A selection exists this time, but the browser is in view and none is shown. The failure is
    // thus a different one, and the list must stay as it is.
    QTimer::singleShot(0, step(), [this] { step()->wndfilecolecprops->BDeleteClick(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(env.loggedError("App exception:RemoveButSelected:B=nil"), std::optional<bool>(true));
    EXPECT_EQ(step()->LDirsSelected.size(), 1);
    env.main->hidemessage();
    // Entering without a product.
    env.show(env.start);
    // The product is kept aside, because the session has to get it back after the failed entry.
    TWebproduct *prod = s->prod;
    s->prod = nullptr;
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type of the exception. The message is therefore
                // examined in an inner handler, which throws the same exception on. The text names
                // the methods it passed through, the outermost first.
                step()->Init();
            } catch (const Exception &e) {
                EXPECT_TRUE(e.message().startsWith("SetInfo:SetNumPagesForManual:")) << e.message().toStdString();
                throw;
            }
        },
        Exception);
    s->prod = prod;
}

TEST_F(ImageSelection, PhotosGoneOrBrokenAreShownFailedAndCountedOut)
{
    const QString dir = folder(QStringLiteral("Trip"), 3);
    enter();
    list(QStringLiteral("Trip"));
    // One photo goes after the listing, another turns out empty.
    QFile::remove(dir + QStringLiteral("002.jpg"));
    // The file stays in its place but has no content left, so unlike the removed 002.jpg it can
    // still be found and only its picture is missing.
    QFile(dir + QStringLiteral("003.jpg")).resize(0);
    add();
    ASSERT_EQ(step()->LDirsSelected.size(), 1);
    // The add takes over the listing as it stands and does not look at the files again, so all
    // three photos are still in the selection.
    EXPECT_EQ(step()->LDirsSelected[0]->lfiles.size(), 3);
    showSelection(0);
    TWNDFileColecProps *panel = step()->wndfilecolecprops;
    const QList<TWindowLessImagethumb *> t = panel->thumbs();
    ASSERT_EQ(t.size(), 3);
    // The empty file is already marked as failed when the thumbnails are there. The missing one is
    // marked only later, which is why the next check waits for it.
    EXPECT_TRUE(panel->fileOf(t[2])->error) << "an empty file is no picture";
    // The gone photo fails when its picture is read.
    EXPECT_TRUE(waitFor([&] { return panel->fileOf(t[1])->error; }));
    EXPECT_FALSE(panel->fileOf(t[1])->selected);
    // A click on the good photo counts again: the failed ones are out.
    QTest::mouseClick(t[0]->getdraggablecontrol(), Qt::LeftButton, {}, t[0]->getdraggablecontrol()->rect().center());
    // The second click puts back the tick that the first one took away. The photo ends up as it
    // was, but the count has been taken anew: 3 photos less the 2 failed ones leave 1.
    QTest::mouseClick(t[0]->getdraggablecontrol(), Qt::LeftButton, {}, t[0]->getdraggablecontrol()->rect().center());
    EXPECT_EQ(text("LNumImas"), "Tienes 1 imágenes disponibles");
    // Clicking a failed photo raises nothing and ticks nothing.
    QTest::mouseClick(t[1]->getdraggablecontrol(), Qt::LeftButton, {}, t[1]->getdraggablecontrol()->rect().center());
    EXPECT_FALSE(panel->fileOf(t[1])->selected);
    EXPECT_FALSE(env.log().contains("App exception"));
}

TEST_F(ImageSelection, TheCustomersPhotosAreOnlyRead)
{
    const QString dir = folder(QStringLiteral("Kept"), 4);
    QFile bad(dir + QStringLiteral("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // These bytes are no JPEG in spite of the file's name, so a photo that cannot be decoded is
    // among those that must stay untouched.
    bad.write(QByteArray(20000, 'x'));
    bad.close();
    QFile png(dir + QStringLiteral("p.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngOf(Qt::red, 200, 200));
    png.close();
    // For each path the snapshot holds a hash of the content and the time of the last change.
    // Comparing two of them shows files that were added, removed, rewritten or written again with
    // the same content.
    const auto snapshot = [&dir] {
        std::map<QString, std::pair<QByteArray, QDateTime>> files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString f = it.next();
            QFile file(f);
            file.open(QIODevice::ReadOnly);
            files[f] = {QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
                        QFileInfo(f).lastModified()};
        }
        return files;
    };
    const auto before = snapshot();
    for (const auto &f : before)
        QFile::setPermissions(f.first, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Without write permission on the folder an ordinary user cannot create, rename or remove
    // files in it. Reading and entering it stay possible, so the browser can still list the
    // photos.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    enter();
    list(QStringLiteral("Kept"));
    add();
    toggleListed(0);
    add();
    showSelection(0);
    for (TWindowLessImagethumb *t : step()->wndfilecolecprops->thumbs())
        QTest::mouseClick(t->getdraggablecontrol(), Qt::LeftButton, {}, t->getdraggablecontrol()->rect().center());
    // The short wait runs the event loop, so that work still pending after the clicks gets time to
    // touch the files, if it does so at all, before the comparison.
    QTest::qWait(50);
    WindowTestEnvironment::clickOver(env.main->BNext());
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BCancel")));
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("Bdelete")));
    // The owner may write in the folder again, so that its files can be removed after the test.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(snapshot(), before);
    // The folder is listed once more by other means and must hold as many files as at the start,
    // hidden ones included, so nothing such as a thumbnail file was left beside the photos.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), int(before.size()));
}

} // namespace
