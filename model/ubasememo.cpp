/*
 * Stores a text box as an XML element, reads it back and turns it into script calls for the
 * browser editor. Saving asks the layout callback, when one is set, for fresh columns and writes
 * those; otherwise the columns held in Lineas are written. Loading takes the attributes and texts,
 * lets Applyconstants rebuild the visible text from the variable text, and then fills Lineas from
 * the stored layout. For the script, createjavascriptclass declares the variable obj and
 * customjavascriptprops emits calls on it, so the first piece has to run before the second.
 */
#include "ubasememo.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

using namespace modelxml;

namespace {

// What the text reader takes from its own element, in the written order.
constexpr std::string_view kMemoAttributeNames[] = {"projectorigin",
                                                    "case",
                                                    "font",
                                                    "fontminsize",
                                                    "size",
                                                    "interline",
                                                    "color",
                                                    "fontslimited",
                                                    "nocolormodif",
                                                    "onlymodiftext",
                                                    "wordwrap",
                                                    "removenulllines",
                                                    "autosize",
                                                    "autosize_percent",
                                                    "automargin",
                                                    "columns",
                                                    "bl",
                                                    "it",
                                                    "un",
                                                    "rotation",
                                                    "h_align",
                                                    "v_align"};
using MemoAttributes = XmlAttributeSlots<kMemoAttributeNames>;
constexpr std::string_view kMemoChildNames[] = {"origin_info", "db_data", "fontlist", "original",
                                                "html",        "var",     "render",   "background"};
using MemoChildren = XmlChildSlots<kMemoChildNames>;

} // namespace

// Deleting a column also deletes its rows, through the TColumn destructor. The list is emptied
// afterwards so that no dangling pointers remain and a second call finds nothing to free.
void ClearColumns(QList<TColumn *> &columns)
{
    qDeleteAll(columns);
    columns.clear();
}

namespace ubasememo {

// Nests the output as column, line and, on request, line_path, the same shape readColumns walks.
// The caller keeps ownership of the columns. An empty list writes nothing, so parent then gets no
// column elements.
void writeColumns(XmlNode parent, const QList<TColumn *> &columns, bool withPaths, const char *columnName,
                  bool pathSize)
{
    for (const TColumn *c : columns) {
        XmlNode col = parent.appendChild(columnName);
        addFloat(col, "percent_height", c->cheight);
        for (const TRow *r : c->L) {
            XmlNode line = col.appendChild("line");
            addBool(line, "intro", r->intro);
            // The row's text is the content of "line" itself, while its path goes into a child
            // element, so the two are read back separately.
            line.appendCData(PercentEncode(r->txt));
            if (withPaths) {
                XmlNode path = line.appendChild("line_path");
                addFloat(path, "dpi", r->pd_dpi);
                if (pathSize) {
                    addFloat(path, "width", r->pd_w);
                    addFloat(path, "height", r->pd_h);
                }
                path.appendCData(PercentEncode(r->pd));
            }
        }
    }
}

// Adds to whatever the list already holds and allocates each column and row with new. The list's
// owner has to release them with ClearColumns, and has to clear the list first if it wants a
// replacement, as loadfromnode does.
void readColumns(const XmlNode &parent, QList<TColumn *> &columns, bool withPaths, const char *columnName)
{
    for (XmlNode col = parent.firstChild(columnName); col; col = col.nextSibling(columnName)) {
        auto *c = new TColumn;
        // The column joins the list before its lines are read, so if a later read throws, the
        // owner of the list still frees it.
        columns.append(c);
        c->cheight = getFloat(col, "percent_height", 0);
        for (XmlNode line = col.firstChild("line"); line; line = line.nextSibling("line")) {
            QString path;
            // These defaults stand for a line without a stored path, or for a caller that did not
            // ask for paths: the row then has an empty pd and zero sizes.
            float dpi = 0, w = 0, h = 0;
            if (withPaths) {
                if (const XmlNode p = line.firstChild("line_path")) {
                    path = decodedText(p);
                    dpi = getFloat(p, "dpi", 0);
                    w = getFloat(p, "width", 0);
                    h = getFloat(p, "height", 0);
                }
            }
            c->L.append(new TRow(decodedText(line), getBool(line, "intro", false), path, dpi, w, h));
        }
    }
}

} // namespace ubasememo

