/*
 * Finds out facts about a picture without decoding its pixels: its size from JPEG, PNG, SVG or
 * EXIF data, and its orientation, date, camera and position from EXIF. EXIF is parsed by a module
 * loaded on first use, whose entry point sits in one mutex-guarded state shared by all threads. A
 * caller lists the wanted keys in an ExifData, readExif fills in the values, and small helpers
 * turn them into numbers, text, dates and coordinates. The size and orientation probes that take a
 * stream put its position back, except that StreamImageDimensions leaves it behind a leading
 * marker.
 */
#include "imageprobe.h"

#include "exceptions.h"
#include "fileio.h"
#include "foundationlog.h"
#include "imagecodecs.h"
#include "imagefilenames.h"
#include "rounding.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include "exif/exifmodule.h"
#include "exifmodulepath.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include <dlfcn.h>

namespace {

// At the end of the stream c keeps its 0, so a truncated file reads as zero bytes, which end the
// marker walk in JpegFrameDimensions.
quint8 readByte(QIODevice &s)
{
    char c = 0;
    s.getChar(&c);
    return quint8(c);
}

void skipBytes(QIODevice &s, qint64 n)
{
    s.seek(s.pos() + n);
}

// --- EXIF through exiv2, in its module (exif/exifmodule.h) ---------------------

// The module's reader, loaded on first use (exifReaderState). A program
// copied, moved or installed elsewhere carries the module beside it; the
// build's own programs (those inside the build folder) find it where the
// build put it.
struct ExifReaderState
{
    // Guards all the other fields. It is not recursive, so code that runs while it is held must
    // not call the setters below.
    std::mutex lock;
    bool tried = false;
    exifmodule::ReadFunction read = nullptr;
    QString why;       // why no module loaded
    bool told = false; // the missing reader was told through the hook
    std::function<void(const QString &)> missingHook;
    std::function<QStringList()> candidatesHook;
};

// A local static is built on first call, and thread-safely, so hooks can be set even while other
// static objects are being constructed.
ExifReaderState &exifReaderState()
{
    static ExifReaderState state;
    return state;
}

// Lists the places in the order they are tried: beside the program, in the build folder, then the
// bare name. Symbolic links are resolved first, so a program started through a link looks beside
// its real file.
QStringList defaultExifModuleCandidates()
{
    QStringList files;
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!program.isEmpty())
        files << QFileInfo(program).absolutePath() + QLatin1Char('/') + QLatin1String(PHOTOBOOK_EXIF_MODULE_NAME);
    // Only a program inside the build folder looks there: a copy of the
    // program's folder must work, or fail, alike with or without the build.
    const QString build = QFileInfo(QStringLiteral(PHOTOBOOK_BUILD_ROOT)).canonicalFilePath();
    // The added slash keeps a sibling folder out: with a build folder "/b/out", "/b/out/app"
    // matches but "/b/out2/app" does not.
    if (!program.isEmpty() && !build.isEmpty() && program.startsWith(build + QLatin1Char('/')))
        files << QStringLiteral(PHOTOBOOK_EXIF_MODULE);
    // For a name without a slash, dlopen searches the system's library paths.
    files << QStringLiteral(PHOTOBOOK_EXIF_MODULE_NAME);
    return files;
}

