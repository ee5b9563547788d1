// The program's start-up: refusals of a broken configuration and of a
// second copy, the window table, an exception escaping the start-up, and
// the real program under Xvfb.
#include "realprogram.h"
#include "windowtest.h"

#include "configsigning.h"
#include "eventhook.h"
#include "fakeopener.h"
#include "uimagecontrols.h"
#include "uwndmain.h"
#include "uwndmaquetador.h"
#include "uwndimaprops.h"
#include "ubitmapspeedbutton.h"
#include "waitfor.h"
#include "startup.h"
#include "usettings.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "windowtable.h"

#include <QLockFile>
#include <QMap>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Reads a configuration written from text, signed unless told otherwise.
void readConfigText(const QString &dir, const QString &text, bool sign = true)
{
    const QString path = dir + QStringLiteral("/book_config.txt");
    testsupport::writeFile(path, text.toLatin1());
    if (sign)
        signConfigFile(path);
    ReadConfig(path);
}

QString configText(const QString &storeId, const QString &subStoreId, const QString &url = QStringLiteral("http://127.0.0.1:9/lab"))
{
    return QStringLiteral("[URL]\r\nURL1=") + url + QStringLiteral("\r\n[STORE]\r\nID=") + storeId +
           QStringLiteral("\r\n[SUBSTORE]\r\nID=") + subStoreId + QStringLiteral("\r\nNAME=Fotolibro Demo\r\n");
}

// The share of a picture's pixels that are black, sampled on a grid: a
// window picture taken where the screen shows nothing comes out all black.
double blackShare(const QImage &picture)
{
    int black = 0, all = 0;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7, ++all)
            if ((picture.pixel(x, y) & 0xffffff) == 0)
                ++black;
    return all ? double(black) / all : 1.0;
}

// A walk ended well and left a picture of each stage, every one showing the
// window and passing the layout check; they are kept as
// "RealProgram.xvfb.<kept>.<stage>.png", with the check's findings beside.
void checkWalkPictures(const XvfbProgram &program, const QString &shots, const QString &output,
                       std::initializer_list<const char *> stages, const QString &kept)
{
    EXPECT_EQ(program.exitCode, 0) << output.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(shots).filePath(QStringLiteral("walk-failed.png")))) << output.toStdString();
    for (const char *stage : stages) {
        const QString shot = QDir(shots).filePath(QLatin1String(stage) + QStringLiteral(".png"));
        ASSERT_TRUE(QFile::exists(shot)) << stage << output.toStdString();
        EXPECT_GE(QImage(shot).width(), 800) << stage;
        EXPECT_LT(blackShare(QImage(shot)), 0.5) << stage;
        keepScreenshot(shot, QStringLiteral("RealProgram.xvfb.") + kept + QLatin1Char('.') + QLatin1String(stage) +
                                 QStringLiteral(".png"));
        // Every text of the stage reads whole and nothing covers one.
        const QString layout = QDir(shots).filePath(QLatin1String(stage) + QStringLiteral(".layout.txt"));
        ASSERT_TRUE(QFile::exists(layout)) << stage;
        keepScreenshot(layout, QStringLiteral("RealProgram.xvfb.") + kept + QLatin1Char('.') + QLatin1String(stage) +
                                   QStringLiteral(".layout.txt"));
        const QByteArray found = testsupport::readFile(layout);
        if (found.isEmpty())
            continue;
        // A stage that fails its check is kept under a name of its own, with
        // what the walk saw of its cut captions, so that a run after it does
        // not overwrite the picture of the failure.
        const QString failed = QStringLiteral("RealProgram.xvfb.") + kept + QLatin1Char('.') + QLatin1String(stage) +
                               QStringLiteral(".failed-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        keepScreenshot(shot, failed + QStringLiteral(".png"));
        keepScreenshot(layout, failed + QStringLiteral(".layout.txt"));
        const QString captions = QDir(shots).filePath(QLatin1String(stage) + QStringLiteral(".captions.txt"));
        if (QFile::exists(captions))
            keepScreenshot(captions, failed + QStringLiteral(".captions.txt"));
        ADD_FAILURE() << "layout faults at " << stage << " (kept as " << failed.toStdString() << ".png):\n"
                      << found.toStdString() << testsupport::readFile(captions).toStdString();
    }
}

} // namespace

