// The theme step: the main themes a product offers and the theme chosen of
// each, coming back to a chosen theme, Next into the image selection, Back
// to the finishes or the products, and the pictures that arrive for it.
#include "wizardtest.h"

#include "cataloguepictures.h"
#include "uhttputil.h"
#include "ulangtext.h"
#include "ulangespecific.h"
#include "uwebfondo.h"
#include "uwndscreencontroller.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

using namespace wizardtest;

// Fixture for the theme step. choose() prepares the session, env.show(step()) enters the step and
// applies the session's theme, and the tests then compare buttons, session and log. Session data
// is set before the step is shown, because entering is what reads it.
class ThemeStep : public ::testing::Test
{
protected:
    Twndseltema *step() const { return env.themes; }

    // The product P1 with these main themes chosen (the catalogue loaded
    // once), the themes loaded unless told.
    TWebproduct *choose(const QStringList &themes, bool loadThemes = true)
    {
        // The start step is shown first, so that no other step is open while the catalogue and the
        // session's choices below it change.
        env.show(env.start);
        TSession *s = env.session();
        // The catalogue is loaded again only when P1 is missing or its main themes differ. The
        // comparison includes the order: {"M2", "M1"} after {"M1", "M2"} loads again.
        if (!s->store || !s->Findproduct(QStringLiteral("P1")) ||
            s->Findproduct(QStringLiteral("P1"))->LThemes != themes) {
            ProductSpec p{QStringLiteral("P1"), QStringLiteral("p1.png"), themes};
            const WebResourcePtr none;
            // Cleared before the catalogue is replaced, so that no theme chosen under the old one
            // carries over.
            s->theme = nullptr;
            env.loadStore(productsReply({{QStringLiteral("E1"), QStringLiteral("e1.png"),
                                          {{QStringLiteral("C1"), QStringLiteral("c1.png"), {p}}}}}));
        }
        // Looked up after a possible load, since pointers taken earlier would belong to the
        // catalogue that was replaced.
        s->entorno = s->FindEntorno(QStringLiteral("E1"));
        s->prod = s->Findproduct(QStringLiteral("P1"));
        // With loadThemes false the list is left as it is, not emptied; tests that need it missing
        // check that themselves.
        if (loadThemes && !s->LMainThemes)
            env.loadThemes();
        return s->prod;
    }
    // The index counts from 0 in the main theme's own list, so theme("M2", 1) is T3. The main
    // themes must be loaded and hold main, as the result of the search is used unchecked.
    TWebTheme *theme(const char *main, int i) const
    {
        return env.session()->FindMainTheme(QString::fromLatin1(main))->L.at(i);
    }
    // Joins the captions of all pressed buttons. None pressed gives an empty text, and two pressed
    // give "Name T2Name T3", which equals no single expected caption, so one comparison also
    // proves that only one is pressed.
    static QString pressedOf(const QList<TBitmapSpeedButton *> &list)
    {
        QString pressed;
        for (const TBitmapSpeedButton *b : list)
            if (b->IsPressed()) {
                // The pressed button must be disabled, so that the current choice cannot be
                // clicked again.
                EXPECT_FALSE(b->Enabled()) << b->text().toStdString();
                pressed += b->text();
            }
        return pressed;
    }
    void next() { WindowTestEnvironment::clickOver(env.main->BNext()); }
    void prior() { WindowTestEnvironment::clickOver(env.main->BPrior()); }
    // Plays the mouse entering b and returns the hint label's text, or an empty text when b has no
    // enter handler.
    QString hintOf(TBitmapSpeedButton *b)
    {
        if (!b->OnMouseEnter)
            return QString();
        b->OnMouseEnter(b);
        // Called directly instead of waiting for the hint timer to run out.
        env.main->TimerHintTimer();
        return env.main->findChild<QLabel *>(QStringLiteral("THint"))->text();
    }

    WizardEnvironment env;
};

