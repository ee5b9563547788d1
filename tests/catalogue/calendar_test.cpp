/*
 * Tests the calendar records from the single dated entry up to the settings object that holds
 * calendars and name dictionaries. The lower levels cover comparing, searching and deep copying;
 * the upper ones cover what is built from them, namely the XML of the user's own calendars, a
 * content digest and month or day names with fallbacks. Config frees the raw pointers that the
 * tests put in its lists. Guard objects replace the id source, the decimal mark or the log for as
 * long as they are in scope, so they must exist before the call they are meant to influence.
 */
#include "cataloguelog.h"
#include "hookguards.h"
#include "regional.h"
#include "testsupport.h"
#include "ucalendarconfig.h"
#include "ustrutils.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <memory>

namespace {

TDateTime day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// A new entry repeats every year by default, so the flag is a required argument here. The caller
// owns the entry; lists built from get() only borrow it and must not be used after it is gone.
std::unique_ptr<TCalendarDate> entry(int y, int m, int d, bool allyears, const QString &nom = {})
{
    auto e = std::make_unique<TCalendarDate>(day(y, m, d));
    e->allyears = allyears;
    e->nom = nom;
    return e;
}

// Gives 32 upper-case hexadecimal digits, the form in which the digest under test is returned, so
// the two can be compared as plain text.
QString md5(const char *text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex()).toUpper();
}

// A settings object that frees what it was given, as the session does.
struct Config : TCalendarConfig
{
    // Both lists are optional and may never have been set up, hence the tests before following
    // them. This runs before the base part, where the lists live, is destroyed.
    ~Config()
    {
        if (LCalendars)
            qDeleteAll(*LCalendars);
        if (calendardics)
            qDeleteAll(*calendardics);
    }
    // The list is created with the first calendar, which keeps "no list" apart from "empty list".
    // The returned pointer stays owned by the Config.
    TWebCalendar *addCalendar(const QString &name, bool ispublic)
    {
        if (!LCalendars)
            LCalendars.emplace();
        auto *c = new TWebCalendar;
        c->name = name;
        c->ispublic = ispublic;
        LCalendars->append(c);
        return c;
    }
};

struct LogCapture
{
    // Declared before the hook so that it is ready when the first line arrives and is destroyed
    // after the hook has gone.
    QStringList entries;
    CatalogueLogHookGuard hook{[this](const QString &s, bool error) { entries << s + (error ? " (error)" : ""); }};
};

} // namespace

TEST(CalendarDate, DefaultsAndAssign)
{
    TCalendarDate e(45292);
    EXPECT_TRUE(e.enabled);
    EXPECT_TRUE(e.allyears);
    EXPECT_FALSE(e.holiday);
    EXPECT_TRUE(e.nom.isEmpty());
    EXPECT_EQ(e.d, 45292);

    TCalendarDate src(45300);
    // The flags are set to the opposite of their defaults, so one that was not copied would show.
    src.nom = "Cita";
    src.enabled = src.allyears = false;
    src.holiday = true;
    e.assign(src);
    EXPECT_EQ(e.d, 45300);
    EXPECT_EQ(e.nom, "Cita");
    EXPECT_FALSE(e.enabled || e.allyears);
    EXPECT_TRUE(e.holiday);
}

TEST(CalendarDate, Order)
{
    // An every-year entry is compared within the year of the other: 25 December 2000 against the
    // dated 10 January 2024 comes out later, hence 1. 29 February cannot be moved into 2021, so
    // there the other entry moves instead: 1 March 2021 is taken as 1 March 2020 and the leap day
    // comes first, -1. Two dated entries compare by their full date.
    const struct
    {
        const char *label;
        int y1, m1, d1;
        bool every1;
        int y2, m2, d2;
        bool every2;
        int want;
    } cases[] = {
        {"dated before", 2024, 1, 5, false, 2024, 1, 6, false, -1},
        {"dated after", 2025, 1, 5, false, 2024, 12, 6, false, 1},
        {"dated same day", 2024, 1, 5, false, 2024, 1, 5, false, 0},
        {"every year, same day, other years", 2019, 3, 5, true, 2023, 3, 5, true, 0},
        {"29 February moves the other entry", 2020, 2, 29, true, 2021, 3, 1, false, -1},
        {"dated moved into the leap year", 2021, 3, 1, false, 2020, 2, 29, true, 1},
        {"29 February against 28 February", 2020, 2, 29, true, 2021, 2, 28, true, 1},
        {"every year compared within one year", 2000, 12, 25, true, 2024, 1, 10, false, 1},
        {"dated compared within the other's year", 2024, 1, 10, false, 1990, 12, 25, true, -1},
    };
    for (const auto &c : cases) {
        const auto a = entry(c.y1, c.m1, c.d1, c.every1);
        const auto b = entry(c.y2, c.m2, c.d2, c.every2);
        EXPECT_EQ(TCalendarDate::sort(a.get(), b.get()), c.want) << c.label;
    }
}

