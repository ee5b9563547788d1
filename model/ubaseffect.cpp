/*
 * Stores image effects as XML and turns them into JavaScript source. The base class writes an
 * "effect" element with the class name and returns it, and the subclasses hang their settings
 * below it in a "specific" element. Loading runs the base check first, then reads "specific"; when
 * that element is missing the effect keeps its current values. createfromstring makes an empty
 * effect from a class name, ready to be loaded. tojavascript joins the creating script of the
 * class with its custom properties. The predefined shadow values are shared by the whole process.
 */
#include "ubaseffect.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"

#include <array>
#include <atomic>
#include <functional>

using namespace modelxml;

namespace {

// The stretch's values in the order they are written.
constexpr std::string_view kHistogramAttributeNames[] = {"histo_orig_range_left_red",
                                                         "histo_orig_range_left_green",
                                                         "histo_orig_range_left_blue",
                                                         "histo_scale_red",
                                                         "histo_scale_green",
                                                         "histo_scale_blue",
                                                         "histo_sf",
                                                         "histo_tp_left_red",
                                                         "histo_tp_left_green",
                                                         "histo_tp_left_blue",
                                                         "histo_tp_right_red",
                                                         "histo_tp_right_green",
                                                         "histo_tp_right_blue"};
using HistogramAttributes = XmlAttributeSlots<kHistogramAttributeNames>;

} // namespace

// ------------------------------------------------------------------ base

XmlNode Tbaseffect::savetonode(XmlNode n) const
{
    // The element is returned so that a subclass can add its own part to the same effect. The
    // class attribute tells a reader which type to create.
    XmlNode e = n.appendChild("effect");
    addText(e, "class", ClassName());
    return e;
}

void Tbaseffect::loadfromnode(const XmlNode &n)
{
    // Subclasses call this before reading anything, so an unnamed node raises while their fields
    // are still unchanged.
    if (isUnnamed(n))
        throw Exception(QStringLiteral("baseeffect.load()>nodename=\"\" encountered!"));
}

QString Tbaseffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    // There is no general script for an effect, so a type that reaches tojavascript without its
    // own version raises here.
    throw EAbstractError();
}

QString Tbaseffect::customjavascriptprops(const QString &, const QString &, const QString &) const
{
    // By default an effect adds nothing after its creating script.
    return {};
}

void Tbaseffect::assign(const Tbaseffect *)
{
    // Copying has to be defined by each type that supports it, as the shadow does below.
    throw EAbstractError();
}

QString Tbaseffect::tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                 const QString &colecimagebaseurl) const
{
    // The creating script comes first in the text, so that custom properties can refer to the
    // variable it declares.
    return createjavascriptclass(imagebaseurl, templateimagebaseurl, colecimagebaseurl) +
           customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}

namespace {

// Ties a class name to a function that makes an object of that class.
struct EffectKind
{
    QString name;
    std::function<std::unique_ptr<Tbaseffect>()> create;
};

// Only the name is taken now; the object is made when create is called.
template<class T>
EffectKind kind()
{
    return {T::StaticClassName(), [] { return std::make_unique<T>(); }};
}

} // namespace

std::unique_ptr<Tbaseffect> Tbaseffect::createfromstring(const QString &classe)
{
    // Built once, at the first call. The count must match the list: a spare entry would have an
    // empty name and no function, so an empty classe would match it and the call would throw
    // std::bad_function_call. A new effect type needs an entry here and a count raised by one.
    static const std::array<EffectKind, 13> kinds = {
        kind<TBaseOmbraEffect>(),
        kind<TBaseRefleccioEffect>(),
        kind<TBaseBrilloContrastEffect>(),
        kind<TBaseToSepiaEffect>(),
        kind<TBaseBAWEffect>(),
        kind<TBaseDuoToneEffect>(),
        kind<TBaseStretchHistogramEffect>(),
        kind<TBaseRedEyeEffect>(),
        kind<TBaseFiletEffect>(),
        kind<TBaseTranspEffect>(),
        kind<TBaseDifEffect>(),
        kind<TBaseMaskEffect>(),
        kind<TBaseFrameEffect>(),
    };
    // The comparison is exact and case-sensitive. An unknown name gives null, which the caller has
    // to check for.
    for (const EffectKind &k : kinds)
        if (k.name == classe)
            return k.create();
    return nullptr;
}

