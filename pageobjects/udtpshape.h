#pragma once

#include "exceptions.h"
#include "tobject.h"
#include "ubaseshape.h"
#include "udtpeffect.h"
#include "udtptypes.h"

#include <QChar>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QGraphicsItem;
class TBaseFMXDtp;
class TDtpPage;
class TdtpDocument;
class TDtpShape;

// A repaint that a background job asked for, carried out on the main thread
// by the page's DoMustRepaint pass.
struct TMustRepaint
{
    bool enabled = false;     // a repaint is pending
    bool error = false;       // the picture failed to load; the load-error callback is still to be told
    bool dodocchange = false; // OnChange is still to be fired

    void setdata(bool enabledValue, bool errorValue, bool dodocchangeValue)
    {
        enabled = enabledValue;
        error = errorValue;
        dodocchange = dodocchangeValue;
    }
};

// The one record of the current mouse press on a page object.
struct TDownInfo
{
    bool FMousedownn = false;     // a button went down on an object and is not released
    qint64 FMousedownntime = 0;   // when, on Clock::monotonicMs
    float mousedownx = 0;         // the press in the control's own coordinates
    float mousedowny = 0;
    bool moved = false;           // the mouse moved since the press
    QString undoid;               // the pending undo step
    TBaseFMXDtp *c = nullptr;     // the control pressed
    TDtpShape *s = nullptr;       // the object dragged
    float inix = 0;               // last handled position in absolute coordinates
    float iniy = 0;
};

// The process-wide mouse-down record (main thread only).
TDownInfo &DownInfo();
// Sets the down flag; setting it stamps the time.
void SetShapeMouseDown(TDownInfo &d, bool down);
// A press is held and began more than ms milliseconds ago (0: a drag is on).
bool IsShapeMouseDown(int ms);

// The kinds of page objects that the page sizes and lists differently.
enum class ShapeFamily { other, image, memo, calendar, rectangle, barcode };

using TOnshapeMouseMove = std::function<void(TObject *sender, Qt::KeyboardModifiers Shift, float x, float y)>;
using TShapePosChangeEvent = std::function<void(TDtpShape *s)>;
using TShapeSizeChangeEvent = std::function<void(TDtpShape *s)>;
// Answers the id of the undo step taken before a change.
using TShapePreChangeEvent = std::function<QString(TDtpShape *s)>;
// Drops that undo step.
using TShapeCancelPreChangeEvent = std::function<void(const QString &id)>;
// Confirms the pending undo step.
using TShapeChangeEvent = std::function<void(TDtpShape *s)>;
using TShapeSelectedEvent = std::function<void(TDtpShape *s)>;
using TOnShapeMouseBoundsChange =
    std::function<void(TDtpShape *s, bool lt, bool rt, bool lb, bool rb, bool m, bool shift)>;
using TShapeMouseUpEvent =
    std::function<void(TObject *s, Qt::KeyboardModifiers Shift, Qt::MouseButton Button, float X, float Y)>;
using TShapeKeyDownEvent =
    std::function<void(TObject *Sender, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)>;

// A user photo that an object shows besides its own picture (a calendar's
// day photos): what a page rebuilt from an undo step registers for upload.
struct ShapeUserPhoto
{
    QString senderid; // the id its upload job reports to
    QString filename;
    const Timainfo *imainfo = nullptr;
};

// Makes a page object of one kind on canvasl, owned by the page pare.
using ShapeMaker = std::function<TDtpShape *(QGraphicsItem *canvasl, TDtpPage *pare)>;

// Effects bound once Initfromxmldata has run; thrown by it after the object
// is otherwise complete when some effect could not be built (their models
// stay in the list, unbound).
class EInitEffect : public Exception
{
public:
    // details: "class:message" of each effect that failed.
    explicit EInitEffect(QStringList details) : Exception(QStringLiteral("init effect")), m_details(std::move(details))
    {
    }
    const QStringList &details() const { return m_details; }

private:
    QStringList m_details;
};

