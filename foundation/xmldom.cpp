#include "xmldom.h"

#include "exceptions.h"
#include "fileio.h"

#include <QFile>
#include <QIODevice>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration | pugi::format_write_bom;

// The library's memory pages, kept when a document goes for the next one to
// take: a project is read and written whole every few minutes, and memory
// handed back to the system comes back one page fault at a time. Blocks
// carry their size in front; blocks of the sizes the library asks for most
// (its pages, up to 64 KiB) are kept, up to 64 MiB in all.
class XmlMemory
{
public:
    static void *allocate(size_t size)
    {
        if (size <= kLargestKept) {
            XmlMemory &m = instance();
            std::lock_guard lock(m.m_mutex);
            for (SizeClass &c : m.m_classes) {
                if (c.size == size && !c.blocks.empty()) {
                    void *block = c.blocks.back();
                    c.blocks.pop_back();
                    m.m_keptBytes -= size;
                    return static_cast<char *>(block) + kHeader;
                }
            }
        }
        void *block = std::malloc(size + kHeader);
        if (!block)
            return nullptr;
        *static_cast<size_t *>(block) = size;
        return static_cast<char *>(block) + kHeader;
    }

    static void deallocate(void *pointer)
    {
        if (!pointer)
            return;
        void *block = static_cast<char *>(pointer) - kHeader;
        const size_t size = *static_cast<size_t *>(block);
        if (size <= kLargestKept) {
            XmlMemory &m = instance();
            std::lock_guard lock(m.m_mutex);
            if (m.m_keptBytes + size <= kMostKept) {
                for (SizeClass &c : m.m_classes) {
                    if (c.size == 0)
                        c.size = size;
                    if (c.size == size) {
                        c.blocks.push_back(block);
                        m.m_keptBytes += size;
                        return;
                    }
                }
            }
        }
        std::free(block);
    }

private:
    static constexpr size_t kHeader = 16; // keeps malloc's alignment
    static constexpr size_t kLargestKept = 64 * 1024;
    static constexpr size_t kMostKept = 64 * 1024 * 1024;

    struct SizeClass
    {
        size_t size = 0;
        std::vector<void *> blocks;
    };

    // Never destroyed: documents may go after static objects have.
    static XmlMemory &instance()
    {
        static XmlMemory *m = new XmlMemory;
        return *m;
    }

    std::mutex m_mutex;
    SizeClass m_classes[4];
    size_t m_keptBytes = 0;
};

// Before any document takes memory. An address-sanitizer build leaves every
// page to the system's allocator, so that it sees each page's use.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PHOTOBOOK_XML_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PHOTOBOOK_XML_SANITIZED 1
#endif
#ifndef PHOTOBOOK_XML_SANITIZED
const bool g_xmlMemoryInstalled = [] {
    pugi::set_memory_management_functions(XmlMemory::allocate, XmlMemory::deallocate);
    return true;
}();
#endif

#if PUGIXML_VERSION >= 1110 && !defined(PUGIXML_COMPACT) && !defined(PUGIXML_WCHAR_MODE)
// Whether every record of the tree below node reads in place as the library
// reads it: the same names, values, links and attributes.
bool recordsMatch(pugi::xml_node node)
{
    const auto *r = reinterpret_cast<const XmlRecords::Node *>(node.internal_object());
    if (XmlRecords::of(node) != r)
        return false;
    auto same = [](const char *raw, const char *api) {
        return XmlRecords::text(raw) == api || (!*XmlRecords::text(raw) && !*api);
    };
    if (!same(r->name, node.name()) || !same(r->value, node.value()) ||
        reinterpret_cast<pugi::xml_node_struct *>(r->parent) != node.parent().internal_object() ||
        reinterpret_cast<pugi::xml_node_struct *>(r->firstChild) != node.first_child().internal_object() ||
        reinterpret_cast<pugi::xml_node_struct *>(r->nextSibling) != node.next_sibling().internal_object() ||
        reinterpret_cast<pugi::xml_attribute_struct *>(r->firstAttribute) != node.first_attribute().internal_object())
        return false;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const auto *ra = reinterpret_cast<const XmlRecords::Attribute *>(a.internal_object());
        if (!same(ra->name, a.name()) || !same(ra->value, a.value()) ||
            reinterpret_cast<pugi::xml_attribute_struct *>(ra->next) != a.next_attribute().internal_object())
            return false;
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (!recordsMatch(c))
            return false;
    return true;
}

