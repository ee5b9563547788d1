// Writes the demo session's photos into a folder: landscapes drawn here, so
// that `make run` and the real-window walk have photos of the customer's to
// drag onto the book and enough of them for the automatic layout of the demo
// book (its minimum pages), without fetching any. Like a camera's, most carry
// the date they were taken, some are upright and some are stored sideways
// with the EXIF orientation that turns them.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>

namespace {

struct DemoScene
{
    const char *name;
    QColor skyTop, skyBottom, ground, sun;
    int horizon;
};

// The sun's place across the sky (0..1) and the hills' rhythm vary the
// variants of a scene.
QImage drawScene(const DemoScene &s, int width, int height, double sunAt = 0.7, int hillPhase = 0)
{
    QImage photo(width, height, QImage::Format_RGB32);
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    const int horizon = height * s.horizon / 100;
    const double sunSize = std::min(width, height) * 0.09;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, s.skyTop);
    sky.setColorAt(1, s.skyBottom);
    p.fillRect(0, 0, width, horizon, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(s.sun);
    p.drawEllipse(QPointF(width * sunAt, horizon * 0.55), sunSize, sunSize);
    // Rolling hills in two shades of the ground.
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        const double base = horizon + layer * height * 0.08;
        for (int x = 0; x <= width; x += width / 8)
            hills.lineTo(x, base - ((x / (width / 8) + layer + hillPhase) % 2 ? height * 0.05 : 0));
        hills.lineTo(width, height);
        hills.closeSubpath();
        p.setBrush(layer ? s.ground : s.ground.lighter(125));
        p.drawPath(hills);
    }
    p.end();
    return photo;
}

// The scene's colours turned round the colour wheel by degrees.
QColor turned(const QColor &c, int degrees)
{
    const QColor hsv = c.toHsv();
    return QColor::fromHsv((std::max(hsv.hue(), 0) + degrees) % 360, hsv.saturation(), hsv.value());
}

bool stampExif(const QString &path, int orientation, const std::string &taken)
{
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        if (orientation > 1)
            exif["Exif.Image.Orientation"] = uint16_t(orientation);
        exif["Exif.Photo.DateTimeOriginal"] = taken;
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "demophotos: %s: %s\n", qPrintable(path), e.what());
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text-free pictures needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: demophotos <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "demophotos: cannot create %s\n", argv[1]);
        return 1;
    }
    const DemoScene scenes[] = {
        {"playa", QColor(40, 70, 140), QColor(240, 160, 90), QColor(30, 90, 130), QColor(255, 220, 120), 62},
        {"campo", QColor(90, 150, 220), QColor(200, 225, 245), QColor(70, 130, 50), QColor(255, 250, 210), 55},
        {"montana", QColor(60, 90, 160), QColor(170, 190, 220), QColor(110, 100, 95), QColor(250, 250, 250), 48},
        {"atardecer", QColor(70, 30, 90), QColor(250, 120, 60), QColor(60, 40, 50), QColor(255, 190, 80), 70},
        {"lago", QColor(30, 110, 170), QColor(180, 220, 240), QColor(40, 120, 150), QColor(255, 245, 200), 58},
        {"bosque", QColor(110, 160, 200), QColor(210, 230, 220), QColor(30, 80, 40), QColor(255, 240, 190), 45},
        {"nieve", QColor(120, 150, 200), QColor(230, 235, 245), QColor(225, 230, 240), QColor(255, 255, 230), 52},
        {"desierto", QColor(200, 120, 60), QColor(250, 210, 150), QColor(190, 140, 80), QColor(255, 250, 220), 60},
    };
    constexpr int sceneCount = int(sizeof scenes / sizeof scenes[0]);
    // The first four are the plain landscapes of the earliest demo (the walk
    // drags the first); the rest, their variants, make a summer's trip.
    constexpr int photoCount = 30;
    for (int n = 1; n <= photoCount; ++n) {
        DemoScene s = scenes[(n - 1) % sceneCount];
        const int variant = (n - 1) / sceneCount;
        const QString name = QStringLiteral("demo-%1-%2.jpg").arg(n).arg(QLatin1String(s.name));
        const QString path = QDir(folder).filePath(name);
        const bool plain = n <= 4;
        if (!plain) {
            const int degrees = variant * 25;
            s.skyTop = turned(s.skyTop, degrees);
            s.skyBottom = turned(s.skyBottom, degrees / 2);
            s.ground = turned(s.ground, degrees);
            s.horizon += (variant % 2 ? -6 : 6);
        }
        // Every third variant is upright; of those, every other one is
        // stored sideways with the orientation that turns it back.
        const bool portrait = !plain && n % 3 == 0;
        const bool sideways = portrait && n % 2 == 0;
        QImage photo = portrait ? drawScene(s, 1067, 1600, 0.3 + 0.1 * variant, variant)
                                : drawScene(s, 1600, 1067, plain ? 0.7 : 0.25 + 0.15 * variant, variant);
        if (sideways)
            photo = photo.transformed(QTransform().rotate(-90));
        if (!photo.save(path, "JPG", 90)) {
            std::fprintf(stderr, "demophotos: cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (plain)
            continue;
        // A day each, one in the morning and one in the evening.
        const std::string taken = QStringLiteral("2025:07:%1 %2:%3:00")
                                      .arg(1 + n / 2, 2, 10, QLatin1Char('0'))
                                      .arg(n % 2 ? 19 : 10, 2, 10, QLatin1Char('0'))
                                      .arg(n % 60, 2, 10, QLatin1Char('0'))
                                      .toStdString();
        if (!stampExif(path, sideways ? 6 : 1, taken))
            return 1;
    }
    return 0;
}
