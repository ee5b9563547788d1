/*
 * Lets the user choose a main theme and then one of its themes, and fetches the theme catalogue
 * and the templates of the chosen theme. Init offers the main themes that the session's product
 * lists, SelectMainTheme fills the second list from the pressed one, and ThemeButClick stores the
 * result in the session, where Next and the template fetch read it. FNivell is 0 with nothing
 * chosen, 1 with a main theme and 2 with a theme; it selects the description and decides whether a
 * picture that finishes downloading late may still be displayed. The free functions do the loading
 * apart from the form's choice, and goToThemes skips the step when the product leaves nothing to
 * choose.
 */
#include "uwndseltema.h"

#include "ui_uwndseltema.h"

#include "busyscope.h"
#include "choicelist.h"
#include "safepath.h"
#include "uimagecontrols.h"
#include "uwndselacabados.h"
#include "cataloguepictures.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "gallerywindows.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "stephandler.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

TWebresourceEndevent themeHandler(void (Twndseltema::*handler)(TObject *, bool))
{
    return stepHandler(QStringLiteral("Twndseltema"), handler);
}

// Looks the window up anew at each call. The result can be null, so the download handlers below
// test it and drop the event when there is no designer.
TWNDMaquetador *themeDesigner()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

} // namespace

// Reads the session's theme and throws without one, so s->theme must be set first. It does not
// empty the session's template lists itself: Twndseltema::GetTemplates does that beforehand and
// also catches what is thrown here.
void fetchThemeTemplates()
{
    TSession *s = TSession::instance();
    if (!s->theme)
        throw Exception(QStringLiteral("no theme"));
    ServerCallScope call;
    THttpUtil::instance()->GetTemplates(
        ts_tema, s->theme->id, s->storeid, s->LTapaTemplates.fromtheme.LDobles, s->Lcostemplates.fromtheme.Lsimples,
        s->Lcostemplates.fromtheme.LDobles,
        [](TObject *sender, bool cancel) {
            // The hook is asked for when a thumbnail arrives, not when the fetch starts, so a hook
            // set or removed in between is respected.
            if (const TWebresourceEndevent cover = coverColecThumbHook())
                cover(sender, cancel);
        },
        [](TObject *sender, bool cancel) {
            if (TWNDMaquetador *d = themeDesigner(); d && d->frmtemplatesshowCos)
                d->frmtemplatesshowCos->OnColecTemplateThumbGetted(sender, cancel);
        },
        TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
}

namespace {

// An icon kept for an item that has a button here goes into the button's
// normal-state picture.
void showIconOnButton(TObject *data, const QImage &icon)
{
    // A null pointer or an object of another class fails the cast and the icon is simply not
    // displayed.
    if (auto *b = dynamic_cast<TBitmapSpeedButton *>(data)) {
        b->SetBitmap(icon);
        b->update();
    }
}

} // namespace

// The values are matched to the struct's fields by position. All five have the same type, so two
// swapped entries would still compile and send pictures to the wrong handler.
ThemePictureHandlers themePictureHandlers()
{
    return {themeHandler(&Twndseltema::OnMainIcoGetted), themeHandler(&Twndseltema::OnMainImageGetted),
            themeHandler(&Twndseltema::OnIcoGetted), themeHandler(&Twndseltema::OnImageGetted),
            themeHandler(&Twndseltema::OnProdThemeImageGetted)};
}

TWebresourceEndevent themeVoidImaHandler()
{
    // Captures nothing and finds the designer on arrival, so the handler stays usable when that
    // window is created or destroyed while the download runs.
    return [](TObject *sender, bool cancel) {
        if (TWNDMaquetador *d = themeDesigner())
            d->OnThemeVoidImaGetted(sender, cancel);
    };
}

TWebresourceEndevent themeBackgroundHandler()
{
    return [](TObject *sender, bool cancel) {
        if (TWNDMaquetador *d = themeDesigner())
            d->OnThemeBackgroundGetted(sender, cancel);
    };
}

// The session's list is assigned only after the whole read has succeeded. An exception from
// GetThemes passes to the caller and leaves the list as it was, which is why Init can simply try
// again the next time it runs.
void loadMainThemes()
{
    TSession *s = TSession::instance();
    const ThemePictureHandlers h = themePictureHandlers();
    ServerCallScope call;
    auto read = THttpUtil::instance()->GetThemes(
        s->storeid, h.OnMainIcoGetted, h.OnMainImageGetted, h.OnIcoGetted, h.OnImageGetted, themeVoidImaHandler(),
        themeBackgroundHandler(), s->genconfig && s->genconfig->data ? s->genconfig->data->downloadinjng : false);
    QList<TWebMainTheme *> owned;
    // After release() the smart pointers in read no longer delete the themes, so the objects
    // outlive this function through the raw pointers handed to the session.
    for (auto &m : read)
        owned.append(m.release());
    s->LMainThemes = owned;
}

// Queues a picture only if the theme names one and its file is not yet in the themes folder. A
// theme with an empty voidima and a background that is not on disk queues one download; with both
// files present it queues none. The theme must not be null.
void queueThemeDecorations(TWebTheme *t)
{
    TSession *s = TSession::instance();
    const QString folder = themesFolder();
    if (!t->voidima.isEmpty() && !QFileInfo::exists(safeJoin(folder, t->voidima)))
        s->AddWebResource(t->voidima_stream);
    if (!t->background.isEmpty() && !QFileInfo::exists(safeJoin(folder, t->background)))
        s->AddWebResource(t->background_stream);
}

// Answers whether the step was changed; on false the caller's step is still the current one. The
// theme step is skipped only for exactly one main theme holding exactly one theme. One main theme
// with three themes, two main themes, or none at all lead to the theme step.
bool goToThemes(TBookForm *from)
{
    TSession *s = TSession::instance();
    auto *themes = programWindowAs<Twndseltema>(QStringLiteral("Twndseltema"));
    const TWebproduct *prod = s->prod;
    if (prod && prod->LThemes.size() == 1) {
        const QString id = prod->LThemes.first();
        TWebMainTheme *mt = s->FindMainTheme(id);
        // An id that the catalogue does not know is logged and thrown before the session's theme
        // or selections are touched.
        if (!mt) {
            shellLog(QStringLiteral("tema ") + id + QStringLiteral(" no encontrado"), true);
            throw Exception(QStringLiteral("Tema no encontrado"));
        }
        if (mt->L.size() == 1) {
            TWebTheme *t = mt->L.first();
            // Only a real change of theme drops fons from both selections; passing through again
            // with the same theme keeps it.
            if (t != s->theme) {
                s->selectionstapa.fons = nullptr;
                s->selectionscos.fons = nullptr;
            }
            s->theme = t;
            queueThemeDecorations(t);
            // GetTemplates works on the session's theme, so the assignment above has to come
            // first. It runs on the theme form although that form is not the current step.
            if (!themes || !themes->GetTemplates())
                return false;
            ChangeStep(from, programWindowAs<TBookForm>(QStringLiteral("TWNDAuto3")));
            return true;
        }
    }
    ChangeStep(from, themes);
    return true;
}

Twndseltema::Twndseltema(QWidget *parent) : TBookForm(parent), ui(new Ui::Twndseltema)
{
    ui->setupUi(this);
    // LTop can be moved under another parent while the step is shown, so the form keeps its own
    // pointer to it for LTop() and for the destructor.
    m_top = ui->LTop;
    ui->LTop->hide();
    ui->Layleft->installEventFilter(this);
    ui->SBMainThemes->viewport()->installEventFilter(this);
    ui->SBThemes->viewport()->installEventFilter(this);
    // FormCreate
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // The texts of these controls are set by code from the catalogue and the session, so the
        // general translation of the form has to leave them alone.
        for (QObject *o : std::initializer_list<QObject *>{ui->SBMainThemes, ui->SBThemes, ui->MDesc, ui->LCurrent,
                                                           ui->TTemaName, ui->TSubTemaName})
            s->AddTranslateFMXObjectExclusion(o);
    }
    // Comes last, once the controls and event filters are in place: two of the resize handlers
    // test IsFormReady before they touch the layout.
    RegisterReadyForm(this);
}

