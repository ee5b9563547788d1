// The designer's tool bars: new objects, the clipboard, deleting, the side
// panels, page navigation, page options and help; the rules that keep the
// buttons in step with the current page, the price that enables the
// purchase, the spine text after a page-count change and the view the
// laboratory renders of the product.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "exceptions.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "ufrmimasshow.h"
#include "propertypanels.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubitmapspeedbutton.h"
#include "udtpbarcode.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "udtprectangle.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndpageoptions.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace {

// The literals passed in here are the Spanish sources; translating at the moment of display means
// that a text is looked up again each time it is shown.
QString toolTranslate(const QString &s)
{
    return TSession::classTranslate(s);
}

// An object the customer can work with: shown, editable and clickable.
bool usable(const TBaseshape *m)
{
    // The null test comes first, so entries of a shape list can be passed without checking them.
    return m && m->visible && m->editable && m->clickable;
}

// Whether the page has a usable object of exactly that class, and test.
bool hasUsable(const TBasePage *page, const std::type_info &kind,
               const std::function<bool(const TBaseshape *)> &test = nullptr)
{
    QList<TBaseshape *> L;
    page->findshapesbytype(kind, L);
    // An empty list gives false, and a missing test lets any usable object count.
    return std::any_of(L.begin(), L.end(), [&](const TBaseshape *m) { return usable(m) && (!test || test(m)); });
}

// Tells whether a background half can really be changed. The half must be shown, have an area and
// be both editable and clickable in its model; a half with zero width or height is no target even
// when it is visible.
bool usableBackground(const TDtpBackGround *b)
{
    return b && b->Visible() && b->DocWidth() > 0 && b->DocHeight() > 0 && b->xmldata()->editable &&
           b->xmldata()->clickable;
}

// A tool bar button keeps a width of its own while the product offers it.
bool toolbarButtonShown(const TBitmapSpeedButton *b)
{
    // Tests the width limit and not isVisible(), which would also be false while a parent widget
    // is hidden. A maximum width of 0 is the sign that the button is not offered.
    return b->maximumWidth() > 0;
}

// The page's halves that a gallery shows collections for: single pages, spreads.
std::pair<bool, bool> byPage(const TDtpPage *p)
{
    // A page editable on its left or right half alone gives {true, false}; any other value of
    // editable() gives {false, true}. Exactly one of the two flags is set.
    const bool single = p->editable() == pe_left || p->editable() == pe_right;
    return {single, !single};
}

// Without a product the result is 0, the same as for a product whose apptype is 0, so callers
// cannot tell the two cases apart.
int productKind()
{
    const TWebproduct *prod = TSession::instance()->prod;
    return prod ? prod->apptype : 0;
}

} // namespace

// ------------------------------------------------------------------ wiring

void TWNDMaquetador::connectToolCommands()
{
    // Wraps a command without arguments as the button's OnClick and drops the sender. The commands
    // capture this window, so they must not run after it is gone.
    const auto bind = [](TBitmapSpeedButton *b, std::function<void()> f) {
        b->OnClick = [f = std::move(f)](TObject *) { f(); };
    };
    bind(ui->BPictureAdd, [this] { BPictureaddClick(); });
    bind(ui->BTextAdd, [this] { BTextAddClick(); });
    bind(ui->BAddBarcode, [this] { BAddBarcodeClick(); });
    bind(ui->BAddCalendar, [this] { BAddCalendarClick(); });
    bind(ui->BAddRectangle, [this] { BAddRectangleClick(); });
    bind(ui->BShowImas, [this] { BShowImasClick(); });
    bind(ui->BShowBacks, [this] { BShowBacksClick(); });
    bind(ui->Btemplates, [this] { BTemplatesClick(); });
    bind(ui->BClipArts, [this] { BClipArtsClick(); });
    bind(ui->BMasks, [this] { BMasksClick(); });
    bind(ui->BFrames, [this] { BFrameClick(); });
    bind(ui->BShowPages, [this] { BShowPagesClick(); });
    // "Historial" clicked while its panel shows closes the panel.
    bind(ui->BShowTools, [this] {
        // Both pointers are tested before the comparison: with a null FrmTools and no panel open,
        // null would equal null and the click would count as a close. The click can arrive at all
        // because ShowToolPanel leaves this button enabled while it is pressed.
        if (paleteinfo && FrmTools && paleteinfo->FCurrentTool == FrmTools)
            ShowToolPanel(nullptr);
        else
            BShowToolsClick();
    });
    bind(ui->BFormatExchange, [this] { BFormatExchangeClick(); });
    bind(ui->BPageOptions, [this] { BPageOptionsClick(); });
    bind(ui->BCopy, [this] { BCopyClick(); });
    bind(ui->BCut, [this] { BCutClick(); });
    bind(ui->BPaste, [this] { BPasteClick(); });
    bind(ui->BTrash, [this] { BTrashClick(); });
    bind(ui->BHelp, [this] { BHelpClick(); });
    bind(ui->BSave, [this] { BSaveClick(); });
    bind(ui->BUndo, [this] { BUndoClick(); });
    bind(ui->BRedo, [this] { BRedoClick(); });
    // Sends the events of Rectangle15 through this window's eventFilter before the widget itself
    // gets them.
    ui->Rectangle15->installEventFilter(this);

    // The hints: each text translated when shown.
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->BPictureAdd, "Añade un nuevo objeto imagen a la página actual"},
        {ui->BTextAdd, "Añade un nuevo objeto texto a la página actual"},
        {ui->BShowImas, "Mis imágenes"},
        {ui->BShowBacks, "Fondos"},
        {ui->BClipArts, "Cliparts"},
        {ui->BMasks, "Máscaras"},
        {ui->BFrames, "Marcos"},
        {ui->Btemplates, "Plantillas"},
        {ui->BShowPages, "Páginas"},
        {ui->BPageOptions, "Opciones de página"},
        {ui->BShowTools, "Retroceder en el tiempo"},
        {ui->BFormatExchange, "Cambiar de formato"},
        {ui->BTapa, "Ir a la tapa"},
        {ui->Bprior, "Ir a la página anterior"},
        {ui->BNext, "Ir a la siguiente página"},
        {ui->BLast, "Ir a la última página"},
        {ui->BUndo, "Deshacer el último cambio realizado en el documento"},
        {ui->BRedo, "Rehace el último cambio deshecho en el documento"},
        {ui->BTrash, "Elimina el objecto seleccionado del documento"},
        {ui->BSave, "Guardar los cambios del documento"},
        {ui->BCut, "Cortar"},
        {ui->BCopy, "Copiar"},
        {ui->BPaste, "Pegar"},
        {ui->BHelp, "Mostrar ayuda"},
        {ui->BZoomMenys, "Reducir el zoom"},
        {ui->BZoomMes, "Aumentar el zoom"},
        {ui->BResetZoom, "Encuadrar el zoom"},
    };
    // Captures nothing, so the same handler serves every button. The controller is looked up when
    // the event comes and may be null by then.
    const auto leave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
    for (const auto &[b, text] : hints) {
        const QString source = QString::fromUtf8(text);
        // The handler outlives the loop, so it holds its own copies of the pointer and the text.
        // The form b = b is needed because a structured binding cannot be captured directly before
        // C++20.
        b->OnMouseEnter = [b = b, source](TObject *) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showhint(toolTranslate(source), b);
        };
        b->OnMouseLeave = leave;
    }
    // BFirst is left out of the table because its text depends on the product and the document at
    // the moment the mouse enters.
    ui->BFirst->OnMouseEnter = [this](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(toolTranslate(FirstPageHint()), ui->BFirst);
    };
    ui->BFirst->OnMouseLeave = leave;
}

