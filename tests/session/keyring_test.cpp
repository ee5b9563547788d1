// The desktop keyring store where no keyring can be reached.
#include "sessiontest.h"

#include <QDirIterator>
#include <QTimer>

namespace {

class Keyring : public ::testing::Test
{
protected:
    // No session bus: there is no keyring.
    QTemporaryDir home;
    EnvironmentGuard noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
    AppDataFolderGuard appData{home.path()};
    EnvironmentGuard config{"XDG_CONFIG_HOME", home.path().toUtf8()};
    KeychainSecretStore store{"photobook-test"};
};

// Nothing is stored, nothing is read back, and no plain-text copy is made
// anywhere.
TEST_F(Keyring, WithoutAKeyringNothingIsStored)
{
    EXPECT_FALSE(store.Write("d_magento_pwd", "secret"));
    EXPECT_EQ(store.Read("d_magento_pwd"), "");
    QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

// The keyring is waited for without running the main thread's events: no
// timer or queued call (a worker's end handler, the session's end) runs
// inside a call of the store; they run afterwards, in the main loop.
TEST_F(Keyring, CallsRunNoEventsOfTheCaller)
{
    QStringList ran;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran << "queued"; }, Qt::QueuedConnection);
    QTimer::singleShot(0, [&] { ran << "timer"; });
    store.Write("d_fb_at", "token");
    EXPECT_TRUE(ran.isEmpty());
    store.Read("d_fb_at");
    EXPECT_TRUE(ran.isEmpty());
    store.Write("d_fb_at", "");
    EXPECT_TRUE(ran.isEmpty());

    ASSERT_TRUE(waitFor([&] { return ran.size() == 2; }));
    EXPECT_TRUE(ran.contains("queued"));
    EXPECT_TRUE(ran.contains("timer"));
}

} // namespace
