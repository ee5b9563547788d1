#pragma once

#include "jpegdecoder.h"
#include "tobject.h"

#include <QImage>
#include <QString>

class QIODevice;

// Decoding of photos and pictures into bitmaps (Format_ARGB32_Premultiplied)
// for the page objects, with the project cache of reduced copies. Runs on
// the main thread and on the session's image loader thread; the only shared
// state is the thumbnail side and the current project (picturesettings.h).

// The open project's cache folder ("<project folder>/<project base name>/CACHE/"),
// empty while no project is open.
QString ProjectCacheDir();
// Whether the project cache holds a current reduced copy of the file.
bool ExistsInProjectCache(const QString &filename);

// Loads the working picture of a photo: the project cache's copy when it is
// current, else the file itself (".PNG" falls back to ".JNG", then ".MNG"),
// large JPEGs decoded at 1/2, 1/4 or 1/8 so that both sides stay at least
// the thumbnail side. With savetocache the picture is also written to the
// cache, reduced to the thumbnail side when large. Raises "Image not found: "
// + name, "dims=0:" + name, "decode error " + name; other errors pass on.
void LoadImageFromDirOrCache(const QString &filename, QImage &bm, bool savetocache);

// The picture a page object keeps of a photo it takes: with thumb a
// thumbnail of at most 256 pixels a side (LoadThumbnailFile), else the
// working picture through the project cache, keeping a cached copy.
QImage LoadPagePicture(const QString &filename, bool thumb);

// One load; LoadImageFromDirOrCache makes one per call.
class TLoader : public TObject
{
public:
    void LoadFromDirOrCache(const QString &filename, QImage &bmin, bool savetocache);

    // The scaled JPEG decoder's request for its target: sizes currentbm to
    // the iterator's width and height, clears it to opaque white, maps its
    // pixels into currentData and hands the iterator the first row, the
    // bytes per row, 4 bytes per pixel and 32 bits. Returns currentbm.
    QImage *OnCreateMap(JpegMapIterator &AIterator);

    // Whether the JPEG decoder asked for the target of the last scaled decode.
    bool Fmapped = false;
    // The target's pixels while they are mapped: from OnCreateMap until the
    // decoded pixels are converted; null otherwise.
    uchar *currentData = nullptr;
    // The target of the scaled JPEG decoder while it runs.
    QImage *currentbm = nullptr;

private:
    void decodeScaled(const QString &filename, const QString &source, QImage &target, int scale);
};

// A class without members; its type stands for "no class excluded" where a
// class is passed to exclude one kind of object.
class TDummyClass : public TObject
{
};

// --- the cache rule, shared with the session's image loader --------------------

// A cached copy is current when the source it was made from still has the
// size and modification time recorded beside it (a missing source cannot
// contradict it). This keeps two photos with the same file name apart.
bool projectCacheCopyIsCurrent(const QString &cachedName, const QString &sourceName);
// Records the source's size and modification time beside the cached copy.
void stampProjectCacheCopy(const QString &cachedName, const QString &sourceName);
