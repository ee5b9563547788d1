#include "ansicodepage.h"
#include "datetime.h"
#include "exceptions.h"
#include "fileio.h"
#include "rounding.h"
#include "safepath.h"
#include "testsupport.h"
#include "ustrutils.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

TEST(Rounding, HalfToEven)
{
    const struct {
        double in;
        qint64 out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

// Money goes to whole cents with an exact half cent away from zero; what
// lies below or above the half goes to the nearest cent.
TEST(Rounding, MoneyCentsHalfAwayFromZero)
{
    const struct {
        double in;
        qint64 out;
    } cases[] = {{75.625, 7563},
                 {double(75.625f), 7563},
                 {0.125, 13},
                 {-75.625, -7563},
                 {-0.125, -13},
                 {12.5, 1250},
                 {0.994, 99},
                 {0.996, 100},
                 {0.0049, 0},
                 {-0.0049, 0},
                 {1e30, std::numeric_limits<qint64>::max()},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(moneyCents(c.in), c.out) << c.in;
}

// Values a damaged file can carry: the result stays at the 64-bit limits
// instead of an undefined conversion.
TEST(Rounding, OutOfRangeValuesSaturate)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
    const struct {
        double in;
        qint64 out;
    } cases[] = {{1e30, max},
                 {-1e30, min},
                 {9223372036854775808.0, max},
                 {-9223372036854775808.0, min},
                 {9223372036854774784.0, 9223372036854774784}, // the largest double below 2^63
                 {std::numeric_limits<double>::infinity(), max},
                 {-std::numeric_limits<double>::infinity(), min},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(DateTime, DayCounts)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2021, 1, 1), 44197.0);
    const TDateTime t = EncodeDate(2020, 2, 29) + EncodeTime(18, 30, 15, 500);
    EXPECT_EQ(daysToDateTime(t), QDateTime(QDate(2020, 2, 29), QTime(18, 30, 15, 500)));
    EXPECT_DOUBLE_EQ(dateTimeToDays(QDateTime(QDate(2020, 2, 29), QTime(18, 30, 15, 500))), t);
    int y, m, d;
    DecodeDate(44197.75, y, m, d);
    EXPECT_EQ(QDate(y, m, d), QDate(2021, 1, 1));
}

// Before the epoch the count is negative and the time of day is taken off
// it: the whole part is still the date, and the time still runs forward
// from midnight, across midnight too.
TEST(DateTime, DayCountsBeforeTheEpochKeepTheirDate)
{
    const struct
    {
        QDate date;
        QTime time;
    } cases[] = {{QDate(1604, 4, 12), QTime(10, 30)},     {QDate(1887, 3, 1), QTime(23, 59, 59, 999)},
                 {QDate(1899, 12, 29), QTime(0, 0)},      {QDate(1899, 12, 29), QTime(12, 0)},
                 {QDate(1899, 12, 30), QTime(18, 0)},     {QDate(1999, 12, 31), QTime(10, 30)}};
    for (const auto &c : cases)
    {
        const TDateTime days = dateTimeToDays(c.date, c.time);
        EXPECT_EQ(daysToDate(days), c.date) << c.date.toString().toStdString();
        EXPECT_EQ(daysToDateTime(days), QDateTime(c.date, c.time)) << c.date.toString().toStdString();
        EXPECT_EQ(dateTimeToDays(QDateTime(c.date, c.time)), days);
        // 0.0002 days later is 17.28 s later, on either side of the epoch.
        EXPECT_EQ(daysToDateTime(addDayFraction(days, 0.0002)), QDateTime(c.date, c.time).addMSecs(17280))
            << c.date.toString().toStdString();
    }
    EXPECT_EQ(dateTimeToDays(QDate(1899, 12, 29), QTime(6, 0)), -1.25);
    EXPECT_EQ(addDayFraction(-1.75, 0.5), 0.25);            // 29 Dec 18:00 + 12 h = 30 Dec 06:00
    EXPECT_EQ(addDayFraction(-2.5, 0.75), -1.25);           // 28 Dec 12:00 + 18 h = 29 Dec 06:00
    EXPECT_EQ(addDayFraction(45663.4375, 0.0002), 45663.4375 + 0.0002); // after the epoch, a sum
}

// The fuzzers' stored date of about 1e75 days, and counts like it: no date,
// instead of an undefined conversion.
TEST(DateTime, DayCountsNoDateHasGiveAnInvalidDate)
{
    const double saved = strToDoubleDefault(QString::fromLatin1(testsupport::readFile(
                                                testsupport::dataPath("fuzz/text-days-1e75.txt"))),
                                            0);
    ASSERT_GT(saved, 1e74);
    const double inf = std::numeric_limits<double>::infinity();
    for (double days : {saved, -1e300, 9223372036854775808.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(daysToDate(days).isValid()) << days;
        EXPECT_FALSE(daysToDateTime(days).isValid()) << days;
        int y = 1, m = 1, d = 1;
        DecodeDate(days, y, m, d);
        EXPECT_EQ(QDate(y, m, d).isValid(), false) << days;
    }
    EXPECT_EQ(daysToDate(-693593.5), QDate(1, 1, 1)); // a far date still converts
}

TEST(AnsiCodePage, Windows1252)
{
    const QString text = QString::fromUtf8("Año €5 \u2014 \u4e2d");
    const QByteArray bytes = toAnsi(text);
    EXPECT_EQ(bytes, QByteArray("A\xF1o \x80" "5 \x97 ?"));
    EXPECT_EQ(fromAnsi(bytes), QString::fromUtf8("Año €5 \u2014 ?"));
    EXPECT_EQ(fromAnsi(QByteArray("\x81")), QString(QChar(0x81)));
}

TEST(SafePaths, BareNamesAndJoins)
{
    EXPECT_EQ(bareFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(bareFileName("..\\..\\evil.dll"), "evil.dll");
    EXPECT_EQ(bareFileName(".."), "_");
    EXPECT_EQ(bareFileName("dir/"), "_");
    EXPECT_EQ(safeJoin("/data/cache", "a/../b.png"), "/data/cache/b.png");
    QTemporaryDir dir;
    EXPECT_TRUE(isInsideFolder(dir.path(), dir.path() + "/x/y"));
    EXPECT_FALSE(isInsideFolder(dir.path() + "/x", dir.path() + "/x/../y"));
}

namespace {

// Runs write with files limited to 100 bytes; answers whether it failed
// with a file error.
bool failsPastFileSizeLimit(const std::function<void()> &write)
{
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limited);
    bool failed = false;
    try {
        write();
    } catch (const EFileError &) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return failed;
}

} // namespace

TEST(AtomicFiles, FailureKeepsPreviousCopy)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f.txt";
    writeFileAtomic(path, "first");
    writeFileAtomic(path, "second");
    EXPECT_EQ(readWholeFile(path), "second");
    // A folder where the file should be: the write fails and the folder stays.
    QDir().mkpath(dir.path() + "/taken");
    EXPECT_THROW(writeFileAtomic(dir.path() + "/taken", "x"), EFileError);
    EXPECT_TRUE(QFileInfo(dir.path() + "/taken").isDir());

    // The disk refuses a small file half-way (the error only shows when the
    // buffer is flushed): the previous copy stays, no short file replaces it.
    EXPECT_TRUE(failsPastFileSizeLimit([&] { writeFileAtomic(path, QByteArray(1000, 'x')); }));
    EXPECT_EQ(readWholeFile(path), "second");
}

// A whole file reads as QFile reads it, whatever its size; what is no plain
// file fails as QFile fails.
TEST(WholeFiles, ReadAsQFileReadsThem)
{
    QTemporaryDir dir;
    QByteArray binary(70000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7 % 251);
    const QByteArray contents[] = {QByteArray(), QByteArray("x"), QByteArray("\xff\xd8 a thumbnail\0 with a nul", 26),
                                   QByteArray(4096, 'p'), QByteArray(4097, 'q'), binary};
    int n = 0;
    for (const QByteArray &bytes : contents) {
        const QString path = dir.path() + "/f" + QString::number(n++) + ".bin";
        testsupport::writeFile(path, bytes);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();
        EXPECT_EQ(expected, bytes);
        EXPECT_EQ(readWholeFile(path), expected) << bytes.size();
        // A relative name, as QFile takes it.
        EXPECT_EQ(readWholeFile(QDir::current().relativeFilePath(path)), expected) << bytes.size();
    }
    // A file the system fills only when read (its size says 0).
    if (QFileInfo::exists("/proc/self/status")) {
        const QByteArray status = readWholeFile("/proc/self/status");
        EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
    }
    for (const QString &bad : {dir.path() + "/missing.bin", dir.path()}) {
        QFile f(bad);
        ASSERT_FALSE(f.open(QIODevice::ReadOnly));
        const QString expected = QStringLiteral("Cannot open file \"%1\". %2").arg(bad, f.errorString());
        try {
            readWholeFile(bad);
            ADD_FAILURE() << bad.toStdString() << " was read";
        } catch (const EFileError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), expected);
        }
    }
}

