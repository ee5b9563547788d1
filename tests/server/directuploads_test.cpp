// Direct picture uploads (synchronous and on upload threads) and the face
// detection request against the laboratory server.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "serverhooks.h"
#include "testsupport.h"
#include "udtptypes.h"
#include "uhttputil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <future>
#include <tuple>

namespace {

// The time-outs the code asks for are shortened to this.
constexpr int ShortTimeoutMs = 300;

using EndResult = std::tuple<QString, bool, bool>;

// The suite shares one laboratory server, while the client under test and the recorded waits come
// from the base fixture. A test scripts the server with rules, calls the client, then reads back
// the requests the server kept.
class DirectUploads : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The DetectFace reply holds two traps on purpose: an eye whose height is "x", and an
        // <other/> element between the faces. FacesAndTheirEyes depends on both.
        startServer({
            {"PutTest.txt", "OK"},
            {"DetectFace.xml", "<faces w=\"640\" h=\"480\">"
                               "<face x=\"10\" y=\"20\" w=\"100\" h=\"120\"><eye x=\"30\" y=\"40\" w=\"8\" h=\"6\"/>"
                               "<eye x=\"70\" y=\"41\" w=\"9\" h=\"x\"/></face><other/>"
                               "<face x=\"300\" y=\"50\" w=\"90\" h=\"95\"/></faces>"},
        });
    }
    void SetUp() override
    {
        // The base set-up has to succeed first; if it fails fatally, this one stops before writing
        // the picture.
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        testsupport::writeFile(picture, "JPEGBYTES-0123456789");
    }

    // Starts an upload and waits for its end event.
    EndResult waitForEnd(const std::function<void(TPutevent)> &start)
    {
        // The promise is shared because std::function needs a copyable callable and a promise can
        // only be moved. It also keeps the promise alive if the end event arrives after the wait
        // below has given up. The event must come once, since a second set_value would throw.
        auto done = std::make_shared<std::promise<EndResult>>();
        auto result = done->get_future();
        start([done](const QString &filename, bool error, bool readtimeout) {
            done->set_value({filename, error, readtimeout});
        });
        // The wait has a limit so that a lost event fails the test instead of hanging it. The
        // empty result alone would equal a successful TestPut, so it is ADD_FAILURE that marks the
        // failure.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no end event";
            return {};
        }
        return result.get();
    }

    // Must stay declared before picture, whose initializer asks it for a path. The blank in the
    // picture's name makes the tests cover the %20 in the query.
    QTemporaryDir dir;
    const QString picture = dir.filePath("mi foto.jpg");
};

