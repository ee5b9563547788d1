#pragma once

// The walk's stages of the decoration galleries (see startwalk.h): "Fondos",
// "Cliparts", "Máscaras" and "Marcos" opened in turn from the designer's
// tool bar; the first picture each shows, once the laboratory has sent it,
// is dragged onto the page: the background onto a free part of the page, the
// clipart onto the page, the mask and the frame onto the photo box that the
// photo stage filled. Each stage waits until the page shows the dropped
// picture's pixels there and saves "11ca-background.png", "11cb-clipart.png",
// "11cc-mask.png" and "11cd-frame.png"; a gallery without a picture, a drop
// not taken or a page that shows nothing new fails the walk.
void addDecorationsWalkStages();
