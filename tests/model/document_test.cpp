// The project document: writing and reading the project file, the physical
// page count, the first/last rule, fonts, and what damaged input does.
#include "clock.h"
#include "projectsession.h"
#include "modeltest.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubasememo.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Appends a new page to LPagesInfo and returns the same pointer, so a test can go on adding shapes
// to a page that already has its place. Callers do not delete the result; a test that takes a page
// out of the list again has to delete it itself.
TBasePage *addPage(TBasedocument &doc, TPageEditable editable = pe_all, bool cover = false)
{
    auto *p = new TBasePage;
    p->FDocWidth = 420;
    p->FDocHeight = 297;
    p->Feditable = editable;
    p->Fistapa = cover;
    doc.LPagesInfo.append(p);
    return p;
}

// Puts extra before pages under one doc root. The two-argument arg() fills both places in one
// pass, so percent escapes inside the inserted XML, such as %20, are not taken for further place
// markers. Passing a null string for pages drops the default and leaves a project with no pages
// element at all.
QByteArray minimalProject(const QString &extra = QString(), const QString &pages = QStringLiteral("<pages/>"))
{
    return QStringLiteral("<doc>%1%2</doc>").arg(extra, pages).toUtf8();
}

// A page object that cannot be written.
class TFailingShape : public TBaseshape
{
public:
    static QString StaticClassName() { return QStringLiteral("TFailingShape"); }
    QString ClassName() const override { return StaticClassName(); }
    using TBaseshape::TBaseshape;
    // Throws before anything is written to the node, so a save stops at the page holding this
    // shape. The text "disk full" and the class name both turn up in the message that
    // PageWriteErrorNamesThePage compares in full.
    void savetonode(XmlNode, const TOnExternalSave &, const QString &) const override
    {
        throw Exception(QStringLiteral("disk full"));
    }
};

} // namespace

