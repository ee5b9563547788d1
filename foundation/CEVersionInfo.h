#pragma once

#include "tobject.h"

#include <QString>

// The version block of an executable. On this platform only the program's
// own executable has one, made from the build's settings; any other file
// reads as "<info not available>".
class TCEVersionInfo : public TObject
{
public:
    // Reads the running program's own block.
    TCEVersionInfo();
    explicit TCEVersionInfo(const QString &fileName);

    void GetInfo(const QString &FName);

    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString Internalname;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString MajorVersion;
    QString MinorVersion;
    QString Release;
    QString Build;
};

// The text every property gets when there is no version block.
inline QString VersionInfoNotAvailable()
{
    return QStringLiteral("<info not available>");
}

// Splits a file version at "." (or, when it has none, at ","): major before
// the first separator, minor up to the second, release up to the third,
// build the rest; a missing separator leaves the part before it empty and
// passes the whole rest on. Without any separator all four are
// "<info not available>".
void splitFileVersion(const QString &version, QString &major, QString &minor, QString &release, QString &build);

// The running program's executable.
QString runningProgramFile();
