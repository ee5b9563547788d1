#pragma once

#include <QString>

#include <functional>

// The foundation has no log of its own: what its routines report goes to the
// session's log through this hook, which the session sets at start-up.
// Without a hook the entries are dropped.
using FoundationLogHook = std::function<void(const QString &str, bool error)>;

void setFoundationLogHook(FoundationLogHook hook);
// Hands one entry to the hook when one is set. Any thread; the hook runs
// without a lock held.
void foundationLog(const QString &str, bool error);
