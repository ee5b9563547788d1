#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The free bytes that the user may write on the volume that holds path
// (blocks reserved for the administrator are not counted); 0 when the
// volume cannot be queried.
qint64 DiskFreeBytes(const QString &path);

// Tests answer DiskFreeBytes through this hook; unset, the volume is asked.
void setDiskFreeBytesHook(std::function<qint64(const QString &path)> hook);
std::function<qint64(const QString &path)> diskFreeBytesHook();
