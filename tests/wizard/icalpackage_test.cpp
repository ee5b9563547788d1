// The iCalendar reader: its line scanner with its tolerant markers, the
// continuation of folded values, the date conversion, the errors, and real
// exports of common calendar programs, whose start days and event names are
// compared with libical's reading of the same files.
#include "uicalpackage.h"

#include "clock.h"
#include "errorof.h"
#include "hookguards.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libical/ical.h>

namespace {

// The reading moment of every test: 10:30, so each date carries 0.4375.
QDateTime icalTestNow() { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); }
// 10.5 hours of 24 are 7/16 of a day, which a double holds exactly, so adding it to a whole day
// number brings in no rounding.
constexpr double icalTestTime = 0.4375;

// The value the reader should give for a day: the day from the file with the time of day of the
// reading. The time written in the file plays no part, so "20250106T100000Z" and "20250106" have
// the same expected value.
TDateTime icalDay(int y, int m, int d) { return EncodeDate(y, m, d) + icalTestTime; }

// Googletest builds a new fixture object for each test, so a test starts with its own empty
// directory and with the clock set to icalTestNow. Files written by one test are not seen by
// another.
class ICalReader : public ::testing::Test
{
protected:
    // Opening with WriteOnly empties an existing file, so a second call with the default name
    // replaces the first one's content. A test that needs two files at once must pass a name. The
    // file is closed when f leaves its scope, so its bytes are on disk before the caller gives the
    // path to the reader.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("events.ics"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // An ASSERT macro cannot stand here, because it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Lines joined by CR LF, inside a calendar.
    QString calendar(const QStringList &lines)
    {
        QStringList all{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0")};
        all += lines;
        all << QStringLiteral("END:VCALENDAR");
        // The last line gets its CR LF as well, so the file does not end in the middle of a line.
        // The text is written as UTF-8 without a byte order mark.
        return write((all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    QTemporaryDir dir;
    // A member and not a local, so that the fixed clock lasts through the whole test body,
    // including packages read late in it.
    NowHookGuard now{icalTestNow};
};

struct ICalCase
{
    const char *name;
    QStringList lines; // inside the calendar
    // Compared with CountStarts(), which counts events begun and not events kept: an event without
    // a start still counts here though it is missing from iCalList().
    int events;
    // Runs after the count has been compared. With one event begun, the loop has also made sure
    // that one was kept; with another number the check must test the list's size itself before it
    // takes an item.
    std::function<void(const TiCalPackage &)> check;
};

TEST_F(ICalReader, EdgeCasesOfTheLineScanner)
{
    // Returns a reference into the package, so it is good only while p lives. It must not be
    // called on an empty list, where front() is undefined. The written return type keeps the
    // lambda from copying the item.
    const auto first = [](const TiCalPackage &p) -> const riCalItem & { return *p.iCalList().front(); };
    const QList<ICalCase> cases = {
        {"date value",
         {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20250106", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The field holds the text after the colon; the parameter VALUE=DATE is not part of
             // it.
             EXPECT_EQ(first(p).DTSTART, "20250106");
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
             // The 0.0002 days set the end just after the start, so that it is never equal to it:
             // 0.0002 * 86400 is 17.28 seconds.
             EXPECT_DOUBLE_EQ(first(p).DtEndd, icalDay(2025, 1, 6) + 0.0002); // no end
         }},
        {"UTC time",
         {"BEGIN:VEVENT", "DTSTART:20250106T100000Z", "DTEND:20250105T100000Z", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The hour 10:00 and the Z are dropped: the day comes from the stamp as written, and
             // the time from the clock of the test.
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
             // The end is 5 January and the start 6 January, so the end is replaced by the start
             // plus 0.0002, as if none had been given.
             EXPECT_DOUBLE_EQ(first(p).DtEndd, icalDay(2025, 1, 6) + 0.0002); // end before start
         }},
        {"time zone",
         {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Madrid:20250106T100000", "DTEND;VALUE=DATE:20250108", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The text keeps its hour while DTStartd below takes only its day.
             EXPECT_EQ(first(p).DTSTART, "20250106T100000");
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
             EXPECT_EQ(first(p).DTEND, "20250108");
             EXPECT_DOUBLE_EQ(first(p).DtEndd, icalDay(2025, 1, 8)); // a later end stays
         }},
        {"summary with a parameter",
         {"BEGIN:VEVENT", "DTSTART:20250106", "SUMMARY;LANGUAGE=es:Cumpleaños", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) { EXPECT_EQ(first(p).SUMMARY, QString::fromUtf8("Cumpleaños")); }},
        {"folded lines, the start too",
         {"BEGIN:VEVENT", "SUMMARY:Cumple", " años", "DTSTART;TZID=America/Argentina/Buenos_Aires:2025", "\t0106T1000",
          " 00", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // A line that begins with a space or a tab continues the one before, and just that
             // one character is taken away: "Cumple" and " años" give "Cumpleaños", without a gap.
             EXPECT_EQ(first(p).SUMMARY, QString::fromUtf8("Cumpleaños"));
             // Three pieces, "2025", "0106T1000" and "00", have to be joined before the date is
             // converted; the first alone is no date.
             EXPECT_EQ(first(p).DTSTART, "20250106T100000");
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
         }},
        {"a quoted time zone name holding colons and semicolons",
         {"BEGIN:VEVENT", "DTSTART;TZID=\"(UTC+01:00) Madrid; París\";X-A=b,\"c:d\":20250418T110000",
          "DTEND;TZID=\"(UTC+01:00) Madrid\":20250419T120000", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The value begins after the first colon outside quotes. Cutting at the first colon
             // of all would leave "00) Madrid; París..." as the date, and the quoted "c:d" of the
             // next parameter would mislead in the same way.
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 4, 18));
             EXPECT_DOUBLE_EQ(first(p).DtEndd, icalDay(2025, 4, 19));
         }},
        {"an alarm's properties are its own",
         {"BEGIN:VEVENT", "DTSTART:20250106", "SUMMARY:Cena", "BEGIN:VALARM", "ACTION:EMAIL",
          "SUMMARY:Alarm notification", "DESCRIPTION:Reminder", "DTSTART:20240101", "END:VALARM", "UID:u1",
          "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The alarm inside the event has a SUMMARY, a DESCRIPTION and a DTSTART of its own.
             // If they reached the event, the name would be "Alarm notification" and the start
             // would fall in 2024.
             EXPECT_EQ(first(p).SUMMARY, "Cena");
             EXPECT_EQ(first(p).DESCRIPTION, "");
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
             EXPECT_EQ(first(p).UID, "u1"); // after the alarm, the event's again
         }},
        {"fields by their names, in any letter case",
         {"BEGIN:VEVENT", "dtstart:20250106", "UID:abc@example.com", "CLASS:PUBLIC", "RRULE:FREQ=YEARLY",
          "LOCATION:Casa", "X-LOCATION:Otra", "Status:CONFIRMED", "ORGANIZER;CN=Ana:mailto:ana@example.com",
          "DESCRIPTION:DTSTART cambiada", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The names match in lower and mixed case, but only as whole names at the start of
             // the line: X-LOCATION does not overwrite LOCATION, and the word DTSTART within the
             // description does not change the start.
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
             EXPECT_EQ(first(p).UID, "abc@example.com");
             EXPECT_EQ(first(p).aCLASS, "PUBLIC");
             EXPECT_EQ(first(p).Rule, "FREQ=YEARLY");
             EXPECT_EQ(first(p).LOCATION, "Casa");
             EXPECT_EQ(first(p).STATUS, "CONFIRMED");
             // Only the first colon outside quotes separates name and value, so the colon after
             // "mailto" stays in the value.
             EXPECT_EQ(first(p).ORGANIZER, "mailto:ana@example.com");
             EXPECT_EQ(first(p).DESCRIPTION, "DTSTART cambiada");
         }},
        {"an event without a start is left out",
         {"BEGIN:VEVENT", "SUMMARY:Sin fecha", "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20250107", "END:VEVENT"},
         2,
         [&](const TiCalPackage &p) {
             // Two events are begun here, so the loop's own check of the list's size does not
             // apply and this one has to stand before first(). A failed ASSERT leaves only this
             // lambda, not the whole test.
             ASSERT_EQ(p.iCalList().size(), 1u);
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 7));
         }},
        {"time zone component and lines after the end",
         {"BEGIN:VTIMEZONE", "BEGIN:STANDARD", "DTSTART:19701025T030000", "TZOFFSETFROM:+0200",
          "TZNAME:CET", "END:STANDARD", "END:VTIMEZONE", "BEGIN:VEVENT", "DTSTART:20250106", "END:VEVENT",
          "END:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20250107", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The zone's properties, its DTSTART of 1970 among them, must not pass to the event
             // that follows. The event after END:VCALENDAR is neither counted nor kept, which is
             // why this case expects 1 and not 2.
             EXPECT_EQ(first(p).TZOFFSETFROM, "");
             EXPECT_EQ(first(p).TZNAME, "");
             EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6));
         }},
        {"end before any start",
         {"END:VEVENT", "BEGIN:VEVENT", "DTSTART:20250106", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) { EXPECT_DOUBLE_EQ(first(p).DTStartd, icalDay(2025, 1, 6)); }},
        {"unused stamps that are no dates",
         {"BEGIN:VEVENT", "DTSTART:20250106", "CREATED:00001231T000000Z", "DTSTAMP:x", "LAST-MODIFIED:2025",
          "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) {
             // The text is kept as it stands, and the converted value is 0 when it is no date.
             // Unlike a bad start, a bad stamp does not cause the event to be left out.
             EXPECT_EQ(first(p).CREATED, "00001231T000000Z");
             EXPECT_EQ(first(p).CREATEDd, 0);
             EXPECT_EQ(first(p).DTSTAMPd, 0);
             EXPECT_EQ(first(p).LASTMODIFIEDd, 0);
         }},
        {"valid stamps",
         {"BEGIN:VEVENT", "DTSTART:20250106", "CREATED:20241201T080000Z", "END:VEVENT"},
         1,
         [&](const TiCalPackage &p) { EXPECT_DOUBLE_EQ(first(p).CREATEDd, icalDay(2024, 12, 1)); }},
        {"no events", {}, 0, [](const TiCalPackage &) {}},
    };
    for (const ICalCase &c : cases)
    {
        // Puts the case's name into the message of a failure inside the loop, where the line
        // number alone would not tell the cases apart.
        SCOPED_TRACE(c.name);
        const TiCalPackage p(calendar(c.lines));
        // A wrong count ends the whole test here, before a check could take an item that is not
        // there.
        ASSERT_EQ(p.CountStarts(), c.events);
        // Guards first() for the cases with a single event: were that event left out, front()
        // would be called on an empty list.
        if (p.CountStarts() == 1) {
            ASSERT_EQ(int(p.iCalList().size()), 1);
        }
        c.check(p);
    }
}

