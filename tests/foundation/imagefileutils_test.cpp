/*
 * Exercises loading, saving, scaling, listing and measuring picture files, on small files that the
 * tests write into a temporary folder. A picture file may carry one "?" byte before its data:
 * saving writes it, loading skips it, and the loading tests try files with and without it.
 * Expected values follow from the sizes, dates and colours put in, or from a second decoder such
 * as libjpeg or QImageReader. The last tests turn to data the decoders must refuse and to which
 * reader handles a PNG. The final one depends on process state, as no Qt image plugin may be
 * loaded before it runs.
 */
#include "datetime.h"
#include "exceptions.h"
#include "foundationlog.h"
#include "imagecodecs.h"
#include "imagecolour.h"
#include "jpegdecoder.h"
#include "imagefileutils.h"
#include "imageprobe.h"
#include "picturefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <zip.h>

#include <functional>

using namespace fixtures;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// TEST_F derives a class from this fixture for each test, so protected inheritance is enough for
// the test bodies to use the folder helpers.
class ImageFiles : public ::testing::Test, protected TempFolder
{
};

// A device that is neither a buffer nor a file.
class OtherDevice : public QIODevice
{
protected:
    // QIODevice leaves both functions pure virtual, so they must exist for the class to be
    // created. They report failure because Loadmodif is expected to refuse the device by its kind.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

TEST_F(ImageFiles, LoadImageFileSkipsTheMarker)
{
    const QImage picture = solid(9, 7, qRgb(10, 200, 30));
    // Six files in all: each name once with bare PNG data and once with the marker. The ".tmp"
    // name also holds a PNG, so loading may not rely on a picture extension.
    for (const QString &name : {QString("a.png"), QString("b.PNG"), QString("c.tmp")}) {
        for (const QByteArray &prefix : {QByteArray(), QByteArray("?")}) {
            QImage bm;
            LoadImageFile(bm, write(name, prefix + encodePng(picture)));
            EXPECT_EQ(bm.pixel(2, 2), qRgb(10, 200, 30)) << name.toStdString();
            EXPECT_EQ(bm.format(), QImage::Format_ARGB32_Premultiplied);
        }
    }
    QImage bm;
    // JPEG is lossy, so only the size is compared here and not a pixel.
    LoadImageFile(bm, write("d.JPEG", "?" + encodeJpeg(picture, {JpegKind::Rgb, false, 100, {}, {}})));
    EXPECT_EQ(bm.size(), QSize(9, 7));
    EXPECT_THROW(LoadImageFile(bm, path("missing.png")), EFileError);
    EXPECT_THROW(LoadImageFile(bm, write("bad.png", "?garbage")), Exception);
}

TEST_F(ImageFiles, LoadmodifByStreamKind)
{
    const QByteArray png = encodePng(solid(5, 4, qRgb(1, 2, 3)));
    QImage bm;

    QBuffer marked;
    marked.setData("?" + png);
    marked.open(QIODevice::ReadOnly);
    Loadmodif(bm, marked);
    EXPECT_EQ(bm.size(), QSize(5, 4));

    QBuffer plain;
    plain.setData(png);
    plain.open(QIODevice::ReadOnly);
    Loadmodif(bm, plain);
    EXPECT_EQ(bm.size(), QSize(5, 4));

    // The file reader looks at the byte at its position.
    QFile file(write("f.bin", "xx?" + png));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Position 2 is the "?" after "xx", so the PNG starts at 3. A reader that went back to the
    // start of the file would meet "x" instead of the marker.
    file.seek(2);
    // The buffers above gave the same 5 x 4 size; emptying the bitmap keeps that earlier result
    // from satisfying the check below.
    bm = QImage();
    Loadmodif(bm, file);
    EXPECT_EQ(bm.size(), QSize(5, 4));

    OtherDevice other;
    other.open(QIODevice::ReadOnly);
    try {
        Loadmodif(bm, other);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Loadmodif");
    }
}

TEST_F(ImageFiles, SaveMarkedImageChoosesTheCodecByName)
{
    const QImage picture = gradient(30, 20);
    const struct
    {
        // A ".png" extension in either letter case gives a PNG; the other names, even one without
        // an extension, give a JPEG. The expected bytes include the marker in front of the
        // format's own signature.
        const char *name;
        const char *magic;
    } cases[] = {{"a.png", "?\x89PNG"},  {"b.PNG", "?\x89PNG"},  {"c.jpeg", "?\xFF\xD8"},
                 {"d.tmp", "?\xFF\xD8"}, {"e.jpg", "?\xFF\xD8"}, {"noext", "?\xFF\xD8"}};
    for (const auto &c : cases) {
        EXPECT_TRUE(SaveMarkedImage(picture, path(c.name)));
        const QByteArray bytes = readFile(path(c.name));
        EXPECT_TRUE(bytes.startsWith(c.magic)) << c.name;
        // Qt's own reader knows nothing of the marker, so it is cut off before decoding.
        EXPECT_EQ(QImage::fromData(bytes.mid(1)).size(), QSize(30, 20));
    }
    // Nothing to encode: no file, and an existing one stays.
    EXPECT_FALSE(SaveMarkedImage(QImage(), path("empty.png")));
    EXPECT_FALSE(QFile::exists(path("empty.png")));
    const QByteArray before = readFile(path("a.png"));
    EXPECT_FALSE(SaveMarkedImage(QImage(), path("a.png")));
    EXPECT_EQ(readFile(path("a.png")), before);
    // A file that cannot be created reaches the caller.
    write("blocker", "x");
    // "blocker" is a plain file, so no file can be created below it as if it were a folder.
    EXPECT_THROW(SaveMarkedImage(picture, path("blocker/x.png")), EFileError);
}

TEST_F(ImageFiles, ResizeToMinSide)
{
    // The shorter side becomes the given size and the other follows in proportion, rounded: 4000 *
    // 256 / 3000 = 341.3 gives 341, and 1001 * 998 / 999 = 999.998 gives 1000, not 999. Pictures
    // are never enlarged, so 200 x 3000 stays as it is, and a size of 0 or -1 means no scaling.
    const struct
    {
        int w, h, side;
        QSize out;
    } cases[] = {{4000, 3000, 256, {341, 256}}, {300, 400, 256, {256, 341}},   {200, 3000, 256, {200, 3000}},
                 {300, 256, 256, {300, 256}},   {1000, 1000, 256, {256, 256}}, {1001, 999, 998, {1000, 998}},
                 {400, 300, -1, {400, 300}},    {400, 300, 0, {400, 300}}};
    for (const auto &c : cases) {
        // A single colour survives any smoothing, so the centre pixel can be compared exactly
        // after scaling.
        const QImage source = solid(c.w, c.h, qRgb(9, 8, 7));
        QImage target;
        ResizeToMinSide(source, target, c.side, true);
        EXPECT_EQ(target.size(), c.out) << c.w << "x" << c.h;
        EXPECT_EQ(target.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(target.pixel(c.out.width() / 2, c.out.height() / 2), qRgb(9, 8, 7));
    }
    // Source and target may be one image.
    QImage same = gradient(400, 300);
    // The target is written while it is also the source, so the original size must be read before
    // it is replaced: 400 x 300 with 150 gives 200 x 150.
    ResizeToMinSide(same, same, 150, false);
    EXPECT_EQ(same.size(), QSize(200, 150));
}

TEST_F(ImageFiles, CmykAndYcckPixelConversions)
{
    // The input holds inverted C, M, Y and K in memory order. Each colour is its ink plus K minus
    // 255, not below 0, and the order turns round: for 200, 100, 50, 155 red is 200 + 155 - 255 =
    // 100, while green comes to 0 and blue to -50, which is clamped to 0. Alpha ends at 255.
    const struct
    {
        uchar in[4];
        uchar out[4]; // memory order: blue, green, red, alpha
    } cases[] = {{{255, 255, 255, 255}, {255, 255, 255, 255}},
                 {{0, 0, 0, 255}, {0, 0, 0, 255}},
                 {{200, 100, 50, 155}, {0, 0, 100, 255}},
                 {{10, 20, 30, 250}, {25, 15, 5, 255}}};
    QImage data(int(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < data.width(); ++i)
        memcpy(data.scanLine(0) + 4 * i, cases[i].in, 4);
    InvertCmykToBgr(data);
    for (int i = 0; i < data.width(); ++i)
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(data.constScanLine(0) + 4 * i), 4),
                  QByteArray(reinterpret_cast<const char *>(cases[i].out), 4))
            << i;

    // The YCCK transform equals the decoder's own YCCK-to-CMYK conversion
    // followed by the inversion.
    QByteArray samples;
    // The four samples run at different rates and wrap at 256, which spreads the pixels over many
    // combinations; K stays between 56 and 255.
    for (int i = 0; i < 64 * 64; ++i) {
        const uchar s[4] = {uchar(i * 7), uchar(i * 13), uchar(i / 16), uchar(255 - i % 200)};
        samples.append(reinterpret_cast<const char *>(s), 4);
    }
    const QByteArray ycck = encodeJpegSamples(64, 64, samples, {JpegKind::Ycck, false, 90, {}, {}});
    // Decodes the same JPEG with libjpeg into the colour space asked for. JCS_YCCK hands out the
    // stored components, while JCS_CMYK lets the library do the conversion that serves as the
    // reference.
    auto decodeAs = [&](J_COLOR_SPACE space) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        // The error manager has to be in place before jpeg_create_decompress, which already
        // reports through it.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        // libjpeg reads straight from this memory without copying it, so ycck must stay alive and
        // unchanged until decoding ends.
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(ycck.constData()), ycck.size());
        jpeg_read_header(&cinfo, TRUE);
        EXPECT_EQ(cinfo.jpeg_color_space, JCS_YCCK);
        // jpeg_read_header fills in a default output space, so the choice must come after it and
        // before jpeg_start_decompress.
        cinfo.out_color_space = space;
        jpeg_start_decompress(&cinfo);
        // The image is only a container here: four components of one byte each fill exactly one
        // 32-bit pixel.
        QImage out(64, 64, QImage::Format_ARGB32);
        // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends the
        // loop.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return out;
    };
    QImage raw = decodeAs(JCS_YCCK), cmyk = decodeAs(JCS_CMYK);
    TransformYcckToBgr(raw);
    InvertCmykToBgr(cmyk);
    EXPECT_EQ(raw, cmyk);
}

