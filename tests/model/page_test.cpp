/*
 * Checks how a TBasePage is read from XML, searched, resized, cleared, saved with its states and
 * exported as script. Most tests build a small document with pag(), load it into a page through
 * read(), and then look at the page's public fields. Background and vector layers live in four
 * owned members of their own while other objects go into LShapes, so several tests look at both
 * places. Failures are compared as exact message texts returned by errorOf.
 */
#include "modeltest.h"
#include "ubasebarcode.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ubaserectangle.h"

namespace {

// Both %1 marks are filled by a single arg() call, so the id and the file name agree: B1 goes with
// B1.jpg.
const char *kBackground = "<elem clase='TBaseBackground' id='%1'><TBaseBackground fitxer='%1.jpg'/></elem>";

// Wraps formes in a complete page of 200 by 100. The children go between the size and formes
// nodes, which is where a sepcolor node can be added.
QByteArray pag(const QString &formes, const QString &attributes = QString(), const QString &children = QString())
{
    // The three texts are put in by one arg() call, so a percent mark inside one of them is not
    // taken for a further placeholder.
    return QStringLiteral("<pag %1><size width='200' height='100'/>%2<formes>%3</formes></pag>")
        .arg(attributes, children, formes)
        .toUtf8();
}

// Gives n background elements with ids B1 to Bn in that order, or an empty string when n is 0.
QString backgrounds(int n)
{
    QString out;
    for (int i = 1; i <= n; ++i)
        out += QString::fromLatin1(kBackground).arg(QStringLiteral("B%1").arg(i));
    return out;
}

// Parses the bytes and loads them with the fifth and last arguments of loadfromnode set to true.
// With these the page takes nonewobjects and its id from the document; AttributesAndTheirAbsence
// passes both as false to show the opposite.
void read(TBasePage &page, const QByteArray &xml, TPagePart pos = pp_both, bool assignllomdata = true,
          const QString &forcebase = QString(), const TOnExternalLoad &onLoad = nullptr)
{
    XmlDocument doc;
    doc.parse(xml);
    page.loadfromnode(doc.documentElement(), assignllomdata, true, pos, true, onLoad, nullptr, forcebase, true);
}

} // namespace

TEST(Page, NewPage)
{
    TObject owner;
    TBasePage page(&owner);
    EXPECT_EQ(page.data, &owner);
    EXPECT_EQ(page.id.size(), 32);
    EXPECT_EQ(page.basetemplateid, page.id);
    EXPECT_TRUE(page.modificable);
    EXPECT_EQ(page.Feditable, pe_all);
    ASSERT_TRUE(page.FBackGroundXmlDataL && page.FBackGroundXmlDataR);
    ASSERT_TRUE(page.FBackGroundXmlDataVector && page.FBackGroundXmlDataVectorColorSep);
    // Left and right must be two objects, since reading fills each from a different element.
    EXPECT_NE(page.FBackGroundXmlDataL.get(), page.FBackGroundXmlDataR.get());
    EXPECT_TRUE(page.LShapes.isEmpty());
}

