/*
 * Makes test pictures in memory and encodes them as byte arrays. gradient() and solid() supply
 * images, encodeJpeg() and encodePng() turn them into streams, and mng() and jng() wrap such
 * streams in chunks with a length and a CRC. EXIF data takes a side path: exifBlock() lays out the
 * directories through TiffBuilder, and the result travels in JpegOptions::exif to
 * encodeJpegSamples(). The encoders keep no state between calls; TempFolder alone touches the
 * disk. The functions are inline so that several test sources can include them.
 */
#pragma once

// Small picture files made at test time: JPEGs written with libjpeg (RGB,
// CMYK, YCCK, progressive, with an ICC profile or a hand-built EXIF block),
// PNGs through Qt, and MNG and JNG files assembled chunk by chunk.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace fixtures {

// A temporary folder for the files of one test.
class TempFolder
{
public:
    // QTemporaryDir deletes the folder with this object, so returned paths are good only while the
    // TempFolder lives.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Writes the file (creating folders) and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        // WriteOnly truncates, so writing a name twice replaces the first content. A failed or
        // short write ends the whole test program through qFatal.
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }
    QTemporaryDir dir;
};

// --- a hand-built EXIF block (TIFF structure behind "Exif\0\0") -------------------

struct Exif
{
    // Fields left unset or empty produce no tag, so a default Exif yields a block with an empty
    // first directory.
    bool bigEndian = false;
    std::optional<int> orientation;
    QByteArray make, model;
    QByteArray dateTimeOriginal; // "YYYY:MM:DD HH:MM:SS"
    QByteArray subSec;
    std::optional<quint32> pixelWidth, pixelHeight;
    // Switches the four position fields below on together; without it they are ignored.
    bool gps = false;
    // For example 40 degrees 26 minutes 46 seconds is {40, 1, 26, 1, 46, 1}. The defaults keep the
    // denominators at 1, so an untouched position reads as zero.
    quint32 lat[6] = {0, 1, 0, 1, 0, 1}; // degrees, minutes, seconds as num/den pairs
    quint32 lon[6] = {0, 1, 0, 1, 0, 1};
    QByteArray latRef = "N", lonRef = "E";
};

// Serialises TIFF directories in one byte order. The entry makers encode values right away, size()
// predicts the length of a directory, and ifd() writes it; the last two must agree byte for byte,
// because exifBlock() computes offsets from size() before it calls ifd().
class TiffBuilder
{
public:
    explicit TiffBuilder(bool be) : m_be(be) {}
    struct Entry
    {
        // count is the number of values, not of bytes: three rationals have count 3 but a value of
        // 24 bytes. value is already in the builder's byte order.
        quint16 tag, type;
        quint32 count;
        QByteArray value;
    };
    QByteArray u16(quint16 v) const
    {
        char b[2];
        m_be ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        // The explicit length keeps zero bytes, which would otherwise end the array early.
        return QByteArray(b, 2);
    }
    QByteArray u32(quint32 v) const
    {
        char b[4];
        m_be ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        return QByteArray(b, 4);
    }
    // The closing zero belongs to the text and is counted, so "N" has count 2 and fits inside the
    // entry.
    Entry ascii(quint16 tag, const QByteArray &s) const { return {tag, 2, quint32(s.size() + 1), s + '\0'}; }
    Entry shortValue(quint16 tag, quint16 v) const { return {tag, 3, 1, u16(v)}; }
    Entry longValue(quint16 tag, quint32 v) const { return {tag, 4, 1, u32(v)}; }
    Entry rationals(quint16 tag, const quint32 *pairs, int n) const
    {
        QByteArray v;
        for (int i = 0; i < 2 * n; ++i)
            v += u32(pairs[i]);
        return {tag, 5, quint32(n), v};
    }
    static int size(const QList<Entry> &entries)
    {
        // Two bytes of entry count, 12 per entry, 4 for the link to the next directory, then
        // values longer than 4 bytes, rounded up to even. The GPS directory has four entries and
        // two 24-byte values: 2 + 48 + 4 + 48 = 102.
        int s = 2 + 12 * int(entries.size()) + 4;
        for (const Entry &e : entries)
            if (e.value.size() > 4)
                s += (e.value.size() + 1) & ~1;
        return s;
    }
    QByteArray ifd(QList<Entry> entries, quint32 offset) const
    {
        // TIFF wants entries in ascending tag order. The list is a copy, so the caller's order is
        // untouched.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        QByteArray head = u16(quint16(entries.size())), data;
        // First byte after the directory, where the long values begin. One entry at offset 8 gives
        // 8 + 2 + 12 + 4 = 26. Offsets count from the TIFF header, not from the "Exif" prefix.
        quint32 dataAt = offset + 2 + 12 * quint32(entries.size()) + 4;
        for (const Entry &e : entries) {
            head += u16(e.tag) + u16(e.type) + u32(e.count);
            if (e.value.size() <= 4) {
                // Short values sit in the entry itself, left-aligned and zero-filled, in both byte
                // orders.
                head += e.value + QByteArray(4 - e.value.size(), 0);
            } else {
                // The offset must be taken before the value is appended, while data.size() still
                // marks its start.
                head += u32(dataAt + quint32(data.size()));
                data += e.value;
                // Keeps the next value on an even offset, matching the rounding in size().
                if (data.size() % 2)
                    data += '\0';
            }
        }
        // A zero link means that no further directory follows.
        return head + u32(0) + data;
    }

private:
    bool m_be;
};

