/*
 * Lets the user pick a category and then a product, and moves the open project over to that
 * product. Init fills the category buttons from the session's catalogue, a category click fills
 * the product buttons, and a click on a product other than the session's asks for confirmation
 * through a callback. ConfirmProductChange then runs changeProduct, which first checks and
 * downloads what it needs, then switches the finishes, template lists, theme and product held by
 * the shared session, and last resizes the pages. A refusal comes before the switch, and a failure
 * while the pages change puts the earlier state back. Init must run before a change, since it sets
 * the document.
 */
#include "ufrmproducts.h"

#include "ui_ufrmproducts.h"

#include "choicelist.h"
#include "clock.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "pagelayout.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndconfirmproductchange.h"
#include "uwndscreencontroller.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeF>

namespace {

QString productsTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// The six template lists read for a product change; they own their
// templates until the session takes them over.
struct ChangeTemplates
{
    // The lists ending in 1 are read for the product, those ending in 2 for its theme.
    QList<TWebtemplate *> covers1, singles1, doubles1, covers2, singles2, doubles2;
    // Frees what was read on an early return or an exception. Once the session has taken the
    // templates over, changeProduct empties these lists, so nothing is freed twice.
    ~ChangeTemplates()
    {
        for (QList<TWebtemplate *> *L : {&covers1, &singles1, &doubles1, &covers2, &singles2, &doubles2})
            TSession::ClearTemplates(*L);
    }
};

// The first page of the first template of the product's list, else of the
// theme's; null when neither has one.
const TBasePage *sizeTemplatePage(const QList<TWebtemplate *> &prod, const QList<TWebtemplate *> &theme)
{
    // Only the first template of a list counts: if it has no pages the theme's list is tried, even
    // when a later product template has some.
    for (const QList<TWebtemplate *> *L : {&prod, &theme})
        if (!L->isEmpty() && !L->first()->L.isEmpty())
            return L->first()->L.first();
    return nullptr;
}

// The new size of a page after the change, from the session's lists.
bool newPageSize(const TSession *s, const TDtpPage *page, float &w, float &h)
{
    const TBasePage *t;
    float factor = 1;
    // The order matters: a cover takes its size from the cover lists whatever its editable side
    // is.
    if (page->istapa()) {
        t = sizeTemplatePage(s->LTapaTemplates.fromprod.LDobles, s->LTapaTemplates.fromtheme.LDobles);
    } else if (page->editable() == pe_left || page->editable() == pe_right) {
        t = sizeTemplatePage(s->Lcostemplates.fromprod.Lsimples, s->Lcostemplates.fromtheme.Lsimples);
        // A page editable on one side only is still as wide as two single templates: a template
        // 210 wide and 297 high gives a page of 420 by 297.
        factor = 2;
    } else {
        t = sizeTemplatePage(s->Lcostemplates.fromprod.LDobles, s->Lcostemplates.fromtheme.LDobles);
    }
    // On false w and h are left untouched, and the caller keeps the page's present size.
    if (!t)
        return false;
    w = factor * t->FDocWidth;
    h = t->FDocHeight;
    return true;
}

// One downloaded page anywhere in the list is enough for true; changeProduct then downloads
// nothing for that list.
bool anyPageDownloaded(TSession *s, const QList<TWebtemplate *> &L)
{
    for (const TWebtemplate *t : L)
        for (const TBasePage *p : t->L)
            if (s->CheckDescargada(p))
                return true;
    return false;
}

// The physical pages that deleting every inner page without user photos
// leaves.
int pagesLeftAfterDeletingUnused(const TdtpDocument &doc)
{
    QList<TDtpPage *> unused;
    doc.GetNousedpages(unused);
    const int apptype = TSession::instance()->prod ? TSession::instance()->prod->apptype : 0;
    // Without a product apptype counts as 0, and so as a book. In a book an unused page with
    // pe_all takes two physical pages and another one takes one: 24 physical pages with three
    // unused pe_all pages and one unused half leave 24 - 6 - 1 = 17. For other types the same four
    // pages leave 24 - 4 = 20.
    const bool book = apptype == 0 || apptype == 6 || apptype == 8;
    int n = doc.NumFisicalPages();
    for (const TDtpPage *p : unused)
        n -= book ? (p->editable() == pe_all ? 2 : 1) : 1;
    return n;
}

// The category or product a button names, when the session's catalogue still
// holds it: the wizard's steps keep the catalogue objects' own links, so the
// buttons only name them and look them up again.
TWebproductcat *catalogueCategory(const TObject *o)
{
    // Only addresses are compared and o is never dereferenced, so a button may still name an
    // object that the catalogue has dropped; the answer is then null.
    const TWebproductEntorno *env = TSession::InstanceIsNull() ? nullptr : TSession::instance()->entorno;
    if (env)
        for (TWebproductcat *c : env->L)
            if (c == o)
                return c;
    return nullptr;
}

TWebproduct *catalogueProduct(const TObject *o)
{
    // Same lookup by address as for categories, through the products of every category.
    const TWebproductEntorno *env = TSession::InstanceIsNull() ? nullptr : TSession::instance()->entorno;
    if (env)
        for (const TWebproductcat *c : env->L)
            for (TWebproduct *p : c->L)
                if (p == o)
                    return p;
    return nullptr;
}

} // namespace

