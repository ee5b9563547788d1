/*
 * Measures text through a process-wide cache, fits a font size to a box and cuts words into
 * syllables for line ends. MeasureTextCached builds a key, asks FindTextMeasure and, on a miss,
 * lays the key out and hands the entry it got from the search on to AddTextMeasure. FitFontSize
 * drives that path again and again with a changing canvas size. HyphenateLastWord chains
 * SplitSyllables and MergeShortSyllables. The cache, the measurer hook and the set of reported
 * fonts are shared by all callers without a lock.
 */
#include "utextutils.h"

#include "pagesession.h"

#include <QFontInfo>
#include <QImage>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Owns its entries, which own their measures. An entry pointer got from FindTextMeasure dangles
// after ClearTextMeasureCache.
QList<Tprecalc *> g_measureCache;
// Not owned: whoever sets it must keep it alive until it is replaced or set to null.
TextMeasurer *g_measurerHook = nullptr;

// Text layout breaks lines only at the Unicode line separator.
QString withLineSeparators(const QString &text)
{
    QString t = text;
    // CR LF has to go first. Replaced one at a time, its two characters would give two separators
    // and so an extra empty line.
    t.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    t.replace(QLatin1Char('\r'), QChar::LineSeparator);
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

bool isLetterIn(QChar c, const char16_t *set)
{
    // The scan ends at the set's closing zero, so a zero character is in no set. SplitSyllables
    // relies on this for the units it puts around a word.
    for (const char16_t *p = set; *p; ++p)
        if (c.unicode() == *p)
            return true;
    return false;
}

bool isSyllableConsonant(QChar c)
{
    static const char16_t set[] = u"BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz\u00D1\u00F1";
    return isLetterIn(c, set);
}

bool isSyllableVowel(QChar c)
{
    static const char16_t set[] =
        u"AEIOUaeiou\u00C0\u00C1\u00C8\u00C9\u00CD\u00D2\u00D3\u00DA\u00DC\u00E0\u00E1\u00E8\u00E9\u00ED\u00F2\u00F3"
        u"\u00FA\u00FC";
    return isLetterIn(c, set);
}

// Plain i and u, and u with diaeresis, are vowels but missing here, while accented i and u are
// present. SplitSyllables parts two neighbouring vowels only when both are strong.
bool isStrongVowel(QChar c)
{
    static const char16_t set[] =
        u"AEOaeo\u00C0\u00C1\u00C8\u00C9\u00CD\u00D2\u00D3\u00DA\u00E0\u00E1\u00E8\u00E9\u00ED\u00F2\u00F3\u00FA";
    return isLetterIn(c, set);
}

// Consonant pairs that stay together in one syllable.
bool isInseparablePair(QChar c, QChar next)
{
    const QChar lc = c.toLower();
    const QChar ln = next.toLower();
    // The second letter picks the list that the first must be in: "br" stays whole, "sr" does not.
    if (ln == u'r')
        return QStringLiteral("bcdfgkprtv").contains(lc);
    if (ln == u'l')
        return QStringLiteral("bcdfgklptv").contains(lc);
    if (ln == u'h')
        return QStringLiteral("cps").contains(lc);
    return false;
}

void setCanvasSize(TextCanvas &c, float s)
{
    // Sizes stop at 1, and a change under 0.01 is ignored, so a caller that loops on the size must
    // expect it to stay as it was.
    s = std::max(1.0f, s);
    if (std::fabs(s - c.size) >= 0.01f)
        c.size = s;
}

} // namespace

// ------------------------------------------------------------------ measuring

