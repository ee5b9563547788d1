#include "ucalendarconfig.h"

#include "cataloguelog.h"
#include "ustrutils.h"

#include <QDate>

#include <algorithm>

QString TCalendarConfig::getxmlmycals() const
{
    QString x = QStringLiteral("<xml>");
    if (LCalendars) {
        for (const TWebCalendar *cal : *LCalendars) {
            if (cal->ispublic)
                continue;
            x += QStringLiteral("<cal name=\"") + PercentEncode(cal->name) + QStringLiteral("\" santoral=\"0\" >");
            for (const TWebCalendarLocation *loc : cal->LLocs) {
                x += QStringLiteral("<location name=\"") + PercentEncode(loc->name) + QStringLiteral("\" >");
                for (const TCalendarDate *e : loc->LDates)
                    x += QStringLiteral("<date value=\"") + FloatToStr(e->d) + QStringLiteral("\" name=\"") +
                         PercentEncode(e->nom) + QStringLiteral("\" allyears=\"") + BoolToStr(e->allyears) +
                         QStringLiteral("\" holiday=\"") + BoolToStr(e->holiday) + QStringLiteral("\" />");
                x += QStringLiteral("</location>");
            }
            x += QStringLiteral("</cal>");
        }
    }
    return x + QStringLiteral("</xml>");
}

namespace {
// The digest reads each entry's month, day and text, so entries are ordered
// by those alone: a total order, unlike the order of calendar dates (which
// mixes dated and every-year entries), so the digest of the same entries
// never depends on the order they came in.
bool hashOrder(const TCalendarDate *a, const TCalendarDate *b)
{
    const QDate da = daysToDate(a->d);
    const QDate db = daysToDate(b->d);
    if (da.month() != db.month())
        return da.month() < db.month();
    if (da.day() != db.day())
        return da.day() < db.day();
    if (const int r = a->nom.compare(b->nom))
        return r < 0;
    return !a->holiday && b->holiday;
}
} // namespace

QString TCalendarConfig::gethashfromcallist(QList<TCalendarDate *> &L)
{
    std::stable_sort(L.begin(), L.end(), hashOrder);
    QString text;
    for (const TCalendarDate *e : L) {
        const QDate d = daysToDate(e->d);
        text += QString::number(d.month()) + QString::number(d.day()) + e->nom;
    }
    return text.isEmpty() ? QString() : MD5Hex(text);
}

QString TCalendarConfig::gethashfromcal(const QString &id) const
{
    if (!LCalendars)
        return QString();
    QList<TCalendarDate *> all;
    for (const TWebCalendar *cal : *LCalendars)
        if (cal->id == id)
            for (const TWebCalendarLocation *loc : cal->LLocs)
                all.append(loc->LDates);
    return gethashfromcallist(all);
}

TWebCalendar *TCalendarConfig::findcal(const QString &id) const
{
    return LCalendars ? findById(*LCalendars, id) : nullptr;
}

TWebCalDic *TCalendarConfig::finddic(int dicid) const
{
    return calendardics ? findById(*calendardics, dicid) : nullptr;
}

QString TCalendarConfig::getdayfromdic(int i, int dicid, const QString &diclang, const QString &def) const
{
    if (const TWebCalDic *dic = finddic(dicid))
        return dic->findday(i, diclang);
    return def;
}

QString TCalendarConfig::getmonthfromdic(int i, int dicid, const QString &diclang, const QString &def) const
{
    if (const TWebCalDic *dic = finddic(dicid))
        return dic->findmonth(i, diclang);
    // A dictionary withdrawn from the catalogue must not stop the calendar
    // from being drawn: its own month names stand in.
    if (dicid != -1)
        catalogueLog(QStringLiteral("calendar dic not found:") + QString::number(dicid), false);
    return def;
}
