#include "workerthread.h"

#include "clock.h"
#include "exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <unordered_map>

namespace {

constexpr int kWaitStepMs = 100;

QString currentErrorMessage()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return exceptionMessage(e);
    } catch (...) {
        return {};
    }
}

struct ReceiverRegistry
{
    std::mutex mutex;
    std::unordered_map<std::uint64_t, ResultReceiver *> live;
    std::uint64_t nextId = 1;
};

ReceiverRegistry &receivers()
{
    static ReceiverRegistry registry;
    return registry;
}

} // namespace

// One runOnMain call, shared by the worker and the event that runs it; its
// state is read and written under the worker's mutex.
struct WorkerThread::MainCall
{
    enum class State { queued, running, done, cancelled };
    State state = State::queued;
    std::exception_ptr error;
};

WorkerThread::WorkerThread() : m_mainContext(std::make_unique<QObject>()) {}

WorkerThread::~WorkerThread()
{
    StopAndWait();
}

void WorkerThread::StopAndWait()
{
    Terminate();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void WorkerThread::Resume()
{
    std::lock_guard lock(m_mutex);
    m_suspended = false;
    if (!m_started) {
        m_started = true;
        m_thread = std::thread([this] { threadMain(); });
    }
    m_wake.notify_all();
}

void WorkerThread::Suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspended = true;
}

void WorkerThread::Wake()
{
    std::lock_guard lock(m_mutex);
    m_wakeup = true;
    m_wake.notify_all();
}

bool WorkerThread::Suspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void WorkerThread::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
        m_wake.notify_all();
    }
    terminateRequested();
}

bool WorkerThread::Terminated() const
{
    return m_terminated;
}

bool WorkerThread::Started() const
{
    return m_started;
}

bool WorkerThread::Finished() const
{
    return m_finished;
}

bool WorkerThread::runOnMain(const std::function<void()> &fn)
{
    if (QThread::currentThread() == m_mainContext->thread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<MainCall>();
    // The event is dropped with the main context when the worker is freed
    // first, so it never sees a freed worker.
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this, call, fn] {
            {
                std::lock_guard lock(m_mutex);
                if (call->state == MainCall::State::cancelled)
                    return;
                call->state = MainCall::State::running;
            }
            try {
                fn();
            } catch (...) {
                call->error = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            call->state = MainCall::State::done;
            m_wake.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    for (;;) {
        if (call->state == MainCall::State::done)
            break;
        // Once fn runs, the main thread is busy with it and cannot be waiting
        // for this thread: wait for it to finish even when asked to end.
        if (m_terminated && call->state == MainCall::State::queued) {
            call->state = MainCall::State::cancelled;
            return false;
        }
        m_wake.wait(lock);
    }
    if (call->error)
        std::rethrow_exception(call->error);
    return true;
}

void WorkerThread::waitStep(std::unique_lock<std::mutex> &lock)
{
    if (Clock::sleepHooked()) {
        lock.unlock();
        Clock::sleepMs(kWaitStepMs);
        lock.lock();
    } else {
        // Wakes early on Terminate and Resume.
        m_wake.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
    }
}

bool WorkerThread::IdleWait(int steps)
{
    std::unique_lock lock(m_mutex);
    int waited = 0;
    while (!m_terminated && (waited < steps || m_suspended)) {
        if (m_wakeup && !m_suspended)
            break;
        waitStep(lock);
        if (waited < steps)
            ++waited;
    }
    m_wakeup = false;
    return !m_terminated;
}

void WorkerThread::Execute()
{
    while (IdleWait(1)) {
    }
}

void WorkerThread::threadStarted() {}

void WorkerThread::terminateRequested() {}

void WorkerThread::loopFailed(const QString &message)
{
    if (Log)
        Log(message, true);
}

void WorkerThread::threadMain()
{
    try {
        threadStarted();
        Execute();
    } catch (...) {
        const QString message = currentErrorMessage();
        try {
            loopFailed(message);
        } catch (...) {
            // Nothing is left to report a failing report to.
        }
    }
    m_finished = true;
    // Handed to the main thread; dropped when the worker is freed first.
    QMetaObject::invokeMethod(
        m_mainContext.get(),
        [this] {
            // No error leaves the event: it goes to the log.
            try {
                if (OnTerminate)
                    OnTerminate(this);
            } catch (...) {
                const QString message = currentErrorMessage();
                try {
                    if (Log)
                        Log(message, true);
                } catch (...) {
                }
            }
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------------ delivery

ResultReceiver::ResultReceiver()
{
    ReceiverRegistry &r = receivers();
    std::lock_guard lock(r.mutex);
    m_receiverId = r.nextId++;
    r.live.emplace(m_receiverId, this);
}

ResultReceiver::~ResultReceiver()
{
    ReceiverRegistry &r = receivers();
    std::lock_guard lock(r.mutex);
    r.live.erase(m_receiverId);
}

void deliverResult(std::uint64_t receiverId, std::function<void(ResultReceiver &)> fn,
                   std::function<void(const QString &message)> onError)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [receiverId, fn = std::move(fn), onError = std::move(onError)] {
            ResultReceiver *receiver = nullptr;
            {
                ReceiverRegistry &r = receivers();
                std::lock_guard lock(r.mutex);
                const auto it = r.live.find(receiverId);
                if (it != r.live.end())
                    receiver = it->second;
            }
            if (!receiver)
                return;
            // Receivers are freed on this thread only, so it stays alive
            // while fn runs without the registry's lock held.
            try {
                fn(*receiver);
            } catch (...) {
                const QString message = currentErrorMessage();
                try {
                    if (onError)
                        onError(message);
                    else
                        qWarning("result delivery failed: %s", qUtf8Printable(message));
                } catch (...) {
                }
            }
        },
        Qt::QueuedConnection);
}
