/*
 * Keeps one process-wide log hook behind a mutex and passes entries to it.
 */
#include "cataloguelog.h"

#include <mutex>

namespace {
std::mutex g_hookLock;
CatalogueLogHook g_hook;
} // namespace

void setCatalogueLogHook(CatalogueLogHook hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hook = std::move(hook);
}

CatalogueLogHook catalogueLogHook()
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    return g_hook;
}

void catalogueLog(const QString &str, bool error)
{
    // Calls a copy taken under the lock, so the hook runs unlocked and may itself log or set
    // another hook.
    const CatalogueLogHook hook = catalogueLogHook();
    if (hook)
        hook(str, error);
}
