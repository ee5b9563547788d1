/*
 * Saves a two-coloured rectangle and its palette as XML, reads them back, and writes the script
 * calls that rebuild it. Saving and loading both begin in TBaseshape, which handles the part
 * common to the kinds, and continue in the child element named by the class. The palette entries
 * are heap objects owned by lcolors, and a load replaces the whole list.
 */
#include "ubaserectangle.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

using namespace modelxml;

// ---------------------------------------------------------- palette entry

Tbasecolor::Tbasecolor() : id(NewGuidString()) {}

// The copy takes over the source's id as well, dropping the fresh one its constructor made.
void Tbasecolor::Assign(const Tbasecolor &c)
{
    value = c.value;
    name = c.name;
    id = c.id;
}

void Tbasecolor::savetonode(XmlNode ncolor) const
{
    XmlNode e = ncolor.appendChild("Tbasecolor");
    addText(e, "name", name);
    addText(e, "id", id);
    addColor(e, "value", value);
    // The element is already in the tree when this throws, so the caller is left with a partly
    // written document.
    if (id.isEmpty())
        throw Exception(QStringLiteral("e"));
}

void Tbasecolor::loadfromxml(const XmlNode &ncolor)
{
    name = ncolor.attribute("name");
    // Without the attribute, the identifier made by the constructor stays; an attribute that is
    // present but empty ends in the exception below.
    if (ncolor.hasAttribute("id"))
        id = ncolor.attribute("id");
    if (id.isEmpty())
        throw Exception(QStringLiteral("e"));
    value = getColor(ncolor, "value");
}

// -------------------------------------------------------------- rectangle

TbaseRectangle::~TbaseRectangle()
{
    ClearColors();
}

void TbaseRectangle::ClearColors()
{
    qDeleteAll(lcolors);
    lcolors.clear();
}

void TbaseRectangle::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    // Writes the "clase" attribute, by which ownNode later finds the child added next under the
    // same ClassName().
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
    XmlNode e = n.appendChild(ClassName());
    addColor(e, "color", fcolor);
    addColor(e, "color2", fcolor2);
    addInt(e, "transpmmH", ftranspmmH);
    addInt(e, "transpmmV", ftranspmmV);
    addInt(e, "trama1", ftrama1);
    addInt(e, "trama2", ftrama2);
    addText(e, "paletelimited", BoolToLowerStr(paletelimited));
    XmlNode list = e.appendChild("list");
    for (const Tbasecolor *c : lcolors)
        c->savetonode(list);
}

void TbaseRectangle::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                                  const WebConstantList *LConstants, const QString &basetemplateid)
{
    // Must precede ownNode, because the external load event raised in here may change the element.
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    fcolor = getColor(e, "color");
    fcolor2 = getColor(e, "color2");
    // The current value is the fallback, so a new rectangle read from an element without "trama2"
    // keeps 1.
    ftrama1 = getInt(e, "trama1", ftrama1);
    ftranspmmH = getInt(e, "transpmmH", ftranspmmH);
    ftranspmmV = getInt(e, "transpmmV", ftranspmmV);
    ftrama2 = getInt(e, "trama2", ftrama2);
    if (e.hasAttribute("paletelimited"))
        paletelimited = getBool(e, "paletelimited", false);

    // Done before the early return, so that reloading from an element without a list does not keep
    // the old palette.
    ClearColors();
    // The palette is written inside the rectangle's own element; files from
    // elsewhere carry it directly under "elem".
    XmlNode list = e.firstChild("list");
    if (!list)
        list = n.firstChild("list");
    if (!list)
        return;
    for (const XmlNode &c : list.children("Tbasecolor")) {
        // The smart pointer frees the entry if loadfromxml throws; lcolors takes ownership only
        // after a complete read.
        auto entry = std::make_unique<Tbasecolor>();
        entry->loadfromxml(c);
        lcolors.append(entry.release());
    }
}

QString TbaseRectangle::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    // Declares the script variable obj, which the calls from customjavascriptprops then use.
    return call(QStringLiteral("var obj=page.newdtprectangle"),
                {text(ColorToHtml(fcolor)), text(ColorToHtml(fcolor2))});
}

QString TbaseRectangle::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                              const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    QString out = call(QStringLiteral("obj.setTranspMMH"), {QString::number(ftranspmmH)}) +
                  call(QStringLiteral("obj.setTranspMMV"), {QString::number(ftranspmmV)}) +
                  call(QStringLiteral("obj.setTrama1"), {QString::number(ftrama1)}) +
                  call(QStringLiteral("obj.setTrama2"), {QString::number(ftrama2)});
    for (const Tbasecolor *c : lcolors)
        out += call(QStringLiteral("obj.addcolortolist"), {text(ColorToHtml(c->value)), text(c->name), text(c->id)});
    return out + call(QStringLiteral("obj.setpaletelimited"), {flag(paletelimited)}) +
           TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
