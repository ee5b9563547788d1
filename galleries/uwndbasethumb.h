#pragma once

#include "thumbwidgets.h"
#include "tobject.h"
#include "udragaction.h"
#include "ulocalimage.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QObject;
class QPainter;
class ThumbDrawArea;
class ThumbLabel;
class ThumbLayout;
class ThumbPaintBox;
class TWindowLessbasethumb;

namespace Ui {
class Twndbasethumb;
}

// The template of every thumbnail: the form holds LPageThumb (a layout with
// the paint box PaintBox1 and the caption Label1) and is never shown. The
// start-up makes it once; it also takes the thumbnails' class-wide button
// pictures from the start screen while it lives.
class Twndbasethumb : public QWidget
{
    Q_OBJECT
public:
    explicit Twndbasethumb(QWidget *parent = nullptr);
    ~Twndbasethumb() override;

    ThumbLayout *LPageThumb() const;

    // A new copy of LPageThumb without parent: its first part is the paint
    // box, its second the caption.
    static ThumbLayout *cloneLPageThumb();

private:
    std::unique_ptr<Ui::Twndbasethumb> ui;
};

// Where the picture of a thumbnail goes and what is drawn around it, in
// the paint box's pixels.
struct ThumbPaintGeometry
{
    QRectF back;          // the background's rectangle
    bool border = false;  // a border is drawn
    QRectF borderRect;    // along this rectangle
    qreal borderWidth = 0;
    bool picture = false; // the bitmap is drawn
    QRect target;         // into this rectangle
};
// The geometry of Paint: the box W x H, the bitmap bw x bh, the margins,
// the border width T (drawn only when borderShown). Rounding to whole
// pixels goes halves to even.
ThumbPaintGeometry thumbPaintGeometry(qreal W, qreal H, int bw, int bh, int marginsL, int marginsR, int marginsT,
                                      int marginsB, int T, bool borderShown);
// The orientation rule of a loaded thumbnail: true when the bitmap is to be
// turned by 270 degrees to stand as the image does.
bool thumbNeedsTurn(int bitmapw, int bitmaph, int imagew, int imageh);

// Stands for the drag of a thumbnail, started from the event loop as the
// drag is; dragImage is what the pointer would carry. Tests set it.
using ThumbDragHook = std::function<void(TWindowLessbasethumb *thumb, const QImage &dragImage)>;
void setThumbDragHook(ThumbDragHook hook);
ThumbDragHook thumbDragHook();

// Makes a thumbnail that has no controls: its gallery's ThumbDrawArea
// draws it and hands it the mouse.
struct DrawnThumb
{
};

// A thumbnail: no window of its own, a copy of LPageThumb whose paint box
// draws the picture; or, drawn, the same parts drawn by its gallery's area
// (a column of hundreds then costs no widgets). The picture is read at the first paint: whole files at
// once, reduced copies on the spot or (delayed) by the session's image
// loader while a transparent 10 x 10 placeholder shows. Every thumbnail is
// known to Tcontroller while it lives.
class TWindowLessbasethumb : public DragPayload
{
public:
    TWindowLessbasethumb();
    ~TWindowLessbasethumb() override;
    TWindowLessbasethumb(const TWindowLessbasethumb &) = delete;
    TWindowLessbasethumb &operator=(const TWindowLessbasethumb &) = delete;

    // --- loading --------------------------------------------------------------
    // Records what the next paint loads; nothing is read now. A job still
    // waiting for an earlier request is withdrawn.
    void LoadFromfile(bool delayedthumb, const QString &filename, bool thumb, bool invertAlpha, int angle);
    // The picture given: nothing is loaded at the next paint.
    virtual void setbm(const QImage &bm);
    QImage &getbm() { return FBitmap; }

    // --- controls (null for a drawn thumbnail) -----------------------------------
    ThumbLayout *getvisualcontrol() const { return l; }
    ThumbPaintBox *getdraggablecontrol() const { return ic; }
    void repaint();
    void beginupdate() { ++FLockUpdate; }
    void endupdate();
    // Scale and position of the layout, over 0.2 s with flow.
    void Animate(float scale, float x, float y, bool flow);

    // --- drawing --------------------------------------------------------------
    virtual void Paint(QPainter &canvas);
    virtual void Setwidth(float x);
    virtual void Setheight(float x);