TFrmProducts::TFrmProducts(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::TFrmProducts>())
{
    ui->setupUi(this);
    // One control stands for them all: the two Clear methods test it before they touch a scroll
    // area or delete a button.
    controlsAlive = ui->SBprods;
    FormCreate();
}

TFrmProducts::~TFrmProducts()
{
    // The destructor's body runs before the members are destroyed, so ui still exists for both
    // calls.
    ClearProductButtons();
    ClearCategoryButtons();
}

void TFrmProducts::FormCreate()
{
    GetLayOut();
    // The viewports are watched rather than the scroll areas, because a viewport also changes
    // width when a scroll bar appears or goes.
    ui->SBCats->viewport()->installEventFilter(this);
    ui->SBprods->viewport()->installEventFilter(this);
    // These controls show names that come from the catalogue, so the session's translation is told
    // to leave them alone.
    if (!TSession::InstanceIsNull())
        for (QObject *c : {static_cast<QObject *>(ui->TProdName), static_cast<QObject *>(ui->TSubprodName),
                           static_cast<QObject *>(ui->SBCats), static_cast<QObject *>(ui->SBprods)})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    RegisterReadyForm(this);
}

QLabel *TFrmProducts::TProdName() const
{
    return ui->TProdName;
}

QLabel *TFrmProducts::TSubprodName() const
{
    return ui->TSubprodName;
}

void TFrmProducts::BHideClick()
{
    if (FonNeedHide)
        FonNeedHide(this);
}

void TFrmProducts::BUpClick()
{
    ofy -= 40;
}

void TFrmProducts::BDownClick()
{
    ofy += 40;
}

// ------------------------------------------------------------------ the buttons

void TFrmProducts::ClearCategoryButtons()
{
    if (controlsAlive)
        ui->SBCats->verticalScrollBar()->setValue(0);
    // With the controls gone the buttons are not deleted here, only forgotten. qDeleteAll leaves
    // the dangling pointers in the list, so the clear that follows is needed in both cases.
    if (controlsAlive)
        qDeleteAll(LButCats);
    LButCats.clear();
}

void TFrmProducts::ClearProductButtons()
{
    if (controlsAlive)
        ui->SBprods->verticalScrollBar()->setValue(0);
    if (controlsAlive)
        qDeleteAll(LButProducts);
    LButProducts.clear();
}

// The pressed button is also disabled, so it cannot be clicked again while it is the current one.
// A null pressed matches no button: all are released and enabled.
void TFrmProducts::pressOnly(const QList<TBitmapSpeedButton *> &L, TBitmapSpeedButton *pressed)
{
    for (TBitmapSpeedButton *b : L) {
        b->SetIsPressed(b == pressed);
        b->SetEnabled(b != pressed);
        b->ApplyState();
    }
}