// A parsed tree of every node kind the program reads, with an attribute and
// an element added through the library, read both ways.
bool recordsReadable()
{
    static const char kSample[] = "<?xml version=\"1.0\"?><!-- c --><r a=\"1\" bb=\"22\" c=\"\">"
                                  "<x y=\"&amp;\"/>text<![CDATA[cd]]><x/><?pi v?><z>t</z></r>";
    pugi::xml_document doc;
    if (!doc.load_string(kSample, pugi::parse_full))
        return false;
    pugi::xml_node root = doc.document_element();
    root.append_attribute("added");
    root.append_child("appended").append_attribute("v").set_value("w");
    root.prepend_child(pugi::node_pcdata).set_value("first");
    return recordsMatch(doc);
}
#endif

inline QString fromUtf8(const pugi::char_t *s) { return QString::fromUtf8(s); }

// Writes the UTF-8 form of UTF-16 units at out as QString::toUtf8 gives it
// (a lone surrogate as "?"); out has room for three bytes a unit. Returns
// the end.
char *toUtf8Bytes(const char16_t *in, qsizetype n, char *out)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = in[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (u >> 18));
            *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out++ = '?';
        }
    }
    return out;
}

// Hands the UTF-8 form of text to f as bytes and length, as far as its
// first NUL (where the library's strings end), from the stack for the short
// texts that attributes mostly hold.
template<class F>
void withUtf8(const QString &text, F &&f)
{
    constexpr qsizetype kShort = 256;
    const qsizetype n = text.size();
    if (n > kShort) {
        const QByteArray bytes = text.toUtf8();
        f(bytes.constData(), std::strlen(bytes.constData()));
        return;
    }
    char buffer[3 * kShort];
    const char *end = toUtf8Bytes(reinterpret_cast<const char16_t *>(text.constData()), n, buffer);
    f(buffer, ::strnlen(buffer, static_cast<size_t>(end - buffer)));
}

// Passes pugixml's output on and writes ">" inside attribute values as
// "&gt;", as the project file's form has it (pugixml escapes only "&", "<"
// and the quote there). The output is followed as markup so that a ">" in
// text, CDATA, comments or instructions is left alone; pugixml hands its
// output over in pieces, so the state carries across calls. A piece goes on
// whole unless a ">" in it needs escaping.
class EscapingWriter : public pugi::xml_writer
{
public:
    // Into a byte array, appended.
    explicit EscapingWriter(QByteArray &out) : m_bytes(&out) {}
    // Into a device; failed() tells whether it refused bytes.
    explicit EscapingWriter(QIODevice &out) : m_device(&out) {}

    void write(const void *data, size_t size) override
    {
        const char *p = static_cast<const char *>(data);
        const char *const end = p + size;
        const char *from = p; // the bytes not handed on yet
        while (p < end) {
            switch (m_state) {
            case State::Content: {
                const char *lt = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
                if (!lt) {
                    p = end;
                    break;
                }
                p = lt + 1;
                m_state = State::MarkupStart;
                m_startLength = 0;
                break;
            }
            case State::Tag:
            case State::AttributeValue:
                p = scanTag(p, end, from);
                break;
            case State::MarkupStart:
                markupStart(*p++);
                break;
            case State::Skipped: {
                // Every terminator ends in ">".
                while (p < end) {
                    const char *gt = static_cast<const char *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
                    const char *upTo = gt ? gt + 1 : end;
                    remember(p, upTo);
                    p = upTo;
                    if (gt && std::memcmp(m_last + 3 - m_endLength, m_end, m_endLength) == 0) {
                        m_state = State::Content;
                        break;
                    }
                }
                break;
            }
            case State::Doctype:
                doctype(*p++);
                break;
            }
        }
        put(from, end);
    }

