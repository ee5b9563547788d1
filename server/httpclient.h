#pragma once

#include "exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// A failure of the HTTP transport. Its message carries the Windows error
// number that callers test for: "(12002)" time-out, "(12029)" no connection,
// "(10054)" connection reset or closed, "(11001)" host name not resolved,
// "(12175)" certificate or TLS failure, "(12156)" refused redirect.
class EHttpTransportError : public Exception
{
public:
    EHttpTransportError(QString message, int windowsCode, int curlCode)
        : Exception(std::move(message)), m_windowsCode(windowsCode), m_curlCode(curlCode)
    {
    }
    int windowsCode() const { return m_windowsCode; }
    int curlCode() const { return m_curlCode; }

private:
    int m_windowsCode;
    int m_curlCode;
};

// No connection within the connection time-out: a transport error of its
// own type, which callers tell network failures by (message "(12002) ...").
class EIdConnectTimeout : public EHttpTransportError
{
public:
    using EHttpTransportError::EHttpTransportError;
};

// The class name of an exception as error texts show it ("EHttpTransportError").
QString ExceptionClassName(const std::exception &e);

enum class HttpWorkMode { Read, Write };

// One HTTP(S) client over libcurl. The server client object makes two kinds
// (its normal client and its fallback client) by setting the fields below;
// every request makes one client and frees it afterwards. A client serves one
// thread at a time. Certificates are always verified (peer and host name),
// against the system's bundle or CaBundle.
class THttpClient
{
public:
    struct TResponse
    {
        int status = 0;
        QString contentType;     // Content-Type header as sent
        QString contentEncoding; // Content-Encoding header as sent
        qint64 contentLength = -1;
        QString url; // the address that answered, after redirects
        // Every header of the final answer as sent, in order.
        QList<QPair<QByteArray, QByteArray>> headers;
        // The value of a header by name (any letter case); empty when absent.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return {};
        }
    };

    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // GET url into out (written at its position).
    TResponse Get(const QString &url, QIODevice *out);
    // PUT body (read from its position to its end) to url; the reply goes to out.
    TResponse Put(const QString &url, QIODevice *body, QIODevice *out);
    TResponse Post(const QString &url, QIODevice *body, QIODevice *out);
    // Any method; body may be null.
    TResponse Execute(const QByteArray &method, const QString &url, QIODevice *body, QIODevice *out);

    // --- settings ---
    int ConnectionTimeout = 60000; // ms
    // ms without any byte moving before the request fails with (12002)
    int ResponseTimeout = 60000;
    // ms the whole request may take, however steadily bytes move, before it
    // fails with (12002); 0: no limit. A server that trickles its reply
    // would otherwise hold a call for ever.
    int TotalTimeout = 60 * 60 * 1000;
    // The most bytes the reply's body may have; 0: MaxReplyBytes() for a
    // reply held in memory, MaxFileReplyBytes() for one written to a file.
    // A longer reply (also one announced longer) fails the request.
    qint64 ReplyLimit = 0;
    bool HandleRedirects = true;
    int MaxRedirects = 10;
    // Announce gzip and inflate replies here; when false and AcceptGzip is
    // set, compressed replies arrive as sent.
    bool DecodeContent = false;
    bool AcceptGzip = false;
    // The program's name and version unless a caller sets another.
    QString UserAgent = DefaultUserAgent();
    QList<QPair<QByteArray, QByteArray>> CustomHeaders;
    // Extra CA bundle file; empty uses the system's.
    QString CaBundle;

    // --- events (fire only when set, on the thread running the request) ---
    // Bytes of the reply body so far and the announced length (0 unknown).
    std::function<void(qint64 readCount, qint64 contentLength)> OnReceiveData;
    std::function<void()> OnRequestCompleted;
    // A redirect is about to be followed from one address to the next.
    std::function<void(const QString &from, const QString &to)> OnRedirected;
    // The final answer's status line and headers are in, before its body:
    // its status, Content-Encoding and announced length (-1 unknown).
    std::function<void(int status, const QString &contentEncoding, qint64 contentLength)> onHeaders;
    // Work of a transfer direction: begin with its expected byte count (0
    // unknown), progress, end.
    std::function<void(HttpWorkMode mode, qint64 workCountMax)> OnWorkBegin;
    std::function<void(HttpWorkMode mode, qint64 workCount)> OnWork;
    std::function<void(HttpWorkMode mode)> OnWorkEnd;

    // "<product name without blanks>/<version>".
    static QString DefaultUserAgent();

    // The most bytes of a reply held in memory (plain, ciphered or inflated),
    // so that memory never follows a hostile reply's size; gzip's inflating
    // cap follows it.
    static constexpr qint64 DefaultMaxReplyBytes = qint64(128) << 20;
    static qint64 MaxReplyBytes();
    static void SetMaxReplyBytes(qint64 bytes);
    // The most bytes of a reply streamed to a file: what an archive may
    // unpack to in all (zipLimits().maxTotalBytes).
    static qint64 MaxFileReplyBytes();

    // The address as it goes on the wire: blanks, control characters and
    // DEL percent-encoded, other characters as UTF-8.
    static QByteArray wireUrl(const QString &url);

    // From any thread: ends the request running now at once, and every later
    // request of this client, with "(12017) The operation was canceled". The
    // client's sockets are shut down so that a request waiting for the
    // server wakes at once.
    void Abort();
    bool Aborted() const;
    struct AbortState; // the flag and the open sockets, shared with libcurl's callbacks

    struct Transfer; // state of one request, shared with libcurl's callbacks

private:
    TResponse perform(const QByteArray &method, const QByteArray &url, QIODevice *body, qint64 bodyStart,
                      QIODevice *out);

    void *m_curl = nullptr;
    std::shared_ptr<AbortState> m_abort;
};
