// A worker that ends while its session works.
#include "sessiontest.h"

namespace {

// A downloader whose loop gives up at once.
class QuittingDownloader : public TDownloader
{
protected:
    void Execute() override {}
};

TEST(FatalWorkerEnd, ReportedOnceAndLaterSessionsRunWithoutWorkers)
{
    SessionEnvironment env;
    SessionWorkerFactoryGuard factory([](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        setSessionWorkerFactory({});
        if (kind == SessionWorkerKind::downloader)
            return std::make_unique<QuittingDownloader>();
        return createSessionWorker(kind);
    });
    TSession *s = TSession::instance();
    int fatal = 0;
    s->OnFatalError = [&](TObject *sender) {
        EXPECT_EQ(sender, s);
        ++fatal;
    };
    ASSERT_TRUE(waitFor([&] { return fatal == 1; }));
    EXPECT_TRUE(SessionFailed());
    EXPECT_EQ(s->getter, nullptr);
    EXPECT_NE(s->putter, nullptr);
    bool error = false;
    const QString log = s->GetLog(error);
    EXPECT_TRUE(error);
    EXPECT_EQ(log.count("unexpected getter end"), 1);
    EXPECT_EQ(log.count("****ERROR*****"), 2);
    EXPECT_TRUE(log.contains("\t getter end\r\n"));

    // Told to stop by someone else than the session: another unexpected end;
    // without a handler the missing handler is logged.
    s->OnFatalError = nullptr;
    s->imageloader->Terminate();
    ASSERT_TRUE(waitFor([&] { return s->imageloader == nullptr; }));
    const QString after = s->GetLog(error);
    EXPECT_EQ(after.count("unexpected imageloader end"), 1);
    EXPECT_EQ(after.count("FOnFatalError=nil"), 1);

    endSession();
    EXPECT_EQ(fatal, 1);
    TSession *next = TSession::instance();
    EXPECT_EQ(next->getter, nullptr);
    EXPECT_EQ(next->imageloader, nullptr);
}

} // namespace
