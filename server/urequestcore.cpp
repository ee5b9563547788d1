// The request cores of the client object: the cached GET with its worker,
// the PUT, the request key, the ciphered body streams and the cache files.
#include "uhttputil.h"

#include "ansicodepage.h"
#include "bodycipher.h"
#include "clock.h"
#include "fileio.h"
#include "gzipcodec.h"
#include "safepath.h"
#include "serverrequests.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int PollIntervalMs = 100;
constexpr int WaitEventIntervalMs = 500;
constexpr int RetryWaitMs = 1000;
constexpr int MaxAttempts = 3;
constexpr int MaxWorkerMessage = 200;
// GET workers a client object keeps between requests.
constexpr size_t MaxIdleGets = 4;

bool isTimeoutMessage(const QString &msg)
{
    return msg.contains(QLatin1String("(12002)")) || msg.contains(QLatin1String("(12029)"));
}

// Undoes what a failed attempt wrote: a memory stream is emptied, a file is
// cut back to where the request began writing, so the next attempt does not
// land behind a partial reply.
void discardPartialReply(QIODevice *stream, qint64 start)
{
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto *file = qobject_cast<QFileDevice *>(stream); file && file->isWritable()) {
        if (file->size() > start)
            file->resize(start);
        file->seek(start);
    }
}

QByteArray readAllFromStart(QIODevice *source)
{
    if (auto *buffer = qobject_cast<QBuffer *>(source))
        return buffer->data();
    source->seek(0);
    return source->readAll();
}

void writeAll(QIODevice *dest, const QByteArray &bytes)
{
    // An empty memory stream takes the bytes over without copying them.
    auto *buffer = qobject_cast<QBuffer *>(dest);
    if (buffer && buffer->buffer().isEmpty() && buffer->pos() == 0 && buffer->isWritable()) {
        buffer->buffer() = bytes;
        buffer->seek(bytes.size());
        return;
    }
    if (!bytes.isEmpty() && dest->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("write failed: ") + dest->errorString());
}

} // namespace

// ------------------------------------------------------------------ key and cipher

QString TBaseHttpUtil::requestKeyString(const QString &address)
{
    const qsizetype q = address.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? address : address.left(q);
    QString query = q < 0 ? QString() : address.mid(q + 1);
    query.remove(QLatin1Char('&'));
    return QLatin1Char('/') + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + query;
}

QString TBaseHttpUtil::RequestKey(const QString &address)
{
    return MD2Hex(requestKeyString(address));
}

QString TBaseHttpUtil::keyedUrl(const QString &url, const QString &key)
{
    return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&KEY=") : QStringLiteral("?KEY=")) + key;
}

void TBaseHttpUtil::DecryptStream(QIODevice *source, QIODevice *dest, const QString &password)
{
    writeAll(dest, BodyCipher::Decipher(BodyCipher::keyFromPassword(password), readAllFromStart(source)));
}

void TBaseHttpUtil::EncryptStream(QIODevice *source, QIODevice *dest, const QString &password)
{
    writeAll(dest, BodyCipher::Encipher(BodyCipher::keyFromPassword(password), readAllFromStart(source)));
}

QString TBaseHttpUtil::DbCacheName(const QString &url) const
{
    const QString base = getBASE_URL();
    const QString rest = url.startsWith(base) ? url.mid(base.size()) : url;
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    QString text = q < 0 ? rest : rest.left(q);
    if (q >= 0) {
        const QStringList items = rest.mid(q + 1).split(QLatin1Char('&'));
        for (const QString &item : items)
            if (!item.contains(QLatin1String("KEY="), Qt::CaseInsensitive))
                text += item;
    }
    return MD2Hex(text) + QStringLiteral(".txt");
}

QString TBaseHttpUtil::cacheFileName(const QString &url) const
{
    if (FCacheDir.isEmpty())
        return {};
    static const QRegularExpression password(QStringLiteral("[?&]PWD="),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!password.match(url).hasMatch())
        return IncludeTrailingPathDelimiter(FCacheDir) + RequestKey(url) + QStringLiteral(".xml");
    // A plain digest of a query that holds the password would let anyone
    // with the cache folder test guesses offline: the name is keyed.
    const auto keyHook = serverClientHooks().cacheNameKey;
    const QByteArray key = keyHook ? keyHook() : QByteArray();
    if (key.isEmpty())
        return {};
    return IncludeTrailingPathDelimiter(FCacheDir) +
           QString::fromLatin1(
               QMessageAuthenticationCode::hash(requestKeyString(url).toUtf8(), key, QCryptographicHash::Sha256)
                   .toHex()
                   .toUpper()) +
           QStringLiteral(".xml");
}

