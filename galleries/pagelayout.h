#pragma once

#include "udtptypes.h"

#include <memory>

class TDtpPage;

// A page's frame in millimetres: the spine S, the cover's extra width E and
// height A from the finishes (0 on other pages), its width W and height H.
// T = W + S + E is the whole width, V = H + A the height, P = T / 2 - S / 2
// one half (a cover's panel).
struct PageFrame
{
    float S = 0;
    float E = 0;
    float A = 0;
    float W = 0;
    float H = 0;

    float T() const { return W + S + E; }
    float V() const { return H + A; }
    float P() const { return T() / 2 - S / 2; }
};

// The frame of the page as it is now; extras: take the finishes' cover
// extras (on a cover) rather than E and A given.
PageFrame currentPageFrame(const TDtpPage &page);
PageFrame currentPageFrame(const TDtpPage &page, float E, float A);

// Records every listed object of the page, in drawing order, as fractions of
// the half it lies on ("LEFT", "RIGHT") or of the whole width ("BOTH"), the
// frame's values kept beside them.
std::unique_ptr<TDeletePagesInfo> recordPageLayout(const TDtpPage &page, const PageFrame &frame);

// Gives every recorded object found on the page its bounds in the frame now
// (no change events, its angle kept). An object that is no longer on the
// page is skipped and logged ("replace layout: object <id> not found").
void placeRecordedLayout(TDtpPage &page, const TDeletePagesInfo &info, const PageFrame &now);
