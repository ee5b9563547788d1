#pragma once

#include "uwndbasethumb.h"

#include <QColor>

// A template page's thumbnail, drawn by the template column's area: a page
// number, a trash button and, while the template still has to be
// downloaded, a download button in place of the drag. TagObject is the
// template's base page.
class TWindowLesstemplatethumb : public TWindowLessbasethumb
{
public:
    TWindowLesstemplatethumb();

    // The class-wide icon of the trash button.
    static void setbms(const QImage &_BmTrash);

    void paintDrawn(QPainter &p) override;

    // The page number; its circle shows also for an empty text.
    void setNum(const QString &text);
    QString num() const { return fnum.text(); }
    // The template must be downloaded before use: no drag, a download
    // button. setenabled: it can be used.
    void setdisabled();
    void setenabled();
    void settrashable(bool b);

    // --- the parts, in the thumbnail's logical pixels ---------------------------------
    QRectF numRect() const { return QRectF(2, 2, 21, 21); }
    bool trashShown() const { return ftrash; }
    QRectF trashRect() const { return QRectF(5, imageheight() - 24, 19, 19); }
    QColor trashStroke() const;
    bool downloadShown() const { return fdownload; }
    QRectF downloadRect() const { return QRectF(0, height() - 31, 71, 31); }
    static QString downloadText() { return QStringLiteral("Descargar"); }

    // --- events (sender: the thumbnail) ---------------------------------------------
    TNotifyEvent FOnTrashEnter, FOnTrashExit, FOnTrash;
    TNotifyEvent FOnDownloadClick;
    TNotifyEvent FOnBeginDrag, FOnEndDrag;

    bool dragging = false;
    QString filename; // free for the template gallery

protected:
    enum : int { partNum = 10, partTrash, partDownload };
    int partAt(const QPointF &at) const override;
    void partPressed(int part) override;
    void partClicked(int part) override;
    void partEntered(int part) override;
    void partLeft(int part) override;

private:
    ThumbText fnum;
    bool ftrash = false;
    bool fdownload = false;
};
