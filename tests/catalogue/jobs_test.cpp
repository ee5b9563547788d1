/*
 * Covers the job objects that are handed to background work: web downloads, local pictures,
 * uploads and spell checks. They share a pattern: a job is built with a callback, Finalize marks
 * it done and calls back with the job itself as sender, and a missing callback is accepted. The
 * tests call Finalize directly, so the callback has run by the next line. Beyond that they check
 * what assigning copies, who keeps a job alive once its record lets go, and that properties shared
 * by two threads are read whole.
 */
#include "uThreadObjectList.h"
#include "udtptypes.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "uspellcheckresource.h"
#include "uwebresource.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

namespace {

// Counts the calls but remembers just the latest sender and flag. The callback points back at this
// object, which therefore has to outlive the jobs that use it.
struct Calls
{
    int count = 0;
    TObject *sender = nullptr;
    bool cancel = false;
    TWebresourceEndevent event()
    {
        return [this](TObject *s, bool c) {
            ++count;
            sender = s;
            cancel = c;
        };
    }
};

} // namespace

TEST(WebResource, NewJobAndFinalizeWithAndWithoutCallback)
{
    struct Case
    {
        bool cancel;
        bool cancelGetted;
        int calls;
    };
    // Runs through the four combinations. Cancelling through Finalize still calls back and passes
    // the flag on; CancelGetted is what drops the callback. The job counts as fetched in all four
    // cases.
    for (const Case c : {Case{false, false, 1}, Case{true, false, 1}, Case{false, true, 0}, Case{true, true, 0}}) {
        Calls calls;
        TImaAction tag("IMG1", true);
        TWebResource job("http://lab/x", calls.event(), &tag, "/tmp/x.jpg");
        EXPECT_FALSE(job.getted());
        EXPECT_FALSE(job.removedfromlist);
        EXPECT_FALSE(job.avoided);
        EXPECT_EQ(job.retries, 0);
        EXPECT_TRUE(job.useragent.isEmpty());
        EXPECT_TRUE(job.st.isEmpty());
        EXPECT_EQ(job.p, &tag);
        EXPECT_EQ(job.url(), "http://lab/x");
        EXPECT_EQ(job.file2precheck(), "/tmp/x.jpg");

        if (c.cancelGetted)
            job.CancelGetted();
        job.Finalize(c.cancel);
        EXPECT_TRUE(job.getted()) << c.cancel << c.cancelGetted;
        EXPECT_EQ(calls.count, c.calls);
        if (c.calls) {
            EXPECT_EQ(calls.sender, &job);
            EXPECT_EQ(calls.cancel, c.cancel);
        }
    }
}

TEST(WebResource, AssignCopiesContentButNotQueueState)
{
    Calls calls;
    TImaAction tag("A", false);
    TWebResource source("http://lab/src", calls.event(), &tag, "/src.jpg");
    source.retries = 2;
    source.useragent = "Mozilla/3.0";
    // Puts the source in the fetched state, so the copy has something to take over. This already
    // fires the callback, which is why the count is reset next.
    source.Finalize(false); // getted
    calls.count = 0;

    // The length is given explicitly for the ten raw bytes. The empty payload matters as well: it
    // has to wipe the target's old bytes instead of leaving them.
    for (const QByteArray &bytes : {QByteArray("\x89PNG-bytes", 10), QByteArray()}) {
        source.st = bytes;
        TWebResource target("http://lab/dst", nullptr, nullptr, "/dst.jpg");
        target.st = "previous bytes that must go";
        target.removedfromlist = true;
        target.avoided = true;
        target.assign(source);

        EXPECT_TRUE(target.getted());
        EXPECT_EQ(target.url(), "http://lab/src");
        EXPECT_EQ(target.p, &tag);
        EXPECT_EQ(target.st, bytes);
        EXPECT_EQ(target.retries, 2);
        EXPECT_EQ(target.useragent, "Mozilla/3.0");
        // The local path and the two queue flags belong to the target's own place in a queue, so
        // they must survive the assignment.
        EXPECT_EQ(target.file2precheck(), "/dst.jpg");
        EXPECT_TRUE(target.removedfromlist);
        EXPECT_TRUE(target.avoided);

        target.Finalize(true); // the source's callback, with the target as sender
        EXPECT_EQ(calls.sender, &target);
    }
}

