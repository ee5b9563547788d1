// The uploader: decides which of the user's photos need a reduced copy,
// asks the server whether it has each photo, sends it with its CRC-32 when
// not, retries and reports progress.
#include "usessionworkers.h"

#include "clock.h"
#include "exceptions.h"
#include "httpclient.h"
#include "imagefilenames.h"
#include "imageprobe.h"
#include "rounding.h"
#include "uhttputil.h"
#include "usession.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

namespace {

constexpr int kUploadTimeoutMs = 20000;
// A job counts its failures in retries(); at 2 both passes below skip it, so a photo gets two
// tries. A photo that cannot be classified is set to 2 at once and gets none.
constexpr int kUploadAttempts = 2;

enum class UploadOutcome { done, failed, stopped };

// Jobs of another origin are never handed to the resizer nor sent over HTTP: cycle takes them
// straight to afterTransfer, and reportUploaded leaves them out of its totals.
bool isUserPhoto(const TLocalResource &lc)
{
    return lc.info->origin == ro_user;
}

// zlib's CRC-32 of the whole file, read in blocks of 2048 bytes.
quint32 uploaderFileCrc(QFile &f)
{
    // The running value starts from zlib's initial CRC and is fed back into each call, so the
    // block size does not affect the result. An empty file gives 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    char block[2048];
    for (;;) {
        const qint64 n = f.read(block, sizeof block);
        if (n < 0)
            throw Exception(QStringLiteral("cannot read ") + f.fileName() + QLatin1Char(':') + f.errorString());
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block), uInt(n));
    }
    // The same open file is passed to Put next; without the rewind the request body would start at
    // the end of the file.
    if (!f.seek(0))
        throw Exception(QStringLiteral("cannot rewind ") + f.fileName());
    return quint32(crc);
}

// A time-out of the fallback client, as its read time-out.
[[noreturn]] void rethrowAsReadTimeout(const EHttpTransportError &e)
{
    // Call this only from inside a catch handler, because the bare throw below rethrows the
    // exception being handled with its own type. A connect time-out is left as it is: nothing was
    // sent then, so asking the server again would be pointless.
    if (e.windowsCode() == 12002 && !dynamic_cast<const EIdConnectTimeout *>(&e))
        throw EIdReadTimeout(exceptionMessage(e));
    throw;
}

} // namespace

UploadClassification classifyUpload(const QString &filename, const QString &expectedFormat, int uploadSize)
{
    UploadClassification c;
    const ImageSize dims = ImageDimensions(filename);
    c.width = int(roundHalfEven(dims.width));
    c.height = int(roundHalfEven(dims.height));
    const bool png = ExtractFileExt(filename).toLower() == QLatin1String(".png");
    // A PNG is always compared with its own extension, whatever format is asked for; other files
    // are compared with expectedFormat, which comes without its dot.
    const QString expected = png ? QStringLiteral(".png") : QLatin1Char('.') + expectedFormat;
    c.nameUsed = filename;
    if (upperFileExt(filename) == QLatin1String(".JPEG") && !QFileInfo::exists(filename))
        c.nameUsed = ChangeFileExt(filename, QStringLiteral(".JPG"));
    // Case is ignored: "a.jpg" matches the format "JPG", while an existing "a.jpeg" does not. If
    // "a.jpeg" is missing, nameUsed is "a.JPG" and it matches.
    c.sameExt = expected.toUpper() == upperFileExt(c.nameUsed);
    // The order matters: jpegIsYCbCr raises for a file that is not a JPEG, so a PNG must be
    // settled before it is called.
    c.plain = png || !jpegIsYCbCr(c.nameUsed);
    c.uploadSize = uploadSize;
    return c;
}

TUploader::TUploader()
    : TSessionWorker(QStringLiteral("uploader started"), QStringLiteral("uploader:global loop exception:"))
{
}

TUploader::~TUploader()
{
    // The loop uses this class's own queue and settings, so the thread must have ended before they
    // are destroyed. The base destructor would stop it too late.
    StopAndWait();
    TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
    LLocalResPending.Clear();
}

void TUploader::threadStarted()
{
    {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        // Every start of the thread clears the pause, under the queue's lock because both passes
        // read the flag under it.
        hybernate = false;
    }
    TSessionWorker::threadStarted();
}

