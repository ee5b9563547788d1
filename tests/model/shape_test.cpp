/*
 * Checks how shapes are created by class name, read from and written to their XML element, and
 * exported as script. A shape is first made by TBaseshape::CreateFromString from a name, normally
 * the element's "clase" attribute, and then filled by loadfromnode, which resets what the element
 * does not mention. Round-trip tests send a shape through savetonode and back and compare the
 * fields. The table of known kinds is shared by the whole process, so kinds registered in one test
 * stay known to those that run later.
 */
#include "modeltest.h"
#include "ubasebarcode.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "ubaseshape.h"
#include "ustrutils.h"

namespace {

// A kind added from outside the model's own table.
class TTestKind : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TTestKind)
    using TBaseshape::TBaseshape;
};

// Takes the same two steps for any kind: "clase" picks the class, then the same element fills the
// object. No load events and no template id are passed, so the result depends on the XML alone.
std::unique_ptr<TBaseshape> readElem(const char *xml)
{
    XmlDocument doc;
    doc.parse(QByteArray(xml));
    auto s = TBaseshape::CreateFromString(doc.documentElement().attribute("clase"));
    s->loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    return s;
}

} // namespace

TEST(ShapeFactory, CaseBlindNamesOfTheModelKinds)
{
    // Each pair is the name asked for and the name the object reports. The second keeps the
    // class's own spelling, so "TBASEIMAGE" and "tbaseimage" both give "TbaseImage".
    const char *names[][2] = {
        {"TBaseVector", "TBaseVector"},       {"tbasevectorcolorsep", "TBaseVectorColorSep"},
        {"TBASEIMAGE", "TbaseImage"},         {"tbaseimage", "TbaseImage"},
        {"TbaseClipart", "Tbaseclipart"},     {"TBaseBackground", "TBaseBackground"},
        {"tBaseRectangle", "TbaseRectangle"}, {"TBASEBARCODE", "Tbasebarcode"},
    };
    for (const auto &n : names) {
        std::unique_ptr<TBaseshape> s = TBaseshape::CreateFromString(QString::fromLatin1(n[0]));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ClassName(), QString::fromLatin1(n[1])) << n[0];
        EXPECT_EQ(s->data, nullptr);
    }
    // The error carries the name in upper case rather than as it was asked for, and an empty name
    // leaves nothing after the colon.
    EXPECT_EQ(errorOf([] { TBaseshape::CreateFromString("TDtpImage"); }), "class not found:TDTPIMAGE");
    EXPECT_EQ(errorOf([] { TBaseshape::CreateFromString("tfoo"); }), "class not found:TFOO");
    EXPECT_EQ(errorOf([] { TBaseshape::CreateFromString(""); }), "class not found:");
}

TEST(ShapeFactory, KindsCanBeRegistered)
{
    // Holds only before the first registration of this kind in the process, so it has to come
    // ahead of the next line.
    EXPECT_FALSE(TBaseshape::IsClassRegistered("TTestKind"));
    TBaseshape::RegisterClass<TTestKind>();
    EXPECT_TRUE(TBaseshape::IsClassRegistered("ttestkind"));
    auto s = TBaseshape::CreateFromString("ttestKIND");
    EXPECT_NE(dynamic_cast<TTestKind *>(s.get()), nullptr);
    // The model's own kinds stay known.
    EXPECT_EQ(TBaseshape::CreateFromString("TbaseImage")->ClassName(), "TbaseImage");
}

// A name asked for before is looked up again once a registration replaces
// it.
TEST(ShapeFactory, ARegistrationReplacesAKindAskedForBefore)
{
    TBaseshape::RegisterClass("TSwappedKind", [](TObject *pare) -> TBaseshape * { return new TTestKind(pare); });
    // This lookup is part of the setup: it makes the name one that has been asked for before the
    // second registration replaces its creator.
    EXPECT_NE(dynamic_cast<TTestKind *>(TBaseshape::CreateFromString("TSwappedKind").get()), nullptr);

    // Registered in another case than before, yet it replaces the same entry, since names are
    // compared without case.
    TBaseshape::RegisterClass("tswappedkind", [](TObject *pare) -> TBaseshape * { return new TbaseRectangle(pare); });
    EXPECT_NE(dynamic_cast<TbaseRectangle *>(TBaseshape::CreateFromString("TSwappedKind").get()), nullptr);
}

