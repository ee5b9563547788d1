#pragma once

#include <QString>
#include <QtGlobal>

// The free bytes that the user may write on the volume that holds path
// (blocks reserved for the administrator are not counted); 0 when the
// volume cannot be queried.
qint64 DiskFreeBytes(const QString &path);