void TUploader::Execute()
{
    while (!Terminated()) {
        // While the server client is offline no job is touched, so waiting for the network uses up
        // none of a photo's attempts.
        if (!serverOnline()) {
            if (!waitMs(1000))
                return;
            continue;
        }
        const bool chosen = cycle();
        if (Terminated())
            return;
        // After a job the next cycle follows almost at once; with nothing to send the loop idles
        // for 9 steps of 100 ms.
        if (chosen)
            Clock::sleepMs(10);
        else if (!IdleWait(9))
            return;
    }
}

void TUploader::readSettings()
{
    // If the session is gone or has no configuration, the last known format stays in use. It runs
    // before handOver takes the queue lock, since withSession must not be called under one.
    withSession([&](TSession &s) {
        if (s.genconfig)
            uploadresizeformat = s.genconfig->data->uploadresizeformat;
    });
}

bool TUploader::cycle()
{
    // A missing, suspended or finished resizer would never return a job, so choose then takes
    // photos without waiting for a reduced copy.
    const bool noResizer = !resizer || resizer->Suspended() || resizer->Finished();
    readSettings();
    handOver(noResizer);
    const LocalResourcePtr lc = choose(noResizer);
    if (Terminated() || !lc)
        return bool(lc);

    // A job marked avoid skips the network and goes to afterTransfer, which takes it out of the
    // queue.
    if (isUserPhoto(*lc) && !lc->avoid) {
        QString message;
        if (!transfer(*lc, message)) {
            if (!Terminated())
                transferFailed(*lc, message);
            // True although the transfer failed: it only tells Execute that there was a job, so
            // the loop does not idle. The job stays queued and is chosen again while it has
            // attempts left.
            return true;
        }
    }
    afterTransfer(lc);
    return true;
}

// First pass: hand the photos that need a reduced copy to the resizer.
void TUploader::handOver(bool noResizer)
{
    // Log lines are collected here and written after the lock is released, so the log's receiver
    // never runs while the queue is held.
    QStringList failures;
    {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        if (hybernate || noResizer)
            return;
        for (const LocalResourcePtr &lc : LLocalResPending) {
            if (Terminated())
                break;
            // Each of the resize flags means the resizer already has, or has had, this job;
            // without the test every cycle would queue it again.
            if (lc->putted() || lc->resizing || lc->resized || lc->resizeerror || !isUserPhoto(*lc) ||
                lc->retries() >= kUploadAttempts)
                continue;
            try {
                if (!uploadSize)
                    throw Exception(QStringLiteral("no upload size"));
                const UploadClassification c = classifyUpload(lc->filename(), uploadresizeformat, uploadSize->size());
                // A YCbCr JPEG goes to the resizer for a wrong extension, or when both sides reach
                // the upload size. With size 1000, 4000 x 3000 and 1000 x 1000 go, but 4000 x 900
                // does not because its shorter side is already below.
                if (!c.plain && (!c.sameExt || (c.width >= c.uploadSize && c.height >= c.uploadSize))) {
                    lc->resizing = true;
                    // The uploader's lock is held while the resizer's is taken. Code that needs
                    // both must take them in this order, or the two threads can deadlock.
                    TThreadObjectList<TLocalResource>::Locker resizerLock(resizer->LLocalResPending);
                    resizer->LLocalResPending.Add(lc);
                }
            } catch (const std::exception &e) {
                // This photo cannot be judged; the others go on.
                lc->setRetries(kUploadAttempts);
                failures << QStringLiteral("uploader:") + lc->filename() + QStringLiteral(":classify exception:") +
                                exceptionMessage(e);
            }
        }
    }
    for (const QString &line : failures)
        addLog(line, true);
}

// Second pass: the first job to send now.
LocalResourcePtr TUploader::choose(bool noResizer)
{
    QStringList failures;
    LocalResourcePtr chosen;
    {
        // The queue is locked only for the search. The transfer itself runs without the lock, so
        // other threads can add jobs during a slow upload.
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        for (const LocalResourcePtr &lc : LLocalResPending) {
            if (Terminated())
                break;
            if (hybernate || lc->putted() || lc->retries() >= kUploadAttempts)
                continue;
            // A job the resizer gave up on without any copy goes unreduced.
            if (lc->resized || noResizer || (lc->resizeerror && !lc->resizing)) {
                // The queue is searched from its front and the first ready job wins, so a photo
                // still being reduced does not hold up those behind it.
                chosen = lc;
                break;
            }
            if (lc->resizing || !isUserPhoto(*lc))
                continue;
            try {
                if (!uploadSize)
                    throw Exception(QStringLiteral("no upload size"));
                const UploadClassification c = classifyUpload(lc->filename(), QStringLiteral("jpg"), uploadSize->size());
                // With the format "JPG" this is the exact opposite of handOver's test, so each
                // photo is taken by one pass: at size 1000, an 800 x 600 .jpg is sent from here
                // while a 4000 x 3000 one waits for its copy.
                if (c.plain || (c.sameExt && (c.width < c.uploadSize || c.height < c.uploadSize))) {
                    chosen = lc;
                    break;
                }
            } catch (const std::exception &e) {
                lc->setRetries(kUploadAttempts);
                failures << QStringLiteral("uploader:") + lc->filename() + QStringLiteral(":classify exception:") +
                                exceptionMessage(e);
            }
        }
    }
    for (const QString &line : failures)
        addLog(line, true);
    return chosen;
}

