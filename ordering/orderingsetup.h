#pragma once

// Binds the order window where the windows below it reach it: the finishes
// step hands every finish picture it keeps on to the project browser and
// the order window, and the order window ends the designer's session
// through the designer. The
// program's start-up calls it once its windows exist.
void connectOrderingWindows();