// Fills a document and a header with values, saves them, loads the bytes into fresh objects and
// compares the two sides. A new saved field needs a line in both halves, and its value must differ
// from the default, or a field that is never written would still pass.
TEST(Document, RoundTripKeepsEveryValue)
{
    // The comma stays in force for the save and for the load, so every fraction here has to pass
    // through text with a decimal comma.
    DecimalMarkGuard mark(QLatin1Char(','));
    TBasedocument doc;
    doc.AddFont("Lato", "Lato-Regular.ttf", 0.95f, false, false);
    doc.AddFont("Lato", "Lato-Bold.ttf", 1.0f, true, false);
    doc.pagenumeracio = pn_inflat;
    doc.stretchhistogram = true;
    doc.db_filename = "datos.csv";
    doc.db_zipfilename = "datos.zip";
    doc.db_fromuser = true;
    doc.db_horz_reg = true;
    doc.db_pos = 4;
    // The shadow fractions are sums of powers of two, so they can be compared for exact equality
    // after the trip through decimal text.
    doc.shadow->color = 0xFF102030u;
    doc.shadow->ofx = 0.25f;
    doc.shadow->ofy = 0.5f;
    doc.shadow->dif = 0.75f;
    doc.shadow->transp = 0.125f;
    TBasePage *cover = addPage(doc, pe_all, true);
    cover->FLlomXmlData->ftext = "Lomo";
    auto *memo = new TbaseMemo;
    memo->ftext = "Hola";
    cover->LShapes.append(memo);
    TBasePage *month = addPage(doc);
    auto *cal = new TbaseCalendar;
    cal->addevent(6, "", "", "Reyes", "", "", "", true, false);
    cal->Lvars[2] = "x";
    month->LShapes.append(cal);

    Header h;
    h.userid = "U9";
    h.prodid = "P1";
    h.themeid = "T1";
    h.entornoid = "E1";
    h.origprojid = "O1";
    // The accent, the angle brackets, the ampersand and the quotes would break the XML or come
    // back altered if the name were written without escaping and a fixed encoding.
    h.projectname = QStringLiteral("Álbum <2025> & \"más\"");
    h.version = "5.0";
    h.customstr = "a;b";
    h.fromautomatic = true;
    h.date = EncodeDate(2025, 12, 20) + EncodeTime(12, 1, 30, 0);
    h.cal.currentmycalid = "M";
    h.cal.currentcalid = "C";
    h.cal.currentcalsantid = "S";
    h.cal.currentlang = "CA";
    h.cal.showmoon = true;
    h.cal.anglosax = true;
    h.cal.notesmode = true;
    h.cal.mes = 11;
    h.cal.any = 2027;
    h.font.fontname = "Lato";
    h.font.fontsize = 12.5f;
    h.font.bold = h.font.italic = h.font.underline = h.font.autosize = h.font.setted = true;
    // All four colours are opaque on purpose. The colour number is written without its alpha byte
    // and the reader puts FF back, so 0xFF336699 survives while a translucent colour would not
    // come back equal.
    h.c1 = 0xFFFFFFFFu;
    h.c2 = 0xFF000000u;
    h.c3 = 0xFF336699u;
    h.c4 = 0xFFFF0000u;
    auto *whole = new TFileColec;
    whole->dir = "/fotos/";
    whole->name = "Todas";
    auto *sel = new TFileColec;
    sel->dir = "/sel/";
    // An empty name has to come back empty, which is not the same as a missing one: a Dir without
    // the attribute reads as "?".
    sel->name = "";
    sel->tipus = fct_selec;
    sel->lfiles = {std::make_shared<TFileInfo>("a.jpg"), std::make_shared<TFileInfo>("b.jpg")};
    auto *emptySel = new TFileColec;
    emptySel->tipus = fct_selec;
    h.dirs = {whole, sel, emptySel};
    // The first photo has angle 0 and its third argument, destaca, set to true. It is still
    // expected to be gone after loading, so destaca alone does not keep a photo in the project; a
    // rotation does.
    h.used = {new TDocImageInfo("a.jpg", 0, true, 10, 10, 1), new TDocImageInfo("b.jpg", 90, false, 10, 10, 1)};
    h.acabados = {"A1", "A2"};
    auto *album = new TFBAlbum;
    album->id = "FB1";
    album->user = "FU";
    album->name = "Playa";
    h.albums = {album};

    const QByteArray bytes = save(doc, h);
    TBasedocument back;
    Header r;
    // Stale values show that a Session in the file overwrites the user and the product. Without a
    // Session they would stay, as MissingPartsTakeTheirDefaults checks.
    r.userid = r.prodid = "stale";
    load(back, bytes, r);

    EXPECT_EQ(r.userid, "U9");
    EXPECT_EQ(r.prodid, "P1");
    EXPECT_EQ(r.themeid, "T1");
    EXPECT_EQ(r.entornoid, "E1");
    EXPECT_EQ(r.origprojid, "O1");
    EXPECT_EQ(r.projectname, h.projectname);
    EXPECT_EQ(r.version, "5.0");
    EXPECT_EQ(r.customstr, "a;b");
    EXPECT_TRUE(r.fromautomatic);
    EXPECT_NEAR(r.date, h.date, 1e-9); // seconds survive
    // The test never sets a page count in h; the 2 comes from the document's own pages at the time
    // of saving.
    EXPECT_EQ(r.fisicalpages, 2);
    EXPECT_EQ(r.cal.currentmycalid, "M");
    EXPECT_EQ(r.cal.currentcalid, "C");
    EXPECT_EQ(r.cal.currentcalsantid, "S");
    EXPECT_EQ(r.cal.currentlang, "CA");
    EXPECT_TRUE(r.cal.showmoon && r.cal.anglosax && r.cal.notesmode);
    EXPECT_EQ(r.cal.mes, 11);
    EXPECT_EQ(r.cal.any, 2027);
    EXPECT_EQ(r.font.fontname, "Lato");
    EXPECT_EQ(r.font.fontsize, 12.5f);
    EXPECT_TRUE(r.font.bold && r.font.italic && r.font.underline && r.font.autosize && r.font.setted);
    EXPECT_EQ(r.c1, 0xFFFFFFFFu);
    EXPECT_EQ(r.c2, 0xFF000000u);
    EXPECT_EQ(r.c3, 0xFF336699u);
    EXPECT_EQ(r.c4, 0xFFFF0000u);

    ASSERT_EQ(r.dirs.size(), 3);
    EXPECT_EQ(r.dirs[0]->dir, "/fotos/");
    EXPECT_EQ(r.dirs[0]->name, "Todas");
    EXPECT_EQ(r.dirs[0]->tipus, fct_all);
    EXPECT_EQ(r.dirs[1]->name, "");
    EXPECT_EQ(r.dirs[1]->tipus, fct_selec);
    ASSERT_EQ(r.dirs[1]->lfiles.size(), 2);
    EXPECT_EQ(r.dirs[1]->lfiles[1]->filename, "b.jpg");
    // Belonging to a selection is expressed by being in lfiles. The selected flag of a file is not
    // switched on by reading.
    EXPECT_FALSE(r.dirs[1]->lfiles[1]->selected);
    EXPECT_EQ(r.dirs[2]->tipus, fct_selec); // an empty selection stays one
    EXPECT_TRUE(r.dirs[2]->lfiles.isEmpty());
    ASSERT_EQ(r.used.size(), 1); // only the rotated photo is kept
    EXPECT_EQ(r.used[0]->filename, "b.jpg");
    EXPECT_EQ(r.used[0]->angle, 90);
    EXPECT_EQ(r.acabados, QStringList({"A1", "A2"}));
    ASSERT_EQ(r.albums.size(), 1);
    EXPECT_EQ(r.albums[0]->id, "FB1");
    EXPECT_EQ(r.albums[0]->user, "FU");
    EXPECT_EQ(r.albums[0]->name, "Playa");

    ASSERT_EQ(back.NumFonts(), 2);
    QString fn;
    float hc = 0;
    EXPECT_TRUE(back.FindFont("Lato", true, false, fn, hc));
    EXPECT_EQ(fn, "Lato-Bold.ttf");
    EXPECT_TRUE(back.FindFont("Lato", false, false, fn, hc));
    // 0.95 has no exact binary form, so equality here also requires that enough digits are written
    // to get the same float back.
    EXPECT_EQ(hc, 0.95f);
    EXPECT_EQ(back.pagenumeracio, pn_inflat);
    EXPECT_TRUE(back.stretchhistogram);
    EXPECT_EQ(back.db_filename, "datos.csv");
    EXPECT_EQ(back.db_zipfilename, "datos.zip");
    EXPECT_TRUE(back.db_fromuser);
    EXPECT_TRUE(back.db_horz_reg);
    EXPECT_EQ(back.db_pos, 4);
    // The shadow is read back.
    EXPECT_EQ(back.shadow->color, 0xFF102030u);
    EXPECT_EQ(back.shadow->ofx, 0.25f);
    EXPECT_EQ(back.shadow->ofy, 0.5f);
    EXPECT_EQ(back.shadow->dif, 0.75f);
    EXPECT_EQ(back.shadow->transp, 0.125f);

    ASSERT_EQ(back.LPagesInfo.size(), 2);
    EXPECT_TRUE(back.LPagesInfo[0]->Fistapa);
    EXPECT_EQ(back.LPagesInfo[0]->FLlomXmlData->ftext, "Lomo");
    // value(0) gives a null pointer for an empty list, so a page that lost its shape fails at the
    // ASSERT below and does not crash on an index.
    const auto *m = dynamic_cast<TbaseMemo *>(back.LPagesInfo[0]->LShapes.value(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ftext, "Hola");
    const auto *c = dynamic_cast<TbaseCalendar *>(back.LPagesInfo[1]->LShapes.value(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->findevent(6)->festivo, "Reyes");
    EXPECT_EQ(c->getvar(2), "x");
}

// Pins the exact text of a saved project: byte order mark, element order, number format and the
// empty presets. Other readers of the format depend on these bytes, so a round trip alone would
// not notice a change made to writer and reader together.
TEST(Document, WrittenForm)
{
    DecimalMarkGuard mark(QLatin1Char('.'));
    TBasedocument doc;
    Header h;
    h.c1 = 0xFFFFFFFFu;
    h.date = 45000.5;
    const QByteArray bytes = save(doc, h);
    // The UTF-8 byte order mark is followed directly by the root element, with no XML declaration
    // between them.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<doc><CUSTOMSTR"));
    EXPECT_FALSE(bytes.contains('\n'));
    // 0xFFFFFFFF loses its alpha byte and leaves 0xFFFFFF, which is 16777215 in decimal.
    EXPECT_TRUE(bytes.contains(R"(COLOR1="16777215")"));
    // The long fractions are floats widened to double and printed with 15 significant digits:
    // 0.05f becomes 0.0500000007450581. Rounding them to the short form would change the saved
    // bytes.
    EXPECT_TRUE(bytes.contains(R"(<Shadow transparency="0.0500000007450581" dif="0.400000005960464" color="0" )"
                               R"(ofx="0.100000001490116" ofy="0.100000001490116"/>)"));
    EXPECT_TRUE(bytes.contains(R"(<Date value="45000.5"/>)"));
    const QStringList order = {"<CUSTOMSTR",  "<FONTS", "<PAGEOPTIONS", "<COLOR_PREDEFS", "<CALENDAR",
                               "<FONTPREDEF", "<DB",    "<Shadow",      "<Session",       "<pages"};
    // Each search starts at the previous hit and must land beyond it, so an element in the wrong
    // place is not found. indexOf then returns -1, which fails the comparison just as a missing
    // element does.
    qsizetype at = 0;
    for (const QString &e : order) {
        const qsizetype next = bytes.indexOf(e.toUtf8(), at);
        EXPECT_GT(next, at) << e.toStdString();
        at = next;
    }

    // Without calendar and font records, fixed empty presets.
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    doc.savetostream(b, TProjectSessionData(), "", 0);
    EXPECT_TRUE(
        b.data().contains(R"(<CALENDAR MYCALID="" CALID="" CALSANTID="" LANG="" MOON="0" ANGLOSAX="0" NOTES="0"/>)"));
    EXPECT_TRUE(b.data().contains(
        R"(<FONTPREDEF NAME="" SIZE="0" BOLD="0" ITALIC="0" UNDERLINE="0" AUTOSIZE="0" SETTED="0"/>)"));
    // The lists are written as empty elements and not left out. ImageDirs in particular has to
    // exist, because a reader that asks for the folders fails with "n=nil" without it.
    EXPECT_TRUE(b.data().contains("<Imageinfo/><ImageDirs/><Acabados/><ImageFBAlbums/>"));
}

// Five pages, among them a cover and a half page, are counted for several application types. The 7
// fits two sides for each of the three full inner pages and one for the half page, with the cover
// adding none; the 5 is simply one per page.
TEST(Document, PhysicalPageCount)
{
    TBasedocument doc;
    addPage(doc, pe_all, true);
    addPage(doc);
    addPage(doc);
    addPage(doc);
    addPage(doc, pe_left);
    const struct
    {
        int apptype, expected;
    } cases[] = {{0, 7}, {6, 7}, {8, 7}, {3, 5}, {1, 5}, {7, 5}};
    Header h;
    for (const auto &c : cases) {
        EXPECT_EQ(doc.FisicalPages(c.apptype), c.expected) << c.apptype;
        TBasedocument back;
        Header r;
        // The count is checked a second time through the file: save gets the application type and
        // writes the number, and load must hand back what FisicalPages gave.
        load(back, save(doc, h, c.apptype), r);
        EXPECT_EQ(r.fisicalpages, c.expected) << c.apptype;
    }
    TBasedocument single;
    addPage(single, pe_right);
    // A lone half page counts as one side, and a document with no pages gives 0.
    EXPECT_EQ(single.FisicalPages(0), 1);
    EXPECT_EQ(TBasedocument().FisicalPages(0), 0);
}

// With the rule set to 1 or 3 the second page becomes pe_right and the last pe_left, while 0 and 2
// leave the pages alone. Short projects are the edge cases: with two pages the second is also the
// last and stays pe_right, and a single page becomes pe_left.
TEST(Document, FirstLastRule)
{
    const struct
    {
        int firstlastsimple, n;
        QList<TPageEditable> expected;
    } cases[] = {
        {1, 4, {pe_all, pe_right, pe_all, pe_left}}, {1, 2, {pe_all, pe_right}},       {1, 1, {pe_left}},
        {3, 3, {pe_all, pe_right, pe_left}},         {0, 3, {pe_all, pe_all, pe_all}}, {2, 2, {pe_all, pe_all}},
    };
    for (const auto &c : cases) {
        QString pages = "<pages>";
        // An empty size and an empty formes are enough for a page to load, so Feditable is decided
        // by the rule and not by the page's own data.
        for (int i = 0; i < c.n; ++i)
            pages += "<pag><size/><formes/></pag>";
        pages += "</pages>";
        TBasedocument doc;
        Header h;
        load(doc, minimalProject(QString(), pages), h, c.firstlastsimple);
        QList<TPageEditable> got;
        for (const TBasePage *p : doc.LPagesInfo)
            got.append(p->Feditable);
        EXPECT_EQ(got, c.expected) << c.firstlastsimple << " " << c.n;
    }
}

// A page that fails to read stays in the document with its place, the
// same with or without a hook on objects read (which takes the pages'
// list before the first is read).
TEST(Document, PageThatFailsKeepsItsPlace)
{
    // Reading stops at the failing page, which stays as the last entry of the list. When the last
    // of three fails it still gets pe_left, for its place in the file is known. When the middle
    // one fails the third is never added, and the failed page keeps pe_right and not pe_left,
    // because it is not the file's last page.
    const struct
    {
        const char *what;
        int failing, n;
        QList<TPageEditable> expected;
    } cases[] = {
        {"last", 2, 3, {pe_all, pe_right, pe_left}},
        {"middle", 1, 3, {pe_all, pe_right}},
        {"only", 0, 1, {pe_left}},
    };
    for (const bool hooked : {false, true}) {
        for (const auto &c : cases) {
            QString pages = "<pages>";
            // Leaving out size is what makes the chosen page fail; the other pages are complete.
            for (int i = 0; i < c.n; ++i)
                pages += i == c.failing ? "<pag><formes/></pag>" : "<pag><size/><formes/></pag>";
            pages += "</pages>";
            TBasedocument doc;
            // The hook does nothing. Its mere presence changes when the pages' list is taken, and
            // the result must not depend on that.
            if (hooked)
                doc.setOnExternalLoad([](XmlNode, const QString &, const QString &) {});
            Header h;
            const QString message = errorOf([&] { load(doc, minimalProject(QString(), pages), h, 1); });
            // The number in the message is the zero-based index of the page, so the last of three
            // pages is reported as 2.
            EXPECT_TRUE(message.startsWith(QStringLiteral("page.loadfromnode:%1:").arg(c.failing)))
                << c.what << ": " << message.toStdString();
            QList<TPageEditable> got;
            for (const TBasePage *p : doc.LPagesInfo)
                got.append(p->Feditable);
            EXPECT_EQ(got, c.expected) << c.what << (hooked ? " hooked" : "");
        }
    }
}

// A font is identified by name, bold and italic together. Adding the same triple again replaces
// the file and keeps the first height correction, so 1.5 survives the later 9.0.
TEST(Document, FontsList)
{
    TBasedocument doc;
    doc.AddFont("Lato", "a.ttf", 1.5f, false, false);
    doc.AddFont("Lato", "b.ttf", 9.0f, false, false); // same triple: only the file changes
    doc.AddFont("lato", "c.ttf", 1.0f, false, false); // the name is compared exactly
    doc.AddFont("Lato", "d.ttf", 1.0f, false, true);
    ASSERT_EQ(doc.NumFonts(), 3);
    QString name, file;
    float h = 0;
    // Both flags start as true, so the false values expected below must really have been stored by
    // GetFont.
    bool bold = true, italic = true;
    doc.GetFont(0, name, file, h, bold, italic);
    EXPECT_EQ(name, "Lato");
    EXPECT_EQ(file, "b.ttf");
    EXPECT_EQ(h, 1.5f);
    EXPECT_FALSE(bold);
    EXPECT_FALSE(italic);
    // A failed search must also clear its outputs. The starting "x" and 7 would show through if
    // FindFont returned early without touching them.
    QString fn = "x";
    float hc = 7;
    EXPECT_FALSE(doc.FindFont("Lato", true, true, fn, hc));
    EXPECT_TRUE(fn.isEmpty());
    EXPECT_EQ(hc, 0.0f);
    // Deleting goes by name alone and removes the upright and the italic "Lato" together. The
    // comparison is exact, so "lato" is the one font left of three.
    doc.DelFont("Lato");
    ASSERT_EQ(doc.NumFonts(), 1);
    EXPECT_TRUE(doc.FindFont("lato", false, false, fn, hc));

    // Fonts without flags take them from the file name; a second read replaces the list.
    Header r;
    load(doc,
         minimalProject("<FONTS><FONT NAME='A' FILENAME='ArialBoldItalic.ttf'/>"
                        "<FONT NAME='A' FILENAME='Arial-BOLD.ttf' BOLD='0' HCORRECTION='x'/></FONTS>"),
         r);
    ASSERT_EQ(doc.NumFonts(), 2);
    doc.GetFont(0, name, file, h, bold, italic);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    doc.GetFont(1, name, file, h, bold, italic);
    // BOLD='0' wins over the BOLD in the file name, and the unreadable HCORRECTION gives 0 without
    // an error.
    EXPECT_FALSE(bold);
    EXPECT_FALSE(italic);
    EXPECT_EQ(h, 0.0f);
}

// A flag with a value is read from it (an unreadable value gives false); a
// flag without one, missing or empty, comes from the font's file name.
TEST(Document, FontFlagsFromTheirValueOrTheFileName)
{
    // In the values, any of 'true', '-1' and '2' counts as true, while 'yes' is unreadable and
    // gives false even though the file is called ArialBold. The file name is consulted separately
    // for each flag: in the fourth case bold comes from its '0' and italic from the name.
    const struct
    {
        const char *attributes;
        const char *file;
        bool bold, italic;
    } cases[] = {
        {"", "ArialBoldItalic.ttf", true, true},
        {"BOLD='' ITALIC=''", "ArialBoldItalic.ttf", true, true},
        {"BOLD='' ITALIC=''", "arial.ttf", false, false},
        {"BOLD='0' ITALIC=''", "Arial-BOLD-Italic.ttf", false, true},
        {"BOLD='-1' ITALIC='true'", "arial.ttf", true, true},
        {"BOLD='yes' ITALIC='2'", "ArialBold.ttf", false, true},
    };
    for (const auto &c : cases) {
        TBasedocument doc;
        Header r;
        load(doc,
             minimalProject(QStringLiteral("<FONTS><FONT NAME='A' FILENAME='%1' %2/></FONTS>")
                                .arg(QLatin1String(c.file), QLatin1String(c.attributes))),
             r);
        ASSERT_EQ(doc.NumFonts(), 1);
        QString name, file;
        float h = 0;
        // Each output starts as the opposite of what is expected, so a flag that GetFont leaves
        // untouched fails the test.
        bool bold = !c.bold, italic = !c.italic;
        doc.GetFont(0, name, file, h, bold, italic);
        EXPECT_EQ(bold, c.bold) << c.attributes << " " << c.file;
        EXPECT_EQ(italic, c.italic) << c.attributes << " " << c.file;
    }
}

// First a project with only pages is read over stale data, then one with a sparse Session. The two
// show which fields are reset, which keep the caller's value, and how a missing value differs from
// an unreadable one.
TEST(Document, MissingPartsTakeTheirDefaults)
{
    // A missing date takes the current time, so the clock is held still to make the expected value
    // exact.
    NowHookGuard clock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4)); });
    const TDateTime now = EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 0, 0);
    TBasedocument doc;
    doc.shadow->dif = 0.9f;
    Header r;
    r.userid = "keep";
    r.prodid = "keep";
    r.themeid = r.entornoid = r.origprojid = r.projectname = r.version = r.customstr = "stale";
    r.fromautomatic = true;
    r.cal.currentcalid = "stale";
    r.font.fontname = "stale";
    load(doc, minimalProject(), r, 0, "IN");
    EXPECT_EQ(r.userid, "keep"); // no Session: user and product stay
    EXPECT_EQ(r.prodid, "keep");
    EXPECT_TRUE(r.themeid.isEmpty());
    EXPECT_TRUE(r.entornoid.isEmpty());
    // The "IN" passed to load is not used here: it is applied only when there is a Session to
    // belong to.
    EXPECT_TRUE(r.origprojid.isEmpty());
    EXPECT_TRUE(r.projectname.isEmpty());
    EXPECT_TRUE(r.version.isEmpty());
    EXPECT_TRUE(r.customstr.isEmpty());
    EXPECT_FALSE(r.fromautomatic);
    EXPECT_DOUBLE_EQ(r.date, now);
    EXPECT_EQ(r.c1, 0x11111111u); // no COLOR_PREDEFS: the caller's stay
    EXPECT_TRUE(r.cal.currentcalid.isEmpty());
    // Month and year fall back to 1 and not to 0.
    EXPECT_EQ(r.cal.mes, 1);
    EXPECT_EQ(r.cal.any, 1);
    EXPECT_TRUE(r.font.fontname.isEmpty());
    EXPECT_EQ(doc.db_pos, 1);
    EXPECT_EQ(doc.pagenumeracio, pn_none);
    EXPECT_EQ(doc.shadow->dif, 0.9f); // no Shadow element: kept

    // A Session without OrigData takes origprojidin, also as the pages' base template.
    Header s;
    load(doc,
         minimalProject("<COLOR_PREDEFS COLOR1='255' COLOR2='x' COLOR4='4294967295'/>"
                        "<Session><Product code='P' entorno='E'/><Date value='x'/><ImageDirs>"
                        "<Dir value='/a/'/><Dir value='/b/' name='' type='z'/></ImageDirs></Session>",
                        "<pages fisicalpages='n'><pag><size/><formes/></pag></pages>"),
         s, 0, "IN");
    EXPECT_EQ(s.origprojid, "IN");
    EXPECT_EQ(doc.LPagesInfo.value(0)->basetemplateid, "IN");
    EXPECT_EQ(s.prodid, "P");
    EXPECT_TRUE(s.entornoid.isEmpty()); // no Theme empties the environment too
    // An unreadable date gives 0, whereas a missing one gives the current time, as the first half
    // of the test shows.
    EXPECT_EQ(s.date, 0.0);
    // The attribute 'n' is no number and reads as 0. The reader does not count the pages to
    // replace it, although there is one.
    EXPECT_EQ(s.fisicalpages, 0);
    // 255 is 0x0000FF, and the reader adds the opaque alpha byte to make 0xFF0000FF. An unreadable
    // colour becomes opaque white, the same as a missing one.
    EXPECT_EQ(s.c1, 0xFF0000FFu);
    EXPECT_EQ(s.c2, 0xFFFFFFFFu);
    EXPECT_EQ(s.c3, 0xFFFFFFFFu); // missing: opaque white
    EXPECT_EQ(s.c4, 0xFFFFFFFFu);
    ASSERT_EQ(s.dirs.size(), 2);
    // A Dir without a name attribute reads as "?", while an empty attribute stays empty. The
    // unknown type 'z' falls back to fct_all.
    EXPECT_EQ(s.dirs[0]->name, "?");
    EXPECT_EQ(s.dirs[1]->name, "");
    EXPECT_EQ(s.dirs[1]->tipus, fct_all);
}