// Names the target of BFirst in the untranslated source text; the caller translates it. For kind 0
// the choice mirrors BFirstClick: with CoverButton set the button leads to page 1 and the hint
// says "primera página", without it the button leads to page 0 and the hint says "tapa". No
// product counts as kind 0 and also gives "tapa".
QString TWNDMaquetador::FirstPageHint() const
{
    const TWebproduct *prod = TSession::instance()->prod;
    const QString first = QStringLiteral("Ir a la primera página");
    const QString cover = QStringLiteral("Ir a la tapa");
    switch (prod ? prod->apptype : 0) {
    case 0:
        return prod && prod->CoverButton ? first : cover;
    case 5:
    case 6:
    case 7:
        return QStringLiteral("Ir a la cara");
    case 2:
        // Kind 2 may or may not begin with a cover, so the first page itself is asked; with no
        // document or no pages the neutral text is used.
        return doc && doc->PageCount() > 0 && doc->GetPage(0)->istapa() ? cover : first;
    default:
        return first;
    }
}

// Null both without a document and when the document has no current page. The commands here test
// the result before they touch a page.
TDtpPage *TWNDMaquetador::currentPage() const
{
    return doc ? doc->currentpage() : nullptr;
}

// Gives PVista half the width of Rectangle15 and makes it square, unless RViewPortBack is too low
// for that. With 600 and a height of 250 the result is 300 by 250; with a height of 400 it is 300
// by 300.
void TWNDMaquetador::Rectangle15Resize()
{
    const int w = ui->Rectangle15->width() / 2;
    ui->PVista->setFixedWidth(std::max(0, w));
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
    // upper bound lies below the lower one.
    ui->PVista->setFixedHeight(std::clamp(w, 0, std::max(0, ui->RViewPortBack->height())));
}

// ------------------------------------------------------------------ new objects

namespace {

// The spine text and the vector layer stay above a new object.
void keepLayersInFront(TDtpPage *p)
{
    if (TDtpShape *spine = p->llom(); spine && spine->Visible())
        spine->Movetofront();
    // Moved after the spine, so that when both are visible the vector layer ends up above the
    // spine text.
    if (TDtpShape *vector = p->backgroundvector(); vector && vector->Visible())
        vector->Movetofront();
}

} // namespace

// Creates an object of the named class on the current page, applies NewShapeEffects and selects
// it. Returns null when there is no current page, so a caller that uses the result must test it.
TDtpShape *TWNDMaquetador::AddNewObject(const QString &classe)
{
    TDtpPage *p = currentPage();
    if (!p)
        return nullptr;
    // One step with what the new object brings, however it ends.
    TPageChangeScope bracket(p, TPageChangeScope::Unconfirmed::keep);
    TDtpShape *s = p->NewShape(classe);
    NewShapeEffects(s);
    p->setCurrentShape(s);
    return s;
}

