// What a hostile or broken server can make the client do: replies beyond the
// size of a reply in memory, lengths announced and never sent, replies that
// trickle for ever, and handlers that throw inside a transfer.
#include "servertestutil.h"

#include "bodycipher.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback server that answers each connection, in turn, by one scripted
// answer (which writes to the socket what it likes); it ends by itself once
// the script is done, or when it goes.
class ScriptedServer
{
public:
    using Answer = std::function<void(int fd)>;

    explicit ScriptedServer(std::vector<Answer> answers)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        listen(m_listener, 8);
        m_thread = std::thread([this, answers = std::move(answers)] {
            for (const Answer &answer : answers) {
                pollfd p{m_listener, POLLIN, 0};
                if (poll(&p, 1, 20000) <= 0 || m_stop)
                    return;
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                // The request's head, whatever it holds.
                std::string head;
                char buf[4096];
                while (head.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n <= 0)
                        break;
                    head.append(buf, size_t(n));
                }
                answer(fd);
                shutdown(fd, SHUT_RDWR);
                close(fd);
            }
        });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    QString url(const QString &action) const
    {
        return QStringLiteral("http://127.0.0.1:%1/lab/b.dll/%2").arg(m_port).arg(action);
    }

    static bool send(int fd, const QByteArray &bytes)
    {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // An answer of a status line, headers and a body, as given.
    static Answer reply(const QByteArray &head, const QByteArray &body)
    {
        return [head, body](int fd) { send(fd, "HTTP/1.1 200 OK\r\n" + head + "\r\n" + body); };
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QByteArray noise(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7919 + i / 13) % 251);
    return b;
}

class ReplyLimits : public ::testing::Test
{
protected:
    ReplyLimits() : util(std::make_unique<CapturingHttpUtil>(QStringLiteral("http://127.0.0.1:1/lab/b.dll"))) {}

    // A GET as the server families make it, into a stream of memory.
    QString get(const QString &url, bool crypted, QByteArray *reply = nullptr)
    {
        auto hc = util->CreateHttpClient(false);
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        const QString error = errorOf([&] { util->HttpGetCached(hc.get(), url, &ms, false, false, crypted, false); });
        if (reply)
            *reply = ms.data();
        return error;
    }

    RecordedSleeps sleeps;
    std::unique_ptr<CapturingHttpUtil> util;
};

// A reply held in memory may not pass the limit, be it announced, sent
// without a length, or ciphered; a reply bound for a file may, up to the
// archive total.
TEST_F(ReplyLimits, AReplyInMemoryIsLimited)
{
    const MaxReplyBytesGuard limit(100000);
    EXPECT_EQ(THttpClient::DefaultMaxReplyBytes, qint64(128) << 20);
    const QByteArray big = noise(150000);
    const QByteArray lengthHead = "Content-Length: " + QByteArray::number(big.size()) + "\r\n";
    ScriptedServer server({ScriptedServer::reply(lengthHead, big),
                           ScriptedServer::reply("Connection: close\r\n", big),
                           ScriptedServer::reply(lengthHead, big),
                           ScriptedServer::reply("Connection: close\r\n", noise(99000))});
    for (const bool crypted : {false, false, true}) {
        const QString error = get(server.url("GetBig"), crypted);
        EXPECT_TRUE(error.contains("the reply is larger than 100000 bytes")) << error.toStdString();
    }
    QByteArray reply;
    EXPECT_EQ(get(server.url("GetFits"), false, &reply), "<no error>");
    EXPECT_EQ(reply, noise(99000));

    const ZipLimitsGuard total([] {
        ZipLimits l;
        l.maxTotalBytes = 200000;
        return l;
    }());
    QTemporaryDir dir;
    ScriptedServer files({ScriptedServer::reply(lengthHead, big),
                          ScriptedServer::reply("Content-Length: 250000\r\n", noise(250000))});
    auto hc = util->CreateHttpClient(false);
    QFile file(dir.filePath("reply.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_EQ(errorOf([&] { util->HttpGetCached(hc.get(), files.url("GetFile"), &file, false, false, false, false); }),
              "<no error>");
    EXPECT_EQ(file.readAll(), big);
    file.resize(0);
    file.seek(0);
    const QString error =
        errorOf([&] { util->HttpGetCached(hc.get(), files.url("GetFile"), &file, false, false, false, false); });
    EXPECT_TRUE(error.contains("the reply is larger than 200000 bytes")) << error.toStdString();
    EXPECT_EQ(file.size(), 0);
}

// A third party's download keeps to the limit of a reply in memory, and a
// failed one leaves no file.
TEST_F(ReplyLimits, AGenericDownloadIsLimited)
{
    const MaxReplyBytesGuard limit(100000);
    // Each of its three attempts meets the large reply.
    const auto large = ScriptedServer::reply("Connection: close\r\n", noise(150000));
    ScriptedServer server({large, large, large, ScriptedServer::reply("Connection: close\r\n", noise(1000))});
    QTemporaryDir dir;
    const QString file = dir.filePath("picture.jpg");
    EXPECT_FALSE(util->GenericGet(server.url("big.jpg"), file, QString()));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(util->lines.last().text.contains("the reply is larger than 100000 bytes"))
        << util->lines.last().text.toStdString();
    EXPECT_TRUE(util->GenericGet(server.url("small.jpg"), file, QString()));
    EXPECT_EQ(testsupport::readFile(file), noise(1000));
}

// The address space this process has now, from /proc.
rlim_t currentAddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// A length announced and never sent takes no memory before its bytes come:
// under an address space that could not hold it, a six-byte reply that
// announces 1.5 GB fails as a cut connection, plain or ciphered, and the
// next request is served.
TEST_F(ReplyLimits, AnAnnouncedLengthIsNotReservedBeforeItsBytes)
{
    const MaxReplyBytesGuard limit(qint64(4) << 30);
    const QByteArray head = "Content-Length: 1610612736\r\nConnection: close\r\n";
    ScriptedServer server({ScriptedServer::reply(head, "abcdef"), ScriptedServer::reply(head, "abcdef"),
                           ScriptedServer::reply("Content-Length: 2\r\n", "ok")});
    // Warm up the worker thread outside the limit.
    get(QStringLiteral("http://127.0.0.1:1/lab/b.dll/Nothing"), false);

    std::vector<QString> errors;
    {
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        rlimit tight = old;
        tight.rlim_cur = currentAddressSpace() + (rlim_t(512) << 20);
        ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
        for (const bool crypted : {false, true})
            errors.push_back(get(server.url("GetLie"), crypted));
        setrlimit(RLIMIT_AS, &old);
    }
    for (const QString &error : errors)
        EXPECT_TRUE(error.contains("(10054)")) << error.toStdString();
    QByteArray reply;
    EXPECT_EQ(get(server.url("GetOk"), false, &reply), "<no error>");
    EXPECT_EQ(reply, "ok");
}

// What f throws, of any kind, or "<no error>".
QString anyErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLatin1(e.what());
    }
    return QStringLiteral("<no error>");
}

