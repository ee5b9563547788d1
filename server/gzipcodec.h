#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// gzip containers of compressed replies (zlib).
namespace GzipCodec {

// The most bytes a reply may inflate to. A gzipped reply can expand about
// 1000:1, so a small damaged or hostile reply could otherwise take all
// memory; 512 MiB is far above the largest reply the laboratory sends.
inline constexpr qint64 DefaultMaxInflatedSize = qint64(512) << 20;
qint64 MaxInflatedSize();
void SetMaxInflatedSize(qint64 bytes);

// Inflates a whole gzip stream; throws Exception("gzip: ...") on damaged
// data, and "gzip: the data inflates to more than N bytes" when the output
// would pass MaxInflatedSize().
QByteArray Inflate(const QByteArray &gzip);
// Inflates a gzip stream that arrives in pieces, into out, with Inflate's
// errors and limit. Bytes after the end of the stream are ignored.
class Inflater
{
public:
    // out receives the data; room for expected bytes is made at once.
    explicit Inflater(QByteArray &out, qint64 expected = 0);
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    void add(const char *data, qint64 size);
    // After the last piece: throws when the stream has not ended; trims out.
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Deflates into a gzip container.
QByteArray Deflate(const QByteArray &plain, int level = 6);

} // namespace GzipCodec
