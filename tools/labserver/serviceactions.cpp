// The support side's chat log: read back with the shared session-log key
// and kept by session until the server is reset.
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

} // namespace

const std::map<std::string, ActionHandler> &serviceActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"SendSessionLog", sendSessionLog},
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
