#pragma once

#include "tobject.h"

#include <QLineEdit>

// A number edit field: the text is read as a number with "." or "," as
// decimal mark and kept within Min..Max; a text that is no number keeps
// the value it had. OnChange fires when an edit the user finished changed
// the value.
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

    // The number the text holds, within the range; Value() when it holds none.
    double textValue() const;

    TNotifyEvent OnChange;

private:
    void editFinished();

    double m_value = 0;
    double m_min = -1e9;
    double m_max = 1e9;
};
