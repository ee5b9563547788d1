#pragma once

// The walk's stages of the book's pages (see startwalk.h): "Añadir páginas"
// of the page strip with its dialog open, one step up ("11d-add-pages.png"),
// its "Aceptar" ("11d-pages.png"), "Eliminar páginas" open
// ("11d-delete-pages.png") and cancelled ("11d-delete-cancelled.png"), a
// template dropped, the other size and
// back, and "Opciones" open ("11h-options.png") and cancelled
// ("11i-options-closed.png").
void addPagesWalkStages();

class QGraphicsScene;
class QPointF;
class TDtpPage;

// A point of the page's background that a drag of a template or a
// background reaches (pageswalk.cpp).
bool pagesWalkFreeSpot(TDtpPage *page, QGraphicsScene *scene, QPointF &at);