// Checks and sends one photo. Answers true when the server has it now;
// false with the failure's message otherwise (also when asked to end).
bool TUploader::transfer(TLocalResource &lc, QString &message)
{
    const QString filename = lc.filename();
    // The must-upload check.
    QByteArray answer;
    try {
        Transfer hc(*this, NewNetHttpClient(kUploadTimeoutMs));
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        const THttpClient::TResponse r = hc->Get(lc.url2(), &reply);
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
        answer = reply.data();
    } catch (const std::exception &e) {
        if (Terminated())
            return false;
        message = exceptionMessage(e);
        addLog(QStringLiteral("uploader:") + filename + QStringLiteral(":checkmustupload exception:") + message, false);
        // Only a missing reply fails the attempt here. An error reply, such as status 500, is
        // treated as "N" after a second's pause: sending a photo the server may already have is
        // preferred to leaving it out.
        if (dynamic_cast<const EHttpTransportError *>(&e)) {
            // No reply at all: towards offline mode.
            ++NetUnreachableCount;
            withSession([&](TSession &s) {
                if (s.OnNetUnreachableCount)
                    s.OnNetUnreachableCount(NetUnreachableCount);
            });
            return false;
        }
        answer = "N";
        if (!waitMs(1000))
            return false;
    }
    // Any other text, for instance an HTML page delivered with status 200, fails the attempt; the
    // message keeps its first 40 bytes.
    if (answer != "N" && answer != "Y") {
        // Neither answer: nothing is known of the server's copy.
        message = QStringLiteral("must-upload check answered ") + QString::fromUtf8(answer.left(40));
        return false;
    }

    // The reduced copy if there is one, else the photo under the name classifyUpload would use.
    // The CRC below is taken from this file, so it describes the bytes really sent.
    const QString toSend = lc.resized ? lc.filetouploadresized()
                                      : ((upperFileExt(filename) == QLatin1String(".JPEG") && !QFileInfo::exists(filename))
                                             ? ChangeFileExt(filename, QStringLiteral(".JPG"))
                                             : filename);
    if (answer == "N") {
        try {
            QFile f(toSend);
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("cannot open ") + toSend + QLatin1Char(':') + f.errorString());
            const QByteArray crc = QByteArray::number(uploaderFileCrc(f));
            try {
                const bool oldClient = !THttpUtil::instanceIsNull() && THttpUtil::instance()->forceoldhttpclient;
                // Starting at 411 (HTTP's Length Required) makes a forced fallback skip the first
                // Put and enter the same branch as a server that refused it with 411.
                int status = 411;
                if (!oldClient) {
                    Transfer hc(*this, NewNetHttpClient(kUploadTimeoutMs));
                    hc->OnReceiveData = [this, &hc](qint64, qint64) {
                        if (Terminated())
                            hc->Abort();
                    };
                    hc->OnRequestCompleted = [this] { reportSpeed(0); };
                    hc->CustomHeaders.append({"CRC", crc});
                    QBuffer reply;
                    reply.open(QIODevice::ReadWrite);
                    status = hc->Put(lc.url(), &f, &reply).status;
                }
                if (status == 411) {
                    // The first Put may have read the file to its end, so the second one has to
                    // start again from the beginning.
                    if (!f.seek(0))
                        throw Exception(QStringLiteral("cannot rewind ") + toSend);
                    Transfer hcold(*this, NewIdHttpClient(kUploadTimeoutMs, false));
                    hcold->CustomHeaders.removeIf([](const QPair<QByteArray, QByteArray> &h) {
                        return h.first.compare("CRC", Qt::CaseInsensitive) == 0;
                    });
                    hcold->CustomHeaders.append({"CRC", crc});
                    QBuffer reply;
                    reply.open(QIODevice::ReadWrite);
                    int oldStatus = 0;
                    try {
                        oldStatus = hcold->Put(lc.url(), &f, &reply).status;
                    } catch (const EHttpTransportError &e) {
                        rethrowAsReadTimeout(e);
                    }
                    if (oldStatus != 200)
                        throw Exception(QStringLiteral("server response=") + QString::number(oldStatus));
                } else if (status != 200) {
                    throw Exception(QStringLiteral("server response=") + QString::number(status));
                }
                // With the fallback forced, even a 200 is not taken as final: this exception leads
                // into the handler below, and the photo counts as sent only if the server then
                // answers "Y".
                if (oldClient)
                    throw EIdReadTimeout(QStringLiteral("httpclientTimeOut"));
            } catch (const EIdReadTimeout &e) {
                if (Terminated())
                    return false;
                // The photo may have arrived all the same: ask again.
                addLog(QStringLiteral("uploader:") + filename + QStringLiteral(":put timeout exception:") +
                           exceptionMessage(e),
                       false);
                addLog(QStringLiteral("uploader:checking..."), false);
                if (!waitMs(1000))
                    return false;
                // "N" is the starting point, so a failed request or a status other than 200 counts
                // as not arrived.
                QByteArray again = "N";
                try {
                    Transfer hc(*this, NewNetHttpClient(kUploadTimeoutMs));
                    QBuffer reply;
                    reply.open(QIODevice::ReadWrite);
                    if (hc->Get(lc.url2(), &reply).status == 200)
                        again = reply.data();
                } catch (const std::exception &) {
                    again = "N";
                }
                if (again != "Y") {
                    addLog(QStringLiteral("uploader:checked bad..."), false);
                    // Rethrows the time-out to the outer handler, which turns it into the message
                    // of a failed attempt.
                    throw;
                }
                addLog(QStringLiteral("uploader:checked ok..."), false);
            }
        } catch (const std::exception &e) {
            message = exceptionMessage(e);
            return false;
        }
    }
    // Reached only when the server has the photo. After a failure the reduced copy stays on disk,
    // so the retry can send it without another resize.
    if (lc.resized)
        QFile::remove(lc.filetouploadresized());
    return true;
}

