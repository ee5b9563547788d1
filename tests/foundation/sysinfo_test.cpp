/*
 * Compares the system queries with a second source for the same fact: Qt, /proc/meminfo, or the
 * constants the program was built with. Antivirus detection runs against small shell scripts in
 * temporary folders, which guards put in place of the real search paths for the length of a test.
 * The remaining tests feed tables of inputs to the helpers for environment variables, version
 * comparison and version splitting.
 */
#include "CEVersionInfo.h"
#include "buildsettings.h"
#include "hookguards.h"
#include "testsupport.h"
#include "udiskutils.h"
#include "uwindowsutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTemporaryDir>

TEST(SystemInfo, SystemNameAndMemory)
{
    EXPECT_EQ(WindowsVersionName(), QSysInfo::prettyProductName());
    EXPECT_FALSE(WindowsVersionName().isEmpty());
    EXPECT_FALSE(IsWindowsServer());

    // /proc/meminfo states the same total in KiB.
    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QByteArray line = meminfo.readLine().simplified(); // "MemTotal: 123 kB"
    ASSERT_TRUE(line.startsWith("MemTotal:"));
    // simplified() has reduced the padding to single blanks, so part 1 is the number. A line of
    // "MemTotal: 2048 kB" would have to give 2048 * 1024 = 2097152 bytes.
    EXPECT_EQ(TotalPhysicalMemory(), line.split(' ')[1].toLongLong() * 1024);
}

TEST(SystemInfo, FreeDiskSpaceIsWhatTheUserMayWrite)
{
    QTemporaryDir dir;
    const qint64 free = DiskFreeBytes(dir.path());
    const QStorageInfo storage(dir.path());
    EXPECT_GT(free, 0);
    EXPECT_LE(free, storage.bytesFree()) << "reserved blocks are not counted";
    // Other processes may write to the disk between the two queries, so the values are allowed to
    // differ by 64 MiB.
    EXPECT_NEAR(double(free), double(storage.bytesAvailable()), 64.0 * 1024 * 1024);
    EXPECT_EQ(DiskFreeBytes(dir.path() + "/no/such/folder"), 0);
}