TEST(ShapeXml, NewObjectAndMinimalElement)
{
    TbaseRectangle fresh;
    EXPECT_EQ(fresh.id.size(), 32);
    EXPECT_TRUE(fresh.visible && fresh.clickable && fresh.copyable && fresh.editable);
    EXPECT_FALSE(fresh.perm || fresh.nomove || fresh.fexternalsave || fresh.fisfromtemplate);

    XmlDocument doc;
    doc.parse("<elem clase='TbaseRectangle'><TbaseRectangle/></elem>");
    // The object is moved away from its defaults first. The element below carries none of these
    // values, so each must be reset by the reading and not merely left alone.
    fresh.visible = false;
    fresh.perm = true;
    fresh.FDocLeft = 5;
    fresh.name = "x";
    fresh.fscripts->moved = "m";
    fresh.LEffects.append(new TBaseBAWEffect);
    // The id is the exception to the reset: without one in the element, the object keeps the id it
    // was created with.
    const QString keptId = fresh.id;
    fresh.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    EXPECT_EQ(fresh.id, keptId);
    EXPECT_TRUE(fresh.visible && fresh.clickable && fresh.copyable && fresh.editable);
    EXPECT_FALSE(fresh.perm || fresh.nomove || fresh.PropsAlwaysVisible || fresh.nomodifnoprint);
    EXPECT_EQ(fresh.FDocLeft, 0.0f);
    EXPECT_EQ(fresh.FDocWidth, 0.0f);
    EXPECT_EQ(fresh.name, "");
    EXPECT_TRUE(fresh.LEffects.isEmpty());
    EXPECT_EQ(fresh.fscripts->moved, "");
    EXPECT_EQ(fresh.fscripts->deleted, "");
}

TEST(ShapeXml, CommonPartRoundTrip)
{
    Tbasebarcode s;
    s.name = QStringLiteral("Año & \"día\" <1>");
    // Every flag is set opposite to its default. One that was not written, or not read, would come
    // back with the default and fail below.
    s.perm = s.nomove = s.PropsAlwaysVisible = s.nomodifnoprint = s.fblocked = true;
    s.fnoshadowmodif = s.fnofiletemodif = s.fisfromtemplate = true;
    s.copyable = s.clickable = s.visible = s.editable = false;
    s.editableuser = "U1";
    s.FDocLeft = 12.3f;
    s.FDocTop = -4.5f;
    // Too small for a fixed number of decimals: rounded to, say, four places it would come back as
    // 0.
    s.FDocWidth = 1e-7f;
    s.FDocHeight = 297;
    s.FDocAngle = 359.75f;
    // An XML parser turns a raw CR LF into LF, so the script keeps its line end only if it is
    // stored escaped. The "]]>" in the next script would likewise end a CDATA section early.
    s.fscripts->moved = "if (a<b) { go(); }\r\n";
    s.fscripts->deleted = QStringLiteral("ü]]>");

    const QByteArray bytes = writeShape(s);
    XmlDocument doc;
    doc.parse(bytes);
    const QString storedName = doc.documentElement().attribute("name");
    // The name is stored percent-encoded from its UTF-8 bytes: "ñ" becomes %C3%B1, a space %20,
    // "&" %26 and "<" %3C. Only letters and digits of this name stay as they are.
    EXPECT_EQ(storedName, "A%C3%B1o%20%26%20%22d%C3%ADa%22%20%3C1%3E");

    auto back = roundTrip(s);
    EXPECT_EQ(back->id, s.id);
    EXPECT_EQ(back->name, s.name);
    EXPECT_TRUE(back->perm && back->nomove && back->PropsAlwaysVisible && back->nomodifnoprint && back->fblocked);
    EXPECT_TRUE(back->fnoshadowmodif && back->fnofiletemodif && back->fisfromtemplate);
    EXPECT_FALSE(back->copyable || back->clickable || back->visible || back->editable);
    EXPECT_EQ(back->editableuser, "U1");
    // Compared exactly and not within a tolerance: the stored text must have enough digits to give
    // back the same float.
    EXPECT_EQ(back->FDocLeft, 12.3f);
    EXPECT_EQ(back->FDocTop, -4.5f);
    EXPECT_EQ(back->FDocWidth, 1e-7f);
    EXPECT_EQ(back->FDocHeight, 297.0f);
    EXPECT_EQ(back->FDocAngle, 359.75f);
    EXPECT_EQ(back->fscripts->moved, s.fscripts->moved);
    EXPECT_EQ(back->fscripts->deleted, s.fscripts->deleted);
}

