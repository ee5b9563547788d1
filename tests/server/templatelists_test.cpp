// The template lists: the address by source, cover and body callbacks,
// appending, and replies refused before any list changes.
#include "servertestutil.h"

#include "uThreadObjectList.h"
#include "uwebtemplate.h"

#include <gtest/gtest.h>

namespace {

// The cover list also holds a note element, which must not become a template. The lists have 1, 2
// and 1 templates, so a mix-up between the single and double bodies shows in the counts.
const QByteArray Templates = "<r><tapas><template name=\"C1\" id=\"1\" ico=\"c1.png\"/><note/></tapas>"
                             "<cos_simple><template name=\"S1\" id=\"2\" ico=\"s1.png\"/>"
                             "<template name=\"S2\" id=\"3\"/></cos_simple>"
                             "<cos_doble><template name=\"D1\" id=\"4\"/></cos_doble></r>";

// Fixture with the three lists that GetTemplates fills and a counter for each of its two
// callbacks. Lists and counters start empty for each test, while the server is shared.
class TemplateLists : public LabServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({{"GetTemplates.xml", Templates}}); }
    // Several tests install a broken reply, so the good one is set again before each test.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        server->setFile("GetTemplates.xml", Templates);
    }
    // The lists hold plain pointers, and the test deletes the templates itself, before the base
    // class takes its part down. The loop goes over addresses so that the lists are not copied.
    void TearDown() override
    {
        for (auto *l : {&tapas, &simples, &dobles})
            qDeleteAll(*l);
        LabServerSuite::TearDown();
    }
    // The id "12" and the store "7" stay the same, so only the source decides the query. The
    // callbacks do nothing but count, which is enough to see which list reports to which one.
    void get(TTemplateSource source, bool cacheandcrypt = true)
    {
        util->GetTemplates(
            source, "12", "7", tapas, simples, dobles, [this](TObject *, bool) { ++coverCalls; },
            [this](TObject *, bool) { ++bodyCalls; }, "base", cacheandcrypt);
    }

    QList<TWebtemplate *> tapas, simples, dobles;
    int coverCalls = 0, bodyCalls = 0;
};

TEST_F(TemplateLists, AsksBySourceAndFillsTheThreeLists)
{
    const std::pair<TTemplateSource, QString> keys[] = {
        {ts_prod, "PRODID=12&STORE=7"}, {ts_tema, "THEMEID=12&STORE=7"}, {ts_acabado, "ACABADOID=12&STORE=7"}};
    for (const auto &[source, query] : keys) {
        get(source);
        EXPECT_EQ(lastRawQuery("GetTemplates"), query);
        EXPECT_TRUE(last("GetTemplates").value("keyValid").toBool());
        EXPECT_TRUE(keptInCache("GetTemplates"));
    }
    // Three calls on the same lists append three times.
    ASSERT_EQ(tapas.size(), 3);
    // The reply has two single bodies, so three calls give 6, against 3 in each of the other
    // lists.
    ASSERT_EQ(simples.size(), 6);
    ASSERT_EQ(dobles.size(), 3);
    EXPECT_EQ(tapas[0]->name, "C1");
    EXPECT_EQ(simples[1]->name, "S2");
    EXPECT_EQ(dobles[0]->id, "4");
    EXPECT_EQ(tapas[0]->ico_stream->url(), server->baseUrl() + "/GetTemplateColecThumb?ICO=c1.png");
    // The icon's stream points back to its template, so the pointer has to be the very object in
    // the list.
    EXPECT_EQ(tapas[0]->ico_stream->p, tapas[0]);

    // Covers report through the cover callback, both body lists through the other.
    tapas[0]->ico_stream->Finalize(false);
    // Finalize is called by hand to trigger the callback without downloading the icon.
    EXPECT_EQ(coverCalls, 1);
    EXPECT_EQ(bodyCalls, 0);
    simples[0]->ico_stream->Finalize(false);
    dobles[0]->ico_stream->Finalize(false);
    EXPECT_EQ(coverCalls, 1);
    EXPECT_EQ(bodyCalls, 2);
}

// One flag turns off both things: the request goes out unciphered, marked by its user agent, and
// the reply leaves no copy in the cache.
TEST_F(TemplateLists, WithoutCacheAndCipherAsksPlainly)
{
    get(ts_tema, false);
    const QJsonObject req = last("GetTemplates");
    EXPECT_FALSE(req.value("keyed").toBool());
    EXPECT_EQ(req.value("headers").toObject().value("user-agent").toString(), "nocrypt");
    EXPECT_FALSE(keptInCache("GetTemplates"));
    EXPECT_EQ(tapas.size(), 1);
}

// In the last two replies the cover list is complete and readable, yet it must stay empty. All
// three containers are therefore looked up before the first template is added.
TEST_F(TemplateLists, IncompleteRepliesAreRefusedBeforeTheListsChange)
{
    const std::pair<QByteArray, QString> replies[] = {
        {"", "GetTemplates: the reply has no root element"},
        {"<r><cos_simple/><cos_doble/></r>", "GetTemplates: the reply has no tapas"},
        {"<r><tapas><template name=\"C\" id=\"1\"/></tapas><cos_doble/></r>", "GetTemplates: the reply has no cos_simple"},
        {"<r><tapas><template name=\"C\" id=\"1\"/></tapas><cos_simple/></r>", "GetTemplates: the reply has no cos_doble"},
    };
    for (const auto &[reply, message] : replies) {
        SCOPED_TRACE(reply.toStdString());
        server->setFile("GetTemplates.xml", reply);
        EXPECT_EQ(errorOf([&] { get(ts_tema); }), message);
        EXPECT_TRUE(tapas.isEmpty());
        EXPECT_TRUE(simples.isEmpty());
    }
}

// The second template has a value that is not a boolean. C1 was appended before it and stays; C2
// is not added and C3 is not reached. The caller has to expect a partly filled list after this
// error.
TEST_F(TemplateLists, ABadTemplateStopsTheReadingAndKeepsThoseBefore)
{
    server->setFile("GetTemplates.xml", "<r><tapas><template name=\"C1\" id=\"1\"/>"
                                        "<template name=\"C2\" id=\"2\" view_prod_enabled=\"maybe\"/>"
                                        "<template name=\"C3\" id=\"3\"/></tapas><cos_simple/><cos_doble/></r>");
    EXPECT_EQ(errorOf([&] { get(ts_tema); }), "'maybe' is not a valid boolean value");
    ASSERT_EQ(tapas.size(), 1);
    EXPECT_EQ(tapas[0]->name, "C1");
}

// This variant fills lists of the thread-safe type and accepts null callbacks.
TEST_F(TemplateLists, ThreadSafeVariantHandsOverEveryTemplateInOrder)
{
    TThreadObjectList<TWebtemplate> t, s, d;
    util->GetTemplates2(ts_prod, "12", "7", t, s, d, nullptr, nullptr, "ignored", true);
    // The last argument is true, yet the request goes out unciphered: this variant does not follow
    // the flag.
    EXPECT_FALSE(last("GetTemplates").value("keyed").toBool());
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s[0]->name, "S1");
    EXPECT_EQ(s[1]->name, "S2");
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(d.Count(), 1);
}

} // namespace
