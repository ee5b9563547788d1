// The text box and spine text models: their element, the layout they record
// and the theme constants they apply.
#include "modeltest.h"
#include "ubasememo.h"

#include <QStringList>

namespace {

// A column that counts its own destruction.
class CountedColumn : public TColumn
{
public:
    // The counter is held by reference, so the variable it names has to outlive the column. In the
    // layout test it is a local declared before the memo and the callback.
    explicit CountedColumn(int &freed) : freed(freed) {}
    // Deleting through a TColumn pointer still lands here, so the count also rises when the code
    // that frees the column knows nothing of this class.
    ~CountedColumn() override { ++freed; }
    int &freed;
};

// Builds a column on the heap from rows that are themselves made with new. Nothing is freed here:
// the pointers go straight into the Lineas list of a memo.
TColumn *column(float cheight, const QList<TRow *> &rows)
{
    auto *c = new TColumn;
    c->cheight = cheight;
    c->L = rows;
    return c;
}

// Gives the memo values that differ from the defaults checked further down, such as 2 columns
// instead of 1 and an autosize of 80 instead of 100. A value lost on the way to the file or back
// then shows up as its default.
void fill(TbaseMemo &m)
{
    m.id = "M1";
    m.zeromargin = true;
    m.realfontsize = 11.5f;
    m.realmarginx = 1.25f;
    m.realmarginy = 2.5f;
    m.ffontminsize = 6;
    m.ffontslimited = true;
    m.fnocolormodif = true;
    m.origin = ro_colec;
    m.DDBdata->fieldname = "nombre";
    m.DDBdata->projorigin = "P7";
    m.fhtmltext = "<b>Hola</b> 100%";
    m.fvartext = "Hola #NAME#\r\nsegunda";
    // The third name repeats the first in another case, so three names go in and two are expected
    // back.
    m.FFontList = {"Lato", "Open Sans", "lato"};
    // The first row carries a path with its sizes and the second has neither, so both forms of a
    // row pass through the same column. The second column has its own height and dpi, which would
    // reveal columns being mixed up.
    m.Lineas = {column(0.5f, {new TRow("Hola", false, "M0 0L1 1", 96, 10, 4), new TRow("mundo", true, "", 0, 0, 0)}),
                column(0.25f, {new TRow("fin", true, "", 72, 0, 0)})};
    m.ffontautosize = true;
    m.ffontautosize_percent = 80;
    m.finterlinea = 1.5f;
    m.ftext = QStringLiteral("Hola señor\r\n<&>\"");
    m.forigtext = "Texto original";
    m.fautomargin = false;
    m.ffontsize = 24;
    m.Fprojorigin = "COL9";
    m.fcase = 2;
    m.ffontname = "Open Sans";
    // The alpha byte is 0x80 on purpose: a half transparent colour shows that writing drops the
    // alpha, which an opaque one could not.
    m.ffontcolor = 0x80123456u;
    // The alpha byte here is 0, while the transparency to be kept is the separate value 128 set
    // below.
    m.FBackgroundcolor = 0x00ABCDEFu;
    m.FBackgroundAlpha = 128;
    m.fbold = true;
    m.fitalic = true;
    m.funderline = true;
    m.fcolumns = 2;
    m.FRotation = 90;
    m.FVertTextAlign = 2;
    m.FHorzTextAlign = 3;
    m.FWordWrap = true;
    m.FOnlyModifText = true;
    m.Fremovenulllines = true;
    m.nomodifnoprint = true;
}

// Wraps the given element in an "elem" of the wanted kind and loads it. The text in own must hold
// a child named like clase, because loading fails without it. Passing nullptr for the constants
// differs from passing an empty list, as the theme constant test shows.
std::unique_ptr<TbaseMemo> readMemo(const QString &own, const WebConstantList *constants = nullptr,
                                    const QString &clase = QStringLiteral("TbaseMemo"))
{
    // Both values go into one arg call, which fills the markers in a single pass. Escapes inside
    // own, such as %23 or %0A, are therefore not taken for markers; chained arg calls would damage
    // them.
    const QString xml = QStringLiteral("<elem clase='%1' id='X' nomodifnoprint='-1'>%2</elem>").arg(clase, own);
    std::unique_ptr<TBaseshape> s = readShape(xml.toUtf8(), constants);
    return std::unique_ptr<TbaseMemo>(dynamic_cast<TbaseMemo *>(s.release()));
}

} // namespace

