/*
 * Tells network failures from other errors: a connect time-out is known by its type, the rest by a
 * code found anywhere in the text.
 */
#include "networkerrors.h"

#include "exceptions.h"
#include "httpclient.h"

bool IsNonNetworkError(const QString &message)
{
    for (const char *code : {"10054", "11001", "12002"})
        if (message.contains(QLatin1String(code)))
            return false;
    return true;
}

bool IsNonNetworkError(const std::exception &e)
{
    if (dynamic_cast<const EIdConnectTimeout *>(&e))
        return false;
    return IsNonNetworkError(exceptionMessage(e));
}
