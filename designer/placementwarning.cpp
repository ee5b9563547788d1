/*
 * Checks an object's bounds against the parts of a page that a fold, a spine or a margin may
 * spoil, and returns the customer's text in Spanish. One string is overwritten as the checks run
 * from the cover's middle to the margins to the inner fold, so their order sets their priority.
 * The result depends on the input alone.
 */
#include "placementwarning.h"

QString placementWarning(const PlacementInput &in)
{
    QString warning;
    const bool foldedKind = in.apptype == 0 || in.apptype == 6;
    const QString part = in.apptype == 6 ? QStringLiteral("cara") : QStringLiteral("tapa");
    if (foldedKind && in.cover) {
        const float mid = in.gw / 2;
        // With gw 400 and spineHeight 10 the spine covers 195 to 205: bounds from 190 to 196 warn,
        // bounds ending exactly at 195 do not.
        if (in.spineVisible) {
            if (in.x1 < mid + in.spineHeight / 2 && in.x2 > mid - in.spineHeight / 2)
                warning = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el lomo de la ") + part;
        } else if (in.x1 < mid && in.x2 > mid) {
            warning = QStringLiteral("No es aconsejable colocar textos o detalles importantes en el pliegue de la ") + part;
        }
    }
    float left = in.marginLeft, right = in.marginRight, top = in.marginTop, bottom = in.marginBottom;
    // The bleed is added before the zero test below, so a cover side with margin 0 and bleed 3
    // does warn.
    if (in.cover) {
        left += float(in.bleedWidth);
        right += float(in.bleedWidth);
        top += float(in.bleedHeight);
        bottom += float(in.bleedHeight);
    }
    // A side without margin never warns.
    const bool outTop = top > 0 && in.y1 < top;
    const bool outBottom = bottom > 0 && in.y2 > in.gh - bottom;
    bool outside = outTop || outBottom;
    switch (in.editable) {
    case pe_all:
        outside = outside || (left > 0 && in.x1 < left) || (right > 0 && in.x2 > in.gw - right);
        break;
    case pe_left:
        outside = outside || (left > 0 && in.x1 < left);
        break;
    case pe_right:
        // Here the limit counts from gx: with gx 200, gw 200 and right 10 it is 390.
        outside = outside || (right > 0 && in.x2 > in.gx + in.gw - right);
        break;
    }
    if (outside)
        warning = in.apptype == 0 ? QStringLiteral("No es aconsejable colocar textos o detalles importantes en los "
                                                   "márgenes ya que éstos pueden quedar parcialmente ocultos por "
                                                   "efecto de la encuardenación")
                                  : QStringLiteral("No es aconsejable colocar textos o detalles importantes en los márgenes");
    if (foldedKind && !in.cover && in.pliegueWarning) {
        // A full spread folds at half of gw, a single half at gw: 200 gives a band from 197 to
        // 203.
        const float fold = in.editable == pe_all ? in.gw / 2 : in.gw;
        const float b = innerFoldBandMm;
        if (in.x1 < fold + b && in.x2 > fold - b)
            warning = in.apptype == 0 ? QStringLiteral("No es aconsejable colocar textos o detalles importantes en el "
                                                       "pliegue interior de los libros ya que éstos pueden quedar "
                                                       "parcialmente ocultos por efecto de la encuardenación")
                                      : QStringLiteral("No es aconsejable colocar textos o detalles importantes en el "
                                                       "pliegue interior");
    }
    return warning;
}
