// The text services under the layout: syllables and hyphenation, the
// measurement cache, the font fitting and the splitting of lines.
#include "texttest.h"

#include "utextutils.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Syllables, SpanishAndCatalanWords)
{
    const struct
    {
        QString word;
        QStringList split;
        QStringList merged;
    } table[] = {
        {"instrumento", {"in", "stru", "men", "to"}, {"instru", "mento"}},
        {"caballo", {"ca", "ba", "llo"}, {"caballo"}},
        {"MALLORCA", {"MA", "LLOR", "CA"}, {"MALLORCA"}},
        {QString::fromUtf8("construcción"), {"con", "struc", QString::fromUtf8("ción")},
         {"construc", QString::fromUtf8("ción")}},
        {QString::fromUtf8("comunicación"), {"co", "mu", "ni", "ca", QString::fromUtf8("ción")},
         {"comu", "ni", "ca", QString::fromUtf8("ción")}},
        {"leer", {"le", "er"}, {"leer"}},
        {"ciudad", {"ciu", "dad"}, {"ciudad"}},
        {"cart", {"cart"}, {"cart"}},
        {"bien-estar", {"bien", "-", "es", "tar"}, {"bien", "-", "estar"}},
    };
    for (const auto &row : table) {
        QStringList parts;
        SplitSyllables(parts, row.word);
        EXPECT_EQ(parts, row.split) << row.word.toStdString();
        MergeShortSyllables(parts);
        EXPECT_EQ(parts, row.merged) << row.word.toStdString();
    }
}

TEST(Syllables, HyphenateLastWord)
{
    const struct
    {
        QString line;
        bool hyphenate;
        QString tail;
        bool hyphenated;
    } table[] = {
        {"un instrumento", true, "mento", true},
        {"un instrumento", false, "instrumento", false},
        {"un caballo", true, "caballo", false}, // one part after merging: never split
        {"uno dos  ", false, "dos  ", false},
        {"   ", false, "   ", false},
        {"", true, "", false},
        {"a", true, "a", false},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), true, QString::fromUtf8("\xF0\x9F\x98\x80"), false}, // one emoji
        {"bien-estar", true, "estar", true},
    };
    for (const auto &row : table) {
        bool h = !row.hyphenated;
        EXPECT_EQ(HyphenateLastWord(row.line, h, row.hyphenate), row.tail) << row.line.toStdString();
        EXPECT_EQ(h, row.hyphenated) << row.line.toStdString();
    }
}

// Whatever a word holds, its syllables join back to it and a hyphenated tail
// is the end of its line: random words over letters, "ll", blanks, hyphens,
// control characters (U+0001 among them), NUL and emoji.
TEST(Syllables, PartsJoinBackToEveryWord)
{
    QStringList pieces = {
        "ll", "-", " ", QString(QChar(1)), QString(QChar(0)), QString(QChar(2)), QString::fromUtf8("\xF0\x9F\x98\x80")};
    for (const QChar c : QString::fromUtf8("aeiouáólLrtnschbñ"))
        pieces << QString(c);
    std::mt19937 random(38);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1), length(1, 14);
    QStringList broken;
    for (int n = 0; n < 20000; ++n) {
        QString word;
        for (int k = length(random); k > 0; --k)
            word += pieces[pick(random)];
        QStringList parts;
        SplitSyllables(parts, word);
        bool ok = parts.join(QString()) == word;
        MergeShortSyllables(parts);
        ok = ok && parts.join(QString()) == word;
        bool hyphenated = false;
        ok = ok && word.endsWith(HyphenateLastWord(word, hyphenated, true));
        if (!ok)
            broken << word;
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " words, the first: " << broken.value(0).toUcs4().size()
                                  << " characters";
    // A control character between letters stays itself.
    QStringList parts;
    const QString marked = QStringLiteral("ca") + QChar(1) + QStringLiteral("o");
    SplitSyllables(parts, marked);
    EXPECT_EQ(parts.join(QString()), marked);
}

TEST(Syllables, SplitTextLines)
{
    QStringList L{"old"};
    SplitTextLines("a  b c ", u' ', L);
    EXPECT_EQ(L, QStringList({"a", "", "b", "c"}));
    SplitTextLines("", u' ', L);
    EXPECT_TRUE(L.isEmpty());
}

