/*
 * Runs the order step, where the customer picks options for the product's finishes, sees their
 * prices and goes on or back. Init reads the page count and templates from the saved project and
 * builds the finish buttons; a button leads to SelectOption, which builds that finish's rows, and
 * a row to OptionClick, which changes the choice and refreshes the summary. The choices live in
 * the session's product as pa->selected, which rows, prices and XML share. OptionClick first keeps
 * the old choices and a page snapshot, so that a change can be undone. SaveForOrder writes project
 * and thumbnails on leaving with changes.
 */
#include "uwndencargar.h"

#include "ui_uwndencargar.h"

#include "admintools.h"
#include "busyscope.h"
#include "cataloguepictures.h"
#include "datetime.h"
#include "documentresources.h"
#include "exceptions.h"
#include "orderplacement.h"
#include "fileio.h"
#include "clock.h"
#include "gallerywindows.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtptypes.h"
#include "uhttputil.h"
#include "umagento.h"
#include "uimagecontrols.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwndcistell.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "uwndselacabados.h"
#include "uxmlutils.h"
#include "wizardhooks.h"
#include "xmldom.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QUrl>

namespace {

OrderDesignerHooks &designerHooksSlot()
{
    // A function-local static is built on first use, so the hooks can be set or read at any moment
    // of start-up without depending on the order in which globals are initialised.
    static OrderDesignerHooks hooks;
    return hooks;
}

const QString crlf = QStringLiteral("\r\n");

bool orderBreakdownHidden()
{
    const TSession *s = TSession::instance();
    return s->genconfig && s->genconfig->pricedesglosenoshow;
}

// Whether any selected option switches the cover (cover) or body texture on.
bool textureEnabled(bool cover)
{
    const TSession *s = TSession::instance();
    if (!s->prod)
        return false;
    for (const TprodAcabado *pa : s->prod->Lacabados) {
        // A finish without a choice switches nothing on; the order itself
        // refuses it later.
        if (!pa->selected)
            continue;
        // One chosen option with the flag is enough; the result says that the texture is on, not
        // which finish switched it on. OptionClick compares this answer before and after a change.
        if (cover ? pa->selected->covertextureenabled : pa->selected->bodytextureenabled)
            return true;
    }
    return false;
}

} // namespace

void setOrderDesignerHooks(OrderDesignerHooks hooks)
{
    // The whole set is replaced: a hook left empty in the argument is empty from now on, and
    // callers here test a hook before they run it.
    designerHooksSlot() = std::move(hooks);
}

OrderDesignerHooks orderDesignerHooks()
{
    // Answers a copy, so a hook that a caller has already fetched stays valid if the set is
    // replaced while that hook runs.
    return designerHooksSlot();
}

TWNDEncargar::TWNDEncargar(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDEncargar)
{
    ui->setupUi(this);
    // LTop is later handed to the main window by SetTop and may get another parent there, so it is
    // tracked by its own pointer and the destructor decides from its parent who deletes it.
    m_top = ui->LTop;
    ui->LTop->hide();
    // BDemo and Layout12 stay hidden for good: they are patterns. BDemo's height sets that of the
    // finish buttons, and Layout12 with its labels and check box gives the geometry and style that
    // addOptionRow copies.
    ui->BDemo->hide();
    ui->Layout12->hide();
    // The content widgets have no layout. Buttons and rows are placed on them by hand, which is
    // why the viewports' resize events are filtered below.
    ui->SBAcabados->setWidget(new QWidget);
    ui->SBSubacabados->setWidget(new QWidget);
    ui->SBAcabados->viewport()->installEventFilter(this);
    ui->SBSubacabados->viewport()->installEventFilter(this);
    ui->ScaleRoot->installEventFilter(this);
    // The pane itself stays hidden and only its root LO is put in the right column. Its order
    // button reports through OnOk, which this window answers with its own next step.
    WNDCistell = new TWNDCistell(this);
    WNDCistell->hide();
    ui->RRight->layout()->addWidget(WNDCistell->LO());
    WNDCistell->OnOk = [this](TObject *sender) { BNextClick(sender); };
    ui->BMsgcancel->OnClick = [this](TObject *) { BMsgcancelClick(); };
    ui->BmsgOk->OnClick = [this](TObject *) { BmsgOkClick(); };
    ui->BMsgcancel2->OnClick = [this](TObject *) { BMsgcancel2Click(); };
    ui->BmsgOk2->OnClick = [this](TObject *) { BmsgOk2Click(); };
    ui->BHelpUrl->OnClick = [this](TObject *) { BHelpUrlClick(); };
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    connect(ui->CBCatSubAcabados, &QComboBox::currentIndexChanged, this, [this] { CBCatSubAcabadosChange(); });
    if (!TSession::InstanceIsNull()) {
        // These controls show product and catalogue texts or messages put together at run time, so
        // the translation pass that Init makes over the window has to leave them alone.
        TSession *s = TSession::instance();
        for (QObject *o : std::initializer_list<QObject *>{ui->MDesc, ui->LCurrent, ui->LImporte, ui->SBSubacabados,
                                                           ui->SBAcabados, ui->LAcabadoname, ui->MAcabadoDesc,
                                                           ui->LMsg})
            s->AddTranslateFMXObjectExclusion(o);
    }
    RegisterReadyForm(this);
}

