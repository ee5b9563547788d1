#pragma once

#include "numberbox.h"

class QSlider;
class QToolButton;

// A number box with a slider that drops down under it: the arrow at its
// right shows the slider; moving the slider writes the value and fires
// OnChange as a typed value does.
class TComboTrackBar : public NumberBox
{
    Q_OBJECT
public:
    explicit TComboTrackBar(QWidget *parent = nullptr);
    ~TComboTrackBar() override;

    void showSlider();
    QSlider *slider() const { return m_slider; }
    QToolButton *dropButton() const { return m_drop; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void sliderMoved(int v);

    QSlider *m_slider = nullptr;
    QToolButton *m_drop = nullptr;
};
