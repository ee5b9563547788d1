#pragma once

// Pictures that page objects draw, kept by a key that spells out everything
// the drawing reads (the model's values, the size, the resolution, the
// source pictures' identities, the switches of the document). Drawing the
// same thing again (the page shown again, a page rebuilt from an undo step,
// a thumbnail of an unchanged object) then takes the kept picture instead of
// drawing it anew; anything that changes a drawing changes its key, so a
// kept picture is never shown for another. One store serves every kind
// (keys start with the kind) within one budget of bytes: the pictures used
// least recently go first. Main thread only, like the page objects.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>

#include <list>
#include <memory>
#include <vector>

class TBaseshape;

struct KeptPicture
{
    QImage picture;
    // What the drawing worked out besides the picture (measures, flags),
    // handed back with it.
    std::vector<double> values;
    // Anything else a kind keeps with it (its own record).
    std::shared_ptr<const void> extra;
};

class KeptPictures
{
public:
    // The process-wide store.
    static KeptPictures &instance();

    // The picture kept under key, or null; it becomes the most recently used.
    const KeptPicture *find(const QByteArray &key);
    // Keeps p under key (replacing what was kept there) and lets the least
    // recently used pictures go past the budget. A picture larger than the
    // whole budget is not kept.
    void keep(const QByteArray &key, KeptPicture p);
    void clear();
    // Whether every pixel of bm is fully transparent (nothing to draw); the
    // answer is kept with the picture's identity.
    bool blank(const QImage &bm);
    // Whether the pixels of bm that are not fully transparent (all bits
    // zero) are one opaque colour filling a rectangle (a plain page
    // background), and which; the answer is kept with the picture's identity.
    bool solid(const QImage &bm, QRect &rect, QRgb &colour);
    // The same test on an ARGB32 premultiplied picture, not kept: the
    // rectangle (empty when every pixel is zero) and its colour.
    static bool solidRect(const QImage &bm, QRect &rect, QRgb &colour);

    qsizetype bytes() const { return m_bytes; }
    qsizetype count() const { return static_cast<qsizetype>(m_order.size()); }
    qsizetype budget() const { return m_budget; }
    // Tests and benchmarks change the budget; the default holds the
    // pictures of a few full pages.
    void setBudget(qsizetype bytes);
    // Off, nothing is kept or found and every picture is drawn anew (tests
    // compare the two).
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }

private:
    struct Entry
    {
        QByteArray key;
        KeptPicture kept;
        qsizetype bytes = 0;
    };
    void trim();
    void watchFonts();

    std::list<Entry> m_order; // most recently used first
    QHash<QByteArray, std::list<Entry>::iterator> m_index;
    qsizetype m_bytes = 0;
    qsizetype m_budget = 192 * 1024 * 1024;
    bool m_watchingFonts = false;
    bool m_enabled = true;
};

// Builds a key: the kind, then values appended one by one, each marked so
// that two different sequences never give the same bytes.
class PictureKey
{
public:
    explicit PictureKey(const char *kind);
    PictureKey &add(const QString &v);
    PictureKey &add(const QByteArray &v);
    PictureKey &add(qint64 v);
    PictureKey &add(int v) { return add(qint64(v)); }
    PictureKey &add(quint32 v) { return add(qint64(v)); }
    PictureKey &add(double v);
    PictureKey &add(bool v);
    // A rectangle or size as its values in turn.
    PictureKey &add(const QRectF &r) { return add(r.x()).add(r.y()).add(r.width()).add(r.height()); }
    PictureKey &add(const QRect &r) { return add(r.x()).add(r.y()).add(r.width()).add(r.height()); }
    PictureKey &add(const QSize &v) { return add(v.width()).add(v.height()); }
    // A picture by its identity: the same bits keep the same identity until
    // anything writes into them (QImage::cacheKey), a null picture has none.
    PictureKey &addPicture(const QImage &bm);
    // Every value the model writes to a file, its effects' included, but
    // its identity and its place on the page (position and turn), which no
    // object's own picture depends on.
    PictureKey &addModel(const TBaseshape &m);
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
