#pragma once

#include "tobject.h"
#include "ubasepage.h"
#include "udtpresource.h"
#include "udtpshape.h"
#include "udtptypes.h"
#include "udtpundo.h"
#include "uwebconstant.h"
#include "xmldom.h"

#include <QChar>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsItem;
class QGraphicsRectItem;
class QIODevice;
class QPainter;
class QRectF;
class TCalendarDate;
class TDocImageInfo;
class TdtpDocument;
class TDtpBackGround;
class TDtpImage;
class TDtpVector;
class TDtpVectorColorSep;

using TonPageChangedEvent = std::function<void(TObject *sender)>;
using TOnShapeSelectedEvent = std::function<void(TObject *sender, bool fromdrag)>;
using TOnShapeDblClickedEvent = std::function<void(TObject *sender)>;
using TOnShapeKeyDownEvent =
    std::function<void(TObject *Sender, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)>;
using TOnShapeMouseBoundsChangeEvent = std::function<void(TObject *sender)>;
using TOnShapeMouseMove = std::function<void(TObject *sender, Qt::KeyboardModifiers Shift, float x, float y)>;
using TOnShapeCopyEvent = std::function<void(TObject *sender)>;
using TOnShapePasteEvent = std::function<TObject *()>;
using TOnPageHasDroppedTemplateEvent = std::function<void(TObject *Sender, int waningnumimas)>;

// What a page asks of its spine text; the text kinds provide it.
class TextAlignment
{
public:
    virtual ~TextAlignment() = default;
    // 0 centre, 1 leading, 2 trailing; with the object's change events.
    virtual void SetVertAlign(int v) = 0;
    virtual void SetHorzAlign(int v) = 0;
};

// One editable page: a single page, a spread, or the cover with its spine.
// It owns its page model and one live object per listed model object, in the
// model's order (the drawing order), plus five fixed objects: the two
// background halves, the vector layer, the colour-separation layer and, on
// a cover, the spine text. Every control is a child of the page rectangle,
// which clips them and sits in the document's container.
class TDtpPage : public TObject
{
public:
    TDtpPage(TdtpDocument *parent, QGraphicsItem *canvas, TPageEditable editable, bool istapa);
    ~TDtpPage() override;
    TDtpPage(const TDtpPage &) = delete;
    TDtpPage &operator=(const TDtpPage &) = delete;

    // --- properties ---------------------------------------------------------
    TBasePage *xmldata() const { return fxmldata.get(); }
    // A new list of the listed objects in drawing order; the caller keeps
    // the list, not the objects.
    QList<TDtpShape *> GetDtpShapes() const;
    float DocWidth() const { return fxmldata->FDocWidth; }
    float DocHeight() const { return fxmldata->FDocHeight; }
    TDtpShape *CurrentShape() const { return FCurrentShape; }
    void setCurrentShape(TDtpShape *s) { SelectShape(s, false); }
    int ShapeCount() const { return static_cast<int>(fxmldata->LShapes.size()); }
    const QString &id() const { return fid; }
    TDtpShape *llom() const { return fllom; }
    TDtpVector *backgroundvector() const { return fvector; }
    TDtpVectorColorSep *backgroundvectorcolorsep() const { return fvectorcolorsep; }
    TDtpBackGround *backgroundL() const { return FBackGroundL; }
    TDtpBackGround *backgroundR() const { return FBackGroundR; }
    // One of this page's objects took now in place of its model previous:
    // the page model's list or fixed slot that named previous names now.
    void modelReplaced(const TBaseshape *previous, TBaseshape *now);
    bool OnGetThumbState() const { return FOnGetThumbState; }
    // Whether the thumbnail being drawn keeps each layer's scaled copy for
    // the next one (a strip redraws the same page at the same scale); off
    // while pictures are drawn once from objects that go right after.
    bool thumbKeepsScaledCopies() const { return FThumbKeepsScaledCopies; }
    void setThumbKeepsScaledCopies(bool v) { FThumbKeepsScaledCopies = v; }
    void setVisible(bool v);
    bool istapa() const { return fxmldata->Fistapa; }
    TPageEditable editable() const { return fxmldata->Feditable; }
    void setEditable(TPageEditable v) { fxmldata->Feditable = v; }
    bool Modificable() const;
    bool AcceptNewObjects() const { return !fxmldata->nonewobjects; }
    const QString &warning() const { return FWarningMsg; }
    // "class:id:message" of every object or effect that the last build could
    // not make; their models stay on the page unchanged.
    const QStringList &notedFailures() const { return fnotedFailures; }
    // The open changes of the change protocol.
    int changing() const { return FChanging; }

