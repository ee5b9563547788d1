/*
 * Stores, reads and scripts the model of a photo frame and its crop, and holds the variations for
 * backgrounds, cliparts and vector layers. A load takes the base shape first, then the own
 * element, and then lets a matching web constant replace the picture just read, so those steps
 * cannot change places. The script for a new picture is built in one shared method; the kinds
 * differ just in the settings their picturescript() returns. A temporary stretch effect model does
 * the reading and writing of the histogram values.
 */
#include "ubaseimage.h"

#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

using namespace modelxml;

namespace {

// What the image reader takes from its own element, in the written order.
constexpr std::string_view kImageAttributeNames[] = {"fitxer",       "forigfilename", "destacada",   "nomodifframes",
                                                     "onlymodifima", "urlencoded",    "origfilename"};
using ImageAttributes = XmlAttributeSlots<kImageAttributeNames>;
// The load looks its child elements up by these names, so a new child needs an entry here as well
// as a line in savetonode and loadfromnode.
constexpr std::string_view kImageChildNames[] = {"var",      "origin_info", "db_data",     "color",
                                                 "CropData", "ExifData",    "st_histogram"};
using ImageChildren = XmlChildSlots<kImageChildNames>;
// "urlencoded" is read but not written by savetonode; without it the collection and name are taken
// as they stand.
constexpr std::string_view kOriginAttributeNames[] = {"origin", "colec", "name", "imaw", "imah", "urlencoded"};
using OriginAttributes = XmlAttributeSlots<kOriginAttributeNames>;
constexpr std::string_view kExifAttributeNames[] = {"exifsetted", "gps_lat", "gps_long", "camera_make", "camera_model"};
using ExifAttributes = XmlAttributeSlots<kExifAttributeNames>;
// The "auto" attribute of the same element is absent here because it belongs to the frame, which
// reads it itself.
constexpr std::string_view kCropAttributeNames[] = {"x", "y", "w", "h", "angle", "flip", "flop"};
using CropAttributes = XmlAttributeSlots<kCropAttributeNames>;

} // namespace

// ------------------------------------------------------------------ crop

void Tbasecrop::assign(const Tbasecrop &v)
{
    x = v.x;
    y = v.y;
    w = v.w;
    h = v.h;
    angle = v.angle;
    flip = v.flip;
    flop = v.flop;
    // Copied although it is not stored: a copy keeps a switched-off crop, while a load leaves the
    // flag as the object had it.
    enabled = v.enabled;
}

void Tbasecrop::savetonode(XmlNode cr) const
{
    addFloat(cr, "x", x);
    addFloat(cr, "y", y);
    addFloat(cr, "w", w);
    addFloat(cr, "h", h);
    addInt(cr, "angle", angle);
    addBool(cr, "flip", flip);
    addBool(cr, "flop", flop);
}

void Tbasecrop::loadfromnode(const XmlNode &cr)
{
    const CropAttributes a(cr);
    x = floatValue(a["x"], 0);
    y = floatValue(a["y"], 0);
    w = floatValue(a["w"], 0);
    h = floatValue(a["h"], 0);
    angle = intValue(a["angle"], 0);
    flip = boolValue(a["flip"], false);
    flop = boolValue(a["flop"], false);
}

// The inputs come by value, so a caller may pass the same variables as inputs and results. The
// aspect ratio and both bitmap sizes must not be zero, since they serve as divisors.
void Tbasecrop::fix(float cropw, float croph, float cropx, float cropy, float cropa, float bitmapw, float bitmaph,
                    float CropAspectRatio, bool center, float &w, float &h, float &x, float &y)
{
    // A picture turned by a quarter stands on its side.
    const bool sideways = cropa != 0.0f && cropa != 180.0f;
    // With an angle of 90, a 400 x 300 picture counts as 300 wide and 400 high. The same swap
    // applies to every angle other than exactly 0 or 180.
    const float pw = sideways ? bitmaph : bitmapw;
    const float ph = sideways ? bitmapw : bitmaph;

    w = cropw;
    // The ratio holds between pixels, not fractions, hence the way through pixel sizes. For a 400
    // x 300 upright picture, cropw 1 and ratio 2 give 400 x 200 pixels, so h is about 0.667.
    const float widthPixels = pw * w;
    const float heightPixels = widthPixels / CropAspectRatio;
    h = heightPixels / ph;
    const float bottom = cropy + h;
    if (bottom > 1.0f) {
        // With ratio 1 the same picture would need h = 400 / 300, about 1.33, which is past the
        // bottom. With croph 1 the height stays 300 pixels, the width becomes 300 too, and w ends
        // as 0.75.
        h = croph;
        const float keptHeight = ph * h;
        const float keptWidth = keptHeight * CropAspectRatio;
        w = keptWidth / pw;
    }
    if (center) {
        // In exact arithmetic x is (1 - w) / 2, so w = 0.75 gives 0.125. Shortening the steps
        // could change the last bits of the result, as each one is rounded on its own.
        const float spareW = pw - pw * w;
        const float halfW = spareW / 2.0f;
        x = halfW / pw;
        const float spareH = ph - ph * h;
        const float halfH = spareH / 2.0f;
        y = halfH / ph;
    } else {
        x = cropx;
        y = cropy;
    }
}

