#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

class TBitmapSpeedButton;

// A panel that may point at something with an arrow on one side (the help
// callout); without an arrow it is a plain styled panel (the offline and
// retry notices).
class CalloutPanel : public QFrame
{
    Q_OBJECT
public:
    enum class Side { None, Left, Right, Top, Bottom };

    explicit CalloutPanel(QWidget *parent = nullptr);

    Side calloutSide() const { return m_side; }
    void setCalloutSide(Side side);
    // Where along its side the arrow's middle sits (pixels from the side's start).
    void setCalloutOffset(int offset);

    // The arrow's size: 23 wide at its base, 11 long.
    static constexpr int ArrowWidth = 23;
    static constexpr int ArrowLength = 11;

    // The body's colours while an arrow is drawn (the store's background
    // and line colours).
    QColor fill{255, 255, 255};
    QColor stroke{44, 62, 80};

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Side m_side = Side::None;
    int m_offset = -1;
};

// Gives a callout's close button its cross (side pixels square) in the
// line colour, on a transparent background.
void setCloseCross(TBitmapSpeedButton *b, const QColor &line, int side);
