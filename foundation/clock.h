#pragma once

#include <QDateTime>

#include <functional>

// Time, sleeps and randomness that behaviour depends on go through these
// hooks so that tests run instantly and deterministically.
namespace Clock {

QDateTime now();
qint64 monotonicMs();
void sleepMs(int ms);
// Whether sleeps go to a hook: a wait that may end early (a worker's idle
// wait) then sleeps through the hook rather than on a timed wait of its own.
bool sleepHooked();
// A uniformly distributed integer in [0, bound).
quint32 random(quint32 bound);

void setNowHook(std::function<QDateTime()> hook);
void setMonotonicHook(std::function<qint64()> hook);
void setSleepHook(std::function<void(int)> hook);
void setRandomHook(std::function<quint32(quint32)> hook);
// The hooks as set; empty where the real clock, sleep or source is used.
std::function<QDateTime()> nowHook();
std::function<qint64()> monotonicHook();
std::function<void(int)> sleepHook();
std::function<quint32(quint32)> randomHook();
// Back to the real clock, real sleeps and the system's random source.
void resetHooks();

} // namespace Clock
