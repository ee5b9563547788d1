// The mouse and key handling of every page object: one drag is one undo
// step, opened at the press and confirmed (or dropped) at the release.
#include "udtpshape.h"

#include "exceptions.h"
#include "pagesession.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "usession.h"

#include <algorithm>

namespace {

// A drag that an error ended: its release is ignored.
bool g_dragEndedByError = false;

// Ends the current drag after an error in a handler, keeping what it changed
// as one step.
void endDragAfterError()
{
    // The drag's state is copied out and cleared before any callback runs, so a listener that
    // reads DownInfo() already sees no drag in progress.
    TDownInfo &d = DownInfo();
    TDtpShape *s = d.s;
    const bool moved = d.moved;
    const QString id = d.undoid;
    d.undoid.clear();
    d.moved = false;
    SetShapeMouseDown(d, false);
    d.s = nullptr;
    d.c = nullptr;
    // Set even when no object was pressed, since an error in a hover or key handler also comes
    // through here; the next press clears it.
    g_dragEndedByError = true;
    if (s) {
        // A drag that had moved is confirmed through OnChange; one that had not hands its id back
        // to OnCancelPreChange, so the step opened at the press does not stay open.
        if (moved && s->OnChange)
            s->OnChange(s);
        else if (!moved && s->OnCancelPreChange)
            s->OnCancelPreChange(id);
    }
}

// Runs one handler and turns a std::exception into a log entry plus an ended drag, so that the
// error does not travel on into the event loop that called the handler.
template<class F>
void guardedHandler(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("Mouse handler error: ") + exceptionMessage(e), true);
        endDragAfterError();
    }
}

} // namespace

// True in preview mode, or when the page holds a TeJPGTexture(). A shape with no document or no
// page is not blocked by the missing one.
bool TDtpShape::editingBlocked() const
{
    const TdtpDocument *doc = document();
    return (doc && doc->previewMode()) || (pare && pare->TeJPGTexture());
}

// Wires the control's events to this shape. The lambdas hold a bare this, so the shape has to
// outlive the control or the handlers must be replaced first. Mouse presses, moves, releases and
// clicks stop while editing is blocked; hover and key events still pass.
void TDtpShape::AttachControlEvents(TBaseFMXDtp *control)
{
    control->OnDblClick = [this](TBaseFMXDtp *c) {
        if (!editingBlocked())
            guardedHandler([&] { ControlDblClick(c); });
    };
    control->OnClick = [this](TBaseFMXDtp *c) {
        if (!editingBlocked())
            ControlClick(c);
    };
    control->OnMouseDown = [this](TBaseFMXDtp *c, Qt::MouseButton b, Qt::MouseButtons, Qt::KeyboardModifiers m,
                                  float x, float y) {
        if (!editingBlocked())
            guardedHandler([&] { ControlMouseDown(c, b, m, x, y); });
    };
    control->OnMouseMove = [this](TBaseFMXDtp *c, Qt::MouseButton, Qt::MouseButtons bs, Qt::KeyboardModifiers m,
                                  float x, float y) {
        if (!editingBlocked())
            guardedHandler([&] { ControlMouseMove(c, bs, m, x, y); });
    };
    control->OnMouseUp = [this](TBaseFMXDtp *c, Qt::MouseButton b, Qt::MouseButtons, Qt::KeyboardModifiers m,
                                float x, float y) {
        if (editingBlocked())
            return;
        // The release that follows a failed drag is swallowed once: endDragAfterError has already
        // closed the undo step, and ControlMouseUp would close it a second time.
        if (g_dragEndedByError) {
            g_dragEndedByError = false;
            return;
        }
        guardedHandler([&] { ControlMouseUp(c, b, m, x, y); });
    };
    control->OnMouseEnter = [this](TBaseFMXDtp *c) { guardedHandler([&] { ControlMouseEnter(c); }); };
    control->OnMouseLeave = [this](TBaseFMXDtp *c) { guardedHandler([&] { ControlMouseLeave(c); }); };
    control->OnKeyUp = [this](TBaseFMXDtp *c, quint16 &k, QChar &ch, Qt::KeyboardModifiers m) {
        guardedHandler([&] { ControlKeyUp(c, k, ch, m); });
    };
}

void TDtpShape::ControlDblClick(TBaseFMXDtp *)
{
    if (OnDlbClicked)
        OnDlbClicked(this);
}

