/*
 * Leads the customer through the product's finishes one at a time, with currentacabadopos as the
 * place in LAcabados. Init draws the entry at that place, so the list and the place must be set
 * before it runs. Pressing a category lists its options, and pressing an option stores it in the
 * entry, prices the product and lets Next go on. Next and Back move the place and run Init again,
 * or leave the step at either end. Pictures arrive later through the download handlers, which
 * paint only what still belongs to the finish on screen.
 */
#include "uwndselacabados.h"

#include "ui_uwndselacabados.h"

#include "busyscope.h"
#include "cataloguepictures.h"
#include "choicelist.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "stephandler.h"
#include "uhttputil.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwndprice.h"
#include "uwndscreencontroller.h"
#include "uwndseltema.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

TWebresourceEndevent finishHandler(void (TWNDSelAcabados::*handler)(TObject *, bool))
{
    return stepHandler(QStringLiteral("TWNDSelAcabados"), handler);
}

void forwardFinishDownload(FinishDownload kind, TObject *sender, bool cancel)
{
    if (const FinishDownloadForward forward = finishDownloadForwardHook())
        forward(kind, sender, cancel);
}

} // namespace

// The handlers are matched by position and share one type, so a swapped pair would still compile
// and send pictures to the wrong handler.
FinishPictureHandlers finishPictureHandlers()
{
    return {finishHandler(&TWNDSelAcabados::OnIcoGetted), finishHandler(&TWNDSelAcabados::OnSubIcoGetted),
            finishHandler(&TWNDSelAcabados::OnImageGetted), finishHandler(&TWNDSelAcabados::OnSubImageGetted)};
}

// The session's list is assigned only after the whole read has succeeded. A failed fetch throws to
// the caller and leaves the session without a catalogue, so the next caller that finds none tries
// again.
void loadFinishesCatalogue()
{
    TSession *s = TSession::instance();
    const FinishPictureHandlers h = finishPictureHandlers();
    ServerCallScope call;
    auto read = THttpUtil::instance()->GetAcabados(s->storeid, h.OnIcoGetted, h.OnSubIcoGetted, h.OnImageGetted,
                                                   h.OnSubImageGetted, true);
    QList<TwebAcabado *> owned;
    for (auto &a : read)
        owned.append(a.release());
    s->LAcabados = owned;
}

TWNDSelAcabados::TWNDSelAcabados(QWidget *parent)
    : TBookForm(parent), LAcabados(std::make_unique<QList<TprodAcabado *>>()), ui(new Ui::TWNDSelAcabados)
{
    ui->setupUi(this);
    // Init gives this panel to the main window, which may put it under another parent. The member
    // keeps hold of it for the destructor.
    m_top = ui->LTop;
    ui->LTop->hide();
    ui->SBCats->viewport()->installEventFilter(this);
    ui->SBSubacabados->viewport()->installEventFilter(this);
    if (!TSession::InstanceIsNull()) {
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->MDesc);
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->LCurrent);
    }
    RegisterReadyForm(this);
}

TWNDSelAcabados::~TWNDSelAcabados()
{
    // While the panel is still a child of this form Qt deletes it with the form; only one that has
    // moved to another parent is deleted by hand.
    clearButtons();
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

Twndscreencontroller *TWNDSelAcabados::host()
{
    return requiredMainWindow(QStringLiteral("TWNDSelAcabados"));
}

QWidget *TWNDSelAcabados::LTop() const
{
    return m_top;
}
QPlainTextEdit *TWNDSelAcabados::MDesc() const
{
    return ui->MDesc;
}
QPlainTextEdit *TWNDSelAcabados::LCurrent() const
{
    return ui->LCurrent;
}
QWidget *TWNDSelAcabados::LCats() const
{
    return ui->LCats;
}
TVertScrollBox *TWNDSelAcabados::SBCats() const
{
    return ui->SBCats;
}
TVertScrollBox *TWNDSelAcabados::SBSubacabados() const
{
    return ui->SBSubacabados;
}
QLabel *TWNDSelAcabados::TAcabado() const
{
    return ui->TAcabado;
}
TImageAbsoluteOpacity *TWNDSelAcabados::Iico() const
{
    return ui->Iico;
}
TImageAbsoluteOpacity *TWNDSelAcabados::Ima() const
{
    return ui->Ima;
}
QLabel *TWNDSelAcabados::TImawait() const
{
    return ui->TImawait;
}

// Watches the viewports of the two scroll boxes, so buttons are placed again when the visible area
// changes. The event is still passed on, as the boxes need it for their own layout.
bool TWNDSelAcabados::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        if (o == ui->SBCats->viewport())
            SBCatsResize();
        else if (o == ui->SBSubacabados->viewport())
            SBSubacabadosResize();
    }
    return TBookForm::eventFilter(o, e);
}

