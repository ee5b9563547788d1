#include "cataloguelog.h"

#include <mutex>

namespace {
std::mutex g_hookLock;
TCatalogueLogHook g_hook;
} // namespace

void SetCatalogueLogHook(TCatalogueLogHook hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hook = std::move(hook);
}

void CatalogueLog(const QString &str, bool error)
{
    TCatalogueLogHook hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        hook(str, error);
}
