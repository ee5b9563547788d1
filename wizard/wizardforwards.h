#pragma once

#include "uwebresource.h"

#include <functional>

// What the wizard's download handlers hand on to windows that land later.
// Each hook is unset until its window sets it; an unset hook does nothing.

// The cover templates' collection thumbnails, which the theme step's
// template fetch hands to the automatic-book cover step.
void setCoverColecThumbHook(TWebresourceEndevent hook);
TWebresourceEndevent coverColecThumbHook();

// A product picture that arrived, passed on to the product change
// confirmation once the product step has kept it.
void setConfirmProductImageHook(TWebresourceEndevent hook);
TWebresourceEndevent confirmProductImageHook();

// A finish picture that the finishes step has kept, passed on to the order
// window and the project browser.
enum class FinishDownload { ico, image, subIco, subImage };
using FinishDownloadForward = std::function<void(FinishDownload kind, TObject *sender, bool cancel)>;
void setFinishDownloadForwardHook(FinishDownloadForward hook);
FinishDownloadForward finishDownloadForwardHook();