    // --- container ----------------------------------------------------------
    void setcanvas(QGraphicsItem *c);
    QGraphicsRectItem *GetLayout() const { return pleft2; }
    void getabsolutedims(float &x, float &y) const;

    // --- geometry -----------------------------------------------------------
    // The spine width S: CalcLlomWidth for a cover, else 0.
    float getllomwidth() const;
    static void CalcDifDimsTapaPerAcabados(int &anchotapa, int &altotapa);
    static void CalcDifSangTapaPerAcabados(int &anchotapasang, int &altotapasang);
    // Sets the page size and lays the fixed objects out.
    void SetSize(float w, float h, bool activa);
    // Recomputes the spine from the page count and the finishes.
    void CalcLlom();
    // Shows the right background half when it has a place of its own: on a
    // page edited by halves, or when it holds a picture and has a width.
    // Decided from the bound backgrounds, so after every build.
    void updateRightHalfVisibility();
    // Places the page rectangle in its container and lays out every object.
    void activate();
    // Scales every listed object's bounds; the fixed objects stay.
    void recolocashapes(float pw, float ph);
    // The axis-aligned bounds of s (turned) in millimetres of the page.
    void GetBounds(TDtpShape *s, float &mostl, float &mostt, float &mostr, float &mostb);

    // --- rendering switches -------------------------------------------------
    void refresh();
    void Highres(bool sync);
    void Lowres();
    void DoMustRepaint();
    // Reads at once the pictures of the shown objects that name a picture
    // but show none yet, so that a drawing of the page holds them.
    void loadMissingPictures();

    // --- queries --------------------------------------------------------------
    TDtpShape *getshape(int i) const;
    TDtpShape *getshapebyid(const QString &id) const;
    int getshapeindex(const TDtpShape *s) const;
    // The picture owner with that resource id: a listed image or one of its
    // masks and frames first, then the backgrounds and layers (the last
    // match among those wins); null when none.
    Idtpresource *findresource(const QString &id) const;
    // Appends a record per user photo shown (backgrounds first); the caller
    // owns the records.
    void GetListUserImas(QList<TDocImageInfo *> &L) const;
    // Appends every calendar's days with a text as every-year dates; the
    // caller owns the records.
    void GetListCalendarMyEvents(QList<TCalendarDate *> &L) const;
    bool EmptyUserImages() const;
    // Another place of the page could take ima's photo.
    bool HihaCasellesReceptores(const TDtpImage *ima) const;
    // A JPEG texture covers the page: it cannot be edited.
    bool TeJPGTexture() const;

    // --- other operations -----------------------------------------------------
    // Loads a picture file (a full path) into the right background (pos
    // pp_right) or the left one (any other pos), announcing the change.
    void setbackground(const QString &filename, bool addresource, bool uploadresource, bool thumb,
                       const Timainfo *imainfo, TPagePart pos);
    void setwarning(const QString &str);
    void shapecopy(TDtpShape *s);
    TObject *shapepaste();