TWNDEncargar::~TWNDEncargar()
{
    // Its overlay lies on this window's root.
    endUploadWait();
    // Deleting rows and buttons is only right while the root that holds them exists. Once the root
    // is gone its children are gone too, and the lists hold dangling pointers that may be emptied
    // but not followed.
    if (scaleRoot()) {
        clearOptionRows();
        clearFinishButtons();
    } else {
        // The rows and buttons went with the root, which the main window held.
        LButSubAcabados.clear();
        LButAcabados.clear();
    }
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

// ------------------------------------------------------------------ controls

QWidget *TWNDEncargar::LTop() const { return m_top; }
QPlainTextEdit *TWNDEncargar::LCurrent() const { return ui->LCurrent; }
QPlainTextEdit *TWNDEncargar::MDesc() const { return ui->MDesc; }
QLabel *TWNDEncargar::TProdName() const { return ui->TProdName; }
TVertScrollBox *TWNDEncargar::SBAcabados() const { return ui->SBAcabados; }
TVertScrollBox *TWNDEncargar::SBSubacabados() const { return ui->SBSubacabados; }
QLabel *TWNDEncargar::LAcabadoname() const { return ui->LAcabadoname; }
TImageAbsoluteOpacity *TWNDEncargar::Ima() const { return ui->Ima; }
QLabel *TWNDEncargar::TImawait() const { return ui->TImawait; }
QWidget *TWNDEncargar::LEscoge() const { return ui->LEscoge; }
QLabel *TWNDEncargar::LImporte() const { return ui->LImporte; }
QWidget *TWNDEncargar::PCatSubAcabados() const { return ui->PCatSubAcabados; }
QComboBox *TWNDEncargar::CBCatSubAcabados() const { return ui->CBCatSubAcabados; }
QPlainTextEdit *TWNDEncargar::MAcabadoDesc() const { return ui->MAcabadoDesc; }
QWidget *TWNDEncargar::LHelp() const { return ui->LHelp; }
TBitmapSpeedButton *TWNDEncargar::BHelpUrl() const { return ui->BHelpUrl; }
QWidget *TWNDEncargar::PMsg() const { return ui->PMsg; }
QLabel *TWNDEncargar::LMsg() const { return ui->LMsg; }
TBitmapSpeedButton *TWNDEncargar::BMsgcancel() const { return ui->BMsgcancel; }
TBitmapSpeedButton *TWNDEncargar::BmsgOk() const { return ui->BmsgOk; }
QWidget *TWNDEncargar::Pmsg2() const { return ui->Pmsg2; }
TBitmapSpeedButton *TWNDEncargar::BMsgcancel2() const { return ui->BMsgcancel2; }
TBitmapSpeedButton *TWNDEncargar::BmsgOk2() const { return ui->BmsgOk2; }
QWidget *TWNDEncargar::LWND() const { return ui->LWND; }
QWidget *TWNDEncargar::PSave() const { return ui->PSave; }
TBitmapSpeedButton *TWNDEncargar::Bok() const { return ui->Bok; }
TBitmapSpeedButton *TWNDEncargar::BCancel() const { return ui->BCancel; }

Twndscreencontroller *TWNDEncargar::host()
{
    return requiredMainWindow(QStringLiteral("TWNDEncargar"));
}

TWNDMaquetador *TWNDEncargar::designer()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

TdtpDocument *TWNDEncargar::document()
{
    // Null when there is no designer window or it has no document, so callers test the result
    // before using it.
    TWNDMaquetador *d = designer();
    return d ? d->doc.get() : nullptr;
}

// The labels are watched because a QLabel has no click signal, while the check box reports through
// its own. A label of a disabled row counts as disabled with it, so a ruled out option is not
// chosen; the press is consumed once handled.
bool TWNDEncargar::eventFilter(QObject *o, QEvent *e)
{
    // A row's name and price labels choose the row like its check box.
    if (e->type() == QEvent::MouseButtonPress && o->parent() &&
        dynamic_cast<OrderOptionRow *>(o->parent()) && static_cast<QWidget *>(o)->isEnabled()) {
        OptionClick(o);
        return true;
    }
    if (e->type() == QEvent::Resize) {
        if (o == ui->ScaleRoot) {
            // The dialog host covers the whole step.
            ui->LWND->setGeometry(0, 0, ui->ScaleRoot->width(), ui->ScaleRoot->height());
            ui->PSave->move((ui->ScaleRoot->width() - ui->PSave->width()) / 2,
                            (ui->ScaleRoot->height() - ui->PSave->height()) / 2);
        } else if (o == ui->SBAcabados->viewport()) {
            placeFinishButtons();
        } else if (o == ui->SBSubacabados->viewport()) {
            placeOptionRows();
        }
    }
    return TBookForm::eventFilter(o, e);
}

TprodAcabado *TWNDEncargar::prodFinish(const TBitmapSpeedButton *b) const
{
    // A finish button carries two links: TagObject2 is the product's finish and TagObject, read by
    // catalogueFinish, the catalogue's. A null button or a cleared link gives null, so FCurrentBut
    // can be passed without a test.
    return b ? dynamic_cast<TprodAcabado *>(b->TagObject2) : nullptr;
}

TwebAcabado *TWNDEncargar::catalogueFinish(const TBitmapSpeedButton *b) const
{
    return b ? dynamic_cast<TwebAcabado *>(b->TagObject) : nullptr;
}

void TWNDEncargar::orderButtonEnabled(bool on)
{
    WNDCistell->Bpreu()->SetEnabled(on);
}

// ------------------------------------------------------------------ lists

void TWNDEncargar::clearFinishButtons()
{
    if (QScrollBar *bar = ui->SBAcabados->verticalScrollBar())
        bar->setValue(0);
    for (TBitmapSpeedButton *b : LButAcabados) {
        // The catalogue finish can outlive its button, so its links back are cut before the button
        // is deleted. If the finish went first, its fonfree handler has emptied TagObject and the
        // cast gives null here.
        if (TwebAcabado *a = catalogueFinish(b)) {
            // The link is cut only if it still names this button; one that already names another
            // button stays.
            if (a->p == b)
                a->p = nullptr;
            a->fonfree = nullptr;
        }
        delete b;
    }
    LButAcabados.clear();
    FCurrentBut = nullptr;
}

void TWNDEncargar::clearOptionRows()
{
    if (QScrollBar *bar = ui->SBSubacabados->verticalScrollBar())
        bar->setValue(0);
    for (OrderOptionRow *row : LButSubAcabados) {
        // As with the finish buttons, the option's links to the row go before the row does. data2,
        // the finish button, is not touched here.
        if (auto *o = dynamic_cast<TWebAcabadoOption *>(row->TagObject)) {
            if (o->data3 == row)
                o->data3 = nullptr;
            o->fonfree2 = nullptr;
        }
        delete row;
    }
    LButSubAcabados.clear();
    if (QWidget *content = ui->SBSubacabados->widget())
        content->resize(content->width(), 0);
}

// Stacks the buttons with a gap of 5 and makes the content as high as the stack. With a BDemo
// height of 40, three buttons lie at 0, 45 and 90 and the content is 135 high.
void TWNDEncargar::placeFinishButtons()
{
    const int width = ui->SBAcabados->viewport()->width();
    int y = 0;
    for (TBitmapSpeedButton *b : LButAcabados) {
        b->setGeometry(0, y, width, ui->BDemo->height());
        y += ui->BDemo->height() + 5;
    }
    if (QWidget *content = ui->SBAcabados->widget())
        content->resize(width, y);
}

// With exclusion set, the result is the price with nothing chosen for that finish; with an option
// given, it is the price with that option in place of its finish's selection. The difference of
// the two is what the option adds. Raises when the calculation does, so callers catch.
float TWNDEncargar::priceOf(TprodAcabado *exclusion, TWebAcabadoOption *with, float *vat)
{
    // Without the shipping: an option's line is what it adds to the goods.
    return TWNDCistell::GoodsPrice(fisicalpages, TWNDCistell::GetLAcabados(exclusion, with, nullptr), &LbaseTemplates,
                                   vat);
}

bool TWNDEncargar::finishHidden(const TprodAcabado *pa, const TwebAcabado *a) const
{
    return acabadoLeftOutByTemplates(pa, a, &LbaseTemplates);
}

void TWNDEncargar::priceShownFinishes()
{
    TSession *s = TSession::instance();
    TprodAcabado *pa = prodFinish(FCurrentBut);
    TwebAcabado *a = catalogueFinish(FCurrentBut);
    // Works on the finish whose button is pressed. Without a current button, or after its
    // catalogue finish has gone, there are no rows to price.
    if (!s->prod || !pa || !a)
        return;
    // One choice changes what the options of another finish add (a
    // multiplier applies to them all): the rows on screen are priced again
    // against the choices now made.
    const QString choices =
        pa->id + QLatin1Char('\n') + TWNDCistell::GetLAcabados(nullptr, nullptr, nullptr).join(QLatin1Char('\n'));
    // The key is the finish's id followed by the chosen option ids, so the calculation is repeated
    // only when one of them changes. Page count and templates are not in the key, which is why
    // Init empties it.
    if (choices == m_pricedChoices)
        return;
    float vat = 0;
    try {
        // The base leaves this finish out. With a base of 20.00 and a price of 24.50 with option
        // o, o's TagFloat becomes 4.50. This call also fills vat, which the rows need to show
        // their amounts.
        const float base = priceOf(pa, nullptr, &vat);
        for (TWebAcabadoCatOption *cat : a->LCatOptions)
            for (TWebAcabadoOption *o : cat->LOptions)
                o->TagFloat = priceOf(nullptr, o) - base;
    } catch (const std::exception &e) {
        // An empty key matches no choice, so the next refresh tries the prices again; the rows
        // keep the text they had.
        m_pricedChoices.clear();
        shellLog(QStringLiteral("WNDEncargar precio:") + exceptionMessage(e), true);
        return;
    }
    m_pricedChoices = choices;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados))
        showRowPrice(row, vat);
}

