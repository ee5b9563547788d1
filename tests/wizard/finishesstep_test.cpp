// The finishes step: which option each finish opens with, the category and
// option clicks, Next and Back through the finishes into the themes, and
// the pictures its download handlers keep and show.
#include "wizardtest.h"

#include "cataloguepictures.h"
#include "uhttputil.h"
#include "uwebfondo.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using namespace wizardtest;

// An option of the finishes reply: "<id>" or "<id>*" for the preset one; a
// picture named "<id>.png" when pictured.
QString finishOptionXml(QString id, bool pictured)
{
    // A trailing star marks the preset option and is cut off before the id is used, because the id
    // goes into the address, the name and the picture names. "O1*" gives the id O1 with predef -1,
    // while "O2" gives the id O2 with predef 0.
    const bool predef = id.endsWith(QLatin1Char('*'));
    if (predef)
        id.chop(1);
    // Picture names are the id in lower case, so P4 gets p4.png and p4ico.png, which are the file
    // names the tests look for in the options folder. Without pictures both names stay empty.
    const QString image = pictured ? id.toLower() + QStringLiteral(".png") : QString();
    // Names and descriptions are percent-encoded in the reply: "Name%20O1" here is what the tests
    // read as "Name O1" on a button, and "Desc%20P4" as "Desc P4" in the description.
    return QStringLiteral("<subacabado id=\"") + id + QStringLiteral("\" code=\"") + id + QStringLiteral("\" internalname=\"") +
           id + QStringLiteral("\" url=\"https%3A%2F%2Fexample.com%2F") + id +
           QStringLiteral("\" price_multi=\"1\" price_inc=\"1\" price_inc_per_page=\"0\" pes_multi=\"1\" pes_inc=\"0\" "
                          "pes_inc_per_page=\"0\" predef=\"") +
           (predef ? "-1" : "0") + QStringLiteral("\" ico=\"") + (pictured ? id.toLower() + QStringLiteral("ico.png") : QString()) +
           QStringLiteral("\" image=\"") + image + QStringLiteral("\"><name><ES value=\"Name%20") + id +
           QStringLiteral("\"/></name><desc><ES value=\"Desc%20") + id + QStringLiteral("\"/></desc></subacabado>");
}

// A finish of the reply with its categories, each "<cat>:<option>,<option>".
QString finishXml(const QString &id, const QStringList &categories, bool pictured = false)
{
    QString x = QStringLiteral("<acabado id=\"") + id + QStringLiteral("\" code=\"") + id +
                QStringLiteral("\" url=\"https%3A%2F%2Fexample.com%2F") + id + QStringLiteral("\" ico=\"") +
                (pictured ? id.toLower() + QStringLiteral("ico.png") : QString()) + QStringLiteral("\" image=\"") +
                (pictured ? id.toLower() + QStringLiteral(".png") : QString()) + QStringLiteral("\"><name><ES value=\"Name%20") + id +
                QStringLiteral("\"/></name><desc><ES value=\"Desc%20") + id + QStringLiteral("\"/></desc>");
    for (const QString &c : categories) {
        // "K2:P1*,P2" splits into K2 and "P1*,P2", and the second part splits at the comma into
        // two options. The star travels along and is read by finishOptionXml.
        const QStringList parts = c.split(QLatin1Char(':'));
        x += QStringLiteral("<catsubacabado id=\"") + parts[0] + QStringLiteral("\"><name><ES value=\"Name%20") +
             parts[0] + QStringLiteral("\"/></name>");
        // Splitting an empty string gives one empty piece, so without this check a category
        // written as "K1:" would get an option with an empty id.
        if (parts.size() > 1 && !parts[1].isEmpty())
            for (const QString &o : parts[1].split(QLatin1Char(',')))
                x += finishOptionXml(o, pictured);
        x += QStringLiteral("</catsubacabado>");
    }
    return x + QStringLiteral("</acabado>");
}

// The finishes of the tests: F1 one category with a preset option, F2 two
// categories with option pictures, F3 one category without a preset option,
// F4 without categories, F5 one category with a preset option.
QByteArray finishesReply()
{
    // The stars put the presets at O1, P1 and R1. F3 has none, so it opens with nothing chosen
    // unless the product names a default. The empty list for F4 produces a finish element with no
    // category inside.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<acabados>") +
            finishXml(QStringLiteral("F1"), {QStringLiteral("K1:O1*,O2,O3")}) +
            finishXml(QStringLiteral("F2"), {QStringLiteral("K2:P1*,P2"), QStringLiteral("K3:P3,P4")}, true) +
            finishXml(QStringLiteral("F3"), {QStringLiteral("K4:Q1,Q2")}) + finishXml(QStringLiteral("F4"), {}) +
            finishXml(QStringLiteral("F5"), {QStringLiteral("K5:R1*,R2")}) +
            QStringLiteral("</acabados>\n"))
        .toUtf8();
}

