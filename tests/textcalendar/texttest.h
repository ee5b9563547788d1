#pragma once

// Shared pieces of the text tests: a fixed-width measurer that makes layouts
// deterministic and counts its calls, and a guard that installs it.

#include "utextutils.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>

// Every character is half the font size wide (blanks at a line's end take
// no width, as in a real layout), every line the font size tall; a break at
// the very end starts no line, as in the Qt measurer.
class FixedWidthMeasurer : public TextMeasurer
{
public:
    QRectF textRect(const QFont &font, const QString &text, bool, qreal) override
    {
        ++calls;
        const qreal s = font.pointSizeF();
        qreal widest = 0;
        int lines = 1;
        qsizetype run = 0, inked = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                widest = std::max(widest, inked * s / 2);
                run = inked = 0;
                ++lines;
            } else if (!c.isLowSurrogate()) {
                ++run;
                if (c != u' ')
                    inked = run;
            }
        }
        widest = std::max(widest, inked * s / 2);
        if (text.endsWith(u'\n') || text.endsWith(u'\r'))
            --lines;
        return QRectF(0, 0, widest, lines * s);
    }
    int calls = 0;
};

// Installs a fixed-width measurer for the scope, with an empty cache on both
// sides.
class FixedMeasurerScope
{
public:
    FixedMeasurerScope()
    {
        ClearTextMeasureCache();
        setTextMeasurerHook(&measurer);
    }
    ~FixedMeasurerScope()
    {
        setTextMeasurerHook(nullptr);
        ClearTextMeasureCache();
    }
    FixedMeasurerScope(const FixedMeasurerScope &) = delete;
    FixedMeasurerScope &operator=(const FixedMeasurerScope &) = delete;
    FixedWidthMeasurer measurer;
};

// The rectangle of every pixel with some ink (alpha above 32); null for none.
inline QRect inkBounds(const QImage &img)
{
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) > 32) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
    }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// Saves a render for a person to look at: build/screenshots/<name>.png.
inline void saveRender(const QImage &img, const QString &name)
{
    const QString dir = QStringLiteral(PHOTOBOOK_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