TEST(Page, BackgroundsByPagePart)
{
    struct Case
    {
        TPagePart pos;
        int count;
        const char *left;
        const char *right;
    };
    // With pp_both the first background goes left and the second right, and a missing second one
    // leaves the right side as it was. With pp_left or pp_right the first background goes to the
    // side asked for and the others are ignored, so three elements with pp_right still give B1 on
    // the right and no error.
    const Case cases[] = {
        {pp_both, 2, "B1", "B2"},  {pp_both, 1, "B1", "R0"},  {pp_left, 2, "B1", "R0"},
        {pp_right, 1, "L0", "B1"}, {pp_right, 3, "L0", "B1"},
    };
    for (const Case &c : cases) {
        TBasePage page;
        // The ids L0 and R0 mark a side that reading did not touch.
        page.FBackGroundXmlDataL->id = "L0";
        page.FBackGroundXmlDataR->id = "R0";
        TBaseBackground *left = page.FBackGroundXmlDataL.get();
        read(page, pag(backgrounds(c.count)), c.pos);
        EXPECT_EQ(page.FBackGroundXmlDataL.get(), left); // filled in place
        EXPECT_EQ(page.FBackGroundXmlDataL->id, QString::fromLatin1(c.left)) << c.pos << " " << c.count;
        EXPECT_EQ(page.FBackGroundXmlDataR->id, QString::fromLatin1(c.right)) << c.pos << " " << c.count;
        EXPECT_TRUE(page.LShapes.isEmpty());
    }

    TBasePage page;
    const QString barcode = "<elem clase='Tbasebarcode' id='Q'><Tbasebarcode/></elem>";
    // For pp_both a third background is an error, unlike the pp_right case above. The page is not
    // rolled back: the barcode that came before stays in LShapes.
    EXPECT_EQ(errorOf([&] { read(page, pag(barcode + backgrounds(3))); }), "contbck>1");
    EXPECT_EQ(page.LShapes.size(), 1); // read before the error
}

TEST(Page, VectorLayersAreFilledInPlace)
{
    TBasePage page;
    read(page, pag("<elem clase='TBaseVector' id='V'><Effects><effect class='TBaseBAWEffect'/></Effects>"
                   "<TBaseVector fitxer='v.png'/></elem>"
                   "<elem clase='TBaseVectorColorSep' id='S'><TBaseVectorColorSep fitxer='s.png'/></elem>"));
    EXPECT_TRUE(page.LShapes.isEmpty());
    EXPECT_EQ(page.FBackGroundXmlDataVector->ffilename, "v.png");
    EXPECT_EQ(page.FBackGroundXmlDataVectorColorSep->ffilename, "s.png");
    // The written page carries the effect of the vector layer, so a reader that only appended to
    // the layer's existing list would end up with two.
    read(page, writePage(page)); // reading again does not double the effects
    EXPECT_EQ(page.FBackGroundXmlDataVector->LEffects.size(), 1);
    // The closing quote is part of the searched text, so TBaseVectorColorSep is not counted as
    // well.
    EXPECT_EQ(writePage(page).count("clase=\"TBaseVector\""), 1);
}

TEST(Page, AttributesAndTheirAbsence)
{
    TBasePage page;
    // Each field gets a value that differs from its default, so that the checks can tell a field
    // left alone from one that was reset.
    page.Fistapa = true;
    page.name = "keep";
    page.lang = "CA";
    page.nonewobjects = true;
    page.vista->compid = "X";
    page.sepcolor->c = 5;
    page.FMarginLeft = 7;
    const QString ownId = page.id;
    // The document has no basetemplateid, so the forced one is taken. Missing name, lang, istapa,
    // nonewobjects and id attributes keep the page's values, while missing vista, sepcolor and
    // margin data put those fields back to empty or zero.
    read(page, pag("", "classe='TDoublePage' modificable=''"), pp_both, true, "FORCED");
    EXPECT_TRUE(page.Fistapa);
    EXPECT_EQ(page.name, "keep");
    EXPECT_EQ(page.lang, "CA");
    EXPECT_TRUE(page.nonewobjects);
    EXPECT_FALSE(page.modificable); // present though empty
    EXPECT_EQ(page.id, ownId);
    EXPECT_EQ(page.basetemplateid, "FORCED");
    EXPECT_EQ(page.vista->compid, "");
    EXPECT_EQ(page.sepcolor->c, 0);
    EXPECT_EQ(page.FMarginLeft, 0.0f);
    EXPECT_EQ(page.FDocWidth, 200.0f);

    // nonewobjects is read only when asked.
    XmlDocument doc;
    doc.parse(pag("", "nonewobjects='0' id='P2'"));
    // With both flags false the id P2 in the document is ignored too, and the page keeps its own.
    page.loadfromnode(doc.documentElement(), true, false, pp_both, false, nullptr, nullptr, QString(), false);
    EXPECT_TRUE(page.nonewobjects);
    EXPECT_EQ(page.id, ownId);
    // The same document read with both flags true now replaces the two values; '0' reads as false.
    page.loadfromnode(doc.documentElement(), true, false, pp_both, true, nullptr, nullptr, QString(), true);
    EXPECT_FALSE(page.nonewobjects);
    EXPECT_EQ(page.id, "P2");
}

