/*
 * Shows how many files still wait for upload and tells the host when the count reaches zero or the
 * user cancels. Init copies the host's parameters into info, picks the texts from them, starts
 * timer T and polls at once; from then on T calls TTimer, which rewrites LPending. A running T is
 * what marks a wait as open: both endings stop it before they fire, and CancelWait does nothing
 * without it. The constructor leaves T stopped, so Init has to run first.
 */
#include "uwndwaituploads.h"

#include "ui_uwndwaituploads.h"

#include "clock.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"

#include <QTimer>

namespace {

QString waitTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

} // namespace

TInfoWaitUploads::TInfoWaitUploads(bool forcesave_, TAction Action_, bool eltenimsencer_, bool fromautomatic_,
                                   const QString &nomzip_, TDateTime data_, bool projectrenamed_)
    : Action(Action_), forcesave(forcesave_), eltenimsencer(eltenimsencer_), fromautomatic(fromautomatic_),
      projectrenamed(projectrenamed_), nomzip(nomzip_), data(data_)
{
}

void TInfoWaitUploads::assign(const TInfoWaitUploads &source)
{
    Action = source.Action;
    forcesave = source.forcesave;
    eltenimsencer = source.eltenimsencer;
    fromautomatic = source.fromautomatic;
    projectrenamed = source.projectrenamed;
    nomzip = source.nomzip;
    data = source.data;
}

TWNDWaitUploads::TWNDWaitUploads(QWidget *parent) : TWNDDialog(parent), ui(new Ui::TWNDWaitUploads)
{
    ui->setupUi(this);
    T = new QTimer(this);
    T->setObjectName(QStringLiteral("T"));
    T->setInterval(2000);
    connect(T, &QTimer::timeout, this, &TWNDWaitUploads::TTimer);
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    // The count is written already translated.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->LPending);
    info = new TInfoWaitUploads(false, fa_save, false, false, QString(), dateTimeToDays(Clock::now()), false);
    RegisterReadyForm(this);
}

TWNDWaitUploads::~TWNDWaitUploads()
{
    // T is also a child of the dialog; deleting it here takes it off the child list, so QObject
    // does not delete it a second time.
    delete T;
    T = nullptr;
    delete info;
    info = nullptr;
}

void TWNDWaitUploads::Init(TObject *p)
{
    // The cast gives null for a null p and for an object of another type; info then keeps what it
    // held, which on a reused dialog is the previous wait's data.
    if (const auto *given = dynamic_cast<const TInfoWaitUploads *>(p))
        info->assign(*given);
    const QString crlf = QStringLiteral("\r\n");
    // Tested first, so fa_compra shows these texts whatever forcesave holds; fa_saveandcompra goes
    // on to the forcesave test.
    if (info->Action == fa_compra) {
        ui->L2->setText(waitTranslate(QStringLiteral("Proyecto guardado localmente.")));
        ui->L1->setText(waitTranslate(QStringLiteral("Terminando de guardar el proyecto online...")) + crlf +
                        waitTranslate(QStringLiteral("Si cancelas la espera, se cancelará el proceso de encargo")));
    } else if (info->forcesave) {
        ui->L2->setText(waitTranslate(QStringLiteral("Este proyecto no está disponible localmente")));
        ui->L1->setText(waitTranslate(QStringLiteral("Terminando de guardar el proyecto online...")) + crlf +
                        waitTranslate(QStringLiteral("Si cancelas la espera, no se guardaran los cambios")));
    } else {
        ui->L2->setText(waitTranslate(QStringLiteral("Proyecto guardado localmente.")));
        ui->L1->setText(waitTranslate(QStringLiteral("Terminando de guardar proyecto online...")) + crlf +
                        waitTranslate(QStringLiteral("(Puedes continuar con este proceso en otro momento)")));
    }
    // T must run before the first poll: a poll that finds nothing pending stops it, and a start
    // after that would leave the ended wait polling.
    T->start();
    if (!TSession::InstanceIsNull())
        TSession::instance()->ResetPendingToUploadErrors();
    TTimer();
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // The three texts are written translated above; translating them
        // again from the form's first text would bring back an earlier
        // wait's lines.
        for (QObject *set : {static_cast<QObject *>(ui->LPending), static_cast<QObject *>(ui->L1),
                             static_cast<QObject *>(ui->L2)})
            s->AddTranslateFMXObjectExclusion(set);
        s->TranslateFMXObject(ui->LO, false);
    }
}

void TWNDWaitUploads::TTimer()
{
    // Starts true so that the path without a session, where nobody sets it, ends in the failure
    // text below.
    bool failed = true;
    // Without a session there is no uploader: the count is -1.
    const int n = TSession::InstanceIsNull() ? -1 : TSession::instance()->GetPendingtoUpload(failed);
    // T keeps running after a failure, so a later poll that succeeds replaces this text with the
    // count.
    if (failed) {
        ui->LPending->setText(waitTranslate(QStringLiteral("No es posible guardar el proyecto online")) +
                              QStringLiteral("\r\n") +
                              (n == -1 ? waitTranslate(QStringLiteral("Reinicia la aplicación para volverlo a intentar"))
                                       : waitTranslate(QStringLiteral("Comprueba tu conexión y vuelve a intentarlo"))));
        return;
    }
    ui->LPending->setText(waitTranslate(QStringLiteral("Quedan")) + QLatin1Char(' ') + QString::number(n) +
                          QLatin1Char(' ') + waitTranslate(QStringLiteral("archivos")));
    // Without FOnOk the polling goes on at zero, so a handler set late is still answered by a
    // later tick.
    if (n == 0 && FOnOk) {
        T->stop();
        fireOk();
    }
}

void TWNDWaitUploads::CancelWait()
{
    if (!T || !T->isActive())
        return;
    T->stop();
    fireCancel();
}

void TWNDWaitUploads::BCancelClick()
{
    CancelWait();
}

QLabel *TWNDWaitUploads::L1() const
{
    return ui->L1;
}

QLabel *TWNDWaitUploads::L2() const
{
    return ui->L2;
}

QLabel *TWNDWaitUploads::LPending() const
{
    return ui->LPending;
}

TBitmapSpeedButton *TWNDWaitUploads::BCancel() const
{
    return ui->BCancel;
}
