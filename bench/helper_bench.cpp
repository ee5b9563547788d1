// The installer helper library against the floor of what its work needs:
// both sides timed in every iteration, one after the other, so that the
// shared machine's load falls on both alike; the counters give the medians
// and their ratio.
#include "benchmedian.h"
#include "photobookhelper.h"
#include "testpe.h"
#include "zipfixture.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills n bytes from a 32-bit xorshift generator, taking the low byte of each new state. The same
// seed gives the same bytes in each run, so sizes and timings stay comparable. The state must not
// start at 0, where the shifts would yield zeros for ever; the seeds used here, 1 and 7 to 26, do
// not lead there.
QByteArray pseudoRandom(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// The file closes when f goes out of scope, so the bytes are with the system before the caller
// hands the path on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The floor of replacing a program: its bytes copied as cp copies them, in
// pieces through one buffer, to a new file that is flushed and renamed over
// a target, as any safe replacement of a program must be.
void copyFile(const QByteArray &from, const QByteArray &to)
{
    // Static, so that the allocation and zero fill of this 1 MiB fall on the first call alone and
    // not on each timed copy.
    static std::vector<char> buffer(1 << 20);
    const int in = ::open(from.constData(), O_RDONLY);
    // Beside the target, hence on the same file system, which rename needs to swap the file in one
    // step.
    const QByteArray temp = to + ".part";
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), size_t(n)) != n)
            break;
    ::close(in);
    ::fdatasync(out);
    ::close(out);
    ::rename(temp.constData(), to.constData());
}

// The same app.exe is passed in each iteration and is not rebuilt in between, so from the second
// one on the helper works on a program it has already handled. The library's own time covers both
// sides; only the counters tell them apart.
void BM_ChangeIconOf50MbProgram(benchmark::State &state)
{
    QTemporaryDir dir;
    testpe::Spec spec;
    spec.codeBytes = 50 << 20;
    // The explicit length 20 is needed because the group's data holds zero bytes, at the first of
    // which a plain C string would end.
    spec.resources = {{3, {}, 7, 3082, QByteArray(2000, 'i')},
                      {14, "MAINICON", 0, 3082, QByteArray("\0\0\1\0\1\0\x20\x20\0\0\1\0\x20\0\xD0\x07\0\0\7\0", 20)}};
    const QByteArray exe = QFile::encodeName(dir.filePath("app.exe"));
    const QByteArray copy = QFile::encodeName(dir.filePath("copy.exe"));
    const QByteArray icon = QFile::encodeName(dir.filePath("icon.ico"));
    writeAll(exe, testpe::build(spec));
    writeAll(icon, testpe::iconFile({{0, 0, 32, pseudoRandom((1 << 20) - 22, 1)}}));
    std::vector<double> ours, floor;
    bool oursFirst = false;
    for (auto _ : state) {
        // Each side goes first in every other iteration: the disk's flush of
        // one must not fall on the other alone.
        oursFirst = !oursFirst;
        // In the first iteration oursFirst is true, so side 0 changes the icon and side 1 copies;
        // in the second it is false and side 0 copies. Over 15 iterations the icon change goes
        // first 8 times and the copy 7.
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer timer;
            timer.start();
            if ((side == 0) == oursFirst) {
                // 1 is the return for a replaced icon; any other value marks the benchmark as
                // failed.
                if (ChangeIconExe(exe.constData(), icon.constData()) != 1)
                    state.SkipWithError("the icon was not replaced");
                ours.push_back(elapsedMs(timer));
            } else {
                copyFile(exe, copy);
                floor.push_back(elapsedMs(timer));
            }
        }
    }
    const double o = median(ours), f = median(floor);
    state.counters["change_ms"] = o;
    state.counters["copy_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

// Writes v low byte first: le(0x1234, 2) gives 34 12. Higher bytes that do not fit are dropped,
// and bytes must be at most 4, as a shift by 32 is undefined for a quint32.
QByteArray le(quint32 v, int bytes)
{
    QByteArray b(bytes, 0);
    for (int i = 0; i < bytes; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray zlibOf(const QByteArray &bytes)
{
    // n goes in as the room available, the worst case for this input, and comes out as the size
    // really written; the array is then cut to it.
    uLongf n = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(bytes.constData()),
              uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(n));
    return out;
}

// zlib inflating the archive block, then libzip writing every entry.
void unpackAlone(const QByteArray &block, qsizetype archiveSize, const QString &folder)
{
    // A zlib stream does not record its unpacked size, so the caller has to supply it.
    QByteArray archive(archiveSize, Qt::Uninitialized);
    uLongf n = uLongf(archiveSize);
    uncompress(reinterpret_cast<Bytef *>(archive.data()), &n, reinterpret_cast<const Bytef *>(block.constData()),
               uLong(block.size()));
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the buffer in our hands: libzip reads straight from archive, which must
    // therefore outlive z. Once the archive is opened, z owns src, so src is not freed apart.
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(n), 0, &ze);
    zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &ze);
    std::vector<char> chunk(1 << 16);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_file_t *zf = zip_fopen_index(z, zip_uint64_t(i), 0);
        // Entry names are appended as they are and no folders are made, so the names must be flat
        // and the folder must exist already.
        const QByteArray path = QFile::encodeName(folder + "/" + QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0)));
        const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (zip_int64_t r; (r = zip_fread(zf, chunk.data(), chunk.size())) > 0;)
            ::write(out, chunk.data(), size_t(r));
        ::close(out);
        zip_fclose(zf);
    }
    // Closes the archive without writing anything back, and frees the source with it.
    zip_discard(z);
    zip_error_fini(&ze);
}

