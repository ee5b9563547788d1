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

// Every marker the reader looks for, as a bit of a line's marker set.
enum ICalMarker : quint32
{
    mBeginEvent = 1u << 0,
    mEndEvent = 1u << 1,
    mEndCalendar = 1u << 2,
    mDtStart = 1u << 3,
    mDtEndDate = 1u << 4,
    mDtEnd = 1u << 5,
    mSummary = 1u << 6,
    mGeo = 1u << 7,
    mTransp = 1u << 8,
    mClass = 1u << 9,
    mDescription = 1u << 10,
    mLastModified = 1u << 11,
    mUid = 1u << 12,
    mRrule = 1u << 13,
    mDtStamp = 1u << 14,
    mOrganizer = 1u << 15,      // "ORGANIZER", which ends a folded value
    mOrganizerParam = 1u << 16, // "ORGANIZER;", the property
    mCreated = 1u << 17,
    mLocation = 1u << 18,
    mSequence = 1u << 19,
    mStatus = 1u << 20,
    mTzOffsetFrom = 1u << 21,
    mTzOffsetTo = 1u << 22,
    mTzName = 1u << 23,
};

struct ICalMarkerText
{
    QLatin1StringView text;
    quint32 bit;
};

// The markers by their first letter: a line's markers are found in one
// pass, each where its first letter stands.
const ICalMarkerText icalMarkersB[] = {{QLatin1StringView("BEGIN:VEVENT"), mBeginEvent}};
const ICalMarkerText icalMarkersE[] = {{QLatin1StringView("END:VEVENT"), mEndEvent},
                                       {QLatin1StringView("END:VCALENDAR"), mEndCalendar}};
const ICalMarkerText icalMarkersD[] = {{QLatin1StringView("DTSTART"), mDtStart},
                                       {QLatin1StringView("DTEND;VALUE=DATE:"), mDtEndDate},
                                       {QLatin1StringView("DTEND"), mDtEnd},
                                       {QLatin1StringView("DESCRIPTION:"), mDescription},
                                       {QLatin1StringView("DTSTAMP:"), mDtStamp}};
const ICalMarkerText icalMarkersS[] = {{QLatin1StringView("SUMMARY:"), mSummary},
                                       {QLatin1StringView("SEQUENCE:"), mSequence},
                                       {QLatin1StringView("STATUS:"), mStatus}};
const ICalMarkerText icalMarkersG[] = {{QLatin1StringView("GEO:"), mGeo}};
const ICalMarkerText icalMarkersT[] = {{QLatin1StringView("TRANSP:"), mTransp},
                                       {QLatin1StringView("TZOFFSETFROM:"), mTzOffsetFrom},
                                       {QLatin1StringView("TZOFFSETTO:"), mTzOffsetTo},
                                       {QLatin1StringView("TZNAME:"), mTzName}};
const ICalMarkerText icalMarkersC[] = {{QLatin1StringView("CLASS:"), mClass},
                                       {QLatin1StringView("CREATED:"), mCreated}};
const ICalMarkerText icalMarkersL[] = {{QLatin1StringView("LAST-MODIFIED:"), mLastModified},
                                       {QLatin1StringView("LOCATION:"), mLocation}};
const ICalMarkerText icalMarkersU[] = {{QLatin1StringView("UID:"), mUid}};
const ICalMarkerText icalMarkersR[] = {{QLatin1StringView("RRULE:"), mRrule}};
const ICalMarkerText icalMarkersO[] = {{QLatin1StringView("ORGANIZER;"), mOrganizerParam},
                                       {QLatin1StringView("ORGANIZER"), mOrganizer}};

template<size_t N>
quint32 icalMarkersAt(QStringView rest, const ICalMarkerText (&markers)[N])
{
    quint32 found = 0;
    for (const ICalMarkerText &m : markers)
        if (rest.startsWith(m.text))
            found |= m.bit;
    return found;
}

// The markers that a line contains anywhere (case-sensitive).
quint32 icalMarkersIn(QStringView line)
{
    quint32 found = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        const QStringView rest = line.mid(i);
        switch (line[i].unicode())
        {
        case 'B': found |= icalMarkersAt(rest, icalMarkersB); break;
        case 'E': found |= icalMarkersAt(rest, icalMarkersE); break;
        case 'D': found |= icalMarkersAt(rest, icalMarkersD); break;
        case 'S': found |= icalMarkersAt(rest, icalMarkersS); break;
        case 'G': found |= icalMarkersAt(rest, icalMarkersG); break;
        case 'T': found |= icalMarkersAt(rest, icalMarkersT); break;
        case 'C': found |= icalMarkersAt(rest, icalMarkersC); break;
        case 'L': found |= icalMarkersAt(rest, icalMarkersL); break;
        case 'U': found |= icalMarkersAt(rest, icalMarkersU); break;
        case 'R': found |= icalMarkersAt(rest, icalMarkersR); break;
        case 'O': found |= icalMarkersAt(rest, icalMarkersO); break;
        default: break;
        }
    }
    return found;
}

