/*
 * Shows how many minutes the project has gone without a save and passes the answer on through
 * FOnOk or FOnCancel, if set. Init must run before each showing so that the text follows the
 * configured interval; no saving is done here.
 */
#include "uwndsavereminder.h"

#include "ui_uwndsavereminder.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"

TWNDSaveReminder::TWNDSaveReminder(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDSaveReminder>())
{
    ui->setupUi(this);
    // The text is made translated in Init.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L1);
    ui->Bok->OnClick = [this](TObject *) {
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        if (FOnCancel)
            FOnCancel(this);
    };
    RegisterReadyForm(this);
}

TWNDSaveReminder::~TWNDSaveReminder() = default;

void TWNDSaveReminder::Init(TObject *)
{
    TSession *s = TSession::instance();
    // Without a general configuration the text says 0 minutes. With savereminder at 15 the
    // untranslated text begins "Hace 15 minutos que no guardas tu proyecto." and the advice
    // follows on a second line.
    const int minutes = s->genconfig ? s->genconfig->savereminder : 0;
    ui->L1->setText(dialogTranslate(QStringLiteral("Hace")) + QLatin1Char(' ') + QString::number(minutes) +
                    QLatin1Char(' ') + dialogTranslate(QStringLiteral("minutos que no guardas tu proyecto.")) +
                    QStringLiteral("\r\n") + dialogTranslate(QStringLiteral("Se aconseja que lo hagas ahora")));
    translateDialog(this);
}

void TWNDSaveReminder::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BCancel});
}

QLabel *TWNDSaveReminder::L1() const
{
    return ui->L1;
}

TBitmapSpeedButton *TWNDSaveReminder::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDSaveReminder::BCancel() const
{
    return ui->BCancel;
}
