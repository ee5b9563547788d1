// The table: its element written and read back, the reading defaults and
// the written forms of its numbers.
#include "modeltest.h"
#include "ubasetable.h"

namespace {

// Wraps the given content in a complete table element, so a test states only the part it is about,
// and returns the shape as its real type.
std::unique_ptr<TbaseTable> readTable(const QString &ownContent)
{
    auto s = readShape(
        QStringLiteral("<elem clase='TbaseTable'><TbaseTable>%1</TbaseTable></elem>").arg(ownContent).toUtf8());
    auto *t = dynamic_cast<TbaseTable *>(s.get());
    // ASSERT_NE cannot be used here, because it needs a function that returns void. A failed cast
    // is therefore recorded and the function goes on.
    EXPECT_NE(t, nullptr);
    // Both pointers refer to one object. It is released here before the typed pointer takes it
    // over, otherwise it would be deleted twice.
    s.release();
    return std::unique_ptr<TbaseTable>(t);
}

// A table with every cell value set away from its default.
void fillTable(TbaseTable &t)
{
    t.center = true;
    t.dots = true;
    TRowTable *r = t.newrow(12.5f);
    TColumnTable *c = r->newcolumn(40.25f);
    c->text = QStringLiteral("Precio: 100% ñ\r\nsegunda");
    c->bold = c->italic = c->underline = true;
    c->fontsize = 11;
    c->fontname = QStringLiteral("Liberation Sans");
    c->fontautosize = true;
    c->wordwrap = false;
    c->interlinea = 7;
    c->drawdots = true;
    // The alpha of 80 is there to be lost: the colour is written as 123456 and reads back as
    // FF123456.
    c->fontcolor = 0x80123456;
    c->halign = 2;
    c->valign = 1;
    c->realfontsize = 10.5f;
    c->realmarginx = 1.25f;
    c->realmarginy = 0.75f;
    c->origin = ro_db;
    c->DDBdata->fieldname = QStringLiteral("precio");
    c->DDBdata->projorigin = QStringLiteral("PRJ");
    c->tipus = QStringLiteral("importe");
    c->iscolumn = 0;
    auto *col = new TColumn;
    col->cheight = 0.5f;
    col->L.append(new TRow(QStringLiteral("Precio: 100%"), false, QStringLiteral("M0 0L1 1"), 96, 30, 4));
    col->L.append(new TRow(QStringLiteral("segunda"), true, QString(), 96, 0, 0));
    c->Lineas.append(col);
    // This cell is left as newcolumn made it, so that the round trip also covers creation values.
    r->newcolumn(20);
    t.newrow(8)->newcolumn(60)->text = QStringLiteral("fila 2");
}

} // namespace

