// Writing and reading whole projects: pages of six objects (three photo
// frames, two texts and a calendar month with events). The time must grow
// linearly with the page count.
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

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

QByteArray save(const TBasedocument &doc)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    const TProjectSessionData data{.userid = "U",
                                   .prodid = "P",
                                   .themeid = "T",
                                   .entornoid = "E",
                                   .origprojid = "O",
                                   .projectname = "Bench",
                                   .version = "1",
                                   .date = 45000.5,
                                   .currentcal = Tprojcaldata(),
                                   .currentfont = Tprojfontdata()};
    doc.savetostream(b, data, "U", 0);
    return b.data();
}

void BM_WriteProject(benchmark::State &state)
{
    const auto doc = makeProject(static_cast<int>(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = save(*doc);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteProject)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadProject(benchmark::State &state)
{
    const QByteArray xml = save(*makeProject(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QBuffer b;
        b.setData(xml);
        b.open(QIODevice::ReadOnly);
        TBasedocument doc;
        doc.LoadfromstreamMini(b);
        benchmark::DoNotOptimize(doc.LPagesInfo.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * xml.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadProject)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
