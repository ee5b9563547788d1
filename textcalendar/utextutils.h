#pragma once

#include "tobject.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Font style members as the measurement cache keys them.
enum TextFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// How text is measured. Sizes are pixels of the target bitmap; the font's
// point size is its size in those pixels (targets are 72-dpi devices, so
// fractional sizes stay fractional).
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    // The rectangle of text laid out from (0, 0), left and top aligned;
    // lines break at CR LF, CR and LF and, with wordwrap, at words beyond
    // maxWidth.
    virtual QRectF textRect(const QFont &font, const QString &text, bool wordwrap, qreal maxWidth) = 0;
};

// The measurer over QTextLayout on a 72-dpi device.
class QtTextMeasurer : public TextMeasurer
{
public:
    QRectF textRect(const QFont &font, const QString &text, bool wordwrap, qreal maxWidth) override;
};

// The measurer in use: the Qt one unless a test set another.
TextMeasurer &textMeasurer();
// Null puts the Qt measurer back.
void setTextMeasurerHook(TextMeasurer *m);

// A 72-dpi paint device for fonts sized in target pixels; drawing targets
// get the same resolution (setTargetResolution).
const QImage &textMeasureDevice();
void setTargetResolution(QImage &bm);

// The font state of the canvas being drawn on.
struct TextCanvas
{
    QString family = QStringLiteral("Arial");
    float size = 12; // pixels of the target
    int style = 0;   // TextFontStyle members

    // The font for the target; a family that is not installed falls back to
    // a metric-compatible one, logged once per family.
    QFont font() const;
};

// The measuring layout of one target: its measurer and its maximum size.
struct TextLayout
{
    TextMeasurer *measurer = nullptr; // null: textMeasurer()
    QSizeF maxSize{65000, 65000};

    QRectF textRect(const TextCanvas &c, const QString &text, bool wordwrap) const;
};

// One measured rectangle.
class TDicObj : public TObject
{
public:
    explicit TDicObj(const QRectF &r) : ARect(r) {}
    QRectF ARect;
};

// The measures of one font setting.
class Tprecalc : public TObject
{
public:
    Tprecalc() = default;
    ~Tprecalc() override;
    Tprecalc(const Tprecalc &) = delete;
    Tprecalc &operator=(const Tprecalc &) = delete;

    QString fontname;
    float fontsize = 0;
    int fontstyle = 0;
    bool wordwrap = false;
    bool windowcorrection = false;
    QHash<QString, TDicObj *> dic; // owned
};

// The process-wide measurement cache (main thread only).
const QList<Tprecalc *> &textMeasureCache();
void ClearTextMeasureCache();
bool FindTextMeasure(const QString &fontname, float fontsize, int fontstyle, const QString &text, bool wordwrap,
                     bool windowcorrection, Tprecalc *&entry, QRectF &rect);
void AddTextMeasure(Tprecalc *&entry, const QString &fontname, float fontsize, int fontstyle, const QString &text,
                    const QRectF &rect, bool wordwrap, bool windowcorrection);

// Measures text in the canvas's font through the cache. Empty lines count
// as "-"; with firstlineonly only the first line is measured and its height
// multiplied by the number of lines; with windowcorrection one eighth of a
// line height comes off the width.
void MeasureTextCached(const TextCanvas &canvas, const TextLayout &layout, QRectF &r, const QString &text,
                       bool wordwrap, bool firstlineonly, bool windowcorrection);
// Sets the canvas size so that lines fit maxwidth x maxheight (never below
// 1; not above the starting size unless nolimit). r keeps the last measure.
void FitFontSize(TextCanvas &canvas, const TextLayout &layout, QRectF &r, const QStringList &lines, float maxwidth,
                 float maxheight, bool nolimit);
// The parts of text between separators (none after a final separator).
void SplitTextLines(const QString &text, QChar separator, QStringList &list);
// The Spanish and Catalan syllables of word.
void SplitSyllables(QStringList &list, const QString &word);
// Joins parts of three characters or fewer at both ends to their neighbours.
void MergeShortSyllables(QStringList &list);
// The part of line that goes to the next line: its last word with the
// blanks after it, or only the word's last syllables when hyphenate allows.
QString HyphenateLastWord(const QString &line, bool &hyphenated, bool hyphenate);

// The lines of a text, split at CR LF, CR or LF; a break at the very end
// adds no empty line and an empty text has none.
QStringList splitTextBreaks(const QString &text);
// Whole characters: a surrogate pair counts as one.
qsizetype textCharCount(const QString &s);
void removeLastTextChar(QString &s);
void removeFirstTextChar(QString &s);