Twndseltema::~Twndseltema()
{
    // FormDestroy
    ClearThemeButtons();
    ClearMainThemeButtons();
    // Qt deletes a widget together with its parent. Directly under this form LTop needs no help,
    // but under another parent it would outlive the form, so it is deleted here.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

// For code that cannot work without the main window. DeInit and GetTemplates call
// wndscreencontroller() instead and test for null.
Twndscreencontroller *Twndseltema::host()
{
    return requiredMainWindow(QStringLiteral("Twndseltema"));
}

QWidget *Twndseltema::LTop() const
{
    return m_top;
}
QPlainTextEdit *Twndseltema::MDesc() const
{
    return ui->MDesc;
}
QPlainTextEdit *Twndseltema::LCurrent() const
{
    return ui->LCurrent;
}
QWidget *Twndseltema::Layleft() const
{
    return ui->Layleft;
}
QWidget *Twndseltema::LMainThemes() const
{
    return ui->LMainThemes;
}
TVertScrollBox *Twndseltema::SBMainThemes() const
{
    return ui->SBMainThemes;
}
TVertScrollBox *Twndseltema::SBThemes() const
{
    return ui->SBThemes;
}
QLabel *Twndseltema::TTemaName() const
{
    return ui->TTemaName;
}
QLabel *Twndseltema::TSubTemaName() const
{
    return ui->TSubTemaName;
}
TImageAbsoluteOpacity *Twndseltema::Ima() const
{
    return ui->Ima;
}
QLabel *Twndseltema::TImawait() const
{
    return ui->TImawait;
}

// Reacts to resizes of the left column and of the two lists' viewports, the same three objects the
// constructor installed the filter on. It only observes: the event goes on to the base class in
// every case.
bool Twndseltema::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        if (o == ui->Layleft)
            LayleftResize();
        else if (o == ui->SBMainThemes->viewport())
            SBMainThemesResize();
        else if (o == ui->SBThemes->viewport())
            SBThemesResize();
    }
    return TBookForm::eventFilter(o, e);
}