TEST(CalendarLocation, FindAddRemove)
{
    TWebCalendarLocation loc;
    // The location makes the entry and keeps it; the returned pointer is for adjusting it in
    // place.
    TCalendarDate *dated = loc.adddate("Cita", day(2024, 3, 5));
    dated->allyears = false;
    dated->enabled = false; // searches do not skip disabled entries
    TCalendarDate *yearly = loc.adddate("Verano", day(2020, 7, 1));
    TCalendarDate *again = loc.adddate("Verano", day(2020, 7, 1)); // no duplicate check

    // A dated entry needs the same year, so 5 March 2025 finds nothing. An every-year entry
    // matches on month and day, so one entered for 2020 answers for 2031.
    EXPECT_EQ(loc.find(day(2024, 3, 5)), dated);
    EXPECT_EQ(loc.find(day(2025, 3, 5)), nullptr);
    EXPECT_EQ(loc.find(day(2031, 7, 1)), yearly);
    // No year is given here, so the dated entry is found as well: findMD goes by month and day
    // whatever the entry's repeat flag says.
    EXPECT_EQ(loc.findMD(3, 5), dated);
    EXPECT_EQ(loc.findMD(7, 1), yearly);
    EXPECT_EQ(loc.findMD(7, 2), nullptr);

    loc.removedate(day(2025, 3, 5)); // no entry: nothing happens
    EXPECT_EQ(loc.LDates.size(), 3);
    // 1 July 1999 fits both summer entries because they repeat every year. One call takes away one
    // entry, so the second copy stays.
    loc.removedate(day(1999, 7, 1)); // the first match goes
    EXPECT_EQ(loc.LDates, (QList<TCalendarDate *>{dated, again}));
    loc.cleardates();
    EXPECT_TRUE(loc.LDates.isEmpty());
}

TEST(Calendar, NewCalendarGetsFreshIdAndDefaults)
{
    TWebCalendar fresh;
    // The length means an id without braces or hyphens, just the 32 digits.
    EXPECT_EQ(fresh.id.size(), 32);
    EXPECT_EQ(fresh.id, fresh.id.toUpper());
    EXPECT_TRUE(fresh.visible);
    EXPECT_FALSE(fresh.ispublic || fresh.santoral || fresh.linked || fresh.tagbool);
    EXPECT_TRUE(fresh.LLocs.isEmpty());
    EXPECT_FALSE(fresh.esp.juevessanto.active || fresh.esp.segundapascua.active);

    // The id is drawn when a calendar is constructed, so the guard has to be in place before the
    // next one is made.
    NewGuidHookGuard fixed([] { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); });
    TWebCalendar hooked;
    EXPECT_EQ(hooked.id, "0123456789ABCDEF0123456789ABCDEF");
}

