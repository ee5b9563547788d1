// Page objects wait for each picture they ask for: 200 catalogue pictures
// through the session's provider (OnGetResource: address, cached GET with
// its worker thread and wait, packing) against the same GETs on the bare
// transport, in one run; the counter "ratio" compares the two.
#include "httpclient.h"
#include "benchlab.h"
#include "ubaseimage.h"
#include "udtptypes.h"
#include "uhttputil.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace {

// Measures what the session's picture provider costs on top of plain HTTP. ResourcesLab serves 200
// identical small JPEGs under different names. Each iteration fetches them one after another with
// bare clients, then again through OnGetResource, and adds each pass to its own total. The totals
// become the counters at the end, and a wrong status or reply size marks the run as failed.
constexpr int Pictures = 200;

QByteArray smallJpeg()
{
    QImage img(96, 64, QImage::Format_RGB32);
    // The channels reach at most 190, 189 and 158, so the gradients never wrap.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return b.data();
}

struct ResourcesLab : BenchLab
{
    qint64 pictureSize = 0;

    ResourcesLab()
    {
        const QByteArray jpeg = smallJpeg();
        pictureSize = jpeg.size();
        // The same bytes go into every file, so the one pictureSize serves to check every reply.
        for (int i = 0; i < Pictures; ++i) {
            writeFile(QStringLiteral("item%1.jpg").arg(i), jpeg);
        }
        start();
    }
};

void BM_OnGetResourceVsBareGets(benchmark::State &state)
{
    benchCoreApp();
    ResourcesLab lab;
    HttpInstallSettings settings;
    settings.url1 = settings.initUrl1 = lab.baseUrl();
    THttpUtil util(false, TOnGetCurrentLang(), settings);

    QStringList urls;
    // Built before the clock starts: the bare pass pays for the requests alone, while the provider
    // gets only the collection and name and is timed from there.
    for (int i = 0; i < Pictures; ++i)
        urls << TBaseHttpUtil::GetClipArtURL(lab.baseUrl(), QStringLiteral("Z1"), QStringLiteral("item%1.jpg").arg(i),
                                             false, false, false, false);

    double bareMs = 0, providerMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString &url : urls) {
            // A client per request, as the provider makes one.
            THttpClient hc;
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            if (hc.Get(url, &out).status != 200)
                state.SkipWithError("bare GET failed");
            benchmark::DoNotOptimize(out.data().data());
        }
        bareMs += t.nsecsElapsed() / 1e6;

        t.restart();
        Timainfo info;
        info.origin = ro_colec;
        info.colec = QStringLiteral("Z1");
        for (int i = 0; i < Pictures; ++i) {
            info.name = QStringLiteral("item%1.jpg").arg(i);
            QBuffer st;
            st.open(QIODevice::ReadWrite);
            QString mime;
            util.OnGetResource(QString(), QStringLiteral("LOW"), &st, &info, typeid(Tbaseclipart), false, false,
                               mime);
            // The provider's reply is expected to be one byte longer than the JPEG served, so a
            // bare copy of the file would fail here.
            if (st.size() != lab.pictureSize + 1)
                state.SkipWithError("provider reply differs");
        }
        providerMs += t.nsecsElapsed() / 1e6;
    }
    if (state.iterations() > 0) {
        state.counters["bare_ms_per_200"] = bareMs / double(state.iterations());
        state.counters["provider_ms_per_200"] = providerMs / double(state.iterations());
        // Both totals cover the same iterations, so they are divided directly, without averaging
        // first.
        state.counters["ratio"] = providerMs / bareMs;
    }
}
// Wall-clock time, because much of the work is waiting for replies, which the thread's CPU time
// would leave out.
BENCHMARK(BM_OnGetResourceVsBareGets)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