TEST_F(ICalReader, EmptyFilesAndFilesWithoutTheirEndAreRead)
{
    // A file of no bytes is a calendar with no events and not an error. The same holds for one
    // that has only a byte order mark.
    EXPECT_EQ(TiCalPackage(write("")).CountStarts(), 0);
    EXPECT_EQ(TiCalPackage(write("\xEF\xBB\xBF")).CountStarts(), 0);
    // The file's end ends the calendar, also inside a folded summary.
    const TiCalPackage open(write("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20250106\nEND:VEVENT\n"
                                  "BEGIN:VEVENT\nDTSTART:20250107\nSUMMARY:Fin\n sin cierre"));
    // The second event has no END:VEVENT, and the calendar no END:VCALENDAR. The event is still
    // counted and kept, as if both had been closed.
    ASSERT_EQ(open.CountStarts(), 2);
    EXPECT_DOUBLE_EQ(open.iCalList()[1]->DTStartd, icalDay(2025, 1, 7));
    // The only space before "sin" belongs to the fold, so the words join without one. The last
    // line has no line end, and its text must not be lost.
    EXPECT_EQ(open.iCalList()[1]->SUMMARY, "Finsin cierre");
}

TEST_F(ICalReader, LineEndsAndByteOrderMark)
{
    // The literal is cut after the mark because a hex escape takes in all the hex digits that
    // follow: "\xBFa" would be read as one escape that does not fit a char.
    const QString text = QString::fromUtf8("\xEF\xBB\xBF" "a\r\nb\nc\rd\r\n\r\ne\n");
    // CR LF, LF alone and CR alone each end one line. CR LF counts once, or an empty line would
    // appear after "a"; the CR LF that directly follows another gives the one empty line between
    // "d" and "e".
    EXPECT_EQ(iCalLines(text), (QStringList{"a", "b", "c", "d", "", "e"}));
    // The second LF ends an empty line, and the last LF does not open a further one.
    EXPECT_EQ(iCalLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    EXPECT_TRUE(iCalLines(QString()).isEmpty());
}

TEST_F(ICalReader, BadFilesAreRefusedWithAClearMessage)
{
    // Runs the read and gives the kind of its refusal. Only ICalFileError is caught; another
    // exception goes on to googletest, which reports it as a failure.
    const auto kindOf = [](const std::function<void()> &read) {
        try
        {
            read();
        }
        catch (const ICalFileError &e)
        {
            return e.kind();
        }
        ADD_FAILURE() << "not refused";
        // Reached only when nothing was thrown. The lambda must return something, and this kind is
        // none of those expected below, so the comparison fails too.
        return ICalFileError::Kind::unreadable;
    };
    const QString missing = dir.filePath(QStringLiteral("nada.ics"));
    EXPECT_EQ(errorOf([&] { TiCalPackage p(missing); }), "File not Found: " + missing);
    EXPECT_EQ(kindOf([&] { TiCalPackage p(missing); }), ICalFileError::Kind::missing);

    // 7919 is odd, so i * 7919 runs through the 256 byte values without a repeat before starting
    // again: the 4096 bytes hold each value 16 times, the first being zero. The content is the
    // same in every run.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) & 0xFF);
    const QString binary = write(garbage, QStringLiteral("binary.ics"));
    EXPECT_EQ(errorOf([&] { TiCalPackage p(binary); }), "Not a text file: " + binary);
    EXPECT_EQ(kindOf([&] { TiCalPackage p(binary); }), ICalFileError::Kind::notText);

    const QString large = dir.filePath(QStringLiteral("large.ics"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing 50 million bytes from memory. The block closes the file
        // before the reader opens it.
        ASSERT_TRUE(f.resize(50LL * 1000 * 1000));
    }
    // The message gives the file's true size and the limit, 16 * 1024 * 1024 bytes. The 50,000,000
    // here must follow the size set above.
    EXPECT_EQ(errorOf([&] { TiCalPackage p(large); }),
              "iCalendar file too large: 50000000 bytes (the limit is 16777216 bytes)");
    EXPECT_EQ(kindOf([&] { TiCalPackage p(large); }), ICalFileError::Kind::tooLarge);
}

// One event that cannot be read spoils only itself: it is left out with the
// lines that say why, and the others are read.
TEST_F(ICalReader, EventsThatCannotBeReadAreLeftOutAndTheOthersRead)
{
    const TiCalPackage p(calendar({"BEGIN:VEVENT", "DTSTART:20250231", "SUMMARY:Mal", "END:VEVENT",     // 3-6
                                   "BEGIN:VEVENT", "DTSTART:20250106", "SUMMARY:Reyes", "END:VEVENT",   // 7-10
                                   "BEGIN:VEVENT", "SUMMARY:Sin fecha", "END:VEVENT",                   // 11-13
                                   "BEGIN:VEVENT", "SUMMARY:x", "DTSTART:2027", " XX99", "END:VEVENT",  // 14-18
                                   "BEGIN:VEVENT", "DTSTART:20250314", "DTEND:mañana", "END:VEVENT"})); // 19-22
    // All five are counted as begun: three are left out for their start, and two are kept. A bad
    // end, as in the fifth, does not cost the event its place.
    EXPECT_EQ(p.CountStarts(), 5);
    ASSERT_EQ(p.iCalList().size(), 2u);
    EXPECT_EQ(p.iCalList()[0]->SUMMARY, "Reyes");
    EXPECT_DOUBLE_EQ(p.iCalList()[0]->DTStartd, icalDay(2025, 1, 6));
    // An end that is no date is read as none.
    EXPECT_DOUBLE_EQ(p.iCalList()[1]->DTStartd, icalDay(2025, 3, 14));
    EXPECT_DOUBLE_EQ(p.iCalList()[1]->DtEndd, icalDay(2025, 3, 14) + 0.0002);
    ASSERT_EQ(p.leftOut().size(), 3u);
    const struct
    {
        int line, dateLine;
        const char *value;
    } expected[] = {{3, 4, "20250231"}, {11, 0, ""}, {14, 16, "2027XX99"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(p.leftOut()[i].line, expected[i].line) << i;
        EXPECT_EQ(p.leftOut()[i].dateLine, expected[i].dateLine) << i;
        EXPECT_EQ(p.leftOut()[i].value, expected[i].value) << i;
    }
    // There is one note more than there are events left out, since the ignored end is reported
    // although its event is kept. The notes follow the order of the file.
    EXPECT_EQ(p.notes(), (QStringList{
                             "the event of line 3 is left out: '20250231' is not a valid date (line 4)",
                             "the event of line 11 is left out: it has no start",
                             "the event of line 14 is left out: '2027XX99' is not a valid date (line 16)",
                             QString::fromUtf8("the end of the event of line 19 is ignored: 'mañana' is not a valid "
                                               "date (line 21)"),
                         }));
}

// Birthdays saved without a year come as year 1604, and old family dates
// before 1900: each day read is the day kept, with the time of the reading,
// and the end follows the start by 0.0002 days on either side of 1899.
TEST_F(ICalReader, DatesBeforeAndAfterTheEndOf1899KeepTheirDay)
{
    // In Delphi a TDateTime of 0 is 30 December 1899, so the list has the days next to it on both
    // sides and some far from it. Before that day the value is negative and its fraction is still
    // read forward as a time, so these checks turn the value back into a date instead of comparing
    // it with icalDay's plain sum.
    const QDate days[] = {QDate(1604, 4, 12), QDate(1887, 3, 1),   QDate(1899, 12, 29),
                          QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1999, 12, 31)};
    QStringList lines;
    for (const QDate &d : days)
        lines << "BEGIN:VEVENT" << "DTSTART;VALUE=DATE:" + d.toString(QStringLiteral("yyyyMMdd")) << "END:VEVENT";
    // An event more than the days in the array, with a late start and an end on the next day. It
    // is read last, so its index is std::size(days).
    lines << "BEGIN:VEVENT" << "DTSTART:18870301T230000" << "DTEND:18870302" << "END:VEVENT";
    const TiCalPackage p(calendar(lines));
    ASSERT_EQ(p.iCalList().size(), std::size(days) + 1);
    for (size_t i = 0; i < std::size(days); ++i)
    {
        const riCalItem &e = *p.iCalList()[i];
        EXPECT_EQ(daysToDate(e.DTStartd), days[i]) << i;
        EXPECT_EQ(daysToDateTime(e.DTStartd), QDateTime(days[i], QTime(10, 30))) << i;
        // The 0.0002 days are 17.28 seconds, so an event at 10:30 without an end of its own ends
        // at 10:30:17.280, also where the day number is negative.
        EXPECT_EQ(daysToDateTime(e.DtEndd), QDateTime(days[i], QTime(10, 30, 17, 280))) << i;
    }
    const riCalItem &ends = *p.iCalList()[std::size(days)];
    // The end is a day later than the start and must not be replaced by the start plus 0.0002.
    // Comparing negative values the wrong way round would show here.
    EXPECT_EQ(daysToDate(ends.DtEndd), QDate(1887, 3, 2)); // a later end stays
}

// A fold may split a character's bytes (the format folds at 75 octets): the
// bytes join before they are read as text. A line that is no UTF-8 is read
// in the Windows code page on its own, the others stay UTF-8.
TEST_F(ICalReader, FoldsInsideCharactersAndStrayCodePageBytesSpoilNoOtherLine)
{
    const struct
    {
        const char *name;
        // Raw bytes, not text, so that a case can hold what is no UTF-8. In the first, ñ is C3 B1
        // with the fold between the two; decoding each line before joining would lose it. The same
        // goes for the four bytes F0 9F 8E 89, parted by a fold with a tab.
        QByteArray bytes;
        // What iCalEventName gives for the events in order. In the code page E9 is é and 80 is €,
        // while the UTF-8 lines around them keep their reading. A C3 at a line's end with no fold
        // after it has no second byte, so that line is read in the code page and ends in "Ã".
        QStringList summaries;
    } cases[] = {
        {"fold inside ñ",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20250412\r\nSUMMARY:Cumplea\xC3\r\n \xB1os de Ana\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nDTSTART:20250519\r\nSUMMARY:Santo de Jos\xC3\xA9\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QString::fromUtf8("Cumpleaños de Ana"), QString::fromUtf8("Santo de José")}},
        {"fold inside a four-byte character, with a tab",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20250412\nSUMMARY:Fiesta \xF0\x9F\n\t\x8E\x89\n  y m\xC3\n \xA1s\n"
         "END:VEVENT\nEND:VCALENDAR\n",
         {QString::fromUtf8("Fiesta 🎉 y más")}},
        {"one line in the Windows code page",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20250412\r\nSUMMARY:Cumplea\xC3\xB1os de Ana\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nDTSTART:20250519\r\nSUMMARY:Santo de Jos\xE9 (\x80 5)\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nDTSTART:20250624\r\nSUMMARY:\xC3\x8D\xC3\xB1igo\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QString::fromUtf8("Cumpleaños de Ana"), QString::fromUtf8("Santo de José (€ 5)"),
          QString::fromUtf8("Íñigo")}},
        {"a character cut by the line end",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20250412\r\nSUMMARY:Cumplea\xC3\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nDTSTART:20250519\r\nSUMMARY:Jos\xC3\xA9\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QString::fromUtf8("CumpleaÃ"), QString::fromUtf8("José")}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const TiCalPackage p(write(c.bytes));
        // Also guards the indexes in the loop below.
        ASSERT_EQ(int(p.iCalList().size()), c.summaries.size());
        for (int i = 0; i < c.summaries.size(); ++i)
            EXPECT_EQ(iCalEventName(p.iCalList()[size_t(i)]->SUMMARY), c.summaries[i]) << i;
    }
}