TEST(Page, ObjectsGetThePagesTemplateId)
{
    TBasePage page;
    QStringList seen;
    // Records each call as id/base, so one string shows both which object was passed and which
    // template id it was given.
    TOnExternalLoad onLoad = [&](XmlNode, const QString &id, const QString &base) { seen << id + "/" + base; };
    const QString formes = "<elem clase='Tbasebarcode' id='Q' externalsave='-1'><Tbasebarcode/></elem>";
    read(page, pag(formes), pp_both, true, "FORCED", onLoad);
    // A basetemplateid written in the page wins over the forced one, and the object's hook
    // receives the winner.
    read(page, pag(formes, "basetemplateid='OWN'"), pp_both, true, "FORCED", onLoad);
    EXPECT_EQ(seen, QStringList({"Q/FORCED", "Q/OWN"}));
}

// The elements read are the ones the page holds when reading starts, also
// when the hook on objects read adds one; without a hook every element is
// read in its order.
TEST(Page, HookAddingAnElementDoesNotChangeWhatIsRead)
{
    const QString formes = "<elem clase='Tbasebarcode' id='A' externalsave='-1'><Tbasebarcode/></elem>"
                           "<elem clase='Tbasebarcode' id='B'><Tbasebarcode/></elem>";
    TOnExternalLoad onLoad = [](XmlNode n, const QString &, const QString &) {
        // The new element goes under the parent of the node given to the hook, while the page is
        // still being read. A reader that looked up the children afresh at each step could pick up
        // ADDED as a third object.
        XmlNode added = n.parent().appendChild("elem");
        added.setAttribute("clase", QStringLiteral("Tbasebarcode"));
        added.setAttribute("id", QStringLiteral("ADDED"));
        added.appendChild("Tbasebarcode");
    };
    for (const bool hooked : {false, true}) {
        TBasePage page;
        read(page, pag(formes), pp_both, true, QString(), hooked ? onLoad : TOnExternalLoad());
        QStringList ids;
        for (const TBaseshape *s : page.LShapes)
            ids << s->id;
        EXPECT_EQ(ids, QStringList({"A", "B"})) << hooked;
    }
}

TEST(Page, Errors)
{
    struct Case
    {
        QByteArray xml;
        const char *message;
    };
    // An unknown class is reported in upper case, but only ASCII letters are changed, so ñ stays
    // small. The name 'tbasevector' gets past the class lookup and fails one step later, because
    // the element has no child node for its data; that message shows the class name and then the
    // spelling found in the document. A missing k attribute reads as an empty text, which is not a
    // number, hence the '' in the message.
    const Case cases[] = {
        {pag("<elem clase='TNoSuchKind'/>"), "class not found:TNOSUCHKIND"},
        // A kind's name is matched exactly, letters beyond ASCII too.
        {pag("<elem clase='TBaseVectorñ'/>"), "class not found:TBASEVECTORñ"},
        {pag("<elem clase='tbasevector'/>"), "TBaseVector:n2=nil for \"tbasevector\""},
        {pag("<elem/>"), "class not found:"},
        {pag("<elem clase='TbaseImage'><Effects/></elem>"), "TbaseImage:n2=nil for \"TbaseImage\""},
        {pag("<elem clase='TBaseVector'/>"), "TBaseVector:n2=nil for \"TBaseVector\""},
        {pag("", "", "<sepcolor c='1' m='x' y='0' k='0'/>"), "'x' is not a valid integer value"},
        {pag("", "", "<sepcolor c='1' m='2' y='3'/>"), "'' is not a valid integer value"},
        {"<pag><formes/></pag>", "basepage.load()>size not found"},
        {"<pag><size/></pag>", "basepage.load()>formes not found"},
    };
    // A new page for each case keeps a half-read page from affecting the next one.
    for (const Case &c : cases) {
        TBasePage page;
        EXPECT_EQ(errorOf([&] { read(page, c.xml); }), QString::fromUtf8(c.message)) << c.xml.constData();
    }
    TBasePage page;
    // A null node has an empty name, so it is refused by the check on the node name.
    EXPECT_EQ(
        errorOf([&] { page.loadfromnode(XmlNode(), true, true, pp_both, true, nullptr, nullptr, QString(), true); }),
        "basepage.load()>nodename=\"\" encountered!");

    auto *rect = new TbaseRectangle;
    auto *entry = new Tbasecolor;
    // A palette entry with an empty id stops the writing of the whole page with an error.
    entry->id.clear();
    rect->lcolors.append(entry);
    page.LShapes.append(rect);
    EXPECT_EQ(errorOf([&] { writePage(page); }), "TbaseRectangle.savetonode:e");
}

