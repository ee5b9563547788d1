// The windowless thumbnails: lazy loading, the image loader's jobs, the
// paint geometry and the registry.
#include "sessiontest.h"

#include "../foundation/picturefixtures.h"

#include "picturesettings.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "usessionworkers.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"

#include <QMimeData>
#include <QUrl>

#include <memory>

namespace {

// An image loader that takes jobs and never works on them, so the test
// sees the queue and finishes the jobs itself.
class HeldImageLoader : public TImageLoader
{
protected:
    // Calls the base thread's Execute and so skips TImageLoader's own, which leaves queued jobs in
    // LPending until a test removes them.
    void Execute() override { WorkerThread::Execute(); }
};

// The members depend on their order: the factory has to be in place before startedSession() runs,
// so that an image loader created for the session is the held one. Destruction goes the other way
// round, and the session environment goes last.
class ThumbLoading : public ::testing::Test
{
protected:
    SessionEnvironment env;
    SessionWorkerFactoryGuard factory{[](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        if (kind == SessionWorkerKind::imageloader)
            return std::make_unique<HeldImageLoader>();
        // Clearing the installed factory first lets createSessionWorker build its ordinary worker
        // instead of coming back into this lambda. Putting it back afterwards keeps later requests
        // passing through here.
        const SessionWorkerFactory mine = sessionWorkerFactory();
        setSessionWorkerFactory({});
        auto worker = createSessionWorker(kind);
        setSessionWorkerFactory(mine);
        return worker;
    }};
    TSession *s = startedSession();
    fixtures::TempFolder folder;

