#pragma once

#include "datetime.h"
#include "exceptions.h"
#include "tobject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The events of an iCalendar file (RFC 5545 text): folded lines are joined
// on the file's bytes before they are read as text, property parameters
// (quoted ones too) are read past, and each VEVENT takes only its own
// properties, not those of the alarms inside it. Every value stays text and
// five of them are also converted to dates; an event without a start, or
// whose start is no date, is left out and the others are read. Recurrence
// rules are kept as text, never expanded: it collects what the personal
// event lists import, yearly dates.

// One event as read; fields the file does not give stay empty or 0.
class riCalItem : public TObject
{
public:
    QString UID;
    QString DTSTART;
    QString DTEND;
    QString LASTMODIFIED;
    QString DTSTAMP;
    QString CREATED;
    TDateTime DTStartd = 0;
    TDateTime DtEndd = 0;
    TDateTime LASTMODIFIEDd = 0;
    TDateTime DTSTAMPd = 0;
    TDateTime CREATEDd = 0;
    QString SUMMARY; // unfolded, its escapes as written
    QString aCLASS;
    QString DESCRIPTION; // as SUMMARY
    QString Rule;        // the RRULE text, never interpreted
    QString ORGANIZER;
    QString LOCATION; // as SUMMARY
    QString SEQUENCE;
    QString STATUS;
    QString TRANSP;
    QString TZOFFSETFROM;
    QString TZOFFSETTO;
    QString TZNAME;
    int aFontID = 0;
    QString aColor;
};

// A file the reader refuses whole. The message is English, for the log; the
// kind says why in words the customer is told.
class ICalFileError : public EFileError
{
public:
    enum class Kind
    {
        missing,
        tooLarge,
        notText,
        unreadable
    };
    ICalFileError(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// An event the file begins but the reader leaves out.
struct ICalLeftOut
{
    int line = 0;     // its BEGIN line, from 1
    int dateLine = 0; // the line of its start that is no date; 0 when it has no start
    QString value;    // that start's value
    QString detail() const; // English, for the log
};

class TiCalPackage : public TObject
{
public:
    // Reads the whole file. Throws ICalFileError "File not Found: <name>"
    // for a missing file, "iCalendar file too large: ..." beyond
    // MaxFileBytes(), "Not a text file: <name>" for binary bytes. Each
    // content line is UTF-8, or Windows-1252 where its bytes are no UTF-8.
    explicit TiCalPackage(const QString &filename);
    ~TiCalPackage() override;
    TiCalPackage(const TiCalPackage &) = delete;
    TiCalPackage &operator=(const TiCalPackage &) = delete;

    // The events in file order; owned by the package.
    const std::vector<std::unique_ptr<riCalItem>> &iCalList() const { return aList; }
    // The number of events the file begins, those left out too.
    int CountStarts() const { return iCalEventsFound; }
    // The events begun but left out, in file order.
    const std::vector<ICalLeftOut> &leftOut() const { return aLeftOut; }
    // What the reading passed over (events left out, ends that are no
    // dates), in English, for the log.
    const QStringList &notes() const { return aNotes; }
    bool modified() const { return aChanged; }
    void setModified(bool value) { aChanged = value; }
    // The file's content lines after reading (folded lines joined), the
    // written lines after saveMemo.
    const QStringList &memo() const { return aMemo; }

    // Writes the events as an iCalendar file (UTF-8 with a byte-order mark,
    // CR LF, no folding, no escaping); the file is replaced whole. The
    // records stay the caller's. Throws EFileError.
    void saveMemo(const QList<riCalItem *> &list, const QString &filename);

    // The largest file read (a setting; 16 MiB by default).
    static qint64 MaxFileBytes();
    static void setMaxFileBytes(qint64 bytes);

private:
    void read(const QString &filename);
    void scan(const QByteArray &bytes);
    bool convertDate(const QString &value, TDateTime &out) const;

    bool aChanged = false;
    std::vector<std::unique_ptr<riCalItem>> aList;
    QStringList aMemo;
    std::vector<ICalLeftOut> aLeftOut;
    QStringList aNotes;
    int iCalEventsFound = 0;
    QTime readingTime; // the moment of reading, which every date carries
};

// The iCalendar file as lines: a byte-order mark skipped, lines ending at
// CR LF, LF or CR, a final line end giving no empty line.
QStringList iCalLines(const QString &text);

// An event's name as the lists import it from a read SUMMARY: continuation
// lines that begin with a blank or a tab join without their break and that
// blank, any other appended line and what follows it is dropped, then the
// escapes \, \; \\ and \n (\N) are resolved and the ends trimmed.
QString iCalEventName(const QString &summary);