TEST(Calendar, AssignMakesADeepCopy)
{
    TObject windowTag;
    TWebCalendar src;
    src.name = "Festivos";
    src.tagbool = src.ispublic = src.santoral = src.linked = true;
    src.visible = false;
    src.linkedto = "OTHER";
    src.data = &windowTag;
    src.esp.juevessanto.active = true;
    src.esp.juevessanto.text = "Jueves Santo";
    src.esp.segundapascua.active = true;
    src.esp.segundapascua.text = "Pascua Granada";
    TWebCalendarLocation *madrid = src.addlocation("Madrid");
    TCalendarDate *e = madrid->adddate("San Isidro", day(2024, 5, 15));
    e->holiday = true;
    e->enabled = false;
    src.addlocation("Vacía");

    TWebCalendar copy;
    // Gives the target contents of its own, so that assign has to replace them: two locations are
    // expected afterwards, not three.
    copy.addlocation("old")->adddate("old", 1);
    copy.assign(src);
    EXPECT_EQ(copy.name, "Festivos");
    // The id is copied too, so a copy counts as the same calendar wherever calendars are looked up
    // by id.
    EXPECT_EQ(copy.id, src.id);
    EXPECT_TRUE(copy.tagbool && copy.ispublic && copy.santoral && copy.linked);
    EXPECT_FALSE(copy.visible);
    EXPECT_EQ(copy.linkedto, "OTHER");
    // The attached object belongs to whoever set it on the source and is deliberately left behind
    // by the copy.
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_TRUE(copy.esp.juevessanto.active);
    EXPECT_EQ(copy.esp.juevessanto.text, "Jueves Santo");
    EXPECT_FALSE(copy.esp.viernessanto.active);
    EXPECT_EQ(copy.esp.segundapascua.text, "Pascua Granada");
    ASSERT_EQ(copy.LLocs.size(), 2);
    EXPECT_EQ(copy.LLocs[0]->name, "Madrid");
    EXPECT_EQ(copy.LLocs[1]->name, "Vacía");
    ASSERT_EQ(copy.LLocs[0]->LDates.size(), 1);
    const TCalendarDate *c = copy.LLocs[0]->LDates[0];
    EXPECT_NE(c, e);
    EXPECT_EQ(c->nom, "San Isidro");
    EXPECT_EQ(c->d, day(2024, 5, 15));
    EXPECT_TRUE(c->holiday);
    EXPECT_FALSE(c->enabled);

    // The copy shares nothing with its source.
    src.clearlocs();
    EXPECT_EQ(copy.LLocs[0]->LDates[0]->nom, "San Isidro");
    // Assigning a calendar to itself must keep its locations; clearing the target before reading
    // the source would lose both.
    copy.assign(copy);
    EXPECT_EQ(copy.LLocs.size(), 2);
}

TEST(CalendarDictionary, NineLanguagesByExactCode)
{
    TWebCalDic dic;
    dic.id = 3;
    dic.name = "General";
    const char *codes[] = {"ES", "EN", "CA", "EU", "IT", "PT", "DE", "FR", "GA"};
    for (const char *code : codes) {
        // The pointer leads into the dictionary itself, so the names written through it are the
        // ones findmonth and findday read below.
        TWebCalDicText *t = dic.langs.Getfromstring(code);
        ASSERT_NE(t, nullptr) << code;
        t->mes1 = QString(code) + "-jan";
        t->mes12 = QString(code) + "-dec";
        t->dia1 = QString(code) + "-mon";
        t->dia7 = QString(code) + "-sun";
    }
    // Codes are matched exactly: lower case, an unlisted language, an empty code and a trailing
    // blank are all turned down with null.
    for (const char *code : {"es", "GL", "", "ES "})
        EXPECT_EQ(dic.langs.Getfromstring(code), nullptr) << code;
    EXPECT_EQ(dic.langs.Getfromstring("EU"), &dic.langs.EU);

    // Positions count from 0 while the fields count from 1: month 0 is mes1, month 11 is mes12,
    // day 0 is dia1 and stands for Monday.
    EXPECT_EQ(dic.findmonth(0, "EN"), "EN-jan");
    EXPECT_EQ(dic.findmonth(11, "GA"), "GA-dec");
    EXPECT_EQ(dic.findday(0, "DE"), "DE-mon");
    EXPECT_EQ(dic.findday(6, "FR"), "FR-sun");
    // A position outside the range gives an empty text rather than an error, just below the first
    // month and just past the last.
    for (int out : {-1, 12})
        EXPECT_TRUE(dic.findmonth(out, "ES").isEmpty()) << out;
    for (int out : {-1, 7})
        EXPECT_TRUE(dic.findday(out, "ES").isEmpty()) << out;
    EXPECT_TRUE(dic.findmonth(0, "GL").isEmpty());

    dic.langs.PT.disabled = true;
    TWebCalDic copy;
    copy.assign(dic);
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.name, "General");
    EXPECT_TRUE(copy.langs.PT.disabled);
    // PT is among these codes although it was marked disabled above: the mark is copied but does
    // not hide the names from a lookup.
    for (const char *code : codes) {
        EXPECT_EQ(copy.findmonth(11, code), QString(code) + "-dec");
        EXPECT_EQ(copy.findday(6, code), QString(code) + "-sun");
    }
}

