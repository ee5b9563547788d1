/*
 * Lets the customer pick one of the store's environments. Init rebuilds the button column, puts
 * this step's handlers on the main window's Next and Prior buttons and itself presses the button
 * of a single or remembered environment. Every press ends in EntornoButClick, which writes the
 * session's environment, drops its product and refreshes picture, description and heading. Next
 * reads that environment from the session to open an address, change step, or both. Download
 * handlers keep what arrives, and show a picture only if the session's choice still calls for it.
 */
#include "uwndselentorno.h"

#include "ui_uwndselentorno.h"

#include "cataloguepictures.h"
#include "choicelist.h"
#include "exceptions.h"
#include "launchaddress.h"
#include "shelllog.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndscreencontroller.h"
#include "uwndselprod.h"
#include "windowregistry.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>

TWNDSelEntorno::TWNDSelEntorno(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDSelEntorno)
{
    ui->setupUi(this);
    m_top = ui->LTop;
    ui->LTop->hide();
    ui->Layleft->installEventFilter(this);
    // The viewport is watched rather than the box itself, because it also changes size when a
    // scroll bar comes or goes.
    ui->SBCats->viewport()->installEventFilter(this);
    FormCreate();
    RegisterReadyForm(this);
}

TWNDSelEntorno::~TWNDSelEntorno()
{
    // Must run while ui still exists, since clearing the buttons reads ui->SBCats.
    FormDestroy();
    // The top bar's layout may sit in the main window; it goes with its step.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

void TWNDSelEntorno::FormCreate()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // These controls hold catalogue texts or a sentence already translated by showHeading, so the
    // form-wide TranslateFMXObject in Init has to pass over them.
    s->AddTranslateFMXObjectExclusion(ui->SBCats);
    s->AddTranslateFMXObjectExclusion(ui->MDesc);
    s->AddTranslateFMXObjectExclusion(ui->TCatProdName);
    s->AddTranslateFMXObjectExclusion(ui->LEntorno2);
}

void TWNDSelEntorno::FormDestroy()
{
    ClearEntornoButtons();
}

Twndscreencontroller *TWNDSelEntorno::host()
{
    // For code that cannot work without the main window. DeInit asks wndscreencontroller() instead
    // and accepts null.
    return requiredMainWindow(QStringLiteral("TWNDSelEntorno"));
}

QWidget *TWNDSelEntorno::LTop() const
{
    return m_top;
}

QPlainTextEdit *TWNDSelEntorno::MDesc() const
{
    return ui->MDesc;
}

TVertScrollBox *TWNDSelEntorno::SBCats() const
{
    return ui->SBCats;
}

QWidget *TWNDSelEntorno::LCats() const
{
    return ui->LCats;
}

QWidget *TWNDSelEntorno::Layleft() const
{
    return ui->Layleft;
}

QLabel *TWNDSelEntorno::TCatProdName() const
{
    return ui->TCatProdName;
}

TImageAbsoluteOpacity *TWNDSelEntorno::Ima() const
{
    return ui->Ima;
}

QLabel *TWNDSelEntorno::TImawait() const
{
    return ui->TImawait;
}

