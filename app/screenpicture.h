#pragma once

#include <QPixmap>

class QWidget;

// A picture of the program as the customer sees it: under a real X server
// the screen itself, with whatever lies over the window, else the window's
// own rendering.
QPixmap screenPicture(QWidget *window);