void TWNDMaquetador::AddImageObject()
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    // Opened before the object is created, so that creation, effects and the perm flag fall into
    // one change of the page.
    TPageChangeScope bracket(p, TPageChangeScope::Unconfirmed::keep);
    TDtpShape *s = p->NewShape(QStringLiteral("TDtpImage"));
    keepLayersInFront(p);
    NewShapeEffects(s);
    if (const TWebproduct *prod = TSession::instance()->prod; prod && prod->newuserimasperm)
        s->xmldata()->perm = true;
    p->setCurrentShape(s);
}

// Adds a text box in layers: first the box with its default text, then the product's perm flag and
// the effects, and last the font kept in the project. Whatever comes later overrides what came
// before.
void TWNDMaquetador::AddTextObject()
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    TSession *ses = TSession::instance();
    TPageChangeScope bracket(p, TPageChangeScope::Unconfirmed::keep);
    TDtpShape *s = p->NewShape(QStringLiteral("TDtpMemo"));
    keepLayersInFront(p);
    auto *memo = dynamic_cast<TDtpMemo *>(s);
    if (memo) {
        // The box's first text counts as its default until the customer types.
        TbaseMemo *m = memo->getxmlData();
        // Must be read before anything else sets the text, because it records what the untouched
        // box contains. RefreshSpineText keeps the same pair of fields for the spine.
        m->forigtext = memo->Text();
        m->nomodifnoprint = true;
        m->ffontautosize = true;
    }
    if (ses->prod && ses->prod->newusertextsperm)
        s->xmldata()->perm = true;
    NewShapeEffects(s);
    const Tprojfontdata *font = ses->currentproj->fontdata.get();
    // The font applies only once the project has one marked as set; otherwise the box keeps the
    // font it was created with. Coming after NewShapeEffects, it has the last word.
    if (memo && font && font->setted) {
        memo->setFontName(font->fontname);
        // Replaces the autosize switched on above with the project's own choice, so a project font
        // with autosize off gives a box of fixed size.
        memo->setFontautosize(font->autosize);
        memo->setFontSize(font->fontsize);
        memo->setBold(font->bold);
        memo->setItalic(font->italic);
        memo->setUnderline(font->underline);
    }
    p->setCurrentShape(s);
}

void TWNDMaquetador::BPictureaddClick()
{
    AddImageObject();
}

void TWNDMaquetador::BTextAddClick()
{
    AddTextObject();
}

void TWNDMaquetador::BAddBarcodeClick()
{
    AddNewObject(QStringLiteral("TDtpBarcode"));
}

void TWNDMaquetador::BAddCalendarClick()
{
    AddNewObject(QStringLiteral("TDtpCalendar"));
}

void TWNDMaquetador::BAddRectangleClick()
{
    AddNewObject(QStringLiteral("TDtpRectangle"));
}

// ------------------------------------------------------------------ clipboard and deleting

void TWNDMaquetador::BCopyClick()
{
    TDtpPage *p = currentPage();
    TDtpShape *s = p ? p->CurrentShape() : nullptr;
    if (!s)
        return;
    // Paste is offered from here on, since there is now an object to paste.
    p->shapecopy(s);
    ui->BPaste->show();
}

void TWNDMaquetador::BCutClick()
{
    TDtpPage *p = currentPage();
    TDtpShape *s = p ? p->CurrentShape() : nullptr;
    if (!s)
        return;
    // The copy has to come first, because the deletion takes the object off the page. For a
    // background half DeleteCurrentShape does nothing, so cutting one amounts to copying it.
    p->shapecopy(s);
    DeleteCurrentShape();
    ui->BPaste->show();
}

void TWNDMaquetador::BPasteClick()
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    p->shapepaste();
    // What was pasted may be a photo, so the image panel checks its state again, as it does after
    // a photo is deleted.
    frmimasshow->checkimasstate();
}

void TWNDMaquetador::BTrashClick()
{
    DeleteCurrentShape();
}

// Shared by the trash button and by cutting. Does nothing without a selected object, and a failed
// removal is logged and reported here, so no exception from it reaches the callers.
void TWNDMaquetador::DeleteCurrentShape()
{
    TDtpPage *p = currentPage();
    TDtpShape *s = p ? p->CurrentShape() : nullptr;
    // Background halves stay.
    if (!s || dynamic_cast<TDtpBackGround *>(s))
        return;
    const auto *image = dynamic_cast<const TDtpImage *>(s);
    // Worked out before the removal, since the object must not be read afterwards. The typeid test
    // keeps out classes derived from TDtpImage, and an image box with origin fo_none holds no
    // photo whose state could change.
    const bool photo = image && typeid(*s) == typeid(TDtpImage) && image->origin() != fo_none;
    try {
        p->RemoveShape(s);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("deleteshape:") + exceptionMessage(e), true);
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(QStringLiteral("delete shape exception"));
        // Leaves before the image panel is checked, because the removal did not complete.
        return;
    }
    if (photo)
        frmimasshow->checkimasstate();
}

// ------------------------------------------------------------------ side panels

