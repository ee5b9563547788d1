#pragma once

// How the text layout's fuzzer reads an input: its first 28 bytes choose the
// settings, the rest is the text (UTF-8); past the end every setting is 0.
// The regression tests read the inputs it found the same way.

#include "udtptextutils.h"

#include <QByteArray>
#include <QLatin1String>

#include <algorithm>
#include <iterator>

inline TextRectParams textLayoutInput(const QByteArray &bytes)
{
    qsizetype at = 0;
    auto byte = [&] { return at < bytes.size() ? static_cast<quint8>(bytes[at++]) : (++at, 0); };
    auto word = [&] {
        const int low = byte();
        return low | byte() << 8;
    };
    static const char *const fonts[] = {"Arial", "Liberation Sans", "DejaVu Serif", "Verdana", "No Such Font"};
    TextRectParams p;
    p.width = word() / 100.0f; // up to 655 mm
    p.height = word() / 100.0f;
    p.dpi = static_cast<float>(byte() + 24); // 24 to 279
    p.fontSize = word() / 100.0f;            // 0 to 655 points, below a pixel too
    const int flags = word();
    p.onlyMeasure = flags & 1;
    p.autoSize = flags & 2;
    p.sizeUnbounded = flags & 4;
    p.bold = flags & 8;
    p.italic = flags & 16;
    p.underline = flags & 32;
    p.autoMargin = flags & 64;
    p.editable = flags & 128;
    p.wordWrap = flags & 256;
    p.halo = flags & 512;
    p.letterCase = (flags >> 10) % 3;
    p.minFontSize = byte() / 4.0f;
    p.fontName = QLatin1String(fonts[byte() % std::size(fonts)]);
    p.fontColor = 0xFF000000u | static_cast<quint32>(word()) << 8;
    p.fontOpacity = byte();
    p.marginX = byte() / 10.0f;
    p.marginY = byte() / 10.0f;
    p.extraLeft = byte() / 10.0f;
    p.extraRight = byte() / 10.0f;
    p.autoSizePercent = static_cast<float>(byte() % 101);
    p.columns = byte() % 4 + 1;
    p.horzAlign = byte() % 5;
    p.vertAlign = byte() % 3;
    p.lineSpacing = static_cast<float>(byte() - 128) / 8;
    p.overhang = byte() % 32;
    p.offsetX = static_cast<float>(byte() - 128);
    p.offsetY = static_cast<float>(byte() - 128);
    const int keepX = byte();
    p.keepFree = QPointF(keepX, byte());
    p.text = QString::fromUtf8(bytes.mid(std::min(at, bytes.size())));
    return p;
}
