#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

class QIODevice;

#include <pugixml.hpp>

// The program's XML facade: a thin layer over pugixml that speaks QString.
// Nodes are handles; they stay valid while their document lives and the node
// is not removed. Attribute order is kept as written. Output is UTF-8 with a
// byte-order mark, no declaration and no indentation; ">" inside attribute
// values is written as "&gt;", and tab, CR and LF as character references so
// they read back unchanged; text content keeps its CR characters.
//
// The library's node and attribute records as its source lays them out (the
// default build: neither compact nor wide characters), so that walks over
// every attribute or child of an element read them in place instead of
// calling into the library four times a step; a project's read takes
// hundreds of thousands of such steps. The layout is checked against the
// library's own answers once, before first use (xmldom.cpp); where it does
// not match, the walks go through the library's calls.
struct XmlRecords
{
    struct Attribute
    {
        uintptr_t header;
        char *name;
        char *value;
        Attribute *previousCyclic;
        Attribute *next;
    };
    struct Node
    {
        uintptr_t header;
        char *name;
        char *value;
        Node *parent;
        Node *firstChild;
        Node *previousSiblingCyclic;
        Node *nextSibling;
        Attribute *firstAttribute;
    };
    // As the library hands out a missing name or value.
    static const char *text(const char *s) { return s ? s : ""; }
    // The record a handle points at, read from the handle itself (its one
    // member) rather than asked of the library.
    static const Node *of(const pugi::xml_node &n) { return *reinterpret_cast<const Node *const *>(&n); }
};
static_assert(std::is_standard_layout_v<pugi::xml_node> && sizeof(pugi::xml_node) == sizeof(void *),
              "a node handle is one pointer to its record");
#if PUGIXML_VERSION >= 1110 && !defined(PUGIXML_COMPACT) && !defined(PUGIXML_WCHAR_MODE)
// Set once the layout is checked; false until then and where it differs.
extern bool g_xmlRecordsReadable;
inline bool xmlRecordsReadable()
{
    return g_xmlRecordsReadable;
}
#else
inline bool xmlRecordsReadable()
{
    return false;
}
#endif

class XmlNode
{
public:
    XmlNode() = default;
    XmlNode(pugi::xml_node node) : m_node(node) {}

    bool isNull() const { return !XmlRecords::of(m_node); }
    explicit operator bool() const { return XmlRecords::of(m_node) != nullptr; }
    bool operator==(const XmlNode &other) const { return m_node == other.m_node; }
    bool operator!=(const XmlNode &other) const { return m_node != other.m_node; }

    bool isElement() const { return m_node.type() == pugi::node_element; }
    bool isCData() const { return m_node.type() == pugi::node_cdata; }
    bool isText() const { return m_node.type() == pugi::node_pcdata; }

    // Element name (empty for other node kinds).
    QString name() const;
    bool nameIs(const char *name) const;

