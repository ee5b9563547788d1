// Actions of the laboratory's web service that need logic of their own.
// Every other action is answered with the data folder's file named after it.
//
// To add one: write a handler that reads what it needs from the request and
// the data folder (ActionRequest::param, ::fixture, ::fixtureReply) and add a
// line to the table. A keyed request's reply is ciphered and gzipped by the
// server; set Reply::neverCipher for replies that always go plain.
#include "labserver.h"

namespace lab {

namespace {

// Connection test: the literal text "Ping".
Reply ping(const ActionRequest &)
{
    Reply r;
    r.contentType = "text/plain";
    r.body = "Ping";
    r.neverCipher = true;
    return r;
}

// A temporary project is registered by answering its identifier.
Reply newTmpProject(const ActionRequest &req)
{
    Reply r;
    r.contentType = "text/plain";
    r.body = req.param("PROJECTID");
    return r;
}

} // namespace

const std::map<std::string, ActionHandler> &actionTable()
{
    static const std::map<std::string, ActionHandler> table = [] {
        std::map<std::string, ActionHandler> t = {
            {"Ping", ping},
            {"NewTmpProject", newTmpProject},
        };
        // The project store's actions (projectstore.cpp).
        for (const auto &entry : projectStoreActions())
            t.insert(entry);
        for (const auto &entry : sessionActions())
            t.insert(entry);
        return t;
    }();
    return table;
}

} // namespace lab
