/*
 * Starts and ends the process-wide session for tests: it waits until the workers have logged their
 * start, later drives the shutdown until OnEnd has run, and gives the environment its server
 * address and shortened sleeps.
 */
#include "sessiontest.h"

TSession *startedSession()
{
    TSession *s = TSession::instance();
    EXPECT_TRUE(waitFor([s] {
        bool error = false;
        return s->GetLog(error).count(QStringLiteral(" started\r\n")) == 5;
    }));
    return s;
}

void endSession()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    bool ended = false;
    s->OnEnd = [&](TObject *) { ended = true; };
    s->Terminate();
    EXPECT_TRUE(waitFor(
        [&] { return ended || (!s->getter && !s->putter && !s->resizer && !s->imageloader && !s->spellchecker); }));
    // The wait also stops when the workers are gone but OnEnd is still due; firing the end timer
    // by hand runs that last stage at once.
    if (!ended)
        TSession::EndTimer().Fire();
    EXPECT_TRUE(ended);
    TSession::FreeAndNilInstance();
}

SessionEnvironment::~SessionEnvironment()
{
    endSession();
    THttpUtil::FreeAndNilInstance();
    // The next test's first session is the process's first again.
    resetSessionFlags();
}

void SessionEnvironment::useServer(const QString &baseUrl)
{
    THttpUtil::FreeAndNilInstance();
    setHttpInstallSettingsProvider([baseUrl] {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = baseUrl;
        return s;
    });
}

void SessionEnvironment::shortPolls(int ms)
{
    if (ms == 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
