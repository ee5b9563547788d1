/*
 * Finds page-object pictures on disk, in the thumbnail cache or through the session's callback,
 * and passes them to the session's load and download queues. Queued jobs carry a heap-allocated
 * tag in p. The completion handler hands the job to the document while the document's lifetime
 * token is alive, and otherwise frees the tag itself. A finished download is turned into a load,
 * whose tag records the file's identity before the read starts, so a later caller can tell which
 * state of the file was drawn.
 */
#include "picturesource.h"

#include "exceptions.h"
#include "fileio.h"
#include "imageloader.h"
#include "pagesession.h"
#include "safepath.h"
#include "udtpdocument.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "usession.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString projectImageFolder()
{
    TSession *s = sessionIfAny();
    if (!s || !s->currentproj || s->currentproj->filename.isEmpty())
        return QString();
    return s->GetDirImas();
}

bool acceptedPictureName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (bareFileName(name) == name)
        return true;
    pageObjectsLog(QStringLiteral("picture name refused: ") + name, true);
    return false;
}

QString presentPictureName(const QString &path, bool jpegFallback)
{
    const QString E = asciiUpperCase(ExtractFileExt(path));
    QString N = path;
    if (jpegFallback && E == QLatin1String(".JPEG") && !QFileInfo::exists(N))
        N = ChangeFileExt(N, QStringLiteral(".JPG"));
    // With none of the three files on disk the result is the .MNG name, so a returned name does
    // not prove that the file exists.
    if (E == QLatin1String(".PNG")) {
        if (!QFileInfo::exists(N))
            N = ChangeFileExt(N, QStringLiteral(".JNG"));
        if (!QFileInfo::exists(N))
            N = ChangeFileExt(N, QStringLiteral(".MNG"));
    }
    return N;
}

QString thumbnailCacheFolder()
{
    return TSession::GetAppDir() + QStringLiteral("TMP/MINI/");
}

bool downloadInJng()
{
    const TSession *s = sessionIfAny();
    return s && s->genconfig && s->genconfig->data && s->genconfig->data->downloadinjng;
}

QByteArray fetchRemotePicture(const RemotePictureRequest &r, TFileOrigin &origin)
{
    // An override folder rules out the small copy even when lowres is set, because files kept
    // there are working copies.
    const bool mini = r.lowres && r.overridedir.isEmpty();
    origin = mini ? fo_webmini : fo_locallow;
    const QString size = mini ? QStringLiteral("MINI") : QStringLiteral("LOW");
    QString T = safeJoin(r.folder, r.name);
    const QString cacheFolder = thumbnailCacheFolder();
    QString C = safeJoin(cacheFolder, r.name);
    // Same fallback chain as for project pictures: the cached thumbnail may have been stored as
    // JNG or MNG although the picture is asked for as PNG.
    if (!QFileInfo::exists(C))
        C = ChangeFileExt(C, QStringLiteral(".JNG"));
    if (!QFileInfo::exists(C))
        C = ChangeFileExt(C, QStringLiteral(".MNG"));

    QBuffer st;
    st.open(QIODevice::ReadWrite);
    try {
        if (mini && QFileInfo::exists(C)) {
            st.write(readWholeFile(C));
        } else {
            const TOnWebResNeeded fetch = TSession::OnWebResNeeded();
            if (!fetch)
                throw Exception(QStringLiteral("_OnWebResNeeded not assigned"));
            QString mimetype;
            fetch(T, size, &st, r.info, r.classtype ? *r.classtype : typeid(void), downloadInJng(), false, mimetype);
            // The callback may deliver another format than the name says. T takes the matching
            // extension here, before it is used below to name the stored file.
            if (mimetype == QLatin1String("image/x-jng"))
                T = ChangeFileExt(T, QStringLiteral(".JNG"));
            else if (mimetype == QLatin1String("video/x-mng"))
                T = ChangeFileExt(T, QStringLiteral(".MNG"));
        }
    } catch (...) {
        pageObjectsLog(r.errorLog, true);
        throw;
    }

    // The override copy is written each time, while a thumbnail already in the cache is left as it
    // is.
    if (!r.overridedir.isEmpty()) {
        writeFileAtomic(T, st.data());
    } else if (mini && r.cacheMini) {
        const QString cached = safeJoin(cacheFolder, ExtractFileName(T));
        if (!QFileInfo::exists(cached))
            writeFileAtomic(cached, st.data());
    }
    return st.data();
}

