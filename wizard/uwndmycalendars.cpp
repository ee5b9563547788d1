/*
 * Edits the customer's personal event lists directly in the session and puts the old ones back on
 * Cancel. setdoc must run first: it copies each visible, non-public list into Lbackup and fills
 * CBMyCals, whose entries point at the live lists. Changes then go straight to those lists and
 * ShowEvents refreshes the lines. BokClick drops the copies; BCancelClick swaps them in for the
 * edited lists. Questions appear in panels over the dialog, the pending action waiting in a member
 * for the panel's OK button. File and Google imports both get their list from prepareTarget, once
 * any name clash is settled.
 */
#include "uwndmycalendars.h"

#include "ui_uwndmycalendars.h"

#include "busyscope.h"
#include "calendardateorder.h"
#include "clock.h"
#include "cloudlogin.h"
#include "dialogsupport.h"
#include "eventlines.h"
#include "exceptions.h"
#include "filedialoghook.h"
#include "icalimport.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "steppingkeys.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "ufrmdate.h"
#include "uhttputil.h"
#include "uicalpackage.h"
#include "photosourcerecords.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwndscreencontroller.h"

#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Holds the one id shared by the whole program. Read or change it only with googleClientIdMutex
// held, as googleClientId and setGoogleClientId do.
QString &googleClientIdSlot()
{
    static QString id = QStringLiteral("photobook-desktop.apps.googleusercontent.com");
    return id;
}

QMutex &googleClientIdMutex()
{
    static QMutex m;
    return m;
}

// Lets the dialog work without a session: the text then comes back untranslated.
QString mycalTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

Twndscreencontroller *mycalMain()
{
    return wndscreencontroller();
}

// The list behind entry i, or null when i is out of range, which includes the -1 of an empty
// combo. The entry holds a bare pointer and owns nothing, so code that deletes a list must also
// take its entry out of the combo.
TWebCalendar *mycalEntry(const QComboBox *cb, int i)
{
    if (i < 0 || i >= cb->count())
        return nullptr;
    return reinterpret_cast<TWebCalendar *>(cb->itemData(i).value<quintptr>());
}

// The lists this dialog may touch. setdoc and BCancelClick must use the same test: a list that
// Cancel deletes but setdoc did not copy would be lost.
bool mycalIsPersonal(const TWebCalendar *c) { return c->visible && !c->ispublic; }

// The date an every-year event keeps in year: a 29 February (a birthday on
// the leap day) takes the last leap year up to it, and the calendars show it
// on the 28th in the other years.
QDate everyYearDate(int year, int month, int day)
{
    // For 2026 this steps back through 2025 to 2024; 1900 is no leap year and ends at 1896. The
    // lower bound on year keeps the loop finite.
    if (month == 2 && day == 29)
        while (!QDate::isLeapYear(year) && year > 1)
            --year;
    // Other impossible days, such as 31 April, pass through and give an invalid QDate, which the
    // callers test for.
    return QDate(year, month, day);
}

} // namespace

TWNDMyCalendars::TWNDMyCalendars(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDMyCalendars>())
{
    ui->setupUi(this);
    // The Google login goes as the cloud photo sources' logins go.
    cloudLogin = new CloudLogin(this);
    // When the server has the calendars, this call also fills and opens the Google panel, so a
    // true answer means the customer already sees them.
    cloudLogin->FOnAskServer = [this] { return askGoogleCalendars(); };
    cloudLogin->FOnAuthorised = [this] {
        // A poll or BWebOk that found the list has shown it already.
        if (!ui->LGoogleCalendars->isVisible())
            askGoogleCalendars();
    };
    if (!TSession::InstanceIsNull())
        for (QObject *o : std::initializer_list<QObject *>{ui->SBDates, ui->CBMyCals, ui->CBMes, ui->EListName,
                                                            ui->EEventName, ui->L1, ui->L2, ui->L3, ui->BGoogle,
                                                            ui->BLogout})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    // Only the customer's own choice should arrive here. Code that changes the combo blocks its
    // signals and then calls CBMyCalsChange itself once the lists are in order.
    connect(ui->CBMyCals, &QComboBox::currentIndexChanged, this, [this] { CBMyCalsChange(); });
    // NBDiaKeyDown: no day is typed in; the arrow keys step it as the
    // box's arrows do.
    keepSteppingKeysOnly(ui->NBDia);
    // The lines follow the list as it scrolls and as its box changes size.
    FLines = std::make_unique<EventLines>(ui->SBDates, ui->SBDatesContent, LButDates);
    FLines->FOnNewLine = [this](Tfrmdate *line) { AddEventLine(line); };
    const auto on = [](TBitmapSpeedButton *b, std::function<void()> f) { b->OnClick = [f](TObject *) { f(); }; };
    on(ui->BNewCal, [this] { BNewCalClick(); });
    on(ui->BRenameCal, [this] { BRenameCalClick(); });
    on(ui->BDelCal, [this] { BDelCalClick(); });
    on(ui->BNewEvent, [this] { BNewEventClick(); });
    on(ui->BIcal, [this] { BIcalClick(); });
    on(ui->BGoogle, [this] { BGoogleClick(); });
    on(ui->Bok, [this] { BokClick(); });
    on(ui->BCancel, [this] { BCancelClick(); });
    // One panel serves both creating and renaming: BNewCalClick and BRenameCalClick each store
    // their action in FListNameOk before opening it.
    on(ui->BListNameOk, [this] {
        if (FListNameOk)
            FListNameOk();
    });
    on(ui->BListNameCancel, [this] { ui->LListName->hide(); });
    // FEventTag tells the two uses of the event panel apart: an event clicked in the list is
    // modified, null means a new one.
    on(ui->BEventNameOk, [this] {
        if (FEventTag)
            ModifyEvent(FEventTag);
        else
            CreateEvent();
    });
    on(ui->BEventNameCancel, [this] { ui->LeventName->hide(); });
    // Deleting an event and deleting a whole list share this panel too; whichever opened it last
    // has set FDeleteOk.
    on(ui->BDeleteOk, [this] {
        if (FDeleteOk)
            FDeleteOk();
    });
    on(ui->BDeleteCancel, [this] { ui->LDelete->hide(); });
    // The flag says whether the import goes into a new list under a free name (true) or replaces
    // the list of the same name (false).
    on(ui->BOverwriteOk, [this] { BOverwriteOkClick(false); });
    on(ui->BOverwriteOk2, [this] { BOverwriteOkClick(true); });
    on(ui->BOverwriteCancel, [this] { ui->LOverwrite->hide(); });
    on(ui->BGoogleOk, [this] { BGoogleOkClick(); });
    on(ui->BGoogleCancel, [this] { BGoogleCancelClick(); });
    on(ui->Brefresh, [this] { BrefreshClick(); });
    on(ui->BLogout, [this] { BLogoutClick(); });
    // Each panel lies over the whole dialog, dimming it: while one shows,
    // the lists and their buttons below are out of play.
    for (QWidget *panel : {ui->LListName, ui->LeventName, ui->LGoogleCalendars, ui->LDelete, ui->LOverwrite}) {
        panel->setProperty("modalLayer", true);
        panel->setAttribute(Qt::WA_NoMousePropagation);
    }
    updateListControls();
    RegisterReadyForm(this);
}

