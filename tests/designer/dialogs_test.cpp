// The designer's small dialogs as the customer meets them over the page:
// their texts, which event each button fires, the name fields that refuse an
// empty name, the lists of the personal calendars and the page options.
#include "designerscenes.h"

#include "layoutcheck.h"
#include "ucalendarconfig.h"
#include "uprojdata.h"
#include "ustringobject.h"
#include "uwebcalendar.h"
#include "uwndconfirm.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwndiniciorexit.h"
#include "uwndpageoptions.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "uwndsavereminder.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

// Which of the three events fired, in order.
struct Fired
{
    // Compared as a whole list, so a button that fires twice fails the test just as one that fires
    // the wrong event does.
    QStringList events;
};

// Shows dialog over the designer as the designer shows it, recording each
// event; each event closes the dialog as the designer's callbacks do.
void showRecording(TWNDMaquetador *d, TWNDDialog *dialog, TObject *data, Fired &fired)
{
    // Builds one callback per event name. The Fired is held by reference, so the caller's object
    // has to outlive the time the dialog can still call back; the name is a copied pointer to a
    // string literal, which stays valid.
    const auto record = [d, &fired](const char *what) {
        return [d, &fired, what](TObject *sender) {
            fired.events << QString::fromLatin1(what);
            d->HideSenderDialog(sender);
        };
    };
    // The names stand for the position of the callback in this call, not for a caption: in the
    // save and exit dialog BNoSave is expected to report "cancel" and BCancel "abort".
    d->ShowDialogPanel(dialog, data, record("ok"), record("cancel"), record("abort"), true);
}

// Runs before enterDesigner in each test. The project name set here is the text the EName rows
// expect when the save dialogs open.
void openBookForDialogs(DesignerEnvironment &env)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("DIALOGS"));
    env.session()->currentproj->name = QStringLiteral("Vacaciones");
}

// A double click as the customer makes it on the shown window.
void doubleClickOver(const QWidget *control)
{
    QWindow *window = control->window()->windowHandle();
    // Worked out once, before the first click, because that click may close the dialog; the later
    // events go to the same spot of the window whatever lies there by then.
    const QPoint at = WindowTestEnvironment::centreInWindow(control);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

} // namespace

