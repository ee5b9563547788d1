/*
 * Tells the customer how many images were left out and reports one answer through the OK or cancel
 * callback. The buttons and Init work as a pair: a click on either button disables both, and Init
 * enables them again for the next question. Init also takes over the number object it is given.
 */
#include "uwndconfirmtemplate.h"

#include "ui_uwndconfirmtemplate.h"

#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwndscreencontroller.h"

namespace {

QString confirmTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

} // namespace

TWNDConfirmTemplate::TWNDConfirmTemplate(QWidget *parent)
    : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDConfirmTemplate>())
{
    ui->setupUi(this);
    // The label's text is put together in Init from translated parts and a number, so the form's
    // own translation has to leave it alone.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L2);
    // The first click disables both, so a double click answers once.
    ui->Bok->OnClick = [this](TObject *) {
        // Disabling comes before the callback, so a second click is already shut out while the
        // callback runs.
        ui->Bok->SetEnabled(false);
        ui->BCancel->SetEnabled(false);
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        ui->Bok->SetEnabled(false);
        ui->BCancel->SetEnabled(false);
        if (FOnCancel)
            FOnCancel(this);
    };
    RegisterReadyForm(this);
}

TWNDConfirmTemplate::~TWNDConfirmTemplate() = default;

void TWNDConfirmTemplate::Init(TObject *p)
{
    // Ownership is taken before the type check, so the object is freed on the early return too.
    // The caller must not use it after this call.
    std::unique_ptr<TObject> owned(p);
    const auto *number = dynamic_cast<const TNumber *>(p);
    if (!number)
        return;
    // Undoes the disabling left by an earlier answer; without it a reused dialog could not be
    // answered.
    ui->Bok->SetEnabled(true);
    ui->BCancel->SetEnabled(true);
    ui->L2->setText(confirmTranslate(QStringLiteral("Se han eliminado")) + QLatin1Char(' ') +
                    QString::number(number->n) + QLatin1Char(' ') + confirmTranslate(QStringLiteral("imágenes")));
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LO);
}

void TWNDConfirmTemplate::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    // Without a screen controller the buttons keep the look they have.
    if (Twndscreencontroller *main = wndscreencontroller())
        for (TBitmapSpeedButton *b : {ui->Bok, ui->BCancel})
            main->LoadButStyle(b, true, false);
}

QLabel *TWNDConfirmTemplate::L2() const
{
    return ui->L2;
}

TBitmapSpeedButton *TWNDConfirmTemplate::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDConfirmTemplate::BCancel() const
{
    return ui->BCancel;
}
