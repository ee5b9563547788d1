#pragma once

#include "ubasememo.h"
#include "utextutils.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

// One line while a text is laid out.
struct TLinea
{
    QString txt;
    bool intro = false;     // a hard line break follows
    bool hypenated = false; // ends in a split word; "-" is added
};

// What DrawTextInRect lays out, with the values a text box passes.
struct TextRectParams
{
    float width = 0;  // mm
    float height = 0; // mm
    QString text;
    float dpi = 96;
    bool onlyMeasure = false;
    float fontSize = 12; // points; unused with autoSize
    int letterCase = 0;  // 0 as typed, 1 upper, 2 lower
    bool autoSize = false;
    bool sizeUnbounded = true;
    float minFontSize = 0; // points; 0 none
    QString fontName = QStringLiteral("Arial");
    quint32 fontColor = 0xFF000000u;
    int fontOpacity = 255;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool autoMargin = false; // 1 mm on every side
    float marginX = 0;       // mm, left and right
    float marginY = 0;       // mm, top and bottom
    float extraLeft = 0;     // mm
    float extraRight = 0;    // mm
    float autoSizePercent = 100;
    int columns = 1;
    bool editable = true;
    bool wordWrap = false;
    int horzAlign = 1;     // 0 centred, 1 left, 2 right, 3 justified, 4 centred by "30"
    int vertAlign = 1;     // 0 centred, 1 top, 2 bottom
    float lineSpacing = 0; // extra pixels between rows
    int overhang = 0;      // pixels left of every drawn line
    float offsetX = 0;
    float offsetY = 0;
    bool halo = false;
    QPointF keepFree{0, 0}; // pixels kept free at the end of the first lines
};

// What a layout gives back besides its columns.
struct TextRectOutcome
{
    float realFontSize = 0; // points
    float realMarginX = 0;
    float realMarginY = 0;
    bool trimmed = false; // text was shortened or dropped
};

// The empty keep-free box that text boxes pass.
const QPointF &noKeepFreeBox();

// Lays the text out in columns of rows and, unless only measuring, draws it
// into bitmap (made a 72-dpi target). The caller owns the columns.
QList<TColumn *> renderTextInRect(const TextLayout &layout, QImage *bitmap, const TextRectParams &p,
                                TextRectOutcome &out);

QList<TColumn *> DrawTextInRect(const TextLayout &layout, float width, float height, const QString &text, float dpi,
                                bool onlymeasure, float fontsize, QImage *bitmap, int lettercase, bool autosize,
                                bool sizeunbounded, float minfontsize, const QString &fontname, quint32 fontcolor,
                                int fontopacity, bool bold, bool italic, bool underline, bool automargin,
                                float marginx, float marginy, float extramargel, float extramarger,
                                float autosizepercent, int columns, bool editable, bool wordwrap, int horzalign,
                                int vertalign, float linespacing, int overhang, float offsetx, float offsety,
                                bool halo, const QPointF &keepfree, float &realfontsize, float &realmarginx,
                                float &realmarginy, bool &trimmed);

// The halo around a font colour: white or black, whichever is further.
QColor haloColor(quint32 fontColor);

// The fill state that one layout's lines share.
struct OutlinedTextState
{
    QColor fill;
    quint32 fontColor = 0xFF000000u;
    int opacity = 255;
    bool halo = false;
};

// Draws one line in rect (widened by a tenth), with the halo when asked.
void DrawOutlinedText(QPainter &painter, OutlinedTextState &state, const QRectF &rect, const QString &text);
