// The page model's conversion of a page of the older template description.

#include "ubasecalendar.h"
#include "ubaseemf.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "ubaserectangle.h"
#include "ubasetable.h"

namespace {

// Turns the items of one TEmfPage into shapes of one TBasePage. It keeps references to both pages
// and to the two callbacks, so it must not outlive the call that builds it. The first pass creates
// the shapes, the second hangs frames and masks on them and sets the background, and the text pass
// adds the text boxes.
struct Conversion
{
    TBasePage &page;
    TEmfPage &ti;
    TPagePart pos;
    float difw;
    float difh;
    const TOncalcShapePosEvent &calcposevent;
    const TOnfinddimima &finddimsima;
    TObject *obj;

    // Both sides must lie strictly within 5% of the page's: on a page 200 wide, a width of 195
    // counts and 190 does not.
    bool fillsPage(const TEMFObject &item) const
    {
        const double w = item.width();
        const double h = item.height();
        return w > 0.95 * ti.width && w < 1.05 * ti.width && h > 0.95 * ti.height && h < 1.05 * ti.height;
    }

    // The item's box, moved and widened as the position event says.
    void place(TBaseshape &s, TEMFObject &item) const
    {
        float x, y, w, h, a;
        item.getbounds(x, y, w, h, a);
        // These stay 0 without a position event, which leaves the box as the template has it. The
        // event can only shift and widen; top, height and angle are taken over unchanged.
        float offsetx = 0;
        float incw = 0;
        if (calcposevent)
            calcposevent(&item, pos, difw, difh, ti.width, ti.height, offsetx, incw);
        s.FDocLeft = x + offsetx;
        s.FDocTop = y;
        s.FDocWidth = w + incw;
        s.FDocHeight = h;
        s.FDocAngle = a;
    }

    void wholePage(TBaseshape &s) const
    {
        s.FDocLeft = 0;
        s.FDocTop = 0;
        s.FDocWidth = page.FDocWidth;
        s.FDocHeight = page.FDocHeight;
        s.FDocAngle = 0;
    }

    static void setTemplatePicture(TbaseImage &img, const QString &file)
    {
        img.ffilename = file;
        img.forigfilename = file;
        img.FImaInfo->origin = ro_template;
        img.FImaInfo->name = file;
        img.fisfromtemplate = true;
    }

