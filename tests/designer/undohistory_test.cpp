// The undo history panel: the track bar over the current page's entries,
// the chosen entry's picture and age, restoring it, and its refresh after
// a burst of edits.
#include "designerscenes.h"
#include "panelscenes.h"

#include "hookguards.h"
#include "designerpanels.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "ufrmpageshow.h"
#include "uwndpagethumb.h"
#include "waitfor.h"
#include "uwndscreencontroller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

// The book saved as project in the designer, its first spread shown and the
// undo history panel opened beside it by its button; null when the designer
// did not open.
TWNDMaquetador *historyOnFirstSpread(DesignerEnvironment &env, const QString &project)
{
    // The store shows the history ("Retroceder en el tiempo"), and the
    // steps keep their pictures for it.
    plainBook(env, 0, 20)->TimeMachineVisible = true;
    env.useSavedProject(QStringLiteral("book"), project);
    if (!env.enterDesigner())
        return nullptr;
    TWNDMaquetador *d = env.designer;
    toFirstSpread(d);
    TBitmapSpeedButton *history = d->button(QStringLiteral("BShowTools"));
    EXPECT_TRUE(history && history->isVisible());
    if (!history || !history->isVisible())
        return nullptr;
    WindowTestEnvironment::clickOver(history);
    return d;
}

// The same, with two texts added: two steps, the history's list read.
TWNDMaquetador *historyWithTwoTexts(DesignerEnvironment &env)
{
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
    if (!d)
        return nullptr;
    pressTool(d, "BTextAdd");
    pressTool(d, "BTextAdd");
    if (d->doc->UndosCount() != 2)
        return nullptr;
    d->FrmTools->TUpdateTimer();
    return d;
}

// The caption of the shown spread.
TDtpMemo *captionOf(TDtpPage *page)
{
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *m = dynamic_cast<TDtpMemo *>(s))
            return m;
    return nullptr;
}

QLineEdit *sizeBox(TWNDMaquetador *d)
{
    return d->WNDTextProps->CBFontSize()->lineEdit();
}

// The caption clicked and given each size in turn, typed into the text
// panel's size box and left with Tab: a step each. The sizes the caption
// showed, the first before any step.
QStringList captionSized(TWNDMaquetador *d, const QStringList &sizes)
{
    TDtpMemo *text = captionOf(d->doc->currentpage());
    EXPECT_TRUE(text);
    if (!text)
        return {};
    panelscenes::clickObject(d, text);
    QStringList shown{sizeBox(d)->text()};
    for (const QString &size : sizes) {
        panelscenes::typeInto(sizeBox(d), size);
        panelscenes::key(sizeBox(d), Qt::Key_Tab);
        shown << sizeBox(d)->text();
    }
    return shown;
}

// The size the caption shows once clicked again.
QString captionSize(TWNDMaquetador *d)
{
    TDtpMemo *text = captionOf(d->doc->currentpage());
    if (!text)
        return QStringLiteral("no caption");
    panelscenes::clickObject(d, text);
    return sizeBox(d)->text();
}

// The panel has taken in the last change: its refresh has run.
bool refreshed(TFrmTools *tools)
{
    return waitFor([tools] { return !tools->TUpdate->isActive(); });
}

bool noMessageShows(DesignerEnvironment &env)
{
    return env.shownMessage().isEmpty() && !wndscreencontroller()->PMessage()->isVisible();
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
// was and the failure is logged; the customer reads no inner text.
TEST(UndoHistory, RestoringAnUnreadableEntryLeavesThePageAndShowsNothing)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyWithTwoTexts(env);
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    const int shapes = d->doc->currentpage()->ShapeCount();
    d->doc->GetUndo(0)->xml = std::make_unique<XmlDocument>();
    tools->TBUndo()->setValue(0);
    ASSERT_TRUE(tools->button(QStringLiteral("BRestoreUndo"))->Enabled());
    WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BRestoreUndo")));
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes) << "the page as it was";
    EXPECT_TRUE(logLine(QStringLiteral("undo:")).error);
    EXPECT_TRUE(noMessageShows(env)) << env.shownMessage().toStdString();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("unreadable"));
    // The designer goes on.
    pressTool(d, "BTextAdd");
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes + 1);
}

// The age of the step shown counts on while it shows, so that the steps,
// chosen one after another, read their ages in one moment: a newer step
// never reads older than an older one did.
TEST(UndoHistory, TheAgeShownCountsOnWhileTheStepShows)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyWithTwoTexts(env);
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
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

