/*
 * Turns a text and its settings into columns of rows that fit a box given in millimetres, and
 * paints them into an image or only records their sizes. The work runs in numbered steps that
 * depend on their order: the font size is settled first, then paragraphs are broken into lines,
 * surplus lines dropped, lines dealt out to columns, and columns placed and drawn. One measuring
 * canvas is shared by these steps, so breaking and drawing use the same font. Text that had to be
 * shortened or dropped is reported through the outcome's trimmed flag.
 */
#include "udtptextutils.h"

#include "pagesession.h"
#include "usession.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The gap between two columns is one centimetre, so this times the dpi gives it in pixels: about
// 37.8 at 96 dpi.
constexpr double kInchPerCm = 0.3937007874015748;

// Lines longer than this are shortened by halving searches instead of one
// step at a time, so that huge texts lay out in reasonable time; the line
// reached is the same as long as widths grow with the text.
constexpr qsizetype kStepwiseLimit = 64;
constexpr qsizetype kWordStepwiseLimit = 512;
// Words longer than this (an address, encoded data pasted in) are cut a few
// letters past where the line ends before syllables are peeled off: peeling
// a word of thousands of letters one syllable at a time, splitting and
// measuring it whole at each step and again on every following line, would
// take minutes. No word of a language comes near this length.
constexpr qsizetype kLongWord = 128;
// Letters left past the line's end for the syllables to be peeled from.
constexpr qsizetype kLongWordSlack = 16;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would replace with
// full opacity.
QColor colorOf(quint32 argb)
{
    return QColor::fromRgba(argb);
}

// The line after k passes of the one-character shortening of an alignment:
// whole characters come off its end (left and justified), its start (right)
// or both, end first (centred).
QString shortenedBy(const QString &s, qsizetype k, int horzAlign)
{
    // Cutting at these offsets keeps surrogate pairs whole. For "abc" the list is 0, 1, 2, 3 and n
    // is 3, so one pass gives "ab" when left-aligned, "bc" when right-aligned and "b" when
    // centred.
    QList<qsizetype> at; // offsets of the whole characters, and the end
    for (qsizetype i = 0; i < s.size(); ++i) {
        at << i;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
    }
    const qsizetype n = at.size();
    at << s.size();
    if (horzAlign == 1 || horzAlign == 3)
        return k >= n ? QString() : s.left(at[n - k]);
    if (horzAlign == 2)
        return k >= n ? QString() : s.mid(at[k]);
    // Each centred pass costs two characters, so the text is used up after half as many passes:
    // five characters leave one after two passes, four leave none.
    return 2 * k >= n ? QString() : s.mid(at[k], at[n - k] - at[k]);
}

} // namespace

// A box of zero size reserves nothing: a line of positive height never ends at or above y = 0, so
// the keep-free test in the line breaking stays false. The reference stays valid for the whole
// run, as the point is static.
const QPointF &noKeepFreeBox()
{
    static const QPointF box(0, 0);
    return box;
}

