#pragma once

#include <QList>
#include <QString>

#include <optional>

// The one writer of the INI files the program owns (the session values, the
// start screen's last values). The read side is TReadOnlyIniFile.

// One key of a section: its new value, or none to remove the key.
struct IniEntry
{
    QString key;
    std::optional<QString> value;
};

// Sets the keys of one section of an INI file and writes the file once,
// through a temporary file and a rename: a failure leaves the previous file
// as it was. Every other section, key, comment and blank line stays as it
// was; a key already in the section keeps its place, a new one goes after
// the section's last line, a missing section goes at the end. Names compare
// without regard to letter case, as the reader's do; the first section of
// the name is the one the reader takes, and a later copy of a key in it goes.
// The file keeps its encoding (a byte-order mark, else Windows-1252); a text
// that Windows-1252 cannot hold is written as UTF-8 with a byte-order mark,
// so nothing turns into "?". Throws EFileError when an existing file cannot
// be read or the new one cannot be written.
void writeIniValues(const QString &path, const QString &section, const QList<IniEntry> &entries);

// One key: a null value removes it.
void writeIniValue(const QString &path, const QString &section, const QString &key, const QString *value);