// The place may lie outside the list: with three finishes, 0 to 2 give an entry, while 3 (after
// Next on the last) and -1 (after Back on the first) give null. Callers must test the result.
TprodAcabado *TWNDSelAcabados::shownEntry() const
{
    if (!LAcabados || currentacabadopos < 0 || currentacabadopos >= LAcabados->size())
        return nullptr;
    return LAcabados->at(currentacabadopos);
}

void TWNDSelAcabados::clearButtons()
{
    clearChoiceButtons<TWebAcabadoOption>(scaleRoot() ? ui->SBSubacabados : nullptr, LButSubAcabados);
    clearChoiceButtons<TWebAcabadoCatOption>(scaleRoot() ? ui->SBCats : nullptr, LButCats);
}

// Tells whether the product marks the option as not available. An option the product has no entry
// for counts as available, and so does every option when pa is null. It is more than a question:
// an unavailable option that was selected is deselected here, so callers must read pa->selected
// after this call, not before.
bool TWNDSelAcabados::unavailable(TprodAcabado *pa, const TWebAcabadoOption *o)
{
    const TSubprodAcabado *sub = pa ? pa->Find(o->id) : nullptr;
    if (!sub || !sub->nodisp)
        return false;
    // A catalogue default that is unavailable is logged only when the product names no default of
    // its own, since otherwise the catalogue's is not used.
    if (o->predef && !pa->TeModifPredef())
        shellLog(QStringLiteral("Error:Un acabado predefinido y que no está activo:") + o->name(), true);
    if (pa->selected == o) {
        shellLog(QStringLiteral("Error:Un acabado seleccionado y que no está activo:") + o->name(), true);
        pa->selected = nullptr;
    }
    return true;
}

void TWNDSelAcabados::showProductLine()
{
    Twndscreencontroller *main = host();
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
}

// ------------------------------------------------------------------ step

bool TWNDSelAcabados::Init()
{
    // Answers false only when the catalogue cannot be loaded. A place without an entry, or a
    // finish the catalogue lacks, still gives a drawn step with an empty title and no categories.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    shellLog(QStringLiteral("Select Option Pre"), false);
    main->setprogress(pt_new, 2);
    main->SetTop(ui->LTop);
    // 2.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    prior->SetEnabled(true);
    prior->OnClick = [this](TObject *sender) { BpriorClick(sender); };
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    // Stays off until SubAcabadoButClick turns it on, either by the customer's press or by the
    // preselection below.
    next->SetEnabled(false);
    // The step has no hints of its own: those of the step before go.
    next->OnMouseEnter = [](TObject *) {};
    prior->OnMouseEnter = [](TObject *) {};
    // 3.
    main->SetDesc(ui->MDesc, QString());
    clearButtons();
    ui->SBCats->setEnabled(true);
    ui->SBSubacabados->setEnabled(true);
    const PictureView view{ui->Ima, ui->TImawait};
    view.show(QImage());
    ui->Iico->SetBitmap(QImage());
    // 4.
    if (!s->LAcabados) {
        try {
            loadFinishesCatalogue();
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetAcabados:") + exceptionMessage(e), true);
            main->SetOffline(nullptr);
            return false;
        }
    }
    // 5.
    TprodAcabado *pa = shownEntry();
    TwebAcabado *a = pa ? s->findacabado(pa->id) : nullptr;
    ui->TAcabado->setText(a ? a->name() : QString());
    if (a) {
        main->SetDesc(ui->MDesc, a->desc());
        showCataloguePicture(view, invoiceOptionsFolder(), a->image, a->image_stream, false);
        const TSubprodAcabado *def = pa->TeModifPredef();
        for (TWebAcabadoCatOption *cat : a->LCatOptions) {
            // Each button is made before its category is judged, because opening the category
            // presses that button. The chosen option decides which category opens; without one the
            // product's default does, and only without that the catalogue's. If options 10 and 11
            // are in different categories, 10 is the catalogue's default and 11 the product's, the
            // category of 11 opens.
            TBitmapSpeedButton *b = addChoiceButton(main, ui->SBCats, LButCats, cat, cat->name(),
                                                    [this](TBitmapSpeedButton *cb) { CatButClick(cb); });
            bool open = false;
            for (const TWebAcabadoOption *o : cat->LOptions) {
                if (unavailable(pa, o))
                    continue;
                if (!pa->selected)
                    // The product's own default is the option with its id.
                    open = open || (def ? o->id == def->id : o->predef);
                else
                    open = open || o == pa->selected;
            }
            // Goes through the same path as a customer's press, which also selects the option.
            // Later categories are then compared with that selection, so a second default does not
            // open another one.
            if (open)
                CatButClick(b);
        }
        ui->LCats->setVisible(a->LCatOptions.size() > 1);
    } else {
        ui->LCats->setVisible(false);
    }
    SBCatsResize();
    // 6.
    SBSubacabadosResize();
    // Comes after the preselection, which has set the option's help address, so the step opens
    // with the finish's own. A later press on an option replaces it.
    if (a)
        main->SetUrlHelp(a->url, true);
    showProductLine();
    return true;
}

