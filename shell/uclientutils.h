#pragma once

#include "networkerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>

// Appends the executable file name (no folder) of every running process, in
// process-id order; the list is not cleared first.
void ListProcessNames(QStringList &L);

// True when the computer has a connection: some interface is up, is not a
// loopback and has an address.
bool IsInternetConnected();

// One network interface as the connection test sees it.
struct NetworkInterfaceState
{
    bool up = false;
    bool loopback = false;
    bool hasAddress = false;
};
bool anyConnectedInterface(const QList<NetworkInterfaceState> &interfaces);
// Tests replace the system's interface list; unset: QNetworkInterface.
void setNetworkInterfacesHook(std::function<QList<NetworkInterfaceState>()> hook);
std::function<QList<NetworkInterfaceState>()> networkInterfacesHook();

// Opens an address or a file with the desktop's handler and returns at once.
// Only http, https and mailto addresses and existing local files and folders
// that are not programs are opened; anything else is refused and logged.
// Answers whether it was handed on. The desktop's opener (xdg-open) runs
// beside the program: done, when given, learns later whether it opened the
// target (the opener ended well, or still runs after shellOpenTimeLimitMs()),
// on the main thread; a failure is logged then. An opener that counted as
// done on the time limit and later ends with an error is told once more, as
// not opened.
using ShellOpenDone = std::function<void(bool opened)>;
bool ShellOpen(const QString &target, ShellOpenDone done = {});
// What ShellOpen hands to the desktop, or an empty URL when it refuses.
QUrl shellOpenUrl(const QString &target);
// Tests record the opened addresses instead of opening them (done hears
// that they were opened).
void setShellOpenHook(std::function<void(const QUrl &)> hook);
std::function<void(const QUrl &)> shellOpenHook();
// How long an opener that has not ended is waited for before it counts as
// having opened the target (a browser started in its place runs on).
inline constexpr int DefaultShellOpenTimeLimitMs = 5000;
int shellOpenTimeLimitMs();
void setShellOpenTimeLimitMs(int ms);

// The running program's file version text.
QString GetAppVersion();

// IsNonNetworkError, the error mark of logged failures, is the server
// client's (networkerrors.h).

// The path without one trailing "/" (or "\").
QString StripTrailingPathDelim(const QString &path);