void Twndseltema::setDesc(const QString &text)
{
    host()->SetDesc(ui->MDesc, text);
}

void Twndseltema::showProductLine()
{
    Twndscreencontroller *main = host();
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
}

void Twndseltema::showPicture(const QString &folder, const QString &name, const WebResourcePtr &job)
{
    showCataloguePicture({ui->Ima, ui->TImawait}, folder, name, job);
}

// ------------------------------------------------------------------ step

bool Twndseltema::Init()
{
    // Answers false only when the theme catalogue cannot be loaded. By then Next and Back already
    // carry this step's handlers, but the session's theme has not been touched.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    shellLog(QStringLiteral("Select Theme"), false);
    main->setprogress(pt_new, 3);
    main->SetTop(ui->LTop);
    // 2.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    // The buttons belong to the main window, so each run of Init puts this step's handlers on
    // them. The handlers hold a bare pointer to this form.
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    next->OnMouseEnter = [main, next](TObject *) {
        main->showhint(TSession::classTranslate(QStringLiteral("Ir a la selección de tus imágenes")), next);
    };
    prior->OnMouseEnter = [main, prior](TObject *) {
        const auto *finishes = programWindowAs<TWNDSelAcabados>(QStringLiteral("TWNDSelAcabados"));
        // The same test as in BPriorClick, made when the mouse enters, so the hint names the step
        // that Back will really lead to.
        const bool none = !finishes || !finishes->LAcabados || finishes->LAcabados->isEmpty();
        main->showhint(TSession::classTranslate(none ? QStringLiteral("Volver a los tipos del producto")
                                                     : QStringLiteral("Volver a las opiciones del producto")),
                       prior);
    };
    // 3.
    FNivell = 0;
    // Level and main theme are reset together, because SetDescription and OnMainImageGetted read
    // them as a pair.
    currentmt = nullptr;
    setDesc(TSession::classTranslate(QStringLiteral("Selecciona un tema")));
    next->SetEnabled(false);
    // A QImage with a zero side is null and cannot be filled, so each side is at least 1: a
    // control of 0 by 300 gives a picture of 1 by 300.
    QImage black(std::max(1, ui->Ima->width()), std::max(1, ui->Ima->height()), QImage::Format_ARGB32);
    black.fill(QColor(0, 0, 0, 255));
    PictureView{ui->Ima, ui->TImawait}.show(black);
    // 4. No busy indicator: the step change shows one.
    if (!s->LMainThemes) {
        setDesc(TSession::classTranslate(QStringLiteral("Obteniendo la lista de temas")));
        try {
            loadMainThemes();
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("Getthemes:") + exceptionMessage(e), IsNonNetworkError(e));
            main->SetOffline(nullptr);
            return false;
        }
    }
    // 5. The lists are enabled before their buttons are made: a button made
    // inside a disabled list would keep the disabled state as its own.
    ClearThemeButtons();
    ClearMainThemeButtons();
    ui->SBMainThemes->setEnabled(true);
    ui->SBThemes->setEnabled(true);
    // The earlier theme is remembered and the session's cleared, so that a theme found in the
    // session after the button loop is one chosen during this run.
    TWebTheme *preferred = s->theme;
    s->theme = nullptr;
    // 6.
    QList<TWebMainTheme *> offered;
    // Unknown ids and repeats are skipped. If the product lists 7, 3, 7 and 99 and the catalogue
    // holds only 3 and 7, two main themes are offered.
    if (s->prod)
        for (const QString &id : s->prod->LThemes)
            if (TWebMainTheme *mt = s->FindMainTheme(id); mt && !offered.contains(mt))
                offered.append(mt);
    // A theme left from another product is forgotten when this product does not offer its main
    // theme; the step then starts as if nothing had been chosen.
    if (preferred && !offered.contains(preferred->pare))
        preferred = nullptr;
    const QList<TWebMainTheme *> &catalogue = *s->LMainThemes;
    // The buttons follow the catalogue's order, not the product's: with a catalogue of A, B, C and
    // a product listing C, A, the list shows A, C.
    std::stable_sort(offered.begin(), offered.end(), [&catalogue](TWebMainTheme *a, TWebMainTheme *b) {
        return catalogue.indexOf(a) < catalogue.indexOf(b);
    });
    // 7.
    for (TWebMainTheme *mt : offered) {
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBMainThemes, LButMainThemes, mt, mt->name(),
                                                [this](TBitmapSpeedButton *mb) { MainThemeButClick(mb); });
        // A single main theme is chosen at once, unless there is a preferred theme, in which case
        // the next test does it and the selection runs only once. With several main themes and no
        // preference nothing is pressed and the level stays 0.
        if (offered.size() == 1 && !preferred)
            MainThemeButClick(b);
        if (preferred && preferred->pare == mt)
            SelectMainTheme(b, preferred);
    }
    // 8.
    ui->LMainThemes->setVisible(offered.size() > 1);
    SBMainThemesResize();
    prior->SetEnabled(true);
    ui->SBMainThemes->setEnabled(true);
    ui->SBThemes->setEnabled(true);
    // 9.
    if (s->theme) {
        // Reached only if the loop above got as far as ThemeButClick. A main theme without themes
        // leaves the session's theme null and takes the other branch.
        next->SetEnabled(true);
    } else {
        main->SetUrlHelp(QString(), true);
        next->SetEnabled(false);
        ui->TSubTemaName->clear();
    }
    // 10.
    s->TranslateFMXObject(ui->ScaleRoot);
    ui->TTemaName->setText(s->TranslateEspecificText(QStringLiteral("CONSTANT_TEMA")));
    // 11.
    if (FNivell == 0 && s->prod)
        showPicture(productsFolder(), s->prod->image_theme, s->prod->image_theme_stream);
    // 12.
    showProductLine();
    return true;
}

