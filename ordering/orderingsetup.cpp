/*
 * Connects picture downloads and the order window's requests to the windows that handle them. The
 * stored callbacks look each window up by name on every call instead of capturing it, so a window
 * that is absent at that moment is simply passed over.
 */
#include "orderingsetup.h"

#include "uwndencargar.h"
#include "uwndopenproj.h"
#include "uwndmaquetador.h"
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
        // The order window gets the same result whether or not the browser was found.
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
    // The order window ends the designer's editing session, and closes its
    // project as the program exits, through the designer itself.
    OrderDesignerHooks hooks;
    hooks.FiSessionAndNotify = [](std::function<void()> then) {
        auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
        // With no designer there is no session to end, so the continuation runs at once; otherwise
        // the caller would never be resumed.
        if (!d) {
            then();
            return;
        }
        d->FiSessionAndNotify([then](TObject *) { then(); });
    };
    hooks.Tanca = [](TNotifyEvent OnCanTerminate) {
        auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
        if (!d) {
            // The callback may be empty, so it is tested before the call.
            if (OnCanTerminate)
                OnCanTerminate(nullptr);
            return;
        }
        // Stored before Tanca is called, so it is already in place when closing begins.
        d->FOnCanTerminate = std::move(OnCanTerminate);
        d->Tanca();
    };
    setOrderDesignerHooks(std::move(hooks));
}