TEST(Table, RoundTripKeepsEveryCellValue)
{
    // Some of the table's numbers are written with the regional mark and some with a dot. Under a
    // comma the two forms differ, so this shows that each is read back the way it was written.
    DecimalMarkGuard mark{QLatin1Char(',')};
    TbaseTable t;
    fillTable(t);
    auto back = roundTrip(t);

    EXPECT_TRUE(back->center);
    EXPECT_TRUE(back->dots);
    // An ASSERT, since the lines below index into the rows and would throw if one were missing.
    ASSERT_EQ(back->rowscount(), 2);
    EXPECT_EQ(back->getrow(0)->height, 12.5f);
    ASSERT_EQ(back->getrow(0)->columnscount(), 2);
    EXPECT_EQ(back->getrow(1)->getcolumn(0)->text, "fila 2");
    // Selections are not stored, so a table that has just been read has no current row and no
    // current column.
    EXPECT_EQ(back->currentrow(), nullptr);
    EXPECT_EQ(back->getrow(0)->fcurrentcol, nullptr);

    const TColumnTable &c = *back->getrow(0)->getcolumn(0);
    const TColumnTable &o = *t.getrow(0)->getcolumn(0);
    EXPECT_EQ(c.width, o.width);
    EXPECT_EQ(c.text, o.text);
    EXPECT_TRUE(c.bold && c.italic && c.underline);
    EXPECT_EQ(c.fontsize, 11);
    EXPECT_EQ(c.fontname, o.fontname);
    EXPECT_TRUE(c.fontautosize);
    EXPECT_FALSE(c.wordwrap);
    EXPECT_EQ(c.interlinea, 7);
    EXPECT_TRUE(c.drawdots);
    EXPECT_EQ(c.fontcolor, 0xFF123456u); // alpha reads back as FF
    EXPECT_EQ(c.halign, 2);
    EXPECT_EQ(c.valign, 1);
    EXPECT_EQ(c.realfontsize, 10.5f);
    EXPECT_EQ(c.realmarginx, 1.25f);
    EXPECT_EQ(c.realmarginy, 0.75f);
    EXPECT_EQ(c.origin, ro_db);
    EXPECT_EQ(c.DDBdata->fieldname, "precio");
    EXPECT_EQ(c.DDBdata->projorigin, "PRJ");
    EXPECT_EQ(c.tipus, "importe");
    EXPECT_EQ(c.iscolumn, 0);

    ASSERT_EQ(c.Lineas.size(), 1);
    EXPECT_EQ(c.Lineas[0]->cheight, 0.5f);
    ASSERT_EQ(c.Lineas[0]->L.size(), 2);
    const TRow &line = *c.Lineas[0]->L[0];
    EXPECT_EQ(line.txt, "Precio: 100%");
    EXPECT_FALSE(line.intro);
    EXPECT_EQ(line.pd, "M0 0L1 1");
    EXPECT_EQ(line.pd_dpi, 96.0f);
    EXPECT_EQ(line.pd_w, 0.0f); // the path's size is not written
    EXPECT_EQ(line.pd_h, 0.0f);
    EXPECT_TRUE(c.Lineas[0]->L[1]->intro);

    // The second cell of the first row kept its creation values.
    const TColumnTable &plain = *back->getrow(0)->getcolumn(1);
    EXPECT_EQ(plain.fontsize, 9);
    EXPECT_EQ(plain.fontname, "Arial");
    EXPECT_EQ(plain.interlinea, 10);
    EXPECT_TRUE(plain.wordwrap);
    EXPECT_FALSE(plain.fontautosize);
    EXPECT_EQ(plain.origin, ro_template);
    EXPECT_EQ(plain.iscolumn, 1);
}

TEST(Table, WrittenForms)
{
    // The comma makes the two written forms visible: height, width and dpi keep their own form,
    // while the values under "render" follow the regional mark, as in "10,5".
    DecimalMarkGuard mark{QLatin1Char(',')};
    TbaseTable t;
    fillTable(t);
    XmlDocument doc;
    XmlNode elem = doc.createDocumentElement("elem");
    t.savetonode(elem, nullptr, QString());

    QStringList order;
    for (const XmlNode &c : elem.childElements())
        order << c.name();
    EXPECT_EQ(order, QStringList({"Effects", "scripts", "TbaseTable"})); // own element after the common part

    const XmlNode row = elem.firstChild("TbaseTable").firstChild("rows").firstChild("row");
    EXPECT_EQ(row.attribute("height"), "12.5"); // dot number
    const XmlNode cell = row.firstChild("columns").firstChild("column");
    QStringList names;
    for (const auto &a : cell.attributes())
        names << a.first;
    // Pins both the set of attributes and their order, so adding, renaming or moving one shows up
    // here as a change of the stored form. The field tipus goes under the name "type".
    EXPECT_EQ(names, QStringList({"width", "text", "bold", "italic", "underline", "fontsize", "fontname", "interlinea",
                                  "wordwrap", "fontautosize", "fontcolor", "halign", "valign", "type", "iscolumn",
                                  "drawdots"}));
    EXPECT_EQ(cell.attribute("width"), "40.25");
    // Escaped byte by byte: ":" is %3A, "%" is %25, "ñ" is %C3%B1 and the line end is %0D%0A, so
    // the CR is not lost when the attribute is parsed.
    EXPECT_EQ(cell.attribute("text"), "Precio%3A%20100%25%20%C3%B1%0D%0Asegunda");
    EXPECT_EQ(cell.attribute("fontcolor"), QString::number(0x123456)); // alpha cleared
    EXPECT_FALSE(cell.hasAttribute("selected"));
    const XmlNode render = cell.firstChild("render");
    EXPECT_EQ(render.attribute("actual_fontsize"), "10,5"); // regional
    EXPECT_EQ(render.firstChild("columna").attribute("percent_height"), "0,5");
    const XmlNode path = render.firstChild("columna").firstChild("line").firstChild("line_path");
    EXPECT_EQ(path.attribute("dpi"), "96");
    EXPECT_FALSE(path.hasAttribute("width"));
    // The path text is percent-encoded too, its spaces becoming %20, and the reader decodes it
    // again.
    EXPECT_EQ(path.text(), "M0%200L1%201");
    EXPECT_EQ(cell.firstChild("origin_info").attribute("origin"), "3");
}