TEST(Memo, RoundTripKeepsEveryValue)
{
    // With a comma as the decimal mark, fractions such as 11.5 and 1.25 still have to come back
    // exactly.
    DecimalMarkGuard mark(QLatin1Char(','));
    TbaseMemo m;
    fill(m);
    const auto back = roundTrip(m);

    EXPECT_EQ(back->id, "M1");
    EXPECT_TRUE(back->zeromargin);
    EXPECT_EQ(back->realfontsize, 11.5f);
    EXPECT_EQ(back->realmarginx, 1.25f);
    EXPECT_EQ(back->realmarginy, 2.5f);
    EXPECT_EQ(back->ffontminsize, 6.0f);
    EXPECT_TRUE(back->ffontslimited);
    EXPECT_TRUE(back->fnocolormodif);
    EXPECT_EQ(back->origin, ro_colec);
    EXPECT_EQ(back->DDBdata->fieldname, "nombre");
    EXPECT_EQ(back->DDBdata->projorigin, "P7");
    EXPECT_EQ(back->fhtmltext, "<b>Hola</b> 100%");
    EXPECT_EQ(back->fvartext, "Hola #NAME#\r\nsegunda");
    EXPECT_EQ(back->FFontList, QStringList({"Lato", "Open Sans"})); // "lato" merged
    EXPECT_TRUE(back->ffontautosize);
    EXPECT_EQ(back->ffontautosize_percent, 80);
    EXPECT_EQ(back->finterlinea, 1.5f);
    // Covers a non-ASCII letter, a CR LF break and the characters XML reserves, in one text.
    EXPECT_EQ(back->ftext, QStringLiteral("Hola señor\r\n<&>\""));
    EXPECT_EQ(back->forigtext, "Texto original");
    EXPECT_FALSE(back->fautomargin);
    EXPECT_EQ(back->ffontsize, 24.0f);
    EXPECT_EQ(back->Fprojorigin, "COL9");
    EXPECT_EQ(back->fcase, 2);
    EXPECT_EQ(back->ffontname, "Open Sans");
    EXPECT_EQ(back->ffontcolor, 0xFF123456u); // alpha reads back opaque
    EXPECT_EQ(back->FBackgroundcolor, 0xFFABCDEFu);
    EXPECT_EQ(back->FBackgroundAlpha, 128);
    EXPECT_TRUE(back->fbold);
    EXPECT_TRUE(back->fitalic);
    EXPECT_TRUE(back->funderline);
    EXPECT_EQ(back->fcolumns, 2);
    EXPECT_EQ(back->FRotation, 90);
    EXPECT_EQ(back->FVertTextAlign, 2);
    EXPECT_EQ(back->FHorzTextAlign, 3);
    EXPECT_TRUE(back->FWordWrap);
    EXPECT_TRUE(back->FOnlyModifText);
    EXPECT_TRUE(back->Fremovenulllines);
    // No layout callback was given to the object just read.
    EXPECT_FALSE(back->croptext());

    ASSERT_EQ(back->Lineas.size(), 2);
    EXPECT_EQ(back->Lineas[0]->cheight, 0.5f);
    ASSERT_EQ(back->Lineas[0]->L.size(), 2);
    const TRow *r = back->Lineas[0]->L[0];
    EXPECT_EQ(r->txt, "Hola");
    EXPECT_FALSE(r->intro);
    EXPECT_EQ(r->pd, "M0 0L1 1");
    EXPECT_EQ(r->pd_dpi, 96.0f);
    EXPECT_EQ(r->pd_w, 10.0f);
    EXPECT_EQ(r->pd_h, 4.0f);
    EXPECT_TRUE(back->Lineas[0]->L[1]->intro);
    EXPECT_EQ(back->Lineas[1]->L[0]->pd_dpi, 72.0f);
}

