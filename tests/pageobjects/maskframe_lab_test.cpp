// Masked and framed photos against the laboratory server: the page is built
// with the small pictures, becomes current, downloads the working pictures
// that the project lacks, loads them and repaints.
#include "labserver_fixture.h"
#include "maskframepictures.h"
#include "pagetest.h"
#include "waitfor.h"

#include "udtpeffect.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

using maskframepictures::pngOf;

class MaskFrameLab : public PageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        SessionEnvironment::useServer(server.baseUrl());
        THttpUtil::instance();
        session = startedSession();
        session->currentproj->filename = env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session->GetDirImas();
        QDir().mkpath(dirImas);
        server.setFile("m1.png", pngOf(maskframepictures::ellipseMask(400, 300, QRectF(0.1, 0.1, 0.8, 0.8))));
        server.setFile("f1.png", pngOf(maskframepictures::bandFrame(400, 300, 0xFFC8A040u, QRectF(0.08, 0.08, 0.84, 0.84))));
    }
    void TearDown() override
    {
        doc.reset();
        endSession();
    }

    SessionEnvironment env;
    testsupport::LabServerWithFiles server{};
    TSession *session = nullptr;
    QString dirImas;
    // The system's resource callback: the server client's fetch.
    WebResNeededGuard fetch{[](const QString &filename, const QString &size, QIODevice *st, const Timainfo *ima,
                               const std::type_info &classtype, bool injng, bool inwebp, QString &mimetype) {
        THttpUtil::instance()->OnGetResource(filename, size, st, ima, classtype, injng, inwebp, mimetype);
    }};
};

} // namespace

TEST_F(MaskFrameLab, CurrentPageDownloadsLoadsAndRepaints)
{
    TDtpPage *other = newPage(300, 200);
    TDtpPage *page = newPage(300, 200);
    QList<TresourceEffect *> effects;
    QList<TDtpImage *> photos;
    for (int i = 0; i < 2; ++i) {
        auto *image = addShape<TDtpImage>(page, "TDtpImage", 20 + i * 130, 40, 120, 90);
        image->Setcolor(0xFF2060C0u);
        photos << image;
        effects << maskframepictures::boundEffect<TMaskEffect>(image, "m1.png", ro_colec, true) << maskframepictures::boundEffect<TFrameEffect>(image, "f1.png", ro_colec, true);
    }
    doc->setCurrentpage(other);
    for (TresourceEffect *e : effects) {
        EXPECT_EQ(e->origin(), fo_webmini);
        EXPECT_FALSE(e->bitmap().isNull());
    }
    EXPECT_TRUE(QFile::exists(session->AppDir() + "TMP/MINI/m1.png"));
    EXPECT_FALSE(QFile::exists(dirImas + "m1.png"));

    doc->setCurrentpage(page);
    bool logError = false;
    ASSERT_TRUE(waitFor([&] {
        for (TresourceEffect *e : effects)
            if (e->origin() != fo_weblow)
                return false;
        return true;
    })) << session->GetLog(logError).toStdString();
    EXPECT_TRUE(QFile::exists(dirImas + "m1.png"));
    EXPECT_TRUE(QFile::exists(dirImas + "f1.png"));
    EXPECT_GE(server.requests("GetMaskItem").size(), 1);
    EXPECT_GE(server.requests("GetFrameItem").size(), 1);
    for (TresourceEffect *e : effects)
        EXPECT_EQ(e->bitmap().size(), QSize(400, 300));

    // What the page shows, as it shows it: nothing renders the photos but
    // the page's own steps.
    auto expectMaskedAndFramed = [&](const char *when) {
        for (TDtpImage *image : photos) {
            const QImage &bm = image->PaintBoxBm();
            // Outside the ellipse the photo is gone, the frame's band stays;
            // in the middle the photo shows.
            EXPECT_EQ(qAlpha(bm.pixel(bm.width() * 0.12, bm.height() * 0.12)), 0) << when;
            EXPECT_EQ(bm.pixel(bm.width() / 2, bm.height() / 2), 0xFF2060C0u) << when;
            EXPECT_EQ(bm.pixel(2, 2), 0xFFC8A040u) << when;
        }
    };
    for (TDtpImage *image : photos)
        EXPECT_TRUE(image->mustrepaint().enabled);
    page->DoMustRepaint();
    for (TDtpImage *image : photos)
        EXPECT_FALSE(image->mustrepaint().enabled);
    expectMaskedAndFramed("downloaded");

    // Away and back: the thumbnails from the project's folder at once, the
    // working pictures once loaded.
    doc->setCurrentpage(other);
    doc->setCurrentpage(page);
    expectMaskedAndFramed("current again");
    ASSERT_TRUE(waitFor([&] {
        for (TresourceEffect *e : effects)
            if (e->origin() != fo_weblow)
                return false;
        return true;
    })) << session->GetLog(logError).toStdString();
    page->DoMustRepaint();
    for (TresourceEffect *e : effects)
        EXPECT_EQ(e->bitmap().size(), QSize(400, 300));
    expectMaskedAndFramed("loaded again");
}
