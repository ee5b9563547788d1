/*
 * Checks how PackImageResource rewrites a picture in place on a device, how LoadThumbnailFile
 * reads the result back, and how readJngImage decodes JNG data. Pictures made by the fixtures go
 * through a QBuffer or a file, and parse() splits the packed bytes so that the full and the
 * reduced picture can be decoded separately. PNG, JNG and MNG input becomes a two-picture
 * container, while "image/jpg" content just gains a leading mark byte. The MIME string is both
 * input and output, so it is set afresh before each packing.
 */
#include "exceptions.h"
#include "imagefileutils.h"
#include "jngreader.h"
#include "packedimage.h"
#include "picturefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

using namespace fixtures;
using testsupport::writeFile;

namespace {

struct Container
{
    QByteArray full, reduced;
};

// Splits a container by its layout; fails the test when it does not hold.
Container parse(const QByteArray &c)
{
    // EXPECT is used here because the ASSERT macros cannot appear in a function that returns a
    // value.
    Container out;
    EXPECT_EQ(c.left(1), "?");
    EXPECT_EQ(c.right(9), "BRELVANO2");
    // The length of the reduced picture sits 13 bytes before the end (4 for itself, 9 for the
    // tail), so the split is worked out backwards. With 100 bytes and b = 30, reduced starts at 57
    // and full takes the 56 bytes from offset 1.
    const quint32 b = qFromLittleEndian<quint32>(c.constData() + c.size() - 13);
    out.reduced = c.mid(c.size() - 13 - b, b);
    out.full = c.mid(1, c.size() - 14 - b);
    EXPECT_TRUE(out.full.startsWith("\x89PNG"));
    EXPECT_TRUE(out.reduced.startsWith("\x89PNG"));
    return out;
}

} // namespace

TEST(PackedImage, ReducedSizeRule)
{
    const struct
    {
        // The smaller side is brought down to 256 and the other follows in proportion: 1000 * 256
        // / 600 = 426.67 gives 427. When the smaller side is already 256 or less, as in 200x2000,
        // the size stays, however long the other side is.
        int w, h, tw, th;
    } cases[] = {{1000, 600, 427, 256},  {600, 1000, 256, 427}, {300, 256, 300, 256},
                 {200, 2000, 200, 2000}, {512, 512, 256, 256},  {257, 300, 256, 299}};
    for (const auto &c : cases) {
        int tw, th;
        packedThumbnailSize(c.w, c.h, tw, th);
        EXPECT_EQ(QSize(tw, th), QSize(c.tw, c.th)) << c.w << "x" << c.h;
    }
}

TEST(PackedImage, PngBecomesContainer)
{
    QString mime = "image/png";
    QBuffer buffer;
    buffer.setData(encodePng(gradient(1000, 600)));
    buffer.open(QIODevice::ReadWrite);
    // Starting at the end shows that packing does not depend on the position it is handed.
    buffer.seek(buffer.size());
    PackImageResource(mime, buffer);
    EXPECT_EQ(mime, "image/png");
    EXPECT_EQ(buffer.pos(), 0);
    const Container c = parse(buffer.data());
    // The 14 extra bytes are the mark, the four length bytes and the nine-byte tail.
    EXPECT_EQ(buffer.size(), 14 + c.full.size() + c.reduced.size());
    EXPECT_EQ(QImage::fromData(c.full).size(), QSize(1000, 600));
    EXPECT_EQ(QImage::fromData(c.reduced).size(), QSize(427, 256));
}

TEST(PackedImage, JngBecomesContainerWithItsAlpha)
{
    QImage picture = gradient(512, 512).convertToFormat(QImage::Format_ARGB32);
    // With just the top row transparent, rows 0 and 1 together show that alpha survives and has
    // not slipped by a row.
    for (int x = 0; x < 512; ++x)
        picture.setPixel(x, 0, qRgba(10, 20, 30, 0));
    QString mime = "image/x-jng";
    QBuffer buffer;
    buffer.setData(jng(picture, true));
    buffer.open(QIODevice::ReadWrite);
    PackImageResource(mime, buffer);
    // The type becomes "image/jpg" although parse() finds PNG data in both halves.
    EXPECT_EQ(mime, "image/jpg");
    const Container c = parse(buffer.data());
    const QImage full = QImage::fromData(c.full);
    EXPECT_EQ(full.size(), QSize(512, 512));
    EXPECT_EQ(qAlpha(full.pixel(7, 0)), 0);
    EXPECT_EQ(qAlpha(full.pixel(7, 1)), 255);
    EXPECT_EQ(QImage::fromData(c.reduced).size(), QSize(256, 256));
}

