#pragma once

// Where the pictures of page objects and of their masks and frames come
// from: the project's picture folder (or a template's own folder), the
// thumbnail cache, the session's resource callback and the session's load
// and download queues. The image object and the picture effects share these
// steps; each keeps its own state of which copy it shows.

#include "udtptypes.h"
#include "uwebresource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <typeinfo>

class TdtpDocument;
class TLocalImage;
class Timainfo;

// The picture folder of the open project; empty without a session or a
// project, so that no picture is looked for in a folder made of nothing.
QString projectImageFolder();

// A picture name that comes from a project, a template or the server must be
// a bare file name; anything that could lead out of its folder is refused
// and logged.
bool acceptedPictureName(const QString &name);

// The name under which a picture is present: ".PNG" falls back to ".JNG" and
// then ".MNG"; with jpegFallback ".JPEG" also falls back to ".JPG".
QString presentPictureName(const QString &path, bool jpegFallback = true);

// The application's cache of small catalogue and template pictures
// ("TMP/MINI/" in the application data folder).
QString thumbnailCacheFolder();

// The bytes of a picture that the folder does not hold: the small copy
// ("MINI", with lowres and no override folder) from the thumbnail cache or
// the resource callback, else the working copy ("LOW") from the callback.
// A fetched picture is kept: in the override folder when one is given,
// else a small one in the thumbnail cache when cacheMini. origin is set
// before anything is fetched (fo_webmini for the small copy, fo_locallow
// otherwise). A failing callback logs errorLog and passes its error on;
// without a callback: "_OnWebResNeeded not assigned".
struct RemotePictureRequest
{
    QString folder;      // where the picture belongs
    QString name;        // its bare file name
    bool lowres = false;
    QString overridedir;
    const Timainfo *info = nullptr;
    const std::type_info *classtype = nullptr; // the model class that asks
    bool cacheMini = true;
    QString errorLog;
};
QByteArray fetchRemotePicture(const RemotePictureRequest &r, TFileOrigin &origin);

// Whether pictures may arrive as JNG (the configuration's download flag).
bool downloadInJng();

// The file a load reads, as it stood before the read: its path, size and
// modification time (empty when it cannot be read). The same identity means
// the same picture, so a picture read again from an unchanged file is drawn
// as it was; a file written since has another.
QByteArray pictureFileIdentity(const QString &path);
// The identity that the load job (a job queued below, with its tag) took
// before it read its file; empty for any other job.
QByteArray loadedFileIdentity(const TLocalImage &job);

// Queues the load of the working picture at path for the resource resid
// (pos as TSession::LoadImage: -1 at the end). With sync the picture is read
// at once and handed to deliver; a read failure marks the job's error.
// Nothing without a document or a session.
void queuePictureLoad(TdtpDocument *doc, const QString &resid, const QString &path, bool sync, int pos,
                      const std::function<void(TLocalImage *)> &deliver);

// Queues the download that make builds (with the document's completion
// handler and a tag for resid); make may answer no job.
using PictureDownloadMaker = std::function<WebResourcePtr(const TWebresourceEndevent &done, TObject *tag)>;
void queuePictureDownload(TdtpDocument *doc, const QString &resid, const PictureDownloadMaker &make);

// A finished download of the picture at path: its bytes are written there
// (through a temporary file and a rename) unless the file exists; an empty
// download needs the file, else "download error". Then the file's load is
// queued at the end with the download's tag values (resid when it has none).
void pictureDownloaded(TdtpDocument *doc, const TWebResource &job, const QString &resid, const QString &path);

// The copy a picture holder keeps once its page leaves full quality: the
// working copies become small ones, and a queued load of the working
// picture for resid is cancelled.
void lowerPictureOrigin(TFileOrigin &origin, const QString &resid);
// The copy it holds once the working picture has been loaded.
void raisePictureOrigin(TFileOrigin &origin);
