// The Facebook client against a stand-in over https (the laboratory server
// as another web host, with its own test CA): the dialog address, the token exchange, posting,
// the friend's picture job and the deep copies.
#include "servertestutil.h"

#include "ufacebook2.h"
#include "uwebresource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using testsupport::LabServerProcess;

// One https stand-in for the whole suite; each test gets settings that
// point at it and trust its CA.
class FacebookClient : public ::testing::Test
{
protected:
    // The certificates and the two reply files must exist before the server starts on them. A
    // reply file is named after the last part of the request path, so /oauth/access_token is
    // answered from access_token.txt.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        tls = testsupport::makeTestTls(dir->path() + "/tls");
        testsupport::writeFile(dir->path() + "/data/access_token.txt", "access_token=TOK1&expires=5183999");
        testsupport::writeFile(dir->path() + "/data/feed.txt", "{\"id\":\"1_2\"}");
        fb = new LabServerProcess({dir->path() + "/data", tls.certFile, tls.keyFile, tls.caFile, {}, true});
        ASSERT_TRUE(fb->start());
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder that holds its data and certificates.
        delete fb;
        fb = nullptr;
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // Stops the test here if the suite has no server, instead of following a null pointer.
        ASSERT_NE(fb, nullptr);
        fb->reset();
        // Some tests overwrite this reply, and the file outlives them, so the usual one is put
        // back before each test.
        setAnswer("access_token=TOK1&expires=5183999");
    }
    static void setAnswer(const QByteArray &reply) { testsupport::writeFile(dir->path() + "/data/access_token.txt", reply); }
    // Sends both the graph and the dialog addresses to the local server and trusts the test CA.
    // Tests outside this fixture set no such guard and therefore see the public Facebook hosts.
    static FacebookSettings trusted()
    {
        FacebookSettings s;
        s.graphHost = fb->origin();
        s.dialogHost = fb->origin();
        s.appSecret = "0123456789abcdef0123456789abcdef";
        s.caBundle = tls.caFile;
        return s;
    }
    // The server records bodies in base64, so they have to be decoded before comparing.
    static QByteArray body(const QJsonObject &req) { return QByteArray::fromBase64(req.value("body").toString().toLatin1()); }

    // The folder and the server are pointers so that their lifetime is set by the suite's set-up
    // and tear-down, not by the order of static destruction.
    static inline QTemporaryDir *dir = nullptr;
    static inline testsupport::TestTls tls;
    static inline LabServerProcess *fb = nullptr;
    // Declared before client so that the settings are in place when the client is built and are
    // restored only after it is gone.
    FacebookSettingsGuard settings{trusted()};
    TFacebook2 client;
};

TEST(FacebookDialog, EachLoginHasItsOwnCheckIdAndTheLatestRedirect)
{
    TFacebook2 client;
    QString first, second;
    // Login returns the dialog address and hands the new check id back through its last parameter.
    // The second login replaces readirecturl, while the address returned by the first keeps the
    // first id.
    const QString dialog = client.Login("1234567890123456", "https://lab/FB_Autorize", first);
    client.Login("1234567890123456", "https://lab/FB_Autorize", second);
    EXPECT_EQ(first.size(), 32);
    EXPECT_NE(first, second);
    EXPECT_EQ(client.readirecturl, "https://lab/FB_Autorize?id=" + second);
    EXPECT_EQ(client.apikey, "1234567890123456");
    // The redirect address stands in the dialog address unescaped, unlike in the token request,
    // where it is percent-encoded.
    EXPECT_EQ(dialog, "https://www.facebook.com/dialog/oauth?client_id=1234567890123456&redirect_uri="
                      "https://lab/FB_Autorize?id=" +
                          first + "&scope=email,read_stream,publish_stream,offline_access,user_photos,friends_photos");
}