// Each row enters the step with its own main themes and earlier theme. The level tells how far the
// choice got: 0 nothing, 1 a main theme without themes, 2 a theme. A single main theme is chosen
// without a click and its column is hidden.
TEST_F(ThemeStep, TheStepOffersTheProductsMainThemesAndChoosesWhatIsLeft)
{
    const struct
    {
        const char *label;
        QStringList themes;      // the product's main themes
        // Only whether this is empty counts: any other text makes the loop set M2's second theme,
        // T3.
        const char *before;      // the session's theme before, "" none
        QStringList listed;      // the main theme buttons
        bool column;             // the main theme column shown
        const char *main;        // the main theme pressed
        QStringList subthemes;   // the theme buttons
        const char *chosen;      // the theme pressed and chosen
        int level;
    } cases[] = {
        {"two main themes in catalogue order", {"M2", "M1"}, "", {"Name M1", "Name M2"}, true, "", {}, "", 0},
        {"an unknown main theme is left out", {"M9", "M2", "M1"}, "", {"Name M1", "Name M2"}, true, "", {}, "", 0},
        {"one main theme with several themes", {"M2"}, "", {"Name M2"}, false, "Name M2", {"Name T2", "Name T3"},
         "Name T2", 2},
        {"coming back to the second theme", {"M1", "M2"}, "T3", {"Name M1", "Name M2"}, true, "Name M2",
         {"Name T2", "Name T3"}, "Name T3", 2},
        {"a theme of a main theme not offered is forgotten", {"M1", "M4"}, "T3", {"Name M1", "Name M4"}, true, "",
         {}, "", 0},
        {"a main theme without themes", {"M3"}, "", {"Name M3"}, false, "Name M3", {}, "", 1},
    };
    TSession *s = env.session();
    TWebFondoItem cover;
    TWebFondo body;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        choose(c.themes);
        s->theme = *c.before ? s->FindMainTheme(QStringLiteral("M2"))->L.at(1) : nullptr;
        s->selectionstapa.fons = &cover;
        s->selectionscos.fons = &body;
        ASSERT_TRUE(env.show(step()));
        EXPECT_EQ(WizardEnvironment::captions(step()->LButMainThemes), c.listed);
        EXPECT_EQ(step()->LMainThemes()->isVisibleTo(step()->scaleRoot()), c.column);
        EXPECT_EQ(pressedOf(step()->LButMainThemes), c.main);
        EXPECT_EQ(WizardEnvironment::captions(step()->LButThemes), c.subthemes);
        EXPECT_EQ(pressedOf(step()->LButThemes), c.chosen);
        EXPECT_EQ(s->theme ? s->theme->name() : QString(), c.chosen);
        EXPECT_EQ(step()->FNivell, c.level);
        // Next needs a theme, not just a main theme: the M3 row reaches level 1 with nothing
        // chosen and keeps Next disabled.
        EXPECT_EQ(env.main->BNext()->Enabled(), *c.chosen != 0);
        EXPECT_TRUE(env.main->BPrior()->Enabled());
        // A main theme chosen clears the background choices.
        EXPECT_EQ(s->selectionstapa.fons == nullptr, c.level > 0);
        EXPECT_EQ(s->selectionscos.fons == nullptr, c.level > 0);
        // Rows at level 0 leave both pointers set. They point to locals of this test, so they must
        // not stay in the session after it.
        s->selectionstapa.fons = nullptr;
        s->selectionscos.fons = nullptr;
    }
    // An optional holding false differs from an empty one, so the entry must have been found as
    // well as not being an error.
    EXPECT_EQ(env.loggedError("Select Theme"), std::optional<bool>(false));
    EXPECT_EQ(env.loggedError("Subtema seleccionado:T3:T3"), std::optional<bool>(false));
    EXPECT_EQ(env.loggedError("Tema seleccionado:M3:M3"), std::optional<bool>(false));
}

