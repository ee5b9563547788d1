// The cloud photo sources over the laboratory server's album lists: the
// mirrored folders of placeholders, the thumbnails' downloads, their
// withdrawal, the full-size download and the Google logout.
#include "wizardtest.h"

#include "../foundation/picturefixtures.h"

#include "cloudlogin.h"
#include "cloudsources.h"
#include "imageprobe.h"
#include "photosourcerecords.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmimasshow.h"
#include "uwndselectdirectory.h"
#include "waitfor.h"
#include "uwndimagethumb.h"
#include "uwndbasethumb.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

namespace {

QByteArray cloudJpeg(int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(QColor(40, 120, 200));
    return fixtures::encodeJpeg(im);
}

QByteArray albums(const QString &web)
{
    return ("<data clouduserid=\"G-1\" cloudusername=\"Ana%20L\">"
            "<album name=\"a%2Fb%3F\" id=\"A1\"><images>"
            "<image id=\"P1\"><thumb>" + web + "/t1</thumb><normal>" + web + "/n1</normal></image>"
            "<image id=\"P2\"><thumb>" + web + "/t2</thumb><normal>" + web + "/missing</normal></image>"
            "<image id=\"P3\"><thumb>" + web + "/t3</thumb><normal>" + web + "/n3</normal></image>"
            "<image id=\"../evil\"><thumb>" + web + "/t4</thumb><normal>" + web + "/n1</normal></image>"
            "</images></album></data>")
        .toUtf8();
}

class CloudSources : public ::testing::Test
{
protected:
    CloudSources()
    {
        EXPECT_TRUE(web.start());
        env.server().setFile("GetGoogleUserData.xml", albums(web.origin()));
        env.server().setFile("DelGoogleUserData.txt", "ok");
        browser = std::make_unique<TWNDSelectDirectory>();
        browser->Setshowimas(true);
        browser->Setimasselectables(true);
        browser->rootLayout()->resize(780, 700); // the offscreen screen is 800 x 800
        // The buttons its owner's look dresses, as the image selection step does.
        for (const char *name : {"BUnselectAll", "BSelecAll", "BInvertSelec", "BUsers", "BOnline"})
            if (auto *b = browser->findChild<TBitmapSpeedButton *>(QString::fromLatin1(name)))
                env.main->LoadButStyle(b, true, TSession::instance()->genconfig->fullstrokebuttons);
        showDialog(env.main, browser.get(), nullptr);
    }
    ~CloudSources() override
    {
        closeDialog(browser.get());
        browser.reset();
    }
    QString album() const { return env.appDir() + "IMAGE_SELECTIONS/CLOUD_GOOGLE/G-1/a_b_/"; }
    QStringList pendingNames() const
    {
        QStringList names;
        for (const WebResourcePtr &job : env.pending())
            names << job->file2precheck();
        return names;
    }

    WizardEnvironment env;
    testsupport::LabServerWithFiles web{{{"t1.jpg", cloudJpeg(60, 40)},
                                          {"t2.jpg", cloudJpeg(60, 40)},
                                          {"n1.jpg", cloudJpeg(300, 200)},
                                          {"n3.txt", "not a picture"}},
                                         true};
    std::unique_ptr<TWNDSelectDirectory> browser;
};

} // namespace