// --------------------------------------------------------------- red eye

TBaseRedEyeEffect::~TBaseRedEyeEffect()
{
    Clear();
}

void TBaseRedEyeEffect::Clear()
{
    qDeleteAll(LEyes);
    LEyes.clear();
}

void TBaseRedEyeEffect::Add(float x, float y, float w, float h)
{
    // The list owns the new eye until Clear frees it.
    auto *e = new ubaseffect::TEye;
    e->x = x;
    e->y = y;
    e->w = w;
    e->h = h;
    LEyes.append(e);
}

void TBaseRedEyeEffect::Get(int i, float &x, float &y, float &w, float &h) const
{
    // i must be a valid index into LEyes; at() does no fallback for one outside the list.
    const ubaseffect::TEye *e = LEyes.at(i);
    x = e->x;
    y = e->y;
    w = e->w;
    h = e->h;
}

XmlNode TBaseRedEyeEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    // The element is added even without eyes, which lets loading tell an empty list from missing
    // settings.
    XmlNode s = e.appendChild("specific");
    for (const ubaseffect::TEye *eye : LEyes) {
        XmlNode c = s.appendChild("eye");
        addFloat(c, "x", eye->x);
        addFloat(c, "y", eye->y);
        addFloat(c, "w", eye->w);
        addFloat(c, "h", eye->h);
    }
    return e;
}

void TBaseRedEyeEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    // Reached only when there is a "specific" element, so a node without one keeps the current
    // eyes. With one, the old eyes are replaced, and an element holding no eyes leaves the list
    // empty.
    Clear();
    for (const XmlNode &c : s.children("eye"))
        Add(getFloat(c, "x", 0), getFloat(c, "y", 0), getFloat(c, "w", 0), getFloat(c, "h", 0));
}

QString TBaseRedEyeEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    // The script uses obj without declaring it, so the surrounding script must have defined it.
    // The same holds for the other effects.
    return QStringLiteral("var ef=obj.addredeyeffect();");
}

// ------------------------------------------------- brightness and contrast

XmlNode TBaseBrilloContrastEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    XmlNode s = e.appendChild("specific");
    addFloat(s, "brightness", fbrillo);
    addFloat(s, "contrast", fcontraste);
    addFloat(s, "saturation", fsaturation);
    return e;
}

void TBaseBrilloContrastEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    // An attribute missing from an existing "specific" resets its value to 0; only a missing
    // element keeps the old values.
    fbrillo = getFloat(s, "brightness", 0);
    fcontraste = getFloat(s, "contrast", 0);
    fsaturation = getFloat(s, "saturation", 0);
}

QString TBaseBrilloContrastEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    // The values follow in a second call on ef, so the declaration must come first. Their order is
    // brightness, contrast, saturation.
    return QStringLiteral("var ef=obj.addbrillocontrasteffect();") +
           call(QStringLiteral("ef.setvalues"), {number(fbrillo), number(fcontraste), number(fsaturation)});
}

// ----------------------------------------------- sepia, black and white

namespace {
// Gives effects without settings the same layout as the others. It returns the effect element and
// not the new child, so the callers can pass it straight on.
XmlNode withEmptySpecific(XmlNode e)
{
    e.appendChild("specific");
    return e;
}
} // namespace

XmlNode TBaseToSepiaEffect::savetonode(XmlNode n) const
{
    return withEmptySpecific(Tbaseffect::savetonode(n));
}

QString TBaseToSepiaEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var ef=obj.addsepiaeffect();");
}

XmlNode TBaseBAWEffect::savetonode(XmlNode n) const
{
    return withEmptySpecific(Tbaseffect::savetonode(n));
}

