/*
 * Shows a palette and a transparency box on a root frame and passes the picks to callbacks
 * supplied for the current opening. setdata loads the colour and alpha first and installs the
 * callbacks afterwards; the palette and alpha handlers then stay quiet while the root is hidden.
 * Alpha is 0 to 255 towards the panel and a percentage of transparency in the box. The opening
 * values stay in the FInitial fields, and cancelling sends them back through the same callbacks. A
 * hidden number box just forwards its focus, key and step events to the asking panel.
 */
#include "uwndcolor.h"

#include "ui_uwndcolor.h"

#include "numberbox.h"
#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ucombotrackbar.h"
#include "uwndpalete.h"
#include "rounding.h"

#include <QKeyEvent>

Twndcolor::Twndcolor(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDColor>())
{
    ui->setupUi(this);
    FormCreate();
}

Twndcolor::~Twndcolor()
{
    // The palette object was created without a parent, and just its LO widget sits inside the
    // root. It needs its own delete, before the root that holds that widget.
    delete wndpalete;
    // The root may sit in the designer's view; it goes with the window.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void Twndcolor::FormCreate()
{
    lay = ui->LColor;
    m_root = ui->LColor;
    ui->LColor->hide();
    wndpalete = new Twndpalete;
    wndpalete->LO()->setParent(ui->LColor);
    wndpalete->LO()->move(13, 8);
    wndpalete->LO()->show();
    // The visibility test keeps colours set while the window is closed from reaching a panel.
    wndpalete->fonchange = [this](TObject *) {
        if (ui->LColor->isVisible() && FOncolorchange)
            FOncolorchange(wndpalete->color());
    };
    // The listener gets this form as sender and can read the four presets back through getpredefs.
    wndpalete->fOnpredef = [this](int, quint32) {
        if (FonColorPredefschange)
            FonColorPredefschange(this);
    };
    TComboTrackBar *box = ui->CBAlpha;
    box->SetRange(0, 100);
    box->SetDecimalDigits(3);
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    // m_alphaHandler is false while the code itself writes the box, so such a write is not taken
    // for a user's change.
    box->OnChange = [this](TObject *) {
        if (m_alphaHandler)
            CBAlphaChange(true);
    };
    // The filter lets eventFilter see Enter before the box handles it.
    box->installEventFilter(this);
    // The hidden alpha box hands its protocol to the asking panel.
    NumberBox *hidden = ui->TBBCKAlpha;
    hidden->SetRange(0, 255);
    hidden->OnEnter = [this](TObject *b) {
        if (Fontractaenter)
            Fontractaenter(static_cast<NumberBox *>(b));
    };
    hidden->OnExit = [this](TObject *b) {
        if (ui->LColor->isVisible() && Fontractaexit)
            Fontractaexit(static_cast<NumberBox *>(b));
    };
    hidden->OnKeyUp = [this](TObject *b, quint16 &key, QChar &, Qt::KeyboardModifiers) {
        if (Fontractakeyup)
            Fontractakeyup(key, static_cast<NumberBox *>(b));
    };
    ui->BDecAlpha->OnClick = [this](TObject *) {
        if (Fontractainc)
            Fontractainc(ui->TBBCKAlpha, -10);
    };
    ui->BAddAlpha->OnClick = [this](TObject *) {
        if (Fontractainc)
            Fontractainc(ui->TBBCKAlpha, 10);
    };
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    ui->BDegradados->OnClick = [this](TObject *) { BDegradadosClick(); };
    RegisterReadyForm(this);
}

QFrame *Twndcolor::LColor() const
{
    return ui->LColor;
}

TComboTrackBar *Twndcolor::CBAlpha() const
{
    return ui->CBAlpha;
}

TBitmapSpeedButton *Twndcolor::button(const QString &name) const
{
    return ui->LColor->findChild<TBitmapSpeedButton *>(name);
}

QWidget *Twndcolor::control(const QString &name) const
{
    return ui->LColor->findChild<QWidget *>(name);
}

int Twndcolor::alphaToPercent(int alpha)
{
    // Transparency runs against alpha: 255 gives 0, 0 gives 100, and 128 gives 127 / 255 * 100 =
    // 49.8, so 50.
    return (roundHalfEvenInt((255.0 - alpha) / 255.0 * 100.0));
}

int Twndcolor::percentToAlpha(double percent)
{
    // 50 per cent gives 127.5, which rounds half to even to 128. The trip there and back is not
    // exact: alpha 127 shows as 50 and returns as 128.
    return (roundHalfEvenInt(255.0 - percent / 100.0 * 255.0));
}

void Twndcolor::showAlphaBox(int alpha)
{
    m_alphaHandler = false;
    ui->CBAlpha->SetValue(alphaToPercent(alpha));
    m_alphaHandler = true;
}

void Twndcolor::setdata(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                        TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                        TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup, TOnTractaChange ontractachange,
                        TonTractaInc ontractainc, quint32 color, int alpha, TNotifyEvent OnAcepted,
                        TNotifyEvent OnCanceled, TNotifyEvent OnShowDegradats, bool setbackcolorvisible)
{
    FOnAcepted = std::move(OnAcepted);
    FOnCanceled = std::move(OnCanceled);
    FOnShowDegradats = std::move(OnShowDegradats);
    ui->BDegradados->setVisible(bool(FOnShowDegradats));
    FInitialColor = color;
    // Stored before alpha may be raised to 255 below, so that cancelling can give a transparent
    // fill its 0 back.
    FInitialAlpha = alpha;
    // The palette reports to no one while it takes the colour it opens with.
    FOncolorchange = nullptr;
    wndpalete->Setcolor(color);
    const bool becomesOpaque = alpha == 0 && setbackcolorvisible;
    if (becomesOpaque)
        alpha = 255;
    showAlphaBox(alpha);
    FShowAlpha = showalpha;
    for (QWidget *w : {static_cast<QWidget *>(ui->LTransp), static_cast<QWidget *>(ui->CBAlpha),
                       static_cast<QWidget *>(ui->LPercent)})
        w->setVisible(showalpha);
    FOncolorchange = std::move(Oncolorchange);
    FOnAlphachange = std::move(OnAlphachange);
    Fontractaenter = std::move(ontractaenter);
    Fontractaexit = std::move(ontractaexit);
    Fontractakeyup = std::move(ontractakeyup);
    Fontractachange = std::move(ontractachange);
    Fontractainc = std::move(ontractainc);
    // A transparent fill turns opaque as soon as the window opens.
    if (becomesOpaque)
        CBAlphaChange(false);
}

void Twndcolor::setinitvalues(quint32 c1, quint32 c2, int dir)
{
    // setdata writes FInitialColor too, so this call has to follow it to last; BCancelClick then
    // sends c1.
    FInitialColor = c1;
    FInitialColor2 = c2;
    FInitialColorDir = dir;
}

void Twndcolor::CBAlphaChange(bool fromControl)
{
    // setdata and CBAlphaKeyDown pass false. setdata needs that, because the root may not be shown
    // yet when it reports the new opacity.
    if (fromControl && !ui->LColor->isVisible())
        return;
    // A window opened without an alpha callback has nowhere to send the
    // value: the change is logged and dropped, never raised in a handler.
    if (!FOnAlphachange) {
        panelLog(QStringLiteral("wndcolor.alpha: no alpha callback, change ignored"), true);
        return;
    }
    FOnAlphachange(percentToAlpha(ui->CBAlpha->Value()));
}

bool Twndcolor::CBAlphaKeyDown(int key)
{
    if (!ui->LColor->isVisible() || (key != Qt::Key_Return && key != Qt::Key_Enter))
        return false;
    bool ok = false;
    const int v = ui->CBAlpha->text().trimmed().toInt(&ok);
    // Text that is not a whole number leaves the key to the box's normal handling.
    if (!ok)
        return false;
    // With the handler off, SetValue reports nothing; the explicit call below sends the value
    // once, as read back from the box.
    m_alphaHandler = false;
    ui->CBAlpha->SetValue(v);
    m_alphaHandler = true;
    CBAlphaChange(false);
    return true;
}

void Twndcolor::BOkClick()
{
    if (FOnAcepted)
        FOnAcepted(this);
    ui->LColor->hide();
    FOnAcepted = nullptr;
}

void Twndcolor::BCancelClick()
{
    // Colour and alpha go back before FOnCanceled runs, so the panel's cancel handler finds them
    // restored; TWNDImaprops::FiletColorCanceled counts on this order.
    if (FOncolorchange)
        FOncolorchange(FInitialColor);
    if (FShowAlpha && FOnAlphachange)
        FOnAlphachange(FInitialAlpha);
    if (FOnCanceled)
        FOnCanceled(this);
    ui->LColor->hide();
}

void Twndcolor::BDegradadosClick()
{
    // Hidden first, so this window is out of the way when the callback brings up the other one.
    ui->LColor->hide();
    if (FOnShowDegradats)
        FOnShowDegradats(this);
}

bool Twndcolor::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->CBAlpha && e->type() == QEvent::KeyPress) {
        if (CBAlphaKeyDown(static_cast<QKeyEvent *>(e)->key()))
            return true;
    }
    return TToolForm::eventFilter(o, e);
}

void Twndcolor::getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const
{
    wndpalete->getpredefcolor(0, c1);
    wndpalete->getpredefcolor(1, c2);
    wndpalete->getpredefcolor(2, c3);
    wndpalete->getpredefcolor(3, c4);
}

void Twndcolor::setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4)
{
    wndpalete->setpredefcolor(0, c1);
    wndpalete->setpredefcolor(1, c2);
    wndpalete->setpredefcolor(2, c3);
    wndpalete->setpredefcolor(3, c4);
}