TEST_F(ImageFiles, ThumbnailsOfJpegPngMngAndJng)
{
    QImage thumb;
    int w = 0, h = 0;
    // The reported size is that of the whole picture, not of the thumbnail: 1200 x 800 is reported
    // while 1200 * 256 / 800 = 384 gives the width of the bitmap.
    LoadThumbnailFile(thumb, write("big.jpg", "?" + encodeJpeg(gradient(1200, 800))), 256, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1200, 800));
    EXPECT_EQ(thumb.size(), QSize(384, 256)) << "a JPEG thumbnail's shorter side is the size";
    // Smaller than the thumbnail: decoded whole, the marker skipped; a
    // missing or broken file is an error.
    LoadThumbnailFile(thumb, write("small.jpg", "?" + encodeJpeg(gradient(200, 100))), 256, w, h);
    EXPECT_EQ(QSize(w, h), QSize(200, 100));
    EXPECT_EQ(thumb.size(), QSize(200, 100));
    EXPECT_EQ(thumb.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_THROW(LoadThumbnailFile(thumb, path("missing.jpg"), 256, w, h), EFileError);
    EXPECT_THROW(LoadThumbnailFile(thumb, write("cut.jpg", encodeJpeg(gradient(200, 100)).left(300)), 256, w, h),
                 Exception);

    LoadThumbnailFile(thumb, write("wide.png", encodePng(gradient(1000, 500))), 256, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1000, 500));
    EXPECT_EQ(thumb.size(), QSize(256, 128)) << "a PNG thumbnail's longer side is the size";

    // Raw MNG and JNG files: the second frame, the picture; sizes untouched.
    w = h = -1;
    LoadThumbnailFile(thumb, write("anim.mng", mng({solid(8, 8, qRgb(255, 0, 0)), solid(8, 8, qRgb(0, 255, 0))})), 256,
                      w, h);
    EXPECT_EQ(thumb.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(w, -1);
    // With a single frame there is no second one to take, so the first is used.
    LoadThumbnailFile(thumb, write("one.mng", mng({solid(8, 8, qRgb(255, 0, 0))})), 256, w, h);
    EXPECT_EQ(thumb.pixel(1, 1), qRgb(255, 0, 0));
    LoadThumbnailFile(thumb, write("pic.jng", jng(gradient(20, 10), false)), 256, w, h);
    EXPECT_EQ(thumb.size(), QSize(20, 10));
    // A plain JNG standing in for a missing ".png".
    write("twin.jng", jng(gradient(30, 10), false));
    // Only "twin.jng" exists; the name asked for does not, and the picture is still found.
    LoadThumbnailFile(thumb, path("twin.png"), 256, w, h);
    EXPECT_EQ(thumb.size(), QSize(30, 10));

    // Unknown kinds leave the bitmap cleared.
    thumb = solid(4, 4, qRgb(1, 1, 1));
    LoadThumbnailFile(thumb, write("x.gif", "GIF89a"), 256, w, h);
    EXPECT_EQ(thumb.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(thumb.pixel(0, 0)), 0);
}

