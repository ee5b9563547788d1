#pragma once

#include "tobject.h"
#include "ubookform.h"

#include <memory>

class QLabel;
class TBitmapSpeedButton;

namespace Ui {
class TWNDConfirmTemplate;
}

// A number handed to a dialog.
class TNumber : public TObject
{
public:
    explicit TNumber(int n) : n(n) {}
    int n;
};

// Asks whether a template that left photos out stays on the page.
class TWNDConfirmTemplate : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDConfirmTemplate(QWidget *parent = nullptr);
    ~TWNDConfirmTemplate() override;

    // p: a TNumber with the number of photos left out; the dialog frees it.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    QLabel *L2() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

private:
    std::unique_ptr<Ui::TWNDConfirmTemplate> ui;
};
