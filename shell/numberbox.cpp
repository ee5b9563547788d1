/*
 * Keeps a number in m_value and shows it as the field's text. The text is read back when an edit
 * finishes; range, digit and user changes go through SetValue, which clamps the number and
 * rewrites the text. The event handlers let QLineEdit act first and then call the optional
 * callbacks.
 */
#include "numberbox.h"

#include "regional.h"
#include "ustrutils.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

int virtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    default:
        return qtKey;
    }
}

NumberBox::NumberBox(QWidget *parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::editingFinished, this, &NumberBox::editFinished);
}

QString NumberBox::formatted(double v) const
{
    if (m_decimals < 0)
        return QString::number(v, 'g', 6);
    QString t = QString::number(v, 'f', m_decimals);
    // Only a fraction is trimmed: with two decimals 2.50 becomes 2.5 and 3.00 becomes 3, while 100
    // without decimals keeps its zeros.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    // Rounding can leave a bare sign: -0.001 with two decimals gives -0.00, trimmed to -0.
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    t.replace(QLatin1Char('.'), decimalMark());
    return t;
}

void NumberBox::SetValue(double v)
{
    m_value = std::clamp(v, m_min, m_max);
    setText(formatted(m_value));
}

void NumberBox::SetRange(double min, double max)
{
    m_min = min;
    // std::clamp needs min <= max, so a reversed pair such as 5 and 2 collapses to 5..5.
    m_max = std::max(min, max);
    SetValue(m_value);
}

void NumberBox::SetDecimalDigits(int d)
{
    m_decimals = d;
    SetValue(m_value);
}

double NumberBox::textValue() const
{
    // NaN marks unreadable text; isfinite then turns it, and infinity, into the current value.
    const double v = strToDoubleDefault(text().trimmed(), std::nan(""));
    return std::isfinite(v) ? std::clamp(v, m_min, m_max) : m_value;
}

void NumberBox::editFinished()
{
    const double before = m_value;
    SetValue(textValue());
    // Compared after clamping: typing 200 into a 0..100 field that already holds 100 fires
    // nothing.
    if (m_value != before && OnChange)
        OnChange(this);
}

void NumberBox::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (OnEnter)
        OnEnter(this);
}

void NumberBox::focusOutEvent(QFocusEvent *e)
{
    // The field takes its text first, so the handler reads the value the
    // customer left in it.
    QLineEdit::focusOutEvent(e);
    if (OnExit)
        OnExit(this);
}

void NumberBox::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    if (!OnKeyUp || e->isAutoRepeat())
        return;
    quint16 key = quint16(virtualKeyOf(e->key()) & 0xFFFF);
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    OnKeyUp(this, key, ch, e->modifiers());
}
