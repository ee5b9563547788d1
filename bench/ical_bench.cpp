// Importing an iCalendar file of 10,000 events (time zone, folded and
// escaped summaries, descriptions, alarms) into a personal list: the reader
// and the list's dates. The floor, timed in the same iteration, reads the
// same file, splits it into lines and cuts each line at its first colon; the
// ratio of the medians is printed (goal: within 4).
// A damaged file of N components begun and never ended, then N ends that
// match none of them, for N = 25,000, 50,000 and 100,000: the reading time
// grows with N, not with N squared (the time per pair is printed).
#include "benchmedian.h"
#include "icalimport.h"
#include "uicalpackage.h"
#include "uwebcalendar.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Set by the import benchmark and read by main after the run. They stay 0 if a filter leaves that
// benchmark out.
double g_icalImportMs = 0;
double g_icalFloorMs = 0;

QByteArray icalBenchFile()
{
    QByteArray out = "BEGIN:VCALENDAR\r\nPRODID:-//Bench//EN\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\n"
                     "TZID:Europe/Madrid\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
                     "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < 10000; ++i) {
        // Year, then month and day as one number padded to four digits: i = 0 gives 2020 and 101,
        // so 20200101; i = 13 gives 2025 and 101 + 100 + 13 = 214, so 20250214. The day stops at
        // 28, so the date exists in February too.
        const QByteArray day = QByteArray::number(2020 + i % 8) + QByteArray::number(101 + i % 12 * 100 + i % 28)
                                                                       .rightJustified(4, '0');
        // The summary is folded in the middle of a word: the line break and the one space after it
        // must both go for "Valladol" and "id" to join again. The commas are escaped with a
        // backslash, as iCalendar text requires.
        out += "BEGIN:VEVENT\r\nDTSTART;TZID=Europe/Madrid:" + day + "T100000\r\nDTEND;TZID=Europe/Madrid:" + day +
               "T110000\r\nRRULE:FREQ=YEARLY\r\nDTSTAMP:20241201T101010Z\r\nUID:" + QByteArray::number(i) +
               "@bench.example\r\nCREATED:00001231T000000Z\r\nDESCRIPTION:Una descripcion larga del evento\\, "
               "con comas\r\nLAST-MODIFIED:20241120T093000Z\r\nLOCATION:Calle Mayor 1\\, Madrid\r\n"
               "SEQUENCE:0\r\nSTATUS:CONFIRMED\r\nSUMMARY:Cumpleanos numero " +
               QByteArray::number(i) + " de la familia\\, con comida en casa de los tios de Valladol\r\n id y "
               "sobremesa\r\nTRANSP:TRANSPARENT\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\n"
               "END:VALARM\r\nEND:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

void BM_ICalImportAgainstLineSplit(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ics"));
    {
        // The inner block closes the file, so all of it is written before the first timed read.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(icalBenchFile());
    }
    std::vector<double> ours, floor;
    size_t dates = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            // Both objects are new in each iteration, so the dates do not pile up. They are
            // destroyed before the time is taken, so freeing them counts as part of the import,
            // just as the floor pays for freeing its lines.
            TWebCalendarLocation location;
            TiCalPackage p(path);
            addICalEvents(p, location);
            dates = size_t(location.LDates.size());
        }
        ours.push_back(elapsedMs(t));
        t.restart();
        {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QStringList lines = iCalLines(QString::fromUtf8(f.readAll()));
            qsizetype total = 0;
            // A line without a colon counts whole, since indexOf gives -1 and the cut then starts
            // at 0.
            for (const QString &line : lines)
                total += line.mid(line.indexOf(QLatin1Char(':')) + 1).size();
            // Without a use of total the compiler could drop the loop that the floor is meant to
            // time.
            benchmark::DoNotOptimize(total);
        }
        floor.push_back(elapsedMs(t));
    }
    g_icalImportMs = median(ours);
    g_icalFloorMs = median(floor);
    state.counters["import_ms"] = g_icalImportMs;
    state.counters["floor_ms"] = g_icalFloorMs;
    state.counters["ratio"] = g_icalFloorMs > 0 ? g_icalImportMs / g_icalFloorMs : 0;
    state.counters["dates"] = double(dates);
}

BENCHMARK(BM_ICalImportAgainstLineSplit)->Unit(benchmark::kMillisecond)->Iterations(15);

// Pairs and median time, one entry per call of the benchmark below, in the order they ran.
std::vector<std::pair<int, double>> g_unmatchedMs;

void BM_ICalUnmatchedEnds(benchmark::State &state)
{
    const int pairs = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.ics"));
    {
        // None of the ends matches an open component. If each one searched the whole list of open
        // ones, 25,000 pairs would cost 625 million comparisons and 100,000 pairs 10,000 million.
        // The proper event at the end shows, through the events counter, what the reader still
        // finds after the damage.
        QByteArray bytes = "BEGIN:VCALENDAR\r\n";
        for (int i = 0; i < pairs; ++i)
            bytes += "BEGIN:X-OPEN\r\n";
        for (int i = 0; i < pairs; ++i)
            bytes += "END:X-NONE\r\n";
        bytes += "BEGIN:VEVENT\r\nDTSTART:20250106\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::vector<double> times;
    size_t events = 0;
    for (auto _ : state) {
        BenchTimer t;
        t.start();
        TiCalPackage p(path);
        events = p.iCalList().size();
        // Taken while p is still alive, so unlike in the import above, freeing the package is not
        // counted.
        times.push_back(t.elapsedMs());
    }
    const double ms = median(times);
    g_unmatchedMs.emplace_back(pairs, ms);
    state.counters["read_ms"] = ms;
    // Steady across the three sizes if the time grows with N: 50 ms for 25,000 pairs is 2 us each,
    // and 200 ms for 100,000 is 2 us again. Quadratic growth would double it at each step.
    state.counters["us_per_pair"] = ms * 1000 / pairs;
    state.counters["events"] = double(events);
}

BENCHMARK(BM_ICalUnmatchedEnds)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so it must come before the run, which obeys them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Also guards the division, as the floor is 0 when the import did not run.
    if (g_icalFloorMs > 0)
        std::printf("import %.2f ms, line split %.2f ms, ratio %.2f (goal <= 4)\n", g_icalImportMs, g_icalFloorMs,
                    g_icalImportMs / g_icalFloorMs);
    for (const auto &[pairs, ms] : g_unmatchedMs)
        std::printf("%d unmatched pairs read in %.1f ms (%.2f us per pair)\n", pairs, ms, ms * 1000 / pairs);
    return 0;
}
