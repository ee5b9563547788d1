#pragma once

#include "tobject.h"

#include <QIODevice>
#include <QString>

#include <functional>

class Timainfo;

// What the resource transfers need of the session above them: registering a
// local picture of the open project (TSession.AddLocalResource) and the
// project's picture folder (TSession.GetDirImas). The session sets both at
// start-up; tests set fakes. Unset, the calls that need them fail.
using AddLocalResourceHook =
    std::function<QString(QIODevice *s, const QString &filename, bool copytointernal, bool upload, bool addasuploaded,
                          TNotifyEvent OnUploaded, const QString &id, const Timainfo *imainfo,
                          const QString &senderid)>;
void setAddLocalResourceHook(AddLocalResourceHook hook);
AddLocalResourceHook addLocalResourceHook();

// The picture folder, ending with "/".
void setDirImasHook(std::function<QString()> hook);
std::function<QString()> dirImasHook();
