/*
 * Decides which edges move, which neighbouring edges they line up with, and what number a page
 * side shows, from the arguments alone.
 */
#include "pagepaintrules.h"

#include <algorithm>
#include <cmath>

GuideEdges movingEdges(bool lt, bool rt, bool lb, bool rb, bool m)
{
    return {m || lt || lb, m || lt || rt, m || rt || rb, m || lb || rb};
}

GuidePositions findGuides(const GuideEdges &edges, const GuideBounds &moving, const QList<GuideBounds> &others)
{
    constexpr float snap = 2; // mm, exclusive
    GuidePositions g;
    auto test = [](std::optional<float> &guide, bool edgeMoves, float other, float own) {
        if (!guide && edgeMoves && std::fabs(other - own) < snap)
            guide = other;
    };
    // The order matters, as test never overwrites a guide: an earlier object wins even if a later
    // one is nearer.
    for (const GuideBounds &o : others) {
        test(g.left, edges.left, o.l, moving.l);
        test(g.top, edges.top, o.t, moving.t);
        test(g.left, edges.left, o.r, moving.l);
        test(g.top, edges.top, o.b, moving.t);
        test(g.right, edges.right, o.l, moving.r);
        test(g.bottom, edges.bottom, o.t, moving.b);
        test(g.right, edges.right, o.r, moving.r);
        test(g.bottom, edges.bottom, o.b, moving.b);
    }
    return g;
}

double guideThickness(double dpi)
{
    return std::max(2.0, dpi * 0.01968504);
}

int pageNumberFor(const PageNumberInputs &in, int i, bool left)
{
    if (i == 0)
        return 0;
    // At i 3 the sides show 5 and 6, or 6 and 7 when firstLastSimple is 2.
    if ((in.firstLastSimple == 0 || in.firstLastSimple == 2) && in.apptype == 0)
        return (left ? 2 * i - 1 : 2 * i) + (in.firstLastSimple == 2 ? 1 : 0);
    if (i == 1)
        return 1;
    // Follows on from the page before: with 10 pages, index 8 shows 14 and 15, and index 9 shows
    // 16 on either side.
    if (i == in.pageCount - 1)
        return 2 * in.pageCount - 4;
    return left ? 2 * i - 2 : 2 * i - 1;
}
