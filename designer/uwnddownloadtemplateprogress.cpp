/*
 * Shows a percentage and a message that the caller passes to Init in a TInfoWNDdownloadprogress.
 */
#include "uwnddownloadtemplateprogress.h"

#include "ui_uwnddownloadtemplateprogress.h"

#include "usession.h"

#include <algorithm>

Twnddownloadtemplateprogress::Twnddownloadtemplateprogress(QWidget *parent)
    : TWNDDialog(parent), ui(std::make_unique<Ui::Twnddownloadtemplateprogress>())
{
    ui->setupUi(this);
    // The caller's text is shown as given.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L1);
    RegisterReadyForm(this);
}

Twnddownloadtemplateprogress::~Twnddownloadtemplateprogress() = default;

void Twnddownloadtemplateprogress::Init(TObject *p)
{
    // A null p or an object of another class casts to null, so the label and bar keep what they
    // show.
    if (const auto *info = dynamic_cast<const TInfoWNDdownloadprogress *>(p)) {
        ui->L1->setText(info->msg);
        // 120 becomes 100 and -5 becomes 0.
        ui->PB->setValue(std::clamp(info->percent, 0, 100));
    }
    if (QWidget *root = rootLayout())
        root->repaint();
}

QLabel *Twnddownloadtemplateprogress::L1() const
{
    return ui->L1;
}

QProgressBar *Twnddownloadtemplateprogress::PB() const
{
    return ui->PB;
}
