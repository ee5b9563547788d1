#pragma once

#include "ubaseimage.h"
#include "udtpresource.h"
#include "udtpshape.h"

#include "ucrop.h"

#include <QImage>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

class QIODevice;
class QMimeData;
class TBasePage;
class TDragAction;
class TDragImageInfo;
class TDragtemplateInfo;
class TDtpImage;
class TLocalImage;
class DragPayload;
class XmlDocument;

// Told when a dropped photo cannot be loaded; freediscspacecause: the disk
// was full.
using TOnCannotLoadDraggedImageEvent = std::function<void(TObject *sender, bool freediscspacecause)>;
// Told when a dropped template removes warningnumimas photos.
using TOnDraggedTemplatevent = std::function<void(TObject *sender, int warningnumimas)>;
// Stands for the drag of an image's picture (the transfer handle), run from
// the event loop as the drag is; tests set it.
using TransferDragHook = std::function<void(TDtpImage *source, const QImage &thumb)>;
void setTransferDragHook(TransferDragHook hook);
TransferDragHook transferDragHook();

// The page object that shows a picture: a photo frame and, as its kinds,
// the clipart, the two background halves and the two vector layers. It
// keeps one picture in memory, sized for how it is shown (a thumbnail while
// its page is not edited, the working picture while it is), renders it
// through its cropper into PaintBoxBm, and shows a colour or gradient fill
// or the empty-slot picture when it has no file.
class TDtpImage : public TDtpShape, public Idtpresource
{
public:
    MODEL_CLASS_NAME(TDtpImage)
    TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare);
    ~TDtpImage() override;

    ShapeFamily family() const override { return ShapeFamily::image; }

    // The upload job queued for this object no longer reports to it, nor
    // counts as a use of its photo.
    void detachUploadJob();

    TbaseImage *getxmlData() const { return static_cast<TbaseImage *>(xmldata()); }

    // --- class-wide values ----------------------------------------------------
    // The picture of an empty slot (100 x 100 until set).
    static void setvoidima(const QImage &bm);
    static const QImage &voidima();
    // The default colour fill: 300 x 300 opaque white, shared by every image.
    static const QImage &whiteBitmap();
    static void setform(QObject *f);
    static QObject *form();
    static void Set_OnResUploaded(TNotifyEvent v);
    static const TNotifyEvent &OnResUploaded();
    static void Set_OnResLoadError(TNotifyEvent v);
    static const TNotifyEvent &OnResLoadError();
    static void Set_OnCannotLoadDraggedImage(TOnCannotLoadDraggedImageEvent v);
    static const TOnCannotLoadDraggedImageEvent &OnCannotLoadDraggedImage();
    static void OnDraggedTemplate(TOnDraggedTemplatevent v);
    static const TOnDraggedTemplatevent &DraggedTemplate();

    // --- shape operations -------------------------------------------------------
    TBaseFMXDtp *Getcontrol() override;
    void EffectChange(TDtpEffect *e) override;
    void Encuadra(float dx, float dy) override;
    void BeginTransfer() override;
    void DoMustRepaint() override;
    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    // Keeps the image's own rendering order: after the base's ordering, the
    // colour kinds move to the front (red eye first); then renders.
    TDtpEffect *AddDtpEffect(const Teffectclass &ef) override;
    using TDtpShape::AddDtpEffect;
    void RemoveDtpEffect(const Teffectclass &ef) override;
    // Asks for the working picture (sync: a local file is read at once).
    void highres(bool sync) override;
    // Leaves the working picture: the control goes, the pictures shrink to
    // one pixel and a queued load of the working picture is cancelled.
    void lowres() override;
    // The object names a picture but shows none yet: its file is known and
    // its load was never asked for or has not arrived.
    bool pictureMissing() const;
    void setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent) override;
    void Refresh() override;
    // The user photo's resolution is below the upload resolution by more
    // than 10 % on a side.
    bool HasWarning() const override;

    // The picture to render.
    virtual QImage GetBitmapSource() const;
    // The control's opacity: translucent for an empty slot.
    virtual void UpdateOpacity();

    // --- pictures ----------------------------------------------------------------
    // filename is a full path. Registers the picture with the session and
    // shows its thumbnail (thumb) or working picture. A failure leaves the
    // object as it was (picture, file name, origin record, size).
    void LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource, TNotifyEvent OnUploaded,
                           const QString &id, bool thumb, const Timainfo *imainfo, bool loadresources,
                           bool doshapechange);
    // st holds the picture's bytes, possibly after the "?" marker.
    void LoadImageFromStream(QIODevice *st, const QString &filename, bool copytointernal, bool upload,
                             TNotifyEvent OnUploaded, const QString &id, const Timainfo *imainfo);
    // After a load: refits a fixed aspect, renders, sets the opacity.
    void Render(bool doshapechange, bool center);
    // The standard rendering alone.
    void Rerender();
    // What the first rendering by a new control changes in the model (a
    // fixed aspect's crop, the document stretch's stored levels), for an
    // object whose page is laid out without controls.
    void settleModel();
    // Empties the slot (a background becomes plain white).
    void clear();
    // Removes the frame and the mask in one undo step.
    void TreuMarciMascara();

    // The mask or frame effect whose id is id (the frame's when both are);
    // null otherwise.
    Idtpresource *findresource(const QString &id) const;
    void OnImageDownloaded(TObject *Sender) override;
    void OnImageLoaded(TObject *Sender) override;

    // --- crop ---------------------------------------------------------------------
    bool CropAspectDiffers() const;
    void FixCropAspect(bool center);
    void FillArea(bool center, bool maximize);
    // A corner drag refits an automatic crop to the new frame.
    void refitAfterHandleResize() override
    {
        if (autocrop())
            FillArea(false, false);
    }
    // Fits crop's x, y, w, h to the frame's aspect on a bitmapw x bitmaph
    // picture (turned by the crop's angle).
    void FitCropToFrame(Tbasecrop &crop, int bitmapw, int bitmaph, bool center, bool maximize) const;
    void FitCropToBitmap(Tbasecrop &crop, const QImage &bm, bool center, bool maximize) const;
    void GetCroppedDims(float &w, float &h) const;
    void CalcCroppedDims(float cropw, float croph, float &w, float &h) const;
    // The drag picture: at most 200 pixels a side, drawn at opacity 0.9.
    static QImage MakeDragThumbnail(const QImage &source);

    // --- drops (udtpimagedrop.cpp) ------------------------------------------------
    // The four drag handlers of the control; point is in the control's
    // pixels. No exception leaves them: a failure undoes the preview.
    void ControlDragEnter(TObject *Sender, const QMimeData *data, QPointF point);
    void ControlDragOver(TObject *Sender, const QMimeData *data, QPointF point, Qt::DropAction &Operation);
    void ControlDragLeave(TObject *Sender);
    void ControlDragDrop(TObject *Sender, const QMimeData *data, QPointF point);
    // image shows its current look with other's picture over it.
    static void ExchangePreview(TDtpImage *image, TDtpImage *other, float dpi, float opacity);
    // Whether the drag of source may be taken; over also refuses thumbnails
    // over a page covered by a JPEG texture.
    bool AcceptsDrag(TObject *source, bool over) const;
    const TDragAction *dragInfo() const { return FDragInfo.get(); }
    // Replaces part of page by the template page T (udtptemplatedrop.cpp);
    // answers how many photos it would remove. The old objects of that part
    // go into the payload's list.
    int ApplyDroppedTemplate(TDtpPage *page, TBasePage *T, TPagePart part);

    // --- colour fill ------------------------------------------------------------------
    quint32 color() const { return quint32(getxmlData()->fcolor); }
    quint32 color2() const { return quint32(getxmlData()->fcolor2); }
    qint32 colordir() const { return getxmlData()->fcolordir; }
    void Setcolor(quint32 v);
    void Setcolor2(quint32 v);
    void Setcolordir(qint32 v);
    void setcolor_noevents_call(quint32 v);
    void setcolor2_noevents_call(quint32 v);
    // Regenerates the fill picture from the model's colours; no events.
    void GenColor();
    const QImage &colorBitmap() const { return FcolorBitmap; }
    // The fill picture is the shared white one.
    bool colorBitmapIsShared() const;

    // --- photo data -------------------------------------------------------------------
    void setexifinfo(float lat, float lon, const QString &CameraMake, const QString &CameraModel, bool setted);
    bool getexifinfo(float &lat, float &lon, QString &CameraMake, QString &CameraModel) const;

    // --- properties ---------------------------------------------------------
    QString filename() const { return getxmlData()->ffilename; }
    void setFilename(const QString &v) { getxmlData()->ffilename = v; }
    const Tbasecrop &crop() const { return *getxmlData()->FCrop; }
    // Outside a drag: one undo step around the copy; refitted when autocrop
    // is on; rendered when a file is shown.
    void setCrop(const Tbasecrop &c);
    bool CropFixedAspectRatio() const { return FCropFixedAspectRatio; }
    void setCropFixedAspectRatio(bool v);
    // The frame's aspect (width / height), 1 for a frame without height.
    float CropAspectRatio() const;
    TFileOrigin origin() const { return forigin; }
    void setOrigin(TFileOrigin v) { forigin = v; }
    bool autocrop() const { return getxmlData()->fautocrop; }
    void setAutocrop(bool v);
    const Timainfo *imainfo() const { return getxmlData()->FImaInfo.get(); }
    void setImainfo(const Timainfo &v) { getxmlData()->FImaInfo->assign(v); }
    // The slot still shows the template's own picture.
    bool IsDefIma() const { return getxmlData()->ffilename == getxmlData()->forigfilename; }
    // A user photo is shown.
    bool isuserimage() const { return forigin != fo_none && imainfo()->origin == ro_user; }
    const QImage &GetBitmap() const { return FBitmap; }
    int bitmapwidth() const { return fbitmapwidth; }
    int bitmapheight() const { return fbitmapheight; }
    TNotifyEvent OnMouseEncuadra;

