#pragma once

#include <QPointF>
#include <QString>

class QGraphicsScene;
class QMimeData;
class QWidget;

// The walk's stage of the photo gallery (see startwalk.h): "Mis fotos" is
// opened when it is not shown, the demo photos' folder beside the program
// ("demophotos", drawn by the build) is added as a customer's chosen folder
// is, and its first photo is dragged from its thumbnail onto the first empty
// photo box of the designer's page. Saves "10-photo.png".
void addPhotoWalkStage();

// The folder of the demo photos beside the program.
QString demoPhotosFolder();

// The walk's part in the image selection step (see setImageStepWalk in
// startwalk.h): "Explorador" in the step's photo source browser, the chooser
// answering the demo photos' folder, then "Añadir esta selección".
void addImageStepWalk();
// A press and release in the middle of w, as the pointer gives them.
void walkPressAndRelease(QWidget *w);
// The same at a point of the widget.
void walkPressAndReleaseAt(QWidget *w, QPointF at);
// The drag arriving at a point of the page's scene as the pointer brings
// it: enter, move, drop.
void walkDropAt(QGraphicsScene *scene, QMimeData *data, QPointF at);
