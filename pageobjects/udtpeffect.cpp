/*
 * Creates live effects from model class names and gives the simple kinds their starting values and
 * setters. CreateFromString picks a maker from a fixed table, and the constructor it runs supplies
 * a model of the matching type. Setters write into that model through changeValue, which tells the
 * listeners before and after; SetProps_NoEventsCall and SetValues write without those events. A
 * model can be swapped by Initfromxmldata or given away by releaseXmlData, after which the
 * accessors have nothing to read.
 */
#include "udtpeffect.h"

#include "exceptions.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "ustrutils.h"

#include <QHash>
#include <QPainter>

namespace {

using EffectMaker = TDtpEffect *(*)(TDtpShape *);

template<class T>
TDtpEffect *makeEffect(TDtpShape *pare)
{
    return new T(pare);
}

// Model class name -> live class, exact letters.
const QHash<QString, EffectMaker> &liveEffectKinds()
{
    // Built once, at the first call. A new effect kind needs a row here, or CreateFromString
    // refuses its name.
    static const QHash<QString, EffectMaker> kinds{
        {TBaseOmbraEffect::StaticClassName(), makeEffect<TOmbraEffect>},
        {TBaseMaskEffect::StaticClassName(), makeEffect<TMaskEffect>},
        {TBaseFrameEffect::StaticClassName(), makeEffect<TFrameEffect>},
        {TBaseFiletEffect::StaticClassName(), makeEffect<TFiletEffect>},
        {TBaseDifEffect::StaticClassName(), makeEffect<TDifEffect>},
        {TBaseTranspEffect::StaticClassName(), makeEffect<TTranspEffect>},
        {TBaseBrilloContrastEffect::StaticClassName(), makeEffect<TBrilloContrastEffect>},
        {TBaseStretchHistogramEffect::StaticClassName(), makeEffect<TStretchHistogramEffect>},
        {TBaseRedEyeEffect::StaticClassName(), makeEffect<TRedEyeEffect>},
        {TBaseToSepiaEffect::StaticClassName(), makeEffect<TToSepiaEffect>},
        {TBaseBAWEffect::StaticClassName(), makeEffect<TBAWEffect>},
        {TBaseDuoToneEffect::StaticClassName(), makeEffect<TDuoToneEffect>},
        {TBaseRefleccioEffect::StaticClassName(), makeEffect<TRefleccioEffect>},
        {TBaseResourceEffect::StaticClassName(), makeEffect<TresourceEffect>},
    };
    return kinds;
}

} // namespace

// ------------------------------------------------------------------ TDtpEffect

TDtpEffect::TDtpEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<Tbaseffect>()) {}

// Each kind must pass its own model type, because its model() casts without a check.
TDtpEffect::TDtpEffect(TDtpShape *pare, std::unique_ptr<Tbaseffect> model)
    : pare(pare), fid(NewGuidString()), fxmldata(std::move(model))
{
}

TDtpEffect::~TDtpEffect() = default;

std::unique_ptr<TDtpEffect> TDtpEffect::CreateFromString(const QString &s, TDtpShape *pare)
{
    // QHash gives a null pointer for a name it lacks, which the next test turns into the
    // exception.
    const EffectMaker make = liveEffectKinds().value(s);
    if (!make)
        throw Exception(QStringLiteral("class not known:") + s);
    std::unique_ptr<TDtpEffect> e(make(pare));
    // The constructor does not set this link back from the model.
    e->xmldata()->data = e.get();
    return e;
}

void TDtpEffect::Initfromxmldata(std::unique_ptr<Tbaseffect> x, bool, bool, const QString &)
{
    // The assignment frees the former model, so pointers taken from xmldata() earlier are dead
    // afterwards.
    if (x)
        fxmldata = std::move(x);
}

std::unique_ptr<Tbaseffect> TDtpEffect::releaseXmlData()
{
    // A link that already names another effect is left alone.
    if (fxmldata && fxmldata->data == this)
        fxmldata->data = nullptr;
    return std::move(fxmldata);
}

void TDtpEffect::changeValue(bool differs, const std::function<void()> &store)
{
    if (!differs)
        return;
    // Listeners still read the old value here. From 0, setValue(3) shows them 0 now and 3 in
    // OnEffectChange; a second setValue(3) calls neither.
    if (OnPreChange)
        OnPreChange(this);
    store();
    if (OnEffectChange)
        OnEffectChange(this);
}

// False as well when there is no host or the host has no document.
bool TDtpEffect::hostLoading() const
{
    const TdtpDocument *doc = pare ? pare->document() : nullptr;
    return doc && doc->loading();
}

// ------------------------------------------------------------------ the kinds

TFiletEffect::TFiletEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseFiletEffect>())
{
    model()->fcolor = 0xFFFFFFFFu;
    model()->fdim = 1.0f;
}

void TFiletEffect::setColor(quint32 v)
{
    changeValue(v != color(), [&] { model()->fcolor = v; });
}

void TFiletEffect::setSize(float v)
{
    changeValue(v != size(), [&] { model()->fdim = v; });
}

void TFiletEffect::SetProps_NoEventsCall(quint32 c)
{
    // Written past changeValue, so the host is refreshed even when the colour is the same.
    model()->fcolor = c;
    if (pare && !hostLoading())
        pare->Refresh();
}

TTranspEffect::TTranspEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseTranspEffect>())
{
    // At 0 the alpha factor is 255 / 255, so a new effect changes nothing; at 5 it is 205 / 255.
    model()->fvalue = 0;
}

void TTranspEffect::setValue(float v)
{
    changeValue(v != value(), [&] { model()->fvalue = v; });
}

TDifEffect::TDifEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseDifEffect>())
{
    // Zero still blurs: the radius is width / 100, or 8 pixels for a width of 800.
    model()->fvalue = 0;
}

// The value is stored without a limit; ClassApply bounds it, since 10 would make the divisor zero.
void TDifEffect::setValue(float v)
{
    changeValue(v != value(), [&] { model()->fvalue = v; });
}

TBrilloContrastEffect::TBrilloContrastEffect(TDtpShape *pare)
    : TDtpEffect(pare, std::make_unique<TBaseBrilloContrastEffect>())
{
}

void TBrilloContrastEffect::setBrillo(float v)
{
    changeValue(v != brillo(), [&] { model()->fbrillo = v; });
}

void TBrilloContrastEffect::setContraste(float v)
{
    changeValue(v != contraste(), [&] { model()->fcontraste = v; });
}

void TBrilloContrastEffect::setSaturation(float v)
{
    changeValue(v != saturation(), [&] { model()->fsaturation = v; });
}

TStretchHistogramEffect::TStretchHistogramEffect(TDtpShape *pare)
    : TDtpEffect(pare, std::make_unique<TBaseStretchHistogramEffect>())
{
}

void TStretchHistogramEffect::SetValues(const TValues *v)
{
    // Null keeps the former values, and no event is sent either way.
    if (v)
        *model()->v = *v;
}

TToSepiaEffect::TToSepiaEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseToSepiaEffect>()) {}

TBAWEffect::TBAWEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseBAWEffect>()) {}

TDuoToneEffect::TDuoToneEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseDuoToneEffect>()) {}

TRedEyeEffect::TRedEyeEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseRedEyeEffect>()) {}

TOmbraEffect::TOmbraEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseOmbraEffect>()) {}

// This kind has no Apply of its own, so the empty one of the base runs.
TRefleccioEffect::TRefleccioEffect(TDtpShape *pare) : TDtpEffect(pare, std::make_unique<TBaseRefleccioEffect>()) {}