void BM_TrailerWith20MbArchive(benchmark::State &state)
{
    QTemporaryDir dir;
    // Twenty photos' worth of bytes that do not compress.
    QList<zipfixture::Entry> entries;
    // Seeds 7 to 26 give each photo its own bytes, 1 MiB apiece.
    for (int i = 0; i < 20; ++i)
        entries.append({QString("photo%1.jpg").arg(i), pseudoRandom(1 << 20, quint32(i + 7))});
    const QByteArray archive = zipfixture::makeZip(entries);
    const QByteArray block = zlibOf(archive);
    const QByteArray text = zlibOf("Bienvenido");
    // Each length follows the data it measures, so the layout can be walked back from the end of
    // the file: the last 4 bytes give the size of the block before them, and the 2 bytes after the
    // text give the text's.
    const QByteArray trailer = text + le(quint32(text.size()), 2) + le(0, 2) + "F" + le(1, 4) + le(0, 2) + block +
                               le(quint32(block.size()), 4);
    const QByteArray source = QFile::encodeName(dir.filePath("setup.exe"));
    // The 4096 leading bytes keep the trailer from starting at offset 0.
    writeAll(source, QByteArray(4096, 'P') + trailer);
    const QByteArray archivePath = QFile::encodeName(dir.filePath("res.zip"));
    const QString floorFolder = dir.filePath("floor");
    QDir().mkpath(floorFolder);
    std::vector<double> ours, floor;
    char out[HELPER_TEXT_MAX + 1];
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (ZDecompressString(source.constData(), out, nullptr, archivePath.constData()) != 0)
            state.SkipWithError("the trailer was not read");
        ours.push_back(elapsedMs(timer));
        timer.restart();
        // The floor gets the block from memory, so reading setup.exe is not part of its time. From
        // the second iteration on its files exist and are truncated and rewritten.
        unpackAlone(block, archive.size(), floorFolder);
        floor.push_back(elapsedMs(timer));
    }
    const double o = median(ours), f = median(floor);
    state.counters["trailer_ms"] = o;
    state.counters["unpack_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
    state.counters["archive_mb"] = double(archive.size()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_ChangeIconOf50MbProgram)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_TrailerWith20MbArchive)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_MAIN();
