// Opening a project of 25, 100 or 200 pages (a cover and spreads of twelve
// objects with effects each) into editable pages, against the model alone
// reading the same file; the editing layer should stay within twice the
// model's time. Peak memory: run one of the first two alone under
// /usr/bin/time -f %M. Also the change of the current page to a page of
// thirty objects, alone and drawn against a bare scene refilled with the
// same pictures.
#include "benchmedian.h"
#include "pagefloor.h"
#include "qtbenchmain.h"
#include "textcalendarkinds.h"
#include "ubasebarcode.h"
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "udtpdocument.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

template<class T>
T *placed(TBasePage *page, float x, float y, float w, float h)
{
    auto *s = new T(nullptr);
    s->FDocLeft = x;
    s->FDocTop = y;
    s->FDocWidth = w;
    s->FDocHeight = h;
    page->LShapes.append(s);
    return s;
}

// Twelve objects: six photos with a border line, a shadow and every other
// one a mask, two texts, a calendar, a rectangle, a clipart and a barcode.
void fillPage(TBasePage *page, int p)
{
    for (int i = 0; i < 6; ++i) {
        auto *photo = placed<TbaseImage>(page, 10 + 65 * i, 20, 60, 45);
        photo->ffilename = QStringLiteral("IMG_%1_%2.jpg").arg(p).arg(i);
        photo->FImaInfo->origin = ro_user;
        photo->LEffects.append(new TBaseFiletEffect);
        photo->LEffects.append(new TBaseOmbraEffect);
        if (i % 2 == 0)
            photo->LEffects.append(new TBaseMaskEffect);
    }
    for (int i = 0; i < 2; ++i) {
        auto *memo = placed<TbaseMemo>(page, 10 + 200 * i, 100, 180, 30);
        memo->ftext = QStringLiteral("Página %1, texto %2").arg(p).arg(i);
        memo->ffontname = "Lato";
        memo->ffontsize = 14;
        auto *col = new TColumn;
        col->L.append(new TRow(memo->ftext, true, "", 96, 0, 0));
        memo->Lineas.append(col);
        memo->LEffects.append(new TBaseOmbraEffect);
    }
    auto *cal = placed<TbaseCalendar>(page, 10, 150, 200, 120);
    cal->fmes = p % 12 + 1;
    cal->fany = 2026;
    cal->addevent(3, "Cumple", "", "", "", "", "", false, false);
    placed<TbaseRectangle>(page, 250, 150, 50, 50)->LEffects.append(new TBaseOmbraEffect);
    placed<Tbaseclipart>(page, 310, 150, 40, 40)->LEffects.append(new TBaseBrilloContrastEffect);
    placed<Tbasebarcode>(page, 360, 150, 40, 40)->ftext = "https://example.org";
}

QString writeProject(const QString &folder, int pages)
{
    TBasedocument doc;
    doc.AddFont("Lato", "Lato-Regular.ttf", 1, false, false);
    for (int p = 0; p < pages; ++p) {
        auto *page = new TBasePage(nullptr);
        page->FDocWidth = 420;
        page->FDocHeight = 297;
        page->Fistapa = p == 0;
        fillPage(page, p);
        doc.LPagesInfo.append(page);
    }
    const QString path = folder + "/bench.xml";
    TProjectSessionData data;
    data.projectname = "Bench";
    doc.savetofile(path, data, QString(), 0);
    return path;
}

// The project of each page count, written once.
const QString &projectOf(int pages)
{
    static QTemporaryDir dir;
    static QHash<int, QString> paths;
    if (!paths.contains(pages)) {
        registerTextCalendarKinds();
        QDir().mkpath(dir.filePath(QString::number(pages)));
        paths.insert(pages, writeProject(dir.filePath(QString::number(pages)), pages));
    }
    return paths[pages];
}

