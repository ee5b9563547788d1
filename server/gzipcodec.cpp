#include "gzipcodec.h"

#include "exceptions.h"
#include "httpclient.h"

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

// Room made for a reply before its bytes arrive: an announced length is the
// server's word, not yet bytes.
constexpr qint64 MaxInitialRoom = qint64(1) << 20;
// The piece a sink receives at a time.
constexpr qint64 SinkPiece = qint64(256) << 10;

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
    return THttpClient::MaxReplyBytes();
}

struct Inflater::State
{
    QByteArray own; // the piece buffer of a sink
    QByteArray &out;
    Sink sink;
    qint64 limit = 0;
    z_stream zs{};
    bool open = false;
    bool ended = false;
    qint64 produced = 0; // bytes in out
    qint64 handed = 0;   // bytes already given to the sink

    explicit State(QByteArray &target) : out(target) {}
    explicit State(Sink s) : out(own), sink(std::move(s)) {}
    void init()
    {
        if (inflateInit2(&zs, GzipWindowBits) != Z_OK)
            fail(zs, Z_MEM_ERROR);
        open = true;
    }
    void hand()
    {
        if (produced > 0)
            sink(out.constData(), produced);
        handed += produced;
        produced = 0;
    }
    ~State()
    {
        if (open)
            inflateEnd(&zs);
    }
    Exception tooLarge() const
    {
        return Exception(QStringLiteral("gzip: the data inflates to more than %1 bytes").arg(limit));
    }
};

Inflater::Inflater(QByteArray &out, qint64 expected) : d(std::make_unique<State>(out))
{
    d->limit = std::clamp<qint64>(MaxInflatedSize(), 0, std::numeric_limits<qsizetype>::max() - 1);
    d->init();
    // The output gets one byte of room beyond the limit: a stream that fills
    // it goes past the limit, one that ends short of it does not. Replies
    // are ciphered, hence hardly compressible: start near the input size,
    // within a small bound.
    const qint64 room = d->limit + 1;
    d->out.resize(qsizetype(
        std::min({std::max<qint64>(4096, expected + expected / 8), room, std::max<qint64>(4096, MaxInitialRoom)})));
}

Inflater::Inflater(Sink sink, qint64 limit) : d(std::make_unique<State>(std::move(sink)))
{
    d->limit = std::max<qint64>(0, limit);
    d->init();
    d->out.resize(qsizetype(SinkPiece));
}

Inflater::~Inflater() = default;

void Inflater::add(const char *data, qint64 size)
{
    State &s = *d;
    if (s.ended)
        return;
    const qint64 room = s.limit + 1;
    InputSlicer input{data, size};
    for (;;) {
        if (s.produced == s.out.size()) {
            if (s.sink) {
                s.hand();
            } else {
                if (s.produced >= room)
                    throw s.tooLarge();
                // Room reserved ahead (a whole stream's told length) first.
                const qint64 grown = s.out.capacity() > s.out.size() ? s.out.capacity() : s.out.size() * 2;
                s.out.resize(qsizetype(std::min<qint64>(grown, room)));
            }
        }
        input.feed(s.zs);
        const uInt space = uInt(std::min<qint64>(s.out.size() - s.produced, MaxSlice));
        s.zs.next_out = reinterpret_cast<Bytef *>(s.out.data() + s.produced);
        s.zs.avail_out = space;
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        s.produced += space - s.zs.avail_out;
        if (s.handed + s.produced > s.limit)
            throw s.tooLarge();
        if (rc == Z_STREAM_END) {
            s.ended = true;
            return;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            fail(s.zs, rc);
        // All of this piece taken and room left: wait for the next piece.
        if (input.done(s.zs) && s.zs.avail_out != 0)
            return;
    }
}

void Inflater::finish()
{
    if (!d->ended)
        throw Exception(QStringLiteral("gzip: unexpected end of stream"));
    if (d->sink)
        d->hand();
    else
        d->out.truncate(qsizetype(d->produced));
}

QByteArray Inflate(const QByteArray &gzip)
{
    QByteArray out;
    // A whole stream tells its length in its trailer (modulo 4 GiB): room for
    // it at once spares the copies of a growing buffer. It is the data's
    // word, so it counts only within the limit and what deflate can expand
    // the input to (about 1032:1).
    if (gzip.size() >= 18) {
        const auto *t = reinterpret_cast<const uchar *>(gzip.constData() + gzip.size() - 4);
        const qint64 told = qint64(t[0]) | qint64(t[1]) << 8 | qint64(t[2]) << 16 | qint64(t[3]) << 24;
        const qint64 bound = std::min(MaxInflatedSize(), qint64(gzip.size()) * 1032);
        if (told > 0 && told <= bound)
            out.reserve(qsizetype(told + 1));
    }
    Inflater inflater(out, gzip.size());
    inflater.add(gzip.constData(), gzip.size());
    inflater.finish();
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
