// New and full moons for the calendar's moon marks.
#include "umoonutils.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The lunation GetMoonPhases picked, recovered from its new moon.
int lunationOf(TDateTime newMoon)
{
    for (int k = -2000; k <= 6000; ++k)
        if (CalcMoonPhase(k / 1236.85, k) == newMoon)
            return k;
    return INT_MIN;
}

// Phases are linear day counts, so the calendar day is the floor even
// before 1900.
TDateTime dayOf(TDateTime phase) { return std::floor(phase); }

TEST(MoonPhases, DocumentedDates)
{
    const struct
    {
        TDateTime date;
        int k;
        TDateTime newMoonDay;
        TDateTime fullMoonDay;
    } table[] = {
        // Before 1900: negative k, floor not truncation.
        {EncodeDate(1850, 3, 1), -616, EncodeDate(1850, 3, 13), EncodeDate(1850, 3, 27)},
        // Day 366 of a leap year already counts towards the next lunation.
        {EncodeDate(2024, 12, 31), 1546, EncodeDate(2024, 12, 30), EncodeDate(2025, 1, 13)},
        {EncodeDate(2000, 1, 20), 1238, EncodeDate(2000, 2, 5), EncodeDate(2000, 2, 19)},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(daysToDate(row.date).toString(Qt::ISODate).toStdString());
        TDateTime full = 0, fresh = 0;
        GetMoonPhases(row.date, full, fresh);
        EXPECT_EQ(lunationOf(fresh), row.k);
        EXPECT_EQ(fresh, CalcMoonPhase(row.k / 1236.85, row.k));
        EXPECT_EQ(full, CalcMoonPhase((row.k + 0.5) / 1236.85, row.k + 0.5));
        EXPECT_EQ(dayOf(fresh), row.newMoonDay);
        EXPECT_EQ(dayOf(full), row.fullMoonDay);
    }
}

TEST(MoonPhases, FirstTenDaysOf2000ShareOneLunation)
{
    const TDateTime newMoon = EncodeDate(2000, 1, 6) + EncodeTime(18, 14, 0, 0);
    const TDateTime fullMoon = EncodeDate(2000, 1, 21) + EncodeTime(4, 42, 0, 0);
    constexpr double fewMinutes = 5.0 / (24 * 60);
    for (int day = 1; day <= 10; ++day) {
        SCOPED_TRACE(day);
        // A time of day makes the day of the year fractional; still k 1237.
        for (const TDateTime time : {0.0, 0.75}) {
            TDateTime full = 0, fresh = 0;
            GetMoonPhases(EncodeDate(2000, 1, day) + time, full, fresh);
            EXPECT_EQ(lunationOf(fresh), 1237);
            EXPECT_NEAR(fresh, newMoon, fewMinutes);
            EXPECT_NEAR(full, fullMoon, fewMinutes);
        }
    }
}

TEST(MoonPhases, FullMoonFollowsNewMoonOnEveryDay)
{
    const TDateTime first = EncodeDate(1800, 1, 1);
    const TDateTime last = EncodeDate(2300, 12, 31);
    double shortest = 100, longest = 0, earliest = 0, latest = 0;
    for (TDateTime d = first; d <= last; d += 1) {
        TDateTime full = 0, fresh = 0;
        GetMoonPhases(d, full, fresh);
        const double gap = full - fresh;
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
        earliest = std::min(earliest, fresh - d);
        latest = std::max(latest, fresh - d);
    }
    // About 13.9 to 15.6 days; the longest half-lunations reach 15.61.
    EXPECT_GE(shortest, 13.85);
    EXPECT_LE(longest, 15.65);
    // The lunation stays near the date: about 14 days before to 18 after.
    EXPECT_GE(earliest, -15.0);
    EXPECT_LE(latest, 19.5);
}

// Phases as almanacs publish them (universal time): the method comes within
// minutes of them.
TEST(MoonPhases, WithinMinutesOfPublishedPhases)
{
    const struct
    {
        QDateTime at;
        bool full;
    } table[] = {
        {QDateTime(QDate(2000, 1, 6), QTime(18, 14), Qt::UTC), false},
        {QDateTime(QDate(2023, 8, 1), QTime(18, 31), Qt::UTC), true},
        {QDateTime(QDate(2023, 8, 16), QTime(9, 38), Qt::UTC), false},
        {QDateTime(QDate(2023, 8, 31), QTime(1, 35), Qt::UTC), true},
        {QDateTime(QDate(2024, 4, 8), QTime(18, 21), Qt::UTC), false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.at.toString(Qt::ISODate).toStdString());
        const TDateTime t = EncodeDate(row.at.date().year(), row.at.date().month(), row.at.date().day()) +
                            EncodeTime(row.at.time().hour(), row.at.time().minute(), 0, 0);
        double nearest = 1e9;
        for (int k = -100; k <= 3000; ++k) {
            const double kk = row.full ? k + 0.5 : k;
            const double d = CalcMoonPhase(kk / 1236.85, kk) - t;
            if (std::fabs(d) < std::fabs(nearest))
                nearest = d;
        }
        EXPECT_LT(std::fabs(nearest) * 24 * 60, 5.0) << nearest * 24 * 60 << " minutes";
    }
}

TEST(MoonPhases, NormalizeAngleAndYear)
{
    const struct
    {
        double in, out;
    } angles[] = {{0, 0}, {359.5, 359.5}, {360, 0}, {725, 5}, {-10, 350}, {-360, 0}, {-725, 355}};
    for (const auto &a : angles)
        EXPECT_DOUBLE_EQ(NormalizeAngle(a.in), a.out) << a.in;

    EXPECT_EQ(YearOfDate(EncodeDate(1850, 3, 1)), 1850);
    EXPECT_EQ(YearOfDate(EncodeDate(2024, 12, 31) + 0.99), 2024);
    EXPECT_EQ(YearOfDate(EncodeDate(2025, 1, 1)), 2025);
}

} // namespace
