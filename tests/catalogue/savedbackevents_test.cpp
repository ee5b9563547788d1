// The personal list's entries once a calendar document's day texts are
// saved back into it: untouched days keep their entries, a 29 February
// shown on the 28th included, and entries the document could not show stay.
#include "holidayfill.h"
#include "savedbackevents.h"
#include "uwebcalendar.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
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

// "2024-02-29 Cumple de Lucía" (+ " dated" or " off"), in the list's order.
QStringList savedBackInOrder(const QList<TCalendarDate *> &dates)
{
    QStringList out;
    for (const TCalendarDate *d : dates)
        out << daysToDate(d->d).toString(Qt::ISODate) + QLatin1Char(' ') + d->nom +
                   (d->allyears ? QString() : QStringLiteral(" dated")) +
                   (d->enabled ? QString() : QStringLiteral(" off"));
    return out;
}

// A list's lines as one readable text for a failure's message.
std::string savedBackJoined(const QStringList &lines)
{
    return lines.join(QStringLiteral(" | ")).toStdString();
}

// The same, sorted.
QStringList savedBackTexts(const QList<TCalendarDate *> &dates)
{
    QStringList out = savedBackInOrder(dates);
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
        type(this->month(year, month), day, text);
    }
    static void type(TbaseCalendar &c, int day, const QString &text)
    {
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
        // A second calendar of the same January: what is typed on either
        // calendar is read, and a text typed beats a day cleared.
        {"a text typed on the second calendar of a month, the first cleared",
         {{2027, 1}, {2027, 2}, {2027, 1}},
         [](SavedBackDocument &doc) {
             SavedBackDocument::type(*doc.months[0], 6, QString());
             SavedBackDocument::type(*doc.months[2], 6, QStringLiteral("Reyes Magos"));
         },
         {"2019-07-20 Verano", "2021-03-05 Apagado off", "2024-02-29 Cumple de Lucía", "2027-01-06 Reyes Magos",
          "2027-03-10 Boda dated"}},
        {"a text typed on the first calendar of a month, the second cleared",
         {{2027, 1}, {2027, 2}, {2027, 1}},
         [](SavedBackDocument &doc) {
             SavedBackDocument::type(*doc.months[0], 6, QStringLiteral("Reyes Magos"));
             SavedBackDocument::type(*doc.months[2], 6, QString());
         },
         {"2019-07-20 Verano", "2021-03-05 Apagado off", "2024-02-29 Cumple de Lucía", "2027-01-06 Reyes Magos",
          "2027-03-10 Boda dated"}},
        {"a text typed on the second calendar of a month alone",
         {{2027, 1}, {2027, 2}, {2027, 1}},
         [](SavedBackDocument &doc) { SavedBackDocument::type(*doc.months[2], 20, QStringLiteral("Santo")); },
         [&stored] {
             QStringList withSanto = stored;
             withSanto << "2027-01-20 Santo";
             withSanto.sort();
             return withSanto;
         }()},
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
        EXPECT_EQ(savedBackJoined(savedBackTexts(saved)), savedBackJoined(c.saved));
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

namespace {


// The text each day of a month shows filled from the list alone.
QStringList savedBackMonthTexts(const TWebCalendar &list, int year, int month)
{
    TbaseCalendar c;
    c.fany = year;
    c.fmes = month;
    FillCalendarHolidays(c, {holidayCalendarOf(list)}, false);
    QStringList out;
    for (int d = 1; d <= QDate(year, month, 1).daysInMonth(); ++d)
        out << (c.findevent(d) ? c.findevent(d)->text : QString());
    return out;
}

// A copy of the list whose first location holds the saved entries.
std::unique_ptr<TWebCalendar> savedBackInto(const TWebCalendar &list, const QList<TCalendarDate *> &saved)
{
    auto after = std::make_unique<TWebCalendar>();
    after->assign(list);
    after->LLocs[0]->cleardates();
    for (const TCalendarDate *e : saved)
        after->LLocs[0]->adddate(e->nom, e->d)->assign(*e);
    return after;
}

// The designer's question: the list saved back against the list as it is.
bool savedBackUnchanged(const TWebCalendar &list, const QList<TCalendarDate *> &saved)
{
    QList<TCalendarDate *> before = list.LLocs[0]->LDates;
    QList<TCalendarDate *> back = saved;
    return TCalendarConfig::gethashfromcallist(back) == TCalendarConfig::gethashfromcallist(before);
}

} // namespace

// A list imported from a calendar file holds several events on one day, and
// the day shows the last of them. The customer's change to that day (cleared
// on one calendar of the month, a text typed on a pasted one, or a text typed
// over it) replaces the event the day showed; the others, never in sight,
// stay as they were, and so does every other day's.
TEST(SavedBackEvents, ADayChangedKeepsTheEntriesItNeverShowed)
{
    const struct
    {
        const char *what;
        int month, day, events;
        std::function<void(SavedBackDocument &)> typing;
        const char *typed; // the text the day shows after the save
    } cases[] = {
        {"10 March cleared, a dinner typed on a pasted March", 3, 10, 15,
         [](SavedBackDocument &doc) {
             SavedBackDocument::type(doc.month(2027, 3), 10, QString());
             auto pasted = std::make_unique<TbaseCalendar>();
             pasted->id = QStringLiteral("pegado");
             pasted->fany = 2027;
             pasted->fmes = 3;
             SavedBackDocument::type(*pasted, 10, QStringLiteral("Cena"));
             doc.months.push_back(std::move(pasted));
         },
         "Cena"},
        {"a dentist typed over 13 January", 1, 13, 4,
         [](SavedBackDocument &doc) { doc.type(2027, 1, 13, QStringLiteral("Dentista")); }, "Dentista"},
        {"10 March cleared", 3, 10, 3, [](SavedBackDocument &doc) { doc.type(2027, 3, 10, QString()); }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TWebCalendar imported;
        TWebCalendarLocation *loc = imported.addlocation(QStringLiteral("MAIN"));
        QList<SavedBackEntry> entries{{2020, 1, 6, "Reyes"}, {2020, 3, 11, "Fallas"}};
        QList<QByteArray> names;
        for (int i = 1; i <= c.events; ++i)
            names << QByteArrayLiteral("Evento ") + QByteArray::number(i);
        for (const QByteArray &n : names)
            entries.append({2020 + int(entries.size()) % 7, c.month, c.day, n.constData()});
        addSavedBackEntries(loc, entries);
        SavedBackDocument doc(imported, {{2027, 1}, {2027, 2}, {2027, 3}});
        // The day shows one event, the last.
        const QString shownThere = QString::fromLatin1(names.last());
        ASSERT_EQ(doc.month(2027, c.month).findevent(c.day)->text, shownThere);
        const SavedBackShown shown = savedBackShownOf(doc.calendars());
        c.typing(doc);
        const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &imported, imported, &shown);
        // Every entry but the one the day showed, the last one added.
        QStringList want = savedBackInOrder(loc->LDates);
        want.removeLast();
        if (c.typed)
            want << QDate(2027, c.month, c.day).toString(Qt::ISODate) + QLatin1Char(' ') + QLatin1String(c.typed);
        EXPECT_EQ(savedBackJoined(savedBackTexts(saved)), savedBackJoined([&want] {
                      QStringList sorted = want;
                      sorted.sort();
                      return sorted;
                  }()));
        const auto after = savedBackInto(imported, saved);
        qDeleteAll(saved);
        if (c.typed)
            EXPECT_EQ(savedBackMonthTexts(*after, 2027, c.month)[c.day - 1].toStdString(), c.typed);
    }
}

// A birthday typed on 10 March of a 2026 calendar recurs every year, yet a
// dinner dated 10 March 2027 still shows in 2027: the birthday goes before
// it in the list. Where a dated entry of a shown year must stay under the
// typed text and one of another year over it, the text is dated instead.
TEST(SavedBackEvents, ATypedEveryYearTextHidesNoDatedEntryOfAnotherYear)
{
    TWebCalendar list;
    addSavedBackEntries(list.addlocation(QStringLiteral("MAIN")),
                        {{2020, 1, 6, "Reyes"}, {2027, 3, 10, "Cena", false}});
    SavedBackDocument doc(list, {{2026, 3}});
    const SavedBackShown shown = savedBackShownOf(doc.calendars());
    doc.type(2026, 3, 10, QStringLiteral("Cumple"));
    const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &list, list, &shown);
    EXPECT_EQ(savedBackJoined(savedBackInOrder(saved)),
              "2020-01-06 Reyes | 2026-03-10 Cumple | 2027-03-10 Cena dated");
    const auto after = savedBackInto(list, saved);
    qDeleteAll(saved);
    EXPECT_EQ(savedBackMonthTexts(*after, 2027, 3)[9].toStdString(), "Cena");
    EXPECT_EQ(savedBackMonthTexts(*after, 2028, 3)[9].toStdString(), "Cumple");

    // A dated entry of 2026 the list gained elsewhere, after the 2027 one.
    TWebCalendar other;
    addSavedBackEntries(other.addlocation(QStringLiteral("MAIN")),
                        {{2027, 3, 10, "Cena", false}, {2026, 3, 10, "Teatro", false}});
    SavedBackDocument unfilled(other, {{2026, 3}});
    SavedBackDocument::type(*unfilled.months[0], 10, QString());
    const SavedBackShown before = savedBackShownOf(unfilled.calendars());
    SavedBackDocument::type(*unfilled.months[0], 10, QStringLiteral("Cumple"));
    const QList<TCalendarDate *> dated = savedBackDates(unfilled.calendars(), &other, other, &before);
    EXPECT_EQ(savedBackJoined(savedBackInOrder(dated)),
              "2027-03-10 Cena dated | 2026-03-10 Teatro dated | 2026-03-10 Cumple dated");
    qDeleteAll(dated);
}

