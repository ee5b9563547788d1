// The personal list's entries once a calendar document's day texts are
// saved back into it: untouched days keep their entries, a 29 February
// shown on the 28th included, and entries the document could not show stay.
#include "holidayfill.h"
#include "savedbackevents.h"
#include "uwebcalendar.h"

#include <gtest/gtest.h>

#include <QDate>

#include <memory>
#include <vector>

namespace {

struct SavedBackEntry
{
    int y, m, d;
    const char *nom;
    bool allyears = true;
    bool enabled = true;
};

void addSavedBackEntries(TWebCalendarLocation *loc, const QList<SavedBackEntry> &entries)
{
    for (const SavedBackEntry &e : entries) {
        TCalendarDate *date = loc->adddate(QString::fromUtf8(e.nom), EncodeDate(e.y, e.m, e.d));
        date->allyears = e.allyears;
        date->enabled = e.enabled;
    }
}

// "2024-02-29 Cumple de Lucía" (+ " dated" or " off"), sorted.
QStringList savedBackTexts(const QList<TCalendarDate *> &dates)
{
    QStringList out;
    for (const TCalendarDate *d : dates)
        out << daysToDate(d->d).toString(Qt::ISODate) + QLatin1Char(' ') + d->nom +
                   (d->allyears ? QString() : QStringLiteral(" dated")) +
                   (d->enabled ? QString() : QStringLiteral(" off"));
    out.sort();
    return out;
}

QStringList savedBackTexts(const TWebCalendar &list)
{
    QList<TCalendarDate *> all;
    for (const TWebCalendarLocation *loc : list.LLocs)
        all += loc->LDates;
    return savedBackTexts(all);
}

// The document's months, each filled from the list as the designer fills it.
struct SavedBackDocument
{
    std::vector<std::unique_ptr<TbaseCalendar>> months;

    SavedBackDocument(const TWebCalendar &list, const QList<QPair<int, int>> &shown)
    {
        for (const auto &[year, month] : shown) {
            auto c = std::make_unique<TbaseCalendar>();
            c->fany = year;
            c->fmes = month;
            FillCalendarHolidays(*c, {holidayCalendarOf(list)}, false);
            months.push_back(std::move(c));
        }
    }
    TbaseCalendar &month(int year, int month)
    {
        for (auto &c : months)
            if (c->fany == year && c->fmes == month)
                return *c;
        throw std::runtime_error("no such month");
    }
    // The customer's typing on a day; an empty text clears it.
    void type(int year, int month, int day, const QString &text)
    {
        TbaseCalendar &c = this->month(year, month);
        if (TEventCal *e = c.findevent(day))
            e->text = text;
        else
            c.addevent(day, text, {}, {}, {}, {}, {}, false, false);
    }
    QList<const TbaseCalendar *> calendars() const
    {
        QList<const TbaseCalendar *> out;
        for (const auto &c : months)
            out << c.get();
        return out;
    }
};

} // namespace

