// The shop account: the desktop user, the login with its scrambled values
// (checked against the laboratory's own reading), the reply's elements, the
// sub-store logo and the password reminder.
#include "buildsettings.h"
#include "labscramble.h"
#include "servertestutil.h"

#include "umagento.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

namespace {

// Text values are percent-encoded, the logo is Base64, and the birth date and VAT use a decimal
// comma. The DATA block is encoded too, but the login test expects it back undecoded. Tests that
// drop an element from this reply search for its exact text or tag, so change both together.
const QByteArray FullLogin =
    "<r><ID>C42</ID><DISTRIBLOGO>" + QByteArray("LOGO").toBase64() +
    "</DISTRIBLOGO><TARIFA>%3Ct%2F%3E</TARIFA><DISTRIB>D9</DISTRIB><NAME>Mar%C3%ADa</NAME>"
    "<GENDER>F</GENDER><BIRTHDATE>30000,5</BIRTHDATE><URLLOGIN>https%3A%2F%2Fshop%2Flogin</URLLOGIN>"
    "<PROVPREDEF><PROVNAME>Girona</PROVNAME><PROVVAT>21,5</PROVVAT><PROVZONA>Z2</PROVZONA></PROVPREDEF>"
    "<DATA>opaque%20block</DATA>"
    "<LINKS><L NAME=\"Ayuda\" URL=\"https%3A%2F%2Fh\"/><L NAME=\"B%20c\" URL=\"u2\"/></LINKS></r>";

// Fixture for the logged-in account. The server is started once and serves the whole suite, while
// googletest builds a new fixture object, and so a new account, for each test. Tests are free to
// change the account, but what they change on the server has to be put back.
class ShopAccount : public LabServerSuite
{
protected:
    // The accounts file holds one row, user and password separated by a tab. A login with any
    // other password is refused, which the refused-login test relies on.
    static void SetUpTestSuite()
    {
        startServer({{"MagentoLogin.accounts", "ana@x.es\tsécret\n"},
                     {"MagentoLogin.xml", FullLogin},
                     {"rememberpwd.txt", "0"}});
    }
    // Some tests replace the login reply on the shared server, so the full one is set again before
    // each test. The assertion macro stops here if the base set-up failed, before the server is
    // used. The distributor starts as D1, which differs from the D9 of the reply, so a test can
    // tell sent from received.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        server->setFile("MagentoLogin.xml", FullLogin);
        account.user = "ana@x.es";
        account.pwd = "sécret";
        account.id = "D1";
    }
    // The last argument, true, takes the way through the server; the desktop test passes false and
    // gets the fixed user without any request. Returns the user id of the reply, or an empty
    // string when the login is refused.
    QString login() { return account.GetUserData(TStoredataLinktype(0), util.get(), "ST7", true); }

    TMagento account;
};

// Each text goes through three checks: both sides scramble it alike, the laboratory's reverse
// gives the text back, and the length fits. The empty string is included, so no input gives no
// output.
TEST(ShopScrambler, MatchesTheLaboratorysReading)
{
    const QString texts[] = {"", "a", "ana@x.es", "sécret €", "0123456789abcdefghijklmnopqrstuvwxyz"};
    for (const QString &t : texts)
        for (const bool password : {false, true}) {
            SCOPED_TRACE(t.toStdString() + (password ? " (password)" : " (user)"));
            const QString ours = scrambleLoginValue(t, password);
            EXPECT_EQ(ours.toStdString(), labscramble::scrambleLogin(t.toUtf8().toStdString(), password));
            EXPECT_EQ(labscramble::unscrambleLogin(ours.toStdString(), password), t.toUtf8().toStdString());
            // Two hex digits stand for each UTF-8 byte, not for each character: "sécret €" has 8
            // characters but 11 bytes (é takes two, € three), so it scrambles to 22 digits.
            EXPECT_EQ(ours.size(), t.toUtf8().size() * 2);
        }
    // The two start keys differ, so user name and password scramble apart.
    EXPECT_NE(scrambleLoginValue("same", false), scrambleLoginValue("same", true));
}

