#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class QWidget;

// Runs fn whenever w receives an event of that type (the event goes on to
// w as usual). The hook goes with w.
void installEventHook(QWidget *w, QEvent::Type type, std::function<void()> fn);