// The readers take each value in one pass over an element: attributes and
// children in any order are found, a name carried twice gives its first
// value, and names the reader does not know are passed over.
TEST(ShapeXml, OnePassReadersTakeTheFirstOfANameInAnyOrder)
{
    // One element and what it must give. The file and cropW are checked for images only and
    // fontSize for memos only; rows of the other kind hold an empty string or 0 there.
    struct Case
    {
        const char *xml;
        float x, width;
        bool visible;
        const char *file;
        float cropW;
        float fontSize;
    };
    // The second row repeats the first with its attributes shuffled, unknown names mixed in and
    // later duplicates: x='1' comes before x='9' and gives 1, and the CropData with 0.5 comes
    // before the one with 0.25. The parser has to let repeated attributes through for this to
    // reach the readers.
    const Case cases[] = {
        {"<elem clase='TbaseImage' x='1' width='2' visible='0'><TbaseImage fitxer='a.jpg'>"
         "<CropData w='0.5'/></TbaseImage></elem>",
         1, 2, false, "a.jpg", 0.5f, 0},
        {"<elem width='2' unknown='u' visible='0' x='1' clase='TbaseImage' x='9'><TbaseImage other='o' "
         "fitxer='a.jpg' fitxer='b.jpg'><CropData w='0.5'/><CropData w='0.25'/><var/></TbaseImage></elem>",
         1, 2, false, "a.jpg", 0.5f, 0},
        {"<elem clase='TbaseMemo' visible='-1' visible='0' width='3'><TbaseMemo size='12' bl='-1' size='20'/></elem>",
         0, 3, true, "", 0, 12},
        {"<elem clase='TbaseMemo'><TbaseMemo v_align='x' zz='1' size='7'/></elem>", 0, 0, true, "", 0, 7},
    };
    for (const Case &c : cases) {
        const auto s = readElem(c.xml);
        EXPECT_EQ(s->FDocLeft, c.x) << c.xml;
        EXPECT_EQ(s->FDocWidth, c.width) << c.xml;
        EXPECT_EQ(s->visible, c.visible) << c.xml;
        if (const auto *image = dynamic_cast<const TbaseImage *>(s.get())) {
            EXPECT_EQ(image->ffilename, c.file) << c.xml;
            EXPECT_EQ(image->FCrop->w, c.cropW) << c.xml;
        }
        if (const auto *memo = dynamic_cast<const TbaseMemo *>(s.get()))
            EXPECT_EQ(memo->ffontsize, c.fontSize) << c.xml;
    }
}

TEST(ShapeXml, LenientBooleansAndNumbers)
{
    // Words count in any case and a number other than 0 is true, so 'FALSE' is false and '5' is
    // true. 'maybe' and the empty text fall back to the default. Numbers take a comma or a dot, so
    // '1,5' gives 1.5, while 'abc' and '1.2.3' give 0 rather than an error.
    auto s = readElem("<elem clase='Tbasebarcode' perm='true' visible='FALSE' nomove='5' editable='maybe' "
                      "clickable='' x='1,5' y='2.5' width='abc' height='1.2.3'><Tbasebarcode/></elem>");
    EXPECT_TRUE(s->perm);
    EXPECT_FALSE(s->visible);
    EXPECT_TRUE(s->nomove);
    EXPECT_TRUE(s->editable); // not a boolean: the reading default
    EXPECT_TRUE(s->clickable);
    EXPECT_EQ(s->FDocLeft, 1.5f);
    EXPECT_EQ(s->FDocTop, 2.5f);
    EXPECT_EQ(s->FDocWidth, 0.0f);
    EXPECT_EQ(s->FDocHeight, 0.0f);
}

TEST(ShapeXml, UnknownEffectsAreDroppedAndReadingTwiceDoesNotDouble)
{
    XmlDocument doc;
    doc.parse("<elem clase='Tbasebarcode'><Effects><effect class='TBaseGlowEffect'/>"
              "<effect class='TBaseDifEffect'><specific value='3'/></effect></Effects><Tbasebarcode/></elem>");
    Tbasebarcode s;
    s.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    // The second reading must clear the effects of the first. If it only appended, the list would
    // hold two and the size check would fail.
    s.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    ASSERT_EQ(s.LEffects.size(), 1);
    EXPECT_EQ(s.FindEffect<TBaseDifEffect>()->fvalue, 3.0f);
    // The match goes by inheritance: the only effect left is a TBaseDifEffect, and asking for its
    // base class finds it, while an unrelated effect class does not.
    EXPECT_TRUE(s.HasEffect<Tbaseffect>());
    EXPECT_FALSE(s.HasEffect<TBaseResourceEffect>());
}

TEST(ShapeXml, ElementWithoutNameFails)
{
    Tbasebarcode s;
    // A default XmlNode has an empty name, which is refused before anything is read.
    EXPECT_EQ(errorOf([&] { s.loadfromnode(XmlNode(), nullptr, nullptr, QString()); }),
              "baseshape.load()>nodename=\"\" encountered!");
}