TEST_F(FacebookClient, TokenExchangePostsTheFormAndReadsTheTokenPair)
{
    QString check;
    // Login has to come first: it stores the application id and the redirect address, check id
    // included, that the exchange posts. The authorization code is set by the caller.
    client.Login("1234567890123456", "https://lab/FB_Autorize", check);
    // The "&" and "=" inside the code must arrive as %26 and %3D; unescaped, they would start a
    // second code field in the form.
    client.authorization_code = "AQ&code=x";
    EXPECT_EQ(client.GetAccesss_Token(trusted().appSecret), "TOK1");
    EXPECT_EQ(client.AccessToken, "TOK1");
    const QJsonArray reqs = fb->requests("access_token");
    ASSERT_EQ(reqs.size(), 1);
    const QJsonObject req = reqs[0].toObject();
    EXPECT_EQ(req.value("method").toString(), "POST");
    EXPECT_EQ(req.value("target").toString(), "/oauth/access_token");
    EXPECT_EQ(body(req), "client_id=1234567890123456&redirect_uri=https%3A%2F%2Flab%2FFB_Autorize%3Fid%3D" +
                             check.toLatin1() +
                             "&client_secret=0123456789abcdef0123456789abcdef&code=AQ%26code%3Dx");

    // The reply is read as name=value pairs. The name is matched without regard to case and the
    // first match wins, so "Access_Token=T2" beats the later T3. JSON, an empty reply and an empty
    // value all give an empty token.
    const std::pair<QByteArray, QString> replies[] = {
        {"expires=1&Access_Token=T2&access_token=T3", "T2"},
        {"{\"access_token\":\"J\",\"expires_in\":5}", ""},
        {"", ""},
        {"access_token=", ""},
    };
    for (const auto &[reply, token] : replies) {
        SCOPED_TRACE(reply.toStdString());
        setAnswer(reply);
        // Shows that a reply without a token wipes the old one instead of leaving it in use.
        client.AccessToken = "stale";
        EXPECT_EQ(client.GetAccesss_Token(trusted().appSecret), token);
        EXPECT_EQ(client.AccessToken, token);
    }
}

TEST_F(FacebookClient, WithoutASecretNothingIsSent)
{
    client.authorization_code = "AQ";
    // The missing secret is noticed before anything is sent, so the server's whole request list
    // stays empty.
    const QString message = errorOf([&] { client.GetAccesss_Token(QString()); });
    EXPECT_TRUE(message.contains("no Facebook application secret")) << message.toStdString();
    EXPECT_TRUE(fb->requests().isEmpty());
}

TEST_F(FacebookClient, FailedExchangeShowsNeitherCodeNorSecret)
{
    client.authorization_code = "CODE-77";
    // A 400 makes the exchange throw. The error text must hold neither the code nor the secret,
    // both of which were in the form.
    fb->addRule(QJsonObject{{"action", "access_token"}, {"status", 400}});
    const QString message = errorOf([&] { client.GetAccesss_Token("SECRET-99"); });
    EXPECT_NE(message, "<no error>");
    EXPECT_FALSE(message.contains("CODE-77"));
    EXPECT_FALSE(message.contains("SECRET-99"));
    EXPECT_TRUE(client.AccessToken.isEmpty());

    // Lines that quote such values anyway are cleaned before they are logged.
    const std::pair<QString, QString> lines[] = {
        {"x?code=C1&client_secret=S1&access_token=T1:err", "x?code=***&client_secret=***&access_token=***:err"},
        {"Access_Token=T1 projectcode=P1", "Access_Token=*** projectcode=P1"},
    };
    // A value is masked up to the next "&", ":" or blank, so ":err" survives. The name keeps its
    // spelling and must match as a whole: "projectcode" ends in "code" but its value stays.
    for (const auto &[line, logged] : lines)
        EXPECT_EQ(redactSecrets(line), logged);
}

TEST_F(FacebookClient, CertificatesAreVerified)
{
    FacebookSettings untrusted = trusted();
    untrusted.caBundle.clear();
    // Lies over the fixture's guard and is undone before it. The client already exists by now, so
    // the exchange has to take its settings when it is called, not when the client was built.
    FacebookSettingsGuard guard(untrusted);
    client.authorization_code = "AQ";
    const QString message = errorOf([&] { client.GetAccesss_Token("S"); });
    // Without the bundle the test CA is unknown and the connection fails with this code during the
    // handshake, so neither code nor secret ever reaches the server.
    EXPECT_TRUE(message.contains("(12175)")) << message.toStdString();
    EXPECT_TRUE(fb->requests().isEmpty());
}