protected:
    TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);
    TBaseFMXDtp *newControl() override;
    // Obtains the picture once the model is bound.
    void initOwnValues(bool lowres, bool loadresources, const QString &overridedir) override;

    std::unique_ptr<TDragAction> FDragInfo; // payload of a drag over the image; owned
    TFileOrigin forigin = fo_none;
    std::unique_ptr<TCrop> Cropper;
    std::unique_ptr<QObject> FTransferContext; // ends a pending transfer drag with the object
    bool FCropFixedAspectRatio = false;
    QImage FcolorBitmap;
    qint32 fbitmapwidth = 1; // the picture file's own size
    qint32 fbitmapheight = 1;
    QImage FBitmap;
    // The file FBitmap was read from, while FBitmap is that reading
    // (m_sourceRead is its identity then): a picture read again from the
    // unchanged file is drawn as before.
    QByteArray m_sourceFile;
    qint64 m_sourceRead = 0;

    void controlCreated() override;

private:
    // --- drops (udtpimagedrop.cpp) ---
    void saveDragState(TDragImageInfo &info) const;
    void restoreDragState(const TDragImageInfo &info);
    // Sets the crop of a preview or its undoing without change events.
    void previewCrop(const Tbasecrop &c, bool refit);
    void enterExchange(TDtpImage *source);
    void enterPhoto(const DragPayload *thumb);
    void enterClipArt(const DragPayload *thumb, QPointF point, bool oldundos);
    // Undoes this object's own preview exactly and frees its payload; the
    // page then knows it shows none any more.
    void takeBackDragPreview();
    void enterMask(const DragPayload *thumb);
    void enterFrame(const DragPayload *thumb);
    // The effect of class ef (added when missing) takes the saved model
    // back and binds its picture again.
    void reloadDropEffect(const Teffectclass &ef, const XmlDocument &saved);
    TDtpShape *dropMaskOrFrame();
    void enterTemplate(TBasePage *T, QPointF point);
    void templateOver(TBasePage *T, QPointF point);
    void templateLeave(TDragtemplateInfo &t);
    void templateDrop(TDragtemplateInfo &t);
    void dropExchange(TDtpImage *source);
    // False when the drop was given up (the preview is undone).
    bool dropPhoto(DragPayload *thumb);
    TDtpShape *dropClipArt();
    QPointF pagePoint(QPointF point) const;
    // The fast flag of the standard rendering for a picture of origin o.
    bool fastFor(TFileOrigin o) const;
    // The fill becomes colour v (first or second) or direction dir.
    void becomeColorFill();
    // Queues (or with sync reads at once) the working picture of path.
    // atEnd: behind every queued load, whatever the kind.
    void makeLoadJob(const QString &path, bool sync, bool atEnd = false);
    // The remote picture of the slot into folder D (3 steps of the binding).
    void loadRemotePicture(const QString &D, bool lowres, const QString &overridedir);
    // Queues the download of the working picture into path.
    void queueDownload(const QString &path);
    bool stretchRender() const { return forigin == fo_none; }
    // The standard rendering's fast flag: a long press, a loading document
    // or any picture but the local working one.
    bool standardFast() const;
    void renderPicture(bool fast);
    double voidOpacity() const;
};

