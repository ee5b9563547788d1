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

TCatalogueLogHook catalogueLogHook()
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    return g_hook;
}

void CatalogueLog(const QString &str, bool error)
{
    const TCatalogueLogHook hook = catalogueLogHook();
    if (hook)
        hook(str, error);
}
