#pragma once

// The main of the benchmarks whose page objects want an application object
// (graphics items, fonts): offscreen unless the environment names a platform.

#include <QApplication>

#include <benchmark/benchmark.h>

inline int runBenchmarksInApplication(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
