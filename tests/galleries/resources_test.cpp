// The backgrounds, cliparts, masks and frames galleries over collections of
// the session: the boxes, the blocks, the downloads into the cache and the
// frames' companions, with the laboratory server answering the items.
#include "windowtest.h"
#include "wizardtest.h"

#include "../foundation/picturefixtures.h"

#include "ufrmresourcesshow.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebframe.h"
#include "uwebmask.h"
#include "uwebtheme.h"
#include "uwndimagethumb.h"
#include "waitfor.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray itemPng(QColor c)
{
    QImage im(60, 45, QImage::Format_ARGB32);
    im.fill(c);
    return fixtures::encodePng(im);
}

// Makes a collection with the given items, owned by the caller; the fixture's destructor frees
// those put into the session's lists. The zip is the name in lower case, "Flores" giving
// "flores.zip", and the fixture's cache() builds its paths by the same rule.
template<class C>
C *collection(const QString &id, const QString &name, const QStringList &items)
{
    auto *c = new C;
    c->id = id;
    c->name = name;
    c->zip = name.toLower() + ".zip";
    for (const QString &i : items)
        c->additem(i);
    return c;
}

// Three digits keep name order and number order the same: "i001.png" to "i120.png".
QStringList itemNames(int n, const QString &prefix = "i")
{
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << QString("%1%2.png").arg(prefix).arg(i, 3, 10, QChar('0'));
    return names;
}

QStringList texts(const QList<QPushButton *> &buttons)
{
    QStringList t;
    for (QPushButton *b : buttons)
        t << b->text();
    return t;
}

// Fixture for the galleries of backgrounds, cliparts, masks and frames. A test fills the session's
// collections, then open() builds the gallery in host, a side column of the main window. Items
// that the cache lacks wait in env.pending() until the test hands over their bytes with
// env.deliver(), so nothing arrives at a moment the test did not choose.
class ResourceGalleries : public ::testing::Test
{
protected:
    ResourceGalleries()
    {
        // Written without a check for null: the environment has to have set up the configuration
        // and its data by now.
        s->genconfig->data->imasperpage = 50;
        theme = new TWebTheme;
        s->theme = theme;
        host.setParent(env.main);
        // The designer's side column: below the top bar, down to the window's foot.
        const int top = env.main->control(QStringLiteral("LTop"))->height();
        host.setGeometry(env.main->width() - 262, top, 262, env.main->height() - top);
        host.show();
    }
    ~ResourceGalleries() override
    {
        // The gallery goes first, while the theme and the collections it shows still exist.
        gallery.reset();
        // The session's pointer is cleared before the theme is deleted, so that it never points at
        // freed memory. The lists below are emptied for the same reason, as qDeleteAll() leaves
        // the old pointers in them.
        s->theme = nullptr;
        delete theme;
        qDeleteAll(s->LCosClipartColec.fromtheme.L);
        s->LCosClipartColec.fromtheme.L.clear();
        qDeleteAll(s->LCosFrameColec);
        s->LCosFrameColec.clear();
        qDeleteAll(s->LCosBckColecSimples);
        s->LCosBckColecSimples.clear();
        qDeleteAll(s->LCosBckColecDobles);
        s->LCosBckColecDobles.clear();
        qDeleteAll(s->LCosMaskColec);
        s->LCosMaskColec.clear();
    }
    // Builds a gallery of the given type and returns it as that type, while the fixture keeps it
    // through the base class. The new gallery is constructed before reset() destroys the old one,
    // so a test that changes the theme or the cache between two galleries resets the member first.
    template<class G>
    G *open(bool tapa = false)
    {
        auto *g = new G;
        gallery.reset(g);
        g->lay->setParent(&host);
        g->lay->setGeometry(host.rect());
        g->lay->show();
        // The buttons the designer's look dresses on its galleries.
        for (const char *name : {"BHelp", "BExpColecs"})
            if (auto *b = g->lay->template findChild<TBitmapSpeedButton *>(QString::fromLatin1(name)))
                env.main->LoadButStyle(b, true, s->genconfig->fullstrokebuttons);
        g->Init(tapa);
        return g;
    }
    // File names of the downloads still waiting, in the order of the queue.
    QStringList pendingItems() const
    {
        QStringList names;
        for (const WebResourcePtr &job : env.pending())
            names << QFileInfo(job->file2precheck()).fileName();
        return names;
    }
    // For "CLIPARTS" and "Flores" this gives "CLIPARTS/Flores/flores.zip/" under the application's
    // folder. The part ending in ".zip" is a folder that holds the single items.
    QString cache(const QString &kind, const QString &name) const
    {
        return env.appDir() + kind + "/" + name + "/" + name.toLower() + ".zip/";
    }

