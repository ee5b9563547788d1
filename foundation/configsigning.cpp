/*
 * Computes two signatures from the values TReadOnlyIniFile reads out of a configuration file and
 * stores them in its [SIGN] section. The text is cut into lines with their ends, only the
 * signature lines change, and the joined result is encoded like the original. Lines are judged by
 * classifyIniLine, as in the reader, so the entries changed are those a later read finds.
 */
#include "configsigning.h"

#include "ReadOnlyIniFiles.h"
#include "exceptions.h"
#include "fileio.h"
#include "usettings.h"

#include <QStringList>

namespace {

// Lines with their line ends, so that joining them gives the text back.
QStringList splitKeepingEnds(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        // "a\r\nb" gives "a\r\n" and "b"; an empty text gives no lines.
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = nl < 0 ? text.size() : nl + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

// The line's own end ("\r\n", "\n" or none).
QString lineEnd(const QString &line)
{
    // This test comes first because such a line also ends with "\n".
    if (line.endsWith(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (line.endsWith(QLatin1Char('\n')))
        return QStringLiteral("\n");
    return QString();
}

bool isName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

ConfigSignatures signConfigFile(const QString &path)
{
    const QByteArray original = readWholeFile(path);
    const QString text = decodeIniText(original);
    // Checked before anything is written: a decode and encode that does not give the same bytes
    // would alter other parts of the file.
    if (encodeIniText(text, original) != original)
        throw EFileError(
            QStringLiteral("\"%1\" holds bytes that its encoding cannot keep; it was not changed").arg(path));

    BookConfigValues cfg;
    readBookConfigValues(TReadOnlyIniFile(path), cfg);
    const ConfigSignatures sig{ConfigSignature(configSignedText(cfg)), ConfigSignature(ConfigSignedLinkType(cfg))};

    // Used for added lines only; replaced ones keep their own end.
    const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = splitKeepingEnds(text);
    // The reader takes the first [SIGN] section and the first ID and ID2 in it.
    qsizetype header = -1, idLine = -1, id2Line = -1, lastKey = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IniLine line = classifyIniLine(lines[i]);
        if (line.kind == IniLine::Section) {
            if (header >= 0)
                break;
            // lastKey starts at the header so that a section without keys gets its entries
            // directly below it.
            if (isName(line.name, "SIGN"))
                header = lastKey = i;
        } else if (header >= 0 && line.kind == IniLine::Key) {
            lastKey = i;
            if (idLine < 0 && isName(line.name, "ID"))
                idLine = i;
            else if (id2Line < 0 && isName(line.name, "ID2"))
                id2Line = i;
        }
    }

    const QString idEntry = QStringLiteral("ID=") + sig.id;
    const QString id2Entry = QStringLiteral("ID2=") + sig.id2;
    if (header < 0) {
        QString tail;
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            tail += eol;
        tail += QStringLiteral("[SIGN]") + eol + idEntry + eol + id2Entry + eol;
        lines.append(tail);
    } else {
        if (idLine >= 0)
            lines[idLine] = idEntry + lineEnd(lines[idLine]);
        if (id2Line >= 0)
            lines[id2Line] = id2Entry + lineEnd(lines[id2Line]);
        QString missing;
        if (idLine < 0)
            missing += idEntry + eol;
        if (id2Line < 0)
            missing += id2Entry + eol;
        if (!missing.isEmpty()) {
            // A last line without an end would otherwise run together with the inserted entry.
            if (lineEnd(lines[lastKey]).isEmpty())
                lines[lastKey] += eol;
            lines.insert(lastKey + 1, missing);
        }
    }
    writeFileAtomic(path, encodeIniText(lines.join(QString()), original));
    return sig;
}
