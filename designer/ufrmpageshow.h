#pragma once

#include "ubookform.h"
#include "uwndpagethumb.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>

class QTimer;
class TdtpDocument;
class TDtpPage;

namespace Ui {
class TFrmPageShow;
}

// The page strip "Páginas": one thumbnail per page of the document, the
// current and the hovered page at full scale and the others at 0.7; a click
// moves to a page, resting on one shows it larger after a second, and in a
// book a thumbnail dragged over another moves its page there.
class TFrmPageShow : public TToolForm
{
    Q_OBJECT
public:
    explicit TFrmPageShow(QWidget *parent = nullptr);
    ~TFrmPageShow() override;

    // Binds the strip to doc: every page added gets its thumbnail.
    void Init(TdtpDocument *doc);
    void DeInit();
    void activate() override;
    // Places the thumbnails (flow: animated); the column's height.
    float ReAlignSBPages(bool flow);
    // Every thumbnail drawn again now.
    void UpdateAllPageThumbs();
    void AfterNumPagesChanged();
    // The label of page index: "Tapas", "Páginas 1-2", "Cara", …
    QString getPageText(int index) const;
    // The page count line: "8 páginas", "5 plantillas" (empty: none).
    QString pageCountText() const;
    // The thumbnail of a page (its Data), or null.
    static TWindowLessPagethumb *thumbOf(const TDtpPage *p);

    // --- the thumbnails' and the area's handlers ----------------------------------
    void ThumbMouseDown(TWindowLessPagethumb *t);
    void ThumbEnter(TWindowLessPagethumb *t);
    void ThumbExit(TWindowLessPagethumb *t);
    // A drag over t: Move, or None when the move is refused.
    PageDragOperation ThumbDragOver(TWindowLessPagethumb *t);
    void ThumbDrop();
    void SBThumbsResize();
    void SBChange();
    void SBThumbsMouseWheel(int delta);
    void TShowImaTimer();
    void TDeinflatePageThumbTimer();

    // --- controls ---------------------------------------------------------------------
    QWidget *SBThumbs() const;
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    const QList<TWindowLessPagethumb *> &thumbs() const { return Lthumbs; }
    // Where a thumbnail stands in SBThumbs, at its scale.
    static QRectF thumbRect(const TWindowLessPagethumb *t);
    // The thumbnail under a point of SBThumbs, or null.
    TWindowLessPagethumb *thumbAt(const QPoint &p) const;

    QTimer *TDeinflatePageThumb = nullptr;
    QTimer *TShowIma = nullptr;
    bool FEnabled = true;
    TdtpDocument *doc = nullptr;
    TDtpPage *FDragPage = nullptr;
    float ofy = 0;
    int FCurrentPageThumbSelectedIndex = -1;
    TNotifyEvent FonNeedHide;
    TNotifyEvent FOnPageIndexChange;
    TNotifyEvent FOnUserPageNumChanged;
    TNotifyEvent FOnRequestAddPages;
    TNotifyEvent FOnRequestRemovePages;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void addThumb(TDtpPage *p);
    void freeThumbs();
    void labelThumbs();
    void refreshScroll();
    void refreshCount();
    int pageIndexOf(const TWindowLessPagethumb *t) const;

    std::unique_ptr<Ui::TFrmPageShow> ui;
    // The root goes into the designer, which may take it down first.
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_big;
    QList<TWindowLessPagethumb *> Lthumbs; // owned
};
