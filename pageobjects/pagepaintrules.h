#pragma once

#include <QList>

#include <optional>

// The page's editing aids as plain rules, apart from the page that shows
// them: the alignment guides of a moved or resized photo and the numbers
// shown on the pages.

// Which edges of an object follow the pointer: a corner handle moves its two
// edges, a move all four.
struct GuideEdges
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};
GuideEdges movingEdges(bool lt, bool rt, bool lb, bool rb, bool m);

// Axis-aligned bounds in millimetres of the page.
struct GuideBounds
{
    float l = 0;
    float t = 0;
    float r = 0;
    float b = 0;
};

// The guides to show, each at its position in millimetres; empty: hidden.
struct GuidePositions
{
    std::optional<float> left;
    std::optional<float> top;
    std::optional<float> right;
    std::optional<float> bottom;
};

// The guides of an object with bounds `moving` among `others` (in drawing
// order): an edge that follows the pointer and lies less than 2 mm from an
// edge of another object. Each guide keeps the first edge found.
GuidePositions findGuides(const GuideEdges &edges, const GuideBounds &moving, const QList<GuideBounds> &others);

// A guide's thickness in pixels: half a millimetre, at least 2 pixels.
double guideThickness(double dpi);

// What the page numbering depends on besides the page's index.
struct PageNumberInputs
{
    int apptype = 0;
    int firstLastSimple = 0;
    int pageCount = 0;
};

// The number shown on one side of the page at index i (0: the cover).
int pageNumberFor(const PageNumberInputs &in, int i, bool left);
