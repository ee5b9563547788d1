#pragma once

#include "ubookform.h"

#include <memory>

class QLabel;
class TBitmapSpeedButton;
class TWebproduct;

namespace Ui {
class Twndconfirmproductchange;
}

// Asks before the project moves to another product: the product's name,
// "Aceptar" and "Cancelar".
class Twndconfirmproductchange : public TWNDDialog
{
    Q_OBJECT
public:
    explicit Twndconfirmproductchange(QWidget *parent = nullptr);
    ~Twndconfirmproductchange() override;

    // p: the TWebproduct offered.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    QLabel *LProduct() const;

    TWebproduct *newprod = nullptr; // the catalogue's; not owned

private:
    std::unique_ptr<Ui::Twndconfirmproductchange> ui;
};
