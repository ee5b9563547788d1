#pragma once

#include "ubasepage.h"

#include <QString>

// What the placement check needs of one object and its page, in
// millimetres of the page.
struct PlacementInput
{
    int apptype = 0;
    bool cover = false;
    TPageEditable editable = pe_all;
    bool pliegueWarning = false;
    // The page shows its spine text; its height.
    bool spineVisible = false;
    float spineHeight = 0;
    // The page model's margins and, on the cover, the finishes' extra bleed.
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int bleedWidth = 0, bleedHeight = 0;
    // The reference background half.
    float gx = 0, gw = 0, gh = 0;
    // The object's axis-aligned bounds.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Half the width of the band around an inner fold that counts as the fold.
constexpr float innerFoldBandMm = 3.0f;

// The warning for an object placed so (empty: none). The last rule that
// fires wins: spine or cover fold, margins, inner fold.
QString placementWarning(const PlacementInput &in);