TEST(ShapeXml, TrueEditable)
{
    struct Case
    {
        bool editable;
        const char *editableuser;
        const char *user;
        bool expected;
    };
    // A false editable refuses everyone, even the named user. With it true, an empty editableuser
    // lets anyone in, and otherwise the user must match exactly: "u1" is not "U1", and an empty
    // user is not let in.
    const Case cases[] = {
        {false, "", "U1", false}, {false, "U1", "U1", false}, {true, "", "", true},
        {true, "U1", "U1", true}, {true, "U1", "u1", false},  {true, "U1", "", false},
    };
    Tbasebarcode s;
    for (const Case &c : cases) {
        s.editable = c.editable;
        s.editableuser = QString::fromLatin1(c.editableuser);
        EXPECT_EQ(s.GetTrueEditable(QString::fromLatin1(c.user)), c.expected)
            << c.editable << " " << c.editableuser << " " << c.user;
    }
}

TEST(ShapeXml, ExternalSaveAndLoadEvents)
{
    Tbasebarcode s;
    s.fexternalsave = true;
    s.editable = false;
    int saves = 0;
    // The checks run inside the event because they are about the moment of the call: the scripts
    // are already written, but the kind's own child is not.
    TOnExternalSave onSave = [&](XmlNode n, const QString &id) {
        ++saves;
        EXPECT_EQ(id, s.id);
        EXPECT_EQ(n.name(), "elem");
        EXPECT_FALSE(n.firstChild("Tbasebarcode")); // called before the kind's own child
        EXPECT_TRUE(n.firstChild("scripts"));
    };
    XmlDocument doc;
    XmlNode elem = doc.createDocumentElement("elem");
    s.savetonode(elem, onSave, "U9");
    EXPECT_EQ(saves, 1);

    // In user mode only an object the user may edit is saved externally.
    {
        // With user mode on, editable being false means that "U9" may not edit the object, so the
        // count stays at 1. The guard ends with the block, before the loading part.
        UserModeGuard userMode(true);
        XmlDocument doc2;
        // A second document keeps this save away from elem, which is read back further down.
        s.savetonode(doc2.createDocumentElement("elem"), onSave, "U9");
        EXPECT_EQ(saves, 1);
    }

    // The load event sees the id and the page's template id, and may change
    // the element before anything else is read.
    Tbasebarcode back;
    int loads = 0;
    // The id passed in is the one stored in the element, not the one that back was created with.
    // The name set here ends up in back, which shows that the event runs before the attributes are
    // read.
    TOnExternalLoad onLoad = [&](XmlNode n, const QString &id, const QString &basetemplateid) {
        ++loads;
        EXPECT_EQ(id, s.id);
        EXPECT_EQ(basetemplateid, "TPL");
        n.setAttribute("name", "changed");
    };
    back.loadfromnode(elem, onLoad, nullptr, "TPL");
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(back.fexternalsave);
    EXPECT_EQ(back.name, "changed");
}

TEST(ShapeScript, CommonStatementsEscapeEveryText)
{
    Tbasebarcode s;
    // A fixed id replaces the generated one so that the whole script can be compared as one text.
    s.id = "ID1";
    s.name = "\");alert(1);//</script>";
    s.editableuser = "U\\1";
    s.FDocLeft = 1.5f;
    s.FDocTop = 2;
    s.FDocWidth = 30;
    s.FDocHeight = 40.25f;
    s.FDocAngle = 90;
    s.fscripts->moved = "go()";
    s.ftext = "T";
    s.forigtext = "O";
    s.LEffects.append(new TBaseToSepiaEffect);
    // With a comma as the decimal mark, 1.5 must still be exported as "1.5": a comma would split
    // it into two arguments.
    DecimalMarkGuard comma(QLatin1Char(','));
    EXPECT_EQ(s.tojavascript("", "", ""),
              "var obj=page.newdtpbarcode();obj.settext(\"T\");obj.setorigtext(\"O\");"
              "obj.setpos(1.5,2);obj.setsize(30,40.25);obj.setangle(90);obj.setid(\"ID1\");"
              "obj.setname(\"\\\");alert(1);//\\u003c/script\\u003e\");obj.setperm(false);obj.setnomove(false);"
              "obj.setcopyable(true);obj.setclickable(true);obj.setpropsalwaysvisible(false);obj.setvisible(true);"
              "obj.seteditableuser(\"U\\\\1\",false);obj.seteditable(true,false);obj.setnomodifnoprint(false);"
              "obj.setexternalsave(false);obj.block(false);obj.setNoShadowModif(false);obj.setNoFileteModif(false);"
              "obj.setscript(\"MOVED\",\"go%28%29\");obj.setscript(\"DELETED\",\"\");"
              "var ef=obj.addsepiaeffect();");
    // The base class has no statement that creates an object, so only the derived kinds can be
    // exported.
    EXPECT_THROW(TBaseshape().tojavascript("", "", ""), EAbstractError);
}
