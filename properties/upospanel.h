#pragma once

#include "panelsupport.h"
#include "ubookform.h"
#include "udtpshape.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class NumberBox;
class QFrame;
class TBitmapSpeedButton;
class TDtpShape;

namespace Ui {
class WNDPosPanel;
}

// A drag of the floating panel: the pointer in absolute coordinates.
using TOnDrag = std::function<void(float x, float y)>;

// The position, size and angle of one page object in millimetres and
// degrees: four boxes and the angle box, each typed or stepped by 5. Every
// value goes to the object through ApplyPosPanelValue, which keeps the
// object inside the editable part of its page; a typed edit is one undo
// step of the page. The designer shows one floating instance; each object
// panel keeps a private one.
class TWNDPosPanel : public TToolForm
{
    Q_OBJECT
public:
    explicit TWNDPosPanel(QWidget *parent = nullptr);
    ~TWNDPosPanel() override;

    // Binds the panel to s, or unbinds it with null.
    void setshape(TDtpShape *s);
    // Shows s's values in the five boxes.
    void SetPos(TDtpShape *s);
    // While v, the rows and the close button let the mouse through to the
    // root, so that a drag of the panel over them reaches it.
    void dragging(bool v);
    // The one road that writes to the object: the box's quantity becomes x,
    // held inside the editable part; with confirm the open bracket closes.
    void ApplyPosPanelValue(NumberBox *SB, float x, bool confirm);
    // The document's current object is about to change.
    void PreShapeChange(TObject *Sender);

    // --- the boxes' protocol and the buttons ---------------------------------------
    void EnterBox(NumberBox *SB);
    void ExitBox(NumberBox *SB);
    void KeyUpBox(quint16 &Key, NumberBox *SB);
    void StepBox(NumberBox *SB, float step);
    void BOkClick();

    // --- controls --------------------------------------------------------------------
    QFrame *LColor() const;
    NumberBox *SBLeft() const;
    NumberBox *SBTop() const;
    NumberBox *SBAncho() const;
    NumberBox *SBAlto() const;
    NumberBox *SBAngle() const;
    TBitmapSpeedButton *button(const QString &name) const;

    // --- events (fired only when set) ---------------------------------------------------
    TNotifyEvent fOnShapeBoundsChange; // sender: the object
    TNotifyEvent FOnClose;             // sender: the panel
    TOnDrag FOnBeginDrag;
    TOnDrag FOnDrag;
    TOnDrag FOnEndDrag;

    // --- fields ------------------------------------------------------------------------------
    float initialvalue = 0;
    BoxBracket currentundo;
    ShapePointer<TDtpShape> s; // weak: null once the object is freed
    NumberBox *FCurrentSB = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void wireBox(NumberBox *SB);
    void LColorMouseDown(QPointF local);
    void LColorMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPointF local);
    void LColorMouseUp(QPointF local);
    QPointF LocalToAbsolute(QPointF local) const;
    // The half of the page that bounds the object, and the page's own half.
    TDtpShape *referenceHalf() const;
    bool rightHalfPage() const;
    // The left box's value for a left edge, and back.
    float shownLeft(float docleft) const;
    void showLeft(float docleft);
    void detachExit(NumberBox *SB, bool detach);
    void attachPosChange(TDtpShape *shape);

    std::unique_ptr<Ui::WNDPosPanel> ui;
    bool m_exitDetached = false;
    QPointer<QFrame> m_root;
};
