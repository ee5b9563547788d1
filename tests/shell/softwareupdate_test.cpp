// The software update: the installer comes from the laboratory into TMP,
// must carry the maker's signature, and starts only after the main window
// has gone; every failure sends the user to the browser instead.
#include "windowtest.h"

#include "signedpe.h"

#include "signutils.h"
#include "softwareupdate.h"
#include "ubitmapspeedbutton.h"
#include "usettings.h"
#include "usettingsfiles.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

const QString GoodHead = QStringLiteral("Hay una nueva versión del programa disponible (3.2.0).\r\n");
const QString Installs = GoodHead + QStringLiteral("Se cerrará el programa y se instalará la nueva versión");
const QString Manual =
    GoodHead + QStringLiteral("Se cerrará el programa y se descargará la nueva versión que debes instalar");

// The address the update downloads from, reset when the test ends.
struct InstallerUrlGuard
{
    ~InstallerUrlGuard() { setInstallerDownloadUrl(QString()); }
};

class SoftwareUpdate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        kit = new testsupport::PeSigningKit(dir->path());
        ASSERT_TRUE(kit->makeCa());
        kit->makeSigner("velmora", "Velmora, S.L.");
        kit->makeSigner("other", "Other Company, S.L.");
        good = new QByteArray(kit->sign("velmora"));
        other = new QByteArray(kit->sign("other"));
    }
    static void TearDownTestSuite()
    {
        delete good;
        delete other;
        delete kit;
        delete dir;
    }

    // The laboratory announces version 3.2.0 at the session start; the
    // update address it builds serves `installer`.
    void SetUp() override
    {
        server = &env.startServer({{"InitSession.xml", "<s><data id=\"S2\" newversion=\"-1\" "
                                                       "currentversion=\"3.2.0\"></data></s>"},
                                   {"GetApp.exe", *good}});
        main = env.shownMainWindow();
        QString sessionid, currentversion;
        bool newversion = false, isadmin = false;
        TGenconfig genconfig;
        TSessionActions actions;
        THttpUtil::instance()->InitSession("U1", "Ana", "F", 0, "ST1", "SUB1", "D1", false, "3.1.0", "Linux", 2,
                                           sessionid, newversion, url, currentversion, genconfig, actions, isadmin,
                                           {});
        ASSERT_TRUE(newversion);
        ASSERT_EQ(currentversion, "3.2.0");
        ASSERT_TRUE(url.startsWith(server->baseUrl() + "/GetApp?"));
        // The start screen's part: its project buttons, its description and
        // the panel over it.
        QWidget *host = main->ScaleRootL();
        BOpen = new TBitmapSpeedButton(host);
        BNew = new TBitmapSpeedButton(host);
        MDesc = new QPlainTextEdit(host);
        MDesc->hide();
        panel = new NewVersionPanel(host);
        panel->setStartScreen({BOpen, BNew, MDesc});
        panel->showNewVersion(url, currentversion);
    }

    QString setupFile() const { return env.appDir() + "TMP/setup.exe"; }

    // OK of the new-version panel, clicked.
    void acceptUpdate()
    {
        QTest::mouseClick(panel->BokNewversion(), Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
    }

    // The message panel's OK, then the staged shutdown to the window's end.
    void closeByOk()
    {
        QPointer<Twndscreencontroller> w = main;
        QTest::mouseClick(main->Bok(), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(waitFor([&] {
            if (!TSession::InstanceIsNull())
                TSession::EndTimer().Fire();
            return w && w->TClose && w->TClose->isActive();
        }));
        w->TCloseTimer();
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !w;
        }));
    }

    static QTemporaryDir *dir;
    static testsupport::PeSigningKit *kit;
    static QByteArray *good;
    static QByteArray *other;

    InstallerUrlGuard urlGuard;
    WindowTestEnvironment env;
    SigningTrustStoreGuard trustStore{kit->caFile()};
    testsupport::LabServerWithFiles *server = nullptr;
    Twndscreencontroller *main = nullptr;
    QString url;
    TBitmapSpeedButton *BOpen = nullptr;
    TBitmapSpeedButton *BNew = nullptr;
    QPlainTextEdit *MDesc = nullptr;
    NewVersionPanel *panel = nullptr;
};

QTemporaryDir *SoftwareUpdate::dir = nullptr;
testsupport::PeSigningKit *SoftwareUpdate::kit = nullptr;
QByteArray *SoftwareUpdate::good = nullptr;
QByteArray *SoftwareUpdate::other = nullptr;

} // namespace

// The maker's installer: the message of the successful path, the exit
// action, and the launcher called with the file once the window is gone.
TEST_F(SoftwareUpdate, TheMakersInstallerStartsWhenTheWindowHasGone)
{
    WindowTestEnvironment::screenshot(main, "newversion");
    acceptUpdate();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(BOpen->Enabled());
    EXPECT_FALSE(BNew->Enabled());
    EXPECT_EQ(main->LMessage()->text(), Installs);
    EXPECT_FALSE(main->PMessage()->isHidden());
    EXPECT_EQ(MDesc->toPlainText(), "");
    EXPECT_EQ(main->FCommandOnExit, setupFile());
    EXPECT_EQ(testsupport::readFile(setupFile()), *good);
    EXPECT_EQ(panel->FSoftSize, good->size());
    EXPECT_TRUE(env.opened.isEmpty());
    EXPECT_EQ(installerDownloadUrl(), url);
    WindowTestEnvironment::screenshot(main, "installs");
    EXPECT_TRUE(env.launched.isEmpty()) << "nothing runs before the window goes";
    closeByOk();
    EXPECT_EQ(env.launched, QStringList{setupFile()});
    EXPECT_TRUE(QFileInfo::exists(setupFile())) << "TMP stays for the installer";
}