TEST(Startup, ABrokenConfigurationIsRefusedBeforeItsStoreIsLookedAt)
{
    const struct
    {
        QString text;
        bool sign;
        const char *title;
        const char *message;
    } cases[] = {
        // Unsigned and without a store: only the configuration's fault is told.
        {configText(QString(), QString()), false, "Error", "Error al leer el fichero de configuración:signature 2 error"},
        {configText(QString(), QStringLiteral("QALFOTO")), true, "Los datos están incompletos",
         "Descarga de nuevo la aplicación"},
        {configText(QStringLiteral("7"), QString()), true, "Los datos están incompletos",
         "Descarga de nuevo la aplicación"},
    };
    for (const auto &c : cases) {
        WindowTestEnvironment env;
        readConfigText(env.home.path(), c.text, c.sign);
        bool created = false;
        EXPECT_EQ(runStartup([&] { created = true; }), 1);
        EXPECT_FALSE(created);
        ASSERT_EQ(env.boxes.size(), 1);
        EXPECT_EQ(env.boxes[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(env.boxes[0].text.toStdString(), std::string(c.message));
        EXPECT_EQ(env.boxes[0].icon, MessageBoxIcon::Error);
        EXPECT_EQ(env.boxes[0].buttons, MessageBoxButtons::Ok);
    }
    WindowTestEnvironment env;
    ReadConfig(env.home.filePath(QStringLiteral("missing.txt")));
    EXPECT_EQ(runStartup([] {}), 1);
    EXPECT_EQ(env.boxes.value(0).text, QStringLiteral("Error al leer el fichero de configuración:fileexists=FALSE"));
}

TEST(Startup, ASecondCopyIsRefusedUnlessTheFirstEndsWithinTheSecond)
{
    WindowTestEnvironment env;
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO")));
    const QString dataFolder = TSession::GetAppDir();
    QLockFile first(dataFolder + QStringLiteral("Fotolibro Demo.lock"));
    QDir().mkpath(dataFolder);
    ASSERT_TRUE(first.tryLock(0));

    // The hook sees every thread's waits: a worker another test left running
    // sleeps as it would, only the start's own wait is taken.
    auto onMainThread = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    QList<int> sleeps;
    {
        SleepHookGuard sleep([&](int ms) {
            if (onMainThread())
                sleeps << ms;
            else
                QThread::msleep(static_cast<unsigned long>(ms));
        });
        std::unique_ptr<QLockFile> lock;
        EXPECT_EQ(startupChecks(lock), 1);
        EXPECT_FALSE(lock);
    }
    EXPECT_EQ(sleeps, QList<int>({1000}));
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(env.boxes[0].text, QStringLiteral("El programa ya se está ejecutando"));

    // The first copy ends during the second's wait: the start goes on, and
    // the application is named after the sub-store.
    {
        SleepHookGuard sleep([&](int ms) {
            if (onMainThread())
                first.unlock();
            else
                QThread::msleep(static_cast<unsigned long>(ms));
        });
        std::unique_ptr<QLockFile> lock;
        EXPECT_EQ(startupChecks(lock), 0);
        EXPECT_TRUE(lock && lock->isLocked());
    }
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Fotolibro Demo"));
    EXPECT_EQ(env.boxes.size(), 1);
}

TEST(Startup, TheLockOfAnEndedProcessIsTakenOver)
{
    WindowTestEnvironment env;
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
    const QString dir = env.home.path() + QStringLiteral("/data");
    QDir().mkpath(dir);
    // A lock file as QLockFile writes it: process id, program, host.
    testsupport::writeFile(dir + QStringLiteral("/Store.lock"),
                           QByteArray::number(deadPid) + "\nphotobook\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    SleepHookGuard sleep([](int) {});
    const std::unique_ptr<QLockFile> lock = takeSingleInstanceLock(dir, QStringLiteral("Store"));
    EXPECT_TRUE(lock);
}

TEST(Startup, AnExceptionEscapingTheStartUpIsShownAndEndsWithAnError)
{
    WindowTestEnvironment env;
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO")));
    EXPECT_EQ(runStartup([] { throw Exception(QStringLiteral("no windows today")); }), 2);
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(env.boxes[0].text, QStringLiteral("no windows today"));
}

TEST(Startup, WindowsAreCreatedInTheTableOrderWithTheMainWindowFirst)
{
    WindowTestEnvironment env;
    createStartupWindows();
    QStringList expected = startupWindowOrder();
    QStringList created = programWindowNames();
    // The upload wait dialog is made by the main window during its own creation.
    EXPECT_EQ(created.first(), QStringLiteral("TWNDWaitUploads"));
    expected.removeAll(QStringLiteral("TWNDWaitUploads"));
    created.removeAll(QStringLiteral("TWNDWaitUploads"));
    EXPECT_EQ(created, expected);
    EXPECT_EQ(expected.size(), 36);
    EXPECT_EQ(programWindow(QStringLiteral("Twndscreencontroller")), wndscreencontroller());
    // Each window is of its kind under its class name.
    const std::pair<const char *, const char *> kinds[] = {
        {"TWNDMaquetador", "TBookForm"}, {"TWNDMessage", "TWNDDialog"}, {"Twndpalete", "QWidget"}};
    for (const auto &[name, kind] : kinds) {
        QWidget *w = programWindow(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        EXPECT_STREQ(w->metaObject()->className(), name);
        EXPECT_TRUE(w->inherits(kind)) << name;
        EXPECT_TRUE(IsFormReady(w)) << name;
    }
    freeAllProgramWindows();
}

// The start-up's later windows, each made as the table makes it, noting
// what the program had shown and made by then.
struct WatchedLaterWindows
{
    std::vector<DeferredWindow> table = laterWindowTable();
    QStringList made;
    bool firstStepShownFirst = false;
    QStringList registeredFirst;
    std::function<void()> beforeEach;

    std::vector<DeferredWindow> watched()
    {
        std::vector<DeferredWindow> out;
        for (const DeferredWindow &w : table)
            out.push_back({w.className, [this, w]() -> QWidget * {
                               if (made.isEmpty()) {
                                   Twndscreencontroller *main = wndscreencontroller();
                                   firstStepShownFirst = main && main->isVisible() && main->currentform &&
                                                         main->currentform == programWindow("TWNDMain") &&
                                                         !main->LDummy()->isVisible();
                                   registeredFirst = programWindowNames();
                               }
                               if (beforeEach)
                                   beforeEach();
                               made << w.className;
                               return w.make();
                           }});
        return out;
    }
};

// Ends the event loop once no window is left to make.
void exitWhenAllMade(const std::function<void()> &then = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        if (programWindowsDeferred())
            return;
        poll->deleteLater();
        if (then)
            then();
        QCoreApplication::exit(0);
    });
    poll->start();
}

// The start-up shows the first step with the main window alone and makes
// the other windows of the table after it, in the table's order.
TEST(Startup, TheFirstStepIsShownBeforeTheWindowsItDoesNotNeed)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO"), lab.baseUrl()));
    WatchedLaterWindows later;
    EXPECT_EQ(runStartup(createFirstStepWindows, [] { exitWhenAllMade(); }, later.watched()), 0);
    EXPECT_TRUE(later.firstStepShownFirst);
    EXPECT_EQ(later.registeredFirst, (QStringList{QStringLiteral("TWNDWaitUploads"),
                                                  QStringLiteral("Twndscreencontroller"), QStringLiteral("TWNDMain")}));
    QStringList expected = startupWindowOrder();
    expected.removeFirst();
    EXPECT_EQ(later.made, expected);
    EXPECT_EQ(expected.size(), 36);
}

// Every window made after the first step wears the store's look when the
// program goes on: also the product change question, which takes its look
// from the designer made before it.
TEST(Startup, EveryWindowMadeLaterWearsTheStoresLook)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO"), lab.baseUrl()));
    bool designerLook = false, questionLook = false;
    const int code = runStartup(
        createFirstStepWindows,
        [&] {
            exitWhenAllMade([&] {
                auto *designer = programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador"));
                auto *question = programWindowAs<TWNDDialog>(QStringLiteral("Twndconfirmproductchange"));
                designerLook = designer && designer->Resloaded;
                questionLook = question && question->ResLoaded;
            });
        },
        laterWindowTable());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(designerLook);
    EXPECT_TRUE(questionLook);
}