void TFrmProducts::Init(TdtpDocument *doc)
{
    this->doc = doc;
    TSession *s = TSession::instance();
    TWebproductEntorno *env = s->entorno;
    ui->TProdName->setText(env ? env->prodname() : QString());
    ui->TSubprodName->setText(env ? env->subprodname() : QString());
    ClearProductButtons();
    ClearCategoryButtons();
    // Without a catalogue the panel stays with blank names and no buttons.
    if (!env)
        return;
    Twndscreencontroller *main = wndscreencontroller();
    TBitmapSpeedButton *current = nullptr;
    for (TWebproductcat *cat : env->L) {
        // Without a window controller no button can be made, and the category is skipped; past the
        // null test main is therefore known to be set.
        TBitmapSpeedButton *b = main ? main->CreaBut(cat->name(), ui->SBCats, LButCats) : nullptr;
        if (!b)
            continue;
        main->SetDefCheckedBut(b);
        // The tag serves as a name only: the click handler looks it up in the catalogue before
        // using it.
        b->TagObject = cat;
        b->OnClick = [this, b](TObject *) { CategoryButtonClick(b); };
        // The first category that holds the session's product wins when several do.
        if (s->prod && cat->TeProd(s->prod->id) && !current)
            current = b;
    }
    // Opening this category also builds its product buttons and presses the current product, so
    // the panel starts on the project's own product.
    if (current)
        CategoryButtonClick(current);
    SBCatsResize();
}

void TFrmProducts::SBCatsResize()
{
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBCats, LButCats);
}

void TFrmProducts::SBprodsResize()
{
    placeChoiceButtons(ui->SBprods, LButProducts);
}

bool TFrmProducts::eventFilter(QObject *o, QEvent *e)
{
    // The lists take their boxes' width whenever the panel is laid out
    // anew, not only when they are built.
    if (e->type() == QEvent::Resize) {
        if (o == ui->SBCats->viewport())
            SBCatsResize();
        else if (o == ui->SBprods->viewport())
            SBprodsResize();
    }
    // The resize is only observed here; the base class still gets each event.
    return TToolForm::eventFilter(o, e);
}

void TFrmProducts::CategoryButtonClick(TBitmapSpeedButton *button)
{
    pressOnly(LButCats, button);
    // Null when the catalogue no longer holds the category; the old product buttons are still
    // cleared, so the list ends up empty instead of showing another category's products.
    auto *cat = catalogueCategory(button->TagObject);
    ClearProductButtons();
    ofy = 0;
    if (!cat)
        return;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    TBitmapSpeedButton *current = nullptr;
    for (TWebproduct *p : cat->L) {
        TBitmapSpeedButton *b = main ? main->CreaBut(p->name(), ui->SBprods, LButProducts) : nullptr;
        if (!b)
            continue;
        main->SetDefCheckedBut(b);
        b->TagObject = p;
        b->OnClick = [this, b](TObject *) { ProductButtonClick(b); };
        if (p == s->prod)
            current = b;
    }
    // This only presses the button: ProductButtonClick returns early for the session's own
    // product, so opening a category asks for no confirmation.
    if (current)
        ProductButtonClick(current);
    SBprodsResize();
}

void TFrmProducts::ProductButtonClick(TBitmapSpeedButton *button)
{
    // The button is pressed before the user has confirmed anything; pressCurrentProduct puts the
    // mark back on the session's product if the change is cancelled or refused.
    pressOnly(LButProducts, button);
    auto *p = catalogueProduct(button->TagObject);
    if (!p || p == TSession::instance()->prod)
        return;
    if (FOnNeedShowConfirmProductChangeDialog)
        FOnNeedShowConfirmProductChangeDialog(
            p, [this](TObject *sender) { ConfirmProductChange(sender); },
            [this](TObject *sender) { CancelProductChange(sender); });
}

// When the category shown does not hold the session's product no button matches, and all of them
// end up released and enabled.
void TFrmProducts::pressCurrentProduct()
{
    TWebproduct *current = TSession::instance()->prod;
    TBitmapSpeedButton *pressed = nullptr;
    for (TBitmapSpeedButton *b : LButProducts)
        if (b->TagObject == current)
            pressed = b;
    pressOnly(LButProducts, pressed);
}

void TFrmProducts::CancelProductChange(TObject *sender)
{
    pressCurrentProduct();
    if (FOnNeedHideConfirmProductChangeDialog)
        FOnNeedHideConfirmProductChangeDialog(sender);
}

// ------------------------------------------------------------------ page layouts

std::unique_ptr<TDeletePagesInfo> TFrmProducts::CapturePageLayout(TDtpPage *page)
{
    // The objects' places are recorded against the page's frame at this moment, so this must run
    // before the page is resized.
    return recordPageLayout(*page, currentPageFrame(*page));
}

