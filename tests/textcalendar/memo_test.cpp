// The text box and the spine text rendering their text: resolution, picture
// size, turning, background and frame line, the warning, and renders saved
// for a person to look at (build/screenshots/TextRender.*.png).
#include "texttest.h"

#include "errorof.h"
#include "projectsession.h"
#include "sessiontest.h"
#include "testsupport.h"

#include "rounding.h"

#include "textcalendarkinds.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtptextutils.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class Memo : public ::testing::Test
{
protected:
    Memo()
    {
        registerTextCalendarKinds();
        ClearTextMeasureCache();
        page = doc.NewPage(pe_all, false);
        page->SetSize(210, 297, false);
    }
    ~Memo() override { ClearTextMeasureCache(); }

    template<class T = TDtpMemo>
    T *make(const QString &classe, float w, float h)
    {
        TDtpShape *s = TDtpShape::CreateFromString(classe, page->GetLayout(), page).release();
        page->AttachShape(s, true);
        s->setdocbounds(10, 10, w, h, 0, false);
        return dynamic_cast<T *>(s);
    }

    TdtpDocument doc{nullptr};
    TDtpPage *page = nullptr;
};

TEST_F(Memo, ResolutionFollowsThePageHeight)
{
    auto *memo = make("TDtpMemo", 100, 20);
    memo->Refresh();
    EXPECT_NEAR(memo->renderDpi(), 96 * 310 / 297.0, 1e-3);
    EXPECT_EQ(memo->PaintBoxBm().size(), QSize(394 + 2 * 59, 79));
    const struct
    {
        float pageHeight;
        float dpi;
    } table[] = {{310, 96}, {400, 96}, {155, 192}, {103, 288}, {50, 288}};
    for (const auto &row : table) {
        page->SetSize(210, row.pageHeight, false);
        EXPECT_NEAR(memo->renderDpi(), row.dpi, 1e-3) << row.pageHeight;
    }
}

TEST_F(Memo, RotationSwapsTheBoxAndTurnsThePicture)
{
    auto *memo = make("TDtpMemo", 100, 20);
    memo->setRotation(90);
    EXPECT_FLOAT_EQ(memo->minwidth(), 210 / 426.0f * 10);
    EXPECT_FLOAT_EQ(memo->minheight(), 297 / 296.0f * 20);
    // Laid out 20 x 100 mm: 79 + 2 x 12 by 394 pixels, then turned.
    EXPECT_EQ(memo->PaintBoxBm().size(), QSize(394, 79 + 2 * 12));
    memo->setRotation(180);
    EXPECT_FLOAT_EQ(memo->minwidth(), 210 / 426.0f * 20);
    EXPECT_EQ(memo->PaintBoxBm().size(), QSize(394 + 2 * 59, 79));
}

TEST_F(Memo, WhatRendersAgainAndWhatDoesNot)
{
    auto *memo = make("TDtpMemo", 100, 20);
    memo->Refresh();
    qint64 key = memo->PaintBoxBm().cacheKey();
    memo->setFontautosize_percent(50);
    EXPECT_EQ(memo->PaintBoxBm().cacheKey(), key); // stored only
    memo->setdocbounds(30, 40, memo->DocWidth(), memo->DocHeight(), 0, false);
    EXPECT_EQ(memo->PaintBoxBm().cacheKey(), key); // a move keeps the picture
    memo->setdocbounds(30, 40, 120, memo->DocHeight(), 0, false);
    EXPECT_NE(memo->PaintBoxBm().cacheKey(), key);
    const int wpx = roundHalfEvenInt(120 / 25.4 * memo->renderDpi());
    EXPECT_EQ(memo->PaintBoxBm().width(), wpx + 2 * roundHalfEvenInt(wpx * 0.15));
}

