#include "galleryhover.h"

#include "thumbwidgets.h"
#include "uwndbasethumb.h"
#include "uwndscreencontroller.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

void placeGalleryPreview(QWidget *preview, QWidget *container, int y)
{
    // Over the page: the preview lives in the window the panel sits in.
    QWidget *host = container->window();
    if (preview->parentWidget() != host && host != container)
        preview->setParent(host);
    int top = y;
    if (top + preview->height() > container->height())
        top = std::max(0, y - preview->height());
    const QPoint at = host == container ? QPoint(-preview->width(), top)
                                        : container->mapTo(host, QPoint(-preview->width(), top));
    preview->move(at);
}

void galleryThumbHovered(TWindowLessbasethumb *thumb, QWidget *area, QWidget *container, QWidget *preview,
                         QTimer *previewTimer, const QString &hint)
{
    previewTimer->stop();
    previewTimer->start();
    const int y = area->mapTo(container, QPoint(0, int(thumb->getvisualcontrol()->logicalRect().y()))).y();
    placeGalleryPreview(preview, container, y);
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showhint(hint, thumb->getvisualcontrol());
}
