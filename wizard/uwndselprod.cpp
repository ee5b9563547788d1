/*
 * Lets the customer pick a category of the session's environment and then a product in it. FNivell
 * records how far the choice has got (0 none, 1 category, 2 product) and selects the description
 * and the arriving picture that may be shown. ProdCatButClick builds the product buttons and may
 * press one itself; ProdButClick writes the session's product. Next fetches the lists the session
 * still lacks, settles the finishes that leave no choice, and goes on to the finishes step or the
 * themes. Init relies on the session's product to restore an earlier choice.
 */
#include "uwndselprod.h"
#include "uwndconfirmproductchange.h"

#include "ui_uwndselprod.h"

#include "busyscope.h"
#include "cataloguepictures.h"
#include "choicelist.h"
#include "exceptions.h"
#include "launchaddress.h"
#include "networkerrors.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ucalendarconfig.h"
#include "uhttputil.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndprice.h"
#include "uwndscreencontroller.h"
#include "uwndselacabados.h"
#include "uwndseltema.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// Translated at each call rather than kept in a constant, so the text follows the current
// language.
QString chooseProductText()
{
    return TSession::classTranslate(QStringLiteral("Selecciona el producto y tamaño que desees"));
}

// The categories a customer can choose: those with products or with a
// launch address.
QList<TWebproductcat *> listedCategories(const TWebproductEntorno *e)
{
    // A null environment gives an empty list, which Init treats like an environment with nothing
    // to choose. Catalogue order is kept.
    QList<TWebproductcat *> listed;
    if (e)
        for (TWebproductcat *c : e->L)
            if (!c->L.isEmpty() || !c->launchurl.isEmpty())
                listed.append(c);
    return listed;
}

// The height of the category list above the products.
constexpr int kCatsHeight = 361;

} // namespace

Twndselprod::Twndselprod(QWidget *parent) : TBookForm(parent), ui(new Ui::Twndselprod)
{
    ui->setupUi(this);
    m_top = ui->LTop;
    ui->LTop->hide();
    ui->Layleft->installEventFilter(this);
    ui->SBCats->viewport()->installEventFilter(this);
    ui->SBprods->viewport()->installEventFilter(this);
    FormCreate();
    RegisterReadyForm(this);
}

Twndselprod::~Twndselprod()
{
    FormDestroy();
    // Once the main window has taken the top bar, destroying this form no longer destroys the bar,
    // so it is deleted here. m_top is null if the bar has already gone.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

void Twndselprod::FormCreate()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // Init and the click handlers write catalogue names and descriptions into these controls, so
    // form-wide translation must leave them alone.
    for (QObject *o : std::initializer_list<QObject *>{ui->SBCats, ui->SBprods, ui->MDesc, ui->LEntorno2,
                                                       ui->TProdName, ui->TSubprodName})
        s->AddTranslateFMXObjectExclusion(o);
}

void Twndselprod::FormDestroy()
{
    // Both lists are emptied while ui still exists, since the clearing functions read its scroll
    // boxes.
    ClearProdButtons();
    ClearCatButtons();
}

Twndscreencontroller *Twndselprod::host()
{
    return requiredMainWindow(QStringLiteral("Twndselprod"));
}

QWidget *Twndselprod::LTop() const
{
    return m_top;
}
QPlainTextEdit *Twndselprod::MDesc() const
{
    return ui->MDesc;
}
QWidget *Twndselprod::Layleft() const
{
    return ui->Layleft;
}
QWidget *Twndselprod::LCats() const
{
    return ui->LCats;
}
QWidget *Twndselprod::Lprods() const
{
    return ui->Lprods;
}
TVertScrollBox *Twndselprod::SBCats() const
{
    return ui->SBCats;
}
TVertScrollBox *Twndselprod::SBprods() const
{
    return ui->SBprods;
}
QLabel *Twndselprod::TProdName() const
{
    return ui->TProdName;
}
QLabel *Twndselprod::TSubprodName() const
{
    return ui->TSubprodName;
}
TImageAbsoluteOpacity *Twndselprod::Ima() const
{
    return ui->Ima;
}
QLabel *Twndselprod::TImawait() const
{
    return ui->TImawait;
}