namespace {

// A keyword's position in the table is its alignment code, so the order must match the codes noted
// at FHorzTextAlign and FVertTextAlign. Reordering an entry would change the meaning of codes held
// in memory and sent to the script.
const char *const kHorzAlign[] = {"align_center", "align_left", "align_right", "align_justified"};
const char *const kVertAlign[] = {"align_center", "align_top", "align_bottom"};

// The keyword of an alignment code; an empty text for a code outside the list.
template<size_t N>
QString alignKeyword(const char *const (&keywords)[N], qint32 code)
{
    // The sign is tested before the cast, since a negative code would become a huge index. Code 2
    // gives "align_right" in the horizontal table and "align_bottom" in the vertical one; code 3
    // is valid horizontally but gives an empty text vertically.
    return code >= 0 && static_cast<size_t>(code) < N ? QString::fromLatin1(keywords[code]) : QString();
}

// The code of a keyword; the current value for any other text.
template<size_t N>
qint32 alignCode(const char *const (&keywords)[N], const QString &text, qint32 current)
{
    // The reverse of alignKeyword by exact, case-sensitive comparison: "align_justified" is found
    // at index 3 of the horizontal table and returns 3.
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(keywords[i]))
            return static_cast<qint32>(i);
    // A missing attribute ends here too, so the object keeps the alignment it had before loading.
    return current;
}

} // namespace

TbaseMemo::TbaseMemo(TObject *pare) : TBaseshape(pare) {}

TbaseMemo::~TbaseMemo()
{
    // Lineas holds plain pointers, which QList does not delete by itself.
    ClearColumns(Lineas);
}

TBasellom::TBasellom(TObject *pare) : TbaseMemo(pare)
{
    // Besides being the starting value, this is the fallback loadfromnode uses when "automargin"
    // is missing: a spine text then stays false, where a plain memo stays true.
    fautomargin = false;
}

