#pragma once

// The walk's stage of the book's pages (see startwalk.h): two pages added
// through the page strip's "Añadir páginas" and its dialog
// ("11d-pages.png").
void addPagesWalkStages();

class QGraphicsScene;
class QPointF;
class TDtpPage;

// A point of the page's background that a drag of a template or a
// background reaches (pageswalk.cpp).
bool pagesWalkFreeSpot(TDtpPage *page, QGraphicsScene *scene, QPointF &at);
