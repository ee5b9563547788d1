// Calendar dictionaries, icons, icon files and calendars against the
// laboratory server, which keeps the customer's event lists.
#include "labserver_fixture.h"
#include "servertestutil.h"
#include "zipfixture.h"

#include "testsupport.h"
#include "ucalendarconfig.h"
#include "uhttputil.h"
#include "ustrutils.h"
#include "uwebcalendar.h"
#include "uwebcalico.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// One language's document, percent-encoded as the reply carries it.
QByteArray langDoc(const QString &prefix, bool disabled, const QString &skip = {})
{
    // With prefix "ES" the first day element holds the encoded form of "ES día 1", and the test
    // reads that text back as langs.ES.dia1. A skip of "d3" drops just that day element; the
    // months are written whatever skip says.
    QString x = "<lang>";
    if (disabled)
        x += "<disabled>-1</disabled>";
    // The number must go in before the name. The first arg call fills both %1 markers, and the
    // encoded name comes last because it holds sequences such as %20, which a later arg call would
    // take for a place marker.
    for (int i = 1; i <= 7; ++i)
        if (skip != QString("d%1").arg(i))
            x += QString("<d%1>%2</d%1>").arg(i).arg(PercentEncode(prefix + QString(" día %1").arg(i)));
    for (int i = 1; i <= 12; ++i)
        x += QString("<m%1>%2</m%1>").arg(i).arg(PercentEncode(prefix + QString(" mes %1").arg(i)));
    // This is a second round of encoding: a space in a name is already %20 and becomes %2520 here.
    // The reader therefore has to decode once to get the <lang> document and once more for each
    // name in it.
    return PercentEncode(x + "</lang>").toUtf8();
}

// Builds a reply with one dictionary. The two flags leave out a language element altogether, which
// the tests treat differently: without EU the read fails, while without GA it succeeds with empty
// names.
QByteArray dicsReply(const QByteArray &id = "7", bool withEU = true, bool withGA = false)
{
    QByteArray x = "<dics><caldic name=\"Cl%C3%A1sico\" id=\"" + id + "\">";
    for (const char *lang : {"ES", "EN", "CA", "EU", "IT", "PT", "DE", "FR", "GA"}) {
        if ((!withEU && qstrcmp(lang, "EU") == 0) || (!withGA && qstrcmp(lang, "GA") == 0))
            continue;
        // PT is present but empty and EN is the one marked disabled, so a single reply covers an
        // empty text, a disabled language and ordinary ones.
        const QByteArray text = qstrcmp(lang, "PT") == 0 ? QByteArray() : langDoc(lang, qstrcmp(lang, "EN") == 0);
        x += "<" + QByteArray(lang) + ">" + text + "</" + QByteArray(lang) + ">";
    }
    return x + "</caldic></dics>";
}

// The flags are spelled in several ways on purpose: "-1", "1" and "True" must read as true, "0"
// and "False" as false. The dates use both a decimal comma and a decimal point, and the third has
// no value. The second calendar has an empty xml element and no esp, which must still be accepted.
const QByteArray kCalendars =
    "<cals><calendar santoral=\"-1\" name=\"Festivos%20Bizkaia\" public=\"True\" id=\"C1\" visible=\"1\" "
    "linked=\"0\" linkedto=\"C2\"><esp><esp_juevessanto active=\"-1\" text=\"Jueves%20Santo\"/>"
    "<esp_viernessanto active=\"0\" text=\"V\"/><esp_lunespascua active=\"True\" text=\"L\"/>"
    "<esp_segundapascua active=\"False\" text=\"S\"/></esp><xml><location name=\"Bilbao\">"
    "<date name=\"A%C3%B1o%20nuevo\" value=\"45000,0\" allyears=\"-1\" holiday=\"-1\"/>"
    "<date name=\"B\" value=\"45000.0\"/><date name=\"C\"/></location><location name=\"Getxo\"/></xml>"
    "</calendar><calendar name=\"Sin\" id=\"C3\"><xml/></calendar></cals>";