QString TBaseBAWEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var ef=obj.addbaweffect();");
}

// -------------------------------------------------------- levels stretch

XmlNode TBaseStretchHistogramEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    XmlNode s = e.appendChild("specific");
    // These names are repeated in kHistogramAttributeNames and in loadfromnode, so a renamed
    // attribute has to change in all three places.
    addInt(s, "histo_orig_range_left_red", v->OriginalRangeLeftred);
    addInt(s, "histo_orig_range_left_green", v->OriginalRangeLeftgreen);
    addInt(s, "histo_orig_range_left_blue", v->OriginalRangeLeftblue);
    addFloat(s, "histo_scale_red", v->ScaleFactorRed);
    addFloat(s, "histo_scale_green", v->ScaleFactorGreen);
    addFloat(s, "histo_scale_blue", v->ScaleFactorBlue);
    addFloat(s, "histo_sf", v->StretchFactor);
    addFloat(s, "histo_tp_left_red", v->TailPercentLeftred);
    addFloat(s, "histo_tp_left_green", v->TailPercentLeftGreen);
    addFloat(s, "histo_tp_left_blue", v->TailPercentLeftBlue);
    addFloat(s, "histo_tp_right_red", v->TailPercentRightRed);
    addFloat(s, "histo_tp_right_green", v->TailPercentRightGreen);
    addFloat(s, "histo_tp_right_blue", v->TailPercentRightBlue);
    return e;
}

void TBaseStretchHistogramEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    // The stored text is read at 32-bit precision and widened.
    const HistogramAttributes a(s);
    // A stored 0.1 therefore becomes about 0.100000001490116 as a double, so a loaded value should
    // not be compared for equality with a double literal.
    auto real = [](const char *value) { return static_cast<double>(floatValue(value, 0)); };
    // The range starts are whole numbers and skip the float conversion; a missing attribute gives
    // 0, as it does for the factors below.
    v->OriginalRangeLeftred = intValue(a["histo_orig_range_left_red"], 0);
    v->OriginalRangeLeftgreen = intValue(a["histo_orig_range_left_green"], 0);
    v->OriginalRangeLeftblue = intValue(a["histo_orig_range_left_blue"], 0);
    v->ScaleFactorRed = real(a["histo_scale_red"]);
    v->ScaleFactorGreen = real(a["histo_scale_green"]);
    v->ScaleFactorBlue = real(a["histo_scale_blue"]);
    v->StretchFactor = real(a["histo_sf"]);
    v->TailPercentLeftred = real(a["histo_tp_left_red"]);
    v->TailPercentLeftGreen = real(a["histo_tp_left_green"]);
    v->TailPercentLeftBlue = real(a["histo_tp_left_blue"]);
    v->TailPercentRightRed = real(a["histo_tp_right_red"]);
    v->TailPercentRightGreen = real(a["histo_tp_right_green"]);
    v->TailPercentRightBlue = real(a["histo_tp_right_blue"]);
}

QString TBaseStretchHistogramEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    // This effect declares nothing in the script, so tojavascript returns just what
    // customjavascriptprops supplies.
    return {};
}

// ---------------------------------------------------------------- shadow

namespace {

// The process-wide predefined shadow (main thread).
struct PredefShadowValues
{
    // Each value is atomic by itself, but the four together are not.
    std::atomic<float> dif{0.4f}, ofx{0.1f}, ofy{0.1f}, transp{0.05f};
};

// Created at the first call, so code that runs during static initialisation already finds the
// defaults in place.
PredefShadowValues &predefShadowValues()
{
    static PredefShadowValues values;
    return values;
}

} // namespace

float TBaseOmbraEffect::Predefdif()
{
    return predefShadowValues().dif;
}

float TBaseOmbraEffect::Predefofx()
{
    return predefShadowValues().ofx;
}

float TBaseOmbraEffect::Predefofy()
{
    return predefShadowValues().ofy;
}

float TBaseOmbraEffect::Predeftransp()
{
    return predefShadowValues().transp;
}

