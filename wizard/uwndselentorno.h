#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TImageAbsoluteOpacity;
class TVertScrollBox;
class Twndscreencontroller;

namespace Ui {
class TWNDSelEntorno;
}

// The category step: the store's environments (shown as categories) as a
// column of buttons, with the picture and description of the chosen one,
// which becomes the session's environment. Next leads to the product step.
class TWNDSelEntorno : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDSelEntorno(QWidget *parent = nullptr);
    ~TWNDSelEntorno() override;

    bool Init() override;
    void DeInit() override;
    void SetDescription() override;

    void EntornoButClick(TBitmapSpeedButton *button);
    void ClearEntornoButtons();
    void BNextClick(TObject *Sender);
    void BPriorClick(TObject *Sender);

    // The download handlers of the store's picture and of the environments'
    // pictures and icons.
    void OnImageStoreGetted(TObject *sender, bool cancel);
    void OnImageEntornoGetted(TObject *sender, bool cancel);
    void OnIcoEntornoGetted(TObject *sender, bool cancel);

    void SBCatsResize();
    void LayleftResize();

    // The environment buttons, in catalogue order.
    QList<TBitmapSpeedButton *> LButEntornos;

    // --- controls (LTop and its memos sit in the main window's top bar
    // while the step is shown) ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    TVertScrollBox *SBCats() const;
    QWidget *LCats() const;
    QWidget *Layleft() const;
    QLabel *TCatProdName() const;
    TImageAbsoluteOpacity *Ima() const;
    QLabel *TImawait() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void FormDestroy();
    static Twndscreencontroller *host();
    void showEntornoPicture(bool fromJobData);
    void showHeading();

    std::unique_ptr<Ui::TWNDSelEntorno> ui;
    // The top bar's layout; the main window may free it first.
    QPointer<QWidget> m_top;
};
