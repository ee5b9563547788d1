/*
 * Lets the customer keep changed personal events in the current list, another existing list or a
 * new one, and edits the session's calendars directly. Init fills CBCals with the possible lists
 * and CBCal with the choices that apply, then CBCalChange sets the name field to match. BokClick
 * carries out the choice, renaming or creating a list and updating the project's current list id
 * where needed, and only then fires FOnOk. Init must run before the dialog is used, since the
 * combo items hold raw pointers to calendars and to the objects in m_choices.
 */
#include "uwndsavecalendar.h"

#include "ui_uwndsavecalendar.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "usession.h"

#include <QSignalBlocker>
#include <QTimer>

namespace {

TCalendarConfig *calendarConfig()
{
    return TSession::instance()->Calendar.get();
}

// Gives an empty id when there is no project or it has no calendar data yet.
QString currentMyCalId()
{
    const Tprojdata *p = TSession::instance()->currentproj.get();
    return p && p->caldata ? p->caldata->currentmycalid : QString();
}

// Creates the calendar data on first use. Unlike the reader above, it needs an open project.
void setCurrentMyCalId(const QString &id)
{
    Tprojdata *p = TSession::instance()->currentproj.get();
    if (!p->caldata)
        p->caldata = std::make_unique<Tprojcaldata>();
    p->caldata->currentmycalid = id;
}

} // namespace

TWNDSaveCalendar::TWNDSaveCalendar(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDSaveCalendar>())
{
    ui->setupUi(this);
    if (!TSession::InstanceIsNull())
        for (QObject *c : std::initializer_list<QObject *>{ui->L1, ui->L2, ui->ECalname, ui->CBCal, ui->CBCals})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    TInit = new QTimer(this);
    TInit->setInterval(100);
    connect(TInit, &QTimer::timeout, this, &TWNDSaveCalendar::TInitTimer);
    connect(ui->CBCal, &QComboBox::currentIndexChanged, this, &TWNDSaveCalendar::CBCalChange);
    connect(ui->CBCals, &QComboBox::currentIndexChanged, this, &TWNDSaveCalendar::CBCalsChange);
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    RegisterReadyForm(this);
}

TWNDSaveCalendar::~TWNDSaveCalendar() = default;

// Looks the list up by id on each call, so it follows a change made by setCurrentMyCalId. Null
// when there is no calendar configuration.
TWebCalendar *TWNDSaveCalendar::currentList() const
{
    const TCalendarConfig *c = calendarConfig();
    return c ? c->findcal(currentMyCalId()) : nullptr;
}

// The pointer comes from the item data set in Init and belongs to the session, not to the combo
// box. Null when CBCals is empty.
TWebCalendar *TWNDSaveCalendar::chosenList() const
{
    return ui->CBCals->count() > 0 ? static_cast<TWebCalendar *>(ui->CBCals->currentData().value<void *>()) : nullptr;
}

// The number comes from the item's TAction, not from its position: index 0 is choice 2 when there
// is a current list and choice 0 when there is none.
int TWNDSaveCalendar::choiceAt(int i) const
{
    if (i < 0 || i >= ui->CBCal->count())
        return -1;
    return static_cast<const uwndsavecalendar::TAction *>(ui->CBCal->itemData(i).value<void *>())->ac;
}

int TWNDSaveCalendar::currentChoice() const
{
    return choiceAt(ui->CBCal->currentIndex());
}

// m_choices owns the object and the item keeps only its address. The address stays valid as the
// vector grows, because the vector moves the unique_ptrs and not the objects they point to.
void TWNDSaveCalendar::addChoice(const QString &text, int ac)
{
    m_choices.push_back(std::make_unique<uwndsavecalendar::TAction>(ac));
    ui->CBCal->addItem(text, QVariant::fromValue(static_cast<void *>(m_choices.back().get())));
}