void TWNDMaquetador::ShowToolPanel(TToolForm *tool)
{
    // 1.
    const auto press = [](TBitmapSpeedButton *b, bool pressed) {
        // The button of the open panel is pressed and disabled together, and all the others
        // handled here are released. The page rules applied by UpdateToolButtons afterwards have
        // the last word on the buttons they cover.
        b->SetIsPressed(pressed);
        b->SetEnabled(!pressed);
    };
    press(ui->BShowImas, tool == frmimasshow);
    // The test for a null tool matters when panels are being closed: a gallery pointer that is
    // itself null would otherwise compare equal and its button would look pressed.
    press(ui->Btemplates, tool && (tool == frmtemplatesshowTapa || tool == frmtemplatesshowCos));
    press(ui->BShowPages, tool && tool == FrmPageShow);
    press(ui->BShowBacks, tool && (tool == frmbcksshowTapa || tool == frmbcksshowCos));
    press(ui->BClipArts, tool && (tool == frmclipartsshowTapa || tool == frmclipartsshowCos));
    press(ui->BMasks, tool && (tool == frmmasksshowTapa || tool == frmmasksshowCos));
    press(ui->BFrames, tool && (tool == frmframesshowTapa || tool == frmframesshowCos));
    press(ui->BShowTools, tool && tool == FrmTools);
    // "Historial" stays clickable while pressed: a second click closes it.
    ui->BShowTools->SetEnabled(true);
    // 2.
    UpdateToolButtons();
    // 3.
    if (tool == paleteinfo->FCurrentTool)
        return;
    // 4.
    if (tool)
        tool->Deactivate();
    // Has to run while FCurrentTool still names the old panel, because that is the one it closes
    // first.
    DeactivateTools();
    if (tool)
        tool->activate();
    // Set last, once the old panel is down and the new one is up. On a later call with the same
    // tool only the buttons are refreshed.
    paleteinfo->FCurrentTool = tool;
}

// Closes the current panel first and then the other palettes, each one once. FCurrentTool is left
// as it is; ShowToolPanel, which calls this, updates it.
void TWNDMaquetador::DeactivateTools()
{
    TToolForm *current = paleteinfo->FCurrentTool;
    if (current)
        current->Deactivate();
    for (TToolForm *p : paleteinfo->LPaletes)
        if (p != current)
            p->Deactivate();
}

// Limits a backgrounds or templates gallery to collections for single pages or for spreads; a
// gallery of another type is left alone. It acts on the current page, so it must run again after a
// page change, which swapEmptyGalleries does for the inner pages.
void TWNDMaquetador::filterGallery(TToolForm *gallery, bool fromBacksCommand)
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    const int kind = productKind();
    // The first flag stands for single pages, the second for spreads. Kinds other than 0 and 6
    // keep this default whatever the page.
    std::pair<bool, bool> flags{true, false};
    // On a left page of kind 6 the backgrounds command gives {false, true}, while the templates
    // command falls to byPage and gives {true, false}.
    if (fromBacksCommand && kind == 6)
        flags = {false, true};
    else if (kind == 0 || kind == 6)
        flags = byPage(p);
    if (auto *backs = dynamic_cast<TFrmBcksShow *>(gallery))
        backs->Filtre(flags.first, flags.second);
    else if (auto *templates = dynamic_cast<TFrmTemplatesShow *>(gallery))
        templates->Filtre(flags.first, flags.second);
}

void TWNDMaquetador::BShowImasClick()
{
    ShowToolPanel(frmimasshow);
}

void TWNDMaquetador::BShowBacksClick()
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    if (p->istapa()) {
        ShowToolPanel(frmbcksshowTapa);
        return;
    }
    // Filtered before it is shown, so the panel does not open with the selection of an earlier
    // page. The cover has a gallery of its own, which takes no filter.
    filterGallery(frmbcksshowCos, true);
    ShowToolPanel(frmbcksshowCos);
}

void TWNDMaquetador::BTemplatesClick()
{
    TDtpPage *p = currentPage();
    if (!p)
        return;
    if (p->istapa()) {
        ShowToolPanel(frmtemplatesshowTapa);
        return;
    }
    filterGallery(frmtemplatesshowCos, false);
    ShowToolPanel(frmtemplatesshowCos);
}

void TWNDMaquetador::BClipArtsClick()
{
    // The two galleries have different classes, so one side is cast to the common base to give the
    // conditional expression a single type.
    if (TDtpPage *p = currentPage())
        ShowToolPanel(p->istapa() ? static_cast<TToolForm *>(frmclipartsshowTapa) : frmclipartsshowCos);
}

void TWNDMaquetador::BMasksClick()
{
    if (TDtpPage *p = currentPage())
        ShowToolPanel(p->istapa() ? static_cast<TToolForm *>(frmmasksshowTapa) : frmmasksshowCos);
}

void TWNDMaquetador::BFrameClick()
{
    if (TDtpPage *p = currentPage())
        ShowToolPanel(p->istapa() ? static_cast<TToolForm *>(frmframesshowTapa) : frmframesshowCos);
}

void TWNDMaquetador::BShowPagesClick()
{
    ShowToolPanel(FrmPageShow);
}

void TWNDMaquetador::BShowToolsClick()
{
    ShowToolPanel(FrmTools);
}

void TWNDMaquetador::BFormatExchangeClick()
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(QStringLiteral("En pruebas. Solo visible a administradores"));
    ShowToolPanel(FrmProducts);
}

// ------------------------------------------------------------------ enabling rules