// Worked out by hand from the formula with the default constants
// (multiplier 33893, addend 17411, start keys 28541 = 0x6F7D for the user
// name and 51077 = 0xC785 for the password), "abc" as the user name:
//   'a' 0x61 XOR 0x6F = 0x0E; key (0x0E + 28541) * 33893 + 17411 mod 65536 = 61914 = 0xF1DA;
//   'b' 0x62 XOR 0xF1 = 0x93; key (0x93 + 61914) * 33893 + 17411 mod 65536 = 7428 = 0x1D04;
//   'c' 0x63 XOR 0x1D = 0x7E: "0E937E";
// and as the password:
//   'a' 0x61 XOR 0xC7 = 0xA6; key (0xA6 + 51077) * 33893 + 17411 mod 65536 = 26874 = 0x68FA;
//   'b' 0x62 XOR 0x68 = 0x0A; key (0x0A + 26874) * 33893 + 17411 mod 65536 = 49815 = 0xC297;
//   'c' 0x63 XOR 0xC2 = 0xA1: "A60AA1".
// Both sides are pinned: the cross-check above misses a fault they share.
TEST(ShopScrambler, AShortVectorWorkedOutByHand)
{
    // The constants come from the build settings and the expected strings hold for one set of them
    // only. A build with other values skips this test, while the cross-check against the
    // laboratory still runs.
    if (PHOTOBOOK_LOGIN_MULT != 33893 || PHOTOBOOK_LOGIN_ADD != 17411 || PHOTOBOOK_LOGIN_USER_KEY != 28541 ||
        PHOTOBOOK_LOGIN_PWD_KEY != 51077)
        GTEST_SKIP() << "built with other login constants than the vector's";
    EXPECT_EQ(scrambleLoginValue("abc", false).toStdString(), "0E937E");
    EXPECT_EQ(scrambleLoginValue("abc", true).toStdString(), "A60AA1");
    EXPECT_EQ(labscramble::scrambleLogin("abc", false), "0E937E");
    EXPECT_EQ(labscramble::scrambleLogin("abc", true), "A60AA1");
}

// The account is first filled with what an earlier login could have left: a link, a login address,
// VAT and zone. The desktop user must replace or clear all of it, so that no shop data survives
// the change to the local store.
TEST_F(ShopAccount, DesktopStoreUsesTheFixedUserAndSendsNothing)
{
    account.Llinks.append(new TWebLink("old", "u"));
    account.urllogin = "https://old";
    account.provinciapredef->vat = 21;
    account.provinciapredef->zona = "Z";
    EXPECT_EQ(account.GetUserData(sdlk_unknown, util.get(), "ST7", false), "a");
    EXPECT_EQ(account.userid, "a");
    EXPECT_EQ(account.username, "Desktop user");
    EXPECT_EQ(account.provinciapredef->name, "Barcelona");
    EXPECT_EQ(account.provinciapredef->vat, 0.0f);
    EXPECT_TRUE(account.provinciapredef->zona.isEmpty());
    EXPECT_TRUE(account.urllogin.isEmpty());
    EXPECT_TRUE(account.Llinks.isEmpty());
    // An empty request log shows that the fixed user is answered locally, without even a failed
    // attempt to reach the server.
    EXPECT_TRUE(server->requests().isEmpty());
}