class CalendarData : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({
            {"GetCalendarsDics.xml", dicsReply()},
            {"GetCalendarsCliparts.xml", "<icos icos=\"12\"><ico filename=\"a.png\"/><ico filename=\"b.png\"/></icos>"},
        });
    }
    // The lists hold plain pointers, so whatever a test leaves in them is freed here. A test that
    // fills the same list twice must delete the first objects itself, because the assignment only
    // replaces the pointers.
    void TearDown() override
    {
        qDeleteAll(dics);
        qDeleteAll(icons);
        qDeleteAll(calendars);
        LabServerSuite::TearDown();
    }

    QList<TWebCalDic *> dics;
    QList<TwebCalIco *> icons;
    QList<TWebCalendar *> calendars;
};

TEST_F(CalendarData, DictionariesReadEveryLanguage)
{
    // The space in the store name shows that the argument is encoded before it enters the query.
    dics = util->GetCalendarsDics("ST 1");
    EXPECT_EQ(lastRawQuery("GetCalendarsDics"), "STORE=ST%201");
    EXPECT_TRUE(last("GetCalendarsDics").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetCalendarsDics"));
    // ASSERT ends the test here when the size is wrong; EXPECT would carry on and index an empty
    // list.
    ASSERT_EQ(dics.size(), 1);
    const TWebCalDic *d = dics[0];
    EXPECT_EQ(d->name, "Clásico");
    EXPECT_EQ(d->id, 7);
    EXPECT_EQ(d->langs.ES.dia1, "ES día 1");
    EXPECT_EQ(d->langs.FR.mes12, "FR mes 12");
    EXPECT_FALSE(d->langs.ES.disabled);
    EXPECT_TRUE(d->langs.EN.disabled);
    // An empty language text and an absent Irish leave their names empty.
    EXPECT_TRUE(d->langs.PT.dia1.isEmpty());
    EXPECT_TRUE(d->langs.GA.mes1.isEmpty());
    EXPECT_FALSE(d->langs.GA.disabled);

    auto list = util->GetCalendarsDics2("ST 1");
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ((*list)[0]->id, 7);
}

TEST_F(CalendarData, BadDictionariesFail)
{
    QByteArray noD3 = dicsReply();
    // The replacement works only because dicsReply built its ES text with the same langDoc call.
    // If the two differed by a byte, nothing would be replaced and the case would get a valid
    // reply.
    noD3.replace(langDoc("ES", false), langDoc("ES", false, "d3"));
    // Each reply breaks one rule: a required language, a numeric id, a complete set of days, a
    // reply that isn't empty, and a document with a root. For a missing element the message names
    // the parent and then the child, as in "caldic:EU=nil".
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {dicsReply("7", false), "caldic:EU=nil"},
        {dicsReply("7a"), "'7a' is not a valid integer value"},
        {noD3, "lang:d3=nil"},
        {"", "ms.size=0"},
        {"<?xml version=\"1.0\"?><!-- nothing -->", "doc.root=nil"},
    };
    for (const auto &c : cases) {
        server->setFile("GetCalendarsDics.xml", c.reply);
        EXPECT_EQ(errorOf([&] { dics = util->GetCalendarsDics("ST"); }), c.error);
    }
}

TEST_F(CalendarData, IconsAndTheirCollection)
{
    QString colec;
    // colec is filled from the icos attribute of the root, while the ico elements become the list.
    // A collection without icons is valid and still reports its number, as the "13" reply shows.
    icons = util->GetCalendarsCliparts("ST", colec);
    EXPECT_EQ(colec, "12");
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[1]->filename, "b.png");
    EXPECT_EQ(lastRawQuery("GetCalendarsCliparts"), "STORE=ST");
    EXPECT_TRUE(keptInCache("GetCalendarsCliparts"));

    // The old icons are deleted before the next call replaces the list, or their pointers would be
    // lost. The deleted pointers stay in the list only until that assignment.
    qDeleteAll(icons);
    server->setFile("GetCalendarsCliparts.xml", "<icos icos=\"13\"/>");
    icons = util->GetCalendarsCliparts("ST", colec);
    EXPECT_EQ(colec, "13");
    EXPECT_TRUE(icons.isEmpty());

    icons.clear();
    server->setFile("GetCalendarsCliparts.xml", "");
    EXPECT_EQ(errorOf([&] { icons = util->GetCalendarsCliparts("ST", colec); }), "ms.size=0");
    // The address is only built, not requested, and the space in the file name becomes %20.
    EXPECT_EQ(TBaseHttpUtil::getcalicourl("http://h/x.dll", "12", "a b.png"),
              "http://h/x.dll/GetCalendarsClipArtItem?ICOCOLEC=12&ICO=a%20b.png");
}

