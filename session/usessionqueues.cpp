// The session's operations on its workers' job queues, the process-wide
// resource callbacks and the registration of a project's local pictures.
#include "usession.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagefilenames.h"
#include "imagefileutils.h"
#include "uhttputil.h"
#include "uimaaction.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace {

// Guards the two callbacks below, which are shared by the whole process rather than held per
// session. The setters and getters at the end take it just long enough to store or copy one.
std::mutex g_callbackMutex;
TOnWebResNeeded g_onWebResNeeded;
TOnWebQRCodeNeeded g_onWebQRCodeNeeded;

// Gives null when li.p is null or points to something other than a TImaAction. Callers use that to
// pass over loads that carry no id.
const TImaAction *tagOf(const TLocalImage &li)
{
    return dynamic_cast<const TImaAction *>(li.p);
}

// Moves the item at index i (when above 0) to the front.
template<class T>
void moveToFront(TThreadObjectList<T> &list, int i)
{
    // Index 0 is already in front, and the negative index of a failed search is ignored too, so
    // callers can pass IndexOf's result unchecked. The caller must hold the list's lock.
    if (i > 0)
        list.Move(i, 0);
}

// Whether a file holds exactly these bytes.
bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Sizes are compared first, so a file of another length is never read. A file that cannot be
    // opened counts as different, even when bytes is empty.
    return f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

bool sameFiles(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // Equal sizes are settled here, which is why the loop below needs to test the end of just one
    // file. Two missing files fail to open and so do not count as the same.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // Reading 1 MiB at a time keeps large pictures out of memory: two files of 2.5 MiB take three
    // rounds, and the first difference ends the comparison.
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    }
    return true;
}

// The internal name of a picture in the project's picture folder: the MD5
// of its base name, its size in bytes and its own extension. When that name
// is taken by other contents, "_1", "_2", ... is added before the extension
// until a free name or one holding the same contents is found. holds tells
// whether a candidate already holds the picture.
QString internalKey(const QString &filename)
{
    // The contents play no part in the key, so different pictures with the same base name and byte
    // size share it. internalName resolves such clashes.
    return MD5Hex(FileBaseName(filename)) + QString::number(FileSizeByName(filename));
}

// Only picks a name and creates nothing; the caller writes the file if it does not exist yet. If
// key.jpg holds another picture and key_1.jpg is free, the result is key_1.jpg.
QString internalName(const QString &folder, const QString &filename,
                     const std::function<bool(const QString &candidate)> &holds)
{
    const QString key = internalKey(filename);
    const QString ext = ExtractFileExt(filename);
    for (int n = 0;; ++n) {
        const QString candidate = folder + key + (n == 0 ? QString() : QLatin1Char('_') + QString::number(n)) + ext;
        if (!QFileInfo::exists(candidate) || holds(candidate))
            return candidate;
    }
}

// The source file of a file stream: a missing ".png" may be there as ".JNG"
// or ".MNG", with the extension in any letter case.
QString twinOrRenamed(const QString &path, const QString &ext)
{
    // The search result carries the extension as it is spelled on disk. With no match, path comes
    // back with ext put on it, a name that need not exist, so callers must test it.
    const QString found = findFileWithExt(path, ext);
    return found.isEmpty() ? ChangeFileExt(path, ext) : found;
}

QString copySource(const QString &filename)
{
    // An existing file is returned unchanged. A missing a.png is tried as .JNG and then as .MNG,
    // while a missing file with another extension goes straight to .MNG. When nothing is found the
    // result is the .MNG name, and opening or copying it fails later.
    QString source = filename;
    if (upperFileExt(source) == QLatin1String(".PNG") && !QFileInfo::exists(source))
        source = twinOrRenamed(source, QStringLiteral(".JNG"));
    if (!QFileInfo::exists(source))
        source = twinOrRenamed(source, QStringLiteral(".MNG"));
    return source;
}

} // namespace

