#pragma once

#include "errorof.h"
#include "hookguards.h"

#include "clock.h"
#include "uhttputil.h"

#include <QList>

#include <QString>
#include <functional>

#include <mutex>
#include <thread>
#include <vector>

// A client object that keeps its log lines.
class CapturingHttpUtil : public TBaseHttpUtil
{
public:
    struct Line
    {
        QString text;
        bool error;
    };

    explicit CapturingHttpUtil(const QString &baseUrl, bool sslenabled = true)
        : TBaseHttpUtil(sslenabled, TOnGetCurrentLang(), settingsFor(baseUrl))
    {
    }

    static HttpInstallSettings settingsFor(const QString &baseUrl)
    {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = baseUrl;
        return s;
    }

    void OnLog(const QString &msg, TDateTime, bool error) override
    {
        std::lock_guard lock(m_mutex);
        lines.append({msg, error});
    }

    QList<Line> lines;

private:
    std::mutex m_mutex;
};

// Sleeps of the code under test are recorded; the 100 ms polls take 1 ms of
// real time, every other wait none.
class RecordedSleeps
{
public:
    std::vector<int> waitsSeen()
    {
        std::lock_guard lock(mutex);
        return waits;
    }

    std::mutex mutex;
    std::vector<int> waits;
    std::atomic<int> polls{0};

private:
    SleepHookGuard m_hook{[this](int ms) {
        if (ms == 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++polls;
        } else {
            std::lock_guard lock(mutex);
            waits.push_back(ms);
        }
    }};
};
