#pragma once

#include "tobject.h"
#include "ubaseffect.h"
#include "udtpresource.h"
#include "udtptypes.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TDtpEffect;
class TDtpShape;

// Told with the effect before (OnPreChange) and after (OnEffectChange) one
// of its values changes.
using TEffectChangeEvent = std::function<void(TDtpEffect *s)>;

// A live effect class, as a value: its name, how to make one for a host and
// whether an effect is of it (the class itself or one derived from it).
struct Teffectclass
{
    QString name;
    TDtpEffect *(*create)(TDtpShape *pare) = nullptr;
    bool (*matches)(const TDtpEffect *e) = nullptr;

    bool operator==(const Teffectclass &o) const { return create == o.create; }
};

template<class T>
const Teffectclass &effectClass()
{
    static const Teffectclass c{T::StaticClassName(), [](TDtpShape *pare) -> TDtpEffect * { return new T(pare); },
                                [](const TDtpEffect *e) { return dynamic_cast<const T *>(e) != nullptr; }};
    return c;
}

// The base of the live effects. An effect owns its model (Tbaseffect); the
// host object's model lists that model in its LEffects, and the model's data
// points back at the effect. Every value lives in the model only.
class TDtpEffect : public TObject
{
public:
    explicit TDtpEffect(TDtpShape *pare);
    ~TDtpEffect() override;
    TDtpEffect(const TDtpEffect &) = delete;
    TDtpEffect &operator=(const TDtpEffect &) = delete;

    static QString StaticClassName() { return QStringLiteral("TDtpEffect"); }
    virtual QString ClassName() const { return StaticClassName(); }

    // The live effect for a model class name (exact letters); "class not
    // known:" + s for any other name. The new model's data is the effect.
    static std::unique_ptr<TDtpEffect> CreateFromString(const QString &s, TDtpShape *pare);

    // Binds the effect to x, freeing its own model; nothing when x is null.
    // The effect has taken x over once this returns or throws.
    virtual void Initfromxmldata(std::unique_ptr<Tbaseffect> x, bool lowres, bool loadresources,
                                 const QString &overridedir);
    virtual void highres(bool sync) {}
    virtual void lowres() {}
    virtual void Bitmapchanged() {}
    // Renders the effect onto bm (r: the area, dpi: for lengths); fast
    // leaves every kind but the border, mask and frame out.
    virtual void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) {}

    Tbaseffect *xmldata() const { return fxmldata.get(); }
    // Gives the model up (its data no longer names this effect).
    std::unique_ptr<Tbaseffect> releaseXmlData();
    const QString &id() const { return fid; }
    void setId(const QString &v) { fid = v; }

    TDtpShape *pare = nullptr; // the host object; not owned
    TEffectChangeEvent OnEffectChange;
    TEffectChangeEvent OnPreChange;

protected:
    TDtpEffect(TDtpShape *pare, std::unique_ptr<Tbaseffect> model);

    // The setters' protocol: nothing when differs is false; otherwise
    // OnPreChange, store, OnEffectChange.
    void changeValue(bool differs, const std::function<void()> &store);
    // Whether the host's document is being loaded.
    bool hostLoading() const;

private:
    QString fid;
    std::unique_ptr<Tbaseffect> fxmldata;
};

// The border line.
class TFiletEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TFiletEffect)
    explicit TFiletEffect(TDtpShape *pare);

    quint32 color() const { return model()->fcolor; }
    void setColor(quint32 v);
    // Millimetres.
    float size() const { return model()->fdim; }
    float Getsize() const { return size(); }
    void setSize(float v);
    // Stores the colour without events; the host renders again unless its
    // document is loading.
    void SetProps_NoEventsCall(quint32 color);
    // Four bands of the line's width along the inner edges of r.
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseFiletEffect *model() const { return static_cast<TBaseFiletEffect *>(xmldata()); }
};

class TTranspEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TTranspEffect)
    explicit TTranspEffect(TDtpShape *pare);

    float value() const { return model()->fvalue; }
    void setValue(float v);
    // Multiplies every pixel's alpha by (255 - 10 x value) / 255.
    static void ClassApply(QImage &bm, float value);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseTranspEffect *model() const { return static_cast<TBaseTranspEffect *>(xmldata()); }
};

