#pragma once

#include "tobject.h"
#include "uhistogramvalues.h"

#include <QImage>
#include <QList>

class Tbasecrop;
class Tbaseffect;
class TdtpDocument;
class TDtpImage;

// The renderer of an image object's picture into its paint bitmap: red eye
// on the untouched source, mirrors and the right-angle turn, the crop
// rectangle (fractions of the turned picture), the fit into the control's
// box, the document-wide levels stretch and the object's effect chain. It
// keeps no state; every value comes in through the arguments.
class TCrop : public TObject
{
public:
    // Renders bm into bmout (which must be another bitmap). LEffects may be
    // null. stretch draws the whole picture distorted to the control's size;
    // fast picks quick drawing and the quick variant of every effect. A crop
    // that is not enabled, or too small to show, leaves bmout as it was.
    void Apply(const Tbasecrop &b, const QImage &bm, QImage &bmout, float controlw, float controlh,
               const QList<Tbaseffect *> *LEffects, bool stretch, bool fast, bool docinpreviewmode,
               bool docstretchhistogram, float dpi, TValues &v) const;
};

// The document's automatic levels stretch applies to the image: it is on and
// the image shows a photo of the user.
bool UseDocStretchHistogram(const TdtpDocument *doc, const TDtpImage *image);
