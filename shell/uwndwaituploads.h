#pragma once

#include "datetime.h"
#include "tobject.h"
#include "ubookform.h"

#include <QString>

#include <memory>

class QLabel;
class QTimer;
class TBitmapSpeedButton;

namespace Ui {
class TWNDWaitUploads;
}

// What the host is doing while it waits for the uploads.
enum TAction { fa_save, fa_saveandcompra, fa_compra, fa_saveandexit, fa_saveandclose, fa_saveandexit_notify };

// The wait dialog's parameter: only Action and forcesave change the dialog;
// the rest is carried for the host.
class TInfoWaitUploads : public TObject
{
public:
    TInfoWaitUploads() = default;
    TInfoWaitUploads(bool forcesave, TAction Action, bool eltenimsencer, bool fromautomatic, const QString &nomzip,
                     TDateTime data, bool projectrenamed);
    void assign(const TInfoWaitUploads &source);

    TAction Action = fa_save;
    bool forcesave = false;
    bool eltenimsencer = false;
    bool fromautomatic = false;
    bool projectrenamed = false;
    QString nomzip;
    TDateTime data = 0;
};

// The overlay that waits until the project's photos have reached the
// server: it polls the session's uploader every two seconds, shows how many
// are left or why they cannot be sent, and answers FOnOk when none is left
// or FOnCancel when the user gives up.
class TWNDWaitUploads : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDWaitUploads(QWidget *parent = nullptr);
    ~TWNDWaitUploads() override;

    // p: a TInfoWaitUploads (null keeps the defaults).
    void Init(TObject *p) override;
    // Stops a running wait and fires FOnCancel; nothing when none runs.
    void CancelWait();
    void BCancelClick();
    // The poll (timer T, and once from Init).
    void TTimer();

    TInfoWaitUploads *info = nullptr;
    QTimer *T = nullptr;

    QLabel *L1() const;
    QLabel *L2() const;
    QLabel *LPending() const;
    TBitmapSpeedButton *BCancel() const;

private:
    std::unique_ptr<Ui::TWNDWaitUploads> ui;
};
