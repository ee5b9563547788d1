// One undo or redo step on a page of thirty objects (images, texts,
// rectangles, cliparts and calendars, each with a shadow): the page is
// emptied, read from the snapshot and rebuilt, and its state goes to the
// other list. Against it, the page model alone reading the same snapshot;
// and the step with the page drawn against the floor of showing the page
// plus that reading; and a change that changes nothing against its opening.
#include "benchmedian.h"
#include "pagefloor.h"
#include "qtbenchmain.h"
#include "textcalendarkinds.h"
#include "ubasepage.h"
#include "udtpdocument.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <benchmark/benchmark.h>

namespace {

struct HistoryPage
{
    HistoryPage()
    {
        registerTextCalendarKinds();
        page = doc.NewPage(pe_all, false);
        page->SetSize(420, 297, false);
        doc.setCurrentpage(page);
        doc.setUndoswidthbitmaps(false); // the thumbnail is the page painting's cost
        for (int i = 0; i < 30; ++i) {
            const char *kinds[] = {"TDtpImage", "TDtpMemo", "TDtpRectangle", "TDtpClipArt", "TDtpCalendar"};
            TDtpShape *s = page->NewShape(kinds[i % 5]);
            s->AddDtpEffect<TOmbraEffect>();
        }
        // The newest entry holds all thirty objects too (a change that
        // changes nothing would leave none).
        TPageChangeScope change(page);
        page->xmldata()->name = QStringLiteral("thirty");
        change.confirm();
    }
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1600, 1000, Qt::NoPen);
    TdtpDocument doc{container};
    TDtpPage *page = nullptr;
};

void BM_UndoStepOnThirtyObjects(benchmark::State &state)
{
    HistoryPage h;
    // One step back and forth per two iterations; each list keeps one entry.
    h.doc.MoveToUndo(h.doc.GetUndo(h.doc.UndosCount() - 1), true);
    bool back = false;
    for (auto _ : state) {
        if (back)
            h.doc.MoveToUndo(h.doc.GetUndo(h.doc.UndosCount() - 1), true);
        else
            h.doc.MoveToRedo(h.doc.GetRedo(h.doc.RedosCount() - 1), true);
        back = !back;
    }
    state.counters["objects"] = static_cast<double>(h.page->ShapeCount());
}

void BM_ModelReadsTheSnapshot(benchmark::State &state)
{
    HistoryPage h;
    const std::unique_ptr<XmlDocument> snapshot = h.page->snapshotxml();
    const XmlNode pag = snapshot->documentElement().firstChild("pag");
    TBasePage model(nullptr);
    for (auto _ : state) {
        model.loadfromnode(pag, true, false, pp_both, true, TOnExternalLoad(), nullptr, QString(), true);
        benchmark::DoNotOptimize(model.LShapes.size());
    }
    state.counters["objects"] = static_cast<double>(model.LShapes.size());
}

// The step with the page drawn as the view shows it, against the floor of
// showing a page (a bare scene refilled with the same thirty pictures and
// drawn, pagefloor.h) plus the model alone reading the snapshot, both timed
// in every iteration; the goal is twice the floor at most.
void BM_UndoStepAgainstFloor(benchmark::State &state)
{
    HistoryPage h;
    h.doc.MoveToUndo(h.doc.GetUndo(h.doc.UndosCount() - 1), true);
    const QList<FloorPicture> pictures = floorPictures(h.page);
    const QSizeF size = h.page->GetLayout()->rect().size();
    QImage target = pageTarget(h.page);
    QGraphicsScene bare;
    const std::unique_ptr<XmlDocument> snapshot = h.page->snapshotxml();
    const XmlNode pag = snapshot->documentElement().firstChild("pag");
    TBasePage model(nullptr);
    std::vector<double> oursMs, floorMs;
    QElapsedTimer t;
    bool back = false;
    for (auto _ : state) {
        t.start();
        if (back)
            h.doc.MoveToUndo(h.doc.GetUndo(h.doc.UndosCount() - 1), true);
        else
            h.doc.MoveToRedo(h.doc.GetRedo(h.doc.RedosCount() - 1), true);
        drawSceneArea(h.scene, h.page->GetLayout()->sceneBoundingRect(), target);
        oursMs.push_back(elapsedMs(t));
        back = !back;
        t.start();
        refillAndDraw(bare, size, pictures, target);
        model.loadfromnode(pag, true, false, pp_both, true, TOnExternalLoad(), nullptr, QString(), true);
        floorMs.push_back(elapsedMs(t));
    }
    const double o = median(oursMs), f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

// A change of the page that turns out to change nothing (a photo clicked
// once, a box left at its value): the opening's snapshot, then the closing
// compares the page with it and drops it. Against it, the opening alone
// with its step cancelled; the closing's comparison is the difference.
void BM_ChangeOfNothingAgainstOpening(benchmark::State &state)
{
    HistoryPage h;
    std::vector<double> oursMs, openingMs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        h.page->AddUndoAndLock();
        h.page->ConfirmUndoAndUnLock();
        oursMs.push_back(elapsedMs(t));
        t.start();
        const QString id = h.page->AddUndoAndLock();
        openingMs.push_back(elapsedMs(t));
        h.page->CancelUndoAndUnLock(id);
    }
    const double o = median(oursMs), f = median(openingMs);
    state.counters["ours_ms"] = o;
    state.counters["opening_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
    state.counters["steps"] = h.doc.UndosCount();
}

} // namespace

BENCHMARK(BM_UndoStepOnThirtyObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelReadsTheSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoStepAgainstFloor)->Iterations(61)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeOfNothingAgainstOpening)->Iterations(201)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