// The product's entry for a finish: its options as "<id>", "-<id>" (not
// offered) or "+<id>" (the product's own default).
QString productFinishXml(const QString &id, const QStringList &options)
{
    // The product's entry lists its options flat under one category of its own, such as CF2, even
    // where the catalogue spreads them over K2 and K3. The tests therefore expect the category
    // buttons to follow the catalogue and not this id.
    QString x = QStringLiteral("<acabado id=\"") + id + QStringLiteral("\" pre=\"-1\" post=\"0\"><catsubacabado id=\"C") +
                id + QStringLiteral("\">");
    // The option is taken by value because its prefix is cut off below, while the caller's list
    // keeps it: the tests read the "-" again to know which buttons must be missing.
    for (QString o : options) {
        QString flags;
        // "-O1" becomes id O1 with nodisp -1, and "+O3" becomes id O3 with modifpredef -1. A plain
        // id carries neither attribute.
        if (o.startsWith(QLatin1Char('-')))
            flags = QStringLiteral(" nodisp=\"-1\"");
        else if (o.startsWith(QLatin1Char('+')))
            flags = QStringLiteral(" modifpredef=\"-1\"");
        // The first character is a prefix only when a flag was set; cutting it from a plain "O2"
        // would leave the id "2".
        if (!flags.isEmpty())
            o.remove(0, 1);
        x += QStringLiteral("<subacabado id=\"") + o + QLatin1Char('"') + flags + QStringLiteral("/>");
    }
    return x + QStringLiteral("</catsubacabado></acabado>");
}

// Shared ground for the tests of the step. GoogleTest builds a new object for every test, so a
// test starts with its own environment, and choose() then brings the session to the point where
// the step can be shown. From there the tests mostly click the real buttons and read back the
// widgets, the session and the log.
class FinishesStep : public ::testing::Test
{
protected:
    FinishesStep() : env({{QStringLiteral("GetAcabados.xml"), finishesReply()}}) {}

    TWNDSelAcabados *step() const { return env.finishes; }

    // The product P1 (with these finish entries and main themes) chosen,
    // its finishes handed to the step as the product step hands them, and
    // the step shown at the first.
    TWebproduct *choose(const QList<std::pair<QString, QStringList>> &entries,
                        const QStringList &themes = {QStringLiteral("M1"), QStringLiteral("M2")})
    {
        ProductSpec p{QStringLiteral("P1"), QStringLiteral("p1.png"), themes};
        // The entries are built in the order given, and the same order is used below to fill the
        // step, so an index into entries is also a position in the step.
        p.acabados = QStringLiteral("<acabados>");
        for (const auto &[id, options] : entries)
            p.acabados += productFinishXml(id, options);
        p.acabados += QStringLiteral("</acabados>");
        // Some tests call this in a loop with the step still on screen from the round before, so
        // the start window is shown before the store is loaded again.
        env.show(env.start);
        env.loadStore(productsReply({{QStringLiteral("E1"), QStringLiteral("e1.png"),
                                      {{QStringLiteral("C1"), QStringLiteral("c1.png"), {p}}}}}));
        TSession *s = env.session();
        // The environment and the product are looked up after the store is loaded, since they
        // belong to the store just read. Pointers to a product or its entries should be fetched
        // again after a further call.
        s->entorno = s->FindEntorno(QStringLiteral("E1"));
        s->prod = s->Findproduct(QStringLiteral("P1"));
        // The finishes are loaded once and then reused by later calls in the same test, so a
        // change made to a catalogue option, such as its address or image name, is still there in
        // the next round.
        if (!s->LAcabados)
            env.loadFinishes();
        // The step's list is emptied first; otherwise a second call would append its finishes
        // behind those of the first, and position 0 would still mean the old one.
        step()->Clearacabados();
        for (const auto &[id, options] : entries)
            step()->Addacabado(s->prod->findprodacabado(id));
        step()->currentacabadopos = 0;
        return s->prod;
    }
    TprodAcabado *entry(const char *id) const
    {
        // The entry is looked up through the current product at each call, so it stays right after
        // choose() has loaded another store.
        return env.session()->prod->findprodacabado(QString::fromLatin1(id));
    }
    static QString pressedOf(const QList<TBitmapSpeedButton *> &list)
    {
        // The captions of the pressed buttons are joined, so no pressed button gives "" and two
        // would give something like "Name P1Name P2", which matches no expected value. One
        // comparison thus checks both which button is pressed and that it is alone.
        QString pressed;
        for (const TBitmapSpeedButton *b : list)
            if (b->IsPressed()) {
                // A pressed button is expected to be disabled, so clicking it again has no effect.
                // Tests that want to click the same option twice have to press another one in
                // between.
                EXPECT_FALSE(b->Enabled()) << b->text().toStdString();
                pressed += b->text();
            }
        return pressed;
    }
    // Next and Back are clicked on the main window instead of calling the step, so a test also
    // depends on the button being enabled.
    void next() { WindowTestEnvironment::clickOver(env.main->BNext()); }
    void prior() { WindowTestEnvironment::clickOver(env.main->BPrior()); }
    bool bothButtonsOn() const { return env.main->BNext()->Enabled() && env.main->BPrior()->Enabled(); }
    int count(const QString &text) const { return int(env.log().count(text)); }