TEST_F(CloudSources, GoogleAlbumsBecomeFoldersOfPlaceholdersThatDownloadsReplace)
{
    TWNDSelectDirectory *b = browser.get();
    WindowTestEnvironment::clickOver(b->button("BOnline"));
    WindowTestEnvironment::clickOver(b->button("BGoogle"));
    EXPECT_EQ(env.lastQuery("GetGoogleUserData").queryItemValue("USERID"), "GOOGLE_U1");
    // "a/b?" becomes a_b_; each photo a placeholder of 39 x 38; the bad id
    // is refused.
    EXPECT_EQ(QDir(album()).entryList(QDir::Files, QDir::Name), (QStringList{"P1.jpg", "P2.jpg", "P3.jpg"}));
    EXPECT_EQ(ImageDimensions(album() + "P1.jpg"), (ImageSize{39, 38}));
    EXPECT_FALSE(QFile::exists(env.appDir() + "IMAGE_SELECTIONS/CLOUD_GOOGLE/G-1/evil.jpg"));
    EXPECT_EQ(pendingNames(), (QStringList{"P1", "P2", "P3"}));
    EXPECT_TRUE(b->button("BGoogle")->IsPressed());
    EXPECT_TRUE(b->LLogout()->isVisible());
    EXPECT_EQ(b->button("BLogout")->text(), "Ana L\r\nCerrar sesión");
    EXPECT_EQ(b->TVDirs()->topLevelItem(0)->text(0), "Google");
    EXPECT_EQ(b->CurrentDirName(), "Google");
    // The album's folder lists every placeholder (no size rule in the cloud).
    b->TVDirs()->setCurrentItem(b->TVDirs()->topLevelItem(0)->child(0));
    EXPECT_EQ(b->HumanSelectedDir(), "GOOGLE/G-1/a_b_/");
    ASSERT_EQ(b->LFiles.size(), 3);
    EXPECT_EQ(pendingNames(), (QStringList{"P1", "P2", "P3"})) << "the shown page's first photo first";

    // A thumbnail arrives: its file and its thumbnail are refreshed.
    QStringList updated;
    b->OnImageUpdated = [&](const QString &f) { updated << f; };
    env.deliver(env.pending()[0], cloudJpeg(60, 40));
    EXPECT_EQ(ImageDimensions(album() + "P1.jpg"), (ImageSize{60, 40}));
    EXPECT_EQ(updated, QStringList{album() + "P1.jpg"});
    // A thumbnail that is no picture leaves the placeholder.
    env.deliver(env.pending()[0], "<html>not found</html>");
    EXPECT_EQ(ImageDimensions(album() + "P2.jpg"), (ImageSize{39, 38}));
    EXPECT_EQ(updated.size(), 1);

    // Opening again queues only missing files and placeholders.
    const QList<WebResourcePtr> left = env.pending();
    for (const WebResourcePtr &job : left)
        env.deliver(job, QByteArray(), true);
    b->BGoogleClick(nullptr);
    EXPECT_EQ(pendingNames(), (QStringList{"P2", "P3"}));
    // Withdrawn downloads leave no placeholder behind.
    b->CancelOnlineThumbs();
    EXPECT_TRUE(env.pending().isEmpty());
    EXPECT_EQ(QDir(album()).entryList(QDir::Files), QStringList{"P1.jpg"});
    // Missing files are queued again with their placeholder.
    b->Recreateonlinethumbsfilenames();
    EXPECT_EQ(pendingNames(), (QStringList{"P2", "P3"}));
    EXPECT_TRUE(QFile::exists(album() + "P2.jpg"));
    WindowTestEnvironment::screenshot(env.main, "cloud album");
}

TEST_F(CloudSources, TheFullPictureIsFetchedOnlyWhenItArrivesWholeAndIsAPicture)
{
    TWNDSelectDirectory *b = browser.get();
    b->BGoogleClick(nullptr);
    EXPECT_FALSE(b->Mustdownload("/somewhere/local.jpg"));
    EXPECT_TRUE(b->Mustdownload(album() + "P1.jpg"));
    b->download(album() + "P1.jpg");
    EXPECT_EQ(ImageDimensions(album() + "P1.jpg"), (ImageSize{300, 200}));
    EXPECT_FALSE(b->Mustdownload(album() + "P1.jpg"));
    EXPECT_FALSE(pendingNames().contains("P1"));
    // A failed fetch and a reply that is no picture are reported; the
    // record and its placeholder stay.
    for (const char *id : {"P2", "P3"}) {
        const QString file = album() + id + ".jpg";
        EXPECT_THROW(b->download(file), Exception) << id;
        EXPECT_TRUE(b->Mustdownload(file)) << id;
        EXPECT_EQ(ImageDimensions(file), (ImageSize{39, 38})) << id;
        EXPECT_FALSE(QFile::exists(file + ".part"));
    }
}

