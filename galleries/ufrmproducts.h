#pragma once

#include "ubookform.h"
#include "udtptypes.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpPage;
class TWebproduct;
class TWebtemplate;
class TWebTheme;

namespace Ui {
class TFrmProducts;
}

using TDownLoadTemplateProgressEvent = std::function<void(int i)>;
using TOnNeedShowConfirmProductChangeDialog =
    std::function<void(TWebproduct *p, TNotifyEvent onconfirm, TNotifyEvent oncancel)>;
using TOnRequireCreaPages = std::function<void(int m, bool forcetemplatesfromprod)>;

// The product panel: the categories of the session's product environment
// and the products of the chosen one. Picking another product asks for
// confirmation, then moves the project to it: its theme (kept by code or
// name), its templates, its finishes' defaults, every page resized with its
// objects in proportion, and pages added or removed to its page limits.
class TFrmProducts : public TToolForm
{
    Q_OBJECT
public:
    explicit TFrmProducts(QWidget *parent = nullptr);
    ~TFrmProducts() override;

    // One page's layout recorded by its id while the product changes.
    class TPageInfo
    {
    public:
        TPageInfo(const QString &pageid, std::unique_ptr<TDeletePagesInfo> info)
            : pageid(pageid), info(std::move(info))
        {
        }
        QString pageid;
        std::unique_ptr<TDeletePagesInfo> info;
    };

    void Init(TdtpDocument *doc);
    void CategoryButtonClick(TBitmapSpeedButton *button);
    void ProductButtonClick(TBitmapSpeedButton *button);
    // The confirmation dialog's answers (sender: the dialog).
    void ConfirmProductChange(TObject *sender);
    void CancelProductChange(TObject *sender);
    void BHideClick();
    void BUpClick();
    void BDownClick();
    void SBCatsResize();
    void SBprodsResize();

    // The page's objects as fractions of its halves or of its whole width,
    // with its frame.
    static std::unique_ptr<TDeletePagesInfo> CapturePageLayout(TDtpPage *page);
    // Places them in the page's frame now; nothing moves when the frame's
    // width and height are as recorded.
    static void RestorePageLayout(TDtpPage *page, std::unique_ptr<TDeletePagesInfo> info);
    // The new product's theme: the one with the current theme's code, else
    // its name (kept), else a random theme of a random main theme; null
    // when the product offers none.
    static TWebTheme *chooseTheme(const TWebproduct *P, const TWebTheme *current, bool &kept);
    static TPageInfo *FindPageInfo(const QList<TPageInfo *> &L, const QString &pageid);
    static void AppendTemplates(QList<TWebtemplate *> &target, const QList<TWebtemplate *> &source);

    const QList<TBitmapSpeedButton *> &productButtons() const { return LButProducts; }
    const QList<TBitmapSpeedButton *> &categoryButtons() const { return LButCats; }
    QLabel *TProdName() const;
    QLabel *TSubprodName() const;

    TDownLoadTemplateProgressEvent FOnDownloadProgress;
    TNotifyEvent FonNeedHide;
    float ofy = 0;
    int FCurrentThumbSelectedIndex = -1;
    TdtpDocument *doc = nullptr;
    TOnNeedShowConfirmProductChangeDialog FOnNeedShowConfirmProductChangeDialog;
    TNotifyEvent FOnNeedHideConfirmProductChangeDialog;
    TOnRequireCreaPages FOnRequireCreaPages;
    // The designer's recording and re-placing of the cover around its spine.
    std::function<std::unique_ptr<TDeletePagesInfo>()> FOnDelPagesPrepare;
    std::function<void(std::unique_ptr<TDeletePagesInfo> &info)> FOnDelPagesPost;
    // The session's template lists were replaced: the template galleries
    // are built again.
    TNotifyEvent FOnTemplatesReplaced;
    // A confirmed change has ended (done or refused): what shows the
    // product is refreshed.
    TNotifyEvent FOnProductChanged;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void ClearProductButtons();
    void ClearCategoryButtons();
    void pressCurrentProduct();
    void pressOnly(const QList<TBitmapSpeedButton *> &L, TBitmapSpeedButton *pressed);
    // The change itself; throws. False when it was abandoned before anything
    // changed (the reason logged and shown).
    bool changeProduct(TWebproduct *P);

    std::unique_ptr<Ui::TFrmProducts> ui;
    QList<TBitmapSpeedButton *> LButProducts; // owned by their scroll boxes
    QList<TBitmapSpeedButton *> LButCats;
    // The panel's controls, which the designer's side column frees first.
    QPointer<QWidget> controlsAlive;
};