void TDtpShape::ControlKeyUp(TBaseFMXDtp *, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (OnShapekeyDown)
        OnShapekeyDown(this, Key, KeyChar, Shift);
}

// Records what the later moves and the release rely on: the undo id, the press point, and the
// pressed control and shape. The listeners are told last, when that state is complete.
void TDtpShape::ControlMouseDown(TBaseFMXDtp *Sender, Qt::MouseButton, Qt::KeyboardModifiers, float X, float Y)
{
    // Drops a mark left by a failed drag whose release never arrived; otherwise this new drag's
    // release would be ignored.
    g_dragEndedByError = false;
    TDownInfo &d = DownInfo();
    d.undoid = OnPreChange ? OnPreChange(this) : QString();
    d.moved = false;
    SetShapeMouseDown(d, true);
    // Two start points are kept: the local one only tells whether the mouse moved at all, the
    // scene one measures distance. Local coordinates would not do for distance, as the control
    // itself shifts under the pointer during the drag.
    d.mousedownx = X;
    d.mousedowny = Y;
    const QPointF a = Sender->mapToScene(QPointF(X, Y));
    d.inix = static_cast<float>(a.x());
    d.iniy = static_cast<float>(a.y());
    d.c = Sender;
    d.s = this;
    if (OnShapeMouseDown)
        OnShapeMouseDown(this);
    if (OnSelected)
        OnSelected(this);
}

// Expects FMouseOverMe to be updated already and wasover to hold its earlier value. It repaints
// only on a real change, and skips the page's current shape and backgrounds.
void TDtpShape::repaintForHover(bool wasover)
{
    if (wasover == FMouseOverMe)
        return;
    if (pare && pare->CurrentShape() == this)
        return;
    if (dynamic_cast<TDtpBackGround *>(this))
        return;
    if (fcontrol)
        fcontrol->Repaint();
}

// Computes the new box in millimetres for a drag of one corner handle and changes nothing itself;
// ControlMouseMove stores the result. Left and top are kept at 1 or more whenever their edge is
// the one dragged.
QRectF TDtpShape::cornerResize(const TBaseFMXDtp *c, float dxmm, float dymm) const
{
    double w = DocWidth(), h = DocHeight(), l = DocLeft(), t = DocTop();
    const double minw = minwidth(), minh = minheight();
    const bool rightHandle = c->RightBottom || c->RightTop;
    const bool bottomHandle = c->RightBottom || c->LeftBottom;
    if (const auto *clip = dynamic_cast<const TDtpClipArt *>(this)) {
        // The picture's aspect is kept.
        const QImage &bm = clip->GetBitmap();
        // R is height per width. A quarter turn swaps the sides: a 400 x 300 bitmap gives 0.75 at
        // angle 0 and 1.33 at 90. Without a bitmap the present box supplies the ratio, with the
        // width kept above zero for the division.
        const int a = clip->crop().angle;
        double R = h / std::max(w, 1e-6);
        if (bm.width() > 0 && bm.height() > 0)
            R = (a == 0 || a == 180) ? double(bm.height()) / bm.width() : double(bm.width()) / bm.height();
        // With no page the limit is so large that it never bites in practice.
        const double pw = pare ? pare->DocWidth() : 1e9, ph = pare ? pare->DocHeight() : 1e9;
        double nw, nh;
        // The axis with the larger movement leads and the other follows through R. With a 100 x 75
        // box, R 0.75, a page 100 high and a right handle dragged 60 across and 10 down, the width
        // becomes 160 and the height 120; that exceeds the page, so the box ends at 133.3 x 100.
        if (std::fabs(dxmm) > std::fabs(dymm)) {
            nw = std::min(std::max(minw, rightHandle ? w + dxmm : w - dxmm), pw);
            nh = nw * R;
            if (nh > ph) {
                nh = ph;
                nw = nh / R;
            }
        } else {
            nh = std::min(std::max(minh, bottomHandle ? h + dymm : h - dymm), ph);
            nw = nh / R;
            if (nw > pw) {
                nw = pw;
                nh = nw * R;
            }
        }
        // Growth at a top or left handle moves the origin back by the same amount, so the opposite
        // edge stays put: height 75 to 100 takes a top of 40 to 15.
        if (!bottomHandle)
            t = std::max(1.0, t - (nh - h));
        if (!rightHandle)
            l = std::max(1.0, l - (nw - w));
        return QRectF(l, t, nw, nh);
    }
    // Other shapes resize each side freely. A left handle dragged by -5 turns left 20 and width 50
    // into left 15 and width 55.
    if (c->RightBottom) {
        w = std::max(minw, w + dxmm);
        h = std::max(minh, h + dymm);
    } else if (c->RightTop) {
        w = std::max(minw, w + dxmm);
        h = std::max(minh, h - dymm);
        t = std::max(1.0, t + dymm);
    } else if (c->LeftTop) {
        w = std::max(minw, w - dxmm);
        h = std::max(minh, h - dymm);
        l = std::max(1.0, l + dxmm);
        t = std::max(1.0, t + dymm);
    } else if (c->LeftBottom) {
        w = std::max(minw, w - dxmm);
        h = std::max(minh, h + dymm);
        l = std::max(1.0, l + dxmm);
    }
    return QRectF(l, t, w, h);
}