    bool failed() const { return m_failed; }

private:
    enum class State { Content, MarkupStart, Tag, AttributeValue, Skipped, Doctype };

    void put(const char *from, const char *to)
    {
        const auto n = to - from;
        if (n <= 0)
            return;
        if (m_bytes)
            m_bytes->append(from, static_cast<qsizetype>(n));
        else if (!m_failed)
            m_failed = m_device->write(from, static_cast<qint64>(n)) != static_cast<qint64>(n);
    }

    // One quote or ">" inside a tag; false when it ends the tag. A value
    // holds no quote (pugixml writes it as "&quot;").
    bool inTag(const char *at, const char *&from)
    {
        if (*at == '"') {
            m_state = m_state == State::Tag ? State::AttributeValue : State::Tag;
        } else if (m_state == State::AttributeValue) {
            put(from, at);
            put(kGt, kGt + 4);
            from = at + 1;
        } else {
            m_state = State::Content;
            return false;
        }
        return true;
    }

    // Follows a tag from p: returns where the tag ends (just after it), or
    // end when it goes on in the next piece.
    const char *scanTag(const char *p, const char *end, const char *&from)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i close = _mm_set1_epi8('>');
        for (; end - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
            const auto closes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, close)));
            if (!closes) {
                // Only quotes: an odd count crosses into or out of a value.
                if (__builtin_popcount(quotes) & 1)
                    m_state = m_state == State::Tag ? State::AttributeValue : State::Tag;
                continue;
            }
            for (unsigned hits = quotes | closes; hits; hits &= hits - 1) {
                const char *at = p + __builtin_ctz(hits);
                if (!inTag(at, from))
                    return at + 1;
            }
        }
#endif
        for (; p < end; ++p)
            if ((*p == '"' || *p == '>') && !inTag(p, from))
                return p + 1;
        return end;
    }

    // After "<": an element tag, or markup whose text is written unchanged.
    void markupStart(char c)
    {
        if (m_startLength == 0 && c != '!' && c != '?') {
            m_state = c == '>' ? State::Content : State::Tag;
            return;
        }
        m_start[m_startLength++] = c;
        const std::string_view start(m_start, m_startLength);
        if (start == "?") {
            skipUntil("?>");
        } else if (start == "![CDATA[") {
            skipUntil("]]>");
        } else if (start == "!--") {
            skipUntil("-->");
        } else if (start == "!DOCTYPE") {
            m_state = State::Doctype;
            m_depth = 0;
            m_quote = 0;
        } else if (!isOpeningPrefix(start)) {
            m_state = c == '>' ? State::Content : State::Tag;
        }
    }

    static bool isOpeningPrefix(std::string_view start)
    {
        for (std::string_view opening : {"![CDATA[", "!--", "!DOCTYPE"})
            if (opening.substr(0, start.size()) == start)
                return true;
        return false;
    }

    // Keeps the last three characters of skipped markup.
    void remember(const char *from, const char *to)
    {
        for (const char *c = to - std::min<ptrdiff_t>(to - from, 3); c < to; ++c) {
            m_last[0] = m_last[1];
            m_last[1] = m_last[2];
            m_last[2] = *c;
        }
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

    static constexpr char kGt[] = "&gt;";

    QByteArray *m_bytes = nullptr;
    QIODevice *m_device = nullptr;
    bool m_failed = false;
    State m_state = State::Content;
    char m_start[8] = {};       // the markup's opening read so far
    size_t m_startLength = 0;   // at most 8: the longest opening
    const char *m_end = "";     // the terminator of skipped markup
    size_t m_endLength = 0;     // at most 3
    char m_last[3] = {0, 0, 0}; // the last characters of skipped markup
    int m_depth = 0;
    char m_quote = 0;
};

} // namespace

