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

void keepPreviewInside(QWidget *preview, const QWidget *container)
{
    const QWidget *host = preview->parentWidget();
    if (!host)
        return;
    int x = preview->x();
    // No room left of the panel: it stands right of it, off the thumbnail
    // under the pointer (the pointer on the preview would hide it again).
    if (x < 0 && container && (container == host || host->isAncestorOf(container)))
        x = container == host ? container->width() : container->mapTo(host, QPoint(container->width(), 0)).x();
    x = std::max(0, std::min(x, host->width() - preview->width()));
    const int y = std::max(0, std::min(preview->y(), host->height() - preview->height()));
    preview->move(x, y);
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

bool galleryDragReturned(int &selected, int dragged)
{
    if (dragged < 0 || selected != dragged)
        return false;
    selected = -1;
    return true;
}