// The customer clicks into the start screen's e-mail field and types a
// letter, which the platform queues as it does every key; arrived runs when
// the key reaches the field. Answers the field.
static QLineEdit *typeIntoLoginField(const std::function<void()> &arrived)
{
    Twndscreencontroller *main = wndscreencontroller();
    auto *user = qobject_cast<QLineEdit *>(programWindowAs<TWNDMain>("TWNDMain")->control("EUser"));
    EXPECT_TRUE(user && user->isVisible());
    if (!user)
        return nullptr;
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, WindowTestEnvironment::centreInWindow(user));
    installEventHook(user, QEvent::KeyPress, arrived);
    QCoreApplication::postEvent(main->windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, "a"));
    QCoreApplication::postEvent(main->windowHandle(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, {}, "a"));
    return user;
}

// A key the customer types while the later windows are made reaches the
// login field before the next of them: the windows are made one an event
// loop turn, never all in one go.
TEST(Startup, AKeyTypedWhileTheLaterWindowsAreMadeIsNotHeldForThem)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO"), lab.baseUrl()));
    WatchedLaterWindows later;
    QPointer<QLineEdit> user;
    QString typed;
    qsizetype madeWhenTyped = -1, madeWhenArrived = -1;
    later.beforeEach = [&] {
        if (madeWhenTyped >= 0)
            return;
        user = typeIntoLoginField([&] {
            if (madeWhenArrived < 0)
                madeWhenArrived = later.made.size();
        });
        madeWhenTyped = later.made.size();
    };
    EXPECT_EQ(runStartup(
                  createFirstStepWindows, [&] { exitWhenAllMade([&] { typed = user ? user->text() : QString(); }); },
                  later.watched()),
              0);
    ASSERT_GE(madeWhenTyped, 0);
    ASSERT_GE(madeWhenArrived, 0) << "the key never reached the field";
    EXPECT_LE(madeWhenArrived - madeWhenTyped, 1) << "windows made while the key waited";
    EXPECT_EQ(later.made.size(), 36);
    // It went where the customer typed it.
    EXPECT_EQ(typed, QStringLiteral("a"));
}

// The designer's heavy panels come after it, one an event-loop turn: a key
// typed once the designer is made reaches the login field before they are
// all made, and each panel made later wears the store's look.
TEST(Startup, AKeyTypedAfterTheDesignerIsNotHeldForItsPanels)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO"), lab.baseUrl()));
    WatchedLaterWindows later;
    bool typed = false, arrived = false, panelsAllMadeOnArrival = false;
    const auto panelsAllMade = [] {
        auto *d = qobject_cast<TWNDMaquetador *>(existingProgramWindow(QStringLiteral("TWNDMaquetador")));
        return d && d->wnddegradats.made() && d->wndcolor.made() && d->WNDTextProps.made() &&
               d->wndmycalendars.made() && d->WNDImaprops.made() && d->WNDSelectDirectory.made() &&
               d->wndcalendarprops.made();
    };
    later.beforeEach = [&] {
        if (typed || later.made.isEmpty() || later.made.last() != QLatin1String("TWNDMaquetador"))
            return;
        typed = true;
        typeIntoLoginField([&] {
            if (!arrived)
                panelsAllMadeOnArrival = panelsAllMade();
            arrived = true;
        });
    };
    bool madeWithoutAsking = false, flipDressed = false;
    EXPECT_EQ(runStartup(
                  createFirstStepWindows,
                  [&] {
                      exitWhenAllMade([&] {
                          // The panels follow on their own, whoever asks first.
                          auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
                          madeWithoutAsking = waitFor(panelsAllMade);
                          TWNDImaprops *panel = d->WNDImaprops;
                          auto *flip = panel->findChild<TBitmapSpeedButton *>(QStringLiteral("BFlip"));
                          if (!flip && panel->lay)
                              flip = panel->lay->findChild<TBitmapSpeedButton *>(QStringLiteral("BFlip"));
                          flipDressed = flip && !flip->Bitmap().isNull();
                      });
                  },
                  later.watched()),
              0);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(arrived) << "the key never reached the field";
    EXPECT_FALSE(panelsAllMadeOnArrival) << "the key waited for all the designer's panels";
    EXPECT_TRUE(madeWithoutAsking);
    EXPECT_TRUE(flipDressed) << "a panel made later lacks the store's buttons";
}