TEST(CalendarConfig, Defaults)
{
    TCalendarConfig c;
    EXPECT_EQ(c.currentlang, "ES");
    EXPECT_TRUE(c.icos.isEmpty());
    EXPECT_FALSE(c.showmoon || c.anglosax || c.notesmode);
    EXPECT_FALSE(c.calendardics.has_value());
    EXPECT_FALSE(c.LCalendars.has_value());
    EXPECT_EQ(c.firstyear, 0);
    EXPECT_EQ(c.lastyear, 0);
    EXPECT_EQ(c.firstmonth, 0);
    EXPECT_EQ(c.lastmonth, 0);
    // Absent lists answer nothing.
    EXPECT_EQ(c.findcal("X"), nullptr);
    EXPECT_EQ(c.finddic(1), nullptr);
    // Without calendars the result is still a complete XML element, so a reader can parse it
    // without a special case.
    EXPECT_EQ(c.getxmlmycals(), "<xml></xml>");
    EXPECT_EQ(c.gethashfromcal("X"), "");
}

TEST(CalendarConfig, OwnCalendarsXml)
{
    Config c;
    c.addCalendar("Festivos", true)->addlocation("Madrid")->adddate("San Isidro", day(2024, 5, 15));
    EXPECT_EQ(c.getxmlmycals(), "<xml></xml>"); // public calendars are not written

    TWebCalendar *mine = c.addCalendar("Mis fiestas", false);
    mine->santoral = true; // written as "0" all the same
    mine->linked = true;
    mine->visible = false; // hidden ones are written too
    TWebCalendarLocation *casa = mine->addlocation("Casa");
    TCalendarDate *e = casa->adddate("Año nuevo", day(2024, 1, 1));
    e->holiday = true;
    e = casa->adddate("Cita", day(2024, 1, 9));
    e->allyears = false;
    mine->addlocation("Oficina");
    // One public calendar stands before the private ones and one between them, to show that
    // skipping it does not disturb those that follow.
    c.addCalendar("Festivos 2", true);
    c.addCalendar("Vacío", false);

    const QByteArray want = testsupport::readFile(testsupport::dataPath("catalogue/mycals.xml"));
    // The output must match the file byte for byte under either decimal mark, so the regional
    // setting cannot leak into the XML.
    for (QChar mark : {QChar('.'), QChar(',')}) {
        DecimalMarkGuard pinned(mark);
        EXPECT_EQ(c.getxmlmycals().toUtf8(), want);
    }
}

TEST(CalendarConfig, ContentHash)
{
    QList<TCalendarDate *> none;
    // No entries gives an empty text, not the digest of an empty text.
    EXPECT_EQ(TCalendarConfig::gethashfromcallist(none), "");

    const auto ana = entry(2024, 3, 5, false, "Ana");
    const auto luis = entry(2023, 1, 12, true, "Luis");
    QList<TCalendarDate *> one{ana.get()};
    // The digested text is month, day and name run together without padding or separator: 5 March
    // with Ana is 35Ana, 12 January with Luis is 112Luis. The year takes no part.
    EXPECT_EQ(TCalendarConfig::gethashfromcallist(one), md5("35Ana"));

    QList<TCalendarDate *> L{ana.get(), luis.get()};
    EXPECT_EQ(TCalendarConfig::gethashfromcallist(L), md5("112Luis35Ana"));
    EXPECT_EQ(L, (QList<TCalendarDate *>{luis.get(), ana.get()})); // sorted in place

    // Entries that fall on the same day are ordered by text, then holidays
    // last, so the digest never depends on the order they came in.
    const auto bea = entry(2020, 3, 5, true, "Bea");
    const auto anaHoliday = entry(2024, 3, 5, false, "Ana");
    anaHoliday->holiday = true;
    const QList<QList<TCalendarDate *>> orders = {
        {bea.get(), anaHoliday.get(), ana.get(), luis.get()},
        {anaHoliday.get(), luis.get(), bea.get(), ana.get()},
        {ana.get(), bea.get(), anaHoliday.get(), luis.get()},
    };
    // Taken by value because the call sorts the list it is given.
    for (QList<TCalendarDate *> order : orders) {
        // The holiday flag decides the order of the two Ana entries but is not written into the
        // text, so both read 35Ana.
        EXPECT_EQ(TCalendarConfig::gethashfromcallist(order), md5("112Luis35Ana35Ana35Bea"));
        EXPECT_EQ(order, (QList<TCalendarDate *>{luis.get(), ana.get(), anaHoliday.get(), bea.get()}));
    }
}