void TBaseOmbraEffect::SetPredefShadow(float dif, float ofx, float ofy, float transp)
{
    // Four separate stores: a reader on another thread could see the new dif with the old ofx, so
    // the set is consistent only while everything stays on one thread. Shadows that already exist
    // are not touched.
    PredefShadowValues &v = predefShadowValues();
    v.dif = dif;
    v.ofx = ofx;
    v.ofy = ofy;
    v.transp = transp;
}

void TBaseOmbraEffect::assign(const Tbaseffect *source)
{
    // The cast gives null both for a null source and for another kind of effect; in either case
    // this shadow stays as it is and nothing is raised.
    const auto *s = dynamic_cast<const TBaseOmbraEffect *>(source);
    if (!s)
        return;
    dif = s->dif;
    ofx = s->ofx;
    ofy = s->ofy;
    transp = s->transp;
    // The colour is copied along with the rest, although it is not one of the predefined values.
    color = s->color;
}

QString TBaseOmbraEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return QStringLiteral("var obj2=obj.addombraeffect();");
}

// -------------------------------------------------------------- two-tone

XmlNode TBaseDuoToneEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    XmlNode s = e.appendChild("specific");
    // The cast keeps the 32-bit pattern of a signed colour: -16776961 is written as 0xFF0000FF.
    addColor(s, "color1", static_cast<quint32>(fcolor1));
    addColor(s, "color2", static_cast<quint32>(fcolor2));
    return e;
}

void TBaseDuoToneEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    // No current value is passed as a fallback, so both colours are replaced whenever "specific"
    // exists.
    fcolor1 = getColor(s, "color1");
    fcolor2 = getColor(s, "color2");
}

QString TBaseDuoToneEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    // Both colours go into the creating call itself, as HTML colour text, so no setter call
    // follows.
    return call(QStringLiteral("var obj2=obj.addduotoneeffect"),
                {text(ColorToHtml(static_cast<quint32>(fcolor1))), text(ColorToHtml(static_cast<quint32>(fcolor2)))});
}

// ----------------------------------------------------------- border line

XmlNode TBaseFiletEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    XmlNode s = e.appendChild("specific");
    addColor(s, "color", fcolor);
    addDot(s, "dim", fdim);
    return e;
}

void TBaseFiletEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    fcolor = getColor(s, "color");
    // The current width is the fallback here, so a missing "dim" leaves it unchanged; the colour
    // above has no such fallback.
    fdim = getFloat(s, "dim", fdim);
}

QString TBaseFiletEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    // The colour is the first argument and the width the second.
    return call(QStringLiteral("var obj2=obj.addfileteeffect"), {text(ColorToHtml(fcolor)), number(fdim)});
}

// ------------------------------------------------ transparency, soft blur

namespace {
// Shared by the two effects that store a single number. It returns the effect element, not the
// "specific" child that holds the value.
XmlNode saveValue(XmlNode e, float value)
{
    addDot(e.appendChild("specific"), "value", value);
    return e;
}

// s may be null, which is checked here so that callers can hand over the result of specificNode
// directly. A missing element or attribute leaves value as it was.
void loadValue(const XmlNode &s, float &value)
{
    if (s)
        value = getFloat(s, "value", value);
}
} // namespace

XmlNode TBaseTranspEffect::savetonode(XmlNode n) const
{
    return saveValue(Tbaseffect::savetonode(n), fvalue);
}

void TBaseTranspEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    loadValue(specificNode(n), fvalue);
}

QString TBaseTranspEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return jsexport::call(QStringLiteral("var obj2=obj.addtranspeffect"), {jsexport::number(fvalue)});
}

XmlNode TBaseDifEffect::savetonode(XmlNode n) const
{
    return saveValue(Tbaseffect::savetonode(n), fvalue);
}

void TBaseDifEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    loadValue(specificNode(n), fvalue);
}

QString TBaseDifEffect::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    return jsexport::call(QStringLiteral("var obj2=obj.adddifeffect"), {jsexport::number(fvalue)});
}

