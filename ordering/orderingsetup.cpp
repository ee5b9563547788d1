#include "orderingsetup.h"

#include "uwndencargar.h"
#include "windowregistry.h"
#include "wizardforwards.h"

void connectOrderingWindows()
{
    setFinishDownloadForwardHook([](FinishDownload kind, TObject *sender, bool cancel) {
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
