// The resizer and the uploader: classification, reduced copies, the
// must-upload check, the CRC header, the fallback PUT, retries, progress.
#include "workerstestutil.h"

#include "udtptypes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrlQuery>

#include <mutex>

namespace {

// An RGB picture of quality 90, with a colour profile if one is given. Despite the name, the size
// is the caller's, and several tests ask for small ones.
QByteArray largeJpeg(int w, int h, const QByteArray &icc = {})
{
    return fixtures::encodeJpeg(fixtures::gradient(w, h), {fixtures::JpegKind::Rgb, false, 90, icc, {}});
}

// One sample per pixel, hence w * h bytes, all of the same grey.
QByteArray greyJpeg(int w, int h)
{
    return fixtures::encodeJpegSamples(w, h, QByteArray(w * h, char(120)), {fixtures::JpegKind::Gray, false, 90, {}, {}});
}

// Four samples per pixel, hence w * h * 4 bytes.
QByteArray cmykJpeg(int w, int h)
{
    return fixtures::encodeJpegSamples(w, h, QByteArray(w * h * 4, char(200)), {fixtures::JpegKind::Cmyk, false, 90, {}, {}});
}

// The size limit is 1000 throughout. PNG, grey and CMYK pictures are plain however large they are,
// while RGB JPEGs are not plain even when small. For JPEGs, sameExt compares the extension with
// the format regardless of case, so jpeg differs from jpg.
TEST(UploadRules, Classification)
{
    QTemporaryDir dir;
    auto put = [&](const QString &name, const QByteArray &bytes) {
        testsupport::writeFile(dir.filePath(name), bytes);
        return dir.filePath(name);
    };
    const struct
    {
        QString file;
        QString format;
        bool plain, sameExt;
        QString nameUsed;
    } cases[] = {
        {put("logo.png", fixtures::encodePng(fixtures::gradient(1500, 1500))), "JPG", true, true, "logo.png"},
        {put("small.jpg", largeJpeg(800, 600)), "JPG", false, true, "small.jpg"},
        {put("small2.jpeg", largeJpeg(800, 600)), "jpg", false, false, "small2.jpeg"},
        {put("big.jpg", largeJpeg(2100, 2000)), "jpg", false, true, "big.jpg"},
        {put("grey.jpg", greyJpeg(2100, 2000)), "jpg", true, true, "grey.jpg"},
        {put("cmyk.jpg", cmykJpeg(2100, 2000)), "jpg", true, true, "cmyk.jpg"},
        {put("moved.jpg", largeJpeg(800, 600)).replace(".jpg", ".JPEG"), "jpg", false, true, "moved.JPG"},
    };
    for (const auto &c : cases) {
        QString file = c.file;
        // The last row asks for moved.JPEG, a name that never exists. After this rename only
        // moved.JPG is on disk, and the classification must find it and report it in nameUsed.
        if (file.endsWith(".JPEG"))
            QFile::rename(dir.filePath("moved.jpg"), dir.filePath("moved.JPG"));
        const UploadClassification u = classifyUpload(file, c.format, 1000);
        EXPECT_EQ(u.plain, c.plain) << file.toStdString();
        EXPECT_EQ(u.sameExt, c.sameExt) << file.toStdString();
        EXPECT_EQ(QFileInfo(u.nameUsed).fileName(), c.nameUsed) << file.toStdString();
    }
    // The error carries the full path, so the log can tell which photo failed.
    EXPECT_EQ(errorOf([&] { classifyUpload(put("scan.tif", "II*\0"), "jpg", 1000); }),
              "getimagesize:unknown format:" + dir.filePath("scan.tif"));
}

// The percentage is what is left, not what is done: 4 jobs with 3 done give 25. Halves go to the
// even number: 87.5 becomes 88 and 37.5 becomes 38, but 62.5 becomes 62. A total of 0 gives 0
// rather than a division by zero.
TEST(UploadRules, PendingPercent)
{
    const struct
    {
        int total, done, percent;
    } cases[] = {{4, 3, 25}, {0, 0, 0}, {8, 1, 88}, {8, 5, 38}, {8, 3, 62}, {3, 3, 0}, {3, 0, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(pendingPercent(c.total, c.done), c.percent) << c.total << "/" << c.done;
}

// Adds to the shared fixture a fixed upload size and helpers to queue photos and to find what the
// server received for them.
class Uploads : public WorkersTest
{
protected:
    void SetUp() override
    {
        WorkersTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would use a session that may not exist.
        if (HasFatalFailure())
            return;
        UploadSizeBasis basis;
        basis.error.clear(); // uploadsize2 0: the smallest size, 1000
        // The uploader and the resizer get the same snapshot, so both judge a photo by the same
        // size.
        auto size = std::make_shared<UploadSizeSnapshot>();
        size->publish(basis);
        session->putter->uploadSize = size;
        session->resizer->uploadSize = size;
        session->userid = "U1";
    }

    // Queues an upload job of the photo, origin ro_user unless told.
    LocalResourcePtr upload(const QString &file, int *calls = nullptr, TResOrigin origin = ro_user,
                            bool addasuploaded = false)
    {
        Timainfo info;
        info.origin = origin;
        // The callback writes through calls, so the counter must outlive the job. A null pointer
        // means that the caller does not count.
        session->AddLocalResource(nullptr, file, false, true, addasuploaded,
                                  [calls](TObject *) {
                                      if (calls)
                                          ++*calls;
                                  },
                                  "id", &info, "sender");
        // Hands back the queued job itself, so that a test can watch its retries and its state.
        return session->FindLocalResource(file);
    }
    // The recorded PUTs of a photo (by its upload name).
    QJsonArray putsOf(const QString &uploadName) const
    {
        // Matches the FILE item of the query, which holds the upload name: other.jpeg has to be
        // looked up as other.jpg.
        QJsonArray out;
        for (const QJsonValue &v : server.requests("PutLocalResource"))
            if (QUrlQuery(v.toObject().value("query").toString()).queryItemValue("FILE") == uploadName)
                out.append(v);
        return out;
    }
};

// What is sent for each kind of photo, with its CRC, and what is left behind.
TEST_F(Uploads, PhotosAreSentWithTheirCrcReducedWhereNeeded)
{
    QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    // Here reduced means that the bytes sent differ from the file's. The 2100 x 2000 photo is
    // halved to 1050 x 1000, which brings its shorter side to 1000. The .jpeg photo keeps its 900
    // x 700 but is still written anew, because its extension differs. The grey one is over the
    // limit, yet goes unchanged.
    const struct
    {
        QString name;
        QByteArray bytes;
        bool reduced;
        QSize sentSize;
    } cases[] = {
        {"small.jpg", largeJpeg(800, 600), false, {800, 600}},
        {"big.jpg", largeJpeg(2100, 2000, icc), true, {1050, 1000}},
        {"logo.png", fixtures::encodePng(fixtures::gradient(1200, 1100)), false, {1200, 1100}},
        {"grey.jpg", greyJpeg(2100, 2000), false, {2100, 2000}},
        {"other.jpeg", largeJpeg(900, 700), true, {900, 700}},
    };
    // Sized once and never grown, because the queued jobs keep pointers to its elements.
    std::vector<int> calls(std::size(cases), 0);
    std::vector<int> resized;
    std::vector<float> ratios;
    session->Onresized = [&](int i) { resized.push_back(i); };
    session->OnCompressionRatio = [&](float r) { ratios.push_back(r); };
    for (size_t i = 0; i < std::size(cases); ++i)
        upload(writePhoto(cases[i].name, cases[i].bytes), &calls[i]);
    // Each counter must be exactly 1, so a photo announced twice fails here just as a missing one
    // does.
    ASSERT_TRUE(waitFor([&] { return std::count(calls.begin(), calls.end(), 1) == int(calls.size()); }))
        << logLines().join('\n').toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // The name on the server ends in .jpg for everything but the PNG, whatever the file's own
        // extension is.
        const QString uploadName = QFileInfo(c.name).completeBaseName() + (c.name.endsWith(".png") ? ".png" : ".jpg");
        const QJsonArray puts = putsOf(uploadName);
        ASSERT_EQ(puts.size(), 1) << c.name.toStdString();
        const QByteArray body = bodyOf(puts[0].toObject());
        // The checksum covers the bytes actually sent, so for a reduced photo it is that of the
        // copy and not that of the file.
        EXPECT_EQ(headerOf(puts[0].toObject(), "crc"), QString::number(crcOf(body))) << c.name.toStdString();
        EXPECT_EQ(body == c.bytes, !c.reduced) << c.name.toStdString();
        // QBuffer wants a non-const array, but it is only read from here.
        QBuffer b(const_cast<QByteArray *>(&body));
        QImageReader reader(&b);
        const QImage sent = reader.read();
        EXPECT_EQ(sent.size(), c.sentSize) << c.name.toStdString();
        if (c.name == "big.jpg")
            EXPECT_EQ(sent.colorSpace().iccProfile(), icc) << "the profile travels with the copy";
    }
    EXPECT_TRUE(QDir(photos.filePath("TOUPLOAD")).entryList(QDir::Files).isEmpty()) << "copies are deleted once sent";
    // Two copies were made, for big.jpg and other.jpeg; the three other photos never needed one.
    EXPECT_EQ(resized.size(), 2u);
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_GT(ratios[1], 0.f);
    EXPECT_LT(ratios[1], 1.f);
    bool error = false;
    // Photos that were sent no longer count as pending.
    EXPECT_EQ(session->GetPendingtoUpload(error), 0);
    EXPECT_FALSE(error);
}

// "Y": nothing sent, done. Any other answer of status 200: a failed check,
// tried twice.
TEST_F(Uploads, TheMustUploadCheck)
{
    // This file's content is the server's answer to the check made before each upload.
    server.setFile("ExistsLocalResource.txt", "Y");
    int calls = 0;
    auto known = upload(writePhoto("known.jpg", largeJpeg(300, 200)), &calls);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    // A photo the server already has counts as put, and its callback runs, though no PUT was made.
    EXPECT_TRUE(known->putted());
    EXPECT_TRUE(server.requests("PutLocalResource").isEmpty());

    server.setFile("ExistsLocalResource.txt", "maybe");
    int odd = 0;
    auto unsure = upload(writePhoto("unsure.jpg", largeJpeg(300, 200)), &odd);
    // Two attempts are the limit. The job then stays in the list as failed: no callback, still
    // counted as pending, and the error flag set.
    ASSERT_TRUE(waitFor([&] { return unsure->retries() == 2; }));
    EXPECT_EQ(odd, 0);
    EXPECT_FALSE(unsure->putted());
    EXPECT_TRUE(server.requests("PutLocalResource").isEmpty());
    // The answer itself appears in the log line, along with the number of the retry that follows.
    EXPECT_TRUE(logHas("uploader:" + photos.filePath("unsure.jpg") +
                       ":put exception:must-upload check answered maybe:retry #1"));
    bool error = false;
    EXPECT_EQ(session->GetPendingtoUpload(error), 1);
    EXPECT_TRUE(error);
}

// 411: the fallback client sends again with one CRC header; its read
// time-out is checked with the server before it counts as a failure.
TEST_F(Uploads, FallbackPutAndReadTimeout)
{
    // A rule serves one request: the first PUT of a.jpg gets the 411 and the second one goes
    // through.
    server.addRule({{"action", "PutLocalResource"}, {"status", 411}});
    int calls = 0;
    const QByteArray bytes = largeJpeg(300, 200);
    upload(writePhoto("a.jpg", bytes), &calls);
    ASSERT_TRUE(waitFor([&] { return calls == 1; })) << logLines().join('\n').toStdString();
    server.addRule({{"action", "PutLocalResource"}, {"status", 411}});
    // The 2500 ms exceed both shortened time-outs of the fixture, 2000 and 1500, so the client
    // gives up waiting although the server has the photo.
    server.addRule({{"action", "PutLocalResource"}, {"delayAfterMs", 2500}});
    upload(writePhoto("b.jpg", bytes), &calls);
    ASSERT_TRUE(waitFor([&] { return calls == 2; })) << logLines().join('\n').toStdString();
    const QJsonArray a = putsOf("a.jpg"), b = putsOf("b.jpg");
    ASSERT_EQ(a.size(), 2);
    ASSERT_EQ(b.size(), 2);
    // The refused attempt and the fallback one must both carry the whole photo and the same
    // checksum.
    for (const QJsonArray *puts : {&a, &b})
        for (const QJsonValue &v : *puts) {
            EXPECT_EQ(bodyOf(v.toObject()), bytes);
            EXPECT_EQ(headerOf(v.toObject(), "crc"), QString::number(crcOf(bytes)));
        }
    EXPECT_TRUE(logHas("uploader:" + photos.filePath("b.jpg") + ":put timeout exception:"));
    EXPECT_TRUE(logHas("uploader:checked ok..."));
    // The time-out is logged as an ordinary line, since the check afterwards finds the photo in
    // place.
    EXPECT_FALSE(logHas("E:"));
}

// A check without any reply counts towards offline mode, on the main thread.
TEST_F(Uploads, UnreachableServerCountsAndRetries)
{
    std::vector<int> counts;
    // The handler receives the counter by reference and leaves it alone, so it goes on from 1 to
    // 2. The vector needs no lock as long as the calls come on the main thread.
    session->OnNetUnreachableCount = [&](int &count) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        counts.push_back(count);
    };
    const QString file = writePhoto("far.jpg", largeJpeg(300, 200));
    Timainfo info;
    // Built by hand instead of through the session, so that both addresses can point at a port
    // where nothing listens.
    auto job = std::make_shared<TLocalResource>("http://127.0.0.1:1/x/PutLocalResource?FILE=far.jpg",
                                                "http://127.0.0.1:1/x/ExistsLocalResource?FILE=far.jpg", file,
                                                TNotifyEvent(), false, "id", &info, "s");
    {
        // The uploader is already running and reads this list, so the job is added under its lock.
        TThreadObjectList<TLocalResource>::Locker lock(session->putter->LLocalResPending);
        session->putter->LLocalResPending.Add(job);
    }
    ASSERT_TRUE(waitFor([&] { return job->retries() == 2; }));
    // One count for each of the two attempts: the failed check and the failed PUT after it are not
    // counted separately.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_TRUE(logHas("uploader:" + file + ":checkmustupload exception:(12029)"));
    EXPECT_TRUE(logHas("uploader:" + file + ":put exception:(12029)"));
}

// Progress counts the user's photos only; jobs of other origins neither add
// nor subtract. Progress and speed are reported on the uploader's thread.
TEST_F(Uploads, ProgressCountsTheUsersPhotosOnly)
{
    std::vector<int> seen;
    std::vector<bool> onMain;
    session->OnUploaded = [&](int i) {
        seen.push_back(i);
        onMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    };
    // The speed handler runs on the uploader's thread while the test reads the list, so both take
    // this lock.
    std::mutex speedMutex;
    std::vector<int> speeds;
    bool speedOnMain = false;
    session->OnUploadspeed = [&](int speed) {
        std::lock_guard lock(speedMutex);
        speeds.push_back(speed);
        speedOnMain = speedOnMain || QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    // Holds the uploader back until the four jobs are queued. Otherwise the first photo could be
    // finished before the second is added, and the percentages would depend on timing.
    session->hybernateuploader();
    // Both templates enter as already uploaded, so their files need not exist.
    upload(photos.filePath("template.jpg"), nullptr, ro_template, true);
    upload(photos.filePath("template2.jpg"), nullptr, ro_template, true);
    int calls = 0;
    upload(writePhoto("one.jpg", largeJpeg(300, 200)), &calls);
    upload(writePhoto("two.jpg", largeJpeg(300, 200)), &calls);
    session->unhybernateuploader();
    ASSERT_TRUE(waitFor([&] { return calls == 2 && seen.size() == 2; }));
    // Two photos count: after the first, 1 of 2 is left, which is 50, and then 0. Had the
    // templates been counted as done, the first value would be 25, from 4 jobs with 3 done.
    EXPECT_EQ(seen, (std::vector<int>{50, 0}));
    EXPECT_EQ(onMain, (std::vector<bool>{false, false}));
    // One completed PUT per photo of the user, each reported as speed 0.
    std::lock_guard lock(speedMutex);
    EXPECT_EQ(speeds, (std::vector<int>{0, 0}));
    EXPECT_FALSE(speedOnMain);
}

// Jobs set to avoid leave without a callback; a photo that cannot be judged
// fails alone; a suspended resizer means photos go unchanged; a photo whose
// copy cannot be written goes as it is.
TEST_F(Uploads, OddJobsNeverStopTheUploader)
{
    // Keeps the first photo in the queue, so that the clearing below meets a job not yet begun.
    session->hybernateuploader();
    int avoided = 0;
    auto gone = upload(writePhoto("gone.jpg", largeJpeg(300, 200)), &avoided);
    // Marks the jobs queued so far; the next photo is added afterwards and is therefore still
    // processed.
    session->ClearLocalResources();
    auto tif = upload(writePhoto("scan.tif", "II*\0data"));
    session->unhybernateuploader();
    ASSERT_TRUE(waitFor([&] { return tif->retries() == 2; }));
    // The marked job has left the session's list. The pointer held here keeps it alive, so its
    // file name can still be read.
    ASSERT_TRUE(waitFor([&] { return session->FindLocalResource(gone->filename()) == nullptr; }));
    EXPECT_EQ(avoided, 0);
    EXPECT_TRUE(logHas("E:uploader:" + tif->filename() + ":classify exception:getimagesize:unknown format:"));

    // No room for copies: a file stands where the copies' folder would be.
    testsupport::writeFile(photos.filePath("TOUPLOAD"), "in the way");
    // Large enough to need a reduced copy, so the resizer has to try and fail.
    const QByteArray big = largeJpeg(2100, 2000);
    int calls = 0;
    upload(writePhoto("big.jpg", big), &calls);
    ASSERT_TRUE(waitFor([&] { return calls == 1; })) << logLines().join('\n').toStdString();
    ASSERT_EQ(putsOf("big.jpg").size(), 1);
    // The failed copy costs only the reduction: the original bytes arrive, and the resizer logs
    // the error.
    EXPECT_EQ(bodyOf(putsOf("big.jpg")[0].toObject()), big);
    EXPECT_TRUE(logHas("E:resizer:lc to error:" + photos.filePath("big.jpg") + ":jpegw="));

    // The call toggles, so the second one further down sets the resizer running again before the
    // session ends.
    session->switchsuspendresizer();
    const QByteArray big2 = largeJpeg(2000, 2100);
    upload(writePhoto("big2.jpg", big2), &calls);
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    EXPECT_EQ(bodyOf(putsOf("big2.jpg")[0].toObject()), big2);
    session->switchsuspendresizer();
    EXPECT_NE(session->putter, nullptr);
    EXPECT_NE(session->resizer, nullptr);
}

} // namespace
