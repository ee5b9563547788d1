/*
 * Builds the page-count choices, picks the one to select, and formats prices.
 */
#include "pagecountlist.h"

#include "regional.h"
#include "rounding.h"

QStringList pageCountItems(int minpag, int maxpag, int step, int shift)
{
    QStringList items;
    if (minpag > maxpag)
        return items;
    if (step <= 0)
        return {QString::number(qint64(minpag) + shift)};
    // Counted in 64 bits, so a step past a maxpag near the int limit cannot overflow. With 20 to
    // 30, step 4 and shift 2 the items are 22, 26 and 30.
    for (qint64 p = minpag; p <= maxpag; p += step)
        items << QString::number(p + shift);
    return items;
}

int pageCountIndex(const QStringList &items, int wanted, bool &exact)
{
    exact = false;
    int best = -1;
    qint64 bestValue = 0;
    for (int i = 0; i < items.size(); ++i) {
        const qint64 v = items[i].toLongLong();
        if (v == wanted) {
            exact = true;
            return i;
        }
        // Needs no sorted list. Among 22, 26 and 30, a wanted 27 selects 26.
        if (v < wanted && (best < 0 || v > bestValue)) {
            best = i;
            bestValue = v;
        }
    }
    if (best < 0 && !items.isEmpty())
        best = 0;
    return best;
}

QString priceText(double amount)
{
    const double cents = double(moneyCents(amount)) / 100;
    QString text = QString::number(cents, 'f', 2);
    // A negative zero is shown without its sign.
    if (text == QStringLiteral("-0.00"))
        text = QStringLiteral("0.00");
    return text.replace(QLatin1Char('.'), decimalMark()) + QStringLiteral(" €");
}
