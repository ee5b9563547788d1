// The mask and frame effects: where their pictures come from (the project's
// folder, the thumbnail cache, the resource callback, downloads), the small
// and working copies, pictures that cannot be had, refused names, and the
// rendering: opacity, the scaled mask's cache, the frame and the turning.
#include "pagetest.h"
#include "maskframepictures.h"

#include "hookguards.h"
#include "udtpeffect.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "uwebresource.h"
#include "imagecompare.h"

#include <QPainter>
#include <QRadialGradient>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <optional>

namespace {

QImage plainPicture(int w, int h, QRgb c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(c));
    return bm;
}

using maskframepictures::pngOf;

class MaskFrame : public PageTest
{
protected:
    MaskFrame()
    {
        session.s->currentproj->filename = session.env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session.s->GetDirImas();
        QDir().mkpath(dirImas);
    }

    void writePicture(const QString &name, const QImage &bm, const QString &folder = QString())
    {
        const QString dir = folder.isEmpty() ? dirImas : folder;
        QDir().mkpath(dir);
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(bm));
    }

    // A photo frame holding an effect of kind T that names name, bound as a
    // page binds a stored effect.
    template<class T>
    T *bind(const QString &name, TResOrigin ro, bool lowres, const QString &overridedir = QString())
    {
        auto *image = addShape<TDtpImage>(page, "TDtpImage", 10, 10, 100, 75);
        return maskframepictures::boundEffect<T>(image, name, ro, lowres, overridedir);
    }

    bool logged(const QString &text)
    {
        bool error = false;
        return session.s->GetLog(error).contains(text);
    }

    ProductSession session;
    QString dirImas;
    TDtpPage *page = newPage(426, 296);

    // The fake resource callback: a picture of the asked size, and a count.
    WebResNeededGuard fetch{[this](const QString &filename, const QString &size, QIODevice *st, const Timainfo *,
                                   const std::type_info &, bool, bool, QString &mimetype) {
        calls << ExtractFileName(filename) + ":" + size;
        if (failFetch)
            throw Exception("offline");
        st->write(pngOf(plainPicture(size == "MINI" ? 64 : 320, size == "MINI" ? 48 : 240, 0xFF000000u)));
        mimetype = "image/png";
    }};
    QStringList calls;
    bool failFetch = false;
    QString miniCache() const { return session.env.appDir() + "TMP/MINI/"; }
};

} // namespace

TEST_F(MaskFrame, MaskOpacityDecidesWhatStaysOfThePhoto)
{
    const struct
    {
        QRgb mask;
        int alpha; // of the photo's pixel afterwards
    } cases[] = {
        {0xFF000000u, 255}, // opaque: the photo stays
        {0x00000000u, 0},   // transparent: nothing stays
        {0x80000000u, 128}, // half
    };
    for (const auto &c : cases) {
        writePicture("m.png", plainPicture(40, 30, c.mask));
        auto *mask = bind<TMaskEffect>("m.png", ro_colec, false);
        EXPECT_EQ(mask->origin(), fo_locallow);
        QImage photo = plainPicture(40, 30, 0xFF3366CCu);
        mask->Apply(photo, false, QRectF(0, 0, 39, 29), 300);
        EXPECT_NEAR(qAlpha(photo.pixel(20, 15)), c.alpha, 1) << std::hex << c.mask;
        if (c.alpha == 255) {
            EXPECT_EQ(photo.pixel(20, 15), 0xFF3366CCu);
        }
        if (c.alpha == 0) {
            EXPECT_EQ(photo.pixel(20, 15), 0u);
        }
    }
}