// The base of every editable page object. It owns its model (a TBaseshape
// kind, whose data points back here), the live effects of that model's
// LEffects (through each effect model's data) and its control, made on first
// use. Bounds are millimetres of the page, kept in the model; the control
// lays them out at the document's DocDpi. Changes are reported through the
// events, which the page turns into undo steps.
class TDtpShape : public TObject
{
public:
    ~TDtpShape() override;
    TDtpShape(const TDtpShape &) = delete;
    TDtpShape &operator=(const TDtpShape &) = delete;

    static QString StaticClassName() { return QStringLiteral("TDtpShape"); }
    virtual QString ClassName() const { return StaticClassName(); }
    virtual ShapeFamily family() const { return ShapeFamily::other; }

    // --- factory --------------------------------------------------------
    // The object whose live class name or model class name equals s exactly;
    // "class not known:" + s for any other name.
    static std::unique_ptr<TDtpShape> CreateFromString(const QString &s, QGraphicsItem *canvasl, TDtpPage *pare);
    // Adds a kind (the kinds of other libraries register themselves).
    static void RegisterClass(const QString &liveName, const QString &modelName, ShapeMaker maker);
    template<class T>
    static void RegisterClass(const QString &modelName)
    {
        RegisterClass(T::StaticClassName(), modelName,
                      [](QGraphicsItem *canvasl, TDtpPage *pare) -> TDtpShape * { return new T(canvasl, pare); });
    }

