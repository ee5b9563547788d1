// The thumbnails' text: captions cut to their width and lines laid out once
// for every thumbnail that shows them draw as the text measured and laid
// out on the spot does.
#include "thumbwidgets.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

namespace {

const QString kLong = QStringLiteral("Doble página de verano con doce fotos y cuatro textos largos");
const QString kShort = QStringLiteral("12 imágenes");

// Both sides of each comparison take their font from here, so a difference in the pixels can only
// come from the layout or the drawing.
QFont pixelFont(int px)
{
    return thumbTextFont(QGuiApplication::font(), px);
}

// The images are compared pixel by pixel, so both drawings must start from the same size, format
// and white ground.
QImage blank()
{
    QImage im(240, 60, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::white);
    return im;
}

// The painter as a column sets it for a thumbnail: moved to its place and
// scaled.
void placeAt(QPainter &p, qreal scale)
{
    // The offset is not zero on purpose: a layout that is shared between thumbnails must not
    // depend on where one of them stands.
    p.translate(13, 7);
    p.scale(scale, scale);
}

// The line as ThumbText drew it when each thumbnail laid out its own.
QImage drawnOnTheSpot(const QString &text, const QFont &font, qreal scale, Qt::Alignment align)
{
    QImage im = blank();
    QPainter p(&im);
    placeAt(p, scale);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    const QTransform m = p.worldTransform();
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    // The matrix keeps the scale but has its translation set to zero, so the line is prepared for
    // a size and not for a place.
    line.prepare(QTransform(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), 0, 0, m.m33()), p.font());
    const QSizeF size = line.size();
    const QRectF r(0, 0, 200, 30);
    // The line is centred vertically in the 30 high box. For a text 50 wide in the 200 wide box, x
    // is 75 when centred and 150 when aligned right; any other alignment starts at 0.
    qreal x = r.left(), y = r.top() + (r.height() - size.height()) / 2;
    if (align & Qt::AlignHCenter)
        x += (r.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x += r.width() - size.width();
    p.drawStaticText(QPointF(x, y), line);
    return im;
}

// Uses the same box and placing as drawnOnTheSpot, which has no vertical flag because it always
// centres; here AlignVCenter has to be added.
QImage drawnBy(ThumbText &line, const QFont &font, qreal scale, Qt::Alignment align)
{
    QImage im = blank();
    QPainter p(&im);
    placeAt(p, scale);
    line.draw(p, QRectF(0, 0, 200, 30), align | Qt::AlignVCenter, font, Qt::black);
    return im;
}

} // namespace

TEST(ThumbCaption, LongAndShortNamesAreCutAsTheMetricsCutThem)
{
    struct Case
    {
        QString text;
        int px;
        qreal width;
        bool cut;
    };
    // The same short text fits in 120 but not in 30, so both outcomes are covered for it.
    const Case cases[] = {
        {kLong, 11, 120, true},   {kShort, 11, 120, false}, {kLong, 14, 120, true},
        {kShort, 14, 120, false}, {kLong, 11, 30, true},    {kShort, 11, 30, true},
    };
    for (const Case &c : cases) {
        const QFont f = pixelFont(c.px);
        const QString expected = QFontMetricsF(f).elidedText(c.text, Qt::ElideRight, c.width);
        // Measured, then found again: both as the metrics cut it.
        EXPECT_EQ(thumbShownText(c.text, f, c.width), expected) << c.text.toStdString() << " " << c.px;
        EXPECT_EQ(thumbShownText(c.text, f, c.width), expected) << c.text.toStdString() << " " << c.px;
        // Checks the table itself: if the font made a text fit or not fit against expectation, the
        // comparisons above would still pass without testing the cut.
        EXPECT_EQ(expected != c.text, c.cut) << c.text.toStdString() << " " << c.px << " " << c.width;
    }
    // A caption that exactly fits is shown whole.
    const QFont f = pixelFont(11);
    // The width is the text's own advance, the edge between whole and cut. The expected value
    // comes from the metrics, so any rounding at that edge has to agree with theirs.
    const qreal fits = QFontMetricsF(f).horizontalAdvance(kShort);
    EXPECT_EQ(thumbShownText(kShort, f, fits), QFontMetricsF(f).elidedText(kShort, Qt::ElideRight, fits));
}

TEST(ThumbCaption, SharedLayoutsDrawAsALayoutMadeOnTheSpot)
{
    // The last text is already cut for 11 pixels and ends in the ellipsis. It is drawn at 14 as
    // well, which is fine since drawing does not cut again.
    const QString texts[] = {kShort, QStringLiteral("7"), QStringLiteral("300"),
                             thumbShownText(kLong, pixelFont(11), 150)};
    const qreal scales[] = {0.7, 1.0};
    const int sizes[] = {11, 14};
    const Qt::Alignment aligns[] = {Qt::AlignHCenter, Qt::AlignRight};
    for (const QString &text : texts)
        for (qreal scale : scales)
            for (int px : sizes)
                for (Qt::Alignment align : aligns) {
                    const QFont f = pixelFont(px);
                    const QImage expected = drawnOnTheSpot(text, f, scale, align);
                    // The first lays the line out, the second finds it laid out.
                    ThumbText first, second;
                    // Two separate lines with equal text, font and scale: whatever they share,
                    // neither may draw differently from a fresh layout.
                    first.setText(text);
                    second.setText(text);
                    EXPECT_EQ(drawnBy(first, f, scale, align), expected)
                        << text.toStdString() << " " << scale << " " << px;
                    EXPECT_EQ(drawnBy(second, f, scale, align), expected)
                        << text.toStdString() << " " << scale << " " << px;
                }
}

TEST(ThumbCaption, ALineDrawnAgainInAnotherFontScaleOrTextIsLaidOutForIt)
{
    ThumbText line;
    line.setText(kShort);
    (void)drawnBy(line, pixelFont(11), 0.7, Qt::AlignHCenter);
    // One thing changes at a time on the same object: first the font, then the scale, then the
    // text. A layout kept from the step before would show as different pixels.
    EXPECT_EQ(drawnBy(line, pixelFont(14), 0.7, Qt::AlignHCenter),
              drawnOnTheSpot(kShort, pixelFont(14), 0.7, Qt::AlignHCenter));
    EXPECT_EQ(drawnBy(line, pixelFont(14), 1.0, Qt::AlignHCenter),
              drawnOnTheSpot(kShort, pixelFont(14), 1.0, Qt::AlignHCenter));
    line.setText(QStringLiteral("25"));
    EXPECT_EQ(drawnBy(line, pixelFont(14), 1.0, Qt::AlignHCenter),
              drawnOnTheSpot(QStringLiteral("25"), pixelFont(14), 1.0, Qt::AlignHCenter));
    EXPECT_EQ(line.text(), QStringLiteral("25"));
}