TEST_F(MaskFrame, ScaledMaskIsKeptPerSize)
{
    writePicture("m.png", plainPicture(40, 30, 0xFF000000u));
    auto *mask = bind<TMaskEffect>("m.png", ro_colec, false);
    QImage a = plainPicture(80, 60, 0xFFFFFFFFu);
    mask->Apply(a, true, {}, 300);
    const uchar *built = mask->maskdata().pmask.data();
    EXPECT_EQ(std::pair(mask->maskdata().width, mask->maskdata().height), std::pair(80, 60));
    QImage again = plainPicture(80, 60, 0xFFFFFFFFu);
    mask->Apply(again, false, {}, 300);
    EXPECT_EQ(mask->maskdata().pmask.data(), built); // reused, though built while fast
    QImage other = plainPicture(120, 90, 0xFFFFFFFFu);
    mask->Apply(other, false, {}, 300);
    EXPECT_EQ(std::pair(mask->maskdata().width, mask->maskdata().height), std::pair(120, 90));
    mask->Bitmapchanged();
    EXPECT_TRUE(mask->maskdata().pmask.empty());
}

TEST_F(MaskFrame, FrameIsDrawnOverThePhotoAndTurnsWithIt)
{
    // A landscape frame: a red band on the left, clear elsewhere.
    QImage picture = plainPicture(200, 100, 0x00000000u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixel(x, y, 0xFFFF0000u);
    writePicture("f.png", picture);
    auto *frame = bind<TFrameEffect>("f.png", ro_colec, false);

    QImage landscape = plainPicture(100, 50, 0xFF0000FFu);
    frame->Apply(landscape, false, {}, 300);
    EXPECT_EQ(landscape.pixel(2, 25), 0xFFFF0000u);
    EXPECT_EQ(landscape.pixel(60, 25), 0xFF0000FFu);
    EXPECT_FALSE(frame->rotated());

    // Portrait: turned by 90 degrees (the band goes to the top), and kept so.
    QImage portrait = plainPicture(50, 100, 0xFF0000FFu);
    frame->Apply(portrait, false, {}, 300);
    EXPECT_TRUE(frame->rotated());
    EXPECT_EQ(frame->bitmap().size(), QSize(100, 200));
    EXPECT_EQ(portrait.pixel(25, 2), 0xFFFF0000u);
    QImage portrait2 = plainPicture(50, 100, 0xFF0000FFu);
    frame->Apply(portrait2, false, {}, 300);
    EXPECT_TRUE(frame->rotated());
    // Landscape again: turned back by 270 degrees.
    QImage back = plainPicture(100, 50, 0xFF0000FFu);
    frame->Apply(back, false, {}, 300);
    EXPECT_FALSE(frame->rotated());
    EXPECT_EQ(back.pixel(2, 25), 0xFFFF0000u);
    // A square bitmap never turns the picture.
    QImage square = plainPicture(60, 60, 0xFF0000FFu);
    frame->Apply(square, false, {}, 300);
    EXPECT_FALSE(frame->rotated());
}

TEST_F(MaskFrame, LocalPictureSmallOrWorkingAndPngFallback)
{
    writePicture("m.png", plainPicture(800, 600, 0xFF000000u));
    auto *small = bind<TMaskEffect>("m.png", ro_colec, true);
    EXPECT_EQ(small->origin(), fo_localmini);
    EXPECT_LE(std::max(small->bitmap().width(), small->bitmap().height()), 256);
    auto *working = bind<TMaskEffect>("m.png", ro_colec, false);
    EXPECT_EQ(working->origin(), fo_locallow);
    EXPECT_GT(working->bitmap().width(), 256);
    EXPECT_EQ(qAlpha(working->bitmap().pixel(5, 5)), 0); // kept inverted

    // ".PNG" missing, ".JNG" present: the JNG file is loaded.
    writePicture("f.JNG", plainPicture(300, 200, 0xFF00FF00u));
    auto *frame = bind<TFrameEffect>("f.PNG", ro_colec, false);
    EXPECT_EQ(frame->bitmap().size(), QSize(300, 200));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MaskFrame, NetworkPictureSmallIsCachedWorkingIsNot)
{
    auto *first = bind<TMaskEffect>("n.png", ro_colec, true);
    EXPECT_EQ(first->origin(), fo_webmini);
    EXPECT_TRUE(QFile::exists(miniCache() + "n.png"));
    EXPECT_EQ(first->bitmap().size(), QSize(64, 48));
    bind<TMaskEffect>("n.png", ro_colec, true);
    EXPECT_EQ(calls, QStringList({"n.png:MINI"})); // the second came from the cache

    auto *working = bind<TFrameEffect>("w.png", ro_template, false);
    EXPECT_EQ(working->origin(), fo_locallow);
    EXPECT_EQ(calls.last(), "w.png:LOW");
    EXPECT_FALSE(QFile::exists(miniCache() + "w.png"));

    const QString over = session.env.home.path() + "/TEMPLATES/T1/";
    auto *fromTemplate = bind<TFrameEffect>("t.png", ro_template, true, over);
    EXPECT_EQ(fromTemplate->origin(), fo_locallow);
    EXPECT_EQ(calls.last(), "t.png:LOW");
    EXPECT_TRUE(QFile::exists(over + "t.png"));
}

TEST_F(MaskFrame, PictureThatCannotBeHadIsKeptAndAskedForAgain)
{
    const struct
    {
        const char *what;
        bool callback;
        bool fails;
        bool undecodableFile;
        const char *log;
    } cases[] = {
        {"no callback", false, false, false, "_OnWebResNeeded not assigned"},
        {"failing callback", true, true, false, "download effect resource error"},
        {"undecodable file", true, false, true, "TMaskEffect picture not loaded: gone.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<WebResNeededGuard> none;
        if (!c.callback) {
            none.emplace(TOnWebResNeeded());
        }
        failFetch = c.fails;
        if (c.undecodableFile) {
            QFile f(dirImas + "gone.png");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        auto *mask = bind<TMaskEffect>("gone.png", ro_colec, true);
        auto *image = dynamic_cast<TDtpImage *>(mask->pare);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->FindDtpEffect<TMaskEffect>(), mask);
        EXPECT_EQ(mask->filename(), "gone.png");
        EXPECT_TRUE(mask->bitmap().isNull());
        EXPECT_TRUE(logged(c.log));
        QImage photo = plainPicture(20, 20, 0xFF3366CCu);
        mask->Apply(photo, false, {}, 300);
        EXPECT_EQ(photo.pixel(5, 5), 0xFF3366CCu); // rendered without
        image->Rerender();                          // the host renders on

        // Once the picture is there, the next highres takes it.
        QFile::remove(dirImas + "gone.png");
        writePicture("gone.png", plainPicture(50, 50, 0xFF000000u));
        mask->highres(true);
        EXPECT_EQ(mask->origin(), fo_weblow);
        EXPECT_EQ(mask->bitmap().size(), QSize(50, 50));
        QFile::remove(dirImas + "gone.png");
    }
}

TEST_F(MaskFrame, NamesLeadingOutOfTheFolderAreRefused)
{
    writePicture("evil.png", plainPicture(10, 10, 0xFF000000u), session.env.home.path() + "/PROJECTS/");
    for (const QString &name : {QStringLiteral("../evil.png"), QStringLiteral("/etc/evil.png"),
                                QStringLiteral("..\\evil.png")}) {
        auto *mask = bind<TMaskEffect>(name, ro_colec, false);
        EXPECT_TRUE(mask->bitmap().isNull()) << name.toStdString();
        EXPECT_EQ(mask->filename(), name);
        mask->highres(true);
        EXPECT_TRUE(mask->bitmap().isNull());
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(logged("picture name refused: ../evil.png"));
}

TEST_F(MaskFrame, LowresShrinksAndHighresLoadsTheWorkingPictureAgain)
{
    writePicture("m.png", plainPicture(800, 600, 0xFF000000u));
    auto *mask = bind<TMaskEffect>("m.png", ro_colec, false);
    QImage photo = plainPicture(80, 60, 0xFFFFFFFFu);
    mask->Apply(photo, false, {}, 300);
    mask->lowres();
    EXPECT_EQ(mask->origin(), fo_localmini);
    EXPECT_EQ(mask->bitmap().size(), QSize(1, 1));
    EXPECT_TRUE(mask->maskdata().pmask.empty());
    mask->highres(true);
    EXPECT_EQ(mask->origin(), fo_locallow);
    EXPECT_GT(mask->bitmap().width(), 256);
    EXPECT_EQ(qAlpha(mask->bitmap().pixel(5, 5)), 0); // inverted as when loaded
    EXPECT_TRUE(mask->pare->mustrepaint().enabled);
}

TEST_F(MaskFrame, DownloadedPictureIsWrittenThenLoaded)
{
    auto *frame = bind<TFrameEffect>("d.png", ro_colec, true);
    ASSERT_EQ(frame->origin(), fo_webmini);
    TWebResource job("http://lab/d.png", {}, nullptr, QString());
    TImaAction tag(frame->id(), true);
    job.p = &tag;
    job.st = pngOf(plainPicture(320, 240, 0xFF00FF00u));
    frame->OnImageDownloaded(&job);
    EXPECT_TRUE(QFile::exists(dirImas + "d.png"));
    EXPECT_TRUE(QDir(dirImas).entryList(QDir::Files | QDir::Hidden).filter(".tmp").isEmpty()); // renamed into place

    // The queued load's result.
    TLocalImage loaded(dirImas + "d.png", {}, nullptr, false);
    TImaAction loadTag(frame->id(), true);
    loaded.p = &loadTag;
    loaded.bm = plainPicture(320, 240, 0xFF00FF00u);
    frame->OnImageLoaded(&loaded);
    EXPECT_EQ(frame->origin(), fo_weblow);
    EXPECT_EQ(frame->bitmap().size(), QSize(320, 240));
    EXPECT_TRUE(frame->pare->mustrepaint().dodocchange);

    // A failed load keeps what the effect had.
    TLocalImage failed(dirImas + "d.png", {}, nullptr, false);
    failed.setError(true);
    frame->OnImageLoaded(&failed);
    EXPECT_EQ(frame->bitmap().size(), QSize(320, 240));

    // An empty download needs the file.
    auto *other = bind<TFrameEffect>("e.png", ro_colec, true);
    TWebResource empty("http://lab/e.png", {}, nullptr, QString());
    EXPECT_EQ(errorOf([&] { other->OnImageDownloaded(&empty); }), "download error");
}

// Whatever the control's size: a repaint alone would show the photo as it
// was rendered with the one-pixel picture that lowres left.
TEST_F(MaskFrame, LateWorkingPictureRendersThePhotoAgain)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large);
        writePicture("m.png", plainPicture(64, 48, 0xFF000000u));
        auto *mask = bind<TMaskEffect>("m.png", ro_colec, true);
        auto *image = static_cast<TDtpImage *>(mask->pare);
        image->control()->SetBounds(0, 0, large ? 900 : 400, 300);
        const qint64 before = image->PaintBoxBm().cacheKey();
        TLocalImage loaded(dirImas + "m.png", {}, nullptr, false);
        loaded.bm = plainPicture(640, 480, 0xFF000000u);
        mask->OnImageLoaded(&loaded);
        EXPECT_NE(image->PaintBoxBm().cacheKey(), before);
    }
}