// The session's theme is kept, so the next Init can prefer it. With the level back at 0, theme
// pictures that arrive later are no longer displayed. The lists disabled here are enabled again by
// Init before it makes buttons.
void Twndseltema::DeInit()
{
    FNivell = 0;
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
    ui->SBMainThemes->setEnabled(false);
    ui->SBThemes->setEnabled(false);
}

// Rewrites the texts for the current level and the captions of both button lists from their items.
// Level, choice and pictures stay as they are.
void Twndseltema::SetDescription()
{
    TSession *s = TSession::instance();
    switch (FNivell) {
    case 0:
        setDesc(TSession::classTranslate(QStringLiteral("Selecciona un tema")));
        break;
    case 1:
        setDesc(currentmt ? currentmt->desc() : QString());
        ui->TSubTemaName->setText(s->TranslateEspecificText(QStringLiteral("CONSTANT_SUBTEMA")));
        break;
    default:
        setDesc(s->theme ? s->theme->desc() : QString());
        break;
    }
    showProductLine();
    for (TBitmapSpeedButton *b : LButMainThemes)
        if (auto *mt = choiceItem<TWebMainTheme>(b))
            b->settext(mt->name());
    for (TBitmapSpeedButton *b : LButThemes)
        if (auto *t = choiceItem<TWebTheme>(b))
            b->settext(t->name());
    ui->TTemaName->setText(s->TranslateEspecificText(QStringLiteral("CONSTANT_TEMA")));
    if (s->theme)
        ui->TSubTemaName->setText(s->TranslateEspecificText(QStringLiteral("CONSTANT_SUBTEMA")));
    else
        ui->TSubTemaName->clear();
}