// ----------------------------------------------------------------- image

TbaseImage::TbaseImage(TObject *pare)
    : TBaseshape(pare)
{
    // The same origin that a load falls back to when "origin_info" has no origin.
    FImaInfo->origin = ro_template;
}

void TbaseImage::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    // The base goes first here, so the external save handed to it gets n before the picture's own
    // element is added.
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
    XmlNode e = n.appendChild(ClassName());
    addText(e, "fitxer", ExtractFileName(ffilename));
    addText(e, "forigfilename", ExtractFileName(forigfilename));
    addBool(e, "destacada", destacadaenbackoffice);
    addBool(e, "nomodifframes", fnomodifframes);
    addBool(e, "onlymodifima", FOnlyModifIma);

    appendCDataChild(e, "var", PercentEncode(fvarima));

    XmlNode o = e.appendChild("origin_info");
    addInt(o, "origin", FImaInfo->origin);
    addText(o, "colec", FImaInfo->colec);
    addText(o, "name", FImaInfo->name);
    addInt(o, "imaw", FImaInfo->imaw);
    addInt(o, "imah", FImaInfo->imah);

    XmlNode db = e.appendChild("db_data");
    addText(db, "fieldname", DDBdata->fieldname);
    addText(db, "projectorigin", DDBdata->projorigin);

    XmlNode c = e.appendChild("color");
    // The cast keeps the low 32 bits, so opaque white gives the same text whether it is held as
    // 0xFFFFFFFF or as the -1 that a load leaves.
    addText(c, "value", ColorToHtml(static_cast<quint32>(fcolor)));
    addText(c, "secondvalue", ColorToHtml(static_cast<quint32>(fcolor2)));
    addInt(c, "dir", fcolordir);

    XmlNode cr = e.appendChild("CropData");
    FCrop->savetonode(cr);
    // Shares the element with the crop's attributes, though the value belongs to the frame and not
    // to Tbasecrop.
    addBool(cr, "auto", fautocrop);

    XmlNode ex = e.appendChild("ExifData");
    addBool(ex, "exifsetted", fexifdata->setted);
    addFloat(ex, "gps_lat", fexifdata->gps.lat);
    addFloat(ex, "gps_long", fexifdata->gps.long_);
    addText(ex, "camera_make", PercentEncode(fexifdata->camera->make));
    addText(ex, "camera_model", PercentEncode(fexifdata->camera->model));

    // Serves just as a writer. The values are copied into its own record, because this method is
    // const and v is a pointer to changeable values.
    TBaseStretchHistogramEffect histogram;
    histogram.v->assign(dochistovalues);
    histogram.savetonode(e.appendChild("st_histogram"));
}

