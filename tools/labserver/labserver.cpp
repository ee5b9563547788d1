/*
 * Answers HTTP or HTTPS requests on the loopback address with stored files and handler results,
 * and injects delays and failures on demand. Paths under /_lab/ steer the server; the others are
 * recorded, matched against the queued rules, checked for key and protocol, and answered by a
 * table action or a data file. Keyed answers with status 200 are ciphered unless the reply opts
 * out. bind comes before run, and stop ends it from another thread. Worker threads share the rules
 * and records under m_mutex, the log and the last ciphered reply under mutexes of their own.
 */
#include "labserver.h"

#include "labcipher.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace lab {

namespace {

bool equalsNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes.
std::string percentDecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An incomplete or malformed escape stays as text: "%4" and "%zz" come out unchanged,
        // "%41" becomes "A". A plus sign is not turned into a space.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw NotFound("no file " + path);
    // One read of the known size: packs of tens of megabytes are served too.
    std::string out(size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(out.data(), std::streamsize(out.size()));
    return out;
}

// Files from this size on are kept once read (sharedFile).
constexpr size_t KeptFileMinBytes = 64 * 1024;

// A data folder file, shared with the replies that send it. A large file is
// kept as last read: fetched again and again, it is compared with the kept
// copy in small reads instead of being read into a new buffer each time.
std::shared_ptr<const std::string> sharedFile(const std::string &path)
{
    // The lock covers the map alone, not the reading, so a large file does not hold up other
    // requests; two threads may read the same file at once and the later one's copy stays. Replies
    // still sending an older copy keep it alive through their pointer.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::string>> kept;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw NotFound("no file " + path);
    const size_t size = size_t(in.tellg());
    if (size < KeptFileMinBytes)
        return std::make_shared<const std::string>(readFile(path));
    std::shared_ptr<const std::string> previous;
    {
        std::lock_guard lock(mutex);
        if (auto it = kept.find(path); it != kept.end())
            previous = it->second;
    }
    // A different size settles it without reading. With equal sizes the file is compared up to 64
    // KiB at a time, and at reaches size only when every byte matched.
    if (previous && previous->size() == size) {
        in.seekg(0);
        std::vector<char> chunk(64 * 1024);
        size_t at = 0;
        while (at < size) {
            const size_t n = std::min(chunk.size(), size - at);
            if (!in.read(chunk.data(), std::streamsize(n)) || std::memcmp(chunk.data(), previous->data() + at, n) != 0)
                break;
            at += n;
        }
        if (at == size)
            return previous;
    }
    auto fresh = std::make_shared<const std::string>(readFile(path));
    std::lock_guard lock(mutex);
    kept[path] = fresh;
    return fresh;
}

// The address the client keyed: the target without the KEY item it appended.
bool splitKey(const std::string &target, std::string &address, std::string &key)
{
    size_t pos = std::string::npos;
    // KEY= counts only right after "?" or "&", so an item such as MYKEY= is passed over; of
    // several the last one is taken.
    for (size_t at = target.find("KEY="); at != std::string::npos; at = target.find("KEY=", at + 1))
        if (at > 0 && (target[at - 1] == '&' || target[at - 1] == '?'))
            pos = at;
    if (pos == std::string::npos)
        return false;
    // At the end of the target the separator before KEY goes with it: "/s/Act?A=1&KEY=ab" gives
    // "/s/Act?A=1". In the middle the separator after it goes instead: "/s/Act?KEY=ab&A=1" gives
    // the same address.
    size_t end = target.find('&', pos);
    key = target.substr(pos + 4, end == std::string::npos ? std::string::npos : end - pos - 4);
    if (end == std::string::npos)
        address = target.substr(0, pos - 1);
    else
        address = target.substr(0, pos) + target.substr(end + 1);
    return true;
}

// The service's own address: "<base>/<action>", nothing above or below it.
bool isServiceAddress(const std::string &path, const std::string &base)
{
    // With base "/s", "/s/Act" passes while "/s/", "/sx/Act" and "/s/a/b" do not.
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/' &&
           path.find('/', base.size() + 1) == std::string::npos;
}

// Calls fn with each of this process's connected TCP sockets and its peer.
template<class Fn>
void forEachConnection(Fn fn)
{
    // Linux lists the process's open descriptors in this folder. fn returns false to end the walk.
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent *e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        struct stat st;
        // The entries "." and ".." become 0 through atoi and are skipped along with the standard
        // streams.
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // A listening socket has no peer, so getpeername fails and it is left out.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0 || peer.sin_family != AF_INET)
            continue;
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        if (!fn(fd, std::string(ip), ntohs(peer.sin_port)))
            break;
    }
    closedir(dir);
}

