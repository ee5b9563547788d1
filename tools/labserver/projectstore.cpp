// The project store of the laboratory's web service: documents saved with
// SaveDoc (their CRC checked against the body, the reply kept under the
// SAVEID so that CheckSavedDoc can answer a save whose reply was lost), the
// copy, rename, owner, delete and zip actions, and the uploaded pictures.
// The store lives as long as the process; /_lab/reset empties it. Where the
// data folder holds a file for an action, that file answers first, so tests
// can script odd replies.
#include "labserver.h"

#include <zlib.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace lab {

namespace {

struct StoredProject
{
    std::string document;
    std::string name;
    std::string owner;
};

// The six values a save was sent with, in their order, and its reply.
const char *const SaveKeys[] = {"STORE", "USERID", "PROJECTID", "GENERATEPDF", "CRC", "SAVEID"};

struct KeptSave
{
    std::vector<std::string> values;
    std::string reply;
};

std::vector<std::string> saveValues(const ActionRequest &req)
{
    std::vector<std::string> values;
    for (const char *key : SaveKeys)
        values.push_back(req.param(key));
    return values;
}

struct Store
{
    std::mutex mutex;
    std::map<std::string, StoredProject> projects; // by PROJECTID
    std::map<std::string, KeptSave> saves;         // by SAVEID
    std::map<std::string, std::string> zips;       // by PROJECTID
};

Store &store()
{
    static Store s;
    return s;
}

Reply text(std::string body, int status = 200)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = std::move(body);
    return r;
}

// The data folder's file for an action, when the test placed one.
bool scripted(const ActionRequest &req, const std::string &name, Reply &out)
{
    try {
        out = req.fixtureReply(name);
        return true;
    } catch (const NotFound &) {
        return false;
    }
}

// The data folder's file for the action when a test placed one, else what
// answer makes of the store, locked.
Reply scriptedOrStored(const ActionRequest &req, const std::string &name, const std::function<Reply(Store &)> &answer)
{
    Reply r;
    if (scripted(req, name, r))
        return r;
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return answer(s);
}

// Whether the store keeps the request's PROJECTID for its USERID.
bool keptForUser(const Store &s, const ActionRequest &req)
{
    const auto it = s.projects.find(req.param("PROJECTID"));
    return it != s.projects.end() && it->second.owner == req.param("USERID");
}

std::string crcText(const std::string &body)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    return std::to_string(static_cast<unsigned long>(crc));
}

Reply saveDoc(const ActionRequest &req)
{
    for (const char *key : SaveKeys)
        if (!req.hasParam(key))
            return text(std::string("missing ") + key, 400);
    const std::string &body = req.record().body;
    if (req.param("CRC") != crcText(body))
        return text("CRC does not match the document", 400);
    Reply reply;
    if (!scripted(req, "SaveDoc.xml", reply))
        reply.body = "<xml><info abort=\"0\" async=\"0\"/></xml>";
    Store &s = store();
    std::lock_guard lock(s.mutex);
    StoredProject &p = s.projects[req.param("PROJECTID")];
    p.document = body;
    p.owner = req.param("USERID");
    s.saves[req.param("SAVEID")] = {saveValues(req), reply.body};
    return reply;
}

// The reply of the save sent with exactly these six values: a check that
// differs in any of them asks after another save.
Reply checkSavedDoc(const ActionRequest &req)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.saves.find(req.param("SAVEID"));
    if (it == s.saves.end() || it->second.values != saveValues(req))
        throw NotFound("no save " + req.param("SAVEID") + " with these values");
    Reply r;
    r.body = it->second.reply;
    return r;
}

// A stored document first, else the data folder's "doc_" + PROJECTID + ".xml".
Reply loadDoc(const ActionRequest &req)
{
    {
        Store &s = store();
        std::lock_guard lock(s.mutex);
        auto it = s.projects.find(req.param("PROJECTID"));
        if (it != s.projects.end()) {
            Reply r;
            r.body = it->second.document;
            return r;
        }
    }
    return req.sharedFixtureReply("doc_" + req.param("PROJECTID") + ".xml");
}

// The data folder's "pack_" + PROJECTID + ".zip".
Reply loadDocPack(const ActionRequest &req)
{
    return req.sharedFixtureReply("pack_" + req.param("PROJECTID") + ".zip");
}

Reply existsDoc(const ActionRequest &req)
{
    return scriptedOrStored(req, "ExistsDoc.txt",
                            [&](Store &s) { return text(s.projects.count(req.param("PROJECTID")) ? "Y" : "N"); });
}

