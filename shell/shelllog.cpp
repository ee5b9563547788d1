/*
 * Adds a time-stamped line to the session's log; without a session it does nothing.
 */
#include "shelllog.h"

#include "clock.h"
#include "datetime.h"
#include "usession.h"

void shellLog(const QString &text, bool error)
{
    if (TSession::InstanceIsNull())
        return;
    TSession::instance()->AddLog(text, dateTimeToDays(Clock::now()), error);
}