// The fuzzers' project whose shadow colour negates the smallest 64-bit
// integer: it reads as the run-time conversion gives it, whose low 32 bits
// are 0.
TEST(Document, ShadowColourAtTheSmallestIntegerFromASavedInput)
{
    TBasedocument doc;
    // A project without a Shadow element would leave this colour in place, so the 0 expected below
    // can only come from reading the file.
    doc.shadow->color = 0x12345678u;
    Header h;
    load(doc, testsupport::readFile(testsupport::dataPath("fuzz/project-shadow-min-int64.xml")), h);
    EXPECT_EQ(doc.shadow->color, 0u);
}

// One minute is 1/1440 of a day, about 0.00069, and is lost if the date is written with too few
// digits. Noon is the easy case, with a fraction of exactly one half.
TEST(Document, DateKeepsItsMinutes)
{
    const TDateTime noon = EncodeDate(2031, 6, 15) + EncodeTime(12, 0, 0, 0);
    const TDateTime oneMinuteLater = EncodeDate(2031, 6, 15) + EncodeTime(12, 1, 0, 0);
    for (const TDateTime d : {noon, oneMinuteLater}) {
        TBasedocument doc;
        Header h;
        h.date = d;
        Header r;
        load(doc, save(doc, h), r);
        // Both values are compared as date and time, because the last bits of the double may
        // differ after the trip through text.
        EXPECT_EQ(daysToDateTime(r.date), daysToDateTime(d));
    }
}

