// The rich text: its element read from a hand-written fixture, written back,
// and the drawn texts, stored encoded once and read with a lenient second
// decoding.
#include "modeltest.h"
#include "testsupport.h"
#include "ubasehtmlmemo.h"

namespace {

std::unique_ptr<TbaseHtmlMemo> readHtmlMemo(const QByteArray &xml)
{
    auto s = readShape(xml);
    auto *m = dynamic_cast<TbaseHtmlMemo *>(s.get());
    EXPECT_NE(m, nullptr);
    // Ownership passes from the base pointer to a pointer of the derived type. s has to give the
    // object up before the new owner is made, or both would delete it.
    s.release();
    return std::unique_ptr<TbaseHtmlMemo>(m);
}

// An element holding only the given own-element content.
QByteArray memoElem(const QString &content, const QString &ownAttributes = QString())
{
    // One arg() call puts in both values in a single pass, so escapes inside them, such as %25,
    // are not taken for place markers.
    return QStringLiteral("<elem clase='TbaseHtmlMemo'><TbaseHtmlMemo %1>%2</TbaseHtmlMemo></elem>")
        .arg(ownAttributes, content)
        .toUtf8();
}

// The action has no "w" element, so a width is never part of these cases.
QByteArray drawText(const QString &storedText)
{
    return memoElem(QStringLiteral("<actions><action><tipus>drawtext</tipus><text>%1</text><x>0</x><y>0</y>"
                                   "</action></actions>")
                        .arg(storedText));
}

TRenderActionDrawText *drawAt(const TbaseHtmlMemo &m, int i)
{
    // value() gives a null pointer for an index outside the list, so a missing action is reported
    // here in the same way as one of another kind.
    auto *d = dynamic_cast<TRenderActionDrawText *>(m.LActions.value(i));
    EXPECT_NE(d, nullptr) << "action " << i;
    return d;
}

} // namespace

TEST(HtmlMemo, ReadsTheFixture)
{
    DecimalMarkGuard mark{QLatin1Char('.')};
    auto m = readHtmlMemo(testsupport::readFile(testsupport::dataPath("model/htmlmemo.xml")));
    EXPECT_EQ(m->id, "HTML1");
    EXPECT_EQ(m->FDocWidth, 80.0f);
    EXPECT_EQ(m->fcolumns, 2);
    EXPECT_TRUE(m->fjustify);
    EXPECT_EQ(m->fontname, "Verdana");
    EXPECT_EQ(m->fontsize, 14.5f);
    EXPECT_EQ(m->fhtmltext, "<p>Hola <b>mundo</b></p>");

    // The action whose kind differs only in letter case is skipped.
    ASSERT_EQ(m->LActions.size(), 4);
    // The list holds pointers to a common base, so the cast is what proves the kind of action that
    // was read.
    auto *font = dynamic_cast<TRenderActionSetFont *>(m->LActions[0]);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontname, "Liberation Sans");
    EXPECT_TRUE(font->bold);
    EXPECT_FALSE(font->italic);
    EXPECT_TRUE(font->underline);
    EXPECT_EQ(font->size, 12.5f);
    EXPECT_EQ(font->color, "#FF0000");
    EXPECT_EQ(font->align, "center");

    // Drawn texts are stored encoded once and decoded twice where the
    // second decoding succeeds: an encoding of an encoding reads as the
    // letter, a "%" of the text itself stays.
    const TRenderActionDrawText *d = drawAt(*m, 1);
    EXPECT_EQ(d->text, QStringLiteral("Hola múndo"));
    EXPECT_EQ(d->x, 1.5f);
    EXPECT_EQ(d->y, 2.25f);
    EXPECT_EQ(d->w, 30.0f);
    d = drawAt(*m, 2);
    // Encoding "A" twice gives %2541: the first decoding makes %41 of it, the second "A".
    EXPECT_EQ(d->text, "A");
    EXPECT_EQ(d->w, 0.0f); // no "w"
    // Here the second decoding meets a "%" followed by a space, which starts no escape, so the
    // result of the first one stands.
    EXPECT_EQ(drawAt(*m, 3)->text, "100% seguro");

    EXPECT_TRUE(m->fixeds->name);
    EXPECT_FALSE(m->fixeds->color);
    EXPECT_TRUE(m->fixeds->size);
    EXPECT_FALSE(m->fixeds->style);
    EXPECT_TRUE(m->fixeds->align);
}

