#pragma once

#include "udtptypes.h"

class TprodAcabado;
class TSubprodAcabado;
class TWebproduct;

// The page arithmetic of the editing layer, as plain functions of their
// inputs. Millimetres throughout.

// The product's settings for the option chosen in a finish; null when no
// option is chosen or the product has no entry for it.
const TSubprodAcabado *selectedSubFinish(const TprodAcabado &finish);

// What the spine's width depends on.
struct SpineInputs
{
    const TWebproduct *prod = nullptr; // the current product, or none
    float gruixPagina = 1.0f;          // the document's page thickness
    float gruixMinim = 0.0f;           // the document's minimum spine
    int fisicalPages = 0;              // the document's physical page count
};

// The spine width S of a cover: max(0, pages - minpag) x thickness -
// (gruixMinim - the finishes' minimum spine); the spine is drawn S +
// gruixMinim thick. The finishes may raise minpag and the thickness and
// lower the minimum spine. Without a product, minpag is 0 and the
// document's own thickness and minimum spine apply.
float CalcLlomWidth(const SpineInputs &in);

// What a cover grows by through the product's chosen finishes (0 and 0
// without a product).
struct CoverExtras
{
    int width = 0;
    int height = 0;
};
CoverExtras coverSizeExtras(const TWebproduct *prod);
// The same for the cover's bleed.
CoverExtras coverBleedExtras(const TWebproduct *prod);

struct ShapeBounds
{
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// Where an object of a page model of size W x H goes when the model is
// built into a page grown by the spine S and the cover extras ea, ha (the
// page is then F = W + S + ea wide): a single-page model loaded into the
// right half moves into it; a cover's objects keep to their half past the
// spine, or stretch with the whole cover when they cross its middle.
ShapeBounds stretchForSpine(ShapeBounds b, bool istapa, TPagePart pos, float W, float H, float S, float ea, float ha);
