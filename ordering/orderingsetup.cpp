#include "orderingsetup.h"

#include "uwndencargar.h"
#include "uwndopenproj.h"
#include "windowregistry.h"
#include "wizardforwards.h"

void connectOrderingWindows()
{
    setFinishDownloadForwardHook([](FinishDownload kind, TObject *sender, bool cancel) {
        if (auto *browser = programWindowAs<TWNDOpenProj>(QStringLiteral("TWNDOpenProj"))) {
            switch (kind) {
            case FinishDownload::ico:
                browser->PostOnIcoGetted(sender, cancel);
                break;
            case FinishDownload::image:
                browser->PostOnImageGetted(sender, cancel);
                break;
            case FinishDownload::subIco:
                browser->PostOnSubIcoGetted(sender, cancel);
                break;
            case FinishDownload::subImage:
                browser->PostOnSubImageGetted(sender, cancel);
                break;
            }
        }
        auto *order = programWindowAs<TWNDEncargar>(QStringLiteral("TWNDEncargar"));
        if (!order)
            return;
        switch (kind) {
        case FinishDownload::ico:
            order->PostOnIcoGetted(sender, cancel);
            break;
        case FinishDownload::image:
            order->PostOnImageGetted(sender, cancel);
            break;
        case FinishDownload::subIco:
            order->PostOnSubIcoGetted(sender, cancel);
            break;
        case FinishDownload::subImage:
            order->PostOnSubImageGetted(sender, cancel);
            break;
        }
    });
}
