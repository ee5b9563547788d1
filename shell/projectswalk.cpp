/*
 * Drives the project browser by pressing the program's own buttons: one stage opens the list from
 * the start screen and selects the topmost project, the next opens that project in the designer.
 * Both answer a picture's file name once the windows have reached the expected state, and an empty
 * string otherwise. The second stage relies on the selection the first one leaves in the browser,
 * so they have to be added in this order.
 */
#include "projectswalk.h"

#include "photowalk.h"
#include "startwalk.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "uwndmaquetador.h"
#include "uwndmain.h"
#include "uwndopenproj.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>

namespace {

TWNDOpenProj *projectsWalkBrowser()
{
    return programWindowAs<TWNDOpenProj>(QStringLiteral("TWNDOpenProj"));
}

// "Mis proyectos" on the start screen, then the topmost project of the
// list, which is the book saved earlier, with its details.
QString walkProjectList()
{
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    TWNDOpenProj *browser = projectsWalkBrowser();
    Twndscreencontroller *main = wndscreencontroller();
    QWidget *open = start ? start->control(QStringLiteral("BOpen")) : nullptr;
    if (!browser || !main || !open || !open->isVisible())
        return QString();
    walkPressAndRelease(open);
    QCoreApplication::processEvents();
    if (main->currentform != browser) {
        qWarning("projects walk: the project browser did not open");
        return QString();
    }
    TBitmapSpeedButton *first = nullptr;
    // The order of Lprojs is not relied on: among visible buttons at y 90, 0 and 45 the one at 0
    // is taken. Hidden buttons do not count.
    for (TBitmapSpeedButton *b : std::as_const(browser->Lprojs))
        if (b->isVisible() && (!first || b->y() < first->y()))
            first = b;
    if (!first) {
        qWarning("projects walk: no project listed");
        return QString();
    }
    // Shown already when the browser reselects the current project.
    if (browser->FCurrentBut != first)
        walkPressAndRelease(first);
    QCoreApplication::processEvents();
    if (browser->FCurrentBut != first || browser->PDesc()->isHidden() || browser->Lthumbs.isEmpty()) {
        qWarning("projects walk: the saved book shows no details (state %d, %lld thumbnails)", first->tagInteger,
                 qlonglong(browser->Lthumbs.size()));
        return QString();
    }
    return QStringLiteral("17-projects.png");
}

// The browser's "Abrir": the book in the designer with its pages.
QString walkOpenProject()
{
    TWNDOpenProj *browser = projectsWalkBrowser();
    Twndscreencontroller *main = wndscreencontroller();
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    if (!browser || !main || !designer || !browser->BOpen()->Enabled())
        return QString();
    walkPressAndRelease(browser->BOpen());
    // The designer takes the book over from the event loop.
    QElapsedTimer clock;
    clock.start();
    // The step changes from the event loop, so events must be handled while this waits, in turns
    // of about 50 ms. After 20 seconds the wait gives up, and the test below tells a late designer
    // from one without pages.
    while (main->currentform != designer && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (main->currentform != designer || !designer->doc || designer->doc->PageCount() == 0) {
        qWarning("projects walk: the book did not open in the designer (step %s, message \"%s\")",
                 main->currentform ? main->currentform->metaObject()->className() : "none",
                 qPrintable(main->LMessage()->text()));
        return QString();
    }
    return QStringLiteral("18-opened.png");
}

} // namespace

void addProjectsWalkStages()
{
    addStartAgainWalkStage(walkProjectList);
    addStartAgainWalkStage(walkOpenProject);
}
