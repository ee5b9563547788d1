#pragma once

#include <QString>

// A read-only report of what the program shows, for a test that drives the
// real program from outside through the X server and needs to know where
// the controls are. Started only when PHOTOBOOK_INSPECT names a folder:
// each line read on standard input (a request's name, letters, digits, "-"
// and "_") is answered with "<name>.json" in that folder, written whole
// (the shown widgets with their screen rectangles, texts and states, a
// password box by its text's length alone, the gallery thumbnails with their
// buttons, the pages' objects, whether a drag is under way, whether a popup
// holds the pointer and whether the program is busy). It reads and never
// acts: it makes, loads, focuses and moves nothing (a window not made yet is
// not reported), so the program runs as the customer's does; clicks and keys
// come from the X server alone.
void startInspection(const QString &folder);