// Coming back runs through the same choices as clicking: M2, then its first theme T2, then the
// remembered T3. The final theme alone would not show this, so the log's order is checked.
TEST_F(ThemeStep, ComingBackChoosesTheMainThemeItsFirstThemeAndThenThePreferredOne)
{
    choose({"M1", "M2"});
    TSession *s = env.session();
    s->theme = theme("M2", 1);
    ASSERT_TRUE(env.show(step()));
    const QString log = env.log();
    const qsizetype main = log.indexOf(QStringLiteral("Tema seleccionado:M2:M2"));
    // Each search starts where the previous entry was found, so an entry of the same text further
    // up the log does not count.
    const qsizetype first = log.indexOf(QStringLiteral("Subtema seleccionado:T2:T2"), main);
    const qsizetype preferred = log.indexOf(QStringLiteral("Subtema seleccionado:T3:T3"), first);
    // A missing entry gives -1. This check rules that out for the first one, and the two below
    // then fail if a later one is missing.
    EXPECT_GE(main, 0);
    EXPECT_GT(first, main);
    EXPECT_GT(preferred, first);
    EXPECT_EQ(s->theme, theme("M2", 1));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("twoMainThemes"));
}

// Follows one visit from level 0 to level 2: nothing chosen, a click on M2 that also chooses its
// first theme T2, then a click on T3.
TEST_F(ThemeStep, ClicksChooseAMainThemeAndOneOfItsThemes)
{
    choose({"M1", "M2"});
    TSession *s = env.session();
    // The labels' texts are changed before the step is shown, so that the headings checked below
    // must come from the dictionary.
    s->LLangs->especific->Update(QStringLiteral("CONSTANT_TEMA"), s->Currentlang(), QStringLiteral("Estilos"));
    s->LLangs->especific->Update(QStringLiteral("CONSTANT_SUBTEMA"), s->Currentlang(), QStringLiteral("Variantes"));
    // The product's theme-step picture is kept.
    s->prod->image_theme = QStringLiteral("p1theme.png");
    // The yellow file is put in place before the step is entered; finding yellow in the step's
    // picture proves that the kept file was used.
    QDir().mkpath(productsFolder());
    QFile kept(productsFolder() + QStringLiteral("p1theme.png"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(pngOf(Qt::yellow));
    kept.close();
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(step()->TTemaName()->text(), "Estilos");
    // The main themes take the upper half of the column.
    EXPECT_NEAR(step()->LMainThemes()->height(), step()->Layleft()->height() / 2, 1);
    // The second heading stays empty until a main theme is chosen.
    EXPECT_TRUE(step()->TSubTemaName()->text().isEmpty());
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::yellow));
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Selecciona un tema");
    EXPECT_FALSE(env.main->BNext()->Enabled());

    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButMainThemes, QStringLiteral("Name M2")));
    EXPECT_EQ(pressedOf(step()->LButMainThemes), "Name M2");
    EXPECT_EQ(pressedOf(step()->LButThemes), "Name T2");
    EXPECT_EQ(step()->TSubTemaName()->text(), "Variantes");
    EXPECT_EQ(s->theme, theme("M2", 0));
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc T2");
    EXPECT_TRUE(WindowTestEnvironment::wholeText(step()->LCurrent()).contains(QStringLiteral("Name M2 / Name T2")));

    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButThemes, QStringLiteral("Name T3")));
    EXPECT_EQ(pressedOf(step()->LButThemes), "Name T3");
    EXPECT_EQ(s->theme, theme("M2", 1));
    EXPECT_EQ(step()->FNivell, 2);
    EXPECT_TRUE(env.main->BNext()->Enabled());
    // The picture of T3 is on its way.
    EXPECT_TRUE(step()->TImawait()->isVisible());
    // Asserted, not just expected, because first() must not be called on an empty list.
    ASSERT_FALSE(env.pending().isEmpty());
    EXPECT_EQ(env.pending().first(), theme("M2", 1)->image_stream);

    // A language change re-texts the level's description.
    step()->SetDescription();
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc T3");
    EXPECT_EQ(step()->TSubTemaName()->text(), "Variantes");
}

