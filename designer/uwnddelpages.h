#pragma once

#include "ubookform.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QScrollBar;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpPage;
class TWindowLessPagethumb;

namespace Ui {
class TWNDDelPages;
}

// Deletes pages of a book: one thumbnail per page, a click marks or unmarks
// its page (the cover, a single first or last page and pages below the
// product's minimum are refused); OK, allowed for a positive multiple of
// the product's increment, lists the marked pages in LToDelete.
class TWNDDelPages : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDDelPages(QWidget *parent = nullptr);
    ~TWNDDelPages() override;

    // p: the TdtpDocument.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    void BokClick();
    void BCancelClick();
    void SBChange();
    void SBThumbsResize();
    void AddPageThumb(TDtpPage *page);
    void TogglePageForDeletion(int index);
    void UpdateDeleteCount();
    // Places the thumbnails in rows; answers the content's height.
    float LayoutThumbs();
    void LabelThumb(int index);
    QString PageLabel(int i) const;
    void ClearThumbs();

    int thumbCount() const { return int(Lthumbs.size()); }
    bool marked(int index) const { return Tags.value(index) == 1; }
    // The thumbnail's picture on the dialog, its caption and place.
    QLabel *thumbView(int index) const { return Views.value(index); }
    QString thumbCaption(int index) const;
    int columns() const { return fcolumns; }
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    QLabel *L1() const;
    QLabel *L3() const;
    QWidget *SBThumbs() const;
    QScrollBar *SB() const;

    int FCurrentPageThumbSelectedIndex = -1;
    float ofy = 0;
    TdtpDocument *doc = nullptr;
    // Filled by OK, in page order; the pages are the document's.
    QList<TDtpPage *> LToDelete;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TWNDDelPages> ui;
    // One per page in page order, owned; Tags[i] is 1 while page i is
    // marked; Views[i] shows thumbnail i in SBThumbs.
    QList<TWindowLessPagethumb *> Lthumbs;
    QList<int> Tags;
    QList<QLabel *> Views;
    int fcolumns = 1;
};
