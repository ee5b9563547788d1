#pragma once

#include "ubookform.h"

#include <memory>

class TBitmapSpeedButton;

namespace Ui {
class TWNDIniciOrExit;
}

// Leaving the designer: back to the start screen, out of the program, or stay.
class TWNDIniciOrExit : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDIniciOrExit(QWidget *parent = nullptr);
    ~TWNDIniciOrExit() override;

    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    TBitmapSpeedButton *BInici() const;
    TBitmapSpeedButton *BExit() const;
    TBitmapSpeedButton *BCancel() const;

private:
    std::unique_ptr<Ui::TWNDIniciOrExit> ui;
};
