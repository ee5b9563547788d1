/*
 * Checks how the HTTP client layer is set up and how it reacts to events, without sending a
 * request: clients are created and their callbacks are called by hand. Install settings give a
 * TBaseHttpUtil its base addresses, and the clients it creates report progress and redirects back
 * to it. The singleton THttpUtil takes its settings and hooks from process-wide state when it is
 * built, so these must be in place before instance() is called. The instance must be freed
 * afterwards, or the next test would get the old one.
 */
#include "servertestutil.h"

#include "exceptions.h"
#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(HttpUtil, BaseAddressesAndTheirErrors)
{
    const struct
    {
        QString url1, url2, init1, init2;
        QString base, initBase;
    } cases[] = {
        {"http://a/x.dll", "http://b/y.dll", "http://c/x.dll", "http://d/y.dll", "http://a/x.dll", "http://c/x.dll"},
        {"", "http://b/y.dll", "", "http://d/y.dll", "http://b/y.dll", "http://d/y.dll"},
        {"", "", "", "", "url=null", "init_url=null"},
    };
    for (const auto &c : cases) {
        HttpInstallSettings s{c.url1, c.url2, c.init1, c.init2, {}, {}, {}, {}};
        TBaseHttpUtil util(true, {}, s);
        // Throwing the address as a message lets one comparison cover both outcomes: errorOf
        // returns either the address or the text of the error the getter itself raised.
        EXPECT_EQ(errorOf([&] { throw Exception(util.getBASE_URL()); }), c.base);
        EXPECT_EQ(errorOf([&] { throw Exception(util.getinitBASE_URL()); }), c.initBase);
        EXPECT_EQ(util.getinitBASE_URL2(), c.init2);
        EXPECT_TRUE(util.Online);
        EXPECT_FALSE(util.forceoldhttpclient);
        EXPECT_FALSE(util.urlalt);
        EXPECT_TRUE(util.CacheDir().isEmpty());
    }
    TBaseHttpUtil util(true, {}, HttpInstallSettings{});
    // Setting the base address by hand does not touch the initial one, which still fails as unset.
    util.SetBASE_URL("http://moved/z.dll");
    EXPECT_EQ(util.getBASE_URL(), "http://moved/z.dll");
    EXPECT_EQ(util.actionUrl("GetDate"), "http://moved/z.dll/GetDate");
    EXPECT_EQ(errorOf([&] { util.getinitBASE_URL(); }), "init_url=null");
}

TEST(HttpUtil, SecureClientsNeedSslEnabled)
{
    EXPECT_TRUE(TBaseHttpUtil::IsHttpsUrl("HTTPS://lab/x.dll"));
    EXPECT_FALSE(TBaseHttpUtil::IsHttpsUrl("http://lab/x.dll"));
    // The scheme is matched in any case but only at the very start; a leading blank is not
    // trimmed.
    EXPECT_FALSE(TBaseHttpUtil::IsHttpsUrl(" https://lab/x.dll"));

    // With SSL off both kinds of client refuse a secure connection, but a plain one can still be
    // made.
    TBaseHttpUtil closed(false, {}, HttpInstallSettings{});
    EXPECT_EQ(errorOf([&] { closed.CreateHttpClient(true); }), "not sslenabled");
    EXPECT_EQ(errorOf([&] { closed.CreateIndyClient(true); }), "not sslenabled");
    EXPECT_NE(closed.CreateHttpClient(false), nullptr);

    TBaseHttpUtil open(true, {}, HttpInstallSettings{});
    auto normal = open.CreateHttpClient(true);
    EXPECT_EQ(normal->ConnectionTimeout, 5000);
    EXPECT_EQ(normal->ResponseTimeout, 10000);
    EXPECT_TRUE(normal->AcceptGzip);
    EXPECT_FALSE(normal->DecodeContent); // the cores inflate themselves
    auto fallback = open.CreateIndyClient(true);
    EXPECT_TRUE(fallback->DecodeContent);
}

