// The image loader: thumbnails, working copies with the project cache,
// twins, CMYK, discarded jobs and failures.
#include "workerstestutil.h"

#include "imageloader.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace {

struct Loaded
{
    int calls = 0;
    bool error = false;
    QSize size;
    int imagew = 0, imageh = 0;
    QImage bm;
};

LocalImagePtr imageJob(const QString &file, Loaded &out, bool thumb, TObject *tag = nullptr)
{
    return std::make_shared<TLocalImage>(
        file,
        [&out](TObject *sender) {
            auto *li = static_cast<TLocalImage *>(sender);
            ++out.calls;
            out.error = li->error();
            out.size = li->bm.size();
            out.imagew = li->imagew;
            out.imageh = li->imageh;
            out.bm = li->bm;
            delete li->p;
            li->p = nullptr;
        },
        tag, thumb);
}

using ImageLoads = WorkersTest;

// The working copy: whole up to the thumbnail side, else reduced to it and
// cached; a thumbnail never exceeds 256 pixels a side.
TEST_F(ImageLoads, WorkingCopiesAndThumbnails)
{
    setThumbSide(512);
    const struct
    {
        QString name;
        QSize photo;
        bool thumb;
        QSize loaded;
        bool cached;
    } cases[] = {
        {"exact.jpg", {512, 700}, false, {512, 700}, false},
        {"onemore.jpg", {513, 513}, false, {512, 512}, true},
        {"large.jpg", {4000, 3000}, false, {683, 512}, true},
        {"wide.png", {1200, 600}, false, {1024, 512}, true},
        {"thumb.jpg", {2000, 1000}, true, {256, 128}, false},
        {"thumbsmall.png", {100, 80}, true, {100, 80}, false},
    };
    const QString cache = session->GetDirImas() + "CACHE/";
    for (const auto &c : cases) {
        const QImage picture = fixtures::gradient(c.photo.width(), c.photo.height());
        const QString file = writePhoto(c.name, c.name.endsWith(".png") ? fixtures::encodePng(picture)
                                                                        : fixtures::encodeJpeg(picture));
        Loaded got;
        ASSERT_TRUE(session->LoadImage(imageJob(file, got, c.thumb, new TImaAction(c.name, false)), -1));
        ASSERT_TRUE(waitFor([&] { return got.calls == 1; })) << c.name.toStdString();
        EXPECT_FALSE(got.error) << c.name.toStdString();
        EXPECT_LE(std::max(got.size.width(), got.size.height()), c.thumb ? 256 : 100000);
        EXPECT_EQ(got.size, c.loaded) << c.name.toStdString();
        if (c.thumb)
            EXPECT_EQ(QSize(got.imagew, got.imageh), c.photo) << c.name.toStdString();
        else
            EXPECT_EQ(QSize(got.imagew, got.imageh), c.loaded) << c.name.toStdString();
        EXPECT_EQ(QFileInfo::exists(cache + c.name), c.cached) << c.name.toStdString();
    }
    // The cached copy serves the next load; a changed photo is not served
    // an old copy.
    Loaded again;
    session->LoadImage(imageJob(photos.filePath("large.jpg"), again, false), -1);
    ASSERT_TRUE(waitFor([&] { return again.calls == 1; }));
    EXPECT_EQ(again.size, QSize(683, 512));
    writePhoto("large.jpg", fixtures::encodeJpeg(fixtures::gradient(3000, 4000)));
    Loaded changed;
    session->LoadImage(imageJob(photos.filePath("large.jpg"), changed, false), -1);
    ASSERT_TRUE(waitFor([&] { return changed.calls == 1; }));
    EXPECT_EQ(changed.size, QSize(512, 683));
}

// A missing ".PNG" loads its ".JNG" twin, else its ".MNG" twin; a CMYK JPEG
// comes out in its colours.
TEST_F(ImageLoads, TwinsAndCmyk)
{
    setThumbSide(64);
    writePhoto("a.jng", fixtures::jng(fixtures::solid(40, 30, qRgb(250, 0, 0)), false));
    writePhoto("b.mng", fixtures::mng({fixtures::solid(20, 10, qRgb(0, 0, 250))}));
    QByteArray cmyk;
    for (int i = 0; i < 200 * 150; ++i)
        cmyk += QByteArray::fromHex("ff0000ff"); // inverted CMYK: cyan 0, magenta 100 %, yellow 100 %: red
    writePhoto("c.jpg", fixtures::encodeJpegSamples(200, 150, cmyk, {fixtures::JpegKind::Cmyk, false, 95, {}, {}}));
    const struct
    {
        QString name;
        QSize size;
        QRgb colour;
    } cases[] = {
        {"a.PNG", {40, 30}, qRgb(250, 0, 0)},
        {"b.png", {20, 10}, qRgb(0, 0, 250)},
        {"c.jpg", {85, 64}, qRgb(255, 0, 0)},
    };
    for (const auto &c : cases) {
        Loaded got;
        session->LoadImage(imageJob(photos.filePath(c.name), got, false), -1);
        ASSERT_TRUE(waitFor([&] { return got.calls == 1; })) << c.name.toStdString();
        EXPECT_FALSE(got.error) << c.name.toStdString();
        EXPECT_EQ(got.size, c.size) << c.name.toStdString();
        const QRgb px = got.bm.pixel(got.bm.width() / 2, got.bm.height() / 2);
        EXPECT_LE(std::abs(qRed(px) - qRed(c.colour)) + std::abs(qGreen(px) - qGreen(c.colour)) +
                      std::abs(qBlue(px) - qBlue(c.colour)),
                  30)
            << c.name.toStdString() << " " << std::hex << px;
    }
}

