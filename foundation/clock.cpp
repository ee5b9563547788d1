/*
 * Supplies time, sleeps and random numbers, each from an installed hook or else from Qt. The hooks
 * are globals behind one mutex; a hook is copied under the lock and called after its release, so
 * it may itself set or read hooks without a deadlock.
 */
#include "clock.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_now;
std::function<qint64()> g_mono;
std::function<void(int)> g_sleep;
std::function<quint32(quint32)> g_random;

// The copy keeps the function alive if another thread replaces the hook during the call.
template<class F>
F get(const F &f)
{
    std::lock_guard lock(g_mutex);
    return f;
}

qint64 realMonotonic()
{
    // Starts on the first call, so the milliseconds count from then.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

namespace Clock {

QDateTime now()
{
    auto f = get(g_now);
    return f ? f() : QDateTime::currentDateTime();
}

qint64 monotonicMs()
{
    auto f = get(g_mono);
    return f ? f() : realMonotonic();
}

void sleepMs(int ms)
{
    auto f = get(g_sleep);
    // A hook also gets zero and negative values; the real sleep skips them, since a negative one
    // cast to unsigned would wait very long.
    if (f)
        f(ms);
    else if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

bool sleepHooked()
{
    std::lock_guard lock(g_mutex);
    return static_cast<bool>(g_sleep);
}

quint32 random(quint32 bound)
{
    auto f = get(g_random);
    if (f)
        return f(bound);
    // No value lies in [0, 0), so a bound of 0 gives 0 without asking the generator.
    return bound == 0 ? 0 : QRandomGenerator::global()->bounded(bound);
}

void setNowHook(std::function<QDateTime()> hook)
{
    std::lock_guard lock(g_mutex);
    g_now = std::move(hook);
}

void setMonotonicHook(std::function<qint64()> hook)
{
    std::lock_guard lock(g_mutex);
    g_mono = std::move(hook);
}

void setSleepHook(std::function<void(int)> hook)
{
    std::lock_guard lock(g_mutex);
    g_sleep = std::move(hook);
}

void setRandomHook(std::function<quint32(quint32)> hook)
{
    std::lock_guard lock(g_mutex);
    g_random = std::move(hook);
}

std::function<QDateTime()> nowHook()
{
    return get(g_now);
}

std::function<qint64()> monotonicHook()
{
    return get(g_mono);
}

std::function<void(int)> sleepHook()
{
    return get(g_sleep);
}

std::function<quint32(quint32)> randomHook()
{
    return get(g_random);
}

void resetHooks()
{
    std::lock_guard lock(g_mutex);
    g_now = nullptr;
    g_mono = nullptr;
    g_sleep = nullptr;
    g_random = nullptr;
}

} // namespace Clock
