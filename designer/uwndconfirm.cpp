/*
 * Shows a question handed in by the caller and passes the answer on through the OK or cancel
 * callback. The dialog does not close itself here.
 */
#include "uwndconfirm.h"

#include "ui_uwndconfirm.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "ustringobject.h"

Twndconfirm::Twndconfirm(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::Twndconfirm>())
{
    ui->setupUi(this);
    // The question comes from the caller.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L1);
    ui->Bok->OnClick = [this](TObject *) {
        // Either callback may be left unset; the click then does nothing.
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        if (FOnCancel)
            FOnCancel(this);
    };
    RegisterReadyForm(this);
}

Twndconfirm::~Twndconfirm() = default;

void Twndconfirm::Init(TObject *p)
{
    // The object is neither copied nor freed here, so it has to outlive the callbacks that read
    // it. Another type gives null and an empty question, not the previous text.
    P = dynamic_cast<TStringObject *>(p);
    ui->L1->setText(P ? P->str : QString());
    translateDialog(this);
}

void Twndconfirm::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BCancel});
}

QLabel *Twndconfirm::L1() const
{
    return ui->L1;
}

TBitmapSpeedButton *Twndconfirm::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *Twndconfirm::BCancel() const
{
    return ui->BCancel;
}