void TUploader::transferFailed(TLocalResource &lc, const QString &message)
{
    addLog(QStringLiteral("uploader:") + lc.filename() + QStringLiteral(":put exception:") + message +
               QStringLiteral(":retry #") + QString::number(lc.retries()),
           false);
    // The log line above shows the count before this step, so the first failure reads "retry #0".
    lc.setRetries(lc.retries() + 1);
    for (int i = 0; i < 3; ++i)
        if (!waitMs(1000))
            return;
}

void TUploader::afterTransfer(const LocalResourcePtr &lc)
{
    if (lc->retries() > 0)
        addLog(QStringLiteral("uploader:") + lc->filename() + QStringLiteral(":putted after ") +
                   QString::number(lc->retries()) + QStringLiteral(" retries"),
               false);
    // An avoided job leaves the queue without Finalize and without a progress report.
    if (lc->avoid) {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        LLocalResPending.Remove(lc.get());
        return;
    }
    if (Terminated())
        return;
    try {
        runOnMain([&] { lc->Finalize(); });
    } catch (const std::exception &e) {
        // One receiver's failure ends nothing: the next photo goes.
        lc->setPutted(true);
        addLog(QStringLiteral("uploader:") + lc->filename() + QStringLiteral(":finalize exception:") +
                   exceptionMessage(e),
               true);
    }
    reportUploaded();
}

void TUploader::reportUploaded()
{
    // Fetched before the queue is locked, because the lookup goes through the main thread, which
    // may itself be waiting for that lock.
    const SessionEvents events = sessionEvents();
    if (!events.OnUploaded)
        return;
    int u = 0, p = 0;
    {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        for (const LocalResourcePtr &lc : LLocalResPending)
            if (isUserPhoto(*lc)) {
                ++u;
                // Only the user's own photos count as sent ones.
                if (lc->putted())
                    ++p;
            }
    }
    // The figure is the share still to be sent, so it falls towards 0: with 3 of 8 photos sent it
    // is 62.
    events.OnUploaded(pendingPercent(u, p));
}

void TUploader::reportSpeed(int speed)
{
    const SessionEvents events = sessionEvents();
    if (events.OnUploadspeed)
        events.OnUploadspeed(speed);
}
