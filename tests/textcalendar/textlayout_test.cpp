// The text layout with a fixed-width measurer: at 25.4 dpi a millimetre is
// a pixel, and the font of these tests is 10 pixels (characters 5 wide,
// lines 10 tall), so every break and drop can be worked out by hand.
#include "texttest.h"

#include "sessiontest.h"

#include "../../fuzz/textlayoutinput.h"
#include "testsupport.h"
#include "udtptextutils.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

class Layout : public ::testing::Test
{
protected:
    FixedMeasurerScope fixed;
    TextLayout layout;
    TextRectOutcome out;
    QList<TColumn *> cols;

    ~Layout() override { ClearColumns(cols); }

    static TextRectParams params(const QString &text, float w, float h)
    {
        TextRectParams p;
        p.text = text;
        p.width = w;
        p.height = h;
        p.dpi = 25.4f;
        p.fontSize = 10 * 72 / 25.4f;
        p.onlyMeasure = true;
        return p;
    }

    // The rows of every column.
    QList<QStringList> run(const TextRectParams &p, QImage *bm = nullptr)
    {
        ClearColumns(cols);
        cols = renderTextInRect(layout, bm, p, out);
        QList<QStringList> r;
        for (const TColumn *c : std::as_const(cols)) {
            QStringList rows;
            for (const TRow *row : c->L)
                rows << row->txt;
            r << rows;
        }
        return r;
    }
};

TEST_F(Layout, EmptyTextAndEmptyBox)
{
    EXPECT_TRUE(run(params("", 40, 40)).isEmpty());
    EXPECT_FALSE(out.trimmed);
    TextRectParams p = params("", 40, 40);
    p.autoSize = true;
    EXPECT_TRUE(run(p).isEmpty());
    EXPECT_FLOAT_EQ(out.realFontSize, 250);
    p.minFontSize = 300;
    run(p);
    EXPECT_NEAR(out.realFontSize, 300, 0.01);
    // A box without width answers at once and leaves trimmed alone.
    out.trimmed = true;
    EXPECT_TRUE(run(params("texto", 0, 40)).isEmpty());
    EXPECT_TRUE(out.trimmed);
}

TEST_F(Layout, WordWrapDropsAWordWiderThanItsColumn)
{
    TextRectParams p = params("instrumento", 40, 40);
    p.wordWrap = true;
    p.editable = false; // no session: still no hyphenation
    EXPECT_EQ(run(p), QList<QStringList>({{""}}));
    EXPECT_TRUE(out.trimmed);
}

TEST_F(Layout, HyphenationNeedsASessionInSpanishOrCatalan)
{
    SessionEnvironment env;
    ASSERT_EQ(TSession::instance()->Currentlang(), "ES");
    TextRectParams p = params("instrumento", 50, 40);
    p.wordWrap = true;
    EXPECT_EQ(run(p), QList<QStringList>({{"instru-", "mento"}}));
    EXPECT_FALSE(out.trimmed);
    // Words move whole where they fit; the paragraph end stays on its last line.
    p.text = "un instrumento";
    EXPECT_EQ(run(p), QList<QStringList>({{"un instru-", "mento"}}));
    EXPECT_FALSE(cols[0]->L[0]->intro);
    EXPECT_TRUE(cols[0]->L[1]->intro);
}

// A word of thousands of letters (an address or encoded data pasted into a
// box) is hyphenated over as many lines as it needs, as a short one is: its
// rows join back to it, each ends with a hyphen and fits. It took minutes.
TEST_F(Layout, AWordOfThousandsOfLettersIsHyphenatedLineByLine)
{
    SessionEnvironment env;
    ASSERT_EQ(TSession::instance()->Currentlang(), "ES");
    const QString word = QStringLiteral("instrumento").repeated(600); // 6,600 letters
    TextRectParams p = params("un " + word + " fin", 50, 100000);
    p.wordWrap = true;
    const QList<QStringList> r = run(p);
    ASSERT_EQ(r.size(), 1);
    const QStringList &rows = r[0];
    ASSERT_GT(rows.size(), 600);
    EXPECT_EQ(rows.first(), "un ");
    EXPECT_EQ(rows[1], "instrumen-");
    EXPECT_EQ(rows.last(), "mento fin");
    QString joined;
    for (qsizetype k = 1; k + 1 < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].toStdString());
        EXPECT_LE(rows[k].size(), 10);
        ASSERT_TRUE(rows[k].endsWith(u'-'));
        joined += rows[k].chopped(1);
    }
    EXPECT_EQ(joined + "mento", word);
    EXPECT_FALSE(out.trimmed);
}