// Loads the reader once; a failure is logged once and handed to the hook
// (outside the lock) the first time there is one to tell.
exifmodule::ReadFunction exifReader()
{
    ExifReaderState &state = exifReaderState();
    // These copies carry the outcome out of the locked block, so that logging, the hook and the
    // throw happen with the lock released and the hook may itself call the setters.
    std::function<void(const QString &)> tell;
    QString why;
    exifmodule::ReadFunction read = nullptr;
    bool logIt = false;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.tried) {
            // Set before the attempt and kept after a failure, so later reads do not search again
            // but throw with the stored reason.
            state.tried = true;
            // The candidates hook runs while the lock is held, so it must not read EXIF or call
            // the hook functions of this unit: that would lock the mutex twice.
            const QStringList files = state.candidatesHook ? state.candidatesHook() : defaultExifModuleCandidates();
            QStringList failures;
            for (const QString &file : files) {
                // RTLD_NOW resolves the module's symbols here, so one with a missing dependency
                // fails in this loop and the next candidate gets its turn, instead of failing
                // later in the middle of a read.
                void *module = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
                if (!module) {
                    failures << QString::fromLocal8Bit(::dlerror());
                    continue;
                }
                if (void *f = ::dlsym(module, exifmodule::ReadSymbol)) {
                    // The module is deliberately left open from here on, because the stored
                    // pointer leads into its code.
                    state.read = reinterpret_cast<exifmodule::ReadFunction>(f);
                    break;
                }
                // The message has to be fetched before dlclose, which can replace it.
                failures << QString::fromLocal8Bit(::dlerror());
                ::dlclose(module);
            }
            if (!state.read) {
                state.why = failures.join(QStringLiteral("; "));
                logIt = true;
            }
        }
        read = state.read;
        why = state.why;
        if (!read && !state.told && state.missingHook) {
            state.told = true;
            tell = state.missingHook;
        }
    }
    if (logIt)
        foundationLog(QStringLiteral("EXIF: the metadata reader cannot be loaded: ") + why, true);
    if (tell)
        tell(why);
    if (!read)
        throw Exception(QStringLiteral("EXIF: the metadata reader cannot be loaded: ") + why);
    return read;
}

// The keys that imageprobe reads.
namespace exifkey {
constexpr exifmodule::Request Orientation{"Exif.Image.Orientation", exifmodule::Want::Long};
constexpr exifmodule::Request PixelX{"Exif.Photo.PixelXDimension", exifmodule::Want::Long};
constexpr exifmodule::Request PixelY{"Exif.Photo.PixelYDimension", exifmodule::Want::Long};
constexpr exifmodule::Request DateTaken{"Exif.Photo.DateTimeOriginal", exifmodule::Want::Text};
constexpr exifmodule::Request SubSecond{"Exif.Photo.SubSecTimeOriginal", exifmodule::Want::Text};
constexpr exifmodule::Request Make{"Exif.Image.Make", exifmodule::Want::Text};
constexpr exifmodule::Request Model{"Exif.Image.Model", exifmodule::Want::Text};
constexpr exifmodule::Request Latitude{"Exif.GPSInfo.GPSLatitude", exifmodule::Want::Rationals};
constexpr exifmodule::Request Longitude{"Exif.GPSInfo.GPSLongitude", exifmodule::Want::Rationals};
constexpr exifmodule::Request LatitudeRef{"Exif.GPSInfo.GPSLatitudeRef", exifmodule::Want::Text};
constexpr exifmodule::Request LongitudeRef{"Exif.GPSInfo.GPSLongitudeRef", exifmodule::Want::Text};
} // namespace exifkey

// The values of a picture's keys as the module read them.
class ExifData
{
public:
    // Keys and values are parallel arrays: value i belongs to key i. The reader receives both with
    // a single count, so their lengths must stay equal.
    explicit ExifData(std::initializer_list<exifmodule::Request> keys) : m_keys(keys), m_values(keys.size()) {}

    const exifmodule::Value &operator[](const exifmodule::Request &key) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (std::strcmp(m_keys[i].key, key.key) == 0)
                return m_values[i];
        // A key that was not requested gets this default value instead of an error, so each
        // helper's keys must be in the caller's list. Being static, it outlives the returned
        // reference.
        static const exifmodule::Value none;
        return none;
    }

    std::vector<exifmodule::Request> m_keys;
    std::vector<exifmodule::Value> m_values;
};

// NotAPicture and NoExif are kept apart because ExifPixelDimensions answers them differently.
// Damaged metadata has no value here, since readExif throws for it.
enum class ExifRead { NotAPicture, NoExif, Found };

// Reads the metadata of a whole picture held in memory. Throws Exception
// ("EXIF: ...") when the picture's metadata is damaged.
ExifRead readExif(const QByteArray &bytes, ExifData &exif)
{
    std::string error;
    // exifReader() throws when no module can be loaded, so even a picture without EXIF fails here
    // in that case.
    switch (exifReader()(bytes.constData(), long(bytes.size()), exif.m_keys.data(), int(exif.m_keys.size()),
                         exif.m_values.data(), &error)) {
    case exifmodule::Outcome::NotAPicture:
        return ExifRead::NotAPicture;
    case exifmodule::Outcome::NoExif:
        return ExifRead::NoExif;
    case exifmodule::Outcome::Found:
        return ExifRead::Found;
    case exifmodule::Outcome::Damaged:
        break;
    }
    throw Exception(QStringLiteral("EXIF: ") + QString::fromStdString(error));
}

