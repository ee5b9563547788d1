#pragma once

#include <QString>

#include <exception>

// The error mark of a logged failure: false when it names a network failure
// (connection reset 10054, unknown host 11001, time-out 12002, or a connect
// time-out), true for every other error. Connection losses are then logged
// without the error mark.
bool IsNonNetworkError(const std::exception &e);
bool IsNonNetworkError(const QString &message);