Reply cloneDoc(const ActionRequest &req)
{
    return scriptedOrStored(req, "CloneDoc.txt", [&](Store &s) {
        auto it = s.projects.find(req.param("PROJECTID"));
        if (it == s.projects.end() || req.param("NEWPROJECTID").empty())
            return text("notfound");
        s.projects[req.param("NEWPROJECTID")] = it->second;
        return text("ok");
    });
}

Reply renameDoc(const ActionRequest &req)
{
    return scriptedOrStored(req, "RenameDoc.txt", [&](Store &s) {
        auto it = s.projects.find(req.param("PROJECTID"));
        if (it == s.projects.end())
            return text("notfound");
        it->second.name = req.param("NEWPROJECTNAME");
        return text("ok");
    });
}

Reply changeDocOwner(const ActionRequest &req)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    if (!keptForUser(s, req))
        return text("False");
    s.projects[req.param("PROJECTID")].owner = req.param("NEWUSERID");
    return text("True");
}

Reply delDoc(const ActionRequest &req)
{
    return scriptedOrStored(req, "DelDoc.txt",
                            [&](Store &s) { return text(s.projects.erase(req.param("PROJECTID")) ? "ok" : "notfound"); });
}

// A zip sent with UnZipDoc, else the data folder's "zip_" + PROJECTID + ".zip".
Reply zipDoc(const ActionRequest &req)
{
    {
        Store &s = store();
        std::lock_guard lock(s.mutex);
        auto it = s.zips.find(req.param("PROJECTID"));
        if (it != s.zips.end()) {
            Reply r;
            r.contentType = "application/zip";
            r.body = it->second;
            return r;
        }
    }
    return req.sharedFixtureReply("zip_" + req.param("PROJECTID") + ".zip");
}

Reply unZipDoc(const ActionRequest &req)
{
    if (req.record().body.size() < 4 || req.record().body.compare(0, 2, "PK") != 0)
        return text("not a zip", 400);
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.zips[req.param("PROJECTID")] = req.record().body;
    return text("OK");
}

std::string attributeText(const std::string &v)
{
    std::string out;
    for (char c : v) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The data folder's "GetUserProjects.xml" when a test placed one, else the
// projects the store keeps for that user.
Reply getUserProjects(const ActionRequest &req)
{
    return scriptedOrStored(req, "GetUserProjects.xml", [&](Store &s) {
        Reply r;
        r.body = "<projects>";
        for (const auto &[id, p] : s.projects)
            if (p.owner == req.param("USERID"))
                r.body += "<item id=\"" + attributeText(id) + "\" userid=\"" + attributeText(p.owner) + "\"/>";
        r.body += "</projects>";
        return r;
    });
}

// The data folder's "IsUserDocOwner.txt" when a test placed one, else "0"
// exactly when the store keeps the project for another user: a project the
// laboratory never stored (a new one, one imported from an archive) belongs
// to nobody else, so it is "-1".
Reply isUserDocOwner(const ActionRequest &req)
{
    return scriptedOrStored(req, "IsUserDocOwner.txt", [&](Store &s) {
        const auto it = s.projects.find(req.param("PROJECTID"));
        return text(it == s.projects.end() || it->second.owner == req.param("USERID") ? "-1" : "0");
    });
}

// Whether the user's project can be ordered: "True" when SaveDoc kept it for
// that user. A CheckDoc.txt in the data folder answers first.
Reply checkDoc(const ActionRequest &req)
{
    return scriptedOrStored(req, "CheckDoc.txt", [&](Store &s) { return text(keptForUser(s, req) ? "True" : "False"); });
}

} // namespace

void resetProjectStore()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.projects.clear();
    s.saves.clear();
    s.zips.clear();
}

const std::map<std::string, ActionHandler> &projectStoreActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"SaveDoc", saveDoc},
        {"CheckSavedDoc", checkSavedDoc},
        {"LoadDoc", loadDoc},
        {"GetUserProjects", getUserProjects},
        {"IsUserDocOwner", isUserDocOwner},
        {"LoadDocPack", loadDocPack},
        {"ExistsDoc", existsDoc},
        {"CloneDoc", cloneDoc},
        {"RenameDoc", renameDoc},
        {"ChangeDocOwner", changeDocOwner},
        {"DelDoc", delDoc},
        {"ZipDoc", zipDoc},
        {"UnZipDoc", unZipDoc},
        {"CheckDoc", checkDoc},
    };
    return table;
}

} // namespace lab
