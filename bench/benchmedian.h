#pragma once

// Figures of benchmarks that time ours and a floor in every iteration and
// compare their medians.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

inline double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A timer of ours and the floor that counts the process's CPU time instead
// of the wall's when BENCH_CPU_TIME is set: on a shared machine the wall
// time also counts the other processes' turns on the core.
class BenchTimer
{
public:
    void start() { m_start = now(); }
    void restart() { m_start = now(); }
    double elapsedMs() const { return double(now() - m_start) / 1e6; }
    static bool cpuTime()
    {
        static const bool on = std::getenv("BENCH_CPU_TIME") != nullptr;
        return on;
    }

private:
    static long long now()
    {
        timespec ts{};
        clock_gettime(cpuTime() ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
        return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
    }
    long long m_start = now();
};

inline double elapsedMs(const BenchTimer &t)
{
    return t.elapsedMs();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
