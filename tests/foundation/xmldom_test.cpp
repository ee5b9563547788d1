/*
 * Checks an XML layer over pugixml from both ends: trees are built or parsed, and the result is
 * compared with exact bytes, with a second way of reading the same tree, or with pugixml's own
 * look-ups through raw(). An XmlDocument owns the tree and XmlNode is a handle into it, so a
 * handle serves only while its document keeps that tree; parse and clear end it. Parsing comes in
 * a copying form and one that takes over the caller's bytes, and the two are held to the same
 * results and messages. Tests share no state apart from a constant name table.
 */
#include "exceptions.h"
#include "uxmlutils.h"
#include "xmldom.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(XmlFacade, WritesBomWithoutDeclarationAndKeepsAttributeOrder)
{
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("doc");
    root.setAttribute("z", "1");
    root.setAttribute("a", "2");
    // Setting a name that is already there changes the value in place. "z" therefore stays ahead
    // of "a" in the output, as z="3" a="2", and is not written twice.
    root.setAttribute("z", "3");
    XmlNode e = root.appendChild("elem");
    e.appendCData(QStringLiteral("line1\r\nline2 <b>"));
    EXPECT_EQ(doc.toBytes(), QByteArray("\xEF\xBB\xBF<doc z=\"3\" a=\"2\"><elem><![CDATA[line1\r\nline2 <b>]]></elem></doc>"));
}

TEST(XmlFacade, AttributeAndTextRoundTripKeepsControlCharacters)
{
    // The value mixes markup characters with tab, CR and LF. XML attribute normalisation turns
    // those three into spaces when they stand bare in the text, so they survive reading back only
    // if they were written as character references.
    const QString value = QStringLiteral("a>b<c&d\"e'\tf\r\ng  h");
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("r");
    root.setAttribute("v", value);
    root.appendChild("t").setText(QStringLiteral("x\r\ny > z"));
    // Text made of white space alone is easily lost in parsing, as many parsers drop it between
    // tags. The single space has to come back as the content of "blank".
    root.appendChild("blank").setText(QStringLiteral(" "));

    XmlDocument back;
    back.parse(doc.toBytes());
    EXPECT_EQ(back.documentElement().attribute("v"), value);
    EXPECT_EQ(back.documentElement().firstChild("t").text(), QStringLiteral("x\r\ny > z"));
    EXPECT_EQ(back.documentElement().firstChild("blank").text(), QStringLiteral(" "));
    // Writing the parsed copy again must give the same bytes, which also covers what the three
    // value checks above do not look at, such as element order.
    EXPECT_EQ(back.toBytes(), doc.toBytes());
}

