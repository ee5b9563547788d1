#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

// gzip containers of compressed replies (zlib).
namespace GzipCodec {

// The most bytes a reply held in memory may inflate to: the HTTP client's
// limit of a reply in memory (THttpClient::MaxReplyBytes()). A gzipped reply
// can expand about 1000:1, so a small damaged or hostile reply could
// otherwise take all memory.
qint64 MaxInflatedSize();

// Inflates a whole gzip stream; throws Exception("gzip: ...") on damaged
// data, and "gzip: the data inflates to more than N bytes" when the output
// would pass MaxInflatedSize().
QByteArray Inflate(const QByteArray &gzip);
// Inflates a gzip stream that arrives in pieces, into out, with Inflate's
// errors and limit. Bytes after the end of the stream are ignored.
class Inflater
{
public:
    // out receives the data, up to MaxInflatedSize(); room for expected
    // bytes (at most a small bound) is made at once.
    explicit Inflater(QByteArray &out, qint64 expected = 0);
    // The data goes to sink piece by piece as it comes out, up to limit
    // bytes in all; only a piece is ever held.
    using Sink = std::function<void(const char *data, qint64 size)>;
    Inflater(Sink sink, qint64 limit);
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    void add(const char *data, qint64 size);
    // After the last piece: throws when the stream has not ended; trims out
    // (hands the sink what is left).
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Deflates into a gzip container.
QByteArray Deflate(const QByteArray &plain, int level = 6);

} // namespace GzipCodec
