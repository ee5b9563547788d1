#pragma once

#include "cloudlogin.h"
#include "ubookform.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTimer;
class CloudLogin;
class EventLines;
class TBitmapSpeedButton;
class TGoogleCalendar;
class TCalendarDate;
class TWebCalendar;
class TWebCalendarLocation;
class Tfrmdate;

namespace Ui {
class TWNDMyCalendars;
}

// The customer's personal event lists: lists made, renamed and deleted,
// their events typed in, imported from an iCalendar file or from a Google
// calendar that the laboratory mirrors. The lists are edited in place in the
// session's calendar list; Cancel gives back the lists as they were at
// setdoc, OK keeps them. The host uploads them; the dialog writes nothing.
class TWNDMyCalendars : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDMyCalendars(QWidget *parent = nullptr);
    ~TWNDMyCalendars() override;

    void LoadRes(const QString &dir) override;

    // Begins one editing visit: backups of the personal lists, the lists
    // offered, current (or else the first) selected.
    void setdoc(TWebCalendar *current);
    // The selected list's id; empty with no selection.
    QString getCurrentCalId() const;

    // --- handlers ---
    void CBMyCalsChange();
    void ShowEvents();
    TWebCalendar *CreateList(const QString &name);
    void BNewCalClick();
    void BRenameCalClick();
    void BDelCalClick();
    void BNewEventClick();
    void CreateEvent();
    // The event the customer clicked a line of, changed by the event panel.
    void ModifyEvent(TCalendarDate *event);
    void BokClick();
    void BCancelClick();
    // Escape: the panel open over the lists closes as its cancel button
    // closes it; with none open, the dialog is cancelled as "Cancelar" does.
    void escapePressed();
    void BIcalClick();
    // The file chosen in the dialog BIcalClick opened; empty when cancelled.
    void ICalFileChosen(const QString &path);
    // Reads the file first: a file that cannot be read, or that brings no
    // event, leaves every list as it was and shows why; events the file
    // begins but that cannot be read are left out and counted to the
    // customer. Answers whether events were imported.
    bool ImportICalFile(const QString &path, const QString &name, TWebCalendar *existing);
    // base (Nuevo), base (Nuevo 2), ...: the first no list bears.
    QString NewListName(const QString &base) const;
    TWebCalendar *FindListByName(const QString &name) const;
    void BGoogleClick();
    // The address the web panel reports while the Google login runs.
    void GoogleNavigationEnd(const QString &url);
    void TCloseNavigatorTimer();
    void BGoogleOkClick();
    void ImportGoogleCalendar(const QString &name, TWebCalendar *existing);
    void BrefreshClick();
    void BLogoutClick();
    void BGoogleCancelClick();

    // The Google login address for the session's user.
    static QString googleLoginAddress(const QString &redirectBase, const QString &userid);
    // The application's Google OAuth client identifier (a setting).
    static QString googleClientId();
    static void setGoogleClientId(const QString &id);

    QComboBox *CBMyCals() const;
    QComboBox *CBMes() const;
    QComboBox *CBGoogleCal() const;
    QSpinBox *NBDia() const;
    QLineEdit *EListName() const;
    QLineEdit *EEventName() const;
    QLabel *L1() const;
    QLabel *L2() const;
    QLabel *L3() const;
    QScrollArea *SBDates() const;
    QTimer *TCloseNavigator() const { return cloudLogin->TCloseNavigator; }
    // The login piece the Google login goes through.
    CloudLogin *googleLogin() const { return cloudLogin; }
    // The hint shown at the event panel's OK button, empty while none.
    QString eventHint() const { return FEventHint; }

    QString currentimportfilename;
    QString googleclouduserid;
    QString googlecloudusername;
    // The lines in view, top to bottom: a list of thousands of events has a
    // line widget only where the customer can see one.
    QList<Tfrmdate *> LButDates;  // owned through SBDates
    QList<TWebCalendar *> Lbackup; // owned

private:
    enum class Clash { ical, google };

    TWebCalendar *selectedList() const;
    TWebCalendarLocation *firstLocation(TWebCalendar *cal) const;
    QList<TWebCalendar *> &sessionLists() const;
    void selectQuietly(int index);
    void updateListControls();
    void clearLines();
    // Wires a line made for the list: its trash and its edit go by the
    // event it shows when clicked.
    void AddEventLine(Tfrmdate *line);
    void openPanel(QWidget *panel);
    void showEventHint(const QString &text);
    void freeBackups();
    TWebCalendar *prepareTarget(const QString &name, TWebCalendar *existing);
    void openClash(Clash kind, TWebCalendar *existing);
    void BOverwriteOkClick(bool newName);
    void ClearGoogleCalendars();
    void fillGoogleCalendars(std::vector<std::unique_ptr<TGoogleCalendar>> &L);
    bool askGoogleCalendars();
    void message(const QString &text);

    std::unique_ptr<Ui::TWNDMyCalendars> ui;
    CloudLogin *cloudLogin = nullptr;
    std::vector<std::unique_ptr<TGoogleCalendar>> FGoogleCalendars;
    std::function<void()> FListNameOk;
    TCalendarDate *FEventTag = nullptr;
    std::unique_ptr<EventLines> FLines; // goes before LButDates
    std::function<void()> FDeleteOk;
    Clash FClash = Clash::ical;
    TWebCalendar *FOverwriteTag = nullptr;
    QString FEventHint;
};