void BM_ModelReadsTheProject(benchmark::State &state)
{
    const QString path = projectOf(int(state.range(0)));
    for (auto _ : state) {
        auto doc = std::make_unique<TBasedocument>();
        TProjectSessionData data;
        doc->Loadfromfile(path, data);
        benchmark::DoNotOptimize(doc->LPagesInfo.size());
        state.PauseTiming(); // freeing is not reading
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_DocumentOpensTheProject(benchmark::State &state)
{
    const QString path = projectOf(int(state.range(0)));
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1600, 1000, Qt::NoPen);
    for (auto _ : state) {
        auto doc = std::make_unique<TdtpDocument>(container);
        TProjectSessionData data;
        doc->Loadfromfile(path, data, true, true, 0, {});
        benchmark::DoNotOptimize(doc->PageCount());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// Both timed back to back in every iteration, so that both see the same
// load of the machine; the counters give the medians and their ratio (the
// goal is 2 at most). Freeing is timed on neither side.
void BM_OpenAgainstModel(benchmark::State &state)
{
    const QString path = projectOf(int(state.range(0)));
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1600, 1000, Qt::NoPen);
    std::vector<double> oursMs, floorMs;
    QElapsedTimer t;
    for (auto _ : state) {
        auto doc = std::make_unique<TdtpDocument>(container);
        TProjectSessionData data;
        t.start();
        doc->Loadfromfile(path, data, true, true, 0, {});
        oursMs.push_back(elapsedMs(t));
        auto model = std::make_unique<TBasedocument>();
        TProjectSessionData modelData;
        t.start();
        model->Loadfromfile(path, modelData);
        floorMs.push_back(elapsedMs(t));
        state.PauseTiming();
        doc.reset();
        model.reset();
        state.ResumeTiming();
    }
    const double o = median(oursMs), f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["model_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

// Two pages of thirty objects each (photos, texts, rectangles, cliparts
// and calendars, every one with a shadow).
struct TwoPages
{
    TwoPages()
    {
        registerTextCalendarKinds();
        for (TDtpPage *&p : pages) {
            p = doc.NewPage(pe_all, false);
            p->SetSize(420, 297, false);
            for (int i = 0; i < 30; ++i) {
                const char *kinds[] = {"TDtpImage", "TDtpMemo", "TDtpRectangle", "TDtpClipArt", "TDtpCalendar"};
                TDtpShape *s = p->NewShape(kinds[i % 5]);
                s->AddDtpEffect<TOmbraEffect>();
            }
        }
    }
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1600, 1000, Qt::NoPen);
    TdtpDocument doc{container};
    TDtpPage *pages[2] = {};
};

void BM_CurrentPageSwitch(benchmark::State &state)
{
    TwoPages two;
    int i = 0;
    for (auto _ : state)
        two.doc.setCurrentpage(two.pages[i++ % 2]);
}

// The switch with the page drawn as the view shows it, against refilling a
// bare scene with the thirty pictures of the page and drawing it.
void BM_PageSwitchAgainstSceneRefill(benchmark::State &state)
{
    TwoPages two;
    QList<FloorPicture> pictures[2];
    for (int k = 0; k < 2; ++k) {
        two.doc.setCurrentpage(two.pages[k]);
        pictures[k] = floorPictures(two.pages[k]);
    }
    QImage target = pageTarget(two.pages[0]);
    const QSizeF page = two.pages[0]->GetLayout()->rect().size();
    QGraphicsScene bare;
    std::vector<double> oursMs, floorMs;
    QElapsedTimer t;
    int i = 0;
    for (auto _ : state) {
        const int k = i++ % 2;
        t.start();
        two.doc.setCurrentpage(two.pages[k]);
        drawSceneArea(two.scene, two.pages[k]->GetLayout()->sceneBoundingRect(), target);
        oursMs.push_back(elapsedMs(t));
        t.start();
        refillAndDraw(bare, page, pictures[k], target);
        floorMs.push_back(elapsedMs(t));
    }
    const double o = median(oursMs), f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

} // namespace

BENCHMARK(BM_ModelReadsTheProject)->Arg(25)->Arg(100)->Arg(200)->ArgName("pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentOpensTheProject)->Arg(25)->Arg(100)->Arg(200)->ArgName("pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAgainstModel)
    ->Arg(25)
    ->Arg(100)
    ->Arg(200)
    ->ArgName("pages")
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentPageSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageSwitchAgainstSceneRefill)->Iterations(61)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv, [] {
        if (qEnvironmentVariableIsSet("ONE_THREAD"))
            QThreadPool::globalInstance()->setMaxThreadCount(1);
    });
}
