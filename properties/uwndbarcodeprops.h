#pragma once

#include "ubookform.h"
#include "udtpshape.h"

#include <QPointer>

#include <memory>

class QFrame;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpBarcode;
class TWNDPosPanel;

namespace Ui {
class WNDBarcodeprops;
}

// The side panel of a QR code: its position panel and the text to encode,
// which "Generar" writes into the code.
class Twndbarcodeprops : public TToolForm
{
    Q_OBJECT
public:
    explicit Twndbarcodeprops(QWidget *parent = nullptr);
    ~Twndbarcodeprops() override;

    void Init() {}
    void setbarcode(TDtpBarcode *s);
    // The memo takes the focus with the code's text, the caret at its end.
    void SetDefFocus();
    void BGeneraClick();

    QFrame *LBarcodeProps() const;
    QPlainTextEdit *MText() const;
    TBitmapSpeedButton *BGenera() const;
    QWidget *control(const QString &name) const;

    ShapePointer<TDtpBarcode> Fbarcode; // weak: null once the object is freed
    TdtpDocument *doc = nullptr;
    TWNDPosPanel *frmpos = nullptr;

private:
    std::unique_ptr<Ui::WNDBarcodeprops> ui;
    QPointer<QFrame> m_root;
};