void TWNDMaquetador::UpdateToolButtons()
{
    // Without a current page the buttons keep their last state. ShowToolPanel and PageIndexChanged
    // both come through here, so a new rule belongs here and not in the click handlers.
    TDtpPage *p = currentPage();
    if (!p)
        return;
    const TBasePage *bp = p->xmldata();
    const bool M = p->Modificable();
    const bool N = p->AcceptNewObjects();
    const bool background = usableBackground(p->backgroundL()) || usableBackground(p->backgroundR());
    const bool clipart = hasUsable(bp, typeid(Tbaseclipart));
    const bool image = hasUsable(bp, typeid(TbaseImage));
    // The static_cast relies on hasUsable passing on only the shapes that the search for
    // TbaseImage returned. One usable image that allows frame changes is enough for both masks and
    // frames.
    const bool framable = hasUsable(bp, typeid(TbaseImage), [](const TBaseshape *m) {
        return !static_cast<const TbaseImage *>(m)->fnomodifframes;
    });
    for (TBitmapSpeedButton *b : {ui->BPictureAdd, ui->BTextAdd, ui->BAddBarcode, ui->BAddRectangle, ui->BAddCalendar})
        b->SetEnabled(M && N);
    // Clip arts can be added or exchanged, so either reason will do. On a modifiable page that
    // takes no new objects but has one usable clip art, the five add buttons are off and this one
    // stays on.
    ui->BClipArts->SetEnabled(M && (N || clipart));
    ui->BShowBacks->SetEnabled(M && background);
    ui->BShowImas->SetEnabled(M && (background || image || clipart || hasUsable(bp, typeid(TbaseCalendar))));
    ui->BMasks->SetEnabled(M && framable);
    ui->BFrames->SetEnabled(M && framable);
    // Depends on the cover alone: the options stay reachable on an inner page that cannot be
    // modified.
    ui->BPageOptions->SetEnabled(!p->istapa());
    ui->Btemplates->SetEnabled(M);
}

// ------------------------------------------------------------------ navigation

void TWNDMaquetador::BTapaClick()
{
    // Needs a second page to be of use, and ignores the click when the cover is already current.
    if (!doc || doc->PageCount() < 2 || doc->currentpage() == doc->GetPage(0))
        return;
    goToPage(doc->GetPage(0));
    // The strip's page event runs PageIndexChanged, once per step.
    FrmPageShow->ReAlignSBPages(true);
}

void TWNDMaquetador::BFirstClick()
{
    if (!doc || doc->PageCount() <= 1)
        return;
    const TWebproduct *prod = TSession::instance()->prod;
    // With a cover button of its own in the product, "first" means the page after the cover, index
    // 1. The page count test above guarantees that this page exists.
    if (prod && prod->CoverButton) {
        goToPage(doc->GetPage(1));
    } else {
        BTapaClick();
    }
}

void TWNDMaquetador::BpriorClick()
{
    TDtpPage *p = doc && doc->PageCount() > 1 ? doc->currentpage() : nullptr;
    if (!p)
        return;
    // On the first page the index 0 - 1 is raised back to 0, so the target is the page already
    // shown.
    goToPage(doc->GetPage(std::max(doc->GetPageIndex(p) - 1, 0)));
}

void TWNDMaquetador::BNextClick()
{
    TDtpPage *p = doc && doc->PageCount() > 1 ? doc->currentpage() : nullptr;
    if (!p)
        return;
    // With 10 pages and index 9 current, min(10, 9) gives 9, so the last page is the end and there
    // is no wrap to the start.
    goToPage(doc->GetPage(std::min(doc->GetPageIndex(p) + 1, doc->PageCount() - 1)));
}

void TWNDMaquetador::BLastClick()
{
    if (!doc || doc->PageCount() <= 1 || !doc->currentpage())
        return;
    goToPage(doc->GetPage(doc->PageCount() - 1));
}

// Exchanges an open gallery for its counterpart when the page change crosses between cover and
// inner pages. Nothing happens unless the gallery of the side just left is the open one; if the
// new page does not allow the tool, the panel is closed instead.
void TWNDMaquetador::swapGalleryFamily(TToolForm *cover, TToolForm *inner, TBitmapSpeedButton *button, bool onCover)
{
    TToolForm *from = onCover ? inner : cover;
    TToolForm *to = onCover ? cover : inner;
    // Reads the button's state, so UpdateToolButtons must already have run for the new page.
    if (paleteinfo->FCurrentTool == from)
        ShowToolPanel(button->Enabled() ? to : nullptr);
}

// Avoids leaving the customer before a gallery without collections by changing between templates
// and backgrounds. A gallery is left only if the other one's button is offered at all; if that
// button is offered but disabled, the panel closes.
void TWNDMaquetador::swapEmptyGalleries(TFrmTemplatesShow *templates, TFrmBcksShow *backs, bool filter)
{
    if (paleteinfo->FCurrentTool == templates) {
        if (filter)
            filterGallery(templates, false);
        if (templates->NumColecsVisibles() == 0 && toolbarButtonShown(ui->BShowBacks)) {
            ShowToolPanel(ui->BShowBacks->Enabled() ? backs : nullptr);
        }
    }
    // Not an else branch: the step above may just have opened the backgrounds, and they can be
    // empty too. With both empty and both buttons enabled, templates lead to backgrounds and back
    // to templates, and it stops there.
    if (paleteinfo->FCurrentTool == backs) {
        if (filter)
            filterGallery(backs, false);
        if (backs->NumColecsVisibles() == 0 && toolbarButtonShown(ui->Btemplates)) {
            ShowToolPanel(ui->Btemplates->Enabled() ? templates : nullptr);
        }
    }
}

