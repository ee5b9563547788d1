// The worker frame every background thread derives from.
#include "clock.h"
#include "exceptions.h"
#include "workerthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A generous bound for waits on another thread: a hung test, not a timing check.
constexpr int kHangMs = 20000;

// Runs the main thread's events until pred holds.
bool runEventsUntil(const std::function<bool()> &pred)
{
    QDeadlineTimer deadline(kHangMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until pred holds without running the main thread's events.
bool waitWithoutEvents(const std::function<bool()> &pred)
{
    QDeadlineTimer deadline(kHangMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records every sleep asked of the clock; each takes 1 ms of real time so a
// waiting loop does not spin.
class SleepRecorder
{
public:
    SleepRecorder()
    {
        Clock::setSleepHook([this](int ms) {
            {
                std::lock_guard lock(m_mutex);
                m_sleeps.push_back(ms);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~SleepRecorder() { Clock::resetHooks(); }

    int count()
    {
        std::lock_guard lock(m_mutex);
        return int(m_sleeps.size());
    }
    std::vector<int> sleeps()
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    // Waits until n more sleeps have begun after the call.
    bool waitForMore(int n)
    {
        const int target = count() + n;
        return waitWithoutEvents([&] { return count() >= target; });
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_sleeps;
};

// A worker whose loop runs a given step, then waits one step, until it is
// asked to end. Its step may use members, so it stops before they go.
class StepWorker : public WorkerThread
{
public:
    explicit StepWorker(std::function<void(StepWorker &)> step) : m_step(std::move(step)) {}
    ~StepWorker() override { StopAndWait(); }

    using WorkerThread::IdleWait;
    std::atomic<int> cycles{0};

protected:
    void Execute() override
    {
        do {
            ++cycles;
            m_step(*this);
        } while (IdleWait(1));
    }

private:
    std::function<void(StepWorker &)> m_step;
};

class WorkerThreadTest : public ::testing::Test
{
protected:
    SleepRecorder sleeps;
};

// Idle waits are steps of 100 ms through the sleep hook, and a stop request
// is seen after the step under way: a loop that waits 5 s ends within one
// more step.
TEST_F(WorkerThreadTest, IdleWaitsGoThroughTheSleepHookAndStopWithinAStep)
{
    std::atomic<int> sleepsAfterFirstWait{-1};
    StepWorker w([&](StepWorker &self) {
        if (self.cycles == 1) {
            self.IdleWait(30);
            sleepsAfterFirstWait = sleeps.count();
            while (self.IdleWait(50)) {
            }
        }
    });
    EXPECT_FALSE(w.Started());
    w.Resume();
    ASSERT_TRUE(waitWithoutEvents([&] { return sleepsAfterFirstWait >= 0; }));
    EXPECT_EQ(sleepsAfterFirstWait, 30);
    ASSERT_TRUE(sleeps.waitForMore(3));

    w.Terminate();
    const int atStop = sleeps.count();
    ASSERT_TRUE(waitWithoutEvents([&] { return w.Finished(); }));
    EXPECT_LE(sleeps.count() - atStop, 1);
    EXPECT_EQ(w.cycles, 1);
    for (int ms : sleeps.sleeps())
        EXPECT_EQ(ms, 100);
}

// Suspend holds the loop at its next wait until Resume; a suspended loop
// still ends on request.
TEST_F(WorkerThreadTest, SuspendHoldsTheLoopUntilResume)
{
    StepWorker w([](StepWorker &) {});
    EXPECT_TRUE(w.Suspended()); // created suspended, no thread yet
    EXPECT_FALSE(w.Started());
    EXPECT_EQ(sleeps.count(), 0);

    w.Resume();
    ASSERT_TRUE(waitWithoutEvents([&] { return w.cycles >= 3; }));

    w.Suspend();
    EXPECT_TRUE(w.Suspended());
    // A sleep begun after Suspend lies inside a wait the loop cannot leave.
    ASSERT_TRUE(sleeps.waitForMore(1));
    const int held = w.cycles;
    ASSERT_TRUE(sleeps.waitForMore(10));
    EXPECT_EQ(w.cycles, held);

    w.Resume();
    EXPECT_FALSE(w.Suspended());
    ASSERT_TRUE(waitWithoutEvents([&] { return w.cycles > held + 2; }));

    w.Suspend();
    ASSERT_TRUE(sleeps.waitForMore(1));
    w.Terminate();
    ASSERT_TRUE(waitWithoutEvents([&] { return w.Finished(); }));
    EXPECT_TRUE(w.Terminated());
}

// runOnMain blocks the worker until the main thread has run fn; an error of
// fn is raised again on the worker.
TEST_F(WorkerThreadTest, RunOnMainBlocksUntilTheMainThreadHasRunIt)
{
    QThread *ranOn = nullptr;
    int seenAfterReturn = 0;
    QString errorOnWorker;
    std::atomic<bool> done{false};
    StepWorker w([&](StepWorker &self) {
        if (self.cycles != 1)
            return;
        int value = 0;
        const bool ran = self.runOnMain([&] {
            ranOn = QThread::currentThread();
            value = 7;
        });
        seenAfterReturn = ran ? value : -1;
        try {
            self.runOnMain([] { throw Exception("main side failed"); });
        } catch (const Exception &e) {
            errorOnWorker = e.message();
        }
        done = true;
    });
    w.Resume();
    ASSERT_TRUE(runEventsUntil([&] { return done.load(); }));
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(seenAfterReturn, 7);
    EXPECT_EQ(errorOnWorker, "main side failed");

    // On the main thread itself fn runs at once.
    bool direct = false;
    EXPECT_TRUE(w.runOnMain([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

// A worker waiting in runOnMain does not hold up StopAndWait on the main
// thread: the call is dropped and never runs afterwards.
TEST_F(WorkerThreadTest, StopAndWaitDropsAPendingMainThreadCall)
{
    std::atomic<bool> calling{false};
    std::atomic<int> answer{-1};
    bool ran = false;
    StepWorker w([&](StepWorker &self) {
        if (self.cycles != 1)
            return;
        calling = true;
        answer = self.runOnMain([&] { ran = true; }) ? 1 : 0;
    });
    w.Resume();
    ASSERT_TRUE(waitWithoutEvents([&] { return calling.load(); }));
    w.StopAndWait(); // the main thread runs no events meanwhile
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(answer, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// The end handler runs once on the main thread with the worker as sender,
// also after an error ended the loop; errors go to Log, none leaves the event.
TEST_F(WorkerThreadTest, EndHandlerRunsOnTheMainThread)
{
    struct Lines
    {
        std::mutex mutex;
        QStringList list;
    } log;
    StepWorker w([](StepWorker &self) {
        if (self.cycles == 2)
            throw Exception("disk gone");
    });
    w.Log = [&](const QString &s, bool error) {
        std::lock_guard lock(log.mutex);
        log.list << (error ? "E:" : "") + s;
    };
    int ends = 0;
    QThread *endThread = nullptr;
    w.OnTerminate = [&](TObject *sender) {
        EXPECT_EQ(sender, &w);
        endThread = QThread::currentThread();
        ++ends;
        throw Exception("handler failed");
    };
    w.Resume();
    ASSERT_TRUE(runEventsUntil([&] { return ends == 1; }));
    EXPECT_EQ(endThread, QThread::currentThread());
    EXPECT_FALSE(w.Terminated());
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(w.cycles, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.list, (QStringList{"E:disk gone", "E:handler failed"}));
}

// Freeing a worker stops and waits for its loop, which still uses the
// worker's members; an end that has not reached the main thread is dropped.
TEST_F(WorkerThreadTest, DestructorStopsAndWaits)
{
    std::atomic<bool> loopLeft{false};
    bool endRan = false;
    {
        StepWorker w([&](StepWorker &self) {
            if (self.cycles != 1)
                return;
            while (self.IdleWait(1)) {
            }
            loopLeft = true;
        });
        w.OnTerminate = [&](TObject *) { endRan = true; };
        w.Resume();
        ASSERT_TRUE(sleeps.waitForMore(2));
    }
    EXPECT_TRUE(loopLeft);
    QCoreApplication::processEvents();
    EXPECT_FALSE(endRan);

    // A worker never started is freed at once.
    StepWorker idle([](StepWorker &) {});
    idle.Terminate();
}

class Receiver : public ResultReceiver
{
public:
    QStringList results;
    std::vector<QThread *> threads;
};

class OtherReceiver : public ResultReceiver
{
};

// Results reach a live receiver on the main thread, by id; a result for a
// freed receiver is dropped, and never reaches a receiver made after it, nor
// one of another type.
TEST_F(WorkerThreadTest, ResultsReachLiveReceiversAndDropForGoneOnes)
{
    auto gone = std::make_unique<Receiver>();
    const std::uint64_t goneId = gone->receiverId();
    gone.reset();
    Receiver live;
    OtherReceiver other;
    EXPECT_NE(live.receiverId(), goneId);
    EXPECT_NE(other.receiverId(), live.receiverId());

    QStringList errors;
    std::atomic<bool> sent{false};
    StepWorker w([&](StepWorker &self) {
        if (self.cycles != 1)
            return;
        const auto add = [](const QString &text) {
            return std::function<void(Receiver &)>([text](Receiver &r) {
                r.results << text;
                r.threads.push_back(QThread::currentThread());
            });
        };
        deliverResultTo<Receiver>(goneId, add("to the gone one"));
        deliverResultTo<Receiver>(other.receiverId(), add("to the wrong type"));
        deliverResult(
            live.receiverId(), [](ResultReceiver &) { throw Exception("bad result"); },
            [&](const QString &message) { errors << message; });
        deliverResultTo<Receiver>(live.receiverId(), add("first"));
        deliverResultTo<Receiver>(live.receiverId(), add("second"));
        sent = true;
    });
    w.Resume();
    ASSERT_TRUE(runEventsUntil([&] { return live.results.size() == 2; }));
    EXPECT_TRUE(sent);
    EXPECT_EQ(live.results, (QStringList{"first", "second"}));
    for (QThread *t : live.threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(errors, QStringList{"bad result"});
}

// A result on its way when its receiver is freed is dropped.
TEST_F(WorkerThreadTest, ResultForAReceiverFreedWhileOnItsWayIsDropped)
{
    auto receiver = std::make_unique<Receiver>();
    const std::uint64_t id = receiver->receiverId();
    bool ran = false;
    deliverResult(id, [&](ResultReceiver &) { ran = true; });
    receiver.reset();
    Receiver later;
    bool marker = false;
    deliverResult(later.receiverId(), [&](ResultReceiver &) { marker = true; });
    ASSERT_TRUE(runEventsUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

} // namespace
