#pragma once

// The walk's stages of the book's pages (see startwalk.h): two pages added
// through the page strip's "Añadir páginas" and its dialog
// ("11d-pages.png"); the template gallery's first template dragged onto a
// free spot of the current page ("11e-template.png"); the book moved to the
// other size of its category through the product panel and its
// confirmation ("11f-size.png").
void addPagesWalkStages();
