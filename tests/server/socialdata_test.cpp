// The social photo and calendar readers against the laboratory server's
// fixtures, and the photo-source records they fill.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "photosourcerecords.h"
#include "uhttputil.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Three photo sources share this reply; only Google's account name is decoded.
const QByteArray kAlbums = "<data clouduserid=\"C-1\" cloudusername=\"Ana%20L\">"
                           "<album name=\"Verano%202023\" id=\"A1\"><images>"
                           "<image id=\"I1\"><thumb>http://t/1</thumb><normal>http://n/1</normal></image>"
                           "<image id=\"I2\"><thumb>http://t/2</thumb><normal>http://n/2</normal></image>"
                           "</images></album>"
                           "<album name=\"Vac%C3%ADo\" id=\"A2\"><images/></album></data>";

// Encoding levels differ on purpose: the calendar's "Mi%2520calendario" becomes "Mi%20calendario"
// and then "Mi calendario", while the event's "Cena%2520fin" is decoded once and stays
// "Cena%20fin". The two dates use a point and a comma as decimal mark.
const QByteArray kCalendars = "<data clouduserid=\"G-1\" cloudusername=\"Jos%C3%A9\">"
                              "<calendar name=\"Mi%2520calendario\" id=\"K1\"><events>"
                              "<event name=\"Cena%2520fin\" id=\"E1\" date=\"45000.75\"/>"
                              "<event name=\"Viaje\" id=\"E2\" date=\"45001,5\"/>"
                              "</events></calendar><calendar name=\"Otro\" id=\"K2\"><events/></calendar></data>";

// Fixture for the readers of linked accounts. The replies belong to a server shared by the suite,
// and a test that replaces one changes it for the tests that run later as well.
class SocialData : public LabServerSuite
{
protected:
    // The Instagram reply has a different shape: its pictures sit directly under the root, carry
    // their addresses as attributes and have a video between them.
    static void SetUpTestSuite()
    {
        startServer({
            {"GetFaceBookUserData.xml", kAlbums},
            {"GetGPsUserData.xml", kAlbums},
            {"GetGoogleUserData.xml", kAlbums},
            {"GetInstagramUserData.xml", "<data clouduserid=\"I-1\" cloudusername=\"a%20b\">"
                                         "<image thumb=\"t1\" normal=\"n1\" id=\"1\"/><video thumb=\"tv\"/>"
                                         "<image thumb=\"t2\" normal=\"n2\" id=\"2\"/></data>"},
            {"GetGoogleUserCalendarData.xml", kCalendars},
            {"RefreshGoogleUserCalendarData.xml", kCalendars},
            {"DelGoogleUserData.txt", "ok"},
        });
    }
};

// Works for each album type because it uses only the member names they share. An assertion that
// fails in here leaves just this helper; the calling test goes on.
template<class Album>
void expectAlbums(const std::vector<std::unique_ptr<Album>> &L)
{
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0]->name, "Verano 2023");
    EXPECT_EQ(L[0]->id, "A1");
    ASSERT_EQ(L[0]->LImages.size(), 2u);
    // Looks at the second picture, since a reader that repeated or stopped at the first one would
    // pass a check of index 0.
    EXPECT_EQ(L[0]->LImages[1]->thumb, "http://t/2");
    EXPECT_EQ(L[0]->LImages[1]->normal, "http://n/2");
    EXPECT_EQ(L[0]->LImages[1]->id, "I2");
    // The picture carries its album's name in decoded form, not the "Verano%202023" of the reply.
    EXPECT_EQ(L[0]->LImages[1]->albumname, "Verano 2023");
    EXPECT_EQ(L[1]->name, "Vacío");
    // An images element that is present but empty gives an album without pictures. A missing one
    // is an error, as the test of bad replies shows.
    EXPECT_TRUE(L[1]->LImages.empty());
}