    WizardEnvironment env;
};

// The cases fix the order of precedence when a finish opens: an option already chosen, then the
// product's own default, then the catalogue's preset. For F1 with its preset O1, a chosen O2 gives
// O2 and a product default O3 gives O3. When the option that would win is not offered, nothing
// takes its place: the step opens with no category and no option, and an error is logged.
TEST_F(FinishesStep, EachFinishOpensWithTheOptionAlreadyChosenOrPreset)
{
    // An empty string in a column means none, and the loop tests it through the first character.
    // The category bar is expected to show just for F2, the one finish with two categories.
    const struct
    {
        const char *label;
        const char *finish;
        QStringList options;    // the product's entry
        const char *selected;   // chosen before the step, "" none
        const char *category;   // the category opened, "" none
        const char *option;     // the option pressed and chosen, "" none
        bool catsShown;
        const char *logged;     // an error line, "" none
    } cases[] = {
        {"an option chosen already", "F1", {"O1", "O2", "O3"}, "O2", "Name K1", "Name O2", false, ""},
        {"the product's own default", "F1", {"O1", "O2", "+O3"}, "", "Name K1", "Name O3", false, ""},
        {"the catalogue's preset option", "F1", {"O1", "O2", "O3"}, "", "Name K1", "Name O1", false, ""},
        {"a preset option the product leaves out", "F1", {"-O1", "O2", "O3"}, "", "", "", false,
         "Error:Un acabado predefinido y que no está activo:Name O1"},
        {"a chosen option the product leaves out", "F1", {"O1", "-O2", "O3"}, "O2", "", "", false,
         "Error:Un acabado seleccionado y que no está activo:Name O2"},
        {"nothing chosen, preset or named", "F3", {"Q1", "Q2"}, "", "", "", false, ""},
        {"the product's default in the first of two categories", "F2", {"P1", "+P2", "P3", "P4"}, "", "Name K2",
         "Name P2", true, ""},
        {"the product's default in the second of two categories", "F2", {"P1", "P2", "+P3", "P4"}, "", "Name K3",
         "Name P3", true, ""},
        {"a finish without categories", "F4", {}, "", "", "", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString finish = QString::fromLatin1(c.finish);
        // Every round loads the store again, so an option chosen in one case does not carry over
        // into the next.
        TWebproduct *prod = choose({{finish, c.options}});
        TprodAcabado *pa = prod->findprodacabado(finish);
        // The choice is set directly on the entry and before the step is shown, because the step
        // decides what to press while it opens.
        if (*c.selected)
            pa->selected = env.session()->findacabadooption(QString::fromLatin1(c.selected));
        // The log keeps growing over the rounds, so the number of matches is taken beforehand and
        // must have risen after the step is shown.
        const int before = *c.logged ? count(QString::fromUtf8(c.logged)) : 0;
        ASSERT_TRUE(env.show(step()));
        EXPECT_EQ(step()->TAcabado()->text(), QStringLiteral("Name ") + finish);
        EXPECT_EQ(pressedOf(step()->LButCats), c.category);
        EXPECT_EQ(pressedOf(step()->LButSubAcabados), c.option);
        // This compares the stored choice with the same caption as the pressed button. For the
        // chosen O2 that the product leaves out, the expected value is empty, so opening the step
        // must also have cleared the choice.
        EXPECT_EQ(pa->selected ? QStringLiteral("Name ") + pa->selected->id : QString(), c.option);
        // Visibility is asked relative to the step's own root, so the answer depends on whether
        // the bar was hidden inside it and not on the state of the windows above.
        EXPECT_EQ(step()->LCats()->isVisibleTo(step()->scaleRoot()), c.catsShown);
        // Next needs a chosen option, so it stays off for F4, which has no options at all, just as
        // for F3 with nothing chosen.
        EXPECT_EQ(env.main->BNext()->Enabled(), *c.option != 0);
        EXPECT_TRUE(env.main->BPrior()->Enabled());
        if (*c.logged) {
            EXPECT_GT(count(QString::fromUtf8(c.logged)), before);
            EXPECT_EQ(env.loggedError(QString::fromUtf8(c.logged)), std::optional<bool>(true));
        }
        // An option the product leaves out gets no button.
        for (const QString &o : c.options)
            if (o.startsWith(QLatin1Char('-')))
                EXPECT_FALSE(WizardEnvironment::captions(step()->LButSubAcabados).contains(QStringLiteral("Name ") + o.mid(1)));
    }
    EXPECT_EQ(env.loggedError("Select Option Pre"), std::optional<bool>(false));
}

TEST_F(FinishesStep, ClickingACategoryAndAnOptionChoosesItWithItsPictureAndPrice)
{
    // P3 is left out, so the category K3 keeps P4 alone. That lets the category click below show
    // one button and choose nothing by itself.
    choose({{QStringLiteral("F2"), {"P1", "P2", "-P3", "P4"}}});
    // P1's picture is kept; P4's comes by download.
    QDir().mkpath(invoiceOptionsFolder());
    // The file must be in place before the step is shown, under the name finishOptionXml gives to
    // P1. Red stands for the kept picture and blue, further down, for the downloaded one, so the
    // centre colour tells which was used.
    QFile kept(invoiceOptionsFolder() + QStringLiteral("p1.png"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(pngOf(Qt::red));
    kept.close();
    int priced = 0;
    // The handler holds a reference to the local counter, so it must be taken off before the test
    // returns; the last line does that.
    env.session()->OnPriceChange = [&](TObject *) { ++priced; };
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(pressedOf(step()->LButSubAcabados), "Name P1");
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::red));
    // Opening with the preset counts as one price change, and the click on P4 makes it two. The
    // category click in between must not add any, or the later count would be off.
    EXPECT_EQ(priced, 1);
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("presetOption"));

    // The second category: the option the product leaves out has no button.
    const int logged = count(QStringLiteral("Error:Un acabado"));
    // A category click replaces the option buttons. P4 is neither preset nor chosen, so the new
    // list opens with nothing pressed.
    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButCats, QStringLiteral("Name K3")));
    EXPECT_EQ(pressedOf(step()->LButCats), "Name K3");
    EXPECT_EQ(WizardEnvironment::captions(step()->LButSubAcabados), QStringList({"Name P4"}));
    EXPECT_EQ(count(QStringLiteral("Error:Un acabado")), logged); // P3 is neither preset nor chosen

    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButSubAcabados, QStringLiteral("Name P4")));
    TprodAcabado *pa = entry("F2");
    ASSERT_TRUE(pa->selected);
    EXPECT_EQ(pa->selected->id, "P4");
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc P4");
    EXPECT_TRUE(WindowTestEnvironment::wholeText(step()->LCurrent()).contains(QStringLiteral("Name P4")));
    EXPECT_EQ(priced, 2);
    EXPECT_TRUE(env.main->BNext()->Enabled());
    // The picture is on its way: the wait label over a cleared picture, the
    // job first in the queue.
    EXPECT_TRUE(step()->TImawait()->isVisible());
    EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
    const QList<WebResourcePtr> jobs = env.pending();
    ASSERT_FALSE(jobs.isEmpty());
    // The comparison is by pointer: the first job has to be the very resource held by the option,
    // not merely one for the same address.
    EXPECT_EQ(jobs.first(), pa->selected->image_stream);
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("pictureWaiting"));
    // P4 is still the chosen option when its picture arrives, so the handler both shows it and
    // keeps it as p4.png.
    env.deliver(jobs.first(), pngOf(Qt::blue));
    EXPECT_FALSE(step()->TImawait()->isVisible());
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::blue));
    EXPECT_TRUE(QFile::exists(invoiceOptionsFolder() + QStringLiteral("p4.png")));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("twoCategoriesWithPictures"));

    // A price that cannot be had leaves the option chosen.
    setProgramWindow(QStringLiteral("TWNDprice"), nullptr);
    // P2 has a button only while K2 is open, so the category has to be clicked first.
    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButCats, QStringLiteral("Name K2")));
    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButSubAcabados, QStringLiteral("Name P2")));
    setProgramWindow(QStringLiteral("TWNDprice"), env.price);
    EXPECT_EQ(pa->selected->id, "P2");
    EXPECT_TRUE(env.main->BNext()->Enabled());
    env.session()->OnPriceChange = nullptr;
}