TEST_F(FacebookClient, PublishingPutsTheTokenInTheBody)
{
    // The "&" shows that the token is escaped too, arriving as TOK%261.
    client.AccessToken = "TOK&1";
    // The first two arguments appear nowhere in the request, and the last one becomes the path
    // /me/feed. The target is compared whole, so a token that slipped into the address would fail
    // the test.
    client.PublishMsg("ignored", "ignored", "Mi libro", "https://l/x?a=1", "https://p/i.jpg", "me");
    const QJsonArray reqs = fb->requests("feed");
    ASSERT_EQ(reqs.size(), 1);
    const QJsonObject req = reqs[0].toObject();
    EXPECT_EQ(req.value("method").toString(), "POST");
    EXPECT_EQ(req.value("target").toString(), "/me/feed");
    EXPECT_EQ(body(req), "access_token=TOK%261&caption=brelvano%202&message=Mi%20libro&name=Pulsa%20aqu%C3%AD%20para%20"
                         "ver%20el%20libro&picture=https%3A%2F%2Fp%2Fi.jpg&link=https%3A%2F%2Fl%2Fx%3Fa%3D1");
}

TEST(FacebookPicture, FriendPictureJobGoesOverHttps)
{
    TFacebook2 client;
    TFBFriendInfo friendInfo;
    friendInfo.id = "100042";
    bool called = false;
    // The job is only built, never run, so no network is needed. It keeps a plain pointer to
    // friendInfo, which therefore has to outlive it.
    const WebResourcePtr job =
        client.CreateUserImageWebResource(&friendInfo, [&](TObject *, bool) { called = true; });
    EXPECT_EQ(job->url(), "https://graph.facebook.com/100042/picture");
    EXPECT_EQ(job->p, &friendInfo);
    EXPECT_TRUE(job->file2precheck().isEmpty());
    // Finalize raises the event passed at creation, even when told false.
    job->Finalize(false);
    EXPECT_TRUE(called);
}

// Builds a friend whose ids show where they belong: ("f1", 2) gives albums f1-0 and f1-1, with the
// photos f1-0-p and f1-1-p. With 0 albums the list exists but is empty, which is not the same as
// having none.
std::unique_ptr<TFBFriendInfo> friendWithAlbums(const QString &id, int albums)
{
    auto f = std::make_unique<TFBFriendInfo>();
    f->id = id;
    f->name = "N" + id;
    f->LAlbums = std::make_unique<QList<TFBAlbum *>>();
    for (int i = 0; i < albums; ++i) {
        auto *a = new TFBAlbum;
        a->id = id + "-" + QString::number(i);
        a->LImas = std::make_unique<FBPhotoList>();
        a->LImas->append(new TFBPhoto);
        a->LImas->last()->id = a->id + "-p";
        f->LAlbums->append(a);
    }
    return f;
}

