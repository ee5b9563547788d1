// A session whose creation fails, and the sessions after it.
#include "sessiontest.h"

#include "uimaaction.h"

namespace {

// Makes the creation of a session fail at its uploader, then checks that the error comes out once
// and that the next session starts without workers. That second session is put through its calls
// to show that they tolerate the absent workers, and is then ended and freed.
TEST(CreationFailure, ReportedOnceThenSessionsRunWithoutWorkers)
{
    SessionEnvironment env;
    int made = 0;
    SessionWorkerFactoryGuard factory([&](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        // Counted before the throw, so the expected 3 includes the failed uploader, and creation
        // goes no further.
        ++made;
        if (kind == SessionWorkerKind::uploader)
            throw Exception("no threads left");
        return kind == SessionWorkerKind::downloader ? std::unique_ptr<TSessionWorker>(new TDownloader)
                                                      : std::unique_ptr<TSessionWorker>(new TResizer);
    });
    // A folder without a project file, which a session's clean-up would normally remove.
    testsupport::writeFile(env.appDir() + "PROJECTS/stale/x.jpg", "x");

    EXPECT_FALSE(SessionFailed());
    try {
        TSession::instance();
        FAIL() << "no error";
    } catch (const ESessionError &e) {
        EXPECT_EQ(e.message(), "no threads left");
    }
    EXPECT_TRUE(SessionFailed());
    EXPECT_TRUE(TSession::InstanceIsNull());
    EXPECT_EQ(made, 3);

    // The next session needs no workers and leaves the project folders.
    TSession *s = TSession::instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(s->getter, nullptr);
    EXPECT_EQ(s->putter, nullptr);
    EXPECT_EQ(s->spellchecker, nullptr);
    EXPECT_TRUE(QFileInfo::exists(env.appDir() + "PROJECTS/stale/x.jpg"));
    setSessionWorkerFactory({});

    // Without workers nothing is queued or found.
    s->AddWebResource(std::make_shared<TWebResource>("u", TWebresourceEndevent(), nullptr, "/x"));
    EXPECT_FALSE(s->FindWebResource("/x"));
    TImaAction tag("a", false);
    EXPECT_FALSE(s->LoadImage(std::make_shared<TLocalImage>("f", TNotifyEvent(), &tag, false), -1));
    EXPECT_EQ(s->LoadImageCount(), 0);
    bool error = false;
    // The flag starts false, so the true below must come from the call.
    EXPECT_EQ(s->GetPendingtoUpload(error), -1);
    EXPECT_TRUE(error);
    EXPECT_EQ(s->FindLocalResource("x"), nullptr);
    EXPECT_FALSE(s->EstaPujada("x"));
    s->SpellCheck("m", "t");
    s->hybernatememconsumers();
    s->switchsuspendupoader();

    // Its end is announced at once, and asked for.
    EXPECT_EQ(errorOf([&] { s->Terminate(); }), "FOnEnd=nil");
    int ends = 0;
    s->OnEnd = [&](TObject *) { ++ends; };
    s->Terminate();
    EXPECT_EQ(ends, 1);
    TSession::FreeAndNilInstance();
}

} // namespace
