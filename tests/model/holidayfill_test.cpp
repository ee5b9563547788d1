// Filling a calendar month from holiday calendars.
#include "holidayfill.h"
#include "modeltest.h"

namespace {

// The order is fixed by the callers: the enum Thursday, Friday, Monday, Whit in the first test and
// the plain index 2 for Easter Monday in the second.
HolidayFeast HolidayCalendar::*const kFeastFields[] = {
    &HolidayCalendar::juevessanto, &HolidayCalendar::viernessanto, &HolidayCalendar::lunespascua,
    &HolidayCalendar::segundapascua};

HolidayCalendar feastCalendar(int feast, const QString &text)
{
    HolidayCalendar c;
    // A public calendar's feast text lands in festivo, and tagbool marks the calendar as chosen,
    // which counts when the last argument of the fill is true.
    c.ispublic = true;
    c.tagbool = true;
    c.*kFeastFields[feast] = HolidayFeast{true, text};
    return c;
}

// By default an entry applies only in the year of its own date and does not mark the day as a
// holiday.
HolidayDate entry(int y, int m, int d, const QString &nom, bool allyears = false, bool holiday = false)
{
    HolidayDate e;
    e.d = EncodeDate(y, m, d);
    e.nom = nom;
    e.allyears = allyears;
    e.holiday = holiday;
    return e;
}

void setMonth(TbaseCalendar &cal, int year, int month)
{
    // Only the two fields change here. Events of an earlier month stay in cal until the next fill
    // removes them.
    cal.fany = year;
    cal.fmes = month;
}

} // namespace

TEST(HolidayFill, MovableFeastsAcrossCenturies)
{
    enum { Thursday, Friday, Monday, Whit };
    // The days follow from Easter Sunday: three days before it, two before, one after and fifty
    // after. With Easter on 1 April 2018 that gives 29 March, 30 March, 2 April and 21 May. The
    // rows for 1818 and 2285 have the earliest possible Easter, 22 March, and those for 1943 and
    // 2038 the latest, 25 April.
    const struct
    {
        int year, feast, month, day;
    } cases[] = {
        {1818, Thursday, 3, 19}, {1818, Friday, 3, 20}, {1818, Monday, 3, 23}, {1818, Whit, 5, 11},
        {1943, Thursday, 4, 22}, {1943, Whit, 6, 14},   {2000, Whit, 6, 12},   {2015, Monday, 4, 6},
        {2018, Thursday, 3, 29}, {2018, Friday, 3, 30}, {2018, Monday, 4, 2},  {2018, Whit, 5, 21},
        {2038, Whit, 6, 14},     {2100, Friday, 3, 26}, {2100, Whit, 5, 17},   {2285, Monday, 3, 23},
    };
    for (const auto &k : cases) {
        const QList<HolidayCalendar> calendars{feastCalendar(k.feast, "Fiesta")};
        TbaseCalendar cal;
        setMonth(cal, k.year, k.month);
        FillCalendarHolidays(cal, calendars, true);
        // An assertion that ends the test, because the lines below follow the pointer from
        // getevent(0).
        ASSERT_EQ(cal.Numevents(), 1) << k.year << " feast " << k.feast;
        const TEventCal *ev = cal.getevent(0);
        EXPECT_EQ(ev->dia, k.day) << k.year << " feast " << k.feast;
        EXPECT_EQ(ev->festivo, "Fiesta");
        EXPECT_TRUE(ev->holiday);
        EXPECT_TRUE(ev->text.isEmpty());
        EXPECT_TRUE(ev->santo.isEmpty());

        // The neighbouring months get nothing from it.
        for (int other : {k.month - 1, k.month + 1}) {
            // The same cal is filled again, so a count of zero also shows that the feast found
            // just before was removed. The rows lie in months 3 to 6, so neither neighbour falls
            // outside the year.
            setMonth(cal, k.year, other);
            FillCalendarHolidays(cal, calendars, true);
            EXPECT_EQ(cal.Numevents(), 0) << k.year << " month " << other;
        }
    }
}