    // --- virtual operations -----------------------------------------------
    TBaseFMXDtp *control() { return Getcontrol(); }
    // Creates the control on first use (the kind's class), puts it on the
    // canvas with the object's hit test and visibility.
    virtual TBaseFMXDtp *Getcontrol();
    virtual bool HasControl() const { return fcontrol != nullptr; }
    virtual void EffectPreChange(TDtpEffect *e);
    virtual void EffectChange(TDtpEffect *e);
    virtual void Encuadra(float dx, float dy) {}
    virtual void BeginTransfer();
    virtual void DoMustRepaint() {}
    virtual void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop);
    virtual TDtpEffect *AddDtpEffect(const Teffectclass &ef);
    virtual void RemoveDtpEffect(const Teffectclass &ef);
    virtual void highres(bool sync);
    virtual void lowres();
    virtual void activate();
    virtual void setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent);
    virtual void Refresh();
    // Binds the object to x (null: keeps its model and rebuilds its
    // effects); the object has taken x over once this returns or throws.
    // Effects that cannot be built keep their models, unbound; EInitEffect
    // follows once everything else is built.
    virtual void Initfromxmldata(std::unique_ptr<TBaseshape> x, bool lowres, bool loadresources,
                                 const QString &overridedir);
    virtual bool HasWarning() const { return false; }
    // The user photos the object holds besides its own picture.
    virtual QList<ShapeUserPhoto> userPhotos() const { return {}; }
    // After a corner handle changed the size: text boxes lay their text out
    // again, images that fit their crop automatically refit it.
    virtual void refitAfterHandleResize() {}

    // --- mouse and keys on the control -------------------------------------
    // Wires the control's events to the handlers below; presses, moves,
    // releases and clicks are ignored while editing is blocked, and an
    // error in a handler is logged and ends the drag.
    void AttachControlEvents(TBaseFMXDtp *control);
    void ControlDblClick(TBaseFMXDtp *Sender);
    void ControlClick(TBaseFMXDtp *Sender) {}
    void ControlMouseDown(TBaseFMXDtp *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void ControlMouseMove(TBaseFMXDtp *Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, float X,
                          float Y);
    void ControlMouseUp(TBaseFMXDtp *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void ControlMouseEnter(TBaseFMXDtp *Sender);
    void ControlMouseLeave(TBaseFMXDtp *Sender);
    void ControlKeyUp(TBaseFMXDtp *Sender, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    // The document previews or the page is a JPEG texture: no editing.
    bool editingBlocked() const;

    // --- effects ----------------------------------------------------------
    template<class T>
    T *AddDtpEffect()
    {
        return static_cast<T *>(AddDtpEffect(effectClass<T>()));
    }
    template<class T>
    T *FindDtpEffect() const
    {
        return static_cast<T *>(FindDtpEffect(effectClass<T>()));
    }
    TDtpEffect *FindDtpEffect(const Teffectclass &ef) const;
    void MoveDtpEffectToFirst(const Teffectclass &ef);
    int geteffectindex(const TDtpEffect *effect) const;
    // One undo step for all: nothing when none of the classes is present.
    void RemoveDtpEffects(const QList<Teffectclass> &L);
    // Frees every effect and its model; no events.
    void clearEffects();
    // Replaces the effects by copies of those of s; no events.
    void AssignEffects(TDtpShape *s);
    // The live effects in list order (models without one are left out).
    QList<TDtpEffect *> effects() const;

    // --- other operations -------------------------------------------------
    void setcanvas(QGraphicsItem *c) { canvasl = c; }
    QGraphicsItem *canvas() const { return canvasl; }
    void Movetofront();
    void Movetoback();
    // The size in view pixels, rounded half to even.
    QPoint getScreenPix() const;
    // Writes PaintBoxBm as "test.png" in the application data folder.
    void savepng() const;
    // Clears the control of the mouse-down record.
    static void resetcurrentdown();
    // Gives the model up, its effects unbound but kept in its list; the
    // object is left without a model and may only be freed.
    std::unique_ptr<TBaseshape> releaseXmlData();

    // --- properties -------------------------------------------------------
    TBaseshape *xmldata() const { return fxmldata.get(); }
    TDtpPage *page() const { return pare; }
    TdtpDocument *document() const;
    float DocLeft() const { return fxmldata->FDocLeft; }
    float DocTop() const { return fxmldata->FDocTop; }
    float DocWidth() const { return fxmldata->FDocWidth; }
    float DocHeight() const { return fxmldata->FDocHeight; }
    float DocAngle() const { return fxmldata->FDocAngle; }
    void setDocLeft(float v);
    void setDocTop(float v);
    void setDocWidth(float v);
    void setDocHeight(float v);
    bool NoModifNoPrint() const { return fxmldata->nomodifnoprint; }
    bool isfromtemplate() const { return fxmldata->fisfromtemplate; }
    void setIsfromtemplate(bool v) { fxmldata->fisfromtemplate = v; }
    float minwidth() const;
    float minheight() const;
    bool Visible() const { return fvisible; }
    void setVisible(bool v);
    bool Hittest() const { return FHitTest; }
    void setHittest(bool v);
    // The control's opacity; 1 without a control. Not stored.
    double opacity() const;
    void setOpacity(double v);
    TAllowMovement AllowMovement() const { return FAllowMovement; }
    void setAllowMovement(TAllowMovement v) { FAllowMovement = v; }
    const QString &id() const { return fid; }
    void setId(const QString &v) { fid = v; }
    const TMustRepaint &mustrepaint() const { return fmustrepaint; }
    // For the object's picture effects, whose late pictures ask for a repaint.
    TMustRepaint &mustrepaint() { return fmustrepaint; }
    bool MouseOverMe() const { return FMouseOverMe; }
    const QImage &PaintBoxBm() const { return FPaintBoxBm; }

    // --- events (fired only when set) ---------------------------------------
    TOnShapeMouseBoundsChange OnShapeMouseBoundsChange;
    TNotifyEvent OnShapeMouseDown;
    TOnshapeMouseMove OnShapeMouseMove;
    TShapeMouseUpEvent OnShapeMouseup;
    TShapeKeyDownEvent OnShapekeyDown;
    TNotifyEvent OnDlbClicked;
    TShapePreChangeEvent OnPreChange;
    TShapeCancelPreChangeEvent OnCancelPreChange;
    TShapeChangeEvent OnChange;
    TShapePosChangeEvent OnPosChange;
    TShapeSizeChangeEvent OnSizeChange;
    TShapeSelectedEvent OnSelected;

    QString tagstring; // free text for callers

    // Holds the object's address until the object is freed, then null: what
    // a ShapePointer watches.
    const std::shared_ptr<TDtpShape *> &lifeCell() const { return m_lifeCell; }

protected:
    // Each kind hands its own model class to the base.
    TDtpShape(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);

    // The kind's control, not yet placed.
    virtual TBaseFMXDtp *newControl();
    // Runs once a new control knows its object, before it is placed.
    virtual void controlCreated() {}
    // Runs at the end of Initfromxmldata, before an effect failure is
    // reported: the kinds read their own values here.
    virtual void initOwnValues(bool lowres, bool loadresources, const QString &overridedir) {}
    void freeControl();
    // A blank one-pixel picture: the picture of an object not yet drawn, or
    // drawn no more in low resolution.
    static QImage onePixel();
    // Low resolution for the kinds that draw their own picture: the control
    // goes and the picture shrinks to one pixel.
    void releaseScreenResources();
    // Repaints an existing, visible control unless the document is loading.
    void repaintUnlessLoading();
    // Fires OnPreChange / OnChange when set; the id is the undo step's.
    QString firePreChange();
    void fireChange();
    float docDpi() const;
    bool docLoading() const;
    // The document is reading a project file (TdtpDocument::opening): the
    // object's page goes to low resolution as soon as it is built.
    bool docOpening() const;
    // Repaints the control after the pointer came or went, unless the object
    // is selected or a background.
    void repaintForHover(bool wasover);
    // The new bounds of a corner drag (millimetres).
    QRectF cornerResize(const TBaseFMXDtp *c, float dxmm, float dymm) const;

    bool FHitTest = true;
    QString fid;
    TMustRepaint fmustrepaint;
    float Fminwidth = 1.0f;
    float FMinHeight = 1.0f;
    bool FMouseOverMe = false;
    QGraphicsItem *canvasl = nullptr;
    QImage FPaintBoxBm;
    TAllowMovement FAllowMovement = AllMovements;
    bool fvisible = true;
    std::unique_ptr<TBaseshape> fxmldata;
    TDtpPage *pare = nullptr;
    TBaseFMXDtp *fcontrol = nullptr; // owned

private:
    // Every effect of the object tells it of its changes, whether added,
    // read with the object's model or copied from another object: a change
    // of a read effect is an edit of the page as any other.
    void wireEffect(TDtpEffect *e);

    std::shared_ptr<TDtpShape *> m_lifeCell = std::make_shared<TDtpShape *>(this);
};

// A page object held without owning it: null once the object is freed, so
// a panel still bound to an object that an undo or a closing freed falls
// silent instead of writing into freed memory.
template<class T>
class ShapePointer
{
public:
    ShapePointer() = default;
    ShapePointer(T *shape) { *this = shape; }
    ShapePointer &operator=(T *shape)
    {
        m_cell = shape ? shape->lifeCell() : nullptr;
        return *this;
    }
    T *get() const { return m_cell && *m_cell ? static_cast<T *>(*m_cell) : nullptr; }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }

private:
    std::shared_ptr<TDtpShape *> m_cell;
};

// A listed object whose kind the editing layer cannot build (or whose build
// failed): it keeps its model, so the page saves it unchanged, and shows
// nothing.
class UnbuiltShape : public TDtpShape
{
public:
    MODEL_CLASS_NAME(UnbuiltShape)
    UnbuiltShape(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);

    // Takes x over as it is: no effect is built.
    void Initfromxmldata(std::unique_ptr<TBaseshape> x, bool lowres, bool loadresources,
                         const QString &overridedir) override;
    void activate() override {}
};