// Days the customer left keep every entry that fills them, in its place and
// of its kind: a dated entry beside its every-year twin, a 28 February beside
// a 29 February of the same text, two every-year texts of one day, the same
// entry twice. Saved back with nothing typed the list is as it was, and a
// day typed elsewhere leaves the years after showing what they showed.
TEST(SavedBackEvents, EntriesOfDaysLeftAsTheyWereKeepTheirPlaceAndKind)
{
    const struct
    {
        const char *what;
        QList<SavedBackEntry> entries;
        QPair<int, int> shown;
        QList<QPair<int, int>> later;
    } cases[] = {
        {"a dated entry before its every-year twin",
         {{2025, 3, 3, "Aniversario", false}, {2020, 3, 3, "Aniversario"}},
         {2025, 3},
         {{2026, 3}, {2027, 3}}},
        {"28 and 29 February of one text",
         {{2020, 2, 28, "Cumple"}, {2024, 2, 29, "Cumple"}},
         {2025, 2},
         {{2027, 2}, {2028, 2}}},
        {"two every-year texts of one day",
         {{2020, 5, 1, "Ana"}, {2021, 5, 1, "Bea"}, {2022, 5, 2, "Día"}},
         {2025, 5},
         {{2026, 5}}},
        {"the same entry twice",
         {{2020, 1, 6, "Reyes"}, {2021, 1, 7, "Santo"}, {2020, 1, 6, "Reyes"}},
         {2025, 1},
         {{2026, 1}}},
    };
    for (const auto &c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : ""));
            QList<SavedBackEntry> entries = c.entries;
            if (reversed)
                std::reverse(entries.begin(), entries.end());
            TWebCalendar list;
            addSavedBackEntries(list.addlocation(QStringLiteral("MAIN")), entries);
            const QStringList stored = savedBackInOrder(list.LLocs[0]->LDates);
            const auto [year, month] = c.shown;

            SavedBackDocument untouched(list, {c.shown});
            const QList<TCalendarDate *> same = savedBackDates(untouched.calendars(), &list, list);
            EXPECT_EQ(savedBackJoined(savedBackInOrder(same)), savedBackJoined(stored));
            EXPECT_TRUE(savedBackUnchanged(list, same));
            qDeleteAll(same);

            SavedBackDocument doc(list, {c.shown});
            doc.type(year, month, 10, QStringLiteral("Cena"));
            const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &list, list);
            EXPECT_EQ(savedBackJoined(savedBackInOrder(saved)),
                      savedBackJoined(stored + QStringList{QDate(year, month, 10).toString(Qt::ISODate) +
                                                           QStringLiteral(" Cena")}));
            EXPECT_FALSE(savedBackUnchanged(list, saved));
            const auto after = savedBackInto(list, saved);
            qDeleteAll(saved);
            for (const auto &[y, m] : c.later) {
                QStringList want = savedBackMonthTexts(list, y, m);
                want[9] = QStringLiteral("Cena");
                EXPECT_EQ(savedBackJoined(savedBackMonthTexts(*after, y, m)), savedBackJoined(want))
                    << y << "-" << m;
            }
        }
    }
}

