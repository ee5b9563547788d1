/*
 * Reads a JNG picture by walking its chunks once, collecting the JPEG stream and the alpha data,
 * and decoding them after the walk. The colours come from decodeJpeg; for the colour types with
 * alpha, a plane of one byte per pixel is built either from zlib-compressed PNG rows or from a
 * second JPEG. The plane is then merged into the decoded image, row by row. The header's width and
 * height size the alpha plane, so they are checked against the decoded picture before it is built.
 * Failures found here are thrown through fail, which adds the "JNG: " prefix.
 */
#include "jngreader.h"

#include "exceptions.h"
#include "jpegdecoder.h"

#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace {

const char JngSignature[8] = {char(0x8B), 'J', 'N', 'G', '\r', '\n', char(0x1A), '\n'};

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

[[noreturn]] void fail(const char *what)
{
    throw Exception(QStringLiteral("JNG: ") + QLatin1String(what));
}

struct Header
{
    quint32 width = 0;
    quint32 height = 0;
    int colorType = 0;
    int alphaDepth = 0;
    int alphaCompression = 0;
};

// The unpacked size must be known beforehand: the buffer holds exactly that many bytes, and any
// other count is refused. Z_BUF_ERROR and Z_OK are let through because a full buffer can stop
// inflate before it sees the end of the stream; the byte count then decides. The zlib state is
// released before fail can throw.
QByteArray inflateAll(const QByteArray &data, qsizetype expected)
{
    QByteArray out(expected, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        fail("cannot start inflating the alpha channel");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const qsizetype produced = qsizetype(z.total_out);
    inflateEnd(&z);
    if ((rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) || produced != expected)
        fail("damaged alpha channel");
    return out;
}

// PNG's predictor: the neighbour nearest to left + up - upper left. For a=10, b=20, c=15, p is 15
// and the distances are 5, 5 and 0, so c is returned. Ties must go to a, then b, since the encoder
// chose in the same order.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The alpha plane of IDAT chunks: greyscale PNG rows of the given depth.
QVector<uchar> alphaFromIdat(const QByteArray &idat, const Header &h)
{
    const int depth = h.alphaDepth;
    // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. In the unpacked data each row
    // also has its filter byte in front, hence the rowBytes + 1 steps.
    const qsizetype rowBytes = (qsizetype(h.width) * depth + 7) / 8;
    // The distance in bytes to the left neighbour that the filters use: 2 for 16-bit samples, 1
    // for 8-bit ones and for packed pixels.
    const int bpp = std::max(1, depth / 8);
    QByteArray raw = inflateAll(idat, qsizetype(h.height) * (rowBytes + 1));
    QVector<uchar> alpha(qsizetype(h.width) * h.height);
    // The row above the first one counts as zeros in the PNG filters.
    QByteArray prev(rowBytes, 0);
    const int maxValue = (1 << std::min(depth, 8)) - 1;
    for (quint32 y = 0; y < h.height; ++y) {
        uchar *row = reinterpret_cast<uchar *>(raw.data()) + qsizetype(y) * (rowBytes + 1);
        const int filter = row[0];
        uchar *cur = row + 1;
        const uchar *up = reinterpret_cast<const uchar *>(prev.constData());
        for (qsizetype i = 0; i < rowBytes; ++i) {
            // Rows are rebuilt in place from left to right, so this byte already has its final
            // value.
            const int left = i >= bpp ? cur[i - bpp] : 0;
            const int upLeft = i >= bpp ? up[i - bpp] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up[i];
                break;
            case 3:
                add = (left + up[i]) / 2;
                break;
            case 4:
                add = paeth(left, up[i], upLeft);
                break;
            default:
                fail("unknown filter in the alpha channel");
            }
            // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
            cur[i] = uchar(cur[i] + add);
        }
        std::memcpy(prev.data(), cur, size_t(rowBytes));
        uchar *out = alpha.data() + qsizetype(y) * h.width;
        for (quint32 x = 0; x < h.width; ++x) {
            if (depth == 16) {
                // 16-bit samples are stored high byte first; the low byte is dropped.
                out[x] = cur[x * 2];
            } else if (depth == 8) {
                out[x] = cur[x];
            } else {
                // Packed pixels start at the high bits of a byte. At depth 2, pixel 5 begins at
                // bit 10, so byte 1 is shifted right by 4; a value of 2 out of 3 is then scaled to
                // 170.
                const quint32 bit = x * quint32(depth);
                const int v = (cur[bit / 8] >> (8 - depth - int(bit % 8))) & maxValue;
                out[x] = uchar(v * 255 / maxValue);
            }
        }
    }
    return alpha;
}

} // namespace