TEST(HolidayFill, InactiveFeastsAndFeastsOnExistingDays)
{
    HolidayCalendar notes; // the user's own calendar: fills the day's text
    notes.tagbool = true;
    notes.LLocs = {{entry(2015, 4, 6, "Excursion")}};
    HolidayCalendar feasts = feastCalendar(2, "Lunes de Pascua");
    // Were this feast active, it would add a second event on 2 April 2015, and the count below
    // would be 2.
    feasts.juevessanto = HolidayFeast{false, "off"};

    TbaseCalendar cal;
    setMonth(cal, 2015, 4);
    FillCalendarHolidays(cal, {notes, feasts}, true);
    // Easter 2015 is 5 April, so the feast falls on the 6th, the same day as the excursion. Both
    // calendars must write into one event, each into its own text field.
    ASSERT_EQ(cal.Numevents(), 1);
    const TEventCal *ev = cal.findevent(6);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->text, "Excursion");
    EXPECT_EQ(ev->festivo, "Lunes de Pascua");
    EXPECT_TRUE(ev->holiday);
}

TEST(HolidayFill, DatedEntriesByKindOfCalendar)
{
    HolidayCalendar saints;
    saints.ispublic = true;
    saints.santoral = true;
    saints.tagbool = true;
    // A calendar with santoral set fills santo instead of festivo. The entry from 1990 repeats
    // every year and so matches 26 December 2026; the other one matches because its own year is
    // 2026.
    saints.LLocs = {{entry(1990, 12, 26, "San Esteban", true), entry(2026, 12, 8, "Santa Elfrida")}};

    HolidayCalendar publicHolidays;
    publicHolidays.ispublic = true;
    publicHolidays.tagbool = true;
    // Two inner lists, to show that the fill goes through each of them. The November entry has the
    // right year but the wrong month and must not appear.
    publicHolidays.LLocs = {
        {entry(2000, 12, 25, "Navidad", true, true)},
        {entry(2026, 12, 26, "San Esteban (local)", false, true), entry(2026, 11, 1, "Todos los Santos", false, true)}};

    HolidayCalendar notes;
    notes.tagbool = true;
    HolidayDate disabled = entry(2026, 12, 31, "Fin de año", true);
    disabled.enabled = false;
    // Of these three only the dinner on the 24th may appear: the second is disabled although it
    // repeats yearly, and the third belongs to 2025.
    notes.LLocs = {{entry(2026, 12, 24, "Cena"), disabled, entry(2025, 12, 10, "Otro año")}};

    TbaseCalendar cal;
    setMonth(cal, 2026, 12);
    cal.addevent(2, "a mano", "", "", "", "", "", false, false); // removed by the fill
    FillCalendarHolidays(cal, {saints, publicHolidays, notes}, true);

    // Events stand in the order in which their days were first reached, not by date. The saints
    // bring 26 and 8, the public holidays add 25, and the notes add 24. The local holiday on the
    // 26th finds that event already there and only adds its text and the holiday mark.
    const struct
    {
        int day;
        const char *text, *santo, *festivo;
        bool holiday;
    } expected[] = {
        {26, "", "San Esteban", "San Esteban (local)", true},
        {8, "", "Santa Elfrida", "", false},
        {25, "", "", "Navidad", true},
        {24, "Cena", "", "", false},
    };
    ASSERT_EQ(cal.Numevents(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < cal.Numevents(); ++i) {
        const TEventCal *ev = cal.getevent(i);
        EXPECT_EQ(ev->dia, expected[i].day);
        EXPECT_EQ(ev->text, expected[i].text) << ev->dia;
        EXPECT_EQ(ev->santo, expected[i].santo) << ev->dia;
        EXPECT_EQ(ev->festivo, expected[i].festivo) << ev->dia;
        EXPECT_EQ(ev->holiday, expected[i].holiday) << ev->dia;
    }
    // Day 25 repeats every year; day 8 only in its own year.
    setMonth(cal, 2031, 12);
    FillCalendarHolidays(cal, {saints, publicHolidays, notes}, true);
    EXPECT_NE(cal.findevent(25), nullptr);
    // In 2031 this day comes from the yearly saint's entry alone, as the local holiday is dated
    // 2026.
    EXPECT_NE(cal.findevent(26), nullptr);
    EXPECT_EQ(cal.findevent(8), nullptr);
}

TEST(HolidayFill, SelectionOrderAndEmptyLists)
{
    HolidayCalendar first;
    first.ispublic = true;
    first.tagbool = true;
    first.LLocs = {{entry(2026, 5, 1, "Primero", false, true)}};
    // Starts as a copy, so both calendars are public and name the same day; they differ in text,
    // holiday mark and tagbool.
    HolidayCalendar second = first;
    second.LLocs = {{entry(2026, 5, 1, "Segundo", false, false)}};
    second.tagbool = false;

    TbaseCalendar cal;
    setMonth(cal, 2026, 5);
    FillCalendarHolidays(cal, {first, second}, true); // the second is not chosen
    ASSERT_EQ(cal.Numevents(), 1);
    EXPECT_EQ(cal.getevent(0)->festivo, "Primero");

    // With false as the last argument tagbool is ignored, so both calendars write to 1 May and the
    // second one's text stays.
    FillCalendarHolidays(cal, {first, second}, false); // later calendars overwrite
    ASSERT_EQ(cal.Numevents(), 1);
    EXPECT_EQ(cal.getevent(0)->festivo, "Segundo");
    EXPECT_TRUE(cal.getevent(0)->holiday); // never cleared

    // Without calendars the fill still removes the events left from the call before.
    FillCalendarHolidays(cal, {}, true);
    EXPECT_EQ(cal.Numevents(), 0);
}

// The catalogue's records, as far as the filler's adapter reads them.
namespace fakecatalogue {
struct Day
{
    bool active = false;
    QString text;
};
struct Special
{
    Day juevessanto, viernessanto, lunespascua, segundapascua;
};
struct Date
{
    TDateTime d = 0;
    bool enabled = true;
    QString nom;
    bool allyears = true;
    bool holiday = false;
};
struct Location
{
    // Holds pointers, unlike the model's lists of plain values, so the adapter has to follow them
    // at both levels.
    QList<Date *> LDates;
};
struct Calendar
{
    Special esp;
    bool ispublic = false, santoral = false, tagbool = false;
    QList<Location *> LLocs;
};
} // namespace fakecatalogue

TEST(HolidayFill, CatalogueRecordsAdaptByFieldName)
{
    // The braces fill the fields in the order they are declared: d, enabled, nom, allyears,
    // holiday. Moving a field in Date would silently shift these values.
    fakecatalogue::Date christmas{EncodeDate(1999, 12, 25), true, "Navidad", true, true};
    fakecatalogue::Date boxing{EncodeDate(1999, 12, 26), false, "off", true, false};
    fakecatalogue::Location loc{{&christmas, &boxing}};
    fakecatalogue::Calendar cal;
    cal.ispublic = true;
    cal.tagbool = true;
    cal.esp.segundapascua = {true, "Pentecostes"};
    cal.LLocs = {&loc};

    // The fake types share no base class with the model, so the adapter can go only by field
    // names. It also lifts the feasts out of esp into the calendar itself.
    const QList<HolidayCalendar> adapted = holidayCalendarsOf(QList<fakecatalogue::Calendar *>{&cal});
    ASSERT_EQ(adapted.size(), 1);
    const HolidayCalendar &h = adapted[0];
    EXPECT_TRUE(h.ispublic);
    EXPECT_FALSE(h.santoral);
    EXPECT_TRUE(h.tagbool);
    EXPECT_TRUE(h.segundapascua.active);
    EXPECT_EQ(h.segundapascua.text, "Pentecostes");
    EXPECT_FALSE(h.juevessanto.active);
    ASSERT_EQ(h.LLocs.size(), 1);
    ASSERT_EQ(h.LLocs[0].size(), 2);
    EXPECT_EQ(h.LLocs[0][0].nom, "Navidad");
    EXPECT_TRUE(h.LLocs[0][0].holiday);
    // The adapter keeps disabled entries; leaving them out is the fill's task, as the single event
    // below shows.
    EXPECT_FALSE(h.LLocs[0][1].enabled);

    TbaseCalendar month;
    setMonth(month, 2026, 12);
    FillCalendarHolidays(month, adapted, true);
    ASSERT_EQ(month.Numevents(), 1);
    EXPECT_EQ(month.getevent(0)->dia, 25);
}
