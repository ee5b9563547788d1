// What changes nothing leaves the project as it was saved: a photo or a
// text clicked once, a box entered and left at the value it had, a colour
// window opened and cancelled. Leaving the designer then asks nothing,
// Undo stays grey and the undo list is as before; a real change still
// asks.
#include "panelscenes.h"

#include "uwndcolor.h"
#include "uwndpalete.h"
#include "uwndiniciorexit.h"
#include "uwndsaveexit.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

using namespace panelscenes;

namespace {

// The size control is a combo box, so typing and Return have to go to the line edit inside it.
// QComboBox::lineEdit() gives null when the combo is not editable, so the rows using this need an
// editable one.
QLineEdit *sizeField(TWNDMaquetador *d)
{
    return d->WNDTextProps->CBFontSize()->lineEdit();
}

// The colour window the panel's button opens, black picked in it when
// asked, closed with its button.
void openColour(TWNDMaquetador *d, QWidget *button, bool pick, const char *close)
{
    click(button);
    Twndcolor *w = d->wndcolor;
    // A failed ASSERT here returns from this helper only. The row's walk ends, but the test body
    // carries on with its own checks, so one broken window can report several failures.
    ASSERT_TRUE(w->LColor()->isVisible());
    // The pick comes before the closing click, so the same path serves both outcomes: with
    // "BCancel" the picked black must be dropped, with "BOk" it must reach the object.
    if (pick)
        click(w->wndpalete->swatch("r21"));
    click(w->button(close));
    ASSERT_FALSE(w->LColor()->isVisible());
}
void openAndCancelColour(TWNDMaquetador *d, QWidget *button, bool pick = false)
{
    openColour(d, button, pick, "BCancel");
}

} // namespace