// A download's file: the earlier copy stays until the new one is committed
// whole; nothing of an abandoned one is left behind, not even its folders.
TEST(ReplacingFiles, OnlyACommittedFileReplacesTheEarlierOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f.bin";
    writeFileReplacing(path, "first");
    // A new file is made as any other (the umask applies).
    testsupport::writeFile(dir.path() + "/plain.bin", "x");
    EXPECT_EQ(QFileInfo(path).permissions(), QFileInfo(dir.path() + "/plain.bin").permissions());
    QFile::remove(dir.path() + "/plain.bin");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QFileDevice::Permissions kept = QFileInfo(path).permissions();
    {
        ReplacingFile file(path);
        file.device().write("partial");
    }
    EXPECT_EQ(readWholeFile(path), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});

    {
        ReplacingFile file(path);
        reserveFileRoom(file.device(), 1 << 20);
        file.device().write("second");
        EXPECT_EQ(readWholeFile(path), "first");
        file.commit();
    }
    // Exactly what was written, however much room was reserved.
    EXPECT_EQ(readWholeFile(path), "second");
    EXPECT_EQ(QFileInfo(path).permissions(), kept);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});

    const QString nested = dir.path() + "/a/b/c.bin";
    {
        ReplacingFile file(nested);
        EXPECT_TRUE(QFileInfo(dir.path() + "/a/b").isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/a"));

    // A folder where the file should be: the commit fails and the folder stays.
    QDir().mkpath(dir.path() + "/taken");
    EXPECT_THROW(writeFileReplacing(dir.path() + "/taken", "x"), EFileError);
    EXPECT_TRUE(QFileInfo(dir.path() + "/taken").isDir());

    // The disk refuses the bytes half-way: the earlier copy stays.
    EXPECT_TRUE(failsPastFileSizeLimit([&] { writeFileReplacing(path, QByteArray(1000, 'x')); }));
    EXPECT_EQ(readWholeFile(path), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});
}

// Whatever held the name gives way to the committed file: a large copy
// (let go of apart from the caller, its descriptor not kept), a link (the
// file it names stays) and a pipe (nothing waits for a writer).
TEST(ReplacingFiles, WhatHeldTheNameGivesWay)
{
    const auto openFiles = [] {
        return QDir("/proc/self/fd")
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
            .size();
    };
    QTemporaryDir dir;
    const QByteArray large(3 << 20, 'L');
    testsupport::writeFile(dir.path() + "/pointee.bin", large);
    const struct
    {
        const char *name;
        std::function<void(const QString &)> make;
    } cases[] = {
        {"large", [&](const QString &p) { testsupport::writeFile(p, large); }},
        {"link", [&](const QString &p) { QFile::link(dir.path() + "/pointee.bin", p); }},
        {"pipe", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + "/" + c.name;
        c.make(path);
        const qsizetype before = openFiles();
        writeFileReplacing(path, "new");
        EXPECT_EQ(readWholeFile(path), "new") << c.name;
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << c.name;
        EXPECT_TRUE(waitFor([&] { return openFiles() <= before; })) << c.name;
    }
    EXPECT_EQ(readWholeFile(dir.path() + "/pointee.bin"), large);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 4);
}
