// Writing and reading whole projects: pages of six objects (three photo
// frames, two texts and a calendar month with events), against the floor of
// pugixml alone on the same bytes in the same run:
//   read         the project from memory / pugixml load_buffer with our parse flags
//   read_file    the project from its file / pugixml load_file with our parse flags
//   save_memory  the project into a QBuffer / pugixml saving the same document
//                with our format flags into memory
//   save_file    the project to its file / pugixml saving the same document
//                through the same temporary file, sync and rename (QSaveFile)
//   read_bound   what no reader of this model goes below: the parse, one
//                look at every name and value of the parsed tree, and the
//                same project built in code without any XML
// Each iteration runs both, one after the other; the counters give the median
// of each and their ratio. The reads fill a project and a pugixml document
// made before the timed part and freed after it. The times must grow linearly with the page count.
// Run on one core: taskset -c 3 build/bench/document_bench
#include "benchmedian.h"
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "xmldom.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TBasedocument> makeProject(int pages)
{
    auto doc = std::make_unique<TBasedocument>();
    doc->AddFont("Lato", "Lato-Regular.ttf", 1, false, false);
    for (int p = 0; p < pages; ++p) {
        auto *page = new TBasePage;
        page->FDocWidth = 420;
        page->FDocHeight = 297;
        page->Fistapa = p == 0;
        if (page->Fistapa)
            page->FLlomXmlData->ftext = QStringLiteral("Nuestro año");
        for (int i = 0; i < 3; ++i) {
            auto *img = new TbaseImage;
            img->ffilename = QStringLiteral("IMG_%1_%2.jpg").arg(p).arg(i);
            img->FDocLeft = 10.5f * i;
            img->FDocWidth = 120.25f;
            img->FDocHeight = 80.75f;
            img->LEffects.append(new TBaseFiletEffect);
            page->LShapes.append(img);
        }
        for (int i = 0; i < 2; ++i) {
            auto *memo = new TbaseMemo;
            memo->ftext = QStringLiteral("Texto %1 de la página %2\r\ncon dos líneas").arg(i).arg(p);
            memo->ffontname = "Lato";
            memo->ffontsize = 14;
            memo->FFontList = {"Lato", "Open Sans"};
            auto *col = new TColumn;
            col->L = {new TRow(QStringLiteral("Texto %1").arg(i), false, "", 96, 0, 0),
                      new TRow("con dos líneas", true, "", 96, 0, 0)};
            memo->Lineas.append(col);
            page->LShapes.append(memo);
        }
        auto *cal = new TbaseCalendar;
        cal->fmes = p % 12 + 1;
        cal->fany = 2026;
        for (int d = 1; d <= 28; d += 9)
            cal->addevent(d, QStringLiteral("Evento %1").arg(d), "San Prueba", d == 1 ? "Fiesta" : "", "", "", "",
                          d == 1, false);
        page->LShapes.append(cal);
        doc->LPagesInfo.append(page);
    }
    return doc;
}

const TProjectSessionData &sessionData()
{
    static const TProjectSessionData data{.userid = "U",
                                          .prodid = "P",
                                          .themeid = "T",
                                          .entornoid = "E",
                                          .origprojid = "O",
                                          .projectname = "Bench",
                                          .version = "1",
                                          .date = 45000.5,
                                          .currentcal = Tprojcaldata(),
                                          .currentfont = Tprojfontdata()};
    return data;
}

QByteArray save(const TBasedocument &doc)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    doc.savetostream(b, sessionData(), "U", 0);
    return b.data();
}

// pugixml's output collected in memory, as a program of its own would.
class StringWriter : public pugi::xml_writer
{
public:
    std::string out;
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};

class SaveFileWriter : public pugi::xml_writer
{
public:
    explicit SaveFileWriter(QSaveFile &f) : m_file(f) {}
    void write(const void *data, size_t size) override
    {
        m_file.write(static_cast<const char *>(data), static_cast<qint64>(size));
    }

private:
    QSaveFile &m_file;
};