TEST(SavedBackEvents, UntouchedDaysKeepTheirEntriesAndTypedOnesBecomeEveryYearEntries)
{
    TWebCalendar familia;
    addSavedBackEntries(familia.addlocation(QStringLiteral("MAIN")),
                        {{2024, 2, 29, "Cumple de Lucía"},
                         {2020, 1, 6, "Reyes"},
                         {2027, 3, 10, "Boda", false},
                         {2019, 7, 20, "Verano"},
                         {2021, 3, 5, "Apagado", true, false}});
    const QStringList stored = savedBackTexts(familia);
    const QList<QPair<int, int>> firstQuarter{{2027, 1}, {2027, 2}, {2027, 3}};
    // Three calendars a page: each month shows on three pages, January
    // and February also in the year after.
    const QList<QPair<int, int>> threeAPage{{2026, 12}, {2027, 1}, {2027, 2}, {2027, 1}, {2027, 2}, {2027, 3},
                                            {2027, 12}, {2028, 1}, {2028, 2}};
    const struct
    {
        const char *what;
        QList<QPair<int, int>> months;
        std::function<void(SavedBackDocument &)> typing;
        QStringList saved;
    } cases[] = {
        {"nothing typed: the list as it was", firstQuarter, [](SavedBackDocument &) {}, stored},
        {"each text shown several times is saved once", threeAPage, [](SavedBackDocument &) {}, stored},
        {"a changed text is a new every-year entry on its day",
         firstQuarter,
         [](SavedBackDocument &doc) { doc.type(2027, 3, 10, QStringLiteral("Boda de Ana")); },
         {"2019-07-20 Verano", "2020-01-06 Reyes", "2021-03-05 Apagado off", "2024-02-29 Cumple de Lucía",
          "2027-03-10 Boda de Ana"}},
        {"the leap day's text changed on the 28th stays there",
         firstQuarter,
         [](SavedBackDocument &doc) { doc.type(2027, 2, 28, QStringLiteral("Cumple de Lucía y Leo")); },
         {"2019-07-20 Verano", "2020-01-06 Reyes", "2021-03-05 Apagado off", "2027-02-28 Cumple de Lucía y Leo",
          "2027-03-10 Boda dated"}},
        {"a cleared day loses its entry",
         firstQuarter,
         [](SavedBackDocument &doc) { doc.type(2027, 1, 6, QString()); },
         {"2019-07-20 Verano", "2021-03-05 Apagado off", "2024-02-29 Cumple de Lucía", "2027-03-10 Boda dated"}},
        {"a new text typed twice is saved once",
         threeAPage,
         [](SavedBackDocument &doc) {
             doc.type(2027, 1, 20, QStringLiteral("Santo"));
             doc.type(2028, 1, 20, QStringLiteral("Santo"));
         },
         [&stored] {
             QStringList withSanto = stored;
             withSanto << "2027-01-20 Santo";
             withSanto.sort();
             return withSanto;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SavedBackDocument doc(familia, c.months);
        c.typing(doc);
        const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &familia, familia);
        EXPECT_EQ(savedBackTexts(saved), c.saved);
        qDeleteAll(saved);
    }
}

// A birthday on 29 February under the 28th's own entry never shows in a
// common year: the customer could not have removed it.
TEST(SavedBackEvents, ALeapDayHiddenUnderThe28thsOwnEntryStays)
{
    TWebCalendar amigos;
    addSavedBackEntries(amigos.addlocation(QStringLiteral("MAIN")),
                        {{2024, 2, 29, "Cumple Eva"}, {2025, 2, 28, "Cena"}});
    SavedBackDocument doc(amigos, {{2027, 2}});
    ASSERT_EQ(doc.month(2027, 2).findevent(28)->text, "Cena");
    doc.type(2027, 2, 28, QStringLiteral("Cena de amigos"));
    const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &amigos, amigos);
    EXPECT_EQ(savedBackTexts(saved), QStringList({"2024-02-29 Cumple Eva", "2027-02-28 Cena de amigos"}));
    qDeleteAll(saved);
}

// Only the first location is written: an entry of another one that shows
// stays where it is. Written into another list, the shown days keep their
// entries' dates and nothing else of the list they came from goes along.
TEST(SavedBackEvents, OtherLocationsAndOtherListsTakeOnlyWhatTheyShould)
{
    TWebCalendar familia;
    addSavedBackEntries(familia.addlocation(QStringLiteral("MAIN")),
                        {{2024, 2, 29, "Cumple de Lucía"}, {2019, 7, 20, "Verano"}});
    addSavedBackEntries(familia.addlocation(QStringLiteral("PUEBLO")), {{2020, 2, 3, "San Blas"}});
    SavedBackDocument doc(familia, {{2027, 2}});
    doc.type(2027, 2, 14, QStringLiteral("San Valentín"));

    const QList<TCalendarDate *> same = savedBackDates(doc.calendars(), &familia, familia);
    EXPECT_EQ(savedBackTexts(same),
              QStringList({"2019-07-20 Verano", "2024-02-29 Cumple de Lucía", "2027-02-14 San Valentín"}));
    qDeleteAll(same);

    TWebCalendar nueva;
    nueva.addlocation(QStringLiteral("MAIN"));
    const QList<TCalendarDate *> other = savedBackDates(doc.calendars(), &familia, nueva);
    EXPECT_EQ(savedBackTexts(other),
              QStringList({"2020-02-03 San Blas", "2024-02-29 Cumple de Lucía", "2027-02-14 San Valentín"}));
    qDeleteAll(other);

    // Filled from no list: every text a new entry.
    const QList<TCalendarDate *> none = savedBackDates(doc.calendars(), nullptr, nueva);
    EXPECT_EQ(savedBackTexts(none),
              QStringList({"2027-02-03 San Blas", "2027-02-14 San Valentín", "2027-02-28 Cumple de Lucía"}));
    qDeleteAll(none);
}
