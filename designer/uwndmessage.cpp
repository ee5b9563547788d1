/*
 * Shows a single message with one accept button: Init puts the text in the label, and a click on
 * the button is passed on to FOnOk if a handler is set.
 */
#include "uwndmessage.h"

#include "ui_uwndmessage.h"

#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwndscreencontroller.h"

TWNDMessage::TWNDMessage(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDMessage>())
{
    ui->setupUi(this);
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L1);
    ui->Bok->OnClick = [this](TObject *) {
        if (FOnOk)
            FOnOk(this);
    };
    RegisterReadyForm(this);
}

TWNDMessage::~TWNDMessage() = default;

// An object of another type, or null, fails the cast and leaves the label's previous text in
// place.
void TWNDMessage::Init(TObject *p)
{
    if (auto *info = dynamic_cast<TInfoWNDMessage *>(p))
        ui->L1->setText(info->msg);
}

void TWNDMessage::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    if (Twndscreencontroller *main = wndscreencontroller())
        main->LoadButStyle(ui->Bok, true, false);
}

QLabel *TWNDMessage::L1() const
{
    return ui->L1;
}

TBitmapSpeedButton *TWNDMessage::Bok() const
{
    return ui->Bok;
}