// Counterpart of CapturePageLayout, to be called after SetSize. A null info is ignored, and a page
// whose frame is still the recorded one is left as it is.
void TFrmProducts::RestorePageLayout(TDtpPage *page, std::unique_ptr<TDeletePagesInfo> info)
{
    if (!info)
        return;
    const PageFrame now = currentPageFrame(*page);
    if (now.T() == info->realdocwidth && now.V() == info->realdocheight)
        return;
    placeRecordedLayout(*page, *info, now);
}

// The result still belongs to the list; null means that no layout was recorded for that page id.
TFrmProducts::TPageInfo *TFrmProducts::FindPageInfo(const QList<TPageInfo *> &L, const QString &pageid)
{
    for (TPageInfo *p : L)
        if (p->pageid == pageid)
            return p;
    return nullptr;
}

// Only pointers are copied, so for a moment both lists name the same templates; the caller must
// empty the source to leave them a single owner.
void TFrmProducts::AppendTemplates(QList<TWebtemplate *> &target, const QList<TWebtemplate *> &source)
{
    target.append(source);
}

// ------------------------------------------------------------------ the change

void TFrmProducts::ConfirmProductChange(TObject *sender)
{
    // 1.
    if (FOnNeedHideConfirmProductChangeDialog)
        FOnNeedHideConfirmProductChangeDialog(sender);
    // The new product is read after the hide callback has run, so hiding must not destroy the
    // dialog.
    auto *dialog = dynamic_cast<Twndconfirmproductchange *>(sender);
    TWebproduct *P = dialog ? dialog->newprod : nullptr;
    if (!P)
        return;
    try {
        // The result is not needed: a refusal or a failed download has been dealt with inside, and
        // only a failure after the switch arrives here as an exception.
        changeProduct(P);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("ConfirmProductChange:") + exceptionMessage(e), true);
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(exceptionMessage(e));
    }
    // Runs after success, refusal and failure alike, and marks whichever product the session now
    // holds.
    pressCurrentProduct();
    // Hiding the dialog refreshed the product line and the template prices
    // before the product changed: once more now that it has.
    if (FOnProductChanged)
        FOnProductChanged(this);
}

// Looks among the themes of the product's main themes for the current one, by code first and then
// by name, and otherwise draws one at random. kept tells the caller whether a match was found;
// null means that the product has no theme at all.
TWebTheme *TFrmProducts::chooseTheme(const TWebproduct *P, const TWebTheme *current, bool &kept)
{
    TSession *s = TSession::instance();
    QList<TWebTheme *> themes;
    QList<TWebMainTheme *> mains;
    for (const QString &id : P->LThemes)
        if (TWebMainTheme *mt = s->FindMainTheme(id)) {
            mains.append(mt);
            themes.append(mt->L);
        }
    kept = true;
    if (current && !current->code.isEmpty())
        for (TWebTheme *t : themes)
            if (t->code == current->code)
                return t;
    if (current && !current->name().isEmpty())
        for (TWebTheme *t : themes)
            if (t->name() == current->name())
                return t;
    kept = false;
    // Main themes without themes are left out of the draw, since the second draw needs at least
    // one theme to choose from.
    QList<TWebMainTheme *> withThemes;
    for (TWebMainTheme *mt : mains)
        if (!mt->L.isEmpty())
            withThemes.append(mt);
    if (withThemes.isEmpty())
        return nullptr;
    // The main theme is drawn first and the theme within it second, so themes do not share one
    // even chance: with main themes of one and four themes, even draws give the first 1/2 and each
    // of the others 1/8.
    TWebMainTheme *mt = withThemes[int(Clock::random(quint32(withThemes.size())))];
    return mt->L[int(Clock::random(quint32(mt->L.size())))];
}