// Frees the copies without putting them back, so closing without Cancel leaves the session's lists
// as edited. The login is stopped first, since its callbacks use this dialog and its widgets.
TWNDMyCalendars::~TWNDMyCalendars()
{
    cloudLogin->stop();
    ClearGoogleCalendars();
    freeBackups();
    clearLines();
}

void TWNDMyCalendars::LoadRes(const QString &dir)
{
    // Compared before the base class runs, as that call may change lastresdir. The buttons are
    // dressed again only for a new folder, while the two-line Google caption is set on each call.
    const bool reload = dir != lastresdir;
    TWNDDialog::LoadRes(dir);
    ui->BGoogle->settext(QStringLiteral("Importar\nGoogle Calendar"));
    if (!reload)
        return;
    dressDialogButtons({ui->Bok, ui->BCancel, ui->BListNameOk, ui->BListNameCancel, ui->BEventNameOk,
                        ui->BEventNameCancel, ui->BGoogleOk, ui->BGoogleCancel, ui->Brefresh, ui->BDeleteOk,
                        ui->BDeleteCancel, ui->BOverwriteOk, ui->BOverwriteOk2, ui->BOverwriteCancel});
    if (Twndscreencontroller *main = mycalMain())
        for (TBitmapSpeedButton *b : {ui->BNewCal, ui->BNewEvent, ui->BRenameCal, ui->BDelCal, ui->BIcal, ui->BGoogle,
                                      ui->BLogout})
            main->LoadButStyle(b, true, false);
}

// The session's own collection, not a copy, so edits through it take effect at once. The
// configuration and its list container are made on demand, which spares the callers any null test.
QList<TWebCalendar *> &TWNDMyCalendars::sessionLists() const
{
    TSession *s = TSession::instance();
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    if (!s->Calendar->LCalendars)
        s->Calendar->LCalendars.emplace();
    return *s->Calendar->LCalendars;
}

TWebCalendar *TWNDMyCalendars::selectedList() const { return mycalEntry(ui->CBMyCals, ui->CBMyCals->currentIndex()); }

// The location that events are added to, changed in and deleted from. A list without locations
// gets one named MAIN here, so the result is null only for a null list.
TWebCalendarLocation *TWNDMyCalendars::firstLocation(TWebCalendar *cal) const
{
    if (!cal)
        return nullptr;
    if (cal->LLocs.isEmpty())
        cal->addlocation(QStringLiteral("MAIN"));
    return cal->LLocs.first();
}

// Changes the selection without running CBMyCalsChange. The event lines still show the former list
// afterwards, so a caller that picks another list must refresh them.
void TWNDMyCalendars::selectQuietly(int index)
{
    const QSignalBlocker quiet(ui->CBMyCals);
    ui->CBMyCals->setCurrentIndex(index);
}

void TWNDMyCalendars::freeBackups()
{
    qDeleteAll(Lbackup);
    Lbackup.clear();
}