// ------------------------------------------------------------------ choice

void Twndseltema::MainThemeButClick(TBitmapSpeedButton *button)
{
    // The current theme goes along as the preferred one, so pressing the same main theme again
    // returns to it. Under another main theme it matches no entry and the first theme is chosen.
    SelectMainTheme(button, TSession::instance()->theme);
}

// Clears the session's theme and lets the click on a theme button set it again. If the main theme
// has no themes, the level stays 1, the theme stays null and Next stays disabled. A button without
// a main theme changes nothing.
void Twndseltema::SelectMainTheme(TBitmapSpeedButton *button, TWebTheme *preferred)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    auto *mt = choiceItem<TWebMainTheme>(button);
    if (!mt)
        return;
    shellLog(QStringLiteral("Tema seleccionado:") + mt->internalname + QLatin1Char(':') + mt->id, false);
    main->SetUrlHelp(mt->url, true);
    // 2.
    currentmt = mt;
    FNivell = 1;
    // Cleared even when the same main theme is pressed again, unlike in ThemeButClick, which
    // compares the themes first.
    s->selectionstapa.fons = nullptr;
    s->selectionscos.fons = nullptr;
    // 3.
    pressChoice(LButMainThemes, button);
    // 4.
    setDesc(mt->desc());
    showPicture(themesFolder(), mt->image, mt->image_stream);
    // 5.
    s->theme = nullptr;
    // Must come before the loop below, where ThemeButClick enables Next again.
    main->BNext()->SetEnabled(false);
    // 6. The first theme is always chosen, and a preferred one further down
    // after it.
    ClearThemeButtons();
    for (qsizetype i = 0; i < mt->L.size(); ++i) {
        TWebTheme *t = mt->L[i];
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBThemes, LButThemes, t, t->name(),
                                                [this](TBitmapSpeedButton *tb) { ThemeButClick(tb); });
        // With three themes and the third preferred, the click runs for i = 0 and again for i = 2,
        // and the later one stands. With no preference, or one from another main theme, only i = 0
        // runs.
        if (t == preferred || mt->L.size() == 1 || i == 0)
            ThemeButClick(b);
    }
    // 7.
    SBThemesResize();
    ui->TSubTemaName->setText(s->TranslateEspecificText(QStringLiteral("CONSTANT_SUBTEMA")));
    showProductLine();
}