TEST(Table, ReadingDefaults)
{
    // A bare cell: automatic size and wrapping on, opaque black, the font
    // size as its laid-out size, no layout.
    auto t = readTable(QStringLiteral("<rows><row><columns><column/></columns></row></rows>"));
    // These are reading defaults and not creation values; the two sets differ, as the last check
    // of this test shows for automatic size.
    const TColumnTable &c = *t->getrow(0)->getcolumn(0);
    EXPECT_TRUE(c.fontautosize);
    EXPECT_TRUE(c.wordwrap);
    EXPECT_EQ(c.fontsize, 9);
    EXPECT_EQ(c.fontname, "");
    EXPECT_EQ(c.interlinea, 10);
    EXPECT_EQ(c.fontcolor, 0xFF000000u);
    EXPECT_EQ(c.iscolumn, 1);
    EXPECT_EQ(c.origin, ro_template);
    // Without a "render" child the laid-out size falls back to the font size, here 9.
    EXPECT_EQ(c.realfontsize, 9.0f);
    EXPECT_EQ(c.realmarginx, 0.0f);
    EXPECT_TRUE(c.Lineas.isEmpty());

    // A line without its path.
    t = readTable(QStringLiteral("<rows><row><columns><column fontsize='14'><render actual_fontsize='8'>"
                                 "<columna><line intro='-1'><![CDATA[a%20b]]></line></columna>"
                                 "</render></column></columns></row></rows>"));
    const TColumnTable &r = *t->getrow(0)->getcolumn(0);
    // Here "render" has a size of its own, so 8 is used and not the font size of 14.
    EXPECT_EQ(r.realfontsize, 8.0f);
    ASSERT_EQ(r.Lineas.size(), 1);
    ASSERT_EQ(r.Lineas[0]->L.size(), 1);
    // CDATA only shields the text from the XML parser. The percent escapes inside it are still
    // decoded, so "a%20b" gives "a b".
    EXPECT_EQ(r.Lineas[0]->L[0]->txt, "a b");
    EXPECT_TRUE(r.Lineas[0]->L[0]->intro);
    EXPECT_EQ(r.Lineas[0]->L[0]->pd, "");
    EXPECT_EQ(r.Lineas[0]->L[0]->pd_dpi, 0.0f);

    // A cell made by the program starts with automatic size off.
    TRowTable row(5);
    EXPECT_FALSE(row.newcolumn(10)->fontautosize);
}

TEST(Table, SelectionsAreReadNeverWritten)
{
    // Two rows and two cells claim the selection. Each later claim replaces the earlier one, and
    // the third cell, which makes none, leaves the second selected.
    auto t = readTable(QStringLiteral("<rows><row selected='-1'/>"
                                      "<row selected='-1'><columns><column selected='-1'/><column selected='-1'/>"
                                      "<column/></columns></row></rows>"));
    ASSERT_EQ(t->rowscount(), 2);
    EXPECT_EQ(t->currentrow(), t->getrow(1)); // the last selected wins
    EXPECT_EQ(t->getrow(1)->fcurrentcol, t->getrow(1)->getcolumn(1));
    // The table still has a current row and column at this point, so the word would appear if
    // either were written.
    EXPECT_FALSE(writeShape(*t).contains("selected"));
}

