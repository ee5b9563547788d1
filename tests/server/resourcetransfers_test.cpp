// Resource transfers: the picture provider by origin and exact class, the
// QR code, the download jobs, the existence check, the faces and the
// server's list of a project's pictures.
#include "servertestutil.h"

#include "transferhooks.h"
#include "ubaseffect.h"
#include "ubaseimage.h"
#include "udtptypes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

// Encodes a plain 8 by 6 picture in the given format. The tests call it again to get the expected
// bytes, which works because the same pixels and format give the same encoding within one run.
QByteArray smallPicture(const char *format)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return b.data();
}

// A class derived from one of the four: it must not count as its base.
class DerivedClipart : public Tbaseclipart
{
public:
    using Tbaseclipart::Tbaseclipart;
};

// One call of the hook that adds a local resource, as DocResources records it. The fields are
// filled by position from a brace list, so their order must match the append in that hook.
struct Registered
{
    QString filename;
    bool copytointernal, upload, addasuploaded;
    QString id;
    TResOrigin origin;
    QString colec, name, senderid;
};

// Gives each test a fresh THttpUtil that talks to the suite's laboratory server, with hooks
// standing in for the program around it: the user is U1, the open project is P77, and log lines
// are collected in memory. Both identifiers turn up in the addresses that the tests expect.
class ResourceTransfers : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Some replies are stored under an action's name and others under the name of the picture
        // asked for, such as "star.jpg". The faces reply holds an h that is not a number and a
        // face with only an x, to show what happens to values that cannot be read or are absent.
        startServer({{"GetWeb2LocalResource.jpg", smallPicture("JPG")},
                     {"star.jpg", smallPicture("JPG")},
                     {"bg 1.jpg", smallPicture("JPG")},
                     {"GetQRCode.png", smallPicture("PNG")},
                     {"ExistsLocalResource.txt", "Y"},
                     {"GetFacesInLocalResource.xml", "<f w=\"640\" h=\"x\"><face x=\"1\" y=\"2\" w=\"3\" h=\"4\">"
                                                     "<eye x=\"5\" y=\"6\" w=\"7\" h=\"8\"/></face>"
                                                     "<face x=\"9\"/></f>"},
                     {"GetDocResources.xml", "<r/>"}});
    }
    void SetUp() override
    {
        // A fatal assertion leaves only the function it stands in. Without this wrapper a failed
        // base SetUp would return here and the lines below would go on to use a server that may
        // not exist.
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        // The client can be built only now, because its settings need the address of the running
        // server.
        http = std::make_unique<THttpUtil>(true, TOnGetCurrentLang(), CapturingHttpUtil::settingsFor(server->baseUrl()));
        // A cache folder as the program's client has one: the calls' cache switch shows in it.
        http->SetCacheDir(util->CacheDir());
        std::lock_guard lock(logMutex);
        logged.clear(); // the client's note that it has no cache folder
    }
    void TearDown() override
    {
        // The client is released before the base class takes down what its SetUp provided, the
        // reverse of the order in which they were built.
        http.reset();
        LabServerSuite::TearDown();
    }
    // Returns the texts logged as errors, in the order they came. It takes logMutex itself, and
    // that mutex is not recursive, so a caller must not already hold it.
    QStringList errorLines()
    {
        std::lock_guard lock(logMutex);
        QStringList out;
        for (const auto &[text, error] : logged)
            if (error)
                out << text;
        return out;
    }
    // Asks for one picture and returns everything written to the stream. The file name is the same
    // each time and matters only for the user's own pictures; other origins are addressed through
    // info. The two flags passed on show up as ACCEPTJNG=-1 and ACCEPTWEBP=0.
    QByteArray fetch(const Timainfo &info, const std::type_info &cls, QString &mime, const QString &size = "LOW")
    {
        QBuffer st;
        st.open(QIODevice::ReadWrite);
        http->OnGetResource("C:/photos/own pic.jpg", size, &st, &info, cls, true, false, mime);
        return st.data();
    }

    // Held wherever logged is read or changed. Both are declared before the hooks, so they are
    // destroyed after them and the logging lambda does not outlive what it writes to.
    std::mutex logMutex;
    QList<QPair<QString, bool>> logged;
    ServerClientHooksGuard hooks{{[this](const QString &t, TDateTime, bool e) {
                                      std::lock_guard lock(logMutex);
                                      logged.append({t, e});
                                  },
                                  {},
                                  [] { return QStringLiteral("U1"); }}};
    // The project identifier in the addresses is this file's name without folder and extension,
    // P77.
    CurrentProjectFileHookGuard project{[] { return QStringLiteral("/home/a/PROJECTS/P77.xml"); }};
    std::unique_ptr<THttpUtil> http;
};