// Back leads to the finishes when the product has some to choose, otherwise to the products, and
// its hint must name the same place. Either way the chosen theme is dropped.
TEST_F(ThemeStep, HintsAndBackFollowTheFinishesToChoose)
{
    const struct
    {
        const char *label;
        bool finishes;
        const char *hint;
    } cases[] = {
        {"no finishes", false, "Volver a los tipos del producto"},
        {"finishes to choose", true, "Volver a las opiciones del producto"},
    };
    TSession *s = env.session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TWebproduct *prod = choose({"M1", "M2"});
        env.loadFinishes();
        env.finishes->Clearacabados();
        TprodAcabado entry;
        entry.id = QStringLiteral("A2");
        if (c.finishes) {
            env.finishes->Addacabado(&entry);
            // Added twice to give positions 0 and 1; Back is then expected at position 1, the last
            // finish.
            env.finishes->Addacabado(&entry);
        }
        s->theme = theme("M2", 0);
        ASSERT_TRUE(env.show(step()));
        EXPECT_EQ(hintOf(env.main->BPrior()), QString::fromUtf8(c.hint));
        EXPECT_EQ(hintOf(env.main->BNext()), QString::fromUtf8("Ir a la selección de tus imágenes"));
        prior();
        EXPECT_FALSE(s->theme);
        if (c.finishes) {
            EXPECT_EQ(env.main->currentform, env.finishes);
            EXPECT_EQ(env.finishes->currentacabadopos, 1);
            // The finishes step shows none of the theme step's hints.
            for (TBitmapSpeedButton *b : {env.main->BNext(), env.main->BPrior()}) {
                // A hint still pending would keep the timer active, so it is hidden before the
                // mouse enters the button.
                env.main->hidehint();
                ASSERT_TRUE(bool(b->OnMouseEnter));
                b->OnMouseEnter(b);
                EXPECT_FALSE(env.main->TimerHint->isActive());
            }
        } else {
            EXPECT_EQ(env.main->currentform, env.products);
        }
        env.show(env.start);
        // Emptied while entry still exists and after the finishes step was left; the next row
        // starts without finishes.
        env.finishes->Clearacabados();
        (void)prod;
    }
}

// Next moves on only once the templates have come. The failing row must leave the step usable,
// with both buttons enabled and nothing queued; the other must open the image selection and queue
// the theme's voidima_stream.
TEST_F(ThemeStep, NextFetchesTheTemplatesAndQueuesTheThemesPictures)
{
    const struct
    {
        const char *label;
        bool fail;
    } cases[] = {{"templates that fail", true}, {"templates that come", false}};
    TSession *s = env.session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.server().reset();
        // Without this a reply kept from an earlier fetch could answer, and the server's rule
        // would not be reached.
        env.forgetServerCache();
        // Set for each row, because a failed request can leave the program offline, and the row
        // that succeeds comes after the one that fails.
        THttpUtil::instance()->Online = true;
        choose({"M1", "M2"});
        s->theme = theme("M1", 0);
        if (c.fail)
            env.server().addRule(QJsonObject{{"action", "GetTemplates"}, {"status", 500}, {"times", 0}});
        ASSERT_TRUE(env.show(step()));
        next();
        EXPECT_EQ(env.loggedError("WNDseltema Next"), std::optional<bool>(false));
        EXPECT_EQ(env.lastQuery("GetTemplates").isEmpty(), false);
        bool voidQueued = false;
        // The whole queue is searched, as the job's place among the other pictures does not matter
        // here.
        for (const WebResourcePtr &job : env.pending())
            voidQueued = voidQueued || job == theme("M1", 0)->voidima_stream;
        if (c.fail) {
            EXPECT_EQ(env.main->currentform, step());
            EXPECT_TRUE(env.main->BNext()->Enabled() && env.main->BPrior()->Enabled());
            EXPECT_FALSE(voidQueued);
            EXPECT_FALSE(env.busy());
        } else {
            EXPECT_EQ(env.main->currentform, env.images);
            EXPECT_TRUE(voidQueued);
        }
    }
}

