/*
 * Checks the measuring and EXIF reading of pictures against JPEG, PNG and SVG input made by the
 * fixtures, plus two saved inputs. The fixture tests build a picture in memory, often put a single
 * "?" in front of it, and hand it over either as an open device or as a file in the temporary
 * folder. Expected sizes and tags differ from the result variables' start values or from the
 * picture's real size where it matters, so a result left unwritten or taken from the wrong source
 * shows. Readers that work on a device are also checked for leaving its position where it was.
 */
#include "exceptions.h"
#include "imageprobe.h"
#include "picturefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace fixtures;
using testsupport::writeFile;

namespace {

class ImageProbe : public ::testing::Test, protected TempFolder
{
};

// The header of a PNG: signature and IHDR, enough to be measured.
QByteArray pngHeader(quint32 w, quint32 h)
{
    // Two big sizes of 4 bytes and these 5 make the 13 bytes of an IHDR. The length 5 has to be
    // given, since the bytes hold NULs that would otherwise end the text after the second one.
    QByteArray ihdr = be32(w) + be32(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + QByteArray(64, 0);
}

} // namespace

TEST_F(ImageProbe, JpegFrameHeadersOfEveryKind)
{
    // Bits are 8 for each channel: 24 for three colours, 8 for gray, 32 for four inks. YCCK is
    // measured with the CMYK figure.
    const struct
    {
        JpegKind kind;
        bool progressive;
        quint16 bits;
    } cases[] = {{JpegKind::Rgb, false, 24},
                 {JpegKind::Rgb, true, 24},
                 {JpegKind::Gray, false, 8},
                 {JpegKind::Cmyk, false, 32},
                 {JpegKind::Ycck, true, 32}};
    for (const auto &c : cases) {
        // For example 24 / 8 = 3 channels, so the encoder gets 37 * 21 * 3 = 2331 sample bytes.
        const int channels = c.bits / 8;
        const QByteArray jpeg =
            encodeJpegSamples(37, 21, QByteArray(37 * 21 * channels, char(90)), {c.kind, c.progressive, 90, {}, {}});
        QBuffer buffer;
        // The picture starts at offset 4, so the function has to measure from the device's current
        // position, not from offset 0, and has to come back to 4 afterwards.
        buffer.setData(QByteArray("junk") + jpeg);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(4);
        quint16 w = 0, h = 0, bits = 0;
        ASSERT_TRUE(JpegFrameDimensions(buffer, w, h, bits)) << int(c.kind);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 21);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(buffer.pos(), 4) << "position restored";
    }
}

TEST_F(ImageProbe, MarkedAndUnmarkedFilesMeasureAlike)
{
    const QByteArray jpeg = encodeJpeg(gradient(120, 80));
    const QByteArray png = encodePng(gradient(33, 44));
    const struct
    {
        QString name;
        QByteArray bytes;
        bool marker;
        ImageSize size;
    } cases[] = {{"plain.jpg", jpeg, false, {120, 80}},
                 {"marked.JPG", "?" + jpeg, true, {120, 80}},
                 {"plain.png", png, false, {33, 44}},
                 {"marked.PNG", "?" + png, true, {33, 44}},
                 {"photo.JpEg", "?" + jpeg, true, {120, 80}}};
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag alone
        // fails the second check.
        bool hadmarker = !c.marker;
        EXPECT_EQ(getimagesize(write(c.name, c.bytes), hadmarker), c.size) << c.name.toStdString();
        EXPECT_EQ(hadmarker, c.marker) << c.name.toStdString();
    }
    // A ".jpeg" name whose file is missing is measured from its ".jpg" twin.
    write("twin.JPG", jpeg);
    EXPECT_EQ(ImageDimensions(path("twin.JPEG")), (ImageSize{120, 80}));
}

