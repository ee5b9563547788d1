#include "modelxml.h"

#include "uxmlutils.h"

#include <QRegularExpression>

namespace modelxml {

QString cdataText(const XmlNode &n)
{
    const XmlNode cdata = FirstCDataChild(n);
    return cdata ? cdata.text() : n.text();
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
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace modelxml
