#include "exceptions.h"
#include "modelxml.h"
#include "ustrutils.h"

#include <gtest/gtest.h>

using namespace modelxml;

// The readers decode stored texts from the node's bytes; they must give what
// decoding the node's text gives, and fail where it fails.
TEST(ModelXmlDecodedText, MatchesDecodingTheNodesText)
{
    const struct
    {
        const char *xml;
        const char *expected; // null: the decoding fails
    } cases[] = {
        {"<t><![CDATA[Hola%20mundo]]></t>", "Hola mundo"},
        {"<t>plain%0D%0Atwo</t>", "plain\r\ntwo"},
        {"<t></t>", ""},
        {"<t><c/></t>", ""},
        {"<t>before<![CDATA[%41]]>after</t>", "A"}, // the CDATA section wins
        {"<t>a%<c/>41</t>", "aA"},                   // pieces joined, then decoded
        {"<t>a%C3<c/>%B1</t>", "a\u00f1"},           // an escape split over pieces
        {"<t>a\xc3\xb1o%20</t>", "a\u00f1o "},
        {"<t>bad%4</t>", nullptr},
        {"<t><![CDATA[%zz]]></t>", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument doc;
        doc.parse(QByteArray(c.xml));
        const XmlNode t = doc.documentElement();
        if (!c.expected) {
            EXPECT_THROW(PercentDecode(cdataText(t)), EConvertError);
            EXPECT_THROW(decodedText(t), EConvertError);
            continue;
        }
        const QString old = PercentDecode(cdataText(t));
        EXPECT_EQ(old, QString::fromUtf8(c.expected));
        EXPECT_EQ(decodedText(t), old);
        EXPECT_EQ(decodedText(t).isNull(), old.isNull());
    }
}

TEST(ModelXmlDecodedText, AttributeValuesAsFromTheText)
{
    XmlDocument doc;
    doc.parse(QByteArray("<t name=\"Mar%C3%ADa%20Jos%C3%A9\" empty=\"\" bad=\"%G1\"/>"));
    const XmlNode t = doc.documentElement();
    const XmlAttributes a(t);
    for (const char *name : {"name", "empty", "missing"}) {
        SCOPED_TRACE(name);
        const QString old = PercentDecode(t.attribute(name));
        EXPECT_EQ(decodedValue(t, name), old);
        EXPECT_EQ(decodedValue(a, name), old);
        EXPECT_EQ(decodedValue(a, name).isNull(), old.isNull());
    }
    EXPECT_EQ(decodedValue(t, "name"), QStringLiteral("Mar\u00eda Jos\u00e9"));
    EXPECT_THROW(decodedValue(a, "bad"), EConvertError);
}