TEST_F(Memo, TheWarningFollowsTheLastLayout)
{
    auto *memo = make("TDtpMemo", 30, 10);
    EXPECT_FALSE(memo->HasWarning());
    memo->setText("Un texto demasiado largo para una caja tan estrecha");
    EXPECT_TRUE(memo->HasWarning());
    memo->setText("Hola");
    EXPECT_FALSE(memo->HasWarning());
    // Measuring for the project sets it too.
    float fs = 0, mx = 0, my = 0;
    QList<TColumn *> cols =
        memo->LayoutText("Un texto demasiado largo para una caja tan estrecha", fs, mx, my, true);
    EXPECT_TRUE(memo->HasWarning());
    EXPECT_EQ(fs, 12);
    ASSERT_EQ(cols.size(), 1);
    EXPECT_GT(cols[0]->L[0]->pd_w, 0.5f);
    ClearColumns(cols);
}

TEST_F(Memo, APictureTooLargeToMakeIsAnError)
{
    auto *memo = make("TDtpMemo", 100, 20);
    const QSize before = memo->PaintBoxBm().size();
    memo->xmldata()->FDocWidth = 200000;
    memo->xmldata()->FDocHeight = 200000;
    const QString e = errorOf([&] { memo->CropText(); });
    EXPECT_TRUE(e.startsWith("FPaintBoxBm.SetSize:")) << e.toStdString();
    EXPECT_TRUE(e.endsWith(":text=Nuevo texto")) << e.toStdString();
    const int px = roundHalfEvenInt(200000 / 25.4 * memo->renderDpi());
    EXPECT_TRUE(e.contains(QStringLiteral(":%1x%2:").arg(px + 2 * roundHalfEvenInt(px * 0.15)).arg(px)))
        << e.toStdString();
    EXPECT_EQ(memo->PaintBoxBm().size(), before); // nothing drawn
}

// A text whose font is below one pixel (0.1 point) in a column narrower than
// its longest word (a 10 mm box inside a 5 mm frame line), opened from a
// project: it lays out, dropping the word and warning, instead of breaking
// lines for ever.
TEST_F(Memo, AFontBelowOnePixelOpensAndLaysOut)
{
    auto *memo = make("TDtpMemo", 10, 20);
    memo->AddDtpEffect<TFiletEffect>()->setSize(5);
    memo->setWordWrap(true);
    memo->setText("Supercalifragilistico");
    QTemporaryDir dir;
    TProjectSessionData data = testsupport::wholeSessionData();
    const QString file = dir.filePath("tiny.xml");
    doc.savetofile(file, data, 0);
    QByteArray xml = testsupport::readFile(file);
    const QByteArray size = " size=\"" + QByteArray::number(memo->getxmlData()->ffontsize) + "\"";
    ASSERT_EQ(xml.count(size), 1);
    xml.replace(size, " size=\"0.1\"");
    testsupport::writeFile(file, xml);

    TdtpDocument opened(nullptr);
    opened.Loadfromfile(file, data, true, true, 0, {});
    ASSERT_EQ(opened.GetPage(0)->GetDtpShapes().size(), 1);
    auto *tiny = dynamic_cast<TDtpMemo *>(opened.GetPage(0)->GetDtpShapes().first());
    ASSERT_TRUE(tiny);
    EXPECT_FLOAT_EQ(tiny->getxmlData()->ffontsize, 0.1f);
    tiny->Refresh();
    EXPECT_FALSE(tiny->PaintBoxBm().isNull());
    EXPECT_TRUE(tiny->HasWarning());
}

TEST_F(Memo, TheSpineTakesItsCallbackWhenBound)
{
    auto *spine = make<TDtpLlom>("TBasellom", 200, 12);
    EXPECT_FALSE(spine->getxmlData()->croptext());
    spine->Initfromxmldata(nullptr, false, false, QString());
    EXPECT_TRUE(spine->getxmlData()->croptext());
}

// ------------------------------------------------------------------ renders

// Draws the control's picture as the view shows it, for looking at.
QImage onWhite(const QImage &bm)
{
    QImage out(bm.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, bm);
    return out;
}