TEST(Memo, WrittenElementOrderAndForms)
{
    // The literal strings below are compared with a point as the decimal mark in force.
    DecimalMarkGuard mark(QLatin1Char('.'));
    TbaseMemo m;
    fill(m);
    const QString xml = QString::fromUtf8(writeShape(m));
    const QStringList children = {"<origin_info", "<db_data", "<fontlist", "<![CDATA[Hola%20se", "<original",
                                  "<html",        "<var",     "<render",   "<background"};
    // The search starts at the memo's own element and moves on from one hit to the next, so a
    // child that comes too early is not found again. A missing child gives -1, which is not
    // greater than the last position and fails too.
    qsizetype at = xml.indexOf("<TbaseMemo ");
    ASSERT_GE(at, 0);
    for (const QString &c : children) {
        const qsizetype next = xml.indexOf(c, at);
        EXPECT_GT(next, at) << c.toStdString();
        at = next;
    }
    EXPECT_TRUE(xml.contains(R"(projectorigin="COL9" case="2" font="Open Sans" fontminsize="6" size="24")"));
    EXPECT_TRUE(xml.contains(R"(color="1193046")")); // 0x123456, alpha cleared
    // The stored numbers become keywords: horizontal 3 is justified, vertical 2 is bottom.
    EXPECT_TRUE(xml.contains(R"(h_align="align_justified" v_align="align_bottom")"));
    // 0xABCDEF is 11259375 in decimal; the transparency travels in its own attribute.
    EXPECT_TRUE(xml.contains(R"(<background color="11259375" alpha="128"/>)"));
    // This is the row "mundo": a row without a path still gets its line_path element, with zero
    // sizes and empty content.
    EXPECT_TRUE(xml.contains(R"(<line_path dpi="0" width="0" height="0"><![CDATA[]]></line_path>)"));
    EXPECT_TRUE(xml.contains(R"(<fontlistitem name="Open%20Sans"/>)"));
}

TEST(Memo, MissingValuesTakeTheirDefaults)
{
    // The font attribute is present but empty, which counts the same as having no font name: the
    // result is Arial.
    const auto m = readMemo("<TbaseMemo size='18' font=''><![CDATA[x]]></TbaseMemo>");
    EXPECT_EQ(m->ffontname, "Arial");
    EXPECT_EQ(m->realfontsize, 18.0f); // no render: the font size
    EXPECT_EQ(m->realmarginx, 0.0f);
    EXPECT_FALSE(m->zeromargin);
    EXPECT_TRUE(m->Lineas.isEmpty());
    EXPECT_TRUE(m->fautomargin);
    EXPECT_EQ(m->ffontautosize_percent, 100);
    EXPECT_EQ(m->fcolumns, 1);
    EXPECT_EQ(m->ffontcolor, 0xFF000000u);
    EXPECT_EQ(m->origin, ro_template);
    EXPECT_EQ(m->forigtext, "x"); // no "original": the text
    EXPECT_EQ(m->fhtmltext, "x");
    EXPECT_TRUE(m->fvartext.isEmpty());

    // The spine text differs from the plain memo here: with nothing stored, its automatic margin
    // is off.
    const auto spine = readMemo("<TBasellom/>", nullptr, "TBasellom");
    EXPECT_FALSE(spine->fautomargin);
    EXPECT_EQ(TBasellom::getextraMargeL(), 35.0f);
    EXPECT_EQ(TBasellom::getextraMargeR(), 35.0f);
}

TEST(Memo, AlignmentKeywords)
{
    // The two keywords of a row are read independently. In the last row "ALIGN_RIGHT" is unknown
    // because the comparison minds the case, so the horizontal value stays 1 and not 2.
    const struct
    {
        const char *h, *v;
        int horz, vert;
    } cases[] = {
        {"align_left", "align_top", 1, 1},     {"align_center", "align_center", 0, 0},
        {"align_right", "align_bottom", 2, 2}, {"align_justified", "align_top", 3, 1},
        {"ALIGN_RIGHT", "align_middle", 1, 1}, // unknown keywords keep the values after creation
    };
    for (const auto &c : cases) {
        const auto m = readMemo(QStringLiteral("<TbaseMemo h_align='%1' v_align='%2'/>").arg(c.h, c.v));
        EXPECT_EQ(m->FHorzTextAlign, c.horz) << c.h;
        EXPECT_EQ(m->FVertTextAlign, c.vert) << c.v;
    }
}