    // A crop of the frame's aspect ratio, centred on the picture, once the
    // picture's pixel size is known.
    void fitCrop(TbaseImage &img) const
    {
        // Names ending in .png and empty names leave here with their crop untouched, as does
        // everything when no size callback was given.
        if (!finddimsima || !img.ffilename.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            return;
        qint32 pw = 0;
        qint32 ph = 0;
        finddimsima(img.ffilename, obj, pw, ph);
        // The size is stored even when the callback left it at 0; the check below then keeps zero
        // sizes out of the ratio and its division.
        img.FImaInfo->imaw = pw;
        img.FImaInfo->imah = ph;
        if (pw <= 0 || ph <= 0 || img.FDocWidth <= 0 || img.FDocHeight <= 0)
            return;
        Tbasecrop &c = *img.FCrop;
        // The crop's current values go in and the same fields are passed again to take the result.
        // A frame of 150 by 100 asks for a ratio of 1.5.
        Tbasecrop::fix(c.w, c.h, c.x, c.y, float(c.angle), float(pw), float(ph), img.FDocWidth / img.FDocHeight, true,
                       c.w, c.h, c.x, c.y);
    }

    // Hands the shape over to page.LShapes. The returned pointer is for further settings only and
    // must not be deleted by the caller.
    template<class T>
    T *append(std::unique_ptr<T> s, const TEMFObject &item) const
    {
        s->editable = item.editable;
        s->name = item.nom;
        T *raw = s.get();
        page.LShapes.append(s.release());
        return raw;
    }

    // A new image object made from a picture item, placed on the page.
    template<class T>
    T *newImage(TEMFImage &item, const QString &file) const
    {
        auto img = std::make_unique<T>();
        // The second pass finds the image again through this tag, comparing it with the linkid of
        // a frame or mask.
        img->tagstring = item.emfid;
        if (!file.isEmpty())
            setTemplatePicture(*img, file);
        // The box has to be set before fitCrop, which takes the frame's ratio from it.
        place(*img, item);
        img->fisfromtemplate = true;
        fitCrop(*img);
        return append(std::move(img), item);
    }

    TbaseImage *findImageByTag(const QString &tag) const
    {
        // The first match in list order wins. Cliparts are found too, since they derive from
        // TbaseImage and get their tag in newImage as well.
        for (TBaseshape *s : page.LShapes)
            if (auto *img = dynamic_cast<TbaseImage *>(s); img && img->tagstring == tag)
                return img;
        return nullptr;
    }

    template<class Effect>
    static void addEffect(TbaseImage &img, const QString &file)
    {
        auto e = std::make_unique<Effect>();
        e->ffilename = file;
        e->FImaInfo->origin = ro_template;
        e->FImaInfo->name = file;
        img.LEffects.append(e.release());
    }

    void firstPass(TEMFImage &item) const
    {
        const QString &k = item.tipus;
        if (k == QLatin1String("VEC")) {
            TBaseVector &v = *page.FBackGroundXmlDataVector;
            // A vector layer that is not editable gets an empty file name but is still marked as
            // coming from the template.
            setTemplatePicture(v, item.editable ? item.id + QStringLiteral(".png") : QString());
            wholePage(v);
            v.editable = item.editable;
            v.name = item.nom;
        } else if (k == QLatin1String("MASK") || k == QLatin1String("FALSE_MASK")) {
            // Both kinds become an image without a picture of its own; only MASK adds its file, as
            // an effect on that image.
            TbaseImage *img = newImage<TbaseImage>(item, QString());
            if (k == QLatin1String("MASK"))
                addEffect<TBaseMaskEffect>(*img, item.id + QStringLiteral(".png"));
        } else if (k == QLatin1String("IMAGE")) {
            if (fillsPage(item))
                return; // becomes the background in the second pass
            // A grayscale item keeps its place on the page but names no picture, so no size is
            // asked for and no crop is computed.
            if (item.grayscale)
                newImage<TbaseImage>(item, QString())->nomodifnoprint = true;
            else
                newImage<TbaseImage>(item, item.id + QStringLiteral(".jpg"));
        } else if (k == QLatin1String("CLIPART")) {
            newImage<Tbaseclipart>(item, item.id + QStringLiteral(".png"))->fautocrop = true;
        } else if (k == QLatin1String("CALENDARI")) {
            auto cal = std::make_unique<TbaseCalendar>();
            place(*cal, item);
            append(std::move(cal), item);
        } else if (k == QLatin1String("TAULA")) {
            auto table = std::make_unique<TbaseTable>();
            place(*table, item);
            append(std::move(table), item);
        } else if (k == QLatin1String("RECTANGLE")) {
            auto rect = std::make_unique<TbaseRectangle>();
            rect->fcolor = quint32(item.color);
            place(*rect, item);
            append(std::move(rect), item);
        }
    }

    void secondPass(TEMFImage &item) const
    {
        const QString &k = item.tipus;
        if (k == QLatin1String("FRAME") || k == QLatin1String("MASK2")) {
            // The image may stand after its frame in LImages, so the search has to wait until the
            // first pass has created them all. An item whose linkid matches no tag is dropped.
            TbaseImage *img = findImageByTag(item.linkid);
            if (!img)
                return;
            if (k == QLatin1String("FRAME"))
                addEffect<TBaseFrameEffect>(*img, item.id + QStringLiteral(".png"));
            else
                addEffect<TBaseMaskEffect>(*img, item.id + QStringLiteral(".png"));
        } else if (fillsPage(item)) {
            TBaseBackground &b = *page.FBackGroundXmlDataL;
            wholePage(b);
            b.editable = item.editable;
            if (item.grayscale) {
                b.nomodifnoprint = true;
            } else {
                setTemplatePicture(b, item.id + QStringLiteral(".jpg"));
                // Needs the box from wholePage and the file name set just above, as the crop
                // depends on both.
                fitCrop(b);
            }
        }
    }

    // A text box with the item's text and font, kept out of the print.
    void textPass(TEMFText &item) const
    {
        auto memo = std::make_unique<TbaseMemo>();
        memo->ftext = item.value;
        memo->ffontsize = item.fontsize;
        memo->ffontcolor = item.fontcolor;
        memo->ffontname = item.fontname;
        memo->fbold = item.bold;
        memo->fitalic = item.italic;
        memo->funderline = item.underline;
        memo->nomodifnoprint = true;
        // The place in the list is the stored code: "C" gives 0 and "R" gives 2 here, while "B"
        // gives 2 for the vertical one. An unknown letter keeps the memo's default.
        memo->FHorzTextAlign = alignCode(item.align, {"C", "L", "R", "J"}, memo->FHorzTextAlign);
        memo->FVertTextAlign = alignCode(item.valign, {"C", "T", "B"}, memo->FVertTextAlign);
        place(*memo, item);
        append(std::move(memo), item);
    }

    // The position of the letter in the list; current for any other text.
    static qint32 alignCode(const QString &letter, std::initializer_list<const char *> letters, qint32 current)
    {
        qint32 code = 0;
        for (const char *l : letters) {
            if (letter == QLatin1String(l))
                return code;
            ++code;
        }
        return current;
    }
};

} // namespace

// Copies the template's size and margins, then runs the three passes over its enabled items.
// Either callback may be empty: boxes then stay unshifted, or crops untouched. The template's
// items are only read here and stay with ti2; the new shapes belong to the page.
void TBasePage::emftemplatetonative(TEmfPage &ti2, TPagePart pos, float difw, float difh,
                                    const TOncalcShapePosEvent &calcposevent, const TOnfinddimima &finddimsima,
                                    TObject *obj)
{
    // The size must be in place before the passes run, because wholePage copies it into the
    // background and vector layer.
    nonewobjects = ti2.fixedpos;
    FDocWidth = ti2.width;
    FDocHeight = ti2.height;
    FMarginLeft = ti2.marginleft;
    FMarginright = ti2.marginright;
    FMarginTop = ti2.margintop;
    FMarginbottom = ti2.marginbottom;
    FmarginExtra = 0;
    createFixedShapes();

    const Conversion c{*this, ti2, pos, difw, difh, calcposevent, finddimsima, obj};
    for (TEMFImage *item : ti2.LImages)
        if (item->enabled)
            c.firstPass(*item);
    // A separate loop, not a second call in the one above: links between items work in either
    // order only once every image exists.
    for (TEMFImage *item : ti2.LImages)
        if (item->enabled)
            c.secondPass(*item);
    // Text boxes are appended last, so they follow the shapes made from images in LShapes.
    for (TEMFText *item : ti2.LTexts)
        if (item->enabled)
            c.textPass(*item);
}
