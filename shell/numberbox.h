#pragma once

#include "tobject.h"

#include <QLineEdit>

#include <functional>

class QKeyEvent;

// The Windows virtual-key code of a Qt key as the windows' key handlers
// compare it (13 Enter, 27 Escape, 8 Backspace, 46 Delete, 37 to 40 the
// arrows, 9 Tab); letters and digits keep their ASCII codes, any other key
// its Qt code.
int virtualKeyOf(int qtKey);

using TNumberBoxKeyEvent = std::function<void(TObject *Sender, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)>;

// A number edit field: the text is read as a number with "." or "," as
// decimal mark and kept within Min..Max; a text that is no number keeps
// the value it had. OnChange fires when an edit the user finished changed
// the value. OnEnter and OnExit follow the keyboard focus; OnKeyUp hears
// every released key with its virtual-key code, after the field has
// taken the key.
class NumberBox : public QLineEdit, public TObject
{
    Q_OBJECT
public:
    explicit NumberBox(QWidget *parent = nullptr);

    double Value() const { return m_value; }
    // Shows v (within the range); OnChange does not fire.
    void SetValue(double v);
    double Min() const { return m_min; }
    double Max() const { return m_max; }
    void SetRange(double min, double max);
    // With d >= 0 the value is written with at most d decimals (no trailing
    // zeros) and the regional decimal mark; -1 (the default) writes six
    // significant digits with ".".
    void SetDecimalDigits(int d);
    int DecimalDigits() const { return m_decimals; }

    // The number the text holds, within the range; Value() when it holds none.
    double textValue() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNumberBoxKeyEvent OnKeyUp;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    void editFinished();
    QString formatted(double v) const;

    double m_value = 0;
    double m_min = -1e9;
    double m_max = 1e9;
    int m_decimals = -1;
};
