// The text layout of text boxes, spine texts and calendar cells: any text in
// any box with any settings lays out and draws, within the rows it answers;
// and hyphenation only cuts words into syllables that join back to them.
// The input is read as textlayoutinput.h says. A Spanish session makes the
// layout hyphenate.
#include "fuzzsupport.h"
#include "textlayoutinput.h"
#include "udtptextutils.h"
#include "usession.h"
#include "utextutils.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    // The session keeps its folders below the scratch folder.
    const QString home = fuzz::scratchPath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("XDG_DATA_HOME", home.toUtf8());
    // The session ends before the process does, as the program ends it, while
    // the locale data its last log line is stamped with is still there.
    const QLocale locale;
    locale.toString(QDateTime::currentDateTime(), locale.timeFormat(QLocale::LongFormat));
    if (TSession::instance()->Currentlang() != QLatin1String("ES"))
        fuzz::violated("the session does not start in Spanish");
    std::atexit([] { TSession::FreeAndNilInstance(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TextRectParams p = textLayoutInput(fuzz::bytes(data, size));

    // The layout draws into a small picture: what lies outside is clipped.
    QImage bitmap(160, 120, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    TextRectOutcome out;
    QList<TColumn *> columns;
    fuzz::ours([&] { columns = renderTextInRect(TextLayout(), &bitmap, p, out); });
    if (columns.size() > p.columns + 1)
        fuzz::violated("more columns than asked for and the one that takes what finds no room");
    ClearColumns(columns);
    // The cache would grow with every run's fonts and texts.
    ClearTextMeasureCache();

    // Syllables of every word of the text join back to it.
    QStringList words;
    SplitTextLines(p.text, u' ', words);
    for (const QString &word : std::as_const(words)) {
        QStringList parts;
        SplitSyllables(parts, word);
        if (parts.join(QString()) != word)
            fuzz::violated("a word's syllables do not join back to it");
        MergeShortSyllables(parts);
        if (parts.join(QString()) != word)
            fuzz::violated("merged syllables do not join back to their word");
    }
    bool hyphenated = false;
    if (!p.text.endsWith(HyphenateLastWord(p.text, hyphenated, true)))
        fuzz::violated("the hyphenated part is not the end of its line");
    return 0;
}
