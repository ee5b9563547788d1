#include "uwndtemplatethumb.h"

#include "thumbwidgets.h"

namespace {

QImage &trashPicture()
{
    static QImage picture;
    return picture;
}

} // namespace

TWindowLesstemplatethumb::TWindowLesstemplatethumb()
{
    setKind(DragPayloadKind::templatePage);
    dragging = false;
    // The page number, which keeps taking the mouse.
    Circle1 = new ThumbCircle(l);
    Circle1->setLogicalRect(QRectF(2, 2, 21, 21));
    Circle1->setFill(QColor(255, 255, 255, 225));
    TNum = new ThumbLabel(Circle1);
    TNum->setLogicalRect(QRectF(0, 0, 21, 21));
    TNum->setAlignment(Qt::AlignCenter);
    TNum->setFontSize(11);
    TNum->setColor(QColor(0, 0, 0));
    TNum->setHitTest(false);
    ic->OnMouseDown = [this](ThumbPart *) {
        if (FOnBeginDrag)
            FOnBeginDrag(this);
        if (fdragautomatic)
            beginDrag();
    };
    setdragmode(true);
}

void TWindowLesstemplatethumb::setbms(const QImage &_BmTrash)
{
    trashPicture() = _BmTrash;
}

void TWindowLesstemplatethumb::setNum(const QString &text)
{
    TNum->setText(text);
}

void TWindowLesstemplatethumb::setdisabled()
{
    setdragmode(false);
    // One button, made at the first call and shown again at the next.
    if (!B) {
        B = new ThumbButton(l);
        B->setText(QStringLiteral("Descargar"));
        B->OnClick = [this](ThumbPart *) {
            if (FOnDownloadClick)
                FOnDownloadClick(this);
        };
        B->OnMouseDown = [this](ThumbPart *) {
            if (FOnBeginDrag)
                FOnBeginDrag(this);
        };
    }
    B->setLogicalRect(QRectF(0, height() - 31, 71, 31));
    B->show();
    B->raise();
    setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
}

void TWindowLesstemplatethumb::setenabled()
{
    if (B)
        B->hide();
    setdragmode(true);
    setTextAlign(Qt::AlignCenter);
}

void TWindowLesstemplatethumb::settrashable(bool b)
{
    if (!CTrash) {
        CTrash = new ThumbCircle(l);
        CTrash->setLogicalRect(QRectF(5, imageheight() - 19 - 5, 19, 19));
        CTrash->setStroke(QColor(0, 0, 0));
        const auto fire = [this](ThumbPart *) {
            if (FOnTrash)
                FOnTrash(this);
        };
        CTrash->OnClick = fire;
        CTrash->OnMouseEnter = [this](ThumbPart *) {
            CTrash->setStroke(QColor(255, 255, 255));
            if (FOnTrashEnter)
                FOnTrashEnter(this);
        };
        CTrash->OnMouseLeave = [this](ThumbPart *) {
            CTrash->setStroke(QColor(0, 0, 0));
            if (FOnTrashExit)
                FOnTrashExit(this);
        };
        ITrash = new ThumbImage(CTrash);
        ITrash->setLogicalRect(QRectF(2, 2, 16, 16));
        ITrash->setHitTest(false);
        ITrash->OnClick = fire;
    }
    ITrash->setBitmap(trashPicture());
    CTrash->setVisible(b);
    ITrash->setVisible(b);
}

void TWindowLesstemplatethumb::placeTrash()
{
    if (CTrash)
        CTrash->setLogicalPos(5, imageheight() - 24);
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
