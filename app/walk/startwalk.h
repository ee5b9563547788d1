#pragma once

#include "screenpicture.h"

#include <QString>

#include <functional>

class QWidget;

// The customer's first road through the program, walked by the program
// itself for the real-window test and for looking at `make run`: the start
// screen, the typed login, the session started with the project buttons,
// the category, product, finishes and theme steps, the image step (a
// selection added, see setImageStepWalk) and, after "Continuar",
// the designer with the book built; the further stages below; then the
// last change undone and redone and the book saved with the save button
// under its name; "Continuar" through the review and the save into the
// order step, and the order: the server's checks, the checkout page that
// the reply names recorded (not opened) into "checkout.txt" and the start
// screen after the editing session's end. A picture of the screen is saved
// at each stage into folder ("1-start.png" … "9-designer.png", the further
// stages' pictures, "12-saved.png" with the save's message, "13-review.png",
// "14-order.png", "15-ordered.png" as the checkout page is handed on,
// "16-start.png"); then the program closes. With PHOTOBOOK_WALK_ROAD=calendar
// it takes the calendar road instead: the "Calendarios" environment, its
// product, the image step, the calendar's options step ("8c-calendar.png"),
// the designer with the calendar built and the calendar saved
// ("12-saved.png"), where it closes. With PHOTOBOOK_WALK_ROAD=automatic it
// takes the automatic layout at the layout-mode question: the summary
// ("8s-summary.png", through the advice's "Continuar" when it asks), the
// theme's texts when it has any ("8v-variables.png"), the cover titled
// ("8v-cover.png"), the designer with the book built and saved, then the
// book road's review, order and checkout up to "16-start.png", where it
// closes, or, with PHOTOBOOK_WALK_THEN=calendar, goes on from the start
// screen's new project with the calendar road. A stage that does not come
// within timeoutMs ends the walk with "walk-failed.png" and a line on
// stderr, and closes the program without saving.
void scheduleStartWalk(const QString &folder, const QString &user, const QString &password, int timeoutMs = 30000);

// Whether the walk failed: the program then ends with an error.
bool startWalkFailed();

// A further stage of the walk inside the designer, added by the window
// libraries above the shell before the walk starts: it acts on the program
// as the customer would and names the picture saved once the program is
// idle again; an empty name (the stage could not run) fails the walk. The
// stages run in the order added, after "9-designer.png".
using WalkStage = std::function<QString()>;
void addWalkStage(WalkStage stage);

// A stage on the start screen after the order ("16-start.png"), added like
// the designer's stages; they run in the order added and the program closes
// after the last.
void addStartAgainWalkStage(WalkStage stage);

// The image selection step's part of the walk, set by the window libraries
// above the shell before the walk starts: it adds the demo photos as a
// selection, as the customer does, and answers whether one was added. With
// it set, the walk saves "8-images.png" with the selection, goes on with
// "Continuar" and takes the manual layout from the layout-mode question
// ("8a-modes.png"), keeping the theme's texts as suggested when it asks.
void setImageStepWalk(std::function<bool()> walk);
