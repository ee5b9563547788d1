// Every server family's reader of a reply, fed as the client takes replies
// off the wire: a loopback server in this process answers each request with
// the input (ciphered with the request's key when it carries one). The first
// byte chooses the call; the rest is the reply.
#include "bodycipher.h"
#include "fuzzsupport.h"
#include "gzipcodec.h"
#include "httpclient.h"
#include "photosourcerecords.h"
#include "uappdata.h"
#include "udtpfield.h"
#include "udtptypes.h"
#include "uhttputil.h"
#include "ulangtext.h"
#include "umsgchat.h"
#include "uwebacabado.h"
#include "uwebcalendar.h"
#include "uwebcalico.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebfont.h"
#include "uwebframe.h"
#include "uweblink.h"
#include "uwebmask.h"
#include "uwebproduct.h"
#include "uwebproj.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwebview.h"
#include "ziparchive.h"

#include <QBuffer>
#include <QDir>
#include <QUrlQuery>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Guards g_reply and g_gzip, which the fuzzer's thread sets before a call and the server's thread
// copies for each connection. One reply serves all the requests that a call makes.
std::mutex g_replyLock;
QByteArray g_reply;
bool g_gzip = false;

// The request's head and body off the socket; answers its KEY (empty
// without one) and whether it takes gzip.
QString readRequest(int fd, bool &acceptsGzip)
{
    std::string data;
    char buf[8192];
    size_t headEnd = std::string::npos;
    // The search runs over everything received so far, because the blank line may be split between
    // two reads, with "\r\n" at the end of one and "\r\n" at the start of the next.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // The peer closed or the read failed before the head was complete: the answer is an empty
        // key, and acceptsGzip keeps the caller's value.
        if (n <= 0)
            return {};
        data.append(buf, size_t(n));
    }
    const QByteArray head = QByteArray::fromStdString(data.substr(0, headEnd));
    qint64 length = 0;
    acceptsGzip = false;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray lower = line.toLower();
        // The name and its colon take 15 characters. Splitting at '\n' leaves a '\r' on the line,
        // which trimmed() removes; text that is no number gives 0, and then no body is awaited.
        if (lower.startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
        if (lower.startsWith("accept-encoding:") && lower.contains("gzip"))
            acceptsGzip = true;
    }
    // Body bytes that arrived together with the head. With 300 bytes received and the blank line
    // found at 250, 300 - 250 - 4 = 46 of them are body.
    qint64 have = qint64(data.size() - headEnd - 4);
    while (have < length) {
        // The body is drained and thrown away, since the reply does not depend on it. Closing a
        // socket with unread data can reset the connection and lose the reply.
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        have += n;
    }
    // In "GET /lab/b.dll?KEY=x HTTP/1.1" the second word is the target. value(1) gives an empty
    // array when there is no second word, and the key is then empty as well.
    const QByteArray target = head.left(head.indexOf('\r')).split(' ').value(1);
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QString() : QUrlQuery(QString::fromLatin1(target.mid(q + 1))).queryItemValue(QStringLiteral("KEY"));
}

// Answers every connection with the current reply, for the process's life.
int startServer()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind() takes any free one and fuzzers running side by side do not
    // collide. getsockname() then writes the chosen port back into the same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    // Listening starts before the thread does and before the port is returned, so an early
    // connection waits in the queue until accept() is reached.
    listen(listener, 64);
    // One thread serves the connections one after another, closing each before it accepts the
    // next. It is detached because its loop has no end and nothing could join it.
    std::thread([listener] {
        for (;;) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            bool acceptsGzip = false;
            const QString key = readRequest(fd, acceptsGzip);
            QByteArray body;
            bool gzip = false;
            {
                // The lock covers just the copy, so a slow connection does not hold up the thread
                // that sets the next reply.
                std::lock_guard lock(g_replyLock);
                body = g_reply;
                gzip = g_gzip && acceptsGzip;
            }
            // Ciphering comes before compression because gzip is the outer, transport layer: the
            // client has to undo the content encoding before it can decipher. The third argument
            // is constant, so it adds no variation between runs of the same input.
            if (!key.isEmpty())
                body = BodyCipher::Encipher(BodyCipher::keyFromPassword(key), body, QByteArray(8, '\x5a'));
            if (gzip)
                body = GzipCodec::Deflate(body, 1);
            // The length is taken after ciphering and compression, as it must count the bytes
            // really sent. "Connection: close" matches the loop, which reads one request per
            // connection.
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                      (gzip ? "\r\nContent-Encoding: gzip" : "") +
                                      "\r\nConnection: close\r\n\r\n" + body;
            // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and end
            // the whole process.
            send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    }).detach();
    return ntohs(a.sin_port);
}