void TWNDEncargar::showRowPrice(OrderOptionRow *row, float vat)
{
    auto *o = dynamic_cast<TWebAcabadoOption *>(row->TagObject);
    if (!o)
        return;
    row->TagFloat = o->TagFloat;
    // TagFloat includes VAT and the row shows it without: at 21 percent, 12.10 is divided by 1.21
    // and shown as 10.00. A vat of 0 leaves the amount unchanged.
    row->price->setText(formatAmount(double(o->TagFloat) / (double(vat) / 100 + 1)) + QStringLiteral(" €"));
}

void TWNDEncargar::refreshSummary()
{
    // A click may have ruled out another finish's choice: the choice is made
    // whole again before it is priced, and the rows on screen show it.
    chooseAcabados(fisicalpages, &LbaseTemplates);
    // The rows and both price steps read the selections, so they come after chooseAcabados has
    // settled them. In another order a row could stay ticked on a choice just dropped, or a price
    // be worked out for it.
    showChoiceOnRows();
    priceShownFinishes();
    WNDCistell->GetPreu(fisicalpages, &LbaseTemplates, false);
}

void TWNDEncargar::showChoiceOnRows()
{
    // Brings the rows on screen in line with pa->selected, which chooseAcabados may have changed
    // without a click on a row. Nothing is built or deleted here, so it can run while a row's own
    // click is being handled.
    TprodAcabado *pa = prodFinish(FCurrentBut);
    if (!pa || LButSubAcabados.isEmpty())
        return;
    bool moved = false;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
        auto *o = dynamic_cast<TWebAcabadoOption *>(row->TagObject);
        const bool allowed = o && acabadoOptionAllowed(pa, o, fisicalpages, &LbaseTemplates);
        // Tested first because setRowEnabled makes a new opacity effect at each call.
        if (allowed != row->hitTest)
            setRowEnabled(row, allowed);
        const bool ticked = o && o == pa->selected;
        if (row->check->isChecked() != ticked) {
            // setChecked from code does not emit clicked, the signal the rows listen to, so moving
            // the tick here does not start OptionClick again.
            row->check->setChecked(ticked);
            moved = true;
        }
        // The ticked row no longer reacts; the others do when allowed.
        const bool reacts = !ticked && row->hitTest;
        // A click on the ticked box would untick it and leave the finish without a choice on
        // screen. Letting the mouse pass through means that a choice is changed only by choosing
        // another row.
        row->check->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
        row->name->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
        row->price->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
    }
    // Heading, help address and picture are set again only when a tick moved, so an ordinary
    // refresh does not load the picture once more.
    if (!moved)
        return;
    if (pa->selected)
        showHeading(pa->selected);
    else if (TwebAcabado *a = catalogueFinish(FCurrentBut))
        showHeading(a);
}

template <class Item>
void TWNDEncargar::showHeading(const Item *item)
{
    // Serves the finish and its options alike, since both have the same members for address, texts
    // and picture. fhelpurl is kept for BHelpUrlClick, and the help button shows only when there
    // is an address.
    fhelpurl = item->url;
    ui->BHelpUrl->setVisible(!fhelpurl.isEmpty());
    ui->LAcabadoname->setText(item->name());
    ui->MAcabadoDesc->setPlainText(item->desc());
    showFinishPicture(item->image, item->image_stream);
}

void TWNDEncargar::showProductLine()
{
    Twndscreencontroller *main = host();
    QString name;
    if (TSession::instance()->currentproj)
        name = TSession::instance()->currentproj->name;
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, true) + QStringLiteral(" - ") + name);
}

void TWNDEncargar::showFinishPicture(const QString &image, const WebResourcePtr &job)
{
    showCataloguePicture({ui->Ima, ui->TImawait}, invoiceOptionsFolder(), image, job);
}

void TWNDEncargar::logSelections()
{
    const TSession *s = TSession::instance();
    if (!s->prod)
        return;
    for (const TprodAcabado *pa : s->prod->Lacabados)
        if (pa->selected)
            shellLog(QStringLiteral("pa.selected=") + pa->selected->name(), false);
}

// ------------------------------------------------------------------ entering

bool TWNDEncargar::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TdtpDocument *doc = document();
    // Product, document and a first page are preconditions: the steps below use them without
    // another test, and OptionClick takes its snapshot from page 0.
    if (!s->prod || !doc || doc->PageCount() == 0)
        throw Exception(QStringLiteral("doc.getpage(0)=nil"));
    // 1.
    ui->CBCatSubAcabados->setEnabled(true);
    if (doc->currentpage() != doc->GetPage(0))
        designer()->MoveToPage(doc->GetPage(0));
    shellLog(QStringLiteral("WNDEncargar Init"), false);
    // 2.
    logSelections();
    // 3. and 4.
    setInitialGroup(measure());
    // The initial group was measured before chooseAcabados below can change a selection, so it
    // stands for the choices the book came in with. The current group starts out equal to it.
    setCurrentGroup(initialGroup());
    m_failedForcing.clear();
    shellLog(QStringLiteral("Compra:") + s->prod->name(), false);
    // 5.
    FCurrentBut = nullptr;
    ui->LImporte->setVisible(!orderBreakdownHidden());
    main->SetTop(ui->LTop);
    ui->LWND->hide();
    ui->PMsg->hide();
    ui->Pmsg2->hide();
    ui->PSave->hide();
    nomzip.clear();
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    // The main window's next button is not used in this step; going on to order is done with the
    // summary pane's button.
    next->hide();
    next->SetEnabled(false);
    // The top bar's buttons are shared between steps, so an empty handler replaces whatever an
    // earlier step may have left on this one.
    next->OnMouseEnter = [](TObject *) {};
    prior->SetEnabled(true);
    prior->show();
    prior->settext(s->Translate(QStringLiteral("Retroceder")));
    prior->OnClick = [this](TObject *) { BPriorClick(); };
    prior->OnMouseEnter = [this, main, prior](TObject *) {
        // Evaluated when the mouse enters, so the hint follows a later change of returnwnd. The
        // first test matters: with no return window and no project browser both sides would be
        // null and compare equal.
        const bool browser = returnwnd && returnwnd == programWindowAs<TBookForm>(QStringLiteral("TWNDOpenProj"));
        main->showhint(TSession::classTranslate(browser ? QStringLiteral("Volver a la selección de proyectos")
                                                        : QStringLiteral("Volver al maquetador")),
                       prior);
    };
    prior->OnMouseLeave = [main](TObject *) { main->hidehint(); };
    main->setprogress(fromnew ? pt_new : pt_open, fromnew ? 8 : 3);
    // 6.
    LbaseTemplates.clear();
    // Page count and templates come from the project file on disk and not from the open document.
    // Without a project or its file they stay at 0 and empty.
    fisicalpages = 0;
    if (s->currentproj && QFileInfo::exists(s->currentproj->filename)) {
        QString projectname, userid, prodid, themeid, entornoid, origprojid, version, missing;
        TDateTime date = 0;
        bool fromautomatic = false;
        int fill = 0;
        ListDocumentResources(s->currentproj->filename, &LbaseTemplates, s->GetDirImas(), s->prod->FirstLastSimple,
                              projectname, date, userid, prodid, themeid, entornoid, origprojid, fromautomatic,
                              version, fisicalpages, nullptr, nullptr, missing, fill);
    }
    // Rows and buttons of an earlier visit go before new ones are made, rows first, since the
    // options' data2 links refer to buttons.
    clearOptionRows();
    clearFinishButtons();
    // 7.
    if (!s->LAcabados) {
        // The catalogue is kept in the session, so this runs only when it has not been loaded yet.
        // A failure puts the program offline and Init answers false, with no finish button made.
        try {
            loadFinishesCatalogue();
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetAcabados:") + exceptionMessage(e), true);
            main->SetOffline(nullptr);
            return false;
        }
    }
    // 8. and 9. The choice every window and the order share: what the
    // product does not offer, the pages do not allow or a template or
    // another choice rules out goes, the only option and the presets come,
    // for every finish before any price, whether its page is looked at or
    // not. A finish with one available option gets no button.
    chooseAcabados(fisicalpages, &LbaseTemplates);
    for (TprodAcabado *pa : s->prod->Lacabados) {
        TwebAcabado *a = s->findacabado(pa->id);
        if (!a) {
            shellLog(QStringLiteral("WNDEncargar: acabado no encontrado:") + pa->id, true);
            continue;
        }
        if (finishHidden(pa, a))
            continue;
        // Counts the product's entries that are not marked nodisp. Two entries of which one is
        // nodisp give 1, so there is nothing to choose and no button; a product finish with no
        // entry at all gives 0 and does get its button.
        int available = 0;
        for (const TSubprodAcabado *sub : pa->L)
            if (!sub->nodisp)
                ++available;
        if (available == 1)
            continue;
        TBitmapSpeedButton *b = main->CreaBut(a->name(), ui->SBAcabados, LButAcabados);
        main->SetDefCheckedBut(b);
        b->TagObject = a;
        b->TagObject2 = pa;
        a->p = b;
        // Finish and button can go in either order. If the button goes first the QPointer turns
        // null and the handler does nothing; if the finish goes first the button's TagObject is
        // emptied and catalogueFinish answers null.
        const QPointer<TBitmapSpeedButton> linked(b);
        a->fonfree = [linked](TObject *) {
            if (linked)
                linked->TagObject = nullptr;
        };
        // The handler may run SelectOption on its own button because that method deletes option
        // rows but no finish buttons.
        b->OnClick = [this, b](TObject *) { SelectOption(b); };
    }
    placeFinishButtons();
    // 10. Each finish's rows are priced when its page shows; the summary
    // prices its own lines.
    m_pricedChoices.clear();
    // 11.
    const bool any = !LButAcabados.isEmpty();
    ui->LAcabadoname->setVisible(any);
    ui->TProdName->setVisible(any);
    ui->BHelpUrl->hide();
    if (!any) {
        // Nothing to choose: no picture on its way, no finish of an
        // earlier product left on screen.
        PictureView{ui->Ima, ui->TImawait}.show(QImage());
        ui->LAcabadoname->clear();
        ui->MAcabadoDesc->clear();
        fhelpurl.clear();
        // SelectOption, taken when there are buttons, ends in refreshSummary by itself; without a
        // button the summary has to be asked for here.
        refreshSummary();
    }
    else
        SelectOption(LButAcabados.first());
    showProductLine();
    shellLog(QStringLiteral("WNDEncargar Init 2"), false);
    logSelections();
    // 12.
    ui->LEscoge->setFixedHeight(any ? 50 : 0);
    if (!any)
        ui->PCatSubAcabados->setFixedHeight(0);
    s->TranslateFMXObject(ui->ScaleRoot);
    return true;
}

