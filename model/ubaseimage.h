#pragma once

#include "ubaseshape.h"
#include "udtptypes.h"
#include "uhistogramvalues.h"

#include <memory>

// The crop of a picture: fractions of the picture after it has been turned
// by angle, with mirror flags.
class Tbasecrop : public TObject
{
public:
    void assign(const Tbasecrop &v);
    // The stored form: the attributes x, y, w, h, angle, flip and flop of a
    // "CropData" element. A missing or unreadable value reads as 0 (false
    // for the flags).
    // cr: the element just added for the crop; the values are appended to it.
    void savetonode(XmlNode cr) const;
    void loadfromnode(const XmlNode &cr);

    // Fits a crop of the given pixel aspect ratio (width / height) into a
    // bitmapw x bitmaph picture turned by cropa: keeps the width unless the
    // crop would then run past the bottom, then keeps the height. Every
    // product and quotient is rounded to 32 bits.
    static void fix(float cropw, float croph, float cropx, float cropy, float cropa, float bitmapw, float bitmaph,
                    float CropAspectRatio, bool center, float &w, float &h, float &x, float &y);

    float x = 0;
    float y = 0;
    float w = 1;
    float h = 1;
    qint32 angle = 0;
    bool flip = false;
    bool flop = false;
    bool enabled = true; // not stored
};

// The persistent model of a photo frame.
class TbaseImage : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseImage)
    explicit TbaseImage(TObject *pare = nullptr);

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    TValues dochistovalues;
    QString fvarima;
    InPlace<TImaExifdata> fexifdata;
    bool destacadaenbackoffice = false;
    qint64 fcolor = 0xFFFFFFFFLL;  // ARGB in the low 32 bits
    qint64 fcolor2 = 0xFFFFFFFFLL; // ARGB in the low 32 bits
    qint32 fcolordir = -1;         // -1 plain fill, 0 and 1 gradients
    InPlace<Timainfo> FImaInfo;
    InPlace<TImaDBData> DDBdata;
    InPlace<Tbasecrop> FCrop;
    QString ffilename;     // a name inside the project's image folder
    QString forigfilename; // the frame's default picture
    bool fautocrop = true;
    bool fnomodifframes = false;
    bool FOnlyModifIma = false;

protected:
    // How a picture kind builds its script statement.
    struct PictureScript
    {
        QString statement; // "newdtpima", "newdtpbackground", ...
        bool flag = false;
        bool encodeNames = false; // collection and name percent-encoded
        bool dbIsTemplate = true; // ro_db pictures come from the template
        bool userUrl = false;     // ro_user_url pictures live at colec
        bool withSize = false;    // o.imaw and o.imah are set
    };
    virtual PictureScript picturescript() const;
};

// A background half of a page.
class TBaseBackground : public TbaseImage
{
public:
    MODEL_CLASS_NAME(TBaseBackground)
    using TbaseImage::TbaseImage;

protected:
    PictureScript picturescript() const override;
};

class Tbaseclipart : public TbaseImage
{
public:
    MODEL_CLASS_NAME(Tbaseclipart)
    using TbaseImage::TbaseImage;

protected:
    PictureScript picturescript() const override;
};

// The vector layer of a page.
class TBaseVector : public TbaseImage
{
public:
    MODEL_CLASS_NAME(TBaseVector)
    using TbaseImage::TbaseImage;

protected:
    PictureScript picturescript() const override;
};

// The colour-separation vector layer of a page.
class TBaseVectorColorSep : public TBaseVector
{
public:
    MODEL_CLASS_NAME(TBaseVectorColorSep)
    using TBaseVector::TBaseVector;

protected:
    PictureScript picturescript() const override;
};