namespace {

// A load's tag with the identity of the file it reads.
class PictureLoadTag : public TImaAction
{
public:
    // The identity is taken while the tag is built, before the job reads the file. If the file is
    // rewritten during the read, the recorded identity is the older one and the picture counts as
    // changed.
    PictureLoadTag(const QString &id, bool dochange, const QString &path)
        : TImaAction(id, dochange), identity(pictureFileIdentity(path))
    {
    }
    QByteArray identity;
};

// Takes the pointer by reference so that the job's own field becomes null; a second call then
// deletes null, which does nothing.
void freeTag(TObject *&tag)
{
    delete tag;
    tag = nullptr;
}

// Reports a finished load to doc while doc exists; once it is gone only the
// job's tag is freed, as the document would have.
TNotifyEvent reportLoadTo(TdtpDocument *doc)
{
    // The raw doc pointer is used only after the lifetime token has been checked, since a load can
    // finish after its document was destroyed.
    return [doc, alive = doc->lifetime()](TObject *sender) {
        if (!alive.expired())
            doc->OnImageLoaded(sender);
        else if (auto *job = dynamic_cast<TLocalImage *>(sender))
            freeTag(job->p);
    };
}

} // namespace

QByteArray pictureFileIdentity(const QString &path)
{
    // Anything but a regular file, such as a folder, gives an empty identity, just like a missing
    // file.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // A file written over in place changes its size or times; one replaced
    // by another (a rename) changes its inode too.
    QByteArray identity = path.toUtf8();
    // A path cannot contain a zero byte, so this separates it clearly from the seven 8-byte
    // numbers (56 bytes) that follow.
    identity.append('\0');
    for (const qint64 v : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                           qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)})
        identity.append(reinterpret_cast<const char *>(&v), sizeof v);
    return identity;
}

QByteArray loadedFileIdentity(const TLocalImage &job)
{
    const auto *tag = dynamic_cast<const PictureLoadTag *>(job.p);
    return tag ? tag->identity : QByteArray();
}

void queuePictureLoad(TdtpDocument *doc, const QString &resid, const QString &path, bool sync, int pos,
                      const std::function<void(TLocalImage *)> &deliver)
{
    TSession *s = sessionIfAny();
    if (!doc || !s)
        return;
    auto *tag = new PictureLoadTag(resid, false, path);
    auto job = std::make_shared<TLocalImage>(path, reportLoadTo(doc), tag, false);
    // A failed read is still delivered, with the job's error set, so the caller gets an answer
    // either way. The tag is freed right after deliver returns, so deliver must not keep it.
    if (sync) {
        try {
            LoadImageFromDirOrCache(path, job->bm, false);
        } catch (const std::exception &e) {
            job->setError(true);
            pageObjectsLog(exceptionMessage(e), true);
        }
        deliver(job.get());
        freeTag(job->p);
        return;
    }
    // A job that the session does not take gets its tag freed here.
    if (!s->LoadImage(job, pos))
        freeTag(job->p);
}

void queuePictureDownload(TdtpDocument *doc, const QString &resid, const PictureDownloadMaker &make)
{
    TSession *s = sessionIfAny();
    if (!doc || !s)
        return;
    auto *tag = new TImaAction(resid, false);
    const TWebresourceEndevent done = [doc, alive = doc->lifetime()](TObject *sender, bool cancel) {
        if (!alive.expired())
            doc->OnImageDownloaded(sender, cancel);
        else if (auto *job = dynamic_cast<TWebResource *>(sender); job && !cancel)
            freeTag(job->p); // as the document does
    };
    const WebResourcePtr job = make(done, tag);
    // Without a job nobody else holds the tag, so it is deleted here.
    if (!job) {
        delete tag;
        return;
    }
    s->AddWebResource(job);
}

void pictureDownloaded(TdtpDocument *doc, const TWebResource &job, const QString &resid, const QString &path)
{
    // A file already at path wins over the downloaded bytes.
    if (!job.st.isEmpty()) {
        if (!QFileInfo::exists(path))
            writeFileAtomic(path, job.st);
    } else if (!QFileInfo::exists(path)) {
        throw Exception(QStringLiteral("download error"));
    }
    TSession *s = sessionIfAny();
    if (!doc || !s)
        return;
    // The values are copied into a new tag because the load needs a PictureLoadTag with the file's
    // identity, and the download's own tag stays with its job.
    const auto *owner = dynamic_cast<const TImaAction *>(job.p);
    auto *tag = new PictureLoadTag(owner ? owner->id : resid, owner && owner->dochange, path);
    auto load = std::make_shared<TLocalImage>(path, reportLoadTo(doc), tag, false);
    if (!s->LoadImage(load, -1))
        freeTag(load->p);
}

void lowerPictureOrigin(TFileOrigin &origin, const QString &resid)
{
    if (origin == fo_weblow)
        origin = fo_webmini;
    // Tested before the next step turns fo_locallow into fo_localmini, so only a holder that was
    // already at fo_localmini on entry has its queued load cancelled.
    if (origin == fo_localmini)
        if (TSession *s = sessionIfAny())
            s->CancelLoadImage(resid);
    if (origin == fo_locallow)
        origin = fo_localmini;
}

void raisePictureOrigin(TFileOrigin &origin)
{
    if (origin == fo_webmini)
        origin = fo_weblow;
    if (origin == fo_localmini)
        origin = fo_locallow;
}
