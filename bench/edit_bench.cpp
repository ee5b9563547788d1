// Edits on a page of thirty objects (photos, texts, rectangles, cliparts and
// six calendars) as the designer makes them: each opens an undo step with
// its thumbnail of the page and is announced. The same edit (a photo moved;
// a photo with a shadow added) on the page with a shadow on every object and
// on the same page without shadows, timed on both in every iteration; the
// goal is twice the page without shadows at most.
#include "benchmedian.h"
#include "qtbenchmain.h"
#include "textcalendarkinds.h"
#include "udtpdocument.h"
#include "udtpimage.h"

#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct EditPage
{
    explicit EditPage(bool shadows)
    {
        registerTextCalendarKinds();
        page = doc.NewPage(pe_all, false);
        page->SetSize(420, 297, false);
        doc.setCurrentpage(page);
        for (int i = 0; i < 30; ++i) {
            const char *kinds[] = {"TDtpImage", "TDtpMemo", "TDtpRectangle", "TDtpClipArt", "TDtpCalendar"};
            TDtpShape *s = page->NewShape(kinds[i % 5]);
            s->setdocbounds(10 + (i % 6) * 68, 10 + (i / 6) * 56, 60, 50, 0, true);
            if (shadows)
                s->AddDtpEffect<TOmbraEffect>();
        }
        photo = page->getshape(0);
        doc.ClearUndos();
    }

    // Moves the first photo one millimetre to the right or back.
    void moveThePhoto()
    {
        const float dx = (moved = !moved) ? 1 : -1;
        photo->setdocbounds(photo->DocLeft() + dx, photo->DocTop(), photo->DocWidth(), photo->DocHeight(), 0, true);
    }

    // A new photo with a shadow, as the designer adds one: the object, then
    // its shadow (two undo steps).
    TDtpShape *addShadowedPhoto()
    {
        TDtpShape *s = page->NewShape("TDtpImage");
        s->AddDtpEffect<TOmbraEffect>();
        return s;
    }

    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1800, 1300, Qt::NoPen);
    TdtpDocument doc{container};
    TDtpPage *page = nullptr;
    TDtpShape *photo = nullptr;
    bool moved = false;
};

void report(benchmark::State &state, const std::vector<double> &shadowedMs, const std::vector<double> &plainMs)
{
    const double o = median(shadowedMs), f = median(plainMs);
    state.counters["shadowed_ms"] = o;
    state.counters["plain_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

void BM_MoveAPhotoShadowedAgainstPlain(benchmark::State &state)
{
    EditPage shadowed(true), plain(false);
    std::vector<double> shadowedMs, plainMs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        shadowed.moveThePhoto();
        shadowedMs.push_back(elapsedMs(t));
        t.start();
        plain.moveThePhoto();
        plainMs.push_back(elapsedMs(t));
        state.PauseTiming(); // the history does not grow from step to step
        shadowed.doc.ClearUndos();
        plain.doc.ClearUndos();
        state.ResumeTiming();
    }
    report(state, shadowedMs, plainMs);
}

void BM_AddAShadowedPhotoAgainstPlain(benchmark::State &state)
{
    EditPage shadowed(true), plain(false);
    std::vector<double> shadowedMs, plainMs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        TDtpShape *a = shadowed.addShadowedPhoto();
        shadowedMs.push_back(elapsedMs(t));
        t.start();
        TDtpShape *b = plain.addShadowedPhoto();
        plainMs.push_back(elapsedMs(t));
        state.PauseTiming(); // the pages as they were
        shadowed.page->RemoveShape(a);
        plain.page->RemoveShape(b);
        shadowed.doc.ClearUndos();
        plain.doc.ClearUndos();
        state.ResumeTiming();
    }
    report(state, shadowedMs, plainMs);
}

} // namespace

BENCHMARK(BM_MoveAPhotoShadowedAgainstPlain)->Iterations(61)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAShadowedPhotoAgainstPlain)->Iterations(61)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
