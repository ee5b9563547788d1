// The calendar options step's rules: the default start year, the months of
// a page's calendar objects, the end that the page count gives and the ends
// refused, the year text, the chain of linked calendars (also a cycle), the
// personal dates of a start year and the preview's scale.
#include "calendaroptions.h"

#include "datetime.h"
#include "uwebcalendar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dates sit on both sides of the turn: 31 August 2025 still gives 2025, 1 September already
// gives 2026.
TEST(CalendarOptions, DefaultYearTurnsInSeptember)
{
    EXPECT_EQ(defaultCalendarYear(QDate(2025, 8, 31)), 2025);
    EXPECT_EQ(defaultCalendarYear(QDate(2025, 9, 1)), 2026);
    EXPECT_EQ(defaultCalendarYear(QDate(2025, 12, 31)), 2026);
    EXPECT_EQ(defaultCalendarYear(QDate(2025, 1, 1)), 2025);
    // The index counts from 0. Both neighbours of the range, 8 and -1, give an empty code instead
    // of failing.
    EXPECT_EQ(calendarLanguageCode(0), "ES");
    EXPECT_EQ(calendarLanguageCode(3), "EN");
    EXPECT_EQ(calendarLanguageCode(7), "DE");
    EXPECT_EQ(calendarLanguageCode(8), "");
    EXPECT_EQ(calendarLanguageCode(-1), "");
}

