/*
 * Turns INI text into sections and keys, and their values into numbers, dates, bytes and name
 * lists. A read takes the file's bytes through decodeIniText, splits the text into lines that
 * classifyIniLine sorts, and then looks up the first matching section and key. The typed reads of
 * the base class start from the virtual ReadString, and its section queries from the virtual
 * ReadSection and ReadSections, so a subclass supplies just the raw access. Nothing parsed is kept
 * between calls, so two reads in a row can see different contents of the file.
 */
#include "ReadOnlyIniFiles.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>

namespace {

// The longest value a read returns; longer values are cut.
constexpr int kMaxValueLength = 2047;

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);

bool isProfileSpace(QChar c)
{
    // 0x1A counts as blank although isSpace() denies it, so a line holding just that character is
    // Blank and not a key.
    return c.isSpace() || c.unicode() == 0x1A;
}

QStringView trimmed(QStringView s)
{
    // The result is a view into the caller's characters, which must outlive it. For all-blank
    // input b reaches e, the second loop does not run and the view is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && isProfileSpace(s[b]))
        ++b;
    while (e > b && isProfileSpace(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

struct IniKey
{
    QString name;
    QString value;
    bool hasValue = false; // a line without "=" names a key without a value
};

struct IniSection
{
    QString name;
    QList<IniKey> keys;
};

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The whole file as sections in file order. Keys before the first section
// header belong to no section and cannot be read.
QList<IniSection> loadProfile(const QString &path)
{
    QList<IniSection> sections;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return sections;
    const QString text = decodeIniText(f.readAll());
    IniSection *current = nullptr;
    // Lines are split at "\n" alone; the "\r" of a "\r\n" end is still on rawLine and goes when
    // classifyIniLine trims it. The views point into text, which therefore has to stay alive
    // through the loop.
    for (QStringView rawLine : QStringView(text).split(QLatin1Char('\n'))) {
        IniLine line = classifyIniLine(rawLine);
        if (line.kind == IniLine::Section) {
            // append may move the elements, so current is taken anew right after it; an older
            // pointer into the list must not be used past this point.
            sections.append(IniSection{std::move(line.name), {}});
            current = &sections.last();
        } else if (line.kind == IniLine::Key && current) {
            // Duplicate names are kept here; the first one wins later, in findSection and
            // keyValue.
            current->keys.append(IniKey{std::move(line.name), std::move(line.value), line.hasValue});
        }
    }
    return sections;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged.
// Sections of the same name are not merged: keys under the second one are out of reach.
const IniSection *findSection(const QList<IniSection> &sections, const QString &name)
{
    const QStringView wanted = trimmed(name);
    for (const IniSection &s : sections)
        if (sameName(s.name, wanted))
            return &s;
    return nullptr;
}

// A value in one pair of matching quotes loses them, then the length cut.
QString profileValue(const QString &value)
{
    QString v = value;
    // The size test keeps a lone quote from matching itself as both ends. A value of two quotes
    // becomes empty, and just one pair is taken off: "'a'" gives 'a'.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    // Cutting after the quotes are gone lets a quoted value keep a full 2047 characters between
    // them.
    if (v.size() > kMaxValueLength)
        v.truncate(kMaxValueLength);
    return v;
}

// The value of the section's first key of that name, as a read returns it;
// def when the key is missing or has no "=".
QString keyValue(const IniSection &section, QStringView ident, const QString &def)
{
    const QStringView wanted = trimmed(ident);
    for (const IniKey &k : section.keys) {
        // The first key of the name ends the search even when it has no "=", so a later duplicate
        // with a value is not used. The default passes through profileValue too and loses its
        // quotes like a stored value.
        if (sameName(k.name, wanted))
            return profileValue(k.hasValue ? k.value : def);
    }
    return profileValue(def);
}

// Parses text with a locale format; a two-digit-year format also takes a
// four-digit year.
QDate parseDate(const QString &text)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate d = locale.toDate(text, format);
    // The test for "yyyy" also keeps the replacement from doubling a year that already has four
    // digits. "M/d/yy" becomes "M/d/yyyy", which takes "3/5/2024".
    if (!d.isValid() && !format.contains(QLatin1String("yyyy"))) {
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        d = locale.toDate(text, format);
    }
    return d;
}

// The locale's time formats, with and without seconds, without a zone.
QTime parseTime(const QString &text)
{
    const QLocale locale;
    QString withSeconds = locale.timeFormat(QLocale::ShortFormat);
    // Seconds are added only where the short format lacks them: "h:mm AP" becomes "h:mm:ss AP".
    if (!withSeconds.contains(QLatin1String("ss")))
        withSeconds.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    QString longNoZone = locale.timeFormat(QLocale::LongFormat);
    longNoZone.remove(QLatin1Char('t'));
    // The first format that yields a valid time wins. Trimming drops the blank left where the zone
    // letter stood: "h:mm:ss AP t" ends as "h:mm:ss AP".
    for (const QString &format : {locale.timeFormat(QLocale::ShortFormat), withSeconds, longNoZone.trimmed()}) {
        const QTime t = locale.toTime(text, format);
        if (t.isValid())
            return t;
    }
    return {};
}

TDateTime timeToDays(const QTime &t)
{
    // 18:00 gives 0.75.
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

} // namespace

IniLine classifyIniLine(QStringView rawLine)
{
    IniLine out;
    const QStringView line = trimmed(rawLine);
    if (line.isEmpty())
        return out;
    // Only a ";" at the start makes a comment; "a=1 ; x" is a key with the value "1 ; x".
    if (line.front() == QLatin1Char(';')) {
        out.kind = IniLine::Comment;
        return out;
    }
    if (line.front() == QLatin1Char('[')) {
        // The last "]" closes the name, so "[a]b]" names "a]b" and text after that bracket is
        // dropped. Without any "]" the line falls through and is read as a key.
        const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            out.kind = IniLine::Section;
            out.name = trimmed(line.mid(1, close - 1)).toString();
            return out;
        }
    }
    out.kind = IniLine::Key;
    // The first "=" splits the line: "a=b=c" has the name "a" and the value "b=c". "=x" gives an
    // empty name, which the listing methods skip.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        out.name = trimmed(line.left(eq)).toString();
        out.value = trimmed(line.mid(eq + 1)).toString();
        out.hasValue = true;
    } else {
        out.name = line.toString();
    }
    return out;
}

QString decodeIniText(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith(kUtf16LeBom) || bytes.startsWith(kUtf16BeBom)) {
        const bool little = bytes.startsWith(kUtf16LeBom);
        // Integer division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString out(units, Qt::Uninitialized);
        // Reading single unsigned bytes avoids sign extension, which would spoil the upper half of
        // a unit, and needs no aligned data. The bytes 41 00 give 0x0041 in little-endian order.
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i, p += 2)
            out[i] = QChar(little ? char16_t(p[0] | (p[1] << 8)) : char16_t(p[1] | (p[0] << 8)));
        return out;
    }
    return fromAnsi(bytes);
}