// The written form, byte for byte: ">" in an attribute value as "&gt;", tab,
// CR and LF as character references; text, CDATA, comments and
// instructions keep their ">" as the writer has them.
TEST(XmlFacade, WrittenBytesOfAttributeValuesAndOtherMarkup)
{
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("doc");
    root.setAttribute("v", QStringLiteral("a>b<c&d\"e'\tf\r\ng>"));
    root.appendChild("t").setText(QStringLiteral("x > y"));
    // A CDATA section cannot contain its own end mark, so the value is split inside it: the first
    // section ends with "]]" and the next begins with ">". Read together, the two sections give
    // the original text again.
    root.appendChild("c").appendCData(QStringLiteral("<b>1</b> ]]> 2"));
    root.appendChild("e").setAttribute("w", QStringLiteral(">"));
    // Comments and instructions are added through the pugixml handle, so they reach the writer
    // without passing through XmlNode.
    root.raw().append_child(pugi::node_comment).set_value("a > b");
    pugi::xml_node pi = root.raw().append_child(pugi::node_pi);
    pi.set_name("go");
    pi.set_value("x > y");
    root.appendChild("z").setAttribute("q", QStringLiteral("\"quoted\" > 'single'"));
    const QByteArray expected = "\xEF\xBB\xBF<doc v=\"a&gt;b&lt;c&amp;d&quot;e'&#09;f&#13;&#10;g&gt;\">"
                                "<t>x &gt; y</t>"
                                "<c><![CDATA[<b>1</b> ]]]]><![CDATA[> 2]]></c>"
                                "<e w=\"&gt;\"/>"
                                "<!--a > b-->"
                                "<?go x > y?>"
                                "<z q=\"&quot;quoted&quot; &gt; 'single'\"/>"
                                "</doc>";
    EXPECT_EQ(doc.toBytes().toStdString(), expected.toStdString());
    // A node alone is written the same way.
    EXPECT_EQ(root.firstChild("e").toBytes(), QByteArray("\xEF\xBB\xBF<e w=\"&gt;\"/>"));

    // Values longer than the writer's buffer arrive in pieces; each ">" of a
    // value is still escaped, and none elsewhere.
    XmlDocument big;
    XmlNode r = big.createDocumentElement("r");
    // This makes 60,000 characters. In the attribute each ">ab" grows from 3 to 6 bytes, 120,000
    // in all, while the CDATA stays at 60,000. Whether a ">" is to be escaped thus has to be
    // remembered from one piece of output to the next.
    const QString longValue = QString(">ab").repeated(20000);
    r.setAttribute("v", longValue);
    r.appendCData(longValue);
    const QByteArray written = big.toBytes();
    EXPECT_EQ(written, "\xEF\xBB\xBF<r v=\"" + QByteArray("&gt;ab").repeated(20000) + "\"><![CDATA[" +
                           QByteArray(">ab").repeated(20000) + "]]></r>");
}

// Written into a device, a document gives the bytes of toBytes(), with a
// document type whose internal subset holds ">" and quotes and with values
// longer than the writer's buffers; a device that refuses bytes is told.
TEST(XmlFacade, WritingIntoADeviceGivesTheSameBytes)
{
    XmlDocument doc;
    doc.parse("<r v='x&gt;y'><![CDATA[<]]><a b='&gt;&gt;'/>t &gt; u</r>");
    // The document type goes in front of the root element, so documentElement() below has to pass
    // over it to find "r". Its ">" and quotes are markup of the subset and must come out
    // unescaped.
    doc.raw().prepend_child(pugi::node_doctype).set_value("r [<!ENTITY e \"a>b\"><!ATTLIST r v CDATA '>'>]");
    XmlNode r = doc.documentElement();
    r.raw().insert_child_before(pugi::node_comment, r.raw().first_child()).set_value(" c > d ");
    pugi::xml_node pi = r.raw().append_child(pugi::node_pi);
    pi.set_name("pi");
    pi.set_value("a>b");
    // Each group of three characters becomes 4 + 6 + 4 = 14 bytes, so this value takes 420,000
    // bytes when written. The new attribute goes after "v", which is why the start of the output
    // can still be compared with v first.
    r.setAttribute("long", QString(">\"<").repeated(30000));
    r.appendCData(QString("]]>").repeated(20000));
    r.appendChild("after").setAttribute("w", QStringLiteral("1>2"));

    QBuffer device;
    device.open(QIODevice::WriteOnly);
    ASSERT_TRUE(doc.write(device));
    const QByteArray bytes = doc.toBytes();
    EXPECT_EQ(device.data(), bytes);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE r [<!ENTITY e \"a>b\"><!ATTLIST r v CDATA '>'>]><r v=\"x&gt;y\""));
    EXPECT_TRUE(bytes.contains("<!-- c > d --><![CDATA[<]]><a b=\"&gt;&gt;\"/>t &gt; u<?pi a>b?>"));
    EXPECT_TRUE(bytes.contains("long=\"" + QByteArray("&gt;&quot;&lt;").repeated(30000) + "\""));
    EXPECT_TRUE(bytes.endsWith("]]><after w=\"1&gt;2\"/></r>"));

    QBuffer readOnly;
    // A QBuffer opened for reading rejects writes, and write() reports that through its result
    // instead of throwing.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(doc.write(readOnly));
}

