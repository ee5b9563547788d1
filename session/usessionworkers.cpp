// The frame of the session's workers, their HTTP clients and the factory
// the session takes them from. The loops live beside it, one file each.
#include "usessionworkers.h"

#include "httpclient.h"
#include "serverhooks.h"
#include "uhttputil.h"
#include "usession.h"

#include <mutex>

namespace {

std::mutex &factoryMutex()
{
    // Built on first use, so a factory can be installed even while other static objects are still
    // being set up.
    static std::mutex m;
    return m;
}

// Use the returned reference only while holding factoryMutex, as both accessors below do.
SessionWorkerFactory &factoryHook()
{
    static SessionWorkerFactory f;
    return f;
}

constexpr int kConnectTimeoutMs = 5000;

} // namespace

std::unique_ptr<THttpClient> NewNetHttpClient(int responseTimeoutMs)
{
    auto hc = std::make_unique<THttpClient>();
    hc->HandleRedirects = true;
    hc->ConnectionTimeout = ServerTimeoutMs(kConnectTimeoutMs);
    hc->ResponseTimeout = ServerTimeoutMs(responseTimeoutMs);
    // No proxy of our own: libcurl takes the system's proxy settings.
    if (!THttpUtil::instanceIsNull())
        hc->CaBundle = THttpUtil::instance()->caBundle;
    return hc;
}

std::unique_ptr<THttpClient> NewIdHttpClient(int readTimeoutMs, bool)
{
    // The same verified transport; only its time-out counts as a read time-out.
    return NewNetHttpClient(readTimeoutMs);
}

// ------------------------------------------------------------------ frame

TSessionWorker::TSessionWorker(const QString &startline, const QString &errorprefix)
    : m_startline(startline), m_errorprefix(errorprefix)
{
}

TSessionWorker::~TSessionWorker()
{
    // A last resort: members of a derived class are already destroyed here, so a class whose loop
    // uses its own members has to call StopAndWait in its own destructor, as TUploader does.
    StopAndWait();
}

void TSessionWorker::threadStarted()
{
    addLog(m_startline, false);
}

void TSessionWorker::loopFailed(const QString &message)
{
    addLog(m_errorprefix + message, true);
}

void TSessionWorker::addLog(const QString &str, bool error)
{
    if (Log)
        Log(redactSecrets(str), error);
}

void TSessionWorker::terminateRequested()
{
    // Holding the mutex keeps every listed client alive during Abort, since ~Transfer needs the
    // same mutex before it can free one.
    std::lock_guard lock(m_transferMutex);
    for (THttpClient *hc : m_transfers)
        hc->Abort();
}

bool TSessionWorker::withSession(const std::function<void(TSession &)> &fn)
{
    if (!owner)
        return false;
    bool ran = false;
    // The check and fn run in one main-thread call, so no other main-thread work can replace the
    // session between them. The worker needs the result before it goes on, which is why a queue
    // lock held here could deadlock with a main thread waiting for it.
    runOnMain([&] {
        if (TSession::InstanceIsNull() || TSession::instance() != owner)
            return;
        ran = true;
        fn(*TSession::instance());
    });
    return ran;
}

TSessionWorker::SessionEvents TSessionWorker::sessionEvents()
{
    SessionEvents events;
    // One trip to the main thread copies all four. A copy stays callable after the session is
    // gone, but may be empty, so test it before the call.
    withSession([&](TSession &s) {
        events.OnUploaded = s.OnUploaded;
        events.Onresized = s.Onresized;
        events.OnUploadspeed = s.OnUploadspeed;
        events.OnCompressionRatio = s.OnCompressionRatio;
    });
    return events;
}

bool TSessionWorker::waitMs(int ms)
{
    // Rounds up to whole steps: 1000 ms gives 10, 50 ms gives 1 and 0 gives none.
    return IdleWait((ms + 99) / 100);
}

bool TSessionWorker::serverOnline()
{
    return THttpUtil::instanceIsNull() || THttpUtil::instance()->Online;
}

TSessionWorker::Transfer::Transfer(TSessionWorker &worker, std::unique_ptr<THttpClient> client)
    : m_worker(worker), m_client(std::move(client))
{
    std::lock_guard lock(m_worker.m_transferMutex);
    m_worker.m_transfers.push_back(m_client.get());
    // A Terminate that came before the client was listed found nothing to abort, so the flag is
    // tested here under the same mutex; a later one finds the client in the list.
    if (m_worker.Terminated())
        m_client->Abort();
}

TSessionWorker::Transfer::~Transfer()
{
    // Unlisted before m_client is freed, which happens after this body; otherwise
    // terminateRequested could call a dead client.
    std::lock_guard lock(m_worker.m_transferMutex);
    std::erase(m_worker.m_transfers, m_client.get());
}

// ------------------------------------------------------------------ shared helpers

int pendingPercent(int total, int done)
{
    if (total <= 0)
        return 0;
    // (total - done) * 100 / total with halves to the even neighbour.
    const qint64 num = qint64(total - done) * 100;
    // Widened to 64 bits above, as the product would overflow an int beyond 21,474,836 items. For
    // total 8 and done 3, 500 / 8 gives q 62 and r 4: an exact half, and 62 is even, so it stays.
    // With done 1, 700 / 8 gives 87 and r 4, which becomes 88.
    qint64 q = num / total;
    const qint64 r = num % total;
    if (2 * r > total || (2 * r == total && (q % 2) != 0))
        ++q;
    return int(q);
}

// ------------------------------------------------------------------ factory

void setSessionWorkerFactory(SessionWorkerFactory factory)
{
    std::lock_guard lock(factoryMutex());
    factoryHook() = std::move(factory);
}

SessionWorkerFactory sessionWorkerFactory()
{
    std::lock_guard lock(factoryMutex());
    return factoryHook();
}

std::unique_ptr<TSessionWorker> createSessionWorker(SessionWorkerKind kind)
{
    // Works on a copy, so the mutex is free again when the factory runs and the factory may itself
    // call setSessionWorkerFactory.
    const SessionWorkerFactory factory = sessionWorkerFactory();
    if (factory)
        return factory(kind);
    switch (kind) {
    case SessionWorkerKind::downloader:
        return std::make_unique<TDownloader>();
    case SessionWorkerKind::resizer:
        return std::make_unique<TResizer>();
    case SessionWorkerKind::uploader:
        return std::make_unique<TUploader>();
    case SessionWorkerKind::spellchecker:
        return std::make_unique<TSpellChecker>();
    case SessionWorkerKind::imageloader:
        return std::make_unique<TImageLoader>();
    }
    // Only a value outside the enumeration gets here.
    return nullptr;
}