TEST(FacebookCopy, AssignCopiesDeeplyAndDropsWhatTheSourceLacks)
{
    // Copying a friend's picture job goes through these hooks. A fresh copy has no job yet, so the
    // first hook creates one before assigning; otherwise it would follow a null pointer. The
    // second hook drops a job.
    FBDownloadJobHandlingGuard jobs({[](WebResourcePtr &target, const TWebResource &source) {
                                         if (!target)
                                             target = std::make_shared<TWebResource>(QString(), nullptr, nullptr,
                                                                                      QString());
                                         target->assign(source);
                                     },
                                     [](WebResourcePtr &job) { job.reset(); }});
    TFacebook2 source;
    source.apikey = "K";
    source.FSecretkey = "S";
    source.AccessToken = "T";
    source.sessionkey = "SK";
    source.readirecturl = "R";
    source.userData = {"Ana", "Pi", "U9"};
    // Set together with an album of the user's own to prove that Assign leaves both behind: the
    // copy's code and LAlbums must stay empty.
    source.authorization_code = "C";
    source.LAlbums.append(new TFBAlbum);
    source.currentfriend = friendWithAlbums("cf", 1);
    source.currentfriend->image_stream = std::make_shared<TWebResource>("https://g/cf/picture", nullptr, nullptr, "");
    source.LFriends = std::make_unique<QList<TFBFriendInfo *>>();
    // The list holds plain pointers, so release() gives the friend up to it; keeping the
    // unique_ptr would delete the friend too early.
    source.LFriends->append(friendWithAlbums("f1", 2).release());
    source.LFriends->append(friendWithAlbums("f2", 0).release());

    TFacebook2 copy;
    copy.Assign(source);
    EXPECT_EQ(copy.apikey, "K");
    EXPECT_EQ(copy.FSecretkey, "S");
    EXPECT_EQ(copy.AccessToken, "T");
    EXPECT_EQ(copy.sessionkey, "SK");
    EXPECT_EQ(copy.readirecturl, "R");
    EXPECT_EQ(copy.userData.id, "U9");
    EXPECT_EQ(copy.userData.apellidos, "Pi");
    EXPECT_TRUE(copy.authorization_code.isEmpty());
    EXPECT_TRUE(copy.LAlbums.isEmpty());
    ASSERT_TRUE(copy.currentfriend);
    // Different pointers with equal contents are what prove a deep copy. The same is checked below
    // for the picture job, the friends and their albums, down to the photo id f1-1-p.
    EXPECT_NE(copy.currentfriend.get(), source.currentfriend.get());
    ASSERT_TRUE(copy.currentfriend->image_stream);
    EXPECT_NE(copy.currentfriend->image_stream, source.currentfriend->image_stream);
    EXPECT_EQ(copy.currentfriend->image_stream->url(), "https://g/cf/picture");
    ASSERT_TRUE(copy.LFriends);
    ASSERT_EQ(copy.LFriends->size(), 2);
    const TFBFriendInfo *f1 = copy.LFriends->at(0);
    EXPECT_NE(f1, source.LFriends->at(0));
    EXPECT_EQ(f1->name, "Nf1");
    ASSERT_TRUE(f1->LAlbums);
    ASSERT_EQ(f1->LAlbums->size(), 2);
    EXPECT_NE(f1->LAlbums->at(1), source.LFriends->at(0)->LAlbums->at(1));
    EXPECT_EQ(f1->LAlbums->at(1)->LImas->at(0)->id, "f1-1-p");

    // A source without friends: the copy's friends go, and so does its list.
    TFacebook2 empty;
    copy.Assign(empty);
    EXPECT_FALSE(copy.LFriends);
    EXPECT_FALSE(copy.currentfriend);
}

TEST(FacebookReset, ResetLogsOut)
{
    TFacebook2 client;
    client.authorization_code = "C";
    client.AccessToken = "T";
    client.sessionkey = "S";
    client.userData.id = "U";
    client.userData.nombre = "Ana";
    client.LFriends = std::make_unique<QList<TFBFriendInfo *>>();
    client.LFriends->append(new TFBFriendInfo);
    client.LAlbums.append(new TFBAlbum);
    // The code, token, session key and user id go, but the first name stays. The friends' list
    // itself is dropped, whereas LAlbums is a plain member and is just emptied. GetUserData then
    // answers false.
    client.reset();
    EXPECT_TRUE(client.authorization_code.isEmpty());
    EXPECT_TRUE(client.AccessToken.isEmpty());
    EXPECT_TRUE(client.sessionkey.isEmpty());
    EXPECT_TRUE(client.userData.id.isEmpty());
    EXPECT_EQ(client.userData.nombre, "Ana");
    EXPECT_FALSE(client.LFriends);
    EXPECT_TRUE(client.LAlbums.isEmpty());
    EXPECT_FALSE(client.GetUserData());
}

} // namespace
