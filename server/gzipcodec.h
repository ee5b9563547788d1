#pragma once

#include <QByteArray>

// gzip containers of compressed replies (zlib).
namespace GzipCodec {

// Inflates a whole gzip stream; throws Exception("gzip: ...") on damaged data.
QByteArray Inflate(const QByteArray &gzip);
// Deflates into a gzip container.
QByteArray Deflate(const QByteArray &plain, int level = 6);

} // namespace GzipCodec