// The soft blur.
class TDifEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TDifEffect)
    explicit TDifEffect(TDtpShape *pare);

    float value() const { return model()->fvalue; }
    void setValue(float v);
    // A blur of radius width / (100 - 10 x value), alpha included; the value
    // is kept within 0 .. MaxDifValue.
    static void ClassApply(QImage &bm, float value);
    static constexpr float MaxDifValue = 9.9f;
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseDifEffect *model() const { return static_cast<TBaseDifEffect *>(xmldata()); }
};

class TBrilloContrastEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TBrilloContrastEffect)
    explicit TBrilloContrastEffect(TDtpShape *pare);

    float brillo() const { return model()->fbrillo; }
    void setBrillo(float v);
    float contraste() const { return model()->fcontraste; }
    void setContraste(float v);
    float saturation() const { return model()->fsaturation; }
    void setSaturation(float v);
    static void ClassApply(QImage &bm, float brillo, float contrast, float sat);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseBrilloContrastEffect *model() const { return static_cast<TBaseBrilloContrastEffect *>(xmldata()); }
};

// The levels stretch with the values kept in its model.
class TStretchHistogramEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TStretchHistogramEffect)
    explicit TStretchHistogramEffect(TDtpShape *pare);

    // Copies the record v points to into the model's record.
    void SetValues(const TValues *v);
    // Computes the stretch of bm into v and applies it.
    static void ClassApply(QImage &bm, TValues &v);
    // The model's values, not recomputed.
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseStretchHistogramEffect *model() const { return static_cast<TBaseStretchHistogramEffect *>(xmldata()); }
};

class TToSepiaEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TToSepiaEffect)
    explicit TToSepiaEffect(TDtpShape *pare);
    static void ClassApply(QImage &bm);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;
};

// Black and white.
class TBAWEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TBAWEffect)
    explicit TBAWEffect(TDtpShape *pare);
    static void ClassApply(QImage &bm);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;
};

class TDuoToneEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TDuoToneEffect)
    explicit TDuoToneEffect(TDtpShape *pare);
    // Dark pixels (red + green + blue < 125) take col1's colour, others col2's.
    static void ClassApply(QImage &bm, quint32 col1, quint32 col2);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseDuoToneEffect *model() const { return static_cast<TBaseDuoToneEffect *>(xmldata()); }
};

// Red-eye areas as fractions of the picture, kept by the model.
class TRedEyeEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TRedEyeEffect)
    explicit TRedEyeEffect(TDtpShape *pare);

    void Clear() { model()->Clear(); }
    void Add(float x, float y, float w, float h) { model()->Add(x, y, w, h); }
    int Count() const { return model()->Count(); }
    void Get(int i, float &x, float &y, float &w, float &h) const { model()->Get(i, x, y, w, h); }
    // Corrects the red pixels of one area; whether any changed.
    static bool ApplyRedEye(QImage &bm, int x2, int y2, int w2, int h2);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;

private:
    TBaseRedEyeEffect *model() const { return static_cast<TBaseRedEyeEffect *>(xmldata()); }
};

// The drop shadow: drawn by the controls' painting, not by Apply.
class TOmbraEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TOmbraEffect)
    explicit TOmbraEffect(TDtpShape *pare);

    // Centimetres (dif is the softness); transp lowers the object's opacity.
    float dif() const { return model()->dif; }
    float ofx() const { return model()->ofx; }
    float ofy() const { return model()->ofy; }
    float transp() const { return model()->transp; }
    // Turns bm into a soft black silhouette of its alpha (radius softness).
    static void ProcessEffect(float softness, QImage &bm);

private:
    TBaseOmbraEffect *model() const { return static_cast<TBaseOmbraEffect *>(xmldata()); }
};

class TRefleccioEffect : public TDtpEffect
{
public:
    MODEL_CLASS_NAME(TRefleccioEffect)
    explicit TRefleccioEffect(TDtpShape *pare);
};

// An effect drawn from a picture: a mask whose opacity decides what stays
// of the photo, or a frame drawn over it. The picture is held small while
// the page is not edited and at working size while it is; it comes from the
// project's picture folder, the thumbnail cache, the resource callback or
// the server (the steps the image object uses too, picturesource.h). A
// picture that cannot be had leaves the effect bound with no picture: it
// renders nothing, keeps its file name and is asked for again at the next
// highres.
class TresourceEffect : public TDtpEffect, public Idtpresource
{
public:
    MODEL_CLASS_NAME(TresourceEffect)
    explicit TresourceEffect(TDtpShape *pare);
    ~TresourceEffect() override;

