// The desktop keyring store where no keyring can be reached.
#include "sessiontest.h"

#include <QDirIterator>

namespace {

// With no session bus there is no keyring: nothing is stored, nothing is
// read back, and no plain-text copy is made anywhere.
TEST(Keyring, WithoutAKeyringNothingIsStored)
{
    EnvironmentGuard noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QTemporaryDir home;
    AppDataFolderGuard appData(home.path());
    EnvironmentGuard config("XDG_CONFIG_HOME", home.path().toUtf8());
    TKeychainSecretStore store("photobook-test");
    EXPECT_FALSE(store.Write("d_magento_pwd", "secret"));
    EXPECT_EQ(store.Read("d_magento_pwd"), "");
    QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

} // namespace