void TWNDSaveCalendar::Init(TObject *)
{
    enableButtons({ui->Bok, ui->BCancel});
    TWebCalendar *current = currentList();
    if (current)
        ui->ECalname->setText(current->name);
    // The lists fill without their change handlers.
    {
        // Clearing and filling would otherwise run CBCalsChange and CBCalChange on half-built
        // lists.
        const QSignalBlocker blockLists(ui->CBCals);
        const QSignalBlocker blockChoices(ui->CBCal);
        ui->CBCals->clear();
        if (const TCalendarConfig *c = calendarConfig(); c && c->LCalendars)
            for (TWebCalendar *cal : *c->LCalendars)
                if (!cal->ispublic && cal != current)
                    ui->CBCals->addItem(cal->name, QVariant::fromValue(static_cast<void *>(cal)));
        ui->CBCal->clear();
        // Goes after CBCal->clear(), so that no item is left pointing to a freed TAction.
        m_choices.clear();
        const bool others = ui->CBCals->count() > 0;
        if (current) {
            ui->L1->setText(QStringLiteral("Has añadido o modificado eventos personales de tu lista ") +
                            QLatin1Char('"') + current->name + QLatin1Char('"'));
            ui->L2->setText(QStringLiteral("¿Deseas guardalos en esta misma lista o en una nueva?"));
            // With a current list and others the items stand for 2, 1, 0; without a current list
            // they stand for 0, 1. The first item is the preselected one, and choice 1 is offered
            // only when CBCals has something to choose.
            addChoice(QStringLiteral("En la lista actual"), 2);
            if (others)
                addChoice(QStringLiteral("En una lista ya existente"), 1);
            addChoice(QStringLiteral("En una nueva lista"), 0);
        } else {
            ui->L1->setText(QStringLiteral("Has añadido eventos personales en tu calendario"));
            ui->L2->setText(QStringLiteral("¿Deseas guardalos en una lista?"));
            addChoice(QStringLiteral("En una nueva lista"), 0);
            if (others)
                addChoice(QStringLiteral("En una lista ya existente"), 1);
        }
        if (others)
            ui->CBCals->setCurrentIndex(0);
        ui->CBCal->setCurrentIndex(0);
    }
    // The handlers were blocked above, so the name field and the visibility of CBCals are set here
    // by hand for the first item.
    CBCalChange();
    TInit->start();
    translateDialog(this);
}

void TWNDSaveCalendar::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BCancel});
}

void TWNDSaveCalendar::CBCalChange()
{
    switch (currentChoice()) {
    case 1: {
        ui->CBCals->show();
        const TWebCalendar *chosen = chosenList();
        ui->ECalname->setText(chosen ? chosen->name : QString());
        break;
    }
    case 2: {
        ui->CBCals->hide();
        const TWebCalendar *current = currentList();
        ui->ECalname->setText(current ? current->name : QString());
        break;
    }
    default: // a new list, or no item at all
        ui->ECalname->clear();
        ui->CBCals->hide();
        break;
    }
}

// Replaces whatever was typed in the name field with the name of the newly chosen list.
void TWNDSaveCalendar::CBCalsChange()
{
    const TWebCalendar *chosen = chosenList();
    ui->ECalname->setText(chosen ? chosen->name : QString());
}

void TWNDSaveCalendar::BokClick()
{
    const QString name = ui->ECalname->text();
    if (name.isEmpty()) {
        refuseEmptyName(ui->ECalname);
        return;
    }
    // The name is known to be non-empty from here on. The lists are changed before the event
    // fires, so the receiver of FOnOk already finds the new state.
    switch (currentChoice()) {
    case 0: {
        TCalendarConfig *c = calendarConfig();
        // Without a calendar configuration there is nowhere to add the list, so nothing fires and
        // the dialog stays usable.
        if (!c)
            return;
        auto *cal = new TWebCalendar;
        cal->name = name;
        cal->addlocation(QStringLiteral("MAIN"));
        cal->ispublic = false;
        if (!c->LCalendars)
            c->LCalendars.emplace();
        c->LCalendars->append(cal); // the session frees its calendars
        setCurrentMyCalId(cal->id);
        break;
    }
    // The existing list takes the name in the field, so an edited name renames it, and it becomes
    // the project's current list.
    case 1:
        if (TWebCalendar *chosen = chosenList()) {
            chosen->name = name;
            setCurrentMyCalId(chosen->id);
        }
        break;
    // Only a rename: this list is already the project's current one, so the id stays.
    case 2:
        if (TWebCalendar *current = currentList())
            current->name = name;
        break;
    default:
        break;
    }
    fireDisablingButtons(this, FOnOk, {ui->Bok, ui->BCancel}, {ui->ECalname, ui->CBCal, ui->CBCals});
}

void TWNDSaveCalendar::BCancelClick()
{
    fireDisablingButtons(this, FOnCancel, {ui->Bok, ui->BCancel}, {ui->ECalname, ui->CBCal, ui->CBCals});
}

void TWNDSaveCalendar::TInitTimer()
{
    TInit->stop();
    focusAtEnd(ui->ECalname);
}

QLabel *TWNDSaveCalendar::L1() const
{
    return ui->L1;
}

QLabel *TWNDSaveCalendar::L2() const
{
    return ui->L2;
}

QComboBox *TWNDSaveCalendar::CBCal() const
{
    return ui->CBCal;
}

QComboBox *TWNDSaveCalendar::CBCals() const
{
    return ui->CBCals;
}

QLineEdit *TWNDSaveCalendar::ECalname() const
{
    return ui->ECalname;
}

TBitmapSpeedButton *TWNDSaveCalendar::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDSaveCalendar::BCancel() const
{
    return ui->BCancel;
}