// The addresses are written straight into the catalogue option. The help button must be visible in
// all three cases, so the decision on whether an address may open is made at the click and not by
// hiding the button.
TEST_F(FinishesStep, AHelpAddressOpensOnlyOnTheWeb)
{
    const struct
    {
        const char *label;
        const char *url;
        bool opened;
    } cases[] = {
        {"https", "https://example.com/help", true},
        {"a local file", "file:///etc/passwd", false},
        {"a script", "javascript:alert(1)", false},
    };
    choose({{QStringLiteral("F1"), {"O1", "O2", "O3"}}});
    ASSERT_TRUE(env.show(step()));
    TWebAcabadoOption *o = env.session()->findacabadooption(QStringLiteral("O2"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.opened.clear();
        // The address is changed before O2 is clicked, because choosing the option is what hands
        // its address to the help button.
        o->url = QString::fromLatin1(c.url);
        WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButSubAcabados, QStringLiteral("Name O2")));
        QWidget *help = env.main->findChild<QWidget *>(QStringLiteral("BHelpUrl"));
        ASSERT_TRUE(help && help->isVisible());
        WindowTestEnvironment::clickOver(help);
        // A confirmation may appear after the click; it is accepted if present, so a refused
        // address is refused even when the user agrees.
        if (QWidget *ok = env.main->findChild<QWidget *>(QStringLiteral("BWebOk")); ok && ok->isVisible())
            WindowTestEnvironment::clickOver(ok);
        EXPECT_EQ(env.opened.contains(QUrl(QString::fromLatin1(c.url))), c.opened);
        // For a refused address the list must be empty, which also rules out that a rewritten form
        // of it was opened.
        if (!c.opened)
            EXPECT_TRUE(env.opened.isEmpty());
        // Another option, so that O2 can be clicked again.
        WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButSubAcabados, QStringLiteral("Name O1")));
    }
}