TEST(XmlFacade, ChildrenByNameCopyAndErrors)
{
    XmlDocument doc;
    doc.parse("<r><a n='1'/><b/><a n='2'/>text<![CDATA[cd]]></r>");
    XmlNode r = doc.documentElement();
    const QList<XmlNode> as = r.children("a");
    ASSERT_EQ(as.size(), 2);
    EXPECT_EQ(as[1].attribute("n"), "2");
    // Counts a, b and a. The text and the CDATA section are children too, but not elements; text()
    // below joins the content of both.
    EXPECT_EQ(r.childElements().size(), 3);
    EXPECT_EQ(r.firstChild("missing").isNull(), true);
    EXPECT_EQ(r.attribute("missing", "def"), "def");
    EXPECT_EQ(r.text(), "textcd");

    XmlDocument other;
    XmlNode o = other.createDocumentElement("o");
    // The copy is deep and belongs to the other document, so it outlives the clear() of its
    // source. After that call r and the nodes in the list refer to a tree that is gone and must
    // not be used.
    o.appendCopy(r);
    doc.clear();
    EXPECT_EQ(other.documentElement().firstChild("r").children("a").size(), 2);

    XmlDocument bad;
    EXPECT_THROW(bad.parse("<r><a></r>"), EXmlError);
}

TEST(XmlFacade, RootOptionalParseTellsMissingRootFromBrokenText)
{
    // Input with no content, or with just a declaration and a comment, is accepted and leaves no
    // root. Stray text outside an element and mismatched tags throw, so a caller can tell an empty
    // file from a damaged one.
    struct Case {
        const char *bytes;
        bool throws;
        bool hasRoot;
    };
    const Case cases[] = {
        {"", false, false},
        {"  \r\n ", false, false},
        {"<?xml version=\"1.0\"?><!-- nothing -->", false, false},
        {"<r/>", false, true},
        {"not xml at all", true, false},
        {"{\"json\": 1}", true, false},
        {"<r><a></r>", true, false},
    };
    for (const Case &c : cases) {
        XmlDocument doc;
        // The document starts with a root of its own. For input without a root, documentElement()
        // must then be null, which shows that the old tree was removed and not left standing.
        doc.parse("<old/>");
        const QByteArray bytes(c.bytes);
        if (c.throws) {
            EXPECT_THROW(doc.parseRootOptional(bytes), EXmlError) << c.bytes;
            // Bytes handed over are read alike.
            EXPECT_THROW(doc.parseRootOptional(QByteArray(c.bytes)), EXmlError) << c.bytes;
            // What the document holds after a failed parse is not checked, so nothing here
            // promises that "old" survives or goes.
            continue;
        }
        EXPECT_NO_THROW(doc.parseRootOptional(bytes)) << c.bytes;
        EXPECT_EQ(!doc.documentElement().isNull(), c.hasRoot) << c.bytes;
        XmlDocument handedOver;
        handedOver.parse("<old/>");
        EXPECT_NO_THROW(handedOver.parseRootOptional(QByteArray(c.bytes))) << c.bytes;
        EXPECT_EQ(handedOver.toBytes(), doc.toBytes()) << c.bytes;
    }
}

