/*
 * Keeps a table as rows of cells, reads and writes it as XML, and emits the JavaScript statements
 * that rebuild it. The table owns its rows and each row owns its cells through plain pointers, so
 * clearing or destroying the table frees everything below it. Loading empties the table first,
 * then grows it through newrow and newcolumn, while saving and script output walk the same lists
 * in order. The current row and cell are borrowed pointers into those lists, so they are reset
 * whenever their list is cleared.
 */
#include "ubasetable.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

using namespace modelxml;

namespace {

// QList::at checks its index only by an assertion, so the range is tested here for release builds
// too. With three items, 0 to 2 pass, while -1 and 3 throw.
template<class T>
T *itemAt(const QList<T *> &list, int i)
{
    if (i < 0 || i >= list.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    return list.at(i);
}

// The first CR LF, then the first CR, then the first LF taken out.
QString firstBreaksRemoved(QString s)
{
    // The pair has to come first, or its CR and LF would be taken as two separate breaks.
    // "a\r\nb\r\nc" becomes "ab\r\nc", then "ab\nc", then "abc". With a third CR LF in the text,
    // that one would stay.
    for (const QLatin1String brk : {QLatin1String("\r\n"), QLatin1String("\r"), QLatin1String("\n")}) {
        const qsizetype at = s.indexOf(brk);
        if (at >= 0)
            s.remove(at, brk.size());
    }
    return s;
}

void writeCell(XmlNode columns, const TColumnTable &c)
{
    XmlNode e = columns.appendChild("column");
    addDot(e, "width", c.width);
    // The text and the type are percent-encoded here and decoded in readCell, so both sides must
    // change together. The font name is stored as it is.
    addText(e, "text", PercentEncode(c.text));
    addBool(e, "bold", c.bold);
    addBool(e, "italic", c.italic);
    addBool(e, "underline", c.underline);
    addInt(e, "fontsize", c.fontsize);
    addText(e, "fontname", c.fontname);
    addInt(e, "interlinea", c.interlinea);
    addBool(e, "wordwrap", c.wordwrap);
    addBool(e, "fontautosize", c.fontautosize);
    addColor(e, "fontcolor", c.fontcolor);
    addInt(e, "halign", c.halign);
    addInt(e, "valign", c.valign);
    addText(e, "type", PercentEncode(c.tipus));
    addInt(e, "iscolumn", c.iscolumn);
    addBool(e, "drawdots", c.drawdots);

    addInt(e.appendChild("origin_info"), "origin", c.origin);
    XmlNode db = e.appendChild("db_data");
    addText(db, "fieldname", c.DDBdata->fieldname);
    addText(db, "projectorigin", c.DDBdata->projorigin);
    XmlNode render = e.appendChild("render");
    addFloat(render, "actual_fontsize", c.realfontsize);
    addFloat(render, "actual_marginx", c.realmarginx);
    addFloat(render, "actual_marginy", c.realmarginy);
    // The path's width and height are not kept.
    ubasememo::writeColumns(render, c.Lineas, true, "columna", false);
}

// Reads the "column" element e into the new cell of row.
void readCell(TRowTable &row, const XmlNode &e)
{
    // Decoding can throw on bad percent-encoding, so it is done before the cell exists. A failure
    // then leaves no half-filled cell in the row, though cells read earlier remain.
    const bool selected = getBool(e, "selected", false);
    const float width = getFloat(e, "width", 0);
    const QString text = PercentDecode(e.attribute("text"));
    const QString tipus = PercentDecode(e.attribute("type"));

    // The row owns the cell from this moment, so nothing here has to free it.
    TColumnTable *c = row.newcolumn(width);
    c->text = text;
    c->bold = getBool(e, "bold", false);
    c->italic = getBool(e, "italic", false);
    c->underline = getBool(e, "underline", false);
    c->fontsize = getInt(e, "fontsize", 9);
    c->fontname = e.attribute("fontname");
    c->interlinea = getInt(e, "interlinea", 10);
    c->wordwrap = getBool(e, "wordwrap", true);
    // A missing attribute reads as true, although a newly constructed cell has false.
    c->fontautosize = getBool(e, "fontautosize", true);
    c->halign = getInt(e, "halign", 0);
    c->valign = getInt(e, "valign", 0);
    c->fontcolor = getColor(e, "fontcolor");
    c->tipus = tipus;
    c->drawdots = getBool(e, "drawdots", false);
    c->iscolumn = getInt(e, "iscolumn", 1);
    // When several cells are marked as selected, the last one read wins.
    if (selected)
        row.fcurrentcol = c;

    // Without this element the cell keeps ro_template from its construction.
    if (const XmlNode o = e.firstChild("origin_info"))
        c->origin = TResOrigin(getInt(o, "origin", ro_template));
    if (const XmlNode db = e.firstChild("db_data")) {
        c->DDBdata->fieldname = db.attribute("fieldname");
        c->DDBdata->projorigin = db.attribute("projectorigin");
    }

    c->ClearLineas();
    if (const XmlNode render = e.firstChild("render")) {
        c->realfontsize = getFloat(render, "actual_fontsize", 0);
        c->realmarginx = getFloat(render, "actual_marginx", 0);
        c->realmarginy = getFloat(render, "actual_marginy", 0);
        ubasememo::readColumns(render, c->Lineas, true, "columna");
    } else {
        // With no stored layout the nominal size stands in: a fontsize of 12 gives 12.0, with zero
        // margins and no layout columns. A render element that lacks actual_fontsize gives 0
        // instead.
        c->realfontsize = float(c->fontsize);
        c->realmarginx = 0;
        c->realmarginy = 0;
    }
}

} // namespace

// -------------------------------------------------------------------- cell

TColumnTable::TColumnTable(float width) : width(width), DDBdata(std::make_unique<TImaDBData>()) {}

TColumnTable::~TColumnTable()
{
    ClearLineas();
}

void TColumnTable::ClearLineas()
{
    // This is the function for a list of TColumn, not TRowTable::ClearColumns, which frees cells.
    ClearColumns(Lineas);
}

// --------------------------------------------------------------------- row

TRowTable::TRowTable(float height) : height(height) {}

TRowTable::~TRowTable()
{
    ClearColumns();
}

// Deleting the cells leaves their addresses in the list, so it must be emptied as well. Pointers
// obtained earlier from getcolumn or newcolumn are invalid afterwards.
void TRowTable::ClearColumns()
{
    qDeleteAll(fcolumns);
    fcolumns.clear();
    fcurrentcol = nullptr;
}

TColumnTable *TRowTable::getcolumn(int i) const
{
    return itemAt(fcolumns, i);
}

// The cell goes to the right end and does not become the current one. It must not be null, since
// saving dereferences it, nor belong to a row already, since it would then be deleted twice.
void TRowTable::addcolumn(TColumnTable *ct)
{
    fcolumns.append(ct);
}

TColumnTable *TRowTable::newcolumn(float width)
{
    auto *c = new TColumnTable(width);
    addcolumn(c);
    return c;
}

// ------------------------------------------------------------------- table

TbaseTable::~TbaseTable()
{
    ClearRows();
}

// Each row's destructor frees its own cells, so only the rows are deleted here.
void TbaseTable::ClearRows()
{
    qDeleteAll(frows);
    frows.clear();
    fcurrentrow = nullptr;
}

TRowTable *TbaseTable::getrow(int i) const
{
    return itemAt(frows, i);
}

TRowTable *TbaseTable::newrow(float height)
{
    auto *r = new TRowTable(height);
    frows.append(r);
    return r;
}

// The table goes under an element named after the class. Two rows of three cells give two "row"
// elements, each with one "columns" element holding three "column" elements. An empty table still
// gets its "rows" element.
void TbaseTable::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
    XmlNode e = n.appendChild(ClassName());
    XmlNode config = e.appendChild("tableconfig");
    addBool(config, "center", center);
    addBool(config, "dots", dots);
    XmlNode rows = e.appendChild("rows");
    for (const TRowTable *r : frows) {
        XmlNode row = rows.appendChild("row");
        addDot(row, "height", r->height);
        XmlNode columns = row.appendChild("columns");
        for (const TColumnTable *c : r->fcolumns)
            writeCell(columns, *c);
    }
}