namespace {

const char *const kSavedBackTexts[] = {"Ana", "Boda", "Cena", "Reyes"};

int savedBackPick(std::mt19937 &rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

// A list as customers make them: a few entries on a few days of the first
// months, every-year and dated, some off, some twice, some beside a twin of
// the other kind, 28 and 29 February, in any order.
QList<SavedBackEntry> generatedSavedBackEntries(std::mt19937 &rng)
{
    static const int kDays[] = {1, 3, 10, 28, 29};
    QList<SavedBackEntry> out;
    const int n = 1 + savedBackPick(rng, 7);
    while (out.size() < n) {
        const int kind = savedBackPick(rng, 10);
        if (!out.isEmpty() && kind == 0) {
            out.append(out[savedBackPick(rng, int(out.size()))]);
            continue;
        }
        if (!out.isEmpty() && kind == 1) {
            SavedBackEntry twin = out[savedBackPick(rng, int(out.size()))];
            twin.allyears = !twin.allyears;
            twin.y = twin.m == 2 && twin.d == 29 ? 2028 : 2027 + savedBackPick(rng, 2);
            out.append(twin);
            continue;
        }
        SavedBackEntry e{};
        e.m = 1 + savedBackPick(rng, 3);
        e.d = kDays[savedBackPick(rng, 5)];
        e.allyears = savedBackPick(rng, 3) != 0;
        e.y = e.m == 2 && e.d == 29 ? (savedBackPick(rng, 2) ? 2024 : 2028) : 2024 + savedBackPick(rng, 5);
        e.nom = kSavedBackTexts[savedBackPick(rng, 4)];
        e.enabled = savedBackPick(rng, 8) != 0;
        out.append(e);
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

// The months of a calendar: one, a quarter, two Januaries and Februaries
// (a common and a leap year), three a page (each month shown twice or
// three times), or a second calendar of the same year.
QList<QPair<int, int>> generatedSavedBackMonths(std::mt19937 &rng)
{
    const int y = 2027 + savedBackPick(rng, 2);
    switch (savedBackPick(rng, 6)) {
    case 4:
        return {{y, 1}, {y, 2}, {y, 3}, {y, 2}, {y, 3}, {y, 4}, {y, 3}, {y, 4}, {y, 5}};
    case 5:
        return {{y, 1}, {y, 2}, {y, 3}, {y, 1}, {y, 2}, {y, 3}};
    case 0:
        return {{y, 1 + savedBackPick(rng, 3)}};
    case 1:
        return {{y, 1}, {y, 2}, {y, 3}};
    case 2:
        return {{y, 1}, {y, 2}, {y + 1, 1}, {y + 1, 2}};
    default:
        return {{y - 1, 12}, {y, 1}, {y, 2}, {y, 1}, {y, 2}, {y, 3}};
    }
}

struct SavedBackTyping
{
    int y, m, d;
    QString text; // empty: the day cleared
    int showing = -1; // the calendar typed on (its place in the document), -1: every one of the month
};

// A calendar pasted into the document after its days were filled: a copy
// of another one, a new object the save has never seen.
const QString kPastedCalendarId = QStringLiteral("pegado");

QString describeSavedBackCase(const TWebCalendar &list, const QList<QPair<int, int>> &months,
                              const QList<SavedBackTyping> &typed, const QStringList &newer = {},
                              int pastedAt = -1)
{
    QString out = QStringLiteral("list: ") + savedBackInOrder(list.LLocs[0]->LDates).join(QStringLiteral(", "));
    out += QStringLiteral("\nmonths:");
    for (const auto &[y, m] : months)
        out += QStringLiteral(" %1-%2").arg(y).arg(m);
    if (pastedAt >= 0)
        out += QStringLiteral("\na copy pasted as calendar %1").arg(pastedAt);
    for (const QString &n : newer)
        out += QStringLiteral("\nadded to the list elsewhere: ") + n;
    for (const SavedBackTyping &t : typed)
        out += QStringLiteral("\ntyped %1-%2-%3 \"%4\"%5")
                   .arg(t.y)
                   .arg(t.m)
                   .arg(t.d)
                   .arg(t.text, t.showing < 0 ? QString() : QStringLiteral(" on calendar %1").arg(t.showing));
    return out;
}

// The text each day of a calendar shows, indexed 1..31.
QVector<QString> savedBackCalendarTexts(const TbaseCalendar &c)
{
    return savedBackShownOf({&c}).days.cbegin()->first();
}

// Where a typing went: every calendar of its month, or one of them alone.
enum class SavedBackTypingKind { everywhere, first, later, pasted };

const char *savedBackKindName(SavedBackTypingKind kind)
{
    switch (kind) {
    case SavedBackTypingKind::everywhere:
        return "on every calendar of the month";
    case SavedBackTypingKind::first:
        return "on the month's first calendar alone";
    case SavedBackTypingKind::later:
        return "on a later calendar of the month alone";
    case SavedBackTypingKind::pasted:
        return "on a pasted calendar alone";
    }
    return "";
}

// What the generated typings did, kind by kind: how many there were and
// how many changed a day's text (a text typed, or a day cleared), and how
// many typed texts the save was checked to read.
struct SavedBackActions
{
    struct Counts
    {
        int texts = 0, textsTookEffect = 0, clears = 0, clearsTookEffect = 0;
    };
    std::map<SavedBackTypingKind, Counts> byKind;
    int textsRead = 0;            // days whose typed text was looked for in the list
    int textsReadOffTheFirst = 0; // of them, typed on a calendar after the month's first

    void count(SavedBackTypingKind kind, bool clear, bool tookEffect)
    {
        Counts &c = byKind[kind];
        (clear ? c.clears : c.texts) += 1;
        (clear ? c.clearsTookEffect : c.textsTookEffect) += tookEffect;
    }
    int typedIn(SavedBackTypingKind kind) const
    {
        const auto it = byKind.find(kind);
        return it == byKind.end() ? 0 : it->second.textsTookEffect;
    }
    int clearedIn(SavedBackTypingKind kind) const
    {
        const auto it = byKind.find(kind);
        return it == byKind.end() ? 0 : it->second.clearsTookEffect;
    }
    std::string report() const
    {
        std::string out;
        for (const auto &[kind, c] : byKind)
            out += std::string("typed ") + savedBackKindName(kind) + ": " + std::to_string(c.texts) + " texts (" +
                   std::to_string(c.textsTookEffect) + " changed a day), " + std::to_string(c.clears) +
                   " clears (" + std::to_string(c.clearsTookEffect) + " changed a day)\n";
        return out + "typed texts looked for in the list: " + std::to_string(textsRead) + ", of them typed after " +
               "the month's first calendar: " + std::to_string(textsReadOffTheFirst);
    }
};

// The day of month an entry fills in a month of a year, 0 when none (a 29
// February falls on the 28th of a common year).
int savedBackLanding(const TCalendarDate &e, int year, int month)
{
    const QDate day = daysToDate(e.d);
    if (!e.enabled || day.month() != month || (!e.allyears && day.year() != year))
        return 0;
    return month == 2 && day.day() == 29 && !QDate::isLeapYear(year) ? 28 : day.day();
}

bool sameSavedBackEntry(const TCalendarDate &a, const TCalendarDate &b)
{
    return a.d == b.d && a.nom == b.nom && a.allyears == b.allyears && a.enabled == b.enabled &&
           a.holiday == b.holiday;
}

// Whether a list saved back with nothing new asks nothing and writes
// nothing: the entries it gives are the list's first location, in order.
void expectSavedBackUnchanged(const QList<const TbaseCalendar *> &calendars, const TWebCalendar &list,
                              const SavedBackShown &shown)
{
    const QList<TCalendarDate *> again = savedBackDates(calendars, &list, list, &shown);
    EXPECT_EQ(savedBackJoined(savedBackInOrder(again)), savedBackJoined(savedBackInOrder(list.LLocs[0]->LDates)));
    EXPECT_TRUE(savedBackUnchanged(list, again));
    qDeleteAll(again);
}

} // namespace

// Generated lists, filled into a calendar's months as the designer fills
// them; a month may show on several calendars (three to a page, a second
// calendar of the year, one pasted since). Saved back with nothing typed:
// the list as it was (so the designer asks nothing) and every month of the
// years around shows what it showed, also when the list gained entries
// elsewhere after the days were filled. With days typed or cleared, on
// every calendar of the month or on one (its first, a later one, the pasted
// one): every text typed on any of them shows on its day, whatever else the
// list holds; each shown day shows what the customer left (where the
// calendars were changed differently, one of the texts typed, or with only
// clears a blank or what another calendar still shows), the entries kept
// keep their order, the others are typed texts, an entry on a day (month
// and day) typed in no year stays, so do the entries the list gained
// elsewhere and the dated entries of years not shown. Right after that
// save, saved again: nothing changes. The one day that may show another
// text: a day cleared whose every-year entry another shown year of the day
// keeps, or that a 29 February falls on once its 28th's own entry is
// cleared. What the typings did is counted kind by kind and printed; a kind
// that seldom changed a day fails the test.
TEST(SavedBackEvents, GeneratedListsKeepWhatTheCustomerLeft)
{
    std::mt19937 rng(20250303);
    static const int kTypedDays[] = {1, 3, 10, 15, 28, 29};
    int saves = 0, perCalendar = 0, elsewhere = 0, shownTwice = 0, leapClears = 0, pasted = 0;
    SavedBackActions actions;
    for (int round = 0; round < 400; ++round) {
        TWebCalendar list;
        addSavedBackEntries(list.addlocation(QStringLiteral("MAIN")), generatedSavedBackEntries(rng));
        const QList<QPair<int, int>> months = generatedSavedBackMonths(rng);
        const QList<TCalendarDate *> &original = list.LLocs[0]->LDates;

        // Nothing typed.
        {
            SCOPED_TRACE(describeSavedBackCase(list, months, {}).toStdString());
            SavedBackDocument doc(list, months);
            const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &list, list);
            EXPECT_EQ(savedBackJoined(savedBackInOrder(saved)), savedBackJoined(savedBackInOrder(original)));
            EXPECT_TRUE(savedBackUnchanged(list, saved));
            const auto after = savedBackInto(list, saved);
            qDeleteAll(saved);
            for (int y = months.first().first - 1; y <= months.first().first + 2; ++y)
                for (int m = 1; m <= 12; ++m)
                    ASSERT_EQ(savedBackJoined(savedBackMonthTexts(*after, y, m)),
                              savedBackJoined(savedBackMonthTexts(list, y, m)))
                        << y << "-" << m;
            expectSavedBackUnchanged(doc.calendars(), list, savedBackShownOf(doc.calendars()));
        }

        // The document filled; what it shows is what the customer has.
        SavedBackDocument doc(list, months);
        const SavedBackShown filled = savedBackShownOf(doc.calendars());
        for (const auto &month : months)
            if (std::count(months.begin(), months.end(), month) > 1) {
                ++shownTwice;
                break;
            }
        // Now and then a calendar copied and pasted somewhere in the
        // document since: what it shows was never saved.
        int pastedAt = -1;
        if (savedBackPick(rng, 3) == 0) {
            const TbaseCalendar &from = *doc.months[savedBackPick(rng, int(doc.months.size()))];
            auto copy = std::make_unique<TbaseCalendar>();
            copy->id = kPastedCalendarId;
            copy->fany = from.fany;
            copy->fmes = from.fmes;
            for (const TEventCal *e : from.LEvents)
                SavedBackDocument::type(*copy, e->dia, e->text);
            pastedAt = savedBackPick(rng, int(doc.months.size()) + 1);
            doc.months.insert(doc.months.begin() + pastedAt, std::move(copy));
            ++pasted;
        }

        // The list the days were filled with.
        TWebCalendar before;
        before.assign(list);
        // Meanwhile the list may gain entries elsewhere (another project's
        // save-back, the event lists): a text the document never showed.
        QStringList newer;
        QList<const TCalendarDate *> newerEntries;
        if (savedBackPick(rng, 3) == 0) {
            ++elsewhere;
            const auto [y, m] = months[savedBackPick(rng, int(months.size()))];
            const int d = std::min(kTypedDays[savedBackPick(rng, 6)], QDate(y, m, 1).daysInMonth());
            TCalendarDate *e = list.LLocs[0]->adddate(QStringLiteral("De otro proyecto"), EncodeDate(y, m, d));
            e->allyears = savedBackPick(rng, 2) == 0;
            newerEntries << e;
            newer << savedBackInOrder({e});
        }
        {
            SCOPED_TRACE(describeSavedBackCase(list, months, {}, newer, pastedAt).toStdString());
            expectSavedBackUnchanged(doc.calendars(), list, filled);
        }

        // Days typed on, or cleared, on every calendar that shows them or on
        // one (the month's first, a later one, a pasted one); now and then 28
        // February cleared beside a 29 February.
        QList<SavedBackTyping> typed;
        // What each calendar showed before the typing, by its place.
        QList<QVector<QString>> untyped;
        for (const auto &c : doc.months)
            untyped << savedBackCalendarTexts(*c);
        const auto firstOfMonth = [&doc](int y, int m) {
            for (size_t i = 0; i < doc.months.size(); ++i)
                if (doc.months[i]->fany == y && doc.months[i]->fmes == m)
                    return int(i);
            return -1;
        };
        const int typings = 1 + savedBackPick(rng, 3);
        for (int i = 0; i < typings; ++i) {
            const bool one = savedBackPick(rng, 2) == 0;
            // A calendar pasted is typed on as often as the others together.
            const int at = one && pastedAt >= 0 && savedBackPick(rng, 2) == 0
                               ? pastedAt
                               : savedBackPick(rng, int(doc.months.size()));
            const int y = doc.months[at]->fany, m = doc.months[at]->fmes;
            int d = kTypedDays[savedBackPick(rng, 6)];
            d = std::min(d, QDate(y, m, 1).daysInMonth());
            const int t = savedBackPick(rng, 7);
            QString text = t < 4 ? QString::fromUtf8(kSavedBackTexts[t]) : t == 4 ? QStringLiteral("Nueva") : QString();
            if (text.isEmpty()) {
                // A day cleared is mostly one that shows a text.
                QList<int> shown;
                const QVector<QString> now = savedBackCalendarTexts(*doc.months[at]);
                for (int day = 1; day <= 31; ++day)
                    if (!now[day].isEmpty())
                        shown << day;
                if (!shown.isEmpty() && savedBackPick(rng, 4) != 0)
                    d = shown[savedBackPick(rng, int(shown.size()))];
            }
            if (m == 2 && savedBackPick(rng, 3) == 0) {
                d = 28;
                text.clear();
                ++leapClears;
            }
            perCalendar += one;
            const SavedBackTyping typing{y, m, d, text, one ? at : -1};
            typed.append(typing);
            const SavedBackTypingKind kind = !one                        ? SavedBackTypingKind::everywhere
                                             : at == pastedAt             ? SavedBackTypingKind::pasted
                                             : at == firstOfMonth(y, m) ? SavedBackTypingKind::first
                                                                          : SavedBackTypingKind::later;
            bool tookEffect = false;
            for (size_t c = 0; c < doc.months.size(); ++c) {
                TbaseCalendar &cal = *doc.months[c];
                if (cal.fany != y || cal.fmes != m || (one && int(c) != at))
                    continue;
                tookEffect |= savedBackCalendarTexts(cal)[d] != text;
                SavedBackDocument::type(cal, d, text);
            }
            actions.count(kind, text.isEmpty(), tookEffect);
        }
        SCOPED_TRACE(describeSavedBackCase(list, months, typed, newer, pastedAt).toStdString());
        // The days the customer changed on a calendar, with the text left:
        // any change of a calendar the save has seen; on a pasted one only
        // a text no calendar of the month showed there (a blank or a text
        // shown elsewhere may be what it was copied with).
        const auto editedOn = [&](int y, int m, int d) {
            QStringList out;
            for (size_t i = 0; i < doc.months.size(); ++i) {
                const TbaseCalendar &c = *doc.months[i];
                if (c.fany != y || c.fmes != m)
                    continue;
                const QString now = savedBackCalendarTexts(c)[d];
                if (now == untyped[i][d])
                    continue;
                if (c.id == kPastedCalendarId) {
                    bool seen = now.isEmpty();
                    for (size_t j = 0; j < doc.months.size(); ++j)
                        if (doc.months[j]->fany == y && doc.months[j]->fmes == m && untyped[j][d] == now)
                            seen = true;
                    if (seen)
                        continue;
                }
                out << now;
            }
            out.removeDuplicates();
            return out;
        };
        const auto typedOn = [&typed](int y, int m, int d) {
            return std::any_of(typed.begin(), typed.end(),
                               [&](const SavedBackTyping &t) { return t.y == y && t.m == m && t.d == d; });
        };
        const auto isShown = [&months](int y, int m) {
            return std::find(months.begin(), months.end(), QPair<int, int>(y, m)) != months.end();
        };

        // Whether no calendar the save had seen showed an entry's text on
        // the day it fills.
        const auto neverShown = [&](const TCalendarDate &e) {
            for (size_t i = 0; i < doc.months.size(); ++i) {
                const TbaseCalendar &c = *doc.months[i];
                const int d = savedBackLanding(e, c.fany, c.fmes);
                if (c.id != kPastedCalendarId && d && untyped[i][d] == e.nom)
                    return false;
            }
            return true;
        };
        // Into the list itself, and into a new list (its own deleted).
        TWebCalendar fresh;
        fresh.addlocation(QStringLiteral("MAIN"));
        for (const TWebCalendar *target : {static_cast<const TWebCalendar *>(&list), static_cast<const TWebCalendar *>(&fresh)}) {
            SCOPED_TRACE(target == &list ? "into the list itself" : "into a new list");
            ++saves;
            const QList<TCalendarDate *> saved = savedBackDates(doc.calendars(), &list, *target, &filled);
            const auto after = savedBackInto(*target, saved);

            // The entries kept, in their order; the others typed texts.
            qsizetype next = 0;
            QList<const TCalendarDate *> keptEntries;
            for (const TCalendarDate *e : saved) {
                qsizetype j = next;
                while (j < original.size() && !sameSavedBackEntry(*e, *original[j]))
                    ++j;
                if (j < original.size()) {
                    next = j + 1;
                    keptEntries << e;
                    continue;
                }
                const QDate day = daysToDate(e->d);
                EXPECT_TRUE(e->enabled && !e->nom.isEmpty() &&
                            std::any_of(typed.begin(), typed.end(), [&](const SavedBackTyping &t) {
                                return QDate(t.y, t.m, t.d) == day && t.text == e->nom;
                            }))
                    << "not a typed text: " << savedBackJoined(savedBackInOrder({const_cast<TCalendarDate *>(e)}));
            }
            // In the list itself, an entry that no day the save had seen
            // ever showed (under a later entry of its day, off, or gained
            // elsewhere) stays as it was, whatever was typed on its day.
            if (target == &list)
                for (const TCalendarDate *e : list.LLocs[0]->LDates) {
                    if (!neverShown(*e))
                        continue;
                    const auto count = [e](const QList<TCalendarDate *> &L) {
                        return std::count_if(L.begin(), L.end(),
                                             [e](const TCalendarDate *x) { return sameSavedBackEntry(*x, *e); });
                    };
                    EXPECT_EQ(count(saved), count(list.LLocs[0]->LDates))
                        << "never shown, yet lost: " << savedBackJoined(savedBackInOrder({const_cast<TCalendarDate *>(e)}));
                }
            // In the list itself, an entry on a month and day typed in no
            // year stays (a 29 February also shows on the 28th), and so do
            // the entries gained elsewhere.
            for (const TCalendarDate *e : original) {
                const QDate day = daysToDate(e->d);
                const bool touched = std::any_of(typed.begin(), typed.end(), [&](const SavedBackTyping &t) {
                    return t.m == day.month() &&
                           (t.d == day.day() || (day.month() == 2 && day.day() == 29 && t.d == 28));
                });
                if ((touched && !newerEntries.contains(e)) || target != &list)
                    continue;
                const auto count = [e](const QList<TCalendarDate *> &L) {
                    return std::count_if(L.begin(), L.end(),
                                         [e](const TCalendarDate *x) { return sameSavedBackEntry(*x, *e); });
                };
                EXPECT_EQ(count(saved), count(original))
                    << "lost: " << savedBackJoined(savedBackInOrder({const_cast<TCalendarDate *>(e)}));
            }
            // A dated entry of a year no calendar shows still shows there.
            if (target == &list)
                for (const TCalendarDate *e : original) {
                    const QDate day = daysToDate(e->d);
                    if (e->allyears || !e->enabled || isShown(day.year(), day.month()))
                        continue;
                    if (savedBackMonthTexts(list, day.year(), day.month())[day.day() - 1] != e->nom)
                        continue;
                    EXPECT_EQ(savedBackMonthTexts(*after, day.year(), day.month())[day.day() - 1].toStdString(),
                              e->nom.toStdString())
                        << "hidden: " << savedBackJoined(savedBackInOrder({const_cast<TCalendarDate *>(e)}));
                }
            // Every text typed on any calendar of a month is in the list:
            // the month shows it on its day, whatever else the list holds,
            // also where another calendar of the month was cleared there.
            // (Two different texts typed on one day of a month: the check
            // below takes one of them.)
            for (size_t i = 0; i < doc.months.size(); ++i) {
                const TbaseCalendar &c = *doc.months[i];
                if (firstOfMonth(c.fany, c.fmes) != int(i))
                    continue;
                const QStringList shows = savedBackMonthTexts(*after, c.fany, c.fmes);
                for (int d = 1; d <= shows.size(); ++d) {
                    QStringList texts = editedOn(c.fany, c.fmes, d);
                    texts.removeAll(QString());
                    if (texts.size() != 1)
                        continue;
                    ++actions.textsRead;
                    for (size_t j = i + 1; j < doc.months.size(); ++j)
                        if (doc.months[j]->fany == c.fany && doc.months[j]->fmes == c.fmes &&
                            savedBackCalendarTexts(*doc.months[j])[d] == texts.first() &&
                            savedBackCalendarTexts(c)[d] != texts.first()) {
                            ++actions.textsReadOffTheFirst;
                            break;
                        }
                    EXPECT_EQ(shows[d - 1].toStdString(), texts.first().toStdString())
                        << "typed " << c.fany << "-" << c.fmes << "-" << d << ": not in the list";
                }
            }
            // Each shown day shows what the customer left.
            for (const auto &c : doc.months) {
                const QStringList shows = savedBackMonthTexts(*after, c->fany, c->fmes);
                for (int d = 1; d <= shows.size(); ++d) {
                    const TEventCal *ev = c->findevent(d);
                    const QString want = ev ? ev->text : QString();
                    const QString got = shows[d - 1];
                    // What the customer changed the day to, on any calendar
                    // of the month: a text typed; else, where a calendar was
                    // cleared, a blank or what another calendar still shows.
                    // A pasted calendar's other texts may be copies: the
                    // others tell the day.
                    const QStringList edited = editedOn(c->fany, c->fmes, d);
                    QStringList texts = edited;
                    texts.removeAll(QString());
                    if (!texts.isEmpty()) {
                        if (texts.contains(got))
                            continue;
                    } else if (!edited.isEmpty()) {
                        bool shown = got.isEmpty();
                        for (const auto &o : doc.months)
                            if (o->fany == c->fany && o->fmes == c->fmes && savedBackCalendarTexts(*o)[d] == got)
                                shown = true;
                        if (shown)
                            continue;
                    } else if (got == want || c->id == kPastedCalendarId) {
                        continue;
                    }
                    // A day whose entry the list gained elsewhere shows it
                    // in the list itself unless the customer typed a text
                    // there.
                    const bool textTyped =
                        std::any_of(edited.begin(), edited.end(), [](const QString &t) { return !t.isEmpty(); });
                    if (target == &list && !textTyped &&
                        got == QStringLiteral("De otro proyecto") &&
                        savedBackMonthTexts(before, c->fany, c->fmes)[d - 1] !=
                            savedBackMonthTexts(list, c->fany, c->fmes)[d - 1])
                        continue;
                    // The exceptions: a cleared day under a kept every-year
                    // entry that another shown year of the day keeps, or a
                    // 29 February on a common year's 28th.
                    const bool leftBlank = edited.isEmpty() ? want.isEmpty() : edited.contains(QString());
                    bool excused = false;
                    // A day only cleared shows an entry of its own that it
                    // never showed, which stays.
                    if (target == &list && leftBlank)
                        for (const TCalendarDate *e : list.LLocs[0]->LDates)
                            if (e->nom == got && savedBackLanding(*e, c->fany, c->fmes) == d && neverShown(*e))
                                excused = true;
                    if (leftBlank && typedOn(c->fany, c->fmes, d)) {
                        for (const TCalendarDate *e : keptEntries) {
                            const QDate day = daysToDate(e->d);
                            if (!e->allyears || e->nom != got || day.month() != c->fmes)
                                continue;
                            if (day.month() == 2 && day.day() == 29 && d == 28)
                                excused = true;
                            for (const auto &o : doc.months)
                                if (o->fmes == c->fmes && o->fany != c->fany && o->findevent(d) &&
                                    o->findevent(d)->text == got && day.day() == d)
                                    excused = true;
                        }
                    }
                    EXPECT_TRUE(excused) << c->fany << "-" << c->fmes << "-" << d << " shows \"" << got.toStdString()
                                         << "\", this calendar shows \"" << want.toStdString()
                                         << "\", changed on the month's calendars to \""
                                         << edited.join(QStringLiteral("\", \"")).toStdString() << "\"";
                }
            }
            // Right after the save, saved again: nothing is asked, nothing
            // written; the list that filled the days is the one saved.
            if (target == &list) {
                SCOPED_TRACE("saved again");
                expectSavedBackUnchanged(doc.calendars(), *after, savedBackShownOf(doc.calendars()));
            }
            qDeleteAll(saved);
        }
        if (HasFailure())
            return;
    }
    // The generators reach what they are for: each kind of typing changed
    // days often, and texts typed off a month's first calendar were read.
    EXPECT_GT(perCalendar, 100);
    EXPECT_GT(elsewhere, 100);
    EXPECT_GT(shownTwice, 150);
    EXPECT_GT(leapClears, 50);
    EXPECT_GT(pasted, 100);
    std::printf("saves %d, typed on one calendar %d, lists changed elsewhere %d, months shown twice %d, "
                "28 February cleared %d, calendars pasted %d\n",
                saves, perCalendar, elsewhere, shownTwice, leapClears, pasted);
    std::printf("%s\n", actions.report().c_str());
    for (const SavedBackTypingKind kind : {SavedBackTypingKind::everywhere, SavedBackTypingKind::first,
                                           SavedBackTypingKind::later, SavedBackTypingKind::pasted}) {
        SCOPED_TRACE(savedBackKindName(kind));
        EXPECT_GT(actions.typedIn(kind), 40);
        if (kind != SavedBackTypingKind::pasted) {
            EXPECT_GT(actions.clearedIn(kind), 4);
        }
    }
    EXPECT_GT(actions.textsRead, 300);
    EXPECT_GT(actions.textsReadOffTheFirst, 60);
}