// Missing children are not all treated alike: without "var" the variable is cleared and without
// "ExifData" the camera data is reset, but a missing origin, database, colour, crop or histogram
// element leaves the current values in place.
void TbaseImage::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                              const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    const ImageAttributes a(e);
    const ImageChildren child(e);

    FOnlyModifIma = boolValue(a["onlymodifima"], false);
    // Marks names that were encoded once more. With it, "a%2520b.jpg" becomes "a%20b.jpg" and then
    // "a b.jpg"; without it, decoding of "fitxer" stops at the first result.
    const bool urlencoded = boolValue(a["urlencoded"], false);
    // Stored file names are data: one that is not valid percent-encoding is
    // kept as it stands rather than failing the page.
    auto fileName = [urlencoded](const QString &stored, bool decodeOnce) {
        QString v = decodeOnce ? percentDecodeOrRaw(stored) : stored;
        return urlencoded ? percentDecodeOrRaw(v) : v;
    };

    ffilename = fileName(textValue(a["fitxer"]), true);

    if (const XmlNode var = child["var"]) {
        fvarima = decodedText(var);
        if (!fvarima.isEmpty())
            fvarima = normaliseLineBreaks(fvarima);
    } else {
        // A variable left from an earlier load would otherwise still match a web constant further
        // down.
        fvarima.clear();
    }

    // This program writes "forigfilename"; older files carry "origfilename".
    // "forigfilename" is written like "fitxer", so it is read like it: the
    // frame compares the two names to tell its default picture from a
    // replaced one.
    if (const char *orig = a["forigfilename"])
        forigfilename = fileName(textValue(orig), true);
    else if (const char *older = a["origfilename"])
        forigfilename = fileName(textValue(older), false);
    else
        forigfilename = ffilename;

    fnomodifframes = boolValue(a["nomodifframes"], false);
    destacadaenbackoffice = boolValue(a["destacada"], false);

    if (const XmlNode o = child["origin_info"]) {
        const OriginAttributes oa(o);
        // The number is not checked against the known origins; for an unknown one
        // createjavascriptclass leaves the address empty.
        FImaInfo->origin = static_cast<TResOrigin>(intValue(oa["origin"], ro_template));
        const bool namesEncoded = boolValue(oa["urlencoded"], false);
        FImaInfo->colec = namesEncoded ? percentDecodeOrRaw(textValue(oa["colec"])) : textValue(oa["colec"]);
        FImaInfo->name = namesEncoded ? percentDecodeOrRaw(textValue(oa["name"])) : textValue(oa["name"]);
        FImaInfo->imaw = intValue(oa["imaw"], 0);
        FImaInfo->imah = intValue(oa["imah"], 0);
    }

    // Has to follow the reading of "origin_info", which would otherwise overwrite the origin and
    // name set here. The default picture name was settled earlier and stays as stored, so the two
    // file names can differ afterwards.
    if (!fvarima.isEmpty() && LConstants) {
        for (const TWebConstant *c : *LConstants) {
            if ((c->tipus != wc_ima && c->tipus != wc_fixed) || c->key != fvarima)
                continue;
            ffilename = c->value;
            nomodifnoprint = false;
            // A fixed constant keeps the stored origin and collection and swaps the name, so a
            // template picture is still addressed as collection_name. An image constant turns the
            // picture into a user one, addressed by ffilename alone.
            if (c->tipus == wc_fixed) {
                FImaInfo->name = ffilename;
            } else {
                FImaInfo->origin = ro_user;
                FImaInfo->name.clear();
            }
            // The first matching constant wins; later ones with the same key are ignored.
            break;
        }
    }

    if (const XmlNode db = child["db_data"]) {
        DDBdata->fieldname = db.attribute("fieldname");
        DDBdata->projorigin = db.attribute("projectorigin");
    }

    if (const XmlNode c = child["color"]) {
        // The 32-bit colour is sign-extended: opaque white reads back as -1.
        fcolor = static_cast<qint32>(getColor(c, "value"));
        fcolor2 = static_cast<qint32>(getColor(c, "secondvalue"));
        fcolordir = getInt(c, "dir", -1);
    }

    if (const XmlNode cr = child["CropData"]) {
        // A crop element without "auto" switches automatic cropping off, although a new frame
        // starts with it on.
        fautocrop = getBool(cr, "auto", false);
        FCrop->loadfromnode(cr);
    }

    if (const XmlNode ex = child["ExifData"]) {
        const ExifAttributes xa(ex);
        fexifdata->setted = boolValue(xa["exifsetted"], false);
        fexifdata->gps.lat = floatValue(xa["gps_lat"], 0);
        fexifdata->gps.long_ = floatValue(xa["gps_long"], 0);
        // Decoded without the keep-as-is fallback that the file names get, so the stored text must
        // be valid percent-encoding.
        fexifdata->camera->make = PercentDecode(textValue(xa["camera_make"]));
        fexifdata->camera->model = PercentDecode(textValue(xa["camera_model"]));
    } else {
        // Keeps a model that is loaded again from showing the camera data of its previous picture.
        fexifdata->reset();
    }

    if (const XmlNode st = child["st_histogram"]) {
        // The writer nests a whole effect element here; a bare "specific"
        // directly below is read as well.
        const XmlNode source = st.firstChild("specific") ? st : st.firstChild("effect");
        if (source) {
            TBaseStretchHistogramEffect histogram;
            // Starting from the current values means that whatever the effect's reader leaves
            // untouched keeps the frame's value, not that of a fresh record.
            histogram.v->assign(dochistovalues);
            histogram.loadfromnode(source);
            dochistovalues.assign(*histogram.v);
        }
    }
}