bool isJngData(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray(JngSignature, 8));
}

QImage readJngImage(const QByteArray &bytes)
{
    if (!isJngData(bytes))
        fail("not a JNG file");
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 8;
    Header h;
    bool haveHeader = false, separated = false, ended = false;
    QByteArray jdat, idat, jdaa;
    // A chunk has 12 bytes around its body: length, type and checksum. Requiring them here keeps
    // the subtraction in the length check from going negative. Data that ends without an IEND
    // chunk is still accepted.
    while (pos + 12 <= size && !ended) {
        const quint32 length = be32(data + pos);
        if (length > quint32(size - pos - 12))
            fail("truncated chunk");
        const uchar *type = data + pos + 4;
        const uchar *body = type + 4;
        const quint32 crc = be32(body + length);
        // The checksum covers the type and the body but not the length field, hence the start at
        // type and the 4 extra bytes.
        if (quint32(crc32(crc32(0, nullptr, 0), type, length + 4)) != crc)
            fail("bad chunk checksum");
        const QByteArray name(reinterpret_cast<const char *>(type), 4);
        if (name == "JHDR") {
            if (length != 16)
                fail("bad header");
            h.width = be32(body);
            h.height = be32(body + 4);
            h.colorType = body[8];
            h.alphaDepth = body[12];
            h.alphaCompression = body[13];
            haveHeader = true;
        } else if (!haveHeader) {
            fail("missing header");
        } else if (name == "JDAT") {
            if (!separated)
                jdat.append(reinterpret_cast<const char *>(body), length);
        } else if (name == "JSEP") {
            separated = true; // the 12-bit part follows; the 8-bit picture is complete
        } else if (name == "IDAT") {
            idat.append(reinterpret_cast<const char *>(body), length);
        } else if (name == "JDAA") {
            jdaa.append(reinterpret_cast<const char *>(body), length);
        } else if (name == "IEND") {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 is set in lower-case letters. A chunk type starting with one, such as
            // "tEXt", is optional and skipped; an unknown upper-case one may be needed to show the
            // picture, so reading stops.
            fail("unknown critical chunk");
        }
        pos += qsizetype(length) + 12;
    }
    if (!haveHeader || jdat.isEmpty())
        fail("no picture data");
    // Checked before any buffer is sized from these numbers; the bound also keeps the bit offsets
    // in alphaFromIdat well within 32 bits.
    if (h.width == 0 || h.height == 0 || h.width > 65535 || h.height > 65535)
        fail("bad picture size");
    QImage image = decodeJpeg(jdat, 1, true);
    // The merging loop below writes h.width pixels into h.height rows of this image, so the sizes
    // must agree.
    if (quint32(image.width()) != h.width || quint32(image.height()) != h.height)
        fail("picture size differs from the header");
    // Other colour types return the colours alone, and any alpha chunks that were collected go
    // unused.
    const bool hasAlpha = h.colorType == 12 || h.colorType == 14;
    if (!hasAlpha)
        return image;
    QVector<uchar> alpha;
    if (h.alphaCompression == 8) {
        // No profile is applied, since these samples are opacity and not colour. A grey JPEG
        // decodes to equal red, green and blue, so green alone is read.
        const QImage plane = decodeJpeg(jdaa, 1, false);
        if (plane.size() != image.size())
            fail("alpha size differs from the header");
        alpha.resize(qsizetype(h.width) * h.height);
        for (quint32 y = 0; y < h.height; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(plane.constScanLine(int(y)));
            for (quint32 x = 0; x < h.width; ++x)
                alpha[qsizetype(y) * h.width + x] = uchar(qGreen(src[x]));
        }
    } else if (h.alphaCompression == 0) {
        if (h.alphaDepth != 1 && h.alphaDepth != 2 && h.alphaDepth != 4 && h.alphaDepth != 8 && h.alphaDepth != 16)
            fail("bad alpha depth");
        alpha = alphaFromIdat(idat, h);
    } else {
        fail("unknown alpha compression");
    }
    // The decoded picture is opaque, so its colours are still unscaled and must be multiplied by
    // the alpha to suit the premultiplied format: red 200 at alpha 128 becomes 100.
    for (quint32 y = 0; y < h.height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const uchar *a = alpha.constData() + qsizetype(y) * h.width;
        for (quint32 x = 0; x < h.width; ++x)
            row[x] = qPremultiply(qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), a[x]));
    }
    return image;
}
