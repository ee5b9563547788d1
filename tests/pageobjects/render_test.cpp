// The pixels of an image object: the effects' arithmetic, the crop renderer
// and its fitting routines, and a contact sheet of crops, turns, mirrors,
// fills and effects compared with its golden picture.
#include "pagetest.h"

#include "imagecompare.h"
#include "ubaseffect.h"
#include "ucrop.h"
#include "udtpeffect.h"

#include <QPainter>

namespace {

// The colour is stored exactly as given, so the caller passes it already multiplied by its alpha:
// half-transparent red is 0x80800000, not 0x80FF0000.
QImage solid(int w, int h, QRgb premultiplied)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(premultiplied);
    return bm;
}

// Reads the stored 32-bit value straight from the row. QImage::pixel would undo the
// premultiplication and could hide a rounding difference. Coordinates are not checked, so they
// must lie inside the picture.
QRgb pixel(const QImage &bm, int x, int y)
{
    return reinterpret_cast<const QRgb *>(bm.constScanLine(y))[x];
}

// The counterpart of pixel(): writes the raw premultiplied value. scanLine detaches shared data
// first, so an image that was merely assigned from this one keeps its old pixels.
void setPixel(QImage &bm, int x, int y, QRgb v)
{
    reinterpret_cast<QRgb *>(bm.scanLine(y))[x] = v;
}

// A picture whose every region tells where it came from: red grows to the
// right, green downwards, a blue checker, a white corner mark at the top left.
QImage testPhoto(int w = 400, int h = 300)
{
    // Both sides must be at least 2, because the ramps divide by w - 1 and h - 1. At the default
    // 400 x 300 the white mark covers 40 x 30 pixels, and column 190 has red 190 * 255 / 399 =
    // 121.
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool mark = x < w / 10 && y < h / 10;
            // Squares are 50 pixels wide whatever the picture's size, so a 20 x 10 photo lies
            // within one square and has blue 40 throughout, outside its mark.
            const int b = ((x / 50 + y / 50) % 2) ? 200 : 40;
            setPixel(bm, x, y,
                     mark ? 0xFFFFFFFFu : qRgba(x * 255 / (w - 1), y * 255 / (h - 1), b, 255));
        }
    return bm;
}

// A live effect without a host, bound to its model as a host binds it.
template<class T>
std::unique_ptr<T> liveEffect()
{
    auto e = std::make_unique<T>(nullptr);
    // The renderer is given a list of models and reaches the live effect through this pointer. It
    // does not own the effect, so the returned unique_ptr must outlive each render that uses the
    // model.
    e->xmldata()->data = e.get();
    return e;
}

// The switches of a render, all off by default, so a test names just those it needs. Designated
// initialisers must follow the order of the fields.
struct RenderArgs
{
    bool stretch = false;
    bool fast = false;
    bool preview = false;
    bool docstretch = false;
};

// Runs the crop renderer and returns its output. out comes in by value: when the renderer draws
// nothing, the caller gets back the image it passed, which is how a test can see that nothing was
// drawn.
QImage render(const Tbasecrop &c, const QImage &bm, float cw, float ch, const QList<Tbaseffect *> *L = nullptr,
              RenderArgs a = {}, QImage out = QImage())
{
    // The measured stretch values are dropped here; a test that checks them calls TCrop::Apply
    // itself.
    TValues v;
    TCrop().Apply(c, bm, out, cw, ch, L, a.stretch, a.fast, a.preview, a.docstretch, 60, v);
    return out;
}

} // namespace

// ------------------------------------------------------------------ effects

TEST(EffectPixels, TransparencyMultipliesAlpha)
{
    QImage bm = solid(3, 1, 0xFF804020u);
    setPixel(bm, 1, 0, 0x00000000u);       // transparent stays transparent, not black
    setPixel(bm, 2, 0, qPremultiply(0x80FF0000u));
    // Value 10 lowers an opaque alpha from 255 to 155. The half-transparent pixel is scaled by the
    // same ratio: 128 * 155 / 255 = 77 in whole numbers.
    TTranspEffect::ClassApply(bm, 10);
    EXPECT_EQ(qAlpha(pixel(bm, 0, 0)), 155);
    EXPECT_EQ(pixel(bm, 1, 0), 0u);
    EXPECT_EQ(qAlpha(pixel(bm, 2, 0)), 128 * 155 / 255);
    QImage zero = solid(1, 1, 0xFF804020u);
    TTranspEffect::ClassApply(zero, 0);
    EXPECT_EQ(pixel(zero, 0, 0), 0xFF804020u);
}