// Only the mark of originalBytes matters here, not the rest. Decoding and encoding again can lose
// bytes, such as the odd last one of a UTF-16 file, so a caller that must preserve a file has to
// compare the results first.
QByteArray encodeIniText(const QString &text, const QByteArray &originalBytes)
{
    if (originalBytes.startsWith(kUtf8Bom))
        return kUtf8Bom + text.toUtf8();
    if (originalBytes.startsWith(kUtf16LeBom) || originalBytes.startsWith(kUtf16BeBom)) {
        const bool little = originalBytes.startsWith(kUtf16LeBom);
        QByteArray out = little ? kUtf16LeBom : kUtf16BeBom;
        out.reserve(2 + text.size() * 2);
        for (QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(little ? lo : hi);
            out.append(little ? hi : lo);
        }
        return out;
    }
    return toAnsi(text);
}

// ------------------------------------------------------------------ base

TCustomReadOnlyIniFile::TCustomReadOnlyIniFile(const QString &FileName) : FFileName(FileName) {}

TCustomReadOnlyIniFile::~TCustomReadOnlyIniFile() = default;

QString TCustomReadOnlyIniFile::ReadString(const QString &, const QString &, const QString &) const
{
    throw EAbstractError();
}

void TCustomReadOnlyIniFile::ReadSection(const QString &, QStringList &) const
{
    throw EAbstractError();
}