void TbaseMemo::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    // The base part is written into n first; the text box then adds its own element, named after
    // its class, beside it.
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);

    XmlNode e = n.appendChild(ClassName());
    addInt(e.appendChild("origin_info"), "origin", origin);
    XmlNode db = e.appendChild("db_data");
    addText(db, "fieldname", DDBdata->fieldname);
    addText(db, "projectorigin", DDBdata->projorigin);
    XmlNode fonts = e.appendChild("fontlist");
    // Font names are percent-encoded here and decoded again when the list is loaded.
    for (const QString &f : FFontList)
        addText(fonts.appendChild("fontlistitem"), "name", PercentEncode(f));

    addText(e, "projectorigin", Fprojorigin);
    addInt(e, "case", fcase);
    addText(e, "font", ffontname);
    addFloat(e, "fontminsize", ffontminsize);
    addFloat(e, "size", ffontsize);
    addFloat(e, "interline", finterlinea);
    addColor(e, "color", ffontcolor);
    addBool(e, "fontslimited", ffontslimited);
    addBool(e, "nocolormodif", fnocolormodif);
    addBool(e, "onlymodiftext", FOnlyModifText);
    addBool(e, "wordwrap", FWordWrap);
    addBool(e, "removenulllines", Fremovenulllines);
    addBool(e, "autosize", ffontautosize);
    addInt(e, "autosize_percent", ffontautosize_percent);
    addBool(e, "automargin", fautomargin);
    addInt(e, "columns", fcolumns);
    addBool(e, "bl", fbold);
    addBool(e, "it", fitalic);
    addBool(e, "un", funderline);
    addInt(e, "rotation", FRotation);
    // Alignments are stored as keywords, not numbers. A code outside its table is written as an
    // empty text, which on loading leaves the current alignment in place.
    addText(e, "h_align", alignKeyword(kHorzAlign, FHorzTextAlign));
    addText(e, "v_align", alignKeyword(kVertAlign, FVertTextAlign));

    // The plain text is the element's own content, whereas the original, rich and variable texts
    // each get a child element. The loader uses the plain text in place of a missing "original" or
    // "html".
    e.appendCData(PercentEncode(ftext));
    appendCDataChild(e, "original", PercentEncode(forigtext));
    appendCDataChild(e, "html", PercentEncode(fhtmltext));
    appendCDataChild(e, "var", PercentEncode(fvartext));

    // The layout as it stands now; the object's own stored layout stays.
    float fontsize = realfontsize, marginx = realmarginx, marginy = realmarginy;
    // Columns returned by the callback belong to this call and never enter Lineas, which keeps the
    // method const in effect as well as in name.
    QList<TColumn *> generated;
    if (Fcroptext)
        generated = Fcroptext(ftext, fontsize, marginx, marginy, true);
    // Frees the generated columns on every way out, including an exception while the XML is being
    // written. Without a callback the list is empty and the clearing does nothing.
    struct Free
    {
        QList<TColumn *> &l;
        ~Free() { ClearColumns(l); }
    } freeGenerated{generated};
    XmlNode render = e.appendChild("render");
    // These are the local copies, which the callback may have changed through its reference
    // parameters, so size and margins match the columns written below. Without a callback they
    // equal the stored fields.
    addFloat(render, "actual_fontsize", fontsize);
    addFloat(render, "actual_marginx", marginx);
    addFloat(render, "actual_marginy", marginy);
    addBool(render, "zeromargin", zeromargin);
    // The choice depends on the callback being set, not on its result: if it returns no columns,
    // none are written, and the old ones in Lineas are not used instead.
    ubasememo::writeColumns(render, Fcroptext ? generated : Lineas, true);

    XmlNode bg = e.appendChild("background");
    addColor(bg, "color", FBackgroundcolor);
    addInt(bg, "alpha", FBackgroundAlpha);
}

