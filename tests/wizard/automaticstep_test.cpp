// The automatic layout summary step: the page range, the advice after every
// filling (with a filler of the test's and with the real one), the counts
// shown, the price asked for, and where Next, Prior and the option panels
// lead.
#include "designertest.h"

#include "autopagechoice.h"
#include "errorof.h"
#include "exceptions.h"
#include "placeholderbases.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmautomatic.h"
#include "uwebconstant.h"
#include "uwndautomatic.h"
#include "uwndscreencontroller.h"
#include "uwndvariables.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QPlainTextEdit>

namespace {

using designertest::PageSpec;
using designertest::ShapeSpec;

// The JPEG is encoded in memory through a buffer that writes into bytes. listPhotos stores the
// result on disk, so the step reads genuine image files with a real width and height.
QByteArray summaryPhotoJpeg(QColor colour, int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG");
    return bytes;
}

// Whether the session log's last line starting with start carries the
// error flag; nothing found is false.
bool loggedAsError(const QString &start)
{
    bool any = false;
    // The log puts the error flag on a line of its own, directly before the line it belongs to.
    // The loop therefore starts at 1 and looks back one line, and each later match overwrites
    // error, so that the last one decides.
    const QStringList lines = TSession::instance()->GetLog(any).split(QStringLiteral("\r\n"));
    bool error = false;
    for (int i = 1; i < lines.size(); ++i) {
        const int tab = int(lines[i].indexOf(QLatin1String("\t ")));
        if (tab >= 0 && lines[i].mid(tab + 2).startsWith(start))
            error = lines[i - 1] == QLatin1String("****ERROR*****");
    }
    return error;
}

// Unlike loggedAsError, this accepts a match in any entry and ignores the flag. The tab and blank
// before start tie the match to the beginning of an entry's text.
bool logged(const QString &start)
{
    bool any = false;
    return TSession::instance()->GetLog(any).contains(QLatin1String("\t ") + start);
}

using designertest::NeutralStep;

// The price box, telling the page counts it was asked for.
class CountingPriceBox : public QWidget, public PriceWindow
{
public:
    // The page count is noted before the possible throw, so a failing request still shows up in
    // asked. The price itself is the same for every count, as the tests check only what was asked
    // for.
    float CalcPreu(int numpages, const QStringList *, bool) override
    {
        asked << numpages;
        if (!error.isEmpty())
            throw Exception(error);
        return 30;
    }
    QList<int> asked;
    QString error;
};

// A filling of the test's: spreads (of one page with four slots) for the
// given page count, leftover and empty slots, attempt after attempt (the
// last repeating); records the thinner spreads it was given.
struct FakeFilling
{
    // pages counts pages, not spreads: fake() turns 24 into 12 double entries. leftover and empty
    // are handed back as they stand, without being worked out from the photos listed.
    int pages = 0, leftover = 0, empty = 0;
};

// Sets up the step between two neutral windows, one for the cover and one for the image selection,
// with a product of 20 to 28 pages in steps of 4. The usual course of a test is listPhotos(), then
// fake() unless the real filling is wanted, then enter(). A loop leaves the step with ChangeStep
// before its next round, so that the set-up on entering runs again.
class AutomaticStep : public ::testing::Test
{
protected:
    AutomaticStep()
    {
        main = wndscreencontroller();
        step = designertest::registerWindow<TWNDAutomatic>(QStringLiteral("TWNDAutomatic"), main->resourceFolder());
        vars = designertest::registerWindow<TWNDVariables>(QStringLiteral("TWNDVariables"), main->resourceFolder());
        cover = new NeutralStep;
        setProgramWindow(QStringLiteral("TWNDAuto"), cover);
        images = new NeutralStep;
        setProgramWindow(QStringLiteral("TWNDAuto3"), images);
        price = new CountingPriceBox;
        setProgramWindow(QStringLiteral("TWNDprice"), price);
        TWebproduct *p = env.product(0);
        // The allowed page counts are thus 20, 24 and 28. With 2 photos per page, 28 pages take 56
        // photos.
        p->minpag = 20;
        p->maxpag = 28;
        p->incpag = 4;
        p->IMAS_PER_PAGE_OPTIMUS = 2;
        p->FirstLastSimple = 0;
        env.theme();
        env.useNewProject(QStringLiteral("P1"));
        TSession *s = env.session();
        s->currentproj->fromautomatic = true;
        spreads.reset(designertest::makeTemplate("D", "1", {fourSlots("D4")}));
        // The session gets a plain pointer while spreads keeps the ownership, so the list has to
        // be emptied before spreads is destroyed.
        s->selectionscos.template_dobles = {spreads.get()};
        s->selectionscos.template_simples.clear();
    }
    ~AutomaticStep() override
    {
        // This body runs before the members are destroyed, so spreads and env still exist here.
        // The laid-out pages point into the spread template and go first; the template lists are
        // emptied last, which leaves the session no pointer to a template that spreads is about to
        // delete.
        TSession *s = env.session();
        if (s->LAutoPagesInfo.LTemplates) {
            ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
            s->LAutoPagesInfo.LTemplates.reset();
        }
        FreeAutoPhotoEntries(s->LAutoPagesInfo.Lused);
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        s->selectionscos.template_dobles.clear();
        s->selectionscos.template_simples.clear();
    }
    static PageSpec fourSlots(const QString &id)
    {
        // The slots start at x = 10, 150, 290 and 430 and are 120 wide, so they lie 20 apart and
        // the last ends at 550, inside the 600 wide page.
        PageSpec p{600, 300, {}, id};
        for (int i = 0; i < 4; ++i)
            p.shapes << ShapeSpec{ShapeSpec::slot, float(10 + 140 * i), 10, 120, 80};
        return p;
    }
    // The photos of the project's folder, as the project creation leaves
    // them: n landscape JPEG files p0 … that the panel gathers on entering.
    void listPhotos(int n)
    {
        TSession *s = env.session();
        // The session holds plain pointers, so the former folder is deleted before the list is
        // cleared. A test can call this again with another n and get exactly that many photos.
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        auto *colec = new TFileColec;
        colec->dir = folder.path();
        for (int i = 0; i < n; ++i) {
            const QString path = folder.filePath(QStringLiteral("p%1.jpg").arg(i));
            // A file written by an earlier call in the same test is used again. A smaller n leaves
            // the surplus files in the folder but does not list them.
            if (!QFileInfo::exists(path)) {
                // f closes at the end of this block, so the file is complete on disk before
                // TFileInfo is built from its path.
                QFile f(path);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(summaryPhotoJpeg(QColor::fromHsv((i * 37) % 360, 160, 220), 120, 80));
            }
            colec->lfiles.append(std::make_shared<TFileInfo>(path));
        }
        s->LDirsImas.append(colec);
    }
    QString photoPath(int i) const { return folder.filePath(QStringLiteral("p%1.jpg").arg(i)); }
    // The test's filling, attempt after attempt.
    void fake(const QList<FakeFilling> &attempts)
    {
        // Emptying the record restarts the attempt numbering, as its size picks the next attempt.
        // It also makes the size count only the fillings run since this call.
        thinnerSeen.clear();
        // attempts is captured by value because the step keeps the filler and calls it after this
        // method has returned.
        step->filler = [this, attempts](const QList<TWebtemplate *> *, const QList<TWebtemplate *> &, int, float,
                                        const QList<TDocImageInfo *> &, int &leftover, QList<TDocImageInfo *> &,
                                        int &empty, int thinner, bool) {
            // The size before the append is the zero-based number of this attempt. With three
            // attempts given, calls 0, 1 and 2 take their own and call 3 onwards takes index 2.
            // The list must not be empty, or the index would be -1.
            const FakeFilling &f = attempts[std::min(thinnerSeen.size(), attempts.size() - 1)];
            thinnerSeen << thinner;
            QList<TPageInfo *> pages;
            // Each entry is a double page, so 22 pages give 11 entries. The counts should be even,
            // since the division drops an odd page.
            for (int i = 0; i < f.pages / 2; ++i) {
                auto *e = new TPageInfo;
                e->template_ = spreads->L[0];
                e->doble = true;
                pages << e;
            }
            leftover = f.leftover;
            empty = f.empty;
            return pages;
        };
    }
    // Goes through the normal change of step from whatever window is current, then lets the queued
    // events run so that visibility and texts are settled. The result is false if the step did not
    // become the current form.
    bool enter()
    {
        ChangeStep(main->currentform, step);
        QCoreApplication::processEvents();
        return main->currentform == step;
    }
    QString text(const char *name) const
    {
        QWidget *w = step->control(QString::fromLatin1(name));
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            return m->toPlainText();
        // A wrong name or control type marks the test as failed but does not stop it; the empty
        // string lets the remaining checks run.
        ADD_FAILURE() << "no text control " << name;
        return QString();
    }
    // False stands both for a hidden control and for a name that is not found. isVisible() also
    // needs every parent to be visible, so a control inside a hidden panel counts as hidden.
    bool shown(const char *name) const
    {
        QWidget *w = step->control(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    QString shownMessage() const
    {
        auto *label = main->findChild<QLabel *>(QStringLiteral("LMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }
    QString name() const { return env.session()->prod->name(); }
    // The hint a button shows when the mouse enters it.
    QString hintOf(TBitmapSpeedButton *b)
    {
        // The handler is called directly, without moving the mouse. A hint is then either waiting
        // for its timer or already on view; if neither holds, the button has none. Calling
        // TimerHintTimer() by hand spares the wait.
        b->OnMouseEnter(b);
        auto *label = main->findChild<QLabel *>(QStringLiteral("THint"));
        if (!label || (!main->TimerHint->isActive() && !label->isVisible()))
            return QString();
        main->TimerHintTimer();
        return label->text();
    }

    DesignerEnvironment env;
    Twndscreencontroller *main = nullptr;
    TWNDAutomatic *step = nullptr;
    TWNDVariables *vars = nullptr;
    NeutralStep *cover = nullptr;
    NeutralStep *images = nullptr;
    CountingPriceBox *price = nullptr;
    std::unique_ptr<TWebtemplate> spreads;
    QTemporaryDir folder;
    // The thinner argument of each filling since the last fake(), in order; its size is the number
    // of attempts made.
    QList<int> thinnerSeen;
};

} // namespace

TEST_F(AutomaticStep, TheAdviceByCaseWithItsTextsOptionAndPrice)
{
    const QString noFill = "Con tu actual selección de imágenes, no se podrá llenar un " + name() + " y quedarán ";
    // One filling and what the step must make of it. priced is the page count the price is asked
    // for, which can differ from the pages filled, and attemptsRun is how often the filler was
    // called.
    struct Case
    {
        const char *what;
        bool lineal;
        int fls;
        QList<FakeFilling> attempts;
        QString advice, optionText;
        int option, priced, attemptsRun;
        QString shownPages, sobren2, sobren; // sobren2 empty: hidden
    };
    // Options: 2 when photos are left over, 3 when an allowed count is filled exactly, 1 when
    // something stays blank. The price is asked for a count the product allows: 16 pages are
    // priced as 20 and 22 as 24. Photos left over or empty slots make a theme that is not lineal
    // try 40 times, while a lineal one tries once.
    const QList<Case> cases = {
        {"A: photos left over", false, 0, {{28, 3, 0}},
         "No se pueden colocar todas las imagenes en las páginas disponibles",
         "Con tu selección actual, el proceso automático no podrá colocar todas tus imágenes seleccionadas ya que se "
         "ha alcanzado el número máximo de páginas que permite el producto que has escogido",
         2, 28, 40, "28", "", ""},
        {"A, lineal: the leftover shown", true, 0, {{28, 3, 0}},
         "No se pueden colocar todas las imagenes en las páginas disponibles",
         "Con tu selección actual, el proceso automático no podrá colocar todas tus imágenes seleccionadas ya que se "
         "ha alcanzado el número máximo de páginas que permite el producto que has escogido",
         2, 28, 1, "28", "Sobran", "3"},
        {"B: an allowed count filled", false, 0, {{24, 0, 0}},
         "Con las imágenes seleccionadas puedes hacer un " + name() + " automático de 24 páginas", "", 3, 24, 1, "24",
         "", ""},
        {"C: the missing pages' slots count as empty", false, 0, {{22, 0, 0}},
         "Para que no queden casillas en blanco, prueba de marcar o desmarcar algunas imágenes",
         "Con la seleccíón actual, se colocarán todas tus imágenes pero quedaran algunas casillas en blanco", 1, 24,
         40, "22", "", ""},
        {"C, lineal: what is missing shown", true, 0, {{24, 0, 3}},
         "Para que no queden casillas en blanco, marca algunas imágenes más",
         "Con la seleccíón actual, se colocarán todas tus imágenes pero quedaran algunas casillas en blanco", 1, 28,
         1, "24", "Faltan", "3"},
        {"D: too few photos", false, 0, {{16, 0, 0}},
         "No tienes suficientes imágenes para llenar todas las páginas y quedarán algunas en blanco",
         noFill + "4 en blanco", 1, 20, 1, "16", "", ""},
        {"E, lineal: between two allowed counts", true, 0, {{22, 0, 0}},
         "Para que no queden páginas en blanco, debes reducir el nº de páginas hasta 20 desmarcando imágenes o bien "
         "aumentar el nº de páginas hasta 24 marcando algunas imágenes como destacadas",
         noFill + "2 en blanco", 1, 24, 1, "22", "Faltan", "0"},
        {"B with first and last pages of their own: counts shown 2 higher", false, 2, {{24, 0, 0}},
         "Con las imágenes seleccionadas puedes hacer un " + name() + " automático de 24 páginas", "", 3, 24, 1, "26",
         "", ""},
    };
    for (const Case &c : cases) {
        TWebproduct *p = env.session()->prod;
        p->FirstLastSimple = c.fls;
        // With FirstLastSimple at 2 the product's range includes the two outer pages. 24 filled
        // pages are shown as 26, which is 22 plus one step of 4, and so count as allowed.
        p->minpag = c.fls == 2 ? 22 : 20;
        p->maxpag = c.fls == 2 ? 30 : 28;
        env.session()->theme->lineal = c.lineal;
        listPhotos(30);
        fake(c.attempts);
        price->asked.clear();
        ASSERT_TRUE(enter()) << c.what;
        EXPECT_EQ(text("MDesc"), c.advice) << c.what;
        if (c.option == 2)
            EXPECT_EQ(text("Loption2"), c.optionText) << c.what;
        else if (c.option == 1)
            EXPECT_EQ(text("LOption1"), c.optionText) << c.what;
        EXPECT_EQ(step->option, c.option) << c.what;
        // Comparing the whole list also proves that the price was asked for just once, however
        // many attempts the filling took.
        EXPECT_EQ(price->asked, QList<int>({c.priced})) << c.what;
        EXPECT_EQ(thinnerSeen.size(), c.attemptsRun) << c.what;
        EXPECT_EQ(text("LPag"), c.shownPages) << c.what;
        EXPECT_EQ(text("LMin"), c.fls == 2 ? "22" : "20") << c.what;
        EXPECT_EQ(text("Lmax"), c.fls == 2 ? "30" : "28") << c.what;
        EXPECT_EQ(text("LSelec"), "30") << c.what;
        EXPECT_EQ(shown("LSobren2"), !c.sobren2.isEmpty()) << c.what;
        if (!c.sobren2.isEmpty()) {
            EXPECT_EQ(text("LSobren2"), c.sobren2) << c.what;
            EXPECT_EQ(text("LSobren"), c.sobren) << c.what;
        }
        EXPECT_TRUE(main->BNext()->Enabled()) << c.what;
        // The session keeps the pages really filled, not the priced count: case D stores 16
        // although the price is asked for 20.
        if (c.option != 2)
            EXPECT_EQ(env.session()->initialnumpages, std::min(c.attempts.last().pages, 28)) << c.what;
        ChangeStep(step, images);
    }
    // Case E narrowed the range until the next set-up.
    env.session()->theme->lineal = true;
    // The product still has the last case's 22 to 30 with FirstLastSimple at 2, which the step
    // holds as 20 to 28 without the outer pages. The 22 pages filled fall between 20 and 24, so
    // the upper end comes down to 24.
    fake({{22, 0, 0}});
    ASSERT_TRUE(enter());
    EXPECT_EQ(step->minpag, 20);
    EXPECT_EQ(step->maxpag, 24);
}

TEST_F(AutomaticStep, AttemptsStopAtNoLeftoverAndNoEmptySlotTheThinnerSpreadsTheFewestEmptySoFar)
{
    listPhotos(40);
    // The first attempt gets 0, the next ones the fewest empty slots so far: 5, then 3, and 3
    // again because 4 is no better. The fourth attempt has no empty slot and ends the search, so
    // the fifth entry is never used.
    fake({{24, 0, 5}, {24, 0, 3}, {24, 0, 4}, {24, 0, 0}, {24, 0, 7}});
    ASSERT_TRUE(enter());
    EXPECT_EQ(thinnerSeen, QList<int>({0, 5, 3, 3}));
    EXPECT_EQ(step->option, 3);
    // A filling that never fits stops at 40.
    fake({{24, 0, 2}});
    // Called directly, the advice runs again without a new entry. fake() has just emptied the
    // record, so the 40 belong to this run alone.
    step->SetDescription();
    EXPECT_EQ(thinnerSeen.size(), 40);
}

TEST_F(AutomaticStep, TheRealFillingAdvisesOnThePhotosListed)
{
    struct Case
    {
        int photos;
        int option;
        int pages;
    };
    // Four photos a spread: 48 photos fill 24 pages; 44 photos make 22,
    // whose 2 missing pages' slots stay empty; 64 photos need 32.
    for (const Case &c : {Case{48, 3, 24}, Case{44, 1, 22}, Case{64, 2, 32}}) {
        // Every draw gets the highest value under its bound, so the real filling makes the same
        // choices on each run. No fake() is called in this test, which leaves the step's own
        // filler in place.
        RandomHookGuard high([](quint32 bound) { return bound - 1; });
        listPhotos(c.photos);
        ASSERT_TRUE(enter());
        EXPECT_EQ(step->option, c.option) << c.photos;
        // The pages laid out are not cut to the maximum: 64 photos on 16 spreads stay 32 pages,
        // though the product ends at 28, and that excess leads to option 2.
        EXPECT_EQ(CountAutoPages(*env.session()->LAutoPagesInfo.LTemplates), c.pages) << c.photos;
        if (c.option != 2) {
            EXPECT_EQ(env.session()->initialnumpages, c.pages) << c.photos;
            EXPECT_EQ(env.session()->LAutoPagesInfo.Lused.size(), c.photos) << c.photos;
            EXPECT_EQ(env.session()->LAutoPagesInfo.Lused.first()->filename, photoPath(0));
        }
        ChangeStep(step, images);
    }
}

TEST_F(AutomaticStep, ProductAndTemplateErrorsAreShownAndStopTheAdvice)
{
    listPhotos(10);
    struct Case
    {
        const char *what;
        // Applied after the product and the spreads are put back to good values, so each case
        // breaks a single setting.
        std::function<void(TSession *)> set;
        QString message;
    };
    const QList<Case> cases = {
        {"no minimum", [](TSession *s) { s->prod->minpag = 0; }, "minpag=0"},
        {"no maximum", [](TSession *s) { s->prod->maxpag = 0; }, "maxpag=0"},
        {"no step", [](TSession *s) { s->prod->incpag = 0; }, "incpag=0"},
        {"no photos per page", [](TSession *s) { s->prod->IMAS_PER_PAGE_OPTIMUS = 0; }, "imasxpage=0"},
        {"no single pages", [](TSession *s) { s->prod->FirstLastSimple = 1; }, "Error:LSimples.count=0"},
        {"no spreads", [](TSession *s) { s->selectionscos.template_dobles.clear(); }, "Error:LDoubles.count=0"},
    };
    for (const Case &c : cases) {
        TSession *s = env.session();
        s->prod->minpag = 20, s->prod->maxpag = 28, s->prod->incpag = 4, s->prod->IMAS_PER_PAGE_OPTIMUS = 2;
        s->prod->FirstLastSimple = 0;
        s->selectionscos.template_dobles = {spreads.get()};
        // No advice gives option 0, so finding it unchanged after entering shows that no advice
        // was reached.
        step->option = 0;
        c.set(s);
        price->asked.clear();
        ASSERT_TRUE(enter()) << c.what;
        EXPECT_EQ(shownMessage(), c.message) << c.what;
        EXPECT_EQ(step->option, 0) << c.what;
        EXPECT_TRUE(price->asked.isEmpty()) << c.what;
        ChangeStep(step, images);
    }
    // The photos per page checked by the advice itself.
    TSession *s = env.session();
    // The advice is called without entering, which skips the checks made on entry. The last case
    // has left the spread list empty, yet the message is about the photos per page, so that check
    // comes first.
    s->prod->IMAS_PER_PAGE_OPTIMUS = 0;
    step->SetDescription();
    EXPECT_EQ(shownMessage(), "Este producto no se puede llenar automáticamente: no indica cuántas fotos caben en "
                              "cada página. Crea tu proyecto en modo manual o consulta con la tienda.");
    EXPECT_TRUE(loggedAsError(QStringLiteral("Error:prod.IMAS_PER_PAGE=0")));
    // Spreads without a photo box end the filling with its message rather
    // than filling for ever.
    s->prod->IMAS_PER_PAGE_OPTIMUS = 2;
    // The page has no shapes at all, so none of the 10 photos can be placed and the message counts
    // all 10 as left.
    std::unique_ptr<TWebtemplate> noSlot(designertest::makeTemplate("N", "1", {PageSpec{600, 300, {}, "N0"}}));
    s->selectionscos.template_dobles = {noSlot.get()};
    EXPECT_EQ(errorOf([&] { step->SetDescription(); }),
              "No spread template page takes the photos still to place (10 left)");
    // noSlot is deleted when the test body ends, before the fixture's destructor empties the list,
    // so the session must stop pointing to it here.
    s->selectionscos.template_dobles = {spreads.get()};
}

TEST_F(AutomaticStep, APriceFailureIsLoggedAndTheAdviceStands)
{
    listPhotos(48);
    fake({{24, 0, 0}});
    // Set before entering, because the price is asked for during the entry.
    price->error = QStringLiteral("sin conexión");
    ASSERT_TRUE(enter());
    EXPECT_EQ(step->option, 3);
    EXPECT_TRUE(main->BNext()->Enabled());
    EXPECT_TRUE(loggedAsError("UpdateAutomaticPrice:sin conexión"));
}

TEST_F(AutomaticStep, EnteringSetsUpTheStepForTheProductAndTheTheme)
{
    TSession *s = env.session();
    struct Case
    {
        bool automatic, lineal, variables, destHorz, destVert;
    };
    // Each row is automatic, lineal, variables, destHorz, destVert. The second row has destHorz
    // alone, so LayDest must show with only one of the two allowed.
    for (const Case &c : {Case{true, false, false, false, false}, Case{true, true, true, true, false},
                          Case{false, false, false, false, true}}) {
        s->currentproj->fromautomatic = c.automatic;
        s->theme->lineal = c.lineal;
        qDeleteAll(s->theme->LConstants);
        s->theme->LConstants.clear();
        if (c.variables)
            s->theme->LConstants.append(
                new TWebConstant(QStringLiteral("#N#"), QString(), QStringLiteral("Nombre"), 0, wc_text));
        s->prod->AutoAllowDestHorz = c.destHorz;
        s->prod->AutoAllowDestVert = c.destVert;
        listPhotos(48);
        fake({{24, 0, 0}});
        ASSERT_TRUE(enter());
        EXPECT_TRUE(logged("Imas auto"));
        EXPECT_EQ(shown("LLeft"), c.automatic);
        if (c.automatic) {
            EXPECT_EQ(shown("LayDest"), c.destHorz || c.destVert);
            // A lineal theme closes LPages to height 0 and gives LImas more room; otherwise both
            // share the space.
            EXPECT_EQ(step->control("LImas")->height(), c.lineal ? 121 : 84);
            EXPECT_EQ(step->control("LPages")->height(), c.lineal ? 0 : 161);
            EXPECT_EQ(thinnerSeen.size(), 1) << "the advice ran";
            // The sort buttons above the photos show no caption: each wears its picture.
            for (const char *name : {"RBSortOrig", "RBSortData", "RBSortName"}) {
                auto *b = main->findChild<TBitmapSpeedButton *>(QString::fromLatin1(name));
                ASSERT_TRUE(b) << name;
                EXPECT_TRUE(b->isVisible()) << name;
                for (const QImage &picture : {b->Bitmap(), b->BitmapOver(), b->BitmapPressed(), b->BitmapDisabled()})
                    EXPECT_FALSE(picture.isNull()) << name;
            }
        } else {
            // fake() emptied the record just before entering, so an empty list means that the
            // filler was not called at all.
            EXPECT_TRUE(thinnerSeen.isEmpty()) << "no advice without an automatic project";
        }
        EXPECT_TRUE(main->BNext()->Enabled());
        EXPECT_TRUE(main->BPrior()->Enabled());
        EXPECT_TRUE(step->LTop()->isVisible());
        // The hint depends on whether the theme has texts to fill in, since Next then leads to
        // them before the cover.
        EXPECT_EQ(hintOf(main->BNext()), c.variables ? "Ir a introducir los datos" : "Ir a seleccionar la tapa");
        EXPECT_EQ(hintOf(main->BPrior()), "Volver a la selección de imágenes");
        WindowTestEnvironment::screenshot(main, QStringLiteral("enter%1%2").arg(c.automatic).arg(c.lineal));
        ChangeStep(step, images);
        EXPECT_FALSE(main->BNext()->Enabled()) << "left with Next off";
    }
}

TEST_F(AutomaticStep, NextByOptionAndTheOptionPanels)
{
    TSession *s = env.session();
    // Option 3 goes on: to the cover, or to the theme's texts first.
    for (bool variables : {false, true}) {
        qDeleteAll(s->theme->LConstants);
        s->theme->LConstants.clear();
        if (variables)
            s->theme->LConstants.append(
                new TWebConstant(QStringLiteral("#N#"), QString(), QStringLiteral("Nombre"), 0, wc_text));
        listPhotos(48);
        fake({{24, 0, 0}});
        // Cleared so that finding the step in it afterwards proves that this Next set it, which
        // lets the texts window return here.
        vars->returnwnd = nullptr;
        ASSERT_TRUE(enter());
        WindowTestEnvironment::clickOver(main->BNext());
        EXPECT_EQ(main->currentform, variables ? static_cast<QWidget *>(vars) : cover);
        // Going on stores the number of photos listed; the ways back to the image selection leave
        // 0 instead.
        EXPECT_EQ(s->Initialusernumimas, 48);
        if (variables)
            EXPECT_EQ(vars->returnwnd.data(), step);
        ChangeStep(main->currentform, images);
    }
    qDeleteAll(s->theme->LConstants);
    s->theme->LConstants.clear();

    // Option 1: its panel; "Continuar" goes on, "Seleccionar" goes back.
    for (const char *button : {"BOption1_1", "BOption1_2"}) {
        listPhotos(44);
        // 22 pages are 2 short of the allowed 24, which gives option 1. The 44 photos lie within
        // the range Next accepts, so the click opens the panel.
        fake({{22, 0, 0}});
        ASSERT_TRUE(enter());
        WindowTestEnvironment::clickOver(main->BNext());
        ASSERT_TRUE(shown("POption1"));
        // Next stays off while the panel is open, so the only way on is through the panel's own
        // buttons.
        EXPECT_FALSE(main->BNext()->Enabled());
        WindowTestEnvironment::screenshot(main, QStringLiteral("option1"));
        WindowTestEnvironment::clickOver(step->control(QString::fromLatin1(button)));
        // Wrapped in a QByteArray to compare the characters; comparing two const char pointers
        // would compare addresses.
        const bool goOn = QByteArray(button) == "BOption1_1";
        EXPECT_EQ(main->currentform, goOn ? static_cast<QWidget *>(cover) : images) << button;
        EXPECT_EQ(s->Initialusernumimas, goOn ? 44 : 0) << button;
        ChangeStep(main->currentform, images);
        EXPECT_FALSE(shown("POption1")) << "hidden on leaving";
    }

    // Option 2: its panel's only button goes back to the image selection.
    listPhotos(64);
    // The figures agree with the photos: 28 pages are 14 spreads of 4 slots, which take 56 of the
    // 64 and leave 8.
    fake({{28, 8, 0}});
    ASSERT_TRUE(enter());
    WindowTestEnvironment::clickOver(main->BNext());
    // The panel for option 2 is named POption3, so the number in the name is not the option's.
    ASSERT_TRUE(shown("POption3"));
    WindowTestEnvironment::screenshot(main, QStringLiteral("option2"));
    WindowTestEnvironment::clickOver(step->control(QStringLiteral("BOption3_1")));
    EXPECT_EQ(main->currentform, images);
    EXPECT_EQ(s->Initialusernumimas, 0);

    // Prior goes back too.
    ASSERT_TRUE(enter());
    // The value is already 0 from the step before; any other number set here makes the 0 below
    // prove that Prior resets it.
    s->Initialusernumimas = 9;
    WindowTestEnvironment::clickOver(main->BPrior());
    EXPECT_EQ(main->currentform, images);
    EXPECT_EQ(s->Initialusernumimas, 0);
}

TEST_F(AutomaticStep, NextWithAPhotoCountOutsideTheRangeSaysWhyAndKeepsTheButtons)
{
    // The filling says 24 pages fit, yet 10 photos lie below the 20 the
    // product takes at least (and 60 above its 56).
    for (int n : {10, 60}) {
        listPhotos(n);
        // The exact filling gives option 3 whatever the number of photos, so the refusal comes
        // from the count check made when Next is clicked, not from the advice.
        fake({{24, 0, 0}});
        ASSERT_TRUE(enter());
        WindowTestEnvironment::clickOver(main->BNext());
        // The refusal replaces the advice in MDesc and stays on the step with both buttons on, so
        // the user can change the selection and try again.
        EXPECT_EQ(main->currentform, step) << n;
        EXPECT_EQ(text("MDesc"), "Para continuar, selecciona entre 20 y 56 imágenes") << n;
        EXPECT_TRUE(main->BNext()->Enabled()) << n;
        EXPECT_TRUE(main->BPrior()->Enabled()) << n;
        ChangeStep(step, images);
    }
}

TEST_F(AutomaticStep, ANumberShownAboveTheMaximumIsAnError)
{
    listPhotos(48);
    fake({{24, 0, 0}});
    ASSERT_TRUE(enter());
    // The text is changed by hand to a value the step would not show here: 40 against an Lmax of
    // 28. Next compares the numbers shown in the labels.
    qobject_cast<QLabel *>(step->control("LPag"))->setText("40");
    // The handler is called directly rather than by a click, so the exception reaches errorOf
    // without passing through Qt's event handling.
    EXPECT_EQ(errorOf([&] { step->BNextClick(nullptr); }), "Error LPag>Lmax");
    EXPECT_EQ(main->currentform, step);
}
