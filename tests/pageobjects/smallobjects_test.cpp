// The rectangle, the QR code and the picture kinds' defaults.

#include "pagetest.h"

#include "imagecompare.h"
#include "udtpbarcode.h"
#include "udtprectangle.h"

#include <ZXing/ReadBarcode.h>

namespace {

class SmallObjects : public PageTest
{
protected:
    // Counts the object's change events.
    void countEvents(TDtpShape *s)
    {
        // The totals run on through a test and are not reset between its steps, so the expected
        // pairs below are cumulative. The fixture is new for each test, which starts them at zero.
        s->OnPreChange = [this](TDtpShape *) {
            ++pre;
            return QString();
        };
        s->OnChange = [this](TDtpShape *) { ++change; };
    }

    TDtpPage *page = newPage(426, 296);
    int pre = 0;
    int change = 0;
};

// The text that a QR picture holds, read back by a decoder.
QString decodeQR(const QImage &bm)
{
    // The decoder expects one byte of brightness per pixel. The view does not copy the pixels, so
    // gray has to live until the decoding is done.
    const QImage gray = bm.convertToFormat(QImage::Format_Grayscale8);
    // The line length is passed on because QImage pads each line to a multiple of 4 bytes: a
    // picture 189 pixels wide has lines of 192 bytes, and without it the rows would be read
    // skewed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    // A failed decoding gives a text that none of the tests expects, so it shows up as an ordinary
    // mismatch.
    return r.isValid() ? QString::fromStdWString(r.text()) : QStringLiteral("<unreadable>");
}

TEST_F(SmallObjects, RectangleDrawsItsSizeAtTheDocumentResolution)
{
    const struct
    {
        float w, h, dpi;
        // With both sizes at 10 mm the window is 10 / 25.4 * 60 = 23.6, so 24 pixels square.
        // Centred in 120 x 60 it starts at (120 - 24) / 2 = 48 and (60 - 24) / 2 = 18.
        qint32 windowH, windowV;
        QSize size;
        QRect window; // transparent pixels; empty: none
    } cases[] = {
        {50.8f, 25.4f, 60, 0, 0, {120, 60}, {}},
        {50.8f, 25.4f, 60, 10, 0, {120, 60}, {}}, // one window size alone makes none
        {50.8f, 25.4f, 60, 10, 10, {120, 60}, {48, 18, 24, 24}},
        {25.4f, 12.7f, 120, 0, 0, {120, 60}, {}},
        {20.0f, 10.0f, 60, 0, 0, {47, 24}, {}}, // 47.24 and 23.62 round to the nearest
    };
    for (const auto &c : cases) {
        // The resolution is set before the object is made, because the size of the picture in
        // pixels derives from it.
        doc->setDocDpi(c.dpi);
        auto *r = addShape<TDtpRectangle>(page, "TDtpRectangle", 0, 0, c.w, c.h);
        // The window sizes go straight into the model. They have to be there before the colour is
        // set, as that call draws the picture.
        r->getxmlData()->ftranspmmH = c.windowH;
        r->getxmlData()->ftranspmmV = c.windowV;
        r->SetRectProps_NoEventsCall(0xFF204080u);
        const QImage &bm = r->PaintBoxBm();
        if (!c.window.isEmpty())
            bm.save(testsupport::renderOutputPath("SmallObjects.rectangleWithWindow"));
        EXPECT_EQ(bm.size(), c.size) << c.w << " x " << c.h << " at " << c.dpi;
        for (int y = 0; y < bm.height(); ++y)
            for (int x = 0; x < bm.width(); ++x) {
                const QRgb expected = c.window.contains(x, y) ? 0u : 0xFF204080u;
                // The assertion stops at the first wrong pixel, where a plain expectation could
                // report thousands of them.
                ASSERT_EQ(bm.pixel(x, y), expected) << x << "," << y << " window " << c.windowH << "/" << c.windowV;
            }
        page->RemoveShape(r);
    }
}

TEST_F(SmallObjects, RectangleColourFiresBothEventsAndDrawsOnlyANewColour)
{
    auto *r = addShape<TDtpRectangle>(page, "TDtpRectangle", 0, 0, 50.8f, 25.4f);
    EXPECT_EQ(r->color(), 0xFF000000u);
    r->Refresh();
    countEvents(r);
    // The cache key changes when an image is altered or replaced, so an equal key later shows that
    // nothing was drawn in between.
    const qint64 drawn = r->PaintBoxBm().cacheKey();
    // Setting the same colour still fires the pair of events, unlike the setters of the effects,
    // which stay silent for an old value. Only the drawing is saved.
    r->setColor(0xFF000000u); // the stored colour
    EXPECT_EQ(std::pair(pre, change), std::pair(1, 1));
    EXPECT_EQ(r->PaintBoxBm().cacheKey(), drawn);

    r->setColor(0x80FF0000u);
    EXPECT_EQ(std::pair(pre, change), std::pair(2, 2));
    // The picture holds the colour with its alpha of 0x80, not blended with a background.
    EXPECT_EQ(r->PaintBoxBm().pixelColor(5, 5), QColor::fromRgba(0x80FF0000u));

    r->setPaletelimited(true);
    EXPECT_TRUE(r->paletelimited());
    EXPECT_EQ(std::pair(pre, change), std::pair(3, 3));

    // A quick series: stored and drawn without events.
    r->SetRectProps_NoEventsCall(0xFF00FF00u);
    EXPECT_EQ(r->color(), 0xFF00FF00u);
    EXPECT_EQ(r->PaintBoxBm().pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(std::pair(pre, change), std::pair(3, 3));
}

TEST_F(SmallObjects, RectangleFollowsItsSizeAndResolutionState)
{
    doc->setCurrentpage(page);
    auto *r = addShape<TDtpRectangle>(page, "TDtpRectangle", 0, 0, 50.8f, 25.4f);
    EXPECT_EQ(r->PaintBoxBm().size(), QSize(120, 60));
    // The picture is drawn again for the new size even though the last argument asks for no change
    // event: one inch at 60 dpi is 60 pixels.
    r->setdocbounds(0, 0, 25.4f, 25.4f, 0, false);
    EXPECT_EQ(r->PaintBoxBm().size(), QSize(60, 60));
    r->lowres();
    EXPECT_FALSE(r->HasControl());
    // Without its control the object keeps a 1 x 1 picture in place of the full one.
    EXPECT_EQ(r->PaintBoxBm().size(), QSize(1, 1));
    r->highres(false); // no control: nothing drawn
    EXPECT_EQ(r->PaintBoxBm().size(), QSize(1, 1));
    // The control has to exist before highres, which otherwise draws nothing, as the call above
    // shows.
    r->activate();
    r->highres(false);
    EXPECT_TRUE(r->HasControl());
    EXPECT_EQ(r->PaintBoxBm().size(), QSize(60, 60));

    // Assign takes the colour through the setter.
    auto *other = addShape<TDtpRectangle>(page, "TDtpRectangle", 0, 0, 30, 30);
    other->SetRectProps_NoEventsCall(0xFF123456u);
    countEvents(r);
    r->Assign(other, false, true);
    EXPECT_EQ(r->color(), 0xFF123456u);
    EXPECT_EQ(std::pair(pre, change), std::pair(1, 1));
}

TEST_F(SmallObjects, PaletteEntriesAndTheirRange)
{
    auto *r = addShape<TDtpRectangle>(page, "TDtpRectangle", 0, 0, 30, 30);
    for (auto [name, value] : {std::pair("rojo", 0xFF0000), std::pair("azul", 0x0000FF)}) {
        auto *c = new Tbasecolor;
        c->name = name;
        c->value = value;
        r->getxmlData()->lcolors.append(c);
    }
    ASSERT_EQ(r->NumPaletecolors(), 2);
    QString name;
    qint32 color = 0;
    // The index counts from 0, so 1 is the second entry. Valid values run from 0 to
    // NumPaletecolors() - 1.
    r->GetPaletecolor(1, name, color);
    EXPECT_EQ(name, "azul");
    EXPECT_EQ(color, 0x0000FF);
    // One value on each side of the range for two entries. The message names the index that was
    // asked for.
    for (int i : {-1, 2})
        EXPECT_EQ(errorOf([&] { r->GetPaletecolor(i, name, color); }),
                  QStringLiteral("List index out of bounds (%1)").arg(i));
}

TEST_F(SmallObjects, QRCodeSizesAndModules)
{
    const struct
    {
        // The sides fit the largest whole module size that keeps the code within 200 pixels: 200 /
        // 23 is 8.7, so 8 and a side of 184; 200 / 27 is 7.4, so 7 and a side of 189.
        QString text;
        int side;
    } cases[] = {
        {"", 200},                 // nothing encoded: blank
        {"Nuevo texto", 184},      // 21 modules + 2 of quiet zone, 8 pixels each
        {"ABCDEFGHIJKLMNOPQRSTUVWX", 184}, // 24 alphanumerics fit version 1 only at level L
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 189}, // version 2: 25 + 2 modules, 7 pixels each
    };
    for (const auto &c : cases) {
        QImage bm;
        RenderQRCode(c.text, bm);
        EXPECT_EQ(bm.size(), QSize(c.side, c.side)) << c.text.toStdString();
        if (c.text.isEmpty()) {
            // Reading the picture as one run of QRgb relies on 32 bits per pixel, where lines of
            // 200 pixels take 800 bytes and need no padding.
            EXPECT_TRUE(std::all_of(reinterpret_cast<const QRgb *>(bm.constBits()),
                                    reinterpret_cast<const QRgb *>(bm.constBits()) + 200 * 200,
                                    [](QRgb p) { return p == 0xFFFFFFFFu; }));
            continue;
        }
        EXPECT_EQ(decodeQR(bm), c.text);
        if (c.side == 184) {
            // With modules of 8 pixels the quiet zone covers pixels 0 to 7 and the first module 8
            // to 15. Testing 7, 8 and 15 on the diagonal pins both edges of that module.
            const int s = 8;
            // The quiet zone is white; the finder's corner module is black.
            EXPECT_EQ(bm.pixel(s - 1, s - 1), 0xFFFFFFFFu);
            EXPECT_EQ(bm.pixel(s, s), 0xFF000000u);
            EXPECT_EQ(bm.pixel(2 * s - 1, 2 * s - 1), 0xFF000000u);
        }
    }
}

TEST_F(SmallObjects, BarcodeTextDrawsOnlyANewTextAndRefusesOneTooLong)
{
    auto *b = addShape<TDtpBarcode>(page, "TDtpBarcode", 0, 0, 40, 40);
    EXPECT_EQ(b->Text(), "Nuevo texto");
    EXPECT_EQ(decodeQR(b->PaintBoxBm()), "Nuevo texto");
    countEvents(b);
    const qint64 drawn = b->PaintBoxBm().cacheKey();
    // The same text fires its pair of events but keeps the picture, the same rule as for the
    // rectangle's colour.
    b->setText("Nuevo texto");
    EXPECT_EQ(b->PaintBoxBm().cacheKey(), drawn);
    EXPECT_EQ(std::pair(pre, change), std::pair(1, 1));
    // The accented letter checks that text outside ASCII survives the encoding and the decoding.
    b->setText("https://example.org/álbum");
    EXPECT_EQ(decodeQR(b->PaintBoxBm()), "https://example.org/álbum");
    b->PaintBoxBm().save(testsupport::renderOutputPath("SmallObjects.barcode"));
    EXPECT_EQ(std::pair(pre, change), std::pair(2, 2));

    // More than any code holds: the old text and picture stay, no event.
    const qint64 before = b->PaintBoxBm().cacheKey();
    // The largest QR code holds 2953 bytes, so 8000 letters cannot fit. The refusal must come
    // before the "pre" event and before the text is stored, or an undo step would be left for a
    // change that never happened.
    const QString error = errorOf([&] { b->setText(QString(8000, QLatin1Char('x'))); });
    EXPECT_TRUE(error.startsWith("The text does not fit a QR code (8000 characters)")) << error.toStdString();
    EXPECT_EQ(b->Text(), "https://example.org/álbum");
    EXPECT_EQ(b->PaintBoxBm().cacheKey(), before);
    EXPECT_EQ(std::pair(pre, change), std::pair(2, 2));

    // Low resolution frees the picture; back in high resolution it is drawn
    // again from the stored text.
    doc->setCurrentpage(page);
    b->activate();
    b->lowres();
    EXPECT_EQ(b->PaintBoxBm().size(), QSize(1, 1));
    // The control is brought back first, since highres draws only when there is one.
    b->activate();
    b->highres(false);
    EXPECT_EQ(decodeQR(b->PaintBoxBm()), "https://example.org/álbum");
    // A size change does not draw the code again (the control scales it).
    const qint64 kept = b->PaintBoxBm().cacheKey();
    b->setdocbounds(0, 0, 60, 60, 0, false);
    EXPECT_EQ(b->PaintBoxBm().cacheKey(), kept);
}

TEST_F(SmallObjects, PictureKindsShowTheirOwnSourceAtTheirOwnOpacity)
{
    ProductSession session;
    // The product's value is a percentage: 40 gives the empty image an opacity of 0.4, while the
    // background and the vector kinds stay at 1.0.
    session.prod.VoidImaTransp = 40;
    doc->setCurrentpage(page);
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 60, 60);
    // The kinds are handled through the common TDtpImage type, and the class name decides which
    // one is really made.
    auto *clip = addShape<TDtpImage>(page, "TDtpClipArt", 0, 0, 60, 60);
    auto *bg = addShape<TDtpImage>(page, "TDtpBackGround", 0, 0, 60, 60);
    auto *vector = addShape<TDtpImage>(page, "TDtpVector", 0, 0, 60, 60);
    auto *colorsep = addShape<TDtpImage>(page, "TDtpVectorColorSep", 0, 0, 60, 60);