// ------------------------------------------------------------------ downloads

void TSession::AddWebResource(const WebResourcePtr &wb)
{
    if (!wb || !getter)
        return;
    {
        // The search and the insertion share one lock, so two threads cannot both add the same
        // resource. Duplicates are recognised by object, not by file name. The block ends before
        // Wake, which therefore runs with the queue unlocked.
        TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
        if (getter->LWebResPending.IndexOf(wb.get()) >= 0)
            return;
        getter->LWebResPending.Add(wb);
    }
    // An idle downloader looks again only every 900 ms: the start screen's
    // slide and logo would wait for it.
    getter->Wake();
}

void TSession::PriorizeWebResource(const WebResourcePtr &wb)
{
    if (!wb || !getter)
        return;
    // The lock covers both finding the index and moving the entry, as the index could be stale
    // otherwise. A resource that is not queued leaves the order unchanged.
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    moveToFront(getter->LWebResPending, getter->LWebResPending.IndexOf(wb.get()));
}

bool TSession::FindWebResource(const QString &filename)
{
    return FindWebResource2(filename) != nullptr;
}

WebResourcePtr TSession::FindWebResource2(const QString &filename)
{
    if (!getter)
        return nullptr;
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    // The match is exact, letter case included, and the first entry in queue order wins.
    for (const auto &wb : getter->LWebResPending)
        if (wb->file2precheck() == filename)
            return wb;
    return nullptr;
}

bool TSession::RemoveWebResource(const QString &filename)
{
    return RemoveWebResource2(filename) != nullptr;
}

WebResourcePtr TSession::RemoveWebResource2(const QString &filename)
{
    if (!getter)
        return nullptr;
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    for (int i = 0; i < getter->LWebResPending.Count(); ++i) {
        // Taken as a copy, not a reference, because the list's own entry disappears with Delete
        // while the resource is still returned to the caller.
        WebResourcePtr wb = getter->LWebResPending[i];
        if (wb->file2precheck() != filename)
            continue;
        // Cancelled and flagged while the lock is held and before the entry goes. Just the first
        // match is removed; a second entry for the same file would stay queued.
        wb->CancelGetted();
        wb->removedfromlist = true;
        getter->LWebResPending.Delete(i);
        return wb;
    }
    return nullptr;
}

// ------------------------------------------------------------------ image loads

bool TSession::LoadImage(const LocalImagePtr &li, int pos)
{
    // False means that nothing was queued, either for lack of a picture or loader or because the
    // id is already waiting.
    if (!li || !imageloader)
        return false;
    auto &queue = imageloader->LPending;
    {
        TThreadObjectList<TLocalImage>::Locker lock(queue);
        // Checked under the same lock as the insertion and noteQueued, so two callers cannot queue
        // one id twice. A picture without a TImaAction has no id and skips the check.
        if (const TImaAction *tag = tagOf(*li); tag && imageloader->hasQueuedId(tag->id))
            return false;
        // -1 appends. Other positions are clamped to the queue: with three entries, 10 inserts at
        // 3 and -5 at 0.
        if (pos == -1)
            queue.Add(li);
        else
            queue.Insert(std::clamp(pos, 0, queue.Count()), li);
        imageloader->noteQueued(*li);
    }
    // A picture waits for no idle pause of the loader.
    imageloader->Wake();
    return true;
}

void TSession::CancelLoadImage(const QString &id)
{
    if (!imageloader)
        return;
    TThreadObjectList<TLocalImage>::Locker lock(imageloader->LPending);
    // Entries are marked and stay in the queue, so positions do not shift here. The loop goes on
    // after a match and marks further entries with the same id; LoadImageCount leaves marked ones
    // out.
    for (const auto &li : imageloader->LPending)
        if (const TImaAction *tag = tagOf(*li); tag && tag->id == id)
            li->discart = true;
}