TEST(Document, DecimalMarkOfTheWriterDoesNotMatter)
{
    TBasedocument doc;
    doc.AddFont("A", "a.ttf", 1.25f, false, false);
    doc.shadow->ofx = 0.375f;
    Header h;
    h.date = 45000.75;
    QByteArray bytes;
    {
        // The comma applies only to the saving. Its block ends before the point is set, so the
        // file is read under another mark than the one it was written with.
        DecimalMarkGuard comma(QLatin1Char(','));
        bytes = save(doc, h);
    }
    // Makes sure the file really holds a comma; otherwise the rest of the test would prove nothing
    // about foreign marks.
    ASSERT_TRUE(bytes.contains("45000,75"));
    DecimalMarkGuard dot(QLatin1Char('.'));
    TBasedocument back;
    Header r;
    load(back, bytes, r);
    EXPECT_EQ(r.date, 45000.75);
    EXPECT_EQ(back.shadow->ofx, 0.375f);
    QString fn;
    float hc = 0;
    EXPECT_TRUE(back.FindFont("A", false, false, fn, hc));
    EXPECT_EQ(hc, 1.25f);
}

TEST(Document, ReadingTwiceGivesOneDocumentAndConstantsAreCopied)
{
    TWebConstant name("#N#", "Ana", "Nombre", 20, wc_text);
    // The list holds a plain pointer to an object on the stack, so a document that kept the
    // pointer and not a copy would be left with a dangling one.
    const WebConstantList constants{&name};
    const QByteArray bytes =
        minimalProject("<FONTS><FONT NAME='A' FILENAME='a.ttf'/></FONTS>",
                       "<pages><pag><size/><formes><elem clase='TbaseMemo'><TbaseMemo><![CDATA[x]]>"
                       "<var><![CDATA[Hola%20%23N%23]]></var></TbaseMemo></elem></formes></pag></pages>");
    // The memo's text comes from its var element and not from the "x" before it. "Hola%20%23N%23"
    // is decoded to "Hola #N#", and then the constant's key is replaced by its value, giving "Hola
    // Ana".
    TBasedocument doc;
    Header r;
    load(doc, bytes, r, 0, QString(), &constants);
    load(doc, bytes, r, 0, QString(), &doc.LConstants); // the document's own copy may be passed in
    EXPECT_EQ(doc.LPagesInfo.size(), 1);
    EXPECT_EQ(doc.NumFonts(), 1);
    ASSERT_EQ(doc.LConstants.size(), 1);
    EXPECT_NE(doc.LConstants[0], &name);
    EXPECT_EQ(doc.LConstants[0]->key, "#N#");
    EXPECT_EQ(doc.LConstants[0]->desc, "Nombre");
    EXPECT_EQ(doc.LConstants[0]->maxchars, 20);
    EXPECT_EQ(doc.LConstants[0]->tipus, wc_text);
    const auto *m = dynamic_cast<TbaseMemo *>(doc.LPagesInfo[0]->LShapes.value(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ftext, "Hola Ana");
}

// LoadfromstreamMini takes no session data, yet it has to fill the pages, the page options and the
// database position like the full reader, and leave the constants empty.
TEST(Document, HeaderReaderKeepsPagesAndOptions)
{
    const QByteArray bytes = minimalProject("<PAGEOPTIONS num_pos='1'/><DB pos='2'/><Session><ImageDirs/></Session>",
                                            "<pages><pag><size/><formes/></pag></pages>");
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    TBasedocument doc;
    doc.LoadfromstreamMini(b);
    EXPECT_EQ(doc.LPagesInfo.size(), 1);
    EXPECT_EQ(doc.pagenumeracio, pn_infcenter);
    EXPECT_EQ(doc.db_pos, 2);
    EXPECT_TRUE(doc.LConstants.isEmpty());
}

TEST(Document, PageWriteErrorNamesThePage)
{
    TBaseshape::RegisterClass<TFailingShape>();
    TBasedocument doc;
    addPage(doc);
    addPage(doc)->LShapes.append(new TFailingShape);
    Header h;
    // Each level puts its own name in front of the message as the exception passes through. The 1
    // is the zero-based page index and is followed by the shape's class name with no separator.
    EXPECT_EQ(errorOf([&] { save(doc, h); }), "page.savetonode:1TFailingShape.savetonode:disk full");
}

// A save must leave either the complete new file or the old one untouched. It is made to fail once
// in the document's writer and once in the file system, and the bytes on disk are compared with
// the first save after each.
TEST(Document, SavingNeverLosesThePreviousFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("proyecto.xml");
    TBasedocument doc;
    addPage(doc);
    Header h;
    h.projectname = "primera";
    saveFile(doc, file, h);
    const QByteArray first = testsupport::readFile(file);

    // The writer fails half-way: nothing on disk changes.
    TBaseshape::RegisterClass<TFailingShape>();
    // The first page can still be written and the second throws, so the failure comes when part of
    // the output has already been produced.
    addPage(doc)->LShapes.append(new TFailingShape);
    h.projectname = "segunda";
    EXPECT_THROW(saveFile(doc, file, h), Exception);
    EXPECT_EQ(testsupport::readFile(file), first);

    // The disk refuses the bytes (a file size limit): the old file survives.
    delete doc.LPagesInfo.takeLast();
    // Forty more pages make the new project far larger than the old one plus 100 bytes, so the
    // limit below is sure to be hit while writing.
    for (int i = 0; i < 40; ++i)
        addPage(doc)->LShapes.append(new TbaseMemo);
    QString failure;
    {
        // The limit lives only in this block. It has to be gone before the final save, which
        // writes the same large document and must succeed.
        FileSizeLimit limit(static_cast<rlim_t>(first.size() + 100));
        failure = errorOf([&] { saveFile(doc, file, h); });
    }
    EXPECT_TRUE(failure.startsWith("Cannot write file")) << failure.toStdString();
    EXPECT_EQ(testsupport::readFile(file), first);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"proyecto.xml"})); // no leftovers

    // A good save replaces it.
    saveFile(doc, file, h);
    TBasedocument back;
    Header r;
    loadFile(back, file, r);
    EXPECT_EQ(r.projectname, "segunda");
    // One page from the start and the forty added later; the failing page was taken out before
    // them.
    EXPECT_EQ(back.LPagesInfo.size(), 41);
}