#if PUGIXML_VERSION >= 1110 && !defined(PUGIXML_COMPACT) && !defined(PUGIXML_WCHAR_MODE)
// After the memory functions are installed (above), so that the sample
// document takes and gives back its memory the way every other does.
bool g_xmlRecordsReadable = recordsReadable();
#endif

unsigned xmlParseFlags()
{
    // No end-of-line normalisation: texts keep CR LF as the program wrote
    // them. A whitespace-only text that is an element's only child is kept
    // (a text of one blank is a value, not layout).
    return (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;
}

unsigned xmlFormatFlags() { return kFormat; }

// ---------------------------------------------------------------- XmlNode

QString XmlNode::name() const { return isElement() ? fromUtf8(m_node.name()) : QString(); }

bool XmlNode::nameIs(const char *name) const { return isElement() && std::strcmp(m_node.name(), name) == 0; }

namespace {

const XmlRecords::Node *recordOf(pugi::xml_node n)
{
    return XmlRecords::of(n);
}

pugi::xml_node nodeOf(XmlRecords::Node *r)
{
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct *>(r));
}

// Names compared in place, as the library compares them: short, and most
// differ in their first bytes.
bool sameXmlName(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The first attribute of that name, null when there is none.
const XmlRecords::Attribute *attributeRecord(pugi::xml_node n, const char *name)
{
    if (const XmlRecords::Node *r = recordOf(n))
        for (const XmlRecords::Attribute *a = r->firstAttribute; a; a = a->next)
            if (a->name && sameXmlName(a->name, name))
                return a;
    return nullptr;
}

// The first of from and its next siblings with that name.
pugi::xml_node namedFrom(XmlRecords::Node *from, const char *name)
{
    for (XmlRecords::Node *c = from; c; c = c->nextSibling)
        if (c->name && sameXmlName(c->name, name))
            return nodeOf(c);
    return {};
}

} // namespace

bool XmlNode::hasAttribute(const char *name) const
{
    if (xmlRecordsReadable())
        return attributeRecord(m_node, name) != nullptr;
    return static_cast<bool>(m_node.attribute(name));
}

bool XmlNode::hasAttribute(const QString &name) const { return hasAttribute(name.toUtf8().constData()); }

QString XmlNode::attribute(const char *name, const QString &def) const
{
    const char *v = attributeUtf8(name);
    return v ? fromUtf8(v) : def;
}

const char *XmlNode::attributeUtf8(const char *name) const
{
    if (xmlRecordsReadable()) {
        const XmlRecords::Attribute *a = attributeRecord(m_node, name);
        return a ? XmlRecords::text(a->value) : nullptr;
    }
    pugi::xml_attribute a = m_node.attribute(name);
    return a ? a.value() : nullptr;
}

QString XmlNode::attribute(const QString &name, const QString &def) const
{
    return attribute(name.toUtf8().constData(), def);
}

void XmlNode::setAttribute(const char *name, const QString &value)
{
    withUtf8(value, [&](const char *bytes, size_t length) { setAttribute(name, bytes, length); });
}

void XmlNode::setAttribute(const char *name, const char *value, size_t length)
{
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a)
        a = m_node.append_attribute(name);
    a.set_value(value, length);
}

void XmlNode::appendAttribute(const char *name, const QString &value)
{
    withUtf8(value, [&](const char *bytes, size_t length) { appendAttribute(name, bytes, length); });
}