// A job held by a queue and by the record that asked for it: the record going
// away leaves a silent job in the queue, and the last holder frees it once.
TEST(WebResource, DetachedJobOutlivesItsRecordSilently)
{
    Calls calls;
    TImaAction record("R", false);
    TThreadObjectList<TWebResource> queue;
    WebResourcePtr held = std::make_shared<TWebResource>("http://lab/a", calls.event(), &record, QString());
    // Watches the job without holding it, so the test can tell when the last real holder has gone.
    std::weak_ptr<TWebResource> watch = held;
    queue.Add(held);

    // Cuts the link on both sides: the caller's pointer becomes empty, and the job loses its owner
    // and its callback. The queue's share keeps the job itself alive.
    detachWebResource(held);
    EXPECT_FALSE(held);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(queue[0]->p, nullptr);
    queue[0]->Finalize(false);
    EXPECT_EQ(calls.count, 0);
    EXPECT_TRUE(queue[0]->getted());

    WebResourcePtr none;
    detachWebResource(none); // nothing to do
    // The queue held the last share, so clearing it is what frees the job.
    queue.Clear();
    EXPECT_TRUE(watch.expired());
}

TEST(LocalImage, NewJobHasOnePixelBitmapAndFinalizeCallsBack)
{
    TImaAction tag("thumb-1", false);
    TObject *sender = nullptr;
    int calls = 0;
    TLocalImage job(
        "/photos/a.jpg",
        [&](TObject *s) {
            sender = s;
            ++calls;
        },
        &tag, true);
    // The bitmap is a real one-pixel picture from the start, so code that draws it before loading
    // has something valid in hand.
    EXPECT_EQ(job.bm.size(), QSize(1, 1));
    EXPECT_FALSE(job.bm.isNull());
    EXPECT_FALSE(job.loaded());
    EXPECT_FALSE(job.error());
    EXPECT_FALSE(job.discart);
    EXPECT_TRUE(job.thumb());
    EXPECT_EQ(job.imagew, 0);
    EXPECT_EQ(job.imageh, 0);
    EXPECT_EQ(job.filename(), "/photos/a.jpg");
    EXPECT_EQ(job.p, &tag);

    // Loaded means finished, not successful: an error set beforehand survives Finalize, and the
    // callback still comes, so the receiver has to ask for the error itself.
    job.setError(true);
    job.Finalize();
    EXPECT_TRUE(job.loaded());
    EXPECT_TRUE(job.error());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &job);

    TLocalImage silent("/photos/b.jpg", nullptr, nullptr, false);
    silent.Finalize();
    EXPECT_TRUE(silent.loaded());
}

TEST(LocalResource, NewJobFieldsAndFinalize)
{
    int calls = 0;
    TObject *sender = nullptr;
    // A job may start out already marked as uploaded. Finalize leaves both kinds marked and calls
    // back for both, which makes the two calls counted at the end.
    for (bool putted : {false, true}) {
        TLocalResource job(
            "/PutLocalResource?FILE=a.jpg", "/ExistsLocalResource?FILE=a.jpg", "/home/u/photos/Beach.Day.JPG",
            [&](TObject *s) {
                sender = s;
                ++calls;
            },
            putted, "T1", nullptr, "S1");
        EXPECT_EQ(job.putted(), putted);
        EXPECT_EQ(job.url(), "/PutLocalResource?FILE=a.jpg");
        EXPECT_EQ(job.url2(), "/ExistsLocalResource?FILE=a.jpg");
        EXPECT_EQ(job.filename(), "/home/u/photos/Beach.Day.JPG");
        // The folder and the last extension go, earlier dots stay: Beach.Day.JPG becomes
        // Beach.Day.
        EXPECT_EQ(job.filenamenoext(), "Beach.Day");
        EXPECT_EQ(job.targetid(), "T1");
        EXPECT_EQ(job.senderid(), "S1");
        EXPECT_EQ(job.retries(), 0);
        EXPECT_TRUE(job.filetouploadresized().isEmpty());
        EXPECT_FALSE(job.avoid);
        EXPECT_FALSE(job.resizing);
        EXPECT_FALSE(job.resized);
        EXPECT_FALSE(job.resizeerror);

        job.Finalize();
        EXPECT_TRUE(job.putted());
        EXPECT_EQ(sender, &job);
    }
    EXPECT_EQ(calls, 2);
}

