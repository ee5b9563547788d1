#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Process-wide picture settings that the image loading below the session
// reads. The session and the main window set them at start-up; tests set
// them directly.

// The shorter side of reduced photo copies (the thumbnail side). 512 until
// the main window sets it; -1 switches the scaled JPEG decoding off.
int ThumbSide();
void setThumbSide(int side);
// The side the main window derives from the screen width: width / 1680 x 256
// + 512, rounded half to even (1680 gives 768, 1920 gives 805).
int thumbSideForScreenWidth(int screenWidth);

// The most pixels a JPEG picture may declare; larger ones are refused before
// anything is allocated for them. 200 megapixels, well above any camera's
// photo: a damaged or hostile header can declare 60000 x 60000 pixels, 14 GB
// of bitmap.
inline constexpr qint64 DefaultMaxPicturePixels = 200'000'000;
qint64 MaxPicturePixels();
void SetMaxPicturePixels(qint64 pixels);
// Whether a header declaring width x height pixels passes the limit. A side
// of 0 counts as 1: a decoder still sizes a row by the other side, so a
// header of no height and a width of billions asks for gigabytes too.
bool exceedsPixelLimit(qint64 width, qint64 height, qint64 limit);

// The current project's file name, which gives the project cache folder.
// Empty (or no hook) while no project is open.
void setCurrentProjectFileHook(std::function<QString()> hook);
std::function<QString()> currentProjectFileHook();
QString currentProjectFileName();
