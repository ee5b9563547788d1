// Sequences of customer actions on the panels' book in the shown designer:
// clicks on objects (also on other pages), the colour windows with quick
// picks, "Aceptar" and "Cancelar", the size and border boxes ended with
// Return, Tab or a click elsewhere, typing, a page dragged in the strip,
// Undo, Redo and a save with the project opened again. After every action:
// Undo and Redo are enabled exactly when there is a step to take back or
// forward, taking one never shows an error, the project counts as modified
// exactly when it differs from what was last saved, and a project saved and
// opened again shows what the screen showed. A handful of fixed seeds make
// the sequences; a failing one is cut down and printed, shortest first.
#include "designerscenes.h"
#include "panelscenes.h"

#include "uwndcolor.h"
#include "uwndiniciorexit.h"
#include "uwndpalete.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <optional>
#include <random>

using namespace panelscenes;

namespace {

// The objects the sequences click: photos with and without a border, texts
// with and without one, a background on another page and a photo on a third.
const char *const objectIds[] = {"PLAIN1", "PLAIN2", "TEXT1", "TEXT2", "LAST_BL", "PHOTO1"};

enum class Window { textColour, textFill, textBorder, photoBorder, backgroundFill };
const char *const windowNames[] = {"text colour", "text fill", "text border", "photo border", "background fill"};

enum class Ending { ret, tab, leave };
const char *const endingNames[] = {"Return", "Tab", "a click elsewhere"};

struct Action
{
    enum Kind { click, colour, sizeBox, borderBox, borderOn, type, movePage, undo, redo, saveReopen } kind;
    int object = 0;     // click
    Window window{};    // colour
    QString picks;      // colour: "o" the marked swatch, "1".."3" other swatches
    bool accept = true; // colour: "Aceptar" or "Cancelar"
    bool same = true;   // boxes: the value shown typed again, or a new one
    Ending ending{};    // boxes