void TSession::PriorizeLoadImage(const QString &id)
{
    if (!imageloader)
        return;
    auto &queue = imageloader->LPending;
    TThreadObjectList<TLocalImage>::Locker lock(queue);
    // Stops at the first entry with this id. Returning right after the move also avoids walking on
    // through a list whose order has just changed.
    for (int i = 0; i < queue.Count(); ++i)
        if (const TImaAction *tag = tagOf(*queue[i]); tag && tag->id == id) {
            moveToFront(queue, i);
            return;
        }
}

int TSession::WebResourceCount()
{
    if (!getter)
        return 0;
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    return getter->LWebResPending.Count();
}

int TSession::LoadImageCount()
{
    if (!imageloader)
        return 0;
    TThreadObjectList<TLocalImage>::Locker lock(imageloader->LPending);
    int n = 0;
    // Cancelled loads and those without a TImaAction are left out, so the count can be lower than
    // the queue's length: five entries with one cancelled and one untagged give 3.
    for (const auto &li : imageloader->LPending)
        if (tagOf(*li) && !li->discart)
            ++n;
    return n;
}

// ------------------------------------------------------------------ uploads

QString TSession::AddLocalResource(QIODevice *s, const QString &filename, bool copytointernal, bool upload,
                                   bool addasuploaded, TNotifyEvent OnUploaded, const QString &id,
                                   const Timainfo *imainfo, const QString &senderid)
{
    // The picture folder belongs to the project, so a project that has no file name yet cannot
    // take pictures.
    if (!currentproj || currentproj->filename.isEmpty())
        throw Exception(QStringLiteral("AddLocalResource: no project file"));
    const QString folder = GetDirImas();
    QDir().mkpath(folder);

    QString result = filename;
    if (copytointernal) {
        // The stream's class decides how the picture is stored. Both casts give null for a null
        // stream or another class, which leads to the last branch.
        auto *memory = qobject_cast<QBuffer *>(s);
        auto *file = qobject_cast<QFile *>(s);
        if (memory) {
            // Takes the whole buffer whatever its read position, so a stream that was already read
            // is stored complete.
            const QByteArray bytes = memory->data();
            result = internalName(folder, filename, [&](const QString &c) { return fileHolds(c, bytes); });
            if (!QFileInfo::exists(result))
                writeFileAtomic(result, bytes);
        } else if (file) {
            // The stream only shows that the picture is a file; the bytes are copied from the
            // path, not read from s. The copy keeps filename's extension even when the source was
            // found under another one.
            const QString source = copySource(filename);
            result = internalName(folder, filename, [&](const QString &c) { return sameFiles(c, source); });
            if (!QFileInfo::exists(result) && !QFile::copy(source, result))
                throw EFileError(QStringLiteral("Cannot copy ") + source + QStringLiteral(" to ") + result);
        } else {
            // Accepting whatever exists gives the plain name without a suffix. Nothing is written
            // in this branch.
            result = internalName(folder, filename, [](const QString &) { return true; });
        }
    }

    // addasuploaded is enough to queue a job even when upload is false. Without a putter the
    // picture is still stored, but no job is made.
    if ((upload || addasuploaded) && putter) {
        // Made before the queue's lock is taken: making it asks the session
        // for the user and the project under the session's own lock.
        LocalResourcePtr job = THttpUtil::instance()->PutResource(result, std::move(OnUploaded), addasuploaded, id,
                                                                   imainfo, senderid, genconfig && genconfig->extraq);
        // The workers size the job with what the product holds now.
        publishUploadSize();
        // Taken last, so the workers first see the job when it is complete and the upload size is
        // published.
        TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
        putter->LLocalResPending.Add(job);
    }
    // The internal path after a copy, otherwise filename unchanged. Callers should go on with this
    // name, since it is the one the job was made with.
    return result;
}

LocalResourcePtr TSession::FindLocalResource(const QString &filename)
{
    if (!putter)
        return nullptr;
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    for (const auto &lc : putter->LLocalResPending)
        if (lc->filename() == filename)
            return lc;
    return nullptr;
}

