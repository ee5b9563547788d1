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
// Moves the preview so that it lies inside the widget it is shown in (the
// window), wholly where it is no larger than it: right of the panel
// (container) when it has no room on its left, else as little as it can.
void keepPreviewInside(QWidget *preview, const QWidget *container);
// The drag of a gallery's thumbnail has returned, dropped or not. The
// platform's drag held the pointer meanwhile, so the thumbnail never saw it
// leave: the enlarged thumbnail (selected, its index in the column) goes back
// to the size of the others when it is the dragged one (dragged). True when
// the column is to be laid out again.
bool galleryDragReturned(int &selected, int dragged);
