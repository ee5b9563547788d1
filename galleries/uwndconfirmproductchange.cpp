#include "uwndconfirmproductchange.h"

#include "ui_uwndconfirmproductchange.h"

#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndscreencontroller.h"

Twndconfirmproductchange::Twndconfirmproductchange(QWidget *parent)
    : TWNDDialog(parent), ui(std::make_unique<Ui::Twndconfirmproductchange>())
{
    ui->setupUi(this);
    ui->Bok->OnClick = [this](TObject *) {
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        if (FOnCancel)
            FOnCancel(this);
    };
    // The product's name is the catalogue's.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->LProduct);
    RegisterReadyForm(this);
}

Twndconfirmproductchange::~Twndconfirmproductchange() = default;

void Twndconfirmproductchange::Init(TObject *p)
{
    newprod = dynamic_cast<TWebproduct *>(p);
    ui->LProduct->setText(newprod ? newprod->name() : QString());
    if (!TSession::InstanceIsNull())
        if (QWidget *root = rootLayout())
            TSession::instance()->TranslateFMXObject(root);
}

void Twndconfirmproductchange::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    if (Twndscreencontroller *main = wndscreencontroller())
        for (TBitmapSpeedButton *b : {ui->Bok, ui->BCancel})
            main->LoadButStyle(b, true, false);
}

TBitmapSpeedButton *Twndconfirmproductchange::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *Twndconfirmproductchange::BCancel() const
{
    return ui->BCancel;
}

QLabel *Twndconfirmproductchange::LProduct() const
{
    return ui->LProduct;
}
