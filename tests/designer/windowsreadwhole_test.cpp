// Every window, dialog and side panel the designer's buttons open, opened as
// the customer opens it, reads whole: each state's picture goes through the
// layout check (strict in this folder), so a cut caption or a control over
// another's text fails here.
#include "designerscenes.h"
#include "panelscenes.h"

#include "gallerywindows.h"
#include "propertypanels.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "ufrmpageshow.h"
#include "uwndaddpages.h"
#include "uwnddelpages.h"
#include "uwndpageoptions.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <functional>

using namespace designertest;

namespace {

// A click on a shown button of the designer's, as the customer makes it.
bool windowsWholeClick(TBitmapSpeedButton *b)
{
    if (!b || !b->isVisible())
        return false;
    WindowTestEnvironment::clickOver(b);
    return true;
}

// What a side panel shows: its root, which the designer's side holds.
QWidget *windowsWholeShownPart(QWidget *w)
{
    if (auto *panel = qobject_cast<TToolForm *>(w))
        return panel->lay;
    return w;
}

// The panel a tool bar button brought to the designer's side.
QWidget *windowsWholeCurrentPanel(TWNDMaquetador *d)
{
    return d->paleteinfo ? windowsWholeShownPart(d->paleteinfo->FCurrentTool) : nullptr;
}

} // namespace

TEST(DesignerWindowsReadWhole, EachWindowItsButtonsOpenShowsEveryTextWhole)
{
    DesignerEnvironment env;
    if (!programWindow(QStringLiteral("TWNDAddPages")))
        registerWindow<TWNDAddPages>(QStringLiteral("TWNDAddPages"), wndscreencontroller()->resourceFolder());
    // The book with an object of every kind.
    TWNDMaquetador *d = panelscenes::openPanels(env);
    ASSERT_TRUE(d);
    closeShownMessage();
    const auto tool = [d](const char *name) { return d->button(QString::fromLatin1(name)); };
    const auto object = [d](const char *id) { return panelscenes::shapeById(d->doc.get(), QString::fromLatin1(id)); };
    auto *options = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
    auto *addPages = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    // Each row: what the customer does to open it, what then shows, and how
    // the customer closes it again (nothing for a side panel, which the next
    // one takes the place of).
    struct Row
    {
        const char *state;
        std::function<bool()> open;
        std::function<QWidget *()> shown;
        std::function<bool()> close;
    };
    // A side panel's button shows its panel; pressed, its panel is shown
    // already (a second click would put it away).
    const auto sidePanel = [&](const char *button) {
        return Row{button, [=] { return tool(button)->IsPressed() || windowsWholeClick(tool(button)); },
                   [=]() -> QWidget * { return windowsWholeCurrentPanel(d); }, {}};
    };
    const QList<Row> rows = {
        // "Mis fotos" and "Páginas". The decoration, template and size
        // galleries, which this store's book does not offer, are opened by
        // the road walk in the real program, with the check at each stage.
        sidePanel("BShowImas"),
        sidePanel("BShowPages"),
        // The page strip's "Añadir páginas" and "Eliminar páginas".
        {"add-pages", [&] { return windowsWholeClick(d->FrmPageShow->button(QStringLiteral("BAddPage"))); },
         [&]() -> QWidget * { return addPages->rootLayout(); }, [&] { return windowsWholeClick(addPages->BCancel()); }},
        {"delete-pages", [&] { return windowsWholeClick(d->FrmPageShow->button(QStringLiteral("BDelpage"))); },
         [&]() -> QWidget * { return d->WNDDelPages ? d->WNDDelPages->rootLayout() : nullptr; },
         [&] { return windowsWholeClick(d->WNDDelPages->BCancel()); }},
        // "Opciones": the page numbering and the automatic improvement.
        {"page-options", [&] { return windowsWholeClick(tool("BPageOptions")); },
         [&]() -> QWidget * { return options->rootLayout(); }, [&] { return windowsWholeClick(options->BCancel()); }},
        // An object of each kind, chosen with a click on the page, shows its
        // panel.
        {"photo-panel", [&] { panelscenes::clickObject(d, object("PHOTO1")); return true; },
         [&]() -> QWidget * { return windowsWholeShownPart(d->WNDImaprops.made()); }, {}},
        {"text-panel", [&] { panelscenes::clickObject(d, object("CAPTION")); return true; },
         [&]() -> QWidget * { return windowsWholeShownPart(d->WNDTextProps.made()); }, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.state);
        ASSERT_TRUE(r.open()) << "its button is not shown";
        QWidget *shown = r.shown();
        ASSERT_TRUE(shown && shown->isVisible()) << "it did not open";
        WindowTestEnvironment::screenshot(wndscreencontroller(), QString::fromLatin1(r.state));
        if (r.close) {
            ASSERT_TRUE(r.close());
            EXPECT_FALSE(shown->isVisible()) << "it did not close";
        }
    }
}
