/*
 * Gives a page object its picture: it finds or fetches the picture, keeps the crop in step with
 * the frame, and draws both with the effects into FPaintBoxBm. initOwnValues binds the object,
 * from the project folder if the file is there and otherwise from the net; Getcontrol shows a
 * thumbnail, and highres queues the better picture, which arrives in OnImageLoaded. Changes of
 * crop, frame size and effects end in renderPicture, which reuses kept renderings. GetBitmapSource
 * chooses what is drawn by forigin, so forigin and FBitmap have to change together. Placeholder
 * pictures and callbacks are shared by all image objects.
 */
#include "udtpimage.h"

#include "exceptions.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "keptpictures.h"
#include "pagesession.h"
#include "picturesource.h"
#include "picturesettings.h"
#include "rounding.h"
#include "safepath.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtppage.h"
#include "usession.h"
#include "fileio.h"
#include "uhttputil.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "ustrutils.h"
#include "uwebresource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDrag>
#include <QPixmap>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

namespace {

// The image moves these to the front, each in turn, after the base's order.
const QList<Teffectclass> &imageFrontOrder()
{
    // Since each entry goes to the front in turn, the last one listed ends up first: red eye, then
    // levels stretch, black and white, sepia, soft blur, and transparency after them. Reordering
    // this list reverses into the order in which the effects are applied.
    static const QList<Teffectclass> order{
        effectClass<TTranspEffect>(), effectClass<TDifEffect>(),              effectClass<TToSepiaEffect>(),
        effectClass<TBAWEffect>(),    effectClass<TStretchHistogramEffect>(), effectClass<TRedEyeEffect>(),
    };
    return order;
}

// The colour is given as a QColor, so that fill converts it to the premultiplied format; the
// overload that takes a bare number would store it as a raw pixel, wrong for any colour that is
// partly transparent.
QImage filledBitmap(int w, int h, QRgb argb)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(argb));
    return bm;
}

// Values that belong to the class and not to one object. The two bitmaps are implicitly shared
// QImages, so handing them to many objects copies no pixels.
struct ImageClassValues
{
    QImage voidima = filledBitmap(100, 100, 0xFFD8D8D8u);
    const QImage white = filledBitmap(300, 300, 0xFFFFFFFFu);
    QObject *form = nullptr;
    TNotifyEvent resUploaded;
    TNotifyEvent resLoadError;
    TOnCannotLoadDraggedImageEvent cannotLoadDragged;
    TOnDraggedTemplatevent draggedTemplate;
    TransferDragHook transferDrag;
};

// Built at the first call, so it can be used from other static initialisers whatever their order.
ImageClassValues &imageClass()
{
    static ImageClassValues values;
    return values;
}

// The pixel size of a picture file: from its header, or for the JNG and MNG
// pictures that the header reader does not know, from the decoded picture.
ImageSize pictureFileSize(const QString &path)
{
    // Upper-cased first, so that ".jng" and ".JNG" take the same way.
    const QString E = asciiUpperCase(ExtractFileExt(path));
    if (E != QLatin1String(".JNG") && E != QLatin1String(".MNG"))
        return ImageDimensions(path);
    const QImage decoded = decodeImageBytes(readMarkedFile(path));
    // Throwing here keeps a size of 0 x 0 from reaching the callers, which would store it as the
    // picture's size.
    if (decoded.isNull())
        throw Exception(QStringLiteral("decode error ") + path);
    return {float(decoded.width()), float(decoded.height())};
}

// QDrag::exec runs a loop of its own until the drop; it is started from
// the event loop so that the press handler that began the transfer returns
// first. A context that goes with the image drops the call when the image
// goes before it runs. A hook stands for the drag itself, started the same
// way.
void startTransferDrag(TDtpImage *source, const QImage &thumb, QObject *context)
{
    QMetaObject::invokeMethod(
        context,
        [source, thumb] {
            // The hook is looked up when the queued call runs, not when it was queued, so the hook
            // in force at that moment is the one used.
            if (const TransferDragHook &hook = imageClass().transferDrag) {
                hook(source, thumb);
                return;
            }
            QDrag drag(QCoreApplication::instance());
            drag.setMimeData(new TDragSourceMime(source));
            drag.setPixmap(QPixmap::fromImage(thumb));
            // The picture hangs centred under the pointer: a 200 x 150 thumbnail is held at (100,
            // 75).
            drag.setHotSpot(QPoint(thumb.width() / 2, thumb.height() / 2));
            drag.exec(Qt::CopyAction);
        },
        Qt::QueuedConnection);
}

} // namespace

void setTransferDragHook(TransferDragHook hook)
{
    imageClass().transferDrag = std::move(hook);
}

TransferDragHook transferDragHook()
{
    return imageClass().transferDrag;
}

// ------------------------------------------------------------------ class-wide values

void TDtpImage::setvoidima(const QImage &bm)
{
    // Objects already rendered keep the old placeholder in FPaintBoxBm until they render again.
    imageClass().voidima = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QImage &TDtpImage::voidima()
{
    return imageClass().voidima;
}

const QImage &TDtpImage::whiteBitmap()
{
    return imageClass().white;
}

void TDtpImage::setform(QObject *f)
{
    imageClass().form = f;
}

QObject *TDtpImage::form()
{
    return imageClass().form;
}

void TDtpImage::Set_OnResUploaded(TNotifyEvent v)
{
    imageClass().resUploaded = std::move(v);
}

const TNotifyEvent &TDtpImage::OnResUploaded()
{
    return imageClass().resUploaded;
}

void TDtpImage::Set_OnResLoadError(TNotifyEvent v)
{
    imageClass().resLoadError = std::move(v);
}

const TNotifyEvent &TDtpImage::OnResLoadError()
{
    return imageClass().resLoadError;
}

void TDtpImage::Set_OnCannotLoadDraggedImage(TOnCannotLoadDraggedImageEvent v)
{
    imageClass().cannotLoadDragged = std::move(v);
}

const TOnCannotLoadDraggedImageEvent &TDtpImage::OnCannotLoadDraggedImage()
{
    return imageClass().cannotLoadDragged;
}

void TDtpImage::OnDraggedTemplate(TOnDraggedTemplatevent v)
{
    imageClass().draggedTemplate = std::move(v);
}

const TOnDraggedTemplatevent &TDtpImage::DraggedTemplate()
{
    return imageClass().draggedTemplate;
}

// ------------------------------------------------------------------ lifetime

TDtpImage::TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<TbaseImage>())
{
}