// A damaged file of many components begun and never ended, then ends that
// match none of them, reads to its end: the event after them is read.
TEST_F(ICalReader, ManyComponentsLeftOpenAndEndsOfNothingOpenReadToTheEnd)
{
    // With this many, the cost shows: looking through all the open components for each end that
    // matches none would take 100000 * 100000 steps. The file is about 2.6 million bytes, well
    // under the reader's size limit.
    constexpr int pairs = 100000;
    QByteArray bytes = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20250106\r\nSUMMARY:Reyes\r\nEND:VEVENT\r\n";
    bytes.reserve(bytes.size() + pairs * 26 + 200);
    for (int i = 0; i < pairs; ++i)
        bytes += "BEGIN:X-OPEN\r\n";
    for (int i = 0; i < pairs; ++i)
        bytes += "END:X-NONE\r\n";
    // The open components end with the calendar's own end: the event begun
    // inside them is read up to it.
    bytes += "BEGIN:VEVENT\r\nDTSTART:20250314\r\nSUMMARY:Inside\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
             "BEGIN:VEVENT\r\nDTSTART:20250315\r\nEND:VEVENT\r\n";
    const TiCalPackage p(write(bytes));
    // The file begins three events, but the last stands after END:VCALENDAR. That end must close
    // the calendar although 100000 components inside it are still open.
    EXPECT_EQ(p.CountStarts(), 2);
    ASSERT_EQ(p.iCalList().size(), 2u);
    EXPECT_EQ(p.iCalList()[0]->SUMMARY, "Reyes");
    EXPECT_EQ(p.iCalList()[1]->SUMMARY, "Inside");
    EXPECT_EQ(daysToDate(p.iCalList()[1]->DTStartd), QDate(2025, 3, 14));
}