// Wrong signer, one changed byte, no signature, a failed download and a TMP
// that cannot be removed: the manual text, the address in the browser, the
// buttons disabled, and nothing started when the program closes.
TEST_F(SoftwareUpdate, EveryFailureSendsTheUserToTheBrowser)
{
    QByteArray changed = *good;
    changed[0x2A0] = char(changed[0x2A0] ^ 0x01);
    const struct
    {
        const char *what;
        QByteArray served;
        bool serverFails;
        bool tmpIsAFile;
        bool fileLeft;
    } cases[] = {
        {"another signer", *other, false, false, true},
        {"one changed byte", changed, false, false, true},
        {"unsigned", testsupport::minimalPeImage(), false, false, true},
        {"truncated", good->left(good->size() / 2), false, false, true},
        {"failed download", *good, true, false, false},
        {"TMP cannot be removed", *good, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        env.opened.clear();
        main->FCommandOnExit.clear();
        BOpen->SetEnabled(true);
        BNew->SetEnabled(true);
        if (QFileInfo(env.appDir() + "TMP").isFile())
            QFile::remove(env.appDir() + "TMP");
        RemoveDirTree(env.appDir() + "TMP");
        server->setFile("GetApp.exe", c.served);
        if (c.serverFails)
            server->addRule({{"action", "GetApp"}, {"status", 500}, {"times", 1}});
        if (c.tmpIsAFile)
            testsupport::writeFile(env.appDir() + "TMP", "in the way");
        panel->showNewVersion(url, "3.2.0");
        acceptUpdate();
        EXPECT_EQ(main->LMessage()->text(), Manual);
        EXPECT_EQ(env.opened, QList<QUrl>{QUrl(url)});
        EXPECT_TRUE(main->FCommandOnExit.isEmpty());
        EXPECT_FALSE(BOpen->Enabled());
        EXPECT_FALSE(BNew->Enabled());
        EXPECT_EQ(QFileInfo::exists(setupFile()), c.fileLeft);
    }
    WindowTestEnvironment::screenshot(main, "manual");
    closeByOk();
    EXPECT_TRUE(env.launched.isEmpty());
}

// Only a web address goes to the browser.
TEST_F(SoftwareUpdate, TheManualAddressOpensOnlyAsAWebAddress)
{
    for (const QString &bad : {QStringLiteral("file:///etc/passwd"), QStringLiteral("mailto:a@b.c"),
                               QStringLiteral("/usr/bin/xterm"), QStringLiteral("ftp://lab/setup.exe")}) {
        env.opened.clear();
        panel->showNewVersion(bad, "3.2.0");
        acceptUpdate();
        EXPECT_EQ(main->LMessage()->text(), Manual) << bad.toStdString();
        EXPECT_TRUE(env.opened.isEmpty()) << bad.toStdString();
        EXPECT_TRUE(main->FCommandOnExit.isEmpty());
    }
}

// The download's progress: a length of 0 leaves the bar; the abort flag is
// always cleared.
TEST_F(SoftwareUpdate, ProgressOfTheDownload)
{
    panel->SoftWorkBegin(panel, 0, 4000);
    EXPECT_EQ(panel->FSoftSize, 4000);
    EXPECT_EQ(main->PB()->value(), 0);
    const struct
    {
        qint64 length, read;
        int bar;
        qint64 size;
    } cases[] = {{200, 50, 25, 200}, {0, 150, 25, 200}, {-1, 10, 25, 200}, {3, 2, 67, 3}};
    for (const auto &c : cases) {
        bool abort = true;
        panel->SoftWork(panel, c.length, c.read, abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(main->PB()->value(), c.bar) << c.length << "/" << c.read;
        EXPECT_EQ(panel->FSoftSize, c.size);
    }
}

// The launcher: the owner's execute bit, the signer checked again just
// before the start, no shell and no arguments; an installer that fails the
// check or that this system cannot start leads to the browser, with the
// reason logged.
TEST_F(SoftwareUpdate, TheLauncherChecksAgainAndFallsBackToTheBrowser)
{
    const QString file = setupFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    setInstallerDownloadUrl(url);
    auto log = [] {
        bool error = false;
        return TSession::instance()->GetLog(error);
    };

    testsupport::writeFile(file, *good);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(startDownloadedInstaller(file)) << "a Windows installer does not start here";
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::ExeOwner);
    EXPECT_EQ(env.opened, QList<QUrl>{QUrl(url)});
    EXPECT_TRUE(log().contains("update: this system cannot start the installer, opening its address:" + file));

    // Changed while it sat in TMP.
    env.opened.clear();
    QByteArray changed = *good;
    changed[0x210] = char(changed[0x210] ^ 0x40);
    testsupport::writeFile(file, changed);
    EXPECT_FALSE(startDownloadedInstaller(file));
    EXPECT_EQ(env.opened, QList<QUrl>{QUrl(url)});
    EXPECT_TRUE(log().contains("update: the installer failed its signature check at start, not run:" + file));

    // A missing file; a download address that is no web address.
    env.opened.clear();
    setInstallerDownloadUrl("file:///etc/passwd");
    QFile::remove(file);
    EXPECT_FALSE(startDownloadedInstaller(file));
    EXPECT_TRUE(env.opened.isEmpty());
}
