// Process start to the first step painted, against a small program of its
// own (shell_bench_floor, Qt Widgets alone) that shows an empty QMainWindow;
// both offscreen. The first step is the start screen's first Init against a
// laboratory in the benchmark's own process: the connection test, the
// interface texts, the distributor's logo and the store's logos and slide
// queued for download. The benchmark starts itself as the child:
//   shell_bench --startup-child CONFIG MODE   the program's start-up with CONFIG
// MODE "first" ends the child once the first step is painted; "look" once
// the start screen also shows the store's slide and application logo, which
// a first start fetches from the laboratory (every child has a data folder
// of its own, so nothing is kept from an earlier one); "stall" runs on from
// the first step until every window the start-up put off is made, and
// prints the longest time the main thread held its events meanwhile, on
// the wall clock and in its own CPU time.
// With BENCH_ALL_WINDOWS_FIRST set the child makes every window before the
// first step, as the start-up did before it put most of them off.
// Every iteration of the first two runs the floor and then the child, so
// that both meet the same load; the ratio of their medians is the figure,
// printed at the end. With BENCH_CPU_TIME set, the children's CPU time
// (user and system) is the time.
#include "benchlab.h"
#include "benchmedian.h"
#include "configsigning.h"
#include "deferredwindows.h"
#include "startup.h"
#include "uimagecontrols.h"
#include "usettings.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "windowtable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString g_self;
QString g_config;
QString g_dataRoot;
double g_firstStepMs = 0, g_firstStepFloorMs = 0, g_lookMs = 0, g_lookFloorMs = 0;
double g_stallMs = 0, g_stallCpuMs = 0;

// Ends the child at once: its work is measured up to here.
[[noreturn]] void endChild()
{
    std::fflush(nullptr);
    _exit(0);
}

bool firstStepShown()
{
    Twndscreencontroller *main = wndscreencontroller();
    return main && main->currentform && !main->LDummy()->isVisible();
}

// The start screen shows the store's slide and the application logo.
bool storeLookShown()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return false;
    // The start screen's root sits in the main window.
    auto *slide = main->findChild<OpacityImage *>(QStringLiteral("IFons"));
    auto *logo = main->findChild<QLabel *>(QStringLiteral("ILogo"));
    return slide && logo && !slide->Bitmap().isNull() && !logo->pixmap().isNull() && slide->isVisible() &&
           logo->isVisible();
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// From the first step on, a precise 1 ms timer notes how long the main
// thread kept it waiting; once no window is left to make, the longest wait
// is printed as "stall WALL CPU".
void watchStalls()
{
    struct Watch
    {
        QElapsedTimer wall;
        double cpu = 0;
        double worstWall = 0, worstCpu = 0;
        int idleTicks = 0;
    };
    auto *timer = new QTimer(qApp);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1);
    auto w = std::make_shared<Watch>();
    QObject::connect(timer, &QTimer::timeout, [w] {
        if (!w->wall.isValid()) {
            if (!firstStepShown())
                return;
            wndscreencontroller()->repaint();
            w->wall.start();
            w->cpu = threadCpuMs();
            return;
        }
        const double wall = double(w->wall.nsecsElapsed()) / 1e6, cpu = threadCpuMs();
        w->worstWall = std::max(w->worstWall, wall - 1.0);
        w->worstCpu = std::max(w->worstCpu, cpu - w->cpu);
        w->wall.restart();
        w->cpu = cpu;
        // A few quiet turns after the last window was made.
        if (programWindowsDeferred())
            w->idleTicks = 0;
        else if (++w->idleTicks == 20) {
            std::printf("stall %.3f %.3f\n", std::max(0.0, w->worstWall), w->worstCpu);
            endChild();
        }
    });
    timer->start();
}

int startupChild(const QString &config, const QString &mode, int argc, char **argv)
{
    initSettingsModule();
    ReadConfig(config);
    PhotobookApplication app(argc, argv);
    // BENCH_ALL_WINDOWS_FIRST: every window made before the first step, as
    // the start-up did before it put most of them off; for comparison.
    const bool allFirst = std::getenv("BENCH_ALL_WINDOWS_FIRST") != nullptr;
    const std::function<bool()> done = mode == QLatin1String("look") ? storeLookShown : firstStepShown;
    return runStartup(
        allFirst ? createStartupWindows : createFirstStepWindows,
        [mode, done] {
            if (mode == QLatin1String("stall")) {
                watchStalls();
                return;
            }
            auto *poll = new QTimer(qApp);
            poll->setInterval(1);
            QObject::connect(poll, &QTimer::timeout, [done] {
                if (!done())
                    return;
                wndscreencontroller()->repaint(); // the first step, painted
                endChild();
            });
            poll->start();
        },
        allFirst ? std::vector<DeferredWindow>() : laterWindowTable());
}

// The CPU time of the children waited for so far, in ms.
double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

