// Single requests of the program's windows and workers: the program update,
// the support side's screenshot, chat log and crash report, project
// ownership and hand-over, rendered projects and product views, the store's
// styles and background pictures and the server's date.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "buildsettings.h"
#include "exceptions.h"
#include "uEncrypt.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <thread>

namespace {

using serverrequests::enc;

// A yes or no as the service's addresses carry it: -1 for true and 0 for false, so an overwrite of
// true travels as OVERWRITE=-1.
QString serviceBool(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

constexpr int RenderVistaTimeoutMs = 15000;

// Replaces the whole content of a caller's stream.
void replaceStreamContent(QIODevice *s, const QByteArray &bytes)
{
    // A memory buffer takes the bytes as its new content. The position then goes to the end, where
    // the file branch's write leaves it too.
    if (auto *b = qobject_cast<QBuffer *>(s)) {
        b->buffer() = bytes;
        b->seek(bytes.size());
        return;
    }
    // Any other stream must be a file; the cast gives null for the rest and the call ends in
    // EFileError. Emptying the file first keeps the tail of longer old content from surviving
    // behind a shorter reply, and a short write counts as a failure.
    auto *f = qobject_cast<QFileDevice *>(s);
    if (!f || !f->resize(0) || !f->seek(0) || f->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("write failed: ") + s->errorString());
}


} // namespace

void THttpUtil::DownloadSoft(const QString &url, const QString &filename, const DownloadWorkBegin &OnWorkBegin,
                             const DownloadWork &OnWork)
{
    auto hc = CreateTransferClient(url);
    // The older copy is replaced only by a complete download; one that
    // cannot be replaced stops the update before anything is fetched.
    const QFileInfo old(filename);
    // exists() follows a link, so a link whose target is gone needs the isSymLink() test. The
    // folder has to be writable, because QSaveFile writes a temporary file beside the target and
    // renames it.
    if ((old.exists() || old.isSymLink()) && (old.isDir() || !QFileInfo(old.absolutePath()).isWritable()))
        throw Exception(QStringLiteral("Error deleting ") + filename);
    QSaveFile out(filename);
    if (!out.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(filename, out.errorString()));

    // The transfer runs on the core's worker thread; its progress is handed
    // to the caller's handlers on this thread whenever the core's wait ticks.
    std::atomic<qint64> announced{-1};
    // The worker thread writes both counters and report reads them on the calling thread, hence
    // the atomics. The -1 above means that no size was announced yet, which differs from an
    // announced size of 0.
    std::atomic<qint64> received{0};
    hc->OnWorkBegin = [&announced](HttpWorkMode mode, qint64 max) {
        if (mode == HttpWorkMode::Read)
            announced = max;
    };
    hc->OnWork = [&received](HttpWorkMode mode, qint64 count) {
        if (mode == HttpWorkMode::Read)
            received = count;
    };
    bool begun = false;
    // No real count equals -1, so the first report passes on a count of 0 as well. With 5000
    // announced and nothing received the handlers get OnWorkBegin(5000) and OnWork(0); a tick at
    // the same count calls nothing, one at 1200 gives OnWork(1200).
    qint64 reported = -1;
    auto report = [&] {
        if (!begun && announced >= 0) {
            begun = true;
            if (OnWorkBegin)
                OnWorkBegin(announced);
        }
        if (begun && OnWork && received != reported) {
            reported = received;
            OnWork(reported);
        }
    };
    // The client object may already have a wait handler, so it is kept, called first on each tick
    // and put back on both ways out. The replacement refers to local variables of this call and
    // must not stay installed after it.
    const Thttpwaitresponseevent outer = FOnHttpWaitResponse;
    FOnHttpWaitResponse = [&outer, &report](TObject *sender) {
        if (outer)
            outer(sender);
        report();
    };
    try {
        HttpGetCached(hc.get(), url, &out, false, false, false, false);
    } catch (...) {
        FOnHttpWaitResponse = outer;
        out.cancelWriting();
        throw;
    }
    FOnHttpWaitResponse = outer;
    // Bytes that arrived after the last tick are not reported yet; this passes the final count on.
    report();
    if (!out.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(filename, out.errorString()));
}

// The shared PUT behind the screenshot, the chat log, the bug report and the product view. The
// body must be open and able to seek, reply may be null when the answer is of no use, and a
// responseTimeoutMs of 0 keeps the client's own limit. A status other than 200 becomes an
// exception.
void THttpUtil::directPut(const QString &url, QIODevice *body, QIODevice *reply, int responseTimeoutMs)
{
    // Screenshots and product views are pictures: a transfer's time.
    auto hc = CreateTransferClient(url);
    if (responseTimeoutMs > 0)
        hc->ResponseTimeout = ServerTimeoutMs(responseTimeoutMs);
    QBuffer ignored;
    ignored.open(QIODevice::ReadWrite);
    // A stream that was just filled stands at its end; without the rewind its content would not be
    // sent.
    body->seek(0);
    const THttpClient::TResponse r = hc->Put(url, body, reply ? reply : &ignored);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
}

void THttpUtil::SendScreenShot(const QString &sessionid, QIODevice *ms, bool overwrite)
{
    directPut(getBASE_URL() + QStringLiteral("/SendSessionCapture?SESSIONID=") + enc(sessionid) +
                  QStringLiteral("&OVERWRITE=") + serviceBool(overwrite),
              ms, nullptr, 0);
}

// Redacting comes first because redactSecrets looks for names such as PWD=, which can't be found
// once the text is scrambled. DeInitSession prepares its log with the same steps and key.
void THttpUtil::SendChatLog(const QString &sessionid, const QString &log)
{
    QBuffer body;
    // The log leaves the machine: no request key or login value in it.
    body.setData(ScrambleText(toAnsi(redactSecrets(log)), PHOTOBOOK_SESSION_LOG_KEY).toLatin1());
    body.open(QIODevice::ReadOnly);
    directPut(getBASE_URL() + QStringLiteral("/SendSessionLog?SESSIONID=") + enc(sessionid), &body, nullptr, 0);
}

void THttpUtil::SendBugReport(const QString &sessionid, const QString &str)
{
    QBuffer body;
    body.setData(toAnsi(str));
    body.open(QIODevice::ReadOnly);
    directPut(getBASE_URL() + QStringLiteral("/SendBugReport?SESSIONID=") + enc(sessionid), &body, nullptr, 0);
}

// The file name without its extension identifies the project. A reply that is no boolean counts as
// false, so an odd answer doesn't make the user an owner.
bool THttpUtil::IsUserDocOwner(const QString &filename, const QString &userid)
{
    const QString url = getBASE_URL() + QStringLiteral("/IsUserDocOwner?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename));
    return StrToBoolDefault(GetCachedString(url, true, false, true, false), false);
}

void THttpUtil::TransferDoc(const QString &filename, const QString &userid, const QString &newuserid)
{
    const QString url = getBASE_URL() + QStringLiteral("/TransferDoc?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename)) +
                        QStringLiteral("&NEWUSERID=") + enc(newuserid);
    GetCached(url, true, false, true, false);
}

void THttpUtil::RenderDoc(const QString &filename, const QString &userid, const QString &storeid, bool lowres,
                          bool flat, const QString &nompdf)
{
    const QString url = getBASE_URL() + QStringLiteral("/RenderDoc?USERID=") + enc(userid) +
                        QStringLiteral("&STOREID=") + enc(storeid) + QStringLiteral("&PROJECTID=") +
                        enc(FileNameNoExtension(filename)) + QStringLiteral("&LOWRES=") + serviceBool(lowres) +
                        QStringLiteral("&FLAT=") + serviceBool(flat);
    // The folder has to exist before the QSaveFile opens, because the temporary file is created in
    // it.
    const QString folder = QFileInfo(nompdf).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    // Straight to disk: a repeated attempt starts from nothing, and the
    // file is replaced only by a complete render.
    QSaveFile out(nompdf);
    if (!out.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(nompdf, out.errorString()));
    try {
        auto hc = CreateTransferClient(url);
        // The server renders before it answers; a long limit, never none, so
        // a dead connection still ends.
        hc->ResponseTimeout = renderDocTimeoutMs;
        HttpGetCached(hc.get(), url, &out, true, false, false, false);
    } catch (...) {
        out.cancelWriting();
        throw;
    }
    if (!out.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(nompdf, out.errorString()));
}

// Carries out one download for the four getters below and gives their failures one form. logName
// ends with its own colon: a failure "timeout" for a.jpg under "GetStyle:" is logged as
// "GetStyle:a.jpg:timeout" and reaches the caller as an Exception saying "a.jpg:timeout", whatever
// its type was before.
void THttpUtil::fetchStoreFile(const char *logName, const QString &url, const QString &filename, QIODevice *ms)
{
    try {
        auto hc = CreateHttpClient(IsHttpsUrl(url));
        HttpGetCached(hc.get(), url, ms, true, false, false, false);
    } catch (const std::exception &e) {
        const QString msg = exceptionMessage(e);
        Log(QLatin1String(logName) + filename + QLatin1Char(':') + msg, true);
        throw Exception(filename + QLatin1Char(':') + msg);
    }
}

void THttpUtil::GetVisualBackGround(const QString &dir, const QString &filename, QIODevice *ms)
{
    fetchStoreFile("GetVisualBackground:", GetVisualBackGroundUrl(getBASE_URL(), dir, filename), filename, ms);
}

void THttpUtil::GetSubstoreVisualBackGround(const QString &dir, const QString &filename, QIODevice *ms)
{
    fetchStoreFile("GetSubstoreVisualBackground:", GetSubstoreVisualBackGroundUrl(getBASE_URL(), dir, filename),
                   filename, ms);
}

void THttpUtil::GetSubStoreStyle(const QString &filename, QIODevice *ms)
{
    fetchStoreFile("GetSubstoreStyle:", GetSubStoreStyleUrl(getBASE_URL(), filename), filename, ms);
}

void THttpUtil::GetStyle(const QString &filename, QIODevice *ms)
{
    fetchStoreFile("GetStyle:", getBASE_URL() + QStringLiteral("/GetStyle?FILE=") + enc(ExtractFileName(filename)),
                   filename, ms);
}

// The date comes as a plain decimal number. If a page of 5000 characters comes instead, the
// conversion error shows its first 200.
TDateTime THttpUtil::GetDate()
{
    return serverrequests::convertReply(
        GetCachedString(getBASE_URL() + QStringLiteral("/GetDate"), true, false, false, false),
        [](const QString &r) { return DecimalStrToFloat(r); });
}

// The stream is input and output: its content is the request's body and is then replaced by the
// reply. The reply is collected apart, so a failed transfer or a status other than 200 throws
// before s loses its content.
void THttpUtil::RenderVista(const QString &vistaid, const QString &compid, QIODevice *s)
{
    const QString url = getBASE_URL() + QStringLiteral("/RenderVista?COMPID=") + enc(compid) +
                        QStringLiteral("&VIEWID=") + enc(vistaid);
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    directPut(url, s, &reply, RenderVistaTimeoutMs);
    replaceStreamContent(s, reply.data());
}

// FILE carries the bare file name, while the folder travels separately in DIR.
QString THttpUtil::GetVisualBackGroundUrl(const QString &baseurl, const QString &dir, const QString &filename)
{
    return baseurl + QStringLiteral("/GetVisualBackGround?FILE=") + enc(ExtractFileName(filename)) +
           QStringLiteral("&DIR=") + enc(dir);
}

QString THttpUtil::GetSubstoreVisualBackGroundUrl(const QString &baseurl, const QString &dir,
                                                  const QString &filename)
{
    return baseurl + QStringLiteral("/GetSubstoreVisualBackGround?FILE=") + enc(ExtractFileName(filename)) +
           QStringLiteral("&DIR=") + enc(dir);
}

QString THttpUtil::GetSubStoreStyleUrl(const QString &baseurl, const QString &filename)
{
    return baseurl + QStringLiteral("/GetSubstoreStyle?FILE=") + enc(ExtractFileName(filename));
}