// Starts an editing session and selects current, compared by pointer, or the first personal list
// when current is null or not among them. It also sets the point Cancel returns to, so calling it
// again makes the edits so far permanent.
void TWNDMyCalendars::setdoc(TWebCalendar *current)
{
    // 1.
    freeBackups();
    {
        const QSignalBlocker quiet(ui->CBMyCals);
        ui->CBMyCals->clear();
        ui->CBMyCals->setCurrentIndex(-1);
    }
    // A panel left open from an earlier use would act on a list or event that may no longer exist.
    for (QWidget *panel : {ui->LListName, ui->LeventName, ui->LGoogleCalendars, ui->LDelete, ui->LOverwrite})
        panel->hide();
    // 2. and 3.
    bool selected = false;
    for (TWebCalendar *c : sessionLists())
    {
        if (!mycalIsPersonal(c))
            continue;
        // A full copy taken before any edit. Lbackup owns it until BokClick frees it or
        // BCancelClick hands it to the session.
        auto *copy = new TWebCalendar;
        copy->assign(*c);
        Lbackup.append(copy);
        {
            // Qt makes the first entry added to an empty combo current and signals it; unblocked,
            // that would show the first list before current has been looked for.
            const QSignalBlocker quiet(ui->CBMyCals);
            ui->CBMyCals->addItem(c->name, QVariant::fromValue(quintptr(c)));
        }
        if (c == current)
        {
            selected = true;
            // The entry just added is the last one. Entries added after it leave the selection
            // where it is.
            selectQuietly(ui->CBMyCals->count() - 1);
            CBMyCalsChange();
        }
    }
    // 4.
    if (!selected && ui->CBMyCals->count() > 0)
    {
        selectQuietly(0);
        CBMyCalsChange();
    }
    // CBMyCalsChange throws without a selection, so with no lists the lines are cleared directly.
    if (ui->CBMyCals->count() == 0)
        clearLines();
    // 5.
    updateListControls();
}

// An empty string means that no list is selected.
QString TWNDMyCalendars::getCurrentCalId() const
{
    const TWebCalendar *c = selectedList();
    return c ? c->id : QString();
}

void TWNDMyCalendars::updateListControls()
{
    // Without a list there is nothing to rename, delete or add an event to. Creating and importing
    // are left alone here, since they can bring the first list.
    const bool any = ui->CBMyCals->count() > 0;
    ui->CBMyCals->setVisible(any);
    for (TBitmapSpeedButton *b : {ui->BNewEvent, ui->BRenameCal, ui->BDelCal})
        b->SetEnabled(any);
}

// Throws when nothing is selected instead of showing an empty list, so callers make sure of a
// selection first.
void TWNDMyCalendars::CBMyCalsChange()
{
    if (ui->CBMyCals->currentIndex() < 0)
        throw Exception(QStringLiteral("CBMyCals.ItemIndex<0"));
    if (ui->CBMyCals->count() == 0)
        throw Exception(QStringLiteral("CBMyCals.Items.count=0"));
    ShowEvents();
}

void TWNDMyCalendars::ShowEvents()
{
    // 1. Every date of every location: the dialog has no year of its own.
    QList<TCalendarDate *> dates;
    // The dates gathered are pointers to the live events, not copies. After an event is deleted
    // the lines hold a dead pointer until this runs again. With no list selected, an empty set
    // goes to the lines.
    if (TWebCalendar *c = selectedList())
        for (TWebCalendarLocation *loc : c->LLocs)
            dates += loc->LDates;
    // 2.
    if (dates.size() > 1)
        sortCalendarDates(dates);
    // 3. and 4. Back to the top, every line showing its event anew.
    FLines->setDates(dates);
}

void TWNDMyCalendars::clearLines() { FLines->clear(); }

void TWNDMyCalendars::AddEventLine(Tfrmdate *line)
{
    // A click goes by the event the line shows at that moment: the line
    // shows another one once the list has scrolled.
    line->setondelete([this](TObject *sender) {
        // The event is looked up at the click and captured below, because the same line may stand
        // for another event later.
        auto *l = dynamic_cast<Tfrmdate *>(sender);
        TCalendarDate *event = l ? l->d() : nullptr;
        if (!event)
            return;
        ui->L3->setText(mycalTranslate(QStringLiteral("¿Quieres eliminar el evento?")));
        FDeleteOk = [this, event] {
            // The event of the line clicked goes, also where another shares
            // its day (a file may bring two).
            if (TWebCalendarLocation *loc = firstLocation(selectedList()); loc && loc->LDates.removeOne(event))
                delete event;
            ui->LDelete->hide();
            ShowEvents();
        };
        openPanel(ui->LDelete);
    });
    line->setonselect([this](TObject *sender) {
        auto *l = dynamic_cast<Tfrmdate *>(sender);
        if (!l || !l->d())
            return;
        int y = 0, m = 0, d = 0;
        // Months count from 1 in the date and from 0 in the combo: an event in March has m = 3 and
        // selects index 2.
        DecodeDate(l->d()->d, y, m, d);
        ui->EEventName->setText(l->d()->nom);
        ui->NBDia->setValue(d);
        ui->CBMes->setCurrentIndex(m - 1);
        ui->L2->setText(mycalTranslate(QStringLiteral("¿Quieres modificar el evento?")));
        // Makes the panel's OK button call ModifyEvent for this event instead of creating one.
        FEventTag = l->d();
        openPanel(ui->LeventName);
    });
}

void TWNDMyCalendars::openPanel(QWidget *panel)
{
    // A hint from an earlier opening does not apply to this one. Raising matters as well: the
    // clash panel opens over the Google panel, which stays visible below it.
    FEventHint.clear();
    panel->show();
    panel->raise();
}

// Keeps the text in FEventHint even when there is no main window to show it.
void TWNDMyCalendars::showEventHint(const QString &text)
{
    FEventHint = text;
    if (Twndscreencontroller *main = mycalMain())
        main->showhint(text, ui->BEventNameOk);
}

void TWNDMyCalendars::message(const QString &text)
{
    // Without a step host the message is dropped, so nothing may depend on the customer having
    // seen it.
    if (StepHost *host = stepHost())
        host->showmessage(text);
}