TEST(NothingChanged, LeavingAfterwardsAsksNothingAndKeepsTheHistory)
{
    // Each row is one road through the designer. The walk runs once the object has been selected
    // by a click, which is why the two "clicked once" rows have an empty walk: the selecting click
    // is itself what they test.
    const struct
    {
        const char *road;
        const char *object;
        bool changes; // the control row: a real change
        std::function<void(TWNDMaquetador *)> walk;
    } rows[] = {
        {"a photo clicked once", "PLAIN1", false, [](TWNDMaquetador *) {}},
        {"a text clicked once", "TEXT2", false, [](TWNDMaquetador *) {}},
        {"the size box confirmed with Return at the same size", "TEXT2", false,
         [](TWNDMaquetador *d) {
             // This must be the size TEXT2 already has in the saved project; with another number
             // the row would be a real change and its expectations would fail.
             typeInto(sizeField(d), "24");
             key(sizeField(d), Qt::Key_Return);
             leave(d);
         }},
        {"the border box entered and left at the same width", "PLAIN1", false,
         [](TWNDMaquetador *d) {
             click(d->WNDImaprops->TBFiletSize());
             // Without focus in the box, leaving it would exercise nothing and the row would pass
             // for the wrong reason.
             ASSERT_TRUE(d->WNDImaprops->TBFiletSize()->hasFocus());
             leave(d);
         }},
        {"the border box confirmed with Return at the same width", "PLAIN1", false,
         [](TWNDMaquetador *d) {
             typeInto(d->WNDImaprops->TBFiletSize(), "2");
             key(d->WNDImaprops->TBFiletSize(), Qt::Key_Return);
             leave(d);
         }},
        {"the photo's border colour window opened and cancelled", "PLAIN1", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDImaprops->button("BFilet")); }},
        {"the text's colour window opened and cancelled", "TEXT2", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDTextProps->button("Rcolor")); }},
        {"the text's border colour window opened and cancelled", "TEXT1", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDTextProps->button("BFilet")); }},
        {"the text's fill colour window opened and cancelled", "TEXT2", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDTextProps->button("RBackColor")); }},
        {"the background's fill colour window opened and cancelled", "LAST_BL", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDImaprops->button("BBackColor")); }},
        {"the photo's border colour picked and the window cancelled", "PLAIN1", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDImaprops->button("BFilet"), true); }},
        {"the text's colour picked and the window cancelled", "TEXT2", false,
         [](TWNDMaquetador *d) { openAndCancelColour(d, d->WNDTextProps->button("Rcolor"), true); }},
        {"the border box left at a new width", "PLAIN1", true,
         [](TWNDMaquetador *d) {
             // The counterpart of the row that retypes "2": the width goes from 2 to 3, so leaving
             // the box must record one step.
             typeInto(d->WNDImaprops->TBFiletSize(), "3");
             leave(d);
         }},
        {"the photo's border colour picked", "PLAIN1", true,
         [](TWNDMaquetador *d) { openColour(d, d->WNDImaprops->button("BFilet"), true, "BOk"); }},
        {"the text's border colour picked", "TEXT1", true,
         [](TWNDMaquetador *d) { openColour(d, d->WNDTextProps->button("BFilet"), true, "BOk"); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.road);
        // Built anew for each row, so no undo step or modified mark carries over from the row
        // before.
        DesignerEnvironment env;
        // The product shows no spine text: the book was saved without one.
        TWNDMaquetador *d = openPanels(env, 0, [](QByteArray &text) {
            text.replace("<![CDATA[Vacaciones]]><original/>", "<original/>");
        });
        Twndscreencontroller *main = wndscreencontroller();
        // Opening may leave a message on screen; it is dismissed before the clicks on the page
        // begin.
        if (!env.shownMessage().isEmpty())
            click(env.message->Bok());
        // The baseline for the exit question: if opening alone marked the book as modified, the
        // unchanged rows could not tell their own effect from it.
        ASSERT_FALSE(d->doc->modified()) << "the saved book opens unchanged";
        TDtpShape *s = shapeById(d->doc.get(), r.object);
        ASSERT_TRUE(s);
        // Taken before the selecting click, so that a change made by the selection itself also
        // shows up in the comparison.
        const QByteArray saved = s->page()->snapshotxml()->toBytes();

        select(d, s);
        ASSERT_EQ(s->page()->CurrentShape(), s) << "the click selects it";
        // Selecting must not record a step, so the count of 1 expected later belongs to the walk
        // alone.
        ASSERT_EQ(undos(d), 0);
        r.walk(d);
        TBitmapSpeedButton *undoButton = d->button(QStringLiteral("BUndo"));
        // Holds for both kinds of row: whatever the walk began on the page has to be finished
        // again, even when it ended in a cancel.
        EXPECT_EQ(s->page()->changing(), 0);
        if (r.changes) {
            EXPECT_NE(s->page()->snapshotxml()->toBytes(), saved);
            // Exactly one: a single edit must not be split into several undo steps.
            EXPECT_EQ(undos(d), 1);
            EXPECT_TRUE(undoButton->Enabled());
        } else {
            EXPECT_EQ(s->page()->snapshotxml()->toBytes(), saved);
            EXPECT_EQ(undos(d), 0) << "no empty step";
            EXPECT_FALSE(undoButton->Enabled()) << "Undo stays grey";
        }
        WindowTestEnvironment::screenshot(main, r.changes ? "changed" : "unchanged");

        // "←", then "Volver al inicio", as the customer leaves.
        auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
        // Both windows are looked up before the first click, so the question can be checked as
        // hidden even when it never appears.
        auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
        click(main->BPrior());
        ASSERT_TRUE(exitDialog->BInici()->isVisible());
        click(exitDialog->BInici());
        if (r.changes) {
            EXPECT_TRUE(saveExit->BSave()->isVisible()) << "¿Quieres guardar los cambios antes de salir?";
            click(saveExit->BCancel());
        } else {
            EXPECT_FALSE(saveExit->rootLayout()->isVisible()) << "nothing to save: no question";
            // Polled, since the timer need not be running yet when the click returns.
            EXPECT_TRUE(waitFor([d] { return d->TSessionEnd->isActive(); })) << "the session ends at once";
        }
    }
}