TEST(Table, ReadingReplacesRowsAndKeepsConfigWithoutItsElement)
{
    TbaseTable t;
    fillTable(t);
    XmlDocument doc;
    doc.parse("<elem clase='TbaseTable'><TbaseTable/></elem>");
    // The table is filled before it is loaded, so both results mean something: its two rows are
    // gone, while the two flags set by fillTable stay.
    t.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    EXPECT_EQ(t.rowscount(), 0); // no "rows": no rows
    EXPECT_TRUE(t.center);       // no "tableconfig": kept
    EXPECT_TRUE(t.dots);
}

TEST(Table, Failures)
{
    TbaseTable t;
    t.newrow(1)->newcolumn(1);
    // The table has one row, so index 1 is the first one past the end. The message names the index
    // asked for, and a negative index is refused in the same way.
    EXPECT_EQ(errorOf([&] { t.getrow(1); }), "List index out of bounds (1)");
    EXPECT_EQ(errorOf([&] { t.getrow(0)->getcolumn(-1); }), "List index out of bounds (-1)");

    const QString badEscape = QStringLiteral("String to be decoded contains invalid % escape sequence");
    // One broken escape for each place where text is decoded: the cell's text, its type, a line
    // and a line's path. "%G1" has a digit that is not hexadecimal, "50%" and "%" end too early,
    // and "%x" is both too short and not hexadecimal.
    const QString cases[] = {
        QStringLiteral("<column text='%G1'/>"),
        QStringLiteral("<column type='50%'/>"),
        QStringLiteral("<column><render><columna><line><![CDATA[%]]></line></columna></render></column>"),
        QStringLiteral("<column><render><columna><line><line_path><![CDATA[%x]]></line_path></line></columna>"
                       "</render></column>"),
    };
    for (const QString &cell : cases) {
        XmlDocument doc;
        doc.parse(QStringLiteral("<elem clase='TbaseTable'><TbaseTable><rows><row><columns>%1</columns></row></rows>"
                                 "</TbaseTable></elem>")
                      .arg(cell)
                      .toUtf8());
        TbaseTable r;
        EXPECT_EQ(errorOf([&] { r.loadfromnode(doc.documentElement(), nullptr, nullptr, QString()); }), badEscape)
            << cell.toStdString();
        // The row was already added when its cell failed. A load that throws therefore leaves the
        // table changed, and a caller cannot count on finding the previous content.
        EXPECT_EQ(r.rowscount(), 1); // partly read
    }
}

TEST(Table, ScriptExport)
{
    TbaseTable t;
    // The row owns the cell; c is only a pointer into the table and is not deleted here.
    TColumnTable *c = t.newrow(7.5f)->newcolumn(30);
    c->text = QStringLiteral("a b");
    // Holds one CR LF, one lone CR, one lone LF and then a second LF. The pair has to be dropped
    // as a unit before the single CR: otherwise that step would use up the CR of the pair and
    // leave the one before "z". The second LF survives and is escaped.
    c->tipus = QStringLiteral("x\r\ny\rz\nw\n\"</script>");
    c->fontcolor = 0xFFFF0000;
    const QString js = t.tojavascript(QString(), QString(), QString());
    // Compared up to the end of the cell's fixed settings. The text is percent-encoded, the colour
    // loses its alpha and becomes #FF0000, and 7.5 keeps its dot.
    EXPECT_TRUE(js.startsWith(
        QStringLiteral("var obj=page.newdtptable();obj.centered(false);obj.doted(false);var r=obj.addrow(7.5);"
                       "var c=r.addcolumn(30,\"a%20b\");c.setdbdata(\"\",\"\");c.setorigin(2);c.setBold(false);"
                       "c.setItalic(false);c.setUnderline(false);c.setFontSize(9);c.setFontName(\"Arial\");"
                       "c.setFontAutoSize(false);c.setInterlinea(10);c.setWordWrap(true);c.setHalign(0);c.setValign(0);"
                       "c.setFontColor(\"#FF0000\");c.setDrawDots(false);")))
        << js.toStdString();
    // The first CR LF, CR and LF are dropped; the rest is escaped in its literal.
    EXPECT_TRUE(
        js.contains(QStringLiteral("c.tipus=\"xyzw\\n\\\"\\u003c/script\\u003e\";c.iscolumn=\"1\";obj.setpos(")))
        << js.toStdString();
}
