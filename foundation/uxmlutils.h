#pragma once

#include "xmldom.h"

#include <QList>
#include <QString>

// Fills list with the nodes that the XPath expression selects relative to
// node, in document order. Throws Exception "n=nil" when node is null (the
// list is then left untouched).
void SelectNodesToList(const XmlNode &node, const QString &path, QList<XmlNode> &list);

// The first direct child of node that is a CDATA section; null when none.
XmlNode FirstCDataChild(const XmlNode &node);