bool Twndselprod::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        if (o == ui->Layleft)
            LayleftResize();
        else if (o == ui->SBCats->viewport())
            SBCatsResize();
        else if (o == ui->SBprods->viewport())
            SBProdsResize();
    }
    return TBookForm::eventFilter(o, e);
}

void Twndselprod::setDesc(const QString &text)
{
    host()->SetDesc(ui->MDesc, text);
}

QString Twndselprod::levelDescription() const
{
    // Gives the text that fits the present level, so SetDescription can restore it after a
    // language change and BNextClick after a status message. At level 0 a remembered product that
    // no button stands for yields the general prompt instead of the environment's description.
    TSession *s = TSession::instance();
    switch (FNivell) {
    case 0:
        if (s->prod)
            return chooseProductText();
        return s->entorno ? s->entorno->desc() : QString();
    case 1:
        return FCurrentCat ? FCurrentCat->desc() : QString();
    default:
        return s->prod ? s->prod->desc() : QString();
    }
}

void Twndselprod::stay()
{
    // Undoes the disabling done in BNextClick, for the ways out of it that remain in this step.
    Twndscreencontroller *main = host();
    main->BNext()->SetEnabled(true);
    main->BPrior()->SetEnabled(true);
}

// ------------------------------------------------------------------ step

bool Twndselprod::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TWebproductEntorno *entorno = s->entorno;
    // 1.
    main->ButLinksVisible(false);
    shellLog(QStringLiteral("New project"), false);
    main->setprogress(pt_new, 1);
    main->SetTop(ui->LTop);
    // 2.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    // The text is worked out when the mouse enters, not here, because it depends on the category
    // or product chosen by then.
    next->OnMouseEnter = [this](TObject *) { showNextHint(); };
    prior->OnMouseEnter = [main, prior](TObject *) {
        main->showhint(TSession::classTranslate(QStringLiteral("Volver a la selección inicial de productos")), prior);
    };
    prior->SetEnabled(true);
    // 3.
    FNivell = 0;
    // The session's product is deliberately left alone: the loop below needs it to find the
    // category to open again.
    FCurrentCat = nullptr;
    ClearProdButtons();
    ClearCatButtons();
    // The lists are enabled before their buttons are made: a button made
    // inside a disabled list would keep the disabled state as its own.
    ui->SBCats->setEnabled(true);
    ui->SBprods->setEnabled(true);
    ui->MDesc->show();
    setDesc(chooseProductText());
    // 4.
    const QList<TWebproductcat *> listed = listedCategories(entorno);
    // The count also decides whether the category list is visible further down. Several categories
    // show it and none hides it. A single one is pressed automatically, so its list is hidden,
    // unless it has no products and its launch address is all there is to offer.
    const qsizetype n = listed.size();
    TBitmapSpeedButton *chosen = nullptr;
    for (TWebproductcat *c : listed) {
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBCats, LButCats, c, c->name(),
                                                [this](TBitmapSpeedButton *button) { ProdCatButClick(button); });
        // With three categories and a remembered product whose pare is the second, the second
        // button is taken. ProdCatButClick then finds the product itself.
        if (n == 1 || (s->prod && s->prod->pare == c))
            chosen = b;
    }
    // This press may in turn press a product, so from here on FNivell can be 0, 1 or 2, and the
    // steps below depend on it.
    if (chosen)
        ProdCatButClick(chosen);
    // 5.
    bool anyProducts = false;
    // All listed categories count, not just the chosen one, so the columns need not be rearranged
    // when the customer presses another category.
    for (const TWebproductcat *c : listed)
        anyProducts = anyProducts || !c->L.isEmpty();
    placeColumns(anyProducts);
    // 6.
    if (n == 1)
        ui->LCats->setVisible(FNivell == 1 && FCurrentCat && FCurrentCat->L.isEmpty());
    else
        ui->LCats->setVisible(n > 1);
    // 7.
    SBCatsResize();
    ui->SBCats->setEnabled(true);
    ui->SBprods->setEnabled(true);
    // 8.
    next->SetEnabled(s->prod || (FCurrentCat && !FCurrentCat->launchurl.isEmpty()));
    // 9.
    ui->TProdName->setText(entorno ? entorno->prodname() : QString());
    ui->TSubprodName->setText(entorno ? entorno->subprodname() : QString());
    // Nothing was pressed and nothing is remembered, so the environment's description replaces the
    // prompt set in step 3, and its picture fills the panel.
    if (FNivell == 0 && !s->prod) {
        setDesc(entorno ? entorno->desc() : QString());
        ui->TSubprodName->clear();
        if (entorno)
            showCataloguePicture({ui->Ima, ui->TImawait}, productsFolder(), entorno->image, entorno->image_stream,
                                 false);
    }
    // 10. The environment's addresses, also when a choice was made above.
    s->TranslateFMXObject(ui->ScaleRoot);
    main->SetUrlHelp(entorno ? entorno->url : QString(), true);
    main->SetUrlPrice(entorno ? entorno->priceurl : QString());
    return true;
}