    std::string text() const
    {
        switch (kind) {
        case click:
            return std::string("click ") + objectIds[object];
        case colour:
            return std::string(windowNames[int(window)]) + " window, picks \"" + picks.toStdString() + "\", " +
                   (accept ? "Aceptar" : "Cancelar");
        case sizeBox:
            return std::string("size box ") + (same ? "at the same size" : "at 30") + ", " + endingNames[int(ending)];
        case borderBox:
            return std::string("border box ") + (same ? "at the same width" : "at 3") + ", " +
                   endingNames[int(ending)];
        case borderOn:
            return "border switched on";
        case type:
            return "typing \" x\"";
        case movePage:
            return "page strip: \"Páginas 1-2\" dragged onto \"Páginas 5-6\"";
        case undo:
            return "Undo";
        case redo:
            return "Redo";
        case saveReopen:
            return "saved and opened again";
        }
        return {};
    }
};
using Sequence = std::vector<Action>;

std::string describe(const Sequence &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        out += "  " + std::to_string(i + 1) + ". " + s[i].text() + "\n";
    return out;
}

// Every page's model as the project file keeps it, in page order.
QList<QByteArray> projectPrint(TdtpDocument *doc)
{
    QList<QByteArray> L;
    for (int i = 0; i < doc->PageCount(); ++i)
        L << doc->GetPage(i)->snapshotxml()->toBytes();
    return L;
}

// Where two page models part: a little of each from there.
std::string whereTheyPart(const QByteArray &a, const QByteArray &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    const qsizetype elem = a.lastIndexOf("<elem ", i);
    return "\n    in: " + a.mid(elem, 60).toStdString() + "\n    was: ..." + a.mid(from, 160).toStdString() + "\n    now: ..." + b.mid(from, 160).toStdString();
}

QByteArray pagePrint(TdtpDocument *doc)
{
    TDtpPage *p = doc->currentpage();
    return p ? p->snapshotxml()->toBytes() : QByteArray();
}

// One sequence played on a freshly opened book, with the expected history
// of the page shown beside it: the states the page went through since it
// was shown, and the one it shows now. Steps the panels join (picks within
// a second of each other) take back several states at once; a step always
// lands on a state the page had.
class Player
{
public:
    // The first broken promise, or nothing.
    std::optional<std::string> play(const Sequence &s)
    {
        DesignerEnvironment env;
        m_env = &env;
        d = openPanels(env, 0, [](QByteArray &text) {
            text.replace("<![CDATA[Vacaciones]]><original/>", "<original/>");
            // The catalogue background's automatic crop as its picture
            // gives it once the project has been saved: opened again, the
            // book shows what it was saved with.
            const QByteArray crop = R"(<CropData x="0" y="0" w="1" h="0.5" )";
            const qsizetype at = text.indexOf(crop, text.indexOf(R"(id="VARIETY_BL")"));
            if (at >= 0)
                text.replace(at, crop.size(), R"(<CropData x="0" y="0" w="1" h="0.75" )");
        });
        if (!env.shownMessage().isEmpty())
            click(env.message->Bok());
        closeShownMessage();
        if (!d || !d->doc)
            return "the book does not open";
        m_saved = projectPrint(d->doc.get());
        restartHistory();
        if (auto f = check("on opening"))
            return f;
        for (size_t i = 0; i < s.size(); ++i) {
            const std::string at = "after action " + std::to_string(i + 1) + " (" + s[i].text() + ")";
            SCOPED_TRACE(describe(s) + at);
            if (auto f = perform(s[i]))
                return at + ": " + *f;
            if (auto f = check(at))
                return f;
        }
        return leaveDesigner();
    }

private:
    std::optional<std::string> check(const std::string &at)
    {
        TdtpDocument *doc = d->doc.get();
        if (!m_env->shownMessage().isEmpty())
            return at + ": a message shows: " + m_env->shownMessage().toStdString();
        if (wndscreencontroller()->PMessage()->isVisible())
            return at + ": the main window shows a message";
        if (m_pageId != currentPageId())
            restartHistory();
        const QByteArray now = pagePrint(doc);
        if (now != m_states[m_at])
            return at + ": the page is not the state the sequence expects";
        const bool undoShown = d->button(QStringLiteral("BUndo"))->Enabled();
        const bool redoShown = d->button(QStringLiteral("BRedo"))->Enabled();
        if (undoShown != (m_at > 0))
            return at + (undoShown ? ": Undo is enabled with nothing to take back" : ": Undo is grey after a change");
        if (redoShown != (m_at + 1 < m_states.size()))
            return at + (redoShown ? ": Redo is enabled with nothing to bring back"
                                   : ": Redo is grey with a step taken back");
        const bool differs = projectPrint(doc) != m_saved;
        if (doc->modified() != differs)
            return at + (differs ? ": the project differs from the saved one but counts as unmodified"
                                 : ": the project is as saved but counts as modified");
        return std::nullopt;
    }

    QString currentPageId() const
    {
        TDtpPage *p = d->doc->currentpage();
        return p ? p->xmldata()->id : QString();
    }

    // A page shown anew starts a history of its own.
    void restartHistory()
    {
        m_pageId = currentPageId();
        m_states = {pagePrint(d->doc.get())};
        m_at = 0;
    }

    // An edit: a page that changed gains a state and loses the ones a Redo
    // would have brought; a cancelled window that changed it meanwhile may
    // have dropped those.
    void edited(bool cancelledWithPicks)
    {
        if (m_pageId != currentPageId()) {
            restartHistory();
            return;
        }
        const QByteArray now = pagePrint(d->doc.get());
        if (now == m_states[m_at]) {
            if (cancelledWithPicks && !d->button(QStringLiteral("BRedo"))->Enabled())
                m_states.resize(m_at + 1);
            return;
        }
        m_states.resize(m_at + 1);
        m_states << now;
        ++m_at;
    }