// The icons land in dir under their bare names; no zip file and no work
// folder stay behind, and the collection's name never becomes a path.
TEST_F(CalendarData, IconFilesAreExtractedIntoTheFolder)
{
    QTemporaryDir root;
    // QTemporaryDir creates only the root, so the call has to make both CAL and ICONS. The closing
    // slash matters because file names are appended directly to dir.
    const QString dir = root.filePath("CAL/ICONS/");
    server->setFile("GetCalendarsClipartsZIP.zip",
                    zipfixture::makeZip({{"a.png", "A"}, {"sub/", {}}, {"sub/b.png", "B"}}));
    util->GetCalendarsClipartsZip("../C1", dir, true);
    EXPECT_EQ(lastRawQuery("GetCalendarsClipartsZIP"), "ICOCOLEC=..%2FC1&LOW=-1");
    EXPECT_FALSE(last("GetCalendarsClipartsZIP").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("GetCalendarsClipartsZIP"));
    // Folders and hidden entries are listed too, so a "sub" folder made from the archive's paths
    // or a leftover work file would break the comparison.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"a.png", "b.png"}));
    EXPECT_EQ(testsupport::readFile(dir + "b.png"), "B");
    EXPECT_EQ(QDir(root.filePath("CAL")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"ICONS"}));
    // This is where "../C1" would lead if the collection's name were joined to dir.
    EXPECT_FALSE(QFile::exists(root.filePath("CAL/C1")));

    // The second run meets the icons of the first one in the folder and must still succeed. The
    // last argument becomes LOW=-1 for true and LOW=0 for false.
    util->GetCalendarsClipartsZip("C1", dir, false);
    EXPECT_TRUE(lastRawQuery("GetCalendarsClipartsZIP").endsWith("&LOW=0"));
}

// A bad archive fails and leaves dir with the icons it held; an empty
// reply and a failed request touch nothing.
TEST_F(CalendarData, ABadIconArchiveLeavesTheFolderAsItWas)
{
    QTemporaryDir root;
    const QString dir = root.filePath("ICONS/");
    testsupport::writeFile(dir + "old.png", "OLD");
    // In the two archives with a refused entry, good.png comes first. Code that moved icons into
    // dir while still reading would leave it behind, and the listing below would show it. A status
    // of 0 means that no failure rule is added.
    const struct
    {
        QByteArray zip;
        int status;
        QString errorStart;
    } cases[] = {
        {"PK\x03\x04 this is no archive", 0, "Cannot open archive"},
        {zipfixture::makeZip({{"good.png", "G"}, {"../evil.png", "E"}}), 0, "Unsafe entry"},
        {zipfixture::makeZip({{"good.png", "G"}, {"link.png", "/etc/passwd", true}}), 0, "Unsafe entry"},
        {"", 0, "ms.size=0"},
        {"x", 500, "get:"},
    };
    for (const auto &c : cases) {
        server->setFile("GetCalendarsClipartsZIP.zip", c.zip);
        // Failed requests are repeated, so the rule has to outlast the repeats for the error to
        // reach the caller. Without "times", as in RetriesWaitThroughTheClock, one request fails
        // and the next succeeds.
        if (c.status)
            server->addRule({{"action", "GetCalendarsClipartsZIP"}, {"status", c.status}, {"times", 0}});
        const QString error = errorOf([&] { util->GetCalendarsClipartsZip("C1", dir, false); });
        EXPECT_TRUE(error.startsWith(c.errorStart)) << error.toStdString();
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"old.png"}));
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"ICONS"}));
        // From ICONS, "../evil.png" points to the root folder, so that is where a stray file would
        // appear.
        EXPECT_FALSE(QFile::exists(root.filePath("evil.png")));
        server->reset();
    }
}