TEST_F(ImageProbe, PngSizesAreFull32BitValues)
{
    bool hadmarker;
    // 70000 does not fit in 16 bits: cut down it would come back as 70000 - 65536 = 4464. In the
    // same way 100000 and 65537 below would become 34464 and 1.
    EXPECT_EQ(getimagesize(write("wide.png", pngHeader(70000, 3)), hadmarker), (ImageSize{70000, 3}));
    QBuffer buffer;
    buffer.setData(pngHeader(100000, 65537));
    buffer.open(QIODevice::ReadOnly);
    quint32 w = 0, h = 0;
    ASSERT_TRUE(PngDimensions(buffer, w, h));
    EXPECT_EQ(w, 100000u);
    EXPECT_EQ(h, 65537u);
    EXPECT_EQ(buffer.pos(), 0);
    QBuffer marked;
    marked.setData("?" + pngHeader(5, 6));
    marked.open(QIODevice::ReadOnly);
    // The flag says which format to expect, false for PNG and true for JPEG. Both streams begin
    // with "?", which must be stepped over first.
    EXPECT_EQ(StreamImageDimensions(marked, false), (ImageSize{5, 6}));
    QBuffer markedJpeg;
    markedJpeg.setData("?" + encodeJpeg(gradient(9, 4)));
    markedJpeg.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamImageDimensions(markedJpeg, true), (ImageSize{9, 4}));
    // Not a PNG: (0, 0).
    EXPECT_EQ(getimagesize(write("fake.png", QByteArray(100, 'x')), hadmarker), ImageSize{});
}

TEST_F(ImageProbe, JpegWithoutBaselineFrameFallsBackToExifSize)
{
    Exif exif;
    // The tags say 640 x 480 while the picture is 64 x 48, so the result tells which of the two
    // was used.
    exif.pixelWidth = 640;
    exif.pixelHeight = 480;
    QByteArray jpeg = encodeJpeg(gradient(64, 48), {JpegKind::Rgb, false, 90, {}, exifBlock(exif)});
    // Turn the baseline frame header into an arithmetic-coding one (C9).
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf gives -1 when the marker is not found, and the next line would then overwrite the
    // first byte of the file instead of the frame header.
    ASSERT_GT(sof, 0);
    jpeg[sof + 1] = char(0xC9);
    EXPECT_EQ(ImageDimensions(write("arith.jpg", jpeg)), (ImageSize{640, 480}));

    QByteArray noExif = encodeJpeg(gradient(64, 48));
    // With neither a usable frame header nor EXIF there is no source for a size, and the answer is
    // (0, 0) without an exception.
    noExif[noExif.indexOf(QByteArray("\xFF\xC0", 2)) + 1] = char(0xC9);
    EXPECT_EQ(ImageDimensions(write("arith2.jpg", noExif)), ImageSize{});
}

TEST_F(ImageProbe, SvgSizesInMillimetres)
{
    // A number without a unit counts as 1/90 inch: 793.7 * 25.4 / 90 = 223.9998 is expected as
    // 224, so the result is rounded, not cut off, and 90 gives 25.4, so 25. A text with no number
    // gives 0 for that side only.
    const struct
    {
        const char *width, *height;
        ImageSize size;
    } cases[] = {{"210mm", "297mm", {210, 297}}, {"793.7", "90", {224, 25}}, {"12,5mm", "abc", {12, 0}}};
    for (const auto &c : cases) {
        const QString name = write("a.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + c.width +
                                                "\" height=\"" + c.height + "\"/>");
        EXPECT_EQ(ImageDimensions(name), c.size) << c.width;
    }
}

TEST_F(ImageProbe, Failures)
{
    // An unknown extension is reported by an exception whose text carries the full path. Without
    // an exception, FAIL() ends the test here.
    try {
        ImageDimensions(write("a.gif", "GIF89a"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "getimagesize:unknown format:" + path("a.gif"));
    }
    // A missing file and broken XML each have their own exception type, whereas the unreadable
    // JPEG below only gives an empty size.
    EXPECT_THROW(ImageDimensions(path("missing.jpg")), EFileError);
    EXPECT_THROW(ImageDimensions(write("bad.svg", "<svg")), EXmlError);
    // Too short to hold a frame header.
    EXPECT_EQ(ImageDimensions(write("tiny.jpg", "\xFF\xD8\xFF")), ImageSize{});
}

TEST_F(ImageProbe, OrientationOfEveryValueInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        // Valid orientations are 1 to 8. The 9 is there for the tag that is present but out of
        // range: the call still returns true, with orientation 0.
        for (int o = 1; o <= 9; ++o) {
            Exif exif;
            exif.bigEndian = bigEndian;
            exif.orientation = o;
            const QByteArray jpeg = encodeJpeg(gradient(16, 8), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)});
            int orientation = -1;
            ASSERT_TRUE(ExifOrientationOfFile(write("o.jpg", "?" + jpeg), orientation)) << o;
            EXPECT_EQ(orientation, o <= 8 ? o : 0);
        }
    }
    int orientation = -1;
    // Unlike ImageDimensions, which throws for a missing file, the orientation reader answers
    // false both for a picture without EXIF and for no file at all.
    EXPECT_FALSE(ExifOrientationOfFile(write("none.jpg", encodeJpeg(gradient(8, 8))), orientation));
    EXPECT_FALSE(ExifOrientationOfFile(path("missing.jpg"), orientation));
    QBuffer garbage;
    garbage.setData("not a picture at all");
    garbage.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ExifOrientation(garbage, orientation));
}

