// DrawTextInRect on a 2,000-character box and on a page of ten boxes, with
// the measurement cache emptied before every run (cold) and kept (warm),
// against laying out and drawing the same text in one QTextLayout pass at
// the same width and font.
#include "udtptextutils.h"

#include "qtbenchmain.h"

#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {

// Times the program's text box drawing against one plain QTextLayout pass over the same texts.
// layoutBoxes runs renderTextInRect with the measurement cache emptied or kept, and floorBoxes
// lays out and draws with Qt alone. Both take their texts from boxText with the same seeds and
// draw on a bitmap from target(), so one box or a page of ten can be compared line by line in the
// report.
constexpr float kDpi = 100;
constexpr float kWidthMm = 120;
constexpr float kHeightMm = 160;

QString boxText(int seed)
{
    static const QString words[] = {"fotografía", "viaje", "verano", "con", "la", "familia", "en", "Mallorca",
                                    "recuerdos", "del", "año", "playa", "montaña", "y", "amigos"};
    QString t;
    int i = seed;
    while (t.size() < 2000) {
        t += words[i % 15] + QLatin1Char(' ');
        i = i * 7 + 3;
    }
    return t.left(2000);
}

TextRectParams boxParams(const QString &text)
{
    TextRectParams p;
    p.width = kWidthMm;
    p.height = kHeightMm;
    p.text = text;
    p.dpi = kDpi;
    p.fontName = "Liberation Sans";
    p.fontSize = 9;
    p.wordWrap = true;
    p.autoMargin = true;
    return p;
}

QImage target()
{
    // Millimetres to pixels at 100 dpi: 120 / 25.4 * 100 = 472.4 gives 472 wide, and 160 mm gives
    // 630 high.
    QImage bm(qRound(kWidthMm / 25.4 * kDpi), qRound(kHeightMm / 25.4 * kDpi), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is filled before any drawing.
    bm.fill(Qt::transparent);
    return bm;
}

void layoutBoxes(benchmark::State &state, int boxes, bool cold)
{
    QList<QString> texts;
    for (int i = 0; i < boxes; ++i)
        texts << boxText(i);
    QImage bm = target();
    TextLayout layout;
    ClearTextMeasureCache();
    for (auto _ : state) {
        // Emptied once per run, not per box: on a cold page of ten, later boxes may still find
        // what earlier ones measured. The clearing itself is part of the time.
        if (cold)
            ClearTextMeasureCache();
        for (const QString &t : texts) {
            TextRectOutcome out;
            QList<TColumn *> cols = renderTextInRect(layout, &bm, boxParams(t), out);
            benchmark::DoNotOptimize(cols.size());
            // The columns are handed over as pointers and released for each box, inside the timed
            // part.
            ClearColumns(cols);
        }
    }
    // Leaves no measurements behind for the benchmark that runs next.
    ClearTextMeasureCache();
}

void floorBoxes(benchmark::State &state, int boxes)
{
    QList<QString> texts;
    for (int i = 0; i < boxes; ++i)
        texts << boxText(i);
    QImage bm = target();
    setTargetResolution(bm);
    QFont f("Liberation Sans");
    // 9 points at 100 dpi are 9 * 100 / 72 = 12.5 pixels. This relies on the resolution set on the
    // bitmap above, which the layout also uses for its metrics.
    f.setPointSizeF(9 * kDpi / 72);
    // 118 mm of the 120 are used for the lines, about 464.6 pixels.
    const qreal width = (kWidthMm - 2) / 25.4 * kDpi;
    for (auto _ : state) {
        QPainter p(&bm);
        for (const QString &t : texts) {
            QTextLayout tl(t, f, &bm);
            QTextOption o;
            o.setWrapMode(QTextOption::WordWrap);
            tl.setTextOption(o);
            tl.beginLayout();
            qreal y = 0;
            for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
                // The width decides where the line breaks, so it is set before the height is read
                // and the next line created. Once the text is used up, createLine returns an
                // invalid line and the loop ends.
                l.setLineWidth(width);
                l.setPosition(QPointF(0, y));
                y += l.height();
            }
            tl.endLayout();
            tl.draw(&p, QPointF(4, 4));
        }
    }
}

void BM_BoxCold(benchmark::State &s) { layoutBoxes(s, 1, true); }
void BM_BoxWarm(benchmark::State &s) { layoutBoxes(s, 1, false); }
void BM_BoxFloor(benchmark::State &s) { floorBoxes(s, 1); }
void BM_PageCold(benchmark::State &s) { layoutBoxes(s, 10, true); }
void BM_PageWarm(benchmark::State &s) { layoutBoxes(s, 10, false); }
void BM_PageFloor(benchmark::State &s) { floorBoxes(s, 10); }

BENCHMARK(BM_BoxCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
