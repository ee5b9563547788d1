#include "errorof.h"
#include "exceptions.h"
#include "hookguards.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "jpegdecoder.h"
#include "packedimage.h"
#include "picturefixtures.h"
#include "picturesettings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace fixtures;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class ImageLoading : public ::testing::Test, protected TempFolder
{
protected:
    CurrentProjectFileHookGuard project{[this] { return dir.path() + QStringLiteral("/proj.xml"); }};
    ThumbSideGuard thumbSide{96};

    QString cached(const QString &name) const { return dir.path() + QStringLiteral("/proj/CACHE/") + name; }
    static QImage load(const QString &name, bool savetocache)
    {
        QImage bm;
        LoadImageFromDirOrCache(name, bm, savetocache);
        EXPECT_EQ(bm.format(), QImage::Format_ARGB32_Premultiplied);
        return bm;
    }
};

} // namespace

TEST_F(ImageLoading, ProjectCacheFolder)
{
    EXPECT_EQ(ProjectCacheDir(), dir.path() + "/proj/CACHE/");
    setCurrentProjectFileHook([] { return QStringLiteral("/p/abc.xml"); });
    EXPECT_EQ(ProjectCacheDir(), "/p/abc/CACHE/");
    setCurrentProjectFileHook({});
    EXPECT_EQ(ProjectCacheDir(), "");
}

TEST_F(ImageLoading, ThumbSideFromTheScreen)
{
    EXPECT_EQ(thumbSideForScreenWidth(1680), 768);
    EXPECT_EQ(thumbSideForScreenWidth(1920), 805);
    EXPECT_EQ(thumbSideForScreenWidth(1280), 707);
}

// The cases scale the worked example (S 768, 4000 x 3000) down by 8.
TEST_F(ImageLoading, ScaledDecodingAndReducedCopies)
{
    const struct
    {
        int w, h, side;
        QSize decoded;  // without caching: the decoder's output
        QSize cachedAs; // with caching: what the cache holds
    } cases[] = {
        {500, 375, 96, {250, 188}, {128, 96}},  // 1/2, reduced copy made
        {150, 113, 96, {150, 113}, {150, 113}}, // full size, cached whole
        {520, 390, 64, {130, 98}, {85, 64}},    // 1/4
        {800, 800, 96, {100, 100}, {100, 100}}, // 1/8; 100 < 1.3 x 96: no reduction
        {500, 375, -1, {500, 375}, {500, 375}}, // scaled decoding off
    };
    int n = 0;
    for (const auto &c : cases) {
        setThumbSide(c.side);
        const QString name = write(QStringLiteral("p%1.jpg").arg(n++), encodeJpeg(gradient(c.w, c.h)));
        EXPECT_EQ(load(name, false).size(), c.decoded) << c.w << "x" << c.h << " S=" << c.side;
        EXPECT_FALSE(QFileInfo::exists(cached(QFileInfo(name).fileName())));
        EXPECT_EQ(load(name, true).size(), c.cachedAs);
        const QByteArray stored = readFile(cached(QFileInfo(name).fileName()));
        EXPECT_TRUE(stored.startsWith("?\xFF\xD8")) << "marker and JPEG";
        EXPECT_EQ(QImage::fromData(stored.mid(1)).size(), c.cachedAs);
    }
}

TEST_F(ImageLoading, CacheCopyIsReusedOnlyForTheSameSource)
{
    const QString photo = write("photo.jpg", encodeJpeg(solid(500, 375, qRgb(200, 30, 30))));
    EXPECT_FALSE(ExistsInProjectCache(photo));
    load(photo, true);
    EXPECT_TRUE(ExistsInProjectCache(photo));

    // The cached copy is what a second load returns.
    writeFile(cached("photo.jpg"), "?" + encodeJpeg(solid(64, 48, qRgb(0, 0, 255))));
    EXPECT_EQ(load(photo, true).size(), QSize(64, 48));

    // Another photo with the same name (other folder, other size) is not
    // mistaken for it, and its own copy replaces the old one.
    const QString other = write("other/photo.jpg", encodeJpeg(gradient(300, 200)));
    EXPECT_FALSE(ExistsInProjectCache(other));
    QImage bm = load(other, true);
    EXPECT_EQ(bm.size(), QSize(150, 100));
    EXPECT_TRUE(ExistsInProjectCache(other));
    EXPECT_FALSE(ExistsInProjectCache(photo));

    // The same file changed in place (same size, new time) is loaded afresh.
    load(photo, true);
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(ExistsInProjectCache(photo));
    EXPECT_EQ(qRed(load(photo, false).pixel(10, 10)), 200);
}

