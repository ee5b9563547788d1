#pragma once

#include "deferredwindows.h"

#include <QStringList>

#include <vector>

// The program's windows in the order the start-up creates them, the main
// window first (it becomes the application's main window).
const QStringList &startupWindowOrder();
// Creates them in that order and registers each under its class name. The
// start screen is not among them: the main window makes it when shown.
void createStartupWindows();
// The same in two parts: the main window, which the first step needs, and
// the others, which the program makes once the first step is shown; their
// table (the start-up registers each as it makes it).
void createFirstStepWindows();
void createLaterWindows();
std::vector<DeferredWindow> laterWindowTable();
