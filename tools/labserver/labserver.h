#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The laboratory's web service as a small local server for the tests and the
// demo: loopback only, actions answered from a data folder, keyed requests
// checked and answered ciphered and gzipped, every request recorded, and
// faults (delay, status, dropped connection, redirect) injected on demand.
namespace lab {

struct RecordedRequest
{
    std::string method;
    std::string target; // raw path and query as received
    std::string action; // last path segment
    std::string query;  // raw text after "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool keyed = false;    // carried KEY
    bool keyValid = false; // KEY matched the address
};

// Changes how the next matching requests are answered.
struct Rule
{
    std::string action = "*"; // action name (exact letter case) or "*"
    int times = 1;            // how many requests it applies to; 0 = all
    int delayMs = 0;          // wait first; then the other fields, or the normal answer
    int status = 0;           // answer this status with an empty body
    bool drop = false;        // close the connection without answering
    std::string redirect;     // answer 302 with this Location
    bool gzip = true;         // false: a ciphered answer goes without compression
    int delayAfterMs = 0;     // run the action, then wait before answering (its reply is lost)
    std::string header;       // "Name: value": an extra header of the answer
};

// An action's answer before ciphering and compression.
struct Reply
{
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
    bool neverCipher = false; // answered plain even to a keyed request
    // When set, the reply sends the browser there (302) instead of a body.
    std::string location;
    // When set, the body instead of `body`: kept by a store and sent from
    // there, so a large archive is not copied for every download.
    std::shared_ptr<const std::string> sharedBody;

    const std::string &content() const { return sharedBody ? *sharedBody : body; }
};

class ActionRequest
{
public:
    ActionRequest(const RecordedRequest &rec, std::string dataDir);

    const RecordedRequest &record() const { return m_rec; }
    // Percent-decoded query value; empty when absent. Names compare exactly.
    std::string param(const std::string &name) const;
    bool hasParam(const std::string &name) const;
    const std::string &dataDir() const { return m_dataDir; }
    // A file of the data folder by bare name; throws NotFound when missing.
    std::string fixture(const std::string &name) const;
    // Reply of a fixture file, its content type taken from the extension.
    Reply fixtureReply(const std::string &name) const;
    // The same with the file's bytes in sharedBody, for a reply sent as it is.
    Reply sharedFixtureReply(const std::string &name) const;

private:
    const RecordedRequest &m_rec;
    std::string m_dataDir;
    std::multimap<std::string, std::string> m_params;
};

struct NotFound : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

using ActionHandler = std::function<Reply(const ActionRequest &)>;

// What the service accepts for one action (protocol.cpp): the methods it
// answers and the query keys it needs ("A|B": one of them).
struct ActionProtocol
{
    std::vector<std::string> methods;
    std::vector<std::string> keys;
};
const std::map<std::string, ActionProtocol> &actionProtocols();
using ActionQueryKeys = std::function<bool(const std::string &key)>;
// Why the service refuses a request for that action with that method and
// those query keys, and the status it answers; empty when it takes it.
std::string protocolRefusal(const std::string &action, const std::string &method, const ActionQueryKeys &hasKey,
                            int &status);

// The table of actions with logic of their own (actions.cpp). An action not
// in it is answered from the data folder file named after it ("GetThemes.xml").
const std::map<std::string, ActionHandler> &actionTable();
// The project store's actions, and emptying the store (projectstore.cpp).
const std::map<std::string, ActionHandler> &projectStoreActions();
void resetProjectStore();
// The shop login (shopactions.cpp).
const std::map<std::string, ActionHandler> &shopActions();
// Decoration items and icons as typed pictures (resourceactions.cpp).
const std::map<std::string, ActionHandler> &resourceActions();
// The chat log the client sends, unscrambled and kept by session
// (serviceactions.cpp); empty when none was sent.
const std::map<std::string, ActionHandler> &serviceActions();
std::string keptChatLog(const std::string &sessionid);
void resetKeptSessionLogs();
// Orders, thumbnail archives, chat lines and customer calendars, and
// emptying their store (ordersactions.cpp).
const std::map<std::string, ActionHandler> &ordersActions();
void resetOrdersStore();
// The session actions, emptying their store and what they kept (sessionactions.cpp).
const std::map<std::string, ActionHandler> &sessionActions();
void resetSessionStore();
std::string keptSessionLog(const std::string &sessionid);
std::vector<std::string> keptWordsToTranslate();
// The upload and spell-check actions, and emptying their store (uploadactions.cpp).
const std::map<std::string, ActionHandler> &uploadActions();
void resetUploadStore();
std::string contentTypeForFile(const std::string &name);
// The text with each byte that encoded picks written as "%XX" (UTF-8 taken
// byte by byte), every other byte as it is.
std::string percentEncode(const std::string &s, const std::function<bool(unsigned char)> &encoded);
// Whether text starts with prefix, letter case aside.
bool startsWithNoCase(const std::string &text, const std::string &prefix);

// The path under which the service answers: "<base>/<action>".
inline const char DefaultBasePath[] = "/lab/book_isapi.dll";

struct Options
{
    int port = 0; // 0: any free port
    std::string dataDir;
    std::string basePath = DefaultBasePath;
    // A stand-in for another web host rather than the laboratory: any path,
    // any method, answered by the file named after its last segment.
    bool webHost = false;
    std::string certFile; // with keyFile: serve https
    std::string keyFile;
    std::vector<Rule> rules;
    // Prints one line per request answered (requestLogLine) on the standard output.
    bool logRequests = false;
};

// The line printed for one answered request: method, action, its query with
// the values of keys, passwords and tokens masked, status and bytes sent.
std::string requestLogLine(const std::string &method, const std::string &target, int status, size_t bytes);

class LabServer
{
public:
    explicit LabServer(Options options);
    ~LabServer();

    // Binds 127.0.0.1; returns the port, or -1.
    int bind();
    // Serves until stop().
    void run();
    void stop();
    bool secure() const;

    void addRule(const Rule &rule);
    void reset();
    std::vector<RecordedRequest> requests() const;

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    void control(const httplib::Request &req, httplib::Response &res);
    bool takeRule(const std::string &action, Rule &out);
    std::shared_ptr<const std::string> cipheredBody(const std::string &key, const Reply &reply, bool gzip);

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::vector<RecordedRequest> m_requests;

    struct CipheredReply
    {
        std::string key;
        bool gzip = false;
        std::shared_ptr<const std::string> plain;
        std::shared_ptr<const std::string> body;
    };
    std::mutex m_logMutex;
    std::mutex m_cipherMutex;
    CipheredReply m_lastCipher;
};

// Parsing of the control endpoint's and the configuration file's JSON.
std::vector<Rule> rulesFromJson(const std::string &json);
std::string requestsToJson(const std::vector<RecordedRequest> &requests);

} // namespace lab