inline QByteArray exifBlock(const Exif &x)
{
    // The directories are laid out in the order first, Exif, GPS, directly after the 8-byte TIFF
    // header.
    TiffBuilder t(x.bigEndian);
    QList<TiffBuilder::Entry> ifd0, exif, gps;
    if (!x.make.isEmpty())
        ifd0 << t.ascii(0x010F, x.make);
    if (!x.model.isEmpty())
        ifd0 << t.ascii(0x0110, x.model);
    if (x.orientation)
        ifd0 << t.shortValue(0x0112, quint16(*x.orientation));
    if (!x.dateTimeOriginal.isEmpty())
        exif << t.ascii(0x9003, x.dateTimeOriginal);
    if (!x.subSec.isEmpty())
        exif << t.ascii(0x9291, x.subSec);
    if (x.pixelWidth)
        exif << t.longValue(0xA002, *x.pixelWidth);
    if (x.pixelHeight)
        exif << t.longValue(0xA003, *x.pixelHeight);
    if (x.gps)
        gps << t.ascii(0x0001, x.latRef) << t.rationals(0x0002, x.lat, 3) << t.ascii(0x0003, x.lonRef)
            << t.rationals(0x0004, x.lon, 3);
    // Pointers are 4-byte values, so the sizes are known before the offsets.
    const bool hasExif = !exif.isEmpty(), hasGps = !gps.isEmpty();
    // The pointer entries are not in the list yet, so 12 bytes are added for each. With just an
    // orientation and an Exif directory this gives 18 + 12 = 30, and the Exif directory starts at
    // 38.
    const int ifd0Size = TiffBuilder::size(ifd0) + (hasExif ? 12 : 0) + (hasGps ? 12 : 0);
    const quint32 exifAt = 8 + quint32(ifd0Size);
    // Without an Exif directory the GPS directory moves up into its place.
    const quint32 gpsAt = exifAt + quint32(hasExif ? TiffBuilder::size(exif) : 0);
    if (hasExif)
        ifd0 << t.longValue(0x8769, exifAt);
    if (hasGps)
        ifd0 << t.longValue(0x8825, gpsAt);
    // The length is given because the header holds a zero byte; the marker's two bytes swap with
    // the byte order.
    QByteArray tiff = x.bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    tiff += t.u32(8);
    tiff += t.ifd(ifd0, 8);
    if (hasExif)
        tiff += t.ifd(exif, exifAt);
    if (hasGps)
        tiff += t.ifd(gps, gpsAt);
    // Added last, since the offsets inside do not count these six bytes.
    return QByteArray("Exif\0\0", 6) + tiff;
}

