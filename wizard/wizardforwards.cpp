/*
 * Keeps three replaceable callbacks, each in a function-local static built on first use, so
 * setters and getters can run in any order during start-up. Getters return copies: a hook set
 * later does not reach a caller that already fetched the old one.
 */
#include "wizardforwards.h"

namespace {

TWebresourceEndevent &coverHook()
{
    static TWebresourceEndevent h;
    return h;
}

TWebresourceEndevent &confirmHook()
{
    static TWebresourceEndevent h;
    return h;
}

FinishDownloadForward &finishHook()
{
    static FinishDownloadForward h;
    return h;
}

} // namespace

void setCoverColecThumbHook(TWebresourceEndevent hook)
{
    coverHook() = std::move(hook);
}

TWebresourceEndevent coverColecThumbHook()
{
    return coverHook();
}

void setConfirmProductImageHook(TWebresourceEndevent hook)
{
    confirmHook() = std::move(hook);
}

TWebresourceEndevent confirmProductImageHook()
{
    return confirmHook();
}

void setFinishDownloadForwardHook(FinishDownloadForward hook)
{
    finishHook() = std::move(hook);
}

FinishDownloadForward finishDownloadForwardHook()
{
    return finishHook();
}
