// The undo history panel: the track bar over the current page's entries,
// the chosen entry's picture and age, restoring it, and its refresh after
// a burst of edits.
#include "designerscenes.h"

#include "hookguards.h"
#include "designerpanels.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "ufrmpageshow.h"
#include "waitfor.h"
#include "uwndscreencontroller.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

// The book saved as project in the designer, its first spread shown and the
// undo history panel open beside it; null when the designer did not open.
TWNDMaquetador *historyOnFirstSpread(DesignerEnvironment &env, const QString &project)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), project);
    if (!env.enterDesigner())
        return nullptr;
    TWNDMaquetador *d = env.designer;
    toFirstSpread(d);
    pressTool(d, "BShowTools");
    return d;
}

} // namespace

TEST(UndoHistory, AgeText)
{
    const struct
    {
        qint64 seconds;
        const char *text;
    } rows[] = {{0, "Hace 0 min. , 0 seg."}, {59, "Hace 0 min. , 59 seg."}, {125, "Hace 2 min. , 5 seg."},
                {3600, "Hace 60 min. , 0 seg."}};
    for (const auto &r : rows)
        EXPECT_EQ(undoAgeText(r.seconds), r.text);
}

TEST(UndoHistory, TheTrackBarShowsRestoresAndRefreshesOnceAfterABurst)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    ASSERT_TRUE(tools->Factive);
    int moved = 0;
    const TNotifyEvent designerMoved = tools->FOnMoved;
    tools->FOnMoved = [&moved, designerMoved](TObject *s) {
        ++moved;
        if (designerMoved)
            designerMoved(s);
    };

    // No entry yet.
    EXPECT_FALSE(tools->TBUndo()->isVisible());
    EXPECT_EQ(tools->LUndoDate()->text(), "Ahora");
    for (const char *b : {"BRestoreUndo", "BTimeBack", "BTimeNext"})
        EXPECT_FALSE(tools->button(QString::fromLatin1(b))->Enabled()) << b;

    // Five edits: one refresh, two seconds after the last.
    TDtpPage *page = d->doc->currentpage();
    pressTool(d, "BTextAdd");
    TDtpShape *text = page->CurrentShape();
    ASSERT_TRUE(text);
    d->wndpospanel->setshape(text);
    for (int i = 1; i <= 4; ++i)
        d->wndpospanel->ApplyPosPanelValue(d->wndpospanel->SBLeft(), 10.0f * i, true);
    ASSERT_EQ(d->doc->UndosCount(), 5);
    EXPECT_TRUE(tools->TUpdate->isActive());
    EXPECT_GT(tools->TUpdate->remainingTime(), 1500) << "restarted by the last edit";
    EXPECT_EQ(tools->TBUndo()->maximum(), 5);
    EXPECT_EQ(tools->TBUndo()->value(), 5);
    tools->TUpdateTimer();
    EXPECT_FALSE(tools->TUpdate->isActive());
    EXPECT_TRUE(tools->TBUndo()->isVisible());

    // Position 2: entry 2's picture and age; every button on.
    const QDateTime now = QDateTime::currentDateTime();
    NowHookGuard clock([now] { return now; });
    d->doc->GetUndo(2)->date = now.addSecs(-125);
    tools->TBUndo()->setValue(2);
    EXPECT_EQ(tools->LUndoDate()->text(), "Hace 2 min. , 5 seg.");
    EXPECT_FALSE(tools->IUndo()->pixmap().isNull());
    for (const char *b : {"BRestoreUndo", "BTimeBack", "BTimeNext"})
        EXPECT_TRUE(tools->button(QString::fromLatin1(b))->Enabled()) << b;
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("history"));
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeNext")));
    EXPECT_EQ(tools->TBUndo()->value(), 3);
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeBack")));
    EXPECT_EQ(tools->TBUndo()->value(), 2);

    // Restoring goes back to entry 2 and clears the redos.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    EXPECT_EQ(d->doc->RedosCount(), 1);
    EXPECT_EQ(moved, 1);
    tools->TBUndo()->setValue(2);
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BRestoreUndo")));
    EXPECT_EQ(d->doc->UndosCount(), 2);
    EXPECT_EQ(d->doc->RedosCount(), 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), page->ShapeCount());
    // At the present nothing changes, and the panel still tells it moved.
    tools->TUpdateTimer();
    ASSERT_EQ(tools->TBUndo()->value(), tools->TBUndo()->maximum());
    EXPECT_EQ(tools->LUndoDate()->text(), "Ahora");
    const int undos = d->doc->UndosCount();
    EXPECT_FALSE(tools->button(QStringLiteral("BRestoreUndo"))->Enabled());
    tools->BRestoreUndoClick();
    EXPECT_EQ(d->doc->UndosCount(), undos);
    EXPECT_EQ(moved, 3);
}