    EXPECT_EQ(clip->GetBitmapSource().size(), QSize(1, 1)); // its picture, never the placeholder
    EXPECT_EQ(bg->GetBitmapSource().pixel(3, 3), 0xFFFFFFFFu); // the colour fill
    for (TDtpImage *v : {vector, colorsep}) {
        const QImage source = v->GetBitmapSource();
        EXPECT_EQ(source.size(), QSize(10, 10));
        // White with an alpha of 0: the vector kinds show a fully transparent 10 x 10 picture when
        // they have none of their own.
        EXPECT_EQ(source.pixel(4, 4), 0x00FFFFFFu);
    }
    EXPECT_EQ(vector->GetBitmapSource().cacheKey(), colorsep->GetBitmapSource().cacheKey()); // shared

    const struct
    {
        TDtpImage *s;
        double opacity;
    } cases[] = {{image, 0.4}, {bg, 1.0}, {vector, 1.0}, {colorsep, 1.0}};
    for (const auto &c : cases) {
        // The opacity is held by the control, so the object is activated before UpdateOpacity;
        // without a control the value would have nowhere to go.
        c.s->activate();
        c.s->UpdateOpacity();
        EXPECT_DOUBLE_EQ(c.s->opacity(), c.opacity) << c.s->ClassName().toStdString();
    }
}

} // namespace