// A first start fetches the store's slide and application logo: the start
// screen shows them before the program goes on making the windows the first
// step does not need, which would hold up their arrival.
TEST(Startup, TheStoresPicturesComeBeforeTheWindowsPutOff)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/");
    for (const char *name : {"demo_slide.png", "demo_applogo.png"})
        lab.setFile(QLatin1String(name), testsupport::readFile(demo + QLatin1String(name)));
    // The slide takes the laboratory a moment; the windows wait for it as
    // long as the machine needs, so that a busy one tells the same.
    lab.addRule({{"action", "GetSubstoreVisualBackGround"}, {"delayMs", 150}});
    StorePicturesFirstGuard patient(10 * 60 * 1000);
    readConfigText(env.home.path(),
                   configText(QStringLiteral("1"), QStringLiteral("QALFOTO"), lab.baseUrl()) +
                       QStringLiteral("[IMAGES]\r\nAPPLOGO=demo_applogo.png\r\nBACK_MAIN=demo_slide.png\r\n"));
    WatchedLaterWindows later;
    bool slideFirst = false, logoFirst = false;
    later.beforeEach = [&] {
        if (!later.made.isEmpty())
            return;
        Twndscreencontroller *main = wndscreencontroller();
        auto *slide = main->findChild<OpacityImage *>(QStringLiteral("IFons"));
        auto *logo = main->findChild<QLabel *>(QStringLiteral("ILogo"));
        slideFirst = slide && slide->isVisible() && !slide->Bitmap().isNull();
        logoFirst = logo && logo->isVisible() && !logo->pixmap().isNull();
    };
    EXPECT_EQ(runStartup(createFirstStepWindows, [] { exitWhenAllMade(); }, later.watched()), 0);
    EXPECT_EQ(later.made.size(), 36);
    EXPECT_TRUE(slideFirst);
    EXPECT_TRUE(logoFirst);
}

// A window put off that is asked for before the first step is made then,
// with the windows before it in the table and none after it, and comes
// with the store's look; the others follow once the first step is shown.
TEST(Startup, AWindowPutOffIsMadeWhenAskedForBeforeTheFirstStep)
{
    WindowTestEnvironment env;
    readConfigText(env.home.path(), configText(QStringLiteral("1"), QStringLiteral("QALFOTO")));
    QStringList early;
    bool look = false;
    EXPECT_EQ(runStartup(
                  createFirstStepWindows,
                  [&] {
                      if (auto *designer = programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador"))) {
                          early = programWindowNames();
                          look = designer->Resloaded;
                      }
                      exitWhenAllMade();
                  },
                  laterWindowTable()),
              0);
    EXPECT_TRUE(look);
    QStringList expected = startupWindowOrder().mid(0, startupWindowOrder().indexOf("TWNDMaquetador") + 1);
    early.removeAll(QStringLiteral("TWNDMain"));
    expected.removeAll(QStringLiteral("TWNDWaitUploads"));
    early.removeAll(QStringLiteral("TWNDWaitUploads"));
    EXPECT_EQ(early, expected);
}