TEST_F(ResourceTransfers, PicturesAreAskedByOriginAndPacked)
{
    Timainfo info;
    info.colec = "T9";
    info.name = "bg 1.jpg";
    QString mime;
    struct Case
    {
        TResOrigin origin;
        // type_info cannot be copied, so the row keeps a reference; the object that typeid names
        // lives until the program ends.
        const std::type_info &cls;
        QString action;
        QString query;
    };
    // Template pictures belong to user ADMIN and take their project and file from info. The user's
    // own pictures, with either origin, take the current user and project and the file name passed
    // in. For catalogue items the class picks the action and info gives the archive and item.
    // Backgrounds alone have neither ACCEPT flag.
    const Case cases[] = {
        {ro_template, typeid(TbaseImage), "GetWeb2LocalResource",
         "SIZE=LOW&USERID=ADMIN&PROJECTID=T9&ACCEPTJNG=-1&ACCEPTWEBP=0&FILE=bg%201.jpg"},
        {ro_user, typeid(TbaseImage), "GetWeb2LocalResource",
         "SIZE=LOW&USERID=U1&PROJECTID=P77&ACCEPTJNG=-1&ACCEPTWEBP=0&FILE=own%20pic.jpg"},
        {ro_user_local, typeid(TbaseImage), "GetWeb2LocalResource",
         "SIZE=LOW&USERID=U1&PROJECTID=P77&ACCEPTJNG=-1&ACCEPTWEBP=0&FILE=own%20pic.jpg"},
        {ro_colec, typeid(Tbaseclipart), "GetClipArtItem",
         "ZIP_FILE=T9&ITEM=bg%201.jpg&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0"},
        {ro_colec, typeid(TBaseMaskEffect), "GetMaskItem",
         "ZIP_FILE=T9&ITEM=bg%201.jpg&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0"},
        {ro_colec, typeid(TBaseFrameEffect), "GetFrameItem",
         "ZIP_FILE=T9&ITEM=bg%201.jpg&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0"},
        {ro_colec, typeid(TBaseBackground), "GetFondoItem", "ZIP_FILE=T9&ITEM=bg%201.jpg&HIGHRES=0&MINI=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Forgets the requests of the previous case, so that the count of one below speaks for
        // this case only.
        server->reset();
        info.origin = c.origin;
        mime.clear();
        // The size word does not reach catalogue items.
        const QByteArray got = fetch(info, c.cls, mime, "MINI");
        // The rows are written with LOW but the fetch asks for MINI. Document addresses must
        // therefore show SIZE=MINI, while catalogue addresses are expected unchanged, with MINI=0.
        const QString want = c.origin == ro_colec ? c.query : QString(c.query).replace("SIZE=LOW", "SIZE=MINI");
        EXPECT_EQ(lastRawQuery(c.action), want);
        EXPECT_FALSE(keptInCache(c.action, http.get()));
        EXPECT_EQ(server->requests().size(), 1);
        EXPECT_EQ(mime, "image/jpg");
        // The stream holds one "?" in front of the picture, whose own bytes are unchanged.
        EXPECT_EQ(got, "?" + smallPicture("JPG"));
    }
    // A catalogue item served by name from the laboratory's pictures.
    info.origin = ro_colec;
    info.name = "star.jpg";
    EXPECT_EQ(fetch(info, typeid(Tbaseclipart), mime), "?" + smallPicture("JPG"));
}

TEST_F(ResourceTransfers, CatalogueItemOfAnotherClassFailsWithoutARequest)
{
    Timainfo info;
    info.origin = ro_colec;
    info.colec = "Z";
    info.name = "n";
    QString mime;
    // The action is chosen by exact type. DerivedClipart is refused although its base is accepted,
    // and TbaseImage, which serves the other origins, has no catalogue action. The check comes
    // before any traffic, hence the empty request list at the end.
    for (const std::type_info *cls : {&typeid(DerivedClipart), &typeid(TbaseImage)}) {
        const QString message = errorOf([&] { fetch(info, *cls, mime); });
        EXPECT_TRUE(message.startsWith("OnGetResource: no address for class ")) << message.toStdString();
    }
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(ResourceTransfers, FailedFetchesAreLoggedAndRaisedWithTheirNames)
{
    // "*" matches any action, and "times" 0 keeps the rule in force, which the three failing calls
    // below need.
    server->addRule(QJsonObject{{"action", "*"}, {"status", 404}, {"times", 0}});
    Timainfo info;
    info.origin = ro_user;
    QString mime;
    const QString doc = errorOf([&] { fetch(info, typeid(TbaseImage), mime); });
    // The error for a user's picture starts with the file name as the caller gave it, while a
    // catalogue item and a QR code start with the address requested.
    EXPECT_TRUE(doc.startsWith("C:/photos/own pic.jpg:get:")) << doc.toStdString();
    info.origin = ro_colec;
    info.colec = "Z";
    info.name = "n";
    const QString item = errorOf([&] { fetch(info, typeid(Tbaseclipart), mime); });
    EXPECT_TRUE(item.startsWith(server->baseUrl() + "/GetClipArtItem?ZIP_FILE=Z&ITEM=n&")) << item.toStdString();
    QBuffer st;
    st.open(QIODevice::ReadWrite);
    const QString qr = errorOf([&] { http->OnGetQRCode("a b", &st); });
    EXPECT_TRUE(qr.startsWith(server->baseUrl() + "/GetQRCode?TXT=a%20b:get:")) << qr.toStdString();

    const QStringList lines = errorLines();
    // Each failure is logged once as well as raised. The count is asserted fatally because the
    // lines are indexed next, in the order of the calls.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Web2LocalResource:C:/photos/own pic.jpg::P77:U1:LOW:get:")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Web2LocalResource:url:get:")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("OnGetQRCode:" + server->baseUrl() + "/GetQRCode?TXT=a%20bget:")) << lines[2].toStdString();
}

TEST_F(ResourceTransfers, QRCodeLandsInTheStream)
{
    QBuffer st;
    st.open(QIODevice::ReadWrite);
    http->OnGetQRCode("https://x/?a=1&b=2", &st);
    // The text is encoded as a whole, so its own "&b=2" stays inside TXT and does not become a
    // second parameter.
    EXPECT_EQ(lastRawQuery("GetQRCode"), "TXT=https%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2");
    EXPECT_FALSE(keptInCache("GetQRCode", http.get()));
    EXPECT_EQ(st.data(), smallPicture("PNG"));
}

TEST_F(ResourceTransfers, DownloadJobsAndAddresses)
{
    // These calls only prepare a job: the address is complete, but nothing has been sent, as the
    // empty request list below confirms. The flags false and true become ACCEPTJNG=0 and
    // ACCEPTWEBP=-1, and the last argument comes back as file2precheck.
    const WebResourcePtr own = http->GetImageResource("/x/a b.jpg", "MINI", nullptr, nullptr, false, true, "/c/a");
    EXPECT_EQ(own->url(), server->baseUrl() + "/GetWeb2LocalResource?SIZE=MINI&USERID=U1&PROJECTID=P77&ACCEPTJNG=0"
                                              "&ACCEPTWEBP=-1&FILE=a%20b.jpg");
    EXPECT_EQ(own->file2precheck(), "/c/a");
    // The template variant puts ADMIN and the given template T5 where the other job uses the
    // current user and project.
    const WebResourcePtr tpl = http->GetTemplateImageResource("/x/t.jpg", "T5", "LOW", nullptr, nullptr, true, true, "");
    EXPECT_EQ(tpl->url(), server->baseUrl() + "/GetWeb2LocalResource?SIZE=LOW&USERID=ADMIN&PROJECTID=T5&ACCEPTJNG=-1"
                                              "&ACCEPTWEBP=-1&FILE=t.jpg");
    EXPECT_TRUE(server->requests().isEmpty());
    // The viewer's address is built on the server's origin and does not include the path that
    // baseUrl adds.
    EXPECT_EQ(http->GetprojectQRCode("P77"), server->origin() + "/lab/viewer.dll?projectcode=P77");
    EXPECT_EQ(http->GetUrlForceIE9("https://a/?b=c"), server->baseUrl() + "/GetIE9URL?URL=https%3A%2F%2Fa%2F%3Fb%3Dc");
}

TEST_F(ResourceTransfers, ExistenceIsExactlyY)
{
    // Only the single character "Y" means that the file exists. Lower case, a leading blank and an
    // empty reply all count as no, without an error.
    const std::pair<QByteArray, bool> replies[] = {{"Y", true}, {"N", false}, {"y", false}, {" Y", false}, {"", false}};
    for (const auto &[reply, exists] : replies) {
        server->setFile("ExistsLocalResource.txt", reply);
        EXPECT_EQ(http->GetExistsLocalResource("/x/photo.JPEG", "U2", "P2"), exists) << reply.toStdString();
    }
    EXPECT_EQ(lastRawQuery("ExistsLocalResource"), "FILE=photo.JPEG&USERID=U2&PROJECTID=P2");
    EXPECT_FALSE(last("ExistsLocalResource").value("keyed").toBool());
    // The same address has to give a new answer in each round of the loop, so the reply must not
    // come from the cache.
    EXPECT_FALSE(keptInCache("ExistsLocalResource", http.get()));
}

TEST_F(ResourceTransfers, FacesAreAppended)
{
    // Must be in place before the call, since it records the timeouts set while it exists. Exactly
    // one, 15000, is expected.
    RecordedTimeouts timeouts;
    QList<TFace *> faces;
    // The list starts with one face so that appending can be told from replacing: one present plus
    // two received makes three, and the new ones begin at index 1.
    faces.append(new TFace);
    int w = 0, h = 0;
    http->GetFacesInLocalResource("/x/p.jpg", "U1", "P1", faces, w, h);
    EXPECT_EQ(lastRawQuery("GetFacesInLocalResource"), "FILE=p.jpg&USERID=U1&PROJECTID=P1");
    EXPECT_FALSE(keptInCache("GetFacesInLocalResource", http.get()));
    EXPECT_EQ(timeouts.seen(), std::vector<int>{15000});
    EXPECT_EQ(w, 640);
    // The reply's h is "x", which is not a number and is read as 0 without failing the call.
    EXPECT_EQ(h, 0);
    ASSERT_EQ(faces.size(), 3);
    EXPECT_EQ(faces[1]->h, 4);
    ASSERT_EQ(faces[1]->LEyes.size(), 1);
    EXPECT_EQ(faces[1]->LEyes[0]->w, 7);
    EXPECT_EQ(faces[2]->x, 9);
    // The list holds plain pointers, and the caller has to delete the faces the call added along
    // with its own.
    qDeleteAll(faces);
}

// Adds a canned list of five pictures, an image folder and a recording hook, so that a test can
// see which entries of the server's list are registered and with what values.
class DocResources : public ResourceTransfers
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ResourceTransfers::SetUp());
        // The items spell needupload in several ways: -1, True and true mean yes, 0 and false mean
        // no. Two of the names point outside the image folder, and the origins include one out of
        // range and one that is not a number.
        server->setFile("GetDocResources.xml",
                        "<r><item value=\"a.jpg\" origin=\"0\" colec=\"c\" name=\"n\" needupload=\"-1\" senderid=\"s1\"/>"
                        "<item value=\"https://srv/b.jpg\" origin=\"9\" needupload=\"0\" senderid=\"s2\"/>"
                        "<item value=\"../../.ssh/id_rsa\" origin=\"0\" needupload=\"True\"/>"
                        "<item value=\"C:\\Windows\\x.ini\" needupload=\"true\"/>"
                        "<item value=\"c.jpg\" origin=\"x\" needupload=\"false\"/></r>");
    }
    DirImasHookGuard dirImas{[] { return QStringLiteral("/home/a/PROJECTS/P77/"); }};
    QList<Registered> registered;
    // Stands in for the registration of a picture. It expects no stream, because the list brings
    // names and no content, and copies the fields out of info during the call without keeping the
    // pointer. registered is declared earlier, so it outlives this hook.
    AddLocalResourceHookGuard add{[this](QIODevice *s, const QString &filename, bool copytointernal, bool upload,
                                         bool addasuploaded, TNotifyEvent, const QString &id, const Timainfo *info,
                                         const QString &senderid) {
        EXPECT_EQ(s, nullptr);
        registered.append({filename, copytointernal, upload, addasuploaded, id, info->origin, info->colec, info->name,
                           senderid});
        return filename;
    }};
};