void Twndselprod::placeColumns(bool withProducts)
{
    ui->Lprods->setVisible(withProducts);
    // Read by LayleftResize, which would otherwise give the category list a fixed height again at
    // the next resize.
    m_catsFill = !withProducts;
    // The cast is unchecked: Rectangle2 must have a box layout in the form, as stretch factors by
    // widget are set through that class.
    auto *column = static_cast<QBoxLayout *>(ui->Rectangle2->layout());
    if (withProducts) {
        ui->LCats->setFixedHeight(kCatsHeight);
        column->setStretchFactor(ui->LCats, 0);
        column->setStretchFactor(ui->Lprods, 1);
    } else {
        // setFixedHeight sets both the minimum and the maximum, so both have to be lifted before
        // the list can stretch.
        ui->LCats->setMinimumHeight(0);
        ui->LCats->setMaximumHeight(QWIDGETSIZE_MAX);
        column->setStretchFactor(ui->LCats, 1);
        column->setStretchFactor(ui->Lprods, 0);
    }
}

void Twndselprod::DeInit()
{
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
    // Category and product pictures that arrive after the step is left find neither level 1 nor 2
    // and are kept without being shown. The session's product stays, for the next Init.
    FNivell = 0;
    ui->SBCats->setEnabled(false);
    ui->SBprods->setEnabled(false);
}

void Twndselprod::SetDescription()
{
    // The level picks the description; the captions are then renewed on the existing buttons, so
    // the choice is not disturbed.
    setDesc(levelDescription());
    for (TBitmapSpeedButton *b : LButCats)
        if (auto *c = choiceItem<TWebproductcat>(b))
            b->settext(c->name());
    for (TBitmapSpeedButton *b : LButProducts)
        if (auto *p = choiceItem<TWebproduct>(b))
            b->settext(p->name());
}

// ------------------------------------------------------------------ choice

void Twndselprod::ProdCatButClick(TBitmapSpeedButton *button)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    if (s->entorno)
        ui->TSubprodName->setText(s->entorno->subprodname());
    // A button that carries no category changes neither the level nor the session.
    auto *c = choiceItem<TWebproductcat>(button);
    if (!c)
        return;
    main->SetUrlHelp(c->url, true);
    main->SetUrlPrice(c->priceurl);
    // 2.
    FNivell = 1;
    FCurrentCat = c;
    // Taken before the loop, since ProdButClick writes s->prod. A product from another category
    // matches no button below and is forgotten at the end.
    TWebproduct *remembered = s->prod;
    // 3.
    pressChoice(LButCats, button);
    // 4.
    ui->MDesc->show();
    setDesc(c->desc());
    // 5. A single product, or the one chosen before, is chosen again as its
    // button is made.
    ClearProdButtons();
    bool chosen = false;
    for (TWebproduct *p : c->L) {
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBprods, LButProducts, p, p->name(),
                                                [this](TBitmapSpeedButton *pb) { ProdButClick(pb); });
        // ProdButClick runs inside the loop and moves the step to level 2 with no current
        // category. If the second of three products is remembered, it is pressed while two buttons
        // exist, and the third is added afterwards.
        if (c->L.size() == 1 || p == remembered) {
            ProdButClick(b);
            chosen = true;
        }
    }
    SBProdsResize();
    // 6.
    if (!chosen) {
        // Reached only if no product was pressed; otherwise ProdButClick has already set the
        // picture and enabled Next. With a category alone, Next has something to do only if there
        // is a launch address.
        s->prod = nullptr;
        showCataloguePicture({ui->Ima, ui->TImawait}, productsFolder(), c->image, c->image_stream);
        main->BNext()->SetEnabled(!c->launchurl.isEmpty());
    }
}

