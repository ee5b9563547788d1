/*
 * Every read goes through sessionIfAny, which checks InstanceIsNull before calling instance; the
 * other functions turn its null into null, 0 or no log entry.
 */
#include "pagesession.h"

#include "clock.h"
#include "datetime.h"
#include "usession.h"

TSession *sessionIfAny()
{
    return TSession::InstanceIsNull() ? nullptr : TSession::instance();
}

TWebproduct *currentProduct()
{
    TSession *s = sessionIfAny();
    return s ? s->prod : nullptr;
}

int currentAppType()
{
    const TWebproduct *p = currentProduct();
    return p ? p->apptype : 0;
}

void pageObjectsLog(const QString &text, bool error)
{
    if (TSession *s = sessionIfAny())
        s->AddLog(text, dateTimeToDays(Clock::now()), error);
}
