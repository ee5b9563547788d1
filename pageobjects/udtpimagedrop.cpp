// Drags onto an image: photos, backgrounds and cliparts from the galleries
// and another image of the page, each previewed while the pointer is over
// the image, undone exactly on leave and made final on drop.
#include "udtpimage.h"

#include "exceptions.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "pagesession.h"
#include "picturesource.h"
#include "rounding.h"
#include "safepath.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udiskutils.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtppage.h"
#include "uimaaction.h"
#include "ulocalresource.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwebproduct.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QPainter>
#include <QTransform>

namespace {

// Opacity of the incoming picture in a drop preview. At 0.75 a quarter of the current picture
// still shows through wherever the incoming one covers it.
constexpr float dropPreviewOpacity = 0.75f;
constexpr float clipartLongestSide = 70.0f;   // mm
// 100 MiB. When loading a dropped photo fails with a file error, less free space than this makes
// the failure be reported as a full disk.
constexpr qint64 dropFreeSpaceNeeded = 104857600; // bytes

// Effects that change colours; a new picture does not take them over.
const QList<Teffectclass> &dropColourEffects()
{
    // Built at the first call and kept for the life of the program, so the reference handed out
    // stays valid. Both a dropped photo and an exchange strip these effects.
    static const QList<Teffectclass> L{effectClass<TBrilloContrastEffect>(), effectClass<TRedEyeEffect>(),
                                       effectClass<TStretchHistogramEffect>(), effectClass<TToSepiaEffect>(),
                                       effectClass<TBAWEffect>(),            effectClass<TTranspEffect>(),
                                       effectClass<TDifEffect>()};
    return L;
}

bool isClipArtThumb(const TObject *o)
{
    // A dynamic_cast of null gives null, so a missing source answers false here and in the two
    // tests below, and callers need no check of their own.
    const auto *p = dynamic_cast<const DragPayload *>(o);
    return p && p->kind() == DragPayloadKind::clipart;
}

bool isFrameOrMaskThumb(const TObject *o)
{
    const auto *p = dynamic_cast<const DragPayload *>(o);
    return p && (p->kind() == DragPayloadKind::mask || p->kind() == DragPayloadKind::frame);
}

bool isPayloadOfKind(const TObject *o, DragPayloadKind kind)
{
    const auto *p = dynamic_cast<const DragPayload *>(o);
    return p && p->kind() == kind;
}

QImage previewCanvas(float wmm, float hmm, float dpi)
{
    // Millimetres to pixels: 100 mm at 96 dpi is 100 / 25.4 * 96 = 377.95, so 378 pixels. The
    // lower bound of 1 matters because a QImage with a zero side is a null image, on which nothing
    // can be painted.
    const int w = std::max(1, roundHalfEvenInt(wmm / 25.4 * dpi));
    const int h = std::max(1, roundHalfEvenInt(hmm / 25.4 * dpi));
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its memory uninitialised, so without this fill the uncovered margins would
    // show garbage.
    bm.fill(Qt::transparent);
    return bm;
}

// The project folder's copy of a picture (through the project cache).
QImage projectPicture(const QString &name)
{
    TSession *s = sessionIfAny();
    // The name is checked before it is joined to the project folder. A refusal throws, and during
    // a drag enter that ends in the catch there, which takes the preview back.
    if (!s || !acceptedPictureName(name))
        throw Exception(QStringLiteral("no project picture: ") + name);
    QImage bm;
    LoadImageFromDirOrCache(safeJoin(s->GetDirImas(), name), bm, true);
    return bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// ------------------------------------------------------------------ drawing helpers

void DrawBitmapFitted(QImage &target, const QImage &source, float opacity)
{
    // An empty picture draws nothing. The test also keeps the divisions below from dividing by
    // zero, and lets a preview be composed when one of its two pictures is missing.
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return;
    // The smaller ratio wins, so the picture fits whole and keeps its proportions. A 400 x 400
    // source in a 200 x 100 target gets min(0.5, 0.25) = 0.25, is drawn 100 x 100, and is centred
    // at x = 50, y = 0.
    const double scale = std::min(double(target.width()) / source.width(), double(target.height()) / source.height());
    const double w = source.width() * scale, h = source.height() * scale;
    QPainter p(&target);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF((target.width() - w) / 2, (target.height() - h) / 2, w, h), source);
}

void ComposeDropPreview(QImage &target, const QImage &first, const QImage &second, float opacity)
{
    // The order is what makes the preview: the canvas is cleared, the first picture goes down
    // opaque, and the second is blended over it. Swapping the two draws would hide the incoming
    // picture wherever the current one is opaque.
    target.fill(Qt::transparent);
    DrawBitmapFitted(target, first, 1);
    DrawBitmapFitted(target, second, opacity);
}

// ------------------------------------------------------------------ control wiring

void TDtpImage::controlCreated()
{
    // The handlers below keep plain pointers to the image and its control, so both must live for
    // as long as drag events can reach the control. A control of another class gets no drag
    // handling.
    auto *c = dynamic_cast<TImaFMXDtp *>(fcontrol);
    if (!c)
        return;
    c->setAcceptDrops(true);
    c->OnDragEnter = [this, c](QGraphicsSceneDragDropEvent *e) {
        // The preview is built first and the answer given after it. Accepting here does not
        // promise that a preview exists: enter may have declined the payload or failed, and then
        // the over handler refuses because FDragInfo is empty.
        ControlDragEnter(c->pare, e->mimeData(), e->pos());
        e->setAccepted(AcceptsDrag(TDragSourceMime::sourceOf(e->mimeData()), false));
    };
    c->OnDragOver = [this, c](QGraphicsSceneDragDropEvent *e) {
        Qt::DropAction op = Qt::IgnoreAction;
        ControlDragOver(c->pare, e->mimeData(), e->pos(), op);
        e->setDropAction(op);
        e->setAccepted(op != Qt::IgnoreAction);
    };
    c->OnDragLeave = [this, c](QGraphicsSceneDragDropEvent *) { ControlDragLeave(c->pare); };
    c->OnDragDrop = [this, c](QGraphicsSceneDragDropEvent *e) {
        ControlDragDrop(c->pare, e->mimeData(), e->pos());
        e->setDropAction(Qt::CopyAction);
        e->accept();
    };
}

// ------------------------------------------------------------------ acceptance

bool TDtpImage::AcceptsDrag(TObject *source, bool over) const
{
    // An object with hit testing off refuses drags. That covers the clipart made by a drag
    // preview, which lies right under the pointer and would otherwise become a target itself.
    if (!source || !Hittest())
        return false;
    // An object without a page counts as lying on a locked page, so photos and exchanges are
    // refused there.
    const bool pageEditable = pare && pare->xmldata()->modificable;
    const bool editable = xmldata()->editable;
    // The exchange source must be exactly a TDtpImage. Derived kinds, such as backgrounds and
    // cliparts, cannot be dragged onto another image.
    if (auto *image = dynamic_cast<TDtpImage *>(source))
        return isExactly<TDtpImage>(image) && pageEditable && editable;
    bool ok;
    if (templatePayloadOf(source)) {
        const TSession *s = sessionIfAny();
        // Templates can be let onto a locked page by the session, and they do not ask whether this
        // object is editable. ControlDragLeave makes the matching exception for them.
        ok = pageEditable || (s && s->CheckForceAcabadosTemplates());
    } else if (imagePayloadOf(source)) {
        ok = pageEditable;
        if (isFrameOrMaskThumb(source))
            ok = ok && !getxmlData()->fnomodifframes;
        // A clipart asks just for an editable page: on an object that is not itself a clipart it
        // adds a new shape and leaves the picture underneath alone. Photos, masks and frames
        // change this object, so it must be editable too.
        if (!isClipArtThumb(source))
            ok = ok && editable;
    } else {
        return false;
    }
    // The texture test counts during over and not at enter, so a preview may be built at enter and
    // the drop still be refused while the pointer moves.
    if (over && pare && pare->TeJPGTexture())
        ok = false;
    return ok;
}

// ------------------------------------------------------------------ saved state

void TDtpImage::saveDragState(TDragImageInfo &info) const
{
    // The crop and the picture info are copied into objects owned by the drag info, so later
    // changes to the image do not reach them. FBitmap is a QImage and shares its pixels until one
    // side writes, which makes this copy cheap.
    info.filename = filename();
    info.crop->assign(crop());
    info.bm = FBitmap;
    info.imainfo->assign(*imainfo());
    info.origin = forigin;
    info.opacity = opacity();
    info.bitmapwidth = fbitmapwidth;
    info.bitmapheight = fbitmapheight;
}

void TDtpImage::restoreDragState(const TDragImageInfo &info)
{
    // The model is written directly, and the crop comes last, because previewCrop rerenders and by
    // then the picture, its origin and its sizes must be the old ones again.
    getxmlData()->ffilename = info.filename;
    FBitmap = info.bm;
    getxmlData()->FImaInfo->assign(*info.imainfo);
    forigin = info.origin;
    setOpacity(info.opacity);
    fbitmapwidth = info.bitmapwidth;
    fbitmapheight = info.bitmapheight;
    // As it was, not refitted by an automatic crop.
    previewCrop(*info.crop, false);
    Refresh();
}

void TDtpImage::previewCrop(const Tbasecrop &c, bool refit)
{
    // Not through the setter: with undos off its change event would confirm
    // the drag's pending undo step half-way.
    Tbasecrop &own = *getxmlData()->FCrop;
    // Changes the crop object in place. With refit and an automatic crop the copied values are
    // then fitted using fbitmapwidth and fbitmapheight, so callers must have set those sizes
    // first.
    own.assign(c);
    if (refit && autocrop())
        FitCropToFrame(own, fbitmapwidth, fbitmapheight, false, false);
    Rerender();
}

QPointF TDtpImage::pagePoint(QPointF point) const
{
    // Turns a point in control pixels into page millimetres. At 96 dpi, x = 96 is 25.4 mm, so with
    // DocLeft at 10 the result is 35.4 mm.
    const float dpi = docDpi();
    return {DocLeft() + point.x() * 25.4 / dpi, DocTop() + point.y() * 25.4 / dpi};
}

bool TDtpImage::fastFor(TFileOrigin o) const
{
    // The slower rendering is used just for an fo_locallow picture while the object is not being
    // dragged by the mouse and the document is not loading. The origin is a parameter so that a
    // caller can ask about an origin of its choice.
    return IsShapeMouseDown(1000) || docLoading() || o != fo_locallow;
}

// ------------------------------------------------------------------ enter

void TDtpImage::ControlDragEnter(TObject *, const QMimeData *data, QPointF point)
{
    TObject *source = TDragSourceMime::sourceOf(data);
    if (!AcceptsDrag(source, false))
        return;
    // Only backgrounds take templates; another kind keeps an older payload.
    DragPayload *templateThumb = templatePayloadOf(source);
    if (templateThumb && !dynamic_cast<TDtpBackGround *>(this))
        return;
    // Compares the class name, so this holds for TDtpClipArt itself and not for a class derived
    // from it under another name.
    const bool clipartTarget = ClassName() == QLatin1String("TDtpClipArt");
    auto *image = dynamic_cast<TDtpImage *>(source);
    DragPayload *thumb = imagePayloadOf(source);
    // Masks and frames go on photo frames only; cliparts take no photos and
    // no exchange.
    const bool taken = templateThumb                ? dynamic_cast<TBasePage *>(templateThumb->TagObject) != nullptr
                       : image                      ? !clipartTarget
                       : isClipArtThumb(thumb)      ? true
                       : isFrameOrMaskThumb(thumb) ? isExactly<TDtpImage>(this)
                                                    : !clipartTarget;

    // Deselecting, and taking back an older preview, happen even when the payload is then
    // declined. The object is thus left without a pending preview, and the over handler refuses
    // the drag.
    if (pare)
        pare->setCurrentShape(nullptr);
    // A preview that no leave took back goes first.
    if (FDragInfo)
        takeBackDragPreview();
    if (!taken)
        return;
    // The drag's undo step and the document's undo switch are the page's:
    // the scene may enter this object before it leaves the one the pointer
    // came from, whose preview the page then takes back first.
    TDtpPage::DragStart start;
    if (pare) {
        start = pare->dragPreviewStarts(this, [this] { takeBackDragPreview(); });
    } else if (const TdtpDocument *doc = document()) {
        start.undos = doc->UndosEnabled();
    }
    const QString undoid = start.undoid;
    const bool undos = start.undos;
    // Each branch creates FDragInfo and records the old state before it changes the object. That
    // order is what lets the catch below restore whatever had already been changed when a step
    // threw.
    try {
        if (templateThumb) {
            FDragInfo = std::make_unique<TDragAction>(dat_template);
            FDragInfo->undoid = undoid;
            FDragInfo->FDragtemplateData->Undosenabled = undos;
            enterTemplate(dynamic_cast<TBasePage *>(templateThumb->TagObject), point);
        } else if (image) {
            FDragInfo = std::make_unique<TDragAction>(dat_imageexchange);
            FDragInfo->undoid = undoid;
            FDragInfo->FdragImageExchangeData->one->Undosenabled = undos;
            enterExchange(image);
        } else if (isClipArtThumb(thumb)) {
            // enterClipArt creates FDragInfo itself, because the kind depends on the target:
            // dat_image on a clipart, dat_clipart elsewhere. The undo id can therefore be set only
            // after it returns.
            enterClipArt(thumb, point, undos);
            FDragInfo->undoid = undoid;
        } else if (isPayloadOfKind(thumb, DragPayloadKind::mask)) {
            FDragInfo = std::make_unique<TDragAction>(dat_mask);
            FDragInfo->undoid = undoid;
            FDragInfo->FdragMaskData->oldundos = undos;
            enterMask(thumb);
        } else if (isPayloadOfKind(thumb, DragPayloadKind::frame)) {
            FDragInfo = std::make_unique<TDragAction>(dat_frame);
            FDragInfo->undoid = undoid;
            FDragInfo->FdragFrameData->oldundos = undos;
            enterFrame(thumb);
        } else {
            FDragInfo = std::make_unique<TDragAction>(dat_image);
            FDragInfo->undoid = undoid;
            FDragInfo->FdragImageData->Undosenabled = undos;
            enterPhoto(thumb);
        }
    } catch (const std::exception &e) {
        // A preview that cannot be built leaves the object as it was.
        pageObjectsLog(QStringLiteral("dragenter:") + ClassName() + QLatin1Char(':') + exceptionMessage(e), true);
        takeBackDragPreview();
    }
}

void TDtpImage::enterExchange(TDtpImage *source)
{
    TDragImageExchangeInfo &x = *FDragInfo->FdragImageExchangeData;
    // Both states are saved before anything is swapped. Saving the source later would record sizes
    // that already belong to the other picture, and leaving would not bring the page back.
    saveDragState(*x.one);
    source->saveDragState(*x.two);
    x.s = source;
    // The sizes are swapped ahead of the previews because ExchangePreview renders at fbitmapwidth
    // x fbitmapheight when the image has no automatic crop.
    std::swap(fbitmapwidth, source->fbitmapwidth);
    std::swap(fbitmapheight, source->fbitmapheight);
    // Dropped onto itself there is no second picture to blend, so the image just shows its own
    // project picture again. The swaps around this exchange a value with itself and change
    // nothing.
    if (source == this) {
        FBitmap = projectPicture(filename());
    } else {
        const float dpi = docDpi();
        ExchangePreview(this, source, dpi, dropPreviewOpacity);
        ExchangePreview(source, this, dpi, dropPreviewOpacity);
        // FBitmap is now the composed canvas and no longer the other picture, so the sizes must
        // follow it before previewCrop fits a crop to them.
        for (TDtpImage *i : {this, source}) {
            i->fbitmapwidth = i->FBitmap.width();
            i->fbitmapheight = i->FBitmap.height();
        }
    }
    std::swap(forigin, source->forigin);
    // The opacity travels with the picture: each image takes the other's. The saved states hold
    // the old values for a leave.
    const double o = opacity();
    setOpacity(source->opacity());
    source->setOpacity(o);
    if (source == this) {
        Tbasecrop own;
        own.assign(crop());
        previewCrop(own, true);
    } else {
        // The composed canvas already has both crops rendered into it. Starting from a default
        // crop keeps them from being applied a second time.
        const Tbasecrop full;
        previewCrop(full, true);
        source->previewCrop(full, true);
    }
    Refresh();
    if (source != this)
        source->Refresh();
}

void TDtpImage::ExchangePreview(TDtpImage *image, TDtpImage *other, float dpi, float opacity)
{
    // Called after the enter swapped the sizes; origins are swapped later,
    // so each image's own forigin still describes its own picture.
    QImage P = other->forigin != fo_none ? projectPicture(other->filename()) : other->GetBitmapSource();
    // The other picture is turned before the fit, since the new crop C does not take over the
    // angle. A 300 x 200 picture turned by 90 degrees is fitted as 200 x 300.
    if (other->forigin != fo_none && other->crop().angle != 0)
        P = P.transformed(QTransform().rotate(other->crop().angle));
    Tbasecrop C;
    if (image->autocrop() || other->forigin == fo_none)
        image->FitCropToBitmap(C, P, true, true);
    if (image->CropFixedAspectRatio()) {
        float w, h, x, y;
        Tbasecrop::fix(C.w, C.h, C.x, C.y, C.angle, P.width(), P.height(), image->CropAspectRatio(), true, w, h, x, y);
        C.x = x;
        C.y = y;
        C.w = w;
        C.h = h;
    }
    const QPoint screen = image->getScreenPix();
    // With an automatic crop the preview is rendered at the object's size on screen. Otherwise it
    // uses the swapped sizes, which at this point are those of the other picture.
    const QSize Z = image->autocrop() ? QSize(screen.x(), screen.y()) : QSize(image->fbitmapwidth, image->fbitmapheight);
    const TdtpDocument *doc = image->document();
    const bool preview = doc && doc->previewMode();
    const bool histo = UseDocStretchHistogram(doc, image);
    QImage O1;
    image->Cropper->Apply(C, P, O1, Z.width(), Z.height(), nullptr, false, image->fastFor(image->forigin), preview,
                          histo, image->docDpi(), image->getxmlData()->dochistovalues);
    const QImage Q = image->forigin != fo_none ? projectPicture(image->filename()) : image->GetBitmapSource();
    QImage O2;
    image->Cropper->Apply(image->crop(), Q, O2, Z.width(), Z.height(), nullptr, image->forigin == fo_none,
                          image->fastFor(image->forigin), preview, histo, image->docDpi(),
                          image->getxmlData()->dochistovalues);
    image->FBitmap = previewCanvas(image->DocWidth(), image->DocHeight(), dpi);
    // The image's own picture goes underneath and the other one over it, so each side of the
    // exchange shows what it would receive.
    ComposeDropPreview(image->FBitmap, O2, O1, opacity);
}

void TDtpImage::enterPhoto(const DragPayload *thumb)
{
    // Saved before the load, which may throw. The take-back then restores exactly this state.
    saveDragState(*FDragInfo->FdragImageData);
    QImage P;
    LoadImageFromDirOrCache(thumb->ffilename, P, true);
    const ImageSize size = ImageDimensions(thumb->ffilename);
    fbitmapwidth = roundHalfEvenInt(size.width);
    fbitmapheight = roundHalfEvenInt(size.height);
    Tbasecrop C;
    // The gallery's rotation has to be in the crop before the fit, because FitCropToFrame takes
    // the angle into account when it compares the sides.
    C.angle = thumb->fangle;
    if (autocrop())
        FitCropToFrame(C, fbitmapwidth, fbitmapheight, true, true);
    if (FCropFixedAspectRatio) {
        float w, h, x, y;
        Tbasecrop::fix(C.w, C.h, C.x, C.y, C.angle, fbitmapwidth, fbitmapheight, CropAspectRatio(), true, w, h, x, y);
        C.x = x;
        C.y = y;
        C.w = w;
        C.h = h;
    }
    const QPoint screen = getScreenPix();
    const QImage current = GetBitmapSource();
    // With an automatic crop the new picture is rendered at screen size, otherwise at the size of
    // the picture it would replace.
    const QSize Z = autocrop() ? QSize(screen.x(), screen.y()) : current.size();
    const TdtpDocument *doc = document();
    QImage O;
    Cropper->Apply(C, P.convertToFormat(QImage::Format_ARGB32_Premultiplied), O, Z.width(), Z.height(), nullptr,
                   false, standardFast(), doc && doc->previewMode(), UseDocStretchHistogram(doc, this), docDpi(),
                   getxmlData()->dochistovalues);
    FBitmap = previewCanvas(DocWidth(), DocHeight(), docDpi());
    ComposeDropPreview(FBitmap, FPaintBoxBm, O, dropPreviewOpacity);
    // The crop is already rendered into the preview bitmap, so the model's crop is reset to the
    // whole picture: angle 0, origin 0, 0 and size 1 x 1. The fields are written directly, since
    // the crop setter's change event would confirm the pending undo step.
    Tbasecrop &own = *getxmlData()->FCrop;
    own.angle = 0;
    forigin = fo_localmini;
    setOpacity(1);
    own.x = 0;
    own.y = 0;
    own.w = 1;
    own.h = 1;
    Refresh();
}

void TDtpImage::enterClipArt(const DragPayload *thumb, QPointF point, bool oldundos)
{
    const bool ontoClipArt = ClassName() == QLatin1String("TDtpClipArt");
    TDtpImage *clip = this;
    if (ontoClipArt) {
        // On a clipart the drag replaces its picture, so it is recorded like a photo and a leave
        // restores the saved state. On other kinds it adds a shape, and a leave removes that
        // shape.
        FDragInfo = std::make_unique<TDragAction>(dat_image);
        saveDragState(*FDragInfo->FdragImageData);
        FDragInfo->FdragImageData->Undosenabled = oldundos;
    } else {
        // Recorded before the load, so that a failing load still takes the
        // new object off the page again.
        FDragInfo = std::make_unique<TDragAction>(dat_clipart);
        FDragInfo->FdragClipArtData->oldundos = oldundos;
        clip = dynamic_cast<TDtpImage *>(pare->NewShape(QStringLiteral("TDtpClipArt")));
        if (!clip)
            throw Exception(QStringLiteral("clipart not made"));
        // Recorded as soon as the shape exists. If a later step throws, the take-back finds it
        // here and removes it; before this point it finds null and removes nothing.
        FDragInfo->FdragClipArtData->clip = clip;
        // The new shape lies under the pointer, and with hit testing on it would answer the drag
        // in place of this image. dropClipArt turns it on again.
        clip->setHittest(false);
        if (const TWebproduct *p = currentProduct(); p && p->newuserclipartsperm)
            clip->xmldata()->perm = true;
    }
    Timainfo info;
    info.origin = thumb->isuserowner ? ro_user : ro_colec;
    if (!thumb->isuserowner) {
        info.colec = thumb->fcolec;
        info.name = ExtractFileName(thumb->ffilename);
    }
    // Asked before the load and kept for the drop, which fetches the high resolution just for a
    // picture that was not in the project cache when the drag entered.
    const bool mustload = !ExistsInProjectCache(thumb->ffilename);
    clip->LoadImageFromFile(thumb->ffilename, true, info.origin == ro_user, {}, QString(), mustload, &info, true,
                            true);
    if (ontoClipArt)
        return;
    const QPointF P = pagePoint(point);
    const double bw = clip->FBitmap.width(), bh = clip->FBitmap.height();
    float w, h;
    // The longer side is capped at 70 mm and the other follows the proportions. A 1000 x 500
    // picture in a 100 mm wide shape gets w = min(100, 70) = 70 and h = 70 / 2 = 35. Square
    // pictures take the second branch and are capped by height.
    if (bh < bw) {
        w = std::min(clip->DocWidth(), clipartLongestSide);
        h = static_cast<float>(roundHalfEven(w / (bw / bh)));
    } else {
        h = std::min(clip->DocHeight(), clipartLongestSide);
        w = static_cast<float>(roundHalfEven(h / (bh / bw)));
    }
    // Centres the shape on the pointer: at page point 100, 80 a 70 x 35 mm clipart starts at 65,
    // 62.5.
    clip->setdocbounds(float(P.x() - w / 2), float(P.y() - h / 2), w, h, 0, !IsShapeMouseDown(0));
    TDragClipArtInfo &c = *FDragInfo->FdragClipArtData;
    c.filename = thumb->ffilename;
    c.mustgotohighres = mustload;
}

// ------------------------------------------------------------------ masks and frames

namespace {

// The model of effect e, written under a root "xml"; null without e.
std::unique_ptr<XmlDocument> savedEffect(const TDtpEffect *e)
{
    // Null is the record that the image had no such effect. The take-back relies on it to choose
    // between reloading the old effect and removing the one the preview added.
    if (!e)
        return nullptr;
    return savedXmlOf([e](XmlNode root) { e->xmldata()->savetonode(root); });
}

// The catalogue origin of a gallery's mask or frame picture.
Timainfo galleryResourceInfo(const DragPayload *thumb)
{
    Timainfo info;
    info.origin = ro_colec;
    info.colec = thumb->fcolec;
    info.name = ExtractFileName(thumb->ffilename);
    return info;
}

} // namespace

void TDtpImage::reloadDropEffect(const Teffectclass &ef, const XmlDocument &saved)
{
    // The saved document holds one "effect" element under its root, as written by savedEffect. The
    // model must be filled from it before Initfromxmldata, which sets the effect up from that
    // model.
    TDtpEffect *e = AddDtpEffect(ef);
    const XmlNode el = saved.documentElement().firstChild("effect");
    e->xmldata()->loadfromnode(el);
    e->Initfromxmldata(nullptr, false, true, QString());
}

void TDtpImage::enterMask(const DragPayload *thumb)
{
    TDragMaskInfo &m = *FDragInfo->FdragMaskData;
    m.oldmask = savedEffect(FindDtpEffect<TMaskEffect>());
    if (const TDtpEffect *f = FindDtpEffect<TFrameEffect>()) {
        // Saved first, then removed: after the removal there is nothing left to save. A frame and
        // a filet give way to the new mask and come back on leave.
        m.oldframe = savedEffect(f);
        RemoveDtpEffect(effectClass<TFrameEffect>());
    }
    if (const TDtpEffect *b = FindDtpEffect<TFiletEffect>()) {
        m.oldfilet = savedEffect(b);
        RemoveDtpEffect(effectClass<TFiletEffect>());
    }
    auto *mask = static_cast<TMaskEffect *>(AddDtpEffect(effectClass<TMaskEffect>()));
    // The pointer is recorded before the load, and dropMaskOrFrame uses it to fetch the high
    // resolution of this same effect.
    m.mask = mask;
    const Timainfo info = galleryResourceInfo(thumb);
    m.mustgotohighres = !ExistsInProjectCache(thumb->ffilename);
    mask->LoadImageFromFile(thumb->ffilename, true, true, {}, QString(), m.mustgotohighres, &info, true, true);
    Refresh();
}

void TDtpImage::enterFrame(const DragPayload *thumb)
{
    TDragFrameInfo &f = *FDragInfo->FdragFrameData;
    f.oldframe = savedEffect(FindDtpEffect<TFrameEffect>());
    // Mirrors enterMask: the old mask and filet are saved and taken off. The mask goes even when
    // the new frame brings no companion of its own.
    if (const TDtpEffect *m = FindDtpEffect<TMaskEffect>()) {
        f.oldmask = savedEffect(m);
        RemoveDtpEffect(effectClass<TMaskEffect>());
    }
    if (const TDtpEffect *b = FindDtpEffect<TFiletEffect>()) {
        f.oldfilet = savedEffect(b);
        RemoveDtpEffect(effectClass<TFiletEffect>());
    }
    auto *frame = static_cast<TFrameEffect *>(AddDtpEffect(effectClass<TFrameEffect>()));
    f.frame = frame;
    // The companion mask lies beside the frame's own file, nowhere else.
    const QFileInfo file(thumb->ffilename);
    // The companion has the frame's file name with an @ in front: for shapes/oval.png it is
    // shapes/@oval.png. A missing one is no error; f.mask then stays null and the frame is used
    // without a mask.
    const QString companion = file.dir().filePath(QLatin1Char('@') + file.fileName());
    TMaskEffect *mask = nullptr;
    if (QFileInfo::exists(companion)) {
        mask = static_cast<TMaskEffect *>(AddDtpEffect(effectClass<TMaskEffect>()));
        f.mask = mask;
    }
    const Timainfo info = galleryResourceInfo(thumb);
    // The cache is asked about the frame's file alone, and the companion mask follows the same
    // answer, both here and on the drop.
    f.mustgotohighres = !ExistsInProjectCache(thumb->ffilename);
    frame->LoadImageFromFile(thumb->ffilename, true, true, {}, QString(), f.mustgotohighres, &info, true, true);
    if (mask)
        mask->LoadImageFromFile(companion, true, true, {}, QString(), f.mustgotohighres, &info, true, true);
    Refresh();
}

// ------------------------------------------------------------------ over

void TDtpImage::ControlDragOver(TObject *, const QMimeData *data, QPointF point, Qt::DropAction &Operation)
{
    // Refusal is the starting value, so each early return below leaves the drop refused.
    Operation = Qt::IgnoreAction;
    try {
        TObject *source = TDragSourceMime::sourceOf(data);
        const bool accepted = AcceptsDrag(source, true);
        if (dynamic_cast<TDtpImage *>(source)) {
            // Only a kind that took the exchange at enter can complete it.
            if (accepted && FDragInfo && FDragInfo->tipus == dat_imageexchange)
                Operation = Qt::CopyAction;
            return;
        }
        const bool imageThumb = imagePayloadOf(source) != nullptr;
        DragPayload *templatePayload = templatePayloadOf(source);
        const bool templateThumb = templatePayload != nullptr;
        // A background takes pictures and templates, the other kinds just pictures. Without
        // FDragInfo no preview was built at enter, and there is nothing a drop could make final.
        const bool fits = dynamic_cast<TDtpBackGround *>(this) ? imageThumb || templateThumb : imageThumb;
        if (!accepted || !fits || !FDragInfo)
            return;
        if (isClipArtThumb(source) && FDragInfo->tipus == dat_clipart) {
            // The previewed clipart follows the pointer. It is centred anew with its current size
            // and angle, so the size worked out at enter is kept.
            TDtpShape *clip = FDragInfo->FdragClipArtData->clip;
            const QPointF P = pagePoint(point);
            clip->setdocbounds(float(P.x() - clip->DocWidth() / 2), float(P.y() - clip->DocHeight() / 2),
                               clip->DocWidth(), clip->DocHeight(), clip->DocAngle(), !IsShapeMouseDown(0));
        }
        if (templateThumb && dynamic_cast<TDtpBackGround *>(this) && FDragInfo->tipus == dat_template)
            templateOver(dynamic_cast<TBasePage *>(templatePayload->TagObject), point);
        Operation = Qt::CopyAction;
    } catch (const std::exception &e) {
        // A preview that cannot switch halves goes back to the page as it was.
        pageObjectsLog(QStringLiteral("dragover:") + ClassName() + QLatin1Char(':') + exceptionMessage(e), true);
        // This also empties FDragInfo, so further moves of the same drag over this object are
        // refused until it enters again.
        takeBackDragPreview();
        Operation = Qt::IgnoreAction;
    }
}

// ------------------------------------------------------------------ leave

void TDtpImage::ControlDragLeave(TObject *)
{
    if (!FDragInfo || !Hittest())
        return;
    // A template may have been previewed on a locked page, so its preview is taken back there too.
    // For other payloads a locked page has nothing to undo.
    if (FDragInfo->tipus != dat_template && !(pare && pare->xmldata()->modificable))
        return;
    takeBackDragPreview();
}

void TDtpImage::takeBackDragPreview()
{
    // Freed however the restore ends.
    const std::unique_ptr<TDragAction> payload = std::move(FDragInfo);
    // The page hears of it once the object is restored: the restoring
    // changes run inside the drag's step and so mark nothing modified.
    struct Ended
    {
        TDtpImage *self;
        ~Ended()
        {
            if (self->pare)
                self->pare->dragPreviewEnded(self);
        }
    } ended{this};
    // Leaving here still runs the destructor of ended, so the page is told that the preview is
    // over even when there was none. As ended is declared after payload, it is destroyed first and
    // the saved state is still alive during that call.
    if (!payload)
        return;
    try {
        switch (payload->tipus) {
        case dat_clipart:
            if (TDtpShape *clip = payload->FdragClipArtData->clip)
                pare->RemoveShape(clip);
            break;
        case dat_image:
            restoreDragState(*payload->FdragImageData);
            break;
        case dat_imageexchange: {
            const TDragImageExchangeInfo &x = *payload->FdragImageExchangeData;
            auto *source = dynamic_cast<TDtpImage *>(x.s);
            // Both images were changed at enter, so both are restored here, each from its own
            // saved state.
            if (source && source != this) {
                restoreDragState(*x.one);
                source->restoreDragState(*x.two);
            } else {
                // Onto itself: only the picture was reloaded.
                restoreDragState(*x.one);
            }
            break;
        }
        case dat_template:
            templateLeave(*payload->FDragtemplateData);
            break;
        case dat_mask: {
            const TDragMaskInfo &m = *payload->FdragMaskData;
            // The image had a mask before if oldmask is set. Otherwise the previewed one is
            // removed. The frame and filet need no removal, because enterMask took them off and
            // added none.
            if (m.oldmask)
                reloadDropEffect(effectClass<TMaskEffect>(), *m.oldmask);
            else
                RemoveDtpEffect(effectClass<TMaskEffect>());
            if (m.oldframe)
                reloadDropEffect(effectClass<TFrameEffect>(), *m.oldframe);
            if (m.oldfilet)
                reloadDropEffect(effectClass<TFiletEffect>(), *m.oldfilet);
            Refresh();
            break;
        }
        case dat_frame: {
            const TDragFrameInfo &f = *payload->FdragFrameData;
            if (f.oldframe)
                reloadDropEffect(effectClass<TFrameEffect>(), *f.oldframe);
            else
                RemoveDtpEffect(effectClass<TFrameEffect>());
            // Without a mask of its own the image loses the frame's companion.
            if (f.oldmask)
                reloadDropEffect(effectClass<TMaskEffect>(), *f.oldmask);
            else
                RemoveDtpEffect(effectClass<TMaskEffect>());
            if (f.oldfilet)
                reloadDropEffect(effectClass<TFiletEffect>(), *f.oldfilet);
            Refresh();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("dragleave:") + ClassName() + QLatin1Char(':') + exceptionMessage(e), true);
    }
}

// ------------------------------------------------------------------ drop

void TDtpImage::ControlDragDrop(TObject *, const QMimeData *data, QPointF)
{
    TObject *source = TDragSourceMime::sourceOf(data);
    TDtpShape *select = nullptr;
    bool completed = true;
    try {
        if (auto *image = dynamic_cast<TDtpImage *>(source)) {
            if (ClassName() != QLatin1String("TDtpClipArt") && FDragInfo &&
                FDragInfo->tipus == dat_imageexchange)
                dropExchange(image);
        } else if (templatePayloadOf(source)) {
            // A template payload is made final only if enter built a template preview here. The
            // exchange above and the photo below check the kind of FDragInfo in the same way.
            if (FDragInfo && FDragInfo->tipus == dat_template)
                templateDrop(*FDragInfo->FDragtemplateData);
        } else if (isClipArtThumb(source)) {
            select = dropClipArt();
        } else if (isFrameOrMaskThumb(source)) {
            select = dropMaskOrFrame();
        } else if (DragPayload *thumb = imagePayloadOf(source);
                   thumb && !isFrameOrMaskThumb(thumb) && FDragInfo && FDragInfo->tipus == dat_image) {
            completed = dropPhoto(thumb);
        }
    } catch (const std::exception &e) {
        // The preview is undone and its undo step dropped: the object is as
        // before the drag.
        pageObjectsLog(QStringLiteral("dragdrop:") + ClassName() + QLatin1Char(':') + exceptionMessage(e), true);
        takeBackDragPreview();
        completed = false;
    }
    // Not earlier, because the drop methods read the saved state through FDragInfo. After a
    // take-back it is already empty and this does nothing.
    FDragInfo.reset();
    // A drop given up has cancelled its undo step already: no change to
    // confirm.
    if (!completed)
        return;
    // The preview became the change: the page gives the undo switch back
    // and the change event closes the drag's undo step.
    if (pare)
        pare->dragDropped(this);
    fireChange();
    // The selection that enter cleared is set again once the change is complete: the new or
    // changed shape for cliparts, masks and frames. Photos and exchanges leave select null and
    // report through OnSelected.
    if (select && pare)
        pare->SelectShape(select, true);
}

void TDtpImage::dropExchange(TDtpImage *source)
{
    TSession *s = sessionIfAny();
    const TDragImageExchangeInfo &x = *FDragInfo->FdragImageExchangeData;
    const QString D = s ? s->GetDirImas() : QString();
    // The preview exchanged bitmaps, sizes, origins and opacities but not file names, so each
    // image still names its own picture. Both names are read before the loads below replace them.
    const QString FT = filename(), FS = source->filename();
    Timainfo targetInfo, sourceInfo;
    // Copies, since the source's own info is overwritten right after and the loads further down
    // need both old values.
    targetInfo.assign(*imainfo());
    sourceInfo.assign(*source->imainfo());
    if (source != this)
        source->getxmlData()->FImaInfo->assign(targetInfo);
    for (TDtpImage *i : {this, source})
        i->RemoveDtpEffects(dropColourEffects());

    // The upload jobs follow their pictures; on any failure they report to
    // their old senders again, never to the placeholder "A".
    const LocalResourcePtr targetJob = s ? s->FindResourceBySenderId(id()) : nullptr;
    // Null when the image is dropped onto itself, so that its single upload job is not listed and
    // renamed twice.
    const LocalResourcePtr sourceJob = s && source != this ? s->FindResourceBySenderId(source->id()) : nullptr;
    struct JobIds
    {
        LocalResourcePtr job;
        QString id;
    };
    std::vector<JobIds> restore;
    if (targetJob)
        restore.push_back({targetJob, id()});
    if (sourceJob)
        restore.push_back({sourceJob, source->id()});
    bool done = false;
    struct RestoreIds
    {
        // Holds references, so the list and the flag must be declared before this guard. If a load
        // throws, done is still false and the destructor gives each job its old sender id back.
        std::vector<JobIds> &L;
        bool &done;
        ~RestoreIds()
        {
            if (!done)
                for (JobIds &j : L)
                    j.job->setSenderid(j.id);
        }
    } restoreIds{restore, done};
    // First step of a three-way swap that keeps two jobs from sharing an id. With ids T and S, the
    // target's job goes T to A, the source's goes S to T once the target has loaded, and the
    // target's then goes A to S.
    if (targetJob)
        targetJob->setSenderid(QStringLiteral("A"));

    auto loadInto = [&](TDtpImage *image, const QString &name, const Timainfo &info) {
        // The origins were swapped at enter, so forigin already describes the picture about to
        // arrive. With fo_none there is no file to load, and the image is cleared instead.
        if (image->forigin != fo_none) {
            if (!acceptedPictureName(name))
                throw Exception(QStringLiteral("picture name refused: ") + name);
            const QString path = safeJoin(D, name);
            image->LoadImageFromFile(path, false, false, {}, QString(), !ExistsInProjectCache(path), &info, true, true);
        } else {
            image->clear();
        }
    };
    loadInto(this, FS, sourceInfo);
    if (source == this) {
        // Enter saved the same image into both records, so this puts back the crop it had before
        // the drag.
        setCrop(*x.two->crop);
    } else {
        if (sourceJob)
            sourceJob->setSenderid(id());
        loadInto(source, FT, targetInfo);
        auto recrop = [](TDtpImage *image, qint32 angle) {
            Tbasecrop c;
            // An automatic crop is fitted anew to the loaded bitmap at the given angle. Otherwise
            // the current crop stays and just its angle changes.
            if (image->autocrop()) {
                c.angle = angle;
                image->FitCropToBitmap(c, image->FBitmap, true, true);
            } else {
                c.assign(image->crop());
                c.angle = angle;
            }
            image->setCrop(c);
        };
        // The angles cross over because they belong to the pictures: the source now holds the
        // target's old picture and so gets the angle saved from the target, and the other way
        // round.
        recrop(source, x.one->crop->angle);
        recrop(this, x.two->crop->angle);
    }
    if (targetJob)
        targetJob->setSenderid(source->id());
    done = true;
    if (acceptedPictureName(FS))
        makeLoadJob(safeJoin(D, FS), false, true);
    // The name is read again after the load: it is now the target's old picture, or empty if the
    // source was cleared, and then no job is made.
    if (source != this && !source->filename().isEmpty() && acceptedPictureName(source->filename()))
        source->makeLoadJob(safeJoin(D, source->filename()), false, true);
    if (source != this && OnSelected)
        OnSelected(this);
}

TDtpShape *TDtpImage::dropClipArt()
{
    if (pare)
        pare->setInAcceptToBackgroundDragged(
            false, [](const TObject *o) { return dynamic_cast<const TDtpClipArt *>(o) != nullptr; });
    if (FDragInfo && FDragInfo->tipus == dat_clipart) {
        const TDragClipArtInfo &c = *FDragInfo->FdragClipArtData;
        // The cast holds because enterClipArt stored this pointer from a TDtpImage.
        auto *clip = static_cast<TDtpImage *>(c.clip);
        clip->setHittest(true);
        if (c.mustgotohighres)
            clip->highres(false);
        return clip;
    }
    // Reached when the clipart was dropped onto an existing clipart, whose picture was already
    // replaced at enter.
    setHittest(true);
    highres(false);
    return this;
}

bool TDtpImage::dropPhoto(DragPayload *thumb)
{
    // The file may have gone since the drag entered. False tells ControlDragDrop that the preview
    // has been taken back, so it neither confirms a change nor fires the event.
    if (!QFileInfo::exists(thumb->ffilename)) {
        if (const auto &told = OnCannotLoadDraggedImage())
            told(this, false);
        pageObjectsLog(QStringLiteral("dragdrop:FILEEXISTS=FALSE"), false);
        takeBackDragPreview();
        return false;
    }
    if (thumb->kind() == DragPayloadKind::background && pare)
        pare->setInAcceptToBackgroundDragged(false);
    Timainfo info;
    info.origin = thumb->isuserowner ? ro_user : ro_colec;
    if (!thumb->isuserowner) {
        info.colec = thumb->fcolec;
        info.name = ExtractFileName(thumb->ffilename);
    }
    RemoveDtpEffects(dropColourEffects());
    try {
        LoadImageFromFile(thumb->ffilename, true, true, OnResUploaded(), thumb->fid,
                          !ExistsInProjectCache(thumb->ffilename), &info, true, true);
    } catch (const EFileError &) {
        // Both failures reach the user through the same callback; the flag tells a nearly full
        // disk from other file errors.
        const bool full = DiskFreeBytes(TSession::GetAppDir()) < dropFreeSpaceNeeded;
        if (const auto &told = OnCannotLoadDraggedImage())
            told(this, full);
        pageObjectsLog(QStringLiteral("dragdrop:EInOutError"), false);
        takeBackDragPreview();
        return false;
    }
    if (TSession *s = sessionIfAny()) {
        // Counts how often the project uses this file, now including the drop, and passes the
        // number to the gallery's thumb.
        int cont = 0;
        bool putted = false;
        s->FindResourceInstancesWithSenderid(thumb->ffilename, cont, putted, nullptr);
        thumb->Setused(cont);
    }
    const qint32 angle = thumb->fangle;
    if (autocrop()) {
        Tbasecrop c;
        c.angle = angle;
        // FitCropToFrame turns the sides by the crop's angle itself.
        FitCropToFrame(c, fbitmapwidth, fbitmapheight, true, true);
        setCrop(c);
    } else if (angle != 0) {
        Tbasecrop c;
        c.assign(crop());
        c.angle = angle;
        setCrop(c);
    }
    makeLoadJob(thumb->ffilename, false, true);
    if (OnSelected)
        OnSelected(this);
    return true;
}

TDtpShape *TDtpImage::dropMaskOrFrame()
{
    // Masks and frames were previewed on exact TDtpImage objects only, so another kind has nothing
    // to finish and is simply returned for selection.
    if (!isExactly<TDtpImage>(this) || !FDragInfo)
        return this;
    if (FDragInfo->tipus == dat_mask) {
        const TDragMaskInfo &m = *FDragInfo->FdragMaskData;
        // The previewed effect itself becomes the final one. All that can be left is its high
        // resolution, needed if the file was not in the project cache at enter.
        if (m.mustgotohighres && m.mask)
            m.mask->highres(false);
    } else if (FDragInfo->tipus == dat_frame) {
        const TDragFrameInfo &f = *FDragInfo->FdragFrameData;
        if (f.mustgotohighres) {
            if (f.frame)
                f.frame->highres(false);
            if (f.mask)
                f.mask->highres(false);
        }
    }
    return this;
}
