// The designer's page switch, timed until its view has painted the page:
// the page of 30 objects becomes current, the view fits it and paints onto
// an opaque picture of its size. The floor, timed in the same iteration: a
// bare scene emptied, refilled with 30 picture items and rendered at that
// size. The ratio of the medians is printed (goal: within 2).
//
// Also the opening of a saved book of 100 pages (Init, as the administrator
// offline, so no catalogue list is asked for), against the document's
// reading of the same file again by itself.
#include "benchmedian.h"
#include "qtbenchmain.h"
#include "benchbook.h"
#include "benchdesigner.h"

#include "designerviewport.h"
#include "textcalendarkinds.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubookform.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwndmaquetador.h"

#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using Designer = BenchDesigner;

QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

Designer &designer()
{
    return benchDesigner(QStringLiteral("ADMIN"), QStringLiteral("Lato"));
}

double g_switchMs = 0, g_floorMs = 0, g_initMs = 0, g_loadMs = 0;

void BM_PageSwitchUntilPainted(benchmark::State &state)
{
    Designer &d = designer();
    TWNDMaquetador *w = d.designer.get();
    TSession::instance()->currentproj->filename = writeBenchBook(QStringLiteral("BOOK3.xml"), 3, 30, 10, 40, 36);
    w->LoadInternal();
    DesignerViewport *view = w->IViewPortBack();
    const QSize size = view->viewport()->size();
    QImage surface(size, QImage::Format_RGB32);
    // The floor: thirty pictures of the sizes a page shows.
    QGraphicsScene bare;
    QImage picture(60, 130, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 210, 220));
    const QPixmap pixmap = QPixmap::fromImage(picture);
    std::vector<double> ours, floor;
    int i = 1;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w->MoveToPage(w->doc->GetPage(i));
        w->PageIndexChanged();
        view->viewport()->render(&surface);
        ours.push_back(elapsedMs(t));
        i = i == 1 ? 2 : 1;

        t.restart();
        bare.clear();
        for (int k = 0; k < 30; ++k)
            bare.addPixmap(pixmap)->setPos(40 * (k % 10), 90 * (k / 10));
        QPainter p(&surface);
        bare.render(&p, QRectF(QPointF(), size));
        p.end();
        floor.push_back(elapsedMs(t));
    }
    g_switchMs = median(ours);
    g_floorMs = median(floor);
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_floorMs > 0 ? g_switchMs / g_floorMs : 0;
}

void BM_InitOfASaved100PageBook(benchmark::State &state)
{
    Designer &d = designer();
    const QString path = writeBenchBook(QStringLiteral("BOOK100.xml"), 100, 30, 10, 40, 36);
    std::vector<double> init, load;
    for (auto _ : state) {
        TSession::instance()->currentproj->filename = path;
        d.designer->reloaddoc = true;
        QElapsedTimer t;
        t.start();
        const bool ok = d.designer->Init();
        init.push_back(elapsedMs(t));
        if (!ok || d.designer->doc->PageCount() != 100)
            state.SkipWithError("the book did not open");
        // The floor: the same document, at the same zoom and in the same
        // view, reads the file again.
        TProjectSessionData data;
        d.designer->doc->ClearPages();
        t.restart();
        d.designer->doc->Loadfromfile(path, data, true, false, 0, {});
        load.push_back(elapsedMs(t));
        d.designer->CloseDocument();
    }
    g_initMs = median(init);
    g_loadMs = median(load);
    state.counters["load_ms"] = g_loadMs;
}

} // namespace

BENCHMARK(BM_PageSwitchUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_InitOfASaved100PageBook)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_floorMs > 0)
        std::printf("page switch until painted %.2f ms, bare scene refilled and rendered %.2f ms, ratio %.2f (goal <= 2)\n",
                    g_switchMs, g_floorMs, g_switchMs / g_floorMs);
    if (g_loadMs > 0)
        std::printf("Init of a saved 100-page book %.1f ms, the document reading it again %.1f ms, ratio %.2f\n", g_initMs,
                    g_loadMs, g_initMs / g_loadMs);
    return code;
}
