#pragma once

#include "ubookform.h"

#include <memory>

class QLineEdit;
class QTimer;
class TBitmapSpeedButton;

namespace Ui {
class TWNDSaveExit;
}

// Asked before the designer or the program closes with unsaved changes:
// save under the name shown, close without saving, or stay.
class TWNDSaveExit : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDSaveExit(QWidget *parent = nullptr);
    ~TWNDSaveExit() override;

    // No parameter: the three buttons enabled, the project's name in EName.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    // Each disables the three buttons before it fires: FOnOk (only with a
    // name), FOnCancel, FOnAbort.
    void BSaveClick();
    void BNoSaveClick();
    void BCancelClick();
    void TInitTimer();

    QLineEdit *EName() const;
    TBitmapSpeedButton *BSave() const;
    TBitmapSpeedButton *BNoSave() const;
    TBitmapSpeedButton *BCancel() const;

    QTimer *TInit = nullptr;

private:
    std::unique_ptr<Ui::TWNDSaveExit> ui;
};
