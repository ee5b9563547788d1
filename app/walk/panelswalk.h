#pragma once

// The walk's stage of the property panels (see startwalk.h): the first
// photo box of the designer's page gets a photo of the customer when it has
// none and is selected, its crop zoomed in twice in the image panel; then
// a caption is typed into the page's first text box (a new one when the
// page has none) through the text panel. Saves "11-panels.png". Then the
// caption is coloured red through its colour window ("11a-colour.png"),
// and the photo opened in the retouch editor and turned sepia
// ("11b-retouch.png"), which OK writes back ("11c-retouched.png").
void addPanelsWalkStage();