// Follows one login from the request to the account: first the query as raw text, then each value
// of the reply after decoding. At the end the underlying call is made directly, without a list for
// the links.
TEST_F(ShopAccount, LoginSendsTheScrambledValuesAndReadsEveryElement)
{
    // An installation with its cache-name key, as a started session has one.
    ServerClientHooks hooks;
    hooks.cacheNameKey = [] { return QByteArray(32, '\x33'); };
    // The guard needs a name to live until the end of the test. An unnamed temporary would be
    // destroyed at the end of its own statement, before login() runs.
    const ServerClientHooksGuard guard(hooks);
    EXPECT_EQ(login(), "C42");
    const QJsonObject req = last("MagentoLogin");
    EXPECT_TRUE(req.value("keyValid").toBool());
    // The reply is kept, so that a login without the server can be answered.
    EXPECT_EQ(QDir(util->CacheDir()).entryList(QDir::Files).size(), 1);
    const QUrlQuery q(lastRawQuery("MagentoLogin"));
    // Comparing the raw query pins the order of the fields as well as their values. The flag that
    // login() passes as true appears as PROF=-1; the direct call further down passes false and
    // sends PROF=0. Scrambled values are plain hex digits and need no percent-encoding.
    EXPECT_EQ(lastRawQuery("MagentoLogin"),
              "PROF=-1&DISTRIB=D1&STORE=ST7&USER=" + scrambleLoginValue("ana@x.es", false) +
                  "&PWD=" + scrambleLoginValue("sécret", true) + "&V=3");
    EXPECT_FALSE(lastRawQuery("MagentoLogin").contains("ana"));

    EXPECT_EQ(account.userid, "C42");
    EXPECT_EQ(account.mslogo, "LOGO");
    EXPECT_EQ(account.tarifa, "<t/>");
    // The reply's distributor replaces the D1 that was sent, so a second login on the same account
    // would send D9.
    EXPECT_EQ(account.id, "D9");
    EXPECT_EQ(account.username, "María");
    EXPECT_EQ(account.usergender, "F");
    // The comma of "30000,5" is read as the decimal mark; the VAT "21,5" below is read the same
    // way.
    EXPECT_DOUBLE_EQ(account.userbirthdate, 30000.5);
    EXPECT_EQ(account.urllogin, "https://shop/login");
    EXPECT_EQ(account.provinciapredef->name, "Girona");
    EXPECT_FLOAT_EQ(account.provinciapredef->vat, 21.5f);
    EXPECT_EQ(account.provinciapredef->zona, "Z2");
    // Unlike the name and the addresses, this block is kept exactly as received, with its %20
    // still in place. Decoding it here would change what its later reader gets.
    EXPECT_EQ(account.xmldata, "opaque%20block");
    // The size is asserted, not just expected, because the next lines index the list and would
    // read past its end if a link were missing.
    ASSERT_EQ(account.Llinks.size(), 2);
    EXPECT_EQ(account.Llinks[0]->name, "Ayuda");
    EXPECT_EQ(account.Llinks[0]->url, "https://h");
    EXPECT_EQ(account.Llinks[1]->name, "B c");

    // Without a list the links are not read.
    QString distrib = "D1", name, gender, xmldata, urllogin, tarifa;
    TDateTime birth = 1;
    TProvinciaData prov;
    QByteArray logo;
    EXPECT_EQ(util->CheckMagentoLogin("ST7", distrib, false, "ana@x.es", "sécret", name, gender, birth, xmldata,
                                      urllogin, prov, logo, tarifa, nullptr),
              "C42");
    EXPECT_TRUE(lastRawQuery("MagentoLogin").startsWith("PROF=0&"));
}

