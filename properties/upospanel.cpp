/*
 * Shows and edits the position, size and angle of one page object. setshape binds the object and
 * fills the boxes; from then on the object's OnPosChange refreshes them. Entering a box opens an
 * undo bracket, and leaving it either writes the value through ApplyPosPanelValue and confirms the
 * bracket, or cancels it when nothing changed. The step buttons write through the same method
 * without confirming. The object works in document coordinates, whereas the left box counts from
 * the middle of the spread when the right half is edited, so values are converted both ways. Mouse
 * events on the root frame are passed on as drag callbacks.
 */
#include "upospanel.h"

#include "ui_upospanel.h"

#include "numberbox.h"
#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "ustrutils.h"

#include <QMouseEvent>

#include <algorithm>

TWNDPosPanel::TWNDPosPanel(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDPosPanel>())
{
    ui->setupUi(this);
    FormCreate();
}

TWNDPosPanel::~TWNDPosPanel()
{
    // The object and its document may be gone already: their handlers hold
    // this panel weakly and fall silent with it.
    // The root may sit in another window (the designer's view or an object
    // panel); it goes with this panel unless that window took it along.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void TWNDPosPanel::FormCreate()
{
    lay = ui->LColor;
    m_root = ui->LColor;
    ui->LColor->hide();
    ui->LColor->move(0, 0);
    // The root can be placed in another window, so its mouse events are caught by a filter and not
    // by this panel's own handlers.
    ui->LColor->installEventFilter(this);
    // SBAncho is paired with BAddAlto, and SBAlto with BAddAncho. The table in setshape uses the
    // same pairs; if they differed, a button would be enabled by the permission of a box it does
    // not step.
    const struct
    {
        NumberBox *box;
        float min, max;
        TBitmapSpeedButton *dec, *add;
    } rows[] = {
        {ui->SBLeft, 0, 10000, ui->BDecLeft, ui->BAddleft},
        {ui->SBTop, 0, 10000, ui->BDecTop, ui->BAddTop},
        {ui->SBAncho, 0, 10000, ui->BDecAncho, ui->BAddAlto},
        {ui->SBAlto, 0, 10000, ui->BDecAlto, ui->BAddAncho},
        {ui->SBAngle, -25, 25, ui->BDecAngle, ui->BaddAngle},
    };
    for (const auto &r : rows) {
        r.box->SetRange(r.min, r.max);
        r.box->SetDecimalDigits(2);
        r.box->SetValue(0);
        wireBox(r.box);
        NumberBox *box = r.box;
        r.dec->OnClick = [this, box](TObject *) { StepBox(box, -5); };
        r.add->OnClick = [this, box](TObject *) { StepBox(box, 5); };
    }
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    RegisterReadyForm(this);
}

void TWNDPosPanel::wireBox(NumberBox *SB)
{
    SB->OnEnter = [this](TObject *b) { EnterBox(static_cast<NumberBox *>(b)); };
    // The flag is tested at the moment of leaving, so setshape can take the focus away without the
    // typed value being written.
    SB->OnExit = [this](TObject *b) {
        if (!m_exitDetached)
            ExitBox(static_cast<NumberBox *>(b));
    };
    SB->OnKeyUp = [this](TObject *b, quint16 &Key, QChar &, Qt::KeyboardModifiers) {
        KeyUpBox(Key, static_cast<NumberBox *>(b));
    };
}

// ------------------------------------------------------------------ controls

QFrame *TWNDPosPanel::LColor() const
{
    return ui->LColor;
}
NumberBox *TWNDPosPanel::SBLeft() const
{
    return ui->SBLeft;
}
NumberBox *TWNDPosPanel::SBTop() const
{
    return ui->SBTop;
}
NumberBox *TWNDPosPanel::SBAncho() const
{
    return ui->SBAncho;
}
NumberBox *TWNDPosPanel::SBAlto() const
{
    return ui->SBAlto;
}
NumberBox *TWNDPosPanel::SBAngle() const
{
    return ui->SBAngle;
}

TBitmapSpeedButton *TWNDPosPanel::button(const QString &name) const
{
    // The search starts at the root and not at this panel, so it still finds the buttons after the
    // root has moved to another window.
    return ui->LColor->findChild<TBitmapSpeedButton *>(name);
}

// ------------------------------------------------------------------ geometry of the page

bool TWNDPosPanel::rightHalfPage() const
{
    return s && s->page() && s->page()->editable() == pe_right;
}

TDtpShape *TWNDPosPanel::referenceHalf() const
{
    TDtpPage *p = s ? s->page() : nullptr;
    if (!p)
        return nullptr;
    // Every state other than pe_right uses the left background, the whole spread included; callers
    // must expect null from either.
    return p->editable() == pe_right ? static_cast<TDtpShape *>(p->backgroundR())
                                     : static_cast<TDtpShape *>(p->backgroundL());
}

float TWNDPosPanel::shownLeft(float docleft) const
{
    // On a spread 400 wide, an object at 250 in the right half is shown at 50.
    if (rightHalfPage())
        return docleft - s->page()->DocWidth() / 2;
    return docleft;
}

void TWNDPosPanel::showLeft(float docleft)
{
    ui->SBLeft->SetValue(shownLeft(docleft));
}

// ------------------------------------------------------------------ binding

void TWNDPosPanel::SetPos(TDtpShape *shape)
{
    if (!shape)
        return;
    // The side is read from the object passed in, since shownLeft() would look at the bound one.
    const bool right = shape->page() && shape->page()->editable() == pe_right;
    ui->SBLeft->SetValue(right ? shape->DocLeft() - shape->page()->DocWidth() / 2 : shape->DocLeft());
    ui->SBTop->SetValue(shape->DocTop());
    ui->SBAncho->SetValue(shape->DocWidth());
    ui->SBAlto->SetValue(shape->DocHeight());
    ui->SBAngle->SetValue(shape->DocAngle());
}

void TWNDPosPanel::attachPosChange(TDtpShape *shape)
{
    // The object may outlive the panel, so the callback holds a weak pointer and does nothing once
    // the panel is gone.
    shape->OnPosChange = [p = QPointer(this)](TDtpShape *sh) {
        if (p)
            p->SetPos(sh);
    };
}

void TWNDPosPanel::detachExit(NumberBox *, bool detach)
{
    // One flag serves all boxes, so it must be reset straight after the focus change it is meant
    // to cover.
    m_exitDetached = detach;
}

// Binds the panel to another object, or to none. The order matters: a pending edit is written
// while s is still the old object, because ExitBox works through s, and the boxes are filled last,
// when their range and enabled state already fit the new object.
void TWNDPosPanel::setshape(TDtpShape *news)
{
    // 1.
    if (s)
        s->OnPosChange = nullptr;
    // 2. A value typed but not confirmed goes to the object it was typed
    // for, also when another object takes its place: the document's
    // pre-change event reaches only the panel bound last, so this panel
    // cannot count on it.
    if (news != s && FCurrentSB && s)
        ExitBox(FCurrentSB);
    const TDtpShape *old = s;
    // 3.
    s = news;
    // With no object the boxes keep their last numbers and enabled state, but nothing can be
    // written: the writing methods return when s is null.
    if (!s)
        return;
    // 4.
    if (TdtpDocument *doc = s->document())
        doc->Onprecurrentshapechange = [p = QPointer(this)](TObject *sender) {
            if (p)
                p->PreShapeChange(sender);
        };
    // 5.
    ui->SBAngle->SetRange(-25, dynamic_cast<TDtpLlom *>(s.get()) ? 90 : 25);
    // 6.
    initialvalue = 0;
    // 7. An edit left open in a box that the new object does not let the
    // customer change is given up, not written to the new object.
    const TAllowMovement am = s->AllowMovement();
    for (NumberBox *box : {ui->SBAngle, ui->SBAlto, ui->SBAncho, ui->SBTop, ui->SBLeft})
        if (box->hasFocus() && box == FCurrentSB && box->isEnabled() && !am.testFlag(am_rotate)) {
            cancelBoxBracket(currentundo);
            // Clearing the focus would otherwise run ExitBox, which by now would write the typed
            // text to the new object.
            detachExit(box, true);
            box->clearFocus();
            detachExit(box, false);
        }
    // 8. A bracket still recorded for the object bound before is closed,
    // never just forgotten; an edit of the same object goes on.
    if (news != old)
        cancelBoxBracket(currentundo);
    // 9.
    const struct
    {
        NumberBox *box;
        AllowMovementItem need;
        TBitmapSpeedButton *dec, *add;
    } rows[] = {
        {ui->SBAngle, am_rotate, ui->BDecAngle, ui->BaddAngle}, {ui->SBLeft, am_move, ui->BDecLeft, ui->BAddleft},
        {ui->SBTop, am_move, ui->BDecTop, ui->BAddTop},         {ui->SBAncho, am_resize, ui->BDecAncho, ui->BAddAlto},
        {ui->SBAlto, am_resize, ui->BDecAlto, ui->BAddAncho},
    };
    for (const auto &r : rows) {
        const bool on = am.testFlag(r.need);
        r.box->setEnabled(on);
        r.dec->SetEnabled(on);
        r.add->SetEnabled(on);
    }
    // 10.
    attachPosChange(s);
    SetPos(s);
}

// ------------------------------------------------------------------ writing

void TWNDPosPanel::ApplyPosPanelValue(NumberBox *SB, float x, bool confirm)
{
    // 1.
    if (!s)
        return;
    TDtpShape *shape = s;
    TDtpPage *page = shape->page();
    // OnPosChange is silenced while the bounds are written, since a refresh in the middle would
    // overwrite the boxes. If the handler throws, its brackets are closed and the error is shown,
    // and the callback is attached again after the call.
    runPanelHandler(
        QStringLiteral("pospanel"),
        [&] {
            // 2.
            shape->OnPosChange = nullptr;
            // 3.
            const TDtpShape *R = referenceHalf();
            const bool right = rightHalfPage();
            // Starts from the object's present bounds, so only the value of the edited box differs
            // before the limits are applied.
            float left = shape->DocLeft(), top = shape->DocTop(), width = shape->DocWidth(),
                  height = shape->DocHeight(), angle = shape->DocAngle();
            // Turns the shown number back into a document coordinate: with the right background
            // starting at 200, a typed 50 becomes 250. This mirrors shownLeft() as long as that
            // background starts at the middle of the page.
            if (SB == ui->SBLeft)
                left = right && R ? x + R->DocLeft() : x;
            else if (SB == ui->SBTop)
                top = x;
            else if (SB == ui->SBAncho)
                width = x;
            else if (SB == ui->SBAlto)
                height = x;
            else if (SB == ui->SBAngle)
                angle = x;
            const TPageEditable editable = page ? page->editable() : pe_all;
            // The room the object may fill. With halves 200 wide, editing the left one allows 0 to
            // 200 and the right one 200 to 400. Without a background the page's size is the limit,
            // and without a page the limit is too large to matter.
            const float minLeft = editable == pe_right && R ? R->DocLeft() : 0;
            float maxRight = R ? (editable == pe_left ? R->DocWidth() : R->DocLeft() + R->DocWidth())
                               : (page ? page->DocWidth() : 1e9f);
            float maxBottom = R ? R->DocHeight() : (page ? page->DocHeight() : 1e9f);
            // On a spread whose halves both carry a picture the left half no
            // longer spans the page: the whole spread stays the room.
            if (editable == pe_all && page && page->backgroundR()) {
                const TDtpShape *RR = page->backgroundR();
                // With the left half ending at 200 and the right one at 400, the room grows to
                // 400.
                maxRight = std::max(maxRight, RR->DocLeft() + RR->DocWidth());
                maxBottom = std::max(maxBottom, RR->DocHeight());
            }
            // 4.
            if (left < minLeft) {
                left = minLeft;
                // Goes through the conversion: a right-half object pushed back to 200 shows 0, not
                // 200.
                showLeft(left);
            }
            // 5.
            if (top < 0) {
                top = 0;
                ui->SBTop->SetValue(0);
            }
            // 6.
            if (left + width > maxRight) {
                // The edited value gives way. With the limit at 400 and a width of 150, a typed
                // left of 300 becomes 250; if the width was typed instead, left stays at 300 and
                // the width shrinks to 100. Edits of the other boxes shrink the width too.
                if (SB == ui->SBLeft) {
                    left = maxRight - width;
                    showLeft(left);
                } else {
                    width = maxRight - left;
                    ui->SBAncho->SetValue(width);
                }
            }
            // 7.
            if (top + height > maxBottom) {
                // The same rule downwards: with a limit of 300 and a height of 120, a typed top of
                // 250 becomes 180, while a height typed at that top becomes 50.
                if (SB == ui->SBTop) {
                    top = maxBottom - height;
                    ui->SBTop->SetValue(top);
                } else {
                    height = maxBottom - top;
                    ui->SBAlto->SetValue(height);
                }
            }
            // 8.
            shape->setdocbounds(left, top, width, height, angle, true);
            // 9.
            attachPosChange(shape);
            // 10.
            if (SB != ui->SBLeft)
                showLeft(shape->DocLeft());
            // The other boxes are read back from the object, in case it settled on bounds other
            // than those asked for; the edited box is left as it is.
            if (SB != ui->SBAncho)
                ui->SBAncho->SetValue(shape->DocWidth());
            if (SB != ui->SBAlto)
                ui->SBAlto->SetValue(shape->DocHeight());
            if (SB != ui->SBTop)
                ui->SBTop->SetValue(shape->DocTop());
            // 11.
            if (fOnShapeBoundsChange)
                fOnShapeBoundsChange(shape);
            // 12.
            if (confirm) {
                // The new starting value makes a later ExitBox see no change, so a confirmed edit
                // is not written twice.
                confirmBoxBracket(currentundo);
                initialvalue = float(SB->Value());
            }
        },
        page, &currentundo);
    // The object keeps telling this panel where it is.
    attachPosChange(shape);
}

// ------------------------------------------------------------------ the boxes

void TWNDPosPanel::EnterBox(NumberBox *SB)
{
    if (!s)
        return;
    FCurrentSB = SB;
    // Opened on entering, before any change, so the snapshot holds the state to go back to.
    openBoxBracket(s->page(), currentundo);
    initialvalue = float(SB->Value());
}

void TWNDPosPanel::ExitBox(NumberBox *SB)
{
    if (!s)
        return;
    // Cleared before the value is applied, so that a PreShapeChange arriving meanwhile does not
    // start the same exit again.
    FCurrentSB = nullptr;
    // The box still holding the focus has not taken its text yet.
    SB->SetValue(SB->textValue());
    if (float(SB->Value()) != initialvalue)
        ApplyPosPanelValue(SB, float(SB->Value()), true);
    else
        cancelBoxBracket(currentundo);
}

void TWNDPosPanel::KeyUpBox(quint16 &Key, NumberBox *SB)
{
    // Key 13 writes and confirms while the box keeps the focus. Key 27 only puts the starting
    // number back in the box; the bracket stays open until the box is left.
    if (Key == 13) {
        // The box has taken its text already: a text that is no number
        // left its value as it was.
        ApplyPosPanelValue(SB, StrToFloatDefault(SB->text(), float(SB->Value())), true);
    } else if (Key == 27) {
        SB->SetValue(initialvalue);
    }
}

void TWNDPosPanel::StepBox(NumberBox *SB, float step)
{
    SB->SetValue(SB->Value() + step);
    // The sum is read back from the box, so any limit the box sets applies. Nothing is confirmed:
    // a bracket opened on entering stays open, and several clicks can end as one step.
    ApplyPosPanelValue(SB, float(SB->Value()), false);
}

void TWNDPosPanel::PreShapeChange(TObject *)
{
    if (!FCurrentSB)
        return;
    ExitBox(FCurrentSB);
    // If moving the focus makes the box report its exit again, a value already written equals
    // initialvalue and no bracket is recorded, so the second pass changes nothing.
    ui->BOk->setFocus();
}

void TWNDPosPanel::BOkClick()
{
    // The panel does not close itself; that is left to the listener.
    if (FOnClose)
        FOnClose(this);
}

// ------------------------------------------------------------------ dragging the floating panel

void TWNDPosPanel::dragging(bool v)
{
    // While v is true the mouse passes through these widgets to whatever lies behind them, so they
    // do not interrupt a drag.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->Rectangle1, ui->Rectangle2, ui->Rectangle3, ui->Rectangle4,
                                                      ui->Rectangle5, ui->BOk})
        w->setAttribute(Qt::WA_TransparentForMouseEvents, v);
}

