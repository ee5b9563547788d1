/*
 * Offers three ways to answer when leaving the designer and reports the one clicked through FOnOk,
 * FOnCancel or FOnAbort; the click handlers do nothing else, so what follows is up to whoever set
 * those events.
 */
#include "uwndiniciorexit.h"

#include "ui_uwndiniciorexit.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"

TWNDIniciOrExit::TWNDIniciOrExit(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDIniciOrExit>())
{
    ui->setupUi(this);
    const auto fire = [this](const TNotifyEvent &event) {
        // An event may be unset, and its button then does nothing.
        if (event)
            event(this);
    };
    ui->BInici->OnClick = [this, fire](TObject *) { fire(FOnOk); };
    ui->BExit->OnClick = [this, fire](TObject *) { fire(FOnCancel); };
    ui->BCancel->OnClick = [this, fire](TObject *) { fire(FOnAbort); };
    RegisterReadyForm(this);
}

TWNDIniciOrExit::~TWNDIniciOrExit() = default;

void TWNDIniciOrExit::Init(TObject *)
{
    translateDialog(this);
}

void TWNDIniciOrExit::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->BInici, ui->BExit, ui->BCancel});
}

TBitmapSpeedButton *TWNDIniciOrExit::BInici() const
{
    return ui->BInici;
}

TBitmapSpeedButton *TWNDIniciOrExit::BExit() const
{
    return ui->BExit;
}

TBitmapSpeedButton *TWNDIniciOrExit::BCancel() const
{
    return ui->BCancel;
}
