// Writes the demo session's photos into a folder: a few landscapes drawn
// here, so that `make run` and the real-window walk have photos of the
// customer's to drag onto the book without fetching any.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct DemoScene
{
    const char *name;
    QColor skyTop, skyBottom, ground, sun;
    int horizon;
};

QImage drawScene(const DemoScene &s, int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    const int horizon = height * s.horizon / 100;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, s.skyTop);
    sky.setColorAt(1, s.skyBottom);
    p.fillRect(0, 0, width, horizon, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(s.sun);
    p.drawEllipse(QPointF(width * 0.7, horizon * 0.55), height * 0.09, height * 0.09);
    // Rolling hills in two shades of the ground.
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        const double base = horizon + layer * height * 0.08;
        for (int x = 0; x <= width; x += width / 8)
            hills.lineTo(x, base - ((x / (width / 8) + layer) % 2 ? height * 0.05 : 0));
        hills.lineTo(width, height);
        hills.closeSubpath();
        p.setBrush(layer ? s.ground : s.ground.lighter(125));
        p.drawPath(hills);
    }
    p.end();
    return photo;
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
        {"demo-1-playa.jpg", QColor(40, 70, 140), QColor(240, 160, 90), QColor(30, 90, 130), QColor(255, 220, 120), 62},
        {"demo-2-campo.jpg", QColor(90, 150, 220), QColor(200, 225, 245), QColor(70, 130, 50), QColor(255, 250, 210), 55},
        {"demo-3-montana.jpg", QColor(60, 90, 160), QColor(170, 190, 220), QColor(110, 100, 95), QColor(250, 250, 250), 48},
        {"demo-4-atardecer.jpg", QColor(70, 30, 90), QColor(250, 120, 60), QColor(60, 40, 50), QColor(255, 190, 80), 70},
    };
    for (const DemoScene &s : scenes) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(s.name));
        if (!drawScene(s, 1600, 1067).save(path, "JPG", 90)) {
            std::fprintf(stderr, "demophotos: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
