#pragma once

#include "uwndmain.h"

// Binds the wizard's handlers where the windows below it take them: the
// start screen's catalogue load gets the category, product and theme
// steps' picture handlers, the designer the finishes step's. The program's
// start-up calls it once its windows exist.
void connectWizardWindows();

// The start screen's catalogue picture handlers of the wizard's steps,
// looked up when a download ends.
CataloguePictureHandlers wizardCataloguePictureHandlers();

// Hands the designer the wizard's dialogs it makes itself (the personal
// calendars dialog); the program's start-up calls it before any window is
// made.
void registerWizardDialogs();
