#pragma once

#include "errorof.h"

#include "clock.h"
#include "exceptions.h"
#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "usecretstore.h"
#include "usession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

// Runs the main thread's events until pred holds; false when it does not
// within a generous bound (a hung test, not a timing check).
inline bool waitFor(const std::function<bool()> &pred)
{
    QDeadlineTimer deadline(20000);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The session once its five workers have logged their start, so that no
// start line arrives later.
inline TSession *startedSession()
{
    TSession *s = TSession::instance();
    EXPECT_TRUE(waitFor([s] {
        bool error = false;
        return s->GetLog(error).count(QStringLiteral(" started\r\n")) == 5;
    }));
    return s;
}

// Ends the current session the way the shell does: Terminate, the workers'
// ends, the end timer's second, OnEnd, FreeAndNilInstance.
inline void endSession()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    bool ended = false;
    s->OnEnd = [&](TObject *) { ended = true; };
    s->Terminate();
    EXPECT_TRUE(waitFor(
        [&] { return ended || (!s->getter && !s->putter && !s->resizer && !s->imageloader && !s->spellchecker); }));
    if (!ended)
        TSession::EndTimer().Fire();
    EXPECT_TRUE(ended);
    TSession::FreeAndNilInstance();
}

// A data folder of its own, secrets in memory, waits without time.
class SessionEnvironment
{
public:
    SessionEnvironment()
    {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        SetSessionSecretStore(secrets);
        Clock::setSleepHook([](int ms) {
            if (ms == 100)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~SessionEnvironment()
    {
        endSession();
        THttpUtil::FreeAndNilInstance();
        SetHttpInstallSettingsProvider({});
        SetSessionSecretStore(nullptr);
        Clock::resetHooks();
    }

    QString appDir() const { return TSession::GetAppDir(); }

    // The server client talks to baseUrl.
    static void useServer(const QString &baseUrl)
    {
        THttpUtil::FreeAndNilInstance();
        SetHttpInstallSettingsProvider([baseUrl] {
            THttpInstallSettings s;
            s.url1 = s.initUrl1 = baseUrl;
            return s;
        });
    }

    QTemporaryDir home;
    std::shared_ptr<TMemorySecretStore> secrets = std::make_shared<TMemorySecretStore>();
};
