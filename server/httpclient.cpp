/*
 * Runs one HTTP request over a reused libcurl easy handle and turns each failed transfer into a
 * typed exception. Get, Put and Post go through Execute, which follows redirects itself and calls
 * perform once per hop. perform puts a Transfer on its stack, and libcurl's callbacks fill it
 * through a guard that holds back exceptions until curl_easy_perform has returned. A separate
 * AbortState, shared by pointer and guarded by its mutex, lets another thread cancel by shutting
 * the sockets down. What went wrong is read from the Transfer's flags first, and from the curl
 * code last.
 */
#include "httpclient.h"

#include "buildsettings.h"
#include "ziparchive.h"

#include <curl/curl.h>

#include <QFileDevice>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace {

// curl_global_init has to have finished before an easy handle is made. call_once lets one thread
// run it while other threads that construct a client at the same moment wait for it.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A Windows error number with its message text. Number 0 comes with a null text, so check the
// number before using the text.
struct TMapped
{
    int windowsCode;
    const char *text;
};

// The Windows error numbers that the rest of the program recognises.
TMapped mapCurlCode(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {12002, "The operation timed out"};
    case CURLE_COULDNT_CONNECT:
        return {12029, "A connection with the server could not be established"};
    // A proxy name that does not resolve is reported like a server name that does not, because
    // callers test for one number, 11001.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {11001, "Host not found"};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return {10054, "Connection reset by peer"};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return {12175, "A security error occurred"};
    case CURLE_TOO_MANY_REDIRECTS:
        return {12156, "The redirect failed"};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {12005, "The URL is invalid"};
    default:
        // Codes without a Windows number end as "HTTP transport error N" in perform, with no
        // number in brackets at the front.
        return {0, nullptr};
    }
}

// Builds the message as "(number) text [detail]", for example "(12002) The operation timed out [no
// data for 60000 ms]". With number 0 the bracketed number is left out, and with an empty detail so
// is the tail. connectTimeout selects the subclass, so a handler for EHttpTransportError catches
// both kinds.
[[noreturn]] void throwTransport(int windowsCode, const QString &text, int curlCode, const QString &detail = {},
                                 bool connectTimeout = false)
{
    QString msg = windowsCode ? QStringLiteral("(%1) %2").arg(windowsCode).arg(text) : text;
    if (!detail.isEmpty())
        msg += QStringLiteral(" [") + detail + QLatin1Char(']');
    if (connectTimeout)
        throw EIdConnectTimeout(msg, windowsCode, curlCode);
    throw EHttpTransportError(msg, windowsCode, curlCode);
}

// Other 3xx answers, such as 304, are not redirects here and go back to the caller as ordinary
// replies.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl's header buffer is not null-terminated, so the length is needed. Trimming also takes off
// the CR LF, which turns the blank line that ends the headers into an empty array.
QByteArray trimmed(const char *p, size_t n)
{
    return QByteArray(p, qsizetype(n)).trimmed();
}

} // namespace

namespace {
// Shared by all clients in the process. Relaxed order is enough because the number stands alone:
// no other data is published through it.
std::atomic<qint64> g_maxReplyBytes{THttpClient::DefaultMaxReplyBytes};
} // namespace

qint64 THttpClient::MaxReplyBytes()
{
    return g_maxReplyBytes.load(std::memory_order_relaxed);
}

// perform copies the limit when it starts, so a change does not touch a transfer that is already
// running.
void THttpClient::SetMaxReplyBytes(qint64 bytes)
{
    g_maxReplyBytes.store(bytes, std::memory_order_relaxed);
}

// Blanks are removed because a blank separates product tokens in a User-Agent header, and the name
// must stay one token.
QString THttpClient::DefaultUserAgent()
{
    return QString::fromUtf8(PHOTOBOOK_PRODUCT_NAME).remove(QLatin1Char(' ')) + QLatin1Char('/') +
           QString::fromUtf8(PHOTOBOOK_VERSION);
}

qint64 THttpClient::MaxFileReplyBytes()
{
    return zipLimits().maxTotalBytes;
}