// The rest of the stream from its position, without a leading marker. Of a
// JPEG only the segments before the scan are read: the metadata lives there,
// and a photo's compressed data can be many megabytes.
QByteArray restOfStream(QIODevice &stream)
{
    skipImageMarker(stream);
    // Peeking leaves the two bytes in the stream, so data that is not a JPEG is passed on whole.
    const QByteArray head = stream.peek(2);
    if (head.size() < 2 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return stream.readAll();
    QByteArray out = stream.read(2);
    for (;;) {
        const QByteArray marker = stream.read(4);
        if (marker.size() < 4 || quint8(marker[0]) != 0xFF || quint8(marker[1]) == 0xD9 || quint8(marker[1]) == 0xFF ||
            quint8(marker[1]) == 0x01 || (quint8(marker[1]) & 0xF8) == 0xD0) {
            // Not a plain segment: hand the rest to the reader as it is.
            return out + marker + stream.readAll();
        }
        if (quint8(marker[1]) == 0xDA)
            break; // the scan: every metadata segment lies before it
        // The length is big-endian and counts its own two bytes: 00 10 means 16, so 14 bytes of
        // content follow.
        const int length = quint8(marker[2]) << 8 | quint8(marker[3]);
        out += marker;
        out += stream.read(length - 2);
    }
    // An end-of-image marker closes the shortened copy, which otherwise would stop in the middle
    // of the JPEG structure.
    out += QByteArray("\xFF\xD9", 2);
    return out;
}

long exifLong(const ExifData &exif, const exifmodule::Request &key, long def)
{
    const exifmodule::Value &v = exif[key];
    // A tag that is there but holds no values is treated like a missing one, so number is used
    // only when there is a value behind it.
    if (!v.present || v.count == 0)
        return def;
    return v.number;
}

QString exifText(const ExifData &exif, const exifmodule::Request &key)
{
    const exifmodule::Value &v = exif[key];
    if (!v.present)
        return QString();
    QString s = QString::fromStdString(v.text);
    // EXIF text can end in zero characters or padding. Left in place, a reference such as "S" plus
    // a zero would fail the comparison in ExifGpsPosition and lose its sign.
    while (!s.isEmpty() && (s.back() == QChar(0) || s.back().isSpace()))
        s.chop(1);
    return s;
}

int orientationOf(const ExifData &exif)
{
    const long o = exifLong(exif, exifkey::Orientation, 0);
    // EXIF defines 1 to 8; other numbers become 0, the same answer as for a missing tag.
    return o >= 1 && o <= 8 ? int(o) : 0;
}

// "YYYY:MM:DD HH:MM:SS" with the sub-second digits as a fraction of a second.
TDateTime dateTakenOf(const ExifData &exif)
{
    const QString text = exifText(exif, exifkey::DateTaken);
    if (text.size() < 19)
        return 0;
    // The parts are taken from fixed columns and the separators are not checked, so "2021-05-04
    // 10:20:30" is read as well as the form with colons.
    const int year = text.mid(0, 4).toInt(), month = text.mid(5, 2).toInt(), day = text.mid(8, 2).toInt();
    const int hour = text.mid(11, 2).toInt(), minute = text.mid(14, 2).toInt(), second = text.mid(17, 2).toInt();
    // toInt gives 0 for text that is no number, and month 0 or day 0 is invalid, so a blank date
    // or "0000:00:00 00:00:00" ends as 0, meaning no date.
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return 0;
    int msec = 0;
    // The digits are decimals, not a count of milliseconds: "5" becomes 0.5 and 500 ms, "25"
    // becomes 0.25 and 250 ms.
    const QString sub = exifText(exif, exifkey::SubSecond).trimmed();
    bool ok = false;
    const double fraction = (QStringLiteral("0.") + sub).toDouble(&ok);
    if (!sub.isEmpty() && ok) {
        // The limit comes before the conversion: digits such as "1e30" give
        // a fraction far beyond any integer.
        const double ms = fraction * 1000.0;
        // Without the cap "9996" would give 999.6 and round to 1000, which is no valid
        // millisecond.
        msec = ms < 999.0 ? roundHalfEvenInt(ms) : 999;
    }
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

bool gpsOf(const ExifData &exif, ExifGps &gps)
{
    const exifmodule::Value &lat = exif[exifkey::Latitude];
    const exifmodule::Value &lon = exif[exifkey::Longitude];
    if (!lat.present || !lon.present)
        return false;
    // The three pairs are degrees, minutes and seconds. A shorter list leaves the remaining parts
    // of gps as they were constructed.
    for (size_t i = 0; i < 3; ++i) {
        if (i < lat.rationals.size()) {
            gps.latitudeNum[i] = quint32(lat.rationals[i].first);
            gps.latitudeDen[i] = quint32(lat.rationals[i].second);
        }
        if (i < lon.rationals.size()) {
            gps.longitudeNum[i] = quint32(lon.rationals[i].first);
            gps.longitudeDen[i] = quint32(lon.rationals[i].second);
        }
    }
    gps.latitudeRef = exifText(exif, exifkey::LatitudeRef);
    gps.longitudeRef = exifText(exif, exifkey::LongitudeRef);
    return true;
}

float svgLength(const QString &value)
{
    // The result is in whole millimetres. "210mm" gives 210, with the unit expected as the last
    // two characters; a bare number counts as pixels at 90 to the inch, so "900" gives 900 * 25.4
    // / 90 = 254. Unreadable text gives 0.
    if (value.contains(QLatin1String("mm")))
        return float(roundHalfEven(StrToFloatDefault(value.left(value.size() - 2), 0)));
    return float(roundHalfEven(double(StrToFloatDefault(value, 0)) * 25.4 / 90.0));
}

} // namespace

quint16 ReadWordBE(QIODevice &stream)
{
    // The two reads need separate statements: within one expression C++ does not fix their order,
    // and the bytes could be swapped. 01 2C gives 300.
    const quint16 hi = readByte(stream);
    const quint16 lo = readByte(stream);
    return quint16(hi << 8 | lo);
}

bool JpegFrameDimensions(QIODevice &stream, quint16 &width, quint16 &height, quint16 &bits)
{
    width = height = bits = 0;
    // After a marker's 0xFF a frame header takes 9 more bytes: marker, length (2), precision,
    // height (2), width (2) and component count. A position below size - 8 guarantees that they
    // are there.
    const qint64 limit = stream.size() - 8;
    if (limit <= 0)
        return false;
    const qint64 start = stream.pos();
    if (readByte(stream) != 0xFF || readByte(stream) != 0xD8) {
        stream.seek(start);
        return false;
    }
    bool found = false;
    quint8 b = readByte(stream);
    // On each pass b is the byte at the place where a marker's 0xFF belongs; another value means
    // the walk has lost the structure, and it stops.
    while (stream.pos() < limit && b == 0xFF && !found) {
        const quint8 m = readByte(stream);
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            skipBytes(stream, 1);
            b = readByte(stream);
        } else if (m >= 0xC0 && m <= 0xC3) {
            // Passes over the length and the sample precision; height is stored before width. The
            // marker 0xC4 holds Huffman tables, not a frame, so the range above must not simply be
            // extended past 0xC3.
            skipBytes(stream, 3);
            height = ReadWordBE(stream);
            width = ReadWordBE(stream);
            // This byte is the number of components, each counted as 8 bits: 3 gives 24 and 1
            // gives 8.
            bits = quint16(8 * readByte(stream));
            found = true;
        } else if (m == 0xFF) {
            b = readByte(stream);
        } else {
            const quint16 length = ReadWordBE(stream);
            // A length of 0 or 1 steps back onto the length field itself, where the next byte read
            // is 0 or 1 and not 0xFF, so the loop ends instead of circling.
            skipBytes(stream, qint64(length) - 2);
            b = readByte(stream);
        }
    }
    // Put back on success and failure alike, because JpegDimensions goes on to search for EXIF
    // from the same start.
    stream.seek(start);
    return found;
}