// Walks a table of dialogs. Each is shown once to compare its texts and layout, then once more for
// each button, since a click closes it: "saveexit" with three buttons is shown four times,
// "downloadprogress" with none just once.
TEST(DesignerDialogs, EachDialogShowsItsTextsAndItsButtonsFireTheirEvents)
{
    DesignerEnvironment env;
    openBookForDialogs(env);
    // This is the number the reminder's text has to carry: 15 gives "Hace 15 minutos".
    env.session()->genconfig->savereminder = 15;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    // Lives on the stack for the whole test because the confirm dialog keeps its address, which
    // the last check compares.
    TStringObject question(QStringLiteral("¿Seguro?"), nullptr);
    // The text is expected in L1 and the 40 in the progress bar, which is read after the loop.
    TInfoWNDdownloadprogress progress(40, QStringLiteral("Descargando la plantilla"));
    struct Button
    {
        QWidget *button;
        const char *event;
    };
    struct Row
    {
        const char *name;
        TWNDDialog *dialog;
        TObject *data;
        // The first string is the object name used to find the control under the dialog's root
        // layout, so renaming a control breaks its row.
        QList<std::pair<QString, QString>> texts; // control, text
        QList<Button> buttons;
    };
    auto *saveExit = programWindowAs<TWNDSaveExit>("TWNDSaveExit");
    auto *save = programWindowAs<TWNDSave>("TWNDSave");
    auto *reminder = programWindowAs<TWNDSaveReminder>("TWNDSaveReminder");
    auto *inici = programWindowAs<TWNDIniciOrExit>("TWNDIniciOrExit");
    auto *confirm = programWindowAs<Twndconfirm>("Twndconfirm");
    auto *download = programWindowAs<Twnddownloadtemplateprogress>("Twnddownloadtemplateprogress");
    const QList<Row> rows = {
        {"save",
         save,
         nullptr,
         {{"EName", "Vacaciones"}, {"Bok", "Aceptar"}, {"BCancel", "Cancelar"}},
         {{save->Bok(), "ok"}, {save->BCancel(), "cancel"}}},
        {"saveexit",
         saveExit,
         nullptr,
         {{"L1", "¿Quieres guardar los cambios antes de salir?"},
          {"EName", "Vacaciones"},
          {"BSave", "Aceptar"},
          {"BNoSave", "Cerrar sin guardar"},
          {"BCancel", "Cancelar"}},
         {{saveExit->BSave(), "ok"}, {saveExit->BNoSave(), "cancel"}, {saveExit->BCancel(), "abort"}}},
        {"reminder",
         reminder,
         nullptr,
         {{"L1", "Hace 15 minutos que no guardas tu proyecto.\r\nSe aconseja que lo hagas ahora"},
          {"Bok", "Aceptar"},
          {"BCancel", "Cancelar"}},
         {{reminder->Bok(), "ok"}, {reminder->BCancel(), "cancel"}}},
        {"iniciorexit",
         inici,
         nullptr,
         {{"BInici", "Volver al inicio"}, {"BExit", "Salir"}, {"BCancel", "Cancelar"}},
         {{inici->BInici(), "ok"}, {inici->BExit(), "cancel"}, {inici->BCancel(), "abort"}}},
        {"confirm",
         confirm,
         &question,
         {{"L1", "¿Seguro?"}, {"Bok", "ACEPTAR"}, {"BCancel", "CANCELAR"}},
         {{confirm->Bok(), "ok"}, {confirm->BCancel(), "cancel"}}},
        {"downloadprogress", download, &progress, {{"L1", "Descargando la plantilla"}}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.dialog);
        // Fresh for each row, so events of one dialog can't count for the next.
        Fired fired;
        showRecording(d, r.dialog, r.data, fired);
        for (const auto &[name, text] : r.texts) {
            QWidget *w = r.dialog->rootLayout()->findChild<QWidget *>(name);
            ASSERT_TRUE(w) << name.toStdString();
            QString shown;
            // A control of none of these three kinds leaves the text empty. As each expected text
            // in the table has characters, such a row fails instead of passing unseen.
            if (auto *l = qobject_cast<QLabel *>(w))
                shown = l->text();
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                shown = e->text();
            else if (auto *b = qobject_cast<TBitmapSpeedButton *>(w))
                shown = b->text();
            EXPECT_EQ(shown, text) << name.toStdString();
        }
        WindowTestEnvironment::screenshot(wndscreencontroller(), QString::fromLatin1(r.name));
        // Every text of the dialog reads whole: no icon lies over a caption.
        QStringList faults;
        // The check covers the whole main window, so faults are kept only if they name a control
        // of this row, at the start before a colon or dot, or at the end after a space. "Bok:"
        // counts for the save dialog, while a longer name that merely begins with "Bok" doesn't.
        // One fault may be added twice, which doesn't matter as the list only has to be empty.
        for (const QString &fault : layoutFaults(wndscreencontroller()))
            for (const auto &[name, text] : r.texts)
                if (fault.startsWith(name + QLatin1Char(':')) || fault.startsWith(name + QLatin1Char('.')) ||
                    fault.endsWith(QLatin1Char(' ') + name))
                    faults << fault;
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        for (const Button &b : r.buttons) {
            SCOPED_TRACE(b.event);
            fired.events.clear();
            // Shown again for each button because the click before closed it. On the first pass it
            // is still open from the text check, so the designer has to accept showing a dialog
            // that is already up.
            showRecording(d, r.dialog, r.data, fired);
            // A double click fires once: the first click disables the buttons
            // or closes the dialog.
            doubleClickOver(b.button);
            EXPECT_EQ(fired.events, QStringList{QString::fromLatin1(b.event)});
            // The second click may land on the designer under the closed
            // dialog, which can open a panel of its own there.
            EXPECT_FALSE(r.dialog->rootLayout()->isVisible()) << "the dialog closed";
        }
        // Closes the dialog without buttons, which nothing else here hides. For the others a click
        // has already closed it, so this is a second hide.
        d->HideDialogPanel(r.dialog);
    }
    EXPECT_EQ(download->PB()->value(), 40);
    // Compares addresses, not texts: the dialog must hold the very object it was given, and still
    // hold it after being hidden.
    EXPECT_EQ(confirm->P, &question) << "kept for the OK event";
}