// ------------------------------------------------------------------ worker

TThreadGet::TThreadGet(bool suspended)
{
    if (!suspended)
        Start();
}

TThreadGet::~TThreadGet()
{
    // Before the fields go: the thread may still write them.
    Release();
}

void TThreadGet::Start()
{
    Resume();
}

void TThreadGet::Release()
{
    StopAndWait();
}

void TThreadGet::sethttpclient(int aconnecttimeout, int areadtimeout, bool asslenable)
{
    connecttimeout = aconnecttimeout;
    readtimeout = areadtimeout;
    sslenable = asslenable;
}

namespace {

// Room made before a reply's bytes arrive: an announced length is the
// server's word, not yet bytes, so it is taken only up to these bounds.
constexpr qint64 MaxMemoryRoom = qint64(1) << 20;
constexpr qint64 MaxFileRoom = qint64(8) << 20;

// GET into out, with room made for a reply of announced length: an empty
// memory stream takes fewer allocations, a file has disk room reserved. The
// client's own begin handler still runs.
THttpClient::TResponse getReserving(THttpClient *hc, const QString &url, QIODevice *out)
{
    auto *buffer = qobject_cast<QBuffer *>(out);
    auto *file = qobject_cast<QFileDevice *>(out);
    if (buffer && !buffer->buffer().isEmpty())
        buffer = nullptr;
    if (!buffer && !file)
        return hc->Get(url, out);
    const auto onBegin = hc->OnWorkBegin;
    serverrequests::ProgressLoan loan(hc->OnWorkBegin, decltype(hc->OnWorkBegin)([&](HttpWorkMode mode, qint64 size) {
        if (mode == HttpWorkMode::Read && size > 0) {
            if (buffer && buffer->buffer().isEmpty())
                buffer->buffer().reserve(qsizetype(std::min(size, MaxMemoryRoom)));
            else if (file)
                reserveFileRoom(*file, std::min(size, MaxFileRoom));
        }
        if (onBegin)
            onBegin(mode, size);
    }));
    return hc->Get(url, out);
}

// The body of a ciphered reply as it arrives. A gzipped answer is inflated
// on the way in. Held in memory, only a buffer of the plain size is kept;
// bound for a file (target), it is deciphered on the way too and written
// piece by piece. What the inflating or deciphering finds wrong is kept and
// thrown once the transfer has stopped.
class CipheredReplySink : public QIODevice
{
public:
    // target: the file the plain reply goes to (at its position); null: memory.
    CipheredReplySink(const QString &key, QIODevice *target) : m_key(key), m_target(target)
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }

    // The final answer's headers are in; its body follows.
    void begin(int status, const QString &encoding, qint64 length) noexcept
    {
        m_inflater.reset();
        m_decipherer.reset();
        m_bytes = QByteArray();
        m_received = 0;
        m_failure = nullptr;
        try {
            // Only a good answer is inflated, as after a whole download.
            const bool gzip = status == 200 && encoding == QLatin1String("gzip");
            if (m_target) {
                // Another answer's body is of no use: it fails the request.
                if (status != 200)
                    return;
                m_decipherer = std::make_unique<BodyCipher::Decipherer>(
                    BodyCipher::keyFromPassword(m_key), [this](const char *data, qint64 size) {
                        if (m_target->write(data, size) != size)
                            throw EFileError(QStringLiteral("write failed: ") + m_target->errorString());
                    });
                if (gzip)
                    m_inflater = std::make_unique<GzipCodec::Inflater>(
                        [this](const char *data, qint64 size) { m_decipherer->add(data, size); },
                        THttpClient::MaxFileReplyBytes());
            } else if (gzip) {
                m_inflater = std::make_unique<GzipCodec::Inflater>(m_bytes, std::max<qint64>(0, length));
            } else if (length > 0) {
                m_bytes.reserve(qsizetype(std::min(length, MaxMemoryRoom)));
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }
    qint64 received() const { return m_received; }
    // The body, inflated when it came gzipped (still ciphered).
    QByteArray take()
    {
        rethrowFailure();
        if (m_inflater)
            m_inflater->finish();
        m_inflater.reset();
        return std::move(m_bytes);
    }
    // A file's last bytes.
    void finishTarget()
    {
        rethrowFailure();
        if (m_inflater)
            m_inflater->finish();
        if (m_decipherer)
            m_decipherer->finish();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failure)
            return -1;
        m_received += len;
        try {
            if (m_inflater)
                m_inflater->add(data, len);
            else if (m_decipherer)
                m_decipherer->add(data, len);
            else if (!m_target)
                m_bytes.append(data, qsizetype(len));
        } catch (...) {
            m_failure = std::current_exception();
            return -1;
        }
        return len;
    }

private:
    QString m_key;
    QIODevice *m_target;
    QByteArray m_bytes;
    std::unique_ptr<BodyCipher::Decipherer> m_decipherer; // writes m_target
    std::unique_ptr<GzipCodec::Inflater> m_inflater;      // writes m_bytes or m_decipherer
    qint64 m_received = 0;
    std::exception_ptr m_failure;
};

// A ciphered GET: the plain reply, inflated as it arrives and deciphered in
// its own buffer (empty when the body is), or with target written straight
// into that file as it arrives.
QByteArray getCiphered(THttpClient *hc, const QString &url, const QString &key, QString &mimetype,
                       QIODevice *target = nullptr)
{
    CipheredReplySink sink(key, target);
    // The client's begin handler does not run for ciphered requests.
    serverrequests::ProgressLoan noBegin(hc->OnWorkBegin, decltype(hc->OnWorkBegin)());
    serverrequests::ProgressLoan headers(
        hc->onHeaders, decltype(hc->onHeaders)([&sink](int status, const QString &encoding, qint64 length) {
            sink.begin(status, encoding, length);
        }));
    // Bound for a file, the reply may be as large as a file may be.
    serverrequests::ProgressLoan limit(hc->ReplyLimit,
                                       target ? THttpClient::MaxFileReplyBytes() : hc->ReplyLimit);
    THttpClient::TResponse r;
    try {
        r = hc->Get(TBaseHttpUtil::keyedUrl(url, key), &sink);
    } catch (...) {
        sink.rethrowFailure();
        throw;
    }
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    mimetype = r.contentType;
    if (sink.received() == 0)
        return {};
    if (target) {
        sink.finishTarget();
        return {};
    }
    QByteArray body = sink.take();
    BodyCipher::decipherInPlace(BodyCipher::keyFromPassword(key), body);
    return body;
}

} // namespace

void TThreadGet::setReusable(bool on)
{
    reusable = on;
}

void TThreadGet::Restart()
{
    mimetype.clear();
    errorstr.clear();
    erroristimeout = false;
    {
        std::lock_guard lock(endLock);
        ended.store(false, std::memory_order_release);
        restart = true;
    }
    endSignal.notify_all();
}

void TThreadGet::terminateRequested()
{
    {
        std::lock_guard lock(endLock);
        stopping = true;
    }
    endSignal.notify_all();
}

void TThreadGet::Execute()
{
    for (;;) {
        runRequest();
        if (!reusable)
            return;
        std::unique_lock lock(endLock);
        endSignal.wait(lock, [this] { return restart || stopping; });
        if (stopping)
            return;
        restart = false;
    }
}

void TThreadGet::runRequest()
{
    mimetype.clear();
    try {
        if (crypted && qobject_cast<QFileDevice *>(s)) {
            // A download to a file never passes through memory whole.
            getCiphered(hc, url, key, mimetype, s);
        } else if (crypted) {
            const QByteArray plain = getCiphered(hc, url, key, mimetype);
            if (!plain.isEmpty())
                writeAll(s, plain);
        } else {
            const THttpClient::TResponse r = getReserving(hc, url, s);
            if (r.status != 200)
                throw Exception(QStringLiteral("server response=") + QString::number(r.status));
            mimetype = r.contentType;
        }
        s->seek(0);
    } catch (const std::exception &e) {
        QString msg = exceptionMessage(e);
        erroristimeout = isTimeoutMessage(msg);
        errorishostnotfound = false;
        errorisresolveerror = false;
        if (msg.size() > MaxWorkerMessage)
            msg = msg.left(MaxWorkerMessage) + QStringLiteral("...");
        errorstr = QStringLiteral("get thread exception:") + ExceptionClassName(e) + QLatin1Char(':') + msg;
    } catch (...) {
        // The caller polls for ended: an unknown throw must still end the request.
        errorstr = QStringLiteral("get thread exception:unknown");
    }
    {
        std::lock_guard lock(endLock);
        ended.store(true, std::memory_order_release);
    }
    endSignal.notify_all();
}

bool TThreadGet::waitEnded(int ms)
{
    // Under a sleep hook the poll is the hook's (tests count it); otherwise
    // the wait ends as soon as the worker does, so a fast reply is not held
    // for the rest of a poll interval.
    if (Clock::sleepHooked()) {
        Clock::sleepMs(ms);
        return ended.load(std::memory_order_acquire);
    }
    std::unique_lock lock(endLock);
    return endSignal.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return ended.load(std::memory_order_acquire); });
}

