// The retouch editor's ProcessEyes on the working copy of a 24-megapixel
// photo (6000 x 4000) with three marks, automatic enhancement, sepia,
// brightness and blur, against the floor: the same ClassApply calls on the
// same bitmap, timed in the same iteration. The ratio of the medians is
// printed (goal: 1.2).
#include "benchmedian.h"
#include "benchphoto.h"
#include "qtbenchmain.h"

#include "numberbox.h"
#include "ubitmapspeedbutton.h"
#include "udtpeffect.h"
#include "uhistogramvalues.h"
#include "uwndredeye.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

std::vector<double> g_ours, g_floor;

void BM_RetouchPreview(benchmark::State &state)
{
    Twndredeye w;
    w.Lpare()->resize(640, 480);
    w.forig = gradientPhoto(6000, 4000);
    w.image()->resize(600, 400);
    const QRectF marks[] = {{0.1, 0.1, 0.05, 0.05}, {0.4, 0.3, 0.05, 0.04}, {0.7, 0.6, 0.06, 0.05}};
    for (const QRectF &m : marks)
        w.AddEye(m, true);
    w.button(QStringLiteral("BAutoMejora"))->SetIsPressed(true);
    w.button(QStringLiteral("BSepia"))->SetIsPressed(true);
    w.box(QStringLiteral("TBBrillo"))->SetValue(3);
    w.box(QStringLiteral("TBDif"))->SetValue(2);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.ProcessEyes();
        g_ours.push_back(elapsedMs(t));

        t.restart();
        QImage bm = w.forig;
        for (const QRectF &m : marks)
            TRedEyeEffect::ApplyRedEye(bm, int(m.x() * bm.width()), int(m.y() * bm.height()), int(m.width() * bm.width()),
                                       int(m.height() * bm.height()));
        TValues v;
        TStretchHistogramEffect::ClassApply(bm, v);
        TToSepiaEffect::ClassApply(bm);
        TBrilloContrastEffect::ClassApply(bm, 0.3f, 0, 0);
        TDifEffect::ClassApply(bm, 2);
        g_floor.push_back(elapsedMs(t));
        benchmark::DoNotOptimize(bm);
    }
}

} // namespace

BENCHMARK(BM_RetouchPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    const int code = runQtBenchmarks(argc, argv);
    const double ours = median(g_ours), floor = median(g_floor);
    std::printf("retouch preview: ProcessEyes %.1f ms, floor %.1f ms, ratio %.2f (goal 1.2)\n", ours, floor,
                floor > 0 ? ours / floor : 0.0);
    return code;
}