// ---- lists

TWebCalendar *TWNDMyCalendars::CreateList(const QString &name)
{
    // Creates an empty personal list, puts it in the session at once and selects it. Used by the
    // name panel and, through prepareTarget, by both imports; hiding the panel does nothing in the
    // import case.
    ui->LListName->hide();
    auto *cal = new TWebCalendar;
    cal->visible = true;
    cal->name = name;
    cal->addlocation(QStringLiteral("MAIN"));
    cal->ispublic = false;
    // The session owns the list from here on. It has no copy in Lbackup, so Cancel deletes it for
    // good.
    sessionLists().append(cal);
    {
        // In an empty combo this entry would become current and signal; the selection is made
        // below, once for both cases.
        const QSignalBlocker quiet(ui->CBMyCals);
        ui->CBMyCals->addItem(name, QVariant::fromValue(quintptr(cal)));
    }
    selectQuietly(ui->CBMyCals->count() - 1);
    CBMyCalsChange();
    updateListControls();
    return cal;
}

void TWNDMyCalendars::BNewCalClick()
{
    ui->L1->setText(mycalTranslate(QStringLiteral("¿Quieres crear una nueva lista?")));
    ui->EListName->setText(mycalTranslate(QStringLiteral("Nueva lista de eventos")));
    // The name is read when OK is clicked, so it is what the customer typed and not the suggestion
    // set above.
    FListNameOk = [this] { CreateList(ui->EListName->text()); };
    openPanel(ui->LListName);
}

void TWNDMyCalendars::BRenameCalClick()
{
    TWebCalendar *cal = selectedList();
    if (!cal)
        return;
    ui->EListName->setText(cal->name);
    ui->L1->setText(mycalTranslate(QStringLiteral("¿Quieres cambiar el nombre de la lista?")));
    // Keeps hold of the list itself. The panel covers the dialog while it is open, so the combo
    // still has this list selected when the new name is written into the current entry.
    FListNameOk = [this, cal] {
        ui->LListName->hide();
        cal->name = ui->EListName->text();
        const int i = ui->CBMyCals->currentIndex();
        ui->CBMyCals->setItemText(i, cal->name);
        selectQuietly(i);
    };
    openPanel(ui->LListName);
}

void TWNDMyCalendars::BDelCalClick()
{
    if (!selectedList())
        return;
    ui->L3->setText(mycalTranslate(QStringLiteral("¿Quieres eliminar la lista actual?")));
    FDeleteOk = [this] {
        TWebCalendar *cal = selectedList();
        {
            // Removing the current entry moves the selection, and removing the last one sets it to
            // -1, for which CBMyCalsChange would throw.
            const QSignalBlocker quiet(ui->CBMyCals);
            ui->CBMyCals->removeItem(ui->CBMyCals->currentIndex());
        }
        if (cal)
        {
            // The list leaves the session before it is deleted. The event lines still point at its
            // dates until the next step clears or refills them, so that step must follow directly.
            sessionLists().removeOne(cal);
            delete cal;
        }
        if (ui->CBMyCals->count() == 0)
            clearLines();
        else
        {
            // Another list takes over: the first one, wherever the deleted one stood.
            selectQuietly(0);
            CBMyCalsChange();
        }
        updateListControls();
        ui->LDelete->hide();
    };
    openPanel(ui->LDelete);
}

// ---- events

void TWNDMyCalendars::BNewEventClick()
{
    ui->EEventName->setText(mycalTranslate(QStringLiteral("Nuevo evento")));
    // A new event starts on 1 January, not on the day last shown here.
    ui->NBDia->setValue(1);
    ui->CBMes->setCurrentIndex(0);
    ui->L2->setText(mycalTranslate(QStringLiteral("¿Quieres crear un nuevo evento?")));
    // Null makes the panel's OK button create an event; a tag left from an earlier click would
    // modify that event instead.
    FEventTag = nullptr;
    openPanel(ui->LeventName);
}

// Adds an every-year event to the selected list, at most one per month and day. When a check
// fails, a hint is shown and the panel stays open with the customer's input.
void TWNDMyCalendars::CreateEvent()
{
    TWebCalendarLocation *loc = firstLocation(selectedList());
    if (!loc)
        return;
    const int month = ui->CBMes->currentIndex() + 1;
    const int day = ui->NBDia->value();
    if (loc->findMD(month, day))
    {
        showEventHint(mycalTranslate(QStringLiteral("Ya existe un evento para esta fecha")));
        return;
    }
    // The current year only serves as a carrier for the day and month. In 2026, 29 February is
    // stored as 29 February 2024, while 31 April is refused just below.
    const QDate date = everyYearDate(Clock::now().date().year(), month, day);
    if (!date.isValid())
    {
        showEventHint(mycalTranslate(QStringLiteral("La fecha no existe")));
        return;
    }
    // The date is stored as a day number, and allyears makes the event return on that day each
    // year.
    loc->adddate(ui->EEventName->text(), dateToDays(date))->allyears = true;
    ui->LeventName->hide();
    ShowEvents();
}

