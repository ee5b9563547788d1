#pragma once

// What every harness shares: a Qt application object on the offscreen
// platform, a quiet message handler, a scratch folder, and the rule that
// only the program's own errors may leave a parser.

#include "exceptions.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Called from LLVMFuzzerInitialize: the application object, the "." decimal
// mark, Qt's warnings silenced (a damaged picture makes its readers talk).
void init(int *argc, char ***argv);

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Opens b for reading over bytes and returns it, for readers that take a
// stream.
inline QBuffer *reader(QBuffer &b, const QByteArray &bytes)
{
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return &b;
}

// A folder of this process for harnesses that read files.
QString scratchPath(const QString &name);
// Writes the bytes to scratchPath(name) and returns the path.
QString writeScratch(const QString &name, const QByteArray &bytes);

// Runs f; the program's own errors (Exception and its kinds) are the
// expected answer to bad input and are swallowed. Anything else escapes and
// ends the run as a finding. Returns whether f finished without an error.
template<class F>
bool ours(F &&f)
{
    try {
        f();
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// A broken property of the code (not of the input): reported as a crash.
[[noreturn]] inline void violated(const char *what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

} // namespace fuzz