// Each case writes a damaged project, expects a message that names the part at fault, and then
// checks that reading changed neither the bytes nor the modification time of the file.
TEST(Document, DamagedFilesGiveClearErrorsAndStayUntouched)
{
    const QByteArray good = minimalProject(
        "<Session><FromAutomatic value='0'/><ImageDirs/></Session>",
        "<pages><pag><size/><formes><elem clase='TbaseMemo' id='M'><TbaseMemo/></elem></formes></pag></pages>");
    // The messages are matched by their beginning only, since a parse error goes on with details
    // after the fixed text. Page numbers in them count from 0: the page without size is the second
    // one and is reported as 1.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"empty", QByteArray(), "The project file is empty"},
        {"truncated", good.left(good.size() / 2), "The project file is damaged: XML parse error:"},
        {"no root", "<!-- nothing -->", "The project file has no root element"},
        {"no pages", minimalProject(QString(), QString()), "The project file has no pages"},
        {"bad page option", minimalProject("<PAGEOPTIONS num_pos='x'/>"),
         "PAGEOPTIONS.num_pos:'x' is not a valid integer value"},
        {"bad flag", minimalProject("<Session><FromAutomatic value='si'/><ImageDirs/></Session>"),
         "Session.FromAutomatic:'si' is not a valid boolean value"},
        {"bad angle",
         minimalProject("<Session><Imageinfo><imageinfo_item filename='a' angle='9.5'/></Imageinfo>"
                        "<ImageDirs/></Session>"),
         "Imageinfo.imageinfo_item.angle:'9.5' is not a valid integer value"},
        {"no photo folders", minimalProject("<Session/>"), "n=nil"},
        {"page without size", minimalProject(QString(), "<pages><pag><size/><formes/></pag><pag/></pages>"),
         "page.loadfromnode:1:basepage.load()>size not found"},
        {"unknown object",
         minimalProject(QString(), "<pages><pag><size/><formes><elem clase='TNada'/></formes></pag></pages>"),
         "page.loadfromnode:0:class not found:TNADA"},
        {"bad text",
         minimalProject(QString(), "<pages><pag><size/><formes><elem clase='TbaseMemo'><TbaseMemo>"
                                   "<![CDATA[%G1]]></TbaseMemo></elem></formes></pag></pages>"),
         "page.loadfromnode:0:TbaseMemo:String to be decoded contains invalid % escape sequence"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString file = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
        testsupport::writeFile(file, c.bytes);
        // Taken after the file is written and before it is read, so that a reader which rewrites
        // or repairs the file is caught even when the bytes end up the same.
        const QDateTime modified = QFileInfo(file).lastModified();
        TBasedocument doc;
        Header r;
        const QString message = errorOf([&] { loadFile(doc, file, r); });
        EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(testsupport::readFile(file), c.bytes) << c.what;
        EXPECT_EQ(QFileInfo(file).lastModified(), modified) << c.what;
    }

    // A missing file names itself; reading a good file works.
    TBasedocument doc;
    Header r;
    const QString missing = dir.filePath("none.xml");
    EXPECT_TRUE(errorOf([&] { loadFile(doc, missing, r); }).contains(missing));
    const QString file = dir.filePath("good.xml");
    testsupport::writeFile(file, good);
    loadFile(doc, file, r);
    EXPECT_EQ(doc.LPagesInfo.size(), 1);
}

