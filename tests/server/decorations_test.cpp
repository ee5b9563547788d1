// Decoration collections: the request of each reader, the icon jobs and
// their addresses, the items, and the item addresses and jobs.
#include "servertestutil.h"

#include "uThreadObjectList.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebframe.h"
#include "uwebmask.h"

#include <gtest/gtest.h>

namespace {

// Builds a reply with the given element name for its collections. The covers hold two: one with an
// icon and two items, one with neither. The inner part holds a single collection or, for
// backgrounds, one under "simples" and two under "dobles", so the tests expect counts of 2 and 1,
// or 2, 1 and 2.
QByteArray colecs(const char *element, bool backgrounds = false)
{
    const QByteArray e(element);
    // The icon name has a space in it so that the icon addresses show their encoding: "ic 1.png"
    // must become "ic%201.png".
    const QByteArray a = "<" + e + " id=\"1\" name=\"Star set\" ico=\"ic 1.png\" zip=\"z1\"><item name=\"a\"/>"
                         "<item name=\"b\"/></" + e + "><" + e + " id=\"2\" name=\"No icon\" zip=\"z2\"/>";
    const QByteArray b = "<" + e + " id=\"3\" ico=\"i3.png\" zip=\"z3\"><item name=\"c\"/></" + e + ">";
    // The same collection stands twice under "dobles", so only the count tells that list from
    // "simples".
    const QByteArray cos = backgrounds ? "<cos><simples>" + b + "</simples><dobles>" + b + b + "</dobles></cos>"
                                       : "<cos>" + b + "</cos>";
    return "<r><tapas>" + a + "</tapas>" + cos + "</r>";
}

class Decorations : public LabServerSuite
{
protected:
    // The replies are set once for the whole suite, so a test that replaces one has to put it back
    // for the tests after it.
    static void SetUpTestSuite()
    {
        startServer({{"GetClipArtColecs.xml", colecs("clipart")},
                     {"GetMaskColecs.xml", colecs("mask")},
                     {"GetFrameColecs.xml", colecs("frame")},
                     {"GetFondoColecs.xml", colecs("back", true)}});
    }
    // The callback keeps a reference to the counter, not a copy, so the counter must outlive every
    // job that may still call it.
    TWebresourceEndevent count(int &n)
    {
        return [&n](TObject *, bool) { ++n; };
    }
    int tapaCalls = 0, cosCalls = 0;
};

// Deletes the collections a reader appended when the test leaves its scope, also when a failed
// ASSERT returns early.
template<class T>
struct Owned
{
    ~Owned() { qDeleteAll(l); }
    QList<T *> l;
};

TEST_F(Decorations, ClipartsOfAFinishReadCollectionsItemsAndIconJobs)
{
    Owned<TWebClipart> tapas, cos;
    util->GetClipArts(cs_acabado, "5", "7", tapas.l, cos.l, count(tapaCalls), count(cosCalls));
    EXPECT_EQ(lastRawQuery("GetClipArtColecs"), "ACABADOID=5&STOREID=7");
    EXPECT_TRUE(last("GetClipArtColecs").value("keyValid").toBool());
    // Ciphered and kept for the offline start.
    EXPECT_TRUE(keptInCache("GetClipArtColecs"));
    // The sizes are asserted, not just expected, because the lines below index into these lists.
    ASSERT_EQ(tapas.l.size(), 2);
    ASSERT_EQ(cos.l.size(), 1);
    const TWebClipart *c = tapas.l[0];
    EXPECT_EQ(c->id, "1");
    EXPECT_EQ(c->name, "Star set");
    EXPECT_EQ(c->zip, "z1");
    ASSERT_EQ(c->L.size(), 2);
    EXPECT_EQ(c->L[1]->name, "b");
    EXPECT_EQ(c->L[1]->colec, c);
    ASSERT_TRUE(c->ico_stream);
    EXPECT_EQ(c->ico_stream->url(), server->baseUrl() + "/GetClipArtIco?ICO=ic%201.png");
    EXPECT_EQ(c->ico_stream->p, c);
    // No icon name: no job; a collection without items is still there.
    EXPECT_FALSE(tapas.l[1]->ico_stream);
    EXPECT_TRUE(tapas.l[1]->L.isEmpty());
    // Ending the jobs by hand runs their callbacks without a fetch. Separate counters show that
    // covers and inner collections each got their own callback.
    tapas.l[0]->ico_stream->Finalize(false);
    cos.l[0]->ico_stream->Finalize(false);
    EXPECT_EQ(tapaCalls, 1);
    EXPECT_EQ(cosCalls, 1);
    // Nothing is fetched here.
    EXPECT_TRUE(server->requests("GetClipArtIco").isEmpty());

    // A second read appends again; a theme asks by THEMEID.
    util->GetClipArts(cs_tema, "6", "7", tapas.l, cos.l, nullptr, count(cosCalls));
    EXPECT_EQ(lastRawQuery("GetClipArtColecs"), "THEMEID=6&STOREID=7");
    // Two covers from the first read and two from the second make four, so index 2 is the first
    // cover of the second read.
    ASSERT_EQ(tapas.l.size(), 4);
    EXPECT_FALSE(tapas.l[2]->ico_stream); // no cover callback: no cover icon jobs
    // The missing cover callback affects the covers alone: the inner collection of this second
    // read still gets its job.
    EXPECT_TRUE(cos.l[1]->ico_stream);
}

TEST_F(Decorations, EachReaderAsksItsActionAndItsIconAction)
{
    Owned<TWebMask> mt, mc;
    util->GetMasks("6", "7", mt.l, mc.l, count(tapaCalls), count(cosCalls));
    Owned<TWebFrame> ft, fc;
    util->GetFrames("6", "7", ft.l, fc.l, count(tapaCalls), count(cosCalls));
    Owned<TWebFondo> bt, bs, bd;
    util->GetFondos("6", "7", bt.l, bs.l, bd.l, count(tapaCalls), count(cosCalls));
    // Each keyed as it travelled, ciphered and kept for the offline start.
    for (const char *action : {"GetMaskColecs", "GetFrameColecs", "GetFondoColecs"}) {
        EXPECT_EQ(lastRawQuery(action), "THEMEID=6&STOREID=7") << action;
        EXPECT_TRUE(last(action).value("keyed").toBool()) << action;
        EXPECT_TRUE(last(action).value("keyValid").toBool()) << action;
        EXPECT_TRUE(keptInCache(action)) << action;
    }
    const QString base = server->baseUrl();
    // Mask icons are asked through the clipart icon action, while frames and backgrounds each have
    // another one.
    EXPECT_EQ(mt.l[0]->ico_stream->url(), base + "/GetClipArtIco?ICO=ic%201.png");
    EXPECT_EQ(ft.l[0]->ico_stream->url(), base + "/GetFrameIco?ICO=ic%201.png");
    EXPECT_EQ(bt.l[0]->ico_stream->url(), base + "/GetThemeICO?ICO=ic%201.png");
    EXPECT_EQ(mc.l.size(), 1);
    EXPECT_EQ(fc.l.size(), 1);
    EXPECT_EQ(bs.l.size(), 1);
    EXPECT_EQ(bd.l.size(), 2);
    EXPECT_EQ(bd.l[1]->L[0]->name, "c");
}

TEST_F(Decorations, BackgroundsWithoutOneInnerListFailAfterTheEarlierLists)
{
    // This reply has "simples" but no "dobles", so the reader fails at its last list.
    server->setFile("GetFondoColecs.xml", "<r><tapas><back id=\"1\"/></tapas><cos><simples><back id=\"2\"/>"
                                          "</simples></cos></r>");
    Owned<TWebFondo> bt, bs, bd;
    // The error comes after covers and simple backgrounds were appended. They stay in the caller's
    // lists, which must still free them.
    EXPECT_EQ(errorOf([&] { util->GetFondos("6", "7", bt.l, bs.l, bd.l, nullptr, nullptr); }), "n=nil");
    EXPECT_EQ(bt.l.size(), 1);
    EXPECT_EQ(bs.l.size(), 1);
    EXPECT_TRUE(bd.l.isEmpty());
    // Without "cos" nothing more is read, and that is no error.
    server->setFile("GetFondoColecs.xml", "<r/>");
    util->GetFondos("6", "7", bt.l, bs.l, bd.l, nullptr, nullptr);
    // Restores the suite's shared reply, which other tests read.
    server->setFile("GetFondoColecs.xml", colecs("back", true));
}

TEST_F(Decorations, ThreadSafeVariantsHandOverTheCollections)
{
    // The counts must match those of the plain reader for the same reply: 2 covers, 1 simple and 2
    // double backgrounds.
    TThreadObjectList<TWebFondo> t, s, d;
    util->GetFondos2("6", "7", t, s, d, nullptr, nullptr);
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(s.Count(), 1);
    ASSERT_EQ(d.Count(), 2);
    EXPECT_EQ(d[0]->id, "3");
    TThreadObjectList<TWebClipart> ct, cc;
    util->GetClipArts2(cs_tema, "6", "7", ct, cc, nullptr, nullptr);
    EXPECT_EQ(ct.Count(), 2);
}

// A true flag is written as -1 and a false one as 0. The arguments don't follow the order of the
// address: for a frame the fourth one sets MINI, which the address puts before ACCEPTWEBP. An "&"
// or "=" inside an item name must be encoded, or "i&x=1" would read as a second parameter.
TEST(DecorationAddresses, ItemAddressesAreExact)
{
    const QString u = "http://h/s.dll";
    const std::pair<QString, QString> cases[] = {
        {TBaseHttpUtil::GetClipArtURL(u, "z 1", "á b.png", true, false, false, false),
         u + "/GetClipArtItem?ZIP_FILE=z%201&ITEM=%C3%A1%20b.png&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0"},
        {TBaseHttpUtil::GetMaskURL(u, "z", "i", false, true, true, false),
         u + "/GetMaskItem?ZIP_FILE=z&ITEM=i&ACCEPTJNG=0&HIGHRES=-1&MINI=0&ACCEPTWEBP=-1"},
        {TBaseHttpUtil::GetFrameURL(u, "z", "i&x=1", false, false, false, true),
         u + "/GetFrameItem?ZIP_FILE=z&ITEM=i%26x%3D1&ACCEPTJNG=0&HIGHRES=0&MINI=-1&ACCEPTWEBP=0"},
        {TBaseHttpUtil::GetFondoURL(u, "z", "i", true, true), u + "/GetFondoItem?ZIP_FILE=z&ITEM=i&HIGHRES=-1&MINI=-1"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got, want);
}

TEST(DecorationJobs, JobsCarryTheAddressOwnerAndPrecheckFile)
{
    // The jobs keep the owner's address and the first one refers to the counter. Both are declared
    // before the jobs, so they are destroyed after them.
    CapturingHttpUtil util("http://h/s.dll");
    TObject owner;
    int calls = 0;
    const WebResourcePtr jobs[] = {
        util.GetClipart("z", "i", true, false, false, false, [&](TObject *, bool) { ++calls; }, &owner, "/c/i"),
        util.GetMask("z", "i", false, false, false, false, nullptr, &owner, "/c/i"),
        util.GetFrame("z", "i", false, false, false, false, nullptr, &owner, "/c/i"),
        util.GetFondo("z", "i", false, true, nullptr, &owner, "/c/i"),
    };
    EXPECT_EQ(jobs[0]->url(), "http://h/s.dll/GetClipArtItem?ZIP_FILE=z&ITEM=i&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0");
    // Mask and frame jobs are compared with the static address functions, whose exact text the
    // test above checks.
    EXPECT_EQ(jobs[1]->url(), TBaseHttpUtil::GetMaskURL("http://h/s.dll", "z", "i", false, false, false, false));
    EXPECT_EQ(jobs[2]->url(), TBaseHttpUtil::GetFrameURL("http://h/s.dll", "z", "i", false, false, false, false));
    EXPECT_EQ(jobs[3]->url(), "http://h/s.dll/GetFondoItem?ZIP_FILE=z&ITEM=i&HIGHRES=0&MINI=-1");
    for (const auto &j : jobs) {
        EXPECT_EQ(j->p, &owner);
        EXPECT_EQ(j->file2precheck(), "/c/i");
    }
    // Only the first job was given a callback, so it alone is ended here.
    jobs[0]->Finalize(false);
    EXPECT_EQ(calls, 1);
}

} // namespace