void TWNDEncargar::DeInit()
{
    TSession *s = TSession::instance();
    endUploadWait();
    if (DeferUploadsUntilOrder())
        s->hybernateuploader();
    ui->CBCatSubAcabados->setEnabled(false);
    ui->LWND->hide();
    // The download handlers below test FCurrentBut, so a picture that arrives after leaving is not
    // shown. The buttons and rows themselves stay until the next Init clears them.
    FCurrentBut = nullptr;
}

void TWNDEncargar::LoadRes(const QString &dir)
{
    // Another folder means that the styles loaded so far no longer apply, so the flag falls and
    // the buttons below are asked to load theirs again. The flag is read there before the base
    // class's LoadRes runs.
    if (dir != lastresdir)
        Resloaded = false;
    if (Twndscreencontroller *main = wndscreencontroller()) {
        for (TBitmapSpeedButton *b : {ui->BHelpUrl, ui->BDemo, ui->Bok, ui->BCancel, ui->BMsgcancel, ui->BmsgOk,
                                      ui->BMsgcancel2, ui->BmsgOk2, WNDCistell->Bpreu()})
            main->LoadButStyle(b, !Resloaded, false);
    }
    TBookForm::LoadRes(dir);
}

void TWNDEncargar::SetDescription()
{
    host()->SetDesc(ui->MDesc, QString());
    showProductLine();
    // Done before the ticked row is looked for below, because the refresh may move the tick to
    // another option.
    refreshSummary();
    for (TBitmapSpeedButton *b : std::as_const(LButAcabados))
        if (TwebAcabado *a = catalogueFinish(b))
            b->settext(a->name());
    // name() and desc() are read again for texts already on screen, without making the rows anew.
    // The heading follows the ticked option, and the finish itself when no row is ticked.
    TWebAcabadoOption *ticked = nullptr;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
        auto *o = dynamic_cast<TWebAcabadoOption *>(row->TagObject);
        if (!o)
            continue;
        row->name->setText(o->name());
        if (!ticked && row->check->isChecked())
            ticked = o;
    }
    if (ticked) {
        ui->LAcabadoname->setText(ticked->name());
        ui->MAcabadoDesc->setPlainText(ticked->desc());
    } else if (TwebAcabado *a = catalogueFinish(FCurrentBut)) {
        ui->LAcabadoname->setText(a->name());
        ui->MAcabadoDesc->setPlainText(a->desc());
    }
}

// ------------------------------------------------------------------ finish groups

OrderOptionRow *TWNDEncargar::addOptionRow(TWebAcabadoOption *o, float vat)
{
    // Makes a row from the hidden Layout12 pattern and appends it to LButSubAcabados. The caller
    // still links the option back to the row and then has placeOptionRows put it in its place.
    auto *row = new OrderOptionRow(ui->SBSubacabados->widget());
    row->setObjectName(QStringLiteral("Layout12"));
    row->resize(ui->Layout12->size());
    // The object name and StyleLookup are copied along with the geometry, so that whatever looks a
    // label up by name or style finds the copy as it would the pattern.
    auto cloneLabel = [row](const QLabel *from) {
        auto *l = new QLabel(row);
        l->setObjectName(from->objectName());
        l->setGeometry(from->geometry());
        l->setAlignment(from->alignment());
        l->setProperty("StyleLookup", from->property("StyleLookup"));
        return l;
    };
    row->name = cloneLabel(ui->Label9);
    row->price = cloneLabel(ui->Label10);
    row->check = new QCheckBox(row);
    row->check->setObjectName(ui->CheckBox1->objectName());
    row->check->setGeometry(ui->CheckBox1->geometry());
    row->check->setProperty("StyleLookup", ui->CheckBox1->property("StyleLookup"));
    row->name->setText(o->name());
    // Has to be set before showRowPrice, which finds the option through TagObject and shows no
    // price without it.
    row->TagObject = o;
    showRowPrice(row, vat);
    row->price->setVisible(!orderBreakdownHidden());
    // A click anywhere on the row (its box or either label) chooses it.
    row->check->setFocusPolicy(Qt::NoFocus);
    // clicked is emitted for the user's clicks and not for setChecked. Connected to toggled
    // instead, each tick set from code would start another choice.
    connect(row->check, &QCheckBox::clicked, this, [this, row] { OptionClick(row->check); });
    row->name->installEventFilter(this);
    row->price->installEventFilter(this);
    row->setGeometry(0, 0,
                     std::max(ui->SBSubacabados->viewport()->width(), ui->Layout12->width()), ui->Layout12->height());
    row->show();
    LButSubAcabados.append(row);
    return row;
}