// The real program installed against the demo laboratory, walked along one
// of its roads; the pictures of the stages land in shots.
struct DemoRoad
{
    WindowTestEnvironment env;
    testsupport::LabServerProcess lab{{QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store"), {}, {}, {}}};
    XvfbProgram program;
    QString shots;

    bool start() { return lab.start() && program.install(demoConfig(lab.baseUrl())); }
    // The program's output; name is the folder of the pictures, road the
    // walk's road (empty: the book road).
    QString walk(const QString &name, const QString &roadName = {},
                 const QList<std::pair<const char *, QString>> &more = {})
    {
        shots = env.home.filePath(name);
        return program.walk(env.home.filePath(QStringLiteral("xdg")), shots, roadName, more);
    }
};

// The real program, started as a customer starts it, in an X server of its
// own against the laboratory server; it saves a picture of its first step.
TEST(RealProgram, StartsUnderXvfbAndShowsItsFirstStep)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &lab = env.startServer({{"Ping.txt", "Ping"}});
    XvfbProgram program;
    if (!program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    // The demo store's configuration, with its colours, against this laboratory.
    ASSERT_TRUE(program.install(demoConfig(lab.baseUrl())));
    const QString shot = env.home.filePath(QStringLiteral("firststep.png"));
    const QString output = program.run(env.home.filePath(QStringLiteral("xdg")), {{"PHOTOBOOK_FIRST_STEP_SHOT", shot}});
    EXPECT_EQ(program.exitCode, 0) << output.toStdString();
    ASSERT_TRUE(QFile::exists(shot)) << output.toStdString();
    EXPECT_GE(QImage(shot).width(), 800);
    EXPECT_LT(blackShare(QImage(shot)), 0.5) << "the picture shows what the screen shows";
    keepScreenshot(shot, QStringLiteral("RealProgram.xvfb.firststep.png"));
}

// The customer's first road in the real program under Xvfb against the demo
// store: start screen, login, session start with the project buttons, new
// project, the category step, the product step with a product priced, the
// paper finish with its preset option, the theme step with a main theme
// chosen, the image selection step and the designer with the demo book, a
// demo photo dragged from "Mis fotos" onto it, the panels, a picture of
// each decoration gallery (background, clipart, mask, frame) dropped onto
// the page and shown there, pages added, a
// template dropped, the other size chosen, the page options opened and
// closed, and the save, the order with its
// checkout page, the start screen again and the saved book listed in "Mis
// proyectos", duplicated, the copy renamed, and the book opened from there;
// a picture of each stage.
TEST(RealProgram, WalksFromTheStartScreenToTheDesignerUnderXvfb)
{
    DemoRoad road;
    if (!road.program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(road.start());
    const QString output = road.walk(QStringLiteral("walk"));
    checkWalkPictures(road.program, road.shots, output,
                      {"1-start",       "2-login",        "3-session",     "4-categories", "5-products",   "6-finishes",
                       "7-themes",      "8-images",       "8a-modes",      "9-designer",   "10-photo",     "11-panels",
                       "11a-colour",    "11b-retouch",    "11c-retouched", "11ca-background", "11cb-clipart", "11cc-mask",
                       "11cd-frame",    "11d-add-pages",  "11d-pages",      "11d-delete-pages", "11d-delete-cancelled",      "11e-template",  "11f-size",
                       "11g-size-back", "11h-options",    "11i-options-closed",
                       "12-saved",      "13-review",      "14-order",      "15-ordered",   "16-start",
                       "17-projects",   "17a-duplicated", "17b-renamed",   "18-opened"},
                      QStringLiteral("walk"));
    // The laboratory saw the road: texts, login, session, catalogue; the
    // password never travels in the clear.
    QStringList actions;
    for (const QJsonValue &r : road.lab.requests())
        actions << r.toObject().value(QStringLiteral("action")).toString();
    for (const char *action : {"Ping", "GetLangs", "MagentoLogin", "InitSession", "Getproducts", "GetProductImage",
                               "GetAcabados", "GetAcabadoImage", "GetThemes", "GetThemeImage", "GetTemplates",
                               "GetFonts", "GetClipArtColecs", "GetFondoColecs", "GetFondoItem", "GetClipArtItem",
                               "GetMaskItem", "GetFrameItem", "GetDate", "SaveDoc", "SaveThumbs",
                               "CheckDoc", "CheckPrice", "SetInvoice", "DeInitSession"})
        EXPECT_TRUE(actions.contains(QLatin1String(action))) << action;
    // The order: checked, then sent once; its checkout page recorded, not opened.
    EXPECT_LT(actions.indexOf(QStringLiteral("CheckPrice")), actions.indexOf(QStringLiteral("SetInvoice")));
    EXPECT_EQ(actions.count(QStringLiteral("SetInvoice")), 1);
    // The book was ordered on glossy paper, priced so by the laboratory from
    // its catalogue, and the order went through.
    QByteArray pricedOrder;
    for (const QJsonValue &r : road.lab.requests())
        if (r.toObject().value(QStringLiteral("action")).toString() == QLatin1String("CheckPrice"))
            pricedOrder = QByteArray::fromBase64(r.toObject().value(QStringLiteral("body")).toString().toLatin1());
    EXPECT_TRUE(pricedOrder.contains("selected=\"A2B\"")) << pricedOrder.toStdString();
    EXPECT_EQ(testsupport::readFile(QDir(road.shots).filePath(QStringLiteral("checkout.txt"))).trimmed(),
              QByteArray("https://127.0.0.1:8732/pay"));
    // The copy made in "Mis proyectos" is cloned on the server and named
    // there twice: its proposed name, then the one typed. Those names are the
    // customer's own and may hold the password's letters; nothing else may.
    QStringList cloned, renamed;
    for (const QJsonValue &r : road.lab.requests()) {
        const QString target = r.toObject().value(QStringLiteral("target")).toString();
        QUrlQuery query(QUrl(target).query());
        const QString action = r.toObject().value(QStringLiteral("action")).toString();
        if (action == QLatin1String("CloneDoc"))
            cloned << query.queryItemValue(QStringLiteral("PROJECTID"));
        if (action == QLatin1String("RenameDoc")) {
            renamed << query.queryItemValue(QStringLiteral("NEWPROJECTNAME"), QUrl::FullyDecoded);
            query.removeAllQueryItems(QStringLiteral("NEWPROJECTNAME"));
        }
        EXPECT_FALSE(QUrl(target).path().contains(QStringLiteral("fotolibro")) ||
                     query.toString(QUrl::FullyDecoded).contains(QStringLiteral("fotolibro")))
            << target.toStdString();
    }
    EXPECT_EQ(cloned.size(), 1);
    EXPECT_EQ(renamed, (QStringList{QStringLiteral("copia de Mi fotolibro"), QStringLiteral("Mi fotolibro 2")}));
    // The demo photo dragged onto the book went up to the laboratory as it is.
    const QByteArray photo = testsupport::readFile(QFileInfo(QStringLiteral(PHOTOBOOK_PROGRAM)).absolutePath() +
                                                   QStringLiteral("/demophotos/demo-1-playa.jpg"));
    ASSERT_FALSE(photo.isEmpty());
    bool uploaded = false;
    for (const QJsonValue &r : road.lab.requests()) {
        const QJsonObject o = r.toObject();
        uploaded = uploaded || (o.value(QStringLiteral("action")).toString() == QLatin1String("PutLocalResource") &&
                                QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1()) == photo);
    }
    EXPECT_TRUE(uploaded);
    // The caption typed in the text panel and coloured red through its colour
    // window is in the book as saved, which was ordered and opened again, and
    // in its copy.
    const QHash<QString, QByteArray> projects = savedProjectFiles(road.env.home.filePath(QStringLiteral("xdg")));
    EXPECT_FALSE(projects.isEmpty());
    for (auto it = projects.begin(); it != projects.end(); ++it) {
        QStringList kept;
        bool typed = false;
        for (const SavedText &t : savedTexts(it.value())) {
            kept << QStringLiteral("\"%1\" #%2").arg(t.text).arg(t.colour, 6, 16, QLatin1Char('0'));
            typed = typed || (t.text == QLatin1String("Vacaciones en la playa") && t.colour == 0xFF0000);
        }
        EXPECT_TRUE(typed) << QFileInfo(it.key()).fileName().toStdString()
                           << " does not keep the red caption \"Vacaciones en la playa\"; its texts: "
                           << kept.join(QStringLiteral(", ")).toStdString();
    }
}

namespace {

// One day of a saved calendar: its text and the lines its cell draws.
struct SavedCalendarDay
{
    QString text;
    QString drawn; // the laid-out lines of the text, blank-joined
};

// The days of each calendar of that month in a saved project, by day, in
// the order the file holds the calendars.
QList<QMap<int, SavedCalendarDay>> savedCalendarDays(const QByteArray &project, int month)
{
    QList<QMap<int, SavedCalendarDay>> out;
    QXmlStreamReader in(project);
    bool inMonth = false;
    int day = 0;
    bool inRender = false;
    QStringList lines;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement()) {
            if (in.name() == QLatin1String("TbaseCalendar")) {
                inMonth = in.attributes().value(QLatin1String("month")).toInt() == month;
                if (inMonth)
                    out.append(QMap<int, SavedCalendarDay>());
            } else if (inMonth && in.name() == QLatin1String("calevent")) {
                day = in.attributes().value(QLatin1String("day")).toInt();
                lines.clear();
            } else if (inMonth && day && in.name() == QLatin1String("render")) {
                inRender = true;
            } else if (inMonth && day && !inRender && in.name() == QLatin1String("text")) {
                out.last()[day].text = QUrl::fromPercentEncoding(in.readElementText().toUtf8());
            } else if (inMonth && day && inRender && in.name() == QLatin1String("line")) {
                lines << QUrl::fromPercentEncoding(in.readElementText().toUtf8()).trimmed();
            } else if (inRender && in.name() != QLatin1String("text") && in.name() != QLatin1String("column")) {
                // The saint's and the holiday's layouts are not the text's.
                in.skipCurrentElement();
            }
        } else if (in.isEndElement()) {
            if (in.name() == QLatin1String("render") && inMonth && day) {
                out.last()[day].drawn = lines.join(QLatin1Char(' '));
                inRender = false;
            } else if (in.name() == QLatin1String("calevent")) {
                day = 0;
            } else if (in.name() == QLatin1String("TbaseCalendar")) {
                inMonth = false;
            }
        }
    }
    return out;
}

} // namespace

