// Social photo albums: deep copies and the download jobs they hold.
#include "modeltest.h"
#include "ufbalbum.h"

#include <QByteArray>

// The job type lives above the model; this binary gets a small one.
class TWebResource : public TObject
{
public:
    QByteArray st;
    // Set only by the second callback below, so a test that holds another reference to the job can
    // tell that a record let go of it.
    bool detached = false;
};

namespace {

WebResourcePtr job(const QByteArray &bytes)
{
    auto j = std::make_shared<TWebResource>();
    j->st = bytes;
    return j;
}

class FBAlbum : public ::testing::Test
{
protected:
    // Takes two callbacks, one that copies a job and one that detaches it. As a fixture member it
    // is built anew for each test, which matters because the second test replaces the handling.
    FBDownloadJobHandlingGuard handling{{[](WebResourcePtr &target, const TWebResource &source) {
                                             // Only an empty target gets a new job. An existing
                                             // one is kept and its bytes overwritten, so its other
                                             // holders see the change.
                                             if (!target)
                                                 target = std::make_shared<TWebResource>();
                                             target->st = source.st;
                                         },
                                         [](WebResourcePtr &j) {
                                             // The flag has to be set first: reset() empties the
                                             // caller's pointer, and j could not be followed
                                             // afterwards.
                                             j->detached = true;
                                             j.reset();
                                         }}};
};

} // namespace

TEST_F(FBAlbum, AssignCopiesDeeply)
{
    TObject owner;
    TFBAlbum source;
    source.name = "Playa";
    source.id = "A1";
    source.user = "U";
    source.cover_photo = "C";
    source.data = &owner;
    source.image_stream = job("cover");
    source.LImas = std::make_unique<FBPhotoList>();
    auto *photo = new TFBPhoto;
    photo->album = "A1";
    photo->id = "P1";
    photo->name = "ola";
    photo->image_stream = job("pixels");
    source.LImas->append(photo);
    // A photo without a job, to show that the copy gets a null image_stream and not an empty job.
    source.LImas->append(new TFBPhoto);

    TFBAlbum copy;
    copy.Assign(source);
    EXPECT_EQ(copy.name, "Playa");
    EXPECT_EQ(copy.id, "A1");
    EXPECT_EQ(copy.user, "U");
    EXPECT_EQ(copy.cover_photo, "C");
    // The data pointer itself is copied, not what it points to.
    EXPECT_EQ(copy.data, &owner);
    ASSERT_NE(copy.image_stream, nullptr);
    EXPECT_NE(copy.image_stream, source.image_stream); // its own job
    EXPECT_EQ(copy.image_stream->st, "cover");
    ASSERT_NE(copy.LImas, nullptr);
    ASSERT_EQ(copy.LImas->size(), 2);
    EXPECT_NE(copy.LImas->at(0), photo);
    EXPECT_EQ(copy.LImas->at(0)->name, "ola");
    EXPECT_EQ(copy.LImas->at(0)->image_stream->st, "pixels");
    EXPECT_EQ(copy.LImas->at(1)->image_stream, nullptr);

    // A source without jobs or photos lets go of the copy's.
    WebResourcePtr held = copy.image_stream;
    copy.Assign(TFBAlbum());
    EXPECT_EQ(copy.image_stream, nullptr);
    // held keeps the job alive after the copy dropped it, so its flag can still be read.
    EXPECT_TRUE(held->detached);
    EXPECT_EQ(copy.LImas, nullptr);
}

TEST_F(FBAlbum, JobsAreDetachedWhenTheRecordGoes)
{
    WebResourcePtr held = job("x");
    {
        TFBPhoto p;
        p.image_stream = held;
    }
    EXPECT_TRUE(held->detached);

    // Replaces the fixture's callbacks with empty ones. An assignment that has a job to copy must
    // then fail with an error and not share the pointer.
    setFBDownloadJobHandling({});
    TFBAlbum withJob;
    withJob.image_stream = job("y");
    TFBAlbum target;
    EXPECT_EQ(errorOf([&] { target.Assign(withJob); }), "no download job handling installed");
}