// Runs a program once with a data folder of its own; answers its time in
// ms (its CPU time with BENCH_CPU_TIME), negative after a failure. Its output
// goes to output.
double runOnce(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    static int run = 0;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(g_dataRoot).filePath(QString::number(++run)));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    const double cpuBefore = childrenCpuMs();
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    if (output)
        *output += p.readAllStandardOutput();
    return std::getenv("BENCH_CPU_TIME") ? childrenCpuMs() - cpuBefore : double(t.nsecsElapsed()) / 1e6;
}

QStringList childArgs(const char *mode)
{
    return {QStringLiteral("--startup-child"), g_config, QLatin1String(mode)};
}

// Every iteration runs the floor, then the child in that mode; the time of
// the iteration is the child's. Answers the medians of both, or false after
// a failure. The ratio of the medians is the figure.
bool timeAgainstFloor(benchmark::State &state, const char *mode, double &oursMs, double &floorMs)
{
    std::vector<double> ours, floor;
    for (auto _ : state) {
        const double f = runOnce(QStringLiteral(PHOTOBOOK_EMPTY_WINDOW), {});
        const double o = runOnce(g_self, childArgs(mode));
        if (f < 0 || o < 0) {
            state.SkipWithError("a child failed");
            return false;
        }
        floor.push_back(f);
        ours.push_back(o);
        state.SetIterationTime(o / 1000.0);
    }
    oursMs = median(ours);
    floorMs = median(floor);
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = oursMs / floorMs;
    return true;
}

void BM_StartupToFirstStep(benchmark::State &state)
{
    timeAgainstFloor(state, "first", g_firstStepMs, g_firstStepFloorMs);
}
BENCHMARK(BM_StartupToFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// A first start: the slide and the logo come from the laboratory.
void BM_StartupToStoreLook(benchmark::State &state)
{
    timeAgainstFloor(state, "look", g_lookMs, g_lookFloorMs);
}
BENCHMARK(BM_StartupToStoreLook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The longest the main thread held its events between the first step and
// the last window put off (the median over the runs); the time of the
// benchmark is the whole run.
void BM_StallAfterFirstStep(benchmark::State &state)
{
    std::vector<double> walls, cpus;
    for (auto _ : state) {
        QByteArray output;
        const double ms = runOnce(g_self, childArgs("stall"), &output);
        const QList<QByteArray> parts = output.trimmed().split(' ');
        if (ms < 0 || parts.size() != 3 || parts[0] != "stall") {
            state.SkipWithError("the child failed or told no stall");
            return;
        }
        walls.push_back(parts[1].toDouble());
        cpus.push_back(parts[2].toDouble());
        state.SetIterationTime(ms / 1000.0);
    }
    g_stallMs = median(walls);
    g_stallCpuMs = median(cpus);
    state.counters["stall_ms"] = g_stallMs;
    state.counters["stall_cpu_ms"] = g_stallCpuMs;
}
BENCHMARK(BM_StallAfterFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--startup-child")
        return startupChild(QString::fromLocal8Bit(argv[2]),
                            argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("first"), argc, argv);

    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    // The demo store's texts, logos and slide.
    BenchLab lab;
    const QDir store(QStringLiteral(PHOTOBOOK_DEMO_STORE));
    for (const QString &name : store.entryList(QDir::Files)) {
        QFile f(store.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lab.writeFile(name, f.readAll());
    }
    lab.start();
    QTemporaryDir dir;
    g_dataRoot = dir.filePath(QStringLiteral("data"));
    g_config = dir.filePath(QStringLiteral("book_config.txt"));
    QFile f(g_config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("[URL]\r\nURL1=" + lab.baseUrl().toLatin1() +
            "\r\n[STORE]\r\nID=1\r\n[SUBSTORE]\r\nID=QALFOTO\r\nNAME=Bench Store\r\n"
            "[IMAGES]\r\nAPPLOGO=demo_applogo.png\r\nLOGO=demo_logo.png\r\nBACK_MAIN=demo_slide.png\r\n");
    f.close();
    signConfigFile(g_config);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_firstStepFloorMs > 0)
        std::printf("start-up to first step %.1f ms, empty window %.1f ms, ratio %.2f (goal <= 3)\n", g_firstStepMs,
                    g_firstStepFloorMs, g_firstStepMs / g_firstStepFloorMs);
    if (g_lookFloorMs > 0)
        std::printf("start-up to the store's slide and logo %.1f ms, empty window %.1f ms, ratio %.2f\n", g_lookMs,
                    g_lookFloorMs, g_lookMs / g_lookFloorMs);
    if (g_stallMs > 0 || g_stallCpuMs > 0)
        std::printf("longest stall after the first step %.1f ms (its own CPU time %.1f ms; goal <= 50)\n", g_stallMs,
                    g_stallCpuMs);
    return 0;
}
