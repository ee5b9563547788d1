/*
 * Fetches street-level pictures around a position and lays them out as tiles. SetIma reads the
 * position from a photo and hands it to ShowViews, which requests one picture per heading and
 * passes each answer to AddTile. The service settings are one shared object, to be filled in
 * before a view is asked for. Failures are logged and thrown to the caller, and tiles already
 * added stay in place.
 */
#include "uwndgps.h"

#include "ui_uwndgps.h"

#include "exceptions.h"
#include "httpclient.h"
#include "imageprobe.h"
#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ustrutils.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>

namespace {

StreetViewSettings &settingsStore()
{
    // Built on first use, so it is ready however early another part of the program asks for it.
    static StreetViewSettings s;
    return s;
}

} // namespace

const StreetViewSettings &streetViewSettings()
{
    return settingsStore();
}

void setStreetViewSettings(const StreetViewSettings &s)
{
    settingsStore() = s;
}

TWNDGPS::TWNDGPS(QWidget *parent) : TBookForm(parent), ui(std::make_unique<Ui::WNDGPS>())
{
    ui->setupUi(this);
    RegisterReadyForm(this);
}

TWNDGPS::~TWNDGPS()
{
    // The tiles are also children of Lpare. Deleting them here, while ui still exists, takes them
    // off that parent, so they are not deleted twice.
    qDeleteAll(LTHumbs);
    LTHumbs.clear();
}

QWidget *TWNDGPS::Lpare() const
{
    return ui->Lpare;
}

QString TWNDGPS::viewAddress(const QString &host, float latitude, float longitude, int heading)
{
    return QStringLiteral("https://") + host + QStringLiteral("/maps/api/streetview?size=400x400&location=") +
           FloatToStrDot(latitude) + QStringLiteral(",%20") + FloatToStrDot(longitude) +
           QStringLiteral("&fov=90&heading=") + QString::number(heading) + QStringLiteral("&pitch=0&sensor=false");
}

void TWNDGPS::SetIma(const QString &filename)
{
    // -1000 lies outside the range of both latitude and longitude, so a value still there after
    // the read means that no position was found.
    float latitude = -1000, longitude = -1000;
    QString make, model;
    TDateTime taken = 0;
    int orientation = 0;
    ReadExifInfo(filename, latitude, longitude, make, model, taken, orientation);
    if (latitude <= -1000 || longitude <= -1000) {
        panelLog(QStringLiteral("gps: no position in ") + filename, true);
        throw Exception(QStringLiteral("No GPS position in ") + filename);
    }
    ShowViews(latitude, longitude);
}

void TWNDGPS::ShowViews(float latitude, float longitude)
{
    // 1.
    if (Twndscreencontroller *main = wndscreencontroller()) {
        // The way back is set up before anything can throw, so the user can leave the window even
        // when no picture arrives.
        TBitmapSpeedButton *prior = main->BPrior();
        prior->SetEnabled(true);
        prior->settext(panelTranslate(QStringLiteral("Volver")));
        prior->OnClick = [this](TObject *) { BExitClick(); };
    }
    const StreetViewSettings &s = streetViewSettings();
    // Without a key the service answers nothing useful: no position leaves.
    if (s.key.isEmpty() || s.host.isEmpty()) {
        panelLog(QStringLiteral("gps: no street-level service configured"), true);
        throw Exception(QStringLiteral("No street-level service configured"));
    }
    // 2. and 3.
    THttpClient http;
    http.UserAgent = QStringLiteral("Mozilla/3.0");
    http.CaBundle = s.caBundle;
    // Both ends are included: 0, 45 and so on up to 360 make nine requests, one after the other.
    for (int heading = 0; heading <= 360; heading += 45) {
        const QString address = viewAddress(s.host, latitude, longitude, heading);
        QBuffer body;
        body.open(QIODevice::ReadWrite);
        THttpClient::TResponse r;
        try {
            r = http.Get(address + QStringLiteral("&key=") + s.key, &body);
        } catch (const std::exception &e) {
            // The address is logged without its key.
            panelLog(QStringLiteral("gps: ") + address + QLatin1Char(' ') + exceptionMessage(e), true);
            // Rethrown as it was, so the caller still sees the original exception type.
            throw;
        }
        if (r.status != 200) {
            panelLog(QStringLiteral("gps: ") + address + QStringLiteral(" answered ") + QString::number(r.status), true);
            throw Exception(QStringLiteral("The street-level service answered ") + QString::number(r.status));
        }
        // 4.
        AddTile(body.data());
    }
}

void TWNDGPS::AddTile(const QByteArray &data)
{
    // At least one column, so a very narrow panel does not divide by zero. With a width of 620
    // there are 4 columns, and tile n = 5 lands in column 1, row 1, at (150, 120).
    const int cols = std::max(1, ui->Lpare->width() / 150);
    const int n = int(LTHumbs.size());
    auto *b = new TBitmapSpeedButton(ui->Lpare);
    b->setObjectName(QStringLiteral("Tile%1").arg(n + 1));
    b->setGeometry((n % cols) * 150, (n / cols) * 120, 150, 120);
    b->settext(QString());
    QImage im;
    // Data that is no readable picture still gets an empty tile, which keeps the later ones in
    // their places. A 400 x 400 picture is scaled to 120 x 120 inside the tile.
    if (im.loadFromData(data)) {
        b->SetBitmap(im.scaled(150, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        b->SetImageWidth(150);
        b->SetImageHeight(120);
    }
    b->show();
    LTHumbs << b;
}

void TWNDGPS::BExitClick()
{
    // The listener is told before the step changes, while this window is still the current one.
    if (fonOk)
        fonOk(this);
    auto *designer = dynamic_cast<TBookForm *>(programWindow(QStringLiteral("TWNDMaquetador")));
    ChangeStep(this, designer, false);
}