// assign copies the list of shared pointers and not the files behind them. A change to a file made
// through one collection is therefore seen in the other.
TEST(Document, PhotoCollectionsShareTheirFiles)
{
    TFileColec a;
    a.dir = "/a/";
    a.humandir = "Fotos";
    a.tipus = fct_selec;
    a.name = "sel";
    TObject item;
    // Only the pointer is copied to b, so item has to outlive both collections.
    a.tn = &item;
    a.lfiles = {std::make_shared<TFileInfo>("x.jpg")};
    TFileColec b;
    b.assign(a);
    EXPECT_EQ(b.dir, "/a/");
    EXPECT_EQ(b.humandir, "Fotos");
    EXPECT_EQ(b.tipus, fct_selec);
    EXPECT_EQ(b.name, "sel");
    EXPECT_EQ(b.tn, &item);
    a.lfiles[0]->selected = true;
    EXPECT_TRUE(b.lfiles[0]->selected);
    EXPECT_FALSE(b.lfiles[0]->error);

    const TDocImageInfo info("p.jpg", 180, true, 640, 480, 45000.5);
    // The offset is not a constructor argument and starts at 0. The last three arguments are
    // width, height and data, in that order.
    EXPECT_EQ(info.off, 0);
    EXPECT_EQ(info.angle, 180);
    EXPECT_TRUE(info.destaca);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.data, 45000.5);
}

