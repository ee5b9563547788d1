#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class Twndscreencontroller;

// A window of the start-up's table that the first step does not need: its
// class name and what makes it (the registry registers it under the name).
struct DeferredWindow
{
    QString className;
    std::function<QWidget *()> make;
};

// The windows of the start-up that the first step does not need, in the
// table's order. They are made one step at a time once the first step is
// shown (createNextDeferredProgramWindow), so that the customer's input
// never waits for more than one of them; one asked for through
// programWindow earlier is made at once, with those before it in the table,
// so that a window only ever finds the windows before it made, as when all
// are made at start-up. made runs on each window made and registered, as a
// step of its own, and before anybody gets the window through
// programWindow.
void deferProgramWindows(std::vector<DeferredWindow> windows, std::function<void(QWidget *)> made = nullptr);
// One step: runs made on the window made last, or else makes the next
// window put off; answers whether there was a step to take.
bool createNextDeferredProgramWindow();
// Makes every window put off now, in order; nothing when none are pending.
void createDeferredProgramWindows();
bool programWindowsDeferred();
// The window of that class if it has been made; never makes one.
QWidget *existingProgramWindow(const QString &className);

// The store's look for the steps and dialogs made after SetStoreStyle ran:
// what SetStoreStyle gave the windows that existed then. Nothing before the
// first SetStoreStyle. The first form gives it to one window just made that
// SetStoreStyle gives it to; the second to all of them again, which also
// reaches the windows that another one's LoadRes gives it to.
void loadStoreLookIntoLaterWindow(Twndscreencontroller *main, QWidget *window);
void loadStoreLookIntoLaterWindows(Twndscreencontroller *main);
