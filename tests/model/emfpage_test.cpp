// Template pages of the older description: geometry of their items, the
// hand-written page of tests/data/model/emfpage.xml, and the written form.
#include "modeltest.h"
#include "testsupport.h"
#include "ubaseemf.h"

namespace {

void readEmf(TEmfPage &page, const QByteArray &bytes)
{
    XmlDocument doc;
    doc.parse(bytes);
    page.loadfromnode(doc.documentElement());
}

QByteArray writeEmf(const TEmfPage &page)
{
    XmlDocument doc;
    // The page is given the document node and adds its own root element. Reading is different:
    // loadfromnode expects that root element itself.
    page.savetonode(doc.node());
    return doc.toBytes();
}

} // namespace

TEST(EmfItem, Bounds)
{
    struct Case
    {
        const char *what;
        float x1, y1, x2, y2, x3, y3, angle;
        float x, y, w, h, x4, y4;
    };
    // The size is the length of the edges 1-2 and 1-3, and corner 4 is corner 2 + corner 3 -
    // corner 1. The box is then laid unrotated around the centre. For the quarter turn corner 4 is
    // (-5, 10) and the centre (-2.5, 5), so a 10 x 5 box starts at (-7.5, 2.5).
    const Case cases[] = {
        {"unrotated", 0, 0, 10, 0, 0, 5, 0, 0, 0, 10, 5, 10, 5},
        {"quarter turn", 0, 0, 0, 10, -5, 0, 90, -7.5f, 2.5f, 10, 5, -5, 10},
        {"half turn", 10, 5, 0, 5, 10, 0, 180, 0, 0, 10, 5, 0, 0},
        {"degenerate", 3, 4, 3, 4, 3, 4, 0, 3, 4, 0, 0, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEMFImage item;
        item.x1 = c.x1, item.y1 = c.y1, item.x2 = c.x2, item.y2 = c.y2, item.x3 = c.x3, item.y3 = c.y3;
        item.angle = c.angle;
        float x, y, w, h, a;
        item.getbounds(x, y, w, h, a);
        EXPECT_NEAR(x, c.x, 1e-5);
        EXPECT_NEAR(y, c.y, 1e-5);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(a, c.angle);
        EXPECT_NEAR(item.x4, c.x4, 1e-5); // the fourth corner is derived and kept
        EXPECT_NEAR(item.y4, c.y4, 1e-5);
        EXPECT_EQ(item.getw(), c.w);
    }

    // A rectangle keeps its fourth corner and takes the shorter side.
    TEMFrec rec;
    rec.x2 = 10;
    rec.x3 = 0, rec.y3 = 6;
    rec.x4 = 10, rec.y4 = 4;
    float x, y, w, h, a;
    rec.getbounds(x, y, w, h, a);
    EXPECT_EQ(w, 10.0f);
    EXPECT_EQ(h, 6.0f);
    EXPECT_EQ(rec.x4, 10.0f);
    EXPECT_EQ(rec.y4, 4.0f);
}

TEST(EmfItem, ExtentUsesThreeCornersExceptForRectangles)
{
    TEMFText t;
    // Corner 4 lies far outside on purpose. A text ignores it: x runs from 4 to 15 and y from 1 to
    // 9, which gives 11 x 8.
    t.x1 = 5, t.y1 = 1, t.x2 = 15, t.y2 = 2, t.x3 = 4, t.y3 = 9, t.x4 = 100, t.y4 = -100;
    EXPECT_EQ(t.MostLeft(), 4.0f);
    EXPECT_EQ(t.Mostright(), 15.0f);
    EXPECT_EQ(t.Mosttop(), 1.0f);
    EXPECT_EQ(t.Mostbottom(), 9.0f);
    EXPECT_EQ(t.width(), 11.0f);
    EXPECT_EQ(t.height(), 8.0f);

    TEMFrec r;
    // With the same corners a rectangle counts the fourth one: 100 - 4 is 96 and 9 - (-100) is
    // 109.
    r.x1 = 5, r.y1 = 1, r.x2 = 15, r.y2 = 2, r.x3 = 4, r.y3 = 9, r.x4 = 100, r.y4 = -100;
    EXPECT_EQ(r.width(), 96.0f);
    EXPECT_EQ(r.height(), 109.0f);
}

TEST(EmfPage, ReadsTheFixture)
{
    // The fixture is written with decimal dots, and strict numbers accept only the regional mark,
    // so the dot has to be set before reading.
    DecimalMarkGuard mark{QLatin1Char('.')};
    TEmfPage page;
    readEmf(page, testsupport::readFile(testsupport::dataPath("model/emfpage.xml")));
    EXPECT_EQ(page.width, 210.0f);
    EXPECT_EQ(page.height, 297.0f);
    EXPECT_EQ(page.margintop, 12.5f);
    EXPECT_EQ(page.id, "EMF01");
    EXPECT_TRUE(page.enabled);
    EXPECT_TRUE(page.fixedpos);

    ASSERT_EQ(page.LImages.size(), 2);
    const TEMFImage &pic = *page.LImages[0];
    EXPECT_EQ(pic.id, "PIC1");
    EXPECT_EQ(pic.emfid, "E1");
    EXPECT_EQ(pic.nom, "Foto");
    EXPECT_EQ(pic.tipus, "IMAGE");
    EXPECT_TRUE(pic.mirall_horz);
    EXPECT_FALSE(pic.mirall_vert);
    EXPECT_TRUE(pic.cuadrat);
    // The signed 32-bit reading of 0xFF0000FF. Image colours are kept signed, while the text
    // colours below are unsigned.
    EXPECT_EQ(pic.color, -16776961);
    EXPECT_EQ(pic.x2, 10.0f);
    EXPECT_EQ(pic.x4, -1000.0f); // not yet derived
    const TEMFImage &frame = *page.LImages[1];
    // A disabled item is still loaded and keeps its place in the list.
    EXPECT_FALSE(frame.enabled);
    EXPECT_EQ(frame.linkid, "E1");
    EXPECT_EQ(frame.angle, 90.0f);

    ASSERT_EQ(page.LTexts.size(), 2);
    const TEMFText &title = *page.LTexts[0];
    EXPECT_EQ(title.align, "C");
    EXPECT_EQ(title.valign, "B");
    EXPECT_EQ(title.fontsize, 18.5f);
    EXPECT_EQ(title.fontname, "Liberation Serif");
    EXPECT_EQ(title.fontcolor, 0xFFFF0000u); // written unsigned with its alpha
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.value, QStringLiteral("Nuestro \"viaje\" 100%"));
    const TEMFText &foot = *page.LTexts[1];
    EXPECT_EQ(foot.align, "L"); // no "align", "valign" or "a"
    EXPECT_EQ(foot.valign, "T");
    EXPECT_EQ(foot.angle, 0.0f);
    EXPECT_EQ(foot.fontcolor, 0xFF0000FFu);
    EXPECT_TRUE(foot.underline);

    // Items are numbered through the images first and then the texts, so index 2 is the first
    // text. numitems includes disabled items.
    EXPECT_EQ(page.numitems(), 4);
    EXPECT_EQ(page.getitem(2), page.LTexts[0]);
    EXPECT_EQ(page.count<TEMFText>(), 1); // the disabled one does not count
    // count covers enabled items of the given type or a type derived from it: one image and one
    // text make two objects.
    EXPECT_EQ(page.count<TEMFObject>(), 2);
    EXPECT_EQ(page.count<TEMFImage>(), 1);
}