void TCustomReadOnlyIniFile::ReadSections(QStringList &) const
{
    throw EAbstractError();
}

void TCustomReadOnlyIniFile::ReadSectionValues(const QString &, QStringList &) const
{
    throw EAbstractError();
}

int TCustomReadOnlyIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    QString text = ReadString(Section, Ident, QString());
    // StrToIntDefault is given the "$" form of hexadecimal, so "0x1F" becomes "$1F". A bare "0x"
    // has no digits and is passed on unchanged.
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = QLatin1Char('$') + text.mid(2);
    return StrToIntDefault(text, Default);
}

bool TCustomReadOnlyIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

int TCustomReadOnlyIniFile::ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value) const
{
    const QString text = ReadString(Section, Name, QString());
    if (text.isEmpty())
        return 0;
    // Two digits a byte; conversion stops at the first pair that is not
    // hexadecimal and the remaining bytes stay 0.
    QByteArray bytes(text.size() / 2, '\0');
    // An odd last digit is ignored, as the array has text.size() / 2 bytes: "ABC" gives the single
    // byte AB. "12zz34" gives 12 00 00.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hi = hexDigitValue(text.at(i * 2).unicode());
        const int lo = hexDigitValue(text.at(i * 2 + 1).unicode());
        if (hi < 0 || lo < 0)
            break;
        bytes[i] = static_cast<char>((hi << 4) | lo);
    }
    const qint64 start = Value.pos();
    if (auto *buffer = qobject_cast<QBuffer *>(&Value)) {
        // Grows by the byte count even when the bytes overwrite existing ones.
        QByteArray &data = buffer->buffer();
        const qint64 oldSize = data.size();
        data.resize(oldSize + bytes.size());
        std::copy(bytes.cbegin(), bytes.cend(), data.begin() + start);
        // The position ends at the first new byte, so the value can be read back without seeking;
        // write() below leaves a seekable device after the bytes instead.
        buffer->seek(start);
        return static_cast<int>(data.size() - start);
    }
    if (Value.write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Stream write error"));
    return static_cast<int>(bytes.size());
}

TDateTime TCustomReadOnlyIniFile::ReadDate(const QString &Section, const QString &Name, TDateTime Default) const
{
    const QString text = ReadString(Section, Name, QString());
    if (text.isEmpty())
        return Default;
    const QDate d = parseDate(text);
    return d.isValid() ? dateToDays(d) : Default;
}