// Bytes handed over are parsed where they lie: the same document, the
// caller's bytes untouched when it still shares them, the same errors.
TEST(XmlFacade, HandedOverBytesParseAlike)
{
    // Several of the texts break off inside a tag, inside a name or right after "<", so the parser
    // meets the end of the buffer halfway through a construct. Two start with a byte order mark,
    // one whole and one cut short.
    const QByteArray texts[] = {
        "\xEF\xBB\xBF<doc a='1&amp;2' b=\"&gt;\"><x>t &lt; u</x><![CDATA[c]]></doc>",
        "<?xml version=\"1.0\"?><!-- c --><r v='x'/>",
        " \r\n<r><a/></r>",
        "<r><a></r>",
        "<r",
        "<r a",
        "\xEF\xBB\xBF<r",
        "<r/><",
    };
    for (const QByteArray &text : texts) {
        XmlDocument copied;
        QString copiedError;
        // tryParse reports failure by its result and a message, where parse throws. The message it
        // gives is the yardstick for the exception's text below.
        const bool ok = copied.tryParse(text, &copiedError);
        // Copying a QByteArray shares the data block and copies no bytes. The array moved into
        // parse is therefore not the sole owner of its block.
        QByteArray shared = text;
        XmlDocument inPlace;
        QString error;
        try {
            inPlace.parse(std::move(shared));
        } catch (const EXmlError &e) {
            error = e.message();
        }
        EXPECT_EQ(error.isEmpty(), ok) << text.constData();
        EXPECT_EQ(error, copiedError) << text.constData();
        if (ok)
            EXPECT_EQ(inPlace.toBytes(), copied.toBytes()) << text.constData();
        // The text the caller kept is as it was.
        EXPECT_EQ(text, texts[&text - texts]);
    }
    XmlDocument doc;
    doc.parse(QByteArray("<r a='1'/>"));
    // This handle points into the first tree and is not used again once the second parse has
    // replaced that tree.
    const XmlNode r = doc.documentElement();
    EXPECT_EQ(r.attribute("a"), "1");
    doc.parse(QByteArray("<s b='2'/>")); // the first text goes with its document
    EXPECT_EQ(doc.documentElement().attribute("b"), "2");
}

// Texts reach the document as QString::toUtf8 gives them (a lone surrogate
// as "?"), up to a NUL, short and long alike.
TEST(XmlFacade, TextsReachTheDocumentAsUtf8)
{
    QList<QString> texts = {QString(),
                            QStringLiteral("plain"),
                            QString::fromUtf8("caf\u00e9 \u20ac \U0001D11E"),
                            QString(QChar(0xD800)) + "a" + QChar(0xDC00),
                            QStringLiteral("x") + QChar(0xD83D),
                            QString(QChar(0xDE00)) + QChar(0xD83D),
                            QStringLiteral("a") + QChar(0) + "b"};
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same texts on each run,
    // so a failure can be repeated.
    quint32 state = 12345;
    // Lengths count UTF-16 units, and a unit may take up to three bytes in UTF-8, so a text of 255
    // units can be well over 256 bytes long.
    for (int length : {5, 255, 256, 257, 1000}) {
        QString t;
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            // 0xD834 and 0xDD1E form one character only when drawn in that order one after the
            // other; otherwise each is a lone surrogate and becomes "?". The first draw gives
            // state 3554416254, whose upper half is 54236, and 54236 % 8 = 4 picks 0xDD1E, so the
            // 5-unit text begins with a lone one.
            const char16_t picks[] = {u'a', u'\u00e9', u'\u20ac', 0xD834, 0xDD1E, u'<', u'"', u'>'};
            t.append(QChar(picks[(state >> 16) % 8]));
        }
        texts.append(t);
    }
    for (const QString &t : texts) {
        XmlDocument doc;
        XmlNode r = doc.createDocumentElement("r");
        r.setAttribute("set", t);
        r.appendAttribute("appended", t);
        r.appendText(t);
        const QByteArray expected = t.toUtf8();
        // Building from a char pointer stops at the first NUL, so "a", NUL, "b" is expected as
        // "a". A null QString gives an empty string here, and the attribute must then exist with
        // an empty value, because attributeUtf8 returns null for a missing one.
        const std::string want(expected.constData()); // up to a NUL
        EXPECT_EQ(std::string(r.attributeUtf8("set")), want);
        EXPECT_EQ(std::string(r.attributeUtf8("appended")), want);
        EXPECT_EQ(std::string(r.raw().first_child().value()), want);
    }
}