// Derived kinds pass their own model through here. FBitmap starts as a single pixel and forigin
// says whether it counts, so nothing may read FBitmap as the picture before a load has set both.
TDtpImage::TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpShape(canvasl, pare, std::move(model)), Cropper(std::make_unique<TCrop>()),
      FcolorBitmap(whiteBitmap()), FBitmap(onePixel())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 30.0f;
    FMinHeight = 20.0f;
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr) {
        if (!pm->modificable)
            FAllowMovement = {};
        // Tested second, so it wins over the line above: a page with both conditions still lets
        // its pictures be transferred and cropped.
        if (pm->nonewobjects)
            FAllowMovement = TAllowMovement(am_transfer | am_crop);
    }
}

TDtpImage::~TDtpImage()
{
    detachUploadJob();
}

// Clears the sender on the job found under this object's id. The job itself goes on; it can just
// no longer be found by, or report to, this object.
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

// ------------------------------------------------------------------ rendering

QImage TDtpImage::GetBitmapSource() const
{
    // A loaded picture comes first, then the generated colour bitmap, then the placeholder. The
    // QImage returned shares its data with the member, so its cacheKey is the same, which
    // renderPicture relies on to recognise a picture it has seen.
    if (forigin != fo_none)
        return FBitmap;
    if (imainfo()->origin == ro_color)
        return FcolorBitmap;
    return voidima();
}

// A fast rendering leaves out the costly effects, whose Apply returns at once when fast is set.
// The full one needs the mouse released, the document loaded and the picture at fo_locallow; a
// thumbnail is therefore drawn fast.
bool TDtpImage::standardFast() const
{
    return IsShapeMouseDown(1000) || docLoading() || forigin != fo_locallow;
}

namespace {

// What a rendering kept with its picture: the levels of the document's
// stretch, when it worked them out.
struct KeptLevels
{
    TValues v;
    // While false, v only repeats what the model held at the time and must not be copied back into
    // it.
    bool computed = false;
};

// The project file keeps the levels at 32-bit precision; keeping them so
// here lets a saved project read and save back unchanged.
void levelsAtFilePrecision(TValues &v)
{
    // The value goes to float and back to double: 0.1 becomes 0.10000000149, the same number that
    // reading the file gives. Doing it twice changes nothing more.
    for (double *d : {&v.ScaleFactorRed, &v.ScaleFactorGreen, &v.ScaleFactorBlue, &v.StretchFactor,
                      &v.TailPercentLeftred, &v.TailPercentLeftGreen, &v.TailPercentLeftBlue, &v.TailPercentRightRed,
                      &v.TailPercentRightGreen, &v.TailPercentRightBlue})
        *d = static_cast<float>(*d);
}

} // namespace

void TDtpImage::renderPicture(bool fast)
{
    const TdtpDocument *doc = document();
    // A page being opened goes to low resolution at once, which drops the
    // picture; only the levels that the document's stretch stores with the
    // photo are worked out.
    if (doc && doc->opening() && !UseDocStretchHistogram(doc, this))
        return;
    // From here the steps are: build a key from everything that shapes the result, take the kept
    // rendering if one has that key, otherwise draw and keep it. The picture lands in FPaintBoxBm.
    const QPoint size = getScreenPix();
    const QImage source = GetBitmapSource();
    const bool preview = doc && doc->previewMode();
    const bool stretchDoc = UseDocStretchHistogram(doc, this);
    // A reference into the model: what the rendering writes to v is stored in the project without
    // a further step.
    TValues &v = getxmlData()->dochistovalues;
    // The same rendering done before (the page shown again, rebuilt from an
    // undo step, an unchanged object refreshed) is taken as it was made, with
    // the levels it worked out. Those levels are what a rendering writes,
    // never what it reads (the stretch works every one out afresh), so the
    // key leaves them out: else the levels of a rendering at another size
    // (the order's pictures drawn between two views) would hide the picture
    // made for this one.
    PictureKey k("image");
    {
        // The levels are blanked in the model itself, because addModel reads the model. The guard
        // puts them back when the block ends, also when addModel throws.
        const TValues written = v;
        const auto restore = qScopeGuard([&] { v = written; });
        v = TValues{};
        k.addModel(*xmldata());
    }
    // The picture read from a file goes by that file: reading it again (the
    // page shown again, the order's pictures) gives other bits of the same
    // picture. Anything else that becomes the source, or writes into it,
    // changes its identity.
    if (!m_sourceFile.isEmpty() && !source.isNull() && source.cacheKey() == m_sourceRead)
        k.add(m_sourceFile).add(source.size());
    else
        k.addPicture(source);
    k.add(size.x()).add(size.y());
    // The key must hold every input that Cropper->Apply uses. An input added there but not here
    // would bring back a picture made with its former value.
    k.add(stretchRender()).add(fast).add(preview).add(stretchDoc).add(double(docDpi()));
    // Masks and frames bring pictures of their own. The same model drawn with a one-pixel frame
    // and later with its thumbnail has to give two keys.
    for (TDtpEffect *e : effects())
        if (const auto *r = dynamic_cast<const TresourceEffect *>(e))
            k.addPicture(r->bitmap());
    const QByteArray key = k.bytes();
    // On a hit nothing is drawn. The levels replace the model's only if that rendering worked them
    // out; otherwise the model keeps its own, rounded as after a fresh drawing.
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        FPaintBoxBm = kept->picture;
        const KeptLevels &levels = *std::static_pointer_cast<const KeptLevels>(kept->extra);
        if (levels.computed)
            v = levels.v;
        levelsAtFilePrecision(v);
        return;
    }
    // QImage gives new or rewritten pixels a new cacheKey, so comparing it afterwards tells
    // whether Apply produced a picture at all.
    const qint64 before = FPaintBoxBm.cacheKey();
    // An effect that cannot render (one kept unbound from a damaged file)
    // leaves the picture as far as it got; the object stays usable.
    try {
        Cropper->Apply(crop(), source, FPaintBoxBm, size.x(), size.y(), &getxmlData()->LEffects, stretchRender(),
                       fast, preview, stretchDoc, docDpi(), v);
        // Rounded before they are kept, so that a kept rendering and a fresh one leave the same
        // levels in the model.
        levelsAtFilePrecision(v);
        // A rendering that left the picture as it was (a crop too small to
        // show) depends on that picture. One that made a picture worked the
        // stretch's levels out on it (none is made when memory is short).
        if (FPaintBoxBm.cacheKey() != before)
            KeptPictures::instance().keep(
                key, {FPaintBoxBm, {}, std::make_shared<const KeptLevels>(KeptLevels{v, stretchDoc && !FPaintBoxBm.isNull()})});
    } catch (const Exception &e) {
        pageObjectsLog(QStringLiteral("render:") + ClassName() + QLatin1Char(':') + e.message(), true);
    }
}

