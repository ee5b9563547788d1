#pragma once

#include "tobject.h"
#include "udtptypes.h"
#include "uhistogramvalues.h"
#include "xmldom.h"

#include <QList>
#include <QString>

#include <memory>

// Persistent image effects: one small model per kind that keeps the effect's
// values and writes and reads them as one "effect" element. No pixel work.

// Declares the stored class name of a model class.
#define MODEL_CLASS_NAME(Name)                                                                                         \
    static QString StaticClassName()                                                                                   \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }                                                                                                                  \
    QString ClassName() const override                                                                                 \
    {                                                                                                                  \
        return StaticClassName();                                                                                      \
    }

class Tbaseffect : public TObject
{
public:
    Tbaseffect() = default;
    Tbaseffect(const Tbaseffect &) = delete;
    Tbaseffect &operator=(const Tbaseffect &) = delete;

    static QString StaticClassName() { return QStringLiteral("Tbaseffect"); }
    // The stored class name, with its exact letters.
    virtual QString ClassName() const { return StaticClassName(); }

    // Appends an "effect" element to n and returns it.
    virtual XmlNode savetonode(XmlNode n) const;
    // Reads the model from its "effect" element.
    virtual void loadfromnode(const XmlNode &n);
    // Abstract here: raises EAbstractError.
    virtual QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const;
    virtual QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const;
    // Abstract here: raises EAbstractError.
    virtual void assign(const Tbaseffect *source);

    QString tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                         const QString &colecimagebaseurl) const;

    // A new model of the kind with exactly that class name (letter case
    // counts); null for any other name.
    static std::unique_ptr<Tbaseffect> createfromstring(const QString &classe);

    // The live effect that renders this model; not owned.
    TObject *data = nullptr;

protected:
    // The "specific" child of an effect element; null when missing.
    static XmlNode specificNode(const XmlNode &n) { return n.firstChild("specific"); }
};

namespace ubaseffect {
// A red-eye area as fractions of the picture.
class TEye : public TObject
{
public:
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};
} // namespace ubaseffect

class TBaseRedEyeEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseRedEyeEffect)
    ~TBaseRedEyeEffect() override;

    void Clear();
    void Add(float x, float y, float w, float h);
    void Get(int i, float &x, float &y, float &w, float &h) const;
    int Count() const { return static_cast<int>(LEyes.size()); }

    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    QList<ubaseffect::TEye *> LEyes; // owned
};

class TBaseBrilloContrastEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseBrilloContrastEffect)
    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    float fcontraste = 0;
    float fbrillo = 0;
    float fsaturation = 0;
};

class TBaseToSepiaEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseToSepiaEffect)
    XmlNode savetonode(XmlNode n) const override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;
};

class TBaseBAWEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseBAWEffect)
    XmlNode savetonode(XmlNode n) const override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;
};

// The automatic levels stretch. v points at the model's own record unless a
// caller points it elsewhere for one read or write.
class TBaseStretchHistogramEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseStretchHistogramEffect)
    TBaseStretchHistogramEffect() : v(&FOwnValues) {}

    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    PValues v;

private:
    TValues FOwnValues;
};

// The drop shadow. Its element stores only the class: a shadow read from a
// document keeps the values it had.
class TBaseOmbraEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseOmbraEffect)
    // The predefined shadow that new shadow effects take: softness 0.4,
    // offsets 0.1 and transparency 0.05 until the administrator's shadow
    // boxes change it for the rest of the process.
    static float Predefdif();
    static float Predefofx();
    static float Predefofy();
    static float Predeftransp();
    static void SetPredefShadow(float dif, float ofx, float ofy, float transp);
    static quint32 Predefcolor() { return 0; }

    void assign(const Tbaseffect *source) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    float dif = Predefdif();
    float ofx = Predefofx();
    float ofy = Predefofy();
    float transp = Predeftransp();
    quint32 color = Predefcolor();
};

class TBaseRefleccioEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseRefleccioEffect)
};

class TBaseDuoToneEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseDuoToneEffect)
    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    qint64 fcolor1 = 0xFF000000LL; // opaque black
    qint64 fcolor2 = 0xFFFFFFFFLL; // opaque white
};

// The border line.
class TBaseFiletEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseFiletEffect)
    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    quint32 fcolor = 0;
    float fdim = 1.0f; // millimetres
};

class TBaseTranspEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseTranspEffect)
    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    float fvalue = 0;
};

// The soft blur.
class TBaseDifEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseDifEffect)
    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &, const QString &, const QString &) const override;

    float fvalue = 0;
};

// An effect drawn from a picture (mask or frame).
class TBaseResourceEffect : public Tbaseffect
{
public:
    MODEL_CLASS_NAME(TBaseResourceEffect)
    TBaseResourceEffect();

    XmlNode savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    QString ffilename; // a name, never used as a path here
    std::unique_ptr<Timainfo> FImaInfo;

protected:
    // "addmaskeffect" or "addframeeffect".
    virtual QString javascriptadder() const;
};

class TBaseMaskEffect : public TBaseResourceEffect
{
public:
    MODEL_CLASS_NAME(TBaseMaskEffect)

protected:
    QString javascriptadder() const override { return QStringLiteral("addmaskeffect"); }
};

class TBaseFrameEffect : public TBaseResourceEffect
{
public:
    MODEL_CLASS_NAME(TBaseFrameEffect)

protected:
    QString javascriptadder() const override { return QStringLiteral("addframeeffect"); }
};