// Percentages are taken to the nearest integer, halves to even; an unknown
// length reports nothing.
TEST(HttpUtil, ProgressOfBothClients)
{
    TBaseHttpUtil util(true, {}, HttpInstallSettings{});
    std::vector<int> work;
    int starts = 0, ends = 0;
    util.FOnHttpWork = [&](TObject *sender, int pc) {
        EXPECT_EQ(sender, &util);
        work.push_back(pc);
    };
    util.FOnHttpStart = [&](TObject *) { ++starts; };
    util.FOnHttpEnd = [&](TObject *) { ++ends; };

    auto normal = util.CreateHttpClient(false);
    // 1 of 3 gives 33. The eighths are exact halves: 12.5 goes to 12, 37.5 to 38 and 62.5 to 62.
    // The last pair has no total, so six calls leave five values.
    for (auto [read, total] : std::vector<std::pair<qint64, qint64>>{{1, 3}, {1, 8}, {3, 8}, {5, 8}, {8, 8}, {5, 0}})
        normal->OnReceiveData(read, total);
    normal->OnRequestCompleted();
    EXPECT_EQ(work, (std::vector<int>{33, 12, 38, 62, 100}));
    EXPECT_EQ(ends, 1);
    // The normal client's receive and completion callbacks raise the end event but no start event.
    EXPECT_EQ(starts, 0);

    work.clear();
    auto fallback = util.CreateIndyClient(false);
    // The fallback client gives the total once, at the beginning, and then just the amount done,
    // so the total is kept in aworkmax: 1 and 3 of 8 become 12 and 38.
    fallback->OnWorkBegin(HttpWorkMode::Write, 8);
    EXPECT_EQ(util.aworkmax, 8);
    fallback->OnWork(HttpWorkMode::Write, 1);
    fallback->OnWork(HttpWorkMode::Write, 3);
    fallback->OnWorkEnd(HttpWorkMode::Write);
    // A total of 0 means an unknown length: start and end are still raised, but no percentage.
    fallback->OnWorkBegin(HttpWorkMode::Read, 0);
    fallback->OnWork(HttpWorkMode::Read, 100);
    fallback->OnWorkEnd(HttpWorkMode::Read);
    EXPECT_EQ(work, (std::vector<int>{12, 38}));
    EXPECT_EQ(starts, 2);
    // Three because the count was not cleared: one end from the normal client and two from the
    // fallback.
    EXPECT_EQ(ends, 3);
}

// A redirect moves the base address for good only within its host.
TEST(HttpUtil, RedirectsMoveTheBaseOnlyWithinItsHost)
{
    const struct
    {
        QString base, target, after;
    } cases[] = {
        {"http://lab/a/x.dll", "http://lab/b/y.dll/GetThemes?S=1", "http://lab/b/y.dll"},
        {"http://lab/a/x.dll", "https://LAB/a/x.dll/Ping", "https://LAB/a/x.dll"},
        {"https://lab/a/x.dll", "https://lab:8443/new/x.DLL/Ping", "https://lab:8443/new/x.DLL"},
        {"http://lab/a/x.dll", "http://other/a/x.dll/Ping", "http://lab/a/x.dll"},
        {"http://lab/a/x.dll", "https://other/a/x.dll/Ping", "http://lab/a/x.dll"},
        {"https://lab/a/x.dll", "http://lab/a/x.dll/Ping", "https://lab/a/x.dll"},
        {"http://lab/a/x.dll", "http://lab/elsewhere/Ping", "http://lab/a/x.dll"},
    };
    for (const auto &c : cases) {
        TBaseHttpUtil util(true, {}, CapturingHttpUtil::settingsFor(c.base));
        auto client = util.CreateHttpClient(false);
        client->OnRedirected(c.base + "/Ping", c.target);
        EXPECT_EQ(util.getBASE_URL(), c.after) << c.target.toStdString();
        // The fallback shares the util with the first client, so its redirect meets a base that
        // may have moved already and must lead to the same result.
        auto fallback = util.CreateIndyClient(false);
        fallback->OnRedirected(c.base + "/Ping", c.target);
        EXPECT_EQ(util.getBASE_URL(), c.after) << c.target.toStdString();
    }
}

