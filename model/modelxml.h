#pragma once

#include "regional.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <charconv>

// The stored forms of the model's XML: booleans "-1"/"0" (read leniently),
// numbers in the regional general form (read with either mark), colours as
// the decimal of their 24 colour bits (read back opaque).
namespace modelxml {

// Numbers are formatted on the stack and handed over as bytes.
inline void setBool(XmlNode n, const char *name, bool v)
{
    if (v)
        n.setAttribute(name, "-1", 2);
    else
        n.setAttribute(name, "0", 1);
}
inline void setFloat(XmlNode n, const char *name, double v)
{
    char buf[kFloatCharsLength];
    n.setAttribute(name, buf, static_cast<size_t>(floatToCharsGeneral(buf, v, decimalMark()) - buf));
}
inline void setDot(XmlNode n, const char *name, float v)
{
    char buf[kFloatCharsLength];
    n.setAttribute(name, buf, static_cast<size_t>(floatToCharsGeneral(buf, v, QLatin1Char('.')) - buf));
}
inline void setInt(XmlNode n, const char *name, qint64 v)
{
    char buf[24];
    n.setAttribute(name, buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
inline void setColor(XmlNode n, const char *name, quint32 argb)
{
    setInt(n, name, argb & 0xFFFFFFu);
}

inline bool getBool(const XmlNode &n, const char *name, bool def)
{
    return StrToBoolDefault(n.attribute(name), def);
}
inline float getFloat(const XmlNode &n, const char *name, float def)
{
    return StrToFloatDefault(n.attribute(name), def);
}
inline qint32 getInt(const XmlNode &n, const char *name, qint32 def)
{
    return StrToIntDefault(n.attribute(name), def);
}
// Opaque; a missing or malformed text gives opaque black.
inline quint32 getColor(const XmlNode &n, const char *name)
{
    return HtmlToColor(n.attribute(name), 0);
}

// The text of the element's first CDATA section, or its plain text when it
// has none (the program always writes the section; other writers may not).
QString cdataText(const XmlNode &n);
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
