#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

class QIODevice;

// Decoding and encoding of whole image files, held in memory or read from
// disk, shared by the image readers and writers of the program. Every result is a premultiplied
// ARGB32 bitmap; EXIF orientation is never applied here (the callers rotate
// photos themselves).

// Cached image files start with this byte, followed by a complete PNG or
// JPEG stream (or a packed container). Readers skip exactly one.
constexpr char ImageMarker = '?';

// Reads one byte at the current position and steps back unless it is the
// marker. Returns whether a marker was skipped.
bool skipImageMarker(QIODevice &stream);
// The bytes without one leading marker.
QByteArray withoutImageMarker(const QByteArray &bytes);
// The whole file without one leading marker; throws EFileError when the file
// cannot be read.
QByteArray readMarkedFile(const QString &filename);

// The bitmap form used throughout: Format_ARGB32_Premultiplied.
QImage toBitmapFormat(const QImage &image);

// Decodes an image by its content: JPEG through libjpeg-turbo, JNG through
// our reader, everything else through Qt's readers (the first image of a
// multi-image file). With applyProfile an embedded colour profile is
// converted to sRGB. Throws Exception when the data cannot be decoded.
QImage decodeImageBytes(const QByteArray &bytes, bool applyProfile = true);

// The first count images of a multi-image file (MNG, GIF, ...); fewer when
// the file has fewer. Throws Exception when not even one can be decoded.
QList<QImage> decodeImageFrames(const QByteArray &bytes, int count);

// The image encoded in a Qt format ("PNG", "JPG"); empty when encoding fails.
QByteArray encodeImage(const QImage &image, const char *format);

// Opens the file (skipping a leading "?") and decodes it with its embedded
// colour profile applied. Raises "gdiplusutils.ReadImage" when the data
// decodes to no picture; file errors pass on.
void ReadImage(QImage &bitmap, const QString &filename);
// Decodes the stream from its position to its end; false (bitmap
// unchanged) when that gives no picture. A picture above the pixel limit
// throws EPictureTooLarge (jpegdecoder.h) instead, with its size.
bool LoadBitmapGdiPlus(QIODevice &stream, QImage &bitmap, bool useEmbeddedColorManagement);
