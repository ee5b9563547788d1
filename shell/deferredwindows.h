#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Twndscreencontroller;

// The windows of the start-up that the first step does not need. The
// start-up hands over the function that makes them (in their order); it runs
// once the first step has been shown (createDeferredProgramWindows), or
// earlier when one of them is asked for through programWindow.
void deferProgramWindows(std::function<void()> create);
// Makes the deferred windows now; nothing when none are pending.
void createDeferredProgramWindows();
bool programWindowsDeferred();
// The window of that class if it has been made; never makes one.
QWidget *existingProgramWindow(const QString &className);

// The store's look for the steps and dialogs made after the first step:
// what SetStoreStyle gave the windows that existed when it ran.
void loadStoreLookIntoLaterWindows(Twndscreencontroller *main);