    // --- attributes -----------------------------------------------------
    bool hasAttribute(const char *name) const;
    bool hasAttribute(const QString &name) const;
    // The attribute's value, or def when the attribute is missing.
    QString attribute(const char *name, const QString &def = QString()) const;
    QString attribute(const QString &name, const QString &def = QString()) const;
    // The value's UTF-8 bytes, or null when the attribute is missing; valid
    // while the attribute is neither changed nor removed.
    const char *attributeUtf8(const char *name) const;
    // Calls f(name, value) with the UTF-8 bytes of every attribute in
    // document order.
    template<class F>
    void forEachAttribute(F &&f) const
    {
        if (xmlRecordsReadable()) {
            if (const XmlRecords::Node *n = XmlRecords::of(m_node))
                for (const XmlRecords::Attribute *a = n->firstAttribute; a; a = a->next)
                    f(XmlRecords::text(a->name), XmlRecords::text(a->value));
            return;
        }
        for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute())
            f(a.name(), a.value());
    }
    // Calls f(name, child) for every child node in document order; the name
    // is empty for a node without one (text, CDATA).
    template<class F>
    void forEachChild(F &&f) const
    {
        if (xmlRecordsReadable()) {
            if (const XmlRecords::Node *n = XmlRecords::of(m_node))
                for (XmlRecords::Node *c = n->firstChild; c; c = c->nextSibling)
                    f(XmlRecords::text(c->name), XmlNode(pugi::xml_node(reinterpret_cast<pugi::xml_node_struct *>(c))));
            return;
        }
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            f(c.name(), XmlNode(c));
    }
    // Sets the value in place when present, else appends the attribute last.
    void setAttribute(const char *name, const QString &value);
    void setAttribute(const QString &name, const QString &value);
    // The value given as UTF-8 bytes.
    void setAttribute(const char *name, const char *value, size_t length);
    // Appends the attribute last without looking for one of that name: for
    // an element being written that does not carry the name yet (a second
    // attribute of the same name would make the document unreadable).
    void appendAttribute(const char *name, const QString &value);
    void appendAttribute(const char *name, const char *value, size_t length);
    void removeAttribute(const char *name);
    // (name, value) pairs in document order.
    QList<QPair<QString, QString>> attributes() const;

    // --- navigation -----------------------------------------------------
    XmlNode parent() const { return m_node.parent(); }
    XmlNode firstChild() const { return m_node.first_child(); }
    XmlNode firstChildElement() const;
    // The first child element with that name.
    XmlNode firstChild(const char *name) const;
    XmlNode firstChild(const QString &name) const;
    XmlNode nextSibling() const { return m_node.next_sibling(); }
    XmlNode nextSiblingElement() const;
    XmlNode nextSibling(const char *name) const;
    // Child elements with that name, in document order.
    QList<XmlNode> children(const char *name) const;
    QList<XmlNode> children(const QString &name) const;
    // Every child element, in document order.
    QList<XmlNode> childElements() const;
    // Every child node of any kind, in document order.
    QList<XmlNode> childNodes() const;

    // --- building -------------------------------------------------------
    XmlNode appendChild(const char *name);
    XmlNode appendChild(const QString &name);
    XmlNode prependChild(const char *name);
    XmlNode appendCData(const QString &text);
    XmlNode appendText(const QString &text);
    // Deep copy of source (possibly from another document) as the last child.
    XmlNode appendCopy(const XmlNode &source);
    bool removeChild(const XmlNode &child);
    void removeChildren();

    // --- content --------------------------------------------------------
    // Concatenated text and CDATA children of an element; the own value of a
    // text or CDATA node.
    QString text() const;
    // Replaces every child with one text node.
    void setText(const QString &text);

    // This node and everything below it, written as a document would be.
    QByteArray toBytes() const;

    pugi::xml_node raw() const { return m_node; }

private:
    pugi::xml_node m_node;
};

// The attributes of one element gathered in one pass, for a reader that
// takes many of them: each look-up then compares names in memory, starting
// where the last one ended, so names asked for in their written order cost
// one comparison each. Like XmlNode, it gives the first attribute of a name
// that a damaged element carries twice. Valid while the element's
// attributes are neither changed nor removed.
class XmlAttributes
{
public:
    explicit XmlAttributes(const XmlNode &element);

    // The value's UTF-8 bytes, or null when the attribute is missing.
    const char *utf8(const char *name) const;
    bool has(const char *name) const { return utf8(name) != nullptr; }
    // The value, or def when the attribute is missing (as XmlNode::attribute).
    QString value(const char *name, const QString &def = QString()) const;

private:
    bool hasRepeatedName() const;

    struct Item
    {
        const char *name;
        const char *value;
    };
    QVarLengthArray<Item, 32> m_items;
    bool m_scanFromFirst = false; // a name comes twice, or too many to tell
    mutable qsizetype m_next = 0; // where the next look-up starts
};

// The first attribute (Attributes) or the first child (Children) of each
// name of a fixed set, gathered in one pass over an element for a reader
// that takes many: each name met is matched against the set in memory,
// first where the previous match ended, so names written in the set's order
// cost one comparison each and a look-up none. What is found is what
// XmlNode::attributeUtf8 and XmlNode::firstChild find, a name carried twice
// giving its first; names outside the set are passed over. Names is a
// constexpr array of std::string_view; slots["name"] takes a name of the set
// (another does not compile). Valid while the element is not changed.
enum class XmlSlotKind { Attributes, Children };