// Rewrites the event in place, so pointers to it stay valid. Its year is kept, apart from the step
// back to a leap year for an every-year 29 February. Nothing is changed until all checks have
// passed.
void TWNDMyCalendars::ModifyEvent(TCalendarDate *event)
{
    TWebCalendarLocation *loc = firstLocation(selectedList());
    if (!loc || !event)
        return;
    const int month = ui->CBMes->currentIndex() + 1;
    const int day = ui->NBDia->value();
    // The event keeps its own day whatever shares it; another day must be
    // free.
    int y = 0, m = 0, d = 0;
    DecodeDate(event->d, y, m, d);
    if ((month != m || day != d) && loc->findMD(month, day))
    {
        showEventHint(mycalTranslate(QStringLiteral("Ya existe un evento para esta fecha")));
        return;
    }
    // An every-year event of 2023 moved to 29 February goes to 2020. An event of that single year
    // cannot, and gets the hint that the date does not exist.
    const QDate date = event->allyears ? everyYearDate(y, month, day) : QDate(y, month, day);
    if (!date.isValid())
    {
        showEventHint(mycalTranslate(QStringLiteral("La fecha no existe")));
        return;
    }
    event->nom = ui->EEventName->text();
    // The time of day moves with the event; before 1899-12-30 it is taken
    // off the negative count, so it is carried as a positive fraction.
    event->d = addDayFraction(dateToDays(date), std::fabs(event->d - DateOf(event->d)));
    ui->LeventName->hide();
    FEventTag = nullptr;
    ShowEvents();
}

// ---- OK and Cancel

void TWNDMyCalendars::escapePressed()
{
    // The panel on top goes as its cancel button takes it away.
    if (ui->LOverwrite->isVisible())
        ui->LOverwrite->hide();
    else if (ui->LDelete->isVisible())
        ui->LDelete->hide();
    else if (ui->LeventName->isVisible())
        ui->LeventName->hide();
    else if (ui->LListName->isVisible())
        ui->LListName->hide();
    else if (ui->LGoogleCalendars->isVisible())
        BGoogleCancelClick();
    else
        BCancelClick();
}

void TWNDMyCalendars::BokClick()
{
    // The edits are already in the session, so accepting them only means giving up the copies.
    // This comes before FOnOk, whose handler may close or reuse the dialog.
    freeBackups();
    if (FOnOk)
        FOnOk(this);
}

// Deletes every personal list in the session, edited or new, and hands over the copies in their
// place. It relies on setdoc having filled Lbackup. The restored lists are new objects, so
// pointers to the old ones are dead afterwards.
void TWNDMyCalendars::BCancelClick()
{
    QList<TWebCalendar *> &lists = sessionLists();
    // Runs backwards because removeAt shifts the later lists down; going forwards would skip the
    // one after each removal.
    for (qsizetype i = lists.size() - 1; i >= 0; --i)
    {
        if (mycalIsPersonal(lists[i]))
        {
            delete lists[i];
            lists.removeAt(i);
        }
    }
    // The session takes ownership, so Lbackup is emptied without deleting. The restored lists now
    // stand after the public and hidden ones.
    lists += Lbackup;
    Lbackup.clear();
    {
        // The entries named lists that are gone now.
        const QSignalBlocker quiet(ui->CBMyCals);
        ui->CBMyCals->clear();
    }
    clearLines();
    if (FOnCancel)
        FOnCancel(this);
}

// ---- iCalendar import

void TWNDMyCalendars::BIcalClick()
{
    // 1. The dialog runs beside the program's loop; the choice comes back here.
    QPointer<TWNDMyCalendars> self(this);
    openFileDialog(this,
                   {mycalTranslate(QStringLiteral("Selecciona un archivo")), QStringLiteral("Archivo iCal|*.ics"),
                    QStringLiteral("ics")},
                   [self](const QString &path) {
                       // The dialog may have been destroyed while the file choice was open; self
                       // is then null and the choice is ignored.
                       if (self)
                           self->ICalFileChosen(path);
                   });
}

void TWNDMyCalendars::ICalFileChosen(const QString &path)
{
    // An empty path means no file was chosen, which calls for no message.
    if (path.isEmpty())
        return;
    // Remembered because a name clash interrupts the import: BOverwriteOkClick reads the same file
    // again from this path.
    currentimportfilename = path;
    // 2.
    const QFileInfo info(path);
    if (!info.exists())
    {
        message(mycalTranslate(QStringLiteral("El archivo no existe")));
        return;
    }
    // The case of the suffix does not matter: CAL.ICS passes. A name without a suffix gives a lone
    // dot and is refused.
    if (QLatin1Char('.') + info.suffix().toLower() != QStringLiteral(".ics"))
    {
        message(mycalTranslate(QStringLiteral("El tipo de archivo no es correcto")));
        return;
    }
    // 3. and 4.
    const QString name = info.completeBaseName();
    // The list takes the file name without its last suffix, so family.2024.ics becomes
    // family.2024. A list already so named needs the customer's decision first.
    if (TWebCalendar *existing = FindListByName(name))
    {
        openClash(Clash::ical, existing);
        return;
    }
    ImportICalFile(path, name, nullptr);
}

// An exact, case-sensitive comparison over the personal lists in the combo. Names need not be
// unique; the first match in combo order is returned.
TWebCalendar *TWNDMyCalendars::FindListByName(const QString &name) const
{
    for (int i = 0; i < ui->CBMyCals->count(); ++i)
        if (TWebCalendar *c = mycalEntry(ui->CBMyCals, i); c && c->name == name)
            return c;
    return nullptr;
}