TEST_F(CalendarData, CalendarsReadEveryField)
{
    server->setFile("GetCalendars.xml", kCalendars);
    calendars = util->GetCalendars("ST", "U 1");
    EXPECT_EQ(lastRawQuery("GetCalendars"), "STORE=ST&USERID=U%201");
    EXPECT_TRUE(keptInCache("GetCalendars"));
    ASSERT_EQ(calendars.size(), 2);
    const TWebCalendar *c = calendars[0];
    EXPECT_TRUE(c->santoral);
    EXPECT_EQ(c->name, "Festivos Bizkaia");
    EXPECT_TRUE(c->ispublic);
    EXPECT_EQ(c->id, "C1");
    EXPECT_TRUE(c->visible);
    EXPECT_FALSE(c->linked);
    EXPECT_EQ(c->linkedto, "C2");
    EXPECT_TRUE(c->esp.juevessanto.active);
    EXPECT_EQ(c->esp.juevessanto.text, "Jueves Santo");
    EXPECT_FALSE(c->esp.viernessanto.active);
    EXPECT_TRUE(c->esp.lunespascua.active);
    EXPECT_FALSE(c->esp.segundapascua.active);
    ASSERT_EQ(c->LLocs.size(), 2);
    ASSERT_EQ(c->LLocs[0]->LDates.size(), 3);
    const TCalendarDate *a = c->LLocs[0]->LDates[0];
    EXPECT_EQ(a->nom, "Año nuevo");
    // This value was sent as "45000,0" and the next date's as "45000.0"; both must give the same
    // number, whatever the decimal sign. The third date has no value and reads as 0.
    EXPECT_EQ(a->d, 45000.0);
    EXPECT_TRUE(a->allyears);
    EXPECT_TRUE(a->holiday);
    EXPECT_EQ(c->LLocs[0]->LDates[1]->d, 45000.0);
    EXPECT_FALSE(c->LLocs[0]->LDates[1]->allyears);
    EXPECT_EQ(c->LLocs[0]->LDates[2]->d, 0.0);
    // No "esp": the feasts stay as made; absent flags read false.
    EXPECT_FALSE(calendars[1]->visible);
    EXPECT_FALSE(calendars[1]->esp.juevessanto.active);
    EXPECT_TRUE(calendars[1]->LLocs.isEmpty());

    auto list = util->GetCalendars2("ST", "U 1");
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ((*list)[1]->id, "C3");
}

TEST_F(CalendarData, BadCalendarsFail)
{
    // The active flag of a feast is required, unlike the calendar's own flags: the second calendar
    // in kCalendars has no visible attribute and simply reads false.
    QByteArray noActive = kCalendars;
    noActive.replace("<esp_viernessanto active=\"0\"", "<esp_viernessanto");
    QByteArray noFeast = kCalendars;
    noFeast.replace("<esp_lunespascua active=\"True\" text=\"L\"/>", "");
    // Once esp is present, each feast removed from it is an error, though a calendar may lack esp
    // entirely. A calendar without an xml element fails as well, while an empty one gives no
    // locations. An empty reply ends in "n=nil" here, not in the "ms.size=0" of the dictionaries
    // and icons.
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {noActive, "'' is not a valid boolean value"},
        {noFeast, "esp:esp_lunespascua=nil"},
        {"<cals><calendar name=\"x\" id=\"1\"/></cals>", "n=nil"},
        {"", "n=nil"},
    };
    for (const auto &c : cases) {
        server->setFile("GetCalendars.xml", c.reply);
        EXPECT_EQ(errorOf([&] { calendars = util->GetCalendars("ST", "U1"); }), c.error);
    }
    server->setFile("GetCalendars.xml", "<oops");
    // Only the failure itself is checked for broken XML, not its wording; errorOf gives "<no
    // error>" when the call goes through.
    EXPECT_NE(errorOf([&] { calendars = util->GetCalendars("ST", "U1"); }), "<no error>");
}

