#include "uwndpagethumb.h"

#include "udtppage.h"
#include "udtpundo.h"

#include <QGraphicsRectItem>
#include <QTimer>

QImage pageThumbPicture(TDtpPage *page)
{
    page->loadMissingPictures();
    const double width = page->GetLayout()->rect().width();
    return page->getthumb(float(width / PageThumbWidth));
}

TWindowLessPagethumb::TWindowLessPagethumb(TDtpPage *page) : TagObject(page), T(std::make_unique<QTimer>())
{
    T->setInterval(2000);
    T->setSingleShot(false);
    QObject::connect(T.get(), &QTimer::timeout, [this] {
        ForceUpdate();
        T->stop();
    });
}

TWindowLessPagethumb::~TWindowLessPagethumb()
{
    T->stop();
}

void TWindowLessPagethumb::setbm(const QImage &bm)
{
    TWindowLessbasethumb::setbm(bm);
    ++m_pictures;
    if (onPictureChanged)
        onPictureChanged();
}

void TWindowLessPagethumb::setbm(const QImage *bm)
{
    if (bm) {
        setbm(*bm);
        return;
    }
    T->stop();
    T->start();
}

void TWindowLessPagethumb::ForceUpdate()
{
    if (!TagObject)
        return;
    // The pictures first: a page that fails to read one keeps its old
    // thumbnail.
    TagObject->loadMissingPictures();
    // The previous picture is drawn over when it still has the page's size
    // and no one else holds it: a strip of a hundred pages then allocates
    // nothing anew.
    QImage bm = std::move(FBitmap);
    FBitmap = QImage();
    try {
        TagObject->getthumb(float(TagObject->GetLayout()->rect().width() / PageThumbWidth), bm);
    } catch (...) {
        // Half drawn: nothing is shown until the page is drawn again.
        setbm(QImage());
        T->start();
        throw;
    }
    setbm(bm);
}

bool TWindowLessPagethumb::PendingToUpdate() const
{
    return T->isActive();
}
