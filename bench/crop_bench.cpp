// TCrop::Apply of a 24-megapixel photo (6000 x 4000) and of its working copy
// (the shorter side at 805 pixels) into frames up to 1920 x 1080, fast and
// smooth, with and without effects; the floor is QImage::scaled of the same
// source rectangle to the same size and mode.
#include "benchphoto.h"
#include "ubaseimage.h"
#include "ucrop.h"
#include "benchmedian.h"
#include "udtpeffect.h"

#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const QImage &fullPhoto()
{
    static const QImage bm = gradientPhoto(6000, 4000);
    return bm;
}

const QImage &workingCopy()
{
    static const QImage bm = gradientPhoto(1208, 805);
    return bm;
}

const QImage &source(int which)
{
    return which == 0 ? workingCopy() : fullPhoto();
}

// A 3:2 crop fills a frame of the frame's width exactly (plus the border).
QSize frameOf(int width)
{
    return QSize(width, width * 9 / 16);
}

void cropApply(benchmark::State &state)
{
    const QImage &bm = source(int(state.range(0)));
    const bool fast = state.range(1) != 0;
    const QSize frame = frameOf(int(state.range(2)));
    const bool effects = state.range(3) != 0;
    TBrilloContrastEffect brillo(nullptr);
    brillo.xmldata()->data = &brillo;
    brillo.setBrillo(0.25f);
    TToSepiaEffect sepia(nullptr);
    sepia.xmldata()->data = &sepia;
    TFiletEffect filet(nullptr);
    filet.xmldata()->data = &filet;
    const QList<Tbaseffect *> L{sepia.xmldata(), brillo.xmldata(), filet.xmldata()};
    Tbasecrop c;
    TValues v;
    QImage out;
    for (auto _ : state) {
        TCrop().Apply(c, bm, out, frame.width(), frame.height(), effects ? &L : nullptr, false, fast, false,
                      false, 60, v);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void bareScaled(benchmark::State &state)
{
    const QImage &bm = source(int(state.range(0)));
    const bool fast = state.range(1) != 0;
    const QSize frame = frameOf(int(state.range(2)));
    // The renderer's drawn area: the frame's fitted picture less its border.
    QSize fitted = bm.size().scaled(frame, Qt::KeepAspectRatio);
    const QSize target(fitted.width() - 2, fitted.height() - 2);
    for (auto _ : state) {
        QImage s = bm.scaled(target, Qt::IgnoreAspectRatio, fast ? Qt::FastTransformation : Qt::SmoothTransformation);
        benchmark::DoNotOptimize(s.constBits());
    }
}

// The renderer and the bare scale timed back to back in every iteration, so
// both see the same machine load; the counters give their medians and the
// ratio. The output bitmap is passed in again each time, as the image object
// does with its paint bitmap.
void cropVsScaled(benchmark::State &state)
{
    const QImage &bm = source(int(state.range(0)));
    const bool fast = state.range(1) != 0;
    const QSize frame = frameOf(int(state.range(2)));
    const QSize fitted = bm.size().scaled(frame, Qt::KeepAspectRatio);
    const QSize target(fitted.width() - 2, fitted.height() - 2);
    const auto mode = fast ? Qt::FastTransformation : Qt::SmoothTransformation;
    Tbasecrop c;
    TValues v;
    QImage out;
    std::vector<double> oursMs, floorMs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        TCrop().Apply(c, bm, out, frame.width(), frame.height(), nullptr, false, fast, false, false, 60, v);
        benchmark::DoNotOptimize(out.constBits());
        oursMs.push_back(elapsedMs(t));
        t.start();
        QImage s = bm.scaled(target, Qt::IgnoreAspectRatio, mode);
        benchmark::DoNotOptimize(s.constBits());
        floorMs.push_back(elapsedMs(t));
    }
    const double o = median(oursMs);
    const double f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

// Arguments: source (0 working copy, 1 full photo), fast, frame width, effects.
void cropArgs(benchmark::internal::Benchmark *b)
{
    for (int src : {0, 1})
        for (int fast : {1, 0})
            for (int width : {480, 960, 1920})
                b->Args({src, fast, width, 0});
    for (int src : {0, 1})
        for (int fast : {1, 0})
            b->Args({src, fast, 1920, 1});
}

void scaledArgs(benchmark::internal::Benchmark *b)
{
    for (int src : {0, 1})
        for (int fast : {1, 0})
            for (int width : {480, 960, 1920})
                b->Args({src, fast, width});
}

} // namespace

BENCHMARK(cropApply)->Apply(cropArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(bareScaled)->Apply(scaledArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(cropVsScaled)->Apply(scaledArgs)->Iterations(61)->Unit(benchmark::kMillisecond);