// The refusal belongs to the OK path alone. The test shows that an empty name blocks it, that the
// same open dialog accepts a name afterwards, and that the other buttons aren't held back.
TEST(DesignerDialogs, TheNameDialogsRefuseAnEmptyName)
{
    DesignerEnvironment env;
    openBookForDialogs(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    auto *saveExit = programWindowAs<TWNDSaveExit>("TWNDSaveExit");
    auto *save = programWindowAs<TWNDSave>("TWNDSave");
    const struct
    {
        const char *what;
        TWNDDialog *dialog;
        QLineEdit *name;
        QWidget *ok;
    } rows[] = {{"save", save, save->EName(), save->Bok()}, {"saveexit", saveExit, saveExit->EName(), saveExit->BSave()}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Fired fired;
        showRecording(d, r.dialog, nullptr, fired);
        // Has to come after showing, which fills the field with the project's name.
        r.name->clear();
        WindowTestEnvironment::clickOver(r.ok);
        EXPECT_TRUE(fired.events.isEmpty());
        EXPECT_TRUE(d->LWND()->isVisible()) << "the dialog stays";
        // The customer reads why, and closes the message.
        EXPECT_TRUE(wndscreencontroller()->PMessage()->isVisible());
        EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "Introduce un nombre");
        WindowTestEnvironment::screenshot(wndscreencontroller(), QString::fromLatin1(r.what) + "-noname");
        closeShownMessage();
        // The name field takes the focus with the caret at its end.
        r.name->setText(QStringLiteral("Nuevo"));
        // Leaves two characters selected and the caret at 2, so both expectations below would fail
        // if the timer's handler did nothing.
        r.name->setSelection(0, 2);
        QTimer *t = r.dialog->findChild<QTimer *>();
        ASSERT_TRUE(t);
        // Fires the timer at once instead of waiting for it. QTimer's timeout is a private signal
        // that can't be emitted from here, so it is invoked by name.
        QMetaObject::invokeMethod(t, "timeout");
        EXPECT_FALSE(r.name->hasSelectedText());
        // 5 is the length of "Nuevo", the end of the text.
        EXPECT_EQ(r.name->cursorPosition(), 5);
        // The dialog isn't shown again after the refusal, so this also proves that its callbacks
        // are still in place.
        WindowTestEnvironment::clickOver(r.ok);
        EXPECT_EQ(fired.events, QStringList{"ok"});
    }
    // The others still answer with an empty name.
    Fired fired;
    showRecording(d, saveExit, nullptr, fired);
    saveExit->EName()->clear();
    WindowTestEnvironment::clickOver(saveExit->BNoSave());
    EXPECT_EQ(fired.events, QStringList{"cancel"});
    // The message lies clear of the dialog: the customer reads both, and
    // can still cancel while it shows, also in a lower window.
    Twndscreencontroller *main = wndscreencontroller();
    for (const int height : {687, 560}) {
        SCOPED_TRACE(height);
        main->resize(main->width(), height);
        Fired cancelled;
        showRecording(d, save, nullptr, cancelled);
        save->EName()->clear();
        WindowTestEnvironment::clickOver(save->Bok());
        ASSERT_TRUE(main->PMessage()->isVisible());
        // Unlike the first test, no fault is filtered out here: message, dialog and designer
        // together must be free of them at both heights.
        EXPECT_EQ(layoutFaults(main), QStringList());
        EXPECT_TRUE(WindowTestEnvironment::reachable(main->Bok()));
        EXPECT_TRUE(WindowTestEnvironment::reachable(save->BCancel()));
        // Clicked while the message is still up, which is why the message is closed only
        // afterwards.
        WindowTestEnvironment::clickOver(save->BCancel());
        EXPECT_EQ(cancelled.events, QStringList{"cancel"});
        closeShownMessage();
    }
    // The loop leaves the window 560 high, so its size is set back for whatever uses it next.
    main->resize(1200, 687);
}

