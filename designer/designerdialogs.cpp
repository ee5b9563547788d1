// The designer's dialogs: one at a time, in the dialog layer over the window.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "uwndselectdirectory.h"

#include <QTimer>

void TWNDMaquetador::ShowDialogPanel(TWNDDialog *dialog, TObject *data, TNotifyEvent onOk, TNotifyEvent onCancel,
                                     TNotifyEvent onAbort, bool centred)
{
    if (!dialog)
        return;
    // 1. No reminder while a dialog is up.
    SetSaveReminder(false);
    ui->LEines->hide();
    // 2.
    if (FCurrentWNDDialog)
        HideDialogPanel(FCurrentWNDDialog);
    FCurrentWNDDialog = dialog;
    // 3.
    QWidget *root = dialog->rootLayout();
    if (!root)
        return;
    m_dialogCentred = centred;
    const bool holding = root->parent() == ui->LWND2;
    if (centred && !holding) {
        QSize size = root->size();
        if (size.isEmpty())
            size = root->sizeHint();
        ui->LWND2->resize(size);
    }
    // 4.
    dialog->FOnOk = std::move(onOk);
    dialog->FOnCancel = std::move(onCancel);
    dialog->FOnAbort = std::move(onAbort);
    // 5.
    if (!holding)
        root->setParent(ui->LWND2);
    placeDialog();
    root->show();
    dialog->Init(data);
    // 6.
    if (ui->LWND->isHidden()) {
        ui->LWND->setGeometry(ui->ScaleRoot->rect());
        ui->LWND->show();
        ui->LWND->raise();
    }
    ui->LWND2->show();
    root->setFocus();
}

void TWNDMaquetador::placeDialog()
{
    QWidget *area = ui->LWND;
    QWidget *panel = ui->LWND2;
    QWidget *root = FCurrentWNDDialog ? FCurrentWNDDialog->rootLayout() : nullptr;
    if (m_dialogCentred) {
        const QSize size = panel->size();
        panel->move((area->width() - size.width()) / 2, (area->height() - size.height()) / 2);
        if (root && root->parent() == panel)
            root->setGeometry(panel->rect());
    } else {
        panel->setGeometry(area->rect());
        if (root && root->parent() == panel)
            root->setGeometry(panel->rect().adjusted(5, 5, -5, -5));
    }
}

void TWNDMaquetador::HideDialogPanel(TWNDDialog *dialog)
{
    SetSaveReminder(true);
    // The tool bar shows again where it belongs: in the main window.
    if (ui->LEines->parent() != ui->ScaleRoot)
        ui->LEines->show();
    FCurrentWNDDialog = nullptr;
    // The photo source browser's showing ends: its preview timer stops and
    // its queued cloud downloads are withdrawn.
    if (dialog && dialog == WNDSelectDirectory)
        WNDSelectDirectory->Deinit();
    if (dialog)
        if (QWidget *root = dialog->rootLayout()) {
            root->hide();
            root->setParent(dialog);
        }
    ui->LWND->hide();
}

void TWNDMaquetador::HideSenderDialog(TObject *Sender)
{
    HideDialogPanel(dynamic_cast<TWNDDialog *>(Sender));
}