void TWNDEncargar::setRowEnabled(OrderOptionRow *row, bool on)
{
    // hitTest keeps whether the option is allowed, apart from whether the row reacts at this
    // moment: a ticked row ignores the mouse yet stays allowed.
    row->hitTest = on;
    row->setEnabled(on);
    auto *effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(on ? 1.0 : 0.5);
    // The row takes ownership of the effect and Qt deletes the one it replaces, so repeated calls
    // do not pile effects up.
    row->setGraphicsEffect(effect);
}

void TWNDEncargar::SelectOption(TBitmapSpeedButton *button)
{
    // 1.
    ui->Pmsg2->hide();
    // A change still waiting for an answer is taken back while the rows it belongs to exist and
    // FCurrentBut still names their finish.
    if (ui->PMsg->isVisible())
        undoPendingChange();
    // 2.
    clearOptionRows();
    FCurrentBut = button;
    for (TBitmapSpeedButton *b : std::as_const(LButAcabados)) {
        // The pressed button is also disabled, so a second click does not rebuild the same page.
        b->SetIsPressed(b == button);
        b->SetEnabled(b != button);
    }
    TprodAcabado *pa = prodFinish(button);
    TwebAcabado *a = catalogueFinish(button);
    if (!pa || !a)
        return;
    // 3.
    float vat = 0;
    float base = 0;
    bool priced = true;
    try {
        base = priceOf(pa, nullptr, &vat);
    } catch (const std::exception &e) {
        // Without a base price no difference can be worked out. The rows are still built, with the
        // TagFloat the options already had, so a failed calculation does not stop the customer
        // from choosing.
        priced = false;
        shellLog(QStringLiteral("WNDEncargar precio:") + exceptionMessage(e), true);
    }
    // 4.
    const QSignalBlocker block(ui->CBCatSubAcabados);
    // Signals are blocked because clear and addItem change the current index, which would run
    // CBCatSubAcabadosChange over rows that are only half made. That is why it is called by hand
    // further down.
    ui->CBCatSubAcabados->clear();
    int showIndex = -1;
    // The product's own preset. When there is one, an option marked predef in the catalogue is
    // neither ticked for that mark nor reported when it is nodisp.
    const TSubprodAcabado *def = pa->TeModifPredef();
    for (int ci = 0; ci < a->LCatOptions.size(); ++ci) {
        TWebAcabadoCatOption *cat = a->LCatOptions.at(ci);
        ui->CBCatSubAcabados->addItem(cat->name(), QVariant::fromValue(static_cast<void *>(cat)));
        for (TWebAcabadoOption *o : cat->LOptions) {
            TSubprodAcabado *sub = pa->Find(o->id);
            // A nodisp entry keeps the option off the page and takes it away if it was selected.
            // An option without an entry passes this test and gets a row.
            if (sub && sub->nodisp) {
                if (o->predef && !def)
                    shellLog(QStringLiteral("Error:Un acabado predefinido y que no está activo:") + o->name(), true);
                if (pa->selected == o) {
                    shellLog(QStringLiteral("Error:Un acabado seleccionado y que no está activo:") + o->name(), true);
                    pa->selected = nullptr;
                }
                continue;
            }
            if (priced) {
                try {
                    o->TagFloat = priceOf(nullptr, o) - base;
                } catch (const std::exception &e) {
                    shellLog(QStringLiteral("WNDEncargar precio:") + exceptionMessage(e), true);
                }
            }
            OrderOptionRow *row = addOptionRow(o, vat);
            // A row offers what the one choice of finishes allows (the
            // page limits, the other finishes' choices and the pages'
            // templates alike), so that a row can be ticked only with an
            // option the order carries.
            if (!acabadoOptionAllowed(pa, o, fisicalpages, &LbaseTemplates)) {
                setRowEnabled(row, false);
                if (pa->selected == o)
                    pa->selected = nullptr;
            }
            const QPointer<OrderOptionRow> linked(row);
            o->fonfree2 = [linked](TObject *) {
                if (linked)
                    linked->TagObject = nullptr;
            };
            // data2 leads OptionClick from the option to its finish and tells PostOnSubImageGetted
            // whether the option belongs to the page on screen; data3 leads from the option to its
            // row.
            o->data2 = button;
            o->data3 = row;
            // Runs only while nothing is selected, so an existing choice outranks a preset. With a
            // product preset this branch is entered for each allowed row, and the catalogue's
            // predef below is not reached even where the ids differ.
            if (!pa->selected && def && row->hitTest) {
                if (TWebAcabadoOption *d = a->Find2(def->id); d == o) {
                    row->check->setChecked(true);
                    pa->selected = o;
                    showIndex = ci;
                }
            } else if (!pa->selected && o->predef && row->hitTest) {
                row->check->setChecked(true);
                pa->selected = o;
                showIndex = ci;
            } else if (o == pa->selected) {
                row->check->setChecked(true);
                showIndex = ci;
            }
        }
    }
    placeOptionRows();
    // 5.
    const bool several = ui->CBCatSubAcabados->count() > 1;
    // The category selector takes room only when there are at least two categories; with one, the
    // rows are all shown as placed above.
    ui->PCatSubAcabados->setFixedHeight(several ? 50 : 0);
    if (several) {
        // Opens on the category of the ticked option. showIndex is still -1 when no row was
        // ticked, and max turns that into the first category.
        ui->CBCatSubAcabados->setCurrentIndex(std::max(0, showIndex));
        CBCatSubAcabadosChange();
    }
    // 6.
    OrderOptionRow *ticked = nullptr;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados))
        if (row->check->isChecked()) {
            ticked = row;
            break;
        }
    // From here the tick decides: a selection that no row shows is dropped, so that window and
    // order agree.
    pa->selected = ticked ? dynamic_cast<TWebAcabadoOption *>(ticked->TagObject) : nullptr;
    if (ticked) {
        // Running the click path for the ticked row gives the heading, snapshot, effects and
        // summary that a real click would. The Pmsg2 panel it may open is hidden again, since the
        // customer chose nothing.
        OptionClick(ticked->check);
        ui->Pmsg2->hide();
    } else {
        showHeading(a);
        refreshSummary();
    }
    // 7.
    showProductLine();
}

void TWNDEncargar::CBCatSubAcabadosChange()
{
    const int index = ui->CBCatSubAcabados->currentIndex();
    if (index < 0)
        return;
    // The item's data is a plain pointer to the category, put there by SelectOption. An index of
    // -1, which an emptied box reports, has been turned away above.
    auto *selected = static_cast<TWebAcabadoCatOption *>(ui->CBCatSubAcabados->itemData(index).value<void *>());
    if (!selected || !selected->pare)
        return;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
        auto *o = dynamic_cast<TWebAcabadoOption *>(row->TagObject);
        const bool shown = o && o->pare == selected;
        row->setVisible(shown);
        // The height goes to 0 as well because placeOptionRows adds up heights and does not look
        // at visibility.
        row->setFixedHeight(shown ? ui->Layout12->height() : 0);
    }
    placeOptionRows();
}

void TWNDEncargar::placeOptionRows()
{
    // Rows of a hidden category take no room; the price sits at the right.
    const int width = std::max(ui->SBSubacabados->viewport()->width(), ui->Layout12->width());
    // With rows 30 high the first lies at 10, then 40 and 70, and the content is 110 high. If the
    // middle one belongs to a hidden category it adds 0, and the third moves up to 40.
    int y = 10;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
        row->setGeometry(0, y, width, row->height());
        row->price->move(width - row->price->width() - 4, row->price->y());
        // The name gets the room left of the price, and never a negative width when the column is
        // narrow.
        row->name->resize(std::max(0, row->price->x() - row->name->x()), row->name->height());
        y += row->height();
    }
    if (QWidget *content = ui->SBSubacabados->widget())
        content->resize(width, y + 10);
}