// Brings the window in line with a new current page: placement, buttons, zoom, side panel, page
// number, selection, product view and pinned panels. The buttons come before the panels because
// the panel choices read whether a button is enabled.
void TWNDMaquetador::PageIndexChanged(TObject *)
{
    // 2.
    CheckShapePlacement(nullptr);
    UpdateToolButtons();
    // 3.
    ApplyZoom(false);
    TDtpPage *p = currentPage();
    if (p) {
        TSession *s = TSession::instance();
        const bool cover = p->istapa();
        // 4.1
        const bool forced = cover && !doc->GetPage(0)->Modificable() && s->CheckForceAcabadosTemplates() &&
                            paleteinfo->FCurrentTool != frmtemplatesshowTapa;
        // A forced cover template leaves out steps 4.2 to 4.6, so no other panel can take its
        // place during this change. If that gallery is already open the flag is false and the
        // usual steps run.
        if (forced) {
            ShowToolPanel(frmtemplatesshowTapa);
        } else {
            // 4.2
            if (paleteinfo->FCurrentTool == frmimasshow)
                ShowToolPanel(ui->BShowImas->Enabled() ? frmimasshow : nullptr);
            // 4.3
            swapGalleryFamily(frmbcksshowTapa, frmbcksshowCos, ui->BShowBacks, cover);
            swapGalleryFamily(frmtemplatesshowTapa, frmtemplatesshowCos, ui->Btemplates, cover);
            swapGalleryFamily(frmclipartsshowTapa, frmclipartsshowCos, ui->BClipArts, cover);
            swapGalleryFamily(frmmasksshowTapa, frmmasksshowCos, ui->BMasks, cover);
            swapGalleryFamily(frmframesshowTapa, frmframesshowCos, ui->BFrames, cover);
            // 4.4 and 4.5
            if (cover)
                swapEmptyGalleries(frmtemplatesshowTapa, frmbcksshowTapa, false);
            else
                swapEmptyGalleries(frmtemplatesshowCos, frmbcksshowCos, true);
            // 4.6
            if (!paleteinfo->FCurrentTool) {
                // The order is the preference: images first, templates last. The click handlers
                // are used instead of the galleries themselves because they choose between cover
                // and inner pages and apply the filter.
                const std::pair<TBitmapSpeedButton *, void (TWNDMaquetador::*)()> first[] = {
                    {ui->BShowImas, &TWNDMaquetador::BShowImasClick},   {ui->BShowBacks, &TWNDMaquetador::BShowBacksClick},
                    {ui->BClipArts, &TWNDMaquetador::BClipArtsClick},   {ui->BMasks, &TWNDMaquetador::BMasksClick},
                    {ui->BFrames, &TWNDMaquetador::BFrameClick},        {ui->Btemplates, &TWNDMaquetador::BTemplatesClick},
                };
                for (const auto &[b, open] : first)
                    if (b->Enabled()) {
                        (this->*open)();
                        // Only the first enabled button opens its panel. If none is enabled, the
                        // page stays without one.
                        break;
                    }
            }
        }
        // 4.7
        showPageNumber();
        // 4.8
        if (s->prod && s->prod->SelectBackOnPageChange) {
            // The left half goes before the right. If neither is visible, the page keeps the
            // selection it had.
            if (p->backgroundL() && p->backgroundL()->Visible())
                p->setCurrentShape(p->backgroundL());
            else if (p->backgroundR() && p->backgroundR()->Visible())
                p->setCurrentShape(p->backgroundR());
        } else {
            p->setCurrentShape(nullptr);
        }
    }
    // 5.
    if (doc && doc->previewMode() && doc->vistaenabled)
        RenderProductView();
    // 6.
    ShowFixedPanels();
}

void TWNDMaquetador::showPageNumber()
{
    if (TDtpPage *p = currentPage(); p && FrmPageShow)
        ui->LnumPag->setText(FrmPageShow->getPageText(doc->GetPageIndex(p)));
}

// Makes the property panels of the rectangles marked PropsAlwaysVisible anew for the current page.
// The old ones are freed first, even when there is no page, so a second call does not double them.
void TWNDMaquetador::ShowFixedPanels()
{
    freeFixedPanels();
    TDtpPage *p = currentPage();
    if (!p)
        return;
    auto *column = static_cast<QVBoxLayout *>(ui->Rectangle13->layout());
    // Counts the inserted contents, so that they stand at the top of the column in the order of
    // the page's shapes, ahead of whatever the layout already holds.
    int at = 0;
    for (TDtpShape *s : p->GetDtpShapes()) {
        auto *rectangle = dynamic_cast<TDtpRectangle *>(s);
        if (!rectangle || !rectangle->xmldata()->PropsAlwaysVisible)
            continue;
        auto *panel = new Twndrectangleprops;
        QWidget *content = panel->LRectangleProps();
        if (content) {
            content->setContentsMargins(10, 5, 10, 5);
            column->insertWidget(at++, content, 0, Qt::AlignTop);
            content->show();
        }
        panel->setrectangle(rectangle);
        LFixedPanels.append(panel);
        // Appended even when null, so that both lists keep the same length and an index means the
        // same panel in each.
        m_lentContents.append(content);
    }
}

