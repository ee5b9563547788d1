/*
 * Answers how much space is free, from a replacement function when one is set and otherwise from
 * the volume itself.
 */
#include "udiskutils.h"

#include <QStorageInfo>

namespace {

std::function<qint64(const QString &)> &freeBytesHook()
{
    static std::function<qint64(const QString &)> hook;
    return hook;
}

} // namespace

qint64 DiskFreeBytes(const QString &path)
{
    if (freeBytesHook())
        return freeBytesHook()(path);
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    // QStorageInfo reports unknown sizes as -1; callers get 0 instead.
    return std::max<qint64>(0, storage.bytesAvailable());
}

void setDiskFreeBytesHook(std::function<qint64(const QString &)> hook)
{
    freeBytesHook() = std::move(hook);
}

std::function<qint64(const QString &)> diskFreeBytesHook()
{
    return freeBytesHook();
}