// --- JPEG through libjpeg -------------------------------------------------------------

enum class JpegKind { Rgb, Gray, Cmyk, Ycck };

struct JpegOptions
{
    // Decides how many bytes per pixel encodeJpegSamples() reads: 3 for Rgb, 1 for Gray, 4 for the
    // other two.
    JpegKind kind = JpegKind::Rgb;
    bool progressive = false;
    int quality = 92;
    QByteArray icc;
    QByteArray exif; // a whole APP1 payload ("Exif\0\0" ...)
};

// Encodes rows of raw samples: 3 bytes RGB, 1 byte grey, or 4 bytes of
// inverted CMYK (Adobe style) per pixel.
inline QByteArray encodeJpegSamples(int width, int height, const QByteArray &samples, const JpegOptions &o)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be set before jpeg_create_compress, which may already report errors.
    // The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates the output and may move it as it grows, so out and outSize are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    const bool fourChannels = o.kind == JpegKind::Cmyk || o.kind == JpegKind::Ycck;
    cinfo.input_components = fourChannels ? 4 : (o.kind == JpegKind::Gray ? 1 : 3);
    cinfo.in_color_space = fourChannels ? JCS_CMYK : (o.kind == JpegKind::Gray ? JCS_GRAYSCALE : JCS_RGB);
    // The defaults depend on in_color_space and would overwrite later choices, so they come after
    // the input format and before the other settings.
    jpeg_set_defaults(&cinfo);
    // The samples stay CMYK; libjpeg converts them to YCCK while compressing.
    if (o.kind == JpegKind::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    // Leaves out the JFIF segment, which libjpeg would otherwise write ahead of the EXIF segment.
    if (!o.exif.isEmpty())
        cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    if (!o.exif.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(o.exif.constData()),
                          unsigned(o.exif.size()));
    if (!o.icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(o.icc.constData()), unsigned(o.icc.size()));
    // Rows are packed without padding, so samples must hold height * stride bytes.
    const int stride = width * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is not const, but compression just reads the row. libjpeg advances
        // next_scanline, which ends the loop.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(samples.constData())) +
                       qsizetype(cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The malloc'ed output outlives the compressor, so it is copied and then freed here.
    QByteArray result(reinterpret_cast<const char *>(out), qsizetype(outSize));
    free(out);
    return result;
}

inline QByteArray rgbSamples(const QImage &image)
{
    // QImage pads scan lines to 4 bytes, so only width * 3 bytes of a row are taken: 30 pixels use
    // 90 of 92. Alpha is dropped.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray s;
    for (int y = 0; y < rgb.height(); ++y)
        s.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return s;
}

inline QByteArray encodeJpeg(const QImage &image, const JpegOptions &o = {})
{
    // The samples have three bytes per pixel, so o.kind has to be Rgb here.
    return encodeJpegSamples(image.width(), image.height(), rgbSamples(image), o);
}

// A photo-like picture: smooth gradients, so JPEG keeps it close.
inline QImage gradient(int width, int height)
{
    // Red runs from 0 to 255 across and green likewise downwards. std::max avoids dividing by zero
    // when a side is one pixel long.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128));
    return image;
}

inline QImage solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // fill() stores the raw pixel value, so a translucent colour would have to be passed
    // premultiplied.
    image.fill(colour);
    return image;
}

// --- PNG, MNG, JNG ------------------------------------------------------------------------

inline QByteArray encodePng(const QImage &image)
{
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return b;
}

inline QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray chunk(const char *type, const QByteArray &data)
{
    // The CRC covers type and data but not the length, and the length counts the data alone. An
    // empty chunk is therefore 12 bytes long.
    const QByteArray td = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + td +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(td.constData()), uInt(td.size()))));
}