// "Restaurar" on an entry that does not read back: the page stays as it
// was, the failure is logged and the customer reads it.
TEST(UndoHistory, RestoringAnUnreadableEntryLeavesThePageAndIsShown)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    pressTool(d, "BTextAdd");
    pressTool(d, "BTextAdd");
    const int shapes = d->doc->currentpage()->ShapeCount();
    ASSERT_EQ(d->doc->UndosCount(), 2);
    tools->TUpdateTimer();
    d->doc->GetUndo(0)->xml = std::make_unique<XmlDocument>();
    tools->TBUndo()->setValue(0);
    ASSERT_TRUE(tools->button(QStringLiteral("BRestoreUndo"))->Enabled());
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BRestoreUndo")));
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes) << "the page as it was";
    EXPECT_TRUE(logLine(QStringLiteral("undo:")).error);
    EXPECT_FALSE(env.shownMessage().isEmpty());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("unreadable"));
    // The designer goes on.
    closeShownMessage();
    pressTool(d, "BTextAdd");
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes + 1);
}

// The age of the step shown counts on while it shows, so that the steps,
// chosen one after another, read their ages in one moment: a newer step
// never reads older than an older one did.
TEST(UndoHistory, TheAgeShownCountsOnWhileTheStepShows)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    pressTool(d, "BTextAdd");
    pressTool(d, "BTextAdd");
    ASSERT_EQ(d->doc->UndosCount(), 2);
    tools->TUpdateTimer();
    QDateTime now = QDateTime::currentDateTime();
    NowHookGuard clock([&now] { return now; });
    d->doc->GetUndo(0)->date = now.addSecs(-125);
    d->doc->GetUndo(1)->date = now.addSecs(-100);

    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeBack")));
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeBack")));
    ASSERT_EQ(tools->TBUndo()->value(), 0);
    EXPECT_TRUE(tools->LUndoDate()->isVisible());
    EXPECT_EQ(tools->LUndoDate()->text(), "Hace 2 min. , 5 seg.");
    // A minute later the first step reads a minute older...
    now = now.addSecs(60);
    EXPECT_TRUE(waitFor([tools] { return tools->LUndoDate()->text() == "Hace 3 min. , 5 seg."; }))
        << tools->LUndoDate()->text().toStdString();
    // ... and the second, newer, younger than that.
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeNext")));
    EXPECT_EQ(tools->LUndoDate()->text(), "Hace 2 min. , 40 seg.");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("age"));
    // "Ahora" stays as it is; a hidden panel counts nothing.
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeNext")));
    EXPECT_EQ(tools->LUndoDate()->text(), "Ahora");
    EXPECT_FALSE(tools->ageTimer->isActive());
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeBack")));
    EXPECT_TRUE(tools->ageTimer->isActive());
    pressTool(d, "BShowPages");
    EXPECT_FALSE(tools->Factive);
    EXPECT_FALSE(tools->ageTimer->isActive());
}

// "Ahora" shows the page as it is now: photos that come in after the
// panel showed the page come into its picture too, as into the strip's.
TEST(UndoHistory, TheNowPictureTakesThePhotosThatArriveLater)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("SAVED"));
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    ASSERT_TRUE(tools->IUndo()->isVisible());
    TSession *s = env.session();
    const auto shown = [tools] { return tools->IUndo()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
    const auto nowPicture = [tools](TDtpPage *page) {
        return TFrmPageShow::thumbOf(page)
            ->bitmap()
            .scaled(tools->IUndo()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };

    // The next spread's photos are slow to come (the loader is held).
    s->hybernatememconsumers();
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BNext")));
    TDtpPage *page = d->doc->currentpage();
    ASSERT_GT(s->LoadImageCount(), 0);
    ASSERT_TRUE(waitFor([tools] { return !tools->TUpdate->isActive(); }));
    EXPECT_EQ(tools->LUndoDate()->text(), "Ahora");
    const QImage withoutPhotos = shown();
    EXPECT_EQ(withoutPhotos, nowPicture(page));

    // They come.
    s->unhybernatememconsumers();
    TWindowLessPagethumb *thumb = TFrmPageShow::thumbOf(page);
    ASSERT_TRUE(waitFor([s, thumb] { return s->LoadImageCount() == 0 && !thumb->PendingToUpdate(); }));
    ASSERT_NE(nowPicture(page), withoutPhotos) << "the strip's picture shows them";
    EXPECT_TRUE(waitFor([&] { return shown() == nowPicture(page); }));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("photos-in"));
}