TEST_F(FinishesStep, NextAndBackWalkTheFinishesAndLeadToTheThemesOrTheProducts)
{
    // The product's order F1, F5, F2 differs from the catalogue's, where F5 comes last. The names
    // read at positions 0, 1 and 2 show that the step follows the product.
    choose({{QStringLiteral("F1"), {"O1", "O2", "O3"}},
            {QStringLiteral("F5"), {"R1", "R2"}},
            {QStringLiteral("F2"), {"P1", "P2", "P3", "P4"}}});
    TSession *s = env.session();
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(step()->TAcabado()->text(), "Name F1");
    next();
    EXPECT_EQ(step()->currentacabadopos, 1);
    EXPECT_EQ(step()->TAcabado()->text(), "Name F5");
    EXPECT_EQ(pressedOf(step()->LButSubAcabados), "Name R1");
    // R2 is chosen over the preset R1 so that the way back can tell a remembered choice from a
    // preset applied anew.
    WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButSubAcabados, QStringLiteral("Name R2")));
    next();
    EXPECT_EQ(step()->currentacabadopos, 2);
    EXPECT_EQ(step()->TAcabado()->text(), "Name F2");
    // Reaching the last finish must not yet ask for the themes; the request belongs to Next on
    // that finish.
    EXPECT_FALSE(env.actions().contains("GetThemes"));
    // After the last: the main themes, once, then the theme step (two main
    // themes).
    next();
    EXPECT_EQ(env.actions().count("GetThemes"), 1);
    ASSERT_TRUE(s->LMainThemes);
    EXPECT_EQ(env.main->currentform, env.themes);
    EXPECT_FALSE(env.busy());
    // The theme step leads back to the last finish.
    prior();
    EXPECT_EQ(env.main->currentform, step());
    EXPECT_EQ(step()->currentacabadopos, 2);
    EXPECT_EQ(entry("F2")->selected->id, "P1");
    // Back clears the choice on screen.
    prior();
    // Back clears the finish being left and no other: F2 loses P1 here, while F5 still opens with
    // R2 and loses it at the following Back.
    EXPECT_FALSE(entry("F2")->selected);
    EXPECT_EQ(step()->currentacabadopos, 1);
    EXPECT_EQ(step()->TAcabado()->text(), "Name F5");
    EXPECT_EQ(pressedOf(step()->LButSubAcabados), "Name R2");
    prior();
    EXPECT_FALSE(entry("F5")->selected);
    EXPECT_EQ(step()->currentacabadopos, 0);
    prior();
    EXPECT_FALSE(entry("F1")->selected);
    EXPECT_EQ(env.main->currentform, env.products);
    // Leaving for the products sets the position to -1, that is, before the first finish.
    EXPECT_EQ(step()->currentacabadopos, -1);
    // Next again fetches no second time.
    env.show(step());
    step()->currentacabadopos = 0;
    env.show(env.start);
    EXPECT_EQ(env.actions().count("GetThemes"), 1);
}