    TDtpShape *selected() const
    {
        TDtpPage *p = d->doc->currentpage();
        return p ? p->CurrentShape() : nullptr;
    }
    TDtpMemo *selectedText() const { return dynamic_cast<TDtpMemo *>(selected()); }
    TDtpImage *selectedImage() const
    {
        auto *ima = dynamic_cast<TDtpImage *>(selected());
        return ima && d->WNDImaprops->LImaProps()->isVisible() ? ima : nullptr;
    }

    static bool pickIn(Twndcolor *w, QChar pick)
    {
        static const char *const others[] = {"r21", "r5", "r13"};
        QFrame *swatch = nullptr;
        if (pick == QLatin1Char('o')) {
            for (QFrame *r : w->wndpalete->L + w->wndpalete->LPredef)
                if (!swatch && Twndpalete::swatchTag(r) == 1)
                    swatch = r;
        } else {
            swatch = w->wndpalete->swatch(QString::fromLatin1(others[pick.digitValue() - 1]));
        }
        if (!swatch)
            return false;
        click(swatch);
        return true;
    }

    std::optional<std::string> colour(const Action &a)
    {
        const bool text = a.window == Window::textColour || a.window == Window::textFill ||
                          a.window == Window::textBorder;
        if (text ? !selectedText() : !selectedImage())
            return std::nullopt;
        static const char *const buttons[] = {"Rcolor", "RBackColor", "BFilet", "BFilet", "BBackColor"};
        const QString name = QString::fromLatin1(buttons[int(a.window)]);
        TBitmapSpeedButton *b = text ? d->WNDTextProps->button(name) : d->WNDImaprops->button(name);
        if (!b || !b->Enabled())
            return std::nullopt;
        reveal(b);
        if (!b->isVisible())
            return std::nullopt;
        click(b);
        Twndcolor *w = d->wndcolor;
        if (!w->LColor()->isVisible())
            return std::nullopt; // a window of its own (the gradient editor)
        for (const QChar pick : a.picks)
            if (!pickIn(w, pick))
                return "no swatch is marked";
        click(w->button(a.accept ? QStringLiteral("BOk") : QStringLiteral("BCancel")));
        if (w->LColor()->isVisible())
            return "the colour window stays open";
        edited(!a.accept && !a.picks.isEmpty());
        return std::nullopt;
    }

    void endBox(QWidget *box, Ending e)
    {
        if (e == Ending::ret)
            key(box, Qt::Key_Return);
        else if (e == Ending::tab)
            key(box, Qt::Key_Tab);
        else
            leave(d);
    }