bool PngDimensions(QIODevice &stream, quint32 &width, quint32 &height)
{
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    const qint64 start = stream.pos();
    // These are the 8 signature bytes, the first chunk's length and type of 4 each, then width at
    // offset 16 and height at 20.
    const QByteArray head = stream.read(24);
    stream.seek(start);
    if (head.size() < 8 || memcmp(head.constData(), signature, 8) != 0)
        return false;
    auto be32 = [&](int at) {
        quint32 v = 0;
        // Big-endian, so 00 00 04 00 gives 1024. Bytes past the end count as 0: a file cut off
        // after its signature still returns true, with zeros in the size.
        for (int i = 0; i < 4; ++i)
            v = v << 8 | (at + i < head.size() ? quint8(head[at + i]) : 0);
        return v;
    };
    width = be32(16);
    height = be32(20);
    return true;
}

bool ExifPixelDimensions(QIODevice &stream, quint16 &width, quint16 &height)
{
    width = height = 0;
    const qint64 start = stream.pos();
    const QByteArray bytes = restOfStream(stream);
    // The position is restored before readExif, which can throw.
    stream.seek(start);
    ExifData exif{exifkey::PixelX, exifkey::PixelY};
    const ExifRead r = readExif(bytes, exif);
    if (r == ExifRead::NotAPicture)
        return false;
    // A picture without EXIF succeeds with 0 x 0, so a true result alone does not prove a usable
    // size and the caller has to test for zero.
    if (r == ExifRead::NoExif)
        return true;
    width = quint16(exifLong(exif, exifkey::PixelX, 0));
    height = quint16(exifLong(exif, exifkey::PixelY, 0));
    return width != 0 && height != 0;
}

