#include "numberbox.h"

#include "ustrutils.h"

#include <algorithm>
#include <cmath>

NumberBox::NumberBox(QWidget *parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::editingFinished, this, &NumberBox::editFinished);
}

void NumberBox::SetValue(double v)
{
    m_value = std::clamp(v, m_min, m_max);
    setText(QString::number(m_value, 'g', 6));
}

void NumberBox::SetRange(double min, double max)
{
    m_min = min;
    m_max = std::max(min, max);
    SetValue(m_value);
}

double NumberBox::textValue() const
{
    const double v = strToDoubleDefault(text().trimmed(), std::nan(""));
    return std::isnan(v) ? m_value : std::clamp(v, m_min, m_max);
}

void NumberBox::editFinished()
{
    const double before = m_value;
    SetValue(textValue());
    if (m_value != before && OnChange)
        OnChange(this);
}