    // --- properties -------------------------------------------------------------
    const QString &id() const { return fid; }
    float width() const;
    float height() const;
    float imagewidth() const;
    float imageheight() const;
    void setText(const QString &t);
    QString text() const;
    void setTextVisible(bool v);
    void setTextAlign(Qt::Alignment a);
    // Automatic: a press on the picture starts a drag; manual: none.
    void setdragmode(bool automatic) { fdragautomatic = automatic; }
    // Called by a begin-drag handler that could not make the picture ready
    // (a failed download): the press that fired it starts no drag.
    void refuseDrag() { dragRefused = true; }
    bool dragmodeAutomatic() const { return fdragautomatic; }
    void setvisible(bool v);
    // The picture box, where hover and drags start: hidden, it is neither
    // drawn nor met by the mouse; the caption stays.
    void setdragcontrolvisible(bool v);
    bool dragcontrolVisible() const { return fdragcontrolvisible; }
    void setbackcolor(quint32 c);
    quint32 backcolor() const { return fbackcolor; }
    void setpencolor(quint32 c);
    quint32 pencolor() const { return fpencolor; }
    void setmarginsL(int v);
    void setmarginsR(int v);
    void setmarginsT(int v);
    void setmarginsB(int v);
    int marginsL() const { return FMarginsL; }
    int marginsR() const { return FMarginsR; }
    int marginsT() const { return FMarginsT; }
    int marginsB() const { return FMarginsB; }
    void setbmopacity(float v);
    float bmopacity() const { return fbmopacity; }
    float radius() const { return FRadius; }
    void setradius(float r) { FRadius = r; }
    int angle() const { return fangle; }
    bool loaded() const { return floaded; }
    // The image loader's job while a delayed load is under way.
    const LocalImagePtr &pendingJob() const { return p; }
    // The tag id of the request under way: the id, numbered after the first.
    QString requestId() const;

    // The picture a thumbnail shows when its file cannot be read and no
    // OnLoadError takes the failure.
    static QImage errorPicture();

    // Frees a thumbnail, or, while it is being dragged, hides it and frees
    // it once the drag ends.
    static void dispose(TWindowLessbasethumb *thumb);
    // The thumbnail being dragged now, or null.
    static TWindowLessbasethumb *dragged();

    // --- drawn thumbnails ------------------------------------------------------------
    bool drawn() const { return !l; }
    // The area that draws it, or null.
    ThumbDrawArea *area() const;
    // Where it stands in the area's pixels, as the layout's widget would.
    QRect itemRect() const { return fitem; }
    qreal itemScale() const { return fscale; }
    QPointF itemPos() const { return fpos; }
    bool itemShown() const { return fshown; }
    // The picture box and the caption, in the thumbnail's logical pixels.
    QRectF boxRect() const { return fbox; }
    QRectF captionRect() const { return flab; }
    bool animating() const;
    // Draws it with a painter in the area's pixels.
    virtual void paintDrawn(QPainter &p);
    // The area's mouse, at a point in the thumbnail's logical pixels.
    enum class Mouse { press, release, move, leave };
    void drawnMouse(Mouse what, const QPointF &at);

    // --- events (sender: the thumbnail) ---------------------------------------------
    TNotifyEvent FOnEnter, FOnExit, FOnClick;
    TNotifyEvent FOnLoadError, FOnLoad;

    // --- free for the user ------------------------------------------------------------
    int Tag = 0;
    QString TagString;
    float TagFloat = 0;

protected:
    explicit TWindowLessbasethumb(DrawnThumb);
    // The parts of a drawn thumbnail the mouse meets, topmost first: 0 is
    // none; the base knows the box and the caption.
    enum : int { partNone = 0, partBox = 1, partCaption = 2 };
    virtual int partAt(const QPointF &at) const;
    virtual void partPressed(int part);
    virtual void partClicked(int part);
    virtual void partEntered(int part);
    virtual void partLeft(int part);
    int hoverPart() const { return fhover; }
    // The caption's font and colour as drawn on the area.
    QFont drawnFont() const;
    // Starts the drag of this thumbnail from the event loop (queued).
    void beginDrag();
    // The drag begun here has ended, dropped or not.
    virtual void dragEnded() {}
    // A failed load: OnLoadError when set, else a log line and the error
    // picture.
    void loadFailed(const QString &message);
    bool parented() const;