// An output that refuses its bytes by throwing.
class ThrowingBuffer : public QBuffer
{
protected:
    qint64 writeData(const char *, qint64) override { throw std::bad_alloc(); }
};

// Whatever a handler or the output throws inside a transfer ends that
// transfer with the thrown error; it never passes through the transport's
// own code, and the same client serves the next request.
TEST_F(ReplyLimits, AThrowingHandlerEndsOnlyItsTransfer)
{
    const QByteArray answer = "Content-Length: 5\r\n";
    const struct
    {
        const char *what;
        std::function<void(THttpClient &)> arm;
        bool throwingOutput = false;
    } cases[] = {
        {"headers", [](THttpClient &c) { c.onHeaders = [](int, const QString &, qint64) { throw Exception("headers failed"); }; }},
        {"work begins", [](THttpClient &c) { c.OnWorkBegin = [](HttpWorkMode, qint64) { throw std::bad_alloc(); }; }},
        {"work", [](THttpClient &c) { c.OnWork = [](HttpWorkMode, qint64) { throw Exception("work failed"); }; }},
        {"received", [](THttpClient &c) { c.OnReceiveData = [](qint64, qint64) { throw Exception("progress failed"); }; }},
        {"output", [](THttpClient &) {}, true},
    };
    for (const auto &c : cases) {
        ScriptedServer server({ScriptedServer::reply(answer, "abcde"), ScriptedServer::reply(answer, "fghij")});
        THttpClient client;
        client.ResponseTimeout = 5000;
        c.arm(client);
        ThrowingBuffer refusing;
        refusing.open(QIODevice::ReadWrite);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        const QString error = anyErrorOf([&] {
            client.Get(server.url("GetFirst"), c.throwingOutput ? static_cast<QIODevice *>(&refusing) : &out);
        });
        EXPECT_NE(error, "<no error>") << c.what;
        EXPECT_FALSE(error.contains("(1")) << c.what << ": " << error.toStdString();

        client.onHeaders = nullptr;
        client.OnWorkBegin = nullptr;
        client.OnWork = nullptr;
        client.OnReceiveData = nullptr;
        QBuffer second;
        second.open(QIODevice::ReadWrite);
        EXPECT_EQ(client.Get(server.url("GetSecond"), &second).status, 200) << c.what;
        EXPECT_EQ(second.data(), "fghij") << c.what;
    }
}

// A server that trickles its reply, a byte now and then, is cut off once
// the whole request took longer than its deadline; the connection test has
// its own, shorter one.
TEST_F(ReplyLimits, ATricklingServerMeetsTheDeadline)
{
    // The text, a byte every interval.
    const auto trickle = [](const QByteArray &text, int intervalMs) {
        return [text, intervalMs](int fd) {
            ScriptedServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(text.size()) +
                                         "\r\n\r\n");
            for (const char c : text) {
                if (!ScriptedServer::send(fd, QByteArray(1, c)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        };
    };
    EXPECT_EQ(util->CreateHttpClient(false)->TotalTimeout, util->requestDeadlineMs);
    EXPECT_EQ(util->CreateTransferClient("http://h/x")->TotalTimeout, util->transferDeadlineMs);
    EXPECT_EQ(util->requestDeadlineMs, 2 * 60 * 1000);
    EXPECT_EQ(util->transferDeadlineMs, 60 * 60 * 1000);
    EXPECT_EQ(util->connectionTestDeadlineMs, 20 * 1000);

    ScriptedServer server({trickle(QByteArray(200, '4'), 50), trickle("Ping", 400)});
    util->responseTimeout = 2000;
    util->requestDeadlineMs = 800;
    const QString error = get(server.url("GetDate"), false);
    EXPECT_TRUE(error.contains("(12002)")) << error.toStdString();
    EXPECT_TRUE(error.contains("the request took more than 800 ms")) << error.toStdString();

    util->connectionTestDeadlineMs = 800;
    util->requestDeadlineMs = 60000;
    EXPECT_FALSE(util->CheckConnection(server.url("").chopped(1), nullptr));
}

} // namespace
