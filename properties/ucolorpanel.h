#pragma once

#include "tobject.h"

#include <QWidget>

// A free colour chooser: a saturation and value square for the chosen hue
// beside a hue bar. OnChange fires after every change of the colour, also
// one made by the program through setColor, never for the same colour.
// The colour keeps the exact value it was given; only a click or drag
// derives it from hue, saturation and value. No alpha: colours are opaque.
class TColorPanel : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TColorPanel(QWidget *parent = nullptr);

    quint32 color() const { return m_color; }
    void setColor(quint32 c);

    TNotifyEvent OnChange;

    // The square's and the bar's areas in the panel.
    QRect squareRect() const;
    QRect hueRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void pick(QPoint p);

    quint32 m_color = 0xFFFFFFFF;
    double m_hue = 0;
    double m_sat = 0;
    double m_val = 1;
    int m_dragging = 0; // 1 the square, 2 the hue bar
};
