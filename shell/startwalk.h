#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// A picture of the program as the customer sees it: under a real X server
// the screen itself, with whatever lies over the window, else the window's
// own rendering.
QPixmap screenPicture(QWidget *window);

// The customer's first road through the program, walked by the program
// itself for the real-window test and for looking at `make run`: the start
// screen, the typed login, the session started with the project buttons,
// the new project's product selection and, after "Continuar", the designer
// with the book built, which is then saved with the save button under its
// name. A picture of the screen is saved at each stage into folder
// ("1-start.png", "2-login.png", "3-session.png", "4-products.png",
// "5-designer.png", "8-saved.png" with the save's message); then the
// program closes. A stage that
// does not come within timeoutMs ends the walk with "walk-failed.png" and
// a line on stderr.
void scheduleStartWalk(const QString &folder, const QString &user, const QString &password, int timeoutMs = 30000);