void TSession::PriorizeLocalResource(const LocalResourcePtr &lc)
{
    if (!lc)
        return;
    if (resizer) {
        TThreadObjectList<TLocalResource>::Locker lock(resizer->LLocalResPending);
        const int i = resizer->LLocalResPending.IndexOf(lc.get());
        // A job waiting behind others for the resizer is moved there and the putter's queue is
        // left alone. If it is first or absent there, the search goes on in the putter's queue.
        // The two locks are never held together.
        if (i > 0) {
            moveToFront(resizer->LLocalResPending, i);
            return;
        }
    }
    if (putter) {
        TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
        moveToFront(putter->LLocalResPending, putter->LLocalResPending.IndexOf(lc.get()));
    }
}

int TSession::GetPendingtoUpload(bool &algunerror)
{
    algunerror = false;
    if (!putter) {
        // Without a putter the count is -1 with the error flag set, which callers can tell from 0,
        // nothing pending.
        algunerror = true;
        return -1;
    }
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    int n = 0;
    for (const auto &lc : putter->LLocalResPending) {
        // Counts just the user's own pictures that are not uploaded yet; jobs without info or of
        // another origin are passed over.
        if (!lc->info || lc->info->origin != ro_user || lc->putted())
            continue;
        ++n;
        // Two retries mark a job as failed, yet it still counts as pending: three waiting jobs,
        // one of them at 2, give 3 with algunerror true. ResetPendingToUploadErrors tests the same
        // value, so the two must change together.
        if (lc->retries() == 2)
            algunerror = true;
    }
    return n;
}

void TSession::ResetPendingToUploadErrors()
{
    if (!putter)
        return;
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    // Puts failed jobs back to 0 retries, which also clears the error GetPendingtoUpload would
    // report for them. Unlike there, the origin is not looked at. Jobs at 0 or 1 keep their count.
    for (const auto &lc : putter->LLocalResPending)
        if (!lc->putted() && lc->retries() == 2)
            lc->setRetries(0);
}

void TSession::ClearLocalResources()
{
    // A missing worker gives a null entry, skipped below. The queues are locked one after the
    // other, not together.
    for (TThreadObjectList<TLocalResource> *queue :
         {resizer ? &resizer->LLocalResPending : nullptr, putter ? &putter->LLocalResPending : nullptr}) {
        if (!queue)
            continue;
        TThreadObjectList<TLocalResource>::Locker lock(*queue);
        // Jobs are flagged and not removed, so the queues keep their length after this call.
        for (const auto &lc : *queue)
            lc->avoid = true;
    }
    // Taken once more: a worker that was inside its queue's lock has left it.
    for (TThreadObjectList<TLocalResource> *queue :
         {resizer ? &resizer->LLocalResPending : nullptr, putter ? &putter->LLocalResPending : nullptr})
        if (queue) {
            // Lock waits until the current holder lets go; nothing needs doing inside, hence the
            // immediate Unlock.
            queue->Lock();
            queue->Unlock();
        }
}