TEST(HtmlMemo, WritesWhatItReads)
{
    // The test above reads the same fixture with a point as the regional mark. Under a comma the
    // sizes must still come back as 14.5 and 12.5, through the read, the write and the second
    // read.
    DecimalMarkGuard mark{QLatin1Char(',')};
    auto m = readHtmlMemo(testsupport::readFile(testsupport::dataPath("model/htmlmemo.xml")));
    auto back = roundTrip(*m);
    EXPECT_EQ(back->fcolumns, 2);
    EXPECT_TRUE(back->fjustify);
    EXPECT_EQ(back->fontname, "Verdana");
    EXPECT_EQ(back->fontsize, 14.5f);
    EXPECT_EQ(back->fhtmltext, m->fhtmltext);
    ASSERT_EQ(back->LActions.size(), 4);
    auto *font = dynamic_cast<TRenderActionSetFont *>(back->LActions[0]);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontname, "Liberation Sans");
    EXPECT_TRUE(font->underline);
    EXPECT_EQ(font->size, 12.5f);
    EXPECT_EQ(font->color, "#FF0000");
    EXPECT_EQ(drawAt(*back, 1)->text, QStringLiteral("Hola múndo"));
    EXPECT_EQ(drawAt(*back, 1)->y, 2.25f);
    EXPECT_EQ(drawAt(*back, 2)->text, "A");
    EXPECT_EQ(drawAt(*back, 3)->text, "100% seguro");
    EXPECT_TRUE(back->fixeds->name);
    EXPECT_FALSE(back->fixeds->color);
    EXPECT_TRUE(back->fixeds->align);
}

TEST(HtmlMemo, FreshObjectRoundTrip)
{
    // A read without a font name leaves the name empty, as MissingElementsKeepTheirValues shows.
    // Getting "Arial" back therefore proves that defaults are written too.
    TbaseHtmlMemo fresh;
    auto back = roundTrip(fresh);
    EXPECT_EQ(back->fontsize, 12.0f);
    EXPECT_EQ(back->fontname, "Arial"); // both font attributes are written
    EXPECT_EQ(back->fcolumns, 1);
    EXPECT_FALSE(back->fjustify);
    EXPECT_TRUE(back->LActions.isEmpty());
    EXPECT_FALSE(back->fixeds->name || back->fixeds->color || back->fixeds->size || back->fixeds->style ||
                 back->fixeds->align);
}