// Closes the client's connection without an answer: the socket whose peer
// is the request's remote end is shut down under the server's feet.
void dropConnection(const httplib::Request &req)
{
    // With TLS the descriptor is at hand; otherwise it is found by the remote address and port.
    // shutdown rather than close leaves the descriptor with the server library, which still owns
    // and closes it.
    if (req.ssl) {
        const int fd = SSL_get_fd(req.ssl);
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
        return;
    }
    forEachConnection([&](int fd, const std::string &ip, int port) {
        if (port != req.remote_port || req.remote_addr != ip)
            return true;
        shutdown(fd, SHUT_RDWR);
        return false;
    });
}

// A rule's extra header "Name: value" on the answer.
void setRuleHeader(const std::string &header, httplib::Response &res)
{
    const size_t colon = header.find(':');
    if (colon == std::string::npos)
        return;
    std::string value = header.substr(colon + 1);
    // Leading spaces go; a value of spaces alone ends up empty, since find_first_not_of then gives
    // npos and erase takes everything.
    value.erase(0, value.find_first_not_of(' '));
    res.set_header(header.substr(0, colon), value);
}

// Bodies from this size on are sent from one shared buffer instead of being
// copied into the response.
constexpr size_t SharedReplyMinBytes = 64 * 1024;

void sendShared(std::shared_ptr<const std::string> body, const std::string &contentType, httplib::Response &res)
{
    // Read before the body is moved into the lambda, which then keeps the buffer alive until the
    // response is done with it.
    const size_t size = body->size();
    res.set_content_provider(size, contentType,
                             [body = std::move(body)](size_t offset, size_t length, httplib::DataSink &sink) {
                                 const size_t n = std::min(length, body->size() - offset);
                                 return sink.write(body->data() + offset, n);
                             });
}

} // namespace

