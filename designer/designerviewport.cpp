/*
 * Keeps the scene, its container item and the view at one common size, so that a scene coordinate
 * equals a view pixel. Attaching a scene and resizing the view both pass through followSize, and
 * OnResize is told only after the new size is in place. Painting and mouse presses fall back on
 * QGraphicsView where there is no bitmap or a page object takes the press.
 */
#include "designerviewport.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

DesignerViewport::DesignerViewport(QWidget *parent) : QGraphicsView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setBackgroundBrush(Qt::NoBrush);
}

DesignerViewport::~DesignerViewport() = default;

void DesignerViewport::setDocumentScene(QGraphicsScene *scene, QGraphicsRectItem *container)
{
    m_scene = scene;
    m_container = container;
    setScene(scene);
    followSize();
}

void DesignerViewport::setBitmap(const QImage &bm)
{
    m_bitmap = bm;
    resetCachedContent();
    viewport()->update();
}

void DesignerViewport::followSize()
{
    if (!m_scene)
        return;
    const QSize s = viewport()->size();
    // At least 1 by 1, since Qt answers a null scene rectangle by computing one from the items.
    const QRectF r(0, 0, std::max(1, s.width()), std::max(1, s.height()));
    m_container->setRect(r);
    m_scene->setSceneRect(r);
    setSceneRect(r);
}

void DesignerViewport::resizeEvent(QResizeEvent *e)
{
    QGraphicsView::resizeEvent(e);
    followSize();
    if (OnResize)
        OnResize();
}

void DesignerViewport::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (m_bitmap.isNull()) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    painter->drawImage(sceneRect(), m_bitmap);
}

void DesignerViewport::mousePressEvent(QMouseEvent *e)
{
    // Cleared first, so that only an acceptance given while the base class handles the press
    // counts as taken.
    e->setAccepted(false);
    QGraphicsView::mousePressEvent(e);
    if (!e->isAccepted() && OnMouseDown)
        OnMouseDown();
}

void DesignerViewport::wheelEvent(QWheelEvent *e)
{
    // The page does not scroll with the wheel.
    e->accept();
}