// The step fetches missing main themes as it opens. When that fails, show() answers false, the
// step before stays current and the program goes offline.
TEST_F(ThemeStep, MainThemesThatCannotBeFetchedRefuseTheStep)
{
    choose({"M1", "M2"}, false);
    TSession *s = env.session();
    ASSERT_FALSE(s->LMainThemes);
    env.forgetServerCache();
    env.server().addRule(QJsonObject{{"action", "GetThemes"}, {"status", 500}, {"times", 0}});
    // Gives the refusal a known step to stay on.
    env.show(env.products);
    EXPECT_FALSE(env.show(step()));
    EXPECT_EQ(env.main->currentform, env.products);
    EXPECT_EQ(env.loggedError("Getthemes:"), std::optional<bool>(true));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    // Fetched when missing, without the busy indicator of its own.
    env.server().reset();
    // The failure above switched this off, so the second attempt needs it set again by hand.
    THttpUtil::instance()->Online = true;
    EXPECT_TRUE(env.show(step()));
    EXPECT_TRUE(s->LMainThemes);
    EXPECT_EQ(WizardEnvironment::captions(step()->LButMainThemes), QStringList({"Name M1", "Name M2"}));
}

// Each row delivers one green picture through one handler, then checks whether its file was kept
// and where green appears. A picture may be kept without being shown, as when it belongs to
// another theme than the chosen one.
TEST_F(ThemeStep, ThePicturesThatArriveAreShownAtTheirLevel)
{
    choose({"M1", "M2"});
    TSession *s = env.session();
    const ThemePictureHandlers h = themePictureHandlers();
    TWebMainTheme *m1 = s->FindMainTheme(QStringLiteral("M1"));
    TWebMainTheme *m2 = s->FindMainTheme(QStringLiteral("M2"));
    TWebTheme *t2 = theme("M2", 0);
    TWebTheme *t3 = theme("M2", 1);
    TWebproduct *p1 = s->prod;
    p1->image_theme = QStringLiteral("p1theme.png");
    const struct
    {
        const char *label;
        TWebresourceEndevent handler;
        TObject *owner;
        const char *folder;
        const char *file;
        const char *mainClicked; // "" stays at level 0
        bool cancel;
        bool kept;
        const char *shown; // "Ima", a button caption, or ""
    } cases[] = {
        {"the product's picture at level 0", h.OnProdThemeImageGetted, p1, "PRODUCTS", "p1theme.png", "", false, true, "Ima"},
        {"the product's picture at level 2", h.OnProdThemeImageGetted, p1, "PRODUCTS", "p1theme.png", "Name M2", false, true, ""},
        {"a cancelled product picture", h.OnProdThemeImageGetted, p1, "PRODUCTS", "p1theme.png", "", true, false, ""},
        {"the chosen main theme's picture at level 2", h.OnMainImageGetted, m2, "THEMES", "m2.png", "Name M2", false, true, ""},
        {"another main theme's picture", h.OnMainImageGetted, m1, "THEMES", "m1.png", "Name M2", false, true, ""},
        {"the chosen theme's picture", h.OnImageGetted, t2, "THEMES", "t2.png", "Name M2", false, true, "Ima"},
        {"another theme's picture", h.OnImageGetted, t3, "THEMES", "t3.png", "Name M2", false, true, ""},
        {"a main theme's icon with a button", h.OnMainIcoGetted, m1, "THEMES", "m1ico.png", "", false, true, "Name M1"},
        {"a theme's icon with a button", h.OnIcoGetted, t3, "THEMES", "t3ico.png", "Name M2", false, true, "Name T3"},
        {"a theme's icon without a button", h.OnIcoGetted, theme("M1", 0), "THEMES", "t1ico.png", "Name M2", false, false, ""},
        {"a cancelled icon", h.OnMainIcoGetted, m1, "THEMES", "m1ico.png", "", true, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Both folders are emptied so that a file found afterwards comes from this row's delivery.
        QDir(themesFolder()).removeRecursively();
        QDir(productsFolder()).removeRecursively();
        // Leaving the step and entering it without a theme brings it back to level 0 before any
        // click.
        env.show(env.start);
        s->theme = nullptr;
        ASSERT_TRUE(env.show(step()));
        if (*c.mainClicked)
            WindowTestEnvironment::clickOver(
                WizardEnvironment::button(step()->LButMainThemes, QString::fromLatin1(c.mainClicked)));
        // Emptied after the click, so that green in it can only come from the delivery.
        step()->Ima()->SetBitmap(QImage());
        const auto job = std::make_shared<TWebResource>(QStringLiteral("http://x/p"), c.handler, c.owner, QString());
        env.deliver(job, pngOf(Qt::green), c.cancel);
        const QString folder = TSession::GetAppDir() + QLatin1String(c.folder) + QLatin1Char('/');
        EXPECT_EQ(QFile::exists(folder + QLatin1String(c.file)), c.kept);
        const QString shown = QString::fromLatin1(c.shown);
        // Compares two truth values, so it fails both when the picture is missing and when it
        // appears where it should not.
        EXPECT_EQ(centreOf(step()->Ima()->Bitmap()) == QColor(Qt::green), shown == "Ima");
        for (const QList<TBitmapSpeedButton *> *list : {&step()->LButMainThemes, &step()->LButThemes})
            for (TBitmapSpeedButton *b : *list)
                EXPECT_EQ(centreOf(b->Bitmap()) == QColor(Qt::green), b->text() == shown) << b->text().toStdString();
    }
}

} // namespace