    WizardEnvironment env;
    TSession *s = env.session();
    TWebTheme *theme = nullptr;
    QWidget host;
    std::unique_ptr<ResourceGallery> gallery;
};

} // namespace

// Which boxes start checked depends on the theme's collection, and the checked boxes decide the
// list, the blocks and which of the two buttons, all or the theme's, can be pressed.
TEST_F(ResourceGalleries, BoxesBlocksAndTheThemesCollection)
{
    s->LCosClipartColec.fromtheme.L << collection<TWebClipart>("C1", "Flores", itemNames(120))
                                    << collection<TWebClipart>("C2", "Animales", itemNames(30, "a"));
    // No collection is the theme's: every box is checked.
    theme->cos->cliparts_predef = "none";
    auto *g = open<TFrmClipArtsShow>();
    ASSERT_EQ(g->LCheckBoxs.size(), 2);
    EXPECT_TRUE(g->LCheckBoxs[0]->isChecked() && g->LCheckBoxs[1]->isChecked());
    EXPECT_EQ(g->LFiles.size(), 150);
    // 120 + 30 = 150 items at 50 a block make three blocks, which fit in one row of height 25.
    EXPECT_EQ(texts(g->LButtonsDirBlock), (QStringList{"1-50", "51-100", "101-150"}));
    EXPECT_EQ(g->LImasBlock()->height(), 25);
    EXPECT_EQ(g->LImas.size(), 50);
    EXPECT_EQ(g->LImas[0]->text(), "Descargando...");
    EXPECT_FALSE(g->button("BShowAll")->Enabled());
    EXPECT_TRUE(g->button("BShowTema")->Enabled());
    // The shown block is fetched first, its first item at the head.
    ASSERT_GE(env.pending().size(), 50);
    EXPECT_EQ(pendingItems().first(), "i001.png");

    // The theme's collection alone.
    gallery.reset();
    // Now the theme names the second collection. Its 30 items fit in one block, so there are no
    // blocks to choose from and their row stays hidden.
    theme->cos->cliparts_predef = "C2";
    g = open<TFrmClipArtsShow>();
    EXPECT_EQ(g->LCheckBoxs[0]->text(), "Animales") << "a checked box comes first";
    EXPECT_TRUE(g->LCheckBoxs[0]->isChecked());
    EXPECT_FALSE(g->LCheckBoxs[1]->isChecked());
    EXPECT_EQ(g->LFiles.size(), 30);
    EXPECT_FALSE(g->LImasBlock()->isVisible());
    EXPECT_FALSE(g->button("BShowTema")->Enabled());
    EXPECT_FALSE(g->ExpColecs()->isVisible()) << "the first Init closes the collection area";
    // The collection area has to be open before its buttons can be clicked.
    WindowTestEnvironment::clickOver(g->button("BExpColecs"));
    WindowTestEnvironment::clickOver(g->button("BShowAll"));
    EXPECT_EQ(g->LFiles.size(), 150);
    WindowTestEnvironment::clickOver(g->button("BShowTema"));
    EXPECT_EQ(g->LFiles.size(), 30);
    // Four blocks make a second row.
    s->genconfig->data->imasperpage = 40;
    g->BShowAllClick();
    EXPECT_EQ(texts(g->LButtonsDirBlock), (QStringList{"1-40", "41-80", "81-120", "121-150"}));
    EXPECT_EQ(g->LImasBlock()->height(), 45);
    WindowTestEnvironment::screenshot(env.main, "cliparts");
    // Unchecking every box empties the column.
    for (QCheckBox *b : g->LCheckBoxs)
        b->setChecked(false);
    EXPECT_TRUE(g->LImas.isEmpty());
    EXPECT_TRUE(g->LButtonsDirBlock.isEmpty());
}

