#pragma once

#include <QString>

// The offline notice's text and the log line that goes with it: the
// server answered its Ping (a server error), the computer has a
// connection (the server cannot be reached), or neither.
struct OfflineNotice
{
    QString logLine;
    QString text; // untranslated
};
OfflineNotice offlineNotice(bool serverAnswered, bool internet);

// The platform code and system name that the server session start carries.
constexpr int kPlatformCode = 2;
QString systemName();