// An MNG whose frames are complete PNG datastreams.
inline QByteArray mng(const QList<QImage> &frames)
{
    // The list must not be empty; the first frame also sets the size in the header.
    const QImage &f = frames.first();
    const QByteArray mhdr =
        be32(quint32(f.width())) + be32(quint32(f.height())) + be32(1) + be32(0) + be32(0) + be32(0) + be32(1);
    QByteArray m = QByteArray("\x8AMNG\r\n\x1A\n", 8) + chunk("MHDR", mhdr);
    // Dropping the 8-byte PNG signature leaves the chunks from IHDR to IEND, which is how a frame
    // is embedded.
    for (const QImage &frame : frames)
        m += encodePng(frame).mid(8);
    return m + chunk("MEND", QByteArray());
}

// A JNG of the picture; with alpha, the picture's alpha goes into 8-bit
// IDAT rows (or, with jpegAlpha, into a greyscale JDAA stream).
inline QByteArray jng(const QImage &image, bool withAlpha, bool jpegAlpha = false)
{
    const int w = image.width(), h = image.height();
    QByteArray jhdr = be32(quint32(w)) + be32(quint32(h));
    jhdr += char(withAlpha ? 14 : 10); // colour with or without alpha
    jhdr += char(8);                   // sample depth
    jhdr += char(8);                   // JPEG compression
    jhdr += char(0);                   // sequential
    jhdr += char(withAlpha ? 8 : 0);   // alpha depth
    // Tells the reader where alpha is: 8 for JPEG data in JDAA, 0 for PNG-style rows in IDAT.
    jhdr += char(withAlpha && jpegAlpha ? 8 : 0);
    jhdr += char(0);
    jhdr += char(0);
    // JNG stores colour that is not multiplied by alpha, so premultiplied input is converted
    // first.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray out = QByteArray("\x8BJNG\r\n\x1A\n", 8) + chunk("JHDR", jhdr);
    JpegOptions colour, grey;
    colour.quality = 95;
    grey.kind = JpegKind::Gray;
    // Top quality keeps JPEG alpha within a few steps of the original.
    grey.quality = 100;
    const QByteArray jpeg = encodeJpeg(straight, colour);
    // Split the stream over two chunks, as writers may.
    out += chunk("JDAT", jpeg.left(jpeg.size() / 2)) + chunk("JDAT", jpeg.mid(jpeg.size() / 2));
    if (withAlpha) {
        QByteArray alpha;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha += char(qAlpha(straight.pixel(x, y)));
        if (jpegAlpha) {
            out += chunk("JDAA", encodeJpegSamples(w, h, alpha, grey));
        } else {
            // A row is a filter byte and w alpha bytes, so 24x16 gives 16 * 25 = 400 bytes before
            // compression.
            QByteArray rows;
            for (int y = 0; y < h; ++y) {
                // Filter "up" on odd rows exercises the unfiltering.
                const bool up = y % 2 == 1;
                rows += char(up ? 2 : 0);
                for (int x = 0; x < w; ++x) {
                    const uchar a = uchar(alpha[y * w + x]);
                    // Stores the difference to the unfiltered byte above, modulo 256: 5 below 250
                    // gives 11, and 250 + 11 wraps back to 5. Row 0 is even, so y - 1 stays valid.
                    rows += char(up ? uchar(a - uchar(alpha[(y - 1) * w + x])) : a);
                }
            }
            // qCompress puts a 4-byte length before the zlib stream, and IDAT must hold the bare
            // stream.
            out += chunk("IDAT", qCompress(rows).mid(4));
        }
    }
    return out + chunk("IEND", QByteArray());
}

// Largest channel difference between two pictures of the same size.
inline int maxDifference(const QImage &a, const QImage &b)
{
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // pixel() gives premultiplied colours for a premultiplied image, so both pictures
            // should share a format.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return d;
}

} // namespace fixtures
