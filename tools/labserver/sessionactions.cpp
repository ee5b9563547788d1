// The session actions of the laboratory's web service: the session end with
// its scrambled log, which is kept per session and served back to the
// administrator's log query, and the words sent for translation, which are
// kept in arrival order. Both stores live as long as the process; /_lab/reset
// empties them. The session start is a data folder file ("InitSession.xml").
#include "labscramble.h"
#include "labserver.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace lab {

namespace {

struct SessionStore
{
    std::mutex mutex;
    std::map<std::string, std::string> logs; // by SESSIONID, as unscrambled
    std::vector<std::string> words;          // percent-decoded, arrival order
};

SessionStore &sessionStore()
{
    static SessionStore s;
    return s;
}

Reply sessionText(std::string body, int status = 200)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = std::move(body);
    return r;
}

int wordHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The client sends the word percent-encoded; a malformed escape is refused.
bool decodeWord(const std::string &in, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size() || wordHexDigit(in[i + 1]) < 0 || wordHexDigit(in[i + 2]) < 0)
            return false;
        out += char(wordHexDigit(in[i + 1]) * 16 + wordHexDigit(in[i + 2]));
        i += 2;
    }
    return true;
}

// The session end: a GET without log, or a PUT whose body is the log.
Reply deInitSession(const ActionRequest &req)
{
    const std::string &method = req.record().method;
    const std::string log = req.param("LOG");
    const std::string session = req.param("SESSIONID");
    if (session.empty())
        return sessionText("missing SESSIONID", 400);
    if (log == "FALSE" && method == "GET")
        return sessionText("OK");
    if (log != "TRUE" || method != "PUT")
        return sessionText("LOG=TRUE goes with a PUT, LOG=FALSE with a GET", 400);
    const std::string text = labscramble::unscrambleLog(req.record().body);
    std::lock_guard lock(sessionStore().mutex);
    sessionStore().logs[session] = text;
    return sessionText("OK");
}

Reply addWordToTranslate(const ActionRequest &req)
{
    if (req.record().method != "PUT")
        return sessionText("PUT expected", 400);
    std::string word;
    if (!decodeWord(req.record().body, word))
        return sessionText("bad percent-encoding", 400);
    std::lock_guard lock(sessionStore().mutex);
    sessionStore().words.push_back(word);
    return sessionText("OK");
}

// A kept log of that session; otherwise the data folder's file, as for
// every action without logic of its own.
Reply getSessionLog(const ActionRequest &req)
{
    {
        std::lock_guard lock(sessionStore().mutex);
        const auto it = sessionStore().logs.find(req.param("SESSIONID"));
        if (it != sessionStore().logs.end())
            return sessionText(it->second);
    }
    std::vector<std::string> names;
    if (DIR *dir = opendir(req.dataDir().c_str())) {
        while (dirent *e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n.rfind("GetSessionLog.", 0) == 0)
                names.push_back(n);
        }
        closedir(dir);
    }
    if (names.empty())
        throw NotFound("no action GetSessionLog");
    std::sort(names.begin(), names.end());
    return req.fixtureReply(names.front());
}

} // namespace

const std::map<std::string, ActionHandler> &sessionActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"DeInitSession", deInitSession},
        {"Addwordtotranslate", addWordToTranslate},
        {"GetSessionLog", getSessionLog},
    };
    return table;
}

void resetSessionStore()
{
    std::lock_guard lock(sessionStore().mutex);
    sessionStore().logs.clear();
    sessionStore().words.clear();
}

std::string keptSessionLog(const std::string &sessionid)
{
    std::lock_guard lock(sessionStore().mutex);
    const auto it = sessionStore().logs.find(sessionid);
    return it == sessionStore().logs.end() ? std::string() : it->second;
}

std::vector<std::string> keptWordsToTranslate()
{
    std::lock_guard lock(sessionStore().mutex);
    return sessionStore().words;
}

} // namespace lab
