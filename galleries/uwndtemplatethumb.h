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
    // Whether the trash button has its picture to draw.
    static bool hasTrashPicture();

    void Setwidth(float x) override;
    void Setheight(float x) override;
    void paintDrawn(QPainter &p) override;

    // The page number; its circle shows also for an empty text.
    void setNum(const QString &text);
    // The template must be downloaded before use: no drag, a download
    // button. setenabled: it can be used.
    void setdisabled();
    void setenabled();
    void settrashable(bool b);
    static QString downloadText() { return QStringLiteral("Descargar"); }
    // The trash ring's colour: white under the mouse.
    QColor trashStroke() const;

    // --- the parts, drawn over the picture (places in the thumbnail's
    // logical pixels; ITrash and TNum inside their circles) -------------------------
    ThumbDrawnPart CTrash;  // the trash button
    ThumbDrawnPart ITrash;  // its icon
    ThumbDrawnPart Circle1; // the page number's circle
    ThumbText TNum;         // the number
    ThumbDrawnPart B;       // the download button, shown by setdisabled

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
    void placeTrash();
};