void TWNDMaquetador::keepFixedPanelsBound()
{
    // Undo, redo and templates rebuild the page's objects: the pinned panels
    // are made again for the new rectangles, once the event that rebuilt
    // them is over (a panel is never freed inside its own handler). While
    // they hold the page's own rectangles (a colour pick's change) they stay.
    QList<TDtpRectangle *> pinned, bound;
    if (TDtpPage *p = currentPage())
        for (TDtpShape *s : p->GetDtpShapes())
            if (auto *rectangle = dynamic_cast<TDtpRectangle *>(s); rectangle && rectangle->xmldata()->PropsAlwaysVisible)
                pinned.append(rectangle);
    // The static_cast holds because ShowFixedPanels fills this list with Twndrectangleprops. It
    // does so in page order, so the two lists can be compared entry by entry.
    for (QWidget *w : std::as_const(LFixedPanels))
        bound.append(static_cast<Twndrectangleprops *>(w)->Frectangle.get());
    // The order counts as well: the same rectangles in another sequence also lead to new panels.
    // With this window as the timer's context, the call is dropped if the window is destroyed
    // first.
    if (bound != pinned)
        QTimer::singleShot(0, this, [this] { ShowFixedPanels(); });
}

// ------------------------------------------------------------------ price and spine

void TWNDMaquetador::UpdatePriceState()
{
    if (!doc)
        return;
    // 1.
    QStringList L;
    // One entry per page, in page order, so the entry at index i belongs to page i.
    for (int i = 0; i < doc->PageCount(); ++i)
        L << doc->GetPage(i)->xmldata()->basetemplateid;
    // 2.
    float price = -2;
    try {
        auto *box = dynamic_cast<PriceWindow *>(programWindow(QStringLiteral("TWNDprice")));
        // A missing price box takes the same way as a failed calculation: it is logged and the
        // price becomes -2.
        if (!box)
            throw Exception(QStringLiteral("no price box"));
        // Any result of 0 or more enables the purchase, so a price of 0 passes, while a negative
        // result blocks it.
        price = box->CalcPreu(doc->NumFisicalPages(), &L, false);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("CalcPreu:") + exceptionMessage(e), true);
        price = -2;
    }
    // 3.
    if (Twndscreencontroller *main = wndscreencontroller())
        main->BNext()->SetEnabled(price >= 0);
}

// Recalculates only while this window is the controller's current form, because the button that is
// switched belongs to the controller and serves whichever form is in front.
void TWNDMaquetador::OnReconnectedPrice(TObject *)
{
    Twndscreencontroller *main = wndscreencontroller();
    if (main && main->currentform == this)
        UpdatePriceState();
}

void TWNDMaquetador::OnUndoPanelMoved(TObject *)
{
    // Only a page whose template is priced on its own can change the price.
    const TWebproduct *prod = TSession::instance()->prod;
    if (!doc || !prod)
        return;
    for (int i = 0; i < doc->PageCount(); ++i)
        if (prod->findtemplateprice(doc->GetPage(i)->xmldata()->basetemplateid)) {
            // One match is enough, since the calculation takes in every page anyway.
            UpdatePriceState();
            return;
        }
}

// Returns true when it has written the spine text and false when it left it alone. The price is
// refreshed in either case, even for a document without pages or without a spine.
bool TWNDMaquetador::RefreshSpineText(TObject *)
{
    // 1.
    UpdatePriceState();
    // 2.
    if (!doc || doc->PageCount() == 0)
        return false;
    TDtpPage *cover = doc->GetPage(0);
    auto *spine = dynamic_cast<TDtpLlom *>(cover->llom());
    if (!spine)
        return false;
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    // The spine carries the product's text only if the product shows a spine, no finish removes it
    // at this width, and lomo_var is empty. The width tested is the cover's spine width plus
    // gruix_minim().
    const bool qualifies = prod && prod->Lomo_visible &&
                           !s->ProdTeAcabadoEliminaLlom(cover->getllomwidth() + doc->gruix_minim()) &&
                           prod->lomo_var.isEmpty();
    if (!spine->Hittest() && qualifies) {
        // 3.
        spine->setText(prod->lomotext());
        // Read back after the text is set, so the recorded default is the text as the spine
        // returns it.
        spine->getxmlData()->forigtext = spine->Text();
        spine->xmldata()->nomodifnoprint = true;
        cover->activate();
        return true;
    }
    if (spine->Hittest() && !qualifies && !spine->Text().isEmpty()) {
        // 4. An empty spine stays as it is, so opening a project is no edit.
        spine->setText(QString());
        cover->activate();
        return true;
    }
    // Reached when the spine already suits the product, or when there is an unwanted spine whose
    // text is empty.
    return false;
}

// ------------------------------------------------------------------ the laboratory's view of the product