// Returns false when refused or when the download fails, true when done, and throws when the pages
// fail after the switch, once the earlier state is restored. Missing pages are requested in twos:
// 20 physical pages against a minimum of 24 ask for (24 - 20) / 2 = 2.
bool TFrmProducts::changeProduct(TWebproduct *P)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    // Logs the reason, shows a message if there is a text for one, and returns false so that each
    // check can leave in a single statement.
    const auto refuse = [&](const QString &log, const QString &shown, bool error) {
        shellLog(log, error);
        if (main && !shown.isEmpty())
            main->showmessage(productsTranslate(shown));
        return false;
    };
    if (!doc)
        return false;
    // Deleting every page without photos must reach the new maximum: refuse
    // before anything is switched.
    if (P->maxpag > 0 && pagesLeftAfterDeletingUnused(*doc) > P->maxpag)
        return refuse(QStringLiteral("product change: too many pages for ") + P->name(),
                      QStringLiteral("No es posible cambiar a este producto: el proyecto tiene demasiadas páginas con "
                                     "fotos"),
                      false);
    // 2.
    bool kept = false;
    // The theme is only chosen here; the session keeps its old one until the templates are read
    // and every check has passed.
    TWebTheme *theme = chooseTheme(P, s->theme, kept);
    if (!theme)
        return refuse(QStringLiteral("product change: no theme for ") + P->name(),
                      QStringLiteral("El producto no tiene ningún tema"), true);
    // 3. - 4.
    ChangeTemplates T;
    const QString base = TSession::GetAppDir() + QStringLiteral("TEMPLATES/");
    const bool fromauto = s->currentproj && s->currentproj->fromautomatic;
    try {
        if (FOnDownloadProgress)
            FOnDownloadProgress(0);
        // Reports 100 however the block is left. On an exception it is destroyed during unwinding,
        // so the progress ends before the handler below runs.
        struct EndProgress
        {
            TFrmProducts *self;
            ~EndProgress()
            {
                if (self->FOnDownloadProgress)
                    self->FOnDownloadProgress(100);
            }
        } endProgress{this};
        ServerCallScope scope;
        THttpUtil *http = THttpUtil::instance();
        http->GetTemplates(ts_prod, P->id, s->storeid, T.covers1, T.singles1, T.doubles1, nullptr, nullptr, base, true);
        http->GetTemplates(ts_tema, theme->id, s->storeid, T.covers2, T.singles2, T.doubles2, nullptr, nullptr, base,
                           true);
        // The spreads the project will draw on: the theme's when the theme was kept and the
        // project is automatic or the product does not use its own templates, otherwise the
        // product's.
        const QList<TWebtemplate *> &D =
            kept ? ((fromauto || !P->manual_info.usetemplatesfromprod) ? T.doubles2 : T.doubles1) : T.doubles1;
        // Lets through 1 to 99 only. The 0 and 100 are sent once by the surrounding code, so two
        // downloads in a row do not seem to start and end twice.
        const auto progress = [this](int pc) {
            if (FOnDownloadProgress && pc > 0 && pc < 100)
                FOnDownloadProgress(pc);
        };
        // At most one page per list is fetched, the first of the first template, and only if the
        // list has no downloaded page yet. The cast gives both pointers the same const type, which
        // the braced list needs. A failed download becomes an exception, to share the handler
        // below.
        for (const QList<TWebtemplate *> *L : {&D, static_cast<const QList<TWebtemplate *> *>(&T.covers2)})
            if (!L->isEmpty() && !L->first()->L.isEmpty() && !anyPageDownloaded(s, *L))
                if (!s->DownloadTemplate(L->first()->L.first(), progress))
                    throw Exception(QStringLiteral("template download failed"));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("GetTemplates:") + exceptionMessage(e), IsNonNetworkError(e));
        if (main)
            main->SetOffline(nullptr);
        // Nothing has been switched yet, and T frees the templates read so far.
        return false;
    }
    // 5. The finishes are chosen apart and set only once all are known.
    QList<std::pair<TprodAcabado *, TWebAcabadoOption *>> defaults;
    for (TprodAcabado *a : P->Lacabados) {
        // A finish that already has an option keeps it; only those without one get a default.
        if (a->selected)
            continue;
        TwebAcabado *wa = s->findacabado(a->id);
        if (!wa)
            return refuse(QStringLiteral("No existe el acabado ") + a->id + QLatin1Char(' ') +
                              QStringLiteral("del producto") + QLatin1Char(' ') + P->name(),
                          QString(), true);
        // No loop stops at a match, so the last option marked predef wins when several are.
        TWebAcabadoOption *chosen = nullptr;
        for (const TWebAcabadoCatOption *c : wa->LCatOptions)
            for (TWebAcabadoOption *o : c->LOptions)
                if (o->predef)
                    chosen = o;
        // A default set by the product itself overrides the finish's own, provided that the finish
        // has that option.
        if (const TSubprodAcabado *sub = a->TeModifPredef())
            if (TWebAcabadoOption *o = wa->Find2(sub->id))
                chosen = o;
        // chosen may be null here: a finish without any default stays unselected.
        defaults.append({a, chosen});
    }
    // Every kind of page needs a template to take its size from.
    {
        // The flags note which kinds of page the document has, so a missing template blocks the
        // change only if some page would need it.
        bool cover = false, single = false, spread = false;
        for (int i = 0; i < doc->PageCount(); ++i) {
            const TDtpPage *p = doc->GetPage(i);
            (p->istapa() ? cover : (p->editable() == pe_all ? spread : single)) = true;
        }
        if ((cover && !sizeTemplatePage(T.covers1, T.covers2)) || (single && !sizeTemplatePage(T.singles1, T.singles2)) ||
            (spread && !sizeTemplatePage(T.doubles1, T.doubles2)))
            return refuse(QStringLiteral("product change: no templates for ") + P->name(),
                          QStringLiteral("El producto no tiene plantillas"), true);
    }
    // The finishes' options as they were, for a failure later.
    QList<std::pair<TprodAcabado *, TWebAcabadoOption *>> finishesBefore;
    // The session's state changes from here on, and no refusal comes after this point.
    for (auto &[a, o] : defaults) {
        finishesBefore.append({a, a->selected});
        a->selected = o;
    }
    // 6.
    const std::initializer_list<QList<TWebtemplate *> *> replaced = {
        &s->LTapaTemplates.fromprod.LDobles,  &s->Lcostemplates.fromprod.Lsimples,
        &s->Lcostemplates.fromprod.LDobles,   &s->LTapaTemplates.fromtheme.LDobles,
        &s->Lcostemplates.fromtheme.Lsimples, &s->Lcostemplates.fromtheme.LDobles};
    // The project's chosen inner templates and cover page point into the
    // lists about to be freed: they follow their collections by id into the
    // new lists (a collection the new lists lack is dropped).
    QSet<const TWebtemplate *> freed;
    bool coverFreed = false;
    for (const QList<TWebtemplate *> *L : replaced)
        for (const TWebtemplate *t : *L) {
            freed.insert(t);
            coverFreed = coverFreed || (s->selectionstapa.template_ && t->L.contains(s->selectionstapa.template_));
        }
    // The ids are taken now, and only from templates in the replaced lists. The others are carried
    // on by pointer and need no id.
    const auto chosenIds = [&freed](const QList<TWebtemplate *> &L) {
        QList<std::pair<TWebtemplate *, QString>> ids;
        for (TWebtemplate *t : L)
            ids.append({t, freed.contains(t) ? t->id : QString()});
        return ids;
    };
    const auto chosenSimples = chosenIds(s->selectionscos.template_simples);
    const auto chosenDobles = chosenIds(s->selectionscos.template_dobles);
    // The lists replaced and the choices into them are kept until the
    // change is through: a failure while the pages change puts them back.
    struct KeptList
    {
        // L is the session's own list and old a copy of its pointers, which stays whole when the
        // session's list is emptied.
        QList<TWebtemplate *> *L;
        QList<TWebtemplate *> old;
    };
    QList<KeptList> keptLists;
    for (QList<TWebtemplate *> *L : replaced)
        keptLists.append({L, *L});
    const QList<TWebtemplate *> simplesBefore = s->selectionscos.template_simples;
    const QList<TWebtemplate *> doblesBefore = s->selectionscos.template_dobles;
    TBasePage *const coverBefore = s->selectionstapa.template_;
    // The cover page is not looked up again in the new lists as the inner templates are; the
    // selection simply becomes empty.
    if (coverFreed)
        s->selectionstapa.template_ = nullptr;
    // This empties the lists but frees no template; the old ones live on through keptLists.
    for (QList<TWebtemplate *> *L : replaced)
        L->clear();
    AppendTemplates(s->LTapaTemplates.fromprod.LDobles, T.covers1);
    AppendTemplates(s->Lcostemplates.fromprod.Lsimples, T.singles1);
    AppendTemplates(s->Lcostemplates.fromprod.LDobles, T.doubles1);
    AppendTemplates(s->LTapaTemplates.fromtheme.LDobles, T.covers2);
    AppendTemplates(s->Lcostemplates.fromtheme.Lsimples, T.singles2);
    AppendTemplates(s->Lcostemplates.fromtheme.LDobles, T.doubles2);
    // The session owns these templates now. Without this step the destructor of T would free them
    // under it.
    for (QList<TWebtemplate *> *L : {&T.covers1, &T.singles1, &T.doubles1, &T.covers2, &T.singles2, &T.doubles2})
        L->clear();
    // A replaced template is swapped for the first one with its id, searching the lists in the
    // order given; one not replaced stays. Several old choices that lead to the same new template
    // leave a single entry: ids A, B, A against new lists with A and C give just A.
    const auto rechoose = [&freed](const QList<std::pair<TWebtemplate *, QString>> &chosen,
                                   std::initializer_list<const QList<TWebtemplate *> *> fresh) {
        QList<TWebtemplate *> L;
        for (const auto &[t, id] : chosen) {
            if (!freed.contains(t)) {
                L.append(t);
                continue;
            }
            TWebtemplate *found = nullptr;
            for (const QList<TWebtemplate *> *F : fresh)
                for (TWebtemplate *n : *F)
                    if (!found && n->id == id)
                        found = n;
            if (found && !L.contains(found))
                L.append(found);
        }
        return L;
    };
    // The theme's list comes first, so its template is taken when the product has one with the
    // same id.
    s->selectionscos.template_simples =
        rechoose(chosenSimples, {&s->Lcostemplates.fromtheme.Lsimples, &s->Lcostemplates.fromprod.Lsimples});
    s->selectionscos.template_dobles =
        rechoose(chosenDobles, {&s->Lcostemplates.fromtheme.LDobles, &s->Lcostemplates.fromprod.LDobles});
    // 7.
    QList<TPageInfo *> infos;
    // Frees the records on return and on an exception alike. It is declared after infos, so it is
    // destroyed before the list it refers to.
    struct FreeInfos
    {
        QList<TPageInfo *> &L;
        ~FreeInfos() { qDeleteAll(L); }
    } freeInfos{infos};
    for (int i = 0; i < doc->PageCount(); ++i) {
        TDtpPage *page = doc->GetPage(i);
        // All layouts are recorded before any page is resized, and kept by page id so that they
        // can be found again.
        infos.append(new TPageInfo(page->id(), CapturePageLayout(page)));
    }
    // The pages' sizes as they were, for a failure later.
    QHash<QString, QSizeF> sizesBefore;
    for (int i = 0; i < doc->PageCount(); ++i)
        sizesBefore.insert(doc->GetPage(i)->id(), QSizeF(doc->GetPage(i)->DocWidth(), doc->GetPage(i)->DocHeight()));
    // 8.
    TWebTheme *oldTheme = s->theme;
    TWebproduct *oldProd = s->prod;
    const float oldGruix = doc->gruix_pagina(), oldMinim = doc->gruix_minim();
    const bool oldLoading = doc->loading(), oldUndos = doc->UndosEnabled();
    s->theme = theme;
    s->prod = P;
    doc->setGruix_pagina(P->gruix_pagina / 10);
    doc->setGruix_minim(P->gruix_minim / 10);
    doc->setLoading(true);
    doc->setUndosEnabled(false);
    // Called only when lists, theme and product are all the new ones, so the listener never sees a
    // mixture.
    if (FOnTemplatesReplaced)
        FOnTemplatesReplaced(this);
    std::unique_ptr<TDeletePagesInfo> coverInfo;
    try {
        // 9.
        for (int i = 0; i < doc->PageCount(); ++i) {
            TDtpPage *page = doc->GetPage(i);
            float w = 0, h = 0;
            // Without a template the page keeps its size, and RestorePageLayout then finds the
            // same frame and moves nothing.
            if (newPageSize(s, page, w, h))
                page->SetSize(w, h, false);
            // The layout is moved out of the record, which stays in infos with a null info.
            if (TPageInfo *info = FindPageInfo(infos, page->id()))
                RestorePageLayout(page, std::move(info->info));
        }
        // 11.
        if (doc->NumFisicalPages() < P->minpag && FOnRequireCreaPages)
            FOnRequireCreaPages((P->minpag - doc->NumFisicalPages()) / 2, !kept);
        // A maxpag of 0 or less means no upper limit.
        if (P->maxpag > 0 && doc->NumFisicalPages() > P->maxpag) {
            if (FOnDelPagesPrepare)
                coverInfo = FOnDelPagesPrepare();
            QList<TDtpPage *> unused;
            doc->GetNousedpages(unused);
            // The count is read again before each deletion, so deleting stops as soon as the
            // maximum is met and spare unused pages survive: with 30 physical pages, a maximum of
            // 26 and two lost per deletion, it goes 30, 28, 26 and stops.
            for (TDtpPage *p : unused) {
                if (doc->NumFisicalPages() <= P->maxpag)
                    break;
                doc->delpage(p);
            }
            if (FOnDelPagesPost)
                FOnDelPagesPost(coverInfo);
        }
    } catch (...) {
        // Back to the product, theme, finishes, template lists and page
        // sizes of before (every object in proportion again); pages that
        // the limits added or deleted before the failure stay so.
        try {
            // If coverInfo is still held, the prepare call was made without its counterpart being
            // completed, so that call is made now.
            if (coverInfo && FOnDelPagesPost)
                FOnDelPagesPost(coverInfo);
            s->theme = oldTheme;
            s->prod = oldProd;
            for (auto &[a, o] : finishesBefore)
                a->selected = o;
            doc->setGruix_pagina(oldGruix);
            doc->setGruix_minim(oldMinim);
            for (int i = 0; i < doc->PageCount(); ++i) {
                TDtpPage *page = doc->GetPage(i);
                // Pages created since the sizes were noted have no entry and are left as they are.
                const auto size = sizesBefore.constFind(page->id());
                if (size == sizesBefore.constEnd())
                    continue;
                // The layout is recorded afresh at the present size, because the one in infos may
                // already have been moved out and used.
                std::unique_ptr<TDeletePagesInfo> now = CapturePageLayout(page);
                page->SetSize(float(size->width()), float(size->height()), false);
                RestorePageLayout(page, std::move(now));
            }
            // The galleries are built from the old lists before the new
            // ones go.
            for (KeptList &k : keptLists)
                std::swap(*k.L, k.old);
            // These choices point into the old templates, so they are valid again only once the
            // old lists are back in the session.
            s->selectionscos.template_simples = simplesBefore;
            s->selectionscos.template_dobles = doblesBefore;
            s->selectionstapa.template_ = coverBefore;
            if (FOnTemplatesReplaced)
                FOnTemplatesReplaced(this);
            // After the swap old holds the new product's templates. They are freed only now, when
            // neither the session's lists nor its choices name them any more.
            for (KeptList &k : keptLists)
                TSession::ClearTemplates(k.old);
        } catch (const std::exception &e) {
            // A failure while restoring is only logged, so that the first exception is the one
            // that goes on.
            shellLog(QStringLiteral("ConfirmProductChange:restore:") + exceptionMessage(e), true);
        }
        // Outside the inner try, so the document gets its former loading and undo state even when
        // restoring failed.
        doc->setLoading(oldLoading);
        doc->setUndosEnabled(oldUndos);
        // The snapshots taken before hold the sizes and places of before:
        // one of them laid back over a page resized and restored again
        // would mix the two products.
        doc->ClearUndos();
        doc->ClearRedos();
        // Rethrows the failure that started the restore; ConfirmProductChange logs it and shows it
        // to the user.
        throw;
    }
    // The lists replaced go now that the change is through.
    for (KeptList &k : keptLists)
        TSession::ClearTemplates(k.old);
    // 12.
    doc->setLoading(false);
    doc->setUndosEnabled(true);
    // The change cannot be undone: a snapshot of before would give the page
    // the old product's size and places inside the new product.
    doc->ClearUndos();
    doc->ClearRedos();
    // The objects took their new places while the document was loading,
    // which lays out no control: the page on screen is laid out anew (the
    // others are as they are shown).
    if (TDtpPage *shown = doc->currentpage()) {
        // Done last, with loading off again, so that the controls are laid out with the final
        // sizes.
        shown->activate();
        for (TDtpShape *o : shown->GetDtpShapes())
            o->Refresh();
    }
    return true;
}