bool TWNDSelEntorno::eventFilter(QObject *o, QEvent *e)
{
    // Resizes are only observed here: the event still goes to the base class, whose result decides
    // whether the widget receives it.
    if (e->type() == QEvent::Resize) {
        if (o == ui->Layleft)
            LayleftResize();
        else if (o == ui->SBCats->viewport())
            SBCatsResize();
    }
    return TBookForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ step

bool TWNDSelEntorno::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1. and 2.
    ClearEntornoButtons();
    // 3.
    main->ButLinksVisible(false);
    shellLog(QStringLiteral("New project pre"), false);
    main->setprogress(pt_new, 1);
    main->SetTop(ui->LTop);
    // 4.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    // Next and Prior belong to the main window and serve other steps too, so each Init puts this
    // step's handlers over the previous ones.
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    prior->SetEnabled(true);
    next->OnMouseEnter = [main, next](TObject *) {
        main->showhint(TSession::classTranslate(QStringLiteral("Ir a los tipos del producto")), next);
    };
    prior->OnMouseEnter = [main, prior](TObject *) {
        main->showhint(TSession::classTranslate(QStringLiteral("Volver al inicio")), prior);
    };
    // 5. The list is enabled before its buttons are made: a button made
    // inside a disabled list would keep the disabled state as its own.
    ui->SBCats->setEnabled(true);
    // Without a store the list is empty, so no button is made and nothing is pressed below.
    const QList<TWebproductEntorno *> environments = s->store ? s->store->L : QList<TWebproductEntorno *>();
    TBitmapSpeedButton *chosen = nullptr;
    for (TWebproductEntorno *e : environments) {
        TBitmapSpeedButton *b = addChoiceButton(main, ui->SBCats, LButEntornos, e, e->name(),
                                                [this](TBitmapSpeedButton *button) { EntornoButClick(button); });
        // A lone environment is chosen even if the session holds none. With three, of which the
        // session remembers the second, the second button is taken; with no match chosen stays
        // null.
        if (environments.size() == 1 || e == s->entorno)
            chosen = b;
    }
    // Pressed after the loop, so that pressChoice gets the complete column. The press also clears
    // the session's product, so coming back to this step drops a product chosen earlier.
    if (chosen)
        EntornoButClick(chosen);
    // 6.
    SBCatsResize();
    ui->SBCats->setEnabled(true);
    // 7.
    next->SetEnabled(s->entorno != nullptr);
    // 8.
    if (!s->entorno && s->store) {
        // Only without a chosen environment: otherwise EntornoButClick has already filled the
        // description and picture, and the store's would replace them.
        main->SetDesc(ui->MDesc, s->store->desc());
        showCataloguePicture({ui->Ima, ui->TImawait}, productsFolder(), s->store->image, s->store->image_stream,
                             false);
    }
    if (!s->entorno)
        showHeading();
    // 9.
    s->TranslateFMXObject(ui->ScaleRoot);
    ui->TCatProdName->setText(s->store ? s->store->catprodname() : QString());
    return true;
}

void TWNDSelEntorno::DeInit()
{
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
    // Keeps the buttons from changing the session's environment while another step is shown; Init
    // enables the list again.
    ui->SBCats->setEnabled(false);
}

void TWNDSelEntorno::SetDescription()
{
    // Reads the texts again from the catalogue objects into the existing controls, so the buttons
    // and the choice stay as they are.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    if (s->entorno)
        main->SetDesc(ui->MDesc, s->entorno->desc());
    else if (s->store)
        main->SetDesc(ui->MDesc, s->store->desc());
    for (TBitmapSpeedButton *b : LButEntornos)
        if (auto *e = choiceItem<TWebproductEntorno>(b))
            b->settext(e->name());
    showHeading();
}

void TWNDSelEntorno::showHeading()
{
    // The heading names the chosen category, as the later steps name theirs.
    TSession *s = TSession::instance();
    // Only the sentence is translated; the name is appended as the catalogue gives it. For an
    // environment named "Fotos" the line ends in "es: Fotos", and without one it ends at the
    // colon.
    QString text = s->Translate(QStringLiteral("Tu categoria seleccionada es:"));
    if (s->entorno)
        text += QLatin1Char(' ') + s->entorno->name();
    ui->LEntorno2->setPlainText(text);
}

// ------------------------------------------------------------------ choice

void TWNDSelEntorno::EntornoButClick(TBitmapSpeedButton *button)
{
    // 1.
    auto *e = choiceItem<TWebproductEntorno>(button);
    if (!e)
        return;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 2.
    main->SetUrlHelp(e->url, true);
    main->SetUrlPrice(e->priceurl);
    // 3. Choosing an environment, also the same one again, forgets the product.
    s->prod = nullptr;
    // Has to be set before showEntornoPicture and showHeading, which take the environment from the
    // session and not from the button.
    s->entorno = e;
    // 4.
    pressChoice(LButEntornos, button);
    // 5.
    showEntornoPicture(true);
    ui->MDesc->show();
    main->SetDesc(ui->MDesc, e->desc());
    showHeading();
    // 6.
    main->BNext()->SetEnabled(true);
}

