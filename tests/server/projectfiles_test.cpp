// The project copies on the server: packed downloads, the store's copy,
// rename, owner, delete and zip actions, and the replies read exactly.
#include "labserver_fixture.h"
#include "servertestutil.h"
#include "zipfixture.h"

#include "../foundation/picturefixtures.h"

#include "imagecodecs.h"
#include "packedimage.h"
#include "hookguards.h"
#include "serverhooks.h"
#include "testsupport.h"
#include "udtpfield.h"
#include "uhttputil.h"
#include "uwebproj.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Every file under a folder with its bytes, by relative path.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    // The map sorts by path, so two snapshots compare equal whatever order the folder lists its
    // entries in, and a loop over one yields the names sorted.
    std::map<QString, QByteArray> out;
    QDir root(folder);
    // A std::function held by name lets the lambda call itself. Folders are walked but get no
    // entry of their own, so an added empty folder does not show in a comparison. Hidden entries
    // are listed so that a leftover dot file does show.
    std::function<void(const QString &)> walk = [&](const QString &rel) {
        QDir d(root.filePath(rel));
        for (const QFileInfo &fi : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Under the folder "P1" the file "b.JPG" becomes "P1/b.JPG"; at the top, where rel is
            // empty, the name stands alone without a leading slash.
            const QString r = rel.isEmpty() ? fi.fileName() : rel + '/' + fi.fileName();
            if (fi.isDir())
                walk(r);
            else
                out[r] = readFile(fi.filePath());
        }
    };
    walk(QString());
    return out;
}

// googletest runs SetUpTestSuite once for the suite but builds a new fixture object for each test.
// The server with its scripted replies is therefore shared, while the temporary folder and the
// three paths are fresh. A test that scripts a reply with setFile has to reckon with the tests
// after it.
class ProjectFiles : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Each reply is named after the action it answers. In LoadDocDB.xml the attribute values
        // are percent-encoded, a foreign child stands between the FIELD records, and the records
        // are not in alphabetical order; LoadDocDBReadsTheRecords relies on all three.
        startServer({
            {"TranslateProductVM.xml", "<r><store>S9</store><product>PR7</product></r>"},
            {"LoadDocDB.xml", "<db POS=\"3\" COUNT=\"12\"><FIELD NAME=\"n%C3%BAm\" VALUE=\"a%20b\"/>"
                              "<OTHER NAME=\"x\" VALUE=\"y\"/><FIELD NAME=\"b\" VALUE=\"2\"/>"
                              "<FIELD NAME=\"a\" VALUE=\"1\"/></db>"},
            {"DelTmpProject.txt", "done"},
            {"PreviewDoc.pdf", "%PDF-new"},
        });
    }
    void SetUp() override
    {
        // The macro leaves SetUp at once if the base fails fatally, so the paths are not set up on
        // top of a broken base.
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        // Nothing is created on disk here; a test writes what it needs. The project file and its
        // picture folder share the base name "P1", which is also the PROJECTID the tests expect in
        // the queries.
        projects = dir.filePath("PROJECTS");
        project = projects + "/P1.xml";
        folder = projects + "/P1";
    }

    // Puts a document into the server's store under the base name of projectFile. The bytes come
    // from a buffer, and the callers pass paths they have not written. ASSERT_TRUE returns from
    // this helper but not from the calling test, which runs on after a failed save.
    void saveOnServer(const QString &projectFile, const QByteArray &doc, const QString &user = "U1")
    {
        QBuffer b;
        b.setData(doc);
        b.open(QIODevice::ReadOnly);
        bool async = false;
        ASSERT_TRUE(util->SaveDoc(
            &b, user, "ST", projectFile, async, [](TObject *, int) {}, false));
    }

    // QTemporaryDir deletes its folder when the fixture object goes, so no project file passes
    // from one test to the next.
    QTemporaryDir dir;
    QString projects, project, folder;
};

