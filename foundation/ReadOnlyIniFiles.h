#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

// Typed reads over an INI text file that is never written. Section and key
// names compare without regard to letter case; a missing file, section or key
// gives the default. The base declares the reads; TReadOnlyIniFile reads the
// file itself.
class TCustomReadOnlyIniFile : public TObject
{
public:
    explicit TCustomReadOnlyIniFile(const QString &FileName);
    ~TCustomReadOnlyIniFile() override;

    const QString &FileName() const { return FFileName; }

    // The base has no file access of its own: these four throw EAbstractError.
    virtual QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Key names of the section in file order; replace the list's contents.
    virtual void ReadSection(const QString &Section, QStringList &Strings) const;
    // Names of every section in file order; replace the list's contents.
    virtual void ReadSections(QStringList &Strings) const;
    // "key=value" per key of the section; replace the list's contents.
    virtual void ReadSectionValues(const QString &Section, QStringList &Strings) const;

    // Decimal, or hexadecimal after "0x"/"0X" (longer than the prefix); the
    // default for anything else, the empty value included.
    virtual int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    // ReadInteger with 0 or 1 as default; true when not 0 ("TRUE" is not a number).
    virtual bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // The value as hexadecimal text, two digits a byte, written into Value at
    // its position. A QBuffer is written in place and its position set back to
    // where the bytes begin. Answers the byte count (0 for an empty value).
    virtual int ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value) const;
    // Regional conversions; an empty or unconvertible value gives the default.
    virtual TDateTime ReadDate(const QString &Section, const QString &Name, TDateTime Default) const;
    virtual TDateTime ReadDateTime(const QString &Section, const QString &Name, TDateTime Default) const;
    virtual double ReadFloat(const QString &Section, const QString &Name, double Default) const;
    virtual TDateTime ReadTime(const QString &Section, const QString &Name, TDateTime Default) const;

    // Appends every section whose name starts with Section (itself included).
    virtual void ReadSections(const QString &Section, QStringList &Strings) const;
    // Appends the names below Section without its prefix and "\"; with
    // Recurse false only the direct sub-sections.
    virtual void ReadSubSections(const QString &Section, QStringList &Strings, bool Recurse = false) const;
    virtual bool ValueExists(const QString &Section, const QString &Ident) const;
    bool SectionExists(const QString &Section) const;

protected:
    virtual void GetSectionNames(const QString &Section, QStringList &Strings, bool NamesOnly, bool Recurse) const;

private:
    QString FFileName;
};

// Reads the file anew on every call (no cache), with the rules of the system
// profile reader: the first section of a name and the first key of a name
// win; names and values are trimmed; a value in one pair of matching single or
// double quotes loses them; values are cut at 2047 characters; lines starting
// with ";" are comments. Files are Windows-1252, or UTF-16/UTF-8 with a
// byte-order mark. An unreadable file reads as an empty one.
class TReadOnlyIniFile : public TCustomReadOnlyIniFile
{
public:
    using TCustomReadOnlyIniFile::ReadSections;
    using TCustomReadOnlyIniFile::TCustomReadOnlyIniFile;
    ~TReadOnlyIniFile() override;

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const override;
    void ReadSection(const QString &Section, QStringList &Strings) const override;
    void ReadSections(QStringList &Strings) const override;
    void ReadSectionValues(const QString &Section, QStringList &Strings) const override;
};

// How the reader sees one line of a file: trimmed; ";" starts a comment; "["
// up to the last "]" is a section header; otherwise a key, with a value when
// the line holds "=" (name and value trimmed, value still quoted).
struct IniLine
{
    enum Kind { Blank, Comment, Section, Key };
    Kind kind = Blank;
    QString name;
    QString value;
    bool hasValue = false;
};
IniLine classifyIniLine(QStringView line);

// The text of an INI file's bytes: UTF-8 or UTF-16 (either order) after a
// byte-order mark, Windows-1252 otherwise.
QString decodeIniText(const QByteArray &bytes);
// The inverse for a text read from bytes: the same byte-order mark and encoding.
QByteArray encodeIniText(const QString &text, const QByteArray &originalBytes);
