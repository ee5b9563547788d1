/*
 * Checks how a request address becomes the text its key is made from, how the finished key is
 * attached, and what the same text yields as a cache file name. The address table runs through
 * both the client's functions and the laboratory's own, so a change to either side alone makes a
 * row fail. The last test covers the masking of account values and keys in log lines. No server is
 * started: strings go in and strings are compared.
 */
#include "labcipher.h"
#include "serverhooks.h"
#include "uhttputil.h"
#include "ustrutils.h"

#include <gtest/gtest.h>

namespace {

const QString base = QStringLiteral("https://lab.example.net/book/book_isapi.dll");

struct KeyCase
{
    QString address;
    QString keyString;
};

TEST(RequestKey, KeyStringTable)
{
    const KeyCase cases[] = {
        {base + "/GetThemes?STORE=12&X=3", "/GetThemesSTORE=12X=3"},
        {base + "/GetDate", "/GetDate"},
        {base + "/GetDate?", "/GetDate"},
        {base + "/GetLogo?FILE=logo%201.png", "/GetLogoFILE=logo%201.png"},
        {base + "/A?U=http://x/y&&B=", "/AU=http://x/yB="},
        {"GetDate", "/GetDate"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TBaseHttpUtil::requestKeyString(c.address), c.keyString) << c.address.toStdString();
        const QString key = TBaseHttpUtil::RequestKey(c.address);
        // The laboratory's own implementation agrees.
        EXPECT_EQ(labcipher::keyString(c.address.toStdString()), c.keyString.toStdString());
        EXPECT_EQ(labcipher::requestKey(c.address.toStdString()), key.toStdString());
    }
}

TEST(RequestKey, AmpersandsDropNonAsciiCollapses)
{
    const auto key = [](const QString &q) { return TBaseHttpUtil::RequestKey(base + "/GetX?" + q); };
    EXPECT_EQ(key("A=1&B=2"), key("A=1B=2"));
    // Items are not sorted, so the order of the query is part of the key.
    EXPECT_NE(key("A=1&B=2"), key("B=2&A=1"));
    // A character above 0x7F hashes as "?": two values that differ only there share a key.
    EXPECT_EQ(key(QStringLiteral("N=caf\u00e9")), key(QStringLiteral("N=caf\u00e8")));
    EXPECT_EQ(key(QStringLiteral("N=caf\u00e9")), key("N=caf?"));
    // The laboratory receives UTF-8, where é takes two bytes and € three, and must still reach the
    // client's key, which counts é as a single "?".
    EXPECT_EQ(labcipher::requestKey((base + QStringLiteral("/GetX?N=caf\u00e9\u20ac")).toUtf8().toStdString()),
              key(QStringLiteral("N=caf\u00e9\u20ac")).toStdString());
}

TEST(RequestKey, KeyedUrlAppendsWithTheRightSeparator)
{
    EXPECT_EQ(TBaseHttpUtil::keyedUrl(base + "/GetDate", "K1"), base + "/GetDate?KEY=K1");
    EXPECT_EQ(TBaseHttpUtil::keyedUrl(base + "/GetThemes?STORE=1", "K1"), base + "/GetThemes?STORE=1&KEY=K1");
    // A trailing "?" already counts as the start of a query, so the key follows with "&".
    EXPECT_EQ(TBaseHttpUtil::keyedUrl(base + "/GetDate?", "K1"), base + "/GetDate?&KEY=K1");
}

TEST(RequestKey, PrePackagedCacheNameLeavesKeyItemsOut)
{
    HttpInstallSettings s;
    s.url1 = base;
    TBaseHttpUtil util(true, {}, s);
    // KEY=AB and mykey=5 both drop out and STORE=1 and X=2 remain, so the file name does not
    // change with the key a request carried.
    EXPECT_EQ(util.DbCacheName(base + "/GetThemes?STORE=1&KEY=AB&X=2&mykey=5"),
              MD2Hex("/GetThemesSTORE=1X=2") + ".txt");
    EXPECT_EQ(util.DbCacheName(base + "/GetDate"), MD2Hex("/GetDate") + ".txt");
}

TEST(RequestKey, LogLinesNeverCarrySecrets)
{
    // A masked value runs to the next "&", so "ab+/c=" goes as a whole, and "user" matches in
    // lower case too. USERID and MYKEY stay readable: a name that merely contains USER or KEY is
    // not masked.
    const struct
    {
        QString line;
        QString logged;
    } cases[] = {
        {"http://h/b.dll/MagentoLogin?PROF=0&USER=ab+/c=&PWD=x9Z/&V=3:get thread exception:E:boom (1)",
         "http://h/b.dll/MagentoLogin?PROF=0&USER=***&PWD=***&V=3:get thread exception:E:boom (1)"},
        {"get:msg:http://h/b.dll/GetThemes?STORE=1&KEY=0123ABCD", "get:msg:http://h/b.dll/GetThemes?STORE=1&KEY=***"},
        {"rememberpwd?user=me%40x.com&DISTRIB=6", "rememberpwd?user=***&DISTRIB=6"},
        {"GetProjects?USERID=77&MYKEY=3", "GetProjects?USERID=77&MYKEY=3"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redactSecrets(c.line), c.logged);
}

} // namespace