// The pack ends as the project file, a packed ".png" container for the JNG
// and marked JPEGs; no JNG, no zip, no work folder is left. Pictures an
// earlier load marked are not marked again.
TEST_F(ProjectFiles, LoadDocPackUnpacksConvertsAndMovesIntoPlace)
{
    const QByteArray jpeg = fixtures::encodeJpeg(fixtures::gradient(40, 30));
    const QByteArray jng = fixtures::jng(fixtures::gradient(32, 24), false);
    // The entries cover a JNG to convert, a JPEG with an upper-case extension, a JPEG in a
    // subfolder and an archive that is itself content. thumbs.zip has to stay in the folder, while
    // the downloaded pack must not.
    server->setFile("pack_P1.zip", zipfixture::makeZip({{"P1.xml", "<doc>server</doc>"},
                                                        {"a.jng", jng},
                                                        {"b.JPG", jpeg},
                                                        {"pics/", {}},
                                                        {"pics/c.jpg", jpeg},
                                                        {"thumbs.zip", "THUMBS"}}));
    // The local document differs from the packed one, so a replacement can be told from a file
    // left alone. old.jpg is not in the pack: it has to survive and keep its single "?".
    writeFile(project, "<doc>local</doc>");
    writeFile(folder + "/old.jpg", "?earlier");

    // The second round loads over the result of the first, where a.png, b.JPG and c.jpg already
    // exist and are marked. It must replace them and again end with one "?" in front of each.
    for (int round = 0; round < 2; ++round) {
        // The message is built when the assertion fails, and last() needs a list that is not
        // empty, hence the check before it.
        ASSERT_TRUE(util->LoadDocPack(project, "U 1"))
            << (util->lines.isEmpty() ? "" : util->lines.last().text.toStdString());
        EXPECT_EQ(readFile(project), "<doc>server</doc>");
        const auto files = snapshot(folder);
        QStringList names;
        for (const auto &f : files)
            names << f.first;
        // The list is in map order. pics/c.jpg appears as plain "c.jpg", so subfolders of the pack
        // are flattened, and a.jng appears under its new name a.png.
        EXPECT_EQ(names, QStringList({"a.png", "b.JPG", "c.jpg", "old.jpg", "thumbs.zip"}));
        // The JPEG bytes are unchanged behind the mark: the pictures are not encoded again.
        EXPECT_EQ(files.at("b.JPG"), '?' + jpeg);
        EXPECT_EQ(files.at("c.jpg"), '?' + jpeg);
        EXPECT_EQ(files.at("old.jpg"), "?earlier");
        const QByteArray png = files.at("a.png");
        // The hex escape ends before "P", which is no hex digit, so this is the mark, the byte
        // 0x89 and the letters PNG.
        EXPECT_TRUE(png.startsWith("?\x89PNG"));
        EXPECT_TRUE(png.endsWith(packedImageTag()));
        // Nothing beside the project but its file and folder.
        EXPECT_EQ(QDir(projects).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"P1", "P1.xml"}));
    }
    // This is the request of the second round. The blank in "U 1" shows that the user comes
    // through the query's encoding unchanged.
    const QJsonObject req = last("LoadDocPack");
    EXPECT_FALSE(keptInCache("LoadDocPack"));
    EXPECT_TRUE(req.value("keyValid").toBool());
    EXPECT_EQ(lastQuery("LoadDocPack").queryItemValue("USERID"), "U 1");
    EXPECT_EQ(lastQuery("LoadDocPack").queryItemValue("PROJECTID"), "P1");
}

