/*
 * Draws a template page's thumbnail on top of what the base class paints, and turns mouse activity
 * on its parts into callbacks. Painting and hit testing read the same rectangles and visible
 * flags, so a part that is hidden is neither drawn nor hit. partAt names the part under a point,
 * and the press, click, enter and leave handlers act on that number, passing clicks and hovers
 * they don't know to the base class. The trash picture is the one thing shared by all thumbnails.
 */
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
    dragging = false;
    // The page number, which keeps taking the mouse.
    Circle1 = {QRectF(2, 2, 21, 21), true};
    ITrash = {QRectF(2, 2, 16, 16), false};
    // Sets only the rectangle, so the button's visibility stays with settrashable.
    placeTrash();
    setdragmode(true);
}

void TWindowLesstemplatethumb::setbms(const QImage &_BmTrash)
{
    // Nothing is repainted here; a thumbnail picks up the new picture the next time it is painted.
    trashPicture() = _BmTrash;
}

bool TWindowLesstemplatethumb::hasTrashPicture()
{
    return !trashPicture().isNull();
}

void TWindowLesstemplatethumb::setNum(const QString &text)
{
    if (text == TNum.text())
        return;
    TNum.setText(text);
    repaint();
}

void TWindowLesstemplatethumb::setdisabled()
{
    setdragmode(false);
    // The button sits on the bottom edge: a height of 120 puts its top at 89.
    B = {QRectF(0, height() - 31, 71, 31), true};
    setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    repaint();
}

void TWindowLesstemplatethumb::setenabled()
{
    B.visible = false;
    setdragmode(true);
    setTextAlign(Qt::AlignCenter);
    repaint();
}

void TWindowLesstemplatethumb::settrashable(bool b)
{
    CTrash.visible = b;
    ITrash.visible = b;
    repaint();
}

QColor TWindowLesstemplatethumb::trashStroke() const
{
    return hoverPart() == partTrash ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

void TWindowLesstemplatethumb::placeTrash()
{
    // Leaves 5 pixels under the button: an image height of 100 gives a top of 76 and a bottom of
    // 95.
    CTrash.rect = QRectF(5, imageheight() - 24, 19, 19);
}

void TWindowLesstemplatethumb::Setwidth(float x)
{
    TWindowLessbasethumb::Setwidth(x);
    placeTrash();
}

void TWindowLesstemplatethumb::Setheight(float x)
{
    TWindowLessbasethumb::Setheight(x);
    placeTrash();
}

void TWindowLesstemplatethumb::paintDrawn(QPainter &p)
{
    TWindowLessbasethumb::paintDrawn(p);
    p.save();
    const QRect at = itemRect();
    p.translate(at.topLeft());
    // From here on, parts are drawn in logical pixels. With the item at (10, 20) and a scale of 2,
    // the corner (2, 2) of Circle1 lands on (14, 24).
    p.scale(itemScale(), itemScale());
    // The parts lie over the picture in the order they were made: number,
    // trash, then the download button on top.
    if (Circle1.visible) {
        drawThumbCircle(p, Circle1.rect, kNumFill, QColor(0, 0, 0), 1);
        TNum.draw(p, Circle1.rect, Qt::AlignCenter, drawnFont(), QColor(0, 0, 0));
    }
    if (CTrash.visible) {
        drawThumbCircle(p, CTrash.rect, QColor(224, 224, 224), trashStroke(), 1);
        if (ITrash.visible)
            drawThumbImage(p, ITrash.rect.translated(CTrash.rect.topLeft()), trashPicture());
    }
    if (B.visible)
        drawThumbButton(p, B.rect, downloadText(), hoverPart() == partDownload, drawnFont());
    p.restore();
}

int TWindowLesstemplatethumb::partAt(const QPointF &at) const
{
    // Tested in the reverse of the painting order, so where parts overlap the topmost one gets the
    // mouse.
    if (B.visible && B.rect.contains(at))
        return partDownload;
    if (CTrash.visible && CTrash.rect.contains(at))
        return partTrash;
    // The number keeps taking the mouse.
    if (Circle1.visible && Circle1.rect.contains(at))
        return partNum;
    // A template still without its thumbnail: its picture takes neither
    // hover (no preview to show) nor a drag.
    const int part = TWindowLessbasethumb::partAt(at);
    return part == partBox && B.visible ? partNone : part;
}

void TWindowLesstemplatethumb::partPressed(int part)
{
    if (part == partBox) {
        if (FOnBeginDrag)
            FOnBeginDrag(this);
        // The callback has already run by now, so a change it makes to fdragautomatic still
        // decides whether the drag starts.
        if (fdragautomatic)
            beginDrag();
    } else if (part == partDownload) {
        // A press on the download button is announced through the same callback but starts no
        // drag; the download itself waits for the click.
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
        // The ring's colour depends on hoverPart, so it has to be redrawn on entering and on
        // leaving.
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