// Times ours and the floor once per iteration; reports ours as the
// iteration's time and the medians and their ratio as counters. before()
// and after() run outside the timed part: what each side reads into is made
// before and freed after, on both sides alike, so that only the reading is
// compared.
template<class Before, class Ours, class Floor, class After>
void compare(benchmark::State &state, qint64 bytes, Before &&before, Ours &&ours, Floor &&floor, After &&after)
{
    std::vector<double> oursMs, floorMs;
    for (auto _ : state) {
        before();
        QElapsedTimer t;
        t.start();
        ours();
        const double o = elapsedMs(t);
        t.restart();
        floor();
        const double f = elapsedMs(t);
        after();
        state.SetIterationTime(o / 1000.0);
        oursMs.push_back(o);
        floorMs.push_back(f);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(state.range(0));
    const double o = median(oursMs);
    const double f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

template<class Ours, class Floor>
void compare(benchmark::State &state, qint64 bytes, Ours &&ours, Floor &&floor)
{
    compare(
        state, bytes, [] {}, std::forward<Ours>(ours), std::forward<Floor>(floor), [] {});
}

// The empty project and the empty pugixml document that one read fills.
struct ReadTargets
{
    std::optional<TBasedocument> ours;
    std::optional<pugi::xml_document> floor;

    void make()
    {
        ours.emplace();
        floor.emplace();
    }
    void free()
    {
        ours.reset();
        floor.reset();
    }
};

void BM_Read(benchmark::State &state)
{
    const QByteArray xml = save(*makeProject(static_cast<int>(state.range(0))));
    ReadTargets into;
    compare(
        state, xml.size(), [&] { into.make(); },
        [&] {
            QBuffer b;
            b.setData(xml);
            b.open(QIODevice::ReadOnly);
            into.ours->LoadfromstreamMini(b);
            benchmark::DoNotOptimize(into.ours->LPagesInfo.size());
        },
        [&] {
            benchmark::DoNotOptimize(
                into.floor->load_buffer(xml.constData(), size_t(xml.size()), xmlParseFlags(), pugi::encoding_auto)
                    .status);
        },
        [&] { into.free(); });
}

void BM_ReadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xml");
    makeProject(static_cast<int>(state.range(0)))->savetofile(path, sessionData(), "U", 0);
    ReadTargets into;
    compare(
        state, QFileInfo(path).size(), [&] { into.make(); },
        [&] {
            into.ours->LoadfromfileMini(path);
            benchmark::DoNotOptimize(into.ours->LPagesInfo.size());
        },
        [&] {
            benchmark::DoNotOptimize(
                into.floor->load_file(path.toLocal8Bit().constData(), xmlParseFlags(), pugi::encoding_auto).status);
        },
        [&] { into.free(); });
}

void BM_SaveToMemory(benchmark::State &state)
{
    const auto project = makeProject(static_cast<int>(state.range(0)));
    const QByteArray xml = save(*project);
    pugi::xml_document same;
    same.load_buffer(xml.constData(), size_t(xml.size()), xmlParseFlags(), pugi::encoding_auto);
    compare(
        state, xml.size(), [&] { benchmark::DoNotOptimize(save(*project).size()); },
        [&] {
            StringWriter w;
            same.save(w, "", xmlFormatFlags(), pugi::encoding_utf8);
            benchmark::DoNotOptimize(w.out.size());
        });
}

void BM_SaveToFile(benchmark::State &state)
{
    const auto project = makeProject(static_cast<int>(state.range(0)));
    const QByteArray xml = save(*project);
    pugi::xml_document same;
    same.load_buffer(xml.constData(), size_t(xml.size()), xmlParseFlags(), pugi::encoding_auto);
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.xml");
    const QString floor = dir.filePath("floor.xml");
    compare(
        state, xml.size(), [&] { project->savetofile(ours, sessionData(), "U", 0); },
        [&] {
            QSaveFile f(floor);
            f.open(QIODevice::WriteOnly);
            SaveFileWriter w(f);
            same.save(w, "", xmlFormatFlags(), pugi::encoding_utf8);
            benchmark::DoNotOptimize(f.commit());
        });
}

// The first byte of every name and value below n, read in place: the least
// look a reader takes at what the parse made.
size_t touchEveryRecord(const XmlRecords::Node *n)
{
    size_t sum = 0;
    for (const XmlRecords::Attribute *a = n->firstAttribute; a; a = a->next)
        sum += static_cast<unsigned char>(*XmlRecords::text(a->name)) +
               static_cast<unsigned char>(*XmlRecords::text(a->value));
    for (const XmlRecords::Node *c = n->firstChild; c; c = c->nextSibling)
        sum += static_cast<unsigned char>(*XmlRecords::text(c->name)) + touchEveryRecord(c);
    return sum;
}

// A floor for the read, from three parts timed one after the other: the
// parse (as BM_Read's floor), touching every name and value of the parsed
// tree in place, and building the same project in code. "bound" is their
// sum over the parse: the ratio a read into this model could reach if
// turning every value into its field cost nothing.
void BM_ReadBound(benchmark::State &state)
{
    if (!xmlRecordsReadable()) {
        state.SkipWithError("the parsed tree is not readable in place here");
        return;
    }
    const int pages = static_cast<int>(state.range(0));
    const QByteArray xml = save(*makeProject(pages));
    std::vector<double> parseMs, touchMs, buildMs;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<pugi::xml_document> doc(std::in_place);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        doc->load_buffer(xml.constData(), size_t(xml.size()), xmlParseFlags(), pugi::encoding_auto);
        parseMs.push_back(elapsedMs(t));
        t.restart();
        benchmark::DoNotOptimize(touchEveryRecord(XmlRecords::of(*doc)));
        touchMs.push_back(elapsedMs(t));
        t.restart();
        std::unique_ptr<TBasedocument> built = makeProject(pages);
        benchmark::DoNotOptimize(built->LPagesInfo.size());
        buildMs.push_back(elapsedMs(t));
        state.SetIterationTime((parseMs.back() + touchMs.back() + buildMs.back()) / 1000.0);
        state.PauseTiming();
        built.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    const double parse = median(parseMs);
    state.counters["parse_ms"] = parse;
    state.counters["touch_ms"] = median(touchMs);
    state.counters["build_ms"] = median(buildMs);
    state.counters["bound"] = parse > 0 ? (parse + median(touchMs) + median(buildMs)) / parse : 0;
}

// 21 runs of each, as the figures are reported.
#define PROJECT_BENCH(fn)                                                                                             \
    BENCHMARK(fn)                                                                                                      \
        ->Arg(25)                                                                                                      \
        ->Arg(50)                                                                                                      \
        ->Arg(100)                                                                                                     \
        ->Arg(200)                                                                                                     \
        ->Iterations(21)                                                                                               \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Complexity(benchmark::oN)

PROJECT_BENCH(BM_Read);
PROJECT_BENCH(BM_ReadFile);
PROJECT_BENCH(BM_SaveToMemory);
PROJECT_BENCH(BM_SaveToFile);
PROJECT_BENCH(BM_ReadBound);

} // namespace