// Attributes gathered for a reader: any order, missing names, and a name
// a damaged element carries twice give what XmlNode gives, for small and
// large elements alike.
TEST(XmlFacade, GatheredAttributesReadAsTheElementDoes)
{
    for (const int count : {4, 12, 13, 40, 64, 65, 90}) {
        QByteArray text = "<r";
        // Attribute number i holds i * 7, so a wrong hit shows in the value: a1 is 7 and a2 is 14.
        for (int i = 0; i < count; ++i)
            text += " a" + QByteArray::number(i) + "='" + QByteArray::number(i * 7) + "'";
        for (const bool repeated : {false, true}) {
            XmlDocument doc;
            // pugixml accepts a repeated name, which strict XML forbids. The second a1 stands last
            // in the element, far from the first when count is large, and the first must still
            // win.
            doc.parse(repeated ? text + " a1='again'/>" : text + "/>");
            const XmlNode r = doc.documentElement();
            const XmlAttributes a(r);
            QList<QByteArray> names;
            for (int i = 0; i < count; ++i)
                names.append("a" + QByteArray::number(i));
            // After a pass in document order come jumps, a missing name and repeats, then a walk
            // backwards in threes, such as a11, a8, a5, a2 for 12 attributes. A look-up that
            // relied on the order of the questions would fail here.
            names += {"a1", "missing", "a0", "a" + QByteArray::number(count - 1), "a1"};
            for (int i = count - 1; i >= 0; i -= 3)
                names.append("a" + QByteArray::number(i));
            for (const QByteArray &name : names) {
                const char *mine = a.utf8(name.constData());
                const char *element = r.attributeUtf8(name.constData());
                // A name must be missing for both or for neither. This stops the test at the first
                // disagreement, so the string comparison below gets two real pointers.
                ASSERT_EQ(mine == nullptr, element == nullptr) << count << name.constData();
                if (mine)
                    EXPECT_STREQ(mine, element) << count << name.constData();
                EXPECT_EQ(a.value(name.constData(), "def"), r.attribute(name.constData(), "def"));
            }
            EXPECT_STREQ(a.utf8("a1"), "7");
        }
    }
}

// The array itself is the template argument of both slot types, so it has to be a constant with
// static storage.
constexpr std::string_view kSlotNames[] = {"a", "bb", "c", "dd", "e"};

// One pass into fixed slots finds what a look-up by name finds, the
// facade's and the library's: names in the set's order or another, missing,
// unknown, empty, carried twice, and children among text, CDATA and
// instructions.
TEST(XmlFacade, SlotsFindWhatLookUpsFind)
{
    // The fifth text uses near misses such as "aa" and "d", which share letters or length with the
    // set but are not in it, so its slots stay empty. In the fourth, bb occurs twice and the first
    // counts: the attribute is "2" and the child is the one with n='1'.
    const char *texts[] = {
        "<r a='1' bb='2' c='3' dd='4' e='5'><a/><bb/><c/><dd/><e/></r>",
        "<r e='5' dd='4' c='3' bb='2' a='1'><e/><dd/>t<c/><bb/><a/></r>",
        "<r a='1' x='9' c='' y='8'>text<![CDATA[cd]]><x/><c>1</c><?e pi?><e/></r>",
        "<r bb='2' bb='again' a='1' a='2'><bb n='1'/><bb n='2'/><a/></r>",
        "<r aa='1' b='2' ddd='3' d='4' cc='5'><aa/><b/><ddd/></r>",
        "<r/>",
    };
    for (const char *text : texts) {
        XmlDocument doc;
        doc.parse(QByteArray(text));
        const XmlNode r = doc.documentElement();
        const XmlAttributeSlots<kSlotNames> a(r);
        const XmlChildSlots<kSlotNames> c(r);
        // Against the facade's look-ups and the library's own.
        auto check = [&](const char *found, const XmlNode &child, const char *name) {
            // EXPECT_EQ on char pointers compares addresses, so the slot must give the very value
            // stored in the tree, not an equal copy. It also keeps c='' apart from a missing c,
            // which is null.
            EXPECT_EQ(found, r.attributeUtf8(name)) << text << " " << name;
            const pugi::xml_attribute library = r.raw().attribute(name);
            // pugixml returns an empty string as the value of a missing attribute, so the handle
            // is tested first to get null in that case.
            EXPECT_EQ(found, library ? library.value() : nullptr) << text << " " << name;
            EXPECT_EQ(r.hasAttribute(name), static_cast<bool>(library)) << text << " " << name;
            EXPECT_EQ(child, r.firstChild(name)) << text << " " << name;
            EXPECT_EQ(child.raw(), r.raw().child(name)) << text << " " << name;
            // For a slot that found nothing this starts from a null node, and the step must then
            // give a null node as well.
            EXPECT_EQ(child.nextSibling(name).raw(), child.raw().next_sibling(name)) << text << " " << name;
        };
        check(a["a"], c["a"], "a");
        check(a["bb"], c["bb"], "bb");
        check(a["c"], c["c"], "c");
        check(a["dd"], c["dd"], "dd");
        check(a["e"], c["e"], "e");
    }
    // The library's records are read in place on this platform.
    EXPECT_TRUE(xmlRecordsReadable());
}