    // Copies the waiting jobs, head first, while the list is locked. Tests then look at a snapshot
    // whose references keep the jobs alive, without holding the lock.
    QList<LocalImagePtr> queue()
    {
        TThreadObjectList<TLocalImage>::Locker lock(s->imageloader->LPending);
        QList<LocalImagePtr> L;
        for (const auto &li : s->imageloader->LPending)
            L.append(li);
        return L;
    }
    // The loader's side of a finished job: out of the queue, then the
    // completion on the main thread, the job held by the loader's own
    // reference meanwhile (the thumbnail lets go of its own).
    void finish(LocalImagePtr li, const QImage &bm, int imagew, int imageh, bool error = false)
    {
        {
            // The lock ends with this inner block, so Finalize below runs the completion without
            // holding the queue.
            TThreadObjectList<TLocalImage>::Locker lock(s->imageloader->LPending);
            s->imageloader->LPending.Remove(li.get());
        }
        // The results have to be in the job before Finalize, which hands them on. bm is the small
        // picture, while imagew and imageh are the size of the whole photo; comparing the two
        // shapes decides whether the thumbnail is turned.
        li->bm = bm;
        li->imagew = imagew;
        li->imageh = imageh;
        li->setError(error);
        li->Finalize();
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        return folder.write(name, bytes);
    }
    // Renders without any window. Painting is also what starts a lazy load, so the tests call this
    // for its effect as often as for the image.
    static QImage paint(TWindowLessbasethumb &t) { return t.getdraggablecontrol()->renderOffScreen(); }
};

TEST_F(ThumbLoading, NothingIsReadBeforeTheFirstPaint)
{
    const QString photo = write("a.jpg", fixtures::encodeJpeg(fixtures::gradient(64, 48)));
    TWindowLessImagethumb t(true);
    // With true as the first argument the reading goes through the loader's queue, with false it
    // happens during the paint. The third argument asks for the thumbnail rather than the whole
    // file, and the last is a turn in degrees.
    t.LoadFromfile(true, photo, true, false, 0);
    EXPECT_FALSE(t.loaded());
    EXPECT_TRUE(queue().isEmpty());
    // A thumbnail that was never painted holds a 1x1 bitmap. The size therefore tells this state
    // from the 10x10 placeholder that the first paint puts in.
    EXPECT_EQ(t.getbm().size(), QSize(1, 1));

    paint(t);
    // The placeholder shows while the loader works, and the job is first in line.
    ASSERT_EQ(queue().size(), 1);
    EXPECT_EQ(queue()[0], t.pendingJob());
    EXPECT_EQ(queue()[0]->filename(), photo);
    EXPECT_TRUE(queue()[0]->thumb());
    EXPECT_EQ(t.getbm().size(), QSize(10, 10));
    EXPECT_EQ(qAlpha(t.getbm().pixel(5, 5)), 0);

    // Landscape picture of a portrait photo: turned by 270 degrees.
    int loads = 0;
    t.FOnLoad = [&](TObject *sender) {
        EXPECT_EQ(sender, &t);
        ++loads;
    };
    // The bitmap is 40x30 but the photo is 300x400, so the shapes disagree and the bitmap ends up
    // 30x40 after the turn.
    finish(t.pendingJob(), fixtures::gradient(40, 30), 300, 400);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(t.pendingJob(), nullptr);
    EXPECT_EQ(t.getbm().size(), QSize(30, 40));
}

TEST_F(ThumbLoading, ARepaintMovesAWaitingJobToTheHead)
{
    const QString a = write("a.jpg", fixtures::encodeJpeg(fixtures::gradient(16, 16)));
    TWindowLessImagethumb first(true), second(true);
    first.LoadFromfile(true, a, true, false, 0);
    second.LoadFromfile(true, a, true, false, 0);
    paint(first);
    paint(second);
    ASSERT_EQ(queue().size(), 2);
    // Each painted thumbnail puts its job at the head: after the two paints the queue is second,
    // first. Painting the first one again makes it first, second, so what was shown last is loaded
    // first.
    EXPECT_EQ(queue()[0], second.pendingJob());
    paint(first);
    EXPECT_EQ(queue()[0], first.pendingJob());
}

TEST_F(ThumbLoading, DestructionCancelsTheJobAndALateCompletionIsHarmless)
{
    const QString a = write("a.jpg", fixtures::encodeJpeg(fixtures::gradient(16, 16)));
    auto t = std::make_unique<TWindowLessImagethumb>(true);
    t->LoadFromfile(true, a, true, false, 0);
    paint(*t);
    // This reference, like the queue's, keeps the job alive after the thumbnail is gone, which is
    // what lets the test finish it late.
    const LocalImagePtr job = t->pendingJob();
    ASSERT_TRUE(job);
    t.reset();
    // Destroying the thumbnail only marks the job; the object itself stays until its last
    // reference is dropped.
    EXPECT_TRUE(job->discart);
    // The loader had it in hand already: its completion finds no thumbnail.
    finish(job, fixtures::gradient(8, 8), 8, 8);
    EXPECT_EQ(job->p, nullptr);
}

TEST_F(ThumbLoading, ASecondRequestWithdrawsTheWaitingJob)
{
    const QString a = write("a.jpg", fixtures::encodeJpeg(fixtures::solid(16, 16, qRgb(255, 0, 0))));
    const QString b = write("b.jpg", fixtures::encodeJpeg(fixtures::solid(16, 16, qRgb(0, 0, 255))));
    TWindowLessImagethumb t(true);
    t.LoadFromfile(true, a, true, false, 0);
    paint(t);
    const LocalImagePtr old = t.pendingJob();
    // The withdrawal happens in the request itself, without waiting for a paint. The new job is
    // made only by the paint that follows.
    t.LoadFromfile(true, b, true, false, 0);
    EXPECT_TRUE(old->discart);
    paint(t);
    // The new request reaches the queue (the withdrawn one's id is still
    // there until the loader drops it) and brings the new picture.
    ASSERT_TRUE(t.pendingJob());
    EXPECT_NE(t.pendingJob(), old);
    EXPECT_EQ(t.pendingJob()->filename(), b);
    // The withdrawn job completes with a red 16x16 picture, yet the thumbnail must keep its 10x10
    // placeholder. Otherwise a slow old job could overwrite a newer request.
    finish(old, fixtures::solid(16, 16, qRgb(255, 0, 0)), 16, 16);
    EXPECT_EQ(t.getbm().size(), QSize(10, 10));
    finish(t.pendingJob(), fixtures::solid(16, 16, qRgb(0, 0, 255)), 16, 16);
    // The colour can be compared exactly because finish hands over the QImage itself; the lossy
    // JPEG files on disk are not decoded here.
    EXPECT_EQ(t.getbm().pixel(3, 3), qRgb(0, 0, 255));
}

TEST_F(ThumbLoading, FailedJobsAndJobsWithoutPicture)
{
    const QString a = write("a.jpg", fixtures::encodeJpeg(fixtures::gradient(16, 16)));
    // A failed job: OnLoadError, the placeholder stays.
    TWindowLessImagethumb t(true);
    int errors = 0;
    t.FOnLoadError = [&](TObject *) { ++errors; };
    t.LoadFromfile(true, a, true, false, 0);
    paint(t);
    finish(t.pendingJob(), QImage(), 0, 0, true);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(t.getbm().size(), QSize(10, 10));

    // A job that comes back without a picture is a load error showing the
    // error picture, not an exception out of the completion.
    TWindowLessImagethumb u(true);
    u.LoadFromfile(true, a, true, false, 0);
    paint(u);
    // The error flag is false here, and only the null picture shows that something went wrong.
    // With no FOnLoadError set, the failure goes to the session's log.
    finish(u.pendingJob(), QImage(), 0, 0);
    EXPECT_EQ(u.getbm(), TWindowLessbasethumb::errorPicture());
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("thumbnail:" + a));
    EXPECT_TRUE(error);
}

