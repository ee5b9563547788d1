// The designer's side panels while the pointer rests on them: a template
// page whose thumbnail never came, and the photo source browser hidden
// while its preview waits.
#include "designerscenes.h"

#include "hookguards.h"
#include "usessionworkers.h"
#include "ufrmimasshow.h"
#include "ufrmtemplatesshow.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "uwndtemplatethumb.h"
#include "waitfor.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

QString templatesDir()
{
    return TSession::GetAppDir() + QStringLiteral("TEMPLATES/");
}

// The pointer moved onto the middle of a drawn template thumbnail's
// picture, on the shown window, once the column stands still.
void pointAtPicture(TWindowLesstemplatethumb *t)
{
    QWidget *area = t->area();
    ASSERT_TRUE(area);
    QPoint last(-1, -1);
    int still = 0;
    ASSERT_TRUE(waitFor([&] {
        const QPointF inArea = QPointF(t->itemRect().topLeft()) + t->boxRect().center() * t->itemScale();
        const QPoint now = area->mapTo(area->window(), inArea.toPoint());
        still = now == last && !t->animating() && area->isVisible() ? still + 1 : 0;
        last = now;
        return still >= 5;
    }));
    QTest::mouseMove(area->window()->windowHandle(), last);
}

QWidget *previewOf(TFrmTemplatesShow *g)
{
    if (auto *w = g->findChild<QWidget *>(QStringLiteral("PBig")))
        return w;
    return g->lay->findChild<QWidget *>(QStringLiteral("PBig"));
}

} // namespace

// A pack cut short: one thumbnail for two pages. The page without one takes
// no hover (no preview timer), and a thumbnail that cannot be read when the
// timer fires shows nothing and says nothing.
TEST(GalleryPreview, ATemplatePageWithoutItsThumbnailShowsNoPreviewAndRaisesNothing)
{
    DesignerEnvironment env({{QStringLiteral("LoadThumbs.zip"), packOf({Qt::red})}});
    TWebproduct *p = plainBook(env, 0, 20);
    p->manual_info.templatesfromprod_cos = true;
    p->cos->LTemplatesDobles << QStringLiteral("PRODUCT");
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    QList<PageSpec> pages;
    for (int i = 0; i < 2; ++i)
        pages.append(PageSpec{600, 300, {{ShapeSpec::slot, 20, 40, 80, 80}}, QStringLiteral("SHORT_%1").arg(i)});
    TWebtemplate *t = makeTemplate(QStringLiteral("SHORT"), QStringLiteral("1"), pages);
    env.session()->Lcostemplates.fromprod.LDobles.append(t);
    TFrmTemplatesShow *g = env.designer->frmtemplatesshowCos;
    g->Init(false, env.designer->doc.get());
    ASSERT_TRUE(QFileInfo::exists(templatesDir() + "SHORT/THUMBS/0.jpg"));
    ASSERT_FALSE(QFileInfo::exists(templatesDir() + "SHORT/THUMBS/1.jpg"));
    WindowTestEnvironment::clickOver(env.designer->button(QStringLiteral("Btemplates")));
    closeShownMessage();
    ASSERT_EQ(g->shownTemplates().size(), 2);
    TWindowLesstemplatethumb *withThumb = g->shownTemplates()[0];
    TWindowLesstemplatethumb *without = g->shownTemplates()[1];
    ASSERT_TRUE(QFileInfo::exists(withThumb->filename));
    QWidget *preview = previewOf(g);
    ASSERT_TRUE(preview);
    Twndscreencontroller *main = wndscreencontroller();

    // The page with its thumbnail: the preview shows once the timer fired.
    pointAtPicture(withThumb);
    ASSERT_TRUE(g->TShowIma->isActive());
    ASSERT_TRUE(waitFor([&] { return preview->isVisible(); }));

    // The page without: no hover, so no timer and no preview.
    pointAtPicture(without);
    ASSERT_TRUE(waitFor([&] { return !g->TShowIma->isActive(); }));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(main->PMessage()->isVisible());
    WindowTestEnvironment::screenshot(main, QStringLiteral("no thumbnail"));

    // A thumbnail that no longer reads when the timer fires (JPEG start, no
    // picture): logged, nothing shown, nothing raised.
    {
        QFile f(withThumb->filename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray broken(4000, '\x55');
        broken[0] = char(0xFF);
        broken[1] = char(0xD8);
        f.write(broken);
    }
    pointAtPicture(withThumb);
    ASSERT_TRUE(g->TShowIma->isActive());
    ASSERT_TRUE(waitFor([&] { return !g->TShowIma->isActive(); }));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(main->PMessage()->isVisible());
    EXPECT_TRUE(logLine(QStringLiteral("TShowImaTimer:")).error);
}

// A downloader that fetches nothing: the cloud thumbnails stay queued.
class HoldingDownloader : public TDownloader
{
protected:
    void Execute() override
    {
        while (waitMs(100)) {
        }
    }
};

int queuedDownloads()
{
    TDownloader *getter = TSession::instance()->getter;
    if (!getter)
        return 0;
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    return getter->LWebResPending.Count();
}

// Hiding the photo source browser ends its showing: the thumbnails of the
// cloud album it listed are no longer fetched for a hidden panel.
TEST(GalleryPreview, HidingThePhotoSourceBrowserWithdrawsItsCloudDownloads)
{
    SessionWorkerFactoryGuard workers([](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        switch (kind) {
        case SessionWorkerKind::downloader:
            return std::make_unique<HoldingDownloader>();
        case SessionWorkerKind::resizer:
            return std::make_unique<TResizer>();
        case SessionWorkerKind::uploader:
            return std::make_unique<TUploader>();
        case SessionWorkerKind::spellchecker:
            return std::make_unique<TSpellChecker>();
        case SessionWorkerKind::imageloader:
            return std::make_unique<TImageLoader>();
        }
        return nullptr;
    });
    const QByteArray albums = "<data clouduserid=\"G-1\" cloudusername=\"Ana\"><album name=\"Verano\" id=\"A1\"><images>"
                              "<image id=\"P1\"><thumb>http://127.0.0.1:9/t1</thumb><normal>http://127.0.0.1:9/n1</normal></image>"
                              "<image id=\"P2\"><thumb>http://127.0.0.1:9/t2</thumb><normal>http://127.0.0.1:9/n2</normal></image>"
                              "</images></album></data>";
    DesignerEnvironment env({{QStringLiteral("GetGoogleUserData.xml"), albums}});
    plainBook(env, 0, 20);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    QWidget *panel = d->frmimasshow->lay ? d->frmimasshow->lay : d->frmimasshow;
    if (!panel->isVisible())
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BShowImas")));
    ASSERT_TRUE(panel->isVisible());
    WindowTestEnvironment::clickOver(panel->findChild<QWidget *>(QStringLiteral("BAddDir")));
    TWNDSelectDirectory *browser = d->WNDSelectDirectory;
    ASSERT_TRUE(browser->rootLayout()->isVisible());
    WindowTestEnvironment::clickOver(browser->button(QStringLiteral("BOnline")));
    const int before = queuedDownloads(); // the designer's own, held as well
    WindowTestEnvironment::clickOver(browser->button(QStringLiteral("BGoogle")));
    ASSERT_EQ(queuedDownloads(), before + 2) << "the album's two thumbnails";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("cloud album"));

    WindowTestEnvironment::clickOver(browser->button(QStringLiteral("BCancel")));
    EXPECT_FALSE(browser->rootLayout()->isVisible());
    EXPECT_EQ(queuedDownloads(), before);
    EXPECT_FALSE(browser->TShowIma->isActive());
}