TEST_F(DocResources, WithoutAListEachPictureIsRegistered)
{
    // With no list to fill, each accepted item goes to the registration hook. The project may be
    // given as a path, which is cut to P77 for the request, or as the bare identifier, as the next
    // tests do.
    http->GetDocResources("/home/a/PROJECTS/P77.xml", "U1", nullptr, nullptr);
    EXPECT_EQ(lastRawQuery("GetDocResources"), "USERID=U1&PROJECTID=P77");
    EXPECT_TRUE(last("GetDocResources").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("GetDocResources", http.get()));
    ASSERT_EQ(registered.size(), 3);
    const Registered &a = registered[0];
    // This item has needupload -1, so its name is placed in the image folder and upload is set
    // while addasuploaded is not. The next item, with 0, keeps its address as it came and has the
    // two flags the other way round.
    EXPECT_EQ(a.filename, "/home/a/PROJECTS/P77/a.jpg");
    EXPECT_FALSE(a.copytointernal);
    EXPECT_TRUE(a.upload);
    EXPECT_FALSE(a.addasuploaded);
    EXPECT_TRUE(a.id.isEmpty());
    EXPECT_EQ(a.origin, ro_user);
    EXPECT_EQ(a.colec, "c");
    EXPECT_EQ(a.name, "n");
    EXPECT_EQ(a.senderid, "s1");
    const Registered &b = registered[1];
    EXPECT_EQ(b.filename, "https://srv/b.jpg");
    EXPECT_FALSE(b.upload);
    EXPECT_TRUE(b.addasuploaded);
    EXPECT_EQ(b.origin, ro_template); // 9 is no origin
    // The origin "x" cannot be read as a number and ends as ro_template too.
    EXPECT_EQ(registered[2].origin, ro_template);

    // The two names that would reach outside the image folder were skipped.
    const QStringList lines = errorLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(": ../../.ssh/id_rsa"));
    EXPECT_TRUE(lines[1].endsWith(": C:\\Windows\\x.ini"));
}

