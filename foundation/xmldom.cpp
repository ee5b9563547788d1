#include "xmldom.h"

#include "exceptions.h"
#include "fileio.h"

#include <QFile>
#include <QVarLengthArray>

#include <cstring>

namespace {

constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration | pugi::format_write_bom;

inline QString fromUtf8(const pugi::char_t *s) { return QString::fromUtf8(s); }

// Collects pugixml's output and writes ">" inside attribute values as
// "&gt;", as the project file's form has it (pugixml escapes only "&", "<"
// and the quote there). The output is followed as markup so that a ">" in
// text, CDATA, comments or instructions is left alone; pugixml hands its
// output over in pieces, so the state carries across calls.
class ByteWriter : public pugi::xml_writer
{
public:
    explicit ByteWriter(QByteArray &out) : m_out(out) {}
    void write(const void *data, size_t size) override
    {
        const char *p = static_cast<const char *>(data);
        size_t from = 0; // start of the run not yet copied
        for (size_t i = 0; i < size; ++i) {
            if (step(p[i])) {
                m_out.append(p + from, static_cast<qsizetype>(i - from));
                m_out.append("&gt;");
                from = i + 1;
            }
        }
        m_out.append(p + from, static_cast<qsizetype>(size - from));
    }

private:
    enum class State { Content, MarkupStart, Tag, AttributeValue, Skipped, Doctype };

    // Follows one character; true when it is a ">" to write escaped.
    bool step(char c)
    {
        switch (m_state) {
        case State::Content:
            if (c == '<') {
                m_state = State::MarkupStart;
                m_start.clear();
            }
            break;
        case State::MarkupStart:
            markupStart(c);
            break;
        case State::Tag:
            if (c == '"')
                m_state = State::AttributeValue;
            else if (c == '>')
                m_state = State::Content;
            break;
        case State::AttributeValue:
            if (c == '"') {
                m_state = State::Tag;
            } else if (c == '>') {
                return true;
            }
            break;
        case State::Skipped:
            // Ends at the terminator chosen by the markup's opening.
            m_last[0] = m_last[1];
            m_last[1] = m_last[2];
            m_last[2] = c;
            if (std::memcmp(m_last + 3 - m_endLength, m_end, m_endLength) == 0)
                m_state = State::Content;
            break;
        case State::Doctype:
            doctype(c);
            break;
        }
        return false;
    }

    // After "<": an element tag, or markup whose text is written unchanged.
    void markupStart(char c)
    {
        m_start.append(c);
        if (m_start == "?") {
            skipUntil("?>");
        } else if (m_start == "![CDATA[") {
            skipUntil("]]>");
        } else if (m_start == "!--") {
            skipUntil("-->");
        } else if (m_start == "!DOCTYPE") {
            m_state = State::Doctype;
            m_depth = 0;
            m_quote = 0;
        } else if (m_start[0] != '!' || !isOpeningPrefix(m_start)) {
            m_state = c == '>' ? State::Content : State::Tag;
        }
    }

    static bool isOpeningPrefix(const QByteArray &start)
    {
        for (const char *opening : {"![CDATA[", "!--", "!DOCTYPE"})
            if (QByteArray(opening).startsWith(start))
                return true;
        return false;
    }

    void skipUntil(const char *end)
    {
        m_state = State::Skipped;
        m_end = end;
        m_endLength = std::strlen(end);
        std::memset(m_last, 0, sizeof m_last);
    }

    // A document type's internal subset may hold quoted ">" and "[...]".
    void doctype(char c)
    {
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '[') {
            ++m_depth;
        } else if (c == ']') {
            --m_depth;
        } else if (c == '>' && m_depth <= 0) {
            m_state = State::Content;
        }
    }

    QByteArray &m_out;
    State m_state = State::Content;
    QByteArray m_start;         // the markup's opening read so far
    const char *m_end = "";     // the terminator of skipped markup
    size_t m_endLength = 0;     // at most 3
    char m_last[3] = {0, 0, 0}; // the last characters of skipped markup
    int m_depth = 0;
    char m_quote = 0;
};

} // namespace

