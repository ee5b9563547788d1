#pragma once

// The main of a benchmark program whose code needs a QApplication (graphics
// items, fonts): offscreen unless the caller chose a platform. setup, when
// given, runs once the application exists and before the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

inline int runQtBenchmarks(int argc, char **argv, const std::function<void()> &setup = {})
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setup)
        setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