void TDtpImage::Rerender()
{
    renderPicture(standardFast());
}

// FixCropAspect goes through setCrop, which may skip the rendering for a box without a file name;
// the Rerender after it covers that case and the one where the crop already fits.
void TDtpImage::settleModel()
{
    if (FCropFixedAspectRatio && CropAspectDiffers())
        FixCropAspect(false);
    Rerender();
}

void TDtpImage::Refresh()
{
    Rerender();
    TDtpShape::Refresh();
}

// Unlike standardFast, this does not ask for forigin: a changed effect is drawn in full even on a
// thumbnail, so that its result can be seen.
void TDtpImage::EffectChange(TDtpEffect *)
{
    renderPicture(IsShapeMouseDown(1000) || docLoading());
    fireChange();
}

double TDtpImage::voidOpacity() const
{
    // The product gives a percentage: 40 makes an empty box 0.4 opaque. Without a product it is
    // fully opaque.
    const TWebproduct *p = currentProduct();
    return p ? p->VoidImaTransp / 100.0 : 1.0;
}

void TDtpImage::UpdateOpacity()
{
    if (fcontrol)
        fcontrol->setOpacity(forigin != fo_none ? 1.0 : voidOpacity());
}

void TDtpImage::Render(bool doshapechange, bool center)
{
    // A box without a picture keeps its crop until a picture comes: drawing
    // a page (shown, or for its thumbnails) must not change the project.
    if (FCropFixedAspectRatio && !filename().isEmpty() && CropAspectDiffers())
        FixCropAspect(center);
    // Comes after the crop is mended, so the picture is drawn with the final crop. When setCrop
    // has just drawn the same thing, the kept rendering is normally found again.
    Rerender();
    UpdateOpacity();
    if (doshapechange)
        fireChange();
}

// ------------------------------------------------------------------ crop

void TDtpImage::setCrop(const Tbasecrop &c)
{
    // While the mouse is down both notifications are held back, so the steps of a drag are not
    // each announced as a change.
    const bool dragging = IsShapeMouseDown(0);
    // Has to come before the assignment, while the model still holds the old crop.
    if (!dragging)
        firePreChange();
    Tbasecrop &own = *getxmlData()->FCrop;
    own.assign(c);
    // With autocrop on, the crop passed in is only a wish: its proportions are made to match the
    // frame before it is drawn.
    if (autocrop())
        FitCropToFrame(own, fbitmapwidth, fbitmapheight, false, false);
    if (!filename().isEmpty())
        Rerender();
    if (!dragging)
        fireChange();
}

void TDtpImage::setCropFixedAspectRatio(bool v)
{
    firePreChange();
    FCropFixedAspectRatio = v;
    if (v && !filename().isEmpty() && CropAspectDiffers()) {
        FixCropAspect(false);
        Rerender();
    }
    if (!IsShapeMouseDown(0))
        fireChange();
}

// Width over height of the frame: 150 x 100 gives 1.5. A frame without height counts as square,
// which avoids the division.
float TDtpImage::CropAspectRatio() const
{
    return DocHeight() > 0 ? DocWidth() / DocHeight() : 1.0f;
}

void TDtpImage::setAutocrop(bool v)
{
    if (v == getxmlData()->fautocrop)
        return;
    getxmlData()->fautocrop = v;
    // Turning autocrop off leaves the crop as it stands; turning it on fits it at once, keeping
    // its position and size as far as they allow.
    if (v)
        FillArea(false, false);
}

bool TDtpImage::CropAspectDiffers() const
{
    const Tbasecrop &c = crop();
    // Written as a negated comparison so that NaN, too, counts as differing. The same goes for the
    // test of d and ar below.
    if (!(c.h > 0))
        return true;
    const QImage source = GetBitmapSource();
    const double S = source.width(), T = source.height();
    const bool straight = c.angle == 0 || c.angle == 180;
    // Crop sides are fractions of the picture as turned, so at a quarter turn the width goes with
    // the source's height. A full crop of a 3000 x 2000 source gives 1.5 upright and 0.667 at 90
    // degrees.
    const float d = static_cast<float>(straight ? (c.w * S) / (c.h * T) : (c.w * T) / (c.h * S));
    const float ar = CropAspectRatio();
    if (!(d > 0) || !(ar > 0))
        return true;
    // Smaller over larger gives the same measure whichever is wider. A crop of 1.5 in a square
    // frame gives 0.667 and differs; 1.5 against 1.48 gives 0.987 and passes as equal, so rounding
    // does not set off a new crop.
    const float r = std::min(d, ar) / std::max(d, ar);
    return r < 0.97f;
}

void TDtpImage::FixCropAspect(bool center)
{
    const Tbasecrop &c = crop();
    float w, h, x, y;
    Tbasecrop::fix(c.w, c.h, c.x, c.y, c.angle, fbitmapwidth, fbitmapheight, CropAspectRatio(), center, w, h, x, y);
    // A copy of the whole crop, so that the angle and the other fields survive, and so that the
    // model is still unchanged when setCrop announces the change.
    Tbasecrop n;
    n.assign(c);
    n.x = x;
    n.y = y;
    n.w = w;
    n.h = h;
    setCrop(n);
}

