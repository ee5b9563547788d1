#pragma once

#include "tobject.h"

#include <QString>

#include <exception>

// The crash report waiting for the user's answer.
class TMadExceptInfo : public TObject
{
public:
    QString bugreport; // the report text
    QString msg;       // the exception's message
    bool dispatched = true; // no report is waiting
};

// The report of an exception: its type, its message, the program's version,
// the time and the call stack where it was caught (glibc's backtrace).
// Secrets are removed as from every log line; no environment or command
// line goes in.
QString bugReportText(const std::exception &e);
QString bugReportText(const QString &type, const QString &message);

// Writes a report into the data folder's LOGS as "crash_<date>_<time>.log";
// answers the file, empty when it could not be written.
QString writeCrashReport(const QString &report);

// From now on std::terminate writes the report of the exception in flight
// into LOGS before the program ends. Once per process.
void installTerminateReport();
