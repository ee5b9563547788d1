/*
 * Grabs the whole primary screen under X11, otherwise the window alone; without either, the
 * picture returned is null.
 */
#include "screenpicture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPixmap screenPicture(QWidget *window)
{
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen())
        picture = QGuiApplication::primaryScreen()->grabWindow(0);
    if (picture.isNull() && window)
        picture = window->grab();
    return picture;
}