TEST_F(ICalReader, SaveMemoWritesTheHandWrittenForm)
{
    riCalItem a;
    a.DTStartd = EncodeDate(2025, 1, 6) + EncodeTime(10, 0, 0, 0);
    a.DtEndd = EncodeDate(2025, 1, 6) + EncodeTime(23, 59, 59, 0);
    // The comma and the semicolon are written as they are, without the backslash that the format
    // uses for them; the expected bytes below hold to that.
    a.SUMMARY = QString::fromUtf8("Reyes, con roscón; y más");
    a.aCLASS = QStringLiteral("PUBLIC");
    a.UID = QStringLiteral("u1");
    riCalItem b;
    // No time is added, so the start is written as T000000; the half day added to the end gives
    // T120000.
    b.DTStartd = EncodeDate(2025, 12, 25);
    b.DtEndd = EncodeDate(2025, 12, 25) + 0.5;
    b.SUMMARY = QString(200, QLatin1Char('x')); // never folded
    const QString out = dir.filePath(QStringLiteral("out.ics"));
    // An empty calendar serves only to have a package to call. The items are handed over as
    // pointers to locals of this test, so saveMemo must not delete them.
    TiCalPackage p(write(""));
    p.saveMemo({&a, &b}, out);

    // The byte order mark stands in a literal of its own, since the B of BEGIN is a hex digit and
    // would be drawn into the last escape. Properties without a value are written with their name
    // and colon all the same, and the order of the lines is part of what is checked.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nVERSION:2.0\r\n"
                                "BEGIN:VEVENT\r\nDTSTART:20250106T100000\r\nDTEND:20250106T235959\r\n"
                                "SUMMARY:Reyes, con rosc\xC3\xB3n; y m\xC3\xA1s\r\nCLASS:PUBLIC\r\nDESCRIPTION:\r\n"
                                "LAST-MODIFIED:\r\nUID:u1\r\nEND:VEVENT\r\n"
                                "BEGIN:VEVENT\r\nDTSTART:20251225T000000\r\nDTEND:20251225T120000\r\n"
                                "SUMMARY:" + QByteArray(200, 'x') + "\r\nCLASS:\r\nDESCRIPTION:\r\n"
                                "LAST-MODIFIED:\r\nUID:\r\nEND:VEVENT\r\n"
                                "END:VCALENDAR\r\n";
    QFile f(out);
    // Opened without QIODevice::Text, so the CR LF pairs come back unchanged and the comparison is
    // byte by byte.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);

    // What it writes reads back.
    const TiCalPackage again(out);
    ASSERT_EQ(again.CountStarts(), 2);
    // The start was written as midnight and comes back with the time of the reading: the day
    // survives a save and a read, the hour does not.
    EXPECT_DOUBLE_EQ(again.iCalList()[1]->DTStartd, icalDay(2025, 12, 25));
}

