// The month arithmetic the calendar grid is laid out by.
#include "udtpcalendar.h"

#include <gtest/gtest.h>

namespace {

TEST(MonthDates, FirstWeekdayAndLength)
{
    const struct
    {
        int year, month, weekday, days;
    } table[] = {
        {2021, 2, 0, 28},  // starts on a Monday
        {2021, 8, 6, 31},  // starts on a Sunday
        {2021, 3, 0, 31},
        {2024, 2, 3, 29},  // leap year
        {1900, 2, 3, 28},  // century, not leap
        {2000, 2, 1, 29},  // 400-year leap
        {2023, 4, 5, 30},
        {1850, 3, 4, 31},
        {2021, 0, 0, 0},   // months no calendar has
        {2021, 13, 0, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(QString("%1-%2").arg(row.year).arg(row.month).toStdString());
        EXPECT_EQ(MonthFirstWeekday(row.year, row.month), row.weekday);
        EXPECT_EQ(MonthDays(row.year, row.month), row.days);
    }
}

} // namespace