class TDtpClipArt : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpClipArt)
    TDtpClipArt(QGraphicsItem *canvasl, TDtpPage *pare);
    QImage GetBitmapSource() const override { return FBitmap; }
};

// A background half of a page; the user does not move it with the mouse.
class TDtpBackGround : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpBackGround)
    TDtpBackGround(QGraphicsItem *canvasl, TDtpPage *pare);
    QImage GetBitmapSource() const override { return forigin != fo_none ? FBitmap : FcolorBitmap; }
    // Always opaque: a background never shows as an empty slot.
    void UpdateOpacity() override;
};

// A vector layer of a page; the user does not move it with the mouse.
class TDtpVector : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpVector)
    TDtpVector(QGraphicsItem *canvasl, TDtpPage *pare);
    // Without a picture: one transparent 10 x 10 picture that every layer
    // shares.
    QImage GetBitmapSource() const override;
    // Always opaque: a layer never shows as an empty slot.
    void UpdateOpacity() override;

protected:
    TDtpVector(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);
};

// The colour-separation layer, drawn above every other object.
class TDtpVectorColorSep : public TDtpVector
{
public:
    MODEL_CLASS_NAME(TDtpVectorColorSep)
    TDtpVectorColorSep(QGraphicsItem *canvasl, TDtpPage *pare);
};
