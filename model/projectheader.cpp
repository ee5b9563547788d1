/*
 * Reads the header, fonts and finishes of a saved project straight from its XML, and changes its
 * name in the file. Each function parses the file into a local document, walks from the root to
 * the elements it needs and copies the values out, so no result depends on that document. The
 * three readers go through loadRoot; SetDocName loads by itself, reports a missing root with its
 * own message and saves the document it changed.
 */
#include "projectheader.h"

#include "clock.h"
#include "exceptions.h"
#include "projectfile.h"
#include "ubasememo.h"
#include "ustrutils.h"
#include "xmldom.h"

namespace {

// The caller owns doc and must keep it alive while it uses the returned node, which lies in that
// document.
XmlNode loadRoot(const QString &filename, XmlDocument &doc)
{
    projectfile::load(filename, doc);
    return projectfile::root(doc);
}

} // namespace

TDocInfo GetDocInfo(const QString &filename)
{
    XmlDocument doc;
    const XmlNode root = loadRoot(filename, doc);
    const XmlNode pages = projectfile::pages(root);
    const XmlNode session = root.firstChild("Session");

    TDocInfo info;
    info.projectname = session.firstChild("Name").attribute("value");
    // The whole stored value, as the project reader takes it: the time of
    // day keeps its minutes.
    const XmlNode date = session.firstChild("Date");
    // A date that is present but unreadable gives 0; the current time is taken only when the
    // element is missing.
    info.data = date ? strToDoubleDefault(date.attribute("value"), 0) : dateTimeToDays(Clock::now());
    info.userid = session.firstChild("User").attribute("id");
    const XmlNode product = session.firstChild("Product");
    info.productid = product.attribute("code");
    info.entornoid = product.attribute("entorno");
    info.themeid = session.firstChild("Theme").attribute("code");
    info.fromautomatic = StrToBoolDefault(session.firstChild("FromAutomatic").attribute("value"), false);
    info.getfisicalpagecount = StrToIntDefault(pages.attribute("fisicalpages"), 0);
    info.getpagecount = static_cast<qint32>(pages.children("pag").size());
    return info;
}

void GetDocFonts(const QString &filename, QStringList &L)
{
    // Cleared before the load, so a file that throws leaves L empty.
    L.clear();
    XmlDocument doc;
    const XmlNode pages = projectfile::pages(loadRoot(filename, doc));
    const QString memo = TbaseMemo::StaticClassName();
    const QString spine = TBasellom::StaticClassName();
    for (const XmlNode &pag : pages.children("pag")) {
        // Only a cover prints its spine text.
        const bool cover = pag.attribute("classe") == QLatin1String("TDoubleTapa");
        for (const XmlNode &elem : pag.firstChild("formes").children("elem")) {
            const QString clase = elem.attribute("clase");
            if (clase != memo && !(cover && clase == spine))
                continue;
            // The font sits on the child named after the class, not on "elem" itself.
            QString font = elem.firstChild(clase).attribute("font");
            if (font.isEmpty())
                font = QStringLiteral("Arial");
            // The first spelling wins: "Arial" followed by "ARIAL" leaves one entry, "Arial".
            if (!L.contains(font, Qt::CaseInsensitive))
                L.append(font);
        }
    }
}

void GetDocAcabados(const QString &filename, QStringList &L)
{
    // "pages" is not looked up here, so a project without it still gives its finishes.
    L.clear();
    XmlDocument doc;
    const XmlNode acabados = loadRoot(filename, doc).firstChild("Session").firstChild("Acabados");
    for (const XmlNode &a : acabados.children("Acabado"))
        L.append(a.attribute("id"));
}

void SetDocName(const QString &filename, const QString &nom)
{
    XmlDocument doc;
    projectfile::load(filename, doc);
    const XmlNode root = doc.documentElement();
    if (!root)
        throw Exception(QStringLiteral("TdtpDocument.SetDocName:doc.DocumentElement=nil"));
    XmlNode name = root.firstChild("Session").firstChild("Name");
    if (!name || name.attribute("value") == nom)
        return;
    name.setAttribute("value", nom);
    projectfile::save(filename, doc);
}