namespace {

// A reply with incomplete entries is refused as a whole: although its first main theme has an id,
// no list is left in the session. A repaired reply then opens the step.
TEST_F(ThemeStep, ABrokenThemesReplyIsRefusedAndServerPictureNamesStayBare)
{
    choose({"M1", "M2"}, false);
    TSession *s = env.session();
    env.forgetServerCache();
    // Read before the file is replaced, so that the same content can be put back below.
    const QByteArray original = testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/wizard/GetThemes.xml"));
    env.server().setFile(QStringLiteral("GetThemes.xml"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<themes>"
                         "<maintheme id=\"M1\"><theme/></maintheme><maintheme/></themes>\n");
    env.show(env.products);
    EXPECT_FALSE(env.show(step()));
    EXPECT_EQ(env.main->currentform, env.products);
    EXPECT_EQ(env.loggedError("Getthemes:"), std::optional<bool>(true));
    EXPECT_FALSE(s->LMainThemes);
    // The laboratory mends its reply: the step opens.
    env.server().setFile(QStringLiteral("GetThemes.xml"), original);
    THttpUtil::instance()->Online = true;
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(WizardEnvironment::captions(step()->LButMainThemes), QStringList({"Name M1", "Name M2"}));
    // The pictures named by the server land in THEMES under their bare names.
    TWebMainTheme *m2 = s->FindMainTheme(QStringLiteral("M2"));
    // The folder parts must be dropped: the picture is expected as m2.png in THEMES, and not two
    // folders above the application's folder.
    m2->image = QStringLiteral("../../m2.png");
    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButMainThemes, QStringLiteral("Name M2")));
    const auto job = std::make_shared<TWebResource>(QStringLiteral("http://x/m2"),
                                                    themePictureHandlers().OnMainImageGetted, m2, QString());
    env.deliver(job, pngOf(Qt::green));
    EXPECT_TRUE(QFile::exists(themesFolder() + QStringLiteral("m2.png")));
    EXPECT_FALSE(QFile::exists(QDir(TSession::GetAppDir()).absoluteFilePath(QStringLiteral("../../m2.png"))));
}

} // namespace