TEST_F(Layout, WithoutWordWrapLinesLoseCharactersByAlignment)
{
    const struct
    {
        int align;
        QString line;
    } table[] = {{1, "abcdef"}, {3, "abcdef"}, {2, "efghij"}, {0, "cdefgh"}, {4, "cdefgh"}};
    for (const auto &row : table) {
        TextRectParams p = params("abcdefghij", 30, 40);
        p.horzAlign = row.align;
        EXPECT_EQ(run(p), QList<QStringList>({{row.line}})) << row.align;
        EXPECT_TRUE(out.trimmed);
    }
}

TEST_F(Layout, ShorteningKeepsWholeCharacters)
{
    // Emoji are one character each: the last one goes whole, never half.
    const QString e = QString::fromUtf8("\xF0\x9F\x98\x80");
    TextRectParams p = params(e + e + e + e + e + e + e, 30, 40);
    const QList<QStringList> r = run(p);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0], e + e + e + e + e + e);
    // A long line takes the same cut as one character at a time would.
    p.text = QString(300, u'x');
    EXPECT_EQ(run(p), QList<QStringList>({{"xxxxxx"}}));
    p.horzAlign = 0;
    p.text = QStringLiteral("ab") + QString(300, u'x') + QStringLiteral("yz");
    EXPECT_EQ(run(p), QList<QStringList>({{"xxxxxx"}}));
}

TEST_F(Layout, TooTallTextLosesLinesByVerticalAlignment)
{
    const struct
    {
        int valign;
        QStringList rows;
    } table[] = {{1, {"a", "b"}}, {2, {"c", "d"}}, {0, {"b", "c"}}};
    for (const auto &row : table) {
        TextRectParams p = params("a\nb\r\nc\rd", 30, 25);
        p.vertAlign = row.valign;
        EXPECT_EQ(run(p), QList<QStringList>({row.rows})) << row.valign;
        EXPECT_TRUE(out.trimmed);
    }
}

TEST_F(Layout, VerticalPlacement)
{
    const struct
    {
        int valign;
        float top;
    } table[] = {{1, 1}, {0, 15}, {2, 29}};
    for (const auto &row : table) {
        TextRectParams p = params("a\nb", 30, 50);
        p.autoMargin = true; // 1 mm, a pixel here
        p.vertAlign = row.valign;
        run(p);
        ASSERT_EQ(cols.size(), 1);
        EXPECT_NEAR(cols[0]->dummyval, row.top, 0.01) << row.valign;
    }
}

TEST_F(Layout, TwoColumnsWithTheirGap)
{
    // 50 px less a 10 px gap (a centimetre): columns of 20 px, four characters.
    TextRectParams p = params("aaaa bbbb cccc dddd", 50, 21);
    p.wordWrap = true;
    p.columns = 2;
    EXPECT_EQ(run(p), QList<QStringList>({{"aaaa ", "bbbb "}, {"cccc ", "dddd"}}));
    EXPECT_FALSE(out.trimmed);
    EXPECT_NEAR(cols[0]->cheight, 20.0 / 21, 1e-5);
    // Line spacing pushes rows out of the last column: they are lost and
    // trimmed says so; the extra column stays, empty.
    p.lineSpacing = 3;
    const QList<QStringList> r = run(p);
    ASSERT_EQ(r.size(), 3);
    EXPECT_TRUE(r[2].isEmpty());
    EXPECT_EQ(cols[2]->cheight, 0);
    EXPECT_TRUE(out.trimmed);
}