TEST(EffectPixels, BrightnessContrastTables)
{
    QImage bm = solid(2, 1, 0xFF0A141Eu);
    setPixel(bm, 1, 0, 0xFFC8C8C8u);
    // Brightness 1 adds 80 to each channel: 0A, 14, 1E become 5A, 64, 6E. The second pixel would
    // reach 200 + 80 = 280 and must stop at 255 instead of wrapping round.
    TBrilloContrastEffect::ClassApply(bm, 1, 0, 0);
    EXPECT_EQ(pixel(bm, 0, 0), 0xFF5A646Eu); // +80 per level
    EXPECT_EQ(pixel(bm, 1, 0), 0xFFFFFFFFu);
    QImage same = testPhoto(20, 10);
    const QImage before = same.copy();
    TBrilloContrastEffect::ClassApply(same, 0, 4, 0); // a = 320: no table
    EXPECT_EQ(same, before);
    TBrilloContrastEffect::ClassApply(same, 0, 0, 0);
    EXPECT_EQ(same, before);
    QImage grey = solid(1, 1, 0xFF808080u);
    TBrilloContrastEffect::ClassApply(grey, 0, 0, 1); // no colour to saturate
    EXPECT_EQ(pixel(grey, 0, 0), 0xFF808080u);
}

TEST(EffectPixels, TwoToneThreshold)
{
    // The channel sums are 124 and 125, one step apart on either side of the switch from the first
    // colour to the second. Both average 41 in whole numbers, so dividing before comparing would
    // lose the difference.
    QImage bm = solid(2, 1, qRgba(124, 0, 0, 255));
    setPixel(bm, 1, 0, qRgba(100, 25, 0, 255));
    TDuoToneEffect::ClassApply(bm, 0xFF112233u, 0xFFAABBCCu);
    EXPECT_EQ(pixel(bm, 0, 0), 0xFF112233u);
    EXPECT_EQ(pixel(bm, 1, 0), 0xFFAABBCCu);
}

TEST(EffectPixels, SepiaAndGreyStayWithinAlpha)
{
    QImage bm = solid(2, 1, qRgba(100, 100, 100, 128)); // premultiplied, half alpha
    setPixel(bm, 1, 0, qRgba(30, 60, 90, 255));
    // Sepia starts from the channel average and adds 35 to red and 20 to green: (30 + 60 + 90) / 3
    // = 60 gives 95, 80, 60. For the half-transparent pixel red would be 135, but a premultiplied
    // channel may not exceed its alpha, so it stops at 128.
    TToSepiaEffect::ClassApply(bm);
    EXPECT_EQ(pixel(bm, 0, 0), qRgba(128, 120, 100, 128));
    EXPECT_EQ(pixel(bm, 1, 0), qRgba(95, 80, 60, 255));
    QImage grey = solid(1, 1, qRgba(30, 60, 90, 255));
    TBAWEffect::ClassApply(grey);
    EXPECT_EQ(pixel(grey, 0, 0), qRgba(60, 60, 60, 255));
}