// --- the caller's data as one struct --------------------------------------

namespace {

// The bytes are set before opening because QBuffer ignores setData while it is open. The returned
// pointer is the caller's own buffer, so the call can stand inside the load expression as long as
// the buffer outlives it.
QBuffer *readable(QBuffer &b, const QByteArray &bytes)
{
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return &b;
}

// Pages missing a fixed object make one with a new identifier; the two reads
// below must make the same.
class FixedGuids
{
public:
    FixedGuids()
    {
        setNewGuidHook([] { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); });
    }
    // Removes the hook and does not bring back an earlier one, so two of these objects must not be
    // nested.
    ~FixedGuids() { setNewGuidHook(nullptr); }
};

} // namespace

// Loads one project through the separate arguments and through the struct, with the same rule and
// base id, then saves both. Equal bytes show that neither form loses or reorders anything the
// other keeps.
TEST(ProjectSessionData, GoldenProjectReadsAndWritesAsWithTheArguments)
{
    DecimalMarkGuard mark(QLatin1Char('.'));
    FixedGuids guids;
    const QByteArray golden = goldenProject();
    TBasedocument byArguments;
    Header h;
    load(byArguments, golden, h, 1, "IN");

    TBasedocument byStruct;
    // The optional parts must be present in the struct before loading, because a part that is
    // absent is skipped by the reader and could not be dereferenced below.
    TProjectSessionData d = testsupport::wholeSessionData();
    QBuffer in;
    byStruct.Loadfromstream(*readable(in, golden), d, {"IN", 1, nullptr});
    ASSERT_EQ(d.DefImaDirs->size(), 2u);
    EXPECT_EQ((*d.DefImaDirs)[1]->lfiles.size(), 2);
    ASSERT_EQ(d.LUsedInfo->size(), 2u);
    EXPECT_EQ((*d.LUsedInfo)[1]->angle, 270);
    EXPECT_EQ(*d.LAcabados, h.acabados);
    ASSERT_EQ(d.LFBAlbums->size(), 1u);
    EXPECT_EQ((*d.LFBAlbums)[0]->user, "FBU9");
    EXPECT_EQ(d.currentcal->any, 2026);
    EXPECT_EQ(d.currentfont->fontsize, 14.5f);
    EXPECT_EQ(d.predefcolor3, 0xFF336699u);
    // The id stored in the project wins over the "IN" that was passed; that one serves only when
    // the file has none.
    EXPECT_EQ(d.origprojid, "ORIG55");
    EXPECT_EQ(d.fisicalpages, 4);
    // Shows that the first/last rule given in the struct form reached the pages: with rule 1 the
    // second page becomes pe_right.
    EXPECT_EQ(byStruct.LPagesInfo.value(1)->Feditable, pe_right);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    byStruct.savetostream(out, d, "U1", 0);
    EXPECT_EQ(out.data(), save(byArguments, h));
}

