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

// The address as a Location header carries it: control characters, DEL
// and bytes of UTF-8 sequences percent-encoded, everything else as given
// (an address already encoded stays as it is).
std::string locationText(const std::string &url)
{
    return percentEncode(url, [](unsigned char c) { return c < 0x20 || c >= 0x7F; });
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
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
        r.status = 400;
        r.body = "URL is no web address";
        return r;
    }
    // A line break would end the header and start another of the sender's
    // choosing: such an address is refused, not mended.
    if (url.find_first_of("\r\n") != std::string::npos) {
        r.status = 400;
        r.body = "URL holds a line break";
        return r;
    }
    r.status = 302;
    r.location = locationText(url);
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
