/*
 * Holds drawn pictures and small computed answers in a list ordered by last use, with a hash from
 * key bytes to the list position. A caller builds its key with PictureKey, asks find, and on a
 * miss draws and hands the result to keep, which trims from the back of the list. The tests blank
 * and solid take the same path for their own answers, storing them as numbers beside a null
 * picture. List, hash and byte count describe the same entries, so whatever changes one must
 * change all three.
 */
#include "keptpictures.h"

#include "ubaseshape.h"
#include "xmldom.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>

KeptPictures &KeptPictures::instance()
{
    static KeptPictures store;
    return store;
}

// Called from each find, because qGuiApp may still be null at the first one; the flag makes the
// connection happen once.
void KeptPictures::watchFonts()
{
    // Texts drawn before a font arrived would keep its stand-in.
    if (m_watchingFonts || !qGuiApp)
        return;
    m_watchingFonts = true;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [this] { clear(); });
}

const KeptPicture *KeptPictures::find(const QByteArray &key)
{
    watchFonts();
    if (!m_enabled)
        return nullptr;
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return nullptr;
    // Splicing relinks the node without copying it and leaves iterators valid, so the hash needs
    // no update. The pointer returned lasts only until the entry is replaced, trimmed or cleared.
    m_order.splice(m_order.begin(), m_order, it.value());
    return &m_order.front().kept;
}

void KeptPictures::keep(const QByteArray &key, KeptPicture p)
{
    if (!m_enabled)
        return;
    // The old entry goes before the size check, so a replacement too large to keep leaves nothing
    // under the key rather than an outdated picture.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        m_order.erase(it.value());
        m_index.erase(it);
    }
    // What extra points to is not counted against the budget.
    const qsizetype bytes = p.picture.sizeInBytes() + qsizetype(p.values.size() * sizeof(double)) + key.size();
    if (bytes > m_budget)
        return;
    m_order.push_front(Entry{key, std::move(p), bytes});
    m_index.insert(key, m_order.begin());
    m_bytes += bytes;
    // The new entry survives this: it is at the front and fits the budget by itself.
    trim();
}

bool KeptPictures::blank(const QImage &bm)
{
    if (bm.isNull())
        return true;
    const QByteArray key = PictureKey("blank").addPicture(bm).bytes();
    if (const KeptPicture *kept = find(key))
        return kept->values[0] != 0;
    // The loop reads 32-bit pixels, so other formats are converted first.
    const QImage argb = bm.format() == QImage::Format_ARGB32_Premultiplied || bm.format() == QImage::Format_ARGB32
                            ? bm
                            : bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool empty = true;
    for (int y = 0; y < argb.height() && empty; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // A premultiplied pixel with zero alpha but some colour still adds light when drawn, so it
        // counts as not blank.
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 0 || (argb.format() == QImage::Format_ARGB32_Premultiplied && row[x] != 0)) {
                empty = false;
                break;
            }
    }
    keep(key, {QImage(), {empty ? 1.0 : 0.0}, {}});
    return empty;
}

bool KeptPictures::solidRect(const QImage &bm, QRect &rect, QRgb &colour)
{
    rect = QRect();
    colour = 0;
    if (bm.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int w = bm.width(), h = bm.height();
    // The rows with anything in them, and in the first such row the run.
    int top = -1, left = 0, right = 0;
    // With columns 1 and 2 filled in rows 1 and 2 of a 4 x 4 picture, row 1 sets top 1, left 1 and
    // right 3; row 3 is empty, so the result is QRect(1, 1, 2, 2).
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(bm.constScanLine(y));
        const QRgb *first = std::find_if(row, row + w, [](QRgb p) { return p != 0; });
        if (first == row + w) {
            if (top >= 0) {
                // Nothing more below the rectangle.
                for (int z = y + 1; z < h; ++z) {
                    const auto *r = reinterpret_cast<const QRgb *>(bm.constScanLine(z));
                    if (std::any_of(r, r + w, [](QRgb p) { return p != 0; }))
                        return false;
                }
                rect = QRect(left, top, right - left, y - top);
                return true;
            }
            continue;
        }
        if (top < 0) {
            top = y;
            left = int(first - row);
            colour = *first;
            if (qAlpha(colour) != 255)
                return false;
            right = left;
            while (right < w && row[right] == colour)
                ++right;
        }
        // The first filled row is tested too, which catches a second run or another colour to the
        // right of its first run.
        if (!std::all_of(row, row + left, [](QRgb p) { return p == 0; }) ||
            !std::all_of(row + left, row + right, [colour](QRgb p) { return p == colour; }) ||
            !std::all_of(row + right, row + w, [](QRgb p) { return p == 0; }))
            return false;
    }
    // Reached when the rectangle touches the last row, or when no pixel was set; the latter
    // returns true with an empty rectangle.
    if (top >= 0)
        rect = QRect(left, top, right - left, h - top);
    return true;
}