TEST(Page, FindAndCountByExactClass)
{
    TBasePage page;
    read(page, pag("<elem clase='Tbaseclipart' id='C1' name='uno'><Tbaseclipart/></elem>"
                   "<elem clase='TbaseImage' id='I1' name='dos'><TbaseImage/></elem>"
                   "<elem clase='TbaseImage' id='I2' name='dos'><TbaseImage/></elem>"));
    // When several objects match, the first in document order is returned; the same holds for the
    // shared name 'dos' below.
    EXPECT_EQ(page.findshapebytype<TbaseImage>()->id, "I1");
    // A new page has a vector layer, but it sits in its own member, and the search covers LShapes
    // only.
    EXPECT_EQ(page.findshapebytype<TBaseVector>(), nullptr);
    EXPECT_EQ(page.numshapesbytype<TbaseImage>(), 2);
    EXPECT_EQ(page.NumTipus(typeid(Tbaseclipart)), 1);
    // The list starts with a null entry to show that old content is dropped: the result is I1 and
    // I2, not three entries.
    QList<TBaseshape *> list{nullptr};
    page.findshapesbytype(typeid(TbaseImage), list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1]->id, "I2");
    EXPECT_EQ(page.findshapebyid("I2"), list[1]);
    // Ids and names are compared with case, so 'i2' and 'Uno' find nothing.
    EXPECT_EQ(page.findshapebyid("i2"), nullptr);
    EXPECT_EQ(page.findshapebyname("dos")->id, "I1");
    EXPECT_EQ(page.findshapebyname("Uno"), nullptr);
}

TEST(Page, Resize)
{
    TBasePage page;
    page.FDocWidth = 200;
    page.FDocHeight = 100;
    auto *r = new TbaseRectangle;
    r->FDocLeft = 10;
    r->FDocWidth = 30;
    r->FDocTop = 5;
    r->FDocHeight = 20;
    page.LShapes.append(r);
    page.FBackGroundXmlDataR->FDocLeft = 100;

    // A zero in either dimension makes the call do nothing, even when the other one is valid.
    page.resize(0, 100);
    page.resize(200, 0);
    EXPECT_EQ(page.FDocWidth, 200.0f);
    EXPECT_EQ(r->FDocLeft, 10.0f);

    // The horizontal factor is 400/200 = 2, so left goes from 10 to 20 and width from 30 to 60.
    // The height is unchanged, factor 1, so top stays at 5. The right background is scaled along
    // with the listed shapes.
    page.resize(400, 100);
    EXPECT_EQ(page.FDocWidth, 400.0f);
    EXPECT_EQ(r->FDocLeft, 20.0f);
    EXPECT_EQ(r->FDocWidth, 60.0f);
    EXPECT_EQ(r->FDocTop, 5.0f);
    EXPECT_EQ(page.FBackGroundXmlDataR->FDocLeft, 200.0f);

    // Factors are taken from the current size, not the first one: 400/400 = 1 across and 300/100 =
    // 3 down, so top 5 becomes 15 and height 20 becomes 60.
    page.resize(400, 300);
    EXPECT_EQ(r->FDocTop, 15.0f);
    EXPECT_EQ(r->FDocHeight, 60.0f);
}