    // --- class-wide pictures ----------------------------------------------------
    static void SetLogo(const QString &filename);
    static void SetLogo(QIODevice &st);
    static void SetLogoAlt(const QString &filename);
    static void SetLogoAlt(QIODevice &st);
    static void SetLogoMini(const QString &filename);
    static void SetLogoMini(QIODevice &st);
    static void SetLogoJobnum(const QString &filename);
    static void SetLogoJobnum(QIODevice &st);
    static void SetBarcode(const QImage &bm);
    static void SetCoverTexture(const QString &filename);
    static void SetBodyTexture(const QString &filename);
    // The logos are those of the process-wide store (pagelogos.h), which
    // the main window fills as well; white 10 x 10 until one is set.
    static QImage bmlogo();
    static QImage bmlogoalt();
    static QImage bmlogomini();
    static QImage bmlogojobnum();
    static const QImage &bmcovertexture();
    static const QImage &bmbodytexture();

    // --- change protocol --------------------------------------------------------
    // Opens a change; the outermost opening hands a snapshot of the page to
    // the document's undo list and answers its id (empty: none taken).
    // Prefer TPageChangeScope, which closes the change on every exit path.
    QString AddUndoAndLock();
    // Closes a change; the outermost closing announces it. An outermost
    // change after which the page's model is what its snapshot holds
    // changed nothing: its snapshot goes and nothing is announced (the redo
    // list stays). Whether the project is modified the document tells from
    // the pages themselves.
    void ConfirmUndoAndUnLock();
    // Drops the undo step of that id (only an id the history holds counts).
    void CancelUndoAndUnLock(const QString &id);
    // The page's history and model as they are now.
    PageHistoryMark historyMark() const;
    // When the page is what it was at the mark (and no change is open),
    // the steps taken since go; true when the page was back.
    bool backToMark(const PageHistoryMark &m);
    // Cancels an open change that will not be confirmed: drops its snapshot
    // when the history holds it, and lowers the counter in any case.
    void AbortChange(const QString &id);
    // Shown anew, the page has no change open; one still open was left so
    // by a fault and is logged.
    void resetchangecounter();
    // A preview shown on the page (something dragged over one of its
    // objects) is no change: until endPreview no change opens or closes, so
    // nothing is announced and the redo list stays.
    void beginPreview();
    void endPreview();

    // --- one drag over the page ---------------------------------------------
    // The graphics scene tells the object a drag enters before the object
    // it leaves, and a drag from a gallery crosses the background and other
    // objects on its way: so the undo step and the document's undo switch
    // of a drag belong to the page, taken once when the first object shows
    // a preview and given back once, at the drop or when no object shows
    // one any more. Each object only shows and takes back its own preview.
    struct DragStart
    {
        QString undoid; // the drag's undo step (empty: none taken)
        bool undos = true; // the document's undo switch before the drag
    };
    // o is about to show its preview (takeBack takes it back): the first
    // call opens the drag (the page's snapshot, undos off, preview mode);
    // every other object's preview is taken back first, as if the pointer
    // had left it already.
    DragStart dragPreviewStarts(TDtpShape *o, std::function<void()> takeBack);
    // o took its preview back: once no object shows one, the drag has left
    // the page: its step goes and the undo switch is as before.
    void dragPreviewEnded(TDtpShape *o);
    // The drop made o's preview the change: the undo switch as before, the
    // step left open for o's change event to close. A drop on an object
    // that shows no preview ends the drag as a leave does.
    void dragDropped(TDtpShape *o);
    bool dragging() const { return fdrag.has_value(); }
    // The page model as an undo snapshot: root "xml" holding one "pag"
    // without states.
    std::unique_ptr<XmlDocument> snapshotxml() const;
    // The snapshot's thumbnail: PageThumbWidth pixels wide when the
    // document keeps thumbnails, else 1 x 1.
    QImage snapshotthumb();
    // The page painted into a new picture 1/d of its size, in a one-pixel
    // white frame; a hidden page stays hidden.
    QImage getthumb(float d);
    // The same into bm: a picture of that size and kind that no one else
    // shares is drawn over (a strip redrawing its thumbnails then allocates
    // nothing), any other is replaced. Either way bm ends pixel for pixel
    // as a new picture would.
    void getthumb(float d, QImage &bm);

