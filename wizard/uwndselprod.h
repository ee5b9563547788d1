#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TImageAbsoluteOpacity;
class TVertScrollBox;
class TWebproduct;
class TWebproductcat;
class TWebproductEntorno;
class Twndscreencontroller;

namespace Ui {
class Twndselprod;
}

// The product and size step: the categories of the session's environment
// and the products (sizes) of the chosen one. The chosen product becomes
// the session's product and is priced at once. Next loads what the next
// steps need (holiday calendars, finishes, main themes, once per session),
// presets the finishes that leave no choice and leads on to the finishes,
// theme or image selection step.
class Twndselprod : public TBookForm
{
    Q_OBJECT
public:
    explicit Twndselprod(QWidget *parent = nullptr);
    ~Twndselprod() override;

    bool Init() override;
    void DeInit() override;
    void SetDescription() override;

    void ProdCatButClick(TBitmapSpeedButton *button);
    void ProdButClick(TBitmapSpeedButton *button);
    void ClearCatButtons();
    void ClearProdButtons();
    void BNextClick(TObject *Sender);
    void BPriorClick(TObject *Sender);

    // The download handlers of the categories' and products' pictures and
    // icons, and the environment picture the category step has kept.
    void OnImageCatGetted(TObject *sender, bool cancel);
    void OnIcoCatGetted(TObject *sender, bool cancel);
    void OnImageProdGetted(TObject *sender, bool cancel);
    void OnIcoprodGetted(TObject *sender, bool cancel);
    void OnImageEntornoGetted(TWebproductEntorno *c);

    void SBCatsResize();
    void SBProdsResize();
    void LayleftResize();
    void Layout1Resize() {}
    void Layout3Resize() {}

    QList<TBitmapSpeedButton *> LButCats;
    QList<TBitmapSpeedButton *> LButProducts;
    // 0 nothing chosen here, 1 a category and no product, 2 a product.
    int FNivell = 0;
    // The category chosen at level 1.
    TWebproductcat *FCurrentCat = nullptr;

    // --- controls (LTop and its memos sit in the main window's top bar
    // while the step is shown) ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QWidget *Layleft() const;
    QWidget *LCats() const;
    QWidget *Lprods() const;
    TVertScrollBox *SBCats() const;
    TVertScrollBox *SBprods() const;
    QLabel *TProdName() const;
    QLabel *TSubprodName() const;
    TImageAbsoluteOpacity *Ima() const;
    QLabel *TImawait() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void FormDestroy();
    static Twndscreencontroller *host();
    // A description in MDesc.
    void setDesc(const QString &text);
    // The description of the level's choice.
    QString levelDescription() const;
    // BNext and BPrior enabled again: the step stays.
    void stay();
    // A catalogue the step loads once per session: status text, busy
    // indicator, fetch; a failure is logged with prefix (flagged as an error
    // unless networkErrorsPlain and it is a network error), switches to
    // offline mode and leaves the step usable. Answers whether it loaded.
    bool loadOnce(const QString &status, const QString &done, const QString &prefix, bool networkErrorsPlain,
                  const std::function<void()> &fetch);
    void showNextHint();
    // Whether the category's list places LCats at the top with room for
    // the products below.
    void placeColumns(bool withProducts);
    bool m_catsFill = true;

    std::unique_ptr<Ui::Twndselprod> ui;
    QPointer<QWidget> m_top;
};