void XmlNode::appendAttribute(const char *name, const char *value, size_t length)
{
    m_node.append_attribute(name).set_value(value, length);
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

XmlNode XmlNode::firstChild(const QString &name) const
{
    return firstChild(name.toUtf8().constData());
}

XmlNode XmlNode::firstChild(const char *name) const
{
    if (xmlRecordsReadable()) {
        const XmlRecords::Node *r = recordOf(m_node);
        return r ? namedFrom(r->firstChild, name) : pugi::xml_node();
    }
    return m_node.child(name);
}

XmlNode XmlNode::nextSibling(const char *name) const
{
    if (xmlRecordsReadable()) {
        const XmlRecords::Node *r = recordOf(m_node);
        return r ? namedFrom(r->nextSibling, name) : pugi::xml_node();
    }
    return m_node.next_sibling(name);
}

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
    for (XmlNode c = firstChild(name); c; c = c.nextSibling(name))
        found.append(c.raw());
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
    withUtf8(text, [&n](const char *bytes, size_t length) { n.set_value(bytes, length); });
    return n;
}

XmlNode XmlNode::appendText(const QString &text)
{
    pugi::xml_node n = m_node.append_child(pugi::node_pcdata);
    withUtf8(text, [&n](const char *bytes, size_t length) { n.set_value(bytes, length); });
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
    EscapingWriter w(out);
    m_node.print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

// ---------------------------------------------------------- XmlAttributes

XmlAttributes::XmlAttributes(const XmlNode &element)
{
    element.forEachAttribute([this](const char *name, const char *value) { m_items.append({name, value}); });
    m_scanFromFirst = hasRepeatedName();
}

bool XmlAttributes::hasRepeatedName() const
{
    const qsizetype n = m_items.size();
    if (n <= 12) {
        for (qsizetype i = 1; i < n; ++i)
            for (qsizetype j = 0; j < i; ++j)
                if (m_items[i].name[0] == m_items[j].name[0] && std::strcmp(m_items[i].name, m_items[j].name) == 0)
                    return true;
        return false;
    }
    // More names go through a table of their hashes; a hash met before is
    // compared in full. Beyond the table every look-up starts at the first.
    constexpr qsizetype kSlots = 128;
    if (n > kSlots / 2)
        return true;
    qsizetype used = 32; // slots in use, a power of two
    while (used < 2 * n)
        used *= 2;
    struct Slot
    {
        quint32 hash;
        const char *name;
    };
    Slot table[kSlots];
    std::memset(table, 0, sizeof(Slot) * static_cast<size_t>(used));
    for (const Item &item : m_items) {
        // The length and the bytes at both ends and the middle tell the names
        // of one element apart well enough; a byte-by-byte hash of every name
        // cost more than the look-ups it guards.
        const size_t len = std::strlen(item.name);
        const auto at = [&item](size_t i) { return static_cast<quint32>(static_cast<uchar>(item.name[i])); };
        quint32 h = static_cast<quint32>(len);
        if (len > 0)
            h ^= at(0) << 8 ^ at(len - 1) << 16 ^ at(len / 2) << 24 ^ at(len > 1 ? len - 2 : 0) << 4;
        h *= 2654435761u;
        h ^= h >> 15;
        for (quint32 i = h;; ++i) {
            Slot &slot = table[i & static_cast<quint32>(used - 1)];
            if (!slot.name) {
                slot = {h, item.name};
                break;
            }
            if (slot.hash == h && std::strcmp(slot.name, item.name) == 0)
                return true;
        }
    }
    return false;
}

const char *XmlAttributes::utf8(const char *name) const
{
    const qsizetype n = m_items.size();
    if (m_scanFromFirst) {
        // A name the element carries twice gives its first value, as
        // XmlNode::attribute does.
        for (const Item &item : m_items)
            if (std::strcmp(item.name, name) == 0)
                return item.value;
        return nullptr;
    }
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype i = m_next + k < n ? m_next + k : m_next + k - n;
        const char *candidate = m_items[i].name;
        if (candidate[0] == name[0] && std::strcmp(candidate, name) == 0) {
            m_next = i + 1;
            return m_items[i].value;
        }
    }
    return nullptr;
}

QString XmlAttributes::value(const char *name, const QString &def) const
{
    const char *v = utf8(name);
    return v ? fromUtf8(v) : def;
}

