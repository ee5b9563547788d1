/*
 * Rewrites a picture stream in place in the program's stored form. PNG, JNG and MNG pictures are
 * decoded and become a container: the marker byte, the full picture as PNG, a reduced PNG, the
 * reduced one's length and a closing tag. A stream of type "image/jpg" only gets the marker put in
 * front, and other types are left alone. New content is complete in memory before the stream is
 * emptied, because reading and writing use the same stream.
 */
#include "packedimage.h"

#include "exceptions.h"
#include "imagecodecs.h"
#include "rounding.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

namespace {

// Empties a QBuffer or QFile and puts the position at 0.
void truncateStream(QIODevice &stream)
{
    // Clearing the byte array does not move the buffer's position, hence the seek.
    if (auto *buffer = qobject_cast<QBuffer *>(&stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto *file = qobject_cast<QFile *>(&stream)) {
        if (!file->resize(0))
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(file->fileName(), file->errorString()));
        file->seek(0);
    } else {
        throw Exception(QStringLiteral("PackImageResource: the stream cannot be emptied"));
    }
}

QByteArray wholeContent(QIODevice &stream)
{
    stream.seek(0);
    return stream.readAll();
}

// Reads the rows as 32-bit pixels, so the image must have such a format.
bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// Opaque pictures are stored without an alpha channel.
QByteArray encodePng(const QImage &image, bool opaque)
{
    const QByteArray png = encodeImage(opaque ? image.convertToFormat(QImage::Format_RGB32) : image, "PNG");
    if (png.isEmpty())
        throw Exception(QStringLiteral("PackImageResource: cannot encode the picture as PNG"));
    return png;
}

void writeContainer(QIODevice &stream, const QByteArray &fullPng, const QByteArray &reducedPng)
{
    QByteArray out;
    // The 14 extra bytes are the marker (1), the length (4) and the tag (9).
    out.reserve(fullPng.size() + reducedPng.size() + 14);
    out += ImageMarker;
    out += fullPng;
    out += reducedPng;
    char length[4];
    // Stored after the pictures, so a reader can start from the end: past the tag and this length,
    // it steps back that many bytes to the start of the reduced PNG.
    qToLittleEndian<quint32>(quint32(reducedPng.size()), length);
    out += QByteArray(length, 4);
    out += packedImageTag();
    truncateStream(stream);
    if (stream.write(out) != out.size())
        throw EFileError(QStringLiteral("PackImageResource: cannot write the container"));
    stream.seek(0);
}

} // namespace

QByteArray packedImageTag()
{
    return QByteArrayLiteral("BRELVANO2");
}

// Brings the shorter side to 256 and keeps the proportions. 1000 x 500 first gives 256 x 128,
// which is too low, so it is worked out again from the height as 512 x 256; 600 x 900 gives 256 x
// 384 at once. A picture with either side at 256 or less keeps its size.
void packedThumbnailSize(int width, int height, int &thumbWidth, int &thumbHeight)
{
    thumbWidth = width;
    thumbHeight = height;
    if (width <= 256 || height <= 256)
        return;
    thumbWidth = 256;
    thumbHeight = roundHalfEvenInt(height / (width / 256.0));
    if (thumbHeight < 256) {
        thumbHeight = 256;
        thumbWidth = roundHalfEvenInt(width / (height / 256.0));
    }
}

void PackImageResource(QString &mime, QIODevice &stream)
{
    QImage picture;
    PackImageResource(mime, stream, picture);
}

void PackImageResource(QString &mime, QIODevice &stream, QImage &picture)
{
    // Stays null unless an opaque PNG or JNG was packed, so the caller must be ready for an empty
    // picture.
    picture = QImage();
    if (mime == QLatin1String("image/x-jng") || mime == QLatin1String("image/png")) {
        // Decoded before anything is written: a bad picture leaves the stream as it was.
        const QImage image = decodeImageBytes(withoutImageMarker(wholeContent(stream)));
        int tw, th;
        packedThumbnailSize(image.width(), image.height(), tw, th);
        const QImage reduced = (tw == image.width() && th == image.height())
                                   ? image
                                   : image.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const bool opaque = isOpaque(image);
        writeContainer(stream, encodePng(image, opaque), encodePng(reduced, isOpaque(reduced)));
        // Without an alpha channel the stored picture reads back as it is;
        // one with it is stored unpremultiplied, which may round.
        if (opaque)
            picture = toBitmapFormat(image.convertToFormat(QImage::Format_RGB32));
        if (mime == QLatin1String("image/x-jng"))
            mime = QStringLiteral("image/jpg");
    } else if (mime == QLatin1String("video/x-mng")) {
        const QList<QImage> frames = decodeImageFrames(withoutImageMarker(wholeContent(stream)), 2);
        // A single-frame MNG serves as its own reduced picture.
        const QImage &second = frames.size() > 1 ? frames[1] : frames[0];
        writeContainer(stream, encodePng(frames[0], isOpaque(frames[0])), encodePng(second, isOpaque(second)));
        // Changed only after the container is written, so an exception leaves the caller's type as
        // it was.
        mime = QStringLiteral("image/jpg");
    } else if (mime == QLatin1String("image/jpg")) {
        // The content must be copied out first, since the next call empties the stream.
        const QByteArray content = wholeContent(stream);
        truncateStream(stream);
        stream.write(QByteArray(1, ImageMarker) + content);
    }
}
