#pragma once

#include "ubookform.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QScrollBar;
class QWidget;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpPage;
class TWindowLessPagethumb;

namespace Ui {
class TWNDDelPages;
}

// Deletes pages of a book: one page thumbnail (the strip's kind) per page,
// showing the strip's picture of it; a click marks or unmarks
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
    bool marked(int index) const;
    // The thumbnail of page index and its control on the dialog.
    TWindowLessPagethumb *thumb(int index) const { return Lthumbs.value(index); }
    QWidget *thumbView(int index) const;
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
    int markedCount() const;

    std::unique_ptr<Ui::TWNDDelPages> ui;
    // One per page in page order, owned, each shown in SBThumbs; a
    // thumbnail's Tag is 1 while its page is marked.
    QList<TWindowLessPagethumb *> Lthumbs;
    int fcolumns = 1;
};