// Applies one mouse movement to the pressed shape S and control c, which may differ from the shape
// receiving the event. The new values go into the model, are applied and read back from the
// control, and then the listeners are told.
void TDtpShape::ControlMouseMove(TBaseFMXDtp *Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, float X,
                                 float Y)
{
    TDownInfo &d = DownInfo();
    const bool wasover = FMouseOverMe;
    // Hover counts only while no shape is pressed.
    FMouseOverMe = d.s == nullptr;
    float ex = X, ey = Y;

    if (Buttons & Qt::LeftButton) {
        // Once set, it stays set until the release, so a drag that returns to its starting point
        // still counts as a change.
        d.moved = d.moved || X != d.mousedownx || Y != d.mousedowny;
        if (IsShapeMouseDown(0) && d.c && d.s) {
            TDtpShape *S = d.s;
            TBaseFMXDtp *c = d.c;
            TBaseshape *m = S->fxmldata.get();
            const QPointF a = Sender->mapToScene(QPointF(X, Y));
            ex = static_cast<float>(a.x());
            ey = static_cast<float>(a.y());
            const double dpi = docDpi();
            // The distance since the previous move, not since the press, because inix and iniy
            // advance below. At 96 dpi, 48 pixels become 12.7 mm.
            const float dx = ex - d.inix, dy = ey - d.iniy;
            const float dxmm = static_cast<float>(dx / dpi * 25.4), dymm = static_cast<float>(dy / dpi * 25.4);
            const TAllowMovement allow = S->FAllowMovement;
            const bool corner = c->RightBottom || c->RightTop || c->LeftTop || c->LeftBottom;
            bool repaintDue = false;

            // Pan of the picture inside its frame.
            const TSession *session = sessionIfAny();
            // The pan takes the raw scene distance, unlike the other operations, which use
            // millimetres.
            if ((allow & am_crop) && session && m->GetTrueEditable(session->userid) && c->Crop) {
                S->Encuadra(dx, dy);
                repaintDue = true;
            }
            // Resize by a corner.
            if (allow & am_resize) {
                // The control is turned upright while the box is computed and then gets its angle
                // back.
                const float angle = m->FDocAngle;
                if (angle != 0)
                    c->SetRotationAngle(0);
                if (corner) {
                    const QRectF r = S->cornerResize(c, dxmm, dymm);
                    m->FDocLeft = static_cast<float>(r.left());
                    m->FDocTop = static_cast<float>(r.top());
                    m->FDocWidth = static_cast<float>(r.width());
                    m->FDocHeight = static_cast<float>(r.height());
                }
                if (angle != 0)
                    c->SetRotationAngle(angle);
                else if (repaintDue)
                    c->Repaint();
            } else if (repaintDue) {
                c->Repaint();
            }
            // Move.
            if ((allow & am_move) && c->Move) {
                m->FDocLeft = std::max(0.0f, m->FDocLeft + dxmm);
                m->FDocTop = std::max(0.0f, m->FDocTop + dymm);
            }
            // Transfer of the picture to another object.
            if ((allow & am_transfer) && c->Transfer)
                S->BeginTransfer();
            // Rotation: a degree per millimetre across.
            if ((allow & am_rotate) && c->Rotate)
                m->FDocAngle = std::clamp(m->FDocAngle + dxmm, -25.0f, 25.0f);
            // The object stays on its editable half of the page.
            if ((allow & am_move) && S->pare) {
                // Only pe_right is measured against the right background; the other values use the
                // left one. Without a background no limit applies here.
                const TPageEditable pe = S->pare->editable();
                const TDtpShape *bg = pe == pe_right ? static_cast<TDtpShape *>(S->pare->backgroundR())
                                                     : static_cast<TDtpShape *>(S->pare->backgroundL());
                if (bg) {
                    if (pe == pe_all) {
                        if (m->FDocLeft < 0)
                            m->FDocLeft = 0;
                        if (m->FDocLeft + m->FDocWidth > bg->DocWidth())
                            m->FDocLeft = bg->DocWidth() - m->FDocWidth;
                    } else if (pe == pe_right) {
                        // A right background starting at 200 and 200 wide lets an object 50 wide
                        // have its left between 200 and 350.
                        if (m->FDocLeft < bg->DocLeft())
                            m->FDocLeft = bg->DocLeft();
                        if (m->FDocLeft + m->FDocWidth > bg->DocLeft() + bg->DocWidth())
                            m->FDocLeft = bg->DocLeft() + bg->DocWidth() - m->FDocWidth;
                    } else if (m->FDocLeft + m->FDocWidth > bg->DocWidth()) {
                        m->FDocLeft = bg->DocWidth() - m->FDocWidth;
                    }
                    if (m->FDocTop + m->FDocHeight > bg->DocHeight())
                        m->FDocTop = bg->DocHeight() - m->FDocHeight;
                }
            }
            // The next move measures from here: pointer positions 100, 110 and 125 give steps of
            // 10 and 15. Without this the distance already applied would be added again.
            d.inix = ex;
            d.iniy = ey;
            if (!c->isVisible())
                throw Exception(QStringLiteral("que fem aqui!!!"));
            // This must precede the read-back, which overwrites the four model values with the
            // control's actual position and size. At 96 dpi, 192 pixels are stored as 50.8 mm.
            S->activate();
            m->FDocLeft = static_cast<float>(c->Position().x() * 25.4 / dpi);
            m->FDocTop = static_cast<float>(c->Position().y() * 25.4 / dpi);
            m->FDocWidth = static_cast<float>(c->Width() * 25.4 / dpi);
            m->FDocHeight = static_cast<float>(c->Height() * 25.4 / dpi);
            // Refits after the read-back, so it works with the final box, and before the listeners
            // hear of the change.
            if ((allow & am_resize) && corner)
                S->refitAfterHandleResize();
            if ((c->Move || c->Rotate) && S->OnPosChange)
                S->OnPosChange(S);
            if (corner && S->OnSizeChange)
                S->OnSizeChange(S);
            if (S->OnShapeMouseBoundsChange)
                S->OnShapeMouseBoundsChange(S, c->LeftTop, c->RightTop, c->LeftBottom, c->RightBottom, c->Move,
                                            Shift & Qt::ControlModifier);
        }
    }
    repaintForHover(wasover);
    // The listener gets scene coordinates during a drag, but the control's local ones otherwise.
    if (OnShapeMouseMove)
        OnShapeMouseMove(this, Shift, ex, ey);
}

