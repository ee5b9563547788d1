/*
 * Works out a cover's spine width and growth from the product's chosen finishes, then moves and
 * stretches object bounds to suit the grown page. Finishes with no chosen option, or with one the
 * product does not list, are skipped throughout.
 */
#include "pagegeometry.h"

#include "uwebacabado.h"
#include "uwebproduct.h"

#include <algorithm>

const TSubprodAcabado *selectedSubFinish(const TprodAcabado &finish)
{
    return finish.selected ? finish.Find(finish.selected->id) : nullptr;
}

float CalcLlomWidth(const SpineInputs &in)
{
    int minpag = 0;
    double t = in.gruixPagina;
    double m = in.gruixMinim;
    if (in.prod) {
        minpag = in.prod->minpag;
        for (const TprodAcabado *a : in.prod->Lacabados) {
            const TSubprodAcabado *sub = selectedSubFinish(*a);
            if (!sub)
                continue;
            if (sub->modifminpag)
                minpag = std::max(minpag, static_cast<int>(sub->minpag));
            // Several finishes combine to the lowest spine here, but to the highest page minimum
            // and thickness.
            if (sub->modiflomo)
                m = std::min(m, static_cast<double>(sub->lomoancho));
            if (sub->modifgruixpag)
                t = std::max(t, static_cast<double>(sub->gruixpag));
        }
        if (in.prod->FirstLastSimple == 2 && in.prod->apptype == 0)
            minpag -= 2;
    }
    // For 30 pages, minpag 20, thickness 0.5, gruixMinim 3 and m 1, this gives 10 x 0.5 - (3 - 1)
    // = 3. Pages below the minimum count as none, so the result can be negative.
    const double pages = std::max(0, in.fisicalPages - minpag);
    return static_cast<float>(pages * t - (static_cast<double>(in.gruixMinim) - m));
}

namespace {

// The sum of one pair of the chosen options' settings, each where its switch
// is on.
CoverExtras sumOfChosen(const TWebproduct *prod, bool TSubprodAcabado::*modifWidth, qint32 TSubprodAcabado::*width,
                        bool TSubprodAcabado::*modifHeight, qint32 TSubprodAcabado::*height)
{
    CoverExtras e;
    if (!prod)
        return e;
    for (const TprodAcabado *a : prod->Lacabados) {
        if (const TSubprodAcabado *sub = selectedSubFinish(*a)) {
            if (sub->*modifWidth)
                e.width += sub->*width;
            if (sub->*modifHeight)
                e.height += sub->*height;
        }
    }
    return e;
}

} // namespace

CoverExtras coverSizeExtras(const TWebproduct *prod)
{
    return sumOfChosen(prod, &TSubprodAcabado::modifanchotapa, &TSubprodAcabado::anchotapa,
                       &TSubprodAcabado::modifaltotapa, &TSubprodAcabado::altotapa);
}

CoverExtras coverBleedExtras(const TWebproduct *prod)
{
    return sumOfChosen(prod, &TSubprodAcabado::modifanchotapasang, &TSubprodAcabado::anchotapasang,
                       &TSubprodAcabado::modifaltotapasang, &TSubprodAcabado::altotapasang);
}

ShapeBounds stretchForSpine(ShapeBounds b, bool istapa, TPagePart pos, float W, float H, float S, float ea, float ha)
{
    const double F = static_cast<double>(W) + S + ea;
    double x = b.x;
    double w = b.w;
    if (!istapa) {
        if (pos == pp_right)
            x = x + F / 2;
        else if (pos == pp_both && (S > 0 || ea != 0)) {
            x = F * x / W;
            w = F * w / W;
        }
    } else if (S > 0 || ea != 0) {
        const double half = W / 2.0;
        // A is the width of one half beside the spine. With W 400, S 20 and ea 0, F is 420 and A
        // is 200: an object at x 250, 100 wide, moves to 210 + 10 + 50 = 270 and keeps its width.
        const double A = F / 2 - S / 2.0;
        // Touching the middle counts as crossing it. In the same example x 100, width 200 becomes
        // x 105, width 210.
        if (x + w >= half && x <= half) {
            x = F * x / W;
            w = F * w / W;
        } else if (x > half) {
            x = F / 2 + S / 2.0 + A * (x - half) / half;
            w = A * w / half;
        } else {
            x = A * x / half;
            w = A * w / half;
        }
    }
    b.x = static_cast<float>(x);
    b.w = static_cast<float>(w);
    // Height grows by the extras alone, in proportion and whatever the page part; the spine plays
    // no role.
    if (ha != 0) {
        b.y = static_cast<float>((static_cast<double>(H) + ha) * b.y / H);
        b.h = static_cast<float>((static_cast<double>(H) + ha) * b.h / H);
    }
    return b;
}