// Stores the theme in the session and makes Next available. It serves both the user's click and
// the automatic choice in SelectMainTheme, so the two leave the same state behind.
void Twndseltema::ThemeButClick(TBitmapSpeedButton *button)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    auto *t = choiceItem<TWebTheme>(button);
    if (!t)
        return;
    // 1.
    FNivell = 2;
    shellLog(QStringLiteral("Subtema seleccionado:") + t->internalname + QLatin1Char(':') + t->id, false);
    main->SetUrlHelp(t->url, true);
    // 2.
    if (t != s->theme) {
        // The test needs the old theme, so it has to precede the assignment to s->theme further
        // down. Pressing the chosen theme again keeps fons.
        s->selectionstapa.fons = nullptr;
        s->selectionscos.fons = nullptr;
    }
    // 3.
    pressChoice(LButThemes, button);
    showPicture(themesFolder(), t->image, t->image_stream);
    // 4.
    s->theme = t;
    setDesc(t->desc());
    showProductLine();
    main->BNext()->SetEnabled(true);
}

void Twndseltema::ClearMainThemeButtons()
{
    clearChoiceButtons<TWebMainTheme>(scaleRoot() ? ui->SBMainThemes : nullptr, LButMainThemes);
}

void Twndseltema::ClearThemeButtons()
{
    clearChoiceButtons<TWebTheme>(scaleRoot() ? ui->SBThemes : nullptr, LButThemes);
}

// ------------------------------------------------------------------ Next and Back

void Twndseltema::BNextClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    main->BNext()->SetEnabled(false);
    // Both buttons are off before the fetch starts, so a second click cannot start another fetch
    // or leave the step halfway. On success they are not enabled again here.
    main->BPrior()->SetEnabled(false);
    shellLog(QStringLiteral("WNDseltema Next"), false);
    // 2.
    if (!GetTemplates()) {
        // The fetch failed: the step stays with its theme still chosen, and the user can try again
        // or go back.
        main->BNext()->SetEnabled(true);
        main->BPrior()->SetEnabled(true);
        return;
    }
    // 3.
    if (s->theme)
        queueThemeDecorations(s->theme);
    // 4.
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDAuto3")));
}

// Going back gives up the theme, so a later Init has no preferred one to restore. With no finishes
// to show, the step before is the product step.
void Twndseltema::BPriorClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    s->theme = nullptr;
    main->BNext()->SetEnabled(false);
    auto *finishes = programWindowAs<TWNDSelAcabados>(QStringLiteral("TWNDSelAcabados"));
    if (!finishes || !finishes->LAcabados || finishes->LAcabados->isEmpty()) {
        ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndselprod")));
        return;
    }
    // Back enters the finishes at the last one: with three finishes the position is 2. The list is
    // known not to be empty here, so the position cannot become -1.
    finishes->currentacabadopos = int(finishes->LAcabados->size()) - 1;
    ChangeStep(this, finishes);
}

// ------------------------------------------------------------------ layout

void Twndseltema::SBMainThemesResize()
{
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBMainThemes, LButMainThemes);
}

void Twndseltema::SBThemesResize()
{
    placeChoiceButtons(ui->SBThemes, LButThemes);
}

void Twndseltema::LayleftResize()
{
    if (!IsFormReady(this))
        return;
    // The main themes get half the column, rounded down: a height of 601 gives 300.
    ui->LMainThemes->setFixedHeight(ui->Layleft->height() / 2);
}

// ------------------------------------------------------------------ downloads