namespace {

// A soft-edged oval: opaque in the middle, fading out.
QImage softOvalMask(int w, int h)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    QPainter p(&bm);
    QRadialGradient g(QPointF(w / 2.0, w / 2.0), w / 2.0);
    g.setColorAt(0, QColor(0, 0, 0, 255));
    g.setColorAt(0.6, QColor(0, 0, 0, 255));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setTransform(QTransform().translate(w / 2.0, h / 2.0).scale(1, double(h) / w).translate(-w / 2.0, -w / 2.0));
    p.fillRect(QRectF(0, 0, w, w), g);
    return bm;
}

} // namespace

// Four photos drawn by the page's scene: masked, framed, both, and both on a
// portrait frame (the landscape pictures turned), side by side on the page.
TEST_F(MaskFrame, RenderedPhotosMatchGolden)
{
    doc->setDocDpi(60);
    // The photos are colour fills without a picture: shown fully opaque.
    session.prod.VoidImaTransp = 100;
    page->SetSize(page->DocWidth(), page->DocHeight(), true); // laid out in the scene
    writePicture("oval.png", softOvalMask(400, 300));
    writePicture("band.png", maskframepictures::bandFrame(400, 300, 0xFFB08030u, QRectF(0.2, 0.06, 0.74, 0.88)));
    const struct
    {
        bool mask, frame, portrait;
    } cells[] = {{true, false, false}, {false, true, false}, {true, true, false}, {true, true, true}};
    int i = 0;
    for (const auto &c : cells) {
        auto *image = addShape<TDtpImage>(page, "TDtpImage", 10 + 90 * i + (c.portrait ? 10 : 0), c.portrait ? 10 : 20,
                                          c.portrait ? 60 : 80, c.portrait ? 80 : 60);
        image->Setcolor(0xFF1E5AC8u);
        image->Setcolor2(0xFFF0A028u);
        image->Setcolordir(1);
        Timainfo info;
        info.origin = ro_colec;
        if (c.mask)
            image->AddDtpEffect<TMaskEffect>()->LoadImageFromFile(dirImas + "oval.png", false, false, {}, QString(),
                                                                  false, &info, true, true);
        if (c.frame)
            image->AddDtpEffect<TFrameEffect>()->LoadImageFromFile(dirImas + "band.png", false, false, {}, QString(),
                                                                   false, &info, true, true);
        image->Refresh();
        ++i;
    }
    const double px = 60 / 25.4;
    const QImage sheet = renderPageArea(page, QRectF(0, 0, qRound(370 * px), qRound(100 * px)));
    sheet.save(testsupport::renderOutputPath("maskframe_photos_actual"), "PNG");
    EXPECT_EQ(testsupport::matchesGolden(sheet, "pageobjects/maskframe_photos.png", 3, 40), QString());
}