QPointF TWNDPosPanel::LocalToAbsolute(QPointF local) const
{
    QWidget *top = ui->LColor->window();
    // The mapping is done in whole pixels and the rounding is added back: with the frame at (100,
    // 50), local (10.6, 4.2) maps as (11, 4) to (111, 54) and ends as (110.6, 54.2).
    return QPointF(ui->LColor->mapTo(top, local.toPoint())) + (local - QPointF(local.toPoint()));
}

void TWNDPosPanel::LColorMouseDown(QPointF local)
{
    if (FOnBeginDrag) {
        const QPointF a = LocalToAbsolute(local);
        FOnBeginDrag(float(a.x()), float(a.y()));
    }
}

void TWNDPosPanel::LColorMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPointF local)
{
    // Only the left button alone and no modifier key count as a drag; any other combination is
    // ignored.
    if (buttons != Qt::LeftButton || shift != Qt::NoModifier || !FOnDrag)
        return;
    const QPointF a = LocalToAbsolute(local);
    FOnDrag(float(a.x()), float(a.y()));
}

void TWNDPosPanel::LColorMouseUp(QPointF local)
{
    if (FOnEndDrag) {
        const QPointF a = LocalToAbsolute(local);
        FOnEndDrag(float(a.x()), float(a.y()));
    }
}

bool TWNDPosPanel::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->LColor) {
        // These three events are consumed even when no drag callback is set, so the frame itself
        // does not handle them.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            LColorMouseDown(static_cast<QMouseEvent *>(e)->position());
            return true;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(e);
            LColorMouseMove(m->buttons(), m->modifiers(), m->position());
            return true;
        }
        case QEvent::MouseButtonRelease:
            LColorMouseUp(static_cast<QMouseEvent *>(e)->position());
            return true;
        default:
            break;
        }
    }
    return TToolForm::eventFilter(o, e);
}