// Three objects are a case of their own: the start month goes in the middle, so January 2025
// begins with December 2024. The other counts begin at the start month itself, and no objects give
// an empty list.
TEST(CalendarOptions, MonthsOfAPagesCalendarObjects)
{
    const struct
    {
        int objects;
        CalendarMonth start;
        QList<CalendarMonth> months;
    } cases[] = {
        {3, {2025, 1}, {{2024, 12}, {2025, 1}, {2025, 2}}},
        {3, {2025, 12}, {{2025, 11}, {2025, 12}, {2026, 1}}},
        {1, {2025, 7}, {{2025, 7}}},
        {2, {2025, 12}, {{2025, 12}, {2026, 1}}},
        {12,
         {2025, 4},
         {{2025, 4}, {2025, 5}, {2025, 6}, {2025, 7}, {2025, 8}, {2025, 9}, {2025, 10}, {2025, 11}, {2025, 12},
          {2026, 1}, {2026, 2}, {2026, 3}}},
        {0, {2025, 4}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageCalendarMonths(c.objects, c.start), c.months) << c.objects << " from " << c.start.second;
}

TEST(CalendarOptions, EndFromThePageCountAndTheEndsRefused)
{
    // The start month is itself a page, so 13 pages reach only 12 months on, from January 2025 to
    // January 2026.
    EXPECT_EQ(calendarEndFromPages({2025, 1}, 13), CalendarMonth(2026, 1));
    EXPECT_EQ(calendarEndFromPages({2025, 2}, 12), CalendarMonth(2026, 1));
    EXPECT_EQ(calendarEndFromPages({2025, 1}, 12), CalendarMonth(2025, 12));
    // The inverse of the first check above: both ends count, which makes 13 and not 12.
    EXPECT_EQ(calendarPagesBetween({2025, 1}, {2026, 1}), 13);
    EXPECT_EQ(calendarYearText(2025, 2026), "2025 - 2026");
    EXPECT_EQ(calendarYearText(2025, 2025), "2025");

    // A product whose page count may vary: the start value within range.
    EXPECT_EQ(calendarInitialPages(14, 12, 24), 14);
    // A start value outside the range falls to the minimum on either side; 30 becomes 12, not the
    // nearer limit 24.
    EXPECT_EQ(calendarInitialPages(0, 12, 24), 12);
    EXPECT_EQ(calendarInitialPages(30, 12, 24), 12);
    // An empty text means accepted. These two ends give 12 and 24 pages, so both limits belong to
    // the range.
    EXPECT_EQ(calendarEndRefusal({2025, 1}, {2025, 12}, 12, 24), "");
    EXPECT_EQ(calendarEndRefusal({2025, 1}, {2026, 12}, 12, 24), "");
    EXPECT_EQ(calendarEndRefusal({2025, 1}, {2026, 1}, 12, 12), QString::fromUtf8("La fecha final debe dar entre 12 y 12 páginas"));
    // January 2025 to January 2027 is 25 pages, one too many.
    EXPECT_EQ(calendarEndRefusal({2025, 1}, {2027, 1}, 12, 24), QString::fromUtf8("La fecha final debe dar entre 12 y 24 páginas"));
    // An end before the start has its own message, although its 0 pages would also miss the range
    // of 1 to 24.
    EXPECT_EQ(calendarEndRefusal({2025, 5}, {2025, 4}, 1, 24), "El fecha final no puede ser menor a la inicial");
}

struct LinkedCalendars
{
    // Owns the calendars; all only points at them, in the order they were added. The vector may
    // grow without moving a calendar, so pointers given out by add stay valid.
    std::vector<std::unique_ptr<TWebCalendar>> owned;
    QList<TWebCalendar *> all;
    TWebCalendar *add(const QString &name, const QString &linkedto = QString())
    {
        owned.push_back(std::make_unique<TWebCalendar>());
        TWebCalendar *c = owned.back().get();
        c->name = name;
        // The id equals the name, so a test can write a link as the other calendar's name, even
        // before that one is added.
        c->id = name;
        c->linked = !linkedto.isEmpty();
        c->linkedto = linkedto;
        all << c;
        return c;
    }
};

QStringList calendarNames(const QList<TWebCalendar *> &L)
{
    QStringList names;
    for (const TWebCalendar *c : L)
        names << c->name;
    return names;
}

TEST(CalendarOptions, LinkedChainsEndAtACalendarAlreadyCollected)
{
    LinkedCalendars cals;
    TWebCalendar *madrid = cals.add("madrid", "spain");
    cals.add("spain", "europe");
    cals.add("europe");
    // Two calendars naming each other, and below one naming itself: a walk that did not stop at
    // collected calendars would not end.
    TWebCalendar *a = cals.add("a", "b");
    cals.add("b", "a");
    TWebCalendar *self = cals.add("self", "self");
    TWebCalendar *lost = cals.add("lost", "nowhere");
    EXPECT_EQ(calendarNames(withLinkedCalendars({madrid}, cals.all)), (QStringList{"madrid", "spain", "europe"}));
    EXPECT_EQ(calendarNames(withLinkedCalendars({a}, cals.all)), (QStringList{"a", "b"}));
    EXPECT_EQ(calendarNames(withLinkedCalendars({self}, cals.all)), (QStringList{"self"}));
    // A link to an id that no calendar has adds nothing and does not keep the next calendar's
    // chain from being followed.
    EXPECT_EQ(calendarNames(withLinkedCalendars({lost, madrid}, cals.all)),
              (QStringList{"lost", "madrid", "spain", "europe"}));
}

TEST(CalendarOptions, PersonalDatesOfTheStartYear)
{
    LinkedCalendars cals;
    TWebCalendar *mine = cals.add("mine", "shared");
    TWebCalendar *shared = cals.add("shared");
    TWebCalendarLocation *loc = mine->addlocation("MAIN");
    // Reyes keeps allyears as adddate leaves it and therefore shows in 2025 despite its 2020 date;
    // the two dates below are limited to their own year.
    loc->adddate("Reyes", EncodeDate(2020, 1, 6));
    loc->adddate("Boda", EncodeDate(2025, 7, 20))->allyears = false;
    loc->adddate("Viaje", EncodeDate(2026, 3, 1))->allyears = false;
    shared->addlocation("MAIN")->adddate("Abuela", EncodeDate(2019, 3, 14));
    QStringList names;
    for (const TCalendarDate *d : personalDatesForYear(mine, cals.all, 2025))
        names << d->nom;
    // Ordered by day within the year, whatever year was stored: 6 January, 14 March, 20 July.
    // Viaje belongs to 2026 alone and is left out.
    EXPECT_EQ(names, (QStringList{"Reyes", "Abuela", "Boda"}));
    EXPECT_TRUE(personalDatesForYear(nullptr, cals.all, 2025).isEmpty());
}

TEST(CalendarOptions, PreviewScaleFallsBackTo16)
{
    // Margins of 100 and 50 pixels come off first. The width then allows 85.5 dpi and the height
    // 96.8; the smaller one wins so that the page fits both ways.
    EXPECT_NEAR(calendarPreviewDpi(1100, 850, 297, 210, 0), std::min(1000 * 2.54 / 29.7, 800 * 2.54 / 21.0), 1e-9);
    // The last argument widens the page: 290 + 7 is the 297 of the case above.
    EXPECT_NEAR(calendarPreviewDpi(1100, 850, 290, 210, 7), 1000 * 2.54 / 29.7, 1e-9);
    // With 90 pixels the margin leaves less than nothing, which gives 16 instead of a negative
    // scale.
    EXPECT_EQ(calendarPreviewDpi(90, 850, 297, 210, 0), 16);
    EXPECT_EQ(calendarPreviewDpi(1100, 40, 297, 210, 0), 16);
    EXPECT_NEAR(calendarPreviewDpi(90, 40000, 297, 210, 0), 16, 1e-9);
}

} // namespace