    ThumbPaintBox *ic = nullptr;
    ThumbLayout *l = nullptr;
    // Watches l: a host torn down before the thumbnail takes l with it.
    QPointer<QObject> lalive;
    ThumbLabel *lab = nullptr;
    QImage FBitmap;
    LocalImagePtr p;
    bool floaded = true;
    float fbmopacity = 1;
    int FMarginsL = 0, FMarginsR = 0, FMarginsT = 0, FMarginsB = 0;
    quint32 fbackcolor = 0, fpencolor = 0;
    float FRadius = 0;
    int FLockUpdate = 0;
    bool fthumb = false;
    QString ffiletoload;
    bool fdelayedthumb = false;
    bool finvertalpha = false;
    bool fdragautomatic = false;
    bool fdragcontrolvisible = true;
    bool dragRefused = false;

private:
    friend class Tcontroller;
    friend class ThumbDrawArea;
    void paintHandler(QPainter &canvas);
    // The picture box drawn into a picture of its logical size (the drag image).
    QImage boxImage();
    void placeDrawn(qreal scale, const QPointF &pos);
    void placeItem();
    QObject *context();
    // A drawn thumbnail's state (the widgets hold it otherwise).
    QPointer<ThumbDrawArea> farea;
    QPointF fpos;
    qreal fscale = 1;
    QRect fitem;
    QSizeF fsize;
    QRectF fbox, flab;
    QString ftext;
    ThumbText fcaption; // the caption cut to its width, laid out at the first draw
    bool fshownValid = false;
    bool ftextVisible = true;
    Qt::Alignment ftextAlign = Qt::AlignCenter;
    bool fshown = true;
    int fhover = partNone, fpressed = partNone;
    // Made once needed: the context of queued calls (gone with the
    // thumbnail) and the move of a drawn thumbnail.
    QObject *fctx = nullptr;
    std::unique_ptr<ThumbMotion> fmotion;
    void loadAtFirstPaint();
    void applyTurn(bool orientationRule, int imagew, int imageh);
    int frequest = 0;
};

// The registry of live thumbnails: finished load jobs find their thumbnail
// through it, and a drop takes a dragged thumbnail only while it is here.
// One instance lives from the first use to the program's end.
class Tcontroller : public TObject
{
public:
    static Tcontroller *instance();
    // False once the instance has gone (at the program's end).
    static bool exists();
    ~Tcontroller() override;

    void Add(TWindowLessbasethumb *w);
    void Remove(TWindowLessbasethumb *w);
    // A thumbnail's delayed load handed to the loader, and taken back or done.
    void pendingStarted(TWindowLessbasethumb *w);
    void pendingEnded(TWindowLessbasethumb *w);
    // The first thumbnail whose pending job's tag has the id of li's tag.
    TWindowLessbasethumb *Find(const TLocalImage *li) const;
    // The completion of every delayed thumbnail job (on the main thread).
    void OnTrueLoaded(TObject *Sender);
    bool holds(const DragPayload *p) const;

    QList<TWindowLessbasethumb *> l; // not owned

private:
    Tcontroller();
    // The thumbnails waiting for the loader, by their request's id.
    QHash<QString, TWindowLessbasethumb *> m_pending;
};

// The area a gallery draws its thumbnails on, each at its place and scale,
// handing the mouse to the one under it. The gallery keeps the list; the
// area owns none of them.
class ThumbDrawArea : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbDrawArea(QWidget *parent = nullptr);
    ~ThumbDrawArea() override;

    template <class T> void setItems(const QList<T *> &items)
    {
        setThumbs(QList<TWindowLessbasethumb *>(items.begin(), items.end()));
    }
    void setThumbs(const QList<TWindowLessbasethumb *> &items);
    const QList<TWindowLessbasethumb *> &items() const { return m_items; }
    void removeItem(TWindowLessbasethumb *t);
    // The topmost shown thumbnail at a point of the area, or null.
    TWindowLessbasethumb *itemAt(const QPoint &at) const;
    // A point of the area in a thumbnail's logical pixels.
    static QPointF toItem(const TWindowLessbasethumb *t, const QPointF &at);
    // The thumbnails' text font, made once from the area's.
    const QFont &thumbFont() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void hoverAt(const QPoint &at);
    QList<TWindowLessbasethumb *> m_items;
    TWindowLessbasethumb *m_hover = nullptr;
    TWindowLessbasethumb *m_pressed = nullptr;
    mutable QFont m_font;
    mutable bool m_fontValid = false;
};