TEST(EffectPixels, RedEye)
{
    QImage bm = solid(4, 4, qRgba(255, 0, 0, 255));
    setPixel(bm, 1, 1, qRgba(90, 90, 90, 255));
    EXPECT_TRUE(TRedEyeEffect::ApplyRedEye(bm, 0, 0, 4, 4));
    EXPECT_EQ(pixel(bm, 0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixel(bm, 1, 1), qRgba(90, 90, 90, 255)); // t <= 0.8
    // An area reaching the edge stops one pixel before it.
    EXPECT_EQ(pixel(bm, 3, 0), qRgba(255, 0, 0, 255));
    // The area sticks out of this 2 x 2 picture on all sides, so it has to be cut to the picture
    // before pixels are touched. With no red inside, the result is false.
    QImage grey = solid(2, 2, qRgba(90, 90, 90, 255));
    EXPECT_FALSE(TRedEyeEffect::ApplyRedEye(grey, -5, -5, 10, 10));
}

TEST(EffectPixels, ShadowSoftness)
{
    QImage bm = solid(11, 11, 0);
    setPixel(bm, 5, 5, 0xFFFFFFFFu);
    QImage unchanged = bm.copy();
    // A softness of 0.4 is too small to do anything: even the white pixel keeps its colour instead
    // of turning into black shadow.
    TOmbraEffect::ProcessEffect(0.4f, unchanged);
    EXPECT_EQ(unchanged, bm);
    TOmbraEffect::ProcessEffect(1, bm);
    // The white dot becomes black and its coverage spreads out. Equal values on the four direct
    // neighbours show that the blur is centred; a kernel shifted by one pixel would make them
    // differ.
    EXPECT_EQ(pixel(bm, 5, 5), qRgba(0, 0, 0, 47));
    for (const QPoint p : {QPoint(4, 5), QPoint(6, 5), QPoint(5, 4), QPoint(5, 6)})
        EXPECT_EQ(pixel(bm, p.x(), p.y()), qRgba(0, 0, 0, 23)) << p.x() << "," << p.y();
    EXPECT_EQ(pixel(bm, 0, 0), 0u);
}

TEST(EffectPixels, BorderLineWidthAtDpi)
{
    auto filet = liveEffect<TFiletEffect>();
    filet->SetProps_NoEventsCall(0xFFFF0000u);
    QImage bm = solid(100, 100, 0xFF000000u);
    filet->Apply(bm, true, QRectF(0, 0, 99, 99), 300); // not skipped when fast
    // The line ends between index 11 and index 12, about one millimetre at 300 dots per inch.
    // Sampling halfway along the top and left sides keeps the corners out of the result.
    EXPECT_EQ(pixel(bm, 50, 11), 0xFFFF0000u);
    EXPECT_EQ(pixel(bm, 50, 12), 0xFF000000u);
    EXPECT_EQ(pixel(bm, 11, 50), 0xFFFF0000u);
    EXPECT_EQ(pixel(bm, 12, 50), 0xFF000000u);
}

TEST(EffectPixels, SoftBlurKeepsStoredValuesInRange)
{
    for (float value : {0.0f, 5.0f, 10.0f, 25.0f}) {
        // Radius 200 / 100 = 2 at value 0; 10 and above are kept at 9.9.
        QImage bm = solid(200, 20, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 90; x < 110; ++x)
                setPixel(bm, x, y, 0xFFFFFFFFu);
        TDifEffect::ClassApply(bm, value);
        // The bar fills columns 90 to 109 over the full height. Its first column must lose
        // coverage and the column just outside must gain some, for stored values beyond the limit
        // too.
        EXPECT_LT(qAlpha(pixel(bm, 90, 10)), 255) << value;
        EXPECT_GT(qAlpha(pixel(bm, 89, 10)), 0) << value;
        // Colour above alpha is not a valid premultiplied pixel, so the blur has to spread colour
        // and alpha together.
        EXPECT_LE(qRed(pixel(bm, 89, 10)), qAlpha(pixel(bm, 89, 10))) << value;
    }
}

TEST(EffectPixels, FastSkipsTheCostlyKinds)
{
    auto sepia = liveEffect<TToSepiaEffect>();
    QImage bm = testPhoto(20, 10);
    const QImage before = bm.copy();
    sepia->Apply(bm, true, QRectF(0, 0, 19, 9), 60);
    EXPECT_EQ(bm, before);
    sepia->Apply(bm, false, QRectF(0, 0, 19, 9), 60);
    EXPECT_NE(bm, before);
}

// ------------------------------------------------------------------ the renderer

TEST(CropApply, DisabledOrSameBitmapLeavesOutput)
{
    const QImage photo = testPhoto();
    QImage out = solid(5, 5, 0xFF00FF00u);
    Tbasecrop off;
    off.enabled = false;
    TValues v;
    // Source and output are the same image in both calls. The disabled crop returns quietly, while
    // the enabled one below reports an error, so the enabled flag has to be tested before the
    // images are compared.
    TCrop().Apply(off, out, out, 100, 100, nullptr, false, false, false, false, 60, v);
    EXPECT_EQ(pixel(out, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(errorOf([&] { TCrop().Apply(Tbasecrop(), out, out, 100, 100, nullptr, false, false, false, false, 60, v); }),
              "Error Message");
    // A crop of one source pixel draws nothing.
    const QImage kept = render(cropOf(0, 0, 0.001f, 1), testPhoto(500, 300), 100, 100, nullptr, {}, out);
    EXPECT_EQ(kept.size(), QSize(5, 5));
}

TEST(CropApply, OutputFitsTheControlKeepingTheCropAspect)
{
    const QImage photo = testPhoto(400, 400);
    // Half the height of a 400 x 400 picture is a 400 x 200 area; scaled by 0.75 to the control's
    // width it gives 300 x 150.
    EXPECT_EQ(render(cropOf(0, 0, 1, 0.5f), photo, 300, 300).size(), QSize(300, 150));
    EXPECT_EQ(render(cropOf(0, 0, 0.5f, 1), photo, 300, 300).size(), QSize(150, 300));
    // Turned a quarter, a 400 x 300 picture is 300 x 400.
    EXPECT_EQ(render(cropOf(0, 0, 1, 1, 90), testPhoto(400, 300), 300, 300).size(), QSize(225, 300));
    // Stretch ignores the crop and fills the control.
    EXPECT_EQ(render(cropOf(0, 0, 0.2f, 0.2f), photo, 120, 80, nullptr, {.stretch = true}).size(), QSize(120, 80));
    // One transparent pixel around the picture.
    const QImage out = render(cropOf(0, 0, 1, 1), photo, 300, 300);
    EXPECT_EQ(pixel(out, 0, 0), 0u);
    EXPECT_EQ(pixel(out, 299, 150), 0u);
    EXPECT_EQ(qAlpha(pixel(out, 150, 150)), 255);
}

TEST(CropApply, SourcePositionIsPulledBackInside)
{
    // Crop x 0.9, w 0.2 of 1000 pixels reads 800..999; 1:1 into the control.
    QImage photo(1000, 10, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 1000; ++x)
        for (int y = 0; y < 10; ++y)
            setPixel(photo, x, y, qRgba(x / 4, 0, 0, 255));
    // The control is two pixels wider than the 200 source columns, leaving room for the
    // transparent border. Output column 1 then shows source column 800 and column 200 shows 999.
    // Without the pull back, the first column would read 900 / 4 = 225 instead of 200.
    const QImage out = render(cropOf(0.9f, 0, 0.2f, 1), photo, 202, 12, nullptr, {.fast = true});
    ASSERT_EQ(out.size(), QSize(202, 10));
    EXPECT_EQ(qRed(pixel(out, 1, 5)), 800 / 4);
    EXPECT_EQ(qRed(pixel(out, 200, 5)), 999 / 4);
}

TEST(CropApply, RedEyeOnTheUnturnedPictureOnce)
{
    auto red = liveEffect<TRedEyeEffect>();
    red->Add(0, 0, 1, 1);
    const QList<Tbaseffect *> L{red->xmldata()};
    QImage photo = solid(12, 12, qRgba(200, 60, 60, 255));
    QImage once = photo.copy();
    TRedEyeEffect::ApplyRedEye(once, 0, 0, 12, 12);
    // Same size in and out: the interior is the corrected source.
    const QImage out = render(cropOf(0, 0, 1, 1), photo, 14, 14, &L, {.stretch = true});
    // The 14 x 14 control minus its one-pixel border leaves 12 x 12, the size of the source, so
    // output (5, 5) is source (4, 4) with no scaling in between.
    EXPECT_EQ(pixel(out, 5, 5), pixel(once, 4, 4));
    EXPECT_EQ(pixel(photo, 4, 4), qRgba(200, 60, 60, 255)); // the source is not touched
}

TEST(CropApply, DocumentStretchReplacesTheOwnStretch)
{
    auto own = liveEffect<TStretchHistogramEffect>(); // zero scale: black if applied
    const QList<Tbaseffect *> L{own->xmldata()};
    TValues v;
    QImage out;
    TCrop().Apply(cropOf(0, 0, 1, 1), testPhoto(), out, 200, 150, &L, false, false, false, true, 60, v);
    EXPECT_GT(v.ScaleFactorRed, 0);
    // The sample lies near the right edge, where the photo's red is high. Near the left edge red
    // is close to 0 anyway, and a blackened picture would look the same.
    EXPECT_GT(qRed(pixel(out, 190, 100)), 0);
    QImage blacked;
    // The same list without the document's stretch: the black result proves that the zero-scale
    // effect does act when nothing replaces it.
    TCrop().Apply(cropOf(0, 0, 1, 1), testPhoto(), blacked, 200, 150, &L, false, false, false, false, 60, v);
    EXPECT_EQ(qRed(pixel(blacked, 190, 100)), 0);
}

TEST(CropApply, EffectWithoutLiveObject)
{
    // Its data pointer is not bound to a live effect, so the renderer must stop with an error
    // naming the class instead of calling through it.
    TBaseToSepiaEffect unbound;
    const QList<Tbaseffect *> L{&unbound};
    EXPECT_EQ(errorOf([&] { render(cropOf(0, 0, 1, 1), testPhoto(), 100, 100, &L); }),
              "Tcrop.apply:ef=nil:TBaseToSepiaEffect");
}

// ------------------------------------------------------------------ fitting

class CropFit : public PageTest
{
protected:
    // These initialisers run after the PageTest constructor but before SetUp, so newPage has to
    // work by then. image is built on page and must stay declared after it.
    TDtpPage *page = newPage(426, 296);
    TDtpImage *image = addShape<TDtpImage>(page, "TDtpImage", 10, 10, 100, 100);
};

TEST_F(CropFit, FitCropToFrame)
{
    Tbasecrop c;
    // The frame is square, so the largest fitting area of a 4000 x 3000 picture is 3000 x 3000: w
    // = 3000 / 4000 = 0.75, centred at x = (1 - 0.75) / 2 = 0.125.
    image->FitCropToFrame(c, 4000, 3000, true, true);
    EXPECT_FLOAT_EQ(c.w, 0.75f);
    EXPECT_FLOAT_EQ(c.h, 1);
    EXPECT_FLOAT_EQ(c.x, 0.125f);
    EXPECT_FLOAT_EQ(c.y, 0);
    // Turned a quarter the picture is 3000 x 4000: the height is cut.
    Tbasecrop turned;
    turned.angle = 90;
    image->FitCropToFrame(turned, 4000, 3000, true, true);
    EXPECT_FLOAT_EQ(turned.w, 1);
    EXPECT_FLOAT_EQ(turned.h, 0.75f);
    EXPECT_EQ(turned.angle, 90);
    // Not centred: a crop that still fits keeps its place, one that does not is pulled in.
    Tbasecrop kept = cropOf(0.1f, 0.2f, 0.5f, 0.5f);
    image->FitCropToFrame(kept, 1000, 1000, false, false);
    EXPECT_FLOAT_EQ(kept.x, 0.1f);
    Tbasecrop pulled = cropOf(0.8f, 0, 0.5f, 0.4f);
    // The 500 x 400 area first grows to 500 x 500 to match the square frame. At x 0.8 it would
    // then end at 1.3, so x moves back to 1 - 0.5 = 0.5.
    image->FitCropToFrame(pulled, 1000, 1000, false, false);
    EXPECT_FLOAT_EQ(pulled.w, 0.5f);
    EXPECT_FLOAT_EQ(pulled.h, 0.5f);
    EXPECT_FLOAT_EQ(pulled.x, 0.5f);
    image->FitCropToBitmap(pulled, QImage(4000, 3000, QImage::Format_ARGB32_Premultiplied), true, true);
    EXPECT_FLOAT_EQ(pulled.w, 0.75f);
    // A frame without height resets the crop.
    image->getxmlData()->FDocHeight = 0;
    image->FitCropToFrame(pulled, 4000, 3000, true, true);
    EXPECT_FLOAT_EQ(pulled.w, 1);
    EXPECT_FLOAT_EQ(pulled.x, 0);
}

TEST_F(CropFit, StretchOnlyForUserPhotosWhenTheDocumentAsks)
{
    // Three conditions must hold together: the document's switch, a user photo as origin, and a
    // photo actually shown. The steps below turn them on one after another, then take the user
    // origin away.
    EXPECT_FALSE(UseDocStretchHistogram(doc.get(), image));
    doc->setStretchHistogram(true);
    Timainfo info;
    info.origin = ro_user;
    image->setImainfo(info);
    EXPECT_FALSE(UseDocStretchHistogram(doc.get(), image)); // no photo shown yet
    image->setOrigin(fo_locallow);
    EXPECT_TRUE(UseDocStretchHistogram(doc.get(), image));
    info.origin = ro_template;
    image->setImainfo(info);
    EXPECT_FALSE(UseDocStretchHistogram(doc.get(), image));
}

// ------------------------------------------------------------------ contact sheet

TEST_F(CropFit, ContactSheetMatchesGolden)
{
    const QImage photo = testPhoto();
    const int cell = 160;
    QList<QImage> cells;
    // Appends one cell to the sheet, at most 160 x 120 pixels. The order of the calls fixes each
    // cell's place, so inserting one shifts all later cells and the golden picture no longer
    // matches.
    auto add = [&](const Tbasecrop &c, const QList<Tbaseffect *> *L = nullptr, RenderArgs a = {},
                   const QImage &source = QImage()) {
        QImage out = render(c, source.isNull() ? photo : source, cell, cell * 3 / 4, L, a);
        cells << out;
    };
    // Crops, turns, mirrors.
    add(cropOf(0, 0, 1, 1));
    add(cropOf(0.25f, 0.25f, 0.5f, 0.5f));
    add(cropOf(0, 0, 1, 1, 90));
    add(cropOf(0, 0, 1, 1, 180));
    add(cropOf(0, 0, 1, 1, 270));
    add(cropOf(0, 0, 1, 1, 0, true));
    add(cropOf(0, 0, 1, 1, 0, false, true));
    add(cropOf(0.5f, 0, 0.5f, 1, 90, true));
    // Fills and gradients through the image object.
    for (const auto &[dir, c1, c2] : {std::tuple{-1, 0xFF3060A0u, 0u}, std::tuple{0, 0xFFFF0000u, 0xFF0000FFu},
                                      std::tuple{1, 0xFF00A000u, 0xFFFFFF00u}}) {
        image->setcolor_noevents_call(c1);
        image->setcolor2_noevents_call(c2);
        image->getxmlData()->fcolordir = dir;
        // Must follow the two colours and the direction, since the bitmap read on the next line is
        // built from them.
        image->GenColor();
        add(cropOf(0, 0, 1, 1), nullptr, {.stretch = true}, image->colorBitmap());
    }
    // Each effect.
    auto brillo = liveEffect<TBrilloContrastEffect>();
    brillo->setBrillo(0.5f);
    brillo->setContraste(0.5f);
    brillo->setSaturation(0.5f);
    auto sepia = liveEffect<TToSepiaEffect>();
    auto baw = liveEffect<TBAWEffect>();
    auto duo = liveEffect<TDuoToneEffect>();
    auto transp = liveEffect<TTranspEffect>();
    transp->setValue(12);
    auto dif = liveEffect<TDifEffect>();
    dif->setValue(5);
    auto filet = liveEffect<TFiletEffect>();
    filet->SetProps_NoEventsCall(0xFFFFD700u);
    filet->setSize(3);
    auto stretch = liveEffect<TStretchHistogramEffect>();
    TValues sv;
    QImage probe = photo.copy();
    // Run on a copy, because it alters the pixels and photo is still the source of later cells.
    // What matters here is sv, the measured values: without them the stretch effect would have a
    // zero scale and draw black.
    TStretchHistogramEffect::ClassApply(probe, sv);
    stretch->SetValues(&sv);
    auto red = liveEffect<TRedEyeEffect>();
    // The top right quarter, where the photo's red is strongest and its green weakest, so the
    // correction has pixels to act on.
    red->Add(0.5f, 0, 0.5f, 0.5f);
    for (TDtpEffect *e : std::initializer_list<TDtpEffect *>{brillo.get(), sepia.get(), baw.get(), duo.get(),
                                                             transp.get(), dif.get(), filet.get(), stretch.get(),
                                                             red.get()}) {
        const QList<Tbaseffect *> L{e->xmldata()};
        add(cropOf(0, 0, 1, 1), &L);
    }
    // One cell combines several effects with a crop that is both turned and mirrored, which the
    // single-effect cells above leave untested.
    const QList<Tbaseffect *> chain{red->xmldata(), sepia->xmldata(), filet->xmldata()};
    add(cropOf(0.1f, 0.1f, 0.8f, 0.8f, 90, true), &chain);

    const int cols = 6;
    // Rounds up so that a partly filled last row still gets its space: 21 cells in 6 columns need
    // (21 + 5) / 6 = 4 rows.
    const int rows = (cells.size() + cols - 1) / cols;
    QImage sheet(cols * (cell + 8), rows * (cell * 3 / 4 + 8), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(0xFF404040u);
    QPainter p(&sheet);
    // Each slot is 8 pixels larger than a full cell, and the offset of 4 leaves an even margin.
    // Cell 7 sits in column 1, row 1, at (172, 132).
    for (int i = 0; i < cells.size(); ++i)
        p.drawImage(QPoint((i % cols) * (cell + 8) + 4, (i / cols) * (cell * 3 / 4 + 8) + 4), cells[i]);
    // The painter must finish before the sheet is saved and compared.
    p.end();
    // Saved before the comparison, so the rendered sheet can be looked at when the check below
    // fails.
    sheet.save(testsupport::renderOutputPath("contact_sheet"), "PNG");
    // An empty string means the sheets match; otherwise the returned text appears in the failure
    // message.
    EXPECT_EQ(testsupport::matchesGolden(sheet, "renders/contact_sheet.png", 3, 40), QString());
}
