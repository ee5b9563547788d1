#pragma once

#include <QByteArray>
#include <QtGlobal>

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
// Deflates into a gzip container.
QByteArray Deflate(const QByteArray &plain, int level = 6);

} // namespace GzipCodec