TEST_F(DirectUploads, SaveStreamSendsFromThePositionWithItsTimeOut)
{
    RecordedTimeouts timeouts(ShortTimeoutMs);
    QBuffer fs;
    fs.setData("HEADERbody");
    fs.open(QIODevice::ReadOnly);
    // Skips the six bytes of "HEADER", so the body that arrives must be "body": the upload starts
    // at the stream's position and does not rewind.
    fs.seek(6);
    // The folder is cut from the name before it goes into the query, true adds EXTRAQUALITY=TRUE,
    // and the 7 is in seconds, recorded below as 7000 ms.
    util->SaveStream(&fs, "/x/mi foto.jpg", "U1", "P1", true, 7);
    const QJsonObject req = server->requests("PutLocalResource").last().toObject();
    EXPECT_EQ(req.value("method").toString(), "PUT");
    EXPECT_EQ(req.value("query").toString(), "FILE=mi%20foto.jpg&USERID=U1&PROJECTID=P1&EXTRAQUALITY=TRUE");
    EXPECT_EQ(body(req), "body");
    EXPECT_EQ(timeouts.seen(), (std::vector<int>{7000}));
    EXPECT_TRUE(server->requests("ExistsLocalResource").isEmpty());

    util->SaveFile(picture, "U1", "P1", false, 3);
    EXPECT_EQ(body(server->requests("PutLocalResource").last().toObject()), "JPEGBYTES-0123456789");
    EXPECT_EQ(cacheFiles(), 0);

    // A 500 is a reply, not a lost one, so it is reported at once and no ExistsLocalResource check
    // follows.
    server->addRule({{"action", "PutLocalResource"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { util->SaveFile(picture, "U1", "P1", false, 3); }), "server response=500");
    EXPECT_TRUE(server->requests("ExistsLocalResource").isEmpty());
    EXPECT_NE(errorOf([&] { util->SaveFile(dir.filePath("none.jpg"), "U1", "P1", false, 3); }), "<no error>");
}

// A lost reply is forgiven only when the check answers exactly "Y".
TEST_F(DirectUploads, ALostReplyIsForgivenOnlyOnY)
{
    // The upload asks for 5 s but really gets 300 ms, so the 2500 ms delays below are certain to
    // time out without slowing the test much.
    RecordedTimeouts timeouts(ShortTimeoutMs);
    // The action ran, its reply was lost: the server keeps the picture.
    server->addRule({{"action", "PutLocalResource"}, {"delayAfterMs", 2500}});
    // The upload times out, one wait of 1000 ms is recorded, and a single check asks for the same
    // file, user and project. The picture was kept, so the check says "Y" and no error reaches the
    // caller.
    EXPECT_EQ(errorOf([&] { util->SaveFile(picture, "U1", "P1", false, 5); }), "<no error>");
    EXPECT_EQ(sleeps.waitsSeen(), (std::vector<int>{1000}));
    ASSERT_EQ(server->requests("ExistsLocalResource").size(), 1);
    EXPECT_EQ(server->requests("ExistsLocalResource").at(0).toObject().value("query").toString(),
              "FILE=mi%20foto.jpg&USERID=U1&PROJECTID=P1");

    // Never arrived ("N"), another answer, or a failed check: the time-out.
    const struct
    {
        const char *what;
        QJsonObject rule;
        QByteArray answer; // scripted check answer; empty = the store's
    } cases[] = {
        {"not kept", {{"action", "PutLocalResource"}, {"delayMs", 2500}}, {}},
        {"answer with a blank", {{"action", "PutLocalResource"}, {"delayAfterMs", 2500}}, "Y "},
        {"lower case", {{"action", "PutLocalResource"}, {"delayAfterMs", 2500}}, "y"},
    };
    // With delayMs the picture is not kept and the store's own answer is negative; with
    // delayAfterMs it is kept, but the scripted "Y " or "y" replaces the store's answer. Neither
    // blanks nor case are forgiven, so all three end in the time-out error.
    for (const auto &c : cases) {
        server->reset();
        if (!c.answer.isEmpty())
            server->setFile("ExistsLocalResource.txt", c.answer);
        server->addRule(c.rule);
        const QString error = errorOf([&] { util->SaveFile(picture, "U1", "P1", false, 5); });
        EXPECT_TRUE(error.contains("(12002)")) << c.what << ": " << error.toStdString();
    }
    // Even with "Y" on file, a check that itself fails with 500 leaves the original time-out
    // standing, not the error of the check.
    server->setFile("ExistsLocalResource.txt", "Y");
    server->addRule({{"action", "PutLocalResource"}, {"delayAfterMs", 2500}});
    server->addRule({{"action", "ExistsLocalResource"}, {"status", 500}});
    EXPECT_TRUE(errorOf([&] { util->SaveFile(picture, "U1", "P1", false, 5); }).contains("(12002)"));
}

TEST_F(DirectUploads, TestPutSendsTheTestBodyOnItsOwnThread)
{
    RecordedTimeouts timeouts(ShortTimeoutMs);
    // The requests and time-outs may be read only after this wait, because the upload runs on
    // another thread. There is no file behind this upload, so the event carries an empty name.
    const EndResult end = waitForEnd([&](TPutevent e) { util->TestPut_Async(std::move(e)); });
    EXPECT_EQ(end, EndResult("", false, false));
    const QJsonObject req = server->requests("PutTest").last().toObject();
    EXPECT_EQ(req.value("method").toString(), "PUT");
    EXPECT_EQ(body(req).size(), 10240);
    EXPECT_EQ(req.value("target").toString(), "/lab/book_isapi.dll/PutTest");
    // A plain client: no custom header, nothing ciphered.
    EXPECT_FALSE(req.value("headers").toObject().contains("cypherversion"));
    EXPECT_FALSE(req.value("keyed").toBool());
    EXPECT_EQ(timeouts.seen(), (std::vector<int>{5000, 20000}));
}

TEST_F(DirectUploads, UploadThreadOutcomes)
{
    RecordedTimeouts timeouts(ShortTimeoutMs);
    // The event reports the full local path as it was passed in, while the query carries just the
    // file name.
    EndResult end = waitForEnd([&](TPutevent e) { util->SaveFile_Async(picture, "U1", "P1", std::move(e), true); });
    EXPECT_EQ(end, EndResult(picture, false, false));
    const QJsonObject req = server->requests("PutLocalResource").last().toObject();
    EXPECT_EQ(body(req), "JPEGBYTES-0123456789");
    EXPECT_EQ(req.value("query").toString(), "FILE=mi%20foto.jpg&USERID=U1&PROJECTID=P1&EXTRAQUALITY=TRUE");

    // A refused upload sets the error flag but not the time-out flag, so the caller can tell the
    // two apart.
    server->addRule({{"action", "PutLocalResource"}, {"status", 500}});
    end = waitForEnd([&](TPutevent e) { util->SaveFile_Async(picture, "U1", "P1", std::move(e), false); });
    EXPECT_EQ(end, EndResult(picture, true, false));

    const QString missing = dir.filePath("none.jpg");
    // Counted beforehand to show that a file that can't be opened fails through the event without
    // any request being sent.
    const int before = server->requests("PutLocalResource").size();
    end = waitForEnd([&](TPutevent e) { util->SaveFile_Async(missing, "U1", "P1", std::move(e), false); });
    EXPECT_EQ(end, EndResult(missing, true, false));
    EXPECT_EQ(server->requests("PutLocalResource").size(), before);

    // The 2500 ms delay outlasts the 300 ms limit, the one outcome here in which both flags are
    // set.
    server->addRule({{"action", "PutTest"}, {"delayMs", 2500}});
    end = waitForEnd([&](TPutevent e) { util->TestPut_Async(std::move(e)); });
    EXPECT_EQ(end, EndResult("", true, true));
    // The end event wakes the test while the upload thread may still be returning from it, so the
    // test waits before its locals and the client go.
    util->WaitForUploads();
}

TEST(UploadThread, SecureAddressesNeedSslEnabled)
{
    // SSL is switched off here, so an https address has to fail. The failure must arrive through
    // the end event, not as an exception from TestPut_Async, and it does not count as a time-out.
    CapturingHttpUtil util("https://127.0.0.1:9/x.dll", false);
    auto done = std::make_shared<std::promise<EndResult>>();
    auto result = done->get_future();
    util.TestPut_Async([done](const QString &f, bool e, bool t) { done->set_value({f, e, t}); });
    // This has to be an ASSERT: get() on a future that never becomes ready would block for good.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), EndResult("", true, false));
}

TEST_F(DirectUploads, FacesAndTheirEyes)
{
    RecordedTimeouts timeouts(ShortTimeoutMs);
    QList<TFace *> faces;
    int w = 0, h = 0;
    // The picture's bytes are the request body, w and h come from the root element, and the faces
    // are appended as objects the caller must delete.
    util->GetFacesInfile(picture, faces, w, h);
    EXPECT_EQ(body(server->requests("DetectFace").last().toObject()), "JPEGBYTES-0123456789");
    EXPECT_EQ(timeouts.seen(), (std::vector<int>{15000}));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(std::tie(faces[0]->x, faces[0]->y, faces[0]->w, faces[0]->h), std::make_tuple(10, 20, 100, 120));
    ASSERT_EQ(faces[0]->LEyes.size(), 2);
    EXPECT_EQ(faces[0]->LEyes[1]->x, 70);
    EXPECT_EQ(faces[0]->LEyes[1]->h, 0); // not a number
    EXPECT_EQ(faces[1]->x, 300);
    EXPECT_TRUE(faces[1]->LEyes.isEmpty());
    qDeleteAll(faces);

    server->addRule({{"action", "DetectFace"}, {"status", 500}});
    // The pointers were just deleted, so the list is emptied before it is used again. After the
    // failed request it must still be empty.
    faces.clear();
    EXPECT_EQ(errorOf([&] { util->GetFacesInfile(picture, faces, w, h); }), "server response=500");
    EXPECT_TRUE(faces.isEmpty());
}

} // namespace
