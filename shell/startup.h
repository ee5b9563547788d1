#pragma once

#include "deferredwindows.h"

#include <QApplication>
#include <QLockFile>

#include <functional>
#include <memory>
#include <vector>

// The program's application object: an exception that escapes an event,
// timer or paint handler reaches the main window's AppException instead of
// ending the program.
class PhotobookApplication : public QApplication
{
public:
    PhotobookApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The second-copy check: a lock file in the data folder named after the
// sub-store name. A lock left by a process that has ended is taken over;
// a held lock is tried again after one second (the sleep hook).
std::unique_ptr<QLockFile> takeSingleInstanceLock(const QString &dataFolder, const QString &subStoreName);

// The start-up after the installation configuration was read (the
// application object exists): refuses a broken configuration or a second
// copy with its message box, titles the application, creates the windows
// (createWindows, the main window first), shows the main window and runs the
// event loop. Answers the exit code: 0 after a normal close, 1 after a
// refusal, 2 after an exception that escaped the start-up (shown in a box).
// afterShow runs once the main window is shown (the benchmark, the
// screenshot of the first step), may be empty. later are the windows the
// first step does not need, in the table's order: they are made one an
// event-loop turn once the first step is on the screen, or earlier when one
// of them is asked for (deferredwindows.h), each with the store's look.
int runStartup(const std::function<void()> &createWindows, const std::function<void()> &afterShow = nullptr,
               std::vector<DeferredWindow> later = {});

// The same checks without windows and event loop: 0 when the program may
// start, 1 when it was refused (the box already shown). The lock, when
// taken, is handed to lock.
int startupChecks(std::unique_ptr<QLockFile> &lock);
