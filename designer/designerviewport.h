#pragma once

#include <QGraphicsView>
#include <QImage>

#include <functional>

class QGraphicsRectItem;
class QGraphicsScene;

// The designer's page view (IViewPortBack): a view on the scene that holds
// the document's container item, which always covers the view exactly, so
// scene and view pixels are the same. Its bitmap is drawn behind the page
// (the theme's background); its own scroll bars stay off, the designer's
// scroll bars move the document instead.
class DesignerViewport : public QGraphicsView
{
    Q_OBJECT
public:
    explicit DesignerViewport(QWidget *parent = nullptr);
    ~DesignerViewport() override;

    // The scene and the item the document places its pages in; both belong
    // to the caller and outlive the document (the view may go first, with
    // the window that hosts it).
    void setDocumentScene(QGraphicsScene *scene, QGraphicsRectItem *container);
    QGraphicsRectItem *container() const { return m_container; }

    // The view's bitmap, drawn stretched behind the page; a null picture
    // leaves the view transparent over its parent.
    void setBitmap(const QImage &bm);
    const QImage &bitmap() const { return m_bitmap; }

    // A press that no page object took.
    std::function<void()> OnMouseDown;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void followSize();

    QGraphicsScene *m_scene = nullptr;
    QGraphicsRectItem *m_container = nullptr;
    QImage m_bitmap;
};
