#pragma once

#include <QByteArray>
#include <QImage>

// A small reader of JNG files (a JPEG picture with an optional alpha plane,
// from the MNG family): the JDAT chunks are the JPEG stream, the alpha comes
// from IDAT chunks (PNG-compressed greyscale) or JDAA chunks (a greyscale
// JPEG). Qt's MNG plugin does not read JNG.

bool isJngData(const QByteArray &bytes);

// Decodes a JNG file into a premultiplied ARGB32 bitmap. Throws Exception
// ("JNG: ..." messages) for damaged or unsupported files.
QImage readJngImage(const QByteArray &bytes);
