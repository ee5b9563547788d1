#pragma once

#include "ubookform.h"

#include <QList>
#include <QString>

#include <memory>

class QIODevice;
class TBitmapSpeedButton;

namespace Ui {
class WNDGPS;
}

// Where the street-level views come from. Without a key no request is
// made; the key goes to that host only, over https, and is never logged.
struct StreetViewSettings
{
    QString host = QStringLiteral("maps.googleapis.com");
    QString key;
    // A CA bundle for the host's certificate; empty: the system's.
    QString caBundle;
};
const StreetViewSettings &streetViewSettings();
void setStreetViewSettings(const StreetViewSettings &s);

// The views around a photo's position: nine pictures of the street-level
// service, at headings 45 degrees apart, laid out as tiles of 150 x 120.
class TWNDGPS : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDGPS(QWidget *parent = nullptr);
    ~TWNDGPS() override;

    // Shows the views around the position in the photo's GPS data; a photo
    // without one, a missing key or a failing request is logged and raised.
    void SetIma(const QString &filename);
    // The nine views around that position.
    void ShowViews(float latitude, float longitude);
    // The address of one view (without the key).
    static QString viewAddress(const QString &host, float latitude, float longitude, int heading);
    // A tile for the picture in data.
    void AddTile(const QByteArray &data);
    void BExitClick();

    QWidget *Lpare() const;

    TNotifyEvent fonOk;
    TNotifyEvent foncancel;
    QList<TBitmapSpeedButton *> LTHumbs;

private:
    std::unique_ptr<Ui::WNDGPS> ui;
};
