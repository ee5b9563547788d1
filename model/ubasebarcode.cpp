/*
 * Saves, loads and exports a barcode's two texts, the current one and the template's, on top of
 * what TBaseshape handles. In the file the current text is the CDATA of the class element and the
 * original is a child of it; both are percent-encoded there and in the script.
 */
#include "ubasebarcode.h"

#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"
#include "uxmlutils.h"

using namespace modelxml;

void Tbasebarcode::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
    XmlNode e = n.appendChild(ClassName());
    // Written ahead of the "original" child; loadfromnode takes the element's first CDATA child as
    // ftext.
    e.appendCData(PercentEncode(ftext));
    appendCDataChild(e, "original", PercentEncode(forigtext));
}

void Tbasebarcode::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                                const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    // The element's own text only: the "original" child is not part of it.
    const XmlNode cdata = FirstCDataChild(e);
    ftext = PercentDecode(cdata ? cdata.text() : QString());
    // A file without "original" uses the current text for both, so forigtext does not keep a value
    // from an earlier load.
    if (const XmlNode original = e.firstChild("original"))
        forigtext = PercentDecode(cdataText(original));
    else
        forigtext = ftext;
}

QString Tbasebarcode::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var obj=page.newdtpbarcode();");
}

QString Tbasebarcode::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                            const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    return call(QStringLiteral("obj.settext"), {text(PercentEncode(ftext))}) +
           call(QStringLiteral("obj.setorigtext"), {text(PercentEncode(forigtext))}) +
           TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