// A click into the text panel's size box that types nothing is no step,
// for the panel as for the Undo button: "Retroceder" then "Restaurar"
// takes the page back to the step before the last real one, or, with none,
// finds nothing to take, and no inner text shows.
TEST(UndoHistory, TheSizeBoxOpenIsNoStepOfTheHistory)
{
    for (const int steps : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(steps) + " real step(s) before");
        DesignerEnvironment env;
        TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
        ASSERT_TRUE(d);
        TFrmTools *tools = d->FrmTools;
        const QStringList sizes =
            captionSized(d, QStringList{QStringLiteral("30"), QStringLiteral("40")}.mid(0, steps));
        ASSERT_EQ(sizes.size(), steps + 1);
        panelscenes::click(sizeBox(d));
        ASSERT_TRUE(sizeBox(d)->hasFocus());
        ASSERT_TRUE(refreshed(tools));
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("box-open-%1").arg(steps));
        // The steps the panel offers are those Undo has.
        EXPECT_EQ(d->button(QStringLiteral("BUndo"))->Enabled(), steps > 0);
        EXPECT_EQ(tools->TBUndo()->isVisible(), steps > 0);
        EXPECT_EQ(tools->button(QStringLiteral("BTimeBack"))->Enabled(), steps > 0);

        WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BTimeBack")));
        WindowTestEnvironment::clickOver(tools->button(QStringLiteral("BRestoreUndo")));
        EXPECT_TRUE(noMessageShows(env)) << env.shownMessage().toStdString();
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("restored-%1").arg(steps));
        closeShownMessage();
        EXPECT_EQ(captionSize(d).toStdString(), sizes[std::max(0, steps - 1)].toStdString())
            << "the step before the last real one";
        EXPECT_EQ(d->button(QStringLiteral("BUndo"))->Enabled(), steps > 1);
    }
}

// With the size box open the panel offers the steps Undo has, no more:
// "Retroceder" goes back as often as Undo can. Undo and Redo, clicked while
// the panel shows an older step, bring it to "Ahora" at once, with the page
// as it then is and the arrows of the steps left.
TEST(UndoHistory, ThePanelOffersTheStepsUndoAndRedoTake)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = historyOnFirstSpread(env, QStringLiteral("HISTORY"));
    ASSERT_TRUE(d);
    TFrmTools *tools = d->FrmTools;
    ASSERT_EQ(captionSized(d, {QStringLiteral("12"), QStringLiteral("40")}).size(), 3);
    panelscenes::click(sizeBox(d));
    ASSERT_TRUE(sizeBox(d)->hasFocus());
    ASSERT_TRUE(refreshed(tools));
    const auto enabled = [tools](const char *name) { return tools->button(QString::fromLatin1(name))->Enabled(); };
    const auto press = [tools](const char *name) {
        WindowTestEnvironment::clickOver(tools->button(QString::fromLatin1(name)));
    };
    // How often "Retroceder" takes a step, each showing its step's age;
    // "Avanzar" then brings the panel back to "Ahora".
    const auto stepsBack = [&] {
        int n = 0;
        for (; n < 5 && enabled("BTimeBack"); ++n) {
            press("BTimeBack");
            EXPECT_TRUE(tools->LUndoDate()->text().startsWith(QLatin1String("Hace"))) << n;
        }
        while (enabled("BTimeNext"))
            press("BTimeNext");
        return n;
    };
    // "Ahora", with no step ahead.
    const auto atPresent = [&]() -> std::string {
        if (tools->LUndoDate()->text() != QLatin1String("Ahora"))
            return "the panel shows " + tools->LUndoDate()->text().toStdString();
        if (enabled("BTimeNext") || enabled("BRestoreUndo"))
            return "\"Avanzar\" or \"Restaurar\" is offered at the present";
        return {};
    };
    // The picture, once the page's photos are in, is the page as it is drawn
    // now, shown as the panel shows a picture.
    const auto picturesThePageNow = [&] {
        return waitFor([&] {
            const QImage now =
                QPixmap::fromImage(pageThumbPicture(d->doc->currentpage())
                                       .scaled(tools->IUndo()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation))
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32);
            return tools->IUndo()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == now;
        });
    };

    EXPECT_EQ(stepsBack(), 2) << "the box open is no step";
    EXPECT_EQ(atPresent(), "");
    EXPECT_TRUE(picturesThePageNow());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("box-open"));

    // Undo while the panel shows the oldest step.
    press("BTimeBack");
    press("BTimeBack");
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BUndo")));
    EXPECT_EQ(atPresent(), "") << "right after Undo";
    EXPECT_TRUE(picturesThePageNow()) << "after Undo";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("after-undo"));
    EXPECT_EQ(stepsBack(), 1);

    // Redo while the panel shows that step.
    press("BTimeBack");
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BRedo")));
    EXPECT_EQ(atPresent(), "") << "right after Redo";
    EXPECT_TRUE(picturesThePageNow()) << "after Redo";
    EXPECT_EQ(stepsBack(), 2);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("after-redo"));
    EXPECT_TRUE(noMessageShows(env)) << env.shownMessage().toStdString();
}