    // --- objects and selection ----------------------------------------------------
    // Wires s's events to the page; add also lists s's model.
    void AttachShape(TDtpShape *s, bool add);
    void SelectShape(TDtpShape *s, bool fromdrag);

    // --- the objects' events as the page handles them -----------------------------
    QString DoShapePreChange(TDtpShape *s);
    void DoShapeCancelPreChange(const QString &undoid);
    void DoShapeChange(TDtpShape *s);
    void DoShapeSelected(TDtpShape *s);
    // A double click or key from an object that is not the current one is
    // logged and dropped.
    void DoShapeDblClick(TObject *s);
    void DoShapeKeyDown(TObject *s, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void DoShapeMouseBoundsChange(TDtpShape *s, bool lt, bool rt, bool lb, bool rb, bool m, bool shift);
    void DoShapeMouseDown(TObject *s);
    void DoShapeMouseUp(TObject *s, Qt::KeyboardModifiers Shift, Qt::MouseButton Button, float X, float Y);
    void DoShapeMouseMove(TObject *s, Qt::KeyboardModifiers Shift, float x, float y);
    // The alignment guides; a guide not shown has no parent.
    QGraphicsRectItem *guideLeft() const { return FGuiax.get(); }
    QGraphicsRectItem *guideTop() const { return FGuiaY.get(); }
    QGraphicsRectItem *guideRight() const { return FGuiax2.get(); }
    QGraphicsRectItem *guideBottom() const { return FGuiaY2.get(); }

    // --- painting -------------------------------------------------------------------
    // Paints the page's frame, fold, margins, logos, numbers, texture, warning
    // and the current object's handles over its objects; R is the page
    // rectangle. A failing step is logged once and the others still paint.
    void PaintPage(QPainter &canvas, const QRectF &R);
    // The part of the page rectangle R that shows: in preview the margin
    // bands are left out, so that what lies behind the page shows there
    // (the view's background on screen, transparency in a picture); R
    // otherwise and in thumbnails.
    QRectF shownArea(const QRectF &R) const;
    // The document's preview switch changed what the page shows.
    void shownAreaChanged();
    // The number shown on one side of the page at index i.
    int PageNumberOf(int i, bool left) const;
    bool IsLastInnerPage() const;

    // --- building -----------------------------------------------------------------
    // Rebuilds the live objects from x, which the page takes over (null: from
    // the model it holds, refilled by the caller). Objects and effects that
    // cannot be built keep their models and are noted (notedFailures) and
    // logged; the rest is built.
    void Initfromxmldata(std::unique_ptr<TBasePage> x, bool lowres, bool loadresources, bool hittest,
                         bool isfromtemplate, QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts,
                         TPagePart pos, bool moveobjectsbydimdifs, QPointF forcesize, const QString &overridedir);
    // Reads a "pag" element into the page model and rebuilds the page;
    // "page:errorinitxml" when the build failed.
    void loadfromnode(const XmlNode &n, bool lowres, bool loadresources, bool hittest, bool isfromtemplate,
                      QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts, TPagePart pos,
                      bool freefixedobjects, bool assignllomdata, bool moveobjectsbyllom, QPointF forcesize,
                      bool assignids, const WebConstantList *LConstants, bool modifnonewobjects,
                      const QString &overridedir);
    // Reads an undo snapshot's "pag" element into the page with its ids and
    // spine data and rebuilds it in low resolution; "page:errorinitxml"
    // when the build failed.
    void loadsnapshot(const XmlNode &n);
    // A new object of that class with its default size, centred on the
    // editable part, under one change.
    TDtpShape *NewShape(const QString &classe);
    void RemoveShape(TDtpShape *s);
    void MoveShapeToFront(TDtpShape *s);
    void MoveShapeToBack(TDtpShape *s);
    // Frees the listed objects of a part (pp_both: all; a half: those whose
    // right edge lies beyond / before the middle).
    void ClearLShapes(TPagePart pos);
    // Before the page model is read again: frees the listed objects and the
    // live effects of the backgrounds and layers (spine: of the spine too),
    // whose models the reading replaces.
    void clearForReading(bool spine);
    // The listed objects and the fixed ones.
    void ClearAllShapes();

    // --- template exchange (udtppagetemplate.cpp) --------------------------------
    // Appends the listed objects of a part in drawing order: pp_left those
    // whose left edge is before the middle of the page model's width,
    // pp_right those after it (an object on the middle belongs to neither).
    void getelements(QList<TDtpShape *> &L, TPagePart pos) const;
    // Takes the objects of L off the page (their models out of the list, not
    // freed); they stay alive and visible, faded to 0.2.
    void cutelements(const QList<TDtpShape *> &L);
    // Puts them back at the end of the drawing order, in reverse order of L,
    // at full opacity.
    void uncutelements(const QList<TDtpShape *> &L);
    // Frees the objects of L and empties it.
    void freeelements(QList<TDtpShape *> &L);
    // Copies the content of the old objects L into the page's objects of
    // part pos; L2 receives the old objects that found no place, in L's
    // order. Neither list owns its objects.
    void assignelements(const QList<TDtpShape *> &L, TPagePart pos, bool fillimaareas, QList<TDtpShape *> &L2);
    // The old object of class exactly C that a new one takes (null: none):
    // by name N, then key K, then any, each first with the orientation and
    // content tests. strict: the from-template flag must equal F.
    static TDtpShape *FindMatch(const QString &C, const QString &N, const QString &K, const QList<TDtpShape *> &L2,
                                bool F, bool strict, bool landscape);
    // While a template or a background is dragged over the page its objects
    // (but those excludeclass accepts) let the mouse through to the page.
    using ShapeClassTest = bool (*)(const TObject *);
    void setInAcceptToBackgroundDragged(bool v, ShapeClassTest excludeclass = nullptr);
    bool InModeAcceptTemplate() const { return FInModeAccceptTemplate; }

    // --- events (fired only when set) ---------------------------------------------
    TNotifyEvent Onprecurrentshapechange;
    TOnShapeSelectedEvent OnShapeSelected;
    TNotifyEvent OnTemplateLoaded;
    TOnPageHasDroppedTemplateEvent OnTemplateDropped;
    TonPageChangedEvent onPageChanged;
    TonPageChangedEvent onPageNotifyDocChanged;
    // A picture of one of the page's objects arrived from its worker.
    TonPageChangedEvent onPictureArrived;
    TOnShapeDblClickedEvent OnShapeDblClicked;
    TOnShapeKeyDownEvent OnShapeKeyDown;
    TOnShapeMouseBoundsChangeEvent OnShapeMouseBoundsChange;
    TOnShapeMouseMove OnShapeMouseMove;
    TOnShapeCopyEvent OnShapeCopyEvent;
    TOnShapePasteEvent OnShapePasteEvent;

    TdtpDocument *parent = nullptr; // not owned
    void *Data = nullptr;           // the page's user's tag

private:
    // What the page measures beyond its model's size w x h: the spine S and
    // the cover extras ea, ha (0 on other pages), and the full page F x Hf.
    struct Extents
    {
        float S = 0;
        int ea = 0;
        int ha = 0;
        float F = 0;
        float Hf = 0;
    };
    Extents extents(float w, float h) const;
    Extents extents() const { return extents(DocWidth(), DocHeight()); }

    void CreateFixedShapes(bool hittest);
    // activate; without controls only the page rectangle is placed and the
    // objects take their hit tests, for a page that goes to low resolution
    // right away (a project being opened). What a control's creation would
    // change in the models is done all the same.
    void activate(bool controls);
    // The reading and building of loadfromnode; answers whether the build
    // failed.
    bool readAndBuild(const XmlNode &n, bool lowres, bool loadresources, bool hittest, bool isfromtemplate,
                      QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts, TPagePart pos, bool assignllomdata,
                      bool moveobjectsbyllom, QPointF forcesize, bool assignids, const WebConstantList *LConstants,
                      bool modifnonewobjects, const QString &overridedir);
    // Frees the listed objects of a part. strict: a model without its live
    // object is an error; otherwise such a model is freed as it is.
    void freeListed(TPagePart pos, bool strict);
    // The listed and the fixed objects.
    void freeAllObjects(bool strict);
    // The spine, the two halves, the two layers (each when present).
    QList<TDtpShape *> fixedObjects() const;
    // Builds the live object of a listed model; one that cannot be built
    // becomes an UnbuiltShape holding the model.
    TDtpShape *buildListedShape(TBaseshape *m, bool lowres, bool loadresources, bool hittest,
                                const QString &overridedir);
    void noteFailure(const QString &className, const QString &id, const QString &message);
    // Binds a fixed object to model (taken over when owned is set); a
    // failure is noted.
    void initFixed(TDtpShape *s, TBaseshape *model, std::unique_ptr<TBaseshape> owned, bool lowres,
                   bool loadresources, const QString &overridedir);
    bool spineRemovedByFinish() const;
    float gruixMinim() const;
    void hideGuides();
    void showGuide(QGraphicsRectItem *g, std::optional<float> at, bool vertical);
    // The page rectangle: it draws and holds its objects within shownArea.
    static QGraphicsRectItem *newPageRect(TDtpPage *page);
    // Whether item is a page's rectangle (made by newPageRect).
    static bool isPageLayout(const QGraphicsItem *item);
    // Whether the page rectangle's own fill, drawn first in a thumbnail,
    // leaves every pixel inside the thumbnail's frame opaque whatever lay
    // there before (an opaque plain fill over all of it, not turned, nothing
    // clipping or fading it).
    bool fillCoversThumb() const;
    // The margin rectangle within R (a cover's margins widened by the
    // bleed); set: whether any margin is not 0.
    QRectF marginArea(const QRectF &R, bool *set = nullptr) const;
    void createPaintLayer();
    // Follows the page rectangle's size and repaints.
    void repaintPaintLayer();
    void paintSteps(QPainter &canvas, const QRectF &R);
    void freeFixed(TDtpShape *&s);

    QString FWarningMsg;
    QString fid;
    bool FInModeAccceptTemplate = false;
    QGraphicsRectItem *pleft2 = nullptr; // owned
    bool FOnGetThumbState = false;
    bool FThumbKeepsScaledCopies = true;
    TDtpShape *FCurrentShape = nullptr;
    QGraphicsItem *canvas = nullptr; // not owned
    int FChanging = 0;
    bool fpreviewing = false;
    // The outermost open change that took a snapshot.
    struct OpenChange
    {
        QString undoid;
    };
    std::optional<OpenChange> fopenChange;
    // The page's model is what the snapshot u holds. Compared only when a
    // change ends, never while it runs.
    bool changedNothing(const TDtpUndo *u) const;
    // A change c ends: when it changed nothing, its snapshot goes (true).
    bool dropChangeOfNothing(const OpenChange &c);
    struct DragPreview
    {
        ShapePointer<TDtpShape> shape;
        std::function<void()> takeBack;
    };
    struct DragLife
    {
        DragStart start;
        std::vector<DragPreview> previews;
    };
    std::optional<DragLife> fdrag;
    // Ends the drag; by (the object that ends it) cancels a step not kept
    // through its own event.
    void endDrag(bool kept, TDtpShape *by);
    TDtpShape *fllom = nullptr; // owned
    TDtpBackGround *FBackGroundL = nullptr;
    TDtpBackGround *FBackGroundR = nullptr;
    TDtpVector *fvector = nullptr;
    TDtpVectorColorSep *fvectorcolorsep = nullptr;
    std::unique_ptr<QGraphicsRectItem> FGuiax, FGuiaY, FGuiax2, FGuiaY2;
    QGraphicsItem *fpaintlayer = nullptr; // child of the page rectangle
    QString flastpainterror;              // the paint error logged last
    std::unique_ptr<TBasePage> fxmldata;
    QStringList fnotedFailures;
};