// ------------------------------------------------------------ XmlDocument

namespace {

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// Whether the library takes the text for UTF-8 alike from the bytes alone
// and with a NUL after them (the parse in place passes it): a UTF-8
// byte-order mark, or an element right at the start.
bool parsesInPlace(const QByteArray &bytes)
{
    return bytes.size() >= 4 &&
           (bytes.startsWith("\xEF\xBB\xBF") || (bytes.at(0) == '<' && isNameStart(bytes.at(1))));
}

// Whether the text opens its root element after nothing but a byte-order
// mark, blanks, instructions and comments: such a text never parses into a
// document without a root element.
bool opensWithElement(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    auto skipPast = [&](std::string_view terminator) {
        const std::string_view rest(p, static_cast<size_t>(end - p));
        const size_t at = rest.find(terminator);
        if (at == std::string_view::npos)
            return false;
        p += at + terminator.size();
        return true;
    };
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (end - p < 2 || *p != '<')
            return false;
        if (p[1] == '?') {
            p += 2;
            if (!skipPast("?>"))
                return false;
        } else if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p += 4;
            if (!skipPast("-->"))
                return false;
        } else {
            return isNameStart(p[1]);
        }
    }
}

QString parseErrorText(const pugi::xml_parse_result &r)
{
    return QStringLiteral("XML parse error: %1 at offset %2")
        .arg(QString::fromUtf8(r.description()))
        .arg(static_cast<qint64>(r.offset));
}
} // namespace

bool XmlDocument::tryParse(const QByteArray &bytes, QString *error)
{
    clear();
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
    clear();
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

pugi::xml_parse_result XmlDocument::parseInPlace(QByteArray &&bytes, unsigned flags)
{
    clear();
    m_buffer = std::move(bytes);
    char *text = m_buffer.data(); // a copy only when the bytes are shared
    // With the terminating NUL, as the library parses a copy of its own.
    return m_doc.load_buffer_inplace(text, static_cast<size_t>(m_buffer.size()) + 1, flags, pugi::encoding_auto);
}

void XmlDocument::parse(QByteArray &&bytes)
{
    if (!parsesInPlace(bytes)) {
        parse(static_cast<const QByteArray &>(bytes));
        return;
    }
    const pugi::xml_parse_result r = parseInPlace(std::move(bytes), xmlParseFlags());
    if (!r)
        throw EXmlError(parseErrorText(r));
}

void XmlDocument::parseRootOptional(QByteArray &&bytes)
{
    // Only a text that opens its root element is parsed where it lies: any
    // other may need its bytes again to tell a missing root from bare text.
    if (!parsesInPlace(bytes) || !opensWithElement(bytes)) {
        parseRootOptional(static_cast<const QByteArray &>(bytes));
        return;
    }
    const pugi::xml_parse_result r = parseInPlace(std::move(bytes), xmlParseFlags());
    if (!r)
        throw EXmlError(parseErrorText(r));
}

void XmlDocument::clear()
{
    m_doc.reset();
    m_buffer.clear();
}

void XmlDocument::load(const QString &path) { parse(readWholeFile(path)); }

XmlNode XmlDocument::createDocumentElement(const char *name)
{
    clear();
    return m_doc.append_child(name);
}

XmlNode XmlDocument::createDocumentElement(const QString &name)
{
    return createDocumentElement(name.toUtf8().constData());
}

QByteArray XmlDocument::toBytes() const
{
    QByteArray out;
    EscapingWriter w(out);
    m_doc.save(w, "", kFormat, pugi::encoding_utf8);
    return out;
}

bool XmlDocument::write(QIODevice &device) const
{
    EscapingWriter w(device);
    m_doc.save(w, "", kFormat, pugi::encoding_utf8);
    return !w.failed();
}

void XmlDocument::save(const QString &path) const
{
    writeFileAtomic(path, [this](QIODevice &f) { return write(f); });
}