class TextRender : public Memo
{
protected:
    // A box of 80 x 30 mm with three lines, at the page's 100.2 dpi.
    TDtpMemo *box(int halign, const QString &name)
    {
        auto *memo = make("TDtpMemo", 80, 30);
        memo->setFontName("Arial");
        memo->setFontSize(14);
        memo->SetHorzAlign(halign);
        memo->setText("Primera línea\r\nla segunda\r\nfin");
        saveRender(onWhite(memo->PaintBoxBm()), "TextRender." + name);
        return memo;
    }
    static int overhangOf(const TDtpMemo *m)
    {
        return roundHalfEvenInt(roundHalfEvenInt(m->DocWidth() / 25.4 * m->renderDpi()) * 0.15);
    }
};

TEST_F(TextRender, EachAlignment)
{
    const QImage left = box(1, "left")->PaintBoxBm();
    const QImage right = box(2, "right")->PaintBoxBm();
    const QImage centre = box(0, "centre")->PaintBoxBm();
    const int ov = (left.width() - roundHalfEvenInt(80 / 25.4 * 96 * 310 / 297.0)) / 2;
    const int boxW = left.width() - 2 * ov;
    const double mm = 96 * 310 / 297.0 / 25.4; // pixels per millimetre
    const QRect l = inkBounds(left), r = inkBounds(right), c = inkBounds(centre);
    ASSERT_FALSE(l.isNull());
    // Left: from the 1 mm margin, no ink left of it; right: up to it.
    EXPECT_GE(l.left(), std::floor(ov + mm));
    EXPECT_NEAR(l.left(), ov + mm, 4);
    EXPECT_NEAR(r.right(), ov + boxW - mm, 4);
    EXPECT_NEAR((c.left() + c.right()) / 2.0, ov + boxW / 2.0, 5);
    // Top alignment: the first line starts at the top margin.
    EXPECT_NEAR(l.top(), mm, 6);
}

TEST_F(TextRender, JustifiedRowsReachTheRightMargin)
{
    auto *memo = make("TDtpMemo", 60, 40);
    memo->setWordWrap(true);
    memo->SetHorzAlign(3);
    memo->setText("Las palabras de esta línea se separan hasta llenar la columna entera.\r\nFin");
    const QImage bm = memo->PaintBoxBm();
    saveRender(onWhite(bm), "TextRender.justified");
    const int ov = overhangOf(memo);
    const int boxW = bm.width() - 2 * ov;
    const double mm = memo->renderDpi() / 25.4;
    // The first row is stretched to the right margin; the last ("Fin") is not.
    const QRect first = inkBounds(bm.copy(0, 0, bm.width(), roundHalfEvenInt(6 * mm)));
    EXPECT_NEAR(first.right(), ov + boxW - mm, 4);
    EXPECT_FALSE(memo->HasWarning());
}

TEST_F(TextRender, TwoColumnsAndHyphenation)
{
    // Hyphenation follows the session's language: a Spanish session.
    SessionEnvironment env;
    ASSERT_EQ(TSession::instance()->Currentlang(), "ES");
    auto *memo = make("TDtpMemo", 100, 15);
    memo->getxmlData()->fcolumns = 2;
    memo->setWordWrap(true);
    memo->setText("Comunicaciones extraordinarias entre instrumentos musicales permanentemente desafinados "
                  "llenaron maravillosamente las habitaciones");
    const QImage bm = memo->PaintBoxBm();
    saveRender(onWhite(bm), "TextRender.twocolumns");
    const int ov = overhangOf(memo);
    const int boxW = bm.width() - 2 * ov;
    // Ink on both halves, and none in the centimetre between them.
    EXPECT_FALSE(inkBounds(bm.copy(ov, 0, boxW / 2 - 20, bm.height())).isNull());
    EXPECT_FALSE(inkBounds(bm.copy(ov + boxW / 2 + 20, 0, boxW / 2 - 20, bm.height())).isNull());
    const double gapPx = memo->renderDpi() / 2.54;
    EXPECT_TRUE(inkBounds(bm.copy(ov + boxW / 2 - gapPx / 2 + 4, 0, gapPx - 8, bm.height())).isNull());
    // Words split at their syllables where a row ends.
    float fs = 0, mx = 0, my = 0;
    QList<TColumn *> cols = memo->LayoutText(memo->Text(), fs, mx, my, true);
    QStringList rows;
    for (const TColumn *c : std::as_const(cols))
        for (const TRow *r : c->L)
            rows << r->txt;
    ClearColumns(cols);
    EXPECT_FALSE(rows.filter(QRegularExpression("\\w-$")).isEmpty()) << rows.join("|").toStdString();
}

