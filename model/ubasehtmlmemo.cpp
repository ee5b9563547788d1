/*
 * Moves a rich text model between its fields, its XML element and the script that rebuilds it in a
 * page. Saving writes the memo's own element first and the base shape's part after it; loading
 * runs the base first, then the own element. The recorded render actions take part through a
 * virtual write, while reading picks a reader function by the "tipus" word stored with the action.
 * The list holds them as raw owning pointers, so a load empties it before filling it again.
 */
#include "ubasehtmlmemo.h"

#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

using namespace modelxml;

namespace {

// Render actions keep their values as child elements, unlike the memo's own font name, which is
// read back as an attribute.
void appendValue(XmlNode parent, const char *name, const QString &value)
{
    parent.appendChild(name).setText(value);
}

QString valueOf(const XmlNode &parent, const char *name)
{
    return parent.firstChild(name).text();
}

// Must mirror TRenderActionSetFont::savetonode: the font name alone is percent-coded there, so
// color and align are taken as they stand.
std::unique_ptr<TRenderAction> readSetFont(const XmlNode &a)
{
    auto f = std::make_unique<TRenderActionSetFont>();
    f->fontname = PercentDecode(valueOf(a, "font"));
    f->bold = StrToBool(valueOf(a, "bold"));
    f->italic = StrToBool(valueOf(a, "italic"));
    f->underline = StrToBool(valueOf(a, "underline"));
    // An unreadable size becomes 0, while the three flags above have no fallback value.
    f->size = StrToFloatDefault(valueOf(a, "size"), 0);
    f->color = valueOf(a, "color");
    f->align = valueOf(a, "align");
    return f;
}

std::unique_ptr<TRenderAction> readDrawText(const XmlNode &a)
{
    auto d = std::make_unique<TRenderActionDrawText>();
    // Stored files hold the text encoded once, yet readers decode it twice;
    // a second decoding that fails (a "%" in the text itself) keeps the
    // first result, so a text this program wrote always reads back.
    d->text = percentDecodeOrRaw(PercentDecode(valueOf(a, "text")));
    // The position has a fallback, so a number that cannot be read places the text at 0 instead of
    // stopping the load.
    d->x = StrToFloatDefault(valueOf(a, "x"), 0);
    d->y = StrToFloatDefault(valueOf(a, "y"), 0);
    d->w = StrToFloatDefault(valueOf(a, "w"), 0);
    return d;
}

} // namespace

// ------------------------------------------------------------ render actions

void TRenderActionSetFont::savetonode(XmlNode n) const
{
    // The load picks the reader by comparing this word exactly; an action with another word is
    // skipped when read back.
    appendValue(n, "tipus", QStringLiteral("textstyle"));
    appendValue(n, "font", PercentEncode(fontname));
    appendValue(n, "bold", BoolToStr(bold));
    appendValue(n, "italic", BoolToStr(italic));
    appendValue(n, "underline", BoolToStr(underline));
    appendValue(n, "size", FloatToStrDot(size));
    appendValue(n, "color", color);
    appendValue(n, "align", align);
}

void TRenderActionDrawText::savetonode(XmlNode n) const
{
    appendValue(n, "tipus", QStringLiteral("drawtext"));
    // Encoded once, as every stored template and project has it, so that a
    // reader that decodes once gets the text too.
    appendValue(n, "text", PercentEncode(text));
    appendValue(n, "x", FloatToStrDot(x));
    appendValue(n, "y", FloatToStrDot(y));
    appendValue(n, "w", FloatToStrDot(w));
}

// ----------------------------------------------------------------- rich text

TbaseHtmlMemo::TbaseHtmlMemo(TObject *pare) : TBaseshape(pare), fixeds(std::make_unique<TbaseHtmlMemoFixeds>()) {}

TbaseHtmlMemo::~TbaseHtmlMemo()
{
    ClearActions();
}

// Deletes the actions and then empties the list, since qDeleteAll leaves the dead pointers in it.
// The destructor needs this too, because a QList of plain pointers does not delete what they point
// to.
void TbaseHtmlMemo::ClearActions()
{
    qDeleteAll(LActions);
    LActions.clear();
}