template<XmlSlotKind Kind, const auto &Names>
class XmlSlots
{
public:
    static constexpr size_t kCount = std::size(Names);
    using Found = std::conditional_t<Kind == XmlSlotKind::Attributes, const char *, XmlNode>;

    // A name of the set, told at compile time.
    struct Name
    {
        consteval Name(const char *name) : index(indexOf(name)) {}
        size_t index;
    };

    explicit XmlSlots(const XmlNode &element)
    {
        size_t next = 0;
        if constexpr (Kind == XmlSlotKind::Attributes)
            element.forEachAttribute([&](const char *name, const char *value) { take(name, value, next); });
        else
            element.forEachChild([&](const char *name, const XmlNode &child) { take(name, child, next); });
    }

    // The attribute's UTF-8 bytes (null when missing), or the child (null
    // when missing).
    Found operator[](Name name) const { return m_found[name.index]; }

private:
    static consteval size_t indexOf(std::string_view name)
    {
        for (size_t i = 0; i < kCount; ++i)
            if (std::string_view(Names[i]) == name)
                return i;
        throw "not a name of the set";
    }

    static bool sameName(std::string_view known, const char *name)
    {
        for (const char c : known)
            if (*name++ != c)
                return false;
        return *name == 0;
    }

    void take(const char *name, Found found, size_t &next)
    {
        size_t i = next;
        if (i >= kCount || !sameName(Names[i], name)) {
            for (i = 0; i < kCount; ++i)
                if (sameName(Names[i], name))
                    break;
            if (i == kCount)
                return;
        }
        if (!m_found[i])
            m_found[i] = found;
        next = i + 1;
    }

    Found m_found[kCount] = {};
};

template<const auto &Names>
using XmlAttributeSlots = XmlSlots<XmlSlotKind::Attributes, Names>;
template<const auto &Names>
using XmlChildSlots = XmlSlots<XmlSlotKind::Children, Names>;

class XmlDocument
{
public:
    XmlDocument() = default;
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // Parses bytes (UTF-8, UTF-16 with BOM, or as declared); throws EXmlError.
    // Bytes handed over for good are parsed where they lie, without a copy.
    void parse(const QByteArray &bytes);
    void parse(QByteArray &&bytes);
    bool tryParse(const QByteArray &bytes, QString *error = nullptr);
    // As parse, except that a document without a root element (empty, or
    // only a declaration and comments) is no error: documentElement() is then
    // null, so the caller reports the missing root in its own words. Text
    // outside any element still throws EXmlError.
    void parseRootOptional(const QByteArray &bytes);
    void parseRootOptional(QByteArray &&bytes);
    // Reads and parses a file; throws EFileError or EXmlError.
    void load(const QString &path);

    XmlNode documentElement() const { return m_doc.document_element(); }
    // Drops the current content and starts a new root element.
    XmlNode createDocumentElement(const char *name);
    XmlNode createDocumentElement(const QString &name);
    // The document node (parent of the root element).
    XmlNode node() const { return XmlNode(m_doc); }
    void clear();

    QByteArray toBytes() const;
    // Writes what toBytes() gives straight into the device, in pieces; false
    // when the device takes fewer bytes than given (its errorString() tells
    // why).
    bool write(QIODevice &device) const;
    // Writes the document to a file through a temporary file and a rename, so
    // a failure leaves any previous file intact. Throws EFileError.
    void save(const QString &path) const;

    pugi::xml_document &raw() { return m_doc; }
    const pugi::xml_document &raw() const { return m_doc; }

private:
    // Parses bytes of the document's own where they lie; they stay with it.
    pugi::xml_parse_result parseInPlace(QByteArray &&bytes, unsigned flags);

    QByteArray m_buffer; // the text the document's strings lie in, when parsed in place
    pugi::xml_document m_doc;
};

// Parse flags shared by every reader of the program.
unsigned xmlParseFlags();
// Format flags of every document the program writes (before "&gt;" in
// attribute values, which the facade adds itself).
unsigned xmlFormatFlags();