    QString filename() const { return model()->ffilename; }
    QString Getfilename() const { return filename(); }
    void setFilename(const QString &v) { model()->ffilename = v; }
    const Timainfo *imainfo() const { return model()->FImaInfo.get(); }
    void setImainfo(const Timainfo &v) { model()->FImaInfo->assign(v); }

    TFileOrigin origin() const { return forigin; }
    bool rotated() const { return FRotated; }
    // The picture; null until the first load.
    const QImage &bitmap() const { return Fbitmap; }

    void Initfromxmldata(std::unique_ptr<Tbaseffect> x, bool lowres, bool loadresources,
                         const QString &overridedir) override;
    // filename is a full path; registered with the session (copied into the
    // project with addresource, uploaded with uploadresource). The host's
    // change brackets the load only with doshapechange and loadresources,
    // on every way out; otherwise the caller brackets it.
    void LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource, TNotifyEvent OnUploaded,
                           const QString &id, bool thumb, const Timainfo *imainfo, bool loadresources,
                           bool doshapechange);
    // (Re)loads the picture: a 256-pixel thumbnail with thumb, else the
    // working picture.
    void LoadAndInitialize(const QString &filename, bool thumb, bool doshapechange);
    // st holds the picture's bytes, possibly after the "?" marker. A stream
    // that holds no picture changes nothing.
    void LoadImageFromStream(QIODevice *st, const QString &filename, bool copytointernal, bool upload,
                             TNotifyEvent OnUploaded, const QString &id, const Timainfo *imainfo);
    void highres(bool sync) override;
    void lowres() override;
    // Called after every new picture.
    virtual void ResourceLoaded(bool doshapechange);
    // The thumbnail of the picture when the project's picture folder holds
    // it, without events (lowres left one pixel); nothing otherwise. A
    // picture that cannot be read is logged and the effect keeps what it had.
    void loadProjectThumbnail();
    // Shows what source shows (its picture, in its state), without events.
    void AssignPicture(const TresourceEffect &source);

    void OnImageDownloaded(TObject *Sender) override;
    void OnImageLoaded(TObject *Sender) override;

protected:
    TresourceEffect(TDtpShape *pare, std::unique_ptr<Tbaseffect> model);
    TBaseResourceEffect *model() const { return static_cast<TBaseResourceEffect *>(xmldata()); }
    // Turns the picture a quarter when its orientation differs from bm's
    // (270 degrees when it is turned already, else 90).
    void orientTo(const QImage &bm);
    // The mask keeps its picture with the opacity inverted.
    virtual bool invertsOpacity() const { return false; }

    TFileOrigin forigin = fo_none;
    bool FRotated = false;
    QImage Fbitmap;

private:
    // The picture's place in the project's picture folder; empty when there
    // is no project or the name is refused.
    QString projectFile() const;
    void bindPicture(bool lowres, bool loadresources, const QString &overridedir);
    void queueDownload(const QString &file);
};

// The mask's scaled opacities: one byte per pixel of the bitmap it was last
// applied to.
struct Tmaskdata
{
    std::vector<uchar> pmask;
    qint32 width = 0;
    qint32 height = 0;
};

class TMaskEffect : public TresourceEffect
{
public:
    MODEL_CLASS_NAME(TMaskEffect)
    explicit TMaskEffect(TDtpShape *pare);

    void Bitmapchanged() override;
    // Keeps of every pixel of bm the share that the mask picture's opacity
    // at the same place allows.
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;
    const Tmaskdata &maskdata() const { return fmaskdata; }
    // A := 255 - A for every pixel, through straight colours.
    static void InvertAlpha(QImage &bm);
    // For every pixel whose value m (row by row) is not 0: A := A x (255 - m) / 255.
    static void ApplyMaskValues(QImage &bm, const uchar *m);

    // Inverts the new picture's opacity and drops the scaled mask first.
    void ResourceLoaded(bool doshapechange) override;

protected:
    bool invertsOpacity() const override { return true; }

private:
    Tmaskdata fmaskdata;
};

// A picture drawn over the photo, stretched to its whole area.
class TFrameEffect : public TresourceEffect
{
public:
    MODEL_CLASS_NAME(TFrameEffect)
    explicit TFrameEffect(TDtpShape *pare);
    void Apply(QImage &bm, bool fast, const QRectF &r, float dpi) override;
};
