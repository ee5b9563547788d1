// The client utilities: process names, the connection state, opening
// addresses and files, the network-error mark and the path routine.
#include "windowtest.h"

#include "fakeopener.h"
#include "servercallscope.h"
#include "waitfor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>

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

// The desktop's opener is run and its answer waited for: an opener that
// fails (no browser on the desktop) or cannot start is a failure, logged
// without the address's query; one that ends well or still runs when the
// time is up (it runs the browser it started) opened the address.
TEST(ClientUtils, ShellOpenTellsWhatTheDesktopsOpenerDid)
{
    WindowTestEnvironment env;
    TSession *s = TSession::instance();
    ShellOpenTimeLimitGuard limit(200);
    const QString address = QStringLiteral("https://shop.example/pay?ticket=T-31");
    const struct
    {
        const char *name;
        FakeDesktopOpener::Answer answer;
        bool opened;
        bool ran;
    } cases[] = {
        {"fails", FakeDesktopOpener::Answer::Fails, false, true},
        {"opens", FakeDesktopOpener::Answer::Opens, true, true},
        {"runs on", FakeDesktopOpener::Answer::RunsOn, true, true},
        {"cannot start", FakeDesktopOpener::Answer::CannotStart, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s->ClearLog();
        FakeDesktopOpener opener(c.answer);
        // Kept beyond the case: an answer may come after it.
        const auto told = std::make_shared<QList<bool>>();
        EXPECT_TRUE(ShellOpen(address, [told](bool opened) { *told << opened; }));
        EXPECT_TRUE(told->isEmpty()) << "the answer comes from the event loop";
        ASSERT_TRUE(waitFor([&] { return !told->isEmpty() && told->last() == c.opened; }));
        // On a busy machine a failing opener may still run when the time is
        // up: it is told as opened first, then as failed.
        if (told->size() > 1) {
            EXPECT_EQ(*told, QList<bool>({true, false}));
        }
        if (c.ran)
            EXPECT_TRUE(waitFor([&] { return opener.opened() == QStringList{address}; }));
        else
            EXPECT_TRUE(opener.opened().isEmpty());
        bool error = false;
        const QString log = s->GetLog(error);
        EXPECT_EQ(log.contains(QStringLiteral("ShellOpen failed:https://shop.example/pay")), !c.opened);
        EXPECT_EQ(error, !c.opened);
        EXPECT_FALSE(log.contains(QStringLiteral("T-31"))) << log.toStdString();
    }
    // A refused target is told as not opened too.
    std::optional<bool> told;
    EXPECT_FALSE(ShellOpen(QStringLiteral("javascript:alert(1)"), [&told](bool opened) { told = opened; }));
    ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
    EXPECT_FALSE(*told);
}

// An opener that still runs on the time limit counts as having opened the
// address; when it then fails after all, the caller hears that too, once,
// and the failure is logged.
TEST(ClientUtils, ShellOpenTellsAnOpenersLateFailure)
{
    WindowTestEnvironment env;
    TSession *s = TSession::instance();
    // The limit passes at the first turn of the event loop.
    ShellOpenTimeLimitGuard limit(0);
    FakeDesktopOpener opener(FakeDesktopOpener::Answer::RunsOnThenFails);
    const QString address = QStringLiteral("https://shop.example/pay?ticket=T-32");
    QList<bool> told;
    EXPECT_TRUE(ShellOpen(address, [&told](bool opened) { told << opened; }));
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty() && opener.opened() == QStringList{address}; }));
    EXPECT_EQ(told, QList<bool>{true});
    bool error = false;
    EXPECT_FALSE(s->GetLog(error).contains(QStringLiteral("ShellOpen failed:")));
    opener.release();
    ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
    EXPECT_EQ(told, QList<bool>({true, false}));
    const QString log = s->GetLog(error);
    EXPECT_TRUE(log.contains(QStringLiteral("ShellOpen failed:https://shop.example/pay (xdg-open ended with 3)")))
        << log.toStdString();
    EXPECT_TRUE(error);
    EXPECT_FALSE(log.contains(QStringLiteral("T-32")));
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
