#pragma once

#include <QString>

class QTimer;
class QWidget;
class TWindowLessbasethumb;

// The pointer over a gallery thumbnail: the preview's timer starts again,
// the enlarged preview stands left of the gallery's panel (container), level
// with the thumbnail in its area, inside the window the panel sits in, and
// the hint shows beside the thumbnail.
void galleryThumbHovered(TWindowLessbasethumb *thumb, QWidget *area, QWidget *container, QWidget *preview,
                         QTimer *previewTimer, const QString &hint);
// The preview left of container, its top at y of the container (moved up
// when it would pass the container's bottom).
void placeGalleryPreview(QWidget *preview, QWidget *container, int y);
