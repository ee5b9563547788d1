#pragma once

#include "datetime.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QIODevice;

// Facts about an image file learnt without decoding its pixels: the size in
// pixels (JPEG, PNG) or millimetres (SVG) and the EXIF data of a photo. Every
// reader skips one leading image marker byte "?".

// A size as a pair of 32-bit floats; (0, 0) when it cannot be found.
struct ImageSize
{
    float width = 0;
    float height = 0;
    bool operator==(const ImageSize &o) const { return width == o.width && height == o.height; }
};

// By the upper-case extension: ".JPG"/".JPEG" (a missing ".JPEG" file is
// looked for as ".JPG"), ".PNG" and ".SVG" (millimetres). hadmarker tells
// whether a JPEG or PNG file starts with the marker. Throws
// "getimagesize:unknown format:" + name for other extensions, EFileError
// for a file that cannot be opened, EXmlError for a bad SVG.
ImageSize getimagesize(const QString &filename, bool &hadmarker);
ImageSize ImageDimensions(const QString &filename);
// Skips a marker at the current position; JPEG streams (isjpeg) through
// JpegDimensions, other streams through PngDimensions.
ImageSize StreamImageDimensions(QIODevice &stream, bool isjpeg);
// The frame header's size, else the EXIF pixel size, else (0, 0).
ImageSize JpegDimensions(QIODevice &stream);

// Scans the JPEG markers for a start-of-frame header (baseline, extended,
// progressive, lossless Huffman). bits is 8 x the number of components. The
// stream's position is restored.
bool JpegFrameDimensions(QIODevice &stream, quint16 &width, quint16 &height, quint16 &bits);
// The 32-bit width and height of a PNG header; the position is restored.
bool PngDimensions(QIODevice &stream, quint32 &width, quint32 &height);
// Two bytes, the first as the high byte.
quint16 ReadWordBE(QIODevice &stream);

// The EXIF orientation 1-8 (0 when missing or above 8). True when the data
// holds EXIF; false otherwise and on any error.
bool ExifOrientationOfFile(const QString &filename, int &orientation);
bool ExifOrientation(QIODevice &stream, int &orientation);
// The clockwise turn in degrees that shows a photo of that EXIF orientation
// upright: 180 for 3, 90 for 6, 270 for 8, none for the others (the mirrored
// ones are shown unmirrored).
int exifOrientationAngle(int orientation);
// The EXIF pixel size. True when both are non-zero, and (with 0, 0) for a
// picture that holds no EXIF data at all; false for data that is not a
// picture. Throws Exception when the EXIF data is damaged. The position is
// restored.
bool ExifPixelDimensions(QIODevice &stream, quint16 &width, quint16 &height);

// The GPS position as the EXIF data stores it: degrees, minutes, seconds as
// unsigned rationals, with the "N"/"S" and "E"/"W" references.
struct ExifGps
{
    quint32 latitudeNum[3] = {0, 0, 0};
    quint32 latitudeDen[3] = {0, 0, 0};
    quint32 longitudeNum[3] = {0, 0, 0};
    quint32 longitudeDen[3] = {0, 0, 0};
    QString latitudeRef;
    QString longitudeRef;
};
// Degrees as decimal numbers, negative south and west. False (outputs
// unchanged) when the latitude's degrees have denominator 0.
bool ExifGpsPosition(const ExifGps &gps, float &latitude, float &longitude);

// Date taken (0 when missing), make and model ("?" until EXIF is found, then
// the tags' texts), position (-1000 when missing) and orientation. False
// when the file holds no EXIF data or cannot be read; values already set stay.
bool ReadExifInfo(const QString &filename, float &latitude, float &longitude, QString &make, QString &model,
                  TDateTime &datetaken, int &orientation);

// The EXIF reader is a module of its own (exif/exifmodule.h), loaded with
// the first metadata read: from the program's own folder, else (for the
// build's own programs, inside the build folder) where the build put it,
// else by its name through the library search path. When none
// loads, every read above fails as a photo without EXIF would; the failure
// is logged once and handed to this hook once (any thread), so that the
// customer hears that photos are neither turned nor dated by their EXIF.
void setExifReaderMissingHook(std::function<void(const QString &why)> hook);
// Tests: the module files tried, in order, instead of those above; setting
// it makes the next read load the module anew.
void setExifModuleCandidatesHook(std::function<QStringList()> hook);
bool exifModuleCandidatesHookSet();