// A discarded job leaves with its tag and without a callback; a failed load
// still calls back, with error set; a failing callback ends nothing.
TEST_F(ImageLoads, DiscardedFailedAndFailingJobs)
{
    const QString good = writePhoto("good.jpg", fixtures::encodeJpeg(fixtures::solid(50, 40, qRgb(1, 2, 3))));
    const QString corrupt = writePhoto("corrupt.jpg", QByteArray("\xFF\xD8\xFF\xE0garbage", 11));
    session->hybernatememconsumers();
    std::atomic<int> freed{0};
    Loaded dropped, missing, broken, after;
    session->LoadImage(imageJob(good, dropped, false, new CountedTag("gone", freed)), -1);
    session->LoadImage(imageJob(photos.filePath("none.jpg"), missing, false, new TImaAction("m", false)), -1);
    session->LoadImage(imageJob(corrupt, broken, false, new TImaAction("c", false)), -1);
    auto throwing = std::make_shared<TLocalImage>(good, [](TObject *) { throw Exception("receiver broke"); },
                                                  nullptr, false);
    session->LoadImage(throwing, -1);
    session->LoadImage(imageJob(good, after, false, new TImaAction("after", false)), -1);
    session->CancelLoadImage("gone");
    session->unhybernatememconsumers();
    ASSERT_TRUE(waitFor([&] { return after.calls == 1; }));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(missing.calls, 1);
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(broken.calls, 1);
    EXPECT_TRUE(broken.error);
    EXPECT_FALSE(after.error);
    EXPECT_TRUE(logHas("E:imageloader:" + photos.filePath("none.jpg") + ":THUMB=0/ exception:Image not found: " +
                       photos.filePath("none.jpg") + ":directoryexists=-1"));
    EXPECT_TRUE(logHas("E:imageloader:" + corrupt + ":THUMB=0/ exception:"));
    EXPECT_TRUE(logHas("E:finalize exception:receiver broke:" + good));
    EXPECT_EQ(session->LoadImageCount(), 0);
    EXPECT_NE(session->imageloader, nullptr);
}

// Pictures reach their receivers in queue order, each job leaving the queue
// once its callback has run; a job discarded by an earlier callback, loaded
// already or not, gets none and its tag is freed.
TEST_F(ImageLoads, DeliveredInOrderAndDiscardedOnTheWay)
{
    const QString good = writePhoto("order.jpg", fixtures::encodeJpeg(fixtures::solid(40, 30, qRgb(9, 8, 7))));
    session->hybernatememconsumers();
    std::atomic<int> freed{0};
    QStringList order;
    const auto job = [&](const QString &id, TObject *tag) {
        return std::make_shared<TLocalImage>(
            good,
            [&order, this, id](TObject *sender) {
                auto *li = static_cast<TLocalImage *>(sender);
                order << id;
                if (id == "a")
                    session->CancelLoadImage("c");
                delete li->p;
                li->p = nullptr;
            },
            tag, true);
    };
    for (const QString id : {"a", "b"})
        ASSERT_TRUE(session->LoadImage(job(id, new TImaAction(id, false)), -1));
    ASSERT_TRUE(session->LoadImage(job("c", new CountedTag("c", freed)), -1));
    for (const QString id : {"d", "e"})
        ASSERT_TRUE(session->LoadImage(job(id, new TImaAction(id, false)), -1));
    session->unhybernatememconsumers();
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }));
    EXPECT_EQ(order, QStringList({"a", "b", "d", "e"}));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(session->LoadImageCount(), 0);
    TThreadObjectList<TLocalImage>::Locker lock(session->imageloader->LPending);
    EXPECT_EQ(session->imageloader->LPending.Count(), 0);
}


// Pictures loaded while the main thread was busy reach it a few per turn of
// its event loop, so that their thumbnails paint between them and no turn
// hands over all of them at once.
TEST_F(ImageLoads, PilesOfLoadedPicturesAreHandedOverInSmallBatches)
{
    const QString good = writePhoto("pile.jpg", fixtures::encodeJpeg(fixtures::solid(40, 30, qRgb(1, 2, 3))));
    constexpr int count = 13;
    int delivered = 0, sameTurn = 0, mostInOneTurn = 0;
    for (int i = 0; i < count; ++i) {
        // The last one is missing: its failure, logged by the loader, tells
        // that every picture before it is loaded.
        const QString file = i == count - 1 ? photos.filePath("gone.jpg") : good;
        ASSERT_TRUE(session->LoadImage(std::make_shared<TLocalImage>(
                                           file,
                                           [&](TObject *sender) {
                                               auto *li = static_cast<TLocalImage *>(sender);
                                               ++delivered;
                                               // A call queued now runs in the next turn.
                                               mostInOneTurn = std::max(mostInOneTurn, ++sameTurn);
                                               QMetaObject::invokeMethod(
                                                   qApp, [&] { sameTurn = 0; }, Qt::QueuedConnection);
                                               delete li->p;
                                               li->p = nullptr;
                                           },
                                           new TImaAction(QString::number(i), false), true),
                                       -1));
    }
    // The main thread stays busy until the loader has loaded them all.
    QDeadlineTimer deadline(20000);
    while (!logHas("imageloader:" + photos.filePath("gone.jpg")) && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_TRUE(logHas("imageloader:" + photos.filePath("gone.jpg")));
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(waitFor([&] { return delivered == count; }));
    EXPECT_GE(mostInOneTurn, 1);
    EXPECT_LE(mostInOneTurn, 4);
    EXPECT_EQ(session->LoadImageCount(), 0);
}

} // namespace
