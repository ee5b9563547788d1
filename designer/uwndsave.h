#pragma once

#include "ubookform.h"

#include <memory>

class QLineEdit;
class QTimer;
class TBitmapSpeedButton;

namespace Ui {
class TWNDSave;
}

// The project name dialog of a save: the name the project is saved under.
class TWNDSave : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDSave(QWidget *parent = nullptr);
    ~TWNDSave() override;

    // No parameter: the buttons enabled, the project's name in EName.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    // FOnOk only with a name; the buttons stay disabled until the next Init.
    void BokClick();
    void BCancelClick();
    void TInitTimer();

    QLineEdit *EName() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

    QTimer *TInit = nullptr;

private:
    std::unique_ptr<Ui::TWNDSave> ui;
};
