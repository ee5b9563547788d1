#pragma once

#include "ubaseimage.h"
#include "udtpresource.h"
#include "udtpshape.h"

#include <QImage>

// The page object that shows a picture: a photo frame and, as its kinds,
// the clipart, the two background halves and the two vector layers. This is
// the object as the page builds, lays out and saves it; the picture itself
// (loading, cropping, effects on pixels, the resolution warning) comes with
// the image rendering.
class TDtpImage : public TDtpShape, public Idtpresource
{
public:
    MODEL_CLASS_NAME(TDtpImage)
    TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare);
    ~TDtpImage() override;

    ShapeFamily family() const override { return ShapeFamily::image; }

    TbaseImage *getxmlData() const { return static_cast<TbaseImage *>(xmldata()); }

    // Keeps the image's own rendering order: after the base's ordering, the
    // colour kinds move to the front (red eye first).
    TDtpEffect *AddDtpEffect(const Teffectclass &ef) override;
    using TDtpShape::AddDtpEffect;
    // Leaves the working picture: the control goes, the pictures shrink to
    // one pixel and a queued load of the working picture is cancelled.
    void lowres() override;

    // The mask or frame effect whose id is id (the frame's when both are);
    // null otherwise.
    Idtpresource *findresource(const QString &id) const;

    // The picture arrives with the image rendering.
    void OnImageDownloaded(TObject *Sender) override {}
    void OnImageLoaded(TObject *Sender) override {}

    // --- properties ---------------------------------------------------------
    QString filename() const { return getxmlData()->ffilename; }
    void setFilename(const QString &v) { getxmlData()->ffilename = v; }
    const Tbasecrop &crop() const { return *getxmlData()->FCrop; }
    // Outside a drag: one undo step around the copy.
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

protected:
    TDtpImage(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);
    TBaseFMXDtp *newControl() override;

    TFileOrigin forigin = fo_none;
    bool FCropFixedAspectRatio = false;
    qint32 fbitmapwidth = 1; // the picture file's own size
    qint32 fbitmapheight = 1;
    QImage FBitmap;

private:
    // The upload job queued for this object no longer reports to it.
    void detachUploadJob();
};

class TDtpClipArt : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpClipArt)
    TDtpClipArt(QGraphicsItem *canvasl, TDtpPage *pare);
};

// A background half of a page; the user does not move it with the mouse.
class TDtpBackGround : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpBackGround)
    TDtpBackGround(QGraphicsItem *canvasl, TDtpPage *pare);
};

// A vector layer of a page; the user does not move it with the mouse.
class TDtpVector : public TDtpImage
{
public:
    MODEL_CLASS_NAME(TDtpVector)
    TDtpVector(QGraphicsItem *canvasl, TDtpPage *pare);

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