// exiv2 comes into the process with the first metadata read, not with the
// program: the start-up never pays for it.
TEST_F(ImageProbe, TheMetadataReaderIsLoadedByTheFirstRead)
{
    // /proc/self/maps lists the files mapped into this process, so the name of a loaded shared
    // library appears in it. If the list cannot be opened, the answer is false.
    auto exiv2Loaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libexiv2");
    };
    // This needs a process in which no metadata has been read yet, since a library loaded by an
    // earlier test could still be mapped here.
    EXPECT_FALSE(exiv2Loaded());
    Exif exif;
    exif.orientation = 6;
    int orientation = -1;
    ASSERT_TRUE(ExifOrientationOfFile(
        write("o.jpg", encodeJpeg(gradient(16, 8), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)})), orientation));
    EXPECT_EQ(orientation, 6);
    EXPECT_TRUE(exiv2Loaded());
}

TEST_F(ImageProbe, ExifPixelDimensions)
{
    Exif exif;
    exif.pixelWidth = 4000;
    exif.pixelHeight = 3000;
    QBuffer withExif;
    withExif.setData("?" + encodeJpeg(gradient(8, 8), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)}));
    withExif.open(QIODevice::ReadOnly);
    // Neither start value is one of the expected ones. For the plain picture further down w still
    // holds 4000, so its 0 must have been written by the call.
    quint16 w = 1, h = 1;
    EXPECT_TRUE(ExifPixelDimensions(withExif, w, h));
    EXPECT_EQ(w, 4000);
    EXPECT_EQ(h, 3000);
    EXPECT_EQ(withExif.pos(), 0);

    // A picture without EXIF: true with (0, 0); not a picture: false.
    QBuffer plain;
    plain.setData(encodeJpeg(gradient(8, 8)));
    plain.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ExifPixelDimensions(plain, w, h));
    EXPECT_EQ(w, 0);
    QBuffer text;
    text.setData("hello");
    text.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ExifPixelDimensions(text, w, h));
}

TEST_F(ImageProbe, ReadExifInfoOfAPhotoWithPosition)
{
    Exif exif;
    exif.bigEndian = true;
    exif.make = "Canon";
    exif.model = "EOS 80D";
    exif.orientation = 6;
    exif.dateTimeOriginal = "2021:07:14 18:30:05";
    exif.subSec = "25";
    exif.gps = true;
    // Numerator and denominator alternate: degrees, minutes, seconds. Latitude is 33 + 52/60 =
    // 33.8667, negative for "S". Longitude is 151 + (1200/100)/60 + 36/3600 = 151 + 0.2 + 0.01 =
    // 151.21.
    const quint32 lat[6] = {33, 1, 52, 1, 0, 1}, lon[6] = {151, 1, 1200, 100, 36, 1};
    std::copy(lat, lat + 6, exif.lat);
    std::copy(lon, lon + 6, exif.lon);
    exif.latRef = "S";
    const QString name =
        write("gps.jpg", "?" + encodeJpeg(gradient(16, 16), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)}));

    float latitude, longitude;
    QString make, model;
    TDateTime taken;
    int orientation;
    ASSERT_TRUE(ReadExifInfo(name, latitude, longitude, make, model, taken, orientation));
    EXPECT_NEAR(latitude, -33.8667, 1e-4);
    EXPECT_NEAR(longitude, 151.21, 1e-4);
    EXPECT_EQ(make, "Canon");
    EXPECT_EQ(model, "EOS 80D");
    EXPECT_EQ(orientation, 6);
    // The sub-second text "25" is a fraction, 0.25 s, and so 250 ms rather than 25.
    EXPECT_EQ(daysToDateTime(taken), QDateTime(QDate(2021, 7, 14), QTime(18, 30, 5, 250)));
}

