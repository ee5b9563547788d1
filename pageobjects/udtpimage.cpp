#include "udtpimage.h"

#include "pagesession.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udtppage.h"
#include "usession.h"

namespace {

// The image moves these to the front, each in turn, after the base's order.
const QList<Teffectclass> &imageFrontOrder()
{
    static const QList<Teffectclass> order{
        effectClass<TTranspEffect>(), effectClass<TDifEffect>(),              effectClass<TToSepiaEffect>(),
        effectClass<TBAWEffect>(),    effectClass<TStretchHistogramEffect>(), effectClass<TRedEyeEffect>(),
    };
    return order;
}

} // namespace

TDtpImage::TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<TbaseImage>())
{
}

TDtpImage::TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpShape(canvasl, pare, std::move(model)), FBitmap(onePixel())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 30.0f;
    FMinHeight = 20.0f;
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr) {
        if (!pm->modificable)
            FAllowMovement = {};
        if (pm->nonewobjects)
            FAllowMovement = TAllowMovement(am_transfer | am_crop);
    }
}

TDtpImage::~TDtpImage()
{
    detachUploadJob();
}

void TDtpImage::detachUploadJob()
{
    if (TSession *s = sessionIfAny())
        if (LocalResourcePtr job = s->FindResourceBySenderId(id()))
            job->setSenderid(QString());
}

TBaseFMXDtp *TDtpImage::newControl()
{
    return new TImaFMXDtp;
}

TDtpEffect *TDtpImage::AddDtpEffect(const Teffectclass &ef)
{
    if (TDtpEffect *e = FindDtpEffect(ef))
        return e;
    TDtpEffect *e = TDtpShape::AddDtpEffect(ef);
    for (const Teffectclass &c : imageFrontOrder())
        MoveDtpEffectToFirst(c);
    return e;
}

void TDtpImage::lowres()
{
    TDtpShape::lowres();
    if (forigin == fo_weblow)
        forigin = fo_webmini;
    if (forigin == fo_localmini)
        if (TSession *s = sessionIfAny())
            s->CancelLoadImage(id());
    if (forigin == fo_locallow)
        forigin = fo_localmini;
    releaseScreenResources();
    FBitmap = onePixel();
}

Idtpresource *TDtpImage::findresource(const QString &resid) const
{
    Idtpresource *found = nullptr;
    if (auto *m = FindDtpEffect<TMaskEffect>(); m && m->id() == resid)
        found = m;
    if (auto *f = FindDtpEffect<TFrameEffect>(); f && f->id() == resid)
        found = f;
    return found;
}

void TDtpImage::setCrop(const Tbasecrop &c)
{
    const bool dragging = IsShapeMouseDown(0);
    if (!dragging)
        firePreChange();
    getxmlData()->FCrop->assign(c);
    if (!dragging)
        fireChange();
}

void TDtpImage::setCropFixedAspectRatio(bool v)
{
    firePreChange();
    FCropFixedAspectRatio = v;
    if (!IsShapeMouseDown(0))
        fireChange();
}

float TDtpImage::CropAspectRatio() const
{
    return DocHeight() > 0 ? DocWidth() / DocHeight() : 1.0f;
}

void TDtpImage::setAutocrop(bool v)
{
    getxmlData()->fautocrop = v;
}

// ------------------------------------------------------------------ kinds

TDtpClipArt::TDtpClipArt(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<Tbaseclipart>())
{
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
    getxmlData()->fautocrop = false;
    Fminwidth = 5.0f;
    FMinHeight = 5.0f;
}

TDtpBackGround::TDtpBackGround(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<TBaseBackground>())
{
    FAllowMovement = {};
}

TDtpVector::TDtpVector(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpVector(canvasl, pare, std::make_unique<TBaseVector>())
{
}

TDtpVector::TDtpVector(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpImage(canvasl, pare, std::move(model))
{
    FAllowMovement = {};
}

TDtpVectorColorSep::TDtpVectorColorSep(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpVector(canvasl, pare, std::make_unique<TBaseVectorColorSep>())
{
}