// The steps depend on their order: the plain text must be read before the texts that fall back on
// it, the variable text before the constants are applied, and the old layout must be freed before
// the stored one is read.
void TbaseMemo::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                             const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);

    // The attributes first, as they lie in memory before the children.
    const MemoAttributes a(e);
    const MemoChildren child(e);
    // Without this child the current origin stays; with the child but no "origin" attribute it
    // becomes ro_template.
    if (const XmlNode o = child["origin_info"])
        origin = static_cast<TResOrigin>(getInt(o, "origin", ro_template));
    if (const XmlNode db = child["db_data"]) {
        DDBdata->fieldname = db.attribute("fieldname");
        DDBdata->projorigin = db.attribute("projectorigin");
    }
    if (const XmlNode fonts = child["fontlist"]) {
        for (XmlNode f = fonts.firstChild("fontlistitem"); f; f = f.nextSibling("fontlistitem")) {
            const QString name = decodedValue(f.attributeUtf8("name"));
            // Names differing only in case count as one: of "Verdana" and "VERDANA" the first one
            // met is kept.
            if (!FFontList.contains(name, Qt::CaseInsensitive))
                FFontList.append(name);
        }
    }

    ffontname = textValue(a["font"]);
    if (ffontname.isEmpty())
        ffontname = QStringLiteral("Arial");
    Fprojorigin = textValue(a["projectorigin"]);
    finterlinea = floatValue(a["interline"], 0);
    fcase = intValue(a["case"], 0);
    ffontminsize = floatValue(a["fontminsize"], 0);
    ffontsize = floatValue(a["size"], 0);
    fbold = boolValue(a["bl"], false);
    fitalic = boolValue(a["it"], false);
    funderline = boolValue(a["un"], false);
    ffontslimited = boolValue(a["fontslimited"], false);
    fnocolormodif = boolValue(a["nocolormodif"], false);
    FOnlyModifText = boolValue(a["onlymodiftext"], false);
    FWordWrap = boolValue(a["wordwrap"], false);
    Fremovenulllines = boolValue(a["removenulllines"], false);
    ffontautosize = boolValue(a["autosize"], false);
    // An absent percentage means 100, the same as the field's initial value, not zero.
    ffontautosize_percent = intValue(a["autosize_percent"], 100);
    // The current value is the default here, unlike the flags above, because the constructors of
    // the memo and the spine text start it differently.
    fautomargin = boolValue(a["automargin"], fautomargin);
    fcolumns = intValue(a["columns"], 1);
    ffontcolor = colorValue(a["color"]);
    FRotation = intValue(a["rotation"], 0);
    FHorzTextAlign = alignCode(kHorzAlign, textValue(a["h_align"]), FHorzTextAlign);
    FVertTextAlign = alignCode(kVertAlign, textValue(a["v_align"]), FVertTextAlign);

    ftext = decodedText(e);
    const XmlNode original = child["original"];
    // The fallback is decided by the element's presence, not its content: an "original" that
    // exists but is empty gives an empty original text.
    forigtext = original ? decodedText(original) : ftext;
    const XmlNode html = child["html"];
    fhtmltext = html ? decodedText(html) : ftext;
    if (const XmlNode var = child["var"]) {
        fvartext = decodedText(var);
        if (!fvartext.isEmpty())
            fvartext = normaliseLineBreaks(fvartext);
    } else {
        // Clearing matters when an object is loaded again, as a variable text from the earlier
        // load would otherwise overwrite the text just read.
        fvartext.clear();
    }
    // Applying constants replaces ftext and fhtmltext, so it runs after both are read; forigtext
    // keeps the stored original. Both conditions protect the stored text: an empty variable text
    // would blank it, and without a list it would become the unreplaced variable text.
    if (!fvartext.isEmpty() && LConstants)
        Applyconstants(this, LConstants);

    if (const XmlNode bg = child["background"]) {
        FBackgroundcolor = utf8HtmlToColor(bg.attributeUtf8("color"), 0xFFFFFFFFLL);
        FBackgroundAlpha = getInt(bg, "alpha", 0);
    }

    // readColumns appends, so the previous layout has to go first. This happens even when the
    // element has no "render" child, leaving no columns that belong to an older text.
    ClearColumns(Lineas);
    if (const XmlNode render = child["render"]) {
        realfontsize = getFloat(render, "actual_fontsize", 0);
        realmarginx = getFloat(render, "actual_marginx", 0);
        realmarginy = getFloat(render, "actual_marginy", 0);
        zeromargin = getBool(render, "zeromargin", false);
        ubasememo::readColumns(render, Lineas, true);
    } else {
        // With no stored layout the nominal font size stands in for the measured one, with zero
        // margins and no columns.
        realfontsize = ffontsize;
        realmarginx = 0;
        realmarginy = 0;
        zeromargin = false;
    }
}

// Both texts restart from fvartext each time, so applying another theme does not build on the
// previous replacements. This reset also happens when the result is false, so the return value
// does not tell whether the texts changed.
bool TbaseMemo::Applyconstants(TbaseMemo *s, const WebConstantList *LConstants)
{
    s->fhtmltext = s->fvartext;
    s->ftext = s->fvartext;
    s->nomodifnoprint = false;
    if (!LConstants)
        return false;
    bool applied = false;
    for (const TWebConstant *c : *LConstants) {
        // Image constants are passed over before applied is set, so a list holding nothing else
        // returns false.
        if (c->tipus == wc_ima)
            continue;
        // Set before the key is checked: the result says that a text constant exists, not that a
        // replacement took place.
        applied = true;
        if (c->key.isEmpty())
            continue; // an empty key matches nothing
        // Replacements run in list order on the text as changed so far, so a later constant can
        // act on an inserted value. With A giving "B" followed by B giving "C", the text "A" ends
        // as "C"; in the opposite order it ends as "B".
        s->ftext.replace(c->key, c->value, Qt::CaseSensitive);
        s->fhtmltext.replace(c->key, c->value, Qt::CaseSensitive);
    }
    return applied;
}

