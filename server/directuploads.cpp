// Direct uploads of one project picture to "PutLocalResource" (synchronous,
// and asynchronous on an upload thread), and the face detection request.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "clock.h"
#include "exceptions.h"
#include "udtptypes.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>
#include <QFile>

namespace {

using serverrequests::LostReplyWaitMs;
using serverrequests::openShared;

// Bytes in the zero-filled body that THttpClientThread::Execute sends when it has no file name.
constexpr int TestBodySize = 10240;
// These limits are passed through ServerTimeoutMs before use, so the value a client finally gets
// is the one that function returns.
constexpr int UploadConnectTimeoutMs = 5000;
constexpr int UploadResponseTimeoutMs = 20000;
constexpr int FaceResponseTimeoutMs = 15000;

// Text that is not a number counts as 0, so one bad coordinate does not make the whole face reply
// fail.
int intAttr(const XmlNode &n, const char *name)
{
    return StrToIntDefault(n.attribute(name), 0);
}

} // namespace

// ------------------------------------------------------------------ synchronous

void TBaseHttpUtil::SaveStream(QIODevice *fs, const QString &filename, const QString &userid,
                               const QString &projectid, bool extraq, int timeout)
{
    // Returns normally only if the server answered 200 or, after a lost reply, confirmed that the
    // picture exists; every other outcome is an exception.
    const QString url = GetUrlPutResource(filename, userid, projectid, extraq);
    auto hc = CreateTransferClient(url);
    // The timeout argument is in seconds: 30 becomes 30000 ms before ServerTimeoutMs sees it.
    hc->ResponseTimeout = ServerTimeoutMs(timeout * 1000);
    try {
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        const THttpClient::TResponse r = hc->Put(url, fs, &reply);
        // Thrown inside the try on purpose of the flow below: a text such as "server response=500"
        // lacks "(12002)", so the handler passes it straight on without asking again.
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    } catch (const std::exception &e) {
        if (!exceptionMessage(e).contains(QLatin1String("(12002)")))
            throw;
        // The reply was lost: the picture may be there all the same.
        Clock::sleepMs(LostReplyWaitMs);
        // Starts as "N" so that a status other than 200 or a failed request counts as not
        // uploaded.
        QString answer = QStringLiteral("N");
        try {
            QBuffer check;
            check.open(QIODevice::ReadWrite);
            const THttpClient::TResponse r =
                hc->Get(GetExistsLocalReourceUrl(getBASE_URL(), filename, userid, projectid), &check);
            if (r.status == 200)
                answer = fromAnsi(check.data());
        } catch (const std::exception &) {
            // A failed check answers "N".
        }
        // Only an exact "Y" turns the error into success. The inner handler has ended by now, so
        // the bare throw raises the original error of the upload, not that of the check.
        if (answer != QLatin1String("Y"))
            throw;
    }
}

void TBaseHttpUtil::SaveFile(const QString &filename, const QString &userid, const QString &projectid, bool extraq,
                             int timeout)
{
    QFile file(filename);
    openShared(file);
    SaveStream(&file, filename, userid, projectid, extraq, timeout);
}

// ------------------------------------------------------------------ upload thread

THttpClientThread::THttpClientThread() = default;

// Waits here, while the members still exist: Execute reads url, filename, caBundle and OnEnd until
// its last statement.
THttpClientThread::~THttpClientThread()
{
    StopAndWait();
}

// Turns each failure inside the try into flags, as no caller is there to catch an exception; OnEnd
// is the only way the result gets out.
void THttpClientThread::Execute()
{
    bool error = false;
    bool readtimeout = false;
    try {
        // The body belongs to this thread alone.
        std::unique_ptr<QIODevice> body;
        if (filename.isEmpty()) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(QByteArray(TestBodySize, '\0'));
            buffer->open(QIODevice::ReadOnly);
            body = std::move(buffer);
        } else {
            // The file is opened on this thread, so a missing or locked file is reported through
            // OnEnd and not to the caller of SaveFile_Async.
            auto file = std::make_unique<QFile>(filename);
            openShared(*file);
            body = std::move(file);
        }
        // A plain client of its own: no accepted encoding, no custom header,
        // no handlers; certificates verified like every other.
        THttpClient hc;
        hc.ConnectionTimeout = ServerTimeoutMs(UploadConnectTimeoutMs);
        hc.ResponseTimeout = ServerTimeoutMs(UploadResponseTimeoutMs);
        hc.CaBundle = caBundle;
        if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && !sslenabled)
            throw Exception(QStringLiteral("not sslenabled"));
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        const THttpClient::TResponse r = hc.Put(url, body.get(), &reply);
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    } catch (const std::exception &e) {
        error = true;
        // Set only together with error. Unlike SaveStream, nothing asks the server whether the
        // picture arrived; the flag leaves that to the callback.
        readtimeout = exceptionMessage(e).contains(QLatin1String("(12002)"));
    } catch (...) {
        error = true;
    }
    // Runs on the upload thread. The body and the client went out of scope with the try block, so
    // the file is already closed when the callback gets its name.
    if (OnEnd)
        OnEnd(filename, error, readtimeout);
}

