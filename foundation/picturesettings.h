#pragma once

#include <QString>

#include <functional>

// Process-wide picture settings that the image loading below the session
// reads. The session and the main window set them at start-up; tests set
// them directly.

// The shorter side of reduced photo copies (the thumbnail side). 512 until
// the main window sets it; -1 switches the scaled JPEG decoding off.
int ThumbSide();
void SetThumbSide(int side);
// The side the main window derives from the screen width: width / 1680 x 256
// + 512, rounded half to even (1680 gives 768, 1920 gives 805).
int ThumbSideForScreenWidth(int screenWidth);

// The current project's file name, which gives the project cache folder.
// Empty (or no hook) while no project is open.
void SetCurrentProjectFileHook(std::function<QString()> hook);
std::function<QString()> currentProjectFileHook();
QString CurrentProjectFileName();