void TbaseTable::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                              const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    if (const XmlNode config = e.firstChild("tableconfig")) {
        center = getBool(config, "center", false);
        dots = getBool(config, "dots", false);
    }

    // Clearing comes before the test for "rows", so a node without that element leaves an empty
    // table rather than the old rows.
    ClearRows();
    const XmlNode rows = e.firstChild("rows");
    if (!rows)
        return;
    for (const XmlNode &r : rows.children("row")) {
        TRowTable *row = newrow(getFloat(r, "height", 0));
        if (getBool(r, "selected", false))
            fcurrentrow = row;
        if (const XmlNode columns = r.firstChild("columns"))
            for (const XmlNode &c : columns.children("column"))
                readCell(*row, c);
    }
}

// The script variable obj declared here is the one that customjavascriptprops addresses, so this
// statement has to run before those.
QString TbaseTable::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var obj=page.newdtptable();");
}

QString TbaseTable::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    QString out =
        call(QStringLiteral("obj.centered"), {flag(center)}) + call(QStringLiteral("obj.doted"), {flag(dots)});
    // Every row reuses the script variable r and every cell reuses c, which JavaScript allows with
    // var. A cell's setters must therefore follow its own addcolumn, before the next cell takes
    // over c.
    for (const TRowTable *r : frows) {
        out += call(QStringLiteral("var r=obj.addrow"), {number(r->height)});
        for (const TColumnTable *c : r->fcolumns) {
            out += call(QStringLiteral("var c=r.addcolumn"), {number(c->width), text(PercentEncode(c->text))}) +
                   call(QStringLiteral("c.setdbdata"), {text(c->DDBdata->fieldname), text(c->DDBdata->projorigin)}) +
                   call(QStringLiteral("c.setorigin"), {QString::number(c->origin)}) +
                   call(QStringLiteral("c.setBold"), {flag(c->bold)}) +
                   call(QStringLiteral("c.setItalic"), {flag(c->italic)}) +
                   call(QStringLiteral("c.setUnderline"), {flag(c->underline)}) +
                   call(QStringLiteral("c.setFontSize"), {QString::number(c->fontsize)}) +
                   call(QStringLiteral("c.setFontName"), {text(c->fontname)}) +
                   call(QStringLiteral("c.setFontAutoSize"), {flag(c->fontautosize)}) +
                   call(QStringLiteral("c.setInterlinea"), {QString::number(c->interlinea)}) +
                   call(QStringLiteral("c.setWordWrap"), {flag(c->wordwrap)}) +
                   call(QStringLiteral("c.setHalign"), {QString::number(c->halign)}) +
                   call(QStringLiteral("c.setValign"), {QString::number(c->valign)}) +
                   call(QStringLiteral("c.setFontColor"), {text(ColorToHtml(c->fontcolor))}) +
                   call(QStringLiteral("c.setDrawDots"), {flag(c->drawdots)}) +
                   assign(QStringLiteral("c.tipus"), text(firstBreaksRemoved(c->tipus))) +
                   assign(QStringLiteral("c.iscolumn"), text(QString::number(c->iscolumn)));
        }
    }
    return out + TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