// Dated entries of two years beside an every-year one make the order of
// calendar dates go round in a circle (31 December 2025 before 10 January
// 2026, that before 1 June, 1 June before 31 December): the digest still
// reads the same entries the same in every order they come in.
TEST(CalendarConfig, ContentHashOfMixedEntriesInAnyOrder)
{
    const auto january = entry(2026, 1, 10, false, "Viaje");
    const auto december = entry(2025, 12, 31, false, "Nochevieja");
    const auto june = entry(2020, 6, 1, true, "Ana");
    const auto leapDay = entry(2024, 2, 29, true, "Lucia");
    QList<TCalendarDate *> order{january.get(), december.get(), june.get(), leapDay.get()};
    // Starts from the first arrangement, so that next_permutation runs through all 24 orders of
    // the four entries before it ends.
    std::sort(order.begin(), order.end());
    // The expected order goes by month and day alone: 10 January, 29 February, 1 June, 31
    // December, whatever the years.
    const QString want = md5("110Viaje229Lucia61Ana1231Nochevieja");
    do {
        // A fresh copy each round, since the digest sorts in place and would otherwise upset the
        // sequence of arrangements.
        QList<TCalendarDate *> L = order;
        EXPECT_EQ(TCalendarConfig::gethashfromcallist(L), want);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CalendarConfig, HashOfACalendarGathersEveryCalendarWithTheId)
{
    Config c;
    TWebCalendar *a = c.addCalendar("A", false);
    a->id = "ID";
    a->addlocation("L1")->adddate("Luis", day(2024, 1, 12));
    TWebCalendar *other = c.addCalendar("B", false);
    other->id = "OTHER";
    other->addlocation("L")->adddate("Zoe", day(2024, 2, 2));
    TWebCalendar *again = c.addCalendar("C", true);
    again->id = "ID";
    again->addlocation("L2")->adddate("Ana", day(2024, 3, 5));
    again->addlocation("L3");

    // Entries of both calendars with this id are pooled before sorting, public or not, and the
    // empty location adds nothing. The lookup just below, by contrast, stops at the first calendar
    // with the id.
    EXPECT_EQ(c.gethashfromcal("ID"), md5("112Luis35Ana"));
    EXPECT_EQ(c.gethashfromcal("id"), "");
    EXPECT_EQ(c.gethashfromcal("NONE"), "");
    EXPECT_EQ(c.findcal("ID"), a);
    EXPECT_EQ(c.findcal("OTHER"), other);
    EXPECT_EQ(c.findcal("id"), nullptr);
}

TEST(CalendarConfig, DictionaryNamesWithTheirFallbacks)
{
    Config c;
    c.calendardics.emplace();
    auto *dic = new TWebCalDic;
    dic->id = 2;
    dic->langs.EN.mes3 = "March";
    dic->langs.EN.dia2 = "Tuesday";
    c.calendardics->append(dic);
    // A second dictionary with the same id, but without names. If it were chosen instead of the
    // first, the March and Tuesday checks below would fail.
    auto *later = new TWebCalDic;
    later->id = 2;
    c.calendardics->append(later);
    EXPECT_EQ(c.finddic(2), dic);
    EXPECT_EQ(c.finddic(7), nullptr);

    // Capture begins after the direct finddic(7) above, so the expected log line can only come
    // from the name lookups.
    LogCapture log;
    EXPECT_EQ(c.getmonthfromdic(2, 2, "EN", "marzo"), "March");
    EXPECT_EQ(c.getdayfromdic(1, 2, "EN", "martes"), "Tuesday");
    for (int dicid : {-1, 7}) {
        EXPECT_EQ(c.getmonthfromdic(2, dicid, "EN", "marzo"), "marzo") << dicid;
        EXPECT_EQ(c.getdayfromdic(1, dicid, "EN", "martes"), "martes") << dicid;
    }
    // A dictionary that is gone is worth a line in the log; no dictionary
    // at all (-1) is not.
    EXPECT_EQ(log.entries, QStringList{"calendar dic not found:7"});
}