    std::optional<std::string> perform(const Action &a)
    {
        switch (a.kind) {
        case Action::click: {
            TDtpShape *s = shapeById(d->doc.get(), QString::fromLatin1(objectIds[a.object]));
            if (!s)
                return "the object is gone";
            select(d, s);
            edited(false);
            return std::nullopt;
        }
        case Action::colour:
            return colour(a);
        case Action::sizeBox: {
            if (!selectedText())
                return std::nullopt;
            QLineEdit *box = d->WNDTextProps->CBFontSize()->lineEdit();
            reveal(box);
            if (!box->isEnabled() || !box->isVisible())
                return std::nullopt;
            typeInto(box, a.same ? box->text() : QStringLiteral("30"));
            endBox(box, a.ending);
            edited(false);
            return std::nullopt;
        }
        case Action::borderBox: {
            if (!selectedImage())
                return std::nullopt;
            NumberBox *box = d->WNDImaprops->TBFiletSize();
            reveal(box);
            if (!box->isEnabled() || !box->isVisible())
                return std::nullopt;
            typeInto(box, a.same ? box->text() : QStringLiteral("3"));
            endBox(box, a.ending);
            edited(false);
            return std::nullopt;
        }
        case Action::borderOn: {
            if (!selectedImage())
                return std::nullopt;
            TBitmapSpeedButton *b = d->WNDImaprops->button(QStringLiteral("BFiletActive"));
            reveal(b);
            if (!b->Enabled() || !b->isVisible())
                return std::nullopt;
            click(b);
            edited(false);
            return std::nullopt;
        }
        case Action::type: {
            if (!selectedText())
                return std::nullopt;
            QPlainTextEdit *memo = d->WNDTextProps->MText();
            reveal(memo);
            if (!memo->isVisible())
                return std::nullopt;
            click(memo);
            QTest::keyClick(memo->window()->windowHandle(), Qt::Key_End, Qt::ControlModifier);
            typeText(memo, QStringLiteral(" x"));
            edited(false);
            return std::nullopt;
        }
        case Action::movePage: {
            TdtpDocument *doc = d->doc.get();
            if (doc->PageCount() < 4)
                return std::nullopt;
            TFrmPageShow *strip = d->FrmPageShow;
            TDtpPage *first = doc->GetPage(1);
            if (!TFrmPageShow::thumbOf(first) || !TFrmPageShow::thumbOf(first)->getdraggablecontrol()->isVisible())
                designertest::pressTool(d, "BShowPages");
            if (!designertest::dragThumbOver(strip, first, {doc->GetPage(2), doc->GetPage(3)}))
                return "the thumbnail's drag did not start";
            if (doc->GetPageIndex(first) != 3)
                return "the page did not move";
            edited(false);
            return std::nullopt;
        }
        case Action::undo:
        case Action::redo: {
            const bool back = a.kind == Action::undo;
            TBitmapSpeedButton *b = d->button(back ? QStringLiteral("BUndo") : QStringLiteral("BRedo"));
            const bool enabled = b->Enabled();
            const QByteArray before = pagePrint(d->doc.get());
            WindowTestEnvironment::clickOver(b);
            QCoreApplication::processEvents();
            if (!m_env->shownMessage().isEmpty())
                return "a message shows: " + m_env->shownMessage().toStdString();
            const QByteArray now = pagePrint(d->doc.get());
            if (!enabled) {
                if (now != before)
                    return "the grey button changed the page";
                return std::nullopt;
            }
            if (back) {
                for (int j = m_at - 1; j >= 0; --j)
                    if (m_states[j] == now) {
                        m_at = j;
                        return std::nullopt;
                    }
                return "Undo showed a page that was never there";
            }
            for (int j = m_at + 1; j < m_states.size(); ++j)
                if (m_states[j] == now) {
                    m_at = j;
                    return std::nullopt;
                }
            return "Redo showed a page that was never there";
        }
        case Action::saveReopen:
            return saveAndReopen();
        }
        return std::nullopt;
    }

    std::optional<std::string> saveAndReopen()
    {
        const QList<QByteArray> shown = projectPrint(d->doc.get());
        TBitmapSpeedButton *save = d->button(QStringLiteral("BSave"));
        if (!waitFor([save] {
                closeShownMessage();
                return WindowTestEnvironment::reachable(save);
            }))
            return "the save button cannot be reached";
        WindowTestEnvironment::clickOver(save);
        auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        WindowTestEnvironment::clickOver(dialog->Bok());
        if (!waitFor([this] { return m_env->shownMessage() == QLatin1String("Proyecto guardado correctamente"); }))
            return "the save does not end with \"Proyecto guardado correctamente\": " +
                   m_env->shownMessage().toStdString();
        click(m_env->message->Bok());
        if (d->doc->modified())
            return "the project counts as modified right after its save";
        auto *elsewhere = new NeutralStep;
        setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
        ChangeStep(wndscreencontroller()->currentform, elsewhere, false);
        if (!m_env->enterDesigner())
            return "the designer does not open again";
        d = m_env->designer;
        if (!waitFor([this] { return m_env->session()->LoadImageCount() == 0; }))
            return "the photos do not load";
        closeShownMessage();
        const QList<QByteArray> reopened = projectPrint(d->doc.get());
        if (reopened.size() != shown.size())
            return "the reopened project has another page count";
        for (int i = 0; i < shown.size(); ++i)
            if (reopened[i] != shown[i])
                return "the reopened project's page " + std::to_string(i) + " is not what the screen showed" +
                       whereTheyPart(shown[i], reopened[i]);
        m_saved = reopened;
        restartHistory();
        return std::nullopt;
    }

