#include "uicalpackage.h"

#include "clock.h"
#include "exceptions.h"
#include "fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

namespace {

std::atomic<qint64> icalMaxFileBytes{16 * 1024 * 1024};

// How a property's value is taken from its line.
enum class ICalTake
{
    AfterColon, // everything after the first ":"
    Drop,       // the line without as many characters as the marker has
};

enum class ICalField
{
    Start,
    EndDate,
    End,
    Summary,
    Class,
    Description,
    LastModified,
    Uid,
    Rule,
    Stamp,
    Organizer,
    Created,
    Location,
    Sequence,
    Status,
    Transp,
    TzOffsetFrom,
    TzOffsetTo,
    TzName,
};

struct ICalProperty
{
    QLatin1StringView marker;
    ICalTake take;
    ICalField field;
};

// In this order: the first marker a line holds decides. "DTSTART" comes
// first, so every form of the start (a time zone, a date value) is caught.
const ICalProperty icalProperties[] = {
    {QLatin1StringView("DTSTART"), ICalTake::AfterColon, ICalField::Start},
    {QLatin1StringView("DTEND;VALUE=DATE:"), ICalTake::Drop, ICalField::EndDate},
    {QLatin1StringView("DTEND"), ICalTake::AfterColon, ICalField::End},
    {QLatin1StringView("SUMMARY:"), ICalTake::Drop, ICalField::Summary},
    {QLatin1StringView("CLASS:"), ICalTake::Drop, ICalField::Class},
    {QLatin1StringView("DESCRIPTION:"), ICalTake::Drop, ICalField::Description},
    {QLatin1StringView("LAST-MODIFIED:"), ICalTake::Drop, ICalField::LastModified},
    {QLatin1StringView("UID:"), ICalTake::Drop, ICalField::Uid},
    {QLatin1StringView("RRULE:"), ICalTake::Drop, ICalField::Rule},
    {QLatin1StringView("DTSTAMP:"), ICalTake::Drop, ICalField::Stamp},
    {QLatin1StringView("ORGANIZER;"), ICalTake::Drop, ICalField::Organizer},
    {QLatin1StringView("CREATED:"), ICalTake::Drop, ICalField::Created},
    {QLatin1StringView("LOCATION:"), ICalTake::Drop, ICalField::Location},
    {QLatin1StringView("SEQUENCE:"), ICalTake::Drop, ICalField::Sequence},
    {QLatin1StringView("STATUS:"), ICalTake::Drop, ICalField::Status},
    {QLatin1StringView("TRANSP:"), ICalTake::Drop, ICalField::Transp},
    {QLatin1StringView("TZOFFSETFROM:"), ICalTake::Drop, ICalField::TzOffsetFrom},
    {QLatin1StringView("TZOFFSETTO:"), ICalTake::Drop, ICalField::TzOffsetTo},
    {QLatin1StringView("TZNAME:"), ICalTake::Drop, ICalField::TzName},
};

// A line holding any of these ends the continuation of a folded value.
const QLatin1StringView icalPropertyMarkers[] = {
    QLatin1StringView("BEGIN:VEVENT"),   QLatin1StringView("END:VEVENT"),    QLatin1StringView("DTSTART"),
    QLatin1StringView("DTEND"),          QLatin1StringView("SUMMARY:"),      QLatin1StringView("GEO:"),
    QLatin1StringView("TRANSP:"),        QLatin1StringView("CLASS:"),        QLatin1StringView("DESCRIPTION:"),
    QLatin1StringView("LAST-MODIFIED:"), QLatin1StringView("UID:"),          QLatin1StringView("RRULE:"),
    QLatin1StringView("DTSTAMP:"),       QLatin1StringView("ORGANIZER"),     QLatin1StringView("CREATED:"),
    QLatin1StringView("LOCATION:"),      QLatin1StringView("SEQUENCE:"),     QLatin1StringView("STATUS:"),
    QLatin1StringView("TZOFFSETFROM:"),  QLatin1StringView("TZOFFSETTO:"),   QLatin1StringView("TZNAME:"),
    QLatin1StringView("END:VCALENDAR"),
};

const QLatin1StringView icalBeginEvent("BEGIN:VEVENT");
const QLatin1StringView icalEndEvent("END:VEVENT");
const QLatin1StringView icalEndCalendar("END:VCALENDAR");

// Every marker starts with one of these capital letters, so a line without
// any of them holds no marker: a quick test before the marker search.
bool icalMayHoldMarker(QStringView line)
{
    for (const QChar c : line)
    {
        switch (c.unicode())
        {
        case 'B': case 'E': case 'D': case 'S': case 'G': case 'T': case 'C':
        case 'L': case 'U': case 'R': case 'O':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool icalIsPropertyLine(QStringView line)
{
    if (!icalMayHoldMarker(line))
        return false;
    for (const QLatin1StringView marker : icalPropertyMarkers)
        if (line.contains(marker))
            return true;
    return false;
}

QString icalValue(const QString &line, const ICalProperty &property)
{
    if (property.take == ICalTake::AfterColon)
        return line.mid(line.indexOf(QLatin1Char(':')) + 1);
    return line.mid(property.marker.size());
}

// The date part of an iCalendar value as year, month and day, written
// "yyyy\MM\dd" after a "\" goes before the fifth and the eighth character.
bool icalDateOf(const QString &value, QDate &date)
{
    QString d = value.trimmed();
    const qsizetype t = d.indexOf(QLatin1Char('T'));
    if (t >= 0)
        d.truncate(t);
    d.insert(qMin<qsizetype>(4, d.size()), QLatin1Char('\\'));
    d.insert(qMin<qsizetype>(7, d.size()), QLatin1Char('\\'));
    const QStringList parts = d.split(QLatin1Char('\\'));
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int k = 0; k < 3; ++k)
    {
        const QString &part = parts[k];
        if (part.isEmpty() || part.size() > 4)
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        numbers[k] = part.toInt();
    }
    if (numbers[0] < 1)
        return false;
    date = QDate(numbers[0], numbers[1], numbers[2]);
    return date.isValid();
}

} // namespace

QStringList iCalLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    if (text.startsWith(QChar(0xFEFF)))
        start = 1;
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    qsizetype i = start;
    while (i < n)
    {
        const char16_t c = data[i].unicode();
        if (c == u'\r' || c == u'\n')
        {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && data[i + 1].unicode() == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString iCalEventName(const QString &summary)
{
    const QStringList parts = summary.split(QStringLiteral("\n\r"));
    QString folded = parts.value(0);
    for (qsizetype k = 1; k < parts.size(); ++k)
    {
        const QString &part = parts[k];
        if (!part.startsWith(QLatin1Char(' ')) && !part.startsWith(QLatin1Char('\t')))
            break;
        folded += QStringView(part).mid(1);
    }
    QString name;
    name.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i)
    {
        const QChar c = folded[i];
        if (c == QLatin1Char('\\') && i + 1 < folded.size())
        {
            const QChar next = folded[i + 1];
            if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\'))
            {
                name += next;
                ++i;
                continue;
            }
            if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            {
                name += QLatin1Char('\n');
                ++i;
                continue;
            }
        }
        name += c;
    }
    return name.trimmed();
}

qint64 TiCalPackage::MaxFileBytes() { return icalMaxFileBytes.load(); }

void TiCalPackage::setMaxFileBytes(qint64 bytes) { icalMaxFileBytes.store(bytes); }

TiCalPackage::TiCalPackage(const QString &filename) { read(filename); }

TiCalPackage::~TiCalPackage() = default;

void TiCalPackage::read(const QString &filename)
{
    const QFileInfo info(filename);
    if (!info.exists() || !info.isFile())
        throw EFileError(QStringLiteral("File not Found: ") + filename);
    if (info.size() > MaxFileBytes())
        throw EFileError(QStringLiteral("iCalendar file too large: %1 bytes (the limit is %2 bytes)")
                             .arg(info.size())
                             .arg(MaxFileBytes()));
    const QByteArray bytes = readWholeFile(filename);
    if (bytes.size() > MaxFileBytes())
        throw EFileError(QStringLiteral("iCalendar file too large: %1 bytes (the limit is %2 bytes)")
                             .arg(bytes.size())
                             .arg(MaxFileBytes()));
    // Garbage is refused rather than read as lines that match nothing.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        throw EFileError(QStringLiteral("Not a text file: ") + filename);
    iCalEventsFound = 0;
    const QTime now = Clock::now().time();
    timeOfDay = now.isValid() ? now.msecsSinceStartOfDay() / 86400000.0 : 0;
    aMemo = iCalLines(text);
    scan();
}

void TiCalPackage::scan()
{
    riCalItem *current = nullptr;
    bool inside = false;
    const int count = int(aMemo.size());
    // The file's end ends the calendar when no line closes it.
    for (int i = 0; i < count; ++i)
    {
        const QString &line = aMemo.at(i);
        if (line.contains(icalBeginEvent))
        {
            ++iCalEventsFound;
            aList.push_back(std::make_unique<riCalItem>());
            current = aList.back().get();
            inside = true;
        }
        else if (line.contains(icalEndEvent))
        {
            // An end before any start has no event to finish.
            if (inside && current != nullptr && current->DTStartd > current->DtEndd)
                current->DtEndd = current->DTStartd + 0.0002;
            inside = false;
        }
        if (inside && icalMayHoldMarker(line))
        {
            for (const ICalProperty &property : icalProperties)
            {
                if (!line.contains(property.marker))
                    continue;
                const QString value = icalValue(line, property);
                riCalItem &e = *current;
                switch (property.field)
                {
                case ICalField::Start:
                    e.DTSTART = value;
                    e.DTStartd = convertDate(value, i, true);
                    break;
                case ICalField::EndDate:
                case ICalField::End:
                    e.DTEND = value;
                    e.DtEndd = convertDate(value, i, true);
                    break;
                case ICalField::Summary:
                    e.SUMMARY = value;
                    takeContinuation(i, e.SUMMARY);
                    break;
                case ICalField::Class: e.aCLASS = value; break;
                case ICalField::Description:
                    e.DESCRIPTION = value;
                    takeContinuation(i, e.DESCRIPTION);
                    break;
                case ICalField::LastModified:
                    e.LASTMODIFIED = value;
                    e.LASTMODIFIEDd = convertDate(value, i, false);
                    break;
                case ICalField::Uid: e.UID = value; break;
                case ICalField::Rule: e.Rule = value; break;
                case ICalField::Stamp:
                    e.DTSTAMP = value;
                    e.DTSTAMPd = convertDate(value, i, false);
                    break;
                case ICalField::Organizer: e.ORGANIZER = value; break;
                case ICalField::Created:
                    e.CREATED = value;
                    e.CREATEDd = convertDate(value, i, false);
                    break;
                case ICalField::Location:
                    e.LOCATION = value;
                    takeContinuation(i, e.LOCATION);
                    break;
                case ICalField::Sequence: e.SEQUENCE = value; break;
                case ICalField::Status: e.STATUS = value; break;
                case ICalField::Transp: e.TRANSP = value; break;
                case ICalField::TzOffsetFrom: e.TZOFFSETFROM = value; break;
                case ICalField::TzOffsetTo: e.TZOFFSETTO = value; break;
                case ICalField::TzName: e.TZNAME = value; break;
                }
                break;
            }
        }
        if (line.contains(icalEndCalendar))
            break;
    }
}

// Appends the lines after line i that are no property lines, each after LF
// and CR, unchanged; the scan meets them again and they match nothing.
int TiCalPackage::takeContinuation(int i, QString &field) const
{
    int j = i + 1;
    const int count = int(aMemo.size());
    while (j < count && !icalIsPropertyLine(aMemo.at(j)))
    {
        field += QStringLiteral("\n\r");
        field += aMemo.at(j);
        ++j;
    }
    return j;
}

// The value's date plus the time of day of the reading. A start or an end
// that is no date ends the reading; the stamps the import never uses stay 0.
TDateTime TiCalPackage::convertDate(const QString &value, int line, bool required) const
{
    QDate date;
    if (!icalDateOf(value, date))
    {
        if (!required)
            return 0;
        throw EConvertError(QStringLiteral("'%1' is not a valid date (line %2)").arg(value.trimmed()).arg(line + 1));
    }
    return dateToDays(date) + timeOfDay;
}

void TiCalPackage::saveMemo(const QList<riCalItem *> &list, const QString &filename)
{
    const auto stamp = [](TDateTime d) {
        const QDateTime t = daysToDateTime(d);
        return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    };
    aMemo.clear();
    aMemo << QStringLiteral("BEGIN:VCALENDAR") << QStringLiteral("CALSCALE:GREGORIAN") << QStringLiteral("VERSION:2.0");
    for (const riCalItem *e : list)
    {
        aMemo << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("DTSTART:") + stamp(e->DTStartd)
              << QStringLiteral("DTEND:") + stamp(e->DtEndd) << QStringLiteral("SUMMARY:") + e->SUMMARY
              << QStringLiteral("CLASS:") + e->aCLASS << QStringLiteral("DESCRIPTION:") + e->DESCRIPTION
              << QStringLiteral("LAST-MODIFIED:") << QStringLiteral("UID:") + e->UID << QStringLiteral("END:VEVENT");
    }
    aMemo << QStringLiteral("END:VCALENDAR");
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : aMemo)
    {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    writeFileAtomic(filename, bytes);
}