TEST(HttpUtil, SingletonTakesSettingsAndLogsToTheSessionWithoutSecrets)
{
    QTemporaryDir appDir;
    QList<std::pair<QString, bool>> logged;
    ServerClientHooksGuard hooks({[&](const QString &text, TDateTime, bool error) {
                                      logged.append({text, error});
                                  },
                                  [&] { return appDir.path() + "/"; },
                                  {}});
    HttpInstallSettingsProviderGuard provider([] {
        HttpInstallSettings s;
        s.url1 = "https://lab/x.dll";
        s.initUrl1 = "https://lab/x.dll";
        s.dir1 = "/opt/book/";
        return s;
    });

    // The hooks and the settings provider had to be set before this call, because the first use
    // builds the instance from them. The cache folder comes from the hook, dbCacheDir from the
    // provider.
    THttpUtil *first = THttpUtil::instance();
    EXPECT_EQ(THttpUtil::instance(), first);
    EXPECT_EQ(first->getBASE_URL(), "https://lab/x.dll");
    EXPECT_EQ(first->CacheDir(), appDir.path() + "/CACHE/");
    EXPECT_EQ(first->dbCacheDir, "/opt/book/");
    EXPECT_TRUE(first->sslenabled);

    // The values of USER and PWD are masked before the line reaches the hook, while the address
    // and the ":failed" after them stay readable.
    first->OnLog("https://lab/x.dll/MagentoLogin?USER=abc&PWD=def:failed", 0, true);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].first, "https://lab/x.dll/MagentoLogin?USER=***&PWD=***:failed");
    EXPECT_TRUE(logged[0].second);

    // The flag marks the old instance. Comparing pointers would prove nothing, since a new object
    // may be given the address just freed.
    first->urlalt = true;
    THttpUtil::FreeAndNilInstance();
    THttpUtil *second = THttpUtil::instance();
    EXPECT_FALSE(second->urlalt);
    THttpUtil::FreeAndNilInstance();

    // Without an application data folder there is no cache rather than one
    // in the working folder, and the log says so once.
    const struct
    {
        std::function<QString()> appDir;
        QString line;
    } noFolder[] = {
        {[] { return QString(); }, "THttpUtil: no application data folder, the offline cache is off"},
        {[]() -> QString { throw Exception("no data location"); },
         "THttpUtil: no application data folder, the offline cache is off: no data location"},
        {{}, "THttpUtil: no application data folder, the offline cache is off"},
    };
    // The folder hook returns nothing, throws or is not set at all. All three switch the cache off
    // with one error line, and a thrown message is added to it.
    for (const auto &c : noFolder) {
        logged.clear();
        setServerClientHooks({[&](const QString &text, TDateTime, bool error) {
                                  logged.append({text, error});
                              },
                              c.appDir,
                              {}});
        THttpUtil *util = THttpUtil::instance();
        EXPECT_TRUE(util->CacheDir().isEmpty());
        ASSERT_EQ(logged.size(), 1) << qPrintable(c.line);
        EXPECT_EQ(logged[0].first, c.line);
        EXPECT_TRUE(logged[0].second);
        // Creating a client afterwards must not log the line again.
        util->CreateHttpClient(false);
        EXPECT_EQ(logged.size(), 1);
        // Without this the next case would get the present instance and never ask its own folder
        // hook.
        THttpUtil::FreeAndNilInstance();
    }
    // The logging hook refers to the local list, so it must not stay installed once the test ends.
    setServerClientHooks({});
    setHttpInstallSettingsProvider({});
}

// Without a provider the client is built from the installation configuration.
TEST(HttpUtil, SettingsComeFromTheInstallationConfiguration)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/book_config.txt";
    // The lines end in CR LF, and the values compared below must come back without the CR.
    testsupport::writeFile(path, "[DIR]\r\nDIR1=/opt/book/\r\n[URL]\r\nURL1=https://lab.test/b/book_isapi.dll\r\n"
                                 "URL2=https://alt.test/b/book_isapi.dll\r\nCAFILE=/etc/book/ca.pem\r\n");
    ReadConfig(path);
    // An empty provider makes httpInstallSettings fall back on the configuration just read.
    setHttpInstallSettingsProvider({});
    const HttpInstallSettings s = httpInstallSettings();
    EXPECT_EQ(s.url1, "https://lab.test/b/book_isapi.dll");
    EXPECT_EQ(s.url2, "https://alt.test/b/book_isapi.dll");
    // The configuration gives no separate initial addresses, so URL1 and URL2 serve for those as
    // well.
    EXPECT_EQ(s.initUrl1, "https://lab.test/b/book_isapi.dll");
    EXPECT_EQ(s.initUrl2, "https://alt.test/b/book_isapi.dll");
    EXPECT_EQ(s.dir1, "/opt/book/");
    EXPECT_EQ(s.caBundle, "/etc/book/ca.pem");
    // Follows the CA file the whole way: from the settings to the singleton and on to the secure
    // client it creates.
    THttpUtil *util = THttpUtil::instance();
    EXPECT_EQ(util->caBundle, "/etc/book/ca.pem");
    EXPECT_EQ(util->CreateHttpClient(true)->CaBundle, "/etc/book/ca.pem");
    THttpUtil::FreeAndNilInstance();
    EXPECT_FALSE(DbCacheSwitch());
}

} // namespace