// The calendar road in the real program under Xvfb against the demo store:
// the calendars' environment, its wall calendar, its finishes (the paper and
// the hanger, each at its preset option), the image selection step,
// the calendar's options step with its preview, where the holidays and
// saints chosen stay chosen after going back to the images and an event is
// typed into a new list with its day set by the day box's arrows, and the
// designer with the calendar built from the options; a picture of each
// stage.
TEST(RealProgram, WalksTheCalendarRoadUnderXvfb)
{
    DemoRoad road;
    if (!road.program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(road.start());
    const QString output = road.walk(QStringLiteral("calendarwalk"), QStringLiteral("calendar"));
    checkWalkPictures(road.program, road.shots, output,
                      {"4-categories", "5-products", "6-finishes", "8-images", "8c-calendar", "8d-calendar-again",
                       "8e-event-day", "8f-event-listed", "8g-calendar-events", "9-designer", "12-saved"},
                      QStringLiteral("calendarwalk"));
    // The calendar theme's own templates were asked for.
    bool calendarTemplates = false;
    for (const QJsonValue &r : road.lab.requests()) {
        const QJsonObject o = r.toObject();
        calendarTemplates = calendarTemplates ||
                            (o.value(QStringLiteral("action")).toString() == QLatin1String("GetTemplates") &&
                             o.value(QStringLiteral("target")).toString().contains(QStringLiteral("THEMEID=T3")));
    }
    EXPECT_TRUE(calendarTemplates);
    // The store's holiday and saints' day lists were chosen in the options
    // step and went into the saved calendar.
    QByteArray saved;
    QDirIterator projects(road.env.home.filePath(QStringLiteral("xdg")), {QStringLiteral("*.xml")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (projects.hasNext()) {
        const QString path = projects.next();
        if (path.contains(QStringLiteral("/PROJECTS/")))
            saved += testsupport::readFile(path);
    }
    EXPECT_TRUE(saved.contains("CALID=\"FESTES\"")) << saved.left(400).toStdString();
    EXPECT_TRUE(saved.contains("CALSANTID=\"SANTS\""));
    // The event typed into a new list, its day set with the day box's
    // arrows, went into the calendar too: on 29 January of every January
    // of the saved calendar, as its text and as the lines its cell draws,
    // and on no other day.
    EXPECT_TRUE(saved.contains("Nuevo%20evento"));
    const QList<QMap<int, SavedCalendarDay>> januaries = savedCalendarDays(saved, 1);
    EXPECT_FALSE(januaries.isEmpty()) << "the saved calendar has no January";
    for (const QMap<int, SavedCalendarDay> &days : januaries) {
        QStringList kept;
        for (auto d = days.cbegin(); d != days.cend(); ++d)
            if (!d.value().text.isEmpty() || !d.value().drawn.isEmpty())
                kept << QStringLiteral("%1: \"%2\" drawn \"%3\"").arg(d.key()).arg(d.value().text, d.value().drawn);
        const std::string saysJanuary = kept.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(days.value(29).text.toStdString(), "Nuevo evento") << "January keeps " << saysJanuary;
        EXPECT_EQ(days.value(29).drawn.toStdString(), "Nuevo evento") << "January keeps " << saysJanuary;
        for (auto d = days.cbegin(); d != days.cend(); ++d)
            if (d.key() != 29)
                EXPECT_FALSE(d.value().text.contains(QStringLiteral("Nuevo evento")) ||
                             d.value().drawn.contains(QStringLiteral("Nuevo evento")))
                    << "the event also on January " << d.key() << "; January keeps " << saysJanuary;
    }
    // The calendar's finishes went with it: matt paper and the metal hook.
    EXPECT_TRUE(saved.contains("A2M")) << saved.left(600).toStdString();
    EXPECT_TRUE(saved.contains("A4G"));
}

// The calendar road walked in the same run after the automatic road's book
// was ordered: the calendar's options step, its event lists' button
// included, reads whole as in a run that starts with the calendar.
TEST(RealProgram, WalksTheCalendarRoadAfterAnAutomaticBookUnderXvfb)
{
    DemoRoad road;
    if (!road.program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(road.start());
    FakeDesktopOpener opener(FakeDesktopOpener::Answer::Fails);
    const QString output =
        road.walk(QStringLiteral("automaticwalk"), QStringLiteral("automatic"),
                  {{"PHOTOBOOK_WALK_OPENER", QStringLiteral("desktop")}, {"PHOTOBOOK_WALK_THEN", QStringLiteral("calendar")}});
    const QString failed = QDir(road.shots).filePath(QStringLiteral("walk-failed.png"));
    if (QFile::exists(failed))
        keepScreenshot(failed, QStringLiteral("RealProgram.xvfb.automaticthencalendar.walk-failed.png"));
    checkWalkPictures(road.program, road.shots, output,
                      {"8s-summary", "15-ordered", "16-start", "8c-calendar", "8d-calendar-again", "8e-event-day",
                       "8g-calendar-events", "12-saved"},
                      QStringLiteral("automaticthencalendar"));
}

// The automatic road in the real program under Xvfb against the demo store,
// run from a copy of the build's program folder (which holds the EXIF
// reader's module) with the build out of its reach, on a desktop whose opener
// cannot open the checkout page: the automatic layout mode, its summary of
// the demo photos, the theme's dedication written, the titled cover, the
// designer with the automatic book built from the photos in the order they
// were taken, the upright ones stored sideways turned by their EXIF, the
// save, and the order of the book as it was built, priced by the laboratory
// for its pages, whose checkout page the start screen then gives to copy; a
// picture of each stage.
TEST(RealProgram, WalksTheAutomaticRoadUnderXvfb)
{
    DemoRoad road;
    if (!road.program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(road.start());
    FakeDesktopOpener opener(FakeDesktopOpener::Answer::Fails);
    const QString output = road.walk(QStringLiteral("automaticwalk"), QStringLiteral("automatic"),
                                     {{"PHOTOBOOK_WALK_OPENER", QStringLiteral("desktop")}});
    checkWalkPictures(road.program, road.shots, output,
                      {"8-images", "8a-modes", "8s-summary", "8v-variables", "8v-cover", "9-designer", "12-saved",
                       "13-review", "14-order", "15-ordered", "16-start"},
                      QStringLiteral("automaticwalk"));
    // The book went to the laboratory with its photos, was priced there for
    // the pages it was built with and ordered once.
    QStringList actions;
    QString pricedPages;
    for (const QJsonValue &r : road.lab.requests()) {
        const QJsonObject o = r.toObject();
        actions << o.value(QStringLiteral("action")).toString();
        if (actions.last() == QLatin1String("CheckPrice"))
            pricedPages = QUrlQuery(QUrl(o.value(QStringLiteral("target")).toString()).query())
                              .queryItemValue(QStringLiteral("NUMPAGES"));
    }
    for (const char *action : {"SaveDoc", "PutLocalResource", "CheckDoc", "CheckPrice", "SetInvoice"})
        EXPECT_TRUE(actions.contains(QLatin1String(action))) << action;
    EXPECT_EQ(pricedPages, QStringLiteral("20"));
    // Every demo photo went into the book and up to the laboratory as it is.
    QSet<QByteArray> uploads;
    for (const QJsonValue &r : road.lab.requests()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("action")).toString() == QLatin1String("PutLocalResource"))
            uploads.insert(QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1()));
    }
    const QDir demoPhotos(QFileInfo(QStringLiteral(PHOTOBOOK_PROGRAM)).absolutePath() + QStringLiteral("/demophotos"));
    const QStringList photos = demoPhotos.entryList({QStringLiteral("*.jpg")}, QDir::Files);
    EXPECT_GE(photos.size(), 20);
    for (const QString &photo : photos)
        EXPECT_TRUE(uploads.contains(testsupport::readFile(demoPhotos.filePath(photo)))) << photo.toStdString();
    // The dedication written in the theme's texts is on the saved book.
    QByteArray saved;
    QDirIterator projects(road.env.home.filePath(QStringLiteral("xdg")), {QStringLiteral("*.xml")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (projects.hasNext()) {
        const QString path = projects.next();
        if (path.contains(QStringLiteral("/PROJECTS/")))
            saved += testsupport::readFile(path);
    }
    EXPECT_TRUE(saved.contains("Para%20los%20abuelos"));
    // The dated photos (all but the first four) lie in the book in the order
    // they were taken, which is their numbers' and not their names'; the
    // upright ones stored sideways (every sixth) are turned upright.
    // The dated photos (all but the first four) lie in the book page after
    // page in the order they were taken, which is their numbers' and not
    // their names'; the upright ones stored sideways (every sixth) are turned
    // upright. The book names a photo by its upload's file.
    QHash<QByteArray, int> numberOf;
    for (const QString &photo : photos)
        numberOf.insert(testsupport::readFile(demoPhotos.filePath(photo)),
                        photo.section(QLatin1Char('-'), 1, 1).toInt());
    QHash<QString, int> uploaded;
    for (const QJsonValue &r : road.lab.requests()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("action")).toString() != QLatin1String("PutLocalResource"))
            continue;
        const QByteArray body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
        uploaded.insert(QUrlQuery(QUrl(o.value(QStringLiteral("target")).toString()).query())
                            .queryItemValue(QStringLiteral("FILE"), QUrl::FullyDecoded),
                        numberOf.value(body));
    }
    static const QRegularExpression pagePhoto(
        QStringLiteral("<pag |<TbaseImage fitxer=\"([^\"]+)\".*?<CropData [^>]*angle=\"(-?\\d+)\""
                       ".*?<ExifData exifsetted=\"(-?\\d+)\""));
    QList<QList<int>> pages;
    QStringList laid;
    int dated = 0;
    for (auto m = pagePhoto.globalMatch(QString::fromUtf8(saved)); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        if (one.captured(1).isEmpty()) {
            pages.append(QList<int>());
            continue;
        }
        const int n = uploaded.value(one.captured(1));
        laid << QStringLiteral("%1:%2").arg(n).arg(one.captured(2));
        if (n < 5 || pages.isEmpty())
            continue;
        ++dated;
        pages.last() << n;
        EXPECT_EQ(one.captured(2).toInt(), n % 6 == 0 ? 90 : 0) << "demo-" << n;
        EXPECT_EQ(one.captured(3), QStringLiteral("-1")) << "demo-" << n << " read with its EXIF";
    }
    EXPECT_GE(dated, 20) << laid.join(QLatin1Char(' ')).toStdString();
    int latest = 0;
    for (const QList<int> &page : pages) {
        if (page.isEmpty())
            continue;
        EXPECT_GT(*std::min_element(page.begin(), page.end()), latest) << laid.join(QLatin1Char(' ')).toStdString();
        latest = *std::max_element(page.begin(), page.end());
    }
    EXPECT_LT(actions.indexOf(QStringLiteral("CheckPrice")), actions.indexOf(QStringLiteral("SetInvoice")));
    EXPECT_EQ(actions.count(QStringLiteral("SetInvoice")), 1);
    // The desktop's opener got the checkout page and could not open it: the
    // start screen gives its address.
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("https://127.0.0.1:8732/pay")});
    const QByteArray message = testsupport::readFile(QDir(road.shots).filePath(QStringLiteral("checkout-message.txt")));
    EXPECT_TRUE(message.contains("No se ha podido abrir la p")) << message.toStdString();
    EXPECT_TRUE(message.contains("https://127.0.0.1:8732/pay")) << message.toStdString();
}

