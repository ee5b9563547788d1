/*
 * Offers three ways out of a project with unsaved changes and reports each through its own event.
 * Init enables the buttons and shows the current project's name, so a project must be open; a
 * timer then moves the focus to the field. Nothing is saved or closed here: the receiver of the
 * event acts on it, and the name stays in EName.
 */
#include "uwndsaveexit.h"

#include "ui_uwndsaveexit.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"

#include <QTimer>

TWNDSaveExit::TWNDSaveExit(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDSaveExit>())
{
    ui->setupUi(this);
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->EName);
    TInit = new QTimer(this);
    TInit->setInterval(100);
    connect(TInit, &QTimer::timeout, this, &TWNDSaveExit::TInitTimer);
    ui->BSave->OnClick = [this](TObject *) { BSaveClick(); };
    ui->BNoSave->OnClick = [this](TObject *) { BNoSaveClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    RegisterReadyForm(this);
}

TWNDSaveExit::~TWNDSaveExit() = default;

// Has to run before each showing, since an earlier answer disabled the buttons.
void TWNDSaveExit::Init(TObject *)
{
    enableButtons({ui->BSave, ui->BNoSave, ui->BCancel});
    ui->EName->setText(TSession::instance()->currentproj->name);
    TInit->start();
    translateDialog(this);
}

void TWNDSaveExit::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->BSave, ui->BNoSave, ui->BCancel});
}

void TWNDSaveExit::BSaveClick()
{
    // An empty name is refused before anything is disabled, so the customer can type one and try
    // again. Only saving needs a name; the other two answers skip this check.
    if (ui->EName->text().isEmpty()) {
        refuseEmptyName(ui->EName);
        return;
    }
    fireDisablingButtons(this, FOnOk, {ui->BSave, ui->BNoSave, ui->BCancel}, {ui->EName});
}

// Closing without saving goes out as FOnCancel, while the Cancel button below uses FOnAbort.
// Swapping the two would discard changes when the customer wants to stay.
void TWNDSaveExit::BNoSaveClick()
{
    fireDisablingButtons(this, FOnCancel, {ui->BSave, ui->BNoSave, ui->BCancel}, {ui->EName});
}

void TWNDSaveExit::BCancelClick()
{
    fireDisablingButtons(this, FOnAbort, {ui->BSave, ui->BNoSave, ui->BCancel}, {ui->EName});
}

void TWNDSaveExit::TInitTimer()
{
    TInit->stop();
    focusAtEnd(ui->EName);
}

QLineEdit *TWNDSaveExit::EName() const
{
    return ui->EName;
}

TBitmapSpeedButton *TWNDSaveExit::BSave() const
{
    return ui->BSave;
}

TBitmapSpeedButton *TWNDSaveExit::BNoSave() const
{
    return ui->BNoSave;
}

TBitmapSpeedButton *TWNDSaveExit::BCancel() const
{
    return ui->BCancel;
}
