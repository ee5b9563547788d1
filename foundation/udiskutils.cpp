#include "udiskutils.h"

#include <QStorageInfo>

qint64 DiskFreeBytes(const QString &path)
{
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    return std::max<qint64>(0, storage.bytesAvailable());
}
