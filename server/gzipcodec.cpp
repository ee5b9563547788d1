#include "gzipcodec.h"

#include "exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include <QString>

namespace GzipCodec {

namespace {
constexpr int GzipWindowBits = 15 + 16;
// zlib counts its buffers in 32-bit units: larger data goes in slices.
constexpr qint64 MaxSlice = std::numeric_limits<uInt>::max();

std::atomic<qint64> g_maxInflatedSize{DefaultMaxInflatedSize};

[[noreturn]] void fail(const z_stream &zs, int rc)
{
    throw Exception(QStringLiteral("gzip: ") +
                    (zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("error %1").arg(rc)));
}

// Hands zlib the next slice of input once it has taken the previous one.
struct InputSlicer
{
    const char *next;
    qint64 left;
    void feed(z_stream &zs)
    {
        if (zs.avail_in != 0 || left == 0)
            return;
        const qint64 n = std::min(left, MaxSlice);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
        zs.avail_in = uInt(n);
        next += n;
        left -= n;
    }
    bool done(const z_stream &zs) const { return left == 0 && zs.avail_in == 0; }
};
} // namespace

qint64 MaxInflatedSize()
{
    return g_maxInflatedSize.load(std::memory_order_relaxed);
}

void SetMaxInflatedSize(qint64 bytes)
{
    g_maxInflatedSize.store(bytes, std::memory_order_relaxed);
}

QByteArray Inflate(const QByteArray &gzip)
{
    const qint64 limit = std::clamp<qint64>(MaxInflatedSize(), 0, std::numeric_limits<qsizetype>::max() - 1);
    z_stream zs{};
    if (inflateInit2(&zs, GzipWindowBits) != Z_OK)
        fail(zs, Z_MEM_ERROR);
    // The output gets one byte of room beyond the limit: a stream that fills
    // it goes past the limit, one that ends short of it does not.
    const qint64 room = limit + 1;
    auto tooLarge = [&] {
        inflateEnd(&zs);
        return Exception(QStringLiteral("gzip: the data inflates to more than %1 bytes").arg(limit));
    };
    QByteArray out;
    // Replies are ciphered, hence hardly compressible: start near the input size.
    out.resize(qsizetype(std::min<qint64>(std::max<qint64>(4096, gzip.size() + gzip.size() / 8), room)));
    InputSlicer input{gzip.constData(), gzip.size()};
    qint64 produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (produced >= room)
                throw tooLarge();
            out.resize(qsizetype(std::min<qint64>(out.size() * 2, room)));
        }
        input.feed(zs);
        const uInt space = uInt(std::min<qint64>(out.size() - produced, MaxSlice));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = space;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += space - zs.avail_out;
        if (rc == Z_STREAM_END) {
            if (produced > limit)
                throw tooLarge();
            break;
        }
        if (rc == Z_BUF_ERROR && zs.avail_out != 0 && input.done(zs)) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("gzip: unexpected end of stream"));
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const z_stream copy = zs;
            inflateEnd(&zs);
            fail(copy, rc);
        }
    }
    inflateEnd(&zs);
    out.truncate(qsizetype(produced));
    return out;
}

QByteArray Deflate(const QByteArray &plain, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(zs, Z_MEM_ERROR);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))) + 32, Qt::Uninitialized);
    InputSlicer input{plain.constData(), plain.size()};
    qint64 produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (produced == out.size())
            out.resize(out.size() + out.size() / 2 + 4096);
        input.feed(zs);
        const uInt space = uInt(std::min<qint64>(out.size() - produced, MaxSlice));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = space;
        // Finishing only once zlib holds the last slice of the input.
        rc = deflate(&zs, input.left == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += space - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            const z_stream copy = zs;
            deflateEnd(&zs);
            fail(copy, rc);
        }
    }
    deflateEnd(&zs);
    out.truncate(qsizetype(produced));
    return out;
}

} // namespace GzipCodec