TEST_F(TextRender, JustifiedColumnsEachFillTheirOwnWidth)
{
    auto *memo = make("TDtpMemo", 100, 30);
    memo->getxmlData()->fcolumns = 2;
    memo->setWordWrap(true);
    memo->SetHorzAlign(3);
    memo->setText("Cada columna estira sus filas entre sus propios bordes, sin pisar la columna de al lado ni el "
                  "hueco que las separa, de modo que las palabras quedan repartidas en cada fila y la lectura "
                  "sigue siendo clara de arriba abajo hasta el final del texto que ocupa las dos columnas.");
    const QImage bm = memo->PaintBoxBm();
    saveRender(onWhite(bm), "TextRender.justifiedcolumns");
    const int ov = overhangOf(memo);
    const double dpi = memo->renderDpi();
    const double mm = dpi / 25.4;
    const double boxW = bm.width() - 2 * ov;
    const double gap = dpi / 2.54;
    const double columnW = (boxW - gap - 2 * mm) / 2;
    const double starts[] = {ov + mm, ov + mm + columnW + gap};
    // The first row of each column, stretched from the column's start to its end.
    const int firstRow = roundHalfEvenInt(mm + 12 * dpi / 72 * 0.8);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const int from = roundHalfEvenInt(starts[c] - 6);
        const QRect ink = inkBounds(bm.copy(from, 0, roundHalfEvenInt(columnW + 12), firstRow)).translated(from, 0);
        ASSERT_FALSE(ink.isNull());
        // The last word ends a pixel short of the edge, less its glyph's bearing.
        EXPECT_NEAR(ink.left(), starts[c], 4);
        EXPECT_NEAR(ink.right(), starts[c] + columnW, 6);
    }
    // Nothing between the columns.
    const int gapFrom = roundHalfEvenInt(starts[0] + columnW + 4);
    EXPECT_TRUE(inkBounds(bm.copy(gapFrom, 0, roundHalfEvenInt(starts[1] - 4) - gapFrom, bm.height())).isNull());
}