TEST_F(ThumbLoading, WholeFilesByExtension)
{
    const QImage picture = fixtures::solid(12, 8, qRgb(0, 128, 0));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool read;
    };
    // The extension decides, in either case of letters. The last row holds valid PNG bytes under a
    // .gif name and is still not read, so its bitmap stays 1x1.
    const Case cases[] = {
        {"p.PNG", fixtures::encodePng(picture), true},   {"p.JPG", fixtures::encodeJpeg(picture), true},
        {"p.jpeg", fixtures::encodeJpeg(picture), true}, {"p.MNG", fixtures::mng({picture, picture}), true},
        {"p.jng", fixtures::jng(picture, false), true},  {"p.gif", fixtures::encodePng(picture), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWindowLessbasethumb t;
        t.LoadFromfile(false, write(c.name, c.bytes), false, false, 0);
        paint(t);
        // loaded() is true even for the .gif that was not read: it says that the load was
        // attempted, not that a picture came of it.
        EXPECT_TRUE(t.loaded());
        EXPECT_EQ(t.getbm().size(), c.read ? QSize(12, 8) : QSize(1, 1));
    }
    EXPECT_TRUE(queue().isEmpty());
    // A turn given with the request is applied.
    TWindowLessbasethumb turned;
    // A quarter turn swaps the sides, so 12x8 becomes 8x12.
    turned.LoadFromfile(false, write("t.png", fixtures::encodePng(picture)), false, false, 90);
    paint(turned);
    EXPECT_EQ(turned.getbm().size(), QSize(8, 12));
}

