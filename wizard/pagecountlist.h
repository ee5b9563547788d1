#pragma once

#include <QString>
#include <QStringList>

// The counts a page-count list offers: minpag, minpag + step, … up to
// maxpag, each shown plus shift; minpag alone when the step is not
// positive (and nothing when minpag exceeds maxpag).
QStringList pageCountItems(int minpag, int maxpag, int step, int shift);

// The item to select for the shown count wanted: the item equal to it,
// else the largest count below it, else the first; -1 for an empty list.
// exact tells whether the item equals wanted.
int pageCountIndex(const QStringList &items, int wanted, bool &exact);

// An amount as the customer reads it: two decimals with the user's
// decimal mark, then " €".
QString priceText(double amount);
