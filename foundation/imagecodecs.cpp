#include "imagecodecs.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagecolour.h"
#include "jngreader.h"
#include "jpegdecoder.h"
#include "picturesettings.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

bool skipImageMarker(QIODevice &stream)
{
    char c = 0;
    if (stream.getChar(&c)) {
        if (c == ImageMarker)
            return true;
        stream.ungetChar(c);
    }
    return false;
}

QByteArray withoutImageMarker(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.front() == ImageMarker)
        return bytes.mid(1);
    return bytes;
}

QByteArray readMarkedFile(const QString &filename)
{
    return withoutImageMarker(readWholeFile(filename));
}

QImage toBitmapFormat(const QImage &image)
{
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

QImage convertProfile(QImage image, bool applyProfile)
{
    if (applyProfile && wantsSrgbConversion(image.colorSpace()))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return toBitmapFormat(image);
}

// The MNG reader allocates each picture inside the file as its header
// declares, before Qt's allocation limit can apply: a damaged header would
// ask for gigabytes. Its headers are checked against the picture limit
// first; anything else wrong is left for the reader to report.
void refuseOversizedMng(const QByteArray &bytes)
{
    static const QByteArray signature("\x8AMNG\r\n\x1A\n", 8);
    if (!bytes.startsWith(signature))
        return;
    const char *d = bytes.constData();
    const qint64 limit = MaxPicturePixels();
    for (qsizetype pos = 8; pos + 16 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(d + pos);
        const QByteArrayView type(d + pos + 4, 4);
        if (length >= 8 && (type == "MHDR" || type == "IHDR" || type == "JHDR")) {
            const qint64 width = qFromBigEndian<quint32>(d + pos + 8);
            const qint64 height = qFromBigEndian<quint32>(d + pos + 12);
            if (exceedsPixelLimit(width, height, limit))
                throw EPictureTooLarge(width, height, limit);
        }
        if (length > quint64(bytes.size() - pos - 12))
            return;
        pos += qsizetype(length) + 12;
    }
}

const QString kNoPicture = QStringLiteral("Cannot decode image: the file holds no picture");

// A PNG goes straight to the reader that Qt has built in. A reader left to
// guess, or told a format no plugin names, asks every image plugin first,
// loading each with its libraries into the process (a dozen at the
// start-up's first picture), before it comes to the formats Qt reads itself;
// none of the plugins takes a PNG.
void chooseReader(QImageReader &reader, const QByteArray &bytes)
{
    static const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    if (!bytes.startsWith(png))
        return;
    reader.setFormat(QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
}

QString readerError(const QImageReader &reader)
{
    return QStringLiteral("Cannot decode image: ") + reader.errorString();
}

} // namespace

QImage decodeImageBytes(const QByteArray &bytes, bool applyProfile)
{
    if (isJpegData(bytes))
        return decodeJpeg(bytes, 1, applyProfile);
    if (isJngData(bytes))
        return readJngImage(bytes);
    refuseOversizedMng(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    chooseReader(reader, bytes);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image))
        throw Exception(readerError(reader));
    // Some readers report success without a picture (an MNG whose frames
    // they cannot show).
    if (image.isNull())
        throw Exception(kNoPicture);
    return convertProfile(image, applyProfile);
}

QList<QImage> decodeImageFrames(const QByteArray &bytes, int count)
{
    refuseOversizedMng(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    chooseReader(reader, bytes);
    reader.setAutoTransform(false);
    QList<QImage> frames;
    while (frames.size() < count) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull())
            break;
        frames.append(convertProfile(frame, true));
    }
    if (frames.isEmpty())
        throw Exception(reader.error() == QImageReader::UnknownError ? kNoPicture : readerError(reader));
    return frames;
}

QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return QByteArray();
    return out;
}

void ReadImage(QImage &bitmap, const QString &filename)
{
    QFile file(filename);
    openFileForReading(file);
    skipImageMarker(file);
    if (!LoadBitmapGdiPlus(file, bitmap, true))
        throw Exception(QStringLiteral("gdiplusutils.ReadImage"));
}

bool LoadBitmapGdiPlus(QIODevice &stream, QImage &bitmap, bool useEmbeddedColorManagement)
{
    QImage image;
    try {
        image = decodeImageBytes(stream.readAll(), useEmbeddedColorManagement);
    } catch (const EPictureTooLarge &) {
        throw;
    } catch (const Exception &) {
        return false;
    }
    if (qint64(image.width()) * image.height() == 0)
        return false;
    bitmap = image;
    return true;
}