// A line holding any of these ends the continuation of a folded value.
constexpr quint32 icalPropertyLineMarkers = mBeginEvent | mEndEvent | mDtStart | mDtEnd | mSummary | mGeo | mTransp |
                                            mClass | mDescription | mLastModified | mUid | mRrule | mDtStamp |
                                            mOrganizer | mCreated | mLocation | mSequence | mStatus | mTzOffsetFrom |
                                            mTzOffsetTo | mTzName | mEndCalendar;

struct ICalProperty
{
    quint32 marker;
    int length; // of the marker, for the values that drop it
    ICalTake take;
    ICalField field;
};

// In this order: the first marker a line holds decides. "DTSTART" comes
// first, so every form of the start (a time zone, a date value) is caught.
const ICalProperty icalProperties[] = {
    {mDtStart, 7, ICalTake::AfterColon, ICalField::Start},
    {mDtEndDate, 17, ICalTake::Drop, ICalField::EndDate},
    {mDtEnd, 5, ICalTake::AfterColon, ICalField::End},
    {mSummary, 8, ICalTake::Drop, ICalField::Summary},
    {mClass, 6, ICalTake::Drop, ICalField::Class},
    {mDescription, 12, ICalTake::Drop, ICalField::Description},
    {mLastModified, 14, ICalTake::Drop, ICalField::LastModified},
    {mUid, 4, ICalTake::Drop, ICalField::Uid},
    {mRrule, 6, ICalTake::Drop, ICalField::Rule},
    {mDtStamp, 8, ICalTake::Drop, ICalField::Stamp},
    {mOrganizerParam, 10, ICalTake::Drop, ICalField::Organizer},
    {mCreated, 8, ICalTake::Drop, ICalField::Created},
    {mLocation, 9, ICalTake::Drop, ICalField::Location},
    {mSequence, 9, ICalTake::Drop, ICalField::Sequence},
    {mStatus, 7, ICalTake::Drop, ICalField::Status},
    {mTransp, 7, ICalTake::Drop, ICalField::Transp},
    {mTzOffsetFrom, 13, ICalTake::Drop, ICalField::TzOffsetFrom},
    {mTzOffsetTo, 11, ICalTake::Drop, ICalField::TzOffsetTo},
    {mTzName, 7, ICalTake::Drop, ICalField::TzName},
};

QString icalValue(const QString &line, const ICalProperty &property)
{
    if (property.take == ICalTake::AfterColon)
        return line.mid(line.indexOf(QLatin1Char(':')) + 1);
    return line.mid(property.length);
}

bool icalNumber(QStringView digits, int &value)
{
    if (digits.isEmpty() || digits.size() > 4)
        return false;
    value = 0;
    for (const QChar c : digits)
    {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// The date part of an iCalendar value: the value trimmed and cut at its
// first "T", read as year, month and day once a "\" goes before its fifth
// and its (new) eighth character ("yyyy\MM\dd"). So the year is the first
// four characters, the month the next two and the day the rest; a shorter
// text or one with a "\" of its own is no date.
bool icalDateOf(const QString &value, QDate &date)
{
    QStringView d = QStringView(value).trimmed();
    const qsizetype t = d.indexOf(QLatin1Char('T'));
    if (t >= 0)
        d = d.left(t);
    if (d.size() < 6 || d.contains(QLatin1Char('\\')))
        return false;
    int year = 0, month = 0, day = 0;
    if (!icalNumber(d.left(4), year) || !icalNumber(d.mid(4, 2), month) || !icalNumber(d.mid(6), day) || year < 1)
        return false;
    date = QDate(year, month, day);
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
    if (!summary.contains(QLatin1Char('\n')) && !summary.contains(QLatin1Char('\\')))
        return summary.trimmed();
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
        const quint32 markers = icalMarkersIn(line);
        if (markers & mBeginEvent)
        {
            ++iCalEventsFound;
            aList.push_back(std::make_unique<riCalItem>());
            current = aList.back().get();
            inside = true;
        }
        else if (markers & mEndEvent)
        {
            // An end before any start has no event to finish.
            if (inside && current != nullptr && current->DTStartd > current->DtEndd)
                current->DtEndd = current->DTStartd + 0.0002;
            inside = false;
        }
        if (inside && markers != 0)
        {
            for (const ICalProperty &property : icalProperties)
            {
                if (!(markers & property.marker))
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
        if (markers & mEndCalendar)
            break;
    }
}

// Appends the lines after line i that are no property lines, each after LF
// and CR, unchanged; the scan meets them again and they match nothing.
int TiCalPackage::takeContinuation(int i, QString &field) const
{
    int j = i + 1;
    const int count = int(aMemo.size());
    while (j < count && !(icalMarkersIn(aMemo.at(j)) & icalPropertyLineMarkers))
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
