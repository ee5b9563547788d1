/*
 * Holds one process-wide hook under a mutex; foundationLog calls a copy after unlocking, so a hook
 * may itself replace the hook without deadlock.
 */
#include "foundationlog.h"

#include <mutex>

namespace {
std::mutex g_hookLock;
FoundationLogHook g_hook;
} // namespace

void setFoundationLogHook(FoundationLogHook hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hook = std::move(hook);
}

void foundationLog(const QString &str, bool error)
{
    FoundationLogHook hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        hook(str, error);
}