// With a single theme there is nothing to choose, so Next on the last finish sets the theme
// itself, fetches its templates and goes to the images step. Backgrounds picked earlier survive
// only if the theme is the same as before.
TEST_F(FinishesStep, AProductOfOneThemeSkipsTheThemeStep)
{
    const struct
    {
        const char *label;
        bool sameThemeBefore;
        bool templatesFail;
    } cases[] = {
        {"a new theme", false, false},
        {"the theme chosen before", true, false},
        {"templates that fail", false, true},
    };
    TSession *s = env.session();
    // These two objects merely give the selections something to point at. They live on the stack
    // of this test, so the pointers are cleared at the end of each round, before the objects can
    // go out of scope.
    TWebFondoItem cover;
    TWebFondo body;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The rules, the cached answers and the online flag are reset in each round, so that a
        // request really reaches the server and a failure cannot leak into another case.
        env.server().reset();
        env.forgetServerCache();
        THttpUtil::instance()->Online = true;
        choose({{QStringLiteral("F1"), {"O1", "O2", "O3"}}}, {QStringLiteral("M1")});
        // The themes are loaded here, not by Next, because the session's theme has to be set
        // before the step is shown.
        if (!s->LMainThemes)
            env.loadThemes();
        TWebTheme *t1 = s->FindMainTheme(QStringLiteral("M1"))->L.first();
        // For a new theme the session starts from the first theme of M2, so that setting T1 is a
        // real change; otherwise it already holds T1.
        s->theme = c.sameThemeBefore ? t1 : s->FindMainTheme(QStringLiteral("M2"))->L.first();
        s->selectionstapa.fons = &cover;
        s->selectionscos.fons = &body;
        if (c.templatesFail)
            env.server().addRule(QJsonObject{{"action", "GetTemplates"}, {"status", 500}, {"times", 0}});
        ASSERT_TRUE(env.show(step()));
        next();
        // The theme is set before the templates are known to be there. With failing templates the
        // session therefore has T1 and cleared backgrounds although the finish stays on screen.
        EXPECT_EQ(s->theme, t1);
        EXPECT_EQ(s->selectionstapa.fons != nullptr, c.sameThemeBefore);
        EXPECT_EQ(s->selectionscos.fons != nullptr, c.sameThemeBefore);
        // The empty-slot picture and the background are on their way.
        bool queued = false;
        // The job is recognised by being the same resource the theme holds, wherever it stands in
        // the queue.
        for (const WebResourcePtr &job : env.pending())
            queued = queued || job == t1->voidima_stream;
        EXPECT_TRUE(queued);
        if (c.templatesFail) {
            EXPECT_EQ(env.main->currentform, step());
            EXPECT_TRUE(bothButtonsOn());
            EXPECT_EQ(step()->currentacabadopos, 0);
            EXPECT_EQ(env.loggedError("GetTemplates:T1"), std::optional<bool>(true));
        } else {
            EXPECT_EQ(env.main->currentform, env.images);
            EXPECT_TRUE(env.actions().contains("GetTemplates"));
        }
        s->selectionstapa.fons = nullptr;
        s->selectionscos.fons = nullptr;
    }
}

TEST_F(FinishesStep, AFinishesCatalogueThatCannotBeFetchedRefusesTheStep)
{
    choose({{QStringLiteral("F1"), {"O1", "O2", "O3"}}});
    TSession *s = env.session();
    // The finishes are deleted one by one before the list is released, and the pointer is then
    // null, which is how a catalogue not yet loaded looks to choose() as well.
    qDeleteAll(*s->LAcabados);
    s->LAcabados.reset();
    // Without forgetting the cached answer, the earlier successful reply could serve the request
    // and the failing rule would not be reached.
    env.forgetServerCache();
    env.server().addRule(QJsonObject{{"action", "GetAcabados"}, {"status", 500}, {"times", 0}});
    // The products step is put on screen first, so that a refused step has a known window to leave
    // in place.
    env.show(env.products);
    EXPECT_FALSE(env.show(step()));
    EXPECT_EQ(env.main->currentform, env.products);
    EXPECT_EQ(env.loggedError("GetAcabados:"), std::optional<bool>(true));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_FALSE(s->LAcabados);
}

TEST_F(FinishesStep, AFinishTheCatalogueLacksLeadsOnlyBack)
{
    // F9 stands in the product's entry but not in the finishes reply, so the step has an entry for
    // which the catalogue finds no finish.
    choose({{QStringLiteral("F9"), {"X1"}}});
    env.main->SetUrlHelp(QStringLiteral("https://example.com/before"), true);
    ASSERT_TRUE(env.show(step()));
    EXPECT_TRUE(step()->TAcabado()->text().isEmpty());
    EXPECT_TRUE(step()->LButCats.isEmpty());
    EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
    EXPECT_FALSE(env.main->BNext()->Enabled());
    EXPECT_TRUE(env.main->BPrior()->Enabled());
    // From position 0 Back leaves the finishes, which still has to work when there is nothing to
    // show.
    prior();
    EXPECT_EQ(env.main->currentform, env.products);
}

