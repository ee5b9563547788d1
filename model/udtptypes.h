#pragma once

#include "inplace.h"
#include "tobject.h"

#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Small records, enumerations and callback types that the model, the editing
// layer, the server client and the designer pass between them.

// Where an image resource comes from; stored as its ordinal.
enum TResOrigin : int {
    ro_user = 0,
    ro_colec = 1,
    ro_template = 2,
    ro_db = 3,
    ro_color = 4,
    ro_user_local = 5,
    ro_user_url = 6,
};

// Which copy of a picture an image object shows.
enum TFileOrigin : int { fo_none, fo_localmini, fo_locallow, fo_webmini, fo_weblow };

// What the user may do to a page object; one bit per member in this order.
enum AllowMovementItem : int {
    am_move = 1,
    am_rotate = 2,
    am_resize = 4,
    am_transfer = 8,
    am_crop = 16,
};
Q_DECLARE_FLAGS(TAllowMovement, AllowMovementItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAllowMovement)
inline constexpr TAllowMovement AllMovements{am_move | am_rotate | am_resize | am_transfer | am_crop};

// Which half of a spread.
enum TPagePart : int { pp_left, pp_right, pp_both };

// Page numbers: none, at the bottom centre, at the bottom outer side.
enum TPageNumeracio : int { pn_none, pn_infcenter, pn_inflat };

// Origin of an image resource.
class Timainfo : public TObject
{
public:
    // A fresh identifier, origin ro_user, empty texts, size 0 x 0.
    Timainfo();
    // Copies every value, the identifier included: the copy keeps the
    // identity of its source.
    void assign(const Timainfo &source);

    QString id;
    TResOrigin origin = ro_user;
    QString colec;
    QString name;
    qint32 imaw = 0;
    qint32 imah = 0;
};

struct TGpsexifImage
{
    float lat = 0;
    float long_ = 0; // "long" in the stored names; a keyword here
};

class TCameraExifImage : public TObject
{
public:
    QString make;
    QString model;
};

// EXIF facts of a photo. A position of -1000, -1000 stands for none.
class TImaExifdata : public TObject
{
public:
    TImaExifdata();
    TImaExifdata(const TImaExifdata &) = delete;
    TImaExifdata &operator=(const TImaExifdata &) = delete;
    // Copies the values; the camera record itself stays.
    void assign(const TImaExifdata &v);
    // Back to the state of a new record.
    void reset();

    bool setted = false;
    TGpsexifImage gps;
    InPlace<TCameraExifImage> camera;
};

// Binding of a page object to a database field.
class TImaDBData : public TObject
{
public:
    QString fieldname;
    QString projorigin;
};

namespace udtptypes {
// An eye of a detected face, in pixels of the analysed image.
class TEye : public TObject
{
public:
    qint32 x = 0;
    qint32 y = 0;
    qint32 w = 0;
    qint32 h = 0;
};
} // namespace udtptypes

// A face found by the server's face detection; owns its eyes.
class TFace : public TObject
{
public:
    TFace() = default;
    TFace(const TFace &) = delete;
    TFace &operator=(const TFace &) = delete;
    ~TFace() override;

    qint32 x = 0;
    qint32 y = 0;
    qint32 w = 0;
    qint32 h = 0;
    QList<udtptypes::TEye *> LEyes;
};

// Position of one cover object kept while the page count changes.
class TorigCoords : public TObject
{
public:
    TorigCoords(const QString &id, float x, float y, float w, float h);

    QString id;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    QString pos; // "LEFT", "RIGHT" or "BOTH"
};

// Every cover object before the page count changes; owns its entries.
class TDeletePagesInfo : public TObject
{
public:
    TDeletePagesInfo() = default;
    TDeletePagesInfo(const TDeletePagesInfo &) = delete;
    TDeletePagesInfo &operator=(const TDeletePagesInfo &) = delete;
    ~TDeletePagesInfo() override;

    QList<TorigCoords *> Lcoords;
    float llomworig = 0;
    qint32 difancho = 0;
    qint32 difalto = 0;
    float realdocwidth = 0;
    float realdocheight = 0;
};

// Calendar settings of the current project.
class Tprojcaldata : public TObject
{
public:
    QString currentmycalid;
    QString currentcalid;
    QString currentcalsantid;
    QString currentlang;
    bool showmoon = false;
    bool anglosax = false;
    bool notesmode = false;
    qint32 mes = 0;
    qint32 any = 0;
};

// The text style last chosen in the project.
class Tprojfontdata : public TObject
{
public:
    QString fontname;
    float fontsize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool autosize = false;
    bool setted = false;
};

// The default province of the shop account.
class TProvinciaData : public TObject
{
public:
    QString name;
    QString zona;
    float vat = 0;
};

using TDescEvent = std::function<void(const QString &str)>;
using TOnGetCurrentLang = std::function<QString()>;
using TOnRequestConfirm = std::function<void(const QString &str, TNotifyEvent onok)>;