unsigned xmlParseFlags()
{
    // No end-of-line normalisation: texts keep CR LF as the program wrote
    // them. A whitespace-only text that is an element's only child is kept
    // (a text of one blank is a value, not layout).
    return (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;
}

// ---------------------------------------------------------------- XmlNode

QString XmlNode::name() const { return isElement() ? fromUtf8(m_node.name()) : QString(); }

bool XmlNode::nameIs(const char *name) const { return isElement() && std::strcmp(m_node.name(), name) == 0; }

bool XmlNode::hasAttribute(const char *name) const { return static_cast<bool>(m_node.attribute(name)); }

bool XmlNode::hasAttribute(const QString &name) const { return hasAttribute(name.toUtf8().constData()); }

QString XmlNode::attribute(const char *name, const QString &def) const
{
    pugi::xml_attribute a = m_node.attribute(name);
    return a ? fromUtf8(a.value()) : def;
}

QString XmlNode::attribute(const QString &name, const QString &def) const
{
    return attribute(name.toUtf8().constData(), def);
}

void XmlNode::setAttribute(const char *name, const QString &value)
{
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a)
        a = m_node.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

void XmlNode::setAttribute(const QString &name, const QString &value)
{
    setAttribute(name.toUtf8().constData(), value);
}

void XmlNode::removeAttribute(const char *name) { m_node.remove_attribute(name); }

QList<QPair<QString, QString>> XmlNode::attributes() const
{
    QList<QPair<QString, QString>> out;
    for (pugi::xml_attribute a : m_node.attributes())
        out.append({fromUtf8(a.name()), fromUtf8(a.value())});
    return out;
}

XmlNode XmlNode::firstChildElement() const
{
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

XmlNode XmlNode::firstChild(const QString &name) const { return m_node.child(name.toUtf8().constData()); }

XmlNode XmlNode::nextSiblingElement() const
{
    for (pugi::xml_node c = m_node.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

namespace {

// A list of nodes made in one allocation.
QList<XmlNode> nodeList(const QVarLengthArray<pugi::xml_node, 32> &nodes)
{
    QList<XmlNode> out;
    out.reserve(nodes.size());
    for (const pugi::xml_node &n : nodes)
        out.append(n);
    return out;
}

} // namespace

QList<XmlNode> XmlNode::children(const char *name) const
{
    QVarLengthArray<pugi::xml_node, 32> found;
    for (pugi::xml_node c = m_node.child(name); c; c = c.next_sibling(name))
        found.append(c);
    return nodeList(found);
}

QList<XmlNode> XmlNode::children(const QString &name) const { return children(name.toUtf8().constData()); }

QList<XmlNode> XmlNode::childElements() const
{
    QVarLengthArray<pugi::xml_node, 32> found;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            found.append(c);
    return nodeList(found);
}

QList<XmlNode> XmlNode::childNodes() const
{
    QList<XmlNode> out;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        out.append(c);
    return out;
}

XmlNode XmlNode::appendChild(const char *name) { return m_node.append_child(name); }

XmlNode XmlNode::appendChild(const QString &name) { return m_node.append_child(name.toUtf8().constData()); }

XmlNode XmlNode::prependChild(const char *name) { return m_node.prepend_child(name); }

XmlNode XmlNode::appendCData(const QString &text)
{
    pugi::xml_node n = m_node.append_child(pugi::node_cdata);
    n.set_value(text.toUtf8().constData());
    return n;
}

XmlNode XmlNode::appendText(const QString &text)
{
    pugi::xml_node n = m_node.append_child(pugi::node_pcdata);
    n.set_value(text.toUtf8().constData());
    return n;
}

XmlNode XmlNode::appendCopy(const XmlNode &source) { return m_node.append_copy(source.m_node); }

bool XmlNode::removeChild(const XmlNode &child) { return m_node.remove_child(child.m_node); }

void XmlNode::removeChildren()
{
    while (pugi::xml_node c = m_node.first_child())
        m_node.remove_child(c);
}

QString XmlNode::text() const
{
    if (isText() || isCData())
        return fromUtf8(m_node.value());
    pugi::xml_node first;
    int count = 0;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            if (!count++)
                first = c;
        }
    if (count == 0)
        return {};
    if (count == 1)
        return fromUtf8(first.value());
    QByteArray all;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            all.append(c.value());
    return QString::fromUtf8(all);
}

void XmlNode::setText(const QString &text)
{
    removeChildren();
    appendText(text);
}

QByteArray XmlNode::toBytes() const
{
    QByteArray out;
    out.append("\xEF\xBB\xBF");
    ByteWriter w(out);
    m_node.print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

// ------------------------------------------------------------ XmlDocument

namespace {
QString parseErrorText(const pugi::xml_parse_result &r)
{
    return QStringLiteral("XML parse error: %1 at offset %2")
        .arg(QString::fromUtf8(r.description()))
        .arg(static_cast<qint64>(r.offset));
}
} // namespace

bool XmlDocument::tryParse(const QByteArray &bytes, QString *error)
{
    pugi::xml_parse_result r =
        m_doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), xmlParseFlags(), pugi::encoding_auto);
    if (r)
        return true;
    if (error)
        *error = parseErrorText(r);
    return false;
}

void XmlDocument::parseRootOptional(const QByteArray &bytes)
{
    pugi::xml_parse_result r =
        m_doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), xmlParseFlags(), pugi::encoding_auto);
    if (r)
        return;
    if (r.status != pugi::status_no_document_element)
        throw EXmlError(parseErrorText(r));
    // The parser also answers "no document element" for bare text; only
    // markup-free whitespace, a prolog and comments make an empty document.
    pugi::xml_document probe;
    probe.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), xmlParseFlags() | pugi::parse_fragment,
                      pugi::encoding_auto);
    for (pugi::xml_node c = probe.first_child(); c; c = c.next_sibling()) {
        const bool text = c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata;
        if (text && !QString::fromUtf8(c.value()).trimmed().isEmpty())
            throw EXmlError(parseErrorText(r));
    }
    m_doc.reset();
}

void XmlDocument::parse(const QByteArray &bytes)
{
    QString error;
    if (!tryParse(bytes, &error))
        throw EXmlError(error);
}

void XmlDocument::load(const QString &path) { parse(readWholeFile(path)); }

XmlNode XmlDocument::createDocumentElement(const char *name)
{
    m_doc.reset();
    return m_doc.append_child(name);
}

XmlNode XmlDocument::createDocumentElement(const QString &name)
{
    return createDocumentElement(name.toUtf8().constData());
}

QByteArray XmlDocument::toBytes() const
{
    QByteArray out;
    ByteWriter w(out);
    m_doc.save(w, "", kFormat, pugi::encoding_utf8);
    return out;
}

void XmlDocument::save(const QString &path) const { writeFileAtomic(path, toBytes()); }