// A hostile or broken pack fails before the project changes: its file and
// folder stay as they were, and nothing lands outside.
TEST_F(ProjectFiles, ABadPackLeavesTheProjectAsItWas)
{
    const QByteArray jpeg = fixtures::encodeJpeg(fixtures::solid(8, 8, 0xFF336699));
    const QByteArray goodZip = zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"x.jpg", jpeg}});
    // The bytes begin 0, 138, 25. The i / 13 term stretches the repeat of the pattern from 251
    // bytes to 13 * 251 = 3263. The entry makes up nearly all of the archive, which is why the
    // middle byte flipped below falls into its data.
    QByteArray big(20000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919 + i / 13) % 251);
    QByteArray corrupt = zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"big.bin", big}});
    // A byte in the middle of the big entry's data.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    // Each pack has one thing wrong with it. Since subfolders are flattened and names compared
    // without case, a/x.jpg and b/X.JPG would claim one file, and so would a.jng, once converted
    // to a.png, and A.png. The flag after the link entry's data makes that entry a symbolic link.
    // The zero-filled picture is 3 << 20 = 3145728 bytes long but packs very small.
    const struct
    {
        const char *what;
        QByteArray pack;
        int status = 0; // the server's answer instead of the pack
    } cases[] = {
        {"symbolic link", zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"link.jpg", "/etc/passwd", true}})},
        {"absolute name", zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"/tmp/evil.jpg", jpeg}})},
        {"parent part", zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"pics/../../evil.jpg", jpeg}})},
        {"corrupt archive", corrupt},
        {"not a zip", "this is no archive"},
        {"no project document", zipfixture::makeZip({{"other.xml", "<doc/>"}, {"x.jpg", jpeg}})},
        {"undecodable JNG", zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"a.jng", "not a picture"}})},
        {"empty reply", {}},
        {"no pack", goodZip, 404},
        {"two pictures of one name", zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"a/x.jpg", jpeg}, {"b/X.JPG", jpeg}})},
        {"a JNG beside its PNG",
         zipfixture::makeZip(
             {{"P1.xml", "<doc/>"}, {"a.jng", fixtures::jng(fixtures::gradient(8, 8), false)}, {"A.png", "?PNG"}})},
        {"a picture that unpacks far beyond its packed size",
         zipfixture::makeZip({{"P1.xml", "<doc/>"}, {"bomb.jpg", QByteArray(3 << 20, '\0')}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server->setFile("pack_P1.zip", c.pack);
        // Status 0 leaves the pack itself as the answer. The 404 case carries a good pack, so
        // there the status alone has to make the load fail.
        if (c.status)
            server->addRule({{"action", "LoadDocPack"}, {"status", c.status}, {"times", 3}});
        writeFile(project, "<doc>local</doc>");
        writeFile(folder + "/keep.jpg", "?kept");
        // The snapshot covers the whole temporary folder and not just the project's, so a file
        // that climbs out of the picture folder is noticed too. Taking it after the writes of each
        // case keeps one case from counting against the next.
        const auto before = snapshot(dir.path());
        // With the old lines gone, the line checked below must come from this call.
        util->lines.clear();
        EXPECT_FALSE(util->LoadDocPack(project, "U1"));
        EXPECT_EQ(snapshot(dir.path()), before);
        ASSERT_FALSE(util->lines.isEmpty());
        EXPECT_TRUE(util->lines.last().error);
        // The log line reads action, message, file and user, parted by colons. A failed pack is
        // logged as LoadDoc, not as LoadDocPack.
        EXPECT_TRUE(util->lines.last().text.startsWith("LoadDoc exception:"));
        EXPECT_TRUE(util->lines.last().text.endsWith(":" + project + ":U1"));
    }
}

// Only a project document replaces the project: a status-200 page of a
// proxy or a server in trouble leaves the earlier file, and is no success.
TEST_F(ProjectFiles, LoadDocCommitsOnlyAProjectDocument)
{
    // The proxy page and the error element are well-formed XML, so testing that a reply parses
    // would not be enough to turn them away.
    const struct
    {
        const char *what;
        QByteArray reply;
        bool loaded;
    } cases[] = {
        {"project", "<doc><pages/></doc>", true},
        {"proxy page", "<html><body><h1>Proxy login</h1></body></html>", false},
        {"text", "Service temporarily unavailable", false},
        {"empty", "", false},
        {"other XML", "<error code=\"1\"/>", false},
    };
    for (const auto &c : cases) {
        writeFile(project, "<doc>mine</doc>");
        server->setFile("doc_P1.xml", c.reply);
        util->lines.clear();
        EXPECT_EQ(util->LoadDoc(project, "U1"), c.loaded) << c.what;
        // A loaded reply is stored byte for byte; a refused one leaves the text written at the
        // start of the pass.
        EXPECT_EQ(readFile(project), c.loaded ? c.reply : QByteArray("<doc>mine</doc>")) << c.what;
        if (!c.loaded) {
            ASSERT_FALSE(util->lines.isEmpty()) << c.what;
            // The reason is part of the check, so a load that fails for some other cause, such as
            // a lost connection, does not pass as a refusal.
            EXPECT_TRUE(util->lines.last().text.startsWith("LoadDoc exception:the reply is no project document"))
                << util->lines.last().text.toStdString();
        }
    }
}

// A pack streams to disk: it may be far larger than a reply held in memory.
TEST_F(ProjectFiles, APackLargerThanAReplyInMemoryLoads)
{
    // 64 * 1024 is 65536, the number the error text at the end of the test must name. The picture
    // alone has 400 * 1024 = 409600 bytes once unpacked.
    const MaxReplyBytesGuard memoryLimit(64 * 1024);
    QByteArray picture(400 * 1024, Qt::Uninitialized);
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919 + i / 13) % 251);
    server->setFile("pack_P1.zip", zipfixture::makeZip({{"P1.xml", "<doc>big</doc>"}, {"big.bin", picture}}));
    ASSERT_TRUE(util->LoadDocPack(project, "U1")) << (util->lines.isEmpty() ? "" : util->lines.last().text.toStdString());
    EXPECT_EQ(readFile(project), "<doc>big</doc>");
    // big.bin has no picture extension, so it must arrive without the "?" that JPEGs get.
    EXPECT_EQ(readFile(folder + "/big.bin"), picture);
    // The project document itself is a reply held in memory.
    server->setFile("doc_P1.xml", "<doc>" + QByteArray(100 * 1024, 'x') + "</doc>");
    // This document has 100 * 1024 + 11 = 102411 bytes and exceeds the limit of 65536. The file
    // keeps what the pack brought.
    EXPECT_FALSE(util->LoadDoc(project, "U1"));
    EXPECT_EQ(readFile(project), "<doc>big</doc>");
    EXPECT_TRUE(util->lines.last().text.contains(" than 65536 bytes"))
        << util->lines.last().text.toStdString();
}