// ------------------------------------------------------------------ cached GET

bool TBaseHttpUtil::runGetAttempt(THttpClient *hc, const QString &url, const QString &key, bool crypted,
                                  QIODevice *stream, QString &mimetype, QString &message)
{
    // A worker left idle by an earlier request, or a new one.
    std::unique_ptr<TThreadGet> worker;
    {
        std::lock_guard lock(idleGetsLock);
        if (!idleGets.empty()) {
            worker = std::move(idleGets.back());
            idleGets.pop_back();
        }
    }
    const bool fresh = !worker;
    if (fresh) {
        worker = std::make_unique<TThreadGet>(true);
        worker->setReusable(true);
    }
    worker->hc = hc;
    worker->url = url;
    worker->crypted = crypted;
    worker->key = key;
    worker->s = stream;

    // No progress events from the worker thread.
    auto onReceive = std::exchange(hc->OnReceiveData, nullptr);
    auto onCompleted = std::exchange(hc->OnRequestCompleted, nullptr);
    if (fresh)
        worker->Start();
    else
        worker->Restart();
    if (FOnHttpWaitResponse)
        FOnHttpWaitResponse(this);
    qint64 lastWait = Clock::monotonicMs();
    while (!worker->ended.load(std::memory_order_acquire)) {
        if (Clock::monotonicMs() - lastWait > WaitEventIntervalMs) {
            if (FOnHttpWaitResponse)
                FOnHttpWaitResponse(this);
            lastWait = Clock::monotonicMs();
        }
        worker->waitEnded(PollIntervalMs);
    }
    hc->OnReceiveData = std::move(onReceive);
    hc->OnRequestCompleted = std::move(onCompleted);
    mimetype = worker->mimetype;
    message = worker->errorstr;
    // Nothing of this request stays with the idle worker.
    worker->hc = nullptr;
    worker->s = nullptr;
    std::unique_lock lock(idleGetsLock);
    if (idleGets.size() < MaxIdleGets) {
        idleGets.push_back(std::move(worker));
    } else {
        lock.unlock();
        worker->Release();
    }
    return message.isEmpty();
}

void TBaseHttpUtil::waitRetry()
{
    Clock::sleepMs(RetryWaitMs);
}

void TBaseHttpUtil::fireRetry(bool &retried)
{
    if (!FOnRetry)
        return;
    retried = true;
    FOnRetry(this);
    waitRetry();
}

QString TBaseHttpUtil::HttpGetCached(THttpClient *hc, const QString &url, QIODevice *stream, bool retry, bool usecache,
                                     bool crypted, bool dbcache)
{
    const qint64 streamStart = stream->pos();
    if (dbcache && !dbCacheDir.isEmpty()) {
        const QString file = IncludeTrailingPathDelimiter(dbCacheDir) + QStringLiteral("DBCACHE/") + DbCacheName(url);
        if (QFile::exists(file)) {
            try {
                writeAll(stream, readWholeFile(file));
                stream->seek(0);
                return {};
            } catch (const std::exception &) {
                discardPartialReply(stream, streamStart);
            }
        }
    }

    // writeFileAtomic makes the cache folder when a reply is first stored.
    const QString cacheFile = usecache ? cacheFileName(url) : QString();
    const bool cacheOn = !cacheFile.isEmpty();
    // The key ciphers the reply and the cache copy; a plain uncached GET
    // needs none.
    const QString key = crypted || cacheOn ? RequestKey(url) : QString();

    QString mimetype;
    QString message;
    bool ok = false;
    bool retried = false;
    if (Online) {
        for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
            ok = runGetAttempt(hc, url, key, crypted, stream, mimetype, message);
            if (ok)
                break;
            Log(url + QLatin1Char(':') + message + QStringLiteral(" (") + QString::number(attempt) + QLatin1Char(')'),
                false);
            discardPartialReply(stream, streamStart);
            if (!retry)
                break;
            fireRetry(retried);
        }
    }
    if (retried && FOnRetryEnd)
        FOnRetryEnd(this);

    if (ok) {
        if (cacheOn) {
            std::lock_guard lock(CacheFileLock());
            const QByteArray plain = readAllFromStart(stream);
            // Written through a temporary file and a rename: a failed write
            // keeps the previous copy.
            writeFileAtomic(cacheFile, BodyCipher::Encipher(BodyCipher::keyFromPassword(key), plain));
            stream->seek(0);
        }
        return mimetype;
    }

    // Offline (no attempt made) logs a plain line too.
    Log(url + QLatin1Char(':') + message, false);
    if (cacheOn && QFile::exists(cacheFile)) {
        Log(url + QStringLiteral(" FROM CACHE"), false);
        ++answersFromKeptReplies;
        std::lock_guard lock(CacheFileLock());
        const QByteArray body = readWholeFile(cacheFile);
        discardPartialReply(stream, streamStart);
        writeAll(stream, BodyCipher::Decipher(BodyCipher::keyFromPassword(key), body));
        stream->seek(0);
        return mimetype;
    }
    throw Exception(QStringLiteral("get:") + message + QLatin1Char(':') + url);
}