TEST_F(ThumbLoading, UnreadableFilesShowTheErrorPictureAndAreNotTriedAgain)
{
    const QByteArray jpeg = fixtures::encodeJpeg(fixtures::gradient(64, 48));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool thumb;
    };
    // The rows are a JPEG cut to its first third, PNG bytes under a .jpg name, two empty files,
    // and a file that is never written. The flag chooses between reading the whole file and
    // reading its thumbnail.
    const Case cases[] = {
        {"truncated.jpg", jpeg.left(jpeg.size() / 3), false},
        {"png.jpg", fixtures::encodePng(fixtures::gradient(8, 8)), false},
        {"empty.png", QByteArray(), false},
        {"empty.jpg", QByteArray(), true},
        {"gone.jpg", QByteArray(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For gone.jpg only the path is formed, so opening the file fails; the other rows are
        // written to disk.
        const QString path = QString(c.name) == "gone.jpg" ? folder.path(c.name) : write(c.name, c.bytes);
        // Without OnLoadError: logged, the error picture, nothing leaves the paint.
        TWindowLessbasethumb t;
        t.LoadFromfile(false, path, c.thumb, false, 0);
        EXPECT_NO_THROW(paint(t));
        if (QString(c.name) == "png.jpg" && t.getbm() != TWindowLessbasethumb::errorPicture()) {
            // The JPEG reader took the PNG by its content: a picture all the same.
            EXPECT_EQ(t.getbm().size(), QSize(8, 8));
            continue;
        }
        EXPECT_EQ(t.getbm(), TWindowLessbasethumb::errorPicture());
        bool error = false;
        EXPECT_TRUE(s->GetLog(error).contains("thumbnail:" + path));
        // With it: the handler has it, once.
        TWindowLessbasethumb u;
        int errors = 0;
        u.FOnLoadError = [&](TObject *) { ++errors; };
        u.LoadFromfile(false, path, c.thumb, false, 0);
        paint(u);
        // The second paint must not read the file again: a failed load counts as done, and the
        // handler's count stays at 1.
        paint(u);
        EXPECT_EQ(errors, 1);
    }
}

TEST_F(ThumbLoading, APictureAboveThePixelLimitShowsTheErrorPicture)
{
    // The limit applies beyond this thumbnail, so the destructor puts the default back however the
    // test ends. The 64x48 picture has 3072 pixels, well above the 1000 set here.
    struct PixelLimit
    {
        explicit PixelLimit(qint64 pixels) { SetMaxPicturePixels(pixels); }
        ~PixelLimit() { SetMaxPicturePixels(DefaultMaxPicturePixels); }
    } limit(1000);
    const QString big = write("big.jpg", fixtures::encodeJpeg(fixtures::gradient(64, 48)));
    // Both ways of reading have to respect the limit, the whole file as well as the thumbnail.
    for (bool thumb : {false, true}) {
        SCOPED_TRACE(thumb);
        TWindowLessbasethumb t;
        t.LoadFromfile(false, big, thumb, false, 0);
        EXPECT_NO_THROW(paint(t));
        EXPECT_EQ(t.getbm(), TWindowLessbasethumb::errorPicture());
    }
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("thumbnail:" + big));
}

TEST_F(ThumbLoading, ImmediateThumbnailsAreReadOnTheSpot)
{
    // A 30x60 picture has to come out upright: the thumbnail read from it must not be turned when
    // its shape already agrees with the photo's.
    const QString portrait = write("portrait.jpg", fixtures::encodeJpeg(fixtures::gradient(30, 60)));
    TWindowLessbasethumb t;
    t.LoadFromfile(false, portrait, true, false, 0);
    paint(t);
    EXPECT_GT(t.getbm().height(), t.getbm().width());
    EXPECT_TRUE(queue().isEmpty());
}

