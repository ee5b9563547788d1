#include "gzipcodec.h"

#include "exceptions.h"

#include <zlib.h>

#include <QString>

namespace GzipCodec {

namespace {
constexpr int GzipWindowBits = 15 + 16;

[[noreturn]] void fail(const z_stream &zs, int rc)
{
    throw Exception(QStringLiteral("gzip: ") +
                    (zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("error %1").arg(rc)));
}
} // namespace

QByteArray Inflate(const QByteArray &gzip)
{
    z_stream zs{};
    if (inflateInit2(&zs, GzipWindowBits) != Z_OK)
        fail(zs, Z_MEM_ERROR);
    QByteArray out;
    // Replies are ciphered, hence hardly compressible: start near the input size.
    out.resize(std::max<qsizetype>(4096, gzip.size() + gzip.size() / 8));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gzip.constData()));
    zs.avail_in = uInt(gzip.size());
    qsizetype produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (produced == out.size())
            out.resize(out.size() * 2);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_out != 0) {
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
    out.truncate(produced);
    return out;
}

QByteArray Deflate(const QByteArray &plain, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(zs, Z_MEM_ERROR);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        fail(zs, rc);
    out.truncate(qsizetype(zs.total_out));
    return out;
}

} // namespace GzipCodec
