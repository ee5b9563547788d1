#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <thread>

// Runs the main thread's events until pred holds; false when it does not
// within a generous bound (a hung test, not a timing check).
inline bool waitFor(const std::function<bool()> &pred)
{
    QDeadlineTimer deadline(20000);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
