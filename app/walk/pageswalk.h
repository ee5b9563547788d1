#pragma once

// The walk's stage of the book's pages (see startwalk.h): two pages added
// through the page strip's "Añadir páginas" and its dialog
// ("11d-pages.png").
void addPagesWalkStages();