// Closes what ControlMouseDown opened. The shared state is copied and cleared first, so the
// callbacks run with no drag active; only d.c survives them, for the refresh at the end.
void TDtpShape::ControlMouseUp(TBaseFMXDtp *, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y)
{
    TDownInfo &d = DownInfo();
    const bool m = d.moved;
    const QString id = d.undoid;
    d.undoid.clear();
    d.moved = false;
    SetShapeMouseDown(d, false);
    d.s = nullptr;
    // The press opened the undo step before anyone knew whether a drag would follow. A plain click
    // therefore cancels it by its id, and only real movement confirms it.
    if (m) {
        if (OnChange)
            OnChange(this);
    } else if (OnCancelPreChange) {
        OnCancelPreChange(id);
    }
    if (OnShapeMouseup)
        OnShapeMouseup(this, Shift, Button, X, Y);
    // The page is reached through the control's own parents and refreshed after the listeners have
    // run, so their changes are drawn too.
    if (TBaseFMXDtp *c = d.c) {
        d.c = nullptr;
        if (c->pare && c->pare->pare)
            c->pare->pare->refresh();
    }
}

void TDtpShape::ControlMouseEnter(TBaseFMXDtp *)
{
    const bool wasover = FMouseOverMe;
    // Entering a shape while a press is active, as when dragging another one across it, does not
    // mark it as hovered.
    FMouseOverMe = !IsShapeMouseDown(0);
    repaintForHover(wasover);
}

void TDtpShape::ControlMouseLeave(TBaseFMXDtp *)
{
    const bool wasover = FMouseOverMe;
    FMouseOverMe = false;
    repaintForHover(wasover);
}
