/*
 * Answers the program's own folder unless a hook is set; setter, getter and lookup share one
 * static slot, and an empty hook restores the default.
 */
#include "installfolder.h"

#include "usettings.h"

namespace {

std::function<QString()> &folderHook()
{
    static std::function<QString()> hook;
    return hook;
}

} // namespace

QString installFolder()
{
    return folderHook() ? folderHook()() : programFolder();
}

void setInstallFolderHook(std::function<QString()> hook)
{
    folderHook() = std::move(hook);
}

std::function<QString()> installFolderHook()
{
    return folderHook();
}