// ------------------------------------------------------------------ choosing an option

void TWNDEncargar::OptionClick(QObject *sender)
{
    // Handles a user's click and also the call SelectOption makes for the row already ticked. The
    // state to go back to has to be taken after any pending change is undone and before a
    // selection moves.
    TSession *s = TSession::instance();
    // 1. A finish without a choice has no texture to switch; it is skipped
    // here and the order refuses it.
    const bool coverBefore = textureEnabled(true);
    // Both answers are taken before the selection changes, to be compared with the same questions
    // asked after it.
    const bool bodyBefore = textureEnabled(false);
    // 2.
    ui->Pmsg2->hide();
    // 3.
    if (ui->PMsg->isVisible())
        undoPendingChange();
    // 4.
    TdtpDocument *doc = document();
    if (doc && doc->UndosEnabled() && doc->PageCount() > 0) {
        // The lists are emptied first so that the history holds just this snapshot, the one an
        // undo of the pending change goes back to.
        doc->ClearUndos();
        doc->ClearRedos();
        // The history panel may show the entry's picture: a blank one.
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        undoid = doc->AddUndo(std::move(blank), doc->GetPage(0)->snapshotxml());
    } else {
        // An empty undoid tells the undo paths that there is no page snapshot to return to.
        // BMsgcancelClick brings this about on purpose by switching undos off.
        undoid.clear();
    }
    // The choices as XML, still without the clicked option when a user clicks. Together with
    // undoid and the restore group this is what undoPendingChange puts back.
    strrestore = GetAcabadosXml();
    setRestoreGroup(currentGroup());
    // 5.
    OrderOptionRow *clicked = nullptr;
    for (OrderOptionRow *row : std::as_const(LButSubAcabados))
        if (row->check == sender || row->name == sender || row->price == sender || row == sender)
            clicked = row;
    if (!clicked)
        return;
    // Set outright because a click on a label does not tick the box by itself.
    clicked->check->setChecked(true);
    auto *o = dynamic_cast<TWebAcabadoOption *>(clicked->TagObject);
    for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
        if (row != clicked)
            row->check->setChecked(false);
        const bool reacts = row != clicked && row->hitTest;
        row->check->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
        row->name->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
        row->price->setAttribute(Qt::WA_TransparentForMouseEvents, !reacts);
    }
    if (!o)
        return;
    // 6.
    auto *button = dynamic_cast<TBitmapSpeedButton *>(o->data2);
    TprodAcabado *chosenFinish = prodFinish(button);
    // One entry per finish in the order of Lacabados, null where nothing was chosen; the loop
    // below compares by the same index.
    QList<TWebAcabadoOption *> before;
    for (const TprodAcabado *pa : s->prod->Lacabados)
        before.append(pa->selected);
    if (chosenFinish)
        chosenFinish->selected = o;
    if (textureEnabled(true) != coverBefore || textureEnabled(false) != bodyBefore)
        nomzip.clear();
    // 7.
    showHeading(o);
    shellLog(QStringLiteral("Opción:") + o->name(), false);
    // 8. The finishes that give way to the choice; the message names what
    // each one has once the choice is made whole, which may be another
    // option than its category's preset.
    QString lines;
    if (chosenFinish) {
        // The selection was already set above, yet this call is needed: it makes the other
        // finishes give way where the new option rules out theirs.
        chooseAcabadoOption(chosenFinish, o, fisicalpages, &LbaseTemplates);
        const QList<TprodAcabado *> &finishes = s->prod->Lacabados;
        for (int i = 0; i < finishes.size() && i < before.size(); ++i) {
            const TWebAcabadoOption *was = before.at(i);
            const TWebAcabadoOption *now = finishes.at(i)->selected;
            // The message leaves out the finish clicked, finishes that kept their option and those
            // that now have none.
            if (finishes.at(i) == chosenFinish || !now || now == was)
                continue;
            // Names the category the finish had before, or the new option's where it had none. If
            // Gloss in category Lamination gives way to Matt, the line says that Lamination has
            // changed to Matt.
            const TWebAcabadoCatOption *cat = was && was->pare ? was->pare : now->pare;
            lines += QLatin1Char('"') + (cat ? cat->name() : QString()) + QStringLiteral("\" ") +
                     s->Translate(QStringLiteral("ha cambiado a")) + QStringLiteral(" \"") + now->name() +
                     QLatin1Char('"') + crlf;
        }
    }
    if (!lines.isEmpty())
        host()->showmessage(
            s->Translate(QStringLiteral("La opción seleccionada ha generado las siguientes modificaciones:")) + crlf +
            lines);
    // 9.
    refreshSummary();
    showProductLine();
    CheckOptionEffects(false, 2, true);
    // Asked after CheckOptionEffects, because a question shown in PMsg goes before the offer to
    // see the result; the two panels are not shown together from here.
    if (!ui->PMsg->isVisible() && o->forcebutshowresult) {
        placeBelowHelp(ui->Pmsg2);
        ui->Pmsg2->show();
        ui->Pmsg2->raise();
    }
}

void TWNDEncargar::placeBelowHelp(QWidget *panel)
{
    // Just below the help area, kept inside the column on a short window.
    QWidget *column = panel->parentWidget();
    const int below = ui->LHelp->y() + ui->LHelp->height() + 1;
    // If the help area ends at 300, the panel wants 301. In a column 500 high a panel of 250 goes
    // to 250 instead; in a column 200 high the difference is -50 and the panel starts at 0.
    const int y = std::max(0, std::min(below, column->height() - panel->height()));
    panel->move(ui->LHelp->x(), y);
    panel->raise();
}

void TWNDEncargar::undoPendingChange()
{
    // Puts back what OptionClick kept: choices, page snapshot and group. The rows are not rebuilt;
    // refreshSummary moves their ticks to the restored choices.
    SetAcabadosXml(strrestore);
    if (TdtpDocument *doc = document()) {
        // The id is looked up again instead of keeping a pointer, so an entry that has gone from
        // the history is simply passed over. The lists are emptied after the move, as the snapshot
        // has then served.
        if (!undoid.isEmpty())
            if (TDtpUndo *u = doc->FindUndo(undoid))
                doc->MoveToUndo(u, false);
        doc->ClearUndos();
        doc->ClearRedos();
    }
    ui->PMsg->hide();
    // With the question gone the order button works again.
    orderButtonEnabled(true);
    setCurrentGroup(restoreGroup());
    refreshSummary();
    showProductLine();
}

void TWNDEncargar::restoreSavedOptions()
{
    TSession *s = TSession::instance();
    if (!s->prod)
        return;
    // The present choices are set aside because the saved XML overwrites them. Saved as A=1 and
    // B=2, with A=3 now and B without a choice, the result is A=3 and B=2.
    QList<QPair<TprodAcabado *, TWebAcabadoOption *>> chosen;
    for (TprodAcabado *pa : s->prod->Lacabados)
        if (pa->selected)
            chosen.append({pa, pa->selected});
    SetAcabadosXml(FInitial_acabados_str);
    for (const auto &[pa, o] : std::as_const(chosen))
        pa->selected = o;
}

// ------------------------------------------------------------------ panels

