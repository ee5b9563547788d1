// The document model's holiday filler reads the catalogue's own calendar
// records through its adapter; checked here, where the catalogue is linked, to
// keep the two in step. (The model's tests link the model alone: their social
// album tests bring a job type of their own.)
#include "holidayfill.h"
#include "uwebcalendar.h"

#include <gtest/gtest.h>

TEST(HolidaysFromCatalogue, WebCalendarsFillAMonth)
{
    TWebCalendar saints;
    saints.ispublic = true;
    saints.santoral = true;
    saints.tagbool = true;
    saints.addlocation("ES")->adddate("San Juan", EncodeDate(2000, 6, 24));

    TWebCalendar holidays;
    holidays.ispublic = true;
    holidays.tagbool = true;
    holidays.esp.segundapascua.active = true;
    holidays.esp.segundapascua.text = "Lunes de Pentecostes";
    TCalendarDate *local = holidays.addlocation("BCN")->adddate("Sant Joan", EncodeDate(2000, 6, 24));
    local->holiday = true;

    TWebCalendar notChosen;
    notChosen.addlocation("X")->adddate("Nada", EncodeDate(2000, 6, 1));

    TbaseCalendar june;
    june.fany = 2038; // Easter Sunday 25 April: Whit Monday 14 June
    june.fmes = 6;
    FillCalendarHolidays(june, holidayCalendarsOf(QList<TWebCalendar *>{&saints, &holidays, &notChosen}), true);

    ASSERT_EQ(june.Numevents(), 2);
    const TEventCal *stJohn = june.findevent(24);
    ASSERT_NE(stJohn, nullptr);
    EXPECT_EQ(stJohn->santo, "San Juan");
    EXPECT_EQ(stJohn->festivo, "Sant Joan");
    EXPECT_TRUE(stJohn->holiday);
    const TEventCal *whit = june.findevent(14);
    ASSERT_NE(whit, nullptr);
    EXPECT_EQ(whit->festivo, "Lunes de Pentecostes");
    EXPECT_TRUE(whit->holiday);
}
