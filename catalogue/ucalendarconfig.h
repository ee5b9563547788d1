#pragma once

#include "uwebcalendar.h"

#include <QList>
#include <QString>

#include <optional>

// The session's calendar settings: the user's current choices, the
// dictionaries and calendars the catalogue delivered, and the texts derived
// from them. The session owns the one instance and frees the items of both
// lists; the lists stay absent until the catalogue reader delivers them.
class TCalendarConfig : public TObject
{
public:
    // The user's own calendars (not the public ones) as the XML text sent to
    // the server; "<xml></xml>" while LCalendars is absent.
    QString getxmlmycals() const;
    // A digest of the entries' months, days and texts; empty for no entries.
    // Sorts L in place by month, day, text and then the holiday flag, so the
    // same entries in any order give the same digest.
    static QString gethashfromcallist(QList<TCalendarDate *> &L);
    // gethashfromcallist of every entry of every calendar with that id.
    QString gethashfromcal(const QString &id) const;
    TWebCalendar *findcal(const QString &id) const;
    TWebCalDic *finddic(int dicid) const;
    // Weekday or month name i of the dictionary in the language; def when
    // the dictionary is not there. A dictionary that is gone (dicid other
    // than -1) is logged.
    QString getdayfromdic(int i, int dicid, const QString &diclang, const QString &def) const;
    QString getmonthfromdic(int i, int dicid, const QString &diclang, const QString &def) const;

    QString icos; // icon collection of day icons
    QString currentlang = QStringLiteral("ES");
    bool showmoon = false;
    bool anglosax = false; // weeks start on Sunday
    bool notesmode = false;
    std::optional<QList<TWebCalDic *>> calendardics; // not owned
    std::optional<QList<TWebCalendar *>> LCalendars; // public and own; not owned
    int firstyear = 0;
    int lastyear = 0;
    int firstmonth = 0;
    int lastmonth = 0;
};