TEST(Syllables, WholeCharactersComeOff)
{
    QString s = QString::fromUtf8("a\xF0\x9F\x98\x80");
    EXPECT_EQ(textCharCount(s), 2);
    removeLastTextChar(s);
    EXPECT_EQ(s, "a");
    s = QString::fromUtf8("\xF0\x9F\x98\x80z");
    removeFirstTextChar(s);
    EXPECT_EQ(s, "z");
}

class Measure : public ::testing::Test
{
protected:
    FixedMeasurerScope fixed;
    TextCanvas canvas{"Arial", 10, 0};
    TextLayout layout;

    QRectF measure(const QString &t, bool firstOnly = false, bool wc = true)
    {
        QRectF r;
        MeasureTextCached(canvas, layout, r, t, false, firstOnly, wc);
        return r;
    }
};

TEST_F(Measure, EmptyLinesMeasureAsADash)
{
    EXPECT_EQ(measure("\r\n"), measure("-"));
    // "-" is one character: 5 wide, 10 tall, less an eighth of the height.
    EXPECT_DOUBLE_EQ(measure("-").width(), 5 - 10.0 / 8);
    EXPECT_DOUBLE_EQ(measure("-").height(), 10);
}

TEST_F(Measure, FirstLineOnlyMultipliesItsHeightWithoutCorrection)
{
    const QRectF r = measure("abcd\r\nx\r\nyy", true);
    EXPECT_DOUBLE_EQ(r.width(), 20); // the first line, uncorrected
    EXPECT_DOUBLE_EQ(r.height(), 30);
    // Several lines measured whole: the widest line, corrected by a line's eighth.
    const QRectF all = measure("abcd\r\nx\r\nyy");
    EXPECT_DOUBLE_EQ(all.width(), 20 - (30.0 / 3) / 8);
    EXPECT_DOUBLE_EQ(all.height(), 30);
}

TEST_F(Measure, TheCacheAnswersRepeatsAndKeysOnEverySetting)
{
    measure("hola");
    const int first = fixed.measurer.calls;
    EXPECT_EQ(first, 1);
    measure("hola");
    EXPECT_EQ(fixed.measurer.calls, first); // a hit
    canvas.size = 10.001f;
    measure("hola");
    EXPECT_EQ(fixed.measurer.calls, first + 1);
    measure("hola", false, false); // window correction off: another entry
    EXPECT_EQ(fixed.measurer.calls, first + 2);
    EXPECT_EQ(textMeasureCache().size(), 3);

    Tprecalc *entry = nullptr;
    QRectF r;
    EXPECT_FALSE(FindTextMeasure("Arial", 10, 0, "other", false, true, entry, r));
    EXPECT_TRUE(entry); // the font's entry, without the text
    EXPECT_FALSE(FindTextMeasure("Arial", 11, 0, "hola", false, true, entry, r));
    EXPECT_FALSE(entry);
    EXPECT_TRUE(FindTextMeasure("Arial", 10, 0, "hola", false, true, entry, r));
    EXPECT_DOUBLE_EQ(r.width(), 20 - 10.0 / 8);

    ClearTextMeasureCache();
    EXPECT_TRUE(textMeasureCache().isEmpty());
    measure("hola");
    EXPECT_EQ(fixed.measurer.calls, first + 3);
}

TEST_F(Measure, FitFontSize)
{
    // "abcd": a line of the size, 2 x size wide.
    QRectF r;
    canvas.size = 12;
    FitFontSize(canvas, layout, r, {"abcd"}, 100, 30, true);
    EXPECT_FLOAT_EQ(canvas.size, 29); // 30 would be 30 tall
    canvas.size = 12;
    FitFontSize(canvas, layout, r, {"abcd"}, 100, 30, false);
    EXPECT_FLOAT_EQ(canvas.size, 12); // never above the start
    canvas.size = 40;
    FitFontSize(canvas, layout, r, {"abcd"}, 100, 30, false);
    EXPECT_FLOAT_EQ(canvas.size, 29); // halved to 20, grown back to 29
    canvas.size = 40;
    FitFontSize(canvas, layout, r, {"abcd"}, 100, 1, false);
    EXPECT_FLOAT_EQ(canvas.size, 1); // nothing fits: size 1
    canvas.size = 2.008f;
    FitFontSize(canvas, layout, r, {"abcd"}, 100, 1, false);
    EXPECT_FLOAT_EQ(canvas.size, 1); // halved to 1.004, which a halving no longer changes
    canvas.size = 7;
    FitFontSize(canvas, layout, r, {}, 100, 1, false);
    EXPECT_FLOAT_EQ(canvas.size, 7); // no lines, no change
}

} // namespace