TEST(ThumbOrientation, TurnsOnlyWhenBitmapAndImageDisagree)
{
    struct Case
    {
        int bw, bh, iw, ih;
        bool turn;
    };
    // A turn is needed when one is upright and the other is not. A square photo also turns a
    // bitmap that is not square (40x30 for 300x300), while a square bitmap is never turned.
    const Case cases[] = {
        {40, 30, 300, 400, true},  {40, 30, 400, 300, false}, {30, 40, 400, 300, true},
        {30, 40, 300, 400, false}, {40, 30, 300, 300, true},  {30, 40, 300, 300, true},
        {30, 30, 300, 400, false}, {30, 30, 400, 300, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thumbNeedsTurn(c.bw, c.bh, c.iw, c.ih), c.turn) << c.bw << "x" << c.bh << " " << c.iw << "x" << c.ih;
}

TEST(ThumbPaint, GeometryTable)
{
    struct Case
    {
        qreal W, H;
        int bw, bh, mL, mR, mT, mB, T;
        bool border;
        QRect target;
        QRectF borderRect;
    };
    // In the first row 200x100 is scaled to 150x75 and its top is (96 - 75) / 2 = 10.5, rounded to
    // 10. In the third, the margins leave 140x90, so the picture is 90x90 and starts at 5 + (140 -
    // 90) / 2 = 30. The borders start at T / 4 and end T / 2 before the far edges: T 4 gives 1 and
    // 148, 94; T 6 gives 1.5 and 98, 47.
    const Case cases[] = {
        // Wide picture: fills the width.
        {150, 96, 200, 100, 0, 0, 0, 0, 4, false, QRect(0, 10, 150, 75), {}},
        // Tall picture: fills the height.
        {150, 96, 100, 200, 0, 0, 0, 0, 4, false, QRect(51, 0, 48, 96), {}},
        // Margins and a border; then 50.5 rounds to 50 (halves to even).
        {150, 96, 100, 100, 5, 5, 3, 3, 4, true, QRect(30, 3, 90, 90), QRectF(QPointF(1, 1), QPointF(148, 94))},
        {101, 50, 2, 1, 0, 0, 0, 0, 6, true, QRect(0, 0, 101, 50), QRectF(QPointF(1.5, 1.5), QPointF(98, 47))},
        {150, 96, 7, 5, 0, 0, 0, 0, 4, false, QRect(8, 0, 134, 96), {}},
    };
    for (const Case &c : cases) {
        const ThumbPaintGeometry g =
            thumbPaintGeometry(c.W, c.H, c.bw, c.bh, c.mL, c.mR, c.mT, c.mB, c.T, c.border);
        EXPECT_TRUE(g.picture);
        EXPECT_EQ(g.target, c.target) << c.bw << "x" << c.bh;
        EXPECT_EQ(g.back, QRectF(0, 0, c.W - 1, c.H - 1));
        EXPECT_EQ(g.border, c.border);
        // Rows without a border leave borderRect empty in the table, and it is not compared for
        // them.
        if (c.border) {
            EXPECT_EQ(g.borderRect, c.borderRect);
            EXPECT_EQ(g.borderWidth, c.T);
        }
    }
    // A bitmap without width cannot be scaled to the box, so there is no picture, and the border
    // is dropped too although it was asked for.
    const ThumbPaintGeometry none = thumbPaintGeometry(150, 96, 0, 10, 0, 0, 0, 0, 4, true);
    EXPECT_FALSE(none.picture);
    EXPECT_FALSE(none.border);
}

// Sets the thumbnail colours for a test.
class ThumbColoursGuard
{
public:
    // The old colours are saved in the initialiser list, before the body replaces them. They are
    // shared by all thumbnails, so a test that did not restore them would change the next one's.
    explicit ThumbColoursGuard(const ThumbnailColours &c) : m_old(thumbnailColours()) { setThumbnailColours(c); }
    ~ThumbColoursGuard() { setThumbnailColours(m_old); }

private:
    ThumbnailColours m_old;
};

TEST(ThumbPaint, BackgroundBorderAndPictureOnTheBox)
{
    ThumbnailColours c;
    c.borderWidth = 8;
    ThumbColoursGuard colours(c);
    TWindowLessbasethumb t;
    t.setbackcolor(0xFFFFFFFF);
    t.setpencolor(0xFFFF0000);
    t.setmarginsL(20);
    t.setmarginsR(20);
    t.setmarginsT(20);
    t.setmarginsB(20);
    // The margins of 20 leave 110x56 of the 150x96 box, so the square picture becomes 56x56 and
    // starts at x = 20 + (110 - 56) / 2 = 47. That is why x = 40 is still background and x = 75 is
    // picture.
    t.setbm(fixtures::solid(10, 10, qRgb(0, 0, 255)));
    const QImage shown = t.getdraggablecontrol()->renderOffScreen();
    ASSERT_EQ(shown.size(), QSize(150, 96));
    EXPECT_EQ(QColor(shown.pixel(75, 48)), QColor(0, 0, 255));  // picture in the middle
    EXPECT_EQ(QColor(shown.pixel(3, 48)), QColor(255, 0, 0));   // border 8 wide from 2
    EXPECT_EQ(QColor(shown.pixel(12, 48)), QColor(255, 255, 255)); // background inside
    EXPECT_EQ(QColor(shown.pixel(40, 48)), QColor(255, 255, 255)); // left of the picture
}

TEST(ThumbPaint, EndUpdateRepaintsOnlyAtZeroWhenParented)
{
    struct Counting : TWindowLessbasethumb
    {
        int paints = 0;
        void Paint(QPainter &c) override
        {
            ++paints;
            TWindowLessbasethumb::Paint(c);
        }
    };
    // Declared before the thumbnail so that it is destroyed after it; a QWidget deletes the
    // children it still has.
    QWidget host;
    host.resize(300, 200);
    Counting t;
    t.getvisualcontrol()->setParent(&host);
    host.show();
    // Lets the first paints of the shown window happen now, so that they are not counted as the
    // effect of endupdate.
    QCoreApplication::processEvents();
    const int before = t.paints;
    t.beginupdate();
    t.beginupdate();
    // Two beginupdate calls are open, so this one only brings the count from 2 to 1 and must not
    // cause a paint.
    t.endupdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.paints, before);
    t.endupdate();
    QCoreApplication::processEvents();
    // Compared with greater than, since the window system may add paints of its own.
    EXPECT_GT(t.paints, before);

    // Unparented: no repaint is asked at all.
    Counting lone;
    lone.beginupdate();
    lone.endupdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(lone.paints, 0);
}

