// "Mis listas de eventos" (TWNDMyCalendars) shown over the main window with
// a calendar exported from a mail program: N events (N = 1,000, 2,000,
// 5,000) on every day of the year, each with its own name. Timed in each
// iteration beside the floor, the iCalendar reader alone reading the same
// file (TiCalPackage):
//   import: "Importar archivo iCal" clicked, the file chosen, until the
//           window has painted the new list;
//   delete: the trash of the list's first line and "Aceptar" clicked, until
//           the window has painted the list again.
// The ratios of the medians are printed (goal: within 2 at 5,000 events,
// and the window's time growing with the list as the reader's does). Beside
// them, one repaint of the main window, which each action costs whatever
// the list's length: it weighs most beside a short file.
// BENCH_CPU_TIME=1 counts processor time instead of the wall's.
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "filedialoghook.h"
#include "ubookform.h"
#include "ucalendarconfig.h"
#include "ubitmapspeedbutton.h"
#include "ufrmdate.h"
#include "uicalpackage.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwndmycalendars.h"
#include "uwndscreencontroller.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

QByteArray eventListFile(int events)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nPRODID:-//Correo//Bench//ES\r\nVERSION:2.0\r\n";
    for (int i = 0; i < events; ++i) {
        const QDate day = QDate(2024, 1, 1).addDays(i % 366);
        out += "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
               "\r\nDTEND;VALUE=DATE:" + day.addDays(1).toString(QStringLiteral("yyyyMMdd")).toLatin1() +
               "\r\nRRULE:FREQ=YEARLY\r\nUID:" + QByteArray::number(i) + "@correo.example\r\n"
               "DTSTAMP:20241201T101010Z\r\nSUMMARY:Cumplea\xC3\xB1os de la persona " + QByteArray::number(i) +
               "\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

struct Window
{
    Window()
    {
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        QCoreApplication::processEvents();
        TSession *s = TSession::instance();
        s->Calendar = std::make_unique<TCalendarConfig>();
        s->Calendar->LCalendars.emplace();
        dlg.LoadRes(main.resourceFolder());
        showDialog(main.ScaleRootL(), &dlg, nullptr);
        setFileDialogHook([this](QWidget *, const FileDialogRequest &) { return path; });
    }
    ~Window()
    {
        setFileDialogHook(nullptr);
        closeDialog(&dlg);
        reset();
    }
    // The session with one empty list, the window showing it.
    void reset()
    {
        QList<TWebCalendar *> &lists = *TSession::instance()->Calendar->LCalendars;
        qDeleteAll(lists);
        lists.clear();
        auto *c = new TWebCalendar;
        c->name = QStringLiteral("Amigos");
        c->addlocation(QStringLiteral("MAIN"));
        lists.append(c);
        dlg.setdoc(c);
        QCoreApplication::processEvents();
    }
    void click(QWidget *w)
    {
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, w->mapTo(&main, w->rect().center()));
    }
    void click(const char *name) { click(dlg.rootLayout()->findChild<QWidget *>(QString::fromLatin1(name))); }
    qsizetype imported() const
    {
        const QList<TWebCalendar *> &lists = *TSession::instance()->Calendar->LCalendars;
        return lists.size() > 1 ? lists.last()->LLocs.first()->LDates.size() : 0;
    }

    Twndscreencontroller main;
    TWNDMyCalendars dlg;
    QString path;
};

Window *g_window = nullptr;

Window &window()
{
    if (!g_window) {
        g_window = new Window;
        qAddPostRoutine([] {
            delete g_window;
            g_window = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_window;
}

struct Figures
{
    double ours = 0, reader = 0, repaint = 0;
};
std::map<std::pair<int, int>, Figures> g_figures; // by (kind, events)

QString writeEventListFile(QTemporaryDir &dir, int events)
{
    const QString path = dir.filePath(QStringLiteral("Correo.ics"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(eventListFile(events));
    return path;
}

double repaintAlone(Window &w)
{
    BenchTimer t;
    t.start();
    w.main.repaint();
    return t.elapsedMs();
}

double readerAlone(const QString &path, size_t &events)
{
    BenchTimer t;
    t.start();
    TiCalPackage p(path);
    events = p.iCalList().size();
    return t.elapsedMs();
}

void report(benchmark::State &state, int kind, const std::vector<double> &ours, const std::vector<double> &reader,
            const std::vector<double> &repaint)
{
    Figures &f = g_figures[{kind, int(state.range(0))}];
    f.ours = median(ours);
    f.reader = median(reader);
    f.repaint = median(repaint);
    state.counters["window_ms"] = f.ours;
    state.counters["reader_ms"] = f.reader;
    state.counters["repaint_ms"] = f.repaint;
    state.counters["ratio"] = f.reader > 0 ? f.ours / f.reader : 0;
}

void BM_EventListImport(benchmark::State &state)
{
    const int n = int(state.range(0));
    Window &w = window();
    QTemporaryDir dir;
    w.path = writeEventListFile(dir, n);
    std::vector<double> ours, reader, repaint;
    for (auto _ : state) {
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
        size_t events = 0;
        reader.push_back(readerAlone(w.path, events));
        BenchTimer t;
        t.start();
        w.click("BIcal");
        QCoreApplication::processEvents();
        ours.push_back(t.elapsedMs());
        repaint.push_back(repaintAlone(w));
        if (w.imported() != n || events != size_t(n))
            state.SkipWithError("not every event was imported");
    }
    report(state, 0, ours, reader, repaint);
}

void BM_EventListDeleteLine(benchmark::State &state)
{
    const int n = int(state.range(0));
    Window &w = window();
    QTemporaryDir dir;
    w.path = writeEventListFile(dir, n);
    w.reset();
    w.click("BIcal");
    QCoreApplication::processEvents();
    std::vector<double> ours, reader, repaint;
    for (auto _ : state) {
        const qsizetype before = w.imported();
        size_t events = 0;
        reader.push_back(readerAlone(w.path, events));
        BenchTimer t;
        t.start();
        w.click(w.dlg.LButDates.first()->BTrash());
        w.click("BDeleteOk");
        QCoreApplication::processEvents();
        ours.push_back(t.elapsedMs());
        repaint.push_back(repaintAlone(w));
        if (w.imported() != before - 1)
            state.SkipWithError("the line's event was not deleted");
    }
    report(state, 1, ours, reader, repaint);
}

} // namespace

BENCHMARK(BM_EventListImport)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EventListDeleteLine)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    for (const auto &[key, f] : g_figures)
        std::printf("%s of %d events: window %.1f ms, iCalendar reader alone %.1f ms, ratio %.2f%s; one repaint "
                    "of the window %.1f ms\n",
                    key.first == 0 ? "import" : "one line deleted", key.second, f.ours, f.reader,
                    f.reader > 0 ? f.ours / f.reader : 0, key.second == 5000 ? " (goal <= 2)" : "", f.repaint);
    return code;
}
