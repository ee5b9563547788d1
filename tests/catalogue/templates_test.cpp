/*
 * Loads catalogue templates from an XML data file and checks what Loadfromnode fills in: the plain
 * fields, the thumbnail job in ico_stream and the pages in L. Tests that load a node go through
 * Fixture, which parses the document anew and finds a template by its id attribute. Two of them
 * feed nodes that make the load throw, and check how much of the template is already filled at
 * that moment. The last test needs no fixture: it checks EncodeUrlParam on its own.
 */
#include "catalogueaddresses.h"
#include "exceptions.h"
#include "testsupport.h"
#include "ubasepage.h"
#include "uwebtemplate.h"

#include <gtest/gtest.h>

namespace {

const QString kTemplatesBase = "https://lab.example/book";

struct Fixture
{
    XmlDocument doc;
    Fixture() { doc.load(testsupport::dataPath("catalogue/templates.xml")); }
    XmlNode byId(const QString &id) const
    {
        // The first match wins. An unknown id records a failure without stopping the test, which
        // goes on with an empty node.
        for (const XmlNode &n : doc.documentElement().children("template"))
            if (n.attribute("id") == id)
                return n;
        ADD_FAILURE() << id.toStdString();
        return {};
    }
};

} // namespace

TEST(Template, ReadsItsElementAndPages)
{
    Fixture f;
    TWebtemplate t;
    TObject *gotten = nullptr;
    // The object passed after the base address ends up as the job's p, which the callback reads
    // back from its sender. The final true makes the pages take their ids from the XML; the next
    // test passes false.
    t.Loadfromnode(
        f.byId("TPL1"), [&](TObject *sender, bool) { gotten = static_cast<TWebResource *>(sender)->p; }, kTemplatesBase,
        &t, "ignored", true);
    EXPECT_EQ(t.name, "Boda clásica");
    EXPECT_EQ(t.id, "TPL1");
    EXPECT_EQ(t.text, "Dos fotos y un título");
    EXPECT_EQ(t.ico, "boda ñ.png");
    EXPECT_EQ(t.view_prod_id, "V1");
    EXPECT_TRUE(t.view_prod_enabled);
    EXPECT_EQ(t.date, "2024-05-01");
    EXPECT_TRUE(t.tag_string.isEmpty());

    ASSERT_TRUE(t.ico_stream);
    EXPECT_EQ(t.ico_stream->url(), kTemplatesBase + "/GetTemplateColecThumb?ICO=boda%20%C3%B1.png");
    EXPECT_TRUE(t.ico_stream->file2precheck().isEmpty());
    // Finishing the job by hand is what runs the callback here, with no download behind it.
    t.ico_stream->Finalize(false);
    EXPECT_EQ(gotten, &t);

    // Two pages: the element of another name between them is skipped.
    ASSERT_EQ(t.L.size(), 2);
    const TBasePage *p1 = t.L[0];
    EXPECT_EQ(p1->id, "P1");
    EXPECT_EQ(p1->basetemplateid, "TPL1"); // names none: the template's id
    EXPECT_TRUE(p1->nonewobjects);
    EXPECT_FALSE(p1->modificable);
    EXPECT_EQ(p1->data, &t);
    EXPECT_EQ(p1->FDocWidth, 420.0f);
    ASSERT_EQ(p1->LShapes.size(), 1);
    EXPECT_EQ(p1->LShapes[0]->name, "Banda");
    const TBasePage *p2 = t.L[1];
    EXPECT_EQ(p2->id, "P2");
    EXPECT_EQ(p2->basetemplateid, "OTHER");
    EXPECT_FALSE(p2->nonewobjects);
}

TEST(Template, WithoutIdsOptionalAttributesOrSession)
{
    Fixture f;
    TWebtemplate keep;
    keep.Loadfromnode(f.byId("TPL1"), nullptr, kTemplatesBase, nullptr, "", false);
    ASSERT_EQ(keep.L.size(), 2);
    EXPECT_NE(keep.L[0]->id, "P1"); // the page keeps its own new id
    EXPECT_EQ(keep.L[0]->id.size(), 32);

    TWebtemplate t;
    t.text = "before";
    t.Loadfromnode(f.byId("TPL2"), nullptr, kTemplatesBase, nullptr, "", true);
    EXPECT_EQ(t.name, "Sencilla");
    EXPECT_EQ(t.text, "before"); // absent attributes leave the fields alone
    EXPECT_TRUE(t.ico.isEmpty());
    EXPECT_TRUE(t.view_prod_id.isEmpty());
    EXPECT_FALSE(t.view_prod_enabled);
    EXPECT_TRUE(t.date.isEmpty());
    ASSERT_TRUE(t.ico_stream); // a thumbnail job in every case
    EXPECT_EQ(t.ico_stream->url(), kTemplatesBase + "/GetTemplateColecThumb?ICO=");
    EXPECT_EQ(t.ico_stream->p, nullptr);
    ASSERT_EQ(t.L.size(), 1);
    EXPECT_EQ(t.L[0]->basetemplateid, "TPL2");
}

TEST(Template, BadViewSwitchChangesNothing)
{
    Fixture f;
    TWebtemplate t;
    // A load that returns normally is caught by ADD_FAILURE. The checks after the block pin the
    // order inside the load: the switch is converted before the name, the icon, the job or a page
    // is set.
    try {
        t.Loadfromnode(f.byId("TPL3"), nullptr, kTemplatesBase, &t, "", true);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "'maybe' is not a valid boolean value");
    }
    EXPECT_TRUE(t.name.isEmpty());
    EXPECT_TRUE(t.ico.isEmpty());
    EXPECT_FALSE(t.ico_stream);
    EXPECT_TRUE(t.L.isEmpty());
}

TEST(Template, PageErrorsReachTheCallerWithThePageKept)
{
    Fixture f;
    // Declared outside the inner block so that this reference keeps the job alive after the
    // template is destroyed.
    WebResourcePtr queued;
    {
        TWebtemplate t;
        try {
            t.Loadfromnode(
                f.byId("TPL4"), [](TObject *, bool) {}, kTemplatesBase, &t, "", true);
            ADD_FAILURE();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), "basepage.load()>size not found");
        }
        EXPECT_EQ(t.L.size(), 2); // freed with the template
        queued = t.ico_stream;
    }
    // The thumbnail job may still be queued: it no longer calls back.
    EXPECT_FALSE(queued->hasOnGetted());
    EXPECT_EQ(queued->p, nullptr);
}

TEST(Template, QueryValueEncoding)
{
    // Inputs are encoded byte by byte as UTF-8: ñ gives C3 B1 and € gives E2 82 AC, so two
    // characters become five escapes. Marks such as / ( ) , ; : @ ! $ ' ? pass unchanged, while &
    // = + # % and * are escaped.
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"plain-name_1.~png", "plain-name_1.~png"},
        {"a b", "a%20b"},
        {"ñ€", "%C3%B1%E2%82%AC"},
        {"a&b=c+d#e%f", "a%26b%3Dc%2Bd%23e%25f"},
        {"dir/x(1),y;z:@!$'?", "dir/x(1),y;z:@!$'?"},
        {"<\"[]\\^`{|}>*", "%3C%22%5B%5D%5C%5E%60%7B%7C%7D%3E%2A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeUrlParam(QString::fromUtf8(c.in)), c.out) << c.in;
}
