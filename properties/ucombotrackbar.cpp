/*
 * Adds a drop-down slider to a number box. The box holds the value: opening copies it to the
 * slider, and moving the slider writes it back and fires OnChange.
 */
#include "ucombotrackbar.h"

#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>

#include <cmath>

TComboTrackBar::TComboTrackBar(QWidget *parent) : NumberBox(parent)
{
    m_drop = new QToolButton(this);
    m_drop->setObjectName(QStringLiteral("TrackBarDrop"));
    m_drop->setArrowType(Qt::DownArrow);
    m_drop->setAutoRaise(true);
    m_drop->setCursor(Qt::ArrowCursor);
    m_drop->setFocusPolicy(Qt::NoFocus);
    connect(m_drop, &QToolButton::clicked, this, &TComboTrackBar::showSlider);
    // The slider is a pop-up of its own so that it may reach below the panel.
    m_slider = new QSlider(Qt::Horizontal, nullptr);
    m_slider->setWindowFlags(Qt::Popup);
    m_slider->setObjectName(QStringLiteral("TrackBarSlider"));
    connect(m_slider, &QSlider::valueChanged, this, &TComboTrackBar::sliderMoved);
    // Keeps the text clear of the arrow, which resizeEvent makes 14 pixels wide; the two numbers
    // belong together.
    setTextMargins(0, 0, 14, 0);
}

TComboTrackBar::~TComboTrackBar()
{
    // The slider was made without a parent, so Qt does not delete it with the box.
    delete m_slider;
}

void TComboTrackBar::resizeEvent(QResizeEvent *e)
{
    NumberBox::resizeEvent(e);
    m_drop->setGeometry(width() - 14, 0, 14, height());
}

void TComboTrackBar::showSlider()
{
    // Without the block, opening would write the rounded value back: 2.4 would become 2 before the
    // customer moved anything.
    const QSignalBlocker block(m_slider);
    m_slider->setRange(int(std::floor(Min())), int(std::ceil(Max())));
    m_slider->setValue(int(std::lround(Value())));
    m_slider->resize(std::max(120, width() * 2), 24);
    m_slider->move(mapToGlobal(QPoint(0, height())));
    m_slider->show();
}

void TComboTrackBar::sliderMoved(int v)
{
    if (double(v) == Value())
        return;
    SetValue(v);
    if (OnChange)
        OnChange(this);
}