// Each album reader: its action, the account key unchanged, a ciphered
// GET, the albums and pictures in reply order; Google alone decodes the
// account name; Facebook waits up to a minute.
TEST_F(SocialData, AlbumReadersFillTheirRecords)
{
    // Records the timeouts while it lives, across all three readers. The second check at the end
    // still finds the single 60000, so the GPS and Google calls added none of their own.
    RecordedTimeouts timeouts;
    QString id, name;
    std::vector<std::unique_ptr<TfacebookAlbum>> fb;
    ASSERT_TRUE(util->GetFaceBookData("FACEBOOK_U1", id, name, fb));
    expectAlbums(fb);
    EXPECT_EQ(id, "C-1");
    EXPECT_EQ(name, "Ana%20L");
    EXPECT_EQ(timeouts.seen(), std::vector<int>{60000});
    EXPECT_EQ(lastRawQuery("GetFaceBookUserData"), "USERID=FACEBOOK_U1");
    EXPECT_TRUE(last("GetFaceBookUserData").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetFaceBookUserData"));

    std::vector<std::unique_ptr<TGPSAlbum>> gps;
    ASSERT_TRUE(util->GetGPSData("GPS_S1", id, name, gps));
    expectAlbums(gps);
    EXPECT_EQ(name, "Ana%20L");
    EXPECT_EQ(lastRawQuery("GetGPsUserData"), "USERID=GPS_S1");
    EXPECT_TRUE(keptInCache("GetGPsUserData"));

    std::vector<std::unique_ptr<TGoogleAlbum>> google;
    ASSERT_TRUE(util->GetGoogleData("GOOGLE_U1", id, name, google));
    expectAlbums(google);
    // The same reply gave "Ana%20L" for the other two sources; only this reader decodes the
    // account name.
    EXPECT_EQ(name, "Ana L");
    EXPECT_EQ(timeouts.seen(), std::vector<int>{60000});
}

// The video between the two images must be skipped, not counted: the entry at index 1 has to be
// the image with id 2. The account name stays encoded here.
TEST_F(SocialData, InstagramReadsOnlyItsImageChildren)
{
    QString id, name;
    std::vector<std::unique_ptr<TInstagramImage>> L;
    ASSERT_TRUE(util->GetInstagramData("INSTAGRAM_U1", id, name, L));
    EXPECT_EQ(id, "I-1");
    EXPECT_EQ(name, "a%20b");
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[1]->thumb, "t2");
    EXPECT_EQ(L[1]->normal, "n2");
    EXPECT_EQ(L[1]->id, "2");
}

// Calendar names come encoded twice, event names once; a date is a whole
// day whatever its time or decimal mark.
TEST_F(SocialData, CalendarsAndTheirEvents)
{
    // Starting values show that the reader overwrites both variables.
    QString id = "old", name = "old";
    std::vector<std::unique_ptr<TGoogleCalendar>> L;
    ASSERT_TRUE(util->GetGoogleCalendarData("GOOGLE_U1", id, name, L));
    EXPECT_EQ(id, "G-1");
    EXPECT_EQ(name, "José");
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0]->name, "Mi calendario");
    ASSERT_EQ(L[0]->LEvents.size(), 2u);
    EXPECT_EQ(L[0]->LEvents[0]->nom, "Cena%20fin");
    EXPECT_EQ(L[0]->LEvents[0]->id, "E1");
    // The day fraction is cut off, not rounded: 45000.75 gives 45000, where rounding would give
    // 45001. The comma in "45001,5" is accepted and gives 45001.
    EXPECT_EQ(L[0]->LEvents[0]->data, 45000.0);
    EXPECT_EQ(L[0]->LEvents[1]->data, 45001.0);
    EXPECT_TRUE(L[1]->LEvents.empty());

    // The refresh call fills the list only and has no parameters for the account's id and name. It
    // reads the same reply format.
    std::vector<std::unique_ptr<TGoogleCalendar>> again;
    ASSERT_TRUE(util->RefreshGoogleCalendarData("GOOGLE_U1", again));
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(lastRawQuery("RefreshGoogleUserCalendarData"), "USERID=GOOGLE_U1");
    EXPECT_TRUE(keptInCache("RefreshGoogleUserCalendarData"));
}