// Changes c so that the part it cuts out has the frame's proportions. With maximize it takes the
// largest such part; otherwise the larger of w and h is kept and the other is worked out from it,
// a tie keeping h. A frame without width or height gets the whole picture.
void TDtpImage::FitCropToFrame(Tbasecrop &c, int bitmapw, int bitmaph, bool center, bool maximize) const
{
    if (DocHeight() == 0 || DocWidth() == 0) {
        c.w = 1;
        c.h = 1;
        c.x = 0;
        c.y = 0;
        return;
    }
    const bool straight = c.angle == 0 || c.angle == 180;
    // Wp and Hp are the pixel sides of the picture as it lies after the turn, so the rest needs no
    // further thought for the angle.
    const double Wp = straight ? bitmapw : bitmaph;
    const double Hp = straight ? bitmaph : bitmapw;
    const double aspect = double(DocWidth()) / DocHeight();
    const double inverse = double(DocHeight()) / DocWidth();
    // Takes the height from the width, and if that does not fit, the width from the full height.
    // Maximizing 3000 x 2000 for a square frame: w = 1 gives h = 1.5, too much, so h = 1 and w =
    // 2000 / 3000 = 0.667, a part of 2000 x 2000 pixels.
    auto deriveH = [&] {
        c.h = static_cast<float>(c.w * Wp / aspect / Hp);
        if (c.h > 1) {
            c.h = 1;
            c.w = static_cast<float>(c.h * Hp / inverse / Wp);
        }
    };
    auto deriveW = [&] {
        c.w = static_cast<float>(c.h * Hp / inverse / Wp);
        if (c.w > 1) {
            c.w = 1;
            c.h = static_cast<float>(c.w * Wp / aspect / Hp);
        }
    };
    if (maximize) {
        c.w = 1;
        deriveH();
    } else if (c.w > c.h) {
        deriveH();
    } else {
        deriveW();
    }
    // Centred, the 0.667 wide crop above starts at x = (3000 - 2000) / 2 / 3000 = 0.167. Otherwise
    // the crop stays put unless it passes the right or lower edge, and is then moved back by just
    // the excess: x = 0.5 becomes 0.333.
    if (center) {
        c.x = static_cast<float>((Wp - c.w * Wp) / 2 / Wp);
        c.y = static_cast<float>((Hp - c.h * Hp) / 2 / Hp);
    } else {
        if (c.x + c.w > 1)
            c.x = 1 - c.w;
        if (c.y + c.h > 1)
            c.y = 1 - c.h;
    }
}

void TDtpImage::FitCropToBitmap(Tbasecrop &c, const QImage &bm, bool center, bool maximize) const
{
    FitCropToFrame(c, bm.width(), bm.height(), center, maximize);
}

void TDtpImage::FillArea(bool center, bool maximize)
{
    // Fitted on a copy, so that setCrop can announce the change before the model takes the new
    // crop.
    Tbasecrop c;
    c.assign(crop());
    FitCropToFrame(c, fbitmapwidth, fbitmapheight, center, maximize);
    setCrop(c);
    if (!docLoading() && HasControl())
        fcontrol->Repaint();
}

void TDtpImage::GetCroppedDims(float &w, float &h) const
{
    CalcCroppedDims(crop().w, crop().h, w, h);
}

// Gives the crop in pixels of the picture now in use, which may be a thumbnail, not of the
// original file. With half of each side of a 600 x 400 picture turned by 90 degrees, w is 200 and
// h is 300.
void TDtpImage::CalcCroppedDims(float cropw, float croph, float &w, float &h) const
{
    const QImage source = GetBitmapSource();
    const bool straight = crop().angle == 0 || crop().angle == 180;
    w = cropw * (straight ? source.width() : source.height());
    h = croph * (straight ? source.height() : source.width());
}

void TDtpImage::setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent)
{
    // Compared before the base class stores the new bounds; afterwards the old size is gone. A
    // mere move or turn needs no new rendering.
    const bool sizechanged = w != DocWidth() || h != DocHeight();
    TDtpShape::setdocbounds(X, Y, w, h, a, generateChangeEvent);
    if (sizechanged) {
        if (autocrop())
            FitCropToFrame(*getxmlData()->FCrop, fbitmapwidth, fbitmapheight, false, false);
        Rerender();
    }
}

// ------------------------------------------------------------------ mouse

void TDtpImage::Encuadra(float dx, float dy)
{
    if (FDragInfo)
        return;
    // A frame smaller than one screen pixel would make the divisions below meaningless.
    const QPoint screen = getScreenPix();
    if (screen.x() < 1 || screen.y() < 1)
        return;
    Tbasecrop c;
    c.assign(crop());
    // The picture follows the pointer, so the crop moves the other way: 50 pixels to the right in
    // a frame 200 pixels wide takes 0.25 from x. The right edge is checked first and zero last, so
    // x never ends below 0.
    c.x = c.x - dx / screen.x();
    if (c.x + c.w > 1)
        c.x = 1 - c.w;
    if (c.x < 0)
        c.x = 0;
    c.y = c.y - dy / screen.y();
    if (c.y + c.h > 1)
        c.y = 1 - c.h;
    if (c.y < 0)
        c.y = 0;
    setCrop(c);
    if (OnMouseEncuadra)
        OnMouseEncuadra(this);
}

// Brings the longer side down to 200 and keeps the proportions, 4000 x 3000 becoming 200 x 150;
// smaller pictures keep their size.
QImage TDtpImage::MakeDragThumbnail(const QImage &source)
{
    int w = source.width(), h = source.height();
    if (w > 200 || h > 200) {
        if (w >= h) {
            h = roundHalfEvenInt(200.0 * h / w);
            w = 200;
        } else {
            w = roundHalfEvenInt(200.0 * w / h);
            h = 200;
        }
    }
    // A very flat picture can round to nothing: 1000 x 2 gives a height of 0.4, hence 0, and a
    // QImage without height could not be painted on. The new image's pixels are undefined until
    // filled.
    QImage t(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::transparent);
    QPainter p(&t);
    p.setOpacity(0.9);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, t.width(), t.height()), source);
    return t;
}