// encoded decides for each byte, so a multi-byte character is asked about and escaped byte by
// byte.
std::string percentEncode(const std::string &s, const std::function<bool(unsigned char)> &encoded)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (encoded(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool startsWithNoCase(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// ------------------------------------------------------------------ ActionRequest

ActionRequest::ActionRequest(const RecordedRequest &rec, std::string dataDir)
    : m_rec(rec), m_dataDir(std::move(dataDir))
{
    std::stringstream ss(rec.query);
    std::string item;
    while (std::getline(ss, item, '&')) {
        // Only values are decoded, names stay as sent. The split is at the first "=", so a value
        // may contain more of them. An item without "=" is kept with an empty value: hasParam sees
        // it, while param cannot tell it from a missing one.
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            m_params.emplace(item, "");
        else
            m_params.emplace(item.substr(0, eq), percentDecode(item.substr(eq + 1)));
    }
}

std::string ActionRequest::param(const std::string &name) const
{
    auto it = m_params.find(name);
    return it == m_params.end() ? std::string() : it->second;
}

bool ActionRequest::hasParam(const std::string &name) const
{
    return m_params.count(name) > 0;
}

std::string ActionRequest::fixture(const std::string &name) const
{
    return *sharedFixtureReply(name).sharedBody;
}

Reply ActionRequest::fixtureReply(const std::string &name) const
{
    Reply r = sharedFixtureReply(name);
    // The handler may change its own copy; the shared buffer has to stay as read, since sharedFile
    // compares against it and other replies may be sending it.
    r.body = *r.sharedBody;
    r.sharedBody.reset();
    return r;
}

Reply ActionRequest::sharedFixtureReply(const std::string &name) const
{
    // Bare names only: nothing outside the data folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..")
        throw NotFound("bad fixture name " + name);
    Reply r;
    r.sharedBody = sharedFile(m_dataDir + "/" + name);
    r.contentType = contentTypeForFile(name);
    return r;
}

std::string contentTypeForFile(const std::string &name)
{
    static const std::pair<const char *, const char *> types[] = {
        {".xml", "text/xml"},    {".txt", "text/plain"},      {".html", "text/html"},        {".png", "image/png"},
        {".jpg", "image/jpg"},   {".jpeg", "image/jpg"},      {".jng", "image/x-jng"},       {".mng", "video/x-mng"},
        {".webp", "image/webp"}, {".zip", "application/zip"}, {".json", "application/json"},
    };
    // The last dot counts. Names without one, and extensions not in the table, fall back to
    // application/octet-stream.
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (const auto &t : types)
        if (equalsNoCase(ext, t.first))
            return t.second;
    return "application/octet-stream";
}

// ------------------------------------------------------------------ JSON

std::vector<Rule> rulesFromJson(const std::string &json)
{
    // Takes a list of rules, an object with a "rules" list or a single rule object. Text that is
    // not JSON gives an empty document and so no rules.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    QJsonArray list;
    if (doc.isArray())
        list = doc.array();
    else if (doc.object().contains(QLatin1String("rules")))
        list = doc.object().value(QLatin1String("rules")).toArray();
    else if (doc.isObject())
        list.append(doc.object());
    std::vector<Rule> rules;
    for (const auto &v : list) {
        const QJsonObject o = v.toObject();
        Rule r;
        // What a rule leaves out gets a default: it matches every action, is used once, and
        // neither delays, drops nor redirects.
        r.action = o.value(QLatin1String("action")).toString(QStringLiteral("*")).toStdString();
        r.times = o.value(QLatin1String("times")).toInt(1);
        r.delayMs = o.value(QLatin1String("delayMs")).toInt(0);
        r.status = o.value(QLatin1String("status")).toInt(0);
        r.drop = o.value(QLatin1String("drop")).toBool(false);
        r.redirect = o.value(QLatin1String("redirect")).toString().toStdString();
        r.gzip = o.value(QLatin1String("gzip")).toBool(true);
        r.delayAfterMs = o.value(QLatin1String("delayAfterMs")).toInt(0);
        r.header = o.value(QLatin1String("header")).toString().toStdString();
        rules.push_back(r);
    }
    return rules;
}

std::string requestsToJson(const std::vector<RecordedRequest> &requests)
{
    QJsonArray list;
    for (const auto &r : requests) {
        QJsonObject headers;
        // Names go to lower case so that a reader can look them up without knowing the client's
        // spelling; of a repeated header the last value stays.
        for (const auto &h : r.headers)
            headers.insert(QString::fromStdString(h.first).toLower(), QString::fromStdString(h.second));
        QJsonObject o;
        o.insert(QLatin1String("method"), QString::fromStdString(r.method));
        o.insert(QLatin1String("target"), QString::fromStdString(r.target));
        o.insert(QLatin1String("action"), QString::fromStdString(r.action));
        o.insert(QLatin1String("query"), QString::fromStdString(r.query));
        o.insert(QLatin1String("headers"), headers);
        // Bodies may hold arbitrary bytes, which JSON text cannot, so they travel as Base64.
        o.insert(QLatin1String("body"), QString::fromLatin1(QByteArray::fromStdString(r.body).toBase64()));
        o.insert(QLatin1String("keyed"), r.keyed);
        o.insert(QLatin1String("keyValid"), r.keyValid);
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

// ------------------------------------------------------------------ request log

namespace {

// Query items whose values are secrets: the request key, passwords, tokens.
bool secretItem(const std::string &name)
{
    std::string upper;
    for (const char c : name)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    // A match anywhere in the name is enough: shopPwd and SESSION_TOKEN both count.
    for (const char *word : {"KEY", "PWD", "PASS", "TOKEN", "SECRET"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::string requestLogLine(const std::string &method, const std::string &target, int status, size_t bytes)
{
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    std::string line = method + " " + path.substr(path.rfind('/') + 1);
    if (q != std::string::npos) {
        std::string query;
        std::stringstream ss(target.substr(q + 1));
        std::string item;
        // Masking comes before the cut, item by item. "/s/Act?A=1&KEY=ab" sent by GET is logged as
        // "GET Act A=1&KEY=***" with status and size behind it.
        while (std::getline(ss, item, '&')) {
            const size_t eq = item.find('=');
            if (!query.empty())
                query += '&';
            query += eq != std::string::npos && secretItem(item.substr(0, eq)) ? item.substr(0, eq + 1) + "***" : item;
        }
        // Long values (an order's data block) are cut: the line stays one line.
        constexpr size_t MaxQuery = 160;
        if (query.size() > MaxQuery)
            query = query.substr(0, MaxQuery) + "...";
        line += " " + query;
    }
    return line + " -> " + std::to_string(status) + ", " + std::to_string(bytes) + " bytes";
}

// ------------------------------------------------------------------ LabServer

LabServer::LabServer(Options options) : m_options(std::move(options)), m_rules(m_options.rules)
{
    if (!m_options.certFile.empty())
        m_server = std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
    else
        m_server = std::make_unique<httplib::Server>();

    auto any = [this](const httplib::Request &req, httplib::Response &res) {
        // Control requests are taken out first, so they are neither recorded nor logged and use up
        // no rule.
        if (req.path.rfind("/_lab/", 0) == 0) {
            control(req, res);
            return;
        }
        handle(req, res);
        if (m_options.logRequests) {
            // Bodies sent through a content provider leave res.body empty; their size is in
            // content_length_.
            const std::string line = requestLogLine(req.method, req.target, res.status,
                                                    res.body.empty() ? res.content_length_ : res.body.size());
            // Workers answer in parallel; the lock keeps a line and its line break together.
            std::lock_guard lock(m_logMutex);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    };
    m_server->Get(".*", any);
    m_server->Put(".*", any);
    m_server->Post(".*", any);
    m_server->Delete(".*", any);
}

LabServer::~LabServer() = default;

bool LabServer::secure() const
{
    return !m_options.certFile.empty();
}

int LabServer::bind()
{
    if (!m_server->is_valid())
        return -1;
    if (m_options.port == 0)
        return m_server->bind_to_any_port("127.0.0.1");
    return m_server->bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1;
}

// Serves on the calling thread until stop is called; bind has to have succeeded before.
void LabServer::run()
{
    m_server->listen_after_bind();
}

void LabServer::stop()
{
    m_server->stop();
    // A client's idle kept-alive connection would hold its worker, and so the
    // stop, until the keep-alive time runs out: end them now.
    forEachConnection([](int fd, const std::string &, int) {
        shutdown(fd, SHUT_RDWR);
        return true;
    });
}

void LabServer::addRule(const Rule &rule)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

// Rules given in the options go too and are not put back. The kept file copies and the last
// ciphered reply stay, since both are checked against the content before use.
void LabServer::reset()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_requests.clear();
    resetProjectStore();
    resetKeptSessionLogs();
    resetOrdersStore();
    resetSessionStore();
    resetUploadStore();
}

std::vector<RecordedRequest> LabServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::shared_ptr<const std::string> LabServer::cipheredBody(const std::string &key, const Reply &reply, bool gzip)
{
    // The same reply to the same key is ciphered once: large packs fetched
    // again and again (benchmarks) measure the client, not this server. A
    // kept file is the same reply when it is the same copy.
    const std::string &plain = reply.content();
    {
        std::lock_guard lock(m_cipherMutex);
        // There is one entry only, so alternating replies or keys are ciphered anew each time. The
        // pointers are compared first, which spares comparing the bytes of a large kept file.
        if (m_lastCipher.body && m_lastCipher.key == key && m_lastCipher.gzip == gzip &&
            (m_lastCipher.plain == reply.sharedBody || *m_lastCipher.plain == plain))
            return m_lastCipher.body;
    }
    // Done without the lock, so that other replies are not held up. Ciphering comes before gzip,
    // so the receiver has to unpack first and decipher then. The IV is random: a repeat from the
    // kept copy is the same byte for byte, a body ciphered anew is not.
    std::string body = labcipher::encipher(labcipher::keyFromPassword(key), plain);
    if (gzip)
        body = labcipher::gzip(body);
    auto shared = std::make_shared<const std::string>(std::move(body));
    auto keptPlain = reply.sharedBody ? reply.sharedBody : std::make_shared<const std::string>(plain);
    std::lock_guard lock(m_cipherMutex);
    m_lastCipher = {key, gzip, std::move(keptPlain), shared};
    return shared;
}

// The oldest matching rule wins, "*" matching any action. A rule with times 2 serves two requests
// and is then erased; one that starts at 0 or below is never used up.
bool LabServer::takeRule(const std::string &action, Rule &out)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->action != "*" && it->action != action)
            continue;
        out = *it;
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return true;
    }
    return false;
}

void LabServer::control(const httplib::Request &req, httplib::Response &res)
{
    if (req.path == "/_lab/rules" && req.method == "POST") {
        for (const Rule &r : rulesFromJson(req.body))
            addRule(r);
        res.set_content("OK", "text/plain");
    } else if (req.path == "/_lab/reset" && req.method == "POST") {
        reset();
        res.set_content("OK", "text/plain");
    } else if (req.path == "/_lab/requests") {
        res.set_content(requestsToJson(requests()), "application/json");
    } else if (req.path == "/_lab/shutdown" && req.method == "POST") {
        res.set_content("OK", "text/plain");
        // On a thread of its own, so that this handler can return while stop ends the server it
        // runs in.
        std::thread([this] { stop(); }).detach();
    } else {
        res.status = 404;
    }
}

void LabServer::handle(const httplib::Request &req, httplib::Response &res)
{
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    const size_t q = req.target.find('?');
    const std::string path = req.target.substr(0, q);
    rec.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    rec.action = path.substr(path.rfind('/') + 1);
    // The server library adds these four entries to the headers itself; the record keeps what the
    // client sent.
    for (const auto &h : req.headers)
        if (!equalsNoCase(h.first, "REMOTE_ADDR") && !equalsNoCase(h.first, "REMOTE_PORT") &&
            !equalsNoCase(h.first, "LOCAL_ADDR") && !equalsNoCase(h.first, "LOCAL_PORT"))
            rec.headers.emplace_back(h.first, h.second);
    rec.body = req.body;

    std::string address, key;
    // An empty KEY (the thumbnail and invoice addresses end with one) is no key.
    rec.keyed = splitKey(req.target, address, key) && !key.empty();
    // Whether the key is valid or not, the query loses its KEY item, so handlers see the items the
    // key was made from.
    if (rec.keyed) {
        // Only the key of the address exactly as it arrived: a client that
        // keys one text and sends another is refused, as the laboratory would.
        rec.keyValid = key == labcipher::requestKey(address);
        const size_t kq = address.find('?');
        rec.query = kq == std::string::npos ? std::string() : address.substr(kq + 1);
    }
    // Read before the header is erased below, as the answer is still needed when the body is sent.
    const bool acceptsGzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    // Compression is ours alone: ciphered replies are gzipped, plain ones go as stored.
    const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so refused and dropped requests show up too.
        m_requests.push_back(rec);
    }

    // Ahead of the rules, so a request to a wrong address uses up none.
    if (!m_options.webHost && !isServiceAddress(percentDecode(path), m_options.basePath)) {
        res.status = 404;
        res.set_content("not an address of the service: " + path, "text/plain");
        return;
    }

    Rule rule;
    bool gzipReply = true;
    const bool ruled = takeRule(rec.action, rule);
    if (ruled) {
        gzipReply = rule.gzip;
        // The delay goes with any of the endings below, and of drop, redirect and status the first
        // one set applies. A rule with none of them lets the request go on to a normal answer.
        if (rule.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
        if (rule.drop) {
            dropConnection(req);
            return;
        }
        if (!rule.redirect.empty()) {
            res.set_redirect(rule.redirect, 302);
            return;
        }
        if (rule.status) {
            // An injected failure may carry the server's incident header.
            setRuleHeader(rule.header, res);
            res.status = rule.status;
            return;
        }
    }

    // Only a wrong key is refused here; a request without one goes on.
    if (rec.keyed && !rec.keyValid) {
        res.status = 403;
        res.set_content("KEY does not match the address", "text/plain");
        return;
    }

    Reply reply;
    try {
        const ActionRequest areq(rec, m_options.dataDir);
        // The action's method and keys before any handler or file answers.
        const auto hasKey = [&areq](const std::string &k) { return areq.hasParam(k); };
        int refusal = 0;
        // An empty text means accepted; otherwise refusal holds the status to answer with. A web
        // host skips this check.
        const std::string why =
            m_options.webHost ? std::string() : protocolRefusal(rec.action, rec.method, hasKey, refusal);
        if (!why.empty()) {
            res.status = refusal;
            res.set_content(why, "text/plain");
            return;
        }
        // A web host answers from files alone, so the table is not consulted for it.
        const auto &table = actionTable();
        // Action names match exactly, as the laboratory's service matches them.
        auto it = m_options.webHost ? table.end() : table.find(rec.action);
        if (it != table.end()) {
            reply = it->second(areq);
        } else {
            // A file of the data folder named after the action, any extension.
            std::string found;
            // The name up to its first dot has to equal the action; names that begin with a dot
            // are left out.
            if (DIR *dir = opendir(m_options.dataDir.c_str())) {
                std::vector<std::string> names;
                while (dirent *e = readdir(dir)) {
                    const std::string n = e->d_name;
                    const size_t dot = n.find('.');
                    if (dot != std::string::npos && dot > 0 && n.compare(0, dot, rec.action) == 0)
                        names.push_back(n);
                }
                closedir(dir);
                // readdir has no fixed order; sorting makes the choice the same each time: of
                // InitSession.txt and InitSession.xml the first is served.
                std::sort(names.begin(), names.end());
                if (!names.empty())
                    found = names.front();
            }
            if (found.empty())
                throw NotFound("no action " + rec.action);
            reply = areq.sharedFixtureReply(found);
        }
    } catch (const NotFound &e) {
        res.status = 404;
        res.set_content(e.what(), "text/plain");
        return;
    } catch (const std::exception &e) {
        res.status = 500;
        res.set_content(e.what(), "text/plain");
        return;
    }

    if (ruled && rule.delayAfterMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayAfterMs));
    // Also set ahead of a redirect the reply asks for. The refusals above have returned already
    // and go without it.
    if (ruled && !rule.header.empty()) {
        const size_t colon = rule.header.find(':');
        if (colon != std::string::npos) {
            std::string value = rule.header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            res.set_header(rule.header.substr(0, colon), value);
        }
    }
    if (!reply.location.empty()) {
        res.set_redirect(reply.location, reply.status);
        return;
    }
    res.status = reply.status;
    // Only a 200 is ciphered; other statuses go plain, even for a keyed request.
    if (rec.keyed && !reply.neverCipher && reply.status == 200) {
        // Both the client's Accept-Encoding and the rule have to allow it, so a rule can force an
        // uncompressed body.
        const bool gzipBody = acceptsGzip && gzipReply;
        if (gzipBody)
            res.set_header("Content-Encoding", "gzip");
        // Served from the shared copy: a large pack is not copied again.
        sendShared(cipheredBody(key, reply, gzipBody), reply.contentType, res);
    } else if (reply.status == 200 && reply.content().size() >= SharedReplyMinBytes) {
        // The response's own copy of a large body would cost as much as the transfer.
        sendShared(reply.sharedBody ? reply.sharedBody : std::make_shared<const std::string>(std::move(reply.body)),
                   reply.contentType, res);
    } else {
        res.set_content(reply.content(), reply.contentType);
    }
}

} // namespace lab
