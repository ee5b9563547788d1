#pragma once

#include <QString>

// The two signature entries written into an installation configuration file.
struct ConfigSignatures
{
    QString id;  // [SIGN] ID
    QString id2; // [SIGN] ID2
};

// Computes the signatures of what the program reads from the file and writes
// them as [SIGN] ID and ID2: existing entries are replaced in place, missing
// ones added to the first [SIGN] section, which is appended when missing.
// Every other byte of the file stays as it was (encoding, byte-order mark and
// line ends included); the file is replaced atomically. Throws EFileError.
ConfigSignatures signConfigFile(const QString &path);