void TDtpImage::BeginTransfer()
{
    TDtpShape::BeginTransfer();
    // Reduced before it is turned, so that the rotation works on at most 200 x 200 pixels.
    QImage t = MakeDragThumbnail(GetBitmapSource());
    if (crop().angle != 0)
        t = t.transformed(QTransform().rotate(crop().angle));
    // Belongs to this object and is destroyed with it, which is what drops a queued drag that
    // still holds a pointer to the image.
    if (!FTransferContext)
        FTransferContext = std::make_unique<QObject>();
    startTransferDrag(this, t, FTransferContext.get());
}

// ------------------------------------------------------------------ copying, clearing

void TDtpImage::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    auto *source = dynamic_cast<TDtpImage *>(s);
    if (!source || source->forigin == fo_none)
        return;
    const QString D = projectImageFolder();
    // With a project folder the picture is loaded under this object's own id, so that the session
    // registers its use here too.
    if (!D.isEmpty() && acceptedPictureName(source->filename())) {
        const QString path = safeJoin(D, source->filename());
        Timainfo info;
        info.assign(*source->imainfo());
        LoadImageFromFile(path, false, false, {}, id(), !ExistsInProjectCache(path), &info, true, true);
    }
    // Done after the load, which renders with a crop of its own centring and sets its own origin:
    // the source's picture, origin and crop have the last word. The pixels are shared until one
    // side changes them.
    FBitmap = source->GetBitmapSource();
    forigin = source->forigin;
    setCrop(source->crop());
}

void TDtpImage::clear()
{
    // Announced first, while the picture, its name and its crop are all still there for a listener
    // to record.
    firePreChange();
    detachUploadJob();
    getxmlData()->ffilename.clear();
    const bool background = dynamic_cast<TDtpBackGround *>(this) != nullptr;
    if (fcontrol)
        fcontrol->setOpacity(background ? 1.0 : voidOpacity());
    FBitmap = onePixel();
    forigin = fo_none;
    if (isExactly<TDtpBackGround>(this)) {
        getxmlData()->fcolordir = -1;
        getxmlData()->fcolor = 0xFFFFFFFFLL;
        getxmlData()->fcolor2 = 0xFFFFFFFFLL;
        GenColor();
    }
    getxmlData()->FImaInfo->origin = ro_template;
    // isExactly leaves out derived kinds, so each kind that keeps its fixed proportions is listed
    // by itself; a new one would have to be added here.
    if (!isExactly<TDtpBackGround>(this) && !isExactly<TDtpVector>(this) && !isExactly<TDtpVectorColorSep>(this))
        FCropFixedAspectRatio = false;
    getxmlData()->FCrop->angle = 0;
    // -1000 lies outside any latitude or longitude and so marks a photo without a position.
    setexifinfo(-1000, -1000, QString(), QString(), false);
    fireChange();
    if (!docLoading() && HasControl())
        fcontrol->Repaint();
}

void TDtpImage::TreuMarciMascara()
{
    RemoveDtpEffects({effectClass<TFrameEffect>(), effectClass<TMaskEffect>()});
}

// ------------------------------------------------------------------ photo data

void TDtpImage::setexifinfo(float lat, float lon, const QString &CameraMake, const QString &CameraModel, bool setted)
{
    TImaExifdata &e = *getxmlData()->fexifdata;
    e.gps.lat = lat;
    e.gps.long_ = lon;
    e.camera->make = CameraMake;
    e.camera->model = CameraModel;
    e.setted = setted;
}

bool TDtpImage::getexifinfo(float &lat, float &lon, QString &CameraMake, QString &CameraModel) const
{
    const TImaExifdata &e = *getxmlData()->fexifdata;
    lat = e.gps.lat;
    lon = e.gps.long_;
    CameraMake = e.camera->make;
    CameraModel = e.camera->model;
    return e.setted;
}

bool TDtpImage::HasWarning() const
{
    if (forigin == fo_none || imainfo()->origin != ro_user)
        return false;
    const TSession *s = sessionIfAny();
    if (!s || !s->genconfig || !s->genconfig->data)
        return false;
    const int uploadsize = s->genconfig->data->uploadsize;
    const int uploadsize2 = s->genconfig->data->uploadsize2;
    // No resolution rule is configured: nothing to warn about.
    if (uploadsize2 == 0)
        return false;
    // The pixels needed grow with the frame. With uploadsize 1200, uploadsize2 10 and a width of
    // 100, needW is 1200 x 10 / 10 = 1200, and the warning comes when the crop is less than 1080
    // pixels wide, a tolerance of a tenth.
    const qint64 needW = roundHalfEven(uploadsize * (double(DocWidth()) / 10) / uploadsize2);
    const qint64 needH = roundHalfEven(uploadsize * (double(DocHeight()) / 10) / uploadsize2);
    const Tbasecrop &c = crop();
    const bool straight = c.angle == 0 || c.angle == 180;
    // Measured on the original file's size, not on FBitmap: a photo shown as a thumbnail would
    // otherwise always seem too small.
    const float vw = c.w * (straight ? fbitmapwidth : fbitmapheight);
    const float vh = c.h * (straight ? fbitmapheight : fbitmapwidth);
    return needW * 0.9 > vw || needH * 0.9 > vh;
}

// ------------------------------------------------------------------ effects

TDtpEffect *TDtpImage::AddDtpEffect(const Teffectclass &ef)
{
    // An effect is held once. Asking again returns the one there, without moving it or rendering.
    if (TDtpEffect *e = FindDtpEffect(ef))
        return e;
    TDtpEffect *e = TDtpShape::AddDtpEffect(ef);
    for (const Teffectclass &c : imageFrontOrder())
        MoveDtpEffectToFirst(c);
    Rerender();
    if (!docLoading() && HasControl() && Visible())
        fcontrol->Repaint();
    return e;
}

void TDtpImage::RemoveDtpEffect(const Teffectclass &ef)
{
    if (!FindDtpEffect(ef))
        return;
    TDtpShape::RemoveDtpEffect(ef);
    Rerender();
    if (!docLoading() && HasControl())
        fcontrol->Repaint();
}

