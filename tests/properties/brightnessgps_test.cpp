// The adjustment dialog's cancel and the photo location view: its tiles,
// the service's requests as they leave, and a failing or unconfigured
// service.
#include "panelscenes.h"

#include "exceptions.h"
#include "labserver_fixture.h"
#include "udtpeffect.h"
#include "uwndbrillo.h"
#include "uwndgps.h"

#include <QBuffer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace panelscenes;

namespace {

// The street-level service's settings for one test.
struct StreetViewGuard
{
    explicit StreetViewGuard(const StreetViewSettings &s) : before(streetViewSettings()) { setStreetViewSettings(s); }
    ~StreetViewGuard() { setStreetViewSettings(before); }
    StreetViewSettings before;
};

QByteArray pngBytes()
{
    QImage im(40, 30, QImage::Format_RGB32);
    im.fill(Qt::darkGreen);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return b.data();
}

} // namespace

// Cancel gives an image that had an adjustment its three values back, and
// takes from one that had none the adjustment added since; OK keeps it.
TEST(BrightnessDialog, CancelRestoresOrRemoves)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndbrillo w;
    auto *plain = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    ASSERT_FALSE(plain->FindDtpEffect<TBrilloContrastEffect>());
    w.setdata(plain);
    EXPECT_FALSE(w.forigenabled);
    plain->AddDtpEffect<TBrilloContrastEffect>()->setBrillo(0.3f);
    w.LColor()->show();
    w.BCancelClick();
    EXPECT_FALSE(plain->FindDtpEffect<TBrilloContrastEffect>());
    EXPECT_FALSE(w.LColor()->isVisible());

    auto *e = plain->AddDtpEffect<TBrilloContrastEffect>();
    e->setBrillo(0.2f);
    e->setContraste(0.1f);
    e->setSaturation(-0.3f);
    w.setdata(plain);
    EXPECT_TRUE(w.forigenabled);
    e->setBrillo(0.5f);
    e->setSaturation(0.4f);
    w.BCancelClick();
    e = plain->FindDtpEffect<TBrilloContrastEffect>();
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->brillo(), 0.2f);
    EXPECT_FLOAT_EQ(e->contraste(), 0.1f);
    EXPECT_FLOAT_EQ(e->saturation(), -0.3f);
    w.setdata(plain);
    e->setBrillo(0.4f);
    w.BOkClick();
    EXPECT_FLOAT_EQ(plain->FindDtpEffect<TBrilloContrastEffect>()->brillo(), 0.4f);
}

// Tiles of 150 x 120 fill rows of as many as the area holds, at least one.
TEST(LocationView, TilesFillRows)
{
    const struct
    {
        int width, columns;
    } cases[] = {{500, 3}, {150, 1}, {149, 1}, {100, 1}, {600, 4}};
    const QByteArray png = pngBytes();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        TWNDGPS v;
        v.Lpare()->setFixedWidth(c.width);
        v.Lpare()->resize(c.width, 400);
        for (int i = 0; i < 9; ++i)
            v.AddTile(png);
        ASSERT_EQ(v.LTHumbs.size(), 9);
        for (int n = 0; n < 9; ++n)
            EXPECT_EQ(v.LTHumbs[n]->geometry(), QRect((n % c.columns) * 150, (n / c.columns) * 120, 150, 120)) << n;
    }
}

// The nine views go to the configured host over https, headings 0 to 360
// by 45, with the query in its order and the key last; without a key no
// request leaves; a failing request is raised and the tiles made stay.
TEST(LocationView, RequestsAsTheyLeave)
{
    QTemporaryDir dir;
    const testsupport::TestTls tls = testsupport::makeTestTls(dir.path() + "/tls");
    testsupport::writeFile(dir.path() + "/data/streetview.png", pngBytes());
    testsupport::LabServerProcess server({dir.path() + "/data", tls.certFile, tls.keyFile, tls.caFile, {}, true});
    ASSERT_TRUE(server.start());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());

    {
        StreetViewGuard none({host, QString(), tls.caFile});
        TWNDGPS v;
        EXPECT_THROW(v.ShowViews(41.5f, 2.25f), Exception);
        EXPECT_EQ(server.requests().size(), 0) << "no key, no request";
    }

    StreetViewGuard guard({host, QStringLiteral("K3Y"), tls.caFile});
    TWNDGPS v;
    v.Lpare()->resize(500, 400);
    v.ShowViews(41.5f, -2.25f);
    EXPECT_EQ(v.LTHumbs.size(), 9);
    const QJsonArray sent = server.requests();
    ASSERT_EQ(sent.size(), 9);
    for (int i = 0; i < 9; ++i) {
        const QJsonObject r = sent[i].toObject();
        EXPECT_EQ(r["method"].toString(), "GET");
        EXPECT_EQ(r["target"].toString(),
                  QStringLiteral("/maps/api/streetview?size=400x400&location=41.5,%20-2.25&fov=90&heading=%1"
                                 "&pitch=0&sensor=false&key=K3Y")
                      .arg(i * 45));
        EXPECT_EQ(r["headers"].toObject()["user-agent"].toString(), "Mozilla/3.0");
    }

    server.reset();
    server.addRule(QJsonObject{{"action", "*"}, {"status", 500}});
    TWNDGPS failing;
    EXPECT_THROW(failing.ShowViews(41.5f, -2.25f), Exception);
    EXPECT_TRUE(failing.LTHumbs.isEmpty());
}