ImageSize JpegDimensions(QIODevice &stream)
{
    quint16 w = 0, h = 0, bits = 0;
    if (JpegFrameDimensions(stream, w, h, bits))
        return {float(w), float(h)};
    // Reached only when no frame header was found. Damaged metadata or a missing reader module
    // then raises an exception that passes through to the caller.
    if (ExifPixelDimensions(stream, w, h))
        return {float(w), float(h)};
    return {};
}

ImageSize StreamImageDimensions(QIODevice &stream, bool isjpeg)
{
    skipImageMarker(stream);
    if (isjpeg)
        return JpegDimensions(stream);
    quint32 w = 0, h = 0;
    if (PngDimensions(stream, w, h))
        return {float(w), float(h)};
    return {};
}

ImageSize getimagesize(const QString &filename, bool &hadmarker)
{
    const QString ext = upperFileExt(filename);
    if (isJpegExt(ext) || ext == QLatin1String(".PNG")) {
        QString name = filename;
        // A missing ".JPEG" is replaced by its ".JPG" twin if there is one; otherwise the original
        // name goes on to the open.
        if (ext == QLatin1String(".JPEG") && !QFileInfo::exists(name)) {
            const QString twin = findFileWithExt(name, QStringLiteral(".JPG"));
            if (!twin.isEmpty())
                name = twin;
        }
        QFile file(name);
        openFileForReading(file);
        // Written only for JPEG and PNG. The SVG branch leaves the caller's value alone, so the
        // caller should initialise it.
        hadmarker = skipImageMarker(file);
        if (ext != QLatin1String(".PNG"))
            return JpegDimensions(file);
        quint32 w = 0, h = 0;
        if (PngDimensions(file, w, h))
            return {float(w), float(h)};
        return {};
    }
    if (ext == QLatin1String(".SVG")) {
        XmlDocument doc;
        doc.load(filename);
        const XmlNode root = doc.documentElement();
        // These are millimetres, whereas the other branches return pixels.
        return {svgLength(root.attribute("width")), svgLength(root.attribute("height"))};
    }
    throw Exception(QStringLiteral("getimagesize:unknown format:") + filename);
}

ImageSize ImageDimensions(const QString &filename)
{
    bool hadmarker = false;
    return getimagesize(filename, hadmarker);
}

