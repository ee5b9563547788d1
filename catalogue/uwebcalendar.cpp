/*
 * Looks up, edits and deep-copies calendars with their locations and dated entries, and picks
 * month and weekday names from the dictionaries. A calendar owns its locations and a location its
 * entries, so a pointer got from find, adddate or addlocation dies with the removal, clearing or
 * assign that covers it. Copies go down the tree: a calendar's assign rebuilds its locations, and
 * each of these rebuilds its entries.
 */
#include "uwebcalendar.h"

#include "calendardateorder.h"
#include "ustrutils.h"

#include <QDate>

// -------------------------------------------------------------- TCalendarDate

void TCalendarDate::assign(const TCalendarDate &source)
{
    d = source.d;
    nom = source.nom;
    allyears = source.allyears;
    holiday = source.holiday;
    enabled = source.enabled;
}

int TCalendarDate::sort(const TCalendarDate *d1, const TCalendarDate *d2)
{
    return compareCalendarDates(*d1, *d2);
}

// ------------------------------------------------------- TWebCalendarLocation

TWebCalendarLocation::~TWebCalendarLocation()
{
    cleardates();
}

// The list is searched in its own order and a dated entry gets no precedence: with an every-year
// 25 December listed first, a later entry dated 2024-12-25 is not reached.
TCalendarDate *TWebCalendarLocation::find(TDateTime d) const
{
    const QDate day = daysToDate(d);
    for (TCalendarDate *e : LDates) {
        if (e->allyears) {
            const QDate ed = daysToDate(e->d);
            if (ed.month() == day.month() && ed.day() == day.day())
                return e;
        } else if (e->d == d) {
            return e;
        }
    }
    return nullptr;
}

TCalendarDate *TWebCalendarLocation::findMD(int m, int d) const
{
    for (TCalendarDate *e : LDates) {
        const QDate ed = daysToDate(e->d);
        if (ed.month() == m && ed.day() == d)
            return e;
    }
    return nullptr;
}

TCalendarDate *TWebCalendarLocation::adddate(const QString &nom, TDateTime d)
{
    auto *e = new TCalendarDate(d);
    e->nom = nom;
    LDates.append(e);
    return e;
}

// Takes out one entry per call, so a second one on the same day stays. When the match recurs every
// year, it goes for all years and not just for the year of d.
void TWebCalendarLocation::removedate(TDateTime d)
{
    if (TCalendarDate *e = find(d)) {
        LDates.removeOne(e);
        delete e;
    }
}

void TWebCalendarLocation::cleardates()
{
    qDeleteAll(LDates);
    LDates.clear();
}

void TWebCalendarLocation::assign(const TWebBase &source)
{
    // Copying onto itself must stop here, since cleardates would free the very entries that are to
    // be copied.
    if (&source == this)
        return;
    TWebBase::assign(source);
    const auto *loc = dynamic_cast<const TWebCalendarLocation *>(&source);
    if (!loc)
        return;
    cleardates();
    // adddate sets just the text and the day; the entry's own assign then brings allyears, holiday
    // and enabled, which would otherwise keep their defaults.
    for (const TCalendarDate *e : loc->LDates)
        adddate(e->nom, e->d)->assign(*e);
}

// -------------------------------------------------------- movable feast days

void TWebCalendarEspecialDay::assign(const TWebCalendarEspecialDay &source)
{
    active = source.active;
    text = source.text;
}

void TWebCalendarEspecialDays::assign(const TWebCalendarEspecialDays &source)
{
    juevessanto.assign(source.juevessanto);
    viernessanto.assign(source.viernessanto);
    lunespascua.assign(source.lunespascua);
    segundapascua.assign(source.segundapascua);
}

// --------------------------------------------------------------- TWebCalendar

TWebCalendar::TWebCalendar() : id(NewGuidString()) {}

TWebCalendar::~TWebCalendar()
{
    clearlocs();
}

TWebCalendarLocation *TWebCalendar::addlocation(const QString &nom)
{
    auto *loc = new TWebCalendarLocation;
    loc->name = nom;
    LLocs.append(loc);
    return loc;
}

void TWebCalendar::clearlocs()
{
    qDeleteAll(LLocs);
    LLocs.clear();
}

void TWebCalendar::assign(const TWebBase &source)
{
    if (&source == this)
        return;
    TWebBase::assign(source);
    const auto *cal = dynamic_cast<const TWebCalendar *>(&source);
    if (!cal)
        return;
    tagbool = cal->tagbool;
    ispublic = cal->ispublic;
    santoral = cal->santoral;
    // The copy takes over the source's id in place of the fresh one from the constructor, so both
    // calendars then carry the same id.
    id = cal->id;
    visible = cal->visible;
    linked = cal->linked;
    linkedto = cal->linkedto;
    // The old locations must go first, since addlocation appends and would leave them mixed with
    // the copies.
    clearlocs();
    for (const TWebCalendarLocation *loc : cal->LLocs)
        addlocation(loc->name)->assign(*loc);
    esp.assign(cal->esp);
}

// ----------------------------------------------------------------- dictionaries

QString TWebCalDicText::getmes(int i) const
{
    // Pointers, so that just the chosen name is copied. The index counts from 0 and the fields
    // from 1: i = 11 gives mes12.
    const QString *months[] = {&mes1, &mes2, &mes3, &mes4, &mes5, &mes6, &mes7, &mes8, &mes9, &mes10, &mes11, &mes12};
    return i >= 0 && i < 12 ? *months[i] : QString();
}

QString TWebCalDicText::getdia(int i) const
{
    const QString *days[] = {&dia1, &dia2, &dia3, &dia4, &dia5, &dia6, &dia7};
    return i >= 0 && i < 7 ? *days[i] : QString();
}

void TWebCalDicText::assign(const TWebCalDicText &source)
{
    *this = source;
}

TWebCalDicText *TWebCalDicLang::Getfromstring(const QString &lang)
{
    // Casting const away is sound because the result points into this object, which is not const
    // here.
    return const_cast<TWebCalDicText *>(static_cast<const TWebCalDicLang *>(this)->Getfromstring(lang));
}

const TWebCalDicText *TWebCalDicLang::Getfromstring(const QString &lang) const
{
    const std::pair<const char *, const TWebCalDicText *> members[] = {{"ES", &ES}, {"EN", &EN}, {"CA", &CA},
                                                                       {"EU", &EU}, {"IT", &IT}, {"PT", &PT},
                                                                       {"DE", &DE}, {"FR", &FR}, {"GA", &GA}};
    for (const auto &[code, text] : members)
        if (lang == QLatin1String(code))
            return text;
    return nullptr;
}

void TWebCalDicLang::assign(const TWebCalDicLang &source)
{
    ES.assign(source.ES);
    EN.assign(source.EN);
    CA.assign(source.CA);
    EU.assign(source.EU);
    IT.assign(source.IT);
    PT.assign(source.PT);
    DE.assign(source.DE);
    FR.assign(source.FR);
    GA.assign(source.GA);
}

// An unknown language and an index out of range both give an empty string, so a caller cannot tell
// them apart.
QString TWebCalDic::findday(int i, const QString &lang) const
{
    const TWebCalDicText *t = langs.Getfromstring(lang);
    return t ? t->getdia(i) : QString();
}

QString TWebCalDic::findmonth(int i, const QString &lang) const
{
    const TWebCalDicText *t = langs.Getfromstring(lang);
    return t ? t->getmes(i) : QString();
}

void TWebCalDic::assign(const TWebCalDic &source)
{
    name = source.name;
    id = source.id;
    langs.assign(source.langs);
}