bool Twndseltema::GetTemplates()
{
    // Answers true once the templates of the session's theme are loaded. Without a theme the fetch
    // throws, which is caught below and gives false. The old templates and the selections pointing
    // to them are gone in either case. The main window may be null; then its texts and offline
    // switch are skipped.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    BusyScope busy(main);
    // 2. The choices point into the lists that go next; the lists of
    // choices themselves are the session's.
    s->selectionstapa.template_ = nullptr;
    s->selectionscos.template_dobles.clear();
    s->selectionscos.template_simples.clear();
    // 3.
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.LDobles);
    // 4.
    if (main)
        main->SetDesc(ui->MDesc, s->Translate(QStringLiteral("Obteniendo la lista de plantillas")));
    // Taken before the fetch for the log line in the catch block; it stays empty when there is no
    // theme.
    const QString themeid = s->theme ? s->theme->id : QString();
    try {
        // 5. The theme's single cover pages stay empty.
        fetchThemeTemplates();
    } catch (const std::exception &e) {
        // 7.
        shellLog(QStringLiteral("GetTemplates:") + themeid + QLatin1Char(':') + exceptionMessage(e),
                 IsNonNetworkError(e));
        // Stopped by hand so that the busy state ends before SetOffline runs and not only when the
        // function returns.
        busy.stop();
        if (main)
            main->SetOffline(nullptr);
        return false;
    }
    // 6.
    return true;
}

void Twndseltema::OnMainIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *m = downloadOwner<TWebMainTheme>(sender, &job);
    if (!m)
        return;
    // The field is emptied on cancel too, so it does not keep a finished job. The job is still
    // read below, so this field must not be its last owner.
    m->ico_stream.reset();
    // Without a button the icon is not kept either, whereas the larger pictures are kept whether
    // or not they are displayed.
    if (cancel || !m->data)
        return;
    showIconOnButton(m->data, keepDownloadedPicture(*job, themesFolder(), m->ico, QStringLiteral("OnMainIcoGetted")));
}

void Twndseltema::OnMainImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *m = downloadOwner<TWebMainTheme>(sender, &job);
    if (!m)
        return;
    m->image_stream.reset();
    if (cancel)
        return;
    const QImage picture = keepDownloadedPicture(*job, themesFolder(), m->image, QStringLiteral("OnMainImageGetted"));
    // The picture is kept in any case but displayed only at level 1. Choosing a main theme that
    // has themes moves straight on to level 2, where the theme's own picture has its place.
    if (FNivell == 1 && currentmt == m)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
}

void Twndseltema::OnIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *t = downloadOwner<TWebTheme>(sender, &job);
    if (!t)
        return;
    t->ico_stream.reset();
    if (cancel || !t->data)
        return;
    showIconOnButton(t->data, keepDownloadedPicture(*job, themesFolder(), t->ico, QStringLiteral("OnIcoGetted")));
}

void Twndseltema::OnImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *t = downloadOwner<TWebTheme>(sender, &job);
    if (!t)
        return;
    t->image_stream.reset();
    if (cancel)
        return;
    const QImage picture = keepDownloadedPicture(*job, themesFolder(), t->image, QStringLiteral("OnImageGetted"));
    const TWebTheme *current = TSession::instance()->theme;
    // Compared by id, not by pointer, so the picture is displayed for the chosen theme even if the
    // download belongs to another object with the same id.
    if (FNivell == 2 && current && current->id == t->id)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
}

void Twndseltema::OnProdThemeImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *p = downloadOwner<TWebproduct>(sender, &job);
    if (!p)
        return;
    p->image_theme_stream.reset();
    if (cancel)
        return;
    const QImage picture =
        keepDownloadedPicture(*job, productsFolder(), p->image_theme, QStringLiteral("OnProdThemeImageGetted"));
    const TWebproduct *current = TSession::instance()->prod;
    // The product's picture is only the start picture of the step; once a main theme or theme is
    // chosen, a late arrival must not replace theirs.
    if (FNivell == 0 && current && current->id == p->id)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
}
