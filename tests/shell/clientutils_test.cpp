// The client utilities: process names, the connection state, opening
// addresses and files, the network-error mark and the path routine.
#include "windowtest.h"

#include "servercallscope.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

struct InterfacesGuard
{
    explicit InterfacesGuard(QList<NetworkInterfaceState> list)
    {
        setNetworkInterfacesHook([list] { return list; });
    }
    ~InterfacesGuard() { setNetworkInterfacesHook(nullptr); }
};

} // namespace

TEST(ClientUtils, NetworkErrorsAreMarkedByTheirCodes)
{
    const struct
    {
        const char *message;
        bool nonNetwork;
    } cases[] = {
        {"Socket Error # 10054 Connection reset by peer.", false},
        {"get:(12002):http://x/GetThemes", false},
        {"Host not found 11001", false},
        {"(12029) could not connect", true}, // a failed connection alone is not in the list
        {"server response=500", true},
        {"", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsNonNetworkError(QString::fromUtf8(c.message)), c.nonNetwork) << c.message;
        EXPECT_EQ(IsNonNetworkError(Exception(QString::fromUtf8(c.message))), c.nonNetwork) << c.message;
    }
    EXPECT_FALSE(IsNonNetworkError(std::runtime_error("read 12002 timed out")));
}

TEST(ClientUtils, StripTrailingPathDelimRemovesOneDelimiter)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b//", "/a/b/"}, {"/a/b/", "/a/b"}, {"/a/b", "/a/b"}, {"", ""}, {"/", ""}, {"c:\\x\\", "c:\\x"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(StripTrailingPathDelim(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ClientUtils, ListProcessNamesAppendsTheRunningProgramsAfterWhatTheListHeld)
{
    QStringList names{QStringLiteral("already.exe")};
    ListProcessNames(names);
    ASSERT_GT(names.size(), 2);
    EXPECT_EQ(names.first(), QStringLiteral("already.exe"));
    // Names only, no folders; our own process is among them.
    EXPECT_TRUE(names.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    for (const QString &n : names)
        EXPECT_FALSE(n.contains(QLatin1Char('/'))) << n.toStdString();
}

TEST(ClientUtils, ConnectedMeansAnUpNonLoopbackInterfaceWithAnAddress)
{
    const NetworkInterfaceState lo{true, true, true};
    const NetworkInterfaceState eth{true, false, true};
    const NetworkInterfaceState down{false, false, true};
    const NetworkInterfaceState bare{true, false, false};
    const struct
    {
        QList<NetworkInterfaceState> interfaces;
        bool connected;
    } cases[] = {{{}, false}, {{lo}, false}, {{lo, down, bare}, false}, {{lo, eth}, true}, {{down, eth}, true}};
    for (const auto &c : cases) {
        InterfacesGuard guard(c.interfaces);
        EXPECT_EQ(IsInternetConnected(), c.connected) << c.interfaces.size();
    }
}

TEST(ClientUtils, ShellOpenOpensOnlyWebAndMailAddressesAndExistingNonProgramFiles)
{
    WindowTestEnvironment env;
    TSession *s = TSession::instance();
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("order.pdf"));
    testsupport::writeFile(doc, "%PDF");
    const QString program = dir.filePath(QStringLiteral("setup.sh"));
    testsupport::writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    const struct
    {
        QString target;
        QString opened; // empty: refused
    } cases[] = {
        {QStringLiteral("https://shop.example/checkout?id=1"), QStringLiteral("https://shop.example/checkout?id=1")},
        {QStringLiteral("HTTP://shop.example/"), QStringLiteral("http://shop.example/")},
        {QStringLiteral("mailto:help@example.com"), QStringLiteral("mailto:help@example.com")},
        {doc, QUrl::fromLocalFile(doc).toString()},
        {dir.path(), QUrl::fromLocalFile(dir.path()).toString()},
        {program, {}},
        {dir.filePath(QStringLiteral("missing.pdf")), {}},
        {QStringLiteral("ftp://files.example/x"), {}},
        {QStringLiteral("javascript:alert(1)"), {}},
        {QStringLiteral("file:///etc/passwd"), {}},
        {QStringLiteral("http:nohost"), {}},
        {QString(), {}},
    };
    for (const auto &c : cases) {
        env.opened.clear();
        const bool handed = ShellOpen(c.target);
        EXPECT_EQ(handed, !c.opened.isEmpty()) << c.target.toStdString();
        EXPECT_EQ(env.opened.isEmpty() ? QString() : env.opened.first().toString(), c.opened)
            << c.target.toStdString();
    }
    bool error = false;
    const QString log = s->GetLog(error);
    EXPECT_TRUE(log.contains(QStringLiteral("ShellOpen refused:") + program));
    EXPECT_TRUE(log.contains(QStringLiteral("ShellOpen refused:javascript:alert(1)")));
    EXPECT_FALSE(error); // refusals are not errors
}

TEST(ServerCallScope, MarksNestedCallsUntilTheOutermostEnds)
{
    EXPECT_FALSE(ServerCallScope::running());
    {
        ServerCallScope outer;
        {
            ServerCallScope inner;
            EXPECT_TRUE(ServerCallScope::running());
        }
        EXPECT_TRUE(ServerCallScope::running());
    }
    EXPECT_FALSE(ServerCallScope::running());
}
