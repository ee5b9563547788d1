#include "uicalpackage.h"

#include "ansicodepage.h"
#include "clock.h"
#include "exceptions.h"
#include "fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <atomic>
#include <cmath>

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

// The content lines of the file, unfolded on its bytes: a line that begins
// with a blank or a tab continues the one before it, without its line end
// and that one blank, so that a fold inside a multi-byte character joins its
// bytes again. Each keeps the number of the line it starts on, for the
// messages.
struct ICalLogicalLine
{
    QString text;
    int line;
};

// One content line's text: UTF-8, or where its bytes are no UTF-8, the
// Windows code page older programs write, so that a stray byte spoils only
// its own line.
QString icalDecodeLine(const QByteArray &bytes, QStringDecoder &utf8)
{
    bool ascii = true;
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
        {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    utf8.resetState();
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromAnsi(bytes);
    return text;
}

// Lines end at CR LF, LF or CR; a final line end gives no empty line.
std::vector<ICalLogicalLine> icalUnfold(const QByteArray &bytes)
{
    std::vector<ICalLogicalLine> out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype n = bytes.size();
    const char *data = bytes.constData();
    QByteArray current;
    int currentLine = -1;
    int lineNo = 0;
    const auto take = [&](qsizetype from, qsizetype to) {
        const bool continues = currentLine >= 0 && to > from && (data[from] == ' ' || data[from] == '\t');
        if (continues)
            current.append(data + from + 1, to - from - 1);
        else
        {
            if (currentLine >= 0)
                out.push_back({icalDecodeLine(current, utf8), currentLine});
            current = QByteArray(data + from, to - from);
            currentLine = lineNo;
        }
        ++lineNo;
    };
    qsizetype i = start;
    while (i < n)
    {
        const char c = data[i];
        if (c == '\r' || c == '\n')
        {
            take(start, i);
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        take(start, n);
    if (currentLine >= 0)
        out.push_back({icalDecodeLine(current, utf8), currentLine});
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

QString ICalLeftOut::detail() const
{
    if (dateLine > 0)
        return QStringLiteral("the event of line %1 is left out: '%2' is not a valid date (line %3)")
            .arg(QString::number(line), value, QString::number(dateLine));
    return QStringLiteral("the event of line %1 is left out: it has no start").arg(line);
}

ICalFileError::ICalFileError(Kind kind, const QString &message) : EFileError(message), m_kind(kind) {}

void TiCalPackage::read(const QString &filename)
{
    const QFileInfo info(filename);
    if (!info.exists() || !info.isFile())
        throw ICalFileError(ICalFileError::Kind::missing, QStringLiteral("File not Found: ") + filename);
    const auto tooLarge = [](qint64 size) {
        return ICalFileError(ICalFileError::Kind::tooLarge,
                             QStringLiteral("iCalendar file too large: %1 bytes (the limit is %2 bytes)")
                                 .arg(size)
                                 .arg(MaxFileBytes()));
    };
    if (info.size() > MaxFileBytes())
        throw tooLarge(info.size());
    QByteArray bytes;
    try
    {
        bytes = readWholeFile(filename);
    }
    catch (const EFileError &e)
    {
        throw ICalFileError(ICalFileError::Kind::unreadable, e.message());
    }
    if (bytes.size() > MaxFileBytes())
        throw tooLarge(bytes.size());
    // Garbage is refused rather than read as lines that match nothing.
    if (bytes.contains('\0'))
        throw ICalFileError(ICalFileError::Kind::notText, QStringLiteral("Not a text file: ") + filename);
    iCalEventsFound = 0;
    const QTime now = Clock::now().time();
    readingTime = now.isValid() ? now : QTime(0, 0);
    scan(bytes);
}

void TiCalPackage::scan(const QByteArray &bytes)
{
    const std::vector<ICalLogicalLine> lines = icalUnfold(bytes);
    aMemo.clear();
    aMemo.reserve(qsizetype(lines.size()));
    for (const ICalLogicalLine &l : lines)
        aMemo.append(l.text);
    // The components open, outermost first, and how many of each name are
    // open, so that an end of nothing open costs no search; the event's own
    // properties are those met while the event is the innermost one (not
    // its alarms').
    QStringList open;
    QHash<QString, int> openCount;
    std::unique_ptr<riCalItem> event;
    qsizetype eventDepth = 0;
    int eventLine = 0;
    int badStartLine = 0; // the start of the event that is no date
    QString badStart;
    bool endRead = false;
    const auto finish = [&] {
        // An event without a start, or whose start is no date, has no day
        // to go on.
        if (badStartLine > 0 || event->DTSTART.trimmed().isEmpty())
        {
            aLeftOut.push_back({eventLine, badStartLine, badStartLine > 0 ? badStart : QString()});
            aNotes.append(aLeftOut.back().detail());
        }
        else
        {
            // The end: 0.0002 days (about 17 s) after the start when the
            // file gives none or one before the start.
            const auto moment = [](TDateTime d) {
                const double whole = std::trunc(d);
                return whole + std::fabs(d - whole);
            };
            if (!endRead || moment(event->DTStartd) > moment(event->DtEndd))
                event->DtEndd = addDayFraction(event->DTStartd, 0.0002);
            aList.push_back(std::move(event));
        }
        event.reset();
    };
    ICalContentLine c;
    for (const ICalLogicalLine &l : lines)
    {
        // A line that is no content line is passed over.
        if (!icalContentLine(l.text, c))
            continue;
        if (c.name == QLatin1String("BEGIN"))
        {
            const QString component = c.value.trimmed().toUpper();
            open.append(component);
            ++openCount[component];
            if (component == QLatin1String("VEVENT") && !event)
            {
                ++iCalEventsFound;
                event = std::make_unique<riCalItem>();
                eventDepth = open.size();
                eventLine = l.line + 1;
                badStartLine = 0;
                badStart.clear();
                endRead = false;
            }
            continue;
        }
        if (c.name == QLatin1String("END"))
        {
            const QString component = c.value.trimmed().toUpper();
            // An end closes its component and any left open inside it; an
            // end of nothing open is passed over.
            if (openCount.value(component) > 0)
            {
                const qsizetype at = open.lastIndexOf(component);
                for (qsizetype k = at; k < open.size(); ++k)
                    --openCount[open[k]];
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
            if (convertDate(value, e.DTStartd))
                badStartLine = 0;
            else
            {
                badStartLine = l.line + 1;
                badStart = value.trimmed();
            }
        }
        else if (name == QLatin1String("DTEND"))
        {
            e.DTEND = value;
            // An end that is no date is read as none: the day is the start's.
            endRead = convertDate(value, e.DtEndd);
            if (!endRead)
                aNotes.append(QStringLiteral("the end of the event of line %1 is ignored: '%2' is not a valid date "
                                             "(line %3)")
                                  .arg(QString::number(eventLine), value.trimmed(), QString::number(l.line + 1)));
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
            convertDate(value, e.LASTMODIFIEDd);
        }
        else if (name == QLatin1String("UID"))
            e.UID = value;
        else if (name == QLatin1String("RRULE"))
            e.Rule = value;
        else if (name == QLatin1String("DTSTAMP"))
        {
            e.DTSTAMP = value;
            convertDate(value, e.DTSTAMPd);
        }
        else if (name == QLatin1String("ORGANIZER"))
            e.ORGANIZER = value;
        else if (name == QLatin1String("CREATED"))
        {
            e.CREATED = value;
            convertDate(value, e.CREATEDd);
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

// The value's date at the time of day of the reading, so that the date read
// is the date kept before the epoch too; a value that is no date gives 0.
bool TiCalPackage::convertDate(const QString &value, TDateTime &out) const
{
    QDate date;
    if (!icalDateOf(value, date))
    {
        out = 0;
        return false;
    }
    out = dateTimeToDays(date, readingTime);
    return true;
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