// Tries numbered names until one is free. For a base of Family the untranslated forms are Family
// (Nuevo), then Family (Nuevo 2), then Family (Nuevo 3); the first carries no number. The loop
// ends because the combo holds a finite number of names.
QString TWNDMyCalendars::NewListName(const QString &base) const
{
    const QString nuevo = mycalTranslate(QStringLiteral("Nuevo"));
    for (int i = 0;; ++i)
    {
        const QString candidate = i == 0 ? base + QStringLiteral(" (") + nuevo + QLatin1Char(')')
                                         : base + QStringLiteral(" (") + nuevo + QLatin1Char(' ') +
                                               QString::number(i + 1) + QLatin1Char(')');
        if (!FindListByName(candidate))
            return candidate;
    }
}

void TWNDMyCalendars::openClash(Clash kind, TWebCalendar *existing)
{
    // The panel is the same for both kinds of import, so the source and the list in question are
    // kept for BOverwriteOkClick.
    FClash = kind;
    FOverwriteTag = existing;
    openPanel(ui->LOverwrite);
}

// Resumes the import that the clash held up. A failed file import returns early and leaves the
// panel open, so the customer can choose again or cancel.
void TWNDMyCalendars::BOverwriteOkClick(bool newName)
{
    // A null list makes prepareTarget create one; otherwise the clashing list is emptied and
    // filled anew.
    TWebCalendar *existing = newName ? nullptr : FOverwriteTag;
    if (FClash == Clash::ical)
    {
        const QString base = QFileInfo(currentimportfilename).completeBaseName();
        if (!ImportICalFile(currentimportfilename, newName ? NewListName(base) : base, existing))
            return;
    }
    else
    {
        auto *g = reinterpret_cast<TGoogleCalendar *>(
            ui->CBGoogleCal->itemData(ui->CBGoogleCal->currentIndex()).value<quintptr>());
        // With no current entry itemData gives an invalid value, which converts to 0 and so to a
        // null pointer.
        if (!g)
            return;
        ImportGoogleCalendar(newName ? NewListName(g->name) : g->name, existing);
    }
    ui->LOverwrite->hide();
}

// Gives an import its list: a new one, or the existing one renamed and with its first location
// emptied. Call it only once there is something to import, since the old events are gone
// afterwards.
TWebCalendar *TWNDMyCalendars::prepareTarget(const QString &name, TWebCalendar *existing)
{
    if (!existing)
        return CreateList(name);
    existing->name = name;
    // The event lines are not refreshed here. The import must call CBMyCalsChange after adding its
    // events, before the customer can use the lines again.
    firstLocation(existing)->cleardates();
    for (int i = 0; i < ui->CBMyCals->count(); ++i)
    {
        if (TWebCalendar *c = mycalEntry(ui->CBMyCals, i); c && c->id == existing->id)
        {
            ui->CBMyCals->setItemText(i, name);
            selectQuietly(i);
            break;
        }
    }
    return existing;
}

namespace {

// Why a file was refused, in the customer's words.
QString icalRefusal(const ICalFileError &e, const QString &file)
{
    switch (e.kind())
    {
    case ICalFileError::Kind::missing:
        return mycalTranslate(QStringLiteral("El archivo no existe"));
    case ICalFileError::Kind::tooLarge:
        return mycalTranslate(QStringLiteral("No se ha podido importar el archivo «%1»: es demasiado grande."))
            .arg(file);
    case ICalFileError::Kind::notText:
        return mycalTranslate(QStringLiteral("No se ha podido importar el archivo «%1»: no es un archivo de texto."))
            .arg(file);
    case ICalFileError::Kind::unreadable:
        // Leaves the switch for the general message below, which also covers any kind without a
        // case of its own.
        break;
    }
    return mycalTranslate(QStringLiteral("No se ha podido importar el archivo «%1»: no se puede leer.")).arg(file);
}

// What the customer is told of the events left out: the first start that
// is no date, with its line, or the first event without a start.
QString icalLeftOutDetail(const std::vector<ICalLeftOut> &leftOut)
{
    for (const ICalLeftOut &o : leftOut)
        if (o.dateLine > 0)
            return mycalTranslate(QStringLiteral("La fecha «%1» de la línea %2 no es válida."))
                .arg(o.value, QString::number(o.dateLine));
    if (!leftOut.empty())
        return mycalTranslate(QStringLiteral("El evento de la línea %1 no tiene fecha.")).arg(leftOut.front().line);
    return QString();
}

} // namespace