// The customer's event lists go up and come back as the customer's own
// calendars; only the exact reply "ok" counts as stored.
TEST_F(CalendarData, TheCustomersEventListsAreKeptOnTheServer)
{
    TCalendarConfig config;
    auto *mine = new TWebCalendar();
    mine->name = "Cumpleaños";
    TWebCalendarLocation *loc = mine->addlocation("Casa");
    // The ampersand has to be escaped in the XML and the name must come back unchanged, so the
    // round trip covers both writing and reading.
    TCalendarDate *date = loc->adddate("Ana & Luis", 45123);
    date->holiday = true;
    config.LCalendars = QList<TWebCalendar *>{mine};
    const QString xml = config.getxmlmycals();

    EXPECT_TRUE(util->SetCalendars("ST", "U1", xml));
    const QJsonObject put = last("SetCalendars");
    EXPECT_EQ(put.value("method").toString(), "PUT");
    EXPECT_TRUE(put.value("keyValid").toBool());
    EXPECT_EQ(put.value("query").toString(), "STORE=ST&USERID=U1");
    // The body is compared as Latin-1, one byte per character, so a switch to UTF-8 would show up
    // for any accented letter that xml holds unescaped.
    EXPECT_EQ(body(put), xml.toLatin1());

    // No reply file is set for this call, so the calendars come from what was just put on the
    // server.
    calendars = util->GetCalendars("ST", "U1");
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars[0]->name, "Cumpleaños");
    EXPECT_FALSE(calendars[0]->ispublic);
    ASSERT_EQ(calendars[0]->LLocs.size(), 1);
    ASSERT_EQ(calendars[0]->LLocs[0]->LDates.size(), 1);
    EXPECT_EQ(calendars[0]->LLocs[0]->LDates[0]->nom, "Ana & Luis");
    EXPECT_EQ(calendars[0]->LLocs[0]->LDates[0]->d, 45123.0);
    EXPECT_TRUE(calendars[0]->LLocs[0]->LDates[0]->holiday);
    // These are the objects the test built itself. The ones read back are separate and are freed
    // in TearDown.
    qDeleteAll(*config.LCalendars);

    // An unexpected reply gives false without an error, and the comparison is case-sensitive. A
    // failed request throws instead, so callers have to handle both outcomes.
    for (const QByteArray &reply : {QByteArray("OK"), QByteArray("")}) {
        server->setFile("SetCalendars.txt", reply);
        EXPECT_FALSE(util->SetCalendars("ST", "U1", "<xml></xml>")) << reply.constData();
    }
    server->addRule({{"action", "SetCalendars"}, {"status", 500}, {"times", 0}});
    EXPECT_NE(errorOf([&] { util->SetCalendars("ST", "U1", "<xml></xml>"); }), "<no error>");
}

// A failed attempt is repeated after a wait that goes through the clock's
// sleep hook.
TEST_F(CalendarData, RetriesWaitThroughTheClock)
{
    int retries = 0;
    util->FOnRetry = [&](TObject *) { ++retries; };
    // The rule fails the first request only; the second gets the suite's two-icon reply, so the
    // caller sees a normal result.
    server->addRule({{"action", "GetCalendarsCliparts"}, {"status", 500}});
    QString colec;
    icons = util->GetCalendarsCliparts("ST", colec);
    EXPECT_EQ(icons.size(), 2);
    EXPECT_EQ(retries, 1);
    // The braces make a list with the single element 1000, so this checks both that there was one
    // wait and how long it was. The first attempt isn't preceded by a wait.
    EXPECT_EQ(sleeps.waitsSeen(), std::vector<int>{1000});
}

} // namespace
