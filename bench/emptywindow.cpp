// The start-up benchmark's floor: a program of its own that links Qt Widgets
// and nothing else, shows an empty main window of the main window's design
// size, paints it once and ends. Its time is what any Qt program pays to
// reach its first painted window.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1200, 687);
    w.show();
    QTimer::singleShot(0, &w, [&w] {
        w.repaint();
        std::fflush(nullptr);
        _exit(0);
    });
    return QApplication::exec();
}