// typeid on a reference to a polymorphic object gives the thrown type, not std::exception. If
// demangling fails the mangled name is used instead. Everything up to the last "::" is cut, so
// "a::b::Error" gives "Error".
QString ExceptionClassName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free, which also
    // accepts the null of a failed call.
    std::free(demangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

// Belongs to the client and not to one transfer, because libcurl keeps connections open between
// requests and closes their sockets later. The mutex guards both the flag and the set. The flag is
// not cleared again, so an aborted client stays aborted.
struct THttpClient::AbortState
{
    std::mutex mutex;
    bool aborted = false;
    std::set<curl_socket_t> sockets;
};

namespace {

// Called by libcurl in place of its own socket(). The flag is tested and the socket recorded under
// one lock, so an Abort from another thread either finds the socket in the set or has set the flag
// before the socket is made. With two separate locks a socket could slip between them and go on
// waiting.
curl_socket_t openAbortableSocket(void *clientp, curlsocktype, struct curl_sockaddr *address) noexcept
{
    auto *a = static_cast<THttpClient::AbortState *>(clientp);
    std::lock_guard lock(a->mutex);
    if (a->aborted)
        return CURL_SOCKET_BAD;
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s == CURL_SOCKET_BAD)
        return s;
    // Nothing may unwind through libcurl: a socket that cannot be kept is
    // no socket.
    try {
        a->sockets.insert(s);
    } catch (...) {
        ::close(s);
        return CURL_SOCKET_BAD;
    }
    return s;
}

// Erasing and closing happen under the same lock. Otherwise the system could give the descriptor's
// number to another part of the program while it was still in the set, and Abort would shut down a
// stranger's socket.
int closeAbortableSocket(void *clientp, curl_socket_t s) noexcept
{
    auto *a = static_cast<THttpClient::AbortState *>(clientp);
    std::lock_guard lock(a->mutex);
    a->sockets.erase(s);
    return ::close(s);
}

} // namespace

// The flag is set under the lock before the sockets are shut down, so no new socket opens after
// the loop. The shutdown wakes a transfer that is blocked on the network, and perform then sees
// the flag and reports 12017 whatever error libcurl gives.
void THttpClient::Abort()
{
    std::lock_guard lock(m_abort->mutex);
    m_abort->aborted = true;
    // Shut down, never closed here: the descriptor stays libcurl's until its
    // close callback, so it cannot be reused under it.
    for (const curl_socket_t s : m_abort->sockets)
        ::shutdown(s, SHUT_RDWR);
}

bool THttpClient::Aborted() const
{
    std::lock_guard lock(m_abort->mutex);
    return m_abort->aborted;
}

// State of one request (one hop of a redirect chain) shared with libcurl's callbacks.
struct THttpClient::Transfer
{
    THttpClient *client = nullptr;
    QIODevice *out = nullptr;
    // body is read from bodyStart on, the position it had when Execute was called. bodySize counts
    // from there too, not from the start of the device.
    QIODevice *body = nullptr;
    qint64 bodyStart = 0;
    qint64 bodySize = 0;

    // Headers of the current response; reset by each status line (1xx first).
    int status = 0;
    QString contentType;
    QString contentEncoding;
    qint64 contentLength = -1;
    bool hasLocation = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool headersDone = false;
    bool redirect = false; // a redirect to follow: its body is dropped

    // The most bytes the body may have, and how many arrived.
    qint64 limit = 0;
    qint64 bodyBytes = 0;
    // What a handler or the output threw inside one of libcurl's callbacks:
    // it never unwinds through libcurl's frames, the transfer is aborted and
    // it is thrown again once libcurl has returned.
    std::exception_ptr failure;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool deadlinePassed = false;

    // Last counts reported to the events. Starting at -1 makes the first progress call differ, so
    // even a count of 0 is reported once.
    qint64 lastReceived = -1;
    qint64 lastSent = -1;
    // The response time-out counts from the last byte that moved either way.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // Byte counts at the last movement, kept apart from the reported counts because the idle check
    // also has to run while nothing is reported.
    qint64 seenDown = 0;
    qint64 seenUp = 0;
    bool idleTimedOut = false;
    bool writeEnded = false;
    bool writeFailed = false;

