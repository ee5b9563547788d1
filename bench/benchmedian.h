#pragma once

// Figures of benchmarks that time ours and a floor in every iteration and
// compare their medians.
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

inline double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
