/*
 * Holds two process-wide callbacks behind one mutex. The getters return copies, so a hook runs
 * after the lock is released and may itself call these functions; an unset hook comes back empty.
 */
#include "transferhooks.h"

#include <mutex>

namespace {
std::mutex g_transferHooksMutex;
AddLocalResourceHook g_addLocalResource;
std::function<QString()> g_dirImas;
} // namespace

void setAddLocalResourceHook(AddLocalResourceHook hook)
{
    std::lock_guard lock(g_transferHooksMutex);
    g_addLocalResource = std::move(hook);
}

AddLocalResourceHook addLocalResourceHook()
{
    std::lock_guard lock(g_transferHooksMutex);
    return g_addLocalResource;
}

void setDirImasHook(std::function<QString()> hook)
{
    std::lock_guard lock(g_transferHooksMutex);
    g_dirImas = std::move(hook);
}

std::function<QString()> dirImasHook()
{
    std::lock_guard lock(g_transferHooksMutex);
    return g_dirImas;
}