// One dialog is taken through three states that build on each other: the list made in the first
// step is the current one in the second, and the list renamed there is the current one in the
// third. The steps can't be reordered or run alone.
TEST(DesignerDialogs, ThePersonalCalendarDialogOffersTheListsThereAre)
{
    DesignerEnvironment env;
    openBookForDialogs(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TSession *s = env.session();
    s->Calendar = std::make_unique<TCalendarConfig>();
    // The list has to exist before the helper below appends through it.
    s->Calendar->LCalendars.emplace();
    const auto calendar = [&](const QString &name, bool ispublic) {
        auto *c = new TWebCalendar;
        c->name = name;
        c->ispublic = ispublic;
        s->Calendar->LCalendars->append(c);
        return c;
    };
    TWebCalendar *family = calendar(QStringLiteral("Familia"), false);
    calendar(QStringLiteral("Festivos"), true);
    // The current list's id is written through caldata further down, so it must not be null.
    if (!s->currentproj->caldata)
        s->currentproj->caldata = std::make_unique<Tprojcaldata>();
    auto *dialog = programWindowAs<TWNDSaveCalendar>("TWNDSaveCalendar");
    // Writes each choice as its text and the dialog's own code for it. The code isn't the
    // position: a new list is 0 both when it comes first and when it comes last.
    const auto choices = [&] {
        QStringList out;
        for (int i = 0; i < dialog->CBCal()->count(); ++i)
            out << dialog->CBCal()->itemText(i) + QLatin1Char('=') + QString::number(dialog->choiceAt(i));
        return out;
    };

    // No current list, one other own list.
    Fired fired;
    s->currentproj->caldata->currentmycalid.clear();
    showRecording(d, dialog, nullptr, fired);
    EXPECT_EQ(dialog->L1()->text(), "Has añadido eventos personales en tu calendario");
    EXPECT_EQ(dialog->L2()->text(), "¿Deseas guardalos en una lista?");
    EXPECT_EQ(choices(), (QStringList{"En una nueva lista=0", "En una lista ya existente=1"}));
    // Of the two calendars only "Familia" counts, as "Festivos" is public.
    EXPECT_EQ(dialog->CBCals()->count(), 1) << "own lists only";
    EXPECT_TRUE(dialog->ECalname()->text().isEmpty());
    // An empty name saves nothing, and the customer is told why.
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_TRUE(fired.events.isEmpty());
    EXPECT_TRUE(wndscreencontroller()->PMessage()->isVisible());
    EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "Introduce un nombre");
    EXPECT_TRUE(dialog->rootLayout()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "emptyname");
    closeShownMessage();
    // A new list with the place "MAIN".
    dialog->ECalname()->setText(QStringLiteral("Viajes"));
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_EQ(fired.events, QStringList{"ok"});
    // "Familia", "Festivos" and the new list, which is expected at the end.
    ASSERT_EQ(s->Calendar->LCalendars->size(), 3);
    TWebCalendar *made = s->Calendar->LCalendars->last();
    EXPECT_EQ(made->name, "Viajes");
    EXPECT_FALSE(made->ispublic);
    ASSERT_EQ(made->LLocs.size(), 1);
    EXPECT_EQ(made->LLocs[0]->name, "MAIN");
    EXPECT_EQ(s->currentproj->caldata->currentmycalid, made->id);

    // With a current list: the current one, the existing ones, a new one.
    fired.events.clear();
    showRecording(d, dialog, nullptr, fired);
    EXPECT_EQ(dialog->L1()->text(), "Has añadido o modificado eventos personales de tu lista \"Viajes\"");
    EXPECT_EQ(dialog->L2()->text(), "¿Deseas guardalos en esta misma lista o en una nueva?");
    EXPECT_EQ(choices(),
              (QStringList{"En la lista actual=2", "En una lista ya existente=1", "En una nueva lista=0"}));
    EXPECT_EQ(dialog->ECalname()->text(), "Viajes");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "current");
    // Position 1 is the existing-list choice here. "Familia" is the list it offers, since "Viajes"
    // is the current one and "Festivos" is public.
    dialog->CBCal()->setCurrentIndex(1);
    EXPECT_TRUE(dialog->CBCals()->isVisible());
    EXPECT_EQ(dialog->ECalname()->text(), "Familia");
    // With an existing list chosen, the edited name renames that list, and saving makes it the
    // current one.
    dialog->ECalname()->setText(QStringLiteral("Familia López"));
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_EQ(family->name, "Familia López");
    EXPECT_EQ(s->currentproj->caldata->currentmycalid, family->id);

    // Only the current list among the own ones: no existing-list choice.
    for (TWebCalendar *c : *s->Calendar->LCalendars)
        if (c != family && !c->ispublic)
            c->ispublic = true;
    fired.events.clear();
    showRecording(d, dialog, nullptr, fired);
    // "Viajes" has just been made public, so the current "Familia López" is the one own list left
    // and code 1 drops out.
    EXPECT_EQ(choices(), (QStringList{"En la lista actual=2", "En una nueva lista=0"}));
    WindowTestEnvironment::clickOver(dialog->BCancel());
    EXPECT_EQ(fired.events, QStringList{"cancel"});
}

