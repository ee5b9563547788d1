#pragma once

#include "tobject.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class TBitmapSpeedButton;
class TdtpDocument;

namespace Ui {
class TWNDInitialNumPag;
}

// A small form for a book's initial page count for a document: the
// product's page counts with the one recommended for the customer's number
// of photos chosen, how many photos the chosen count holds and its price.
// The chosen count goes into the session's initialnumpages at every change.
// A host shows its "ScaleRoot", calls Init and handles OnOk and Oncancel;
// the form never hides itself.
class TWNDInitialNumPag : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TWNDInitialNumPag(QWidget *parent = nullptr);
    ~TWNDInitialNumPag() override;

    // Fills the form for document (not owned; null prices without base
    // templates).
    void Init(TdtpDocument *document);
    void CBPagesChange();
    void BrecomanatClick();
    void BOkClick();
    void BCancelClick();

    // --- controls ---
    QWidget *ScaleRoot() const;
    QComboBox *CBPages() const;
    TBitmapSpeedButton *Brecomanat() const;
    QLabel *LDesc() const;
    QLabel *Lpreu() const;
    TBitmapSpeedButton *BOk() const;
    TBitmapSpeedButton *BCancel() const;

    int paginesoptimes = 0;
    TNotifyEvent FOnOk;
    TNotifyEvent FOnCancel;
    TdtpDocument *doc = nullptr;

private:
    std::unique_ptr<Ui::TWNDInitialNumPag> ui;
};
