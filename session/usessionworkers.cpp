#include "usessionworkers.h"

#include "exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>

namespace {

constexpr int kWaitStepMs = 100;

std::mutex &factoryMutex()
{
    static std::mutex m;
    return m;
}

TSessionWorkerFactory &factoryHook()
{
    static TSessionWorkerFactory f;
    return f;
}

} // namespace

TSessionWorker::TSessionWorker(const QString &startline, const QString &errorprefix)
    : m_startline(startline), m_errorprefix(errorprefix), m_mainContext(std::make_unique<QObject>())
{
}

TSessionWorker::~TSessionWorker()
{
    StopAndWait();
}

void TSessionWorker::StopAndWait()
{
    Terminate();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TSessionWorker::Resume()
{
    std::lock_guard lock(m_mutex);
    m_suspended = false;
    if (!m_started) {
        m_started = true;
        m_thread = std::thread([this] { ThreadMain(); });
    }
    m_wake.notify_all();
}

void TSessionWorker::Suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspended = true;
}

bool TSessionWorker::Suspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void TSessionWorker::Terminate()
{
    std::lock_guard lock(m_mutex);
    m_terminated = true;
    m_wake.notify_all();
}

bool TSessionWorker::Terminated() const
{
    return m_terminated;
}

bool TSessionWorker::Started() const
{
    return m_started;
}

bool TSessionWorker::Finished() const
{
    return m_finished;
}

void TSessionWorker::runOnMain(const std::function<void()> &fn)
{
    if (QThread::currentThread() == m_mainContext->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_mainContext.get(), fn, Qt::BlockingQueuedConnection);
}

bool TSessionWorker::IdleWait(int steps)
{
    std::unique_lock lock(m_mutex);
    for (int i = 0; i < steps || m_suspended; ++i) {
        if (m_terminated)
            return false;
        m_wake.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
    }
    return !m_terminated;
}

void TSessionWorker::Execute()
{
    while (IdleWait(1)) {
    }
}

void TSessionWorker::ThreadMain()
{
    try {
        if (Log)
            Log(m_startline, false);
        Execute();
    } catch (const std::exception &e) {
        if (Log)
            Log(m_errorprefix + exceptionMessage(e), true);
    } catch (...) {
        if (Log)
            Log(m_errorprefix, true);
    }
    m_finished = true;
    // Handed to the main thread; dropped when the worker is freed first.
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this] {
            // No error leaves the event: it goes to the log.
            try {
                if (OnTerminate)
                    OnTerminate(this);
            } catch (const std::exception &e) {
                if (Log)
                    Log(exceptionMessage(e), true);
            }
        },
        Qt::QueuedConnection);
}

TDownloader::TDownloader()
    : TSessionWorker(QStringLiteral("downloader started"), QStringLiteral("TDownLoader:global loop exception:"))
{
}

TImageLoader::TImageLoader()
    : TSessionWorker(QStringLiteral("imageloader started"), QStringLiteral("TImageLoader:global loop exception:"))
{
}

TResizer::TResizer()
    : TSessionWorker(QStringLiteral("resizer started"), QStringLiteral("resizer:global loop exception:"))
{
}

TUploader::TUploader()
    : TSessionWorker(QStringLiteral("uploader started"), QStringLiteral("uploader:global loop exception:"))
{
}

TSpellChecker::TSpellChecker()
    : TSessionWorker(QStringLiteral("spellchecker started"), QStringLiteral("spellchecker:global loop exception:"))
{
}

void SetSessionWorkerFactory(TSessionWorkerFactory factory)
{
    std::lock_guard lock(factoryMutex());
    factoryHook() = std::move(factory);
}

TSessionWorkerFactory sessionWorkerFactory()
{
    std::lock_guard lock(factoryMutex());
    return factoryHook();
}

std::unique_ptr<TSessionWorker> CreateSessionWorker(TSessionWorkerKind kind)
{
    const TSessionWorkerFactory factory = sessionWorkerFactory();
    if (factory)
        return factory(kind);
    switch (kind) {
    case TSessionWorkerKind::downloader:
        return std::make_unique<TDownloader>();
    case TSessionWorkerKind::resizer:
        return std::make_unique<TResizer>();
    case TSessionWorkerKind::uploader:
        return std::make_unique<TUploader>();
    case TSessionWorkerKind::spellchecker:
        return std::make_unique<TSpellChecker>();
    case TSessionWorkerKind::imageloader:
        return std::make_unique<TImageLoader>();
    }
    return nullptr;
}