TEST(DesignerDialogs, ThePageOptionsKeepOneNumberingChosen)
{
    DesignerEnvironment env;
    openBookForDialogs(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    d->doc->setPageNumeracio(pn_inflat);
    // Cleared after the numbering is set, so that the check following an unchanged OK sees only
    // what the dialog does.
    d->doc->setModified(false);
    auto *dialog = programWindowAs<TWNDPageOptions>("TWNDPageOptions");
    // The page options button of the tool bar opens it.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BPageOptions")));
    ASSERT_EQ(dialog->rootLayout()->parent(), d->LWND2());
    EXPECT_TRUE(dialog->BInfLat()->IsPressed());
    EXPECT_FALSE(dialog->BNoNum()->IsPressed());
    EXPECT_FALSE(dialog->BInfCenter()->IsPressed());
    // Because the pressed button lets clicks through, it can't be switched off by itself, and one
    // numbering stays chosen.
    EXPECT_TRUE(dialog->BInfLat()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the chosen one takes no click";
    EXPECT_FALSE(dialog->BImaAutomejora()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "inflat");
    // Unchanged: the document stays unmodified.
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_FALSE(d->LWND()->isVisible());
    EXPECT_FALSE(d->doc->modified());
    // Another numbering: the one chosen before is released.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BPageOptions")));
    WindowTestEnvironment::clickOver(dialog->BNoNum());
    EXPECT_TRUE(dialog->BNoNum()->IsPressed());
    EXPECT_FALSE(dialog->BInfLat()->IsPressed());
    // Once released it must take clicks again, or the customer couldn't go back to it.
    EXPECT_FALSE(dialog->BInfLat()->testAttribute(Qt::WA_TransparentForMouseEvents));
    WindowTestEnvironment::clickOver(dialog->BInfLat());
    EXPECT_TRUE(dialog->BInfLat()->IsPressed()) << "a click on the released one chooses it again";
    WindowTestEnvironment::clickOver(dialog->BNoNum());
    WindowTestEnvironment::clickOver(dialog->Bok());
    // The choice went to none, back to the earlier one and to none again; the document gets the
    // last one when OK is clicked.
    EXPECT_EQ(d->doc->PageNumeracio(), pn_none);
    EXPECT_TRUE(d->doc->modified());
    // Cancel changes nothing.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BPageOptions")));
    WindowTestEnvironment::clickOver(dialog->BInfCenter());
    WindowTestEnvironment::clickOver(dialog->BCancel());
    // The centred numbering was pressed but not confirmed, so the value from the OK before still
    // stands.
    EXPECT_EQ(d->doc->PageNumeracio(), pn_none);
}
