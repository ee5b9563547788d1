#pragma once

#include "datetime.h"
#include "uwebbase.h"

#include <QList>
#include <QString>

// Calendar data: the laboratory's holiday and saints'-day calendars and the
// user's own calendars, each with named locations holding dated entries, and
// the month and weekday names of each calendar dictionary in nine languages.
// Dates are whole days counted from 1899-12-30.

// One dated entry of a calendar location.
class TCalendarDate : public TObject
{
public:
    explicit TCalendarDate(TDateTime d) : d(d) {}

    // Copies d, nom, allyears, holiday and enabled.
    void assign(const TCalendarDate &source);

    // The order of calendar dates: -1, 0 or 1. Two dated entries compare by
    // day. When either recurs every year, the first is moved into the
    // second's year; when that cannot be (29 February into a common year),
    // the second is moved into the first's year instead. The order is not
    // transitive across dated and every-year entries.
    static int sort(const TCalendarDate *d1, const TCalendarDate *d2);

    bool enabled = true; // only enabled entries fill a month
    TDateTime d = 0;
    QString nom;          // holiday, saint or the user's event text
    bool allyears = true; // recurs on d's month and day every year
    bool holiday = false;
};

// A named place of a calendar (a region, a town) with its entries.
class TWebCalendarLocation : public TWebBase
{
public:
    TWebCalendarLocation() = default;
    ~TWebCalendarLocation() override;

    // The first entry falling on day d: a dated entry on that very day, an
    // every-year entry on its month and day. Disabled entries count too.
    TCalendarDate *find(TDateTime d) const;
    // The first entry on month m, day of month d, whatever its year.
    TCalendarDate *findMD(int m, int d) const;
    // A new entry for d named nom, appended without a duplicate check.
    TCalendarDate *adddate(const QString &nom, TDateTime d);
    // Removes and frees the entry that find gives; nothing when none.
    void removedate(TDateTime d);
    void cleardates();
    // Copies the name and, from another location, a copy of every entry.
    void assign(const TWebBase &source) override;

    QList<TCalendarDate *> LDates; // owned
};

// A movable feast: whether it is shown and its text.
class TWebCalendarEspecialDay : public TObject
{
public:
    void assign(const TWebCalendarEspecialDay &source);

    bool active = false;
    QString text;
};

// The four feasts placed relative to Easter Sunday.
class TWebCalendarEspecialDays : public TObject
{
public:
    void assign(const TWebCalendarEspecialDays &source);

    TWebCalendarEspecialDay juevessanto;   // 3 days before
    TWebCalendarEspecialDay viernessanto;  // 2 days before
    TWebCalendarEspecialDay lunespascua;   // 1 day after
    TWebCalendarEspecialDay segundapascua; // 50 days after
};

// A holiday, saints'-day or user calendar; name is the calendar's name.
class TWebCalendar : public TWebBase
{
public:
    TWebCalendar(); // a fresh 32-digit id
    ~TWebCalendar() override;

    // A new empty location named nom, appended without a duplicate check.
    TWebCalendarLocation *addlocation(const QString &nom);
    void clearlocs();
    // From another calendar: every value but data, a deep copy of its
    // locations and entries, and the movable feasts.
    void assign(const TWebBase &source) override;

    TWebCalendarEspecialDays esp;
    bool ispublic = false; // the laboratory's, not the user's own
    bool santoral = false; // lists saints' names
    QString id;
    bool visible = true; // offered in the lists of the user's calendars
    bool linked = false; // choosing it also chooses linkedto
    QString linkedto;
    TObject *data = nullptr;             // window slot; not owned, not copied
    QList<TWebCalendarLocation *> LLocs; // owned
    bool tagbool = false;                // window flag; copied
};

// The month and weekday names of one language.
class TWebCalDicText : public TObject
{
public:
    // Month i (0 = January) or weekday i (0 = Monday); empty out of range.
    QString getmes(int i) const;
    QString getdia(int i) const;
    void assign(const TWebCalDicText &source);

    bool disabled = false;
    QString dia1, dia2, dia3, dia4, dia5, dia6, dia7;
    QString mes1, mes2, mes3, mes4, mes5, mes6, mes7, mes8, mes9, mes10, mes11, mes12;
};

// The names in the nine languages of the calendar dictionaries.
class TWebCalDicLang : public TObject
{
public:
    // The member for the code, compared exactly ("ES", not "es"); null for
    // any other code.
    TWebCalDicText *Getfromstring(const QString &lang);
    const TWebCalDicText *Getfromstring(const QString &lang) const;
    void assign(const TWebCalDicLang &source);

    TWebCalDicText ES, EN, CA, EU, IT, PT, DE, FR, GA;
};

// A calendar dictionary.
class TWebCalDic : public TObject
{
public:
    // Weekday or month i in the language; empty for a language outside the
    // nine.
    QString findday(int i, const QString &lang) const;
    QString findmonth(int i, const QString &lang) const;
    void assign(const TWebCalDic &source);

    QString name;
    int id = 0;
    TWebCalDicLang langs;
};