TEST(Memo, VariableTextLineBreaksAndFontList)
{
    const auto m = readMemo("<TbaseMemo><fontlist><fontlistitem name='Lato'/><fontlistitem name='LATO'/>"
                            "<fontlistitem name='Roboto'/></fontlist><var><![CDATA[uno%0Ados%0Dtres%0A]]></var>"
                            "<render><column><line><![CDATA[a]]></line></column></render></TbaseMemo>");
    // A lone LF and a lone CR both become CR LF, and the break after "tres" is dropped.
    EXPECT_EQ(m->fvartext, "uno\r\ndos\r\ntres");
    // Names that differ in case count as one, and the first spelling stays.
    EXPECT_EQ(m->FFontList, QStringList({"Lato", "Roboto"}));
    ASSERT_EQ(m->Lineas.size(), 1);
    // value() gives a null pointer for a missing index, so an empty column fails the assertion
    // below instead of reading out of range.
    const TRow *r = m->Lineas[0]->L.value(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->txt, "a"); // a line without line_path: no path, zero sizes
    EXPECT_TRUE(r->pd.isEmpty());
    EXPECT_EQ(r->pd_dpi, 0.0f);
    EXPECT_EQ(r->pd_w, 0.0f);
}

TEST(Memo, ThemeConstants)
{
    // Two constants share the key #NAME# and differ in kind, and the value of the third contains
    // that key again. The lists below hold addresses of these locals.
    TWebConstant name("#NAME#", "Ana", "", 0, wc_text);
    TWebConstant photo("#NAME#", "photo.jpg", "", 0, wc_ima);
    TWebConstant year("#YEAR#", "2025 #NAME#", "", 0, wc_fixed);
    const QString own = "<TbaseMemo><![CDATA[stored]]><html><![CDATA[stored%20html]]></html>"
                        "<var><![CDATA[%23NAME%23%20y%20%23NAME%23%20%23YEAR%23]]></var></TbaseMemo>";

    const WebConstantList texts{&name};
    auto m = readMemo(own, &texts);
    // Both places of #NAME# are replaced. #YEAR# stays in the text because this list has no
    // constant for it.
    EXPECT_EQ(m->ftext, "Ana y Ana #YEAR#");
    EXPECT_EQ(m->fhtmltext, "Ana y Ana #YEAR#");
    EXPECT_EQ(m->forigtext, "stored"); // keeps what was read
    EXPECT_FALSE(m->nomodifnoprint);   // the element said "-1"

    // Later constants replace again inside earlier values.
    const WebConstantList chained{&year, &name};
    // The order of the list matters. The year goes in first and gives "#NAME# y #NAME# 2025
    // #NAME#"; the name then replaces three places, including the one the year brought along.
    EXPECT_EQ(readMemo(own, &chained)->ftext, "Ana y Ana 2025 Ana");

    // A picture constant is never applied; an empty list gives the variable text.
    const WebConstantList pictures{&photo};
    EXPECT_EQ(readMemo(own, &pictures)->ftext, "#NAME# y #NAME# #YEAR#");
    const WebConstantList none;
    m = readMemo(own, &none);
    EXPECT_EQ(m->ftext, "#NAME# y #NAME# #YEAR#");
    EXPECT_EQ(m->fhtmltext, "#NAME# y #NAME# #YEAR#");

    // Without a list the element's texts stay.
    m = readMemo(own);
    EXPECT_EQ(m->ftext, "stored");
    EXPECT_EQ(m->fhtmltext, "stored html");
    EXPECT_TRUE(m->nomodifnoprint);

    // The return value tells whether a constant was applied: true for the text constant, false for
    // a picture constant or an empty list.
    TbaseMemo s;
    s.fvartext = "#NAME#";
    EXPECT_TRUE(TbaseMemo::Applyconstants(&s, &texts));
    EXPECT_FALSE(TbaseMemo::Applyconstants(&s, &pictures));
    EXPECT_FALSE(TbaseMemo::Applyconstants(&s, &none));
}