// Follows a thumbnail's text through its states: waiting for the download, in the cache and being
// read, or failed. Each download may change just the thumbnail it belongs to, and one whose
// thumbnail is no longer shown still fills the cache.
TEST_F(ResourceGalleries, DownloadsFillTheCacheAndOnlyTheirOwnThumbnail)
{
    s->genconfig->data->imasperpage = 2;
    s->LCosClipartColec.fromtheme.L << collection<TWebClipart>("C1", "Flores", {"c1.png", "c2.png", "c3.png"});
    env.server().setFile("c1.png", itemPng(Qt::red));
    auto *g = open<TFrmClipArtsShow>();
    ASSERT_EQ(pendingItems(), (QStringList{"c1.png", "c2.png"}));
    // The job asks the laboratory for the item, which answers its picture.
    const WebResourcePtr first = env.pending()[0];
    EXPECT_TRUE(first->url().contains("/GetClipArtItem?")) << first->url().toStdString();
    QTemporaryDir tmp;
    // The address is really fetched from the test server, which proves that the job's URL leads to
    // the item; the bytes received are then delivered as the downloader would.
    ASSERT_TRUE(THttpUtil::instance()->GenericGet(first->url(), tmp.path() + "/c1.png", QString()));
    env.deliver(first, testsupport::readFile(tmp.path() + "/c1.png"));
    const QString dir = cache("CLIPARTS", "Flores");
    EXPECT_TRUE(QFile::exists(dir + "c1.png"));
    EXPECT_EQ(g->LImas[0]->text(), "Leyendo...");
    EXPECT_TRUE(g->LImas[0]->getdraggablecontrol()->isVisibleTo(g->SBImas()));
    EXPECT_EQ(g->LImas[1]->text(), "Descargando...") << "only the matching thumbnail changes";
    // A download the downloader gives up on shows as failed.
    env.deliver(env.pending()[0], QByteArray(), true);
    EXPECT_EQ(g->LImas[1]->text(), "Error de descarga");
    EXPECT_FALSE(QFile::exists(dir + "c2.png"));
    // A late download (the block changed) only fills the cache.
    QTest::mouseClick(g->LButtonsDirBlock[1], Qt::LeftButton);
    ASSERT_EQ(g->LImas.size(), 1);
    // The third item's job, queued by the change of block. It is delivered after the first block
    // is back, when no thumbnail is waiting for it.
    const WebResourcePtr late = env.pending().last();
    g->BDirBlockClick(g->LButtonsDirBlock[0]);
    EXPECT_EQ(g->LImas[0]->text(), "Leyendo...") << "read from the cache now";
    env.deliver(late, itemPng(Qt::blue));
    EXPECT_TRUE(QFile::exists(dir + "c3.png"));
    // A picture that cannot be written: logged, and the thumbnail says so.
    QFile::remove(dir + "c1.png");
    g->BDirBlockClick(g->LButtonsDirBlock[0]);
    // The order matters: the item is missing when the block is shown, so it is queued, and the
    // folder that blocks the write appears before the delivery.
    QDir().mkpath(dir + "c1.png"); // a folder stands where the file goes
    env.deliver(env.pending().first(), itemPng(Qt::red));
    EXPECT_EQ(g->LImas[0]->text(), "Error de descarga");
    // Comparing with a filled optional asks for both things: the line is in the log, and it is
    // marked as an error.
    EXPECT_EQ(env.loggedError("savetofile:" + dir + "c1.png:"), std::optional<bool>(true));
}

// A frame comes as two files, the item and a companion with "@" before its name. Both are
// downloaded but one is listed, and the frame stays hidden until the second has arrived. The
// latter half shows how the backgrounds filter gathers from single and double collections.
TEST_F(ResourceGalleries, AFrameShowsOnceItsCompanionIsThereAndBackgroundsFollowTheFilter)
{
    s->LCosFrameColec << collection<TWebFrame>("F1", "Marcos", {"f1.png", "@f1.png", "f2.png"});
    auto *g = open<TFrmFramesShow>();
    ASSERT_EQ(g->LFiles.size(), 2) << "companions are not listed";
    EXPECT_EQ(pendingItems(), (QStringList{"f1.png", "@f1.png", "f2.png"}));
    TWindowLessImagethumb *frame = g->LImas[0];
    env.deliver(env.pending()[0], itemPng(Qt::green));
    EXPECT_EQ(frame->text(), "Descargando...") << "the companion is still missing";
    EXPECT_FALSE(frame->getdraggablecontrol()->isVisibleTo(g->SBImas()));
    // The first job has left the queue, so index 0 is now the companion "@f1.png".
    env.deliver(env.pending()[0], itemPng(Qt::black));
    EXPECT_EQ(frame->text(), "Leyendo...");
    EXPECT_TRUE(frame->getdraggablecontrol()->isVisibleTo(g->SBImas()));
    EXPECT_EQ(frame->ffilename, cache("FRAMES", "Marcos") + "f1.png");
    EXPECT_EQ(frame->fname, "f1.png");
    EXPECT_EQ(frame->fcolec, "marcos.zip");
    WindowTestEnvironment::screenshot(env.main, "frames");

    gallery.reset();
    s->LCosBckColecSimples << collection<TWebFondo>("S1", "Simples", {"s1.jpg"});
    s->LCosBckColecDobles << collection<TWebFondo>("D1", "Dobles", {"d1.jpg", "d2.jpg"});
    theme->cos->backgroundsimples_predef = "S1";
    theme->cos->backgroundsdobles_predef = "D1";
    auto *b = open<TFrmBcksShow>();
    EXPECT_EQ(b->LFiles.size(), 3);
    EXPECT_EQ(b->NumColecsVisibles(), 2);
    // The first argument stands for the single backgrounds and the second for the spreads: with
    // the singles off, the two items of the double collection remain out of three.
    b->Filtre(false, true);
    EXPECT_EQ(b->NumColecsVisibles(), 1);
    EXPECT_EQ(b->LFiles.size(), 2) << "gathered again from the spreads' boxes";
    EXPECT_FALSE(b->button("BExpColecs")->isVisible());
    // With both kinds off the thumbnails go, but the list is not gathered again and still holds
    // the two items from before.
    b->Filtre(false, false);
    EXPECT_TRUE(b->LImas.isEmpty());
    EXPECT_EQ(b->LFiles.size(), 2) << "the list is kept";
    b->Filtre(true, true);
    EXPECT_EQ(b->LFiles.size(), 3);
    WindowTestEnvironment::screenshot(env.main, "backgrounds");
}