bool KeptPictures::solid(const QImage &bm, QRect &rect, QRgb &colour)
{
    rect = QRect();
    colour = 0;
    if (bm.isNull())
        return false;
    const QByteArray key = PictureKey("solid").addPicture(bm).bytes();
    if (const KeptPicture *kept = find(key)) {
        // Same order as stored below: flag, x, y, width, height, colour. A double holds a 32-bit
        // colour exactly.
        const std::vector<double> &v = kept->values;
        rect = QRect(int(v[1]), int(v[2]), int(v[3]), int(v[4]));
        colour = QRgb(v[5]);
        return v[0] != 0;
    }
    const bool plain = solidRect(bm, rect, colour);
    keep(key, {QImage(),
               {plain ? 1.0 : 0.0, double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height()),
                double(colour)},
               {}});
    return plain;
}

void KeptPictures::clear()
{
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
}

void KeptPictures::setEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        clear();
}

void KeptPictures::setBudget(qsizetype bytes)
{
    m_budget = bytes;
    trim();
}

void KeptPictures::trim()
{
    while (m_bytes > m_budget && !m_order.empty()) {
        const Entry &last = m_order.back();
        m_bytes -= last.bytes;
        // The hash entry must go while the node still exists, since last.key lives in that node.
        m_index.remove(last.key);
        m_order.pop_back();
    }
}

// ------------------------------------------------------------------ keys

namespace {

template<class T>
void appendRaw(QByteArray &b, char tag, const T &v)
{
    b.append(tag);
    char raw[sizeof(T)];
    // Raw bytes in the machine's own order: enough for comparing keys within one run, not for
    // storing them.
    std::memcpy(raw, &v, sizeof(T));
    b.append(raw, sizeof(T));
}

} // namespace

PictureKey::PictureKey(const char *kind)
{
    m_bytes.reserve(256);
    m_bytes.append(kind);
    m_bytes.append('\0');
}

PictureKey &PictureKey::add(const QString &v)
{
    // The length in front keeps "ab", "c" apart from "a", "bc".
    appendRaw(m_bytes, 's', qint64(v.size()));
    m_bytes.append(reinterpret_cast<const char *>(v.constData()), v.size() * qsizetype(sizeof(QChar)));
    return *this;
}

PictureKey &PictureKey::add(const QByteArray &v)
{
    appendRaw(m_bytes, 'b', qint64(v.size()));
    m_bytes.append(v);
    return *this;
}

PictureKey &PictureKey::add(qint64 v)
{
    appendRaw(m_bytes, 'i', v);
    return *this;
}

PictureKey &PictureKey::add(double v)
{
    appendRaw(m_bytes, 'd', v);
    return *this;
}

PictureKey &PictureKey::add(bool v)
{
    m_bytes.append(v ? 'T' : 'F');
    return *this;
}

PictureKey &PictureKey::addModel(const TBaseshape &m)
{
    XmlDocument x;
    XmlNode root = x.createDocumentElement("k");
    m.savetonode(root, TOnExternalSave(), QString());
    // Only the root's attributes are dropped; the same names on child nodes stay in the key.
    for (const char *place : {"id", "x", "y", "angle"})
        root.removeAttribute(place);
    return add(x.toBytes());
}

PictureKey &PictureKey::addPicture(const QImage &bm)
{
    appendRaw(m_bytes, 'p', bm.isNull() ? qint64(0) : bm.cacheKey());
    return *this;
}
