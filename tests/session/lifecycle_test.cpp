// The session's creation, end and re-creation, its log, its values file and
// the workers' switches.
#include "sessiontest.h"

#include "ansicodepage.h"
#include "buildsettings.h"
#include "fileio.h"
#include "labcipher.h"
#include "picturesettings.h"
#include "regional.h"
#include "ufacebook2.h"
#include "umagento.h"
#include "usettings.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

class Lifecycle : public ::testing::Test
{
protected:
    DefaultLocaleGuard german{QLocale(QLocale::German, QLocale::Germany)};
    NowHookGuard clock{[] { return QDateTime(QDate(2024, 5, 12), QTime(17, 56, 3)); }};
    SessionEnvironment env;
};

TEST_F(Lifecycle, CreatedOnFirstUseWithItsStartingValues)
{
    EXPECT_TRUE(TSession::InstanceIsNull());
    TSession *s = TSession::instance();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(TSession::InstanceIsNull());
    EXPECT_EQ(TSession::instance(), s);
    EXPECT_FALSE(FirstSession());
    EXPECT_FALSE(SessionFailed());

    EXPECT_EQ(s->forcemovetopageOnDocShow, -1);
    EXPECT_EQ(s->Currentlang(), "ES");
    EXPECT_EQ(s->genconfig->data->imasperpage, 50);
    EXPECT_EQ(s->Calendar->currentlang, "ES");
    EXPECT_FALSE(s->Calendar->LCalendars.has_value());
    EXPECT_FALSE(s->LAutoPagesInfo.LTemplates.has_value());
    EXPECT_FALSE(s->LFontsPredef.has_value());
    EXPECT_EQ(s->store, nullptr);
    EXPECT_FALSE(s->LMainThemes.has_value());
    EXPECT_TRUE(s->currentproj->filename.isEmpty());
    EXPECT_EQ(s->currentproj->caldata->mes, 1);
    EXPECT_EQ(s->currentproj->predefcolor1(), 0xFFFFFFFFu);
    EXPECT_NE(s->fb, nullptr);
    EXPECT_NE(s->magento, nullptr);
    EXPECT_TRUE(s->magento->tarifa.isEmpty());

    // Every worker exists and runs; the uploader knows the resizer.
    for (TSessionWorker *w : {static_cast<TSessionWorker *>(s->getter), static_cast<TSessionWorker *>(s->resizer),
                              static_cast<TSessionWorker *>(s->putter), static_cast<TSessionWorker *>(s->imageloader),
                              static_cast<TSessionWorker *>(s->spellchecker)}) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Started());
        EXPECT_FALSE(w->Suspended());
    }
    EXPECT_EQ(s->putter->resizer, s->resizer);

    // The layers below reach it through their hooks.
    EXPECT_EQ(serverClientHooks().appDir(), env.appDir());
    s->userid = "U7";
    EXPECT_EQ(serverClientHooks().userId(), "U7");
    s->currentproj->filename = "/x/p.xml";
    EXPECT_EQ(currentProjectFileName(), "/x/p.xml");
}

