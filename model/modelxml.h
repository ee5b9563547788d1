#pragma once

#include "regional.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <charconv>

// The stored forms of the model's XML: booleans "-1"/"0" (read leniently),
// numbers in the regional general form (read with either mark), colours as
// the decimal of their 24 colour bits (read back opaque).
namespace modelxml {

// Writing: the add* forms append a value to an element the writer has just
// added, without looking for the name, so each name is added once. Numbers
// are formatted on the stack and handed over as bytes.

// A number's stored text.
struct NumberText
{
    char bytes[kFloatCharsLength];
    size_t length = 0;
};
inline NumberText floatText(double v, QChar mark)
{
    NumberText t;
    t.length = static_cast<size_t>(floatToCharsGeneral(t.bytes, v, mark) - t.bytes);
    return t;
}
inline NumberText intText(qint64 v)
{
    NumberText t;
    t.length = static_cast<size_t>(std::to_chars(t.bytes, t.bytes + sizeof t.bytes, v).ptr - t.bytes);
    return t;
}
inline NumberText boolText(bool v)
{
    return v ? NumberText{{'-', '1'}, 2} : NumberText{{'0'}, 1};
}

inline void addNumber(XmlNode n, const char *name, const NumberText &t)
{
    n.appendAttribute(name, t.bytes, t.length);
}
inline void addText(XmlNode n, const char *name, const QString &v)
{
    n.appendAttribute(name, v);
}
inline void addBool(XmlNode n, const char *name, bool v)
{
    addNumber(n, name, boolText(v));
}
inline void addFloat(XmlNode n, const char *name, double v)
{
    addNumber(n, name, floatText(v, decimalMark()));
}
inline void addDot(XmlNode n, const char *name, float v)
{
    addNumber(n, name, floatText(v, QLatin1Char('.')));
}
inline void addInt(XmlNode n, const char *name, qint64 v)
{
    addNumber(n, name, intText(v));
}
inline void addColor(XmlNode n, const char *name, quint32 argb)
{
    addInt(n, name, argb & 0xFFFFFFu);
}

// Reading: straight from the value's bytes, without a text in between, from
// an element or from its attributes gathered for a reader that takes many.
inline const char *storedValue(const XmlNode &n, const char *name)
{
    return n.attributeUtf8(name);
}
inline const char *storedValue(const XmlAttributes &a, const char *name)
{
    return a.utf8(name);
}
// PercentDecode of the attribute's value, decoded from its bytes; a null
// text when it is missing.
template<class Source>
QString decodedValue(const Source &s, const char *name)
{
    const char *v = storedValue(s, name);
    return v ? percentDecodeUtf8Text(v) : QString();
}
template<class Source>
bool getBool(const Source &s, const char *name, bool def)
{
    return utf8ToBoolDefault(storedValue(s, name), def);
}
template<class Source>
float getFloat(const Source &s, const char *name, float def)
{
    return utf8ToFloatDefault(storedValue(s, name), def);
}
template<class Source>
qint32 getInt(const Source &s, const char *name, qint32 def)
{
    return utf8ToIntDefault(storedValue(s, name), def);
}
// Opaque; a missing or malformed text gives opaque black.
template<class Source>
quint32 getColor(const Source &s, const char *name)
{
    return utf8HtmlToColor(storedValue(s, name), 0);
}

// The same readings of a value already found (null when missing), as one
// pass over an element (XmlAttributeSlots) gives them.
inline QString textValue(const char *v, const QString &def = QString())
{
    return v ? QString::fromUtf8(v) : def;
}
inline QString decodedValue(const char *v)
{
    return v ? percentDecodeUtf8Text(v) : QString();
}
inline bool boolValue(const char *v, bool def)
{
    return utf8ToBoolDefault(v, def);
}
inline float floatValue(const char *v, float def)
{
    return utf8ToFloatDefault(v, def);
}
inline qint32 intValue(const char *v, qint32 def)
{
    return utf8ToIntDefault(v, def);
}
inline quint32 colorValue(const char *v)
{
    return utf8HtmlToColor(v, 0);
}
// Whether n is no element or one without a name (a reader's sign of a
// broken tree), without making the name's text.
inline bool isUnnamed(const XmlNode &n)
{
    return !n.isElement() || !*n.raw().name();
}

// The text of the element's first CDATA section, or its plain text when it
// has none (the program always writes the section; other writers may not).
QString cdataText(const XmlNode &n);
// PercentDecode(cdataText(n)), decoded from the node's bytes when one node
// holds the text.
QString decodedText(const XmlNode &n);
// Appends a child holding one CDATA section with the text.
XmlNode appendCDataChild(XmlNode parent, const char *name, const QString &text);
// Splits at CR LF, CR or LF and joins with CR LF, no break after the last line.
QString normaliseLineBreaks(const QString &text);

// Strict readers of attributes: a missing or malformed value raises
// EConvertError. Numbers take the regional decimal mark only.
inline bool getBoolStrict(const XmlNode &n, const char *name)
{
    return StrToBool(n.attribute(name));
}
inline float getFloatStrict(const XmlNode &n, const char *name)
{
    return static_cast<float>(StrToFloat(n.attribute(name)));
}

} // namespace modelxml