void TWNDSelAcabados::DeInit() {}

void TWNDSelAcabados::CatButClick(TBitmapSpeedButton *button)
{
    // Also called by Init to open a category. It replaces the option buttons of the category shown
    // before; a button without a category leaves the list empty.
    Twndscreencontroller *main = host();
    auto *cat = choiceItem<TWebAcabadoCatOption>(button);
    // 1.
    pressChoice(LButCats, button);
    // 2.
    clearChoiceButtons<TWebAcabadoOption>(ui->SBSubacabados, LButSubAcabados);
    if (!cat)
        return;
    // 3.
    TprodAcabado *pa = shownEntry();
    const TSubprodAcabado *def = pa ? pa->TeModifPredef() : nullptr;
    for (TWebAcabadoOption *o : cat->LOptions) {
        if (unavailable(pa, o))
            continue;
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBSubacabados, LButSubAcabados, o, o->name(),
                                                [this](TBitmapSpeedButton *ob) { SubAcabadoButClick(ob); });
        if (!pa)
            continue;
        // The order of preference is the one Init uses to open a category, so the category it
        // opens also gets its option pressed. The press stores the selection, and from then on the
        // loop compares with it: of two defaults only the first is pressed.
        if (pa->selected ? o == pa->selected : (def ? o->id == def->id : o->predef))
            SubAcabadoButClick(b);
    }
    SBSubacabadosResize();
}

void TWNDSelAcabados::SubAcabadoButClick(TBitmapSpeedButton *button)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    auto *o = choiceItem<TWebAcabadoOption>(button);
    if (!o)
        return;
    // 1.
    main->SetUrlHelp(o->url, true);
    // 2.
    pressChoice(LButSubAcabados, button);
    // 3.
    showCataloguePicture({ui->Ima, ui->TImawait}, invoiceOptionsFolder(), o->image, o->image_stream);
    // 4.
    main->SetDesc(ui->MDesc, o->desc());
    // 5.
    if (TprodAcabado *pa = shownEntry())
        pa->selected = o;
    // 6. A price that cannot be had leaves the choice standing.
    float price = -2;
    // The choice is stored before this point because priceOptions reads the selected options. The
    // price is the local one for the product's minimum page count, and the null page list means no
    // finish is ruled out by a template. Without a price box or a product, setprice receives -2
    // just as after a failure.
    if (auto *box = programWindowAs<TWNDprice>(QStringLiteral("TWNDprice")); box && s->prod) {
        try {
            price = box->CalcPreu(s->prod->minpag, nullptr, false);
        } catch (const std::exception &) {
            price = -2;
        }
    }
    main->setprice(price);
    // 7.
    showProductLine();
    main->BNext()->SetEnabled(true);
}

void TWNDSelAcabados::Clearacabados()
{
    if (!LAcabados)
        throw Exception(QStringLiteral("wndacabados>lacabados not assigned"));
    // Only the pointers are dropped; the entries are not deleted, and currentacabadopos keeps its
    // value.
    LAcabados->clear();
}

void TWNDSelAcabados::Addacabado(TprodAcabado *a)
{
    if (!LAcabados)
        throw Exception(QStringLiteral("wndacabados>lacabados not assigned"));
    LAcabados->append(a);
}

// ------------------------------------------------------------------ Next and Back

void TWNDSelAcabados::BNextClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    main->BPrior()->SetEnabled(false);
    main->BNext()->SetEnabled(false);
    // On the last of three finishes the place goes from 2 to 3, which is the sign to leave for the
    // themes. Each way of failing to leave has to go through stayOnLastFinish, or the place would
    // stay past the end with both buttons off.
    ++currentacabadopos;
    if (currentacabadopos < LAcabados->size()) {
        DeInit();
        Init();
        return;
    }
    // 2.
    if (!s->LMainThemes) {
        main->SetDesc(ui->MDesc, TSession::classTranslate(QStringLiteral("Obteniendo la lista de temas")));
        BusyScope busy(main);
        try {
            loadMainThemes();
        } catch (const std::exception &e) {
            // Ended by hand so that the busy state is over before the main window is told to go
            // offline, instead of at the end of the block.
            busy.stop();
            shellLog(QStringLiteral("GetThemes:") + exceptionMessage(e), IsNonNetworkError(e));
            main->SetOffline(nullptr);
            stayOnLastFinish();
            return;
        }
        busy.stop();
        main->SetDesc(ui->MDesc, TSession::classTranslate(QStringLiteral("Temas obtenidos")));
    }
    // 3. and 4.
    bool left = false;
    // A refusal and an exception both put the step back in use; the exception still reaches the
    // caller.
    try {
        left = goToThemes(this);
    } catch (...) {
        stayOnLastFinish();
        throw;
    }
    if (!left)
        stayOnLastFinish();
}

