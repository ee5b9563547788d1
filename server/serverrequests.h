#pragma once

// Small helpers that the server client's request files share.

#include "exceptions.h"
#include "fileio.h"
#include "uThreadObjectList.h"
#include "ustrutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace serverrequests {

// A value put into an address is percent-encoded, so "&" or "=" in a name
// can never end a parameter or add another.
inline QString enc(const QString &value)
{
    return PercentEncode(value);
}

// A reply read as a number: a reply that is none fails with the
// conversion's error, which names at most the reply's first 200 characters
// (a whole error page would flood the log and the message panel).
template<class F>
auto convertReply(const QString &reply, F &&convert)
{
    constexpr qsizetype MaxShown = 200;
    try {
        return convert(reply);
    } catch (const EConvertError &) {
        if (reply.size() <= MaxShown)
            throw;
        throw EConvertError(QStringLiteral("'%1...' is not a valid number").arg(reply.left(MaxShown)));
    }
}

// Opens a file to send; its absence is the caller's error, in the file
// error's words.
inline void openShared(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

// A download replaces its target whole, its folder made first: a failure
// leaves an earlier file as it was. Not forced to the disk: the server keeps
// the original.
inline void replaceFileWith(const QString &filename, const QByteArray &bytes)
{
    writeFileReplacing(filename, bytes);
}

// How long a call whose reply was lost waits before asking after it.
constexpr int LostReplyWaitMs = 1000;

// A transfer lends the client object's progress slot to its caller's
// handler and gives it back on every way out.
template<class Slot, class Handler>
class ProgressLoan
{
public:
    ProgressLoan(Slot &slot, const Handler &replacement) : m_slot(slot), m_saved(std::exchange(slot, replacement)) {}
    ~ProgressLoan() { m_slot = std::move(m_saved); }
    ProgressLoan(const ProgressLoan &) = delete;
    ProgressLoan &operator=(const ProgressLoan &) = delete;

private:
    Slot &m_slot;
    Slot m_saved;
};

// The thread-safe list form of a reader's result: every item moves in, the
// list shares it from then on.
template<class T>
void moveIntoThreadList(QList<T *> &from, TThreadObjectList<T> &to)
{
    for (T *item : from) {
        std::shared_ptr<T> shared(item);
        typename TThreadObjectList<T>::Locker lock(to);
        to.Add(std::move(shared));
    }
    from.clear();
}

template<class T>
std::unique_ptr<TThreadObjectList<T>> threadListOf(std::vector<std::unique_ptr<T>> &&items)
{
    auto list = std::make_unique<TThreadObjectList<T>>();
    for (auto &item : items)
        list->Add(std::shared_ptr<T>(std::move(item)));
    return list;
}

} // namespace serverrequests
