#include "uwndtemplatethumb.h"

#include "thumbwidgets.h"

#include <QPainter>

namespace {

QImage &trashPicture()
{
    static QImage picture;
    return picture;
}

const QColor kNumFill(255, 255, 255, 225);

} // namespace

TWindowLesstemplatethumb::TWindowLesstemplatethumb() : TWindowLessbasethumb(DrawnThumb{})
{
    setKind(DragPayloadKind::templatePage);
    setdragmode(true);
}

void TWindowLesstemplatethumb::setbms(const QImage &_BmTrash)
{
    trashPicture() = _BmTrash;
}

void TWindowLesstemplatethumb::setNum(const QString &text)
{
    if (text == fnum.text())
        return;
    fnum.setText(text);
    repaint();
}

void TWindowLesstemplatethumb::setdisabled()
{
    setdragmode(false);
    fdownload = true;
    setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    repaint();
}

void TWindowLesstemplatethumb::setenabled()
{
    fdownload = false;
    setdragmode(true);
    setTextAlign(Qt::AlignCenter);
    repaint();
}

void TWindowLesstemplatethumb::settrashable(bool b)
{
    ftrash = b;
    repaint();
}

QColor TWindowLesstemplatethumb::trashStroke() const
{
    // White under the mouse.
    return hoverPart() == partTrash ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

void TWindowLesstemplatethumb::paintDrawn(QPainter &p)
{
    TWindowLessbasethumb::paintDrawn(p);
    p.save();
    const QRect at = itemRect();
    p.translate(at.topLeft());
    p.scale(itemScale(), itemScale());
    // The parts lie over the picture in the order they were made: number,
    // trash, then the download button on top.
    drawThumbCircle(p, numRect(), kNumFill, QColor(0, 0, 0), 1);
    fnum.draw(p, numRect(), Qt::AlignCenter, drawnFont(), QColor(0, 0, 0));
    if (ftrash) {
        const QRectF r = trashRect();
        drawThumbCircle(p, r, QColor(224, 224, 224), trashStroke(), 1);
        drawThumbImage(p, QRectF(r.x() + 2, r.y() + 2, 16, 16), trashPicture());
    }
    if (fdownload)
        drawThumbButton(p, downloadRect(), downloadText(), hoverPart() == partDownload, drawnFont());
    p.restore();
}

int TWindowLesstemplatethumb::partAt(const QPointF &at) const
{
    if (fdownload && downloadRect().contains(at))
        return partDownload;
    if (ftrash && trashRect().contains(at))
        return partTrash;
    // The number keeps taking the mouse.
    if (numRect().contains(at))
        return partNum;
    return TWindowLessbasethumb::partAt(at);
}

void TWindowLesstemplatethumb::partPressed(int part)
{
    if (part == partBox) {
        if (FOnBeginDrag)
            FOnBeginDrag(this);
        if (fdragautomatic)
            beginDrag();
    } else if (part == partDownload) {
        if (FOnBeginDrag)
            FOnBeginDrag(this);
    }
}

void TWindowLesstemplatethumb::partClicked(int part)
{
    if (part == partTrash) {
        if (FOnTrash)
            FOnTrash(this);
    } else if (part == partDownload) {
        if (FOnDownloadClick)
            FOnDownloadClick(this);
    } else {
        TWindowLessbasethumb::partClicked(part);
    }
}

void TWindowLesstemplatethumb::partEntered(int part)
{
    if (part == partTrash) {
        repaint();
        if (FOnTrashEnter)
            FOnTrashEnter(this);
    } else if (part == partDownload) {
        repaint();
    } else {
        TWindowLessbasethumb::partEntered(part);
    }
}

void TWindowLesstemplatethumb::partLeft(int part)
{
    if (part == partTrash) {
        repaint();
        if (FOnTrashExit)
            FOnTrashExit(this);
    } else if (part == partDownload) {
        repaint();
    } else {
        TWindowLessbasethumb::partLeft(part);
    }
}