    // "←", then "Volver al inicio": the question comes exactly when the
    // project differs from the saved one.
    std::optional<std::string> leaveDesigner()
    {
        const bool differs = projectPrint(d->doc.get()) != m_saved;
        Twndscreencontroller *main = wndscreencontroller();
        auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
        auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
        closeShownMessage();
        click(main->BPrior());
        if (!exitDialog->BInici()->isVisible())
            return "leaving: no way home";
        click(exitDialog->BInici());
        const bool asked = saveExit->rootLayout()->isVisible() && saveExit->BSave()->isVisible();
        if (asked)
            click(saveExit->BCancel());
        if (asked != differs)
            return differs ? "leaving asks nothing though the project differs from the saved one"
                           : "leaving asks \"¿Quieres guardar los cambios antes de salir?\" with nothing changed";
        return std::nullopt;
    }

    DesignerEnvironment *m_env = nullptr;
    TWNDMaquetador *d = nullptr;
    QList<QByteArray> m_saved;
    QString m_pageId;
    QList<QByteArray> m_states;
    int m_at = 0;
};

// A small generator: mostly edits of what is selected, now and then Undo,
// Redo, another object, a page move or a save.
Sequence generate(unsigned seed, int length)
{
    std::mt19937 rnd(seed);
    auto pick = [&rnd](int n) { return int(rnd() % unsigned(n)); };
    Sequence s;
    s.push_back({Action::click, pick(4)});
    while (int(s.size()) < length) {
        Action a{Action::click};
        switch (pick(12)) {
        case 0:
            a.object = pick(6);
            break;
        case 1:
        case 2: {
            a.kind = Action::colour;
            a.window = Window(pick(5));
            static const char *const picks[] = {"", "o", "o1", "1", "12", "1o"};
            a.picks = QString::fromLatin1(picks[pick(6)]);
            a.accept = pick(3) != 0;
            break;
        }
        case 3:
            a.kind = Action::sizeBox;
            a.same = pick(2) == 0;
            a.ending = Ending(pick(3));
            break;
        case 4:
            a.kind = Action::borderBox;
            a.same = pick(2) == 0;
            a.ending = Ending(pick(3));
            break;
        case 5:
            a.kind = pick(2) ? Action::type : Action::borderOn;
            break;
        case 6:
        case 7:
            a.kind = Action::undo;
            break;
        case 8:
            a.kind = Action::redo;
            break;
        case 9:
            a.kind = Action::movePage;
            break;
        case 10:
            a.kind = Action::saveReopen;
            break;
        default:
            a.object = pick(4);
            break;
        }
        s.push_back(a);
    }
    return s;
}

// Cuts actions out of a failing sequence while it still fails, at most
// budget plays.
Sequence shrink(Sequence s, int budget)
{
    bool cut = true;
    while (cut && budget > 0) {
        cut = false;
        for (size_t i = 0; i < s.size() && budget > 0; ++i) {
            Sequence shorter = s;
            shorter.erase(shorter.begin() + long(i));
            --budget;
            if (Player().play(shorter)) {
                s = shorter;
                cut = true;
                break;
            }
        }
    }
    return s;
}

Action clickOn(const char *id)
{
    Action a{Action::click};
    for (int i = 0; i < int(std::size(objectIds)); ++i)
        if (QLatin1String(objectIds[i]) == QLatin1String(id))
            a.object = i;
    return a;
}
Action colourWindow(Window w, const char *picks, bool accept = true)
{
    Action a{Action::colour};
    a.window = w;
    a.picks = QString::fromLatin1(picks);
    a.accept = accept;
    return a;
}
Action box(Action::Kind kind, bool same, Ending e)
{
    Action a{kind};
    a.same = same;
    a.ending = e;
    return a;
}
Action plain(Action::Kind kind)
{
    return Action{kind};
}

} // namespace