// Offline, a download over a project the customer has keeps it.
TEST_F(ProjectFiles, FailedDownloadsKeepTheEarlierFile)
{
    writeFile(project, "<doc>mine</doc>");
    util->Online = false;
    EXPECT_FALSE(util->LoadDoc(project, "U1"));
    EXPECT_EQ(readFile(project), "<doc>mine</doc>");
    // The download's target is the project file itself, so a target emptied or removed before the
    // reply is there would show in the next check.
    EXPECT_FALSE(util->ZipProject(project, "U1", "P1"));
    EXPECT_EQ(readFile(project), "<doc>mine</doc>");
    EXPECT_TRUE(util->lines.last().text.startsWith("ZipDoc exception:"));
    EXPECT_TRUE(util->lines.last().text.endsWith(":" + project + ":U1"));
    util->Online = true;

    // No zip on the server for this project: 404, the file stays.
    EXPECT_FALSE(util->ZipProject(project, "U1", "P1"));
    EXPECT_EQ(readFile(project), "<doc>mine</doc>");

    const QString pdf = dir.filePath("p.pdf");
    writeFile(pdf, "%PDF-old");
    // The rule is used up by the first request: the call after it reaches the scripted PDF.
    // PreviewDoc reports the failure by throwing, unlike LoadDoc and ZipProject, which return
    // false and log.
    server->addRule({{"action", "PreviewDoc"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { util->PreviewDoc(project, "P1", "U1", pdf); }), "server response=500");
    EXPECT_EQ(readFile(pdf), "%PDF-old");
    util->PreviewDoc(project, "P1", "U1", pdf);
    EXPECT_EQ(readFile(pdf), "%PDF-new");
    EXPECT_EQ(last("PreviewDoc").value("method").toString(), "PUT");
    // The request body is the project file read from disk, recorded by the server as base64. That
    // it still says "mine" confirms once more that the failed downloads left it alone.
    EXPECT_EQ(QByteArray::fromBase64(last("PreviewDoc").value("body").toString().toLatin1()), "<doc>mine</doc>");
    EXPECT_EQ(last("PreviewDoc").value("query").toString(), "USERID=U1&PROJECTID=P1");

    THttpUtil http(true, {}, CapturingHttpUtil::settingsFor(server->baseUrl()));
    const QString res = dir.filePath("res.zip");
    writeFile(res, "earlier");
    // The call's outcome is judged by the target file alone. Blank, "&" and "=" in the template
    // name have to arrive as %20, %26 and %3D, or the name would split into two parameters.
    http.GetTemplateResources("Mi plantilla&x=1", "PG1", res); // no such action: 404
    EXPECT_EQ(readFile(res), "earlier");
    EXPECT_EQ(server->requests("GetTemplateResources").last().toObject().value("query").toString(),
              "TEMPLATENAME=Mi%20plantilla%26x%3D1&PAGEID=PG1");
    // From here on the action has an answer, so the same target is now replaced.
    server->setFile("GetTemplateResources.zip", "RESOURCES");
    http.GetTemplateResources("T", "PG1", res);
    EXPECT_EQ(readFile(res), "RESOURCES");
}

// Copy, rename, hand over and delete act on the store; the new name is
// percent-encoded, so "&" or "=" cannot add a parameter.
TEST_F(ProjectFiles, CopyRenameOwnerAndExistence)
{
    RecordedTimeouts timeouts;
    saveOnServer(project, "<doc>A</doc>");
    EXPECT_TRUE(util->ProjectExists("U1", "P1"));
    // The existence query goes out without a key, while the copy and the rename below must carry a
    // valid one.
    EXPECT_FALSE(last("ExistsDoc").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("ExistsDoc"));
    EXPECT_FALSE(util->ProjectExists("U1", "P2"));

    EXPECT_TRUE(util->DuplicateProject("U1", "P1", "P2"));
    EXPECT_TRUE(last("CloneDoc").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("CloneDoc"));
    EXPECT_EQ(last("CloneDoc").value("query").toString(), "USERID=U1&PROJECTID=P1&NEWPROJECTID=P2");
    // A save, two existence checks and the copy have run by now, yet a single timeout has been
    // recorded.
    EXPECT_EQ(timeouts.seen(), (std::vector<int>{60000}));
    EXPECT_TRUE(util->ProjectExists("U1", "P2"));
    EXPECT_FALSE(util->DuplicateProject("U1", "NOPE", "P3")); // "notfound"

    // The letter á is C3 A1 in UTF-8 and so becomes %C3%A1 in the query checked below.
    EXPECT_TRUE(util->RenameProject("U1", "P2", "Mi álbum & co=1"));
    EXPECT_TRUE(last("RenameDoc").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("RenameDoc"));
    EXPECT_EQ(last("RenameDoc").value("query").toString(),
              "USERID=U1&PROJECTID=P2&NEWPROJECTNAME=Mi%20%C3%A1lbum%20%26%20co%3D1");

    // The project is given by its path, and the query carries the base name: ".../P2.xml" is sent
    // as P2.
    EXPECT_TRUE(util->ChangeDocOwner("U1", "U2", projects + "/P2.xml"));
    EXPECT_FALSE(last("ChangeDocOwner").value("keyed").toBool());
    EXPECT_EQ(last("ChangeDocOwner").value("query").toString(), "USERID=U1&NEWUSERID=U2&PROJECTID=P2");
    EXPECT_FALSE(util->ChangeDocOwner("U1", "U3", projects + "/P2.xml")); // no longer the owner
    // U2 does own P2 by now, so it is the status 500 that must make this call answer false.
    server->addRule({{"action", "ChangeDocOwner"}, {"status", 500}});
    EXPECT_FALSE(util->ChangeDocOwner("U2", "U3", projects + "/P2.xml"));

    // The server's copy is what LoadDoc brings.
    EXPECT_TRUE(util->LoadDoc(projects + "/P2.xml", "U2"));
    // P2 holds the document saved as P1: neither the rename nor the change of owner touched its
    // content.
    EXPECT_EQ(readFile(projects + "/P2.xml"), "<doc>A</doc>");

    // Errors of the copy and rename are logged and answer false.
    util->Online = false;
    EXPECT_FALSE(util->DuplicateProject("U1", "P1", "P4"));
    EXPECT_TRUE(util->lines.last().text.startsWith("CloneDoc exception:get:"));
    // The copy has no local file, so the file field of the log line is empty and two colons meet
    // before the user.
    EXPECT_TRUE(util->lines.last().text.endsWith("::U1"));
    EXPECT_FALSE(util->RenameProject("U1", "P1", "x"));
    EXPECT_TRUE(util->lines.last().text.startsWith("RenameDoc exception:"));
    util->Online = true;
}

// A saved project lists as the saver's and is theirs to own; one the
// laboratory never stored belongs to nobody else; until a data file scripts
// another answer.
TEST_F(ProjectFiles, SavedProjectsListAndBelongToTheirSaver)
{
    // The project is saved for U7 and not for the helper's default U1, so projects saved by other
    // tests do not enter U7's list.
    saveOnServer(projects + "/LISTED.xml", "<doc>L</doc>", "U7");
    THttpUtil owner(true, TOnGetCurrentLang(), CapturingHttpUtil::settingsFor(server->baseUrl()));
    const auto mine = util->GetWebProjects("U7");
    // ASSERT stops the test here on a wrong count, before mine[0] is read.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]->id, "LISTED");
    EXPECT_TRUE(util->GetWebProjects("U8").empty());
    EXPECT_TRUE(owner.IsUserDocOwner(projects + "/LISTED.xml", "U7"));
    EXPECT_FALSE(owner.IsUserDocOwner(projects + "/LISTED.xml", "U8"));
    // An unknown project answers true: being absent from the store is no sign that somebody else
    // owns it.
    EXPECT_TRUE(owner.IsUserDocOwner(projects + "/NOPE.xml", "U7"));
    // The scripted replies take the place of the answers worked out from the store, so even U7 no
    // longer owns LISTED and has an empty list.
    server->setFile("IsUserDocOwner.txt", "0");
    server->setFile("GetUserProjects.xml", "<projects/>");
    EXPECT_FALSE(owner.IsUserDocOwner(projects + "/NOPE.xml", "U7"));
    EXPECT_FALSE(owner.IsUserDocOwner(projects + "/LISTED.xml", "U7"));
    EXPECT_TRUE(util->GetWebProjects("U7").empty());
}

// Uploads an archive, fetches it back and compares the bytes. The upload has to come first, as it
// is what gives the server a zip to return for P1.
TEST_F(ProjectFiles, ZipExchangeRoundTrip)
{
    RecordedTimeouts timeouts;
    const QByteArray zip = zipfixture::makeZip({{"P1.xml", "<doc/>"}});
    // The test does not create the "export" folder, so ZipProject has to make it.
    const QString out = dir.filePath("export/P1.zip");
    writeFile(dir.filePath("in.zip"), zip);
    EXPECT_TRUE(util->UnZipProject(dir.filePath("in.zip"), "U1", "P1"));
    EXPECT_EQ(last("UnZipDoc").value("method").toString(), "PUT");
    EXPECT_EQ(last("UnZipDoc").value("query").toString(), "USERID=U1&PROJECTID=P1");
    EXPECT_TRUE(util->ZipProject(out, "U1", "P1"));
    EXPECT_EQ(readFile(out), zip);
    EXPECT_FALSE(last("ZipDoc").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("ZipDoc"));
    // The timeouts stand in call order: 60000 for the upload, 55000 for the download.
    EXPECT_EQ(timeouts.seen(), (std::vector<int>{60000, 55000}));

    writeFile(dir.filePath("bad.zip"), "no zip");
    EXPECT_FALSE(util->UnZipProject(dir.filePath("bad.zip"), "U1", "P1"));
    EXPECT_EQ(util->lines.last().text, "UnZipDoc exception:server response=400:" + dir.filePath("bad.zip") + ":U1");
    // A missing local file throws, whereas an archive the server refuses gives false and a log
    // line. The text of the exception is left open here.
    EXPECT_NE(errorOf([&] { util->UnZipProject(dir.filePath("none.zip"), "U1", "P1"); }), "<no error>");
}

TEST_F(ProjectFiles, TemporaryProjectsAndTheProductTranslation)
{
    // DelProtoProject is checked through the request it sends. The project ID is again taken from
    // the path.
    util->DelProtoProject(project, "U1", "ST");
    EXPECT_TRUE(last("DelTmpProject").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("DelTmpProject"));
    EXPECT_EQ(lastQuery("DelTmpProject").toString(), "USERID=U1&PROJECTID=P1&STOREID=ST");

    // The variables start as "old" so that a call that sets nothing cannot pass.
    QString store = "old", product = "old";
    util->TranslateProductVM("VM 1", store, product);
    EXPECT_EQ(store, "S9");
    EXPECT_EQ(product, "PR7");
    EXPECT_EQ(lastQuery("TranslateProductVM").queryItemValue("VMID"), "VM 1");
    // This reply has a store but no product. Both variables must keep S9 and PR7, so the new store
    // S1 is not taken over on its own.
    server->setFile("TranslateProductVM.xml", "<r><store>S1</store></r>");
    util->TranslateProductVM("VM1", store, product);
    EXPECT_EQ(store, "S9");
    EXPECT_EQ(product, "PR7");
    EXPECT_EQ(util->lines.last().text, "TranslateProductVM exception:product=nil::VM1");
}

// The records keep the server's order; other children are skipped.
TEST_F(ProjectFiles, LoadDocDBReadsTheRecords)
{
    std::vector<std::unique_ptr<TDtpfield>> fields;
    int pos = -1, count = -1;
    ASSERT_TRUE(util->LoadDocDB(true, "P1", "U1", "db 1", 4, fields, pos, count));
    // HORZREG=-1 is sent although the call passes no such value.
    EXPECT_EQ(lastQuery("LoadDocDB").toString(QUrl::FullyDecoded),
              "USERID=U1&PROJECTID=P1&REC=4&DBFILENAME=db 1&HORZREG=-1");
    // The position comes from the reply's POS, not from the record 4 that was asked for.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(count, 12);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->name, "núm");
    EXPECT_EQ(fields[0]->value, "a b");
    EXPECT_EQ(fields[1]->name, "b");
    EXPECT_EQ(fields[2]->name, "a");

    // The first reply lacks POS, which reads as an empty text. The second has a good POS but a bad
    // COUNT, and pos must still be -1: both numbers are read before either is handed out. The
    // first also holds a FIELD, yet the list stays empty.
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {"<db COUNT=\"1\"><FIELD NAME=\"a\" VALUE=\"1\"/></db>", "'' is not a valid integer value"},
        {"<db POS=\"1\" COUNT=\"x\"/>", "'x' is not a valid integer value"},
        {"", "stream.size=0"},
    };
    for (const auto &c : cases) {
        server->setFile("LoadDocDB.xml", c.reply);
        fields.clear();
        pos = count = -1;
        EXPECT_EQ(errorOf([&] { util->LoadDocDB(false, "P1", "U1", "d", 0, fields, pos, count); }), c.error);
        EXPECT_TRUE(fields.empty());
        EXPECT_EQ(pos, -1);
    }
    // A failed request returns false and logs, while the malformed replies above throw. The file
    // field of this log line holds the project ID.
    server->addRule({{"action", "LoadDocDB"}, {"status", 500}, {"times", 3}});
    EXPECT_FALSE(util->LoadDocDB(false, "P1", "U1", "d", 0, fields, pos, count));
    EXPECT_TRUE(util->lines.last().text.startsWith("LoadDocDB exception:get:"));
    EXPECT_TRUE(util->lines.last().text.endsWith(":P1:U1"));
}

// Replies are compared with their letter case and nothing trimmed. (Runs
// last: the scripted reply answers every later ExistsDoc.)
TEST_F(ProjectFiles, RepliesAreComparedExactly)
{
    // The lower-case "y" and the "Y" with a trailing blank are the near misses: a comparison that
    // ignored case or trimmed would take them for yes.
    const struct
    {
        QByteArray reply;
        bool exists;
    } cases[] = {{"Y", true}, {"y", false}, {"Y ", false}, {"N", false}};
    for (const auto &c : cases) {
        server->setFile("ExistsDoc.txt", c.reply);
        EXPECT_EQ(util->ProjectExists("U1", "P1"), c.exists) << c.reply.constData();
    }
}

} // namespace