    // A file receives the body in blocks of this size instead of libcurl's
    // small chunks: far fewer system calls, and a body written from the
    // file's start fills whole pages with every write but the last.
    static constexpr qsizetype FileBlockBytes = 256 * 1024;
    QByteArray staged; // empty when out is not a file
    qsizetype stagedBytes = 0;

    // A short write counts as a failure. writeFailed lets perform tell a full disk or closed
    // device from a network error.
    bool writeOut(const char *data, qint64 n)
    {
        if (out->write(data, n) == n)
            return true;
        writeFailed = true;
        return false;
    }
    // What is still staged goes to the file.
    bool flushStaged()
    {
        // The count is zeroed before the write, so a block that failed is not written a second
        // time by the final flush in perform.
        const qsizetype n = std::exchange(stagedBytes, 0);
        return n == 0 || writeOut(staged.constData(), n);
    }
};

namespace {

Exception replyTooLarge(qint64 limit)
{
    return Exception(QStringLiteral("the reply is larger than %1 bytes").arg(limit));
}

// Gets one header line per call. A status line clears what an earlier response in the same
// transfer left, a blank line ends the headers and decides what becomes of the body, and other
// lines are stored. It may throw, so it has to run inside guarded().
size_t handleHeader(char *buffer, size_t size, size_t nitems, void *userdata)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const size_t n = size * nitems;
    const QByteArray line = trimmed(buffer, n);
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 200 OK" splits into three parts and part 1 gives 200. A line without a code,
        // or one that is not a number, gives 0.
        const QList<QByteArray> parts = line.split(' ');
        t->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        t->contentType.clear();
        t->contentEncoding.clear();
        t->contentLength = -1;
        t->hasLocation = false;
        t->headers.clear();
        t->headersDone = false;
        t->redirect = false;
        return n;
    }
    if (line.isEmpty()) {
        // An interim answer such as 100 is followed by another status line, so its blank line must
        // not start the events or mark the headers as done.
        if (t->status >= 100 && t->status < 200)
            return n;
        t->headersDone = true;
        // Decided before the body arrives, so that a redirect's body does not reach out and its
        // headers do not raise the events meant for the final answer.
        t->redirect = t->client->HandleRedirects && t->hasLocation && isRedirectStatus(t->status);
        // Refuses an announced oversize before any handler runs. An unknown length is -1 and
        // passes here; handleBody then counts the bytes as they come.
        if (!t->redirect && t->contentLength > t->limit)
            throw replyTooLarge(t->limit);
        if (!t->redirect && t->client->onHeaders)
            t->client->onHeaders(t->status, t->contentEncoding, t->contentLength);
        if (!t->redirect && t->client->OnWorkBegin)
            t->client->OnWorkBegin(HttpWorkMode::Read, t->contentLength > 0 ? t->contentLength : 0);
        return n;
    }
    // The first colon splits the line, so "Host: a:80" gives the value "a:80". A line with no
    // colon, or with nothing before it, is skipped.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // The list keeps the name's letter case as sent; the lower-case copy serves just for the
    // comparisons below.
    t->headers.append({line.left(colon).trimmed(), value});
    if (name == "content-type")
        t->contentType = QString::fromLatin1(value);
    else if (name == "content-encoding")
        t->contentEncoding = QString::fromLatin1(value);
    else if (name == "content-length")
        t->contentLength = value.toLongLong();
    else if (name == "location")
        t->hasLocation = !value.isEmpty();
    return n;
}

