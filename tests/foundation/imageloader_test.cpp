#include "exceptions.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "jpegdecoder.h"
#include "picturefixtures.h"
#include "picturesettings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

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
    void SetUp() override
    {
        SetCurrentProjectFileHook([this] { return dir.path() + QStringLiteral("/proj.xml"); });
        SetThumbSide(96);
    }
    void TearDown() override
    {
        SetCurrentProjectFileHook({});
        SetThumbSide(512);
    }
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
    SetCurrentProjectFileHook([] { return QStringLiteral("/p/abc.xml"); });
    EXPECT_EQ(ProjectCacheDir(), "/p/abc/CACHE/");
    SetCurrentProjectFileHook({});
    EXPECT_EQ(ProjectCacheDir(), "");
}

TEST_F(ImageLoading, ThumbSideFromTheScreen)
{
    EXPECT_EQ(ThumbSideForScreenWidth(1680), 768);
    EXPECT_EQ(ThumbSideForScreenWidth(1920), 805);
    EXPECT_EQ(ThumbSideForScreenWidth(1280), 707);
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
        SetThumbSide(c.side);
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
                SetThumbSide(side);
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

TEST_F(ImageLoading, EmbeddedColourProfileIsApplied)
{
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    const QByteArray jpeg = encodeJpeg(solid(64, 64, qRgb(200, 100, 50)), {JpegKind::Rgb, false, 95, icc, {}});
    QImage expected = DecodeJpeg(jpeg, 1, false);
    expected.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    expected.convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    QImage bm;
    ReadImage(bm, write("p3.jpg", "?" + jpeg));
    EXPECT_EQ(bm.pixel(5, 5), expected.pixel(5, 5));
    EXPECT_GT(std::abs(qRed(bm.pixel(5, 5)) - 200) + std::abs(qBlue(bm.pixel(5, 5)) - 50), 10)
        << "the profile changes the colours";
    // The scaled decoder applies it as well.
    EXPECT_EQ(DecodeJpeg(jpeg, 2, true).pixel(5, 5), expected.pixel(5, 5));

    // PNG: an ICC profile is applied; a plain gamma value is left alone.
    QImage p3 = solid(8, 8, qRgb(200, 100, 50));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QImage converted = p3;
    converted.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage bm2;
    LoadImageFile(bm2, write("p3.png", encodePng(p3)));
    EXPECT_EQ(bm2.pixel(2, 2), converted.pixel(2, 2));
    const QByteArray png = encodePng(solid(8, 8, qRgb(200, 100, 50)));
    const QByteArray withGamma = png.left(33) + chunk("gAMA", be32(45455)) + png.mid(33);
    LoadImageFile(bm2, write("gamma.png", withGamma));
    EXPECT_EQ(bm2.pixel(2, 2), qRgb(200, 100, 50));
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
