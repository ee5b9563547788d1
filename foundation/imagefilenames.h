#pragma once

#include <QString>

// File-name rules shared by the image readers and writers: which extension
// names which kind of picture, and where a picture's stand-in file lies.
// Extension look-ups ignore letter case, as the file systems photos come
// from do.

// The extension of a file name with its dot, in upper case (".JPG").
QString upperFileExt(const QString &name);
// Whether an upper-case extension names a JPEG file (".JPG", ".JPEG").
bool isJpegExt(const QString &upperExt);
// The existing ".JNG" file, else the ".MNG" file, that stands for path (the
// extension in any letter case); empty when there is neither.
QString findJngOrMngTwin(const QString &path);
// The existing file that is path with its extension replaced by ext in any
// letter case (the exact ext first); empty when there is none.
QString findFileWithExt(const QString &path, const QString &ext);