QRectF QtTextMeasurer::textRect(const QFont &font, const QString &text, bool wordwrap, qreal maxWidth)
{
    // A break at the very end starts no line of its own.
    QString t = text;
    if (t.endsWith(QStringLiteral("\r\n")))
        t.chop(2);
    else if (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    QTextLayout tl(withLineSeparators(t), font, const_cast<QImage *>(&textMeasureDevice()));
    QTextOption o;
    o.setWrapMode(wordwrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    tl.setTextOption(o);
    tl.beginLayout();
    qreal y = 0;
    qreal right = 0;
    for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
        // setLineWidth is what fills the line, so its height and natural width can be read only
        // afterwards. Each height moves the next line down, and the widest line gives the right
        // edge.
        l.setLineWidth(maxWidth);
        l.setPosition(QPointF(0, y));
        y += l.height();
        right = std::max(right, l.naturalTextWidth());
    }
    tl.endLayout();
    return QRectF(0, 0, right, y);
}

TextMeasurer &textMeasurer()
{
    static QtTextMeasurer real;
    return g_measurerHook ? *g_measurerHook : real;
}

void setTextMeasurerHook(TextMeasurer *m)
{
    g_measurerHook = m;
}

const QImage &textMeasureDevice()
{
    static const QImage device = [] {
        QImage d(1, 1, QImage::Format_ARGB32_Premultiplied);
        setTargetResolution(d);
        return d;
    }();
    return device;
}

// 72 / 0.0254 m is 2834.6 dots per metre, rounded to 2835.
void setTargetResolution(QImage &bm)
{
    // 72 dpi: a point is a pixel.
    bm.setDotsPerMeterX(2835);
    bm.setDotsPerMeterY(2835);
}

QFont TextCanvas::font() const
{
    QFont f(family);
    // Below one pixel a font measures as nothing, lines without height, and
    // a word that fits no column would move down a line for ever: such a
    // font is one pixel.
    f.setPointSizeF(std::max(1.0f, size));
    f.setBold(style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(style & fsStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    static QSet<QString> reported;
    if (!reported.contains(family)) {
        // The name is stored whether or not the font is installed, so the QFontInfo query runs
        // once per spelling and later calls cost one lookup.
        reported.insert(family);
        const QString used = QFontInfo(f).family();
        if (used.compare(family, Qt::CaseInsensitive) != 0)
            pageObjectsLog(QStringLiteral("Font ") + family + QStringLiteral(" is not installed; using ") + used,
                           false);
    }
    return f;
}

QRectF TextLayout::textRect(const TextCanvas &c, const QString &text, bool wordwrap) const
{
    // A measurer set in the layout wins over both the hook and the Qt one.
    TextMeasurer &m = measurer ? *measurer : textMeasurer();
    return m.textRect(c.font(), text, wordwrap, maxSize.width());
}

// ------------------------------------------------------------------ cache

Tprecalc::~Tprecalc()
{
    qDeleteAll(dic);
    dic.clear();
}

const QList<Tprecalc *> &textMeasureCache()
{
    return g_measureCache;
}

void ClearTextMeasureCache()
{
    qDeleteAll(g_measureCache);
    g_measureCache.clear();
}

bool FindTextMeasure(const QString &fontname, float fontsize, int fontstyle, const QString &text, bool wordwrap,
                     bool windowcorrection, Tprecalc *&entry, QRectF &rect)
{
    // There are three results: true with rect filled, false with entry set (known settings, new
    // text), and false with a null entry (new settings). AddTextMeasure needs the last two told
    // apart, or it would append a second entry for the same settings. Sizes are compared exactly,
    // so 12 and 12.005 have separate entries.
    entry = nullptr;
    for (Tprecalc *p : std::as_const(g_measureCache)) {
        if (p->fontname == fontname && p->fontsize == fontsize && p->fontstyle == fontstyle &&
            p->wordwrap == wordwrap && p->windowcorrection == windowcorrection) {
            entry = p;
            if (const TDicObj *d = p->dic.value(text)) {
                rect = d->ARect;
                return true;
            }
            return false;
        }
    }
    return false;
}

void AddTextMeasure(Tprecalc *&entry, const QString &fontname, float fontsize, int fontstyle, const QString &text,
                    const QRectF &rect, bool wordwrap, bool windowcorrection)
{
    // The entry must come from a search with the same settings, since an entry that is not null is
    // used without comparing them. A new one goes back to the caller through the reference.
    if (!entry) {
        entry = new Tprecalc;
        entry->fontname = fontname;
        entry->fontsize = fontsize;
        entry->fontstyle = fontstyle;
        entry->wordwrap = wordwrap;
        entry->windowcorrection = windowcorrection;
        g_measureCache.append(entry);
    }
    // For a new text the [] operator inserts a null pointer, which the delete below accepts.
    TDicObj *&slot = entry->dic[text];
    delete slot; // callers add after a miss; a stored measure is never kept twice
    slot = new TDicObj(rect);
}

QStringList splitTextBreaks(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            // By now i stands on the LF of a CR LF, so the pair counts as one break. "a", CR LF,
            // CR LF, "b" gives "a", "" and "b".
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

void MeasureTextCached(const TextCanvas &canvas, const TextLayout &layout, QRectF &r, const QString &text,
                       bool wordwrap, bool firstlineonly, bool windowcorrection)
{
    static const QString crlf = QStringLiteral("\r\n");
    // 1. Every line gets a height, empty ones through "-".
    const bool trailing = text.size() > 2 && text.endsWith(crlf);
    QStringList lines = splitTextBreaks(text);
    QString t = text;
    // The text is rebuilt with CR LF at every break, so texts that differ only in their kind of
    // break share a key. "a", LF, LF, "b" becomes "a", "-", "b" joined by CR LF. An empty text has
    // no lines and stays empty.
    if (!lines.isEmpty()) {
        t.clear();
        for (QString &l : lines) {
            if (l.isEmpty())
                l = QStringLiteral("-");
            t += l + crlf;
        }
        if (!trailing && t.size() > 2 && t.endsWith(crlf))
            t.chop(2);
    }
    // 2. The key.
    QString key = t;
    qsizetype n = 1;
    const bool multi = firstlineonly && lines.size() > 1;
    if (multi) {
        key = lines.first();
        n = lines.size();
    }
    // 3. The cache.
    Tprecalc *entry = nullptr;
    QRectF stored;
    if (FindTextMeasure(canvas.family, canvas.size, canvas.style, key, wordwrap, windowcorrection, entry, stored)) {
        r = stored;
        // The cache holds the height of the one measured line, so the count is applied at each
        // use: three lines with a stored height of 14 give 42.
        if (multi)
            r.setHeight(stored.height() * n);
        return;
    }
    // 4. The layout.
    const QRectF tr = layout.textRect(canvas, key, wordwrap);
    double w = tr.right();
    const double h = tr.height();
    // 5. Width over several lines, and the correction.
    if (!multi) {
        if (key.contains(crlf)) {
            const QStringList keyLines = splitTextBreaks(key);
            double widest = 0;
            for (const QString &l : keyLines)
                widest = std::max(widest, layout.textRect(canvas, l, wordwrap).right());
            w = std::min(w, widest);
            if (windowcorrection)
                w -= (h / std::max<qsizetype>(1, keyLines.size())) / 8;
        } else if (windowcorrection) {
            w -= h / 8;
        }
    }
    // 6, 7.
    r = QRectF(tr.left(), tr.top(), w, multi ? h * n : h);
    // Stores h, not the multiplied height in r; otherwise a later hit would multiply it a second
    // time.
    AddTextMeasure(entry, canvas.family, canvas.size, canvas.style, key, QRectF(tr.left(), tr.top(), w, h), wordwrap,
                   windowcorrection);
}

// Halves the size until the text fits, then climbs in steps of 1 until it no longer does, and
// takes one step back. If 7 is the largest fit, a start at 12 goes to 6, 7 and 8 and ends at 7,
// while r still holds the measure of 8.
void FitFontSize(TextCanvas &canvas, const TextLayout &layout, QRectF &r, const QStringList &lines, float maxwidth,
                 float maxheight, bool nolimit)
{
    if (lines.isEmpty())
        return;
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    const float s0 = canvas.size;
    auto measure = [&] { MeasureTextCached(canvas, layout, r, text, false, false, true); };
    while (canvas.size > 1) {
        measure();
        if (r.height() < maxheight && r.width() < maxwidth)
            break;
        const float before = canvas.size;
        setCanvasSize(canvas, canvas.size / 2);
        // Within 0.01 above 1 a halving changes nothing: the size has
        // reached its floor.
        if (canvas.size == before)
            canvas.size = 1;
    }
    if (canvas.size <= 1)
        setCanvasSize(canvas, 1);
    measure();
    // This ends because every line has a height, empty ones through "-", so a growing size passes
    // maxheight at last.
    while (r.height() < maxheight && r.width() < maxwidth) {
        setCanvasSize(canvas, canvas.size + 1);
        measure();
    }
    // If even size 1 is too large, the loop above never ran and the floor in setCanvasSize keeps
    // the size at 1.
    setCanvasSize(canvas, canvas.size - 1);
    // A text that fits from the start climbs past s0 as well; this brings it back unless growth is
    // wanted.
    if (!nolimit)
        setCanvasSize(canvas, std::min(s0, canvas.size));
}

void SplitTextLines(const QString &text, QChar separator, QStringList &list)
{
    // Empty parts inside the text are kept: "a;;b;" split at ";" gives "a", "" and "b".
    list.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            list << text.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        list << text.mid(start);
}

// ------------------------------------------------------------------ syllables

void SplitSyllables(QStringList &list, const QString &word)
{
    // The rules read a word as units: a character, or "ll", which counts as
    // one consonant. No character of the text stands in for it, so the
    // parts always join back to the word.
    QStringList u{QStringLiteral("#"), QString(QChar(0))}; // u[0] is a spare
    // The word's units start at index 2, with a zero unit on either side, so the rules can look at
    // i - 1 and i + 1 without range checks. Zero is neither vowel nor consonant. Only lower-case
    // "ll" is joined.
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == u'l' && i + 1 < word.size() && word[i + 1] == u'l') {
            u << QStringLiteral("ll");
            ++i;
        } else {
            u << QString(word[i]);
        }
    }
    u << QString(QChar(0));
    // "ll" reads as a null character here, so it is no vowel and joins no inseparable pair;
    // consonant() recognises it by its length instead.
    auto one = [&](qsizetype i) { return u[i].size() == 1 ? u[i][0] : QChar(); };
    auto consonant = [&](qsizetype i) { return u[i].size() == 2 || isSyllableConsonant(one(i)); };
    auto vowel = [&](qsizetype i) { return isSyllableVowel(one(i)); };
    auto strong = [&](qsizetype i) { return isStrongVowel(one(i)); };
    // Positions count from 1 as the rules read.
    const qsizetype n = u.size() - 2; // the last unit of the word
    list.clear();
    qsizetype start = 2;
    auto part = [&](qsizetype from, qsizetype to) {
        QString p;
        for (qsizetype k = from; k <= to; ++k)
            p += u[k];
        list << p;
    };
    for (qsizetype i = 2; i <= n; ++i) {
        if (consonant(i) && vowel(i + 1)) {
            // A consonant before a vowel opens a syllable only if a vowel precedes it: "casa"
            // gives "ca" and "sa". After another consonant the cut has already been made.
            if (vowel(i - 1)) {
                part(start, i - 1);
                start = i;
            }
        } else if (consonant(i) && consonant(i + 1) && vowel(i - 1)) {
            // Two consonants after a vowel: "madre" is cut before the pair, into "ma" and "dre",
            // and "canto" inside it, into "can" and "to". In the second case the next consonant is
            // skipped, as it already opens the new part.
            if (isInseparablePair(one(i), one(i + 1))) {
                part(start, i - 1);
                start = i;
            } else {
                part(start, i);
                start = i + 1;
                ++i;
            }
        } else if (consonant(i)) {
            // stays with its neighbours
        } else if (strong(i)) {
            // Two strong vowels are parted, so "poeta" gives "po", "e" and "ta"; in "causa" the
            // weak u stays with the a: "cau" and "sa".
            if (strong(i - 1)) {
                part(start, i - 1);
                start = i;
            }
        } else if (one(i) == u'-') {
            // The hyphen becomes a part of its own and the unit after it opens the next one:
            // "ex-rey" gives "ex", "-" and "rey". A hyphen at either end of the word leaves an
            // empty part beside it.
            part(start, i - 1);
            list << QStringLiteral("-");
            start = i + 1;
            ++i;
        }
    }
    // A lone final consonant cannot be a syllable: in "robots" the s left after "ro" and "bot"
    // joins the latter as "bots". An empty word comes out as one empty part.
    if (start == n && !list.isEmpty() && consonant(n))
        list.last() += u[n];
    else
        part(start, n);
}

void MergeShortSyllables(QStringList &list)
{
    if (list.size() == 1)
        return;
    // The front is merged before the back. "ca", "len", "da", "rio" becomes "calen", "da", "rio"
    // and then "calen", "dario"; "ca", "mi", "no" ends as the single part "camino".
    while (list.size() >= 2 && list.first().size() <= 3) {
        list[0] += list[1];
        list.removeAt(1);
    }
    while (list.size() >= 2 && list.last().size() <= 3) {
        list[list.size() - 2] += list.last();
        list.removeLast();
    }
}

qsizetype textCharCount(const QString &s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A surrogate without its partner counts as one character.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

void removeLastTextChar(QString &s)
{
    if (s.isEmpty())
        return;
    const qsizetype n = s.size();
    // Both halves of a surrogate pair go together, since half a pair is not a valid character.
    s.chop(n >= 2 && s[n - 1].isLowSurrogate() && s[n - 2].isHighSurrogate() ? 2 : 1);
}

void removeFirstTextChar(QString &s)
{
    if (s.isEmpty())
        return;
    s.remove(0, s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1);
}

QString HyphenateLastWord(const QString &line, bool &hyphenated, bool hyphenate)
{
    hyphenated = false;
    if (line.isEmpty())
        return QString();
    if (textCharCount(line) == 1)
        return line;
    qsizetype i = line.size(); // 1-based position of the last character
    // First the blanks at the end are passed, then the word before them, so both land in the tail:
    // "ab cd " stops at i = 3 and gives "cd ". A line without an inner blank goes down to 0 and is
    // returned whole.
    while (i >= 1 && line[i - 1] == u' ')
        --i;
    while (i >= 1 && line[i - 1] != u' ')
        --i;
    QString tail = line.mid(i);
    if (hyphenate) {
        QStringList parts;
        // With "calendario" the merged parts are "calen" and "dario": the tail is "dario" and
        // hyphenated is set. A word that merges into one part moves down whole, with hyphenated
        // left false.
        SplitSyllables(parts, tail);
        MergeShortSyllables(parts);
        if (parts.size() > 1) {
            tail = parts.last();
            hyphenated = true;
        }
    }
    return tail;
}
