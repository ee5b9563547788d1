// The downloader: fetches queued download jobs into their memory streams
// and hands them to their callbacks on the main thread.
#include "usessionworkers.h"

#include "exceptions.h"
#include "httpclient.h"
#include "imagefileutils.h"
#include "packedimage.h"

#include <QBuffer>

namespace {

constexpr int kDownloadTimeoutMs = 10000;
constexpr int kDownloadAttempts = 2;

} // namespace

TDownloader::TDownloader()
    : TSessionWorker(QStringLiteral("downloader started"), QStringLiteral("TDownLoader:global loop exception:"))
{
}

TDownloader::~TDownloader()
{
    StopAndWait();
    TThreadObjectList<TWebResource>::Locker lock(LWebResPending);
    for (const WebResourcePtr &wb : LWebResPending) {
        if (wb->removedfromlist)
            continue;
        // A receiver's failure must not keep the others from their cancel.
        try {
            wb->Finalize(true);
        } catch (const std::exception &e) {
            addLog(QStringLiteral("downloader:wb:finalize:") + wb->url() + QLatin1Char(':') + exceptionMessage(e),
                   true);
        }
    }
    LWebResPending.Clear();
}

void TDownloader::Execute()
{
    while (!Terminated()) {
        if (!serverOnline()) {
            if (!waitMs(1000))
                return;
            continue;
        }
        const Cycle done = cycle();
        if (Terminated())
            return;
        if (done == Cycle::failed)
            continue;
        if (!IdleWait(done == Cycle::done ? 1 : 9))
            return;
    }
}

TDownloader::Cycle TDownloader::cycle()
{
    WebResourcePtr wb;
    {
        TThreadObjectList<TWebResource>::Locker lock(LWebResPending);
        for (const WebResourcePtr &job : LWebResPending)
            if (job->retries < kDownloadAttempts) {
                wb = job;
                break;
            }
    }
    if (!wb || Terminated())
        return wb ? Cycle::done : Cycle::idle;

    wb->avoided = FileSizeByName(wb->file2precheck()) > 0;
    if (!wb->avoided) {
        try {
            download(*wb);
        } catch (const std::exception &e) {
            wb->st.clear();
            addLog(QStringLiteral("downloader:") + wb->url() + QStringLiteral(":get exception:") + exceptionMessage(e),
                   IsNonNetworkError(e));
            ++wb->retries;
            if (wb->retries >= kDownloadAttempts)
                // Given up: the receiver learns it instead of waiting for ever.
                finalizeJob(wb, true);
            return Cycle::failed;
        }
    }
    if (!Terminated())
        finalizeJob(wb, false);
    return Cycle::done;
}

void TDownloader::download(TWebResource &wb)
{
    Transfer hc(*this, NewNetHttpClient(kDownloadTimeoutMs));
    if (!wb.useragent.isEmpty())
        hc->UserAgent = wb.useragent;
    hc->OnReceiveData = [this, &hc](qint64, qint64) {
        if (Terminated())
            hc->Abort();
    };
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const THttpClient::TResponse r = hc->Get(wb.url(), &buffer);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    if (Terminated())
        return;
    if (buffer.size() == 0)
        throw Exception(wb.url() + QStringLiteral(":size=0"));
    QString mime = r.contentType;
    buffer.seek(0);
    bool removed = false;
    {
        TThreadObjectList<TWebResource>::Locker lock(LWebResPending);
        removed = wb.removedfromlist;
    }
    QImage picture;
    if (!removed) {
        try {
            PackImageResource(mime, buffer, picture);
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("jng2png:") + exceptionMessage(e));
        }
    }
    wb.st = buffer.data();
    // Decoded here already: the receiver need not decode it again on the
    // main thread.
    wb.picture = picture;
}

// Hands the job to its callback (unless it was removed meanwhile), then
// takes it out of the queue. A failing callback is logged; it ends nothing.
void TDownloader::finalizeJob(const WebResourcePtr &wb, bool cancel)
{
    bool removed = false;
    {
        TThreadObjectList<TWebResource>::Locker lock(LWebResPending);
        removed = wb->removedfromlist;
    }
    if (!removed) {
        try {
            runOnMain([&] {
                if (!wb->removedfromlist)
                    wb->Finalize(cancel);
            });
        } catch (const std::exception &e) {
            addLog(QStringLiteral("downloader:wb:finalize:") + wb->url() + QLatin1Char(':') + exceptionMessage(e),
                   true);
        }
        if (Terminated() && !wb->getted())
            return; // still queued: the destructor calls it back with cancel
    }
    TThreadObjectList<TWebResource>::Locker lock(LWebResPending);
    if (LWebResPending.Remove(wb.get()) < 0 && !wb->removedfromlist)
        throw Exception(QStringLiteral("LWebResPending.indexof(wb)<0"));
}
