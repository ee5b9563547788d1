// The archive of page thumbnails each online project keeps beside its
// document: upload after a save, download in full or small, and the
// neighbouring transfers of an order's thumbnails, a project's main
// thumbnail and one page state's thumbnail.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "fileio.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>

namespace {

using serverrequests::enc;

// Begins with "&", so it must follow a query that already has a parameter. For the full size it is
// empty and the address carries no LOW at all.
QString lowSuffix(bool low)
{
    return low ? QStringLiteral("&LOW=TRUE") : QString();
}

} // namespace

// Makes up to two attempts with the same file. The fallback client sends it again if the first
// attempt was skipped, timed out or was answered with 411. A 200 ends the work; another status,
// such as 500, or another exception goes to the caller without a second attempt.
void TBaseHttpUtil::SaveThumbs(const QString &filename, const QString &userid, const QString &projid,
                               const THttpPutProgress &OnProgress)
{
    const QString url = getBASE_URL() + QStringLiteral("/SaveThumbs?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(projid);
    // Stays in scope for both attempts, because the clients' progress callbacks look up
    // FOnHttpWork when they fire, not when the client is made.
    serverrequests::ProgressLoan loan(FOnHttpWork, OnProgress);
    QFile file(filename);
    serverrequests::openShared(file);
    auto hc = CreateTransferClient(url);

    bool timedOut = false;
    // Also stands for "not sent yet": with forceoldhttpclient set, the first attempt is skipped,
    // status stays 411 and the checks below lead on to the fallback.
    int status = 411;
    if (!forceoldhttpclient) {
        try {
            status = hc->Put(url, &file, nullptr).status;
        } catch (const std::exception &e) {
            // 12002 is the WinHTTP timeout code, looked for in the message text. Put threw, so
            // status was not assigned and timedOut alone records what happened.
            if (!exceptionMessage(e).contains(QLatin1String("(12002)")))
                throw;
            timedOut = true;
        }
    }
    if (status == 200 && !timedOut)
        return;
    if (!timedOut && status != 411)
        throw Exception(QStringLiteral("server response=") + QString::number(status));

    // Once more, whole, through the fallback client. Its failure is the
    // caller's: after a lost reply the archive may not have arrived at all.
    auto fallback = CreateIndyClient(IsHttpsUrl(url));
    // The first attempt may have left the read position anywhere in the file. Without the rewind
    // the fallback could send just the remainder as if it were the whole archive.
    if (!file.seek(0))
        throw EFileError(QStringLiteral("Cannot rewind file \"%1\". %2").arg(filename, file.errorString()));
    const THttpClient::TResponse r = fallback->Put(url, &file, nullptr);
    FreeIndyClient(fallback);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
}

// Reports failure by its result. The address is built inside the try, so even the exception
// getBASE_URL throws when no base is set is logged and becomes false.
bool TBaseHttpUtil::Loadthumbs(QIODevice *s, const QString &userid, const QString &projid, bool low)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/LoadThumbs?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projid) + lowSuffix(low);
        auto hc = CreateTransferClient(url);
        HttpGetCached(hc.get(), url, s, true, false, false, false);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadThumbs exception:") + exceptionMessage(e), true);
        return false;
    }
}

bool TBaseHttpUtil::Loadthumbs(const QString &filename, const QString &userid, const QString &projid, bool low)
{
    // The stream overload logs its own download errors and returns false, so the prefix given here
    // marks failures around it, such as those of the file handling in loadReplacing.
    return loadReplacing(filename, QStringLiteral("LoadThumbs exception:"),
                         [&](QIODevice *s) { return Loadthumbs(s, userid, projid, low); });
}

bool TBaseHttpUtil::loadReplacing(const QString &filename, const QString &logPrefix,
                                  const std::function<bool(QIODevice *)> &load)
{
    // Received into a file beside the target, which takes its place only
    // when whole: a failed download keeps the archive the customer already
    // has, and a large archive goes to the disk as it arrives.
    try {
        ReplacingFile file(filename);
        // A false result and an exception both leave before commit, the step that puts the
        // received file in the target's place.
        if (!load(&file.device()))
            return false;
        file.commit();
        return true;
    } catch (const std::exception &e) {
        Log(logPrefix + exceptionMessage(e), true);
        return false;
    }
}

bool TBaseHttpUtil::LoadOrderthumbs(QIODevice *s, const QString &orderid, bool low)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/LoadOrderThumbs") + QLatin1Char('?') +
                            QStringLiteral("ORDERID=") + enc(orderid) + lowSuffix(low) + QStringLiteral("&KEY=") +
                            AnsiKeyStub(QByteArray());
        auto hc = CreateTransferClient(url);
        HttpGetCached(hc.get(), url, s, true, false, false, false);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadOrderThumbs exception:") + exceptionMessage(e), true);
        return false;
    }
}

bool TBaseHttpUtil::LoadOrderthumbs(const QString &filename, const QString &orderid, bool low)
{
    return loadReplacing(filename, QStringLiteral("LoadOrderThumbs exception:"),
                         [&](QIODevice *s) { return LoadOrderthumbs(s, orderid, low); });
}

// Has no catch, unlike the archive downloads: errors reach the caller, who gets no result to test.
void TBaseHttpUtil::LoadMainthumb(QIODevice *ms, const QString &userid, const QString &projid)
{
    // Without the cache-defeating value, so the cached copy answers offline.
    const QString url = GetFBViewProjImaUrl(getBASE_URL(), userid, projid, false);
    auto hc = CreateTransferClient(url);
    HttpGetCached(hc.get(), url, ms, false, true, false, false);
}

void TBaseHttpUtil::LoadPageStateThumb(const QString &filename, const QString &userid, const QString &projid,
                                       const QString &pageid, const QString &stateid)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/LoadPageStateThumb?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projid) + QStringLiteral("&PAGEID=") + enc(pageid) +
                            QStringLiteral("&STATEID=") + enc(stateid);
        auto hc = CreateTransferClient(url);
        // Collected in memory first, so an exception during the download skips replaceFileWith and
        // the file already at filename is left alone.
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        HttpGetCached(hc.get(), url, &ms, true, false, false, false);
        serverrequests::replaceFileWith(filename, ms.data());
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadstateThumb exception:") + exceptionMessage(e), true);
    }
}

// Makes one attempt, without the fallback SaveThumbs has. Failures are thrown to the caller, where
// LoadPageStateThumb just logs them.
void TBaseHttpUtil::SavePageStateThumb(const QString &filename, const QString &userid, const QString &projid,
                                       const QString &pageid, const QString &stateid)
{
    const QString url = getBASE_URL() + QStringLiteral("/SavePageStateThumb?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(projid) + QStringLiteral("&PAGEID=") + enc(pageid) +
                        QStringLiteral("&STATEID=") + enc(stateid);
    QFile file(filename);
    serverrequests::openShared(file);
    auto hc = CreateTransferClient(url);
    const THttpClient::TResponse r = hc->Put(url, &file, nullptr);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
}
