// The order's body built from a 40 MB high-resolution thumbnail pack and
// sent to the labserver, as the order window does it, against its floor in
// the same run: the same bytes in Base64 and one bare libcurl PUT of that
// text to the same action. The goal is 1.3 times the floor; the counters
// give both medians and their ratio.
#include "benchlab.h"
#include "benchmedian.h"
#include "orderplacement.h"
#include "uhttputil.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr qsizetype PackBytes = 40 * 1024 * 1024;

// Incompressible bytes, as the pack's JPEG pictures are.
QByteArray pack()
{
    QByteArray b(PackBytes, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return b;
}

const QString Finishes = QStringLiteral("<acabados><acabado id=\"F1\" selected=\"O2\" /></acabados>");

QString orderUrl(const QString &base)
{
    return base +
           QStringLiteral("/SetInvoice?FROMWEB=False&STORE=ST&USERID=U1&PROJECTID=P1&LANG=ES&XMLDATA=x&TICKET=") +
           QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("&DOWNLOADID=");
}

size_t discardReply(char *, size_t size, size_t n, void *)
{
    return size * n;
}

// Base64 of the pack and one PUT of the text with libcurl alone; ms.
double floorMs(const QByteArray &bytes, const QString &base)
{
    QElapsedTimer t;
    t.start();
    const QByteArray text =
        "<xml>" + Finishes.toLatin1() + "<thumbsfile><![CDATA[" + bytes.toBase64() + "]]></thumbsfile></xml>";
    CURL *c = curl_easy_init();
    const QByteArray url = orderUrl(base).toLatin1();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, text.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(text.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardReply);
    // As the client sends it: no "Expect: 100-continue" round trip.
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK)
        return -1;
    return elapsedMs(t);
}

void BM_SendOrderBody(benchmark::State &state)
{
    benchCoreApp();
    BenchLab lab;
    lab.start();
    TBaseHttpUtil util(true, {}, {lab.baseUrl(), {}, lab.baseUrl(), {}, {}, {}, {}, {}});
    util.responseTimeout = 120000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("thumbs_HD.zip"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(pack());
    }
    std::vector<double> ours, floors, building;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray body = orderRequestBody(Finishes, f.readAll());
        building.push_back(elapsedMs(t));
        const QString reply = util.SetDocEnCompra(QStringLiteral("U1"), QStringLiteral("ST"), QStringLiteral("P1.xml"),
                                                  QStringLiteral("ES"), QStringLiteral("x"), body, false, {});
        ours.push_back(elapsedMs(t));
        if (!reply.startsWith(QLatin1String("https://")))
            state.SkipWithError("the order was refused");
        state.PauseTiming();
        QFile g(file);
        g.open(QIODevice::ReadOnly);
        const double floor = floorMs(g.readAll(), lab.baseUrl());
        if (floor < 0)
            state.SkipWithError("the bare PUT failed");
        floors.push_back(floor);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * PackBytes);
    const double a = median(ours), b = median(floors);
    state.counters["ours_median_ms"] = a;
    state.counters["floor_median_ms"] = b;
    state.counters["ours_body_median_ms"] = median(building);
    if (b > 0)
        state.counters["ratio"] = a / b;
}
BENCHMARK(BM_SendOrderBody)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
