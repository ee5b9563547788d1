#pragma once

// The walk's stages on the start screen after the order (see startwalk.h):
// "Mis proyectos" with the book saved earlier chosen in its list, its
// details and page thumbnails shown ("17-projects.png"), the book
// duplicated with the browser's tool, the copy chosen ("17a-duplicated.png"),
// the copy renamed "Mi fotolibro 2" ("17b-renamed.png"), then the book
// opened from there in the designer ("18-opened.png").
void addProjectsWalkStages();
