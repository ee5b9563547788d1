#pragma once

// The floor of showing a page: a bare QGraphicsScene emptied and refilled
// with a white page and the pictures the page's listed objects show, at the
// places and turns of their controls, then drawn into a picture of the
// page's size. Benchmarks time it beside the editing layer showing the same
// page (benchmedian.h).
#include "ubasefmxdtp.h"
#include "udtppage.h"
#include "udtpshape.h"

#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QTransform>

struct FloorPicture
{
    QImage picture;
    QTransform place; // the control's transform on the page
    QSizeF size;
};

// Draws its picture over its size, as a control draws its object.
class FloorPictureItem : public QGraphicsItem
{
public:
    FloorPictureItem(const FloorPicture &p, QGraphicsItem *parent) : QGraphicsItem(parent), m_p(p)
    {
        setTransform(p.place);
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_p.size); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(boundingRect(), m_p.picture);
    }

private:
    FloorPicture m_p;
};

// The pictures that page p's listed objects show now (p is current).
inline QList<FloorPicture> floorPictures(TDtpPage *p)
{
    QList<FloorPicture> L;
    for (TDtpShape *s : p->GetDtpShapes()) {
        if (!s->HasControl())
            continue;
        TBaseFMXDtp *c = s->control();
        L.append({s->PaintBoxBm(), c->itemTransform(p->GetLayout()), QSizeF(c->Width(), c->Height())});
    }
    return L;
}

// An opaque picture of the page's size, as the view's surface is.
inline QImage pageTarget(TDtpPage *p)
{
    return QImage(p->GetLayout()->rect().size().toSize(), QImage::Format_RGB32);
}

// Draws the scene's area into target over the view's grey.
inline void drawSceneArea(QGraphicsScene &scene, const QRectF &area, QImage &target)
{
    target.fill(0xFF6E6E6Eu);
    QPainter painter(&target);
    scene.render(&painter, QRectF(target.rect()), area, Qt::IgnoreAspectRatio);
}

// The floor: scene emptied, refilled with the page and the pictures, drawn.
inline void refillAndDraw(QGraphicsScene &scene, const QSizeF &page, const QList<FloorPicture> &pictures,
                          QImage &target)
{
    scene.clear();
    QGraphicsRectItem *rect = scene.addRect(QRectF(QPointF(0, 0), page), Qt::NoPen, Qt::white);
    rect->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    for (const FloorPicture &f : pictures)
        new FloorPictureItem(f, rect);
    drawSceneArea(scene, rect->sceneBoundingRect(), target);
}

// A page as its small pictures need it: its size and the pictures its
// objects show, taken once while it is current and kept, as the photos'
// pictures are kept.
struct KeptPage
{
    QSizeF size;
    QList<FloorPicture> pictures;
};

inline KeptPage keptPage(TDtpPage *p)
{
    return {p->GetLayout()->rect().size(), floorPictures(p)};
}

// A page's small picture drawn with plain QPainter: a white page of that
// width and the kept pictures scaled into their places.
inline QImage drawKeptPage(const KeptPage &k, int width)
{
    const double scale = width / k.size.width();
    QImage out(width, qRound(k.size.height() * scale), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    for (const FloorPicture &f : k.pictures) {
        painter.save();
        painter.setTransform(f.place, true);
        painter.drawImage(QRectF(QPointF(0, 0), f.size), f.picture);
        painter.restore();
    }
    return out;
}