TEST(HtmlMemo, DrawnTextsRoundTrip)
{
    // Written once encoded and read with a second decoding where it
    // succeeds: texts with "%" signs that start no escape come back as they
    // were; texts that look encoded come back decoded, as any reader of the
    // stored form sees them.
    const struct
    {
        // Traced for three rows: "50%zz" is stored as 50%25zz, decodes to 50%zz, and the second
        // decoding fails, so it stays. "%41" is stored as %2541 and comes back over %41 as "A".
        // "%25" is stored as %2525 and comes back as "%".
        QString text, back;
    } cases[] = {
        {QStringLiteral("100% seguro"), QStringLiteral("100% seguro")},
        {QStringLiteral("año < 2 & \"más\""), QStringLiteral("año < 2 & \"más\"")},
        {QStringLiteral("línea\r\notra"), QStringLiteral("línea\r\notra")},
        {QStringLiteral("50%zz"), QStringLiteral("50%zz")},
        {QString(), QString()},
        {QStringLiteral("%41"), QStringLiteral("A")},
        {QStringLiteral("%25"), QStringLiteral("%")},
    };
    for (const auto &c : cases) {
        TbaseHtmlMemo m;
        auto *d = new TRenderActionDrawText;
        d->text = c.text;
        // 1.25 has an exact binary form, so the plain comparison of floats below can hold.
        d->x = 1.25f;
        m.LActions.append(d);
        auto back = roundTrip(m);
        ASSERT_EQ(back->LActions.size(), 1) << c.text.toStdString();
        EXPECT_EQ(drawAt(*back, 0)->text, c.back) << c.text.toStdString();
        EXPECT_EQ(drawAt(*back, 0)->x, 1.25f);
    }

    // A stored text whose second decoding fails keeps the first result.
    TbaseHtmlMemo m;
    XmlDocument doc;
    doc.parse(drawText(QStringLiteral("%25zz%20a")));
    // The first decoding turns %25zz%20a into "%zz a". The second fails at %zz, and nothing of
    // that attempt may reach the text.
    m.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    ASSERT_EQ(m.LActions.size(), 1);
    EXPECT_EQ(drawAt(m, 0)->text, "%zz a");
}

TEST(HtmlMemo, WrittenForm)
{
    // With a comma as the regional mark the written form shows which numbers follow the region and
    // which do not.
    DecimalMarkGuard mark{QLatin1Char(',')};
    TbaseHtmlMemo m;
    m.fontsize = 10.5f;
    m.fontname = QStringLiteral("Liberation Serif");
    auto *f = new TRenderActionSetFont;
    f->fontname = QStringLiteral("DejaVu Sans");
    f->size = 8.5f;
    f->bold = true;
    m.LActions.append(f);
    auto *d = new TRenderActionDrawText;
    d->text = QStringLiteral("a b%");
    d->y = 0.5f;
    m.LActions.append(d);

    // Stays empty unless the own element already exists at the moment the save runs the callback,
    // since that is when the callback looks for it.
    XmlNode ownSeenBySave;
    XmlDocument doc;
    XmlNode elem = doc.createDocumentElement("elem");
    m.fexternalsave = true;
    m.savetonode(
        elem, [&](XmlNode n, const QString &) { ownSeenBySave = n.firstChild("TbaseHtmlMemo"); }, QString());
    EXPECT_TRUE(ownSeenBySave); // the own element is written before the common part

    // The own element comes first, then the common children.
    QStringList order;
    for (const XmlNode &c : elem.childElements())
        order << c.name();
    EXPECT_EQ(order, QStringList({"TbaseHtmlMemo", "Effects", "scripts"}));

    const XmlNode e = elem.firstChild("TbaseHtmlMemo");
    EXPECT_EQ(e.attribute("fontname"), "Liberation Serif");
    EXPECT_EQ(e.attribute("fontsize"), "10,5"); // regional
    const QList<XmlNode> actions = e.firstChild("actions").children("action");
    ASSERT_EQ(actions.size(), 2);
    // The font name of an action is stored percent-encoded, while the fontname attribute above
    // keeps its space as it is.
    EXPECT_EQ(actions[0].firstChild("font").text(), "DejaVu%20Sans");
    // True is stored as -1 and false as 0, as in the style attribute checked at the end.
    EXPECT_EQ(actions[0].firstChild("bold").text(), "-1");
    EXPECT_EQ(actions[0].firstChild("size").text(), "8.5"); // always "."
    EXPECT_EQ(actions[1].firstChild("text").text(), "a%20b%25"); // encoded once
    EXPECT_EQ(actions[1].firstChild("y").text(), "0.5");
    EXPECT_EQ(e.firstChild("fixeds").attribute("style"), "0");
}