TEST_F(MaskFrame, StreamWithoutAPictureChangesNothing)
{
    writePicture("m.png", plainPicture(40, 30, 0xFF000000u));
    auto *mask = bind<TMaskEffect>("m.png", ro_colec, false);
    QBuffer junk;
    junk.setData("?not a picture");
    junk.open(QIODevice::ReadOnly);
    EXPECT_FALSE(errorOf([&] { mask->LoadImageFromStream(&junk, "x.png", false, false, {}, QString(), nullptr); })
                     .isEmpty());
    EXPECT_EQ(mask->filename(), "m.png");
    EXPECT_EQ(mask->bitmap().size(), QSize(40, 30));
}

// A picture loaded into a mask or frame ends every change it opens: loaded
// with its change event it is one step of its own; loaded without (a copy
// that brackets the change itself) it opens none; a file that cannot be
// read leaves the page's counter where it was. A change left open would
// take every later edit of the page into its step unseen.
TEST_F(MaskFrame, ALoadedPictureEndsEveryChangeItOpens)
{
    writePicture("m.png", plainPicture(40, 30, 0xFF000000u));
    doc->setCurrentpage(page);
    auto *image = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
    ASSERT_EQ(page->changing(), 0);
    const struct
    {
        const char *what;
        bool exists, loadresources, doshapechange;
        int steps;
    } rows[] = {
        {"with its change event", true, true, true, 1},
        {"without its change event", true, true, false, 0},
        {"without loading the picture", true, false, true, 0},
        {"a file that cannot be read", false, true, true, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        auto *mask = static_cast<TMaskEffect *>(image->AddDtpEffect<TMaskEffect>());
        doc->ClearUndos();
        const QString file = dirImas + (r.exists ? "m.png" : "missing.png");
        Timainfo info;
        if (r.exists)
            mask->LoadImageFromFile(file, false, false, {}, QString(), true, &info, r.loadresources, r.doshapechange);
        else
            EXPECT_ANY_THROW(mask->LoadImageFromFile(file, false, false, {}, QString(), true, &info, r.loadresources,
                                                     r.doshapechange));
        EXPECT_EQ(page->changing(), 0);
        EXPECT_EQ(doc->UndosCount(), r.steps);
        // The next edit of the page is a step of its own.
        image->RemoveDtpEffect(effectClass<TMaskEffect>());
        EXPECT_EQ(doc->UndosCount(), r.steps + 1);
        EXPECT_EQ(page->changing(), 0);
    }
}
