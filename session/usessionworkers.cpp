#include "usessionworkers.h"

#include <mutex>

namespace {

std::mutex &factoryMutex()
{
    static std::mutex m;
    return m;
}

SessionWorkerFactory &factoryHook()
{
    static SessionWorkerFactory f;
    return f;
}

} // namespace

TSessionWorker::TSessionWorker(const QString &startline, const QString &errorprefix)
    : m_startline(startline), m_errorprefix(errorprefix)
{
}

TSessionWorker::~TSessionWorker()
{
    StopAndWait();
}

void TSessionWorker::threadStarted()
{
    if (Log)
        Log(m_startline, false);
}

void TSessionWorker::loopFailed(const QString &message)
{
    if (Log)
        Log(m_errorprefix + message, true);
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
    return nullptr;
}