TEST(EmfPage, WrittenFormAndRoundTrip)
{
    TEmfPage page;
    {
        // The inner scope ends the dot setting as soon as the fixture is read, and the comma set
        // next then holds for writing and for reading back.
        DecimalMarkGuard fixtureMark{QLatin1Char('.')};
        readEmf(page, testsupport::readFile(testsupport::dataPath("model/emfpage.xml")));
    }
    DecimalMarkGuard mark{QLatin1Char(',')};
    page.width = 210.5f;
    page.LImages[0]->getx(); // derives the fourth corner, which is not written
    const QByteArray bytes = writeEmf(page);

    XmlDocument doc;
    doc.parse(bytes);
    const XmlNode p = doc.documentElement();
    // Page measures are written with two fixed decimals, even for whole numbers; the font size
    // further down has only the digits it needs.
    EXPECT_EQ(p.attribute("width"), "210,50");
    EXPECT_EQ(p.attribute("height"), "297,00");
    EXPECT_EQ(p.attribute("margintop"), "12,50");
    const XmlNode pic = p.firstChild("Images").firstChild("ima_resource");
    EXPECT_FALSE(pic.hasAttribute("x4"));
    EXPECT_EQ(pic.attribute("color"), "-16776961");
    // True is written as -1 in these files, and the strict reader takes it back in the same form.
    EXPECT_EQ(pic.attribute("square"), "-1");
    const XmlNode text = p.firstChild("Texts").firstChild("txt_resource");
    QStringList names;
    for (const auto &a : text.attributes())
        names << a.first;
    // The order is compared as well as the names, so adding or moving an attribute changes the
    // written form and fails here.
    EXPECT_EQ(names, QStringList({"elemid",   "enabled",   "editable", "name",   "align",     "valign", "fontsize",
                                  "fontname", "fontcolor", "bold",     "italic", "underline", "value",  "x1",
                                  "y1",       "x2",        "y2",       "x3",     "y3",        "a"}));
    EXPECT_EQ(text.attribute("fontsize"), "18,5");
    // 0xFFFF0000 as an unsigned number. The image colour above is written with its sign.
    EXPECT_EQ(text.attribute("fontcolor"), "4294901760");
    EXPECT_EQ(text.attribute("value"), QStringLiteral("Nuestro \"viaje\" 100%")); // not encoded

    TEmfPage back;
    readEmf(back, bytes);
    EXPECT_EQ(back.width, 210.5f);
    ASSERT_EQ(back.numitems(), 4);
    // The fourth corner was derived in page but never written, so the copy starts again at the
    // unset mark, -1000.
    EXPECT_EQ(back.LImages[0]->x4, -1000.0f);
    EXPECT_EQ(back.LImages[1]->linkid, "E1");
    EXPECT_EQ(back.LTexts[0]->fontcolor, 0xFFFF0000u);
    EXPECT_EQ(back.LTexts[0]->value, page.LTexts[0]->value);
    EXPECT_EQ(back.LTexts[1]->align, "L");
    // Writing the copy gives identical bytes, so repeated saving changes nothing.
    EXPECT_EQ(writeEmf(back), bytes);
}

