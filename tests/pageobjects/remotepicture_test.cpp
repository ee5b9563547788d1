// A page whose photos are only on the laboratory's server: becoming the
// current page asks the server for the working pictures; the downloads and
// loads run on the session's workers and come back through the document.
#include "pagetest.h"

#include "labserver_fixture.h"
#include "picturefixtures.h"

#include <QFileInfo>

namespace {

class RemotePictures : public PageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        SessionEnvironment::useServer(server.baseUrl());
        THttpUtil::instance();
        s = startedSession();
        s->prod = &prod;
        s->currentproj->filename = env.home.path() + "/PROJECTS/P1.xml";
        QDir().mkpath(s->GetDirImas());
    }
    void TearDown() override
    {
        s->prod = nullptr;
        doc.reset(); // before the session ends: the document's jobs go first
        endSession();
    }

    // A user photo frame named name bound at low resolution: the small
    // picture comes from the resource callback.
    TDtpImage *remotePhoto(TDtpPage *page, const QString &name)
    {
        auto *image = addShape<TDtpImage>(page, "TDtpImage", 10, 10, 100, 75);
        image->getxmlData()->ffilename = name;
        image->getxmlData()->FImaInfo->origin = ro_user;
        image->Initfromxmldata(nullptr, true, true, QString());
        return image;
    }

    SessionEnvironment env;
    testsupport::LabServerWithFiles server{
        {"GetWeb2LocalResource.jpg", fixtures::encodeJpeg(fixtures::solid(640, 480, qRgb(0, 200, 0)))}};
    TSession *s = nullptr;
    TWebproduct prod;
    WebResNeededGuard mini{[](const QString &, const QString &, QIODevice *st, const Timainfo *,
                              const std::type_info &, bool, bool, QString &mimetype) {
        st->write(fixtures::encodeJpeg(fixtures::solid(64, 48, qRgb(0, 200, 0))));
        mimetype = "image/jpeg";
    }};
};

} // namespace

TEST_F(RemotePictures, CurrentPageDownloadsLoadsAndRepaints)
{
    TDtpPage *first = newPage(426, 296);
    TDtpPage *second = newPage(426, 296);
    TDtpImage *a = remotePhoto(second, "a.jpg");
    TDtpImage *b = remotePhoto(second, "b.jpg");
    TDtpImage *elsewhere = remotePhoto(first, "c.jpg");
    for (TDtpImage *image : {a, b, elsewhere}) {
        ASSERT_EQ(image->origin(), fo_webmini);
        ASSERT_EQ(image->GetBitmap().width(), 64);
    }

    doc->setCurrentpage(second);
    const QString D = s->GetDirImas();
    ASSERT_TRUE(waitFor([&] { return a->origin() == fo_weblow && b->origin() == fo_weblow; }));
    for (TDtpImage *image : {a, b}) {
        EXPECT_TRUE(QFileInfo::exists(D + image->filename())) << image->filename().toStdString();
        EXPECT_EQ(image->GetBitmap().size(), QSize(640, 480));
        EXPECT_TRUE(image->mustrepaint().enabled);
        EXPECT_FALSE(image->mustrepaint().error);
        EXPECT_EQ(qGreen(image->GetBitmap().pixel(320, 240)), 200);
    }
    // Only the current page asked for its pictures.
    EXPECT_EQ(server.requests("GetWeb2LocalResource").size(), 2);
    EXPECT_FALSE(QFileInfo::exists(D + "c.jpg"));
    EXPECT_EQ(elsewhere->origin(), fo_webmini);

    second->DoMustRepaint();
    EXPECT_FALSE(a->mustrepaint().enabled);
    EXPECT_FALSE(b->mustrepaint().enabled);
}

TEST_F(RemotePictures, AClosedProjectIsNotToldOfItsPicturesArriving)
{
    // Closed while its pictures download, then while they load from the
    // image folder: the jobs finish for nobody, as the session ends.
    for (bool local : {false, true}) {
        if (local) {
            doc = std::make_unique<TdtpDocument>(container);
            for (const char *name : {"a.jpg", "b.jpg"})
                ASSERT_TRUE(fixtures::solid(640, 480, qRgb(0, 0, 200)).save(s->GetDirImas() + name, "JPG"));
        }
        TDtpPage *first = newPage(426, 296);
        TDtpPage *second = newPage(426, 296);
        (void)first;
        TDtpImage *a = remotePhoto(second, "a.jpg");
        remotePhoto(second, "b.jpg");
        ASSERT_EQ(a->origin(), local ? fo_localmini : fo_webmini);
        doc->setCurrentpage(second);
        doc.reset();
        if (!local)
            ASSERT_TRUE(waitFor([&] { return server.requests("GetWeb2LocalResource").size() == 2; }));
    }
}
