#pragma once

#include "panelsupport.h"
#include "ubookform.h"
#include "udtpshape.h"

#include <QPointer>

#include <memory>

class QComboBox;
class QFrame;
class QTimer;
class TBitmapSpeedButton;
class TDtpBackGround;
class Twndpalete;

namespace Ui {
class WNDDegradats;
}

// The gradient editor of a background: a start and an end palette and the
// direction. Picks go to the background at once; a burst of picks within a
// second is one undo step. "Cancelar" gives the background back its two
// colours and direction; "Modo color plano" hands the background back to
// the plain colour window.
class Twnddegradats : public TToolForm
{
    Q_OBJECT
public:
    explicit Twnddegradats(QWidget *parent = nullptr);
    ~Twnddegradats() override;

    void setdata(TDtpBackGround *bck, TNotifyEvent onchange, TNotifyEvent OnAcepted, TNotifyEvent OnCanceled,
                 TNotifyEvent OnShowColor, quint32 color1, quint32 color2, int dir);
    void getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const;
    void setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4);

    quint32 initcolor1() const { return FInitialColor1; }
    quint32 initcolor2() const { return FInitialColor2; }
    int initcolordir() const { return FInitialdir; }

    // --- handlers --------------------------------------------------------------------------------
    void CPColor1Change();
    void CPColor2Change();
    void CBDirChange();
    void BOkClick();
    void BCancelClick();
    void BDegradadosClick();
    void TUpdateImaTimer();

    // --- controls --------------------------------------------------------------------------------
    QFrame *LColor() const;
    QComboBox *CBDir() const;
    TBitmapSpeedButton *button(const QString &name) const;

    // --- fields and events -----------------------------------------------------------------------------
    Twndpalete *CPColor1 = nullptr;
    Twndpalete *CPColor2 = nullptr;
    quint32 _backcolor1 = 0;
    quint32 _backcolor2 = 0;
    ShapePointer<TDtpBackGround> bck; // weak: null once the object is freed
    TNotifyEvent fonchange;
    TNotifyEvent FOnShowColor;
    TNotifyEvent FOnAcepted;
    TNotifyEvent FOnCanceled;
    TNotifyEvent FonColorPredefschange;
    quint32 FInitialColor1 = 0;
    quint32 FInitialColor2 = 0;
    int FInitialdir = 0;
    QTimer *TUpdateIma = nullptr;
    // The run of quick picks that shares one undo step.
    EditRun m_editRun;

private:
    void FormCreate();
    void applyColour(bool second);
    void mirrorPredef(Twndpalete *to, int index, quint32 c);

    std::unique_ptr<Ui::WNDDegradats> ui;
    QPointer<QFrame> m_root;
    bool m_dirHandler = true;
};
