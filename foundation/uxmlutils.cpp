/*
 * Finds XML nodes by XPath or by CDATA type, turning pugixml's XPath errors into EXmlError.
 */
#include "uxmlutils.h"

#include "exceptions.h"

void SelectNodesToList(const XmlNode &node, const QString &path, QList<XmlNode> &list)
{
    if (node.isNull())
        throw Exception(QStringLiteral("n=nil"));
    // Cleared before the query runs, so an invalid expression leaves the list empty.
    list.clear();
    pugi::xpath_node_set set;
    try {
        set = node.raw().select_nodes(path.toUtf8().constData());
    } catch (const pugi::xpath_exception &e) {
        throw EXmlError(QString::fromUtf8(e.what()));
    }
    set.sort(); // document order
    // Attribute matches have a null node() and are skipped.
    for (const pugi::xpath_node &n : set)
        if (n.node())
            list.append(XmlNode(n.node()));
}

XmlNode FirstCDataChild(const XmlNode &node)
{
    for (pugi::xml_node c = node.raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata)
            return c;
    return {};
}