TEST_F(CloudSources, WithoutAListTheLoginOpensAndTheLogoutAsksTheServer)
{
    CloudSourceSettings settings;
    settings.googleClientId = "123456789012-abc.apps.example";
    setCloudSourceSettings(settings);
    env.server().setFile("GetGoogleUserData.xml", "");
    TWNDSelectDirectory *b = browser.get();
    b->BGoogleClick(nullptr);
    EXPECT_FALSE(b->button("BGoogle")->IsPressed());
    EXPECT_TRUE(env.main->findChild<QWidget *>("LWeb")->isVisible());
    ASSERT_FALSE(env.opened.isEmpty());
    const QString address = env.opened.last().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(address.startsWith("https://accounts.google.com/o/oauth2/auth?client_id=123456789012-abc.apps.example"
                                   "&response_type=code&redirect_uri="))
        << address.toStdString();
    EXPECT_TRUE(address.endsWith("&state=GOOGLE_U1"));
    EXPECT_TRUE(address.contains("/Googlecode&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile+"));
    // The server has the list now: the panel's poll opens the service.
    env.server().setFile("GetGoogleUserData.xml", albums(web.origin()));
    b->cloudLogin->TPollServerTimer();
    EXPECT_TRUE(b->button("BGoogle")->IsPressed());
    b->cloudLogin->TCloseNavigatorTimer();
    EXPECT_FALSE(env.main->findChild<QWidget *>("LWeb")->isVisible());
    setCloudSourceSettings({});

    // Logging out unlinks the account and asks for the list again.
    env.server().setFile("GetGoogleUserData.xml", "");
    WindowTestEnvironment::clickOver(b->button("BLogout"));
    EXPECT_EQ(env.lastQuery("DelGoogleUserData").queryItemValue("USERID"), "GOOGLE_U1");
    EXPECT_FALSE(b->LLogout()->isVisible());
    EXPECT_EQ(env.main->LMessage()->text(), "Servicio no disponible") << "no client identifier is set now";
    env.server().setFile("DelGoogleUserData.txt", "no");
    b->BLogoutClick();
    EXPECT_EQ(env.main->LMessage()->text(), "Error");
}

TEST_F(CloudSources, AFailedFullPictureAddsNoFolderToTheGallery)
{
    TWNDSelectDirectory *b = browser.get();
    b->BGoogleClick(nullptr);
    b->TVDirs()->setCurrentItem(b->TVDirs()->topLevelItem(0)->child(0));
    ASSERT_EQ(b->SelectedDir(), album());
    TFrmImasShow gallery;
    gallery.Init(nullptr);
    TNotifyEvent onok;
    gallery.FOnNeedShowSelectDirectoryDialog = [&](TNotifyEvent ok) { onok = std::move(ok); };
    gallery.BAddDirClick();
    ASSERT_TRUE(onok);
    onok(b);
    EXPECT_EQ(env.main->LMessage()->text(), "Error de descarga");
    EXPECT_TRUE(env.session()->LDirsImas.isEmpty()) << "no folder is added";
    EXPECT_TRUE(b->Mustdownload(album() + "P2.jpg"));
}