// Returns null when neither has the id. The frame is looked at second and so wins if both share
// it.
Idtpresource *TDtpImage::findresource(const QString &resid) const
{
    Idtpresource *found = nullptr;
    if (auto *m = FindDtpEffect<TMaskEffect>(); m && m->id() == resid)
        found = m;
    if (auto *f = FindDtpEffect<TFrameEffect>(); f && f->id() == resid)
        found = f;
    return found;
}

// ------------------------------------------------------------------ kinds

TDtpClipArt::TDtpClipArt(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<Tbaseclipart>())
{
    // Takes these two rights away from whatever the base constructor granted. On a page with
    // nonewobjects, which grants just these two, clip art is left with none.
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
    getxmlData()->fautocrop = false;
    Fminwidth = 5.0f;
    FMinHeight = 5.0f;
}

TDtpBackGround::TDtpBackGround(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpImage(canvasl, pare, std::make_unique<TBaseBackground>())
{
    // Set after the base constructor, so it holds whatever the page allows.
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

// An empty vector shows nothing in place of the grey placeholder. The static picture keeps one
// cacheKey, so renderings of empty vectors can be found again. The plain ARGB32 format is needed,
// as white with zero alpha is not a valid premultiplied pixel.
QImage TDtpVector::GetBitmapSource() const
{
    static const QImage empty = [] {
        QImage bm(10, 10, QImage::Format_ARGB32);
        bm.fill(0x00FFFFFFu);
        return bm;
    }();
    return forigin != fo_none ? FBitmap : empty;
}

// Its empty picture is already transparent, so the opacity for empty boxes is not applied on top.
void TDtpVector::UpdateOpacity()
{
    if (fcontrol)
        fcontrol->setOpacity(1.0);
}

void TDtpBackGround::UpdateOpacity()
{
    if (fcontrol)
        fcontrol->setOpacity(1.0);
}

TDtpVectorColorSep::TDtpVectorColorSep(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpVector(canvasl, pare, std::make_unique<TBaseVectorColorSep>())
{
}

// ------------------------------------------------------------------ loading pictures

void TDtpImage::LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource,
                                  TNotifyEvent OnUploaded, const QString &resid, bool thumb, const Timainfo *imainfoIn,
                                  bool loadresources, bool doshapechange)
{
    // Everything is read and registered before the object changes, so that a
    // failure leaves it as it was: the old picture never passes for the new
    // one (a photo taken for a catalogue picture would never be uploaded).
    Timainfo info;
    if (imainfoIn)
        info.assign(*imainfoIn);
    const QString E = asciiUpperCase(ExtractFileExt(filename));
    const QString N = presentPictureName(filename);

    // Always the size of the full picture, even when only a thumbnail is loaded: the crop fitting
    // and HasWarning count in these pixels. It throws if the file cannot be read, before anything
    // has changed.
    const ImageSize size = pictureFileSize(N);
    const qint32 w = roundHalfEvenInt(size.width);
    const qint32 h = roundHalfEvenInt(size.height);

    const bool readExif =
        info.origin == ro_user && (E == QLatin1String(".JPG") || E == QLatin1String(".JPEG")) && QFileInfo::exists(filename);
    float lat = -1000, lon = -1000;
    QString make = QStringLiteral("?"), model = QStringLiteral("?");
    bool exifFound = false;
    if (readExif) {
        TDateTime taken = 0;
        int orientation = 0;
        exifFound = ReadExifInfo(filename, lat, lon, make, model, taken, orientation);
        // A failed read may have filled some of the values; they go back to "unknown" together, so
        // that no half-read data is stored.
        if (!exifFound) {
            lat = lon = -1000;
            make = model = QStringLiteral("?");
        }
    }

    const QImage picture = loadresources ? LoadPagePicture(N, thumb) : QImage();

    QString registered = filename;
    if (TSession *s = sessionIfAny()) {
        QFile st(N);
        openFileForReading(st);
        // Looked up before the new resource is registered, since that is registered under the same
        // id and the two could no longer be told apart.
        const LocalResourcePtr previous = s->FindResourceBySenderId(id());
        registered = s->AddLocalResource(&st, filename, addresource, uploadresource, false, std::move(OnUploaded), resid,
                                         &info, id());
        // The previous picture's upload goes on but no longer reports here.
        if (previous)
            previous->setSenderid(QString());
    }

    // The object changes from here on. The size has to be set before Render, whose crop fitting
    // uses it.
    getxmlData()->FImaInfo->assign(info);
    fbitmapwidth = w;
    fbitmapheight = h;
    if (readExif)
        setexifinfo(lat, lon, make, model, exifFound);
    getxmlData()->ffilename = ExtractFileName(registered);
    // Decides how the picture is treated later: fo_localmini is drawn fast and replaced by
    // highres, fo_locallow gets the full rendering.
    forigin = thumb ? fo_localmini : fo_locallow;
    if (loadresources) {
        // m_sourceRead still names an earlier reading, so renderPicture no longer matches it and
        // goes by this picture's own identity.
        FBitmap = picture;
        Render(doshapechange, true);
    }
}

void TDtpImage::LoadImageFromStream(QIODevice *st, const QString &filename, bool copytointernal, bool upload,
                                    TNotifyEvent OnUploaded, const QString &resid, const Timainfo *imainfoIn)
{
    Timainfo info;
    if (imainfoIn)
        info.assign(*imainfoIn);
    // Reading the header and decoding both move the stream, so it is set back to this place after
    // each; the resource is then registered from the same start.
    const qint64 pos = st->pos();
    ImageSize size;
    if (auto *file = qobject_cast<QFile *>(st)) {
        size = ImageDimensions(file->fileName());
    } else {
        const QString E = asciiUpperCase(ExtractFileExt(filename));
        size = StreamImageDimensions(*st, E == QLatin1String(".JPG") || E == QLatin1String(".JPEG"));
    }
    st->seek(pos);
    const qint32 w = roundHalfEvenInt(size.width);
    const qint32 h = roundHalfEvenInt(size.height);
    if (w == 0 || h == 0)
        throw Exception(QStringLiteral("Error Message"));

    // Decoded before it is registered: a stream that holds no picture
    // changes nothing.
    QImage decoded;
    Loadmodif(decoded, *st);
    st->seek(pos);
    QImage reduced;
    // Only the reduced picture is kept for drawing, while fbitmapwidth and fbitmapheight take the
    // full size. forigin is not touched here and is up to the caller.
    ResizeToMinSide(decoded, reduced, ThumbSide(), false);

    QString registered = filename;
    if (TSession *s = sessionIfAny()) {
        const LocalResourcePtr previous = s->FindResourceBySenderId(id());
        registered = s->AddLocalResource(st, filename, copytointernal, upload, false, std::move(OnUploaded), resid,
                                         &info, id());
        if (previous)
            previous->setSenderid(QString());
    }
    fbitmapwidth = w;
    fbitmapheight = h;
    getxmlData()->ffilename = ExtractFileName(registered);
    getxmlData()->FImaInfo->assign(info);
    FBitmap = reduced.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    try {
        Render(true, true);
    } catch (const Exception &) {
        // By now the object already has its new picture and its resource is registered, so this is
        // not undone; the message adds the kind of object, the file and the kind of stream.
        throw Exception(QStringLiteral("postload:") + ClassName() + QLatin1Char(':') + filename +
                        QLatin1Char(':') + QString::fromLatin1(st->metaObject()->className()));
    }
}

// ------------------------------------------------------------------ binding and resolution

namespace {

// Enables the crop again however the binding ends.
class CropEnabledScope
{
public:
    explicit CropEnabledScope(Tbasecrop &c) : m_crop(c) { m_crop.enabled = false; }
    ~CropEnabledScope() { m_crop.enabled = true; }
    // A copy would enable the crop at its own end, while the first scope is still open.
    CropEnabledScope(const CropEnabledScope &) = delete;
    CropEnabledScope &operator=(const CropEnabledScope &) = delete;

private:
    Tbasecrop &m_crop;
};

QImage blackPicture()
{
    return filledBitmap(100, 100, 0xFF000000u);
}

} // namespace

void TDtpImage::initOwnValues(bool lowres, bool loadresources, const QString &overridedir)
{
    CropEnabledScope cropOff(*getxmlData()->FCrop);
    // The override folder serves pictures that are not the user's own; a user's photo is looked
    // for in the project folder even when an override is given.
    const bool fromOverride = !overridedir.isEmpty() && imainfo()->origin != ro_user;
    const QString D = fromOverride ? IncludeTrailingPathDelimiter(overridedir) : projectImageFolder();
    // A box filled with a colour has no file; its picture is generated and there is nothing to
    // load.
    if (forigin == fo_none && imainfo()->origin == ro_color) {
        GenColor();
        return;
    }
    const QString name = filename();
    if (name.isEmpty() || D.isEmpty() || !acceptedPictureName(name))
        return;
    try {
        if (QFileInfo::exists(presentPictureName(safeJoin(D, name)))) {
            TSession *s = sessionIfAny();
            const bool uploaded = s && s->EstaPujada(name);
            LoadImageFromFile(safeJoin(D, name), !overridedir.isEmpty(), !uploaded, {}, QString(), lowres, imainfo(),
                              loadresources, true);
            // A photo that has reached the laboratory gets no upload of its
            // own, yet this object uses it: a job known as done tells the
            // photo's uses (and that it is uploaded), as a new upload would.
            if (uploaded && imainfo()->origin == ro_user && !s->FindResourceBySenderId(id()))
                s->AddLocalResource(nullptr, safeJoin(D, filename()), false, false, true, {}, QString(), imainfo(),
                                    id());
            return;
        }
        loadRemotePicture(D, lowres, overridedir);
    } catch (const std::exception &e) {
        // A missing or broken picture shows black; the frame and its file
        // name stay, so nothing of the project is lost.
        pageObjectsLog(QStringLiteral("picture not loaded: ") + name + QLatin1Char(':') + exceptionMessage(e), true);
        FBitmap = blackPicture();
        // Without an origin GetBitmapSource would show the placeholder and not the black picture.
        // With fo_localmini, highres also tries the file again if it is there.
        if (forigin == fo_none)
            forigin = lowres ? fo_localmini : fo_locallow;
        if (const TNotifyEvent &told = OnResLoadError())
            told(this);
    }
}

void TDtpImage::loadRemotePicture(const QString &D, bool lowres, const QString &overridedir)
{
    RemotePictureRequest r;
    r.folder = D;
    r.name = filename();
    r.lowres = lowres;
    r.overridedir = overridedir;
    r.info = imainfo();
    // typeid of the dereferenced model gives its actual class, so clip art and backgrounds are
    // told apart from plain images.
    r.classtype = &typeid(*xmldata());
    // Thumbnails of catalogue and template pictures serve every project;
    // the user's own photos never go there.
    r.cacheMini = imainfo()->origin != ro_user;
    r.errorLog = QStringLiteral("download image error");
    QBuffer st;
    // The data goes in before the buffer is opened, because QBuffer does not accept setData while
    // open.
    st.setData(fetchRemotePicture(r, forigin));
    st.open(QIODevice::ReadOnly);
    Timainfo info;
    // A copy, because the load assigns the info back to the very object this one comes from.
    info.assign(*imainfo());
    LoadImageFromStream(&st, filename(), !overridedir.isEmpty(), false, {}, QString(), &info);
}

TBaseFMXDtp *TDtpImage::Getcontrol()
{
    // The control is made once. Later calls return it without loading the thumbnail again or
    // rendering.
    if (fcontrol)
        return fcontrol;
    TDtpShape::Getcontrol();
    UpdateOpacity();
    const QString D = projectImageFolder();
    const QString name = filename();
    if (!D.isEmpty() && !name.isEmpty() && acceptedPictureName(name) && QFileInfo::exists(safeJoin(D, name))) {
        try {
            int w = 0, h = 0;
            QImage thumb;
            const QByteArray identity = pictureFileIdentity(safeJoin(D, name));
            LoadThumbnailFile(thumb, safeJoin(D, name), 256, w, h);
            FBitmap = thumb;
            // Another reading of the file than the working picture's.
            m_sourceFile = identity.isEmpty() ? QByteArray() : identity + QByteArrayLiteral("\0thumbnail");
            m_sourceRead = FBitmap.cacheKey();
        } catch (const std::exception &e) {
            // The control is still returned, with FBitmap as it was before.
            pageObjectsLog(QStringLiteral("thumbnail not loaded: ") + name + QLatin1Char(':') + exceptionMessage(e),
                           true);
        }
    }
    // Masks and frames show their thumbnails again: lowres left them one
    // pixel, and the photo is rendered with them below.
    for (TDtpEffect *e : effects())
        if (auto *resource = dynamic_cast<TresourceEffect *>(e))
            resource->loadProjectThumbnail();
    // No change is announced: showing a page is not an edit.
    Render(false, false);
    return fcontrol;
}

void TDtpImage::makeLoadJob(const QString &path, bool sync, bool atEnd)
{
    // Plain images and backgrounds ask for position 0, so they come ahead of clip art and vectors,
    // which pass -1, as does a call with atEnd.
    const int pos = !atEnd && (isExactly<TDtpImage>(this) || isExactly<TDtpBackGround>(this)) ? 0 : -1;
    queuePictureLoad(document(), id(), path, sync, pos, [this](TLocalImage *job) { OnImageLoaded(job); });
}

void TDtpImage::highres(bool sync)
{
    const QString D = projectImageFolder();
    const QString name = filename();
    const bool named = !D.isEmpty() && !name.isEmpty() && acceptedPictureName(name);
    const QString path = named ? safeJoin(D, name) : QString();
    // A picture known only from the net is loaded if its file has come in since, and otherwise
    // downloaded, provided somebody handles web resources. One already at fo_locallow queues
    // nothing here.
    if (forigin == fo_webmini && named) {
        if (QFileInfo::exists(path)) {
            makeLoadJob(path, sync);
        } else if (TSession::OnWebResNeeded()) {
            queueDownload(path);
        }
    }
    if (forigin == fo_localmini && named && QFileInfo::exists(path))
        makeLoadJob(path, sync);
    // An empty box has nothing to load; it is only marked, and DoMustRepaint draws it.
    if (forigin == fo_none && Visible())
        fmustrepaint.setdata(true, false, false);
    TDtpShape::highres(sync);
}

void TDtpImage::queueDownload(const QString &path)
{
    const bool injng = downloadInJng();
    // The lambda refers to locals of this function, so it has to run during this call and must not
    // be stored for later.
    queuePictureDownload(document(), id(), [&](const TWebresourceEndevent &done, TObject *tag) {
        const Timainfo *info = imainfo();
        THttpUtil *http = THttpUtil::instance();
        // The user's photos are asked for by file name, template and collection pictures by name
        // and collection. The kind of object picks the collection request; where none fits, the
        // empty pointer means no download.
        switch (info->origin) {
        case ro_user:
            return http->GetImageResource(filename(), QStringLiteral("LOW"), done, tag, injng, false, path);
        case ro_template:
            return http->GetTemplateImageResource(info->name, info->colec, QStringLiteral("LOW"), done, tag, injng,
                                                  false, path);
        case ro_colec:
            if (dynamic_cast<TDtpBackGround *>(this))
                return http->GetFondo(info->colec, info->name, false, false, done, tag, path);
            if (dynamic_cast<TDtpClipArt *>(this))
                return http->GetClipart(info->colec, info->name, injng, false, false, false, done, tag, path);
            return WebResourcePtr();
        default:
            return WebResourcePtr();
        }
    });
}

void TDtpImage::lowres()
{
    TDtpShape::lowres();
    lowerPictureOrigin(forigin, id());
    releaseScreenResources();
    // Gives the pixels back but leaves the name and the crop, so highres can load the picture
    // again. pictureMissing recognises this state by the size.
    FBitmap = onePixel();
}

bool TDtpImage::pictureMissing() const
{
    return forigin != fo_none && !filename().isEmpty() && FBitmap.width() <= 1 && FBitmap.height() <= 1;
}

void TDtpImage::OnImageDownloaded(TObject *Sender)
{
    auto *job = dynamic_cast<TWebResource *>(Sender);
    const QString D = projectImageFolder();
    if (!job || D.isEmpty() || !acceptedPictureName(filename()))
        return;
    pictureDownloaded(document(), *job, id(), safeJoin(D, filename()));
}

void TDtpImage::OnImageLoaded(TObject *Sender)
{
    auto *job = dynamic_cast<TLocalImage *>(Sender);
    // The box may have been cleared while the job was running; a late picture must not fill it
    // again.
    if (!job || forigin == fo_none)
        return;
    // Raised before the rendering below, because standardFast reads forigin to choose between the
    // fast and the full drawing.
    raisePictureOrigin(forigin);
    FBitmap = job->error() ? blackPicture() : job->bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_sourceFile = job->error() ? QByteArray() : loadedFileIdentity(*job);
    m_sourceRead = FBitmap.cacheKey();
    // A box that was empty when its control was made is no longer shown
    // translucent once its picture is there.
    UpdateOpacity();
    Rerender();
    const auto *tag = dynamic_cast<const TImaAction *>(job->p);
    // Only marked here; the control is repainted and a change announced when DoMustRepaint next
    // runs. Jobs without a TImaAction tag announce none.
    fmustrepaint.setdata(true, job->error(), tag && tag->dochange);
    if (job->error())
        if (const TNotifyEvent &told = OnResLoadError())
            told(this);
    if (pare && pare->onPictureArrived)
        pare->onPictureArrived(pare);
}

void TDtpImage::DoMustRepaint()
{
    // Uses up the mark left by OnImageLoaded or highres. However many marks were set since the
    // last call, they give one repaint.
    if (fmustrepaint.enabled) {
        if (Visible() && HasControl())
            fcontrol->Repaint();
        if (fmustrepaint.dodocchange)
            fireChange();
        if (pare && pare->CurrentShape() == this && OnSelected)
            OnSelected(this);
        // The load-error callback was told when the load failed; once is
        // enough.
        fmustrepaint.enabled = false;
    }
    TDtpShape::DoMustRepaint();
}
