// The project's save as the save button runs it, on a book of 100 pages
// whose strip holds its thumbnails: the project file, the thumbnail pack and
// the photo folders' records (offline, the server's part failing at once).
// The floor, timed in the same iteration: the document written to its file
// (temporary file, sync, rename) and the strip's pictures encoded as the
// pack's JPEGs. Goal: within 1.3.
//
// Also the order's page pictures (800 pixels wide, drawn from the pages)
// against drawing the same pages that wide with plain QPainter from the
// pictures their objects show (taken once and kept) and encoding them. The
// book is left as the order finds it: the current page on screen, every
// other page without its pictures. One order is made before the timed ones
// (the session's first, which draws every picture at the order's
// resolution); the first and second timed orders and the steady state are
// reported apart. Goal: each within 1.3.
#include "benchmedian.h"
#include "qtbenchmain.h"
#include "benchbook.h"
#include "benchdesigner.h"
#include "pagefloor.h"

#include "designerpanels.h"
#include "textcalendarkinds.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubookform.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwndmaquetador.h"
#include "uwndwaituploads.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsItem>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

using SaveDesigner = BenchDesigner;

QTemporaryDir &saveDataHome()
{
    static QTemporaryDir dir;
    return dir;
}

SaveDesigner &saveDesigner()
{
    return benchDesigner(QStringLiteral("U1"), QStringLiteral("Lato"));
}

QByteArray jpeg50(const QImage &bm)
{
    QImage opaque(bm.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, bm);
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    opaque.save(&out, "JPG", 50);
    return bytes;
}

// The book opened without the window's catalogue, each page with a strip
// thumbnail of its own.
void openSaveBook(SaveDesigner &d, int pages)
{
    TWNDMaquetador *w = d.designer.get();
    TSession::instance()->currentproj->filename = writeBenchBook(QStringLiteral("SAVE%1.xml").arg(pages), pages, 12, 4, 100, 90);
    TSession::instance()->currentproj->name = QStringLiteral("Bench");
    w->LoadInternal();
    QImage bm(200, 141, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor(120, 150, 190));
    for (int i = 0; i < w->doc->PageCount(); ++i) {
        TDtpPage *p = w->doc->GetPage(i);
        if (!TFrmPageShow::thumbOf(p))
            p->Data = new TWindowLessPagethumb(p);
        TFrmPageShow::thumbOf(p)->setbm(&bm);
    }
}

double g_saveMs = 0, g_saveFloorMs = 0, g_hdMs = 0, g_hdFloorMs = 0;
// The order made before the timed ones, and the first, second and steady
// orders' ratios to their floors.
double g_hdFirstOrderMs = 0, g_hdFirstFloorMs = 0;
std::vector<double> g_hdRatios;

void BM_SaveProjectOf100Pages(benchmark::State &state)
{
    SaveDesigner &d = saveDesigner();
    TWNDMaquetador *w = d.designer.get();
    openSaveBook(d, 100);
    // Beside the project, on the same disk.
    const QString floorFile = TSession::instance()->currentproj->filename + QStringLiteral(".floor");
    std::vector<double> ours, floor;
    for (auto _ : state) {
        w->FAction = fa_save;
        BenchTimer t;
        t.start();
        w->SaveProject(nullptr);
        ours.push_back(elapsedMs(t));
        w->HideDialogPanel(w->FCurrentWNDDialog);

        t.restart();
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        TProjectSessionData data;
        w->doc->savetostream(ms, data, 0);
        // A save is only done once the file is safe on disk: the same bytes
        // through a temporary file, synced and renamed.
        {
            QSaveFile f(floorFile);
            f.open(QIODevice::WriteOnly);
            f.write(ms.data());
            f.commit();
        }
        QByteArray pack;
        for (int i = 0; i < w->doc->PageCount(); ++i)
            pack += jpeg50(TFrmPageShow::thumbOf(w->doc->GetPage(i))->bitmap());
        benchmark::DoNotOptimize(pack);
        floor.push_back(elapsedMs(t));
    }
    QFile::remove(floorFile);
    g_saveMs = median(ours);
    g_saveFloorMs = median(floor);
    state.counters["floor_ms"] = g_saveFloorMs;
    state.counters["ratio"] = g_saveFloorMs > 0 ? g_saveMs / g_saveFloorMs : 0;
}

void BM_OrderPicturesOf20Pages(benchmark::State &state)
{
    SaveDesigner &d = saveDesigner();
    TWNDMaquetador *w = d.designer.get();
    openSaveBook(d, 20);
    QList<KeptPage> kept;
    TDtpPage *current = w->doc->currentpage();
    for (int i = 0; i < w->doc->PageCount(); ++i) {
        TDtpPage *p = w->doc->GetPage(i);
        p->setVisible(true);
        p->activate();
        kept << keptPage(p);
        // As a page change leaves every page but the one on screen.
        if (p != current) {
            p->Lowres();
            p->setVisible(false);
        }
    }
    const auto order = [w] {
        BenchTimer t;
        t.start();
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        w->CreaThumbZip(ms, fa_compra);
        return elapsedMs(t);
    };
    // The floor: each page drawn 800 pixels wide, encoded.
    const auto drawKept = [&kept] {
        BenchTimer t;
        t.start();
        QByteArray pack;
        for (const KeptPage &k : kept)
            pack += jpeg50(drawKeptPage(k, 800));
        benchmark::DoNotOptimize(pack);
        return elapsedMs(t);
    };
    g_hdFirstOrderMs = order();
    g_hdFirstFloorMs = drawKept();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        ours.push_back(order());
        floor.push_back(drawKept());
    }
    if (ours.size() < 3) {
        state.SkipWithError("three orders at least");
        return;
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    g_hdRatios = {ratio(ours[0], floor[0]), ratio(ours[1], floor[1]),
                  ratio(median({ours.begin() + 2, ours.end()}), median({floor.begin() + 2, floor.end()}))};
    g_hdMs = median(ours);
    g_hdFloorMs = median(floor);
    state.counters["floor_ms"] = g_hdFloorMs;
    state.counters["first"] = g_hdRatios[0];
    state.counters["second"] = g_hdRatios[1];
    state.counters["steady"] = g_hdRatios[2];
}

} // namespace

BENCHMARK(BM_SaveProjectOf100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OrderPicturesOf20Pages)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    qputenv("XDG_DATA_HOME", saveDataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_saveFloorMs > 0)
        std::printf("save of a 100-page project %.1f ms, document written and strip encoded %.1f ms, ratio %.2f (goal <= 1.3)\n",
                    g_saveMs, g_saveFloorMs, g_saveMs / g_saveFloorMs);
    if (g_hdFloorMs > 0 && g_hdRatios.size() == 3) {
        std::printf("order pictures of 20 pages %.1f ms, pages drawn from kept pictures and encoded at 800 px %.1f ms "
                    "(medians of the timed orders)\n",
                    g_hdMs, g_hdFloorMs);
        std::printf("  the order before the timed ones %.1f ms against %.1f ms, ratio %.2f (not judged)\n",
                    g_hdFirstOrderMs, g_hdFirstFloorMs, g_hdFirstFloorMs > 0 ? g_hdFirstOrderMs / g_hdFirstFloorMs : 0);
        std::printf("  first order ratio %.2f, second %.2f, steady %.2f (goal <= 1.3 each)\n", g_hdRatios[0],
                    g_hdRatios[1], g_hdRatios[2]);
    }
    return code;
}
