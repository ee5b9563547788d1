/*
 * Keeps a snapshot of one image's adjustment and restores it on cancel. setdata must run before
 * the frame is used, since BCancelClick relies on the values it took; BOkClick writes nothing and
 * just hides the frame.
 */
#include "uwndbrillo.h"

#include "ui_uwndbrillo.h"

#include "numberbox.h"
#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "udtpeffect.h"
#include "udtpimage.h"

Twndbrillo::Twndbrillo(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::WNDBrillo>())
{
    ui->setupUi(this);
    m_root = ui->LColor;
    ui->LColor->setAttribute(Qt::WA_StyledBackground);
    ui->LColor->setStyleSheet(QStringLiteral("QFrame#LColor { background-color: rgba(30, 30, 30, 200); }"));
    ui->TBTransp->SetRange(0, 255);
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    RegisterReadyForm(this);
}

Twndbrillo::~Twndbrillo()
{
    if (m_root && m_root->parent() != this)
        delete m_root.data();
}

QFrame *Twndbrillo::LColor() const
{
    return ui->LColor;
}

TBitmapSpeedButton *Twndbrillo::button(const QString &name) const
{
    return ui->LColor->findChild<TBitmapSpeedButton *>(name);
}

void Twndbrillo::setdata(TDtpImage *ima)
{
    fima = ima;
    const TBrilloContrastEffect *e = ima ? ima->FindDtpEffect<TBrilloContrastEffect>() : nullptr;
    // Without an effect the three stored values keep their earlier content, so they count only
    // while forigenabled is true.
    forigenabled = e != nullptr;
    if (e) {
        forigbrillo = e->brillo();
        forigcontraste = e->contraste();
        forigsaturation = e->saturation();
    }
}

void Twndbrillo::BOkClick()
{
    ui->LColor->hide();
}

void Twndbrillo::BCancelClick()
{
    if (fima) {
        // The image returns to its state at setdata: an effect removed since then is added again
        // before its values are set, and one added since then is removed. An image already freed
        // skips this, and the frame still hides.
        runPanelHandler(QStringLiteral("wndbrillo.cancel"), [this] {
            TBrilloContrastEffect *e = fima->FindDtpEffect<TBrilloContrastEffect>();
            if (forigenabled) {
                if (!e)
                    e = fima->AddDtpEffect<TBrilloContrastEffect>();
                e->setBrillo(forigbrillo);
                e->setContraste(forigcontraste);
                e->setSaturation(forigsaturation);
            } else if (e) {
                fima->RemoveDtpEffect(effectClass<TBrilloContrastEffect>());
            }
        }, fima->page());
    }
    ui->LColor->hide();
}