TDateTime TCustomReadOnlyIniFile::ReadDateTime(const QString &Section, const QString &Name, TDateTime Default) const
{
    // Blanks inside quotes survive the reader's trimming, and a leading one would be taken for the
    // split between date and time.
    const QString text = ReadString(Section, Name, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QDate d = parseDate(blank < 0 ? text : text.left(blank));
    if (!d.isValid())
        return Default;
    if (blank < 0)
        return dateToDays(d);
    // Everything after the first blank is the time, so "3/5/24 6:00 PM" keeps its "PM". A bad time
    // rejects the whole value rather than leaving the bare date.
    const QTime t = parseTime(text.mid(blank + 1).trimmed());
    if (!t.isValid())
        return Default;
    const TDateTime day = dateToDays(d);
    // Before the epoch the time is subtracted so that the whole part stays the date: day -2 at
    // 06:00 is -2.25.
    return day < 0 ? day - timeToDays(t) : day + timeToDays(t);
}

double TCustomReadOnlyIniFile::ReadFloat(const QString &Section, const QString &Name, double Default) const
{
    const QString text = ReadString(Section, Name, QString());
    double v;
    // v is set only by a successful conversion, so it must not be used before this test.
    if (text.isEmpty() || !tryStrToFloatRegional(text, v))
        return Default;
    return v;
}

TDateTime TCustomReadOnlyIniFile::ReadTime(const QString &Section, const QString &Name, TDateTime Default) const
{
    const QString text = ReadString(Section, Name, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    const QTime t = parseTime(text);
    return t.isValid() ? timeToDays(t) : Default;
}

void TCustomReadOnlyIniFile::GetSectionNames(const QString &Section, QStringList &Strings, bool NamesOnly,
                                             bool Recurse) const
{
    QStringList all;
    // ReadSections replaces its list, so the names go to a local one; Strings is only appended to
    // and keeps what the caller had.
    ReadSections(all);
    const qsizetype len = Section.size();
    // Skips the prefix and the "\" after it: for Section "A" the name "A\B" gives "B", and "A\B\C"
    // gives "B\C", which is kept only with Recurse.
    const qsizetype skip = len > 0 ? len + 1 : 0;
    for (const QString &s : all) {
        bool taken;
        if (len == 0)
            taken = true;
        else if (NamesOnly)
            taken = s.size() > len && sameName(QStringView(s).left(len), Section);
        else
            taken = s.size() >= len && sameName(QStringView(s).left(len), Section);
        if (!taken)
            continue;
        const QString sub = s.mid(skip);
        if (!Recurse && sub.contains(QLatin1Char('\\')))
            continue;
        Strings.append(NamesOnly ? sub : s);
    }
}

void TCustomReadOnlyIniFile::ReadSections(const QString &Section, QStringList &Strings) const
{
    GetSectionNames(Section, Strings, false, true);
}

void TCustomReadOnlyIniFile::ReadSubSections(const QString &Section, QStringList &Strings, bool Recurse) const
{
    GetSectionNames(Section, Strings, true, Recurse);
}

bool TCustomReadOnlyIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    // Based on the listed names, so a key without "=" exists here although
    // TReadOnlyIniFile::ReadString answers the default for it.
    QStringList keys;
    ReadSection(Section, keys);
    return keys.contains(Ident, Qt::CaseInsensitive);
}

bool TCustomReadOnlyIniFile::SectionExists(const QString &Section) const
{
    // A section whose header is present but which lists no key counts as missing.
    QStringList keys;
    ReadSection(Section, keys);
    return !keys.isEmpty();
}

// ------------------------------------------------------------ file access

TReadOnlyIniFile::~TReadOnlyIniFile() = default;

QString TReadOnlyIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    const QList<IniSection> sections = loadProfile(FileName());
    const IniSection *s = findSection(sections, Section);
    // The default gets the same quote and length treatment whether the section or the key is
    // missing.
    return s ? keyValue(*s, Ident, Default) : profileValue(Default);
}

void TReadOnlyIniFile::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    // The list needs a name of its own because findSection returns a pointer into it.
    const QList<IniSection> sections = loadProfile(FileName());
    if (const IniSection *s = findSection(sections, Section))
        for (const IniKey &k : s->keys)
            if (!k.name.isEmpty())
                Strings.append(k.name);
}

void TReadOnlyIniFile::ReadSections(QStringList &Strings) const
{
    Strings.clear();
    for (const IniSection &s : loadProfile(FileName()))
        if (!s.name.isEmpty())
            Strings.append(s.name);
}

void TReadOnlyIniFile::ReadSectionValues(const QString &Section, QStringList &Strings) const
{
    // One reading of the file serves every key.
    Strings.clear();
    const QList<IniSection> sections = loadProfile(FileName());
    // The value is looked up by name, not taken from k, so it agrees with ReadString: "x=1"
    // followed by "x=2" lists "x=1" twice. A key without "=" is listed as "name=".
    if (const IniSection *s = findSection(sections, Section))
        for (const IniKey &k : s->keys)
            if (!k.name.isEmpty())
                Strings.append(k.name + QLatin1Char('=') + keyValue(*s, k.name, QString()));
}