void TBaseHttpUtil::startUpload(const QString &url, const QString &filename, TPutevent OnEnd)
{
    auto thread = std::make_unique<THttpClientThread>();
    // The thread works on copies of these settings, all set before Resume lets Execute read them.
    thread->sslenabled = sslenabled;
    thread->url = url;
    thread->filename = filename;
    thread->OnEnd = std::move(OnEnd);
    thread->caBundle = caBundle;
    THttpClientThread *started = thread.get();
    {
        std::lock_guard lock(FUploadsLock);
        // Threads that have ended are freed as new ones start.
        std::erase_if(FUploads, [](const auto &t) { return t->Finished(); });
        FUploads.push_back(std::move(thread));
    }
    started->Resume();
}

void TBaseHttpUtil::SaveFile_Async(const QString &filename, const QString &userid, const QString &projectid,
                                   TPutevent OnEnd, bool extraquality)
{
    startUpload(GetUrlPutResource(filename, userid, projectid, extraquality), filename, std::move(OnEnd));
}

// The empty file name selects the zero-filled body in Execute, and OnEnd receives that empty name
// too.
void TBaseHttpUtil::TestPut_Async(TPutevent OnEnd)
{
    startUpload(getBASE_URL() + QStringLiteral("/PutTest"), QString(), std::move(OnEnd));
}

void TBaseHttpUtil::WaitForUploads()
{
    std::vector<std::unique_ptr<THttpClientThread>> threads;
    {
        std::lock_guard lock(FUploadsLock);
        // The list is taken over under the lock but waited for outside it, so a callback that
        // starts another upload meanwhile does not block on FUploadsLock. Uploads started after
        // the swap are not waited for.
        threads.swap(FUploads);
    }
    for (auto &t : threads)
        t->StopAndWait();
}

// ------------------------------------------------------------------ faces

void TBaseHttpUtil::GetFacesInfile(const QString &filename, QList<TFace *> &LFaces, int &imaw, int &imah)
{
    QFile file(filename);
    openShared(file);
    GetFacesInfile(&file, LFaces, imaw, imah);
}

void TBaseHttpUtil::GetFacesInfile(QIODevice *ms, QList<TFace *> &LFaces, int &imaw, int &imah)
{
    const QString url = getBASE_URL() + QStringLiteral("/DetectFace");
    auto hc = CreateHttpClient(IsHttpsUrl(url));
    hc->ResponseTimeout = ServerTimeoutMs(FaceResponseTimeoutMs);
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    const THttpClient::TResponse r = hc->Put(url, ms, &reply);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    XmlDocument doc;
    doc.parseRootOptional(reply.data());
    const XmlNode root = doc.documentElement();
    // An empty reply is no error: LFaces, imaw and imah keep their values, so the caller should
    // set them beforehand.
    if (root.isNull())
        return;
    imaw = intAttr(root, "w");
    imah = intAttr(root, "h");
    for (const XmlNode &f : root.children("face")) {
        auto face = new TFace;
        // Appended before it is filled, so the face is reachable from the caller's list even if
        // reading its attributes or eyes throws. The eyes below follow the same order.
        LFaces.append(face);
        face->x = intAttr(f, "x");
        face->y = intAttr(f, "y");
        face->w = intAttr(f, "w");
        face->h = intAttr(f, "h");
        for (const XmlNode &e : f.children("eye")) {
            auto eye = new udtptypes::TEye;
            face->LEyes.append(eye);
            eye->x = intAttr(e, "x");
            eye->y = intAttr(e, "y");
            eye->w = intAttr(e, "w");
            eye->h = intAttr(e, "h");
        }
    }
}