// A walk that cannot go on inside the designer (the laboratory lists its
// backgrounds but serves none of their pictures), with the book changed and
// not saved, ends the
// program at once with an error and a picture of where it stopped, instead of
// leaving it at the question whether to save the book.
TEST(RealProgram, AWalkThatFailsInTheDesignerEndsTheProgramWithAnError)
{
    WindowTestEnvironment env;
    XvfbProgram program;
    if (!program.available())
        GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir store;
    const QDir demo(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store"));
    for (const QFileInfo &f : demo.entryInfoList(QDir::Files))
        if (!f.fileName().startsWith(QLatin1String("liso")) && !f.fileName().startsWith(QLatin1String("papel")) &&
            !f.fileName().startsWith(QLatin1String("paisaje")))
            ASSERT_TRUE(QFile::copy(f.filePath(), QDir(store.path()).filePath(f.fileName())));
    testsupport::LabServerProcess lab{{store.path(), {}, {}, {}}};
    ASSERT_TRUE(lab.start());
    ASSERT_TRUE(program.install(demoConfig(lab.baseUrl())));
    const QString shots = env.home.filePath(QStringLiteral("failedwalk"));
    const QString output = program.walk(env.home.filePath(QStringLiteral("xdg")), shots);
    EXPECT_FALSE(output.contains(QStringLiteral("(still running)"))) << output.toStdString();
    EXPECT_NE(program.exitCode, 0) << output.toStdString();
    // It failed at the backgrounds, after the designer's first edits.
    EXPECT_TRUE(QFile::exists(QDir(shots).filePath(QStringLiteral("10-photo.png")))) << output.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(shots).filePath(QStringLiteral("walk-failed.png")))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("designer stage"))) << output.toStdString();
}