// The login's query holds the scrambled password, so a plain digest of it
// naming the cache file would be an offline guessing target: the file is
// named by a digest keyed with the installation's own key. Without a key the
// login is not cached; with one, the copy still answers offline.
TEST_F(ShopAccount, TheLoginsCacheFileIsNamedByAKeyedDigest)
{
    // A cache folder of its own keeps files of other requests out of the listing, so the test can
    // compare the complete folder content with one expected name.
    QTemporaryDir cache;
    util->SetCacheDir(cache.path() + "/CACHE/");
    const auto cacheFiles = [&] { return QDir(cache.path() + "/CACHE").entryList(QDir::Files); };
    // Runs one login with the given cache key. An empty key leaves the hook unset, which is the
    // case of an installation without a key. The guard goes out of scope on return, so each login
    // sees just its own key.
    const auto loginWith = [&](const QByteArray &key) {
        ServerClientHooks hooks;
        if (!key.isEmpty())
            hooks.cacheNameKey = [key] { return key; };
        const ServerClientHooksGuard guard(hooks);
        return login();
    };

    // Besides showing that nothing is cached without a key, this login moves account.id from D1 to
    // the reply's D9. The logins in the loop therefore all send D9, and the offline one asks for
    // the same address whose reply was kept just before.
    EXPECT_EQ(loginWith({}), "C42");
    EXPECT_TRUE(cacheFiles().isEmpty());

    QStringList seen;
    for (const QByteArray &key : {QByteArray(32, '\x11'), QByteArray(32, '\x22')}) {
        // The folder is emptied so that the file found afterwards can only come from the login
        // with this key. The login has to create the folder again by itself.
        QDir(cache.path() + "/CACHE").removeRecursively();
        EXPECT_EQ(loginWith(key), "C42");
        // The address as the login sent it (the reply changes the distributor).
        const QString url = server->baseUrl() + "/MagentoLogin?" + lastRawQuery("MagentoLogin");
        const QString plainName = TBaseHttpUtil::RequestKey(url) + ".xml";
        // The expected name is rebuilt independently: HMAC-SHA256 over the request's key string,
        // with the installation key, as upper-case hex plus ".xml". A change to any of these parts
        // would leave existing cache files unfound.
        const QString keyedName =
            QString::fromLatin1(QMessageAuthenticationCode::hash(TBaseHttpUtil::requestKeyString(url).toUtf8(), key,
                                                                 QCryptographicHash::Sha256)
                                    .toHex()
                                    .toUpper()) +
            ".xml";
        // Comparing the whole list proves two things at once: the keyed file is there and no
        // second file, such as one with the plain digest, lies next to it.
        EXPECT_EQ(cacheFiles(), QStringList{keyedName});
        EXPECT_NE(keyedName, plainName);
        seen << keyedName;

        // With Online off, the answer C42 has to come from the cached copy, found again under the
        // same key. The flag is set back afterwards because the next key needs a real login first.
        util->Online = false;
        EXPECT_EQ(loginWith(key), "C42");
        util->Online = true;
    }
    // Both rounds sent the same address, so only the key can make the two names differ.
    EXPECT_NE(seen.at(0), seen.at(1));
}

// Gender and birth date are optional in the reply. The account starts with other values, "M" and
// 12, so the test tells clearing from merely leaving the fields alone.
TEST_F(ShopAccount, ReplyWithoutOptionalElementsClearsGenderAndBirthDate)
{
    QByteArray reply = FullLogin;
    // The text must match FullLogin exactly. If it did not, nothing would be replaced, the reply
    // would still carry "F", and the check for an empty gender would fail.
    reply.replace("<GENDER>F</GENDER><BIRTHDATE>30000,5</BIRTHDATE>", "");
    server->setFile("MagentoLogin.xml", reply);
    account.usergender = "M";
    account.userbirthdate = 12;
    EXPECT_EQ(login(), "C42");
    EXPECT_TRUE(account.usergender.isEmpty());
    EXPECT_EQ(account.userbirthdate, 0.0);
}

// A refusal resets what belongs to the user, here the id, the gender and the links, and leaves
// what belongs to the distributor: logo, tariff, login address and province. The latter must
// survive a mistyped password.
TEST_F(ShopAccount, RefusedLoginKeepsTheDistributorsDataAndEmptiesTheLinks)
{
    account.pwd = "wrong";
    account.mslogo = "OLD";
    account.tarifa = "T";
    account.urllogin = "https://old";
    account.provinciapredef->name = "Lleida";
    account.usergender = "M";
    account.Llinks.append(new TWebLink("old", "u"));
    EXPECT_EQ(login(), "");
    EXPECT_TRUE(account.userid.isEmpty());
    EXPECT_EQ(account.mslogo, "OLD");
    EXPECT_EQ(account.tarifa, "T");
    EXPECT_EQ(account.urllogin, "https://old");
    EXPECT_EQ(account.provinciapredef->name, "Lleida");
    EXPECT_TRUE(account.usergender.isEmpty());
    EXPECT_TRUE(account.Llinks.isEmpty());
}