TEST_F(Layout, KeepFreeBoxMovesTheFirstLineDown)
{
    TextRectParams p = params("aaaaaaa bb", 50, 60);
    p.wordWrap = true;
    p.keepFree = QPointF(20, 15);
    EXPECT_EQ(run(p), QList<QStringList>({{"", "aaaaaaa ", "bb"}}));
    EXPECT_FALSE(out.trimmed);
}

TEST_F(Layout, AutoSizeMayExceedTheStartingSize)
{
    TextRectParams p = params("ab", 200, 200);
    p.autoSize = true;
    run(p);
    // 250 points are 88.2 px here; 111 px more fit, 112 would make the
    // line 200 tall.
    EXPECT_NEAR(out.realFontSize, 250 + 111 * 72 / 25.4, 0.01);
    p.sizeUnbounded = false;
    run(p);
    EXPECT_NEAR(out.realFontSize, 250 * 72 / 25.4 * 25.4 / 72, 0.5);
}

TEST_F(Layout, MeasureOnlyFillsRelativeSizesAndLeavesTheBitmap)
{
    QImage bm(40, 40, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    const QImage before = bm;
    TextRectParams p = params("abcd\nab", 40, 40);
    run(p, &bm);
    EXPECT_EQ(bm, before);
    ASSERT_EQ(cols.size(), 1);
    ASSERT_EQ(cols[0]->L.size(), 2);
    EXPECT_NEAR(cols[0]->L[0]->pd_w, (20 - 10.0 / 8) / 40, 1e-4);
    EXPECT_NEAR(cols[0]->L[0]->pd_h, 10.0 / 40, 1e-4);
    EXPECT_NEAR(cols[0]->L[1]->pd_w, (10 - 10.0 / 8) / 40, 1e-4);
    EXPECT_FLOAT_EQ(cols[0]->L[0]->pd_dpi, 25.4f);
}

TEST_F(Layout, HugeAndUnbreakableTextsFinish)
{
    TextRectParams p = params(QString(100000, u'w'), 100, 30);
    p.wordWrap = true;
    run(p);
    EXPECT_TRUE(out.trimmed);
    QString words;
    for (int i = 0; i < 20000; ++i)
        words += QStringLiteral("abcd ");
    p.text = words;
    const QList<QStringList> r = run(p);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].size(), 2); // two lines of 30 px fit
    EXPECT_TRUE(r[0][0].startsWith("abcd abcd abcd"));
    EXPECT_TRUE(out.trimmed);
    p.wordWrap = false;
    run(p);
    EXPECT_TRUE(out.trimmed);
}

// The inputs on which the fuzzer found the layout never finishing
// (tests/data/fuzz/textbox-*.bin), laid out and drawn as it does: in a
// Spanish session, so that long lines are hyphenated.
TEST(LayoutFuzzInputs, Finish)
{
    SessionEnvironment env;
    ASSERT_EQ(TSession::instance()->Currentlang(), "ES");
    const QDir dir(testsupport::dataPath("fuzz"));
    const QStringList inputs = dir.entryList({"textbox-*.bin"}, QDir::Files);
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString &name : inputs) {
        SCOPED_TRACE(name.toStdString());
        const TextRectParams p = textLayoutInput(testsupport::readFile(dir.filePath(name)));
        QImage bitmap(160, 120, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        TextRectOutcome out;
        QList<TColumn *> cols = renderTextInRect(TextLayout(), &bitmap, p, out);
        EXPECT_LE(cols.size(), p.columns + 1);
        ClearColumns(cols);
    }
    ClearTextMeasureCache();
}

TEST(Halo, WhiteOrBlackByDistance)
{
    const struct
    {
        quint32 font;
        QColor halo;
    } table[] = {
        {0xFF000000u, Qt::white}, {0xFFFFFFFFu, Qt::black}, {0xFFFF0000u, Qt::white},
        {0xFF00FF00u, Qt::white}, {0xFF202020u, Qt::white}, {0xFFE0E0E0u, Qt::black},
    };
    for (const auto &row : table)
        EXPECT_EQ(haloColor(row.font), row.halo) << std::hex << row.font;
}

} // namespace
