#pragma once

#include "paletteevents.h"
#include "ubookform.h"

#include <QPointer>

#include <memory>

class QFrame;
class TBitmapSpeedButton;
class TComboTrackBar;
class Twndpalete;

namespace Ui {
class WNDColor;
}

// The plain colour window: one palette, the transparency of a fill in per
// cent, "Aceptar", "Cancelar" and, for a background, the switch to the
// gradient editor. Every pick reaches the asking panel at once through its
// callbacks; "Cancelar" gives back what the window opened with. The owner
// shows the root LColor after setdata.
class Twndcolor : public TToolForm
{
    Q_OBJECT
public:
    explicit Twndcolor(QWidget *parent = nullptr);
    ~Twndcolor() override;

    void setdata(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange, TOnPaletteAlphaChangeEvent OnAlphachange,
                 TonTractaEnter ontractaenter, TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup,
                 TOnTractaChange ontractachange, TonTractaInc ontractainc, quint32 color, int alpha,
                 TNotifyEvent OnAcepted, TNotifyEvent OnCanceled, TNotifyEvent OnShowDegradats,
                 bool setbackcolorvisible);
    void setinitvalues(quint32 c1, quint32 c2, int dir);
    void getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const;
    void setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4);

    quint32 initcolor() const { return FInitialColor; }
    quint32 initcolor2() const { return FInitialColor2; }
    int initcolordir() const { return FInitialColorDir; }

    // The transparency shown for an alpha, and the alpha of a percentage.
    static int alphaToPercent(int alpha);
    static int percentToAlpha(double percent);

    // --- handlers --------------------------------------------------------------------------------
    void CBAlphaChange(bool fromControl);
    bool CBAlphaKeyDown(int key);
    void BOkClick();
    void BCancelClick();
    void BDegradadosClick();

    // --- controls --------------------------------------------------------------------------------
    QFrame *LColor() const;
    TComboTrackBar *CBAlpha() const;
    TBitmapSpeedButton *button(const QString &name) const;
    QWidget *control(const QString &name) const;

    // --- fields and events -----------------------------------------------------------------------------
    quint32 FInitialColor = 0;
    quint32 FInitialColor2 = 0;
    int FInitialColorDir = 0;
    int FInitialAlpha = 0;
    bool FShowAlpha = false;
    TNotifyEvent FOnShowDegradats;
    TNotifyEvent FOnAcepted;
    TNotifyEvent FOnCanceled;
    TNotifyEvent FonColorPredefschange;
    TOnPaletteColorChangeEvent FOncolorchange;
    TOnPaletteAlphaChangeEvent FOnAlphachange;
    TonTractaEnter Fontractaenter;
    TonTractaExit Fontractaexit;
    TonTractaKeyUp Fontractakeyup;
    TOnTractaChange Fontractachange;
    TonTractaInc Fontractainc;
    Twndpalete *wndpalete = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void showAlphaBox(int alpha);

    std::unique_ptr<Ui::WNDColor> ui;
    QPointer<QFrame> m_root;
    bool m_alphaHandler = true;
};
