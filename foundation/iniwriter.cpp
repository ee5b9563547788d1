/*
 * Edits an INI file as a list of text lines, so that lines it does not touch go back with the text
 * they were read with. writeIniValues decodes the file, finds the section's header, replaces or
 * drops the wanted keys in one pass down to the next header, and then inserts the keys it did not
 * meet. The joined text is written back whole with CR LF line breaks. writeIniValue does the same
 * for a list of one entry.
 */
#include "iniwriter.h"

#include "ReadOnlyIniFiles.h"
#include "ansicodepage.h"
#include "fileio.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool sameIniName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList iniTextLines(const QString &text)
{
    // "a=1\r\nb=2\r\n" splits into "a=1\r", "b=2\r" and "", which the steps below reduce to two
    // lines; an empty file ends up with no lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The text after the last line break is no line of its own when empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool hasByteOrderMark(const QByteArray &b)
{
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
}

QString iniKeyLine(const IniEntry &e)
{
    // Dereferences the value, so callers check first that the entry has one.
    return e.key + QLatin1Char('=') + *e.value;
}

} // namespace

void writeIniValues(const QString &path, const QString &section, const QList<IniEntry> &entries)
{
    const QByteArray original = QFileInfo::exists(path) ? readWholeFile(path) : QByteArray();
    QStringList lines = iniTextLines(decodeIniText(original));

    int start = -1;
    for (int i = 0; i < lines.size() && start < 0; ++i) {
        const IniLine l = classifyIniLine(lines[i]);
        if (l.kind == IniLine::Section && sameIniName(l.name, section))
            start = i;
    }
    if (start < 0) {
        QStringList added;
        for (const IniEntry &e : entries)
            if (e.value)
                added << iniKeyLine(e);
        // Only removals from a section that does not exist: nothing is written, and a missing file
        // is not created.
        if (added.isEmpty())
            return;
        lines << QLatin1Char('[') + section + QLatin1Char(']');
        lines << added;
    } else {
        // Marks the entries already written or removed, so that a second copy of a key is deleted
        // and the last loop adds only keys that were not found.
        QList<bool> done(entries.size(), false);
        int i = start + 1;
        int lastContent = start;
        while (i < lines.size()) {
            const IniLine l = classifyIniLine(lines[i]);
            if (l.kind == IniLine::Section)
                break;
            int which = -1;
            if (l.kind == IniLine::Key)
                for (int k = 0; k < entries.size() && which < 0; ++k)
                    if (sameIniName(l.name, entries[k].key))
                        which = k;
            if (which >= 0 && (done[which] || !entries[which].value)) {
                // Removed, or a later copy the reader never sees.
                done[which] = true;
                // The following line moves into index i, so the loop goes on without advancing.
                lines.removeAt(i);
                continue;
            }
            if (which >= 0) {
                lines[i] = iniKeyLine(entries[which]);
                done[which] = true;
            }
            if (l.kind != IniLine::Blank)
                lastContent = i;
            ++i;
        }
        // New keys go before the blank lines that end a section. With the header at 4, keys at 5
        // and 6, a blank at 7 and the next header at 8, the new key takes 7 and the blank moves to
        // 8.
        int at = lastContent + 1;
        for (int k = 0; k < entries.size(); ++k)
            if (!done[k] && entries[k].value)
                lines.insert(at++, iniKeyLine(entries[k]));
    }

    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes = encodeIniText(text, original);
    // Decoding the bytes again shows whether a character was lost in the encoding; if the text
    // differs, it is stored as UTF-8 instead.
    if (!hasByteOrderMark(original) && fromAnsi(bytes) != text)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    writeFileAtomic(path, bytes);
}

void writeIniValue(const QString &path, const QString &section, const QString &key, const QString *value)
{
    IniEntry e{key, value ? std::optional<QString>(*value) : std::nullopt};
    writeIniValues(path, section, {e});
}
