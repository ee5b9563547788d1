#include "uicalpackage.h"

#include "ansicodepage.h"
#include "clock.h"
#include "exceptions.h"
#include "fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

namespace {

std::atomic<qint64> icalMaxFileBytes{16 * 1024 * 1024};

// One content line of the format once unfolded: its name in upper case
// (names are case-blind), its parameters, and its value, everything after
// the first colon that stands outside a quoted parameter value.
struct ICalContentLine
{
    QString name;
    QList<std::pair<QString, QString>> params;
    QString value;
};

bool icalContentLine(const QString &line, ICalContentLine &out)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && line[i] != QLatin1Char(';') && line[i] != QLatin1Char(':'))
        ++i;
    out.name = line.left(i).trimmed().toUpper();
    out.params.clear();
    while (i < n && line[i] == QLatin1Char(';'))
    {
        ++i;
        const qsizetype nameStart = i;
        while (i < n && line[i] != QLatin1Char('=') && line[i] != QLatin1Char(';') && line[i] != QLatin1Char(':'))
            ++i;
        const QString name = line.mid(nameStart, i - nameStart).trimmed().toUpper();
        QString value;
        if (i < n && line[i] == QLatin1Char('='))
        {
            ++i;
            // Values separated by commas, each plain or quoted; a quoted
            // value may hold ":", ";" and ",".
            for (;;)
            {
                if (i < n && line[i] == QLatin1Char('"'))
                {
                    const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
                    if (close < 0)
                        return false;
                    value += line.mid(i + 1, close - i - 1);
                    i = close + 1;
                }
                else
                {
                    const qsizetype valueStart = i;
                    while (i < n && line[i] != QLatin1Char(',') && line[i] != QLatin1Char(';') &&
                           line[i] != QLatin1Char(':'))
                        ++i;
                    value += line.mid(valueStart, i - valueStart);
                }
                if (i < n && line[i] == QLatin1Char(','))
                {
                    value += QLatin1Char(',');
                    ++i;
                    continue;
                }
                break;
            }
        }
        out.params.append({name, value});
    }
    if (i >= n || line[i] != QLatin1Char(':') || out.name.isEmpty())
        return false;
    out.value = line.mid(i + 1);
    return true;
}

// The content lines of the file: a line that begins with a blank or a tab
// continues the one before it, without its line end and that one blank.
// Each keeps the number of the line it starts on, for the messages.
struct ICalLogicalLine
{
    QString text;
    int line;
};

QList<ICalLogicalLine> icalUnfold(const QStringList &lines)
{
    QList<ICalLogicalLine> out;
    out.reserve(lines.size());
    for (int k = 0; k < lines.size(); ++k)
    {
        const QString &l = lines[k];
        if (!out.isEmpty() && !l.isEmpty() && (l[0] == QLatin1Char(' ') || l[0] == QLatin1Char('\t')))
            out.last().text += QStringView(l).mid(1);
        else
            out.append({l, k});
    }
    return out;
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
    // Text that is no UTF-8 was written in the Windows code page, as older
    // programs do; garbage is refused rather than read as lines that match
    // nothing.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text = fromAnsi(bytes);
    if (text.contains(QChar(0)))
        throw EFileError(QStringLiteral("Not a text file: ") + filename);
    iCalEventsFound = 0;
    const QTime now = Clock::now().time();
    timeOfDay = now.isValid() ? now.msecsSinceStartOfDay() / 86400000.0 : 0;
    aMemo = iCalLines(text);
    scan();
}

void TiCalPackage::scan()
{
    // The components open, outermost first; the event's own properties are
    // those met while the event is the innermost one (not its alarms').
    QStringList open;
    std::unique_ptr<riCalItem> event;
    qsizetype eventDepth = 0;
    const auto finish = [&] {
        // An event without a start has no day to go on.
        if (!event->DTSTART.trimmed().isEmpty())
        {
            if (event->DTStartd > event->DtEndd)
                event->DtEndd = event->DTStartd + 0.0002;
            aList.push_back(std::move(event));
        }
        event.reset();
    };
    ICalContentLine c;
    for (const ICalLogicalLine &l : icalUnfold(aMemo))
    {
        // A line that is no content line is passed over.
        if (!icalContentLine(l.text, c))
            continue;
        if (c.name == QLatin1String("BEGIN"))
        {
            const QString component = c.value.trimmed().toUpper();
            open.append(component);
            if (component == QLatin1String("VEVENT") && !event)
            {
                ++iCalEventsFound;
                event = std::make_unique<riCalItem>();
                eventDepth = open.size();
            }
            continue;
        }
        if (c.name == QLatin1String("END"))
        {
            const QString component = c.value.trimmed().toUpper();
            // An end closes its component and any left open inside it; an
            // end of nothing open is passed over.
            const qsizetype at = open.lastIndexOf(component);
            if (at >= 0)
            {
                open.resize(at);
                if (event && open.size() < eventDepth)
                    finish();
            }
            if (component == QLatin1String("VCALENDAR"))
                break;
            continue;
        }
        if (!event || open.size() != eventDepth)
            continue;
        riCalItem &e = *event;
        const QString &name = c.name;
        const QString &value = c.value;
        if (name == QLatin1String("DTSTART"))
        {
            e.DTSTART = value;
            e.DTStartd = convertDate(value, l.line, true);
        }
        else if (name == QLatin1String("DTEND"))
        {
            e.DTEND = value;
            e.DtEndd = convertDate(value, l.line, true);
        }
        else if (name == QLatin1String("SUMMARY"))
            e.SUMMARY = value;
        else if (name == QLatin1String("CLASS"))
            e.aCLASS = value;
        else if (name == QLatin1String("DESCRIPTION"))
            e.DESCRIPTION = value;
        else if (name == QLatin1String("LAST-MODIFIED"))
        {
            e.LASTMODIFIED = value;
            e.LASTMODIFIEDd = convertDate(value, l.line, false);
        }
        else if (name == QLatin1String("UID"))
            e.UID = value;
        else if (name == QLatin1String("RRULE"))
            e.Rule = value;
        else if (name == QLatin1String("DTSTAMP"))
        {
            e.DTSTAMP = value;
            e.DTSTAMPd = convertDate(value, l.line, false);
        }
        else if (name == QLatin1String("ORGANIZER"))
            e.ORGANIZER = value;
        else if (name == QLatin1String("CREATED"))
        {
            e.CREATED = value;
            e.CREATEDd = convertDate(value, l.line, false);
        }
        else if (name == QLatin1String("LOCATION"))
            e.LOCATION = value;
        else if (name == QLatin1String("SEQUENCE"))
            e.SEQUENCE = value;
        else if (name == QLatin1String("STATUS"))
            e.STATUS = value;
        else if (name == QLatin1String("TRANSP"))
            e.TRANSP = value;
        else if (name == QLatin1String("TZOFFSETFROM"))
            e.TZOFFSETFROM = value;
        else if (name == QLatin1String("TZOFFSETTO"))
            e.TZOFFSETTO = value;
        else if (name == QLatin1String("TZNAME"))
            e.TZNAME = value;
    }
    // The file's end ends an event left open.
    if (event)
        finish();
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