TEST(PackedImage, MngFramesAndTheSingleFrameCase)
{
    const QImage red = solid(300, 200, qRgb(255, 0, 0)), blue = solid(60, 40, qRgb(0, 0, 255));
    QString mime = "video/x-mng";
    QBuffer buffer;
    // Two frames of one size but different colours tell which frame lands in which half.
    buffer.setData(mng({red, solid(300, 200, qRgb(0, 0, 255))}));
    buffer.open(QIODevice::ReadWrite);
    PackImageResource(mime, buffer);
    EXPECT_EQ(mime, "image/jpg");
    Container c = parse(buffer.data());
    EXPECT_EQ(QImage::fromData(c.full).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(QImage::fromData(c.reduced).pixel(1, 1), qRgb(0, 0, 255)) << "the second frame, unchanged";

    // The first call left "image/jpg" here, which would send the MNG data down the JPEG path.
    mime = "video/x-mng";
    // QBuffer ignores setData while it is open, so without this the old container would stay in
    // place.
    buffer.close();
    buffer.setData(mng({red}));
    buffer.open(QIODevice::ReadWrite);
    PackImageResource(mime, buffer);
    c = parse(buffer.data());
    EXPECT_EQ(c.reduced, c.full) << "a single frame serves as both pictures";
}

TEST(PackedImage, JpegIsMarkedWhole)
{
    const QByteArray jpeg = encodeJpeg(gradient(30, 20));
    QString mime = "image/jpg";
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(10); // the whole content is kept wherever the position stood
    PackImageResource(mime, buffer);
    EXPECT_EQ(buffer.data(), "?" + jpeg);
    // The position ends behind the last byte, not at 0 as after packing a PNG.
    EXPECT_EQ(buffer.pos(), jpeg.size() + 1);
    EXPECT_EQ(mime, "image/jpg");
}

TEST(PackedImage, OtherTypesAndUndecodableDataStayAsTheyCame)
{
    const QByteArray jpeg = encodeJpeg(gradient(30, 20));
    // The type must match exactly: neither "image/jpeg" nor a change of case counts as
    // "image/jpg".
    for (const char *type : {"image/jpeg", "image/gif", "image/JPG", ""}) {
        QString mime = type;
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadWrite);
        buffer.seek(3);
        PackImageResource(mime, buffer);
        EXPECT_EQ(buffer.data(), jpeg) << type;
        EXPECT_EQ(buffer.pos(), 3);
        EXPECT_EQ(mime, type);
    }
    for (const char *type : {"image/png", "image/x-jng", "video/x-mng"}) {
        QString mime = type;
        QBuffer buffer;
        buffer.setData("definitely not a picture");
        buffer.open(QIODevice::ReadWrite);
        // Decoding has to fail before anything is written back, so both the content and the type
        // survive the exception.
        EXPECT_THROW(PackImageResource(mime, buffer), Exception) << type;
        EXPECT_EQ(buffer.data(), "definitely not a picture");
        EXPECT_EQ(mime, type);
    }
}

TEST(PackedImage, ContainerInAFileAndItsThumbnail)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/clip.JNG";
    writeFile(name, encodePng(gradient(1000, 600)));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QString mime = "image/png";
    PackImageResource(mime, file);
    // Closing flushes the packed bytes to disk before the file is opened again by name.
    file.close();

    // Asked for as ".png": found as the ".JNG" twin, read as a container.
    QImage thumb;
    int w = 0, h = 0;
    LoadThumbnailFile(thumb, dir.path() + "/clip.png", 256, w, h);
    EXPECT_EQ(thumb.size(), QSize(427, 256));
    // The reported size is that of the reduced picture, not the 1000x600 of the full one.
    EXPECT_EQ(QSize(w, h), QSize(427, 256));
    EXPECT_EQ(thumb.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(JngReader, AlphaFromPngRowsOrJpegAndDamage)
{
    QImage picture(24, 16, QImage::Format_ARGB32);
    // Alpha runs from 0 to 23 * 10 + 15 = 245, so it differs between neighbours and does not wrap.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, qRgba(200, 100, 50, (x * 10 + y) % 256));
    for (bool jpegAlpha : {false, true}) {
        const QImage image = readJngImage(jng(picture, true, jpegAlpha));
        ASSERT_EQ(image.size(), QSize(24, 16));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        for (const QPoint p : {QPoint(0, 0), QPoint(23, 15), QPoint(7, 3)}) {
            // pixel() returns the stored premultiplied value, so the colour must be divided by
            // alpha before it is compared.
            const QRgb got = qUnpremultiply(image.pixel(p));
            EXPECT_NEAR(qAlpha(got), qAlpha(picture.pixel(p)), jpegAlpha ? 3 : 0) << p.x() << "," << p.y();
            // Premultiplying at low alpha rounds much of the colour away. Of the three points just
            // (23,15), with alpha 245, is opaque enough for the red check.
            if (qAlpha(got) > 100) {
                EXPECT_NEAR(qRed(got), 200, 6);
            }
        }
    }
    const QImage opaque = readJngImage(jng(gradient(10, 10), false));
    EXPECT_EQ(qAlpha(opaque.pixel(3, 3)), 255);

    QByteArray damaged = jng(gradient(10, 10), false);
    // Signature (8) and JHDR chunk (8 + 16 + 4) fill bytes 0 to 35 and the next length 36 to 39,
    // so byte 40 is the "J" of the first JDAT. Changing it also breaks that chunk's CRC.
    damaged[40] = char(damaged[40] ^ 0x55);
    EXPECT_THROW(readJngImage(damaged), Exception);
    // Thirty bytes end inside the JHDR data, which runs from 16 to 31.
    EXPECT_THROW(readJngImage(damaged.left(30)), Exception);
    EXPECT_FALSE(isJngData(encodePng(gradient(2, 2))));
}