TEST(XmlFacade, AttributeBytesAndEveryAttributeInOrder)
{
    XmlDocument doc;
    doc.parse("<r a='1' b='2' c='3' d='4'/>");
    XmlNode r = doc.documentElement();
    EXPECT_STREQ(r.attributeUtf8("c"), "3");
    EXPECT_EQ(r.attributeUtf8("x"), nullptr);
    // Removing b closes the gap, e joins at the end and a keeps its place with a new value, which
    // gives the order a, c, d, e.
    r.removeAttribute("b");
    r.appendAttribute("e", QStringLiteral("5"));
    r.setAttribute("a", QStringLiteral("6"));
    QStringList seen;
    r.forEachAttribute([&](const char *name, const char *value) { seen.append(QString("%1=%2").arg(name, value)); });
    EXPECT_EQ(seen, QStringList({"a=6", "c=3", "d=4", "e=5"}));
}

// Documents on several threads at once take and give back the library's
// memory pages (kept between documents) without getting in each other's way.
TEST(XmlFacade, DocumentsOnSeveralThreads)
{
    QByteArray text = "<r>";
    for (int i = 0; i < 2000; ++i)
        text += "<e a='" + QByteArray::number(i) + "' b='x&gt;y'>t</e>";
    text += "</r>";
    XmlDocument reference;
    reference.parse(text);
    const QByteArray expected = reference.toBytes();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Two documents live through each round and are released at its end, so the four
            // threads go through 160 documents in all, with parsing, copying and freeing
            // overlapping.
            for (int round = 0; round < 20; ++round) {
                XmlDocument doc;
                // The temporary shares its block with text, which all four threads read at the
                // same time, so parsing must not write into it.
                doc.parse(QByteArray(text));
                XmlDocument built;
                XmlNode r = built.createDocumentElement("r");
                for (const XmlNode &e : doc.documentElement().children("e"))
                    r.appendCopy(e);
                if (built.toBytes() != expected)
                    ++wrong;
            }
        });
    }
    // Joining comes before wrong is read and before the locals captured by reference go out of
    // scope. A std::thread destroyed while still joinable would end the program.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(XmlSelection, SelectNodesToListAndFirstCData)
{
    XmlDocument doc;
    doc.parse("<r><x>t</x><y/><x/><s>text<![CDATA[script]]></s><e><k/></e></r>");
    XmlNode r = doc.documentElement();
    // The list starts with an unrelated entry to show that the matches replace its content: it
    // ends with the two x nodes, not three entries. A search without matches empties it.
    QList<XmlNode> list{r};
    SelectNodesToList(r, "x", list);
    EXPECT_EQ(list.size(), 2);
    SelectNodesToList(r, "nothing", list);
    EXPECT_TRUE(list.isEmpty());

    QList<XmlNode> kept{r};
    try {
        // A null start node throws before the list is touched, so kept still has its one entry
        // afterwards.
        SelectNodesToList(XmlNode(), "x", kept);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "n=nil");
    }
    EXPECT_EQ(kept.size(), 1);

    // The plain text in front of the CDATA section is passed over. An element with no CDATA child
    // gives a null node, not an error.
    EXPECT_EQ(FirstCDataChild(r.firstChild("s")).text(), "script");
    EXPECT_TRUE(FirstCDataChild(r.firstChild("e")).isNull());
}
