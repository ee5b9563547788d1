// The program's entry: the installation configuration is read first, then
// the start-up checks it, refuses a second copy, creates the windows and
// runs the event loop. PHOTOBOOK_FIRST_STEP_SHOT=<file.png> saves a picture
// of the screen once the first step is shown and closes the program
// (the real-window test). The road tests' build of the program
// (photobook-walk, PHOTOBOOK_ROAD_WALKS) also walks by itself: with
// PHOTOBOOK_WALK=<folder> from the start screen through the login
// (PHOTOBOOK_WALK_USER, PHOTOBOOK_WALK_PASSWORD) to the product selection and
// the designer, with a picture of each stage (startwalk.h), then drags a demo
// photo from "Mis fotos" onto the book (photowalk.h), works the property
// panels (panelswalk.h) and drops a picture of each decoration gallery
// (decorationswalk.h), up to the order. With PHOTOBOOK_WALK_OPENER=desktop
// the order's checkout page goes to the desktop's opener instead of being
// recorded. The program a customer gets has no walk in it: a walk orders by
// itself at whatever laboratory is configured.
// PHOTOBOOK_INSPECT=<folder> answers a test that drives the program through
// the X server with reports of what it shows (inspection.h).
// PHOTOBOOK_WINDOW_ORDER=<file> writes a line into the file for each window
// as it is registered: its class name and the step shown then ("-" before
// the first), so that a test can tell whether the program makes its windows
// in the same order with and without the inspection.
#include "inspection.h"
#include "screenpicture.h"
#include "startup.h"
#include "usettings.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "windowtable.h"

#ifdef PHOTOBOOK_ROAD_WALKS
#include "decorationswalk.h"
#include "pageswalk.h"
#include "panelswalk.h"
#include "photowalk.h"
#include "projectswalk.h"
#include "startwalk.h"
#endif

#include <QFile>
#include <QTimer>

#include <memory>

namespace {

void scheduleFirstStepShot(const QString &file)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    // The step counts once it has stood for half a second: by then the
    // screen shows it.
    auto idlePolls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, file, idlePolls] {
        Twndscreencontroller *main = wndscreencontroller();
        if (!main || !main->currentform || main->LDummy()->isVisible()) {
            *idlePolls = 0;
            return;
        }
        if (++*idlePolls < 10)
            return;
        poll->stop();
        QCoreApplication::processEvents();
        screenPicture(main).save(file);
        main->close();
    });
    poll->start();
}

void recordWindowOrder(const QString &file)
{
    auto out = std::make_shared<QFile>(file);
    if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning("cannot write the window order into %s", qPrintable(file));
        return;
    }
    setProgramWindowRegisteredHook([out](const QString &className) {
        const Twndscreencontroller *main = wndscreencontroller();
        const QByteArray step = main && main->currentform ? main->currentform->metaObject()->className() : "-";
        out->write(className.toLatin1() + ' ' + step + '\n');
    });
}

} // namespace

int main(int argc, char **argv)
{
    initSettingsModule();
    int code = 0;
    {
        PhotobookApplication app(argc, argv);
        if (const QString inspect = qEnvironmentVariable("PHOTOBOOK_INSPECT"); !inspect.isEmpty())
            startInspection(inspect);
        if (const QString order = qEnvironmentVariable("PHOTOBOOK_WINDOW_ORDER"); !order.isEmpty())
            recordWindowOrder(order);
        std::function<void()> afterShow;
        if (const QString shot = qEnvironmentVariable("PHOTOBOOK_FIRST_STEP_SHOT"); !shot.isEmpty())
            afterShow = [shot] { scheduleFirstStepShot(shot); };
#ifdef PHOTOBOOK_ROAD_WALKS
        if (const QString walk = qEnvironmentVariable("PHOTOBOOK_WALK"); !walk.isEmpty()) {
            addPhotoWalkStage();
            addImageStepWalk();
            addPanelsWalkStage();
            addDecorationsWalkStages();
            addPagesWalkStages();
            addProjectsWalkStages();
            afterShow = [walk] {
                scheduleStartWalk(walk, qEnvironmentVariable("PHOTOBOOK_WALK_USER"),
                                  qEnvironmentVariable("PHOTOBOOK_WALK_PASSWORD"));
            };
        }
#endif
        code = runStartup(createFirstStepWindows, afterShow, laterWindowTable());
#ifdef PHOTOBOOK_ROAD_WALKS
        if (code == 0 && startWalkFailed())
            code = 3;
#endif
        setProgramWindowRegisteredHook(nullptr);
    }
    finalizeSettingsModule();
    return code;
}