void TSession::FindResourceInstancesWithSenderid(const QString &filename, int &cont, bool &putted,
                                                 QStringList *Lsendersid)
{
    // Set before the early return, so without a putter the caller reads no senders and not
    // uploaded.
    cont = 0;
    putted = false;
    if (!putter)
        return;
    // The internal name the picture got, without extension: a name with a
    // distinguishing suffix when another picture took the plain one.
    const QString source = copySource(filename);
    const QString folder = GetDirImas();
    const QString plain = internalKey(filename);
    // Contents are compared only when another picture took the plain name.
    const bool ambiguous = QFileInfo::exists(source) &&
                           QFileInfo::exists(folder + plain + QStringLiteral("_1") + ExtractFileExt(filename));
    // Repeats the naming that AddLocalResource used, so it finds the suffixed name whose contents
    // match the source. This may read whole files and is therefore done before the queue is
    // locked.
    const QString key = !ambiguous ? plain : FileBaseName(internalName(folder, filename, [&](const QString &c) {
        return sameFiles(c, source);
    }));
    QSet<QString> seen;
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    for (const auto &lc : putter->LLocalResPending) {
        if (lc->filenamenoext() != key)
            continue;
        // One uploaded job with this name is enough. It is noted before the sender is looked at,
        // so jobs without a sender count here as well.
        if (lc->putted())
            putted = true;
        const QString sender = lc->senderid();
        // Senders are compared without regard to letter case: "Ab" and "ab" count once, and
        // Lsendersid receives the spelling met first. The list is appended to, not cleared.
        if (sender.isEmpty() || seen.contains(sender.toLower()))
            continue;
        seen.insert(sender.toLower());
        if (Lsendersid)
            Lsendersid->append(sender);
    }
    // The number of distinct senders, not of jobs: three jobs from two senders give 2.
    cont = static_cast<int>(seen.size());
}

LocalResourcePtr TSession::FindResourceBySenderId(const QString &id)
{
    if (!putter)
        return nullptr;
    // Returns the first job of this sender. Here letter case matters, unlike in
    // FindResourceInstancesWithSenderid.
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    for (const auto &lc : putter->LLocalResPending)
        if (lc->senderid() == id)
            return lc;
    return nullptr;
}

void TSession::ListResources(QStringList &L)
{
    if (!putter)
        return;
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    // Adds one "name:sender" entry per job, repeats included, after whatever L already holds.
    for (const auto &lc : putter->LLocalResPending)
        L.append(lc->filenamenoext() + QLatin1Char(':') + lc->senderid());
}

bool TSession::EstaPujada(const QString &filename)
{
    if (!putter)
        return false;
    TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
    // Compares the name without its folder but with its extension, so filename must come without a
    // path. A job of that name still waiting does not end the search, as a later one may be
    // uploaded.
    for (const auto &lc : putter->LLocalResPending)
        if (ExtractFileName(lc->filename()) == filename && lc->putted())
            return true;
    return false;
}

// ------------------------------------------------------------------ callbacks

void TSession::Set_OnWebResNeeded(TOnWebResNeeded v)
{
    // An empty callback is refused before the stored one is touched; clearOnWebResNeeded is the
    // way to remove it.
    if (!v)
        throw Exception(QStringLiteral("v not defined"));
    std::lock_guard lock(g_callbackMutex);
    g_onWebResNeeded = std::move(v);
}

void TSession::clearOnWebResNeeded()
{
    std::lock_guard lock(g_callbackMutex);
    g_onWebResNeeded = nullptr;
}

void TSession::SetOnImageNotFound(TOnWebResNeeded s)
{
    // Shares its slot with Set_OnWebResNeeded: it replaces that callback and throws on an empty
    // one in the same way.
    Set_OnWebResNeeded(std::move(s));
}

void TSession::Set_OnWebQRCodeNeeded(TOnWebQRCodeNeeded v)
{
    // Unlike Set_OnWebResNeeded this accepts an empty callback, which removes the current one.
    std::lock_guard lock(g_callbackMutex);
    g_onWebQRCodeNeeded = std::move(v);
}

TOnWebResNeeded TSession::OnWebResNeeded()
{
    // Returns a copy, so the caller runs it after the lock is released. Run under the lock, a
    // callback that called one of these setters would block on the non-recursive mutex. The copy
    // may be empty and must be tested before use.
    std::lock_guard lock(g_callbackMutex);
    return g_onWebResNeeded;
}

TOnWebQRCodeNeeded TSession::OnWebQRCodeNeeded()
{
    // As with OnWebResNeeded, a copy taken here can still run after the stored callback has been
    // replaced.
    std::lock_guard lock(g_callbackMutex);
    return g_onWebQRCodeNeeded;
}