TEST_F(ICalReader, EventNamesAreUnfoldedAndUnescaped)
{
    const struct
    {
        // The text with its folds still in it, here as LF then CR and a space or tab. A break
        // without either ends the name, so what follows "BEGIN:VALARM" is dropped, even a line
        // that looks like a continuation.
        QString summary;
        // Folds are joined before escapes are read: a backslash, a fold and ",b" give "a,b" in the
        // last case. Spaces at the front are removed, and a lone backslash at the end has nothing
        // to escape and stays.
        QString name;
    } cases[] = {
        {"Cumple\n\r años", QString::fromUtf8("Cumpleaños")},
        {"Cena\n\r\tcon amigos\n\rBEGIN:VALARM\n\r más", "Cenacon amigos"},
        {"Ana\\, Luis\\; y Eva \\\\ \\n fin", "Ana, Luis; y Eva \\ \n fin"},
        {"  Santo\\", "Santo\\"},
        {"a\\\n\r ,b", "a,b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iCalEventName(c.summary), c.name) << c.summary.toStdString();
}

// ---- real exports, compared with libical ----

struct LibicalEvent
{
    QDate start;
    QString summary;
};

QList<LibicalEvent> libicalEvents(const QByteArray &text)
{
    QList<LibicalEvent> events;
    icalcomponent *root = icalparser_parse_string(text.constData());
    // A text libical cannot parse gives an empty list, which the caller must not take for a
    // calendar without events.
    if (root == nullptr)
        return events;
    // The position of this walk is kept inside root, so root must not be walked for anything else
    // between the calls.
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
    {
        // Only the day of the stamp is taken, with no change of zone: 20251231T230000Z stays 31
        // December, though it is already 1 January in Madrid. The reader is held to the same rule.
        const icaltimetype t = icalcomponent_get_dtstart(c);
        // The string belongs to the component, and is null for an event without a summary.
        // fromUtf8 copies it before root is freed.
        const char *s = icalcomponent_get_summary(c);
        events.append({QDate(t.year, t.month, t.day), QString::fromUtf8(s ? s : "")});
    }
    icalcomponent_free(root);
    return events;
}

// Folds a line at 75 octets as exporters do, never inside a character.
QByteArray icalFold(const QByteArray &line)
{
    QByteArray out;
    int width = 0;
    for (int i = 0; i < line.size(); ++i)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so no break may come before one.
        const bool continuation = (uchar(line[i]) & 0xC0) == 0x80;
        // Breaking at 74 leaves room for the second byte of a two-byte character: one begun at
        // width 73 fills the line to 75.
        if (width >= 74 && !continuation)
        {
            out += "\r\n ";
            // The space that marks the continuation counts towards the width of the new line.
            width = 1;
        }
        out += line[i];
        ++width;
    }
    return out;
}

QByteArray googleExport()
{
    // Lines before folding: the long summary passes 74 bytes and is folded by icalFold. The three
    // events start with a plain date, a time with a zone and a UTC time, and the zone's own
    // DTSTART lines come before them.
    QList<QByteArray> lines = {
        "BEGIN:VCALENDAR", "PRODID:-//Google Inc//Google Calendar 70.9054//EN", "VERSION:2.0",
        "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "X-WR-CALNAME:Familia", "X-WR-TIMEZONE:Europe/Madrid",
        "BEGIN:VTIMEZONE", "TZID:Europe/Madrid", "X-LIC-LOCATION:Europe/Madrid", "BEGIN:DAYLIGHT",
        "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "TZNAME:CEST", "DTSTART:19700329T020000",
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "END:DAYLIGHT", "BEGIN:STANDARD", "TZOFFSETFROM:+0200",
        "TZOFFSETTO:+0100", "TZNAME:CET", "DTSTART:19701025T030000", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
        "END:STANDARD", "END:VTIMEZONE",
        "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20250314", "DTEND;VALUE=DATE:20250315", "RRULE:FREQ=YEARLY",
        "DTSTAMP:20241201T101010Z", "UID:1a2b3c@google.com", "CREATED:00001231T000000Z",
        "DESCRIPTION:", "LAST-MODIFIED:20241120T093000Z", "SEQUENCE:0", "STATUS:CONFIRMED",
        "SUMMARY:Cumpleaños de la abuela María José\\, con comida familiar en casa de los tíos de Valladolid",
        "TRANSP:TRANSPARENT", "END:VEVENT",
        "BEGIN:VEVENT", "DTSTART;TZID=Europe/Madrid:20250621T203000", "DTEND;TZID=Europe/Madrid:20250621T233000",
        "DTSTAMP:20241201T101010Z", "UID:4d5e6f@google.com", "CREATED:20240510T120000Z",
        "DESCRIPTION:Traer postre\\; y velas", "LAST-MODIFIED:20240510T120000Z", "LOCATION:Calle Mayor 1\\, Madrid",
        "SEQUENCE:1", "STATUS:CONFIRMED", "SUMMARY:Aniversario", "TRANSP:OPAQUE", "END:VEVENT",
        "BEGIN:VEVENT", "DTSTART:20251231T230000Z", "DTEND:20260101T010000Z", "DTSTAMP:20241201T101010Z",
        "UID:7g8h9i@google.com", "CREATED:00001231T000000Z", "SUMMARY:Nochevieja", "END:VEVENT",
        "END:VCALENDAR"};
    QByteArray out;
    for (const QByteArray &l : lines)
        out += icalFold(l) + "\r\n";
    return out;
}

QByteArray appleExport()
{
    // In the first event the end comes before the start, and its alarm has a UID of its own. The
    // second alarm has a DESCRIPTION, though its event has none.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Apple Inc.//macOS 14.5//EN\r\nCALSCALE:GREGORIAN\r\n"
           "X-WR-CALNAME:Casa\r\nX-APPLE-CALENDAR-COLOR:#1BADF8\r\n"
           "BEGIN:VEVENT\r\nTRANSP:TRANSPARENT\r\nDTEND;VALUE=DATE:20250203\r\nUID:A1B2-C3D4\r\n"
           "DTSTAMP:20250101T090000Z\r\nX-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\r\n"
           "SEQUENCE:0\r\nX-APPLE-UNIVERSAL-ID:9f8e7d\r\nSUMMARY:Santo de Blas\r\n"
           "LAST-MODIFIED:20250101T090000Z\r\nCREATED:20250101T090000Z\r\nDTSTART;VALUE=DATE:20250202\r\n"
           "BEGIN:VALARM\r\nX-WR-ALARMUID:77AA\r\nUID:77AA\r\nTRIGGER:-PT15H\r\nATTACH;VALUE=URI:Chord\r\n"
           "ACTION:AUDIO\r\nEND:VALARM\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nDTSTART;TZID=Europe/Madrid:20250915T090000\r\n"
           "DTEND;TZID=Europe/Madrid:20250915T100000\r\nSUMMARY:Vuelta al cole\r\nUID:E5F6\r\n"
           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

QByteArray outlookExport()
{
    // The zone names are quoted, the end precedes the start, and the zone's own DTSTART lies in
    // 1601.
    return "BEGIN:VCALENDAR\r\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\r\nVERSION:2.0\r\n"
           "METHOD:PUBLISH\r\nX-MS-OLK-FORCEINSPECTOROPEN:TRUE\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:Romance Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16011028T030000\r\n"
           "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
           "END:STANDARD\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nCLASS:PUBLIC\r\nCREATED:20250110T101500Z\r\n"
           "DTEND;TZID=\"Romance Standard Time\":20250418T120000\r\nDTSTAMP:20250110T101500Z\r\n"
           "DTSTART;TZID=\"Romance Standard Time\":20250418T110000\r\nLAST-MODIFIED:20250110T101500Z\r\n"
           "PRIORITY:5\r\nSEQUENCE:0\r\nSUMMARY:Viaje a Sevilla\r\n"
           "TRANSP:OPAQUE\r\nUID:040000008200E00074C5B7101A82E008\r\nX-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(ICalReader, ExportsOfCommonProgramsGiveLibicalsStartDaysAndNames)
{
    const QByteArray google = googleExport();
    const struct
    {
        const char *name;
        // The "lf only" and "cr only" entries change a copy of the Google export, because replace
        // works in place; their reference stays the text with CR LF.
        QByteArray bytes;     // the file as written
        QByteArray reference; // what libical reads (it splits lines at LF only)
    } files[] = {
        {"google", google, google},
        {"apple", appleExport(), appleExport()},
        {"outlook", outlookExport(), outlookExport()},
        {"lf only", QByteArray(google).replace("\r\n", "\n"), google},
        {"cr only", QByteArray(google).replace("\r\n", "\r"), google},
    };
    for (const auto &f : files)
    {
        SCOPED_TRACE(f.name);
        const QList<LibicalEvent> expected = libicalEvents(f.reference);
        // If libical failed to parse, its list would be empty, and a reader that found nothing
        // would seem to agree with it.
        ASSERT_FALSE(expected.isEmpty());
        const TiCalPackage p(write(f.bytes, QString::fromLatin1(f.name) + QStringLiteral(".ics")));
        // The events are matched by position, so both sides must give them in the order of the
        // file.
        ASSERT_EQ(int(p.iCalList().size()), expected.size());
        for (int i = 0; i < expected.size(); ++i)
        {
            const riCalItem &e = *p.iCalList()[size_t(i)];
            EXPECT_EQ(daysToDate(e.DTStartd), expected[i].start) << i;
            // libical returns the summary with its folds and escapes resolved, so the raw field
            // has to pass through iCalEventName before the two can be equal.
            EXPECT_EQ(iCalEventName(e.SUMMARY), expected[i].summary) << i;
        }
    }
}


// Calendars in the forms that Google, Outlook (today's and an older one in
// the Windows code page), Apple and Mozilla programs write: each event's
// own start day and name, an alarm's texts never the event's, and an event
// without a start left out.
TEST_F(ICalReader, CalendarsAsOtherProgramsWriteThemGiveEachEventsOwnDayAndName)
{
    struct Event
    {
        QDate day;
        const char *name;
    };
    const struct
    {
        const char *file;
        // The events begun, which may be more than those listed: mozilla.ics begins two and only
        // one has a start.
        int begun;
        QList<Event> events;
    } files[] = {
        {"google.ics",
         2,
         {{QDate(2025, 4, 12), "Cumpleaños de Lucía"},
          {QDate(2025, 7, 5), "Aniversario de boda de Carmen y Javier en la casa de campo de los abuelos, con cena"}}},
        {"outlook.ics", 2, {{QDate(2025, 4, 18), "Viaje a Sevilla"}, {QDate(2025, 12, 24), "Nochebuena"}}},
        {"outlook2003_cp1252.ics", 2, {{QDate(2025, 3, 19), "San José"}, {QDate(2025, 6, 24), "Cumpleaños de Íñigo"}}},
        {"apple.ics", 2, {{QDate(2025, 2, 2), "Santo de Blas"}, {QDate(2025, 9, 15), "Vuelta al cole"}}},
        {"mozilla.ics", 2, {{QDate(2025, 10, 12), "Santo de Pilar"}}},
    };
    for (const auto &f : files)
    {
        SCOPED_TRACE(f.file);
        const TiCalPackage p(testsupport::dataPath(QStringLiteral("ical/") + QString::fromLatin1(f.file)));
        EXPECT_EQ(p.CountStarts(), f.begun);
        ASSERT_EQ(int(p.iCalList().size()), f.events.size());
        for (int i = 0; i < f.events.size(); ++i)
        {
            const riCalItem &e = *p.iCalList()[size_t(i)];
            EXPECT_EQ(daysToDate(e.DTStartd), f.events[i].day) << i;
            EXPECT_EQ(iCalEventName(e.SUMMARY), QString::fromUtf8(f.events[i].name)) << i;
        }
    }
    // The texts other than the name are the event's own too.
    const TiCalPackage google(testsupport::dataPath(QStringLiteral("ical/google.ics")));
    // The field is compared directly, without iCalEventName, so it must already be whole and
    // decoded when the package has been read.
    EXPECT_EQ(google.iCalList()[0]->DESCRIPTION,
              QString::fromUtf8("Llamar por la mañana y reservar mesa en el restaurante de siempre para toda la familia"));
    const TiCalPackage legacy(testsupport::dataPath(QStringLiteral("ical/outlook2003_cp1252.ics")));
    EXPECT_EQ(legacy.iCalList()[1]->DESCRIPTION, QString::fromUtf8("Regalo: €20 y una tarta"));
}

} // namespace