// With three finishes the place returns to 2. With an empty list it becomes -1, from which Next
// counts to 0, finds no entry there and tries the themes again.
void TWNDSelAcabados::stayOnLastFinish()
{
    // The last finish stays on screen, and Next asks again from it.
    currentacabadopos = int(LAcabados->size()) - 1;
    Twndscreencontroller *main = host();
    main->BNext()->SetEnabled(true);
    main->BPrior()->SetEnabled(true);
}

void TWNDSelAcabados::BpriorClick(TObject *)
{
    // The finish being left loses its choice, so coming forward to it again starts from the
    // default. The finish gone back to keeps its own, and Init opens it with that.
    if (TprodAcabado *pa = shownEntry())
        pa->selected = nullptr;
    --currentacabadopos;
    if (currentacabadopos < 0) {
        ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndselprod")));
        return;
    }
    DeInit();
    Init();
}

// ------------------------------------------------------------------ layout

void TWNDSelAcabados::SBCatsResize()
{
    // Resize events can arrive while the form is still being built, before it is registered as
    // ready; nothing is placed until then.
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBCats, LButCats);
}

void TWNDSelAcabados::SBSubacabadosResize()
{
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBSubacabados, LButSubAcabados);
}

// ------------------------------------------------------------------ downloads

void TWNDSelAcabados::OnIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *a = downloadOwner<TwebAcabado>(sender, &job);
    if (!a)
        return;
    // The stream is released for a cancelled download too, but a cancelled one is neither kept nor
    // forwarded.
    a->ico_stream.reset();
    if (cancel)
        return;
    const QImage icon = keepDownloadedPicture(*job, invoiceOptionsFolder(), a->ico, QStringLiteral("OnIcoGetted"));
    // The customer may have moved to another finish since the download began. The picture is kept
    // in any case, but painted only if the ids match; ids are compared because the product's entry
    // and the catalogue's finish are different objects.
    if (const TprodAcabado *pa = shownEntry(); pa && pa->id == a->id) {
        ui->Iico->SetBitmap(icon);
        ui->Iico->update();
    }
    forwardFinishDownload(FinishDownload::ico, sender, cancel);
}

void TWNDSelAcabados::OnImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *a = downloadOwner<TwebAcabado>(sender, &job);
    if (!a)
        return;
    a->image_stream.reset();
    if (cancel)
        return;
    const QImage picture =
        keepDownloadedPicture(*job, invoiceOptionsFolder(), a->image, QStringLiteral("OnImageGetted"));
    // The finish's own picture gives way once an option is selected, so one arriving late must not
    // cover the option's picture.
    if (const TprodAcabado *pa = shownEntry(); pa && pa->id == a->id && !pa->selected)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
    forwardFinishDownload(FinishDownload::image, sender, cancel);
}

void TWNDSelAcabados::OnSubImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *o = downloadOwner<TWebAcabadoOption>(sender, &job);
    if (!o)
        return;
    o->image_stream.reset();
    if (cancel)
        return;
    const QImage picture =
        keepDownloadedPicture(*job, invoiceOptionsFolder(), o->image, QStringLiteral("OnSubImageGetted"));
    // The way up goes from option to category to finish, and either link may be null; the picture
    // is then kept but not painted. An option of the shown finish that is no longer the selected
    // one is treated the same.
    const TwebAcabado *finish = o->pare ? o->pare->pare : nullptr;
    if (const TprodAcabado *pa = shownEntry(); pa && finish && pa->id == finish->id && pa->selected == o)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
    forwardFinishDownload(FinishDownload::subImage, sender, cancel);
}

void TWNDSelAcabados::OnSubIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *o = downloadOwner<TWebAcabadoOption>(sender, &job);
    if (!o)
        return;
    o->ico_stream.reset();
    if (cancel)
        return;
    // The picture returned is not needed, as this handler paints nothing itself.
    keepDownloadedPicture(*job, invoiceOptionsFolder(), o->ico, QStringLiteral("OnSubIcoGetted"));
    // Only an option that has a button here is passed on.
    if (!o->data)
        return;
    forwardFinishDownload(FinishDownload::subIco, sender, cancel);
}