TEST_F(FinishesStep, ThePicturesThatArriveAreKeptOnceAndShownWhereTheyBelong)
{
    choose({{QStringLiteral("F2"), {"P1", "P2", "P3", "P4"}}});
    TSession *s = env.session();
    TwebAcabado *f2 = s->findacabado(QStringLiteral("F2"));
    TWebAcabadoOption *p1 = s->findacabadooption(QStringLiteral("P1"));
    TWebAcabadoOption *p3 = s->findacabadooption(QStringLiteral("P3"));
    QList<FinishDownload> handedOn;
    // While the guard lives, each hand-over by the handlers is noted in the list, so a case can
    // check that it happened even when no picture changes on screen.
    FinishDownloadForwardHookGuard forward([&](FinishDownload kind, TObject *, bool) { handedOn.append(kind); });
    const FinishPictureHandlers h = finishPictureHandlers();
    // Each row builds its own resource when it runs, so no case works on one already delivered.
    // Keeping and showing are separate outcomes: a picture that is not cancelled is kept in the
    // folder even if it is not shown, and a cancelled one is neither kept, handed on nor shown. P3
    // lies in K3 while K2 is open, so its icon is kept but has no button to go to.
    const struct
    {
        const char *label;
        std::function<WebResourcePtr()> job; // made for the owner, with the handler
        const char *file;
        bool cancel;
        bool onScreen;     // the finish F2 on screen
        bool selectP1;     // P1 chosen on screen
        bool kept, forwarded;
        const char *shownIn; // "Ima", "Iico" or ""
    } cases[] = {
        {"a cancelled picture", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2"), h.OnImageGetted, f2, QString()); },
         "f2.png", true, true, false, false, false, ""},
        {"the finish's picture on screen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2"), h.OnImageGetted, f2, QString()); },
         "f2.png", false, true, false, true, true, "Ima"},
        {"the finish's picture, an option chosen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2"), h.OnImageGetted, f2, QString()); },
         "f2.png", false, true, true, true, true, ""},
        {"the finish's picture, another finish on screen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2"), h.OnImageGetted, f2, QString()); },
         "f2.png", false, false, false, true, true, ""},
        {"the finish's icon on screen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2i"), h.OnIcoGetted, f2, QString()); },
         "f2ico.png", false, true, false, true, true, "Iico"},
        {"the finish's icon, another finish on screen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/f2i"), h.OnIcoGetted, f2, QString()); },
         "f2ico.png", false, false, false, true, true, ""},
        {"the chosen option's picture", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/p1"), h.OnSubImageGetted, p1, QString()); },
         "p1.png", false, true, true, true, true, "Ima"},
        {"an option's picture that is not chosen", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/p1"), h.OnSubImageGetted, p1, QString()); },
         "p1.png", false, true, false, true, true, ""},
        {"an option icon with a button", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/p1i"), h.OnSubIcoGetted, p1, QString()); },
         "p1ico.png", false, true, true, true, true, ""},
        {"an option icon without a button", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/p3i"), h.OnSubIcoGetted, p3, QString()); },
         "p3ico.png", false, true, true, true, false, ""},
        {"a cancelled option icon", [&] { return std::make_shared<TWebResource>(QStringLiteral("http://x/p1i"), h.OnSubIcoGetted, p1, QString()); },
         "p1ico.png", true, true, true, false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is emptied in each round, so a file found afterwards can only come from the
        // delivery of this case and not from an earlier one with the same name.
        QDir(invoiceOptionsFolder()).removeRecursively();
        handedOn.clear();
        TprodAcabado *pa = entry("F2");
        env.show(env.start);
        pa->selected = c.selectP1 ? p1 : nullptr;
        // Without a chosen option, F2 opens with its preset P1: the entry is
        // pointed elsewhere for the cases that need none.
        step()->currentacabadopos = 0;
        // The step's list has one entry, at position 0, so position 5 points past its end and F2
        // is not the finish on screen.
        if (!c.onScreen)
            step()->currentacabadopos = 5;
        ASSERT_TRUE(env.show(step()));
        // Showing the step has just chosen the preset P1, so the choice is taken away again
        // afterwards, directly on the entry.
        if (!c.selectP1)
            pa->selected = nullptr;
        // Both pictures are blanked after the step has opened, so a green centre can come from
        // nothing but the picture delivered next.
        step()->Ima()->SetBitmap(QImage());
        step()->Iico()->SetBitmap(QImage());
        const WebResourcePtr job = c.job();
        env.deliver(job, pngOf(Qt::green), c.cancel);
        EXPECT_EQ(QFile::exists(invoiceOptionsFolder() + QLatin1String(c.file)), c.kept);
        EXPECT_EQ(!handedOn.isEmpty(), c.forwarded);
        const QString shownIn = QString::fromLatin1(c.shownIn);
        // Both places are compared with the expected one, so a picture that lands in the wrong
        // place fails as well as one that is missing.
        EXPECT_EQ(centreOf(step()->Ima()->Bitmap()) == QColor(Qt::green), shownIn == "Ima");
        EXPECT_EQ(centreOf(step()->Iico()->Bitmap()) == QColor(Qt::green), shownIn == "Iico");
    }
    // Nothing half-written stays in the folder.
    for (const QString &name : QDir(invoiceOptionsFolder()).entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QLatin1Char('~')) || name.endsWith(QStringLiteral(".tmp"))) << name.toStdString();
}