QString TBaseHttpUtil::HttpGetString(THttpClient *hc, const QString &url, QString &body, bool retry, bool usecache,
                                     bool crypted, bool dbcache)
{
    body.clear();
    QBuffer text;
    text.open(QIODevice::ReadWrite);
    const QString mimetype = HttpGetCached(hc, url, &text, retry, usecache, crypted, dbcache);
    body = fromAnsi(text.data());
    return mimetype;
}

QByteArray TBaseHttpUtil::GetCached(const QString &url, bool retry, bool usecache, bool crypted, bool dbcache,
                                    QString *mimetype)
{
    auto hc = CreateHttpClient(IsHttpsUrl(url));
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    const QString type = HttpGetCached(hc.get(), url, &ms, retry, usecache, crypted, dbcache);
    if (mimetype)
        *mimetype = type;
    return ms.data();
}

QString TBaseHttpUtil::GetCachedString(const QString &url, bool retry, bool usecache, bool crypted, bool dbcache)
{
    auto hc = CreateHttpClient(IsHttpsUrl(url));
    QString body;
    HttpGetString(hc.get(), url, body, retry, usecache, crypted, dbcache);
    return body;
}

// ------------------------------------------------------------------ PUT

bool TBaseHttpUtil::putAttempt(THttpClient *hc, const QString &url, QIODevice *body, QIODevice *reply, bool crypted,
                               QString &message)
{
    try {
        const QString key = crypted ? RequestKey(url) : QString();
        const QString target = crypted ? keyedUrl(url, key) : url;
        QBuffer raw;
        raw.open(QIODevice::ReadWrite);
        // Every attempt sends the whole body again.
        body->seek(0);
        int status = 411;
        QString encoding;
        if (!forceoldhttpclient) {
            const THttpClient::TResponse r = hc->Put(target, body, &raw);
            status = r.status;
            encoding = r.contentEncoding;
        }
        bool inflated = false;
        if (status == 411) {
            auto fallback = CreateIndyClient(url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
            body->seek(0);
            raw.buffer().clear();
            raw.seek(0);
            const THttpClient::TResponse r = fallback->Put(target, body, &raw);
            FreeIndyClient(fallback);
            status = r.status;
            inflated = true;
        }
        if (status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(status));
        QByteArray bytes = raw.data();
        if (!inflated && encoding == QLatin1String("gzip"))
            bytes = GzipCodec::Inflate(bytes);
        writeAll(reply, crypted ? BodyCipher::Decipher(BodyCipher::keyFromPassword(key), bytes) : bytes);
        return true;
    } catch (const std::exception &e) {
        message = exceptionMessage(e);
        return false;
    }
}

void TBaseHttpUtil::HttpPutCached(THttpClient *hc, const QString &url, QIODevice *body, QIODevice *reply, bool retry,
                                  bool /*usecache: PUT replies are never cached*/, bool crypted)
{
    const qint64 replyStart = reply ? reply->pos() : 0;
    QString message;
    bool ok = false;
    bool retried = false;
    if (Online) {
        for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
            ok = putAttempt(hc, url, body, reply, crypted, message);
            if (ok)
                break;
            Log(url + QLatin1Char(':') + message + QStringLiteral(" (") + QString::number(attempt) + QLatin1Char(')'),
                true);
            discardPartialReply(reply, replyStart);
            if (!retry || !isTimeoutMessage(message))
                break;
            fireRetry(retried);
        }
    }
    if (retried && FOnRetryEnd)
        FOnRetryEnd(this);
    if (!ok)
        throw Exception(QStringLiteral("get:") + message + QLatin1Char(':') + url);
}

QByteArray TBaseHttpUtil::PutCached(const QString &url, const QByteArray &body)
{
    auto hc = CreateHttpClient(IsHttpsUrl(url));
    QBuffer in;
    in.setData(body);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    HttpPutCached(hc.get(), url, &in, &out, true, false, true);
    return out.data();
}
