#pragma once

#include "regional.h"

#include <QChar>

// Pins the regional decimal mark for one scope and gives the previous mark
// back when the scope ends, so guards nest.
class DecimalMarkGuard
{
public:
    explicit DecimalMarkGuard(QChar mark) : m_old(decimalMark()) { setDecimalMark(mark); }
    ~DecimalMarkGuard() { setDecimalMark(m_old); }
    DecimalMarkGuard(const DecimalMarkGuard &) = delete;
    DecimalMarkGuard &operator=(const DecimalMarkGuard &) = delete;

private:
    QChar m_old;
};
