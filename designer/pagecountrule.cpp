/*
 * Checks a page count against a product's minimum, maximum and step.
 */
#include "pagecountrule.h"

bool pageCountAllowedForOrder(int apptype, int physical, int minpag, int maxpag, int incpag)
{
    if (apptype != 0)
        return true;
    if (incpag <= 0)
        return physical == minpag;
    if (physical < minpag || physical > maxpag)
        return false;
    // With a minimum of 20 and a step of 4, 28 passes and 30 fails.
    return (physical - minpag) % incpag == 0;
}