void TWNDMaquetador::RenderProductView()
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    if (main)
        main->AniWaitStart();
    // Everything that can fail lies inside this block, and the handler at its end lets nothing
    // out, so the waiting animation started above is also stopped after an error.
    try {
        TDtpPage *p = currentPage();
        // A page without view data ends in the handler below, and the picture already on display
        // stays.
        if (!p || !p->xmldata()->vista)
            throw Exception(QStringLiteral("no view"));
        // 2. Backgrounds the customer cannot change are not part of the view.
        struct Hidden
        {
            // The shape and its model each have a visible flag. Both are kept, because they may
            // differ and each must get its own value back.
            TDtpBackGround *b;
            bool shown, modelShown;
        };
        QList<Hidden> hidden;
        for (TDtpBackGround *b : {p->backgroundL(), p->backgroundR()})
            if (b && !b->xmldata()->editable) {
                hidden.append({b, b->Visible(), b->xmldata()->visible});
                b->xmldata()->visible = false;
                b->setVisible(false);
            }
        QImage picture;
        try {
            picture = p->getthumb(1);
        } catch (...) {
            for (const Hidden &h : hidden) {
                h.b->xmldata()->visible = h.modelShown;
                h.b->setVisible(h.shown);
            }
            // Passed on only after the flags are restored, so a failed rendering does not leave
            // the page with hidden backgrounds.
            throw;
        }
        for (const Hidden &h : hidden) {
            h.b->xmldata()->visible = h.modelShown;
            h.b->setVisible(h.shown);
        }
        // 3. Without the one-pixel frame, stretched to the laboratory's square.
        QImage square(1024, 1024, QImage::Format_RGB32);
        // A new QImage has undefined contents, and the picture may have transparent parts; these
        // come out white.
        square.fill(Qt::white);
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&square);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // A picture of 802 by 602 loses one pixel on each side and its 800 by 600 remainder
            // fills the 1024 by 1024 square, so the proportions are not kept.
            painter.drawImage(QRectF(0, 0, 1024, 1024), picture,
                              QRectF(1, 1, picture.width() - 2, picture.height() - 2));
        }
        // 4.
        QBuffer ms;
        // Opened for both directions, because the buffer takes the PNG, goes along with the call
        // and is read again afterwards for the view.
        ms.open(QIODevice::ReadWrite);
        if (!square.save(&ms, "PNG"))
            throw Exception(QStringLiteral("PNG"));
        const TVistaData *vista = p->xmldata()->vista.get();
        {
            // Kept to a block of its own, so that the scope covers the server call and ends before
            // the answer is decoded.
            ServerCallScope scope;
            THttpUtil::instance()->RenderVista(vista->vistaid, vista->compid, &ms);
        }
        QImage view;
        // Data that cannot be read as an image changes nothing on screen.
        if (view.loadFromData(ms.data()))
            ui->IVista->setPixmap(QPixmap::fromImage(view));
    } catch (...) {
        // 5. The view is a preview: without it the old one stays.
    }
    if (main)
        main->AniWaitStop();
}

// ------------------------------------------------------------------ help and page options

void TWNDMaquetador::BHelpClick()
{
    TDtpPage *p = currentPage();
    TDtpShape *s = p ? p->CurrentShape() : nullptr;
    Twndscreencontroller *main = wndscreencontroller();
    if (!s || !main)
        return;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    const THelpUrldata *h = g ? g->helpurl.get() : nullptr;
    if (h) {
        const QString *url = nullptr;
        // The first match wins, so clip arts are tested before TDtpImage and get their own address
        // even where they count as images too.
        if (dynamic_cast<TDtpClipArt *>(s))
            url = &h->clipart;
        else if (dynamic_cast<TDtpImage *>(s))
            url = &h->ima;
        else if (dynamic_cast<TDtpMemo *>(s))
            url = &h->text;
        else if (dynamic_cast<TDtpRectangle *>(s))
            url = &h->rectangle;
        else if (dynamic_cast<TDtpCalendar *>(s))
            url = &h->calendar;
        // A class without an entry, such as a barcode, leaves the address alone; help then opens
        // with whatever the controller had before.
        if (url)
            main->SetUrlHelp(*url, false);
    }
    main->BHelpUrlClick(nullptr);
}

void TWNDMaquetador::BPageOptionsClick()
{
    auto *dialog = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
    if (!dialog || !currentPage())
        return;
    // The first callback applies the choices, while the second only hides the dialog and leaves
    // the document untouched.
    ShowDialogPanel(
        dialog, doc.get(), [this](TObject *o) { ApplyPageOptions(o); }, [this](TObject *o) { HideSenderDialog(o); },
        nullptr, true);
}

void TWNDMaquetador::ApplyPageOptions(TObject *Sender)
{
    auto *dialog = dynamic_cast<TWNDPageOptions *>(Sender);
    // 1.
    HideDialogPanel(dialog);
    if (!dialog || !doc)
        return;
    // 2.
    const bool enhance = dialog->BImaAutomejora()->IsPressed();
    // Set only on a real difference, so confirming the dialog without a change does not touch the
    // document.
    if (doc->StretchHistogram() != enhance)
        doc->setStretchHistogram(enhance);
    // 3.
    const std::pair<TBitmapSpeedButton *, TPageNumeracio> numbering[] = {
        {dialog->BNoNum(), pn_none}, {dialog->BInfCenter(), pn_infcenter}, {dialog->BInfLat(), pn_inflat}};
    // If none of the three buttons is pressed, the numbering stays as it was.
    for (const auto &[b, value] : numbering)
        if (b->IsPressed() && doc->PageNumeracio() != value)
            doc->setPageNumeracio(value);
    // 4. The project file holds both options, so "modified" sees a change
    // and takes an option put back as it was for none.
}