TEST_F(ImageLoading, CmykAndYcckComeOutAsRgb)
{
    // Inverted CMYK as Adobe writes it: 255 means no ink.
    const struct
    {
        uchar s[4];
        QRgb rgb;
    } inks[] = {{{255, 255, 255, 255}, qRgb(255, 255, 255)},
                {{255, 255, 255, 127}, qRgb(127, 127, 127)},
                {{40, 200, 255, 255}, qRgb(40, 200, 255)},
                {{200, 100, 50, 155}, qRgb(100, 0, 0)}};
    for (JpegKind kind : {JpegKind::Cmyk, JpegKind::Ycck}) {
        for (const auto &ink : inks) {
            const int w = 400, h = 300;
            QByteArray samples;
            for (int i = 0; i < w * h; ++i)
                samples.append(reinterpret_cast<const char *>(ink.s), 4);
            const QString name = write("cmyk.jpg", encodeJpegSamples(w, h, samples, {kind, false, 100, {}, {}}));
            for (int side : {96, 400}) { // scaled decoder, then full-size decoding
                setThumbSide(side);
                const QImage bm = load(name, false);
                const QRgb p = bm.pixel(w / 4, h / 4);
                EXPECT_EQ(qAlpha(p), 255);
                EXPECT_NEAR(qRed(p), qRed(ink.rgb), 3) << int(kind) << " side " << side;
                EXPECT_NEAR(qGreen(p), qGreen(ink.rgb), 3);
                EXPECT_NEAR(qBlue(p), qBlue(ink.rgb), 3);
            }
        }
    }
}

namespace {

// A Display P3 colour in sRGB, worked out by hand: the sRGB transfer curve
// (which P3 shares), the published linear P3-to-sRGB matrix (both D65), the
// curve again.
QRgb displayP3ToSrgb(QRgb p3)
{
    auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto encoded = [](double l) {
        l = std::clamp(l, 0.0, 1.0);
        const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return int(std::lround(c * 255));
    };
    const double r = linear(qRed(p3)), g = linear(qGreen(p3)), b = linear(qBlue(p3));
    return qRgb(encoded(1.2249401 * r - 0.2249404 * g), encoded(-0.0420569 * r + 1.0420571 * g),
                encoded(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b));
}

void expectNear(QRgb actual, QRgb expected, int tolerance, const char *what)
{
    EXPECT_EQ(qAlpha(actual), 255) << what;
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << what;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << what;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << what;
}

} // namespace

TEST_F(ImageLoading, EmbeddedColourProfileIsApplied)
{
    const QRgb ink = qRgb(200, 100, 50);
    const QRgb inSrgb = displayP3ToSrgb(ink);
    ASSERT_EQ(inSrgb, qRgb(215, 93, 31)); // the hand computation itself
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    const QByteArray jpeg = encodeJpeg(solid(64, 64, ink), {JpegKind::Rgb, false, 95, icc, {}});

    // JPEG: the colour space conversion and the lossy coding each move a
    // channel by a step or two.
    QImage bm;
    ReadImage(bm, write("p3.jpg", "?" + jpeg));
    expectNear(bm.pixel(5, 5), inSrgb, 3, "jpeg");
    // The scaled decoder applies it as well.
    expectNear(decodeJpeg(jpeg, 2, true).pixel(5, 5), inSrgb, 3, "scaled jpeg");

    // PNG: an ICC profile is applied; a plain gamma value is left alone.
    QImage p3 = solid(8, 8, ink);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QImage bm2;
    LoadImageFile(bm2, write("p3.png", encodePng(p3)));
    expectNear(bm2.pixel(2, 2), inSrgb, 2, "png");
    const QByteArray png = encodePng(solid(8, 8, ink));
    const QByteArray withGamma = png.left(33) + chunk("gAMA", be32(45455)) + png.mid(33);
    LoadImageFile(bm2, write("gamma.png", withGamma));
    EXPECT_EQ(bm2.pixel(2, 2), ink);
}