TEST_F(DocResources, WithAListOnlyNamesAreReturned)
{
    QStringList L;
    http->GetDocResources("P77", "U1", nullptr, &L);
    // The names match those registered without a list. Only a.jpg, which needs an upload, gets the
    // folder in front; c.jpg has needupload "false" and stays bare. The two refused names are
    // absent here as well.
    EXPECT_EQ(L, QStringList({"/home/a/PROJECTS/P77/a.jpg", "https://srv/b.jpg", "c.jpg"}));
    EXPECT_TRUE(registered.isEmpty());
}

TEST_F(DocResources, ANeeduploadThatIsNoBooleanFailsAfterTheItemsBefore)
{
    // Items are handled one at a time in the order of the reply. The first is registered, the
    // second raises the error, and the third is not reached; what was registered before the
    // failure is not undone.
    server->setFile("GetDocResources.xml", "<r><item value=\"a.jpg\" needupload=\"0\"/>"
                                           "<item value=\"b.jpg\" needupload=\"sometimes\"/>"
                                           "<item value=\"c.jpg\" needupload=\"0\"/></r>");
    EXPECT_EQ(errorOf([&] { http->GetDocResources("P77", "U1", nullptr, nullptr); }),
              "'sometimes' is not a valid boolean value");
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].filename, "a.jpg");
}

} // namespace
