/*
 * Asks for a project name and passes the outcome to FOnOk or FOnCancel. Init fills the field from
 * the session's current project, which must exist, and starts a short timer that moves the focus
 * there. Nothing here writes the name back to the project: the edited text stays in EName.
 */
#include "uwndsave.h"

#include "ui_uwndsave.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"

#include <QTimer>

TWNDSave::TWNDSave(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDSave>())
{
    ui->setupUi(this);
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->EName);
    TInit = new QTimer(this);
    TInit->setInterval(100);
    connect(TInit, &QTimer::timeout, this, &TWNDSave::TInitTimer);
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    connect(ui->EName, &QLineEdit::returnPressed, this, &TWNDSave::BokClick);
    RegisterReadyForm(this);
}

TWNDSave::~TWNDSave() = default;

void TWNDSave::Init(TObject *)
{
    enableButtons({ui->Bok, ui->BCancel});
    ui->EName->setText(TSession::instance()->currentproj->name);
    TInit->start();
    translateDialog(this);
}

void TWNDSave::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BCancel});
}

void TWNDSave::BokClick()
{
    // Return in the name field calls this directly, not through the button, so without this check
    // a second Return would fire FOnOk again after the first had disabled Bok.
    if (!ui->Bok->Enabled())
        return;
    if (ui->EName->text().isEmpty()) {
        refuseEmptyName(ui->EName);
        return;
    }
    fireDisablingButtons(this, FOnOk, {ui->Bok, ui->BCancel}, {ui->EName});
}

void TWNDSave::BCancelClick()
{
    fireDisablingButtons(this, FOnCancel, {ui->Bok, ui->BCancel}, {ui->EName});
}

void TWNDSave::TInitTimer()
{
    // A QTimer repeats by default; stopping it gives one focus move per Init.
    TInit->stop();
    focusAtEnd(ui->EName);
}

QLineEdit *TWNDSave::EName() const
{
    return ui->EName;
}

TBitmapSpeedButton *TWNDSave::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDSave::BCancel() const
{
    return ui->BCancel;
}