TEST_F(ImageLoading, PngAndItsJngAndMngStandIns)
{
    QImage alpha(20, 10, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 0, 0, 128));
    const QImage png = load(write("a.png", encodePng(alpha)), false);
    EXPECT_EQ(png.pixel(0, 0), qPremultiply(qRgba(255, 0, 0, 128)));

    // A missing ".png" is looked for as ".JNG", then as ".MNG".
    write("b.JNG", jng(gradient(40, 30), false));
    EXPECT_EQ(load(path("b.png"), false).size(), QSize(40, 30));
    write("c.mng", mng({solid(12, 8, qRgb(0, 255, 0)), solid(12, 8, qRgb(0, 0, 255))}));
    const QImage first = load(path("c.png"), true);
    EXPECT_EQ(first.pixel(3, 3), qRgb(0, 255, 0));
    // Cached under the requested name, as a marked PNG.
    EXPECT_TRUE(readFile(cached("c.png")).startsWith("?\x89PNG"));

    try {
        load(path("d.png"), false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Image not found: " + path("d.png"));
    }
}

TEST_F(ImageLoading, Failures)
{
    // A JPEG without frame header or EXIF size.
    const QString noSize = write("nosize.jpg", QByteArray("\xFF\xD8\xFF\xFE\x00\x04hi", 8) + QByteArray(64, 0));
    try {
        load(noSize, false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "dims=0:" + noSize);
    }
    QImage bm(1, 1, QImage::Format_ARGB32_Premultiplied);
    try {
        ReadImage(bm, write("junk.jpg", "?not a picture"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "gdiplusutils.ReadImage");
    }
    EXPECT_THROW(ReadImage(bm, path("missing.jpg")), EFileError);
    // A damaged JPEG passes the decoder's error on and caches nothing.
    QByteArray damaged = encodeJpeg(gradient(500, 375));
    damaged.truncate(damaged.indexOf(QByteArray("\xFF\xDA", 2)));
    EXPECT_THROW(load(write("damaged.jpg", damaged), true), Exception);
    EXPECT_FALSE(QFileInfo::exists(cached("damaged.jpg")));
}

TEST_F(ImageLoading, StreamIsDecodedFromItsPosition)
{
    QBuffer buffer;
    buffer.setData("leading bytes" + encodePng(solid(7, 5, qRgb(1, 2, 3))));
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(13);
    QImage bm;
    ASSERT_TRUE(LoadBitmapGdiPlus(buffer, bm, true));
    EXPECT_EQ(bm.size(), QSize(7, 5));
    EXPECT_EQ(buffer.pos(), buffer.size()) << "not moved back";
    buffer.seek(0);
    QImage untouched(2, 2, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(LoadBitmapGdiPlus(buffer, untouched, true));
    EXPECT_EQ(untouched.size(), QSize(2, 2));
}

// The scaled decoder asks the loader for its target once it knows the size;
// the loader hands over opaque white rows of 32 bits and keeps them mapped.
TEST_F(ImageLoading, CreateMapHandsTheDecoderItsTarget)
{
    TLoader loader;
    QImage target(1, 1, QImage::Format_ARGB32_Premultiplied);
    loader.currentbm = &target;
    JpegMapIterator it;
    it.width = 5;
    it.height = 3;
    EXPECT_EQ(loader.OnCreateMap(it), &target);
    EXPECT_TRUE(loader.Fmapped);
    ASSERT_EQ(target.size(), QSize(5, 3));
    EXPECT_EQ(target.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(target.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    EXPECT_NE(loader.currentData, nullptr);
    EXPECT_EQ(it.scanLine, loader.currentData);
    EXPECT_EQ(it.scanLine, target.constBits()) << "the target's own pixels, not a copy";
    EXPECT_EQ(it.scanStride, target.bytesPerLine());
    EXPECT_EQ(it.cellStride, 4);
    EXPECT_EQ(it.bitCount, 32);
}

TEST_F(ImageLoading, ScaledDecodingGoesThroughTheMap)
{
    const QString big = write("big.jpg", encodeJpeg(solid(500, 375, qRgb(10, 120, 230))));
    TLoader loader;
    QImage bm;
    loader.LoadFromDirOrCache(big, bm, false);
    EXPECT_EQ(bm.size(), QSize(250, 188));
    EXPECT_TRUE(loader.Fmapped);
    EXPECT_EQ(loader.currentData, nullptr) << "unmapped after the decode";
    EXPECT_EQ(loader.currentbm, nullptr);
    const QRgb p = bm.pixel(100, 100);
    EXPECT_NEAR(qRed(p), 10, 3);
    EXPECT_NEAR(qGreen(p), 120, 3);
    EXPECT_NEAR(qBlue(p), 230, 3);

    // A picture decoded at full size never asks for a map.
    TLoader full;
    full.LoadFromDirOrCache(write("small.jpg", encodeJpeg(solid(120, 90, qRgb(1, 2, 3)))), bm, false);
    EXPECT_FALSE(full.Fmapped);
    EXPECT_EQ(bm.size(), QSize(120, 90));
}

// The decoder writes where the map says: rows at the given stride, nothing
// outside them; a target it cannot use fails the decode with a message.
TEST_F(ImageLoading, MappedDecoderWritesIntoTheGivenRows)
{
    const QByteArray jpeg = encodeJpeg(solid(40, 30, qRgb(200, 40, 90)));
    const qsizetype stride = 40 * 4 + 16;
    QByteArray rows(stride * 30, char(0x5A));
    int calls = 0;
    const JpegDecodeFacts facts = DecodeJpegMapped(jpeg, 1, true, [&](JpegMapIterator &it) {
        ++calls;
        EXPECT_EQ(QSize(it.width, it.height), QSize(40, 30));
        it.scanLine = reinterpret_cast<uchar *>(rows.data());
        it.scanStride = stride;
        it.cellStride = 4;
        it.bitCount = 32;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(facts.cmyk);
    for (int y : {0, 29}) {
        const uchar *row = reinterpret_cast<const uchar *>(rows.constData()) + y * stride;
        EXPECT_NEAR(row[0], 90, 3) << "blue first";
        EXPECT_NEAR(row[2], 200, 3);
        EXPECT_EQ(row[3], 255);
        EXPECT_EQ(row[40 * 4], 0x5A) << "the padding of row " << y << " is left alone";
    }

    const struct
    {
        int cellStride, bitCount;
        bool rows;
        QString message;
    } refused[] = {
        {4, 32, false, QStringLiteral("Out of memory for 40x30 pixels")},
        {3, 24, true, QStringLiteral("JPEG target is not 32 bits per pixel")},
    };
    for (const auto &r : refused) {
        try {
            DecodeJpegMapped(jpeg, 1, false, [&](JpegMapIterator &it) {
                it.scanLine = r.rows ? reinterpret_cast<uchar *>(rows.data()) : nullptr;
                it.scanStride = stride;
                it.cellStride = r.cellStride;
                it.bitCount = r.bitCount;
            });
            ADD_FAILURE() << r.message.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

// A side of -1 switches the scaled decoding off; the reduced copy that the
// caching rule then asks for keeps the picture whole, for any kind.
TEST_F(ImageLoading, SideMinusOneCachesThePictureWhole)
{
    setThumbSide(-1);
    const QString png = write("wide.png", encodePng(gradient(300, 200)));
    EXPECT_EQ(load(png, true).size(), QSize(300, 200));
    const QByteArray stored = readFile(cached("wide.png"));
    EXPECT_TRUE(stored.startsWith("?\x89PNG"));
    EXPECT_EQ(QImage::fromData(stored.mid(1)).size(), QSize(300, 200));
}

namespace {

// Sets the pixel limit for one test and puts the default back.
class PixelLimit
{
public:
    explicit PixelLimit(qint64 pixels) { SetMaxPicturePixels(pixels); }
    ~PixelLimit() { SetMaxPicturePixels(DefaultMaxPicturePixels); }
    PixelLimit(const PixelLimit &) = delete;
    PixelLimit &operator=(const PixelLimit &) = delete;
};

} // namespace

// The fuzzers' JPEG whose header declares 60000 x 60000 pixels (about 14 GB
// of bitmap): every way into the JPEG decoder refuses it before allocating.
TEST_F(ImageLoading, PictureAboveThePixelLimitIsRefusedOnEveryPath)
{
    ASSERT_EQ(MaxPicturePixels(), 200'000'000);
    const QByteArray huge = readFile(testsupport::dataPath("fuzz/jpeg-60000x60000.jpg"));
    const QString message = "Picture too large: 60000 x 60000 pixels (the limit is 200000000 pixels)";
    const QString file = write("huge.jpg", "?" + huge);
    QByteArray jhdr = be32(60000) + be32(60000) + QByteArray("\x0A\x08\x08\x00\x00\x00\x00\x00", 8);
    const QByteArray jngFile = QByteArray("\x8BJNG\r\n\x1A\n", 8) + chunk("JHDR", jhdr) + chunk("JDAT", huge) +
                               chunk("IEND", QByteArray());

    QImage bm(3, 3, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(errorOf([&] { LoadImageFile(bm, file); }), message);
    EXPECT_EQ(errorOf([&] { LoadImageFromDirOrCache(file, bm, true); }), message); // decoded at 1/8
    EXPECT_EQ(errorOf([&] { LoadImageFile(bm, write("huge.jng", jngFile)); }), message);
    EXPECT_EQ(bm.size(), QSize(3, 3));
    EXPECT_FALSE(QFileInfo::exists(cached("huge.jpg")));
    for (const auto &[mime, bytes] : {std::pair{QStringLiteral("image/png"), huge},
                                      std::pair{QStringLiteral("image/x-jng"), jngFile}}) {
        QString type = mime;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadWrite);
        EXPECT_EQ(errorOf([&] { PackImageResource(type, buffer); }), message) << mime.toStdString();
        EXPECT_EQ(buffer.data(), bytes) << "the download stays as it came";
    }
}

// MNG headers that declare a side of billions of pixels and 0 for the
// other: refused by the pixel limit like any oversized picture, on every
// way a photo, a thumbnail or a download of the kind is read, before the
// MNG reader sizes a row by that side.
TEST_F(ImageLoading, AnMngHeaderOfAnAbsurdSideIsRefusedAlsoWhenTheOtherSideIsZero)
{
    ASSERT_EQ(MaxPicturePixels(), 200'000'000);
    const QByteArray frame = encodePng(solid(4, 4, qRgb(0, 0, 255))).mid(8);
    const auto canvas = [&](quint32 w, quint32 h) {
        return QByteArray("\x8AMNG\r\n\x1A\n", 8) +
               chunk("MHDR", be32(w) + be32(h) + be32(1) + be32(0) + be32(0) + be32(0) + be32(1)) + frame +
               chunk("MEND", QByteArray());
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *size; // as the message names it
    } cases[] = {
        {"the fuzzers' frame of 0xA2000000 x 0 pixels", readFile(testsupport::dataPath("fuzz/mng-0xa2000000x0.mng")),
         "2717908992 x 0"},
        {"a canvas of 0 x 0xA2000000 pixels", canvas(0, 0xA2000000), "0 x 2717908992"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message =
            QStringLiteral("Picture too large: %1 pixels (the limit is 200000000 pixels)").arg(QLatin1String(c.size)).toStdString();
        const QString name = QStringLiteral("huge%1.mng").arg(n++);
        const QString file = write(name, "?" + c.bytes);
        QImage bm(3, 3, QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(errorOf([&] { LoadImageFile(bm, file); }).toStdString(), message);
        EXPECT_EQ(errorOf([&] { LoadImageFromDirOrCache(file, bm, true); }).toStdString(), message);
        EXPECT_EQ(bm.size(), QSize(3, 3));
        EXPECT_FALSE(QFileInfo::exists(cached(name)));
        int w = 0, h = 0;
        EXPECT_EQ(errorOf([&] { LoadThumbnailFile(bm, file, 256, w, h); }).toStdString(), message);
        QString type = QStringLiteral("video/x-mng");
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadWrite);
        EXPECT_EQ(errorOf([&] { PackImageResource(type, buffer); }).toStdString(), message);
        EXPECT_EQ(buffer.data(), c.bytes) << "the download stays as it came";
    }
}

TEST_F(ImageLoading, PixelLimitIsASetting)
{
    const QByteArray jpeg = encodeJpeg(gradient(16, 12));
    {
        PixelLimit limit(16 * 12);
        EXPECT_EQ(decodeJpeg(jpeg, 1, true).size(), QSize(16, 12));
    }
    PixelLimit limit(16 * 12 - 1);
    EXPECT_EQ(errorOf([&] { decodeJpeg(jpeg, 2, true); }),
              "Picture too large: 16 x 12 pixels (the limit is 191 pixels)");
    EXPECT_THROW(decodeJpeg(jpeg, 1, false), EPictureTooLarge);
}
