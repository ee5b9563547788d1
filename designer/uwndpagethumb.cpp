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
    setbm(pageThumbPicture(TagObject));
}

bool TWindowLessPagethumb::PendingToUpdate() const
{
    return T->isActive();
}