// ---------------------------------------------------------- mask, frame

TBaseResourceEffect::TBaseResourceEffect() : FImaInfo(std::make_unique<Timainfo>())
{
    // The same origin is the fallback when loading finds no "origin" attribute. FImaInfo is used
    // below without a null check, so it must always hold an object.
    FImaInfo->origin = ro_template;
}

XmlNode TBaseResourceEffect::savetonode(XmlNode n) const
{
    XmlNode e = Tbaseffect::savetonode(n);
    XmlNode s = e.appendChild("specific");
    addText(s, "filename", ffilename);
    // The file name sits on "specific" itself and the picture's origin one level deeper, so either
    // can be present without the other.
    XmlNode o = s.appendChild("origin_info");
    // Stored as a plain number, which makes the values of the ro_ constants part of the file
    // format: renumbering them would change the meaning of saved effects.
    addInt(o, "origin", FImaInfo->origin);
    addText(o, "colec", FImaInfo->colec);
    addText(o, "name", FImaInfo->name);
    addInt(o, "imaw", FImaInfo->imaw);
    addInt(o, "imah", FImaInfo->imah);
    return e;
}

void TBaseResourceEffect::loadfromnode(const XmlNode &n)
{
    Tbaseffect::loadfromnode(n);
    const XmlNode s = specificNode(n);
    if (!s)
        return;
    // Read before origin_info is looked up, so an effect without that element still gets its file
    // name and keeps its current origin.
    ffilename = s.attribute("filename");
    const XmlNode o = s.firstChild("origin_info");
    if (!o)
        return;
    // The number is cast without a range check. A value outside the known origins is kept and ends
    // in the default branch of createjavascriptclass.
    FImaInfo->origin = static_cast<TResOrigin>(getInt(o, "origin", ro_template));
    FImaInfo->colec = o.attribute("colec");
    FImaInfo->name = o.attribute("name");
    FImaInfo->imaw = getInt(o, "imaw", 0);
    FImaInfo->imah = getInt(o, "imah", 0);
}

QString TBaseResourceEffect::javascriptadder() const
{
    // Subclasses supply the name of the script function that adds them to obj.
    throw EAbstractError();
}

QString TBaseResourceEffect::createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                                   const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    // Fetched first, so a class without its own adder raises before any script is built.
    const QString adder = javascriptadder();
    const Timainfo &i = *FImaInfo;
    QString address;
    // The origin decides which base address applies and how the name is built. With template base
    // "t/", colec "abc" and name "x", ro_template gives "t/abc_x", while ro_colec uses its own
    // base and also appends an underscore and the class name. Nothing is inserted after a base
    // address, so it must bring its own separator.
    switch (i.origin) {
    case ro_user:
        address = imagebaseurl + ffilename;
        break;
    case ro_template:
        address = templateimagebaseurl + i.colec + QLatin1Char('_') + i.name;
        break;
    case ro_colec:
        address = colecimagebaseurl + i.colec + QLatin1Char('_') + i.name + QLatin1Char('_') + ClassName();
        break;
    // An unknown origin leaves the address empty, but the script is still produced.
    default:
        break;
    }
    // The script declares o, fills it and only then passes it on, as a bare variable name and not
    // as text. assign is qualified with jsexport because inside this class the plain name would
    // find the member function assign.
    return QStringLiteral("var o=new TImaInfo();") +
           jsexport::assign(QStringLiteral("o.origin"), QString::number(i.origin)) +
           jsexport::assign(QStringLiteral("o.colec"), text(i.colec)) +
           jsexport::assign(QStringLiteral("o.name"), text(i.name)) +
           jsexport::assign(QStringLiteral("o.imaw"), QString::number(i.imaw)) +
           jsexport::assign(QStringLiteral("o.imah"), QString::number(i.imah)) +
           call(QStringLiteral("var obj2=obj.") + adder, {text(address), text(ffilename), QStringLiteral("o")});
}
