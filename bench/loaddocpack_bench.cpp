// A packed project download (100 pictures of 500 KB) from the labserver,
// against its floors measured in the same run: deciphering the same reply
// bytes, and libzip extracting the archive alone. The goal is 1.3 times
// their sum; the counters show the floors and the ratio.
#include "bodycipher.h"
#include "gzipcodec.h"
#include "benchlab.h"
#include "uhttputil.h"
#include "ziparchive.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <thread>

namespace {

constexpr int Pictures = 100;
constexpr int PictureBytes = 500 * 1024;

// Incompressible bytes, as JPEG data is.
QByteArray picture(int seed)
{
    QByteArray b(PictureBytes, Qt::Uninitialized);
    QRandomGenerator gen(quint32(seed + 1));
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    b[0] = char(0xFF);
    b[1] = char(0xD8);
    return b;
}

QByteArray makePack()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("p.zip"));
    int error = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<QByteArray> keep;
    keep.push_back("<doc>pack</doc>");
    zip_file_add(z, "P1.xml", zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0), 0);
    for (int i = 0; i < Pictures; ++i) {
        keep.push_back(picture(i));
        const QByteArray name = "pic" + QByteArray::number(i) + ".jpg";
        const zip_int64_t idx = zip_file_add(
            z, name.constData(), zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0), 0);
        // Pictures are stored, as packers do with JPEG data.
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    QFile f(QFile::decodeName(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct Lab : BenchLab
{
    QByteArray pack;

    Lab()
    {
        pack = makePack();
        writeFile("pack_P1.zip", pack);
        start();
    }
};

// The floors: the reply as it arrives inflated and deciphered, and the
// archive extracted; each the best of three, in ms.
double decipherFloorMs(const QByteArray &pack, const QString &key)
{
    const QByteArray k = BodyCipher::keyFromPassword(key);
    const QByteArray wire = GzipCodec::Deflate(BodyCipher::Encipher(k, pack), 1);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(BodyCipher::Decipher(k, GzipCodec::Inflate(wire)).size());
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

double extractFloorMs(const QByteArray &pack)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("p.zip"));
    f.open(QIODevice::WriteOnly);
    f.write(pack);
    f.close();
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        ExtractZipArchive(f.fileName(), dir.filePath("out"));
        best = std::min(best, t.nsecsElapsed() / 1e6);
        QDir(dir.filePath("out")).removeRecursively();
    }
    return best;
}

void BM_LoadDocPack(benchmark::State &state)
{
    benchCoreApp();
    Lab lab;
    TBaseHttpUtil util(true, {}, {lab.baseUrl(), {}, lab.baseUrl(), {}, {}, {}, {}, {}});
    util.responseTimeout = 60000;
    QTemporaryDir dir;
    const QString project = dir.filePath("PROJECTS/P1.xml");
    const QString url = lab.baseUrl() + QStringLiteral("/LoadDocPack?USERID=U1&PROJECTID=P1");
    // The server ciphers the pack once; the runs measure the client.
    if (!util.LoadDocPack(project, "U1"))
        state.SkipWithError("LoadDocPack failed");
    const double decipher = decipherFloorMs(lab.pack, TBaseHttpUtil::RequestKey(url));
    const double extract = extractFloorMs(lab.pack);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!util.LoadDocPack(project, "U1"))
            state.SkipWithError("LoadDocPack failed");
        totalMs += t.nsecsElapsed() / 1e6;
    }
    state.SetBytesProcessed(state.iterations() * lab.pack.size());
    state.counters["floor_decipher_ms"] = decipher;
    state.counters["floor_extract_ms"] = extract;
    state.counters["floor_sum_ms"] = decipher + extract;
    if (state.iterations() > 0)
        state.counters["ratio"] = totalMs / double(state.iterations()) / (decipher + extract);
}
BENCHMARK(BM_LoadDocPack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
