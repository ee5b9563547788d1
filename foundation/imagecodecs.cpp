#include "imagecodecs.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagecolour.h"
#include "jngreader.h"
#include "jpegdecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>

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

const QString kNoPicture = QStringLiteral("Cannot decode image: the file holds no picture");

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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