// Counts, limits and stores one chunk. Any return other than n makes libcurl stop with a write
// error.
size_t handleBody(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const size_t n = size * nmemb;
    // Answering n for a dropped body tells libcurl that it was consumed, so the transfer ends
    // normally and Execute can go on to the next hop.
    if (t->redirect || !t->out)
        return n;
    // With DecodeContent libcurl hands over inflated bytes, so the limit holds for the inflated
    // size even when Content-Length announced a small compressed one.
    t->bodyBytes += qint64(n);
    if (t->bodyBytes > t->limit)
        throw replyTooLarge(t->limit);
    if (t->staged.isEmpty())
        return t->writeOut(ptr, qint64(n)) ? n : 0;
    // Fills the block and writes it when full. With 248 KiB staged and 16 KiB arriving, 8 KiB
    // complete the 256 KiB block, which is written, and the other 8 KiB start the next one. The
    // remainder waits for the flush in perform.
    for (size_t done = 0; done < n;) {
        const size_t room = size_t(t->staged.size() - t->stagedBytes);
        const size_t part = std::min(room, n - done);
        std::memcpy(t->staged.data() + t->stagedBytes, ptr + done, part);
        t->stagedBytes += qsizetype(part);
        done += part;
        if (t->stagedBytes == t->staged.size() && !t->flushStaged())
            return 0;
    }
    return n;
}