TEST(SystemInfo, AntivirusIsClamavWhenItsDaemonIsInstalled)
{
    QTemporaryDir dir;
    const QString daemon = dir.path() + "/clamd";
    // The version expected below is the part of this line between "ClamAV " and the first slash.
    testsupport::writeFile(daemon, "#!/bin/sh\necho 'ClamAV 1.0.5/27201/Sun Feb 25 09:00:00 2024'\n");
    QFile::setPermissions(daemon, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The "x" values show that the outputs are really written, also when nothing is found and they
    // must become empty.
    QString name = "x", version = "x", path = "x";
    AntivirusDaemonPathsGuard paths({dir.path() + "/missing", daemon});
    GetAntivirusInfo(name, version, path);
    EXPECT_EQ(name, "ClamAV");
    EXPECT_EQ(version, "1.0.5");
    EXPECT_EQ(path, daemon);
    QuerySecurityProduct(2, name, version, path);
    EXPECT_EQ(name, "") << "no firewall product is known";

    // Takes effect while the first guard is still alive. The two are destroyed in reverse order at
    // the end of the test, so each undoes its own change.
    AntivirusDaemonPathsGuard missingOnly({dir.path() + "/missing"});
    GetAntivirusInfo(name, version, path);
    EXPECT_EQ(name, "");
    EXPECT_EQ(version, "");
    EXPECT_EQ(path, "");
}

// The known products are looked for under a root; of two installed, the
// one the table lists last is reported.
TEST(SystemInfo, AntivirusIsTheLastKnownProductFound)
{
    QTemporaryDir root;
    AntivirusRootGuard guard(root.path());
    QString name = "x", version = "x", path = "x";
    GetAntivirusInfo(name, version, path);
    EXPECT_EQ(name, "") << "none installed";
    EXPECT_EQ(path, "");

    // Both programs are laid out under the temporary root at their usual absolute paths. They
    // print nothing, and the version expected below is empty.
    for (const QString daemon : {"/usr/sbin/clamd", "/opt/microsoft/mdatp/sbin/wdavdaemon"}) {
        QDir().mkpath(root.path() + QFileInfo(daemon).path());
        testsupport::writeFile(root.path() + daemon, "#!/bin/sh\n");
        QFile::setPermissions(root.path() + daemon, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    GetAntivirusInfo(name, version, path);
    EXPECT_EQ(name, "Microsoft Defender");
    EXPECT_EQ(version, "");
    EXPECT_EQ(path, root.path() + "/opt/microsoft/mdatp/sbin/wdavdaemon");
}

TEST(SystemInfo, SmallHelpers)
{
    qputenv("PB_TEST_DIR", "/opt/av");
    // Just the variable is replaced; the backslashes stay. An unknown name keeps its percent
    // signs, and so does a percent sign without a partner.
    EXPECT_EQ(ExpandEnvironment("%PB_TEST_DIR%\\bin\\av.exe"), "/opt/av\\bin\\av.exe");
    EXPECT_EQ(ExpandEnvironment("%PB_NOT_SET%/x %"), "%PB_NOT_SET%/x %");
    const struct
    {
        int major, minor, rmajor, rminor;
        bool atLeast;
    } cases[] = {{10, 0, 6, 1, true}, {6, 1, 6, 1, true}, {6, 0, 6, 1, false}, {5, 9, 6, 0, false}};
    // The minor number counts only when the major numbers are equal: 10.0 satisfies 6.1 although 0
    // is below 1, and 5.9 does not satisfy 6.0 although 9 is above 0.
    for (const auto &c : cases)
        EXPECT_EQ(IsVersionAtLeast(c.major, c.minor, c.rmajor, c.rminor), c.atLeast);
}

TEST(VersionInfo, OwnBlockFromTheBuild)
{
    const TCEVersionInfo own;
    EXPECT_EQ(own.CompanyName, PHOTOBOOK_COMPANY_NAME);
    EXPECT_EQ(own.FileVersion, PHOTOBOOK_FILE_VERSION);
    EXPECT_EQ(own.ProductVersion, PHOTOBOOK_VERSION);
    const QStringList parts = own.FileVersion.split('.');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(own.MajorVersion, parts[0]);
    EXPECT_EQ(own.MinorVersion, parts[1]);
    EXPECT_EQ(own.Release, parts[2]);
    EXPECT_EQ(own.Build, parts[3]);

    // A file without such a version block yields the placeholder text in the fields, not empty
    // strings.
    const TCEVersionInfo other("/bin/sh");
    EXPECT_EQ(other.CompanyName, "<info not available>");
    EXPECT_EQ(other.Build, "<info not available>");
}

// Commas separate as well as dots. A fifth part stays attached to the build ("4.5"), and with two
// parts the second is the build, which leaves minor and release empty. Without a separator there
// is nothing to split, and the four results are the placeholder.
TEST(VersionInfo, SplittingTheFileVersion)
{
    const QString na = "<info not available>";
    const struct
    {
        QString version, major, minor, release, build;
    } cases[] = {{"1.2.3.4", "1", "2", "3", "4"}, {"1,2,3,4", "1", "2", "3", "4"}, {"1.2.3.4.5", "1", "2", "3", "4.5"},
                 {"1.2", "1", "", "", "2"},       {"7", na, na, na, na},           {"", na, na, na, na}};
    for (const auto &c : cases) {
        QString major, minor, release, build;
        splitFileVersion(c.version, major, minor, release, build);
        EXPECT_EQ(QStringList({major, minor, release, build}), QStringList({c.major, c.minor, c.release, c.build}))
            << c.version.toStdString();
    }
}
