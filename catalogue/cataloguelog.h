#pragma once

#include <QString>

#include <functional>

// The catalogue records have no log of their own: what they report goes to
// the session's log through this hook, which the session sets at start-up.
// Without a hook the entries are dropped.
using CatalogueLogHook = std::function<void(const QString &str, bool error)>;

void setCatalogueLogHook(CatalogueLogHook hook);
CatalogueLogHook catalogueLogHook();
// Hands one entry to the hook when one is set. Any thread.
void catalogueLog(const QString &str, bool error);