// Takes one required element out of the full reply per round. The reply still has its ID, so a
// reader that looked at the ID alone would take the user as logged in.
TEST_F(ShopAccount, ReplyWithAnIdButARequiredElementMissingFailsAndStaysLoggedOut)
{
    const char *required[] = {"DISTRIBLOGO", "TARIFA", "DISTRIB", "NAME", "URLLOGIN", "PROVPREDEF",
                              "PROVNAME",    "PROVVAT", "PROVZONA", "DATA"};
    for (const char *element : required) {
        SCOPED_TRACE(element);
        XmlDocument doc;
        // The reply is parsed anew in each round, so exactly one element is missing each time.
        doc.parse(FullLogin);
        XmlNode parent = doc.documentElement();
        // PROVNAME, PROVVAT and PROVZONA are children of PROVPREDEF, so for these the parent moves
        // one level down. PROVPREDEF itself is excluded from the step because it is removed from
        // the root.
        if (QByteArray(element).startsWith("PROV") && QByteArray(element) != "PROVPREDEF")
            parent = parent.firstChild("PROVPREDEF");
        parent.removeChild(parent.firstChild(element));
        server->setFile("MagentoLogin.xml", doc.toBytes());
        // The failure of the round before emptied the id, so it is filled again; otherwise the
        // check below would pass without the login having cleared anything.
        account.userid = "C42";
        account.tarifa = "T";
        EXPECT_EQ(errorOf([&] { login(); }), QString("MagentoLogin: missing ") + element);
        EXPECT_TRUE(account.userid.isEmpty());
        // The tariff stays "T" even in the rounds where the reply has a valid TARIFA, for example
        // when only DATA is missing. So the elements are checked before this value is taken over.
        EXPECT_EQ(account.tarifa, "T");
    }
}

// A server error puts the request's address into the error message and the log. Both are collected
// and searched for the user name and for the scrambled forms, which count as credentials because
// they can be turned back into the plain text.
TEST_F(ShopAccount, FailedLoginNeverShowsTheCredentials)
{
    server->addRule(QJsonObject{{"action", "MagentoLogin"}, {"status", 500}, {"times", 0}});
    const QString message = errorOf([&] { login(); });
    EXPECT_TRUE(message.contains("server response=500")) << message.toStdString();
    QStringList texts{message};
    for (const auto &l : util->lines)
        texts << l.text;
    // More than one text means that at least one log line was written besides the error message;
    // without it the loop would say nothing about the log.
    ASSERT_GT(texts.size(), 1);
    for (const QString &t : texts) {
        EXPECT_FALSE(t.contains(scrambleLoginValue("ana@x.es", false))) << t.toStdString();
        EXPECT_FALSE(t.contains(scrambleLoginValue("sécret", true))) << t.toStdString();
        EXPECT_FALSE(t.contains("ana@x.es"));
        // The masked form is required, not just the absence of the values, so the texts still show
        // that a user and a password were sent.
        EXPECT_TRUE(t.contains("USER=***&PWD=***")) << t.toStdString();
    }
    EXPECT_TRUE(account.userid.isEmpty());
}

// The reply carries three registration addresses, one of them empty. Those with a value replace
// the configured ones, while the empty url2 leaves "r2" in place instead of wiping it.
TEST_F(ShopAccount, SecondaryLogoReplacesOnlyTheRegistrationAddressesItGives)
{
    // This is a reference to the configuration shared by the whole process, so the assignments
    // below reach the code under test, and also every later test unless they are undone.
    BookConfigValues &cfg = bookConfig();
    const BookConfigValues saved = cfg;
    cfg.REGISTER_URL = "r1";
    cfg.REGISTER_URL2 = "r2";
    cfg.REGISTER_URL3 = "r3";
    server->setFile("MagentoLogo.xml", "<r><DISTRIBLOGO>" + QByteArray("SUB").toBase64() +
                                           "</DISTRIBLOGO><URLLOGIN>https%3A%2F%2Fsub</URLLOGIN>"
                                           "<register><url>https%3A%2F%2Fnew1</url><url2></url2>"
                                           "<url3>n3</url3></register></r>");
    account.GetSecundaryLogoData(util.get(), "ST7", "SUB1", false);
    const QString query = lastRawQuery("MagentoLogo");
    const bool keyValid = last("MagentoLogo").value("keyValid").toBool();
    const bool kept = keptInCache("MagentoLogo");
    // The results are copied out first so that the configuration can be restored before the
    // checks; the expectations then work on the copies.
    const QString r1 = cfg.REGISTER_URL, r2 = cfg.REGISTER_URL2, r3 = cfg.REGISTER_URL3;
    cfg = saved;
    EXPECT_EQ(query, "PROF=0&DISTRIB=D1&STORE=ST7&SUBSTORE=SUB1");
    EXPECT_TRUE(keyValid);
    EXPECT_TRUE(kept);
    EXPECT_EQ(account.mslogo, "SUB");
    EXPECT_EQ(account.urllogin, "https://sub");
    EXPECT_EQ(r1, "https://new1");
    EXPECT_EQ(r2, "r2");
    EXPECT_EQ(r3, "n3");
}

