// The automatic layout summary step over a large photo folder, timed
// against its floor in the same iteration:
//   ours:  the photo panel's Init over 500 JPEG photos (each measured, its
//          EXIF read) and one advice of 40 fillings (the photos need more
//          pages than the product has, so no filling ends the attempts);
//   floor: what the panel needs of each of the 500 photos read with plain
//          libjpeg-turbo (the file, its header's size, its EXIF block; the
//          panel decodes no photo). The fillings have no plain floor of
//          their own: they are timed apart.
// The ratio of the medians is printed (goal: within 3), and the 40 fillings
// alone.
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "autopagechoice.h"
#include "jpegfloor.h"
#include "installfolder.h"
#include "textcalendarkinds.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"
#include "ufrmautomatic.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndautomatic.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPhotos = 500;

// A photo of noise, landscape or portrait.
QByteArray noisyJpeg(int seed)
{
    const bool portrait = seed % 3 == 0;
    QImage im(portrait ? 800 : 1200, portrait ? 1200 : 800, QImage::Format_RGB32);
    QRandomGenerator g(quint32(seed + 1));
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x + seed) & 255, int(g.bounded(256)), (y * 3) & 255));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 85);
    return bytes;
}

// A spread page of n slots, alternately landscape and portrait.
TBasePage *spreadOf(TWebtemplate *t, int n)
{
    auto *page = new TBasePage(t);
    page->FDocWidth = 600;
    page->FDocHeight = 300;
    for (int i = 0; i < n; ++i) {
        auto *im = new TbaseImage(nullptr);
        im->editable = true;
        im->FDocWidth = i % 2 ? 60 : 90;
        im->FDocHeight = i % 2 ? 90 : 60;
        page->LShapes.append(im);
    }
    return page;
}

struct Summary
{
    Summary()
    {
        registerTextCalendarKinds();
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        QCoreApplication::processEvents();
        setProgramWindow(QStringLiteral("TWNDAutomatic"), &step);
        TSession *s = TSession::instance();
        product.id = QStringLiteral("P");
        product.minpag = 20;
        product.maxpag = 100;
        product.incpag = 2;
        product.IMAS_PER_PAGE_OPTIMUS = 2;
        s->prod = &product;
        s->theme = &theme;
        s->currentproj->fromautomatic = true;
        for (int n = 2; n <= 6; ++n)
            spreads.L.append(spreadOf(&spreads, n));
        s->selectionscos.template_dobles = {&spreads};
        auto *colec = new TFileColec;
        colec->dir = photos.path();
        for (int i = 0; i < kPhotos; ++i) {
            const QString name = photos.filePath(QStringLiteral("foto%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(noisyJpeg(i));
            colec->lfiles.append(std::make_shared<TFileInfo>(name));
            names << name;
        }
        s->LDirsImas.append(colec);
        step.SetupPageRange();
    }
    ~Summary()
    {
        TSession *s = TSession::instance();
        if (s->LAutoPagesInfo.LTemplates) {
            ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
            s->LAutoPagesInfo.LTemplates.reset();
        }
        FreeAutoPhotoEntries(s->LAutoPagesInfo.Lused);
        s->selectionscos.template_dobles.clear();
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        s->prod = nullptr;
        s->theme = nullptr;
        setProgramWindow(QStringLiteral("TWNDAutomatic"), nullptr);
    }

    void gather() { step.frm->Init(); }
    void advise() { step.BuildAutomaticAdvice(); }
    void floor()
    {
        size_t read = 0;
        for (const QString &name : names)
            read += libjpegHeaderAndExif(name);
        benchmark::DoNotOptimize(read);
    }

    Twndscreencontroller main;
    TWNDAutomatic step;
    TWebproduct product;
    TWebTheme theme;
    TWebtemplate spreads;
    QTemporaryDir photos;
    QStringList names;
};

Summary *g_summary = nullptr;
double g_ratio = 0, g_advice = 0;

Summary &summary()
{
    if (!g_summary) {
        g_summary = new Summary;
        qAddPostRoutine([] {
            delete g_summary;
            g_summary = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_summary;
}

void BM_AutomaticSummary(benchmark::State &state)
{
    Summary &c = summary();
    std::vector<double> ours, advice, floor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        c.gather();
        QElapsedTimer a;
        a.start();
        c.advise();
        advice.push_back(elapsedMs(a));
        ours.push_back(elapsedMs(t));
        if (c.step.frm->LImages.size() != kPhotos || c.step.option != 2)
            state.SkipWithError("the photos were not gathered or the advice did not run its 40 fillings");
        t.restart();
        c.floor();
        floor.push_back(elapsedMs(t));
    }
    const double f = median(floor);
    state.counters["floor_ms"] = f;
    g_advice = median(advice);
    state.counters["advice40_ms"] = g_advice;
    g_ratio = f > 0 ? median(ours) / f : 0;
    state.counters["ratio"] = g_ratio;
}

} // namespace

BENCHMARK(BM_AutomaticSummary)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    std::printf("automatic summary (panel over %d photos + 40 fillings) / headers and EXIF read: ratio %.2f (goal <= 3); "
                "the 40 fillings alone %.1f ms\n",
                kPhotos, g_ratio, g_advice);
    return code;
}
