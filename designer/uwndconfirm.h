#pragma once

#include "ubookform.h"

#include <memory>

class QLabel;
class TBitmapSpeedButton;
class TStringObject;

namespace Ui {
class Twndconfirm;
}

// A question of a property panel: its text, "ACEPTAR" and "CANCELAR".
class Twndconfirm : public TWNDDialog
{
    Q_OBJECT
public:
    explicit Twndconfirm(QWidget *parent = nullptr);
    ~Twndconfirm() override;

    // p: a TStringObject, whose text L1 shows; kept in P for the OK callback.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    QLabel *L1() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

    TStringObject *P = nullptr; // the caller's

private:
    std::unique_ptr<Ui::Twndconfirm> ui;
};