TEST_F(ImageProbe, ReadExifInfoWithoutPositionOrWithoutExif)
{
    Exif exif;
    exif.make = "Nikon";
    const QString withExif =
        write("a.jpg", encodeJpeg(gradient(8, 8), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)}));
    float latitude = 0, longitude = 0;
    QString make, model;
    // The date and the orientation start at values that are not expected, so the zeros for missing
    // tags have to be written by the call.
    TDateTime taken = 5;
    int orientation = 3;
    ASSERT_TRUE(ReadExifInfo(withExif, latitude, longitude, make, model, taken, orientation));
    // -1000 lies outside any range of degrees and marks a missing position, which 0 could not do
    // because it is a real coordinate.
    EXPECT_EQ(latitude, -1000);
    EXPECT_EQ(longitude, -1000);
    EXPECT_EQ(make, "Nikon");
    EXPECT_EQ(model, "");
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(orientation, 0);

    EXPECT_FALSE(
        ReadExifInfo(write("b.jpg", encodeJpeg(gradient(8, 8))), latitude, longitude, make, model, taken, orientation));
    // "?" tells a picture without EXIF from one whose EXIF lacks the tag, where the text is empty
    // as for the model above. It replaces the "Nikon" left from the first read.
    EXPECT_EQ(make, "?");
    EXPECT_EQ(model, "?");
    EXPECT_EQ(latitude, -1000);
}

TEST(ExifGps, RationalsToDegrees)
{
    float lat = 7, lon = 8;
    ExifGps gps;
    // A new ExifGps has no usable degrees, so the call returns false and must leave 7 and 8 as
    // they were.
    EXPECT_FALSE(ExifGpsPosition(gps, lat, lon)) << "degrees with denominator 0";
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 8);

    // Only the degrees need a real denominator; seconds of 0/0 count as nothing: 40 + 24/60 =
    // 40.4.
    const quint32 latNum[3] = {40, 24, 0}, latDen[3] = {1, 1, 0}; // seconds 0/0 as some cameras write
    // 3 + (4132/100)/60 = 3.68867, negative because of the "W".
    const quint32 lonNum[3] = {3, 4132, 0}, lonDen[3] = {1, 100, 1};
    std::copy(latNum, latNum + 3, gps.latitudeNum);
    std::copy(latDen, latDen + 3, gps.latitudeDen);
    std::copy(lonNum, lonNum + 3, gps.longitudeNum);
    std::copy(lonDen, lonDen + 3, gps.longitudeDen);
    gps.latitudeRef = "N";
    gps.longitudeRef = "W";
    ASSERT_TRUE(ExifGpsPosition(gps, lat, lon));
    EXPECT_NEAR(lat, 40.4, 1e-5);
    EXPECT_NEAR(lon, -3.68867, 1e-5);
}

// Sizes and sub-seconds far beyond any integer, as the fuzzers found them:
// the SVG size stays at the 64-bit limit, the sub-seconds at 999.
TEST_F(ImageProbe, ValuesBeyondTheIntegerRangeFromSavedInputs)
{
    // The largest qint64 is 2^63 - 1, which a float cannot hold; the conversion rounds it to 2^63.
    const float limit = float(std::numeric_limits<qint64>::max());
    EXPECT_EQ(ImageDimensions(testsupport::dataPath("fuzz/svg-size-1e30.svg")), (ImageSize{limit, limit}));

    float latitude, longitude;
    QString make, model;
    TDateTime taken = 0;
    int orientation;
    ASSERT_TRUE(ReadExifInfo(testsupport::dataPath("fuzz/exif-subsec-1e30.jpg"), latitude, longitude, make, model,
                             taken, orientation));
    EXPECT_EQ(daysToDateTime(taken), QDateTime(QDate(2021, 7, 14), QTime(18, 30, 5, 999)));
}

TEST_F(ImageProbe, SubSecondDigitsAreAFractionUpTo999Milliseconds)
{
    // The text is read as if it stood behind "0.": "04" is 0.04 s, "5e-1" is 0.5e-1 = 0.05 s, and
    // "1e2" is 0.1e2 = 10 s, held at 999 ms. "9996" would round to 1000 ms and is held at 999 too,
    // so the second never moves on.
    const struct
    {
        const char *subSec;
        int msec;
    } cases[] = {{"5", 500}, {"04", 40}, {"9994", 999}, {"9996", 999}, {"1e2", 999}, {"5e-1", 50}, {"x", 0}};
    for (const auto &c : cases) {
        Exif exif;
        exif.dateTimeOriginal = "2021:07:14 18:30:05";
        exif.subSec = c.subSec;
        const QString name = write("s.jpg", encodeJpeg(gradient(8, 8), {JpegKind::Rgb, false, 80, {}, exifBlock(exif)}));
        float latitude, longitude;
        QString make, model;
        TDateTime taken = 0;
        int orientation;
        ASSERT_TRUE(ReadExifInfo(name, latitude, longitude, make, model, taken, orientation)) << c.subSec;
        EXPECT_EQ(daysToDateTime(taken).time().msec(), c.msec) << c.subSec;
    }
}