TEST(HtmlMemo, MissingElementsKeepTheirValues)
{
    TbaseHtmlMemo m;
    // The values set here differ from those of a new object, so a value that was kept can be told
    // from one that was reset to its default.
    m.fhtmltext = QStringLiteral("kept");
    m.fixeds->color = true;
    m.LActions.append(new TRenderActionDrawText);
    XmlDocument doc;
    doc.parse(memoElem(QString()));
    m.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    EXPECT_EQ(m.fhtmltext, "kept");
    // Leaving out the whole fixeds element is allowed and keeps the flags; leaving out one
    // attribute of it is an error, as the next test shows.
    EXPECT_TRUE(m.fixeds->color);
    EXPECT_TRUE(m.LActions.isEmpty()); // the actions are always replaced
    EXPECT_EQ(m.fontname, "");         // a missing font name replaces "Arial"
    // The missing size keeps the old value, unlike the missing name just above.
    EXPECT_EQ(m.fontsize, 12.0f);
}

TEST(HtmlMemo, MalformedValuesFailTheRead)
{
    // Only the bold value is left open and all else is valid, so an error can come from nowhere
    // else.
    const QString style = QStringLiteral("<actions><action><tipus>textstyle</tipus><font>F</font><bold>%1</bold>"
                                         "<italic>0</italic><underline>0</underline><size>1</size><color/><align/>"
                                         "</action></actions>");
    struct Case
    {
        QByteArray xml;
        QString message;
    };
    // Raised for %zz because it already fails the first decoding. A stored %25zz fails only the
    // second and is accepted, as in DrawnTextsRoundTrip.
    const QString badEscape = QStringLiteral("String to be decoded contains invalid % escape sequence");
    // The fixeds row has no align attribute. It reads as an empty text, which is no boolean, so
    // the element needs all five attributes.
    const Case cases[] = {
        {memoElem(style.arg(QStringLiteral("yes"))), QStringLiteral("'yes' is not a valid boolean value")},
        {memoElem(style.arg(QString())), QStringLiteral("'' is not a valid boolean value")},
        {memoElem(QStringLiteral("<fixeds name='0' color='0' size='0' style='0'/>")),
         QStringLiteral("'' is not a valid boolean value")},
        {drawText(QStringLiteral("%zz")), badEscape}, // the first decoding is strict
    };
    for (const Case &c : cases) {
        // A new memo and document for each case, so that nothing from a failed read carries over
        // to the next.
        TbaseHtmlMemo m;
        XmlDocument doc;
        doc.parse(c.xml);
        EXPECT_EQ(errorOf([&] { m.loadfromnode(doc.documentElement(), nullptr, nullptr, QString()); }), c.message)
            << c.xml.toStdString();
    }
}

TEST(HtmlMemo, ScriptExport)
{
    TbaseHtmlMemo m;
    m.fhtmltext = QStringLiteral("<b>x</b>");
    // The quote and bracket would end the string and start a call of their own if they were
    // written out unescaped.
    m.fontname = QStringLiteral("A\"); alert(1); (\"");
    // Only one flag is set, so two flags exchanged in the export would show.
    m.fixeds->align = true;
    const QString js = m.tojavascript(QString(), QString(), QString());
    // The HTML goes out percent-encoded, with < as %3C and / as %2F, whereas the font name further
    // on gets backslashes before its quotes. The text has to match from its first character, so
    // the order of these calls is checked as well.
    EXPECT_TRUE(js.startsWith(QStringLiteral("var obj=page.newdtphtmltxt(\"\");"
                                             "obj.sethtmltext(\"%3Cb%3Ex%3C%2Fb%3E\");obj.setcolumns(1);"
                                             "obj.setjustify(false);obj.setfontsize(12);")))
        << js.toStdString();
    // A stored name can never close its literal.
    EXPECT_TRUE(js.contains(QStringLiteral("obj.setfontname(\"A\\\"); alert(1); (\\\"\");")));
    EXPECT_TRUE(js.contains(QStringLiteral("var o=new Object();o.name=false;o.color=false;o.size=false;"
                                           "o.align=true;o.style=false;obj.setfixeds(o);obj.setpos(")));
}