QString TbaseMemo::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    return QStringLiteral("var obj=page.newdtptxt(") + text(QString()) + QLatin1Char(',') + text(Fprojorigin) +
           QLatin1Char(',') + QString::number(origin) + QStringLiteral(");");
}

// Declares the same variable obj as the memo does, so the inherited customjavascriptprops fits the
// spine text without change.
QString TBasellom::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var obj=page.newdtpllom();");
}

QString TbaseMemo::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                         const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    // The branch on isadmin is taken in the browser, not here, so both versions are in the script:
    // the rich text for an administrator, the plain and original texts for others. The calls after
    // the closing brace run in both cases. Texts are percent-encoded before they become script
    // literals.
    QString out =
        QStringLiteral("if (isadmin){") + call(QStringLiteral("obj.sethtmltext"), {text(PercentEncode(fhtmltext))}) +
        QStringLiteral("}else{") + call(QStringLiteral("obj.settext"), {text(PercentEncode(ftext))}) +
        call(QStringLiteral("obj.setorigtext"), {text(PercentEncode(forigtext))}) + QStringLiteral("}") +
        call(QStringLiteral("obj.setvariabletext"), {text(PercentEncode(fvartext))}) +
        call(QStringLiteral("obj.setcase"), {QString::number(fcase)}) +
        call(QStringLiteral("obj.setfont"),
             {text(ffontname), number(ffontsize), text(ColorToHtml(ffontcolor)), flag(ffontautosize),
              QString::number(ffontautosize_percent), number(finterlinea)}) +
        call(QStringLiteral("obj.setfontminsize"), {number(ffontminsize)}) +
        call(QStringLiteral("obj.setNoColorModif"), {flag(fnocolormodif)}) +
        call(QStringLiteral("obj.setFontsLimited"), {flag(ffontslimited)}) +
        call(QStringLiteral("obj.setdbdata"), {text(DDBdata->fieldname), text(DDBdata->projorigin)}) +
        call(QStringLiteral("obj.setHAlign"), {QString::number(FHorzTextAlign)}) +
        call(QStringLiteral("obj.setVAlign"), {QString::number(FVertTextAlign)}) +
        call(QStringLiteral("obj.setColor"), {text(ColorToHtml(FBackgroundcolor)), QString::number(FBackgroundAlpha)}) +
        call(QStringLiteral("obj.setRotation"), {QString::number(FRotation)}) +
        call(QStringLiteral("obj.setcolumns"), {QString::number(fcolumns)}) +
        call(QStringLiteral("obj.setAutoMargin"), {flag(fautomargin)}) +
        call(QStringLiteral("obj.setBold"), {flag(fbold)}) + call(QStringLiteral("obj.setItalic"), {flag(fitalic)}) +
        call(QStringLiteral("obj.setUnderline"), {flag(funderline)}) +
        call(QStringLiteral("obj.setWordWrap"), {flag(FWordWrap)}) +
        call(QStringLiteral("obj.setOnlyModifText"), {flag(FOnlyModifText)}) +
        call(QStringLiteral("obj.setRemoveNullLines"), {flag(Fremovenulllines)});
    // The limited fonts are sent one call per name, so an empty list adds nothing.
    for (const QString &f : FFontList)
        out += call(QStringLiteral("obj.setFontLimited"), {text(PercentEncode(f)), flag(true)});
    return out + TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
