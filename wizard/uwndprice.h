#pragma once

#include "ubookform.h"
#include "windowregistry.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSession;
class TWebproduct;
class QLabel;
class TBitmapSpeedButton;

namespace Ui {
class TWNDprice;
}

// The finish options that price the current product, in product order:
// of the finishes marked pre or post that the finishes catalogue holds,
// the selected option's id, unless the pages' base templates (when given)
// have a surcharge whose disabledacabados lists the finish's id (one id a
// line, exact text).
QStringList priceOptions(const TSession &s, const TWebproduct &prod, const QStringList *LPagesIn);

// The price box: the dialog that carries the price of the current product
// that the wizard's steps and the designer ask for (the designer through
// PriceWindow, as it cannot see the wizard). No step shows it.
class TWNDprice : public TWNDDialog, public PriceWindow
{
    Q_OBJECT
public:
    explicit TWNDprice(QWidget *parent = nullptr);
    ~TWNDprice() override;

    // The price with VAT of the current product for numpages pages, with
    // the selected finishes and the pages' base templates (null: none).
    // Fetches the finishes catalogue first when the session has none. With
    // onserver the server prices it, under the busy indicator. A local price
    // is the total as the purchase summary shows it (in tenths where the
    // store hides the VAT and the breakdown). Failures of the fetch and of
    // the calculation reach the caller.
    float CalcPreu(int numpages, const QStringList *LPagesIn, bool onserver) override;

    void Init(TObject *p) override;
    void BokClick(TObject *Sender);

    QWidget *LO() const;
    QLabel *Lpreu() const;
    TBitmapSpeedButton *Bok() const;

private:
    std::unique_ptr<Ui::TWNDprice> ui;
};