bool ExifOrientation(QIODevice &stream, int &orientation)
{
    // A missing reader module or damaged metadata ends as false with orientation unchanged. True
    // with 0 means that there is EXIF but no valid orientation in it.
    try {
        const qint64 start = stream.pos();
        const QByteArray bytes = restOfStream(stream);
        stream.seek(start);
        ExifData exif{exifkey::Orientation};
        if (readExif(bytes, exif) != ExifRead::Found)
            return false;
        orientation = orientationOf(exif);
        return true;
    } catch (...) {
        return false;
    }
}

int exifOrientationAngle(int orientation)
{
    // Only the pure rotations have an angle. The mirrored orientations 2, 4, 5 and 7 get 0, the
    // same as upright (1) and unknown (0).
    switch (orientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}

bool ExifOrientationOfFile(const QString &filename, int &orientation)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ExifOrientation(file, orientation);
}

bool ExifGpsPosition(const ExifGps &gps, float &latitude, float &longitude)
{
    // Leaves before the outputs are written, so ReadExifInfo keeps its -1000 for a position
    // without latitude degrees.
    if (gps.latitudeDen[0] == 0)
        return false;
    // A zero denominator of minutes or seconds (some cameras write 0/0 for
    // an unknown part) counts as 0 rather than poisoning the position.
    auto part = [](quint32 num, quint32 den) { return den == 0 ? 0.0f : float(double(num) / double(den)); };
    auto degrees = [&](const quint32 *num, const quint32 *den) {
        // For example 48/1, 30/1 and 36/1 give 48 + 0.5 + 0.01 = 48.51.
        return double(part(num[0], den[0])) + double(part(num[1], den[1])) / 60.0 +
               double(part(num[2], den[2])) / 3600.0;
    };
    double lat = degrees(gps.latitudeNum, gps.latitudeDen);
    double lon = degrees(gps.longitudeNum, gps.longitudeDen);
    // Only "S" and "W" change the sign; a missing or different reference counts as north or east.
    if (gps.latitudeRef == QLatin1String("S"))
        lat = -lat;
    if (gps.longitudeRef == QLatin1String("W"))
        lon = -lon;
    latitude = float(lat);
    longitude = float(lon);
    return true;
}

bool ReadExifInfo(const QString &filename, float &latitude, float &longitude, QString &make, QString &model,
                  TDateTime &datetaken, int &orientation)
{
    // The outputs get their defaults before anything can fail, so they are defined whatever is
    // returned. -1000 lies outside the range of real coordinates and marks an unknown position.
    datetaken = 0;
    make = model = QStringLiteral("?");
    latitude = longitude = -1000;
    orientation = 0;
    try {
        QFile file(filename);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = restOfStream(file);
        ExifData exif{exifkey::Orientation, exifkey::DateTaken,   exifkey::SubSecond,
                      exifkey::Make,        exifkey::Model,       exifkey::Latitude,
                      exifkey::Longitude,   exifkey::LatitudeRef, exifkey::LongitudeRef};
        if (readExif(bytes, exif) != ExifRead::Found)
            return false;
        orientation = orientationOf(exif);
        datetaken = dateTakenOf(exif);
        // Once EXIF has been found, a missing make or model becomes an empty string; "?" remains
        // only when no EXIF could be read.
        make = exifText(exif, exifkey::Make);
        model = exifText(exif, exifkey::Model);
        ExifGps gps;
        if (gpsOf(exif, gps))
            ExifGpsPosition(gps, latitude, longitude);
        return true;
    } catch (...) {
        return false;
    }
}

void setExifReaderMissingHook(std::function<void(const QString &why)> hook)
{
    ExifReaderState &state = exifReaderState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Does not reset the load state: a hook set after a failed load is told at the next read,
    // unless an earlier hook was told already.
    state.missingHook = std::move(hook);
}

void setExifModuleCandidatesHook(std::function<QStringList()> hook)
{
    ExifReaderState &state = exifReaderState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.candidatesHook = std::move(hook);
    // The next read looks again, as a program started anew.
    state.tried = false;
    // The module loaded before is not closed, so a thread that has already fetched its function
    // can still finish the call.
    state.read = nullptr;
    state.why.clear();
    state.told = false;
}

bool exifModuleCandidatesHookSet()
{
    ExifReaderState &state = exifReaderState();
    std::lock_guard<std::mutex> guard(state.lock);
    return bool(state.candidatesHook);
}
