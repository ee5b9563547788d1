#pragma once

#include <QString>

// One line of the session log, when a session exists (the shell never
// creates a session only to log).
void shellLog(const QString &text, bool error);
