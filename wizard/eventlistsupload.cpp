/*
 * Sends the session's event lists to the server and turns the answer into one of three results. A
 * session without a calendar sends an empty xml element.
 */
#include "eventlistsupload.h"

#include "busyscope.h"
#include "exceptions.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ucalendarconfig.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwndscreencontroller.h"

EventListsUpload uploadEventLists(Twndscreencontroller *main)
{
    TSession *s = TSession::instance();
    const QString xml = s->Calendar ? s->Calendar->getxmlmycals() : QStringLiteral("<xml></xml>");
    bool stored = false;
    {
        BusyScope busy(main);
        try
        {
            ServerCallScope call;
            stored = THttpUtil::instance()->SetCalendars(s->storeid, s->userid, xml);
        }
        catch (const std::exception &e)
        {
            // Stopped by hand because the scope is still open here, and the window must not go
            // offline while marked busy.
            busy.stop();
            shellLog(QStringLiteral("SetCalendars:") + exceptionMessage(e), true);
            if (main)
                main->SetOffline(nullptr);
            return EventListsUpload::failed;
        }
    }
    if (stored)
        return EventListsUpload::stored;
    // Reached after the busy scope has closed, so the message does not appear under the busy
    // state.
    if (main)
        main->showmessage(s->Translate(QStringLiteral("Error al actualizar la lista de eventos")));
    return EventListsUpload::refused;
}