// An empty reply changes nothing; a bad one fails, keeping what was read.
TEST_F(SocialData, BadRepliesFailAndKeepWhatWasRead)
{
    const struct
    {
        QByteArray reply;
        QString error; // "false": answered false; empty: the parser's error
        // An album enters the list before its pictures are read, so the one that fails counts too:
        // in the second case "a" is complete, "b" has no images element, and 2 are kept.
        size_t albumsKept;
    } cases[] = {
        {"", "false", 0},
        {"<d><album name=\"a\" id=\"1\"><images/></album><album name=\"b\" id=\"2\"/></d>", "n=nil", 2},
        {"<d><album name=\"a\" id=\"1\"><images><image id=\"i\"><normal>n</normal></image></images></album></d>",
         "image:thumb=nil", 1},
        {"<d><album name=\"a\" id=\"1\"><images><image id=\"i\"><thumb>t</thumb></image></images></album></d>",
         "image:normal=nil", 1},
        {"not xml", "", 0},
    };
    for (const auto &c : cases) {
        server->setFile("GetGoogleUserData.xml", c.reply);
        QString id = "keep", name = "keep";
        std::vector<std::unique_ptr<TGoogleAlbum>> L;
        // Starts as true so that a false can only come from the reader. When the reader throws,
        // the assignment does not take place.
        bool answered = true;
        const QString error = errorOf([&] { answered = util->GetGoogleData("GOOGLE_U1", id, name, L); });
        if (c.error == "false") {
            EXPECT_FALSE(answered);
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(id, "keep");
        } else if (c.error.isEmpty()) {
            // For text that is not XML only the fact of an error is checked, since its wording
            // belongs to the parser.
            EXPECT_NE(error, "<no error>") << c.reply.constData();
        } else {
            EXPECT_EQ(error, c.error) << c.reply.constData();
        }
        EXPECT_EQ(L.size(), c.albumsKept) << c.reply.constData();
    }
    // Puts the full reply back, because the server outlives this test.
    server->setFile("GetGoogleUserData.xml", kAlbums);

    server->setFile("GetGoogleUserCalendarData.xml", "<d><calendar name=\"x\" id=\"1\"/></d>");
    QString id, name;
    std::vector<std::unique_ptr<TGoogleCalendar>> cals;
    EXPECT_EQ(errorOf([&] { util->GetGoogleCalendarData("GOOGLE_U1", id, name, cals); }), "n=nil");
    // Calendars follow the same rule as albums: the one without an events element fails, yet is
    // already in the list.
    EXPECT_EQ(cals.size(), 1u);
}

// Offline, the readers answer from the copy the cache kept.
TEST_F(SocialData, OfflineTheCachedAlbumsAnswer)
{
    // A fresh folder makes sure that the offline answer comes from the reply fetched just below
    // and not from an earlier test.
    QTemporaryDir cache;
    util->SetCacheDir(cache.path());
    QString id, name;
    std::vector<std::unique_ptr<TfacebookAlbum>> online;
    ASSERT_TRUE(util->GetFaceBookData("FACEBOOK_U1", id, name, online));
    util->Online = false;
    std::vector<std::unique_ptr<TfacebookAlbum>> offline;
    // The id is cleared and a second list is used, so nothing left from the online call can
    // satisfy the checks.
    id.clear();
    ASSERT_TRUE(util->GetFaceBookData("FACEBOOK_U1", id, name, offline));
    expectAlbums(offline);
    EXPECT_EQ(id, "C-1");
    // Still one request after two calls: the second was answered without asking the server.
    EXPECT_EQ(server->requests("GetFaceBookUserData").size(), 1);
}

// The reply is compared exactly, so another case or a trailing blank counts as a refusal.
TEST_F(SocialData, UnlinkingIsTrueOnlyForOk)
{
    const struct
    {
        QByteArray reply;
        bool expected;
    } cases[] = {{"ok", true}, {"OK", false}, {"", false}, {"ok ", false}};
    for (const auto &c : cases) {
        server->setFile("DelGoogleUserData.txt", c.reply);
        EXPECT_EQ(util->DelGoogleUserData("GOOGLE_U1"), c.expected) << c.reply.constData();
    }
    EXPECT_EQ(lastRawQuery("DelGoogleUserData"), "USERID=GOOGLE_U1");
    EXPECT_TRUE(last("DelGoogleUserData").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("DelGoogleUserData"));
    server->addRule({{"action", "DelGoogleUserData"}, {"status", 500}});
    // A server error is thrown and not reported as false, so a caller can tell "not unlinked" from
    // "no answer".
    EXPECT_NE(errorOf([&] { util->DelGoogleUserData("GOOGLE_U1"); }), "<no error>");
}

} // namespace