void Twndselprod::ProdButClick(TBitmapSpeedButton *button)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    auto *p = choiceItem<TWebproduct>(button);
    if (!p)
        return;
    // 1.
    FCurrentCat = nullptr;
    // With the level at 2 and no current category, the description, the hint and Next all go by
    // the session's product.
    FNivell = 2;
    main->SetUrlHelp(p->url, true);
    main->SetUrlPrice(p->priceurl);
    // 2.
    pressChoice(LButProducts, button);
    showCataloguePicture({ui->Ima, ui->TImawait}, productsFolder(), p->image, p->image_stream);
    // 3.
    s->prod = p;
    ui->MDesc->show();
    setDesc(p->desc());
    // 4. The price at the minimum page count; a failure leaves no price.
    if (auto *price = programWindowAs<TWNDprice>(QStringLiteral("TWNDprice"))) {
        // The product is already stored at this point, and after a standard exception the method
        // still goes on to enable Next, so a product can be chosen without a price.
        try {
            price->CalcPreu(p->minpag, nullptr, false);
        } catch (const std::exception &) {
        }
    }
    // 5.
    main->BNext()->SetEnabled(true);
}

void Twndselprod::ClearCatButtons()
{
    clearChoiceButtons<TWebproductcat>(scaleRoot() ? ui->SBCats : nullptr, LButCats);
}

void Twndselprod::ClearProdButtons()
{
    clearChoiceButtons<TWebproduct>(scaleRoot() ? ui->SBprods : nullptr, LButProducts);
}

void Twndselprod::showNextHint()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // Follows the order in which BNextClick acts: first the browser, then the next step. With
    // neither a product nor a category address the list stays empty and no hint appears.
    QStringList lines;
    if (!s->prod) {
        if (FCurrentCat && !FCurrentCat->launchurl.isEmpty())
            lines << TSession::classTranslate(QStringLiteral("Mostrar el producto en el navegador"));
    } else {
        if (!s->prod->launchurl.isEmpty())
            lines << TSession::classTranslate(QStringLiteral("Mostrar el producto en el navegador"));
        bool pre = false;
        // One finish marked pre is enough to announce the options instead of the themes.
        for (const TprodAcabado *pa : s->prod->Lacabados)
            pre = pre || pa->pre;
        lines << TSession::classTranslate(pre ? QStringLiteral("Ir a las opciones del producto")
                                              : QStringLiteral("Ir a los temas del producto"));
    }
    if (!lines.isEmpty())
        main->showhint(lines.join(QLatin1Char('\n')), main->BNext());
}

// ------------------------------------------------------------------ Next and Back

bool Twndselprod::loadOnce(const QString &status, const QString &done, const QString &prefix,
                           bool networkErrorsPlain, const std::function<void()> &fetch)
{
    // Runs one server fetch between two status texts and returns false on failure, with the
    // buttons already enabled again, so callers simply return. With networkErrorsPlain a network
    // failure is logged with false, like an ordinary message; without it every failure is logged
    // with true.
    Twndscreencontroller *main = host();
    setDesc(TSession::classTranslate(status));
    {
        BusyScope busy(main);
        try {
            // Lives only inside the try block, so it has ended before the handler below runs.
            ServerCallScope call;
            fetch();
        } catch (const std::exception &e) {
            // Stopped by hand, because the scope would otherwise last through the logging and the
            // offline call.
            busy.stop();
            shellLog(prefix + exceptionMessage(e), networkErrorsPlain ? IsNonNetworkError(e) : true);
            main->SetOffline(nullptr);
            stay();
            return false;
        }
    }
    setDesc(TSession::classTranslate(done));
    return true;
}