TEST(EmfPage, RectangleItem)
{
    TEMFrec r;
    r.id = QStringLiteral("R1");
    r.editable = false;
    // All nine numbers differ, so an attribute stored under the wrong name would show up in the
    // values compared below.
    r.x1 = 1, r.y1 = 2, r.x2 = 3, r.y2 = 4, r.x3 = 5, r.y3 = 6, r.x4 = 7, r.y4 = 8, r.angle = 9;
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("Images");
    r.savetonode(root);
    TEMFrec back;
    // A rectangle is saved as an "ima" element, not "ima_resource". It stores x4 and y4 because
    // its fourth corner is free and can't be derived from the other three.
    back.loadfromnode(root.firstChild("ima"));
    EXPECT_EQ(back.id, "R1");
    EXPECT_TRUE(back.enabled);
    EXPECT_FALSE(back.editable);
    EXPECT_EQ(back.x4, 7.0f);
    EXPECT_EQ(back.y4, 8.0f);
    EXPECT_EQ(back.angle, 9.0f);
}

TEST(EmfPage, Failures)
{
    // The comma decides the last two cases: '12.5' is refused, while '12,5' passes and the missing
    // underline flag fails instead.
    DecimalMarkGuard mark{QLatin1Char(',')};
    const QString image = QStringLiteral("<ima_resource enabled='-1' editable='-1' tipus='IMAGE'/>");
    struct Case
    {
        QString xml;
        QString message;
        int images; // read before the failure
    };
    // Both lists are required, and "n=nil" reports a missing one. The first case lacks Texts after
    // one image was read; the second lacks Images, so nothing was read. Where an image flag is bad
    // the count is 2, because the failing item is already in the list when its attributes are
    // parsed.
    const Case cases[] = {
        {QStringLiteral("<page width='1'><Images>%1</Images></page>").arg(image), "n=nil", 1},
        {QStringLiteral("<page width='1'><Texts/></page>"), "n=nil", 0},
        {QStringLiteral("<page><Images>%1<ima_resource enabled='yes' editable='-1'/></Images><Texts/></page>")
             .arg(image),
         "'yes' is not a valid boolean value", 2},
        {QStringLiteral("<page><Images>%1<ima_resource enabled='-1' editable='-1' mirror_vert=''/></Images>"
                        "<Texts/></page>")
             .arg(image),
         "'' is not a valid boolean value", 2},
        // A strict number takes the regional mark only.
        {QStringLiteral("<page><Images/><Texts><txt_resource fontsize='12.5' enabled='-1' editable='-1' bold='0' "
                        "italic='0' underline='0'/></Texts></page>"),
         "'12.5' is not a valid floating point value", 0},
        {QStringLiteral("<page><Images/><Texts><txt_resource fontsize='12,5' enabled='-1' editable='-1' bold='0' "
                        "italic='0'/></Texts></page>"),
         "'' is not a valid boolean value", 0},
    };
    for (const Case &c : cases) {
        TEmfPage page;
        XmlDocument doc;
        doc.parse(c.xml.toUtf8());
        EXPECT_EQ(errorOf([&] { page.loadfromnode(doc.documentElement()); }), c.message) << c.xml.toStdString();
        EXPECT_EQ(page.LImages.size(), c.images) << c.xml.toStdString();
    }

    // Page attributes are read before the lists fail.
    TEmfPage page;
    XmlDocument doc;
    // Page flags are lenient: 'x' simply reads as false. The same kind of value on an item raises
    // an error, as the cases above show.
    doc.parse("<page width='100,5' enabled='x' fixedpos='-1'/>");
    EXPECT_EQ(errorOf([&] { page.loadfromnode(doc.documentElement()); }), "n=nil");
    EXPECT_EQ(page.width, 100.5f);
    EXPECT_FALSE(page.enabled); // present but malformed
    EXPECT_TRUE(page.fixedpos);
}

TEST(EmfPage, DeleteTakesTheItemOutWithoutFreeingIt)
{
    TEmfPage page;
    page.LImages.append(new TEMFImage);
    page.LTexts.append(new TEMFText);
    // Ownership has to be taken before Delete, which only removes the item from its list;
    // afterwards the page no longer leads to it. Index 1 is the text, since the single image comes
    // first.
    std::unique_ptr<TEMFObject> text(page.getitem(1));
    page.Delete(1);
    EXPECT_EQ(page.numitems(), 1);
    EXPECT_TRUE(page.LTexts.isEmpty());
    // Writing to the item would be caught by a memory checker if Delete had freed it.
    text->nom = QStringLiteral("still alive");
}