// The end: the uploader ends before the resizer is told to; the end is
// announced on the end timer's second, then a new session can begin.
TEST_F(Lifecycle, TerminatedAndCreatedAgain)
{
    TSession *s = TSession::instance();
    s->switchsuspendupoader();
    s->switchsuspendresizer();
    EXPECT_TRUE(s->putter->Suspended());
    EXPECT_TRUE(s->resizer->Suspended());
    int ends = 0;
    s->OnEnd = [&](TObject *sender) {
        EXPECT_EQ(sender, s);
        ++ends;
    };
    s->OnUploaded = [](int) {};
    s->Terminate();
    EXPECT_TRUE(s->Terminating());
    EXPECT_FALSE(s->OnUploaded);
    ASSERT_TRUE(
        waitFor([&] { return !s->getter && !s->putter && !s->resizer && !s->imageloader && !s->spellchecker; }));
    EXPECT_TRUE(TSession::EndTimer().Enabled());
    EXPECT_EQ(ends, 0);

    bool error = true;
    const QString log = s->GetLog(error);
    EXPECT_FALSE(error);
    for (const char *line : {"getter end", "putter end", "spellcheker end", "loader end", "resizer end"})
        EXPECT_TRUE(log.contains(QString("\t ") + line)) << line;
    EXPECT_LT(log.indexOf("putter end"), log.indexOf("resizer end"));

    TSession::EndTimer().Fire();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(TSession::EndTimer().Enabled());
    TSession::FreeAndNilInstance();
    EXPECT_TRUE(TSession::InstanceIsNull());

    // The freed session wrote its log, ciphered, named by date and time.
    const QString logFile = env.appDir() + "LOGS/" +
                            QLocale().toString(QDate(2024, 5, 12), QLocale::ShortFormat).replace('.', '_') +
                            " 17_56_03.log";
    EXPECT_TRUE(QFile::exists(logFile)) << logFile.toStdString();

    TSession *again = startedSession();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getter, nullptr);
    bool againError = false;
    EXPECT_FALSE(again->GetLog(againError).contains("getter end")); // a log of its own
}

TEST_F(Lifecycle, EmergencyFreeLeavesTheObject)
{
    TSession *s = TSession::instance();
    TSession::EmergencyFree();
    EXPECT_TRUE(TSession::InstanceIsNull());
    EXPECT_EQ(s->Currentlang(), "ES"); // still there
    // The object is the caller's now; it ends like any session.
    bool ended = false;
    s->OnEnd = [&](TObject *) { ended = true; };
    s->Terminate();
    ASSERT_TRUE(
        waitFor([&] { return !s->getter && !s->putter && !s->resizer && !s->imageloader && !s->spellchecker; }));
    TSession::EndTimer().Fire();
    EXPECT_TRUE(ended);
    delete s;
}