// Returning 0 tells libcurl that the body has ended, so a device's negative error result must
// become an abort and not a 0.
size_t handleRead(char *buffer, size_t size, size_t nitems, void *userdata)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const qint64 got = t->body->read(buffer, qint64(size * nitems));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// libcurl calls this when it has to send the body again. Its offset counts from the start of the
// body, so with bodyStart 100 an offset of 0 seeks to 100.
int handleSeek(void *userdata, curl_off_t offset, int origin)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return t->body->seek(t->bodyStart + qint64(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Called regularly during a transfer, also while no bytes move, which makes it the place for
// cancelling and time-outs. A nonzero return aborts, and the flag set before it tells perform
// which reason to report. Progress events follow after the checks.
int handleProgress(void *clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<THttpClient::Transfer *>(clientp);
    THttpClient *c = t->client;
    if (c->Aborted())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (c->TotalTimeout > 0 && now - t->started > std::chrono::milliseconds(c->TotalTimeout)) {
        t->deadlinePassed = true;
        return 1;
    }
    // Movement in either direction restarts the idle clock, so a long upload does not time out
    // while the server has yet to answer.
    if (qint64(dlnow) != t->seenDown || qint64(ulnow) != t->seenUp) {
        t->seenDown = qint64(dlnow);
        t->seenUp = qint64(ulnow);
        t->lastActivity = now;
    } else if (now - t->lastActivity > std::chrono::milliseconds(c->ResponseTimeout)) {
        t->idleTimedOut = true;
        return 1;
    }
    if (t->body && !t->writeEnded && ulnow != t->lastSent) {
        t->lastSent = ulnow;
        if (c->OnWork)
            c->OnWork(HttpWorkMode::Write, qint64(ulnow));
        // An empty body ends on the first call: the sent count 0 differs from -1 and already
        // reaches a bodySize of 0. writeEnded keeps the end event from firing again here or in
        // perform.
        if (qint64(ulnow) >= t->bodySize) {
            t->writeEnded = true;
            if (c->OnWorkEnd)
                c->OnWorkEnd(HttpWorkMode::Write);
        }
    }
    // Waits for the final answer's headers, so Read progress does not come before its begin event
    // or from a redirect's body.
    if (t->headersDone && !t->redirect && dlnow != t->lastReceived) {
        t->lastReceived = dlnow;
        if (c->OnReceiveData)
            c->OnReceiveData(qint64(dlnow), qint64(dltotal));
        if (c->OnWork)
            c->OnWork(HttpWorkMode::Read, qint64(dlnow));
    }
    return 0;
}

// Runs one callback's work; whatever it throws is kept in the transfer and
// the callback answers abort instead.
template<class R, class F>
R guarded(void *transfer, R abortValue, F &&work) noexcept
{
    auto *t = static_cast<THttpClient::Transfer *>(transfer);
    // After a first failure no more handlers run, and the first exception is the one that is kept.
    if (t->failure)
        return abortValue;
    try {
        return work();
    } catch (...) {
        t->failure = std::current_exception();
        return abortValue;
    }
}

size_t headerCallback(char *buffer, size_t size, size_t nitems, void *userdata) noexcept
{
    // Any count other than the line's own aborts the transfer.
    return guarded<size_t>(userdata, size * nitems + 1, [&] { return handleHeader(buffer, size, nitems, userdata); });
}

size_t writeCallback(char *ptr, size_t size, size_t nmemb, void *userdata) noexcept
{
    return guarded<size_t>(userdata, 0, [&] { return handleBody(ptr, size, nmemb, userdata); });
}

size_t readCallback(char *buffer, size_t size, size_t nitems, void *userdata) noexcept
{
    return guarded<size_t>(userdata, CURL_READFUNC_ABORT,
                           [&] { return handleRead(buffer, size, nitems, userdata); });
}

int seekCallback(void *userdata, curl_off_t offset, int origin) noexcept
{
    return guarded<int>(userdata, CURL_SEEKFUNC_FAIL, [&] { return handleSeek(userdata, offset, origin); });
}

int progressCallback(void *clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow) noexcept
{
    return guarded<int>(clientp, 1, [&] { return handleProgress(clientp, dltotal, dlnow, ultotal, ulnow); });
}

} // namespace

// If no handle can be made the constructor throws and the destructor does not run; nothing needs
// freeing then but the shared state, which frees itself.
THttpClient::THttpClient() : m_abort(std::make_shared<AbortState>())
{
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw Exception(QStringLiteral("curl_easy_init failed"));
}

// Cleanup closes the connections kept open, which calls closeAbortableSocket. That works because
// members, m_abort among them, are destroyed after this body has run.
THttpClient::~THttpClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

// A percent sign passes unchanged, so an address that is already encoded is not encoded twice.
QByteArray THttpClient::wireUrl(const QString &url)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the
        // test for control characters. As unsigned they stay as they are. A blank, 0x20, gives
        // hex[2] and hex[0], so "%20".
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b == 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

THttpClient::TResponse THttpClient::Get(const QString &url, QIODevice *out)
{
    return Execute("GET", url, nullptr, out);
}

THttpClient::TResponse THttpClient::Put(const QString &url, QIODevice *body, QIODevice *out)
{
    return Execute("PUT", url, body, out);
}

THttpClient::TResponse THttpClient::Post(const QString &url, QIODevice *body, QIODevice *out)
{
    return Execute("POST", url, body, out);
}

// Sends the request and loops while the answer is a redirect to follow. verb, current and body
// change from hop to hop, while bodyStart stays fixed so that a kept body can be sent again from
// the same place.
THttpClient::TResponse THttpClient::Execute(const QByteArray &method, const QString &url, QIODevice *body,
                                            QIODevice *out)
{
    QByteArray verb = method;
    QByteArray current = wireUrl(url);
    const qint64 bodyStart = body ? body->pos() : 0;
    for (int hop = 0;; ++hop) {
        TResponse r;
        try {
            r = perform(verb, current, body, bodyStart, out);
        } catch (...) {
            if (OnRequestCompleted)
                OnRequestCompleted();
            throw;
        }
        char *next = nullptr;
        // libcurl gives the Location resolved to a full address. Without one, a redirect status
        // goes back to the caller as the final answer.
        if (!HandleRedirects || !isRedirectStatus(r.status) ||
            curl_easy_getinfo(static_cast<CURL *>(m_curl), CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
            if (OnRequestCompleted)
                OnRequestCompleted();
            return r;
        }
        // The string belongs to the curl handle and is lost when the next perform resets it, so it
        // is copied.
        const QByteArray target(next);
        const QString from = QString::fromUtf8(current);
        const QString to = QString::fromUtf8(target);
        const QString fromScheme = QUrl(from).scheme().toLower();
        const QString toScheme = QUrl(to).scheme().toLower();
        try {
            // hop counts the redirects followed so far. With MaxRedirects 10 the eleventh redirect
            // is refused, after at most 11 requests; with 0 the first one is.
            if (hop >= MaxRedirects)
                throwTransport(12156, QStringLiteral("The redirect failed"), CURLE_TOO_MANY_REDIRECTS,
                               QStringLiteral("more than %1 redirects").arg(MaxRedirects));
            if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
                throwTransport(12156, QStringLiteral("The redirect failed"), CURLE_UNSUPPORTED_PROTOCOL,
                               QStringLiteral("unsupported scheme ") + toScheme);
            // A secure request never continues in clear.
            if (fromScheme == QLatin1String("https") && toScheme == QLatin1String("http"))
                throwTransport(12156, QStringLiteral("The redirect failed"), CURLE_UNSUPPORTED_PROTOCOL,
                               QStringLiteral("redirect from https to http refused"));
        } catch (...) {
            if (OnRequestCompleted)
                OnRequestCompleted();
            throw;
        }
        if (OnRedirected)
            OnRedirected(from, to);
        // 303 turns any method into a GET without a body, while 301 and 302 do so for POST alone.
        // A PUT answered with 301, or a POST answered with 307 or 308, keeps method and body, so
        // the body must go back to its start.
        if (r.status == 303 || ((r.status == 301 || r.status == 302) && verb == "POST")) {
            verb = "GET";
            body = nullptr;
        } else if (body && !body->seek(bodyStart)) {
            throw Exception(QStringLiteral("cannot rewind the request body for a redirect"));
        }
        current = target;
    }
}

// One request without redirects: sets the handle up afresh, runs it, closes the open work events
// and then throws or returns the answer. The Transfer and the error buffer live on this stack
// frame, so curl_easy_perform has to finish within it.
THttpClient::TResponse THttpClient::perform(const QByteArray &method, const QByteArray &url, QIODevice *body,
                                            qint64 bodyStart, QIODevice *out)
{
    CURL *curl = static_cast<CURL *>(m_curl);
    // Clears the options of the previous hop, such as its method and body callbacks, but keeps
    // live connections for reuse.
    curl_easy_reset(curl);

    Transfer t;
    t.client = this;
    t.out = out;
    t.body = body;
    t.bodyStart = bodyStart;
    t.bodySize = body ? std::max<qint64>(0, body->size() - bodyStart) : 0;
    // A null out or a memory buffer gives false. Then staged stays empty, which is how handleBody
    // knows to write directly, and the smaller limit for memory applies.
    const bool toFile = qobject_cast<QFileDevice *>(out) != nullptr;
    if (toFile)
        t.staged.resize(Transfer::FileBlockBytes);
    t.limit = ReplyLimit > 0 ? ReplyLimit : toFile ? MaxFileReplyBytes() : MaxReplyBytes();

    char errbuf[CURL_ERROR_SIZE];
    errbuf[0] = 0;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Large replies (archives, packs) arrive in fewer, larger blocks.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    // Large bodies (the order's pack, uploads) leave in larger blocks too.
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    // Execute follows redirects itself, so that it can check the scheme, report the hop and rewind
    // the body.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectionTimeout));
    // No byte moving for the whole response time-out ends the request (the
    // progress callback checks it; the speed limit also wakes it each second).
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds and at least 1, so that this check does not fire before the
    // time-out in milliseconds: 1500 gives 2, and 60000 gives 60.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (ResponseTimeout + 999) / 1000)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caBundle = CaBundle.toLocal8Bit();
    if (!caBundle.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.constData());
    const QByteArray agent = UserAgent.toUtf8();
    if (!agent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    // This option makes libcurl both announce gzip and inflate the reply. The plain header added
    // below just announces it, so the body then arrives compressed.
    if (DecodeContent)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");

    // libcurl does not copy this list, so it must stay alive until the transfer is over. The
    // strings put into it are copied, so temporaries will do.
    struct curl_slist *headers = nullptr;
    // No "Expect: 100-continue" round trip before bodies.
    headers = curl_slist_append(headers, "Expect:");
    if (AcceptGzip && !DecodeContent)
        headers = curl_slist_append(headers, "Accept-Encoding: gzip");
    for (const auto &h : CustomHeaders)
        headers = curl_slist_append(headers, (h.first + ": " + h.second).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openAbortableSocket);
    // Points to the client's shared state and not to t, because a connection and its socket can
    // outlive this request.
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, m_abort.get());
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeAbortableSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, m_abort.get());

    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (body) {
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
            curl_easy_setopt(curl, CURLOPT_READDATA, &t);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodySize));
        } else {
            // Declares an empty body; libcurl would otherwise look for one to read.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
        }
    } else if (body) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.bodySize));
        // An upload goes out as PUT by default. This replaces the verb alone, and the body is
        // still sent the same way.
        if (method != "PUT")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (body) {
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seekCallback);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &t);
        if (OnWorkBegin)
            OnWorkBegin(HttpWorkMode::Write, t.bodySize);
    }

    const CURLcode rc = curl_easy_perform(curl);
    // A failed request's partial body lands too, as it did chunk by chunk.
    const bool flushed = t.flushStaged();
    curl_slist_free_all(headers);
    // errbuf goes out of scope on return while the handle lives on.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    // Closes the Write work that handleProgress did not see finish, for example when the
    // connection failed or the server answered before the whole body was sent.
    if (body && !t.writeEnded && OnWorkEnd)
        OnWorkEnd(HttpWorkMode::Write);
    if (t.headersDone && !t.redirect && OnWorkEnd)
        OnWorkEnd(HttpWorkMode::Read);

    // The order of these checks matters. An abort or a callback's stop reaches rc as a general
    // curl error, so the specific reasons come first and the curl code is mapped when none of them
    // applies.
    if (rc != CURLE_OK) {
        curl_off_t connectTime = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
        // Used to choose EIdConnectTimeout, which callers tell apart from a time-out on a
        // connection that was made.
        const bool neverConnected = connectTime == 0;
        if (Aborted())
            throwTransport(12017, QStringLiteral("The operation was canceled"), CURLE_ABORTED_BY_CALLBACK);
        if (t.failure)
            std::rethrow_exception(t.failure);
        if (t.deadlinePassed)
            throwTransport(12002, QString::fromLatin1(mapCurlCode(CURLE_OPERATION_TIMEDOUT).text),
                           CURLE_OPERATION_TIMEDOUT, QStringLiteral("the request took more than %1 ms").arg(TotalTimeout),
                           neverConnected);
        if (t.idleTimedOut)
            throwTransport(12002, QString::fromLatin1(mapCurlCode(CURLE_OPERATION_TIMEDOUT).text),
                           CURLE_OPERATION_TIMEDOUT, QStringLiteral("no data for %1 ms").arg(ResponseTimeout),
                           neverConnected);
        if (t.writeFailed)
            throw Exception(QStringLiteral("the reply could not be stored: ") + out->errorString());
        const TMapped m = mapCurlCode(rc);
        // errbuf holds the more exact text but can be empty, and then the general text for the
        // code is used.
        const QString detail = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)).trimmed();
        if (m.windowsCode)
            throwTransport(m.windowsCode, QString::fromLatin1(m.text), rc, detail,
                           rc == CURLE_OPERATION_TIMEDOUT && neverConnected);
        throwTransport(0, QStringLiteral("HTTP transport error %1").arg(int(rc)), rc, detail);
    }

    // What a handler threw counts even when libcurl reports success.
    if (t.failure)
        std::rethrow_exception(t.failure);
    // The last partial block is written after the transfer, so a reply under 256 KiB can meet a
    // full disk here for the first time, with rc still CURLE_OK.
    if (!flushed)
        throw Exception(QStringLiteral("the reply could not be stored: ") + out->errorString());

    TResponse r;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    r.status = int(code);
    r.contentType = t.contentType;
    r.contentEncoding = t.contentEncoding;
    r.contentLength = t.contentLength;
    r.headers = t.headers;
    r.url = QString::fromUtf8(url);
    return r;
}