// Works for all the picture kinds: the virtual picturescript() supplies the statement name and the
// switches, and the origin decides how the address is put together.
QString TbaseImage::createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    const PictureScript p = picturescript();
    const Timainfo &i = *FImaInfo;
    // The encoded forms go into o.colec, o.name and the collection address; the template and
    // database addresses use the plain ones.
    const QString colec = p.encodeNames ? PercentEncode(i.colec) : i.colec;
    const QString name = p.encodeNames ? PercentEncode(i.name) : i.name;
    QString address;
    switch (i.origin) {
    case ro_user:
        address = imagebaseurl + ffilename;
        break;
    case ro_colec:
        // The class name ends the address, so collection "A" and name "b" give "A_b_TbaseImage"
        // for a photo and "A_b_Tbaseclipart" for a clipart.
        address = colecimagebaseurl + colec + QLatin1Char('_') + name + QLatin1Char('_') + ClassName();
        break;
    case ro_template:
        address = templateimagebaseurl + i.colec + QLatin1Char('_') + i.name;
        break;
    case ro_db:
        // Where the kind does not allow this origin, the address stays empty and the statement is
        // still written.
        if (p.dbIsTemplate)
            address = templateimagebaseurl + i.colec + QLatin1Char('_') + i.name;
        break;
    case ro_user_url:
        if (p.userUrl)
            address = i.colec;
        break;
    default:
        break;
    }
    // Must come before the page call, which passes o by its variable name.
    QString out = QStringLiteral("var o=new TImaInfo();") +
                  assign(QStringLiteral("o.origin"), QString::number(i.origin)) +
                  assign(QStringLiteral("o.colec"), text(colec)) + assign(QStringLiteral("o.name"), text(name));
    if (p.withSize)
        out += assign(QStringLiteral("o.imaw"), QString::number(i.imaw)) +
               assign(QStringLiteral("o.imah"), QString::number(i.imah));
    return out + call(QStringLiteral("var obj=page.") + p.statement,
                      {text(address), text(ffilename), QStringLiteral("o"), number(FCrop->x), number(FCrop->y),
                       number(FCrop->w), number(FCrop->h), number(static_cast<float>(FCrop->angle)), flag(p.flag)});
}

// The photo's settings. dbIsTemplate keeps its default of true, so this kind has an address for
// all five origins handled in the switch.
TbaseImage::PictureScript TbaseImage::picturescript() const
{
    PictureScript p;
    p.statement = QStringLiteral("newdtpima");
    p.flag = fautocrop;
    p.encodeNames = true;
    p.userUrl = true;
    p.withSize = true;
    return p;
}

QString TbaseImage::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    // These statements need the obj declared by createjavascriptclass. Colours are cut to 32 bits
    // as in savetonode, and the base shape's own properties come last.
    return call(QStringLiteral("obj.setorigfilename"), {text(forigfilename)}) +
           call(QStringLiteral("obj.setdbdata"), {text(DDBdata->fieldname), text(DDBdata->projorigin)}) +
           call(QStringLiteral("obj.setdestacada"), {flag(destacadaenbackoffice)}) +
           call(QStringLiteral("obj.setnomodifframes"), {flag(fnomodifframes)}) +
           call(QStringLiteral("obj.setvariableima"), {text(PercentEncode(fvarima))}) +
           call(QStringLiteral("obj.setOnlyModifIma"), {flag(FOnlyModifIma)}) +
           call(QStringLiteral("obj.setColor"), {text(ColorToHtml(static_cast<quint32>(fcolor)))}) +
           call(QStringLiteral("obj.setColor2"), {text(ColorToHtml(static_cast<quint32>(fcolor2)))}) +
           call(QStringLiteral("obj.setColorDir"), {QString::number(fcolordir)}) +
           TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}

// --------------------------------------------------------- picture kinds

TbaseImage::PictureScript TBaseBackground::picturescript() const
{
    // Unlike the photo, names go out unencoded, no picture size is set, and a ro_user_url picture
    // gets an empty address.
    PictureScript p;
    p.statement = QStringLiteral("newdtpbackground");
    p.flag = fautocrop;
    return p;
}

TbaseImage::PictureScript Tbaseclipart::picturescript() const
{
    // flag stays false, so the last script argument ignores fautocrop.
    PictureScript p;
    p.statement = QStringLiteral("newdtpclipart");
    p.encodeNames = true;
    return p;
}

TbaseImage::PictureScript TBaseVector::picturescript() const
{
    PictureScript p;
    p.statement = QStringLiteral("newvector");
    // A ro_db picture gets an empty address in a vector layer instead of a template one.
    p.dbIsTemplate = false;
    return p;
}

TbaseImage::PictureScript TBaseVectorColorSep::picturescript() const
{
    // Starts from the plain vector's settings, so a change made there reaches this kind too; only
    // the statement differs.
    PictureScript p = TBaseVector::picturescript();
    p.statement = QStringLiteral("newvectorcolorsep");
    return p;
}