TEST_F(Lifecycle, LogTextAndEvents)
{
    TSession *s = startedSession();
    s->ClearLog();
    bool error = true;
    EXPECT_EQ(s->GetLog(error), "");
    EXPECT_FALSE(error);

    int changes = 0, errors = 0;
    s->OnLogChange = [&](TObject *sender) {
        EXPECT_EQ(sender, s);
        ++changes;
    };
    s->OnLogError = [&](TObject *) { ++errors; };
    const TDateTime midnight = EncodeDate(2024, 5, 12);
    s->AddLog("plain", midnight + EncodeTime(9, 5, 7, 0), false);
    s->AddLog("boom", midnight, true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(errors, 1);

    const QString date = QLocale().toString(QDate(2024, 5, 12), QLocale::ShortFormat);
    EXPECT_EQ(s->GetLog(error),
              date + " 09:05:07\t plain\r\n****ERROR*****\r\n" + date + "\t boom\r\n****ERROR*****\r\n");
    EXPECT_TRUE(error);

    s->ClearLog();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(s->GetLog(error), "");
    s->OnLogChange = nullptr;
    s->OnLogError = nullptr;
}

// The laboratory's own cipher (OpenSSL's Blowfish, checked against vectors of
// the openssl command) reads a log file back to its plain bytes.
QByteArray decipherLogFile(const QString &file)
{
    const QByteArray line = testsupport::readFile(file).trimmed();
    return QByteArray::fromStdString(labcipher::decipher(labcipher::keyFromPassword(PHOTOBOOK_LOG_PASSWORD),
                                                         QByteArray::fromBase64(line).toStdString()));
}

// The file holds one Base64 line: the lines (no error markers) in the ANSI
// code page, ciphered with the log's pass phrase. The locale is German: the
// short date "dd.MM.yy" and a 24-hour time.
TEST_F(Lifecycle, LogFileIsOneCipheredLine)
{
    TSession *s = startedSession();
    s->ClearLog();
    const QString file = env.home.path() + "/l.log";
    s->WriteLogFile(file);
    EXPECT_FALSE(QFile::exists(file));

    const TDateTime day = EncodeDate(2024, 5, 12);
    s->AddLog("año 1", day + EncodeTime(10, 0, 0, 0), false);
    s->AddLog("fallo", day + EncodeTime(15, 0, 1, 0), true);
    s->WriteLogFile(file);
    const QByteArray content = testsupport::readFile(file);
    ASSERT_TRUE(content.endsWith("\r\n"));
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_FALSE(content.contains("fallo"));
    EXPECT_EQ(decipherLogFile(file), "12.05.24 10:00:00\t a\xF1o 1\r\n12.05.24 15:00:01\t fallo\r\n");

    // An existing file is replaced.
    s->ClearLog();
    s->AddLog("x", day, false);
    s->WriteLogFile(file);
    EXPECT_EQ(decipherLogFile(file), "12.05.24\t x\r\n");
}

// A log handler may wait for the main thread: a line logged from another
// thread holds no lock of the session's while the handlers run, so the main
// thread can read the session through the hooks, and even free it, meanwhile.
// The session then goes once the line is in.
TEST_F(Lifecycle, LogHandlersMayWaitForTheMainThread)
{
    TSession *s = startedSession();
    bool ended = false;
    s->OnEnd = [&](TObject *) { ended = true; };
    s->Terminate();
    ASSERT_TRUE(
        waitFor([&] { return !s->getter && !s->putter && !s->resizer && !s->imageloader && !s->spellchecker; }));
    if (!ended)
        TSession::EndTimer().Fire();
    ASSERT_TRUE(ended);

    QSemaphore inHandler, mainDone;
    std::atomic<bool> waited{false};
    s->OnLogChange = [&](TObject *) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        inHandler.release();
        // Bounded, so that a main thread blocked by the logger fails the test
        // instead of hanging it.
        waited = mainDone.tryAcquire(1, 10000);
    };
    std::thread worker([] { serverClientHooks().addLog("from a worker", EncodeDate(2024, 5, 12), false); });
    ASSERT_TRUE(inHandler.tryAcquire(1, 10000));

    s->userid = "U9";
    EXPECT_EQ(serverClientHooks().userId(), "U9");
    EXPECT_EQ(currentProjectFileName(), "");
    TSession::FreeAndNilInstance();
    EXPECT_TRUE(TSession::InstanceIsNull());
    mainDone.release();
    worker.join();
    EXPECT_TRUE(waited);

    const QString logs = env.appDir() + "LOGS/";
    ASSERT_TRUE(waitFor([&] { return QDir(logs).entryList(QDir::Files).size() == 1; }));
    EXPECT_TRUE(decipherLogFile(logs + QDir(logs).entryList(QDir::Files).first()).contains("\t from a worker\r\n"));
}