void Twndselprod::BNextClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *client = THttpUtil::instance();
    TWebproduct *prod = s->prod;
    // Without a product the most Next can do is open the category's address. The step is not left,
    // and the buttons were not disabled yet.
    if (!prod) {
        if (FCurrentCat && !FCurrentCat->launchurl.isEmpty())
            openLaunchAddress(FCurrentCat->launchurl, FCurrentCat->code);
        return;
    }
    // 1. The wizard goes on after the browser as usual.
    if (!prod->launchurl.isEmpty())
        openLaunchAddress(prod->launchurl, prod->code);
    // 2.
    main->BNext()->SetEnabled(false);
    // Both stay disabled during the server calls, so a press made meanwhile cannot start the
    // loading again or leave the step.
    main->BPrior()->SetEnabled(false);
    shellLog(QStringLiteral("Producte:") + prod->name(), false);
    // 3.
    if (prod->apptype == 2 && s->Calendar && !s->Calendar->LCalendars) {
        // The list is assigned only when the call returns. After an exception it is still null,
        // and the next press of Next asks for it again.
        if (!loadOnce(QStringLiteral("Obteniendo la lista de calendarios"), QStringLiteral("Calendarios obtenidos"),
                      QStringLiteral("GetCalendars:"), false,
                      [&] { s->Calendar->LCalendars = client->GetCalendars(s->storeid, s->userid); }))
            return;
    }
    // 4.
    if (!s->LAcabados) {
        // Has to come before the loop over the product's finishes, which looks each one up with
        // findacabado.
        if (!loadOnce(QStringLiteral("Obteniendo la lista de acabados"), QStringLiteral("Acabados obtenidos"),
                      QStringLiteral("GetAcabados:"), false, [] { loadFinishesCatalogue(); }))
            return;
    }
    // 5.
    shellLog(QStringLiteral("WNDselprod Next"), false);
    // 6. A finish chosen before the design that leaves one option is set
    // here; the others are asked for in the finishes step.
    auto *finishes = programWindowAs<TWNDSelAcabados>(QStringLiteral("TWNDSelAcabados"));
    if (!finishes)
        throw Exception(QStringLiteral("Twndselprod: no finishes step"));
    // Empties what an earlier press of Next collected, or the same finishes would be listed twice.
    finishes->Clearacabados();
    for (TprodAcabado *pa : prod->Lacabados) {
        if (!pa->pre)
            continue;
        const TwebAcabado *a = s->findacabado(pa->id);
        // A finish that the session's catalogue does not know is passed over, neither set nor
        // asked for.
        if (!a)
            continue;
        const TSubprodAcabado *only = nullptr;
        int available = 0;
        for (const TSubprodAcabado *sub : pa->L)
            if (!sub->nodisp) {
                ++available;
                // Ends up as the last available option, so it may be used only when the count is
                // exactly one.
                only = sub;
            }
        // With options A, B and C of which only B is available, the count is 1 and B's id finds
        // the catalogue entry to select. With B and C available the count is 2 and the finish goes
        // to the finishes step, as does one with none available.
        if (available == 1)
            pa->selected = a->Find2(only->id);
        else
            finishes->Addacabado(pa);
    }
    // 7.
    if (!finishes->LAcabados->isEmpty()) {
        // The finishes step starts from the first entry of the list just filled.
        finishes->currentacabadopos = 0;
        // Leaves before the themes are loaded; they are fetched below only when no finish has to
        // be asked for.
        ChangeStep(this, finishes);
        return;
    }
    // 8.
    if (!s->LMainThemes) {
        if (!loadOnce(QStringLiteral("Obteniendo la lista de temas"), QStringLiteral("Temas obtenidos"),
                      QStringLiteral("GetThemes:"), true, [] { loadMainThemes(); }))
            return;
    }
    // 9.
    if (prod->LThemes.isEmpty()) {
        // Puts the product's description back in place of the last loading message, since the
        // customer remains here.
        setDesc(levelDescription());
        stay();
        return;
    }
    // goToThemes reports whether the step was really left; when it was not, the buttons have to be
    // enabled again.
    bool left = false;
    try {
        left = goToThemes(this);
    } catch (...) {
        // Catches every exception type, so the customer is not left with two disabled buttons, and
        // then passes the error on.
        stay();
        throw;
    }
    if (!left)
        stay();
}