TEST_F(FinishesStep, APictureNameFromTheServerStaysInItsFolder)
{
    choose({{QStringLiteral("F2"), {"P1", "P2", "P3", "P4"}}});
    TSession *s = env.session();
    TWebAcabadoOption *p1 = s->findacabadooption(QStringLiteral("P1"));
    // Of "../../escaped.png" only the last part may count, so the picture is expected as
    // escaped.png inside the options folder.
    p1->image = QStringLiteral("../../escaped.png");
    const WebResourcePtr job =
        std::make_shared<TWebResource>(QStringLiteral("http://x/p1"), finishPictureHandlers().OnSubImageGetted, p1, QString());
    env.deliver(job, pngOf(Qt::green));
    EXPECT_TRUE(QFile::exists(invoiceOptionsFolder() + QStringLiteral("escaped.png")));
    // One and two levels above the application folder are checked, as these are the places the
    // name could lead to if its path were followed.
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + QStringLiteral("../escaped.png")));
    EXPECT_FALSE(QFile::exists(QDir(TSession::GetAppDir()).absoluteFilePath(QStringLiteral("../../escaped.png"))));
    // A download that is no picture leaves nothing in the folder.
    p1->image = QStringLiteral("broken.png");
    const WebResourcePtr broken =
        std::make_shared<TWebResource>(QStringLiteral("http://x/p1"), finishPictureHandlers().OnSubImageGetted, p1, QString());
    // The bytes are a web page under a .png name; the handler has to find out that they hold no
    // picture before a file is left behind.
    env.deliver(broken, QByteArray("<html>not found</html>"));
    EXPECT_FALSE(QFile::exists(invoiceOptionsFolder() + QStringLiteral("broken.png")));
}

} // namespace

namespace {

// Buttons and catalogue items point at each other: the item's data holds its button and the
// button's TagObject holds its item. Whichever side is destroyed first, the other must drop its
// pointer, or a later click or Init would use a dead object.
TEST_F(FinishesStep, ButtonsForgetACatalogueThatGoesAndTheCatalogueForgetsButtonsThatGo)
{
    choose({{QStringLiteral("F2"), {"P1", "P2", "P3", "P4"}}});
    TSession *s = env.session();
    ASSERT_TRUE(env.show(step()));
    TWebAcabadoCatOption *k2 = s->findacabado(QStringLiteral("F2"))->LCatOptions.first();
    TBitmapSpeedButton *k2Button = WizardEnvironment::button(step()->LButCats, QStringLiteral("Name K2"));
    EXPECT_EQ(k2->data, k2Button);
    EXPECT_EQ(k2Button->TagObject, k2);
    // The step's buttons go with its next Init: the items forget them.
    TWebAcabadoOption *p1 = s->findacabadooption(QStringLiteral("P1"));
    // P1 has a button because F2 opens with its preset, which opens K2.
    ASSERT_TRUE(p1->data);
    // Init builds the buttons again, so K2's pointer is compared with the button found now and not
    // with k2Button, which must not be used any more.
    step()->Init();
    EXPECT_NE(p1->data, nullptr); // a new button for the preset option
    EXPECT_EQ(k2->data, WizardEnvironment::button(step()->LButCats, QStringLiteral("Name K2")));
    // The catalogue goes: the buttons forget their items, and a click on one
    // does nothing.
    entry("F2")->selected = nullptr;
    qDeleteAll(*s->LAcabados);
    s->LAcabados.reset();
    for (const TBitmapSpeedButton *b : step()->LButCats)
        EXPECT_FALSE(b->TagObject);
    for (const TBitmapSpeedButton *b : step()->LButSubAcabados)
        EXPECT_FALSE(b->TagObject);
    // The last category button is K3. K2 is the pressed one and so disabled, and a click on it
    // would not reach the handler that has to cope with the missing item.
    WindowTestEnvironment::clickOver(step()->LButCats.last());
    EXPECT_TRUE(step()->LButSubAcabados.isEmpty());
    EXPECT_FALSE(entry("F2")->selected);
    env.show(env.start);
}

} // namespace

namespace {

TEST_F(FinishesStep, MainThemesThatCannotBeFetchedAfterTheLastFinishKeepItOnScreen)
{
    choose({{QStringLiteral("F1"), {"O1", "O2", "O3"}}});
    TSession *s = env.session();
    // The test needs the themes to be still unloaded, since Next would otherwise have nothing to
    // fetch and could not fail.
    ASSERT_FALSE(s->LMainThemes);
    env.forgetServerCache();
    env.server().addRule(QJsonObject{{"action", "GetThemes"}, {"status", 500}, {"times", 0}});
    ASSERT_TRUE(env.show(step()));
    next();
    EXPECT_EQ(env.main->currentform, step());
    // The position must not have moved past the last finish, so that the second Next starts from
    // the same place.
    EXPECT_EQ(step()->currentacabadopos, 0);
    EXPECT_TRUE(bothButtonsOn());
    EXPECT_FALSE(env.busy());
    EXPECT_EQ(env.loggedError("GetThemes:"), std::optional<bool>(true));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    // Next again, once the laboratory answers, goes on.
    env.server().reset();
    // The failed request has switched the session of requests offline, and the test switches it
    // back by hand; resetting the server's rules does not do that.
    THttpUtil::instance()->Online = true;
    next();
    // The product has the two default themes M1 and M2, so the way goes on to the theme step and
    // not straight to the images.
    EXPECT_EQ(env.main->currentform, env.themes);
}

} // namespace
