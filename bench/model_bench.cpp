// Writing and reading one page of 50 objects through the XML facade.
#include "ubasebarcode.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ubaserectangle.h"

#include <benchmark/benchmark.h>

namespace {

// 20 photo frames with three effects each, 10 cliparts, 10 rectangles with
// a three-colour palette and 10 barcodes.
std::unique_ptr<TBasePage> makePage()
{
    // The 50 objects come from 20 passes of the first loop and 10 of the second, which adds three
    // each time: 20 + 10 * 3.
    auto page = std::make_unique<TBasePage>();
    page->FDocWidth = 420;
    page->FDocHeight = 297;
    for (int i = 0; i < 20; ++i) {
        auto *img = new TbaseImage;
        img->name = QStringLiteral("Foto %1").arg(i);
        img->ffilename = QStringLiteral("IMG_%1.jpg").arg(i);
        // The frames overlap: the last starts at 10.3 * 19 = 195.7 and ends near 296.4, still
        // inside the page's width of 420.
        img->FDocLeft = 10.3f * i;
        img->FDocWidth = 100.7f;
        img->FDocHeight = 75.1f;
        img->FCrop->w = 0.83f;
        img->fexifdata->camera->make = "Canon";
        img->dochistovalues.ScaleFactorRed = 1.13;
        img->LEffects.append(new TBaseFiletEffect);
        img->LEffects.append(new TBaseOmbraEffect);
        auto *mask = new TBaseMaskEffect;
        mask->ffilename = "mask.png";
        img->LEffects.append(mask);
        page->LShapes.append(img);
    }
    for (int i = 0; i < 10; ++i) {
        auto *clip = new Tbaseclipart;
        clip->ffilename = QStringLiteral("clip%1.png").arg(i);
        clip->FDocAngle = 12.5f * i;
        page->LShapes.append(clip);

        auto *rect = new TbaseRectangle;
        rect->fcolor = 0xFF336699u;
        for (int c = 0; c < 3; ++c) {
            auto *colour = new Tbasecolor;
            colour->name = QStringLiteral("Colour %1").arg(c);
            rect->lcolors.append(colour);
        }
        page->LShapes.append(rect);

        auto *qr = new Tbasebarcode;
        qr->ftext = QStringLiteral("https://example.com/order/%1?ref=book").arg(i);
        page->LShapes.append(qr);
    }
    return page;
}

QByteArray writePage(const TBasePage &page)
{
    // A new document for each call, so nothing of an earlier write is left in it.
    XmlDocument doc;
    page.savetonode(doc.node(), true, nullptr, QString());
    return doc.toBytes();
}

void BM_WritePage50(benchmark::State &state)
{
    // Built before the loop, so the time covers filling the document and turning it into bytes,
    // not making the objects.
    const auto page = makePage();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = writePage(*page);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WritePage50);

void BM_ReadPage50(benchmark::State &state)
{
    const QByteArray xml = writePage(*makePage());
    for (auto _ : state) {
        // Document and page are made and destroyed inside the loop, so parsing, loading and
        // freeing are all timed, and no pass loads into a page that already holds shapes.
        XmlDocument doc;
        doc.parse(xml);
        TBasePage page;
        page.loadfromnode(doc.documentElement(), true, true, pp_both, true, nullptr, nullptr, QString(), true);
        benchmark::DoNotOptimize(page.LShapes.size());
    }
    // Each pass reads the same text, so the total is a product; the write benchmark adds up its
    // outputs instead.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * xml.size());
}
BENCHMARK(BM_ReadPage50);

} // namespace
