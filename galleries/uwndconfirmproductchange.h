#pragma once

#include "ubookform.h"

#include <QList>

#include <memory>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TImageAbsoluteOpacity;
class TdtpDocument;
class TWebproduct;
class TWebtemplate;

namespace Ui {
class Twndconfirmproductchange;
}

// The body template of the product that can take n photos on one page:
// among the single-page templates, the page with the fewest editable image
// slots that still holds n; null when none does.
TWebtemplate *templateForPhotos(const QList<TWebtemplate *> &simples, int n);

// Shows the project's product beside the one the customer picked to replace
// it and tells whether the document's pages fit the new product; OK and
// Cancel hand the decision back to the opener.
class Twndconfirmproductchange : public TWNDDialog
{
    Q_OBJECT
public:
    explicit Twndconfirmproductchange(QWidget *parent = nullptr);
    ~Twndconfirmproductchange() override;

    // p: the TWebproduct offered.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    // A product picture that the product step has kept.
    void OnImageprodGetted(TObject *sender);

    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    // The new product's name.
    QLabel *LProduct() const;
    QLabel *label(const QString &name) const;
    QPlainTextEdit *memo(const QString &name) const;
    TImageAbsoluteOpacity *picture(const QString &name) const;

    TWebproduct *newprod = nullptr; // the catalogue's; not owned
    // The designer's document, set by the designer before it opens the
    // dialog; not owned.
    TdtpDocument *doc = nullptr;

private:
    void showProductPicture(TWebproduct *p, TImageAbsoluteOpacity *ima, QWidget *wait);
    void loadPicture(const TWebproduct *p, TImageAbsoluteOpacity *ima, QWidget *wait);

    std::unique_ptr<Ui::Twndconfirmproductchange> ui;
};
