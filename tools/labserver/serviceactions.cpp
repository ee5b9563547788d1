// The support side's chat log: read back with the shared session-log key
// and kept by session until the server is reset; the jump to the store's
// site.
#include "labscramble.h"
#include "labserver.h"

#include <mutex>

namespace lab {

namespace {

std::mutex g_keptLogsMutex;
std::map<std::string, std::string> g_keptLogs;

Reply sendSessionLog(const ActionRequest &req)
{
    const std::string plain = labscramble::unscrambleLog(req.record().body);
    {
        std::lock_guard lock(g_keptLogsMutex);
        g_keptLogs[req.param("SESSIONID")] = plain;
    }
    Reply r;
    r.contentType = "text/plain";
    r.body = "ok";
    r.neverCipher = true;
    return r;
}

// The jump to a page of the store's site (the top bar's price list): the
// laboratory would log the customer into the shop on the way; this one sends
// the browser on to the page, a web address only.
Reply launchUrl(const ActionRequest &req)
{
    const std::string url = req.param("URL");
    Reply r;
    r.contentType = "text/plain";
    r.neverCipher = true;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        r.status = 400;
        r.body = "URL is no web address";
        return r;
    }
    r.status = 302;
    r.location = url;
    return r;
}

} // namespace

const std::map<std::string, ActionHandler> &serviceActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"SendSessionLog", sendSessionLog},
        {"LaunchURL", launchUrl},
    };
    return table;
}

std::string keptChatLog(const std::string &sessionid)
{
    std::lock_guard lock(g_keptLogsMutex);
    const auto it = g_keptLogs.find(sessionid);
    return it == g_keptLogs.end() ? std::string() : it->second;
}

void resetKeptSessionLogs()
{
    std::lock_guard lock(g_keptLogsMutex);
    g_keptLogs.clear();
}

} // namespace lab
