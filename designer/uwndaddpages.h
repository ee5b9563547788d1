#pragma once

#include "ubookform.h"

#include <memory>

class NumberBox;
class QLabel;
class TBitmapSpeedButton;
class TdtpDocument;

namespace Ui {
class TWNDAddPages;
}

// Adds pages to a book: the customer steps the count up and down by the
// product's increment, within the product's maximum; OK with a count fires
// the OK event (the designer adds fnum / 2 spreads), OK without one cancels.
class TWNDAddPages : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDAddPages(QWidget *parent = nullptr);
    ~TWNDAddPages() override;

    // p: the TdtpDocument.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    void BAddClick();
    void BDecClick();
    void BokClick();
    void BCancelClick();
    void UpdateCounts();

    TBitmapSpeedButton *BAdd() const;
    TBitmapSpeedButton *BDec() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    QLabel *LNum() const;
    QLabel *Ltotal() const;
    QLabel *L1() const;
    NumberBox *TB() const;

    TdtpDocument *doc = nullptr;
    // The physical pages to add: a multiple of the increment, never below 0.
    int fnum = 0;

private:
    void FormCreate();

    std::unique_ptr<Ui::TWNDAddPages> ui;
};