TEST(ProjectSessionData, AbsentPartsAreNeitherReadNorRequired)
{
    // No ImageDirs, and a photo angle that is not an integer: only a caller
    // that asks for those lists meets the errors.
    const QByteArray bytes =
        minimalProject("<CALENDAR CALID='C' MONTH='5'/><FONTPREDEF NAME='F'/>"
                       "<Session><User id='U'/><Acabados><Acabado id='A'/></Acabados>"
                       "<Imageinfo><imageinfo_item filename='a' angle='9.5'/></Imageinfo></Session>");
    TBasedocument doc;
    {
        // Nothing optional is set here, so the reader passes over the bad angle and the missing
        // ImageDirs without an error, and must not create the parts on its own.
        TProjectSessionData d;
        QBuffer b;
        doc.Loadfromstream(*readable(b, bytes), d);
        EXPECT_EQ(d.userid, "U");
        EXPECT_FALSE(d.LAcabados || d.LUsedInfo || d.DefImaDirs || d.LFBAlbums);
        EXPECT_FALSE(d.currentcal);
        EXPECT_FALSE(d.currentfont);
    }
    {
        TProjectSessionData d;
        // emplace makes an empty part, and its presence is how the caller asks for it to be read.
        d.LAcabados.emplace();
        d.LFBAlbums.emplace();
        d.currentcal.emplace();
        QBuffer b;
        doc.Loadfromstream(*readable(b, bytes), d);
        EXPECT_EQ(*d.LAcabados, QStringList{"A"});
        // Albums that are asked for but missing from the file give an empty list. Missing photo
        // folders, in contrast, are an error.
        EXPECT_TRUE(d.LFBAlbums->empty());
        EXPECT_EQ(d.currentcal->currentcalid, "C");
        EXPECT_EQ(d.currentcal->mes, 5);
        EXPECT_FALSE(d.currentfont);
    }
    const struct
    {
        const char *what;
        // The lambdas capture nothing, so they convert to plain function pointers and each case
        // can switch on exactly one part.
        void (*ask)(TProjectSessionData &);
        const char *message;
    } cases[] = {
        {"photo list", [](TProjectSessionData &d) { d.LUsedInfo.emplace(); },
         "Imageinfo.imageinfo_item.angle:'9.5' is not a valid integer value"},
        {"photo folders", [](TProjectSessionData &d) { d.DefImaDirs.emplace(); }, "n=nil"},
    };
    for (const auto &c : cases) {
        TProjectSessionData d;
        c.ask(d);
        QBuffer b;
        EXPECT_TRUE(errorOf([&] { doc.Loadfromstream(*readable(b, bytes), d); }).startsWith(c.message)) << c.what;
        // The user is stored before the lists are read, so it is there even though the load
        // failed.
        EXPECT_EQ(d.userid, "U") << c.what;
    }
}

// What was read before an exception must still reach the caller's own variables, so the argument
// form has to hand over its results on failure as well as on success.
TEST(ProjectSessionData, ArgumentFormKeepsWhatWasReadBeforeAFailure)
{
    // The second photo's angle stops the reading after the first photo.
    const QByteArray bytes =
        minimalProject("<CUSTOMSTR>c</CUSTOMSTR><COLOR_PREDEFS COLOR1='255'/>"
                       "<Session><User id='U'/><Acabados><Acabado id='A'/></Acabados><Imageinfo>"
                       "<imageinfo_item filename='a' angle='90'/><imageinfo_item filename='b' angle='x'/>"
                       "</Imageinfo><ImageDirs/></Session>");
    TBasedocument doc;
    Header r;
    // The list starts with an entry of the caller's, which must stay in front: the finishes read
    // are appended and the list is not cleared.
    r.acabados = QStringList{"mine"};
    EXPECT_FALSE(errorOf([&] { load(doc, bytes, r); }).isEmpty());
    EXPECT_EQ(r.customstr, "c");
    EXPECT_EQ(r.c1, 0xFF0000FFu);
    EXPECT_EQ(r.userid, "U");
    EXPECT_EQ(r.acabados, QStringList({"mine", "A"}));
    ASSERT_EQ(r.used.size(), 1);
    EXPECT_EQ(r.used[0]->filename, "a");
    // The folders come after the photo list in the reading, so the bad angle of photo "b" stops it
    // before they are reached.
    EXPECT_TRUE(r.dirs.isEmpty());
}