// Columns share the room between the margins: the last one ends at the right
// margin, whatever the two margins are, and no column reaches into a margin.
TEST_F(TextRender, ColumnsStayBetweenTheMargins)
{
    struct Case {
        const char *name;
        int align;
        float extraLeft, extraRight;
    } cases[] = {{"left wide", 1, 12, 0}, {"right wide", 1, 0, 12}, {"justified", 3, 12, 2}, {"right aligned", 2, 12, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage bm(600, 100, QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::transparent);
        TextRectParams p;
        p.width = 600 / 96.0f * 25.4f;
        p.height = 100 / 96.0f * 25.4f;
        p.dpi = 96;
        p.fontName = "Liberation Sans";
        p.fontSize = 12;
        p.wordWrap = true;
        p.columns = 2;
        p.horzAlign = c.align;
        p.marginX = 2;
        p.extraLeft = c.extraLeft;
        p.extraRight = c.extraRight;
        p.text = "Las columnas reparten el espacio que dejan los dos margenes y cada una guarda su sitio "
                 "sin invadir el margen derecho ni el izquierdo aunque sean distintos entre si, para que "
                 "el texto se lea entero dentro de la caja de principio a fin sin cortes.";
        TextRectOutcome out;
        TextLayout layout;
        QList<TColumn *> cols = renderTextInRect(layout, &bm, p, out);
        saveRender(onWhite(bm), QString("TextRender.columnsmargins.%1").arg(c.align));
        ASSERT_EQ(cols.size(), 2);
        ClearColumns(cols);
        const double mm = 96 / 25.4;
        const double left = (p.marginX + c.extraLeft) * mm;
        const double right = (p.marginX + c.extraRight) * mm;
        const QRect ink = inkBounds(bm);
        ASSERT_FALSE(ink.isNull());
        EXPECT_GE(ink.left(), left - 2);
        EXPECT_LE(ink.right(), bm.width() - right + 2);
        // The last column's ink reaches its end when its rows are pushed there.
        if (c.align != 1)
            EXPECT_GE(ink.right(), bm.width() - right - 8);
    }
}

TEST_F(TextRender, HaloDirect)
{
    // The layout called directly, as the calendar does: a halo around dark
    // text over a picture.
    QImage bm(400, 160, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor(90, 120, 200));
    TextRectParams p;
    p.width = 400 / 96.0f * 25.4f;
    p.height = 160 / 96.0f * 25.4f;
    p.dpi = 96;
    p.fontName = "Liberation Sans";
    p.fontSize = 28;
    p.fontColor = 0xFF101010u;
    p.halo = true;
    p.wordWrap = true;
    p.text = "comunicación";
    TextRectOutcome out;
    TextLayout layout;
    QList<TColumn *> cols = renderTextInRect(layout, &bm, p, out);
    saveRender(bm, "TextRender.halo");
    // White halo pixels around the dark text.
    int white = 0;
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            white += qRed(bm.pixel(x, y)) > 230 && qGreen(bm.pixel(x, y)) > 230;
    EXPECT_GT(white, 50);
    ClearColumns(cols);
}

TEST_F(TextRender, BackgroundFrameLineAndTurn)
{
    auto *memo = make("TDtpMemo", 60, 20);
    memo->setBackGroundColor(0xFFFFE080u);
    memo->setBackGroundAlpha(255);
    auto *frame = memo->AddDtpEffect<TFiletEffect>();
    frame->setColor(0xFF2040A0u);
    frame->setSize(1);
    memo->setText("Con fondo y filete");
    QImage bm = memo->PaintBoxBm();
    saveRender(onWhite(bm), "TextRender.background");
    const int ov = overhangOf(memo);
    // The background stops at the overhang; the frame line runs on its edge.
    EXPECT_EQ(qAlpha(bm.pixel(ov / 2, bm.height() / 2)), 0);
    const QColor edge = bm.pixelColor(ov + 2, bm.height() / 2);
    EXPECT_LT(edge.red(), 80);
    EXPECT_GT(edge.blue(), 120);
    const QColor inside = bm.pixelColor(bm.width() - ov - 20, bm.height() - 12);
    EXPECT_GT(inside.red(), 240);
    EXPECT_GT(inside.green(), 200);

    // Turned, the text runs down a 20 mm column: the picture keeps the
    // box's landscape shape and the cut text raises the warning.
    memo->setRotation(90);
    saveRender(onWhite(memo->PaintBoxBm()), "TextRender.rotated");
    EXPECT_GT(memo->PaintBoxBm().width(), memo->PaintBoxBm().height());
    EXPECT_TRUE(memo->HasWarning());
}

TEST_F(TextRender, TheSpine)
{
    auto *spine = make<TDtpLlom>("TBasellom", 200, 12);
    spine->setText("Nuestro viaje\r\n2026");
    const QImage bm = spine->PaintBoxBm();
    saveRender(onWhite(bm), "TextRender.spine");
    const int ov = (bm.width() - roundHalfEvenInt(200 / 25.4 * spine->renderDpi())) / 2;
    const double mm = spine->renderDpi() / 25.4;
    const QRect ink = inkBounds(bm);
    ASSERT_FALSE(ink.isNull());
    // One line, sized to the 12 mm height, between the 35 mm margins.
    EXPECT_GE(ink.left(), ov + 35 * mm - 4);
    EXPECT_LE(ink.right(), bm.width() - ov - 35 * mm + 4);
    EXPECT_GT(ink.height(), 6 * mm);
    EXPECT_GT(spine->currentfontsize(), 12);
}

} // namespace