void TbaseHtmlMemo::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    // The own element comes first, so an external save already sees it.
    XmlNode e = n.appendChild(ClassName());
    // Two layers wrap the html, percent-encoding inside a CDATA child; the load removes them in
    // reverse, cdataText first and PercentDecode second.
    appendCDataChild(e, "html", PercentEncode(fhtmltext));
    addInt(e, "columns", fcolumns);
    addBool(e, "justify", fjustify);
    addText(e, "fontname", fontname);
    addFloat(e, "fontsize", fontsize);

    XmlNode actions = e.appendChild("actions");
    // A text style governs the texts drawn after it, so the elements must keep the order of the
    // list.
    for (const TRenderAction *a : LActions)
        a->savetonode(actions.appendChild("action"));

    XmlNode f = e.appendChild("fixeds");
    addBool(f, "name", fixeds->name);
    addBool(f, "color", fixeds->color);
    addBool(f, "size", fixeds->size);
    addBool(f, "style", fixeds->style);
    addBool(f, "align", fixeds->align);

    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
}

void TbaseHtmlMemo::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                                 const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    fcolumns = getInt(e, "columns", 1);
    fjustify = getBool(e, "justify", false);
    // The initial "Arial" is no fallback here, unlike the 1, false and 12 given for the other
    // values.
    fontname = e.attribute("fontname");
    fontsize = getFloat(e, "fontsize", 12.0f);
    if (const XmlNode html = e.firstChild("html"))
        fhtmltext = PercentDecode(cdataText(html));

    // Clearing stands outside the test for "actions", so an element without them leaves the list
    // empty and a second load does not append to the first one's actions.
    ClearActions();
    if (const XmlNode actions = e.firstChild("actions")) {
        for (const XmlNode &a : actions.children("action")) {
            const QString kind = valueOf(a, "tipus");
            // Holds the new action until the list takes it, so a reader that fails half way leaks
            // nothing.
            std::unique_ptr<TRenderAction> action;
            if (kind == QLatin1String("textstyle"))
                action = readSetFont(a);
            else if (kind == QLatin1String("drawtext"))
                action = readDrawText(a);
            else
                continue; // a kind this program does not draw
            // From here the list owns the action, and ClearActions deletes it.
            LActions.append(action.release());
        }
    }

    // Text and actions are already replaced at this point. If "size" fails, name and color are new
    // while size, style and align keep their old values.
    if (const XmlNode f = e.firstChild("fixeds")) {
        fixeds->name = getBoolStrict(f, "name");
        fixeds->color = getBoolStrict(f, "color");
        fixeds->size = getBoolStrict(f, "size");
        fixeds->style = getBoolStrict(f, "style");
        fixeds->align = getBoolStrict(f, "align");
    }
}

// Declares obj with an empty text; the content follows in the statements of customjavascriptprops,
// which must run after this one because they call methods on obj.
QString TbaseHtmlMemo::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    return call(QStringLiteral("var obj=page.newdtphtmltxt"), {text(QString())});
}

QString TbaseHtmlMemo::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                             const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    // The html travels percent-encoded, and the five flags are gathered in a helper object o that
    // setfixeds receives whole. The render actions are not part of the script.
    return call(QStringLiteral("obj.sethtmltext"), {text(PercentEncode(fhtmltext))}) +
           call(QStringLiteral("obj.setcolumns"), {QString::number(fcolumns)}) +
           call(QStringLiteral("obj.setjustify"), {flag(fjustify)}) +
           call(QStringLiteral("obj.setfontsize"), {number(fontsize)}) +
           call(QStringLiteral("obj.setfontname"), {text(fontname)}) + QStringLiteral("var o=new Object();") +
           assign(QStringLiteral("o.name"), flag(fixeds->name)) +
           assign(QStringLiteral("o.color"), flag(fixeds->color)) +
           assign(QStringLiteral("o.size"), flag(fixeds->size)) +
           assign(QStringLiteral("o.align"), flag(fixeds->align)) +
           assign(QStringLiteral("o.style"), flag(fixeds->style)) + QStringLiteral("obj.setfixeds(o);") +
           TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
