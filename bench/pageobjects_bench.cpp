// Opening a 100-page project (a cover and 99 spreads of twelve objects with
// effects each) into editable pages, against the model alone reading the
// same file; the editing layer should stay within twice the model's time.
// Also the change of the current page to a page of thirty objects.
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
#include <QTemporaryDir>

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

struct Fixture
{
    Fixture()
    {
        registerTextCalendarKinds();
        path = writeProject(dir.path(), 100);
    }
    QTemporaryDir dir;
    QString path;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ModelReadsTheProject(benchmark::State &state)
{
    const QString path = fixture().path;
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
    const QString path = fixture().path;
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

void BM_CurrentPageSwitch(benchmark::State &state)
{
    registerTextCalendarKinds();
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1600, 1000, Qt::NoPen);
    TdtpDocument doc(container);
    TDtpPage *pages[2];
    for (TDtpPage *&p : pages) {
        p = doc.NewPage(pe_all, false);
        p->SetSize(420, 297, false);
        for (int i = 0; i < 30; ++i) {
            const char *kinds[] = {"TDtpImage", "TDtpMemo", "TDtpRectangle", "TDtpClipArt", "TDtpCalendar"};
            TDtpShape *s = p->NewShape(kinds[i % 5]);
            s->AddDtpEffect<TOmbraEffect>();
        }
    }
    int i = 0;
    for (auto _ : state)
        doc.setCurrentpage(pages[i++ % 2]);
}

} // namespace

BENCHMARK(BM_ModelReadsTheProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentOpensTheProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentPageSwitch)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