// Only a whole number counts as an answer. "ok", an empty reply and "1.5" all give -1000, while a
// negative number such as -3 is passed on as it is.
TEST_F(ShopAccount, RememberPasswordReadsAnIntegerOrAnswersMinus1000)
{
    const std::pair<QByteArray, int> cases[] = {{"0", 0}, {"12", 12}, {"-3", -3}, {"ok", -1000}, {"", -1000},
                                                {"1.5", -1000}};
    for (const auto &[reply, code] : cases) {
        SCOPED_TRACE(reply.toStdString());
        server->setFile("rememberpwd.txt", reply);
        EXPECT_EQ(util->RememberPWd("D1", "a b@c", "ST7"), code);
    }
    // Checks the request of the last round: the blank becomes %20 and the @ becomes %40. The
    // argument order of the call, distributor, user, store, differs from the order in the query.
    EXPECT_EQ(lastRawQuery("rememberpwd"), "STORE=ST7&USER=a%20b%40c&DISTRIB=D1");
    EXPECT_TRUE(last("rememberpwd").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("rememberpwd"));
}

// Fills each copied field with a value of its own, so that a field left out or mixed up in Assign
// shows at once.
TEST(ShopAccountCopy, AssignCopiesAllButGenderAndBirthDate)
{
    TMagento source;
    source.user = "u";
    source.pwd = "p";
    source.id = "D";
    source.userid = "C";
    source.username = "N";
    source.usergender = "F";
    source.userbirthdate = 5;
    source.xmldata = "X";
    source.urllogin = "L";
    source.provinciapredef->name = "Girona";
    source.provinciapredef->vat = 10;
    source.provinciapredef->zona = "Z";
    source.mslogo = "LOGO";
    source.tarifa = "T";
    for (int i = 0; i < 3; ++i)
        source.Llinks.append(new TWebLink(QString("n%1").arg(i), QString("u%1").arg(i)));
    TMagento copy;
    // A link that is already in the target must disappear; with appending instead of replacing,
    // the size below would be 4, not 3.
    copy.Llinks.append(new TWebLink("gone", "gone"));
    copy.Assign(source);
    EXPECT_EQ(copy.user, "u");
    EXPECT_EQ(copy.pwd, "p");
    EXPECT_EQ(copy.id, "D");
    EXPECT_EQ(copy.userid, "C");
    EXPECT_EQ(copy.username, "N");
    // The source has "F" and 5 here, so empty values in the new copy show that Assign does not
    // take these two fields over.
    EXPECT_TRUE(copy.usergender.isEmpty());
    EXPECT_EQ(copy.userbirthdate, 0.0);
    EXPECT_EQ(copy.xmldata, "X");
    EXPECT_EQ(copy.urllogin, "L");
    EXPECT_EQ(copy.provinciapredef->name, "Girona");
    EXPECT_EQ(copy.provinciapredef->vat, 10.0f);
    EXPECT_EQ(copy.provinciapredef->zona, "Z");
    EXPECT_EQ(copy.mslogo, "LOGO");
    EXPECT_EQ(copy.tarifa, "T");
    ASSERT_EQ(copy.Llinks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The pointers must differ while the contents agree: each account gets link objects of its
        // own, so that emptying one account's list does not touch the other's.
        EXPECT_NE(copy.Llinks[i], source.Llinks[i]);
        EXPECT_EQ(copy.Llinks[i]->name, source.Llinks[i]->name);
        EXPECT_EQ(copy.Llinks[i]->url, source.Llinks[i]->url);
    }
}

} // namespace