// The roads seen, each a sequence of its own.
TEST(EditSequences, TheRoadsSeen)
{
    const struct
    {
        const char *road;
        Sequence actions;
    } rows[] = {
        {"the text's colour: its own swatch, then another",
         {clickOn("TEXT2"), colourWindow(Window::textColour, "o1")}},
        {"the text's fill: its own swatch, then another", {clickOn("TEXT2"), colourWindow(Window::textFill, "o1")}},
        {"the text's border: its own swatch, then another",
         {clickOn("TEXT1"), colourWindow(Window::textBorder, "o1")}},
        {"the photo's border: its own swatch, then another",
         {clickOn("PLAIN1"), colourWindow(Window::photoBorder, "o1")}},
        {"the background's fill: its own swatch, then another",
         {clickOn("LAST_BL"), colourWindow(Window::backgroundFill, "o1")}},
        {"after an Undo, the text's colour: its own swatch, then another",
         {clickOn("TEXT2"), colourWindow(Window::textColour, "2"), plain(Action::undo),
          colourWindow(Window::textColour, "o1")}},
        {"typing right after a pick of the colour the text has",
         {clickOn("TEXT2"), colourWindow(Window::textColour, "o"), plain(Action::type)}},
        {"a page moved in the strip", {plain(Action::movePage)}},
        {"a page moved in the strip, saved and opened again", {plain(Action::movePage), plain(Action::saveReopen)}},
        {"the size box confirmed with Return at the same size, then Undo",
         {clickOn("TEXT2"), box(Action::sizeBox, true, Ending::ret), plain(Action::undo)}},
        {"a photo given a border, saved, opened again and clicked",
         {clickOn("PLAIN2"), plain(Action::borderOn), plain(Action::saveReopen), clickOn("PLAIN2")}},
        {"a photo's border widened, saved, opened again and clicked",
         {clickOn("PLAIN1"), box(Action::borderBox, false, Ending::tab), plain(Action::saveReopen),
          clickOn("PLAIN1")}},
        {"a transparent fill's window opened and cancelled after an Undo",
         {clickOn("TEXT2"), colourWindow(Window::textColour, "2"), plain(Action::undo),
          colourWindow(Window::textFill, "", false)}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.road);
        if (const std::optional<std::string> failure = Player().play(r.actions))
            ADD_FAILURE() << r.road << "\n" << describe(r.actions) << *failure;
    }
}

// Generated sequences from fixed seeds; the shortest failing one is cut
// down further before it is printed.
TEST(EditSequences, GeneratedSequencesKeepEveryPromise)
{
    struct Failure
    {
        Sequence actions;
        std::string message;
    };
    std::vector<Failure> failures;
    const unsigned seeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    for (const unsigned seed : seeds) {
        const Sequence s = generate(seed, 10);
        if (std::optional<std::string> f = Player().play(s))
            failures.push_back({s, *f});
    }
    if (failures.empty())
        return;
    std::sort(failures.begin(), failures.end(),
              [](const Failure &a, const Failure &b) { return a.actions.size() < b.actions.size(); });
    const Sequence shortest = shrink(failures.front().actions, 20);
    const std::optional<std::string> why = Player().play(shortest);
    std::string report = "shortest failing sequence:\n" + describe(shortest) + why.value_or(failures.front().message);
    for (const Failure &f : failures)
        report += "\n\nfailing sequence:\n" + describe(f.actions) + f.message;
    ADD_FAILURE() << report;
}
