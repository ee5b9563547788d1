// Process start to the first step painted, against a small program of its
// own (shell_bench_floor, Qt Widgets alone) that shows an empty QMainWindow;
// both offscreen. The first step is the start screen's first Init against a
// laboratory in the benchmark's own process: the connection test, the
// interface texts, the distributor's logo and the store's logos and slide
// queued for download. The benchmark starts itself as the child:
//   shell_bench --startup-child CONFIG   the program's start-up with CONFIG
// With BENCH_ALL_WINDOWS_FIRST set the child makes every window before the
// first step, as the start-up did before it put most of them off.
// Each child ends as soon as its first paint is done. The ratio of the two
// mean times is printed at the end; with BENCH_CPU_TIME set, the children's
// CPU time (user and system) is the time.
#include "benchlab.h"
#include "configsigning.h"
#include "startup.h"
#include "usettings.h"
#include "uwndscreencontroller.h"
#include "windowtable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString g_self;
QString g_config;
QString g_dataHome;
double g_meanMs[2] = {0, 0};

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

int startupChild(const QString &config, int argc, char **argv)
{
    initSettingsModule();
    ReadConfig(config);
    PhotobookApplication app(argc, argv);
    // BENCH_ALL_WINDOWS_FIRST: every window made before the first step, as
    // the start-up did before it put most of them off; for comparison.
    const bool allFirst = std::getenv("BENCH_ALL_WINDOWS_FIRST") != nullptr;
    return runStartup(
        allFirst ? createStartupWindows : createFirstStepWindows,
        [] {
            auto *poll = new QTimer(qApp);
            poll->setInterval(1);
            QObject::connect(poll, &QTimer::timeout, [] {
                if (!firstStepShown())
                    return;
                wndscreencontroller()->repaint(); // the first step, painted
                endChild();
            });
            poll->start();
        },
        allFirst ? std::function<void()>() : [] {
            // The program paints the first step just before it makes the
            // windows it put off.
            if (firstStepShown())
                endChild();
            createLaterWindows();
        });
}

// The CPU time of the children waited for so far, in ms.
double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

void runChild(benchmark::State &state, const QString &program, const QStringList &args, int slot)
{
    const bool cpu = std::getenv("BENCH_CPU_TIME") != nullptr;
    double total = 0;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), g_dataHome);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        const double cpuBefore = childrenCpuMs();
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the child failed");
            return;
        }
        const double ms = cpu ? childrenCpuMs() - cpuBefore : double(t.nsecsElapsed()) / 1e6;
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    g_meanMs[slot] = total / double(state.iterations());
}

void BM_EmptyMainWindow(benchmark::State &state)
{
    runChild(state, QStringLiteral(PHOTOBOOK_EMPTY_WINDOW), {}, 0);
}
BENCHMARK(BM_EmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_StartupToFirstStep(benchmark::State &state)
{
    runChild(state, g_self, {QStringLiteral("--startup-child"), g_config}, 1);
}
BENCHMARK(BM_StartupToFirstStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--startup-child")
        return startupChild(QString::fromLocal8Bit(argv[2]), argc, argv);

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
    g_dataHome = dir.filePath(QStringLiteral("data"));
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
    if (g_meanMs[0] > 0 && g_meanMs[1] > 0)
        std::printf("start-up to first step %.1f ms, empty window %.1f ms, ratio %.2f (goal <= 3)\n", g_meanMs[1],
                    g_meanMs[0], g_meanMs[1] / g_meanMs[0]);
    return 0;
}