// Reads the whole file before touching any list, so on false the lists are as they were and the
// customer has been told why. Only ICalFileError is handled here; other exceptions go on to the
// caller.
bool TWNDMyCalendars::ImportICalFile(const QString &path, const QString &name, TWebCalendar *existing)
{
    // The customer is told of the file by its name; the log keeps the path
    // and the reader's own words.
    const QString file = QFileInfo(path).fileName();
    std::unique_ptr<TiCalPackage> package;
    try
    {
        package = std::make_unique<TiCalPackage>(path);
    }
    catch (const ICalFileError &e)
    {
        shellLog(QStringLiteral("iCalendar import refused: ") + e.message(), true);
        message(icalRefusal(e, file));
        return false;
    }
    // Notes do not stop the import; they go only to the log.
    for (const QString &note : package->notes())
        shellLog(QStringLiteral("iCalendar import of ") + path + QStringLiteral(": ") + note, true);
    const qsizetype imported = qsizetype(package->iCalList().size());
    const qsizetype leftOut = qsizetype(package->leftOut().size());
    // A file that brings no event makes no list and empties none.
    if (imported == 0)
    {
        if (leftOut == 0)
            message(mycalTranslate(QStringLiteral("No se ha podido importar el archivo «%1»: no contiene ningún evento."))
                        .arg(file));
        else
            message(mycalTranslate(QStringLiteral("No se ha podido importar el archivo «%1»: no se ha podido leer "
                                                  "ninguno de sus eventos (%2)."))
                        .arg(file, QString::number(leftOut)) +
                    QLatin1Char(' ') + icalLeftOutDetail(package->leftOut()));
        return false;
    }
    // From here the import changes the lists. The checks above make sure that at least one event
    // replaces what an existing list loses.
    TWebCalendar *target = prepareTarget(name, existing);
    addICalEvents(*package, *firstLocation(target));
    // prepareTarget has selected the list but could only show it before the events were added, if
    // at all; this brings the lines up to date.
    CBMyCalsChange();
    if (leftOut > 0)
        message(mycalTranslate(QStringLiteral("Eventos importados del archivo «%1»: %2. Eventos omitidos porque no se "
                                              "han podido leer: %3."))
                    .arg(file, QString::number(imported), QString::number(leftOut)) +
                QLatin1Char(' ') + icalLeftOutDetail(package->leftOut()));
    return true;
}

// ---- Google calendars

QString TWNDMyCalendars::googleClientId()
{
    // Returns a copy made under the lock, so the caller can use it freely while another thread
    // sets a new id.
    QMutexLocker lock(&googleClientIdMutex());
    return googleClientIdSlot();
}

void TWNDMyCalendars::setGoogleClientId(const QString &id)
{
    QMutexLocker lock(&googleClientIdMutex());
    googleClientIdSlot() = id;
}

// Builds the address that opens the Google login. The server's own Googlecode page receives the
// answer, and the state carries the GOOGLE_ key that the calendar calls also send, so they ask for
// the account linked here.
QString TWNDMyCalendars::googleLoginAddress(const QString &redirectBase, const QString &userid)
{
    // The state is the server's own scheme; it names the user it links.
    QUrlQuery q;
    // Values are encoded before they go into the query, so that a slash, an ampersand or a space
    // in them cannot be read as part of the address: /Googlecode becomes %2FGooglecode.
    q.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(googleClientId())));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("redirect_uri"),
                   QString::fromLatin1(QUrl::toPercentEncoding(redirectBase + QStringLiteral("/Googlecode"))));
    const QStringList scopes = {QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                QStringLiteral("https://www.googleapis.com/auth/drive"),
                                QStringLiteral("https://picasaweb.google.com/data/"),
                                QStringLiteral("https://www.googleapis.com/auth/calendar.readonly")};
    q.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(scopes.join(QLatin1Char(' ')))));
    q.addQueryItem(QStringLiteral("state"),
                   QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("GOOGLE_") + userid)));
    QUrl url(QStringLiteral("https://accounts.google.com/o/oauth2/auth"));
    // The query is already encoded. StrictMode takes it as it is, without trying to correct it.
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

void TWNDMyCalendars::ClearGoogleCalendars()
{
    {
        // The combo entries point into FGoogleCalendars, so they go first; the calendars are freed
        // after no entry refers to them.
        const QSignalBlocker quiet(ui->CBGoogleCal);
        ui->CBGoogleCal->clear();
    }
    FGoogleCalendars.clear();
}

// Takes over the calendars in L, which the caller must not use afterwards, and selects the first.
// With none found the combo stays empty and BGoogleOkClick does nothing.
void TWNDMyCalendars::fillGoogleCalendars(std::vector<std::unique_ptr<TGoogleCalendar>> &L)
{
    ClearGoogleCalendars();
    FGoogleCalendars = std::move(L);
    for (const auto &g : FGoogleCalendars)
        ui->CBGoogleCal->addItem(g->name, QVariant::fromValue(quintptr(g.get())));
    if (FGoogleCalendars.empty())
        message(mycalTranslate(QStringLiteral("No se han encontrado calendarios")));
    else
        ui->CBGoogleCal->setCurrentIndex(0);
}

// Asks the server for the calendars of the linked Google account. False means it has none to give
// yet and a login is needed; true means the panel is filled and open. An answer without a user id
// throws.
bool TWNDMyCalendars::askGoogleCalendars()
{
    TSession *s = TSession::instance();
    std::vector<std::unique_ptr<TGoogleCalendar>> L;
    QString userid, username;
    bool answered = false;
    {
        // The inner block ends the busy state and the server call before the panel opens or an
        // exception leaves.
        BusyScope busy(stepHost());
        ServerCallScope call;
        answered = THttpUtil::instance()->GetGoogleCalendarData(QStringLiteral("GOOGLE_") + s->userid, userid, username,
                                                                L);
    }
    if (!answered)
        return false;
    if (userid.isEmpty())
        throw Exception(QStringLiteral("googleclouduserid=\"\""));
    // Stored only after the id has been checked, so a bad answer leaves the earlier account
    // details in place.
    googleclouduserid = userid;
    googlecloudusername = username;
    ui->BLogout->settext(username + QLatin1Char('\n') + QStringLiteral("Cerrar sesión"));
    fillGoogleCalendars(L);
    openPanel(ui->LGoogleCalendars);
    return true;
}

