#pragma once

#include "tobject.h"

#include <QRectF>
#include <QWidget>

// A movable, resizable rectangle over a picture: dragged by its inside, or
// by one of its eight grips (corners and side middles). In proportional
// mode a grip keeps the rectangle's width-to-height ratio. The rectangle
// is kept in its parent's coordinates; the widget itself is larger by the
// grips' room so they show whole. OnTrack fires at every move of a drag,
// OnChange once when a drag that changed the rectangle ends.
class TSelection : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TSelection(QWidget *parent = nullptr);

    // The rectangle in the parent's coordinates.
    QRectF Bounds() const { return m_rect; }
    float X() const { return float(m_rect.x()); }
    float Y() const { return float(m_rect.y()); }
    float Width() const { return float(m_rect.width()); }
    float Height() const { return float(m_rect.height()); }
    // Moves and sizes the rectangle; no event fires.
    void SetBounds(float x, float y, float w, float h);
    void SetBounds(const QRectF &r) { SetBounds(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

    float GripSize = 3;
    bool ShowHandles = true;
    bool HideSelection = false;
    bool Proportional = false;
    // The smallest side a drag leaves.
    float MinSize = 4;

    TNotifyEvent OnChange;
    TNotifyEvent OnTrack;

    // Which grip lies at p (the widget's own coordinates): 0 to 7 clockwise
    // from the top-left corner, -1 inside the rectangle, -2 outside.
    int gripAt(QPointF p) const;
    // The centre of grip i in the parent's coordinates.
    QPointF gripCentre(int i) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    float margin() const { return GripSize + 2; }
    void place();
    QRectF dragged(QPointF parentPoint) const;

    QRectF m_rect;
    int m_mode = -2;       // grip or inside while a button is down
    QPointF m_pressAt;     // the press in the parent's coordinates
    QRectF m_pressRect;    // the rectangle at the press
    bool m_changed = false;
};
