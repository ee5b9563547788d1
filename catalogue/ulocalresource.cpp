/*
 * Holds the data of one upload job for the threads that share it. Strings and the retry counter
 * are copied in and out through two small templates under one mutex; completion is an atomic flag
 * followed by a callback.
 */
#include "ulocalresource.h"

#include "udtptypes.h"
#include "ustrutils.h"

#include <mutex>

namespace {
// One lock for every upload job: the uploader and the resizer read and write
// the same job's names and counter from two threads.
std::mutex g_resourceLock;

// The returned copy is made while the guard still holds the lock, so no caller sees a half-written
// string. Each call locks separately: retries() followed by setRetries() is not one atomic step.
template<class T>
T lockedRead(const T &field)
{
    std::lock_guard<std::mutex> guard(g_resourceLock);
    return field;
}

template<class T>
void lockedWrite(T &field, const T &value)
{
    std::lock_guard<std::mutex> guard(g_resourceLock);
    field = value;
}
} // namespace

TLocalResource::TLocalResource(const QString &url, const QString &url2, const QString &filename, TNotifyEvent Onputted,
                               bool putted, const QString &targetid, const Timainfo *info, const QString &senderid)
    : info(std::make_unique<Timainfo>())
    , Fputted(putted)
    , furl(url)
    , furl2(url2)
    , FOnputted(std::move(Onputted))
    , ffilename(filename)
    , ffilenamenoext(FileBaseName(filename))
    , fsenderid(senderid)
    , ftargetid(targetid)
{
    // The parameter hides the member: info may be null, while this->info already holds a fresh
    // record.
    if (info)
        this->info->assign(*info);
}

// The header only declares Timainfo, and unique_ptr needs the full type to delete it.
TLocalResource::~TLocalResource() = default;

QString TLocalResource::url() const
{
    return lockedRead(furl);
}
QString TLocalResource::url2() const
{
    return lockedRead(furl2);
}
QString TLocalResource::filename() const
{
    return lockedRead(ffilename);
}
QString TLocalResource::filenamenoext() const
{
    return lockedRead(ffilenamenoext);
}
QString TLocalResource::senderid() const
{
    return lockedRead(fsenderid);
}
void TLocalResource::setSenderid(const QString &value)
{
    lockedWrite(fsenderid, value);
}
QString TLocalResource::targetid() const
{
    return lockedRead(ftargetid);
}
void TLocalResource::setTargetid(const QString &value)
{
    lockedWrite(ftargetid, value);
}
QString TLocalResource::filetouploadresized() const
{
    return lockedRead(ffiletouploadresized);
}
void TLocalResource::setFiletouploadresized(const QString &value)
{
    lockedWrite(ffiletouploadresized, value);
}
int TLocalResource::retries() const
{
    return lockedRead(fretries);
}
void TLocalResource::setRetries(int value)
{
    lockedWrite(fretries, value);
}

void TLocalResource::Finalize()
{
    // The lock is not held here: it is not recursive, and a callback that calls the job's
    // accessors takes it.
    Fputted = true;
    if (FOnputted)
        FOnputted(this);
}