namespace {

// Builds a decodable JPEG padded with zeros to the given file size, with an EXIF date only if one
// is passed. The size must be at least that of the encoded picture, or nothing is padded and the
// file comes out larger than asked.
QByteArray photoOfSize(int bytes, int w, int h, const QByteArray &date = {})
{
    Exif exif;
    exif.dateTimeOriginal = date;
    QByteArray jpeg =
        encodeJpeg(gradient(w, h), {JpegKind::Rgb, false, 80, {}, date.isEmpty() ? QByteArray() : exifBlock(exif)});
    // Readers stop at the end-of-image marker; the padding only sets the size.
    return jpeg + QByteArray(bytes - jpeg.size(), 0);
}

// A JPEG without a frame header whose EXIF segment runs past the end of the
// file: the size reader gives up with an error.
QByteArray unmeasurablePhoto()
{
    // The length is given because the data is binary. The segment claims 0xFFF0 = 65520 bytes, far
    // more than the 12000 of the whole file.
    QByteArray bytes("\xFF\xD8\xFF\xE1\xFF\xF0", 6);
    bytes += QByteArray("Exif\0\0II*\0\x08\0\0\0", 14);
    // 12000 bytes is above the 10240 limit of the collector, so the file is not dropped for its
    // size before it is measured.
    return bytes + QByteArray(12000 - bytes.size(), 0);
}

// The ASSERT macros return only from this function, which must be void for them; the test calling
// it goes on, with the failure recorded.
void setFileTime(const QString &name, const QDateTime &time)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(ImageFiles, CollectImageFilesFiltersAndSorts)
{
    const QString folder = dir.path() + "/photos/";
    // This file and the next differ by one byte around the limit: 10240 is left out and 10241 is
    // taken.
    writeFile(folder + "b_small.jpg", photoOfSize(10240, 40, 30));
    writeFile(folder + "c_land.jpg", photoOfSize(10241, 40, 30, "2020:05:03 10:00:00"));
    writeFile(folder + "a_port.JPEG", photoOfSize(12000, 30, 40, "2020:05:01 09:00:00"));
    writeFile(folder + "d_square.Jpg", photoOfSize(12000, 30, 30));
    writeFile(folder + "e_pic.png", QByteArray(20000, 'p'));
    writeFile(folder + "notes.txt", QByteArray(20000, 't'));
    // This photo has no EXIF, so its file time of 2 May puts it between the EXIF dates of 1 and 3
    // May.
    setFileTime(folder + "d_square.Jpg", QDateTime(QDate(2020, 5, 2), QTime(12, 0)));

    // The result list is taken by value because it serves both ways: what it holds on entry is
    // excluded from the search and stays in it, and the finds are appended. The folder is then cut
    // off to keep the expected lists short.
    auto collect = [&](bool png, int mode, bool land, bool port, TDateTime day = 0,
                       const QList<TFitxer *> *inclusion = nullptr, QStringList result = {}) {
        CollectImageFiles(folder, png, mode, result, land, port, day, inclusion);
        for (QString &s : result)
            s = s.mid(folder.size());
        return result;
    };
    // Listing order: extension by extension; 10240 bytes is too small.
    EXPECT_EQ(collect(true, 0, true, true), QStringList({"c_land.jpg", "d_square.Jpg", "a_port.JPEG", "e_pic.png"}));
    EXPECT_EQ(collect(false, 3, true, true), QStringList({"a_port.JPEG", "c_land.jpg", "d_square.Jpg"}));
    // Mode 3 sorts by name and mode 4 by name in reverse.
    EXPECT_EQ(collect(false, 4, true, true), QStringList({"d_square.Jpg", "c_land.jpg", "a_port.JPEG"}));
    // Orientation: squares pass either filter; neither flag lets nothing pass.
    EXPECT_EQ(collect(false, 3, true, false), QStringList({"c_land.jpg", "d_square.Jpg"}));
    EXPECT_EQ(collect(false, 3, false, true), QStringList({"a_port.JPEG", "d_square.Jpg"}));
    EXPECT_EQ(collect(false, 3, false, false), QStringList());
    // Dates: EXIF, else the file time.
    EXPECT_EQ(collect(false, 1, true, true), QStringList({"a_port.JPEG", "d_square.Jpg", "c_land.jpg"}));
    // Mode 1 puts the oldest first and mode 2 the newest.
    EXPECT_EQ(collect(false, 2, true, true), QStringList({"c_land.jpg", "d_square.Jpg", "a_port.JPEG"}));
    // A TDateTime counts days, so 0.75 is 18:00. The photo is from 12:00 and still matches, as
    // only the day is compared.
    const TDateTime may2 = EncodeDate(2020, 5, 2) + 0.75;
    EXPECT_EQ(collect(false, 1, true, true, may2), QStringList({"d_square.Jpg"}));
    EXPECT_EQ(collect(false, 5, true, true, EncodeDate(2020, 5, 3)), QStringList({"c_land.jpg"}));
    EXPECT_EQ(collect(false, 3, true, true, may2).size(), 3) << "no day filter without dates";

    // Entries already in the result are excluded; an inclusion list limits.
    EXPECT_EQ(collect(false, 0, true, true, 0, nullptr, {folder + "c_land.jpg"}),
              QStringList({"c_land.jpg", "d_square.Jpg", "a_port.JPEG"}));
    TFitxer keep(folder + "a_port.JPEG", "a_port.JPEG", 0);
    const QList<TFitxer *> inclusion{&keep};
    // PNG files and both orientations are allowed here, so the inclusion list alone narrows the
    // result to one file.
    EXPECT_EQ(collect(true, 0, true, true, 0, &inclusion), QStringList({"a_port.JPEG"}));
}

TEST_F(ImageFiles, CollectImageFilesDatesExclusionsAndUnreadableSizes)
{
    const QString folder = dir.path() + "/more/";
    auto padded = [](const QByteArray &jpeg) { return jpeg + QByteArray(12000 - jpeg.size(), 0); };
    Exif makeOnly;
    // This gives an EXIF block that is present but has no date, unlike c_plain.jpg, which has no
    // block at all.
    makeOnly.make = "Canon";
    writeFile(folder + "a_nodate.jpg",
              padded(encodeJpeg(gradient(40, 30), {JpegKind::Rgb, false, 80, {}, exifBlock(makeOnly)})));
    writeFile(folder + "b_dated.jpg", photoOfSize(12000, 40, 30, "2020:05:03 10:00:00"));
    writeFile(folder + "c_plain.jpg", photoOfSize(12000, 40, 30));
    for (const char *name : {"a_nodate.jpg", "b_dated.jpg", "c_plain.jpg"})
        setFileTime(folder + name, QDateTime(QDate(2020, 5, 2), QTime(12, 0)));

    auto collect = [&](int mode, bool land, bool port, TDateTime day = 0, QStringList result = {}) {
        CollectImageFiles(folder, false, mode, result, land, port, day, nullptr);
        for (QString &s : result)
            s = s.mid(folder.size());
        return result;
    };
    // EXIF without a date taken keeps date 0; only a photo without EXIF
    // takes its file time.
    EXPECT_EQ(collect(1, true, true), QStringList({"a_nodate.jpg", "c_plain.jpg", "b_dated.jpg"}));
    // a_nodate.jpg has the same file time of 2 May; its absence shows that the file time was not
    // used for it.
    EXPECT_EQ(collect(1, true, true, EncodeDate(2020, 5, 2)), QStringList({"c_plain.jpg"}));

    // The exclusion list ignores letter case.
    EXPECT_EQ(collect(3, true, true, 0, {folder + "B_DATED.JPG", folder + "C_Plain.jpg"}),
              QStringList({"B_DATED.JPG", "C_Plain.jpg", "a_nodate.jpg"}));

    // A picture whose size cannot be read counts as 0 x 0, passes either
    // orientation filter like a square, and is logged.
    QStringList log;
    setFoundationLogHook([&](const QString &str, bool error) { log << str + (error ? " (error)" : ""); });
    writeFile(folder + "d_broken.jpg", unmeasurablePhoto());
    EXPECT_THROW(ImageDimensions(folder + "d_broken.jpg"), Exception) << "the fixture must not be measurable";
    EXPECT_EQ(collect(3, true, false), QStringList({"a_nodate.jpg", "b_dated.jpg", "c_plain.jpg", "d_broken.jpg"}));
    // The other photos are 40 x 30 and fail the portrait filter, which leaves only the unreadable
    // one.
    EXPECT_EQ(collect(3, false, true), QStringList({"d_broken.jpg"}));
    // The hook refers to the local list, so it must be removed before the test returns.
    setFoundationLogHook(nullptr);
    // One line from each of the two collections; the direct ImageDimensions call above throws
    // without logging.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("CollectImageFiles: size of " + folder + "d_broken.jpg unreadable: ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(" (error)"));
}

TEST_F(ImageFiles, FindZipEntryByExtension)
{
    const QString zipName = path("pack.zip");
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(zipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const char *name : {"readme.txt", "dir/page.xml", "other.XML", "second.xml"}) {
        // The last 0 tells libzip not to free the data. It is read only when the archive is
        // closed, so it must live until then, as a string literal does.
        zip_source_t *src = zip_source_buffer(z, "data", 4, 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);

    EXPECT_EQ(FindZipEntryByExt(zipName, ".xml"), "dir/page.xml");
    // The extension is compared with its letter case, so this search passes over "dir/page.xml"
    // although it comes earlier.
    EXPECT_EQ(FindZipEntryByExt(zipName, ".XML"), "other.XML");
    // No match gives an empty name, while an archive that cannot be opened is an error.
    EXPECT_EQ(FindZipEntryByExt(zipName, ".png"), "");
    EXPECT_THROW(FindZipEntryByExt(path("missing.zip"), ".xml"), Exception);
    EXPECT_THROW(FindZipEntryByExt(write("fake.zip", "not a zip"), ".xml"), Exception);
}

TEST_F(ImageFiles, FileSizeByName)
{
    write("b.bin", QByteArray(300, 'b'));
    write("a.bin", QByteArray(100, 'a'));
    EXPECT_EQ(FileSizeByName(path("b.bin")), 300);
    // The pattern fits both files, and a.bin answers although b.bin was written first.
    EXPECT_EQ(FileSizeByName(path("*.bin")), 100) << "the first match";
    EXPECT_EQ(FileSizeByName(path("?.bin")), 100);
    EXPECT_EQ(FileSizeByName(path("missing.bin")), 0);
    EXPECT_EQ(FileSizeByName(path("*.none")), 0);

    // The low 32 bits, as a signed number (a sparse file costs no space).
    QFile big(path("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    if (!big.resize(5000000000LL))
        GTEST_SKIP() << "the file system refuses a 5 GB file";
    big.close();
    // 5,000,000,000 - 4,294,967,296 = 705,032,704, which still fits a signed 32-bit number.
    EXPECT_EQ(FileSizeByName(path("big.bin")), qint32(5000000000LL - 4294967296LL));
}

// Files the image decoders must refuse rather than decode, each as the
// error its callers expect: by one decoder and by the one that reads frames.
TEST(ImageDecoding, FilesTheDecodersRefuse)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        bool tooLarge; // refused by the picture limit, before any allocation
    } cases[] = {
        {"an MNG of JNG headers that its reader takes without giving a picture",
         QByteArray::fromBase64(
             "ik1ORw0KGgoAAAA8SkhEUgAAAAgAAAAI/wEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBARBKSERSAAgAAAAIQVT/AQEBAQEBAQEBAQEBAQEB"
             "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAUABAQEAAElFTkSuQmA8gg=="),
         false},
        {"an MNG whose inner picture declares 3,724,541,956 x 4 pixels",
         QByteArray::fromBase64(
             "ik1ORw0KGgoAAAAcTUhEUgAAAAQAAAAEAAAAAQAAAAAAAAAAAAAAAAAAAAGx3XXxAAAADUlIRFLeAAAEAAAABAgGAAAAqfGefgAAADVJREFU"
             "eJwVyEEBwDAAAjHkIAc5GKqSfbAxJds1z0jaZ+2N9lQ7kgkTJnwjRIgQuVGiRInu/BwQISHNLdWLAAAAAElFTkSuQmCCAAAAAE1FTkQhIPfV"),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::function<void()> decoders[] = {[&] { decodeImageBytes(c.bytes); },
                                                  [&] { decodeImageFrames(c.bytes, 2); }};
        for (const auto &decode : decoders) {
            try {
                decode();
                // This records the failure without leaving the test, so the other decoder and the
                // remaining case still run.
                ADD_FAILURE() << "decoded";
            } catch (const EPictureTooLarge &) {
                EXPECT_TRUE(c.tooLarge);
            } catch (const Exception &) {
                // A general error is right only for data that is not over the picture limit;
                // otherwise the limit was not what stopped it.
                EXPECT_FALSE(c.tooLarge);
            }
        }
    }
}

// A PNG goes to the reader that Qt has built in without a single image
// plugin being asked (each would come into the process with its libraries)
// and comes out as the reader that guesses gives it; a damaged one fails
// with the same error.
TEST_F(ImageFiles, APngIsReadWithoutAskingTheImagePlugins)
{
    // On Linux this file lists what is mapped into the process, and Qt keeps its image plugins in
    // a folder named "imageformats", so a loaded plugin shows up by its path.
    auto pluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    const QByteArray png = readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/pageobjects/maskframe_photos.png"));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QByteArray damaged = png;
    // The 8-byte signature and the length and type of the first chunk take 16 bytes; width and
    // height follow, four bytes each.
    damaged.replace(16, 8, QByteArray(8, '\xFF')); // the header's size, its checksum no longer right
    // An empty string means that nothing was thrown, which the comparison with a non-empty error
    // at the end then catches.
    auto errorOf = [](const std::function<void()> &decode) {
        try {
            decode();
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    };
    // The check needs a process without plugins: had an earlier test loaded one, the later check
    // would say nothing about these decoders.
    ASSERT_FALSE(pluginsLoaded());
    const QImage image = decodeImageBytes(png, false);
    const QList<QImage> frames = decodeImageFrames(png, 2);
    const QString damagedError = errorOf([&] { decodeImageBytes(damaged); });
    const QString damagedFramesError = errorOf([&] { decodeImageFrames(damaged, 2); });
    // All four decodes are done by now. The check must also stay ahead of the guessing reader
    // below, which may load plugins itself.
    EXPECT_FALSE(pluginsLoaded());

    // The reader that guesses the format, as the pictures were read before.
    auto guessed = [](const QByteArray &bytes, QString &error) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        QImage im;
        // The prefix is the one the decoders put before Qt's message, as the texts are compared
        // whole.
        if (!reader.read(&im))
            error = QStringLiteral("Cannot decode image: ") + reader.errorString();
        return im;
    };
    QString error;
    const QImage expected = guessed(png, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(image.isNull());
    // The two readers may choose different pixel formats, so the reference is converted before
    // comparing.
    EXPECT_TRUE(image == expected.convertToFormat(image.format()));
    // A PNG holds one picture, so one frame comes back although 2 was passed.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames[0] == expected.convertToFormat(frames[0].format()));
    QString expectedError;
    EXPECT_TRUE(guessed(damaged, expectedError).isNull());
    EXPECT_FALSE(expectedError.isEmpty());
    EXPECT_EQ(damagedError, expectedError);
    EXPECT_EQ(damagedFramesError, expectedError);
}