void Twndselprod::BPriorClick(TObject *)
{
    TSession *s = TSession::instance();
    // With one environment the category step would press its only button again, so Prior skips it
    // and returns to TWNDMain. With two or more, or without a store, it goes to TWNDSelEntorno.
    const bool single = s->store && s->store->L.size() == 1;
    ChangeStep(this, programWindowAs<TBookForm>(single ? QStringLiteral("TWNDMain") : QStringLiteral("TWNDSelEntorno")));
}

// ------------------------------------------------------------------ layout

void Twndselprod::SBCatsResize()
{
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBCats, LButCats);
}

void Twndselprod::SBProdsResize()
{
    placeChoiceButtons(ui->SBprods, LButProducts);
}

void Twndselprod::LayleftResize()
{
    // While the categories fill the column, a fixed height would undo what placeColumns arranged.
    if (!IsFormReady(this) || m_catsFill)
        return;
    // From the first resize on, this replaces the starting height kCatsHeight: a column 900 high
    // gives the list 360.
    ui->LCats->setFixedHeight(int(ui->Layleft->height() / 2.5));
}

// ------------------------------------------------------------------ downloads

void Twndselprod::OnImageCatGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *c = downloadOwner<TWebproductcat>(sender, &job);
    if (!c)
        return;
    // Released on cancel too, so no finished or cancelled download leaves its stream on the
    // category.
    c->image_stream.reset();
    if (cancel)
        return;
    const QImage picture = keepDownloadedPicture(*job, productsFolder(), c->image, QStringLiteral("OnImageCatGetted"));
    // Pressing a product clears FCurrentCat, so a category picture arriving later does not cover
    // the product's.
    if (FNivell == 1 && FCurrentCat == c)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
}

void Twndselprod::OnIcoCatGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *c = downloadOwner<TWebproductcat>(sender, &job);
    if (!c)
        return;
    c->ico_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, productsFolder(), c->ico, QStringLiteral("OnIcoCatGetted"));
}

void Twndselprod::OnImageProdGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *p = downloadOwner<TWebproduct>(sender, &job);
    if (!p)
        return;
    p->image_stream.reset();
    if (cancel)
        return;
    const QImage picture = keepDownloadedPicture(*job, productsFolder(), p->image, QStringLiteral("OnImageProdGetted"));
    const TWebproduct *current = TSession::instance()->prod;
    // The level is tested as well as the product, because the session keeps its product after
    // DeInit has set the level back to 0.
    if (FNivell == 2 && current && current->id == p->id)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
    // Told whether or not this step shows the picture, and only after it has been kept.
    if (auto *dialog = programWindowAs<Twndconfirmproductchange>(QStringLiteral("Twndconfirmproductchange")))
        dialog->OnImageprodGetted(sender);
    // The hook may be empty. Cancelled downloads have returned above, so the flag handed on is
    // false here.
    if (const TWebresourceEndevent confirm = confirmProductImageHook())
        confirm(sender, cancel);
}

void Twndselprod::OnIcoprodGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *p = downloadOwner<TWebproduct>(sender, &job);
    if (!p)
        return;
    p->ico_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, productsFolder(), p->ico, QStringLiteral("OnIcoprodGetted"));
}

void Twndselprod::OnImageEntornoGetted(TWebproductEntorno *c)
{
    TSession *s = TSession::instance();
    // The environment's picture belongs in the panel only while neither a category nor a product
    // is chosen, and only for the environment the session holds now.
    if (FNivell != 0 || s->prod || !c || c != s->entorno)
        return;
    // Called by the category step once the download is kept, without the job itself, so the
    // picture is read from the folder. If no file is there the panel stays as it is.
    const QString file = safeJoin(productsFolder(), c->image);
    if (!c->image.isEmpty() && QFileInfo::exists(file))
        PictureView{ui->Ima, ui->TImawait}.show(keptPicture(productsFolder(), c->image));
}
