/*
 * Reads and writes element text held in CDATA sections, falling back to plain text on reading, and
 * brings line breaks to one form.
 */
#include "modelxml.h"

#include "uxmlutils.h"

#include <QRegularExpression>

namespace modelxml {

QString cdataText(const XmlNode &n)
{
    const XmlNode cdata = FirstCDataChild(n);
    return cdata ? cdata.text() : n.text();
}

QString decodedText(const XmlNode &n)
{
    if (!n.isElement())
        return PercentDecode(cdataText(n));
    pugi::xml_node holder = FirstCDataChild(n).raw();
    if (!holder) {
        // No CDATA: the plain text, unless several pieces make it up.
        int pieces = 0;
        // Counts every text piece but keeps the first, which is decoded directly when it is the
        // only one.
        for (pugi::xml_node c = n.raw().first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata && !pieces++)
                holder = c;
        if (pieces == 0)
            return QString();
        if (pieces > 1)
            return PercentDecode(n.text());
    }
    return percentDecodeUtf8Text(holder.value());
}

XmlNode appendCDataChild(XmlNode parent, const char *name, const QString &text)
{
    XmlNode child = parent.appendChild(name);
    child.appendCData(text);
    return child;
}

QString normaliseLineBreaks(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // Drops one final break only: "a\nb\n" gives two lines, and "a\n\n" keeps one break. An empty
    // text stays a single empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace modelxml
