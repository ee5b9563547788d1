#pragma once

#include "exceptions.h"

#include <QString>

#include <functional>

// The message of the Exception that f throws, or "<no error>".
inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
