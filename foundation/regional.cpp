/*
 * Caches the decimal mark in one atomic, where 0 means not looked up yet; the first read fills it
 * from the system locale.
 */
#include "regional.h"

#include <QLocale>

#include <atomic>

namespace {
std::atomic<char16_t> g_mark{0};

char16_t localeMark()
{
    const QString p = QLocale::system().decimalPoint();
    // Only the first UTF-16 unit is kept.
    return p.isEmpty() ? u'.' : p.at(0).unicode();
}
} // namespace

QChar decimalMark()
{
    char16_t m = g_mark.load(std::memory_order_relaxed);
    if (m == 0) {
        m = localeMark();
        g_mark.store(m, std::memory_order_relaxed);
    }
    return QChar(m);
}

void setDecimalMark(QChar mark) { g_mark.store(mark.unicode(), std::memory_order_relaxed); }

void resetDecimalMark() { g_mark.store(localeMark(), std::memory_order_relaxed); }