// Each job copies the picture's origin record at creation: later changes to
// the record, or to another job's copy, never reach it.
TEST(LocalResource, KeepsItsOwnCopyOfThePictureRecord)
{
    Timainfo source;
    source.origin = ro_colec;
    source.colec = "COL";
    source.name = "a.jpg";
    source.imaw = 640;
    TLocalResource first("u", "u2", "/p/a.jpg", nullptr, false, "t", &source, "s");
    TLocalResource second("u", "u2", "/p/a.jpg", nullptr, false, "t", &source, "s");
    // The copies must be separate objects; sharing one record would let the changes made below
    // show up in the first job.
    ASSERT_NE(first.info.get(), &source);
    ASSERT_NE(first.info.get(), second.info.get());
    EXPECT_EQ(first.info->id, source.id);
    EXPECT_EQ(first.info->origin, ro_colec);
    EXPECT_EQ(first.info->colec, "COL");
    EXPECT_EQ(first.info->name, "a.jpg");
    EXPECT_EQ(first.info->imaw, 640);

    // Changes the original and the other job's copy in turn, after which the first job must still
    // hold what it was created with.
    source.origin = ro_user;
    source.name = "b.jpg";
    second.info->colec = "OTHER";
    EXPECT_EQ(first.info->origin, ro_colec);
    EXPECT_EQ(first.info->name, "a.jpg");
    EXPECT_EQ(first.info->colec, "COL");

    // Without a record the job still has one of its own, a fresh one.
    TLocalResource bare("u", "u2", "/p/a.jpg", nullptr, false, "t", nullptr, "s");
    ASSERT_NE(bare.info, nullptr);
    // Compared with a newly made record rather than a fixed value, so the check holds if the
    // default origin changes.
    EXPECT_EQ(bare.info->origin, Timainfo().origin);
}

// The uploader and the resizer use one job from two threads; the names and the
// counter must never tear.
TEST(LocalResource, LockedPropertiesStayWholeAcrossThreads)
{
    auto job = std::make_shared<TLocalResource>("u", "u2", "/p/a.jpg", nullptr, false, "t", nullptr, "s");
    // The two values differ in both letter and length, so a mixture of old and new would equal
    // neither.
    const QString a = QString(200, QLatin1Char('a'));
    const QString b = QString(300, QLatin1Char('b'));
    std::atomic<bool> torn{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            job->setSenderid(i % 2 ? a : b);
            job->setFiletouploadresized(i % 2 ? b : a);
            // Reading and writing back are two separate steps, each locked on its own. The count
            // comes out exact because this is the single thread that changes it; a second writer
            // could lose steps.
            job->setRetries(job->retries() + 1);
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            const QString s = job->senderid();
            const QString f = job->filetouploadresized();
            // The reader may start before the first write, so the initial values, "s" and the
            // empty name, are valid too.
            if ((s != a && s != b && s != "s") || (f != a && f != b && !f.isEmpty()))
                torn = true;
        }
    });
    // Both threads use locals of this test by reference, so they have to end before the results
    // are read and the scope is left.
    writer.join();
    reader.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(job->retries(), 20000);
}

TEST(SpellCheckResource, AssignReplacesWordsWithFreshCopies)
{
    Tspellcheckerresource source;
    source.id = "memo1";
    source.text = "Holla mundo";
    for (const char *w : {"Holla", "mundo", "adios"}) {
        auto *sw = new TSword;
        // The words are plain allocations handed over to the resource's list.
        sw->word = w;
        sw->Lsugs = QStringList{QString(w) + "1", QString(w) + "2"};
        source.LWords.append(sw);
    }
    int calls = 0;
    source.fOnchecked = [&](TObject *) { ++calls; };

    Tspellcheckerresource target;
    // Five old words against three new ones: assigning has to drop the old ones, or eight would
    // remain.
    for (int i = 0; i < 5; ++i)
        target.LWords.append(new TSword);
    target.Assign(source);
    ASSERT_EQ(target.LWords.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(target.LWords[i], source.LWords[i]);
        EXPECT_EQ(target.LWords[i]->word, source.LWords[i]->word);
        EXPECT_EQ(target.LWords[i]->Lsugs, source.LWords[i]->Lsugs);
    }
    EXPECT_EQ(target.id, "memo1");
    EXPECT_EQ(target.text, "Holla mundo");
    // Finishing the copy must not reach the source's listener, and a job without a callback has to
    // get through Finalize all the same.
    target.Finalize(); // callback not copied
    EXPECT_EQ(calls, 0);
    source.Finalize();
    EXPECT_EQ(calls, 1);

    for (const QByteArray &reply : {QByteArray(), QByteArray("<r><w word='x'/></r>")}) {
        TSword *first = target.LWords[0];
        target.Analize(reply);
        ASSERT_EQ(target.LWords.size(), 3);
        EXPECT_EQ(target.LWords[0], first);
    }
    target.clearwords();
    EXPECT_TRUE(target.LWords.isEmpty());
}