TEST(ThumbRegistry, DropsTakeOnlyLiveThumbnails)
{
    auto t = std::make_unique<TWindowLessImagethumb>(true);
    TDragSourceMime mime(t.get());
    EXPECT_EQ(TDragSourceMime::sourceOf(&mime), t.get());
    EXPECT_TRUE(Tcontroller::instance()->holds(t.get()));
    t.reset();
    // The mime data outlives its source here. The source has to be looked up among the live
    // thumbnails, or a drop would get a dangling pointer.
    EXPECT_EQ(TDragSourceMime::sourceOf(&mime), nullptr);
    // A file manager's data carries no thumbnail.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
    EXPECT_EQ(TDragSourceMime::sourceOf(&files), nullptr);
}

TEST(ThumbAnimate, MovesAndScalesTheLayout)
{
    TWindowLessbasethumb t;
    // Without animation the new place and scale hold at once: half of the 150 wide box is 75.
    t.Animate(0.5, 10, 20, false);
    EXPECT_EQ(t.getvisualcontrol()->thumbScale(), 0.5);
    EXPECT_EQ(t.getvisualcontrol()->thumbPos(), QPointF(10, 20));
    EXPECT_EQ(t.getvisualcontrol()->width(), 75);
    t.Animate(1, 30, 40, true);
    EXPECT_TRUE(t.getvisualcontrol()->animating());
    // Jumps to the end of the running animation, so the test needs no waiting and the final values
    // are exact.
    t.getvisualcontrol()->finishAnimation();
    EXPECT_EQ(t.getvisualcontrol()->thumbScale(), 1.0);
    EXPECT_EQ(t.getvisualcontrol()->thumbPos(), QPointF(30, 40));
}

} // namespace