// The professional field is scrambled into DATA/config.txt; the three
// secrets go to the keyring only, and an older copy in the file is dropped.
TEST_F(Lifecycle, SessionValues)
{
    TSession *s = TSession::instance();
    const QString file = env.appDir() + "DATA/config.txt";
    QString value = "x";
    s->LoadSessionData(d_magento_prof, value);
    EXPECT_EQ(value, "");

    s->saveSessionData(d_magento_prof, "Estudio Peña");
    const QByteArray stored = testsupport::readFile(file);
    EXPECT_TRUE(stored.startsWith("[DATA]\r\n3="));
    EXPECT_FALSE(stored.contains("Estudio"));
    s->LoadSessionData(d_magento_prof, value);
    EXPECT_EQ(value, "Estudio Peña");

    // A file written by an older version holds the secrets scrambled.
    testsupport::writeFile(file, stored + "0=abc\r\n1=def\r\n2=ghi\r\n");
    const struct
    {
        TDataField field;
        QString key, value;
    } secrets[] = {{d_fb_at, "d_fb_at", "EAAB token"},
                   {d_magento_user, "d_magento_user", "ana@example.com"},
                   {d_magento_pwd, "d_magento_pwd", "pa ss"}};
    for (const auto &c : secrets) {
        s->saveSessionData(c.field, c.value);
        EXPECT_EQ(env.secrets->entries().value(c.key), c.value);
        s->LoadSessionData(c.field, value);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(testsupport::readFile(file), stored);
    s->LoadSessionData(d_magento_prof, value);
    EXPECT_EQ(value, "Estudio Peña");

    // Emptied secrets leave the keyring.
    s->saveSessionData(d_magento_pwd, "");
    EXPECT_FALSE(env.secrets->entries().contains("d_magento_pwd"));
}

// The key that names the login's cache file is made once, at random, and
// kept in the keyring; without a keyring there is none.
TEST_F(Lifecycle, TheCacheNameKeyIsRandomAndKeptInTheKeyring)
{
    TSession::instance();
    const auto keyOf = serverClientHooks().cacheNameKey;
    ASSERT_TRUE(keyOf);
    const QByteArray key = keyOf();
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(env.secrets->entries().value("cache_name_key"), QString::fromLatin1(key.toHex()));
    EXPECT_EQ(keyOf(), key);

    // Another installation draws another key.
    auto other = std::make_shared<MemorySecretStore>();
    {
        const SessionSecretStoreGuard store(other);
        EXPECT_NE(keyOf(), key);
    }

    // A store that keeps nothing gives no key.
    struct NoKeyring : SecretStore
    {
        bool Write(const QString &, const QString &) override { return false; }
        QString Read(const QString &) override { return {}; }
    };
    const SessionSecretStoreGuard none(std::make_shared<NoKeyring>());
    EXPECT_TRUE(keyOf().isEmpty());
}

TEST_F(Lifecycle, WorkerSwitches)
{
    // Started workers: a starting one wakes from hibernation.
    TSession *s = startedSession();
    s->hybernatememconsumers();
    EXPECT_TRUE(s->resizer->hybernate);
    EXPECT_TRUE(s->imageloader->hybernate);
    EXPECT_FALSE(s->putter->hybernate);
    s->hybernateuploader();
    EXPECT_TRUE(s->putter->hybernate);
    s->unhybernatememconsumers();
    s->unhybernateuploader();
    EXPECT_FALSE(s->resizer->hybernate || s->imageloader->hybernate || s->putter->hybernate);

    s->switchsuspendupoader();
    EXPECT_TRUE(s->putter->Suspended());
    s->switchsuspendupoader();
    EXPECT_FALSE(s->putter->Suspended());
}

TEST_F(Lifecycle, TypingSignal)
{
    TSession *s = TSession::instance();
    EXPECT_FALSE(s->isusertyping());
    int ends = 0;
    s->SetUserTyping([&](TObject *sender) {
        EXPECT_EQ(sender, s);
        ++ends;
    });
    s->SetUserTyping([&](TObject *) { ++ends; });
    EXPECT_TRUE(s->isusertyping());
    EXPECT_EQ(TSession::TypingTimer().Interval(), 1000);
    EXPECT_EQ(ends, 0);
    TSession::TypingTimer().Fire(); // the second without typing
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(s->isusertyping());
}

// The data folder: the generic data location and the application's name
// without blanks and hyphens, characters a file name refuses made "_".
TEST_F(Lifecycle, ApplicationDataFolder)
{
    const QString saved = bookConfig().SUBSTORE_NAME;
    const struct
    {
        QString name, folder;
    } cases[] = {{"Brelvano Plus", "BrelvanoPlus"}, {"Foto-Libro Pro: 2", "FotoLibroPro_2"}};
    for (const auto &c : cases) {
        bookConfig().SUBSTORE_NAME = c.name;
        EXPECT_EQ(TSession::GetAppDir(), env.home.path() + "/" + c.folder + "/");
    }
    bookConfig().SUBSTORE_NAME = saved;

    TSession *s = TSession::instance();
    s->currentproj->filename = "/data/PROJECTS/abc.xml";
    EXPECT_EQ(s->GetDirImas(), "/data/PROJECTS/abc/");
    EXPECT_EQ(s->currentproj->id(), "abc");
    s->currentproj->filename = "C:\\P\\abc.xml";
    EXPECT_EQ(s->currentproj->id(), "abc");
}

} // namespace
