// The page strip's UpdateAllPageThumbs over a book of 100 pages, timed
// against its floor in the same iteration: each page drawn 768 pixels wide
// with plain QPainter from the pictures its objects show (taken once and
// kept, as the photos' pictures are). The ratio of the medians is printed
// (goal: within 1.3). Also a burst of ten edits through the
// position panel and one undo, on a page of thirty objects.
#include "benchbook.h"
#include "benchdesigner.h"
#include "benchmedian.h"
#include "pagefloor.h"
#include "qtbenchmain.h"

#include "designerpanels.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "usession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

BenchDesigner &designer()
{
    return benchDesigner(QStringLiteral("ADMIN"), QStringLiteral("Lato"));
}

double g_stripMs = 0, g_floorMs = 0, g_burstMs = 0, g_undoMs = 0;

void BM_UpdateAllPageThumbs100(benchmark::State &state)
{
    BenchDesigner &d = designer();
    TWNDMaquetador *w = d.designer.get();
    TSession::instance()->currentproj->filename = writeBenchBook(QStringLiteral("STRIP100_10.xml"), 100, 10, 10, 40, 36);
    // The document is made anew by the loading: the strip binds to it after.
    w->FrmPageShow->DeInit();
    w->LoadInternal();
    w->FrmPageShow->Init(w->doc.get());
    if (w->doc->PageCount() != 100 || w->FrmPageShow->thumbs().size() != 100) {
        state.SkipWithError("the book did not open");
        return;
    }
    std::vector<double> ours, floor;
    QList<KeptPage> kept;
    for (int i = 0; i < w->doc->PageCount(); ++i) {
        TDtpPage *p = w->doc->GetPage(i);
        p->activate();
        kept << keptPage(p);
    }
    QImage sink;
    for (auto _ : state) {
        BenchTimer t;
        t.start();
        w->FrmPageShow->UpdateAllPageThumbs();
        ours.push_back(elapsedMs(t));

        t.restart();
        for (const KeptPage &k : kept)
            sink = drawKeptPage(k, 768);
        floor.push_back(elapsedMs(t));
    }
    benchmark::DoNotOptimize(sink);
    w->FrmPageShow->DeInit();
    g_stripMs = median(ours);
    g_floorMs = median(floor);
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_floorMs > 0 ? g_stripMs / g_floorMs : 0;
}

void BM_TenEditBurstAndOneUndo(benchmark::State &state)
{
    BenchDesigner &d = designer();
    TWNDMaquetador *w = d.designer.get();
    TSession::instance()->currentproj->filename = writeBenchBook(QStringLiteral("STRIP3_30.xml"), 3, 30, 10, 40, 36);
    w->FrmTools->Deinit();
    w->LoadInternal();
    w->FrmTools->Init(w->doc.get());
    w->doc->setUndosEnabled(true);
    w->MoveToPage(w->doc->GetPage(1));
    TDtpPage *page = w->doc->currentpage();
    TDtpShape *s = page->getshape(1);
    std::vector<double> bursts, undos;
    float left = 10;
    for (auto _ : state) {
        BenchTimer t;
        t.start();
        w->wndpospanel->setshape(s);
        for (int i = 0; i < 10; ++i)
            w->wndpospanel->ApplyPosPanelValue(w->wndpospanel->SBLeft(), left += 0.5f, true);
        bursts.push_back(elapsedMs(t));
        t.restart();
        w->BUndoClick();
        undos.push_back(elapsedMs(t));
        page = w->doc->currentpage();
        s = page->getshape(1);
        if (left > 200)
            left = 10;
    }
    g_burstMs = median(bursts);
    g_undoMs = median(undos);
    state.counters["undo_ms"] = g_undoMs;
}

} // namespace

BENCHMARK(BM_UpdateAllPageThumbs100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TenEditBurstAndOneUndo)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_floorMs > 0)
        std::printf("strip UpdateAllPageThumbs over 100 pages %.1f ms, pages drawn at 768 px from kept pictures %.1f ms, ratio %.2f "
                    "(goal <= 1.3)\n",
                    g_stripMs, g_floorMs, g_stripMs / g_floorMs);
    if (g_burstMs > 0)
        std::printf("ten edits on a page of 30 objects %.2f ms, one undo %.2f ms\n", g_burstMs, g_undoMs);
    return code;
}