TEST_F(CloudSources, FailuresAreShownAndLoggedRatherThanLeftToTheHandlers)
{
    TWNDSelectDirectory *b = browser.get();
    // An album folder that cannot be made: a file stands in its place.
    const QString root = env.appDir() + "IMAGE_SELECTIONS/CLOUD_GOOGLE/G-1/";
    QDir().mkpath(root);
    {
        QFile f(root + "a_b_");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    WindowTestEnvironment::clickOver(b->button("BOnline"));
    WindowTestEnvironment::clickOver(b->button("BGoogle"));
    EXPECT_EQ(env.main->LMessage()->text(), "No se puede crear \"" + album() + "\"");
    EXPECT_EQ(env.loggedError("BGoogle:No se puede crear"), std::optional<bool>(true));
    QFile::remove(root + "a_b_");

    // The album folder gone when a thumbnail arrives.
    WindowTestEnvironment::clickOver(b->button("BGoogle"));
    ASSERT_FALSE(env.pending().isEmpty());
    QDir(album()).removeRecursively();
    env.deliver(env.pending()[0], cloudJpeg(60, 40));
    EXPECT_EQ(env.main->LMessage()->text(), "El directorio no existe:" + album());
    EXPECT_EQ(env.loggedError("cloudphoto:El directorio no existe:"), std::optional<bool>(true));

    // The location source's failure.
    env.server().setFile("GetGPsUserData.xml", "<data clouduserid=\"x\"><album name=");
    b->button("BGPS")->Click();
    EXPECT_EQ(env.loggedError("BGPS:"), std::optional<bool>(true));
    EXPECT_FALSE(env.main->LMessage()->text().isEmpty());
}

TEST_F(CloudSources, DraggingACloudPhotoWhoseFullPictureFailsSaysSoAndStartsNoDrag)
{
    TWNDSelectDirectory *b = browser.get();
    WindowTestEnvironment::clickOver(b->button("BOnline"));
    WindowTestEnvironment::clickOver(b->button("BGoogle"));
    ASSERT_TRUE(QFileInfo::exists(album() + "P2.jpg"));
    // The thumbnails arrived, large enough to be listed; the full pictures
    // are fetched when a photo is taken. P2's full picture is missing.
    QImage noise(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 7 + y * 91) % 256));
    for (const char *name : {"P1.jpg", "P2.jpg"}) {
        QFile f(album() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixtures::encodeJpeg(noise));
    }
    closeDialog(b); // the designer hides the browser once a folder is taken
    QWidget host(env.main);
    host.setGeometry(env.main->width() - 260, 0, 260, 700);
    host.show();
    TFrmImasShow gallery;
    gallery.lay->setParent(&host);
    gallery.lay->setGeometry(0, 0, 260, 700);
    gallery.lay->show();
    gallery.FOnCheckMustDownload = [b](const QString &f) { return b->Mustdownload(f); };
    gallery.FOnDownload = [b](const QString &f) { b->download(f); };
    auto *fc = new TFileColec; // the session's from now on
    fc->dir = album();
    fc->name = "a_b_";
    fc->tipus = fct_all;
    env.session()->LDirsImas.append(fc);
    gallery.Init(nullptr);
    TWindowLessImagethumb *failing = gallery.FindButton(album() + "P2.jpg");
    TWindowLessImagethumb *fine = gallery.FindButton(album() + "P1.jpg");
    ASSERT_TRUE(failing && fine);
    QStringList dragged;
    setThumbDragHook([&](TWindowLessbasethumb *t, const QImage &) {
        dragged << QFileInfo(static_cast<TWindowLessImagethumb *>(t)->ffilename).fileName();
    });
    struct Unhook
    {
        ~Unhook() { setThumbDragHook(nullptr); }
    } unhook;

    WindowTestEnvironment::clickOver(failing->getdraggablecontrol());
    EXPECT_EQ(env.main->LMessage()->text(), "Error de descarga");
    EXPECT_EQ(env.loggedError("download:" + album() + "P2.jpg:"), std::optional<bool>(true));
    // A photo whose picture arrives is dragged; the drags start in order, so
    // once it has, the failed one would have started before it.
    WindowTestEnvironment::clickOver(fine->getdraggablecontrol());
    ASSERT_TRUE(waitFor([&] { return !dragged.isEmpty(); }));
    EXPECT_EQ(dragged, QStringList{"P1.jpg"});
    EXPECT_TRUE(b->Mustdownload(album() + "P2.jpg")) << "still to be fetched";
}