void TWNDEncargar::BMsgcancelClick()
{
    // The rows are made again below, which runs a click of its own: the
    // snapshot and the state before the change are kept apart from it.
    const QString keep = undoid;
    const EffectState restore = restoreGroup();
    // Comes before SelectOption, which ticks the rows from pa->selected and so has to find the old
    // choices there.
    SetAcabadosXml(strrestore);
    TdtpDocument *doc = document();
    if (FCurrentBut) {
        const bool undos = doc && doc->UndosEnabled();
        // With undos off, the OptionClick inside SelectOption takes no snapshot and leaves the
        // history alone, so the entry named by keep is still there afterwards.
        if (doc)
            doc->setUndosEnabled(false);
        // Hidden before SelectOption, which would otherwise see a pending change and run
        // undoPendingChange as well.
        ui->PMsg->hide();
        orderButtonEnabled(true);
        try {
            SelectOption(FCurrentBut);
        } catch (...) {
            if (doc)
                doc->setUndosEnabled(undos);
            // The undo state is put back before the exception goes on, so a failed rebuild does
            // not leave the document without undo.
            throw;
        }
        if (doc)
            doc->setUndosEnabled(true);
    }
    if (doc) {
        if (!keep.isEmpty())
            if (TDtpUndo *u = doc->FindUndo(keep))
                doc->MoveToUndo(u, false);
        doc->ClearUndos();
        doc->ClearRedos();
    }
    // The click made during the rebuild has written both groups anew; the copy taken at the start
    // replaces them.
    setCurrentGroup(restore);
    setRestoreGroup(restore);
    // That same click checks the effects too and may have brought the question up again, with the
    // order button disabled.
    ui->PMsg->hide();
    orderButtonEnabled(true);
}

void TWNDEncargar::BmsgOkClick()
{
    TSession::instance()->forcemovetopageOnDocShow = 0;
    // Hiding the panel here accepts the change: BPriorClick cancels a pending change when it finds
    // PMsg visible.
    ui->PMsg->hide();
    orderButtonEnabled(true);
    // The page effects are dealt with in the designer, so the way back leads there even if the
    // customer came from the project browser.
    returnwnd = designer();
    BPriorClick();
}

void TWNDEncargar::BMsgcancel2Click()
{
    ui->Pmsg2->hide();
}

void TWNDEncargar::BmsgOk2Click()
{
    ui->Pmsg2->hide();
    BPriorClick();
}

void TWNDEncargar::BHelpUrlClick()
{
    Twndscreencontroller *main = host();
    // A finish's help comes from the catalogue: only web addresses open.
    const QString scheme = QUrl(fhelpurl).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        shellLog(QStringLiteral("BHelpUrl: refused address ") + fhelpurl, true);
        return;
    }
    main->SetUrlHelp(fhelpurl, false);
    main->BHelpUrlClick(this);
}

// ------------------------------------------------------------------ leaving

void TWNDEncargar::BPriorClick()
{
    Twndscreencontroller *main = host();
    // 1.
    ui->Pmsg2->hide();
    // Going back while the question is open counts as a refusal: the change is undone before
    // anything is compared or saved.
    if (ui->PMsg->isVisible())
        BMsgcancelClick();
    // 2. Going back always leaves: a finish the book cannot have an option
    // of here (the pages, another choice) takes back the one it was saved
    // with, so that the book goes back as it was saved and the designer's
    // own check says what its pages need. The textures are those of the
    // options chosen: the pages' templates may leave a finish without one.
    if (!orderObstacle(fisicalpages, &LbaseTemplates).isEmpty())
        restoreSavedOptions();
    // Taken after the saved options are back, and compared as text with the XML of the last save.
    // GetAcabadosXml writes the finishes in the product's order, so equal choices give equal text.
    const QString xml = GetAcabadosXml();
    if (!InstallTexturesOfChoice()) {
        main->showmessage(TSession::instance()->Translate(QStringLiteral("Error al instalar las texturas")));
        return;
    }
    // 3.
    if (CheckOptionEffects(true, 1, false) || xml != FInitial_acabados_str) {
        // Saves only when the options affect the pages or the choices differ from those saved. If
        // saving fails the window stays open.
        if (!SaveForOrder())
            return;
    }
    // 4.
    TBookForm *target = returnwnd;
    if (!target)
        target = designer();
    const bool browser = target == programWindowAs<TBookForm>(QStringLiteral("TWNDOpenProj"));
    if (browser) {
        // The session hook gets the step change as a continuation and may run it later. The
        // guarded pointers turn the change into nothing if either window has gone by then.
        const QPointer<TWNDEncargar> self(this);
        const QPointer<TBookForm> to(target);
        auto go = [self, to] {
            if (self && to)
                ChangeStep(self, to);
        };
        if (const auto end = orderDesignerHooks().FiSessionAndNotify)
            end(go);
        else
            go();
    } else {
        ChangeStep(this, target);
    }
}

// True lets the caller end the program. False means that the ending goes on from here, through the
// answer to PSave, the designer or the closing hook, with OnCanTerminate passed along.
bool TWNDEncargar::AppTerminate(TNotifyEvent OnCanTerminate)
{
    // 1.
    ui->Pmsg2->hide();
    ui->PMsg->hide();
    orderButtonEnabled(true);
    // 2.
    if (!firstappterminate)
        return true;
    // The question is put once: after this a further call answers true at once.
    firstappterminate = false;
    if (CheckOptionEffects(true, 1, false) || GetAcabadosXml() != FInitial_acabados_str) {
        // Kept for BokClick and BCancelClick, which carry the ending on once the customer has
        // answered.
        fOnCanTerminate = std::move(OnCanTerminate);
        ui->PSave->raise();
        ui->PSave->show();
        return false;
    }
    // 3.
    if (TdtpDocument *doc = document())
        doc->setModified(false);
    // The document was marked unmodified just above, so the designer finds no changes to ask
    // about. If it does not answer true, nothing here is switched off and the closing hook is not
    // called.
    TWNDMaquetador *d = designer();
    if (!d || d->AppTerminate(OnCanTerminate)) {
        for (OrderOptionRow *row : std::as_const(LButSubAcabados)) {
            row->setEnabled(false);
            // Rows, buttons, order and back are cut off before closing begins, so a late click
            // cannot start work on objects that are being taken down.
            row->check->disconnect(this);
        }
        for (TBitmapSpeedButton *b : std::as_const(LButAcabados)) {
            b->SetEnabled(false);
            b->OnClick = nullptr;
        }
        orderButtonEnabled(false);
        WNDCistell->OnOk = nullptr;
        host()->BPrior()->OnClick = nullptr;
        host()->BPrior()->SetEnabled(false);
        if (const auto close = orderDesignerHooks().Tanca)
            close(OnCanTerminate);
        else if (OnCanTerminate)
            OnCanTerminate(this);
    }
    return false;
}

void TWNDEncargar::BokClick()
{
    ui->PSave->hide();
    // The project saved keeps an option of every finish: one the book
    // cannot have here takes back the one it was saved with.
    if (!orderObstacle(fisicalpages, &LbaseTemplates).isEmpty())
        restoreSavedOptions();
    // When saving fails, the ending stops here and the program stays open.
    if (!SaveForOrder())
        return;
    if (TWNDMaquetador *d = designer())
        d->AppTerminate(fOnCanTerminate);
    if (const auto close = orderDesignerHooks().Tanca)
        close(fOnCanTerminate);
    else if (fOnCanTerminate)
        fOnCanTerminate(this);
}

void TWNDEncargar::BCancelClick()
{
    // Ends without saving: the choices made here are given up and the project file stays as it
    // was.
    ui->PSave->hide();
    if (TWNDMaquetador *d = designer())
        d->AppTerminate(fOnCanTerminate);
    if (const auto close = orderDesignerHooks().Tanca)
        close(fOnCanTerminate);
    else if (fOnCanTerminate)
        fOnCanTerminate(this);
}

// ------------------------------------------------------------------ finishes XML