void TWNDSelEntorno::showEntornoPicture(bool fromJobData)
{
    TWebproductEntorno *e = TSession::instance()->entorno;
    if (e)
        showCataloguePicture({ui->Ima, ui->TImawait}, productsFolder(), e->image, e->image_stream, fromJobData);
}

void TWNDSelEntorno::ClearEntornoButtons()
{
    clearChoiceButtons<TWebproductEntorno>(scaleRoot() ? ui->SBCats : nullptr, LButEntornos);
}

void TWNDSelEntorno::BNextClick(TObject *)
{
    // The address and the category list are tested separately: an environment with both opens the
    // browser and also changes step, and one with neither does nothing.
    TSession *s = TSession::instance();
    TWebproductEntorno *e = s->entorno;
    if (!e)
        return;
    // 1.
    if (!e->launchurl.isEmpty())
        openLaunchAddress(e->launchurl, QString());
    // 2. An environment with only a launch address only opens the browser.
    if (!e->L.isEmpty())
        ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndselprod")));
}

void TWNDSelEntorno::BPriorClick(TObject *)
{
    // The session keeps its environment, so the next Init presses the same button again if it is
    // still listed.
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDMain")));
}

// ------------------------------------------------------------------ layout

void TWNDSelEntorno::SBCatsResize()
{
    // Init calls this directly as well, because adding buttons need not resize the viewport.
    if (!IsFormReady(this))
        return;
    placeChoiceButtons(ui->SBCats, LButEntornos);
}

void TWNDSelEntorno::LayleftResize()
{
    if (!IsFormReady(this))
        return;
    // The fraction is cut off: a height of 333 gives 133.2 and so 133 pixels.
    ui->LCats->setFixedHeight(int(ui->Layleft->height() / 2.5));
}

// ------------------------------------------------------------------ downloads

void TWNDSelEntorno::OnImageStoreGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *store = downloadOwner<TWebproductStore>(sender, &job);
    if (!store)
        return;
    // Released before the cancel test, so a cancelled download does not leave its stream on the
    // store.
    store->image_stream.reset();
    if (cancel)
        return;
    const QImage picture =
        keepDownloadedPicture(*job, productsFolder(), store->image, QStringLiteral("OnImageStoreGetted"));
    // Once an environment is chosen the panel belongs to its picture, so the store's is kept but
    // not shown.
    if (!TSession::instance()->entorno)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
}

void TWNDSelEntorno::OnImageEntornoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *e = downloadOwner<TWebproductEntorno>(sender, &job);
    if (!e)
        return;
    e->image_stream.reset();
    if (cancel)
        return;
    const QImage picture =
        keepDownloadedPicture(*job, productsFolder(), e->image, QStringLiteral("OnImageEntornoGetted"));
    // The customer may have moved on during the download: if A's picture arrives after B was
    // pressed, it is kept without replacing B's.
    const TWebproductEntorno *current = TSession::instance()->entorno;
    if (current && current->id == e->id)
        PictureView{ui->Ima, ui->TImawait}.show(picture);
    // Passed on only after the picture was kept, because the product step reads it from the
    // products folder.
    if (auto *products = programWindowAs<Twndselprod>(QStringLiteral("Twndselprod")))
        products->OnImageEntornoGetted(e);
}

void TWNDSelEntorno::OnIcoEntornoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *e = downloadOwner<TWebproductEntorno>(sender, &job);
    if (!e)
        return;
    e->ico_stream.reset();
    if (cancel)
        return;
    // The step shows no icons; the icon is kept for the other windows.
    keepDownloadedPicture(*job, productsFolder(), e->ico, QStringLiteral("OnIcoEntornoGetted"));
}