void TWNDMyCalendars::BGoogleClick()
{
    // An account linked earlier answers at once and opens the panel, with no login page.
    if (askGoogleCalendars())
        return;
    Twndscreencontroller *main = requiredMainWindow(QStringLiteral("TWNDMyCalendars"));
    // Puts the button back to released and enabled before the login starts, so the customer can
    // click it again if the login is abandoned.
    ui->BGoogle->SetIsPressed(false);
    ui->BGoogle->SetEnabled(true);
    const QString base = THttpUtil::instance()->getinitBASE_URL();
    // The end of each navigation comes back through GoogleNavigationEnd. When the login is
    // through, the callbacks set in the constructor fetch the calendars.
    cloudLogin->start(main, googleLoginAddress(base, TSession::instance()->userid), base,
                      QStringLiteral("/Googlecode"), [this](const QString &url) { GoogleNavigationEnd(url); });
}

void TWNDMyCalendars::GoogleNavigationEnd(const QString &url) { cloudLogin->NavigationEnd(url); }

void TWNDMyCalendars::TCloseNavigatorTimer() { cloudLogin->TCloseNavigatorTimer(); }

void TWNDMyCalendars::BGoogleOkClick()
{
    auto *g = reinterpret_cast<TGoogleCalendar *>(
        ui->CBGoogleCal->itemData(ui->CBGoogleCal->currentIndex()).value<quintptr>());
    // No calendar chosen: nothing to import.
    if (!g)
        return;
    // On a clash the Google panel stays open and its calendars stay loaded, because
    // BOverwriteOkClick reads the chosen one from the combo again.
    if (TWebCalendar *existing = FindListByName(g->name))
    {
        openClash(Clash::google, existing);
        return;
    }
    ImportGoogleCalendar(g->name, nullptr);
}

// Copies the chosen calendar into a list as every-year events, one per month and day. name may
// refer to the calendar's own string, so neither it nor g may be used once ClearGoogleCalendars
// has run.
void TWNDMyCalendars::ImportGoogleCalendar(const QString &name, TWebCalendar *existing)
{
    auto *g = reinterpret_cast<TGoogleCalendar *>(
        ui->CBGoogleCal->itemData(ui->CBGoogleCal->currentIndex()).value<quintptr>());
    if (!g)
        return;
    TWebCalendarLocation *loc = firstLocation(prepareTarget(name, existing));
    for (const auto &e : g->LEvents)
    {
        int y = 0, m = 0, d = 0;
        DecodeDate(e->data, y, m, d);
        // The first event on a day wins: with events on 12 March 2023 and 12 March 2024, only the
        // earlier one in the calendar's order is kept, with its own year in the date.
        if (!loc->findMD(m, d))
            loc->adddate(e->nom.trimmed(), e->data)->allyears = true;
    }
    // Shows the new events first, then closes the panel and frees the fetched calendars, which are
    // no longer needed.
    CBMyCalsChange();
    ui->LGoogleCalendars->hide();
    ClearGoogleCalendars();
}

// Fetches the calendars again while the panel stays open. They arrive in a local list, so a failed
// refresh leaves the ones on show, and the choice made among them, untouched.
void TWNDMyCalendars::BrefreshClick()
{
    std::vector<std::unique_ptr<TGoogleCalendar>> L;
    bool ok = false;
    {
        BusyScope busy(stepHost());
        try
        {
            ServerCallScope call;
            ok = THttpUtil::instance()->RefreshGoogleCalendarData(
                QStringLiteral("GOOGLE_") + TSession::instance()->userid, L);
        }
        catch (const Exception &)
        {
            // An exception counts as a refusal by the server; the customer gets the same message
            // for both.
            ok = false;
        }
    }
    if (!ok)
    {
        message(mycalTranslate(QStringLiteral("Error al actualizar")));
        return;
    }
    fillGoogleCalendars(L);
}

// Has the server drop the data kept for the linked account. The panel closes only once that has
// worked; on failure it stays as it was.
void TWNDMyCalendars::BLogoutClick()
{
    bool ok = false;
    {
        BusyScope busy(stepHost());
        try
        {
            ServerCallScope call;
            ok = THttpUtil::instance()->DelGoogleUserData(QStringLiteral("GOOGLE_") + TSession::instance()->userid);
        }
        catch (const Exception &)
        {
            ok = false;
        }
    }
    if (!ok)
    {
        message(mycalTranslate(QStringLiteral("Error")));
        return;
    }
    ui->LGoogleCalendars->hide();
    ClearGoogleCalendars();
}

// Unlike the other panels' cancel buttons this one also frees data, which is why the Escape key
// goes through it and does not simply hide the panel.
void TWNDMyCalendars::BGoogleCancelClick()
{
    ui->LGoogleCalendars->hide();
    ClearGoogleCalendars();
}

QComboBox *TWNDMyCalendars::CBMyCals() const { return ui->CBMyCals; }
QComboBox *TWNDMyCalendars::CBMes() const { return ui->CBMes; }
QComboBox *TWNDMyCalendars::CBGoogleCal() const { return ui->CBGoogleCal; }
QSpinBox *TWNDMyCalendars::NBDia() const { return ui->NBDia; }
QLineEdit *TWNDMyCalendars::EListName() const { return ui->EListName; }
QLineEdit *TWNDMyCalendars::EEventName() const { return ui->EEventName; }
QLabel *TWNDMyCalendars::L1() const { return ui->L1; }
QLabel *TWNDMyCalendars::L2() const { return ui->L2; }
QLabel *TWNDMyCalendars::L3() const { return ui->L3; }
QScrollArea *TWNDMyCalendars::SBDates() const { return ui->SBDates; }