class QuietClient : public THttpUtil
{
public:
    using THttpUtil::THttpUtil;
    void OnLog(const QString &, TDateTime, bool) override {}
};

// The first call starts the server and builds the client; later calls return the same object. It
// is not deleted, so it lasts as long as the server thread it talks to.
QuietClient *client()
{
    static QuietClient *util = [] {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = QStringLiteral("http://127.0.0.1:%1/lab/b.dll").arg(startServer());
        auto *u = new QuietClient(false, TOnGetCurrentLang(), s);
        // Ten seconds each, set before the client is first used, so that a reply which keeps the
        // client waiting ends in an error instead of hanging the run.
        u->requestDeadlineMs = 10000;
        u->transferDeadlineMs = 10000;
        return u;
    }();
    return util;
}

// For lists whose objects the caller owns. The list is emptied as well, so no dangling pointers
// stay in it.
template<class T>
void freeAll(QList<T *> &list)
{
    qDeleteAll(list);
    list.clear();
}

using Call = std::function<void(QuietClient &)>;

// Built once. A call's position is what an input's first byte selects, so inserting or moving an
// entry changes what stored inputs exercise; new entries disturb the order least at the end.
const std::vector<Call> &calls()
{
    static const std::vector<Call> all = {
        // Product catalogue, themes, finishes and views.
        [](QuietClient &u) {
            // Called without a guard of its own, as there is nothing to free afterwards: an error
            // leaves the entry and is taken by the guard in LLVMFuzzerTestOneInput().
            u.GetProducts2(QStringLiteral("W"), QStringLiteral("S"), QString(), true, {}, {}, {}, {}, {}, {}, {}, {},
                           false, false);
        },
        [](QuietClient &u) { u.GetThemes(QStringLiteral("S"), {}, {}, {}, {}, {}, {}, false); },
        [](QuietClient &u) { u.GetAcabados(QStringLiteral("S"), {}, {}, {}, {}, false); },
        [](QuietClient &u) { u.GetViews(QStringLiteral("V")); },
        // Templates and decorations.
        [](QuietClient &u) {
            QList<TWebtemplate *> a, b, c;
            // The inner guard lets control reach freeAll() when the reader fails, as the lists may
            // already hold objects by then.
            fuzz::ours([&] {
                u.GetTemplates(ts_prod, QStringLiteral("P"), QStringLiteral("S"), a, b, c, {}, {},
                               fuzz::scratchPath(QStringLiteral("tpl")), false);
            });
            freeAll(a), freeAll(b), freeAll(c);
        },
        [](QuietClient &u) {
            QList<TWebClipart *> a, b;
            fuzz::ours([&] { u.GetClipArts(cs_tema, QStringLiteral("T"), QStringLiteral("S"), a, b, {}, {}); });
            freeAll(a), freeAll(b);
        },
        [](QuietClient &u) {
            QList<TWebMask *> a, b;
            fuzz::ours([&] { u.GetMasks(QStringLiteral("T"), QStringLiteral("S"), a, b, {}, {}); });
            freeAll(a), freeAll(b);
        },
        [](QuietClient &u) {
            QList<TWebFrame *> a, b;
            fuzz::ours([&] { u.GetFrames(QStringLiteral("T"), QStringLiteral("S"), a, b, {}, {}); });
            freeAll(a), freeAll(b);
        },
        [](QuietClient &u) {
            QList<TWebFondo *> a, b, c;
            fuzz::ours([&] { u.GetFondos(QStringLiteral("T"), QStringLiteral("S"), a, b, c, {}, {}); });
            freeAll(a), freeAll(b), freeAll(c);
        },
        // Calendar data, the icons' archive included.
        [](QuietClient &u) {
            QList<TWebCalDic *> dics;
            // Guarded one by one, so a reply that this reader rejects still reaches the two after
            // it. On failure the assignment does not happen and the list stays empty.
            fuzz::ours([&] { dics = u.GetCalendarsDics(QStringLiteral("S")); });
            freeAll(dics);
            QString colec;
            QList<TwebCalIco *> icons;
            fuzz::ours([&] { icons = u.GetCalendarsCliparts(QStringLiteral("S"), colec); });
            freeAll(icons);
            QList<TWebCalendar *> cals;
            fuzz::ours([&] { cals = u.GetCalendars(QStringLiteral("S"), QStringLiteral("U")); });
            freeAll(cals);
        },
        [](QuietClient &u) {
            const QString dir = fuzz::scratchPath(QStringLiteral("icons"));
            // Removes what an earlier input unpacked, so that a run does not depend on the ones
            // before it. The folder is not created again here.
            QDir(dir).removeRecursively();
            u.GetCalendarsClipartsZip(QStringLiteral("C"), dir + QLatin1Char('/'), false);
        },
        // Store assets, interface texts and the chat.
        [](QuietClient &u) { u.getfonts(QStringLiteral("S")); },
        [](QuietClient &u) { u.GetLangs(QStringLiteral("ES")); },
        [](QuietClient &u) {
            QList<TMsgChat *> lines;
            bool online = false;
            fuzz::ours([&] {
                u.GetChatText(QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("U"), QStringLiteral("ST"), lines,
                              online);
            });
            freeAll(lines);
        },
        // Session start and the shop account.
        [](QuietClient &u) {
            QString sessionid, newversionurl, currentversion;
            bool newversion = false, isadmin = false;
            TGenconfig genconfig;
            TSessionActions actions;
            u.InitSession(QStringLiteral("U"), QStringLiteral("N"), QStringLiteral("M"), 0, QStringLiteral("S"),
                          QString(), QStringLiteral("D"), false, QStringLiteral("1.0"), QStringLiteral("linux"), 0,
                          sessionid, newversion, newversionurl, currentversion, genconfig, actions, isadmin,
                          QStringLiteral("127.0.0.1"));
        },
        [](QuietClient &u) {
            QString distrib = QStringLiteral("D"), name, gender, xmldata, urllogin, tarifa;
            TDateTime birth = 0;
            TProvinciaData prov;
            QByteArray logo;
            QList<TWebLink *> links;
            fuzz::ours([&] {
                u.CheckMagentoLogin(QStringLiteral("S"), distrib, false, QStringLiteral("u"), QStringLiteral("p"), name,
                                    gender, birth, xmldata, urllogin, prov, logo, tarifa, &links);
            });
            freeAll(links);
            // Receives the same distrib, logo and urllogin as the login above, with whatever
            // values that call left in them, even when it failed.
            fuzz::ours([&] {
                u.CheckMagentoSecundaryLogo(QStringLiteral("S"), QStringLiteral("SS"), distrib, false, logo, urllogin);
            });
            // Safe to leave unguarded for memory's sake, since the links have been freed by now.
            u.RememberPWd(QStringLiteral("D"), QStringLiteral("u"), QStringLiteral("S"));
        },
        // Project and order queries, project files.
        [](QuietClient &u) {
            u.GetWebProjects(QStringLiteral("U"));
            fuzz::ours([&] { u.GetProjectInfo(QStringLiteral("P")); });
            fuzz::ours([&] { u.GetInvoiceInfo(QStringLiteral("I")); });
        },
        [](QuietClient &u) {
            // These elements free themselves, so no freeAll() is needed, whichever way the call
            // ends.
            std::vector<std::unique_ptr<TDtpfield>> fields;
            int pos = 0, count = 0;
            fuzz::ours([&] {
                u.LoadDocDB(false, QStringLiteral("P"), QStringLiteral("U"), QStringLiteral("D"), 0, fields, pos, count);
            });
            QString store, prod;
            u.TranslateProductVM(QStringLiteral("V"), store, prod);
            u.ProjectExists(QStringLiteral("U"), QStringLiteral("P"));
        },
        [](QuietClient &u) {
            const QString projects = fuzz::scratchPath(QStringLiteral("PROJECTS"));
            QDir(projects).removeRecursively();
            QDir().mkpath(projects);
            // Both calls are given the same path in a newly emptied folder, so the second one
            // meets whatever the first has written there.
            u.LoadDoc(projects + QStringLiteral("/P1.xml"), QStringLiteral("U"));
            u.LoadDocPack(projects + QStringLiteral("/P1.xml"), QStringLiteral("U"));
        },
        // Social photo and calendar data.
        [](QuietClient &u) {
            QString id, name;
            std::vector<std::unique_ptr<TfacebookAlbum>> fb;
            // id and name are shared by the five readers, so each starts with the values the
            // previous one left; the record lists are separate.
            fuzz::ours([&] { u.GetFaceBookData(QStringLiteral("fb_1"), id, name, fb); });
            std::vector<std::unique_ptr<TInstagramImage>> ig;
            fuzz::ours([&] { u.GetInstagramData(QStringLiteral("ig_1"), id, name, ig); });
            std::vector<std::unique_ptr<TGPSAlbum>> gps;
            fuzz::ours([&] { u.GetGPSData(QStringLiteral("gp_1"), id, name, gps); });
            std::vector<std::unique_ptr<TGoogleAlbum>> google;
            fuzz::ours([&] { u.GetGoogleData(QStringLiteral("go_1"), id, name, google); });
            std::vector<std::unique_ptr<TGoogleCalendar>> cals;
            fuzz::ours([&] { u.GetGoogleCalendarData(QStringLiteral("gc_1"), id, name, cals); });
        },
        // Prices and orders.
        [](QuietClient &u) {
            const QStringList options{QStringLiteral("A1")};
            QString debug;
            float weight = 0, vat = 0;
            fuzz::ours([&] {
                u.CheckPreu(QStringLiteral("P"), 20, &options, &options, QStringLiteral("B"), true, debug, weight, vat);
            });
            u.CheckDoc(QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("/p/P1.xml"));
        },
        // Pictures on the server, faces, the program's service calls.
        [](QuietClient &u) {
            QList<TFace *> faces;
            int w = 0, h = 0;
            fuzz::ours([&] {
                u.GetFacesInLocalResource(QStringLiteral("a.jpg"), QStringLiteral("U"), QStringLiteral("P"), faces, w, h);
            });
            freeAll(faces);
            QStringList pictures;
            fuzz::ours([&] { u.GetDocResources(QStringLiteral("/p/P1.xml"), QStringLiteral("U"), {}, &pictures); });
            fuzz::ours([&] { u.GetDate(); });
            fuzz::ours([&] { u.IsUserDocOwner(QStringLiteral("/p/P1.xml"), QStringLiteral("U")); });
            fuzz::ours([&] { u.CheckSaveDocEnded(QStringLiteral("/p/P1.xml"), QStringLiteral("U")); });
        },
        // The save, the order and the product views: replies to a PUT.
        [](QuietClient &u) {
            QBuffer doc;
            // The order matters: QBuffer ignores setData() once it is open.
            doc.setData("<doc/>");
            doc.open(QIODevice::ReadOnly);
            bool async = false;
            fuzz::ours([&] {
                u.SaveDoc(&doc, QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("/p/P1.xml"), async, {}, false);
            });
            fuzz::ours([&] {
                u.SetDocEnCompra(QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("/p/P1.xml"),
                                 QStringLiteral("ES"), QString(), QStringLiteral("<o/>"), false, {});
            });
            fuzz::ours([&] {
                u.ModifInvoice(QStringLiteral("U"), QStringLiteral("P"), QStringLiteral("O"), QStringLiteral("S"),
                               QStringLiteral("<o/>"));
            });
            QBuffer view;
            view.setData("VIEW");
            // Open both ways, so the call may read the four bytes as well as write to the same
            // device.
            view.open(QIODevice::ReadWrite);
            fuzz::ours([&] { u.RenderVista(QStringLiteral("V"), QStringLiteral("C"), &view); });
        },
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    // Small limits keep each run short; the limits themselves are covered
    // by the regression tests.
    THttpClient::SetMaxReplyBytes(qint64(1) << 20);
    // At most 64 entries of 1 MiB each and 2 MiB together, so two entries of full size already use
    // up the total.
    ZipLimits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 2 << 20;
    setZipLimits(limits);
    // Starts the server and builds the client now, so that the first input does not bear the cost
    // of it.
    client();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no byte to choose a call with. One byte is enough and stands for an empty
    // reply.
    if (size == 0)
        return 0;
    const auto &all = calls();
    // The low bits choose the call, the high bit a gzipped reply.
    const Call &call = all[(data[0] & 0x7F) % all.size()];
    {
        // The lock must be released before the call: the server needs it to answer, so holding it
        // would leave the client waiting until its deadline.
        std::lock_guard lock(g_replyLock);
        g_reply = fuzz::bytes(data + 1, size - 1);
        g_gzip = (data[0] & 0x80) != 0;
    }
    fuzz::ours([&] { call(*client()); });
    return 0;
}
