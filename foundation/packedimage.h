#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class QImage;

// The packed image container of downloaded pictures:
//   "?" | full image as PNG | reduced image as PNG | length of the reduced
//   PNG (unsigned 32-bit little-endian) | "BRELVANO2"
// A thumbnail reader finds the reduced PNG from the end of the file; a full
// reader decodes the first PNG after the marker.

// The 9-byte closing tag.
QByteArray packedImageTag();

// Rewrites a downloaded picture held in a QBuffer or QFile by its MIME type
// (compared exactly):
//   "image/x-jng", "image/png": container of the decoded picture (decoded by
//     content) and a copy whose shorter side is 256 when both sides exceed
//     256; "image/x-jng" becomes "image/jpg"; position 0.
//   "video/x-mng": container of frames 0 and 1 (frame 0 twice for a single
//     frame); mime becomes "image/jpg"; position 0.
//   "image/jpg": "?" followed by the whole previous content; position at the end.
//   anything else: unchanged.
// A picture that cannot be decoded raises Exception and leaves the stream's
// content as it was.
void PackImageResource(QString &mime, QIODevice &stream);
// The same; picture receives the container's full picture as reading it
// back gives it, when that needs no reading (an opaque PNG or JNG picture:
// the decoding already done here), else a null picture.
void PackImageResource(QString &mime, QIODevice &stream, QImage &picture);

// The reduced size rule of the container: when both sides exceed 256, the
// shorter side becomes 256 and the other W / (H / 256) (or H / (W / 256)),
// rounded half to even; otherwise the size unchanged.
void packedThumbnailSize(int width, int height, int &thumbWidth, int &thumbHeight);