// A layout callback takes over from the stored layout while writing. The memo starts with one
// stored column and size 9, the callback answers with two columns and other sizes, and the written
// bytes must show the callback's answer.
TEST(Memo, LayoutCallbackIsWrittenAndFreed)
{
    DecimalMarkGuard mark(QLatin1Char('.'));
    TbaseMemo m;
    m.ftext = "dos lineas";
    m.realfontsize = 9;
    m.Lineas = {column(1, {new TRow("stored", true, "", 0, 0, 0)})};
    int freed = 0;
    QString laidOut;
    bool checkOnly = false;
    // Size and margins are returned through the references and the columns as the result. The
    // columns pass to the writer, which deletes them once it has written them.
    m.setcroptext([&](const QString &text, float &fs, float &mx, float &my, bool onlychecktext) {
        laidOut = text;
        checkOnly = onlychecktext;
        fs = 14;
        mx = 3;
        my = 4;
        auto *c = new CountedColumn(freed);
        c->cheight = 0.75f;
        c->L = {new TRow("dos", false, "", 96, 0, 0), new TRow("lineas", true, "", 96, 0, 0)};
        // This column gets no rows, yet it has to appear in the file, so two columns are expected
        // back.
        auto *c2 = new CountedColumn(freed);
        return QList<TColumn *>{c, c2};
    });

    const auto back = readShape(writeShape(m));
    EXPECT_EQ(laidOut, "dos lineas");
    EXPECT_TRUE(checkOnly);
    // Both columns from the callback are gone by now; those checked below were created by the
    // reader.
    EXPECT_EQ(freed, 2);
    // The pointer only borrows the object, which still belongs to back.
    const auto *t = dynamic_cast<TbaseMemo *>(back.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->realfontsize, 14.0f);
    EXPECT_EQ(t->realmarginx, 3.0f);
    EXPECT_EQ(t->realmarginy, 4.0f);
    ASSERT_EQ(t->Lineas.size(), 2);
    EXPECT_EQ(t->Lineas[0]->cheight, 0.75f);
    EXPECT_EQ(t->Lineas[0]->L.value(1)->txt, "lineas");
    EXPECT_EQ(t->Lineas[0]->L.value(1)->pd_dpi, 96.0f);

    // The object's own layout is unchanged.
    EXPECT_EQ(m.realfontsize, 9.0f);
    ASSERT_EQ(m.Lineas.size(), 1);
    EXPECT_EQ(m.Lineas[0]->L[0]->txt, "stored");
}

TEST(Memo, BadPercentEncodingFailsTheRead)
{
    EXPECT_EQ(errorOf([] { readMemo("<TbaseMemo><![CDATA[50%zz]]></TbaseMemo>"); }),
              "String to be decoded contains invalid % escape sequence");
    // An "elem" without a child named like its clase is an error, not an empty memo.
    EXPECT_EQ(errorOf([] { readShape("<elem clase='TbaseMemo'/>"); }), "n2=nil for \"TbaseMemo\"");
}

TEST(Memo, ScriptExport)
{
    TbaseMemo m;
    m.Fprojorigin = "C1";
    m.origin = ro_colec;
    m.ftext = "a b";
    m.FFontList = {"Lato"};
    // The last argument is the origin as a number, here 1 for ro_colec.
    EXPECT_EQ(m.createjavascriptclass("", "", ""), R"(var obj=page.newdtptxt("","C1",1);)");
    const QString props = m.customjavascriptprops("", "", "");
    // The script has one branch for administrators, which sets the html, and one for other users,
    // which sets the percent-encoded text. The html was never filled, so it is empty.
    EXPECT_TRUE(props.startsWith(R"(if (isadmin){obj.sethtmltext("");}else{obj.settext("a%20b");)"));
    // The font list gives one statement per name, placed directly before the position.
    EXPECT_TRUE(props.contains(R"(obj.setFontLimited("Lato",true);obj.setpos()"));
    TBasellom l;
    EXPECT_EQ(l.createjavascriptclass("", "", ""), "var obj=page.newdtpllom();");
}