// Compares the colour's distance, summed over the channels, to white, black and red. The halo is
// white when black or red is strictly the nearest, otherwise black. Pure red has distances 510,
// 255 and 0 and gets white; yellow is 255 from both white and red, and that tie gives black.
QColor haloColor(quint32 fontColor)
{
    const int R = qRed(fontColor), G = qGreen(fontColor), B = qBlue(fontColor);
    const int dW = std::abs(R - 255) + std::abs(G - 255) + std::abs(B - 255);
    const int dB = R + G + B;
    const int dR = std::abs(R - 255) + G + B;
    const bool white = (dR < dW && dR < dB) || (dB < dW && dB < dR);
    return white ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// The halo is the same text painted four times, one pixel off along each diagonal, with the real
// text on top. Without a halo the fill prepared by the caller is used as it stands; with one,
// state.fill is overwritten on each call.
void DrawOutlinedText(QPainter &painter, OutlinedTextState &state, const QRectF &rect, const QString &text)
{
    QRectF r = rect;
    // Spare width on the right, so that a text slightly wider than its measure is not clipped at
    // the rectangle's edge.
    r.setWidth(r.width() * 1.1);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (state.halo) {
        QColor h = haloColor(state.fontColor);
        h.setAlpha(std::clamp(state.opacity, 0, 255));
        state.fill = h;
        painter.setPen(state.fill);
        for (const QPointF d : {QPointF(-1, -1), QPointF(1, 1), QPointF(1, -1), QPointF(-1, 1)})
            painter.drawText(r.translated(d), flags, text);
        state.fill = colorOf(state.fontColor);
    }
    painter.setPen(state.fill);
    painter.drawText(r, flags, text);
}

// Returns newly allocated columns that the caller must delete. With onlyMeasure, or without a
// usable bitmap, the layout is the same but nothing is painted.
QList<TColumn *> renderTextInRect(const TextLayout &layout, QImage *bitmap, const TextRectParams &p,
                                TextRectOutcome &out)
{
    // 1. Outputs.
    out.realFontSize = p.fontSize;
    out.realMarginX = 0;
    out.realMarginY = 0;
    QList<TColumn *> result;
    // A box without area ends here, before trimmed is reset, so the flag keeps the value the
    // caller put in.
    if (p.width == 0 || p.height == 0)
        return result;
    out.trimmed = false;
    const double dpi = p.dpi;
    // Millimetres to pixels at the target resolution: 25.4 mm at 96 dpi are 96 pixels.
    auto px = [dpi](double mm) { return mm / 25.4 * dpi; };

    // 2. Text.
    QString text = p.text;
    // Vertical tabs become ordinary line breaks, which has to happen before the paragraphs are
    // split.
    text.replace(QChar(11), QChar(u'\n'));
    // Case is changed before anything is measured, since capitals and small letters differ in
    // width.
    if (p.letterCase == 1)
        text = QLocale().toUpper(text);
    else if (p.letterCase == 2)
        text = QLocale().toLower(text);

    // 3. Font.
    TextCanvas canvas;
    canvas.family = p.fontName;
    // The canvas size is in pixels while the reported size is in points: 12 points at 96 dpi are
    // 16 pixels. With auto-size, 250 points is only the starting value that step 5 replaces.
    if (p.autoSize) {
        out.realFontSize = 250;
        canvas.size = static_cast<float>(250 * dpi / 72);
    } else {
        canvas.size = static_cast<float>(p.fontSize * dpi / 72);
    }
    canvas.style = (p.bold ? fsBold : 0) | (p.italic ? fsItalic : 0) | (p.underline ? fsUnderline : 0);
    OutlinedTextState fill;
    fill.fontColor = p.fontColor;
    fill.opacity = p.fontOpacity;
    fill.halo = p.halo;
    {
        QColor c = colorOf(p.fontColor);
        // The colour's own alpha and the opacity multiply: 128 and 128 give 64 of 255.
        c.setAlpha(qAlpha(p.fontColor) * std::clamp(p.fontOpacity, 0, 255) / 255);
        fill.fill = c;
    }

    // 4. Box and margins.
    const double W = std::max(1.0, px(p.width));
    const double H = std::max(1.0, px(p.height));
    // The automatic margin adds one millimetre on all four sides, on top of the given margins; the
    // extra margins widen only left and right.
    const double base = p.autoMargin ? 1 : 0;
    const double left = px(base + p.marginX + p.extraLeft);
    const double right = px(base + p.marginX + p.extraRight);
    const double top = px(base + p.marginY);
    const double bottom = top;

    // Reads the canvas at the time of the call, so everything after step 5 is measured at the
    // fitted size. The last argument switches off the window correction, for callers that need the
    // whole width.
    auto measure = [&](const QString &t, bool ww = false, bool firstOnly = false, bool wc = true) {
        QRectF r;
        MeasureTextCached(canvas, layout, r, t, ww, firstOnly, wc);
        return r;
    };

    // 5. Auto-size.
    if (p.autoSize) {
        QRectF r;
        QStringList single;
        if (!text.isEmpty())
            single << text;
        // The text goes in as one entry, not yet split into paragraphs. The height offered is a
        // percentage of the box less both margins: 200 pixels at 50 percent with margins of 10
        // leave 80.
        FitFontSize(canvas, layout, r, single, static_cast<float>(W - (left + right)),
                    static_cast<float>(H * p.autoSizePercent / 100 - (top + bottom)), p.sizeUnbounded);
        // The minimum is applied after the fit and wins over it, so the text may then be larger
        // than the fitted size.
        if (p.minFontSize > 0)
            canvas.size = std::max(canvas.size, static_cast<float>(p.minFontSize * dpi / 72));
        out.realFontSize = static_cast<float>(canvas.size * 72 / dpi);
    }

    // 6. Paragraphs.
    QList<TLinea> lines;
    // The second member, intro, marks the line that ends a paragraph. It moves on with the tail
    // whenever a line is broken, and step 15 uses it to leave that line unjustified.
    for (const QString &para : splitTextBreaks(text))
        lines.append({para, true, false});

    // 7. Hyphenation.
    bool hyphenation = false;
    if (const TSession *s = sessionIfAny()) {
        const QString lang = s->Currentlang();
        // Words are split in Spanish and Catalan, and in any language when the text is not
        // editable. Without a session there is no hyphenation.
        hyphenation = lang == QLatin1String("ES") || lang == QLatin1String("CA") || !p.editable;
    }

    // 8. Column width.
    const int columns = std::max(1, p.columns);
    const double G = (columns - 1) * dpi * kInchPerCm;
    // What the gaps and side margins leave is shared equally. With W 400, margins of 10 and three
    // columns at 96 dpi, the two gaps take 75.6 and each column gets about 101.5 pixels.
    const double CW = (W - G - (left + right)) / columns;
    const QPointF box = p.keepFree;

    // 9. Line breaking.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool first = true;
        auto fits = [&](const QString &t, bool hyph) {
            if (t.isEmpty())
                return true;
            const QRectF r = measure(hyph ? t + QLatin1Char('-') : t);
            // The free box is the top right corner of the column, box.x wide and box.y high. A
            // line is kept out of it only while its bottom, estimated as its height times its
            // position, lies within the box: with box.y 30 and lines of 14, that is the first two
            // lines (14 and 28, but not 42).
            const bool keep = r.width() > CW - box.x() && box.y() >= r.height() * (i + 1);
            return r.width() < CW && !keep;
        };
        // Hands a tail to the next line, as one break step does.
        auto passOn = [&](const QString &tail) {
            TLinea &l = lines[i];
            // The first tail of a line opens a new line below it; later tails of the same line go
            // in front of that one, which keeps the words in order. Inserting may move the list's
            // items, so references taken earlier must not be used after this call.
            if (first) {
                lines.insert(i + 1, {tail, l.intro, false});
            } else if (i + 1 < lines.size()) {
                lines[i + 1].txt.prepend(tail);
            } else {
                lines.append({tail, l.intro, false});
            }
            lines[i].intro = false;
            first = false;
        };
        for (;;) {
            TLinea &l = lines[i];
            if (l.txt.isEmpty())
                break;
            if (!l.hypenated && l.txt.size() > (p.wordWrap ? kWordStepwiseLimit : kStepwiseLimit)) {
                if (!p.wordWrap) {
                    // The fewest shortening passes after which the line fits.
                    if (!fits(l.txt, false)) {
                        // lo passes do not fit and hi passes do; hi starts at the full character
                        // count, which leaves an empty text and so fits.
                        qsizetype lo = 0, hi = textCharCount(l.txt);
                        while (hi - lo > 1) {
                            const qsizetype mid = (lo + hi) / 2;
                            (fits(shortenedBy(l.txt, mid, p.horzAlign), false) ? hi : lo) = mid;
                        }
                        out.trimmed = true;
                        lines[i].txt = shortenedBy(l.txt, hi - 1, p.horzAlign);
                        // The last pass is taken below, one step as usual.
                    }
                } else {
                    // Skip whole trailing words while what is left still
                    // does not fit: the shortest such prefix ending before
                    // a word.
                    QList<qsizetype> starts; // word starts, found as far as needed
                    // Scanning begins at 1 so that a prefix is never empty. Word starts are
                    // collected only as far as the search asks, so a huge paragraph is not scanned
                    // in full for each of its lines.
                    qsizetype scanned = 1;
                    auto haveStart = [&](qsizetype k) {
                        for (; starts.size() <= k && scanned < l.txt.size(); ++scanned)
                            if (l.txt[scanned] != u' ' && l.txt[scanned - 1] == u' ')
                                starts << scanned;
                        return k < starts.size();
                    };
                    qsizetype lo = -1, hi = -1, k = 0;
                    // Probes word starts 0, 1, 3, 7 and so on until a prefix is too wide, then
                    // halves between the last that fitted and that one. If the starts run out
                    // first, hi stays -1 and the single steps below do the work.
                    while (haveStart(k)) {
                        if (!fits(l.txt.left(starts[k]), false)) {
                            hi = k;
                            break;
                        }
                        lo = k;
                        k = k * 2 + 1;
                    }
                    if (hi >= 0) {
                        while (hi - lo > 1) {
                            const qsizetype mid = (lo + hi) / 2;
                            (fits(l.txt.left(starts[mid]), false) ? lo : hi) = mid;
                        }
                        // The prefix kept is still one word too long on purpose: the normal step
                        // below then decides whether that last word can be split.
                        const QString tail = l.txt.mid(starts[hi]);
                        l.txt.truncate(starts[hi]);
                        passOn(tail);
                    }
                }
            }
            // Taken afresh, because passOn may have moved the items of the list.
            TLinea &cur = lines[i];
            const QRectF r = measure(cur.hypenated ? cur.txt + QLatin1Char('-') : cur.txt);
            const double w = r.width(), h = r.height();
            const bool keep = w > CW - box.x() && box.y() >= h * (i + 1);
            if ((w < CW && !keep) || cur.txt.isEmpty())
                break;
            if (!p.wordWrap) {
                out.trimmed = true;
                cur.txt = shortenedBy(cur.txt, 1, p.horzAlign);
                continue;
            }
            if (hyphenation) {
                // Finds the last word, ignoring spaces after it; only a word longer than kLongWord
                // gets the quick cut.
                qsizetype end = cur.txt.size();
                while (end > 0 && cur.txt[end - 1] == u' ')
                    --end;
                qsizetype start = end;
                while (start > 0 && cur.txt[start - 1] != u' ')
                    --start;
                if (end - start > kLongWord) {
                    // The most letters of the word that fit with a hyphen:
                    // doubling, then halving.
                    qsizetype lo = 0, hi = -1;
                    // If a word starts at 10 and 40 of its letters fit, the probes 1, 3, 7, 15 and
                    // 31 fit and 63 does not; halving ends with lo at 40, and the cut falls at 10
                    // + 40 + 16 = 66.
                    for (qsizetype m = 1; m < end - start; m = m * 2 + 1) {
                        if (!fits(cur.txt.left(start + m), true)) {
                            hi = m;
                            break;
                        }
                        lo = m;
                    }
                    if (hi >= 0) {
                        while (hi - lo > 1) {
                            const qsizetype mid = (lo + hi) / 2;
                            (fits(cur.txt.left(start + mid), true) ? lo : hi) = mid;
                        }
                        qsizetype cut = start + lo + kLongWordSlack;
                        // Moves the cut past the second half of a surrogate pair, so that no
                        // character is torn in two.
                        if (cut < end && cur.txt[cut - 1].isHighSurrogate())
                            ++cut;
                        // Once the word has been cut, the same sum reaches its end and this branch
                        // is skipped, which lets the syllable step below take over.
                        if (cut < end) {
                            const QString rest = cur.txt.mid(cut);
                            cur.txt.truncate(cut);
                            passOn(rest);
                            continue;
                        }
                    }
                }
            }
            bool hyph = false;
            const QString tail = HyphenateLastWord(cur.txt, hyph, hyphenation);
            // A tail equal to the whole line means nothing can be split off. Otherwise the line is
            // shortened before passOn, since cur may no longer be valid after it.
            if (tail != cur.txt) {
                cur.hypenated = hyph;
                cur.txt.chop(tail.size());
                passOn(tail);
                continue;
            }
            // A line that cannot be broken but only collides with the free box is pushed down by
            // an empty line and tried again at the next position. One too wide for the column
            // itself is emptied and reported as trimmed.
            if (keep) {
                lines.insert(i, {QString(), cur.intro, false});
            } else {
                out.trimmed = true;
                cur.intro = false;
                cur.txt.clear();
            }
            break;
        }
    }

    // 10. Hyphens.
    for (TLinea &l : lines)
        if (l.hypenated)
            l.txt += QLatin1Char('-');

    // 11. Vertical fit.
    if (!p.autoSize) {
        QList<double> heights;
        double total = 0;
        for (const TLinea &l : lines) {
            heights << measure(l.txt).height();
            total += heights.last();
        }
        const double room = (H - (top + bottom)) * columns;
        while (!lines.isEmpty() && total >= room) {
            out.trimmed = true;
            auto drop = [&](qsizetype at) {
                total -= heights.takeAt(at);
                lines.removeAt(at);
            };
            if (p.vertAlign == 1) {
                drop(lines.size() - 1);
            } else if (p.vertAlign == 2) {
                drop(0);
            } else {
                drop(lines.size() - 1);
                if (!lines.isEmpty())
                    drop(0);
            }
        }
    }

    // 12. Line height. Lines start at their margin: a shift to the left
    // would put ink outside the box.
    double LH = 0;
    // The first line's height stands for all lines when columns are filled and placed; while
    // drawing, each row advances by its own height.
    if (lines.size() >= 2 || lines.size() == 1)
        LH = measure(lines.first().txt, true, true).height();

    // 13. Columns.
    const double usable = px(p.height) - (top + bottom);
    // The share of the height between the margins that the rows take: five lines of 20 in 200
    // pixels give 0.5. The guard covers margins that use up the whole box.
    auto columnHeight = [&](const TColumn *c) {
        return usable > 0 ? static_cast<float>(c->L.size() * LH / usable) : 0.0f;
    };
    if (!lines.isEmpty()) {
        auto *col = new TColumn;
        // -1 marks a column whose height is still to be worked out, either when the next one
        // starts or after the loop.
        col->cheight = -1;
        result << col;
        int count = 1;
        double y = 0;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (H < y + LH) {
                col->cheight = columnHeight(col);
                col = new TColumn;
                col->cheight = -1;
                result << col;
                y = 0;
                ++count;
                if (count > columns) {
                    // What finds no room is lost: say so.
                    out.trimmed = true;
                    break;
                }
            }
            col->L << new TRow(lines[k].txt, lines[k].intro, QString(), static_cast<float>(dpi), 0, 0);
            y += LH + p.lineSpacing;
        }
        if (result.last()->cheight == -1)
            result.last()->cheight = columnHeight(result.last());
    }

    // 14. Vertical placement.
    for (TColumn *c : std::as_const(result)) {
        const qsizetype n = c->L.size();
        // Spacing counts only between lines: three lines of 20 with a spacing of 2 make 64. In a
        // box 100 high with equal margins, the centred column then starts at 18.
        const double CH = n * LH + std::max<qsizetype>(0, n - 1) * p.lineSpacing;
        // dummyval carries the column's top edge in pixels to step 15.
        if (p.vertAlign == 1)
            c->dummyval = static_cast<float>(top);
        else if (p.vertAlign == 0)
            c->dummyval = static_cast<float>((H - CH) / 2 + top / 2 - bottom / 2);
        else
            c->dummyval = static_cast<float>(H - CH - bottom);
    }

    // 15. Rows.
    std::unique_ptr<QPainter> painter;
    // The painter exists only when there is something to paint on, and the rows below test it for
    // that reason. It is destroyed on return, which ends the painting.
    if (!p.onlyMeasure && bitmap && !bitmap->isNull()) {
        setTargetResolution(*bitmap);
        painter = std::make_unique<QPainter>(bitmap);
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter->setFont(canvas.font());
    }
    for (qsizetype c = 0; c < result.size(); ++c) {
        TColumn *col = result[c];
        double y = col->dummyval;
        for (qsizetype r = 0; r < col->L.size(); ++r) {
            TRow *row = col->L[r];
            const QRectF m = measure(row->txt);
            double w = m.width();
            const double h = m.height();
            // Centred and right-aligned rows are placed by their whole
            // width: the measure above is narrowed by the window correction,
            // and a row placed by it would end past its margin.
            auto wholeWidth = [&] { return measure(row->txt, false, false, false).width(); };
            // Columns lie side by side between the margins, one gap apart,
            // so the last one ends at the right margin as the first starts
            // at the left one.
            double x = left + c * (CW + dpi * kInchPerCm);
            // Alignments 0 and 4 are centred and 2 is right; left and justified rows keep the
            // column's left edge.
            switch (p.horzAlign) {
            case 0:
            case 4:
                x += (CW - wholeWidth()) / 2;
                break;
            case 2:
                x += CW - wholeWidth();
                break;
            default:
                break;
            }
            if (p.onlyMeasure) {
                row->pd.clear();
                // Sizes are stored as fractions of the box, independent of the resolution: 50
                // pixels in a box of 200 give 0.25.
                row->pd_w = static_cast<float>(w / W);
                row->pd_h = static_cast<float>(h / H);
            } else if (painter) {
                // The last row of a column and the last line of a paragraph keep their natural
                // spacing, as stretching a few words over the full width would tear them apart.
                const bool justify = p.horzAlign == 3 && r != col->L.size() - 1 && !row->intro;
                const double ov = p.overhang;
                if (!justify) {
                    if (!row->txt.isEmpty()) {
                        double d = 0;
                        // Alignment 4 lines numbers up by their right edge as if each were as wide
                        // as "30". If "30" is 20 pixels wide and the row 10, the centred row moves
                        // 5 to the right and ends where "30" would.
                        if (p.horzAlign == 4) {
                            TextMeasurer &tm = layout.measurer ? *layout.measurer : textMeasurer();
                            const QFont f = canvas.font();
                            d = (tm.textRect(f, QStringLiteral("30"), false, layout.maxSize.width()).width() -
                                 tm.textRect(f, row->txt, false, layout.maxSize.width()).width()) /
                                2;
                        }
                        DrawOutlinedText(*painter, fill,
                                         QRectF(QPointF(x + ov + d + p.offsetX, y + p.offsetY),
                                                QPointF(W - 1 + d + 2 * ov + p.offsetX, H - 1 + p.offsetY)),
                                         row->txt);
                    }
                } else {
                    QString s = row->txt;
                    // One space is taken off each end so that the outer words touch the column's
                    // edges, and the width is measured again without it.
                    if (s.startsWith(u' ') || s.endsWith(u' ')) {
                        if (s.endsWith(u' '))
                            s.chop(1);
                        if (s.startsWith(u' '))
                            s.remove(0, 1);
                        w = measure(s, true, true).width();
                    }
                    QStringList words;
                    SplitTextLines(s, u' ', words);
                    if (words.size() < 2) {
                        DrawOutlinedText(*painter, fill,
                                         QRectF(QPointF(x + ov + p.offsetX, y + p.offsetY),
                                                QPointF(W - 1 + 2 * ov + p.offsetX, H - 1 + p.offsetY)),
                                         s);
                    } else {
                        // Each column stretches its rows within itself: the
                        // last word ends at the column's own right edge.
                        const double gap = (CW - w) / (words.size() - 1);
                        double acc = 0;
                        QString done;
                        for (qsizetype k = 0; k < words.size(); ++k) {
                            if (k == words.size() - 1) {
                                // The last word is placed from the right edge by its whole width,
                                // so small errors in the running position do not show there.
                                const double lw = measure(words[k], true, true, false).width();
                                DrawOutlinedText(*painter, fill,
                                                 QRectF(QPointF(x + CW - lw + ov + p.offsetX - 1, y + p.offsetY),
                                                        QPointF(bitmap->width(), H - 1 + p.offsetY)),
                                                 words[k]);
                            } else {
                                DrawOutlinedText(*painter, fill,
                                                 QRectF(QPointF(x + acc + ov + p.offsetX, y + p.offsetY),
                                                        QPointF(W - 1 + 2 * ov + p.offsetX, H - 1 + p.offsetY)),
                                                 words[k]);
                            }
                            done += words[k] + QLatin1Char(' ');
                            // The next word starts after the measured width of all words so far
                            // with their spaces, plus one extra gap for each word already placed.
                            acc = measure(done, true, true).width() + gap * (k + 1);
                        }
                    }
                }
            }
            y += h + p.lineSpacing;
        }
    }
    return result;
}