QString TWNDEncargar::GetAcabadosXml()
{
    const TSession *s = TSession::instance();
    QString xml = QStringLiteral("<acabados>");
    if (s->prod) {
        for (TprodAcabado *pa : s->prod->Lacabados) {
            if (!pa->selected)
                continue;
            // A chosen option the product has no entry for gets one with default values.
            // SetAcabadosXml accepts an option only through the product's entries, so without it
            // this XML could not be read back. The product is therefore changed by what looks like
            // a plain read.
            if (!pa->Find(pa->selected->id)) {
                auto *sub = new TSubprodAcabado;
                sub->id = pa->selected->id;
                sub->SetDefs();
                pa->L.append(sub);
            }
            xml += QStringLiteral("<acabado id=\"") + acabadoAttribute(pa->id) + QStringLiteral("\" selected=\"") +
                   acabadoAttribute(pa->selected->id) + QStringLiteral("\" />");
        }
    }
    return xml + QStringLiteral("</acabados>");
}

void TWNDEncargar::SetAcabadosXml(const QString &xml)
{
    TSession *s = TSession::instance();
    // An empty text changes nothing, which covers the case where no state has been kept yet.
    if (!s->prod || xml.isEmpty())
        return;
    XmlDocument doc;
    doc.parse(xml.toUtf8());
    QList<XmlNode> L;
    SelectNodesToList(doc.documentElement(), QStringLiteral("acabado"), L);
    for (const XmlNode &n : std::as_const(L)) {
        const QString id = n.attribute("id");
        const QString selected = n.attribute("selected");
        for (TprodAcabado *pa : s->prod->Lacabados) {
            if (pa->id != id)
                continue;
            // Applied only if the product has an entry and the catalogue has the option; otherwise
            // the finish keeps its choice, as does one the XML does not name. Whether the option
            // is allowed is not asked here: chooseAcabados decides that at the next refresh.
            if (const TSubprodAcabado *sub = pa->Find(selected))
                if (TWebAcabadoOption *o = s->findacabadooption(sub->id))
                    pa->selected = o;
            break;
        }
    }
}

// ------------------------------------------------------------------ saving

bool TWNDEncargar::SaveForOrder()
{
    // Saves in a fixed order: date, project file, thumbnails, upload. A failure answers false at
    // once or after the upload, and what was already written stays on disk.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TWNDMaquetador *d = designer();
    if (!d || !d->doc || !s->currentproj) {
        // Nothing to save into: the order cannot go on, and the customer is
        // told so rather than left with a disabled button.
        shellLog(QStringLiteral("SaveForOrder:") +
                     (!s->currentproj ? QStringLiteral("no current project") : QStringLiteral("no document")),
                 true);
        main->showmessage(s->Translate(QStringLiteral("Error al guardar el proyecto")));
        return false;
    }
    THttpUtil *server = THttpUtil::instance();
    // 1.
    TDateTime date = 0;
    // Online, the date written into the project is the server's; offline it is this computer's
    // clock. If the server cannot give it, nothing has been written yet.
    if (server->Online) {
        main->SetDesc(ui->MDesc, s->Translate(QStringLiteral("Obteniendo la fecha actual")));
        BusyScope busy(main);
        try {
            ServerCallScope call;
            date = server->GetDate();
        } catch (const std::exception &e) {
            // The busy state ends before the program goes offline, so that whatever is shown then
            // does not appear under it. The thumbnail step does the same before its message.
            busy.stop();
            shellLog(QStringLiteral("GetDate:") + exceptionMessage(e), true);
            main->SetOffline([](TObject *) {});
            return false;
        }
    } else {
        date = dateTimeToDays(Clock::now());
    }
    // 2.
    main->SetDesc(ui->MDesc, s->Translate(QStringLiteral("Guardando el proyecto en disco")));
    QByteArray written;
    try {
        const std::unique_ptr<QBuffer> stream = d->GetDocStream(s->currentproj->fromautomatic, date);
        writeFileAtomic(s->currentproj->filename, stream->data());
        // The exact bytes on disk are kept for setSaved at the end.
        written = stream->data();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("SaveForOrder:") + exceptionMessage(e), true);
        main->showmessage(s->Translate(QStringLiteral("Error al guardar el proyecto")));
        return false;
    }
    // 3.
    main->SetDesc(ui->MDesc, s->Translate(QStringLiteral("Creando la previsualización")));
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    {
        BusyScope busy(main);
        if (!d->CreaThumbZip(ms, fa_save)) {
            busy.stop();
            main->showmessage(s->Translate(QStringLiteral("Error al generar la previsualización")));
            return false;
        }
    }
    // 4.
    const QString thumbs = s->GetDirImas() + QStringLiteral("thumbs.zip");
    bool result = true;
    try {
        QDir().mkpath(QFileInfo(thumbs).absolutePath());
        writeFileAtomic(thumbs, ms.data());
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("thumbs.zip:") + exceptionMessage(e), true);
        main->showmessage(s->Translate(QStringLiteral("Error al generar la previsualización")));
        return false;
    }
    // Offline the upload is skipped and the save still counts as complete.
    if (server->Online) {
        main->SetDesc(ui->MDesc, s->Translate(QStringLiteral("Subiendo las miniaturas al servidor")));
        try {
            ServerCallScope call;
            BusyScope busy(main);
            server->SaveThumbs(thumbs, s->userid, s->currentproj->id(), nullptr);
        } catch (const std::exception &e) {
            main->showmessage(s->Translate(QStringLiteral("Error al guardar la previsualización en el servidor")));
            shellLog(QStringLiteral("SaveThumbs:") + exceptionMessage(e), true);
            main->SetOffline([](TObject *) {});
            // The local files are good but the save is not counted: the two lines under the test
            // below are not reached, so the next attempt to leave finds the choices still unsaved.
            result = false;
        }
        main->SetDesc(ui->MDesc, QString());
    }
    if (result) {
        d->doc->setSaved(written);
        // Moves the point of comparison to the choices just saved, so BPriorClick and AppTerminate
        // see no difference until another option is chosen.
        FInitial_acabados_str = GetAcabadosXml();
    }
    return result;
}

// ------------------------------------------------------------------ downloads

void TWNDEncargar::PostOnIcoGetted(TObject *, bool) {}

void TWNDEncargar::PostOnSubIcoGetted(TObject *, bool) {}

void TWNDEncargar::PostOnImageGetted(TObject *Sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *a = downloadOwner<TwebAcabado>(Sender, &job);
    // A download may end after the customer has moved to another finish, so its picture is shown
    // only if that finish is still the current one and the download was not cancelled.
    if (!a || cancel || !FCurrentBut || catalogueFinish(FCurrentBut) != a)
        return;
    // The picture is taken from the catalogue pictures folder by the finish's image name; the
    // download object serves only to find the finish.
    PictureView{ui->Ima, ui->TImawait}.show(keptPicture(invoiceOptionsFolder(), a->image));
    ui->Ima->update();
}

void TWNDEncargar::PostOnSubImageGetted(TObject *Sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *o = downloadOwner<TWebAcabadoOption>(Sender, &job);
    // data2 is the button under which the option's row was made, so this drops a picture whose
    // option belongs to another finish's page.
    if (!o || cancel || !FCurrentBut || o->data2 != FCurrentBut)
        return;
    const TprodAcabado *pa = prodFinish(FCurrentBut);
    // On the same page the customer may already have ticked another option; the heading shows that
    // one, and a late picture must not replace its picture.
    if (!pa || pa->selected != o)
        return;
    PictureView{ui->Ima, ui->TImawait}.show(keptPicture(invoiceOptionsFolder(), o->image));
    ui->Ima->update();
}
