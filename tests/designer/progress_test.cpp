// The designer's worker figures, set from worker threads and shown by its
// one-second timer for administrators, and the save reminder's rules.
#include "designerscenes.h"

#include "uwndscreencontroller.h"
#include "uwndsavereminder.h"
#include "windowregistry.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace designertest;

TEST(DesignerProgress, CompressionText)
{
    // The rows pin the rounding: 12.5 gives 12 and 13.5 gives 14, so halves go to the even number.
    // Cutting off the fraction would fail the 14% row, and rounding halves up would fail the 12%
    // row. A ratio of zero gives an empty text, not "0%".
    const struct
    {
        float ratio;
        const char *text;
    } rows[] = {{0.125f, "12%"}, {0, ""}, {0.135f, "14%"}, {1, "100%"}, {0.5f, "50%"}};
    for (const auto &r : rows)
        EXPECT_EQ(compressionText(r.ratio), r.text) << r.ratio;
}

TEST(DesignerProgress, WorkerThreadsSetWhileTheTimerShowsAdministratorsOnly)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("PROGRESS"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    auto *compression = qobject_cast<QLabel *>(main->control(QStringLiteral("LCompression")));
    auto *speed = qobject_cast<QLabel *>(main->control(QStringLiteral("LSpeed")));
    auto *uploader = qobject_cast<QProgressBar *>(main->control(QStringLiteral("PBUploader")));
    ASSERT_TRUE(compression && speed && uploader);

    // A customer sees none of it.
    env.session()->isadmin = false;
    // The ratio is not zero on purpose: zero is blank for administrators too, so an empty label
    // here can only come from the session's flag.
    d->SetCompressionRatio(0.125f);
    d->TUpdateWorkersTimer();
    EXPECT_EQ(compression->text(), "");

    // Workers keep setting while the timer reads.
    env.session()->isadmin = true;
    // Atomic because the worker reads it while this thread writes it. The worker holds it by
    // reference, so it must outlive the join.
    std::atomic<bool> stop{false};
    std::thread worker([d, &stop] {
        int i = 0;
        while (!stop) {
            // The remainder by 101 runs from 0 to 100, both ends included.
            d->SetUploaderProgress(i % 101);
            d->SetResizerProgress(i % 101);
            d->SetUploadSpeed(i % 500);
            d->SetCompressionRatio(float(i % 100) / 100);
            ++i;
        }
    });
    // No value is checked here, since the worker may change it at any moment; the loop only makes
    // reads overlap with writes.
    for (int k = 0; k < 200; ++k)
        d->TUpdateWorkersTimer();
    stop = true;
    // Join before setting the final figures, or a late write from the worker could replace the 40
    // expected below. A thread still joinable when destroyed would also end the program.
    worker.join();
    d->SetUploaderProgress(40);
    d->SetUploadSpeed(0);
    d->SetCompressionRatio(0.125f);
    d->TUpdateWorkersTimer();
    EXPECT_EQ(uploader->value(), 40);
    EXPECT_EQ(speed->text(), "");
    EXPECT_EQ(compression->text(), "12%");
    // Speed and ratio now swap roles, which shows that a filled label is emptied again when its
    // figure returns to zero.
    d->SetUploadSpeed(320);
    d->SetCompressionRatio(0);
    d->TUpdateWorkersTimer();
    EXPECT_EQ(speed->text(), "320 KB/s");
    EXPECT_EQ(compression->text(), "");
    env.session()->isadmin = false;
}

TEST(DesignerProgress, TheSaveReminderRules)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("REMIND"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TSession *s = env.session();
    // Zero and negative minutes leave the timer stopped. The 15 must stay last, because the check
    // after the loop needs a running timer.
    const struct
    {
        int minutes;
        bool running;
    } rows[] = {{0, false}, {-3, false}, {15, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.minutes);
        // Stopped first so that each row starts afresh: switching on a running timer does not take
        // up new minutes.
        d->SetSaveReminder(false);
        s->genconfig->savereminder = r.minutes;
        d->SetSaveReminder(true);
        EXPECT_EQ(d->TSaveReminder->isActive(), r.running);
        if (r.running) {
            // Minutes become milliseconds: 15 gives 900000.
            EXPECT_EQ(d->TSaveReminder->interval(), r.minutes * 60000);
        }
    }
    // Already running: nothing changes.
    s->genconfig->savereminder = 5;
    d->SetSaveReminder(true);
    // Still 900000, not the 300000 that 5 minutes would give.
    EXPECT_EQ(d->TSaveReminder->interval(), 15 * 60000);
    // A dialog stops it, closing it arms it again.
    d->TSaveReminderTimer();
    auto *reminder = programWindowAs<TWNDSaveReminder>(QStringLiteral("TWNDSaveReminder"));
    ASSERT_EQ(reminder->rootLayout()->parent(), d->LWND2());
    EXPECT_FALSE(d->TSaveReminder->isActive());
    WindowTestEnvironment::clickOver(reminder->BCancel());
    EXPECT_TRUE(d->TSaveReminder->isActive());
}