// The same layout with its settings as single arguments: they are packed into a TextRectParams and
// the outcome is copied back. The columns still belong to the caller.
QList<TColumn *> DrawTextInRect(const TextLayout &layout, float width, float height, const QString &text, float dpi,
                                bool onlymeasure, float fontsize, QImage *bitmap, int lettercase, bool autosize,
                                bool sizeunbounded, float minfontsize, const QString &fontname, quint32 fontcolor,
                                int fontopacity, bool bold, bool italic, bool underline, bool automargin,
                                float marginx, float marginy, float extramargel, float extramarger,
                                float autosizepercent, int columns, bool editable, bool wordwrap, int horzalign,
                                int vertalign, float linespacing, int overhang, float offsetx, float offsety,
                                bool halo, const QPointF &keepfree, float &realfontsize, float &realmarginx,
                                float &realmarginy, bool &trimmed)
{
    TextRectParams p;
    p.width = width;
    p.height = height;
    p.text = text;
    p.dpi = dpi;
    p.onlyMeasure = onlymeasure;
    p.fontSize = fontsize;
    p.letterCase = lettercase;
    p.autoSize = autosize;
    p.sizeUnbounded = sizeunbounded;
    p.minFontSize = minfontsize;
    p.fontName = fontname;
    p.fontColor = fontcolor;
    p.fontOpacity = fontopacity;
    p.bold = bold;
    p.italic = italic;
    p.underline = underline;
    p.autoMargin = automargin;
    p.marginX = marginx;
    p.marginY = marginy;
    p.extraLeft = extramargel;
    p.extraRight = extramarger;
    p.autoSizePercent = autosizepercent;
    p.columns = columns;
    p.editable = editable;
    p.wordWrap = wordwrap;
    p.horzAlign = horzalign;
    p.vertAlign = vertalign;
    p.lineSpacing = linespacing;
    p.overhang = overhang;
    p.offsetX = offsetx;
    p.offsetY = offsety;
    p.halo = halo;
    p.keepFree = keepfree;
    TextRectOutcome out;
    // The caller's flag goes in as well as out, because a box of zero width or height leaves it
    // untouched.
    out.trimmed = trimmed;
    QList<TColumn *> cols = renderTextInRect(layout, bitmap, p, out);
    realfontsize = out.realFontSize;
    realmarginx = out.realMarginX;
    realmarginy = out.realMarginY;
    trimmed = out.trimmed;
    return cols;
}