// The build's program folder holds the program and what it reads beside
// itself, and nothing of the build (no object file, library archive, CMake
// file or generated source), so that a copy of it is the program as a
// customer gets it; the program there carries no scripted road walk.
TEST(RealProgram, TheProgramFolderHoldsWhatTheProgramNeedsAndNoWalk)
{
    const QDir folder(XvfbProgram::programFolder());
    const QStringList needed{QStringLiteral("photobook"), QStringLiteral("libphotobook_exif.so"), QStringLiteral("RES"),
                             QStringLiteral("demophotos")};
    // Also read beside the program when there: the store's configuration
    // (`make run` signs one there), its style file, icon and fonts.
    const QStringList alsoRead{QStringLiteral("book_config.txt"), QStringLiteral("style1.style"),
                               QStringLiteral("app.ico"), QStringLiteral("FONTS")};
    QStringList leftovers;
    for (const QString &name :
         folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!needed.contains(name) && !alsoRead.contains(name))
            leftovers << name;
    for (QDirIterator it(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name == QLatin1String("CMakeFiles") || name.endsWith(QLatin1String(".o")) ||
            name.endsWith(QLatin1String(".a")) || name.endsWith(QLatin1String(".cmake")) ||
            name.endsWith(QLatin1String("_autogen")))
            leftovers << folder.relativeFilePath(it.filePath());
    }
    leftovers.removeDuplicates();
    EXPECT_TRUE(leftovers.isEmpty()) << "build leftovers in the program's folder: "
                                     << leftovers.join(QStringLiteral(", ")).toStdString();
    for (const QString &name : needed)
        EXPECT_TRUE(folder.exists(name)) << name.toStdString();
    EXPECT_FALSE(testsupport::readFile(QStringLiteral(PHOTOBOOK_PROGRAM)).contains("PHOTOBOOK_WALK"))
        << "the customer's program carries the scripted road walks";
}
