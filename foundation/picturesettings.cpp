/*
 * Keeps the picture limits in relaxed atomics and the project-name callback behind a mutex, so
 * threads may read them while another sets them. Each number stands alone: a relaxed load gives a
 * whole value but orders no other memory around it.
 */
#include "picturesettings.h"

#include "rounding.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> g_thumbSide{512};
std::atomic<qint64> g_maxPicturePixels{DefaultMaxPicturePixels};

QMutex &projectHookMutex()
{
    static QMutex m;
    return m;
}

std::function<QString()> &projectHook()
{
    static std::function<QString()> hook;
    return hook;
}
} // namespace

int ThumbSide()
{
    return g_thumbSide.load(std::memory_order_relaxed);
}

void setThumbSide(int side)
{
    g_thumbSide.store(side, std::memory_order_relaxed);
}

qint64 MaxPicturePixels()
{
    return g_maxPicturePixels.load(std::memory_order_relaxed);
}

void SetMaxPicturePixels(qint64 pixels)
{
    g_maxPicturePixels.store(pixels, std::memory_order_relaxed);
}

bool exceedsPixelLimit(qint64 width, qint64 height, qint64 limit)
{
    // Divided rather than multiplied: two declared sides of 32 bits each
    // overflow a product.
    return std::max<qint64>(width, 1) > limit / std::max<qint64>(height, 1);
}

int thumbSideForScreenWidth(int screenWidth)
{
    return roundHalfEvenInt(screenWidth / 1680.0 * 256.0 + 512.0);
}

void setCurrentProjectFileHook(std::function<QString()> hook)
{
    QMutexLocker lock(&projectHookMutex());
    projectHook() = std::move(hook);
}

std::function<QString()> currentProjectFileHook()
{
    QMutexLocker lock(&projectHookMutex());
    return projectHook();
}

QString currentProjectFileName()
{
    // The hook is copied out under the lock and called after the lock is released, so a hook that
    // itself reads or replaces the hook does not block on the mutex.
    const std::function<QString()> hook = currentProjectFileHook();
    return hook ? hook() : QString();
}