TEST(Page, StatesAndClear)
{
    TBasePage page;
    page.name = "P";
    // A state holds a written copy of the page. That copy leaves out the states node, otherwise
    // each new state would contain all the earlier ones.
    TBasestate *st = page.addstate();
    EXPECT_EQ(page.findstatebyid(st->id), st);
    EXPECT_EQ(page.findstatebyid("nope"), nullptr);
    EXPECT_EQ(st->x->documentElement().name(), "pag");
    EXPECT_FALSE(st->x->documentElement().firstChild("states"));
    page.currentstateid = st->id;

    TBasePage back;
    read(back, writePage(page));
    ASSERT_EQ(back.LStates.size(), 1);
    EXPECT_EQ(back.currentstateid, st->id);
    EXPECT_EQ(back.LStates[0]->id, st->id);
    EXPECT_EQ(back.LStates[0]->x->documentElement().attribute("name"), "P");
    // Passing false as the second argument writes the page without its states.
    EXPECT_FALSE(writePage(page, false).contains("<states"));

    // Clearing removes the layer objects themselves, so writing must cope with null layers and the
    // next read has to create them again.
    page.clear();
    EXPECT_EQ(page.FBackGroundXmlDataL, nullptr);
    EXPECT_EQ(page.FBackGroundXmlDataVector, nullptr);
    EXPECT_FALSE(writePage(page, false).contains("<elem"));
    read(page, pag(backgrounds(1)));
    ASSERT_NE(page.FBackGroundXmlDataL, nullptr);
    EXPECT_EQ(page.FBackGroundXmlDataL->id, "B1");
}

TEST(PageScript, ExportEscapesTexts)
{
    TBasePage page;
    page.id = "P1";
    page.basetemplateid = "T1";
    page.name = "a\"b";
    page.FDocWidth = 210.5f;
    page.FDocHeight = 297;
    page.sepcolor->nom = "x y";
    auto *qr = new Tbasebarcode;
    page.LShapes.append(qr);
    // Without the four layers, the barcode is the first object in the script and follows directly
    // after the page settings.
    page.FBackGroundXmlDataL.reset();
    page.FBackGroundXmlDataR.reset();
    page.FBackGroundXmlDataVector.reset();
    page.FBackGroundXmlDataVectorColorSep.reset();
    // Script numbers need a point whatever the regional mark is, so 210.5 must not come out as
    // 210,5, which would pass two arguments to setsize.
    DecimalMarkGuard comma(QLatin1Char(','));
    const QString js = page.tojavascript("", "", "", false, true);
    // Two kinds of escaping are checked: the quote in the page name gets a backslash, and the
    // space in the colour name becomes %20.
    EXPECT_TRUE(js.startsWith(
        "loading=true;clearfontprecalcs();page.istapa=false;page.clear();page.vista.compid=\"\";"
        "page.vista.vistaid=\"\";page.basetemplateid=\"T1\";page.setid(\"P1\");page.setModificable(true);"
        "page.setNoNewObjects(false);page.setname(\"a\\\"b\");page.setlang(\"\");page.setsize(210.5,297);"
        "page.setmargins(0,0,0,0,0);var o=new Object();o.filename=\"\";o.name=\"x%20y\";o.c=0;o.m=0;o.y=0;o.k=0;"
        "page.setsepcolordata(o);var obj=page.newdtpbarcode();"))
        << js.toStdString();
    // The loading flag is cleared and the stage redrawn only at the end, after the objects have
    // been added.
    EXPECT_TRUE(js.endsWith("loading=false;stagedraw();page.setselectedshape(null);"));
}