// The cache is judged by the first bytes of a file, both when a gallery opens and when a download
// arrives. A file with a good start and a broken body passes that check, and its fault shows when
// the preview tries to read it.
TEST_F(ResourceGalleries, OnlyPicturesAreCachedAndABrokenOneShowsNoPreview)
{
    s->genconfig->data->imasperpage = 3;
    s->LCosClipartColec.fromtheme.L << collection<TWebClipart>("C1", "Flores", {"c1.png", "c2.png", "c3.png"});
    const QString dir = cache("CLIPARTS", "Flores");
    // The ASSERT inside is allowed because the lambda returns nothing. When it fails it leaves
    // just the lambda, and the test goes on.
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(dir);
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Left in the cache by earlier runs: an empty file, an error page, and a
    // PNG's first bytes with no picture behind them.
    put("c1.png", "");
    put("c2.png", "<html>Error 500</html>");
    // The eight bytes are the PNG signature, enough to pass as a picture; the 2000 letters after
    // it cannot be decoded.
    put("c3.png", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(2000, 'x'));
    auto *g = open<TFrmClipArtsShow>();
    EXPECT_EQ(pendingItems(), (QStringList{"c1.png", "c2.png"})) << "what is no picture is fetched again";
    EXPECT_FALSE(QFile::exists(dir + "c2.png")) << "else the downloader would keep it";
    EXPECT_EQ(g->LImas[0]->text(), "Descargando...");
    EXPECT_EQ(g->LImas[2]->text(), "Leyendo...");

    // An answer that is no picture is not kept; a picture is.
    env.deliver(env.pending()[0], "<html>Error 500</html>");
    EXPECT_FALSE(QFile::exists(dir + "c1.png"));
    EXPECT_EQ(g->LImas[0]->text(), "Error de descarga");
    EXPECT_EQ(env.loggedError("download: not a picture: " + dir + "c1.png"), std::optional<bool>(true));
    // The refused answer has left the queue, so this delivers "c2.png".
    env.deliver(env.pending()[0], itemPng(Qt::red));
    EXPECT_TRUE(QFile::exists(dir + "c2.png"));
    EXPECT_EQ(g->LImas[1]->text(), "Leyendo...");
    // Shown again, the failed one is queued anew.
    gallery.reset();
    g = open<TFrmClipArtsShow>();
    // The second and third items are in the cache by now, so the first is the one still missing.
    EXPECT_EQ(pendingItems(), QStringList{"c1.png"});

    // The broken one: the pointer rests on it until the preview timer fires;
    // nothing shows and nothing escapes.
    TWindowLessImagethumb *broken = g->LImas[2];
    QWidget *box = broken->getdraggablecontrol();
    WindowTestEnvironment::restPointerOn(box);
    ASSERT_TRUE(g->TShowIma->isActive()) << "the pointer rests on the item";
    // Here the timer is left to fire by itself, so the whole path from the resting pointer to the
    // failed preview is run.
    ASSERT_TRUE(waitFor([&] { return !g->TShowIma->isActive(); }));
    EXPECT_FALSE(g->PBig()->isVisible());
    // The failure is caught inside the timer's handler and logged under its name.
    EXPECT_EQ(env.loggedError("TShowImaTimer:"), std::optional<bool>(true));
}
