#pragma once

// Small helpers that the server client's request files share.

#include "exceptions.h"
#include "ustrutils.h"

#include <QFile>
#include <QString>

namespace serverrequests {

// A value put into an address is percent-encoded, so "&" or "=" in a name
// can never end a parameter or add another.
inline QString enc(const QString &value)
{
    return PercentEncode(value);
}

// Opens a file to send; its absence is the caller's error, in the file
// error's words.
inline void openShared(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

// How long a call whose reply was lost waits before asking after it.
constexpr int LostReplyWaitMs = 1000;

} // namespace serverrequests
