#pragma once

#include "ubookform.h"

#include <memory>

class QLabel;
class TBitmapSpeedButton;

namespace Ui {
class TWNDSaveReminder;
}

// Reminds the customer, after the configured minutes without a save, to save.
class TWNDSaveReminder : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDSaveReminder(QWidget *parent = nullptr);
    ~TWNDSaveReminder() override;

    // No parameter: the text names the configured minutes.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    QLabel *L1() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

private:
    std::unique_ptr<Ui::TWNDSaveReminder> ui;
};
