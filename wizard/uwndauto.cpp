/*
 * Runs the wizard step where the customer picks a cover design and, in an automatic project, its
 * title and photos. Init builds a button per category and clicks one; that click fetches the
 * category's thumbnails, builds the design buttons and chooses the first design, which
 * TemplateClick lays on page 0 of a private document. Title, strip, spine and price then work on
 * that page, and Continua saves it to the session's initialtapa before changing to the designer.
 * currentt holds the chosen category, so a category must be clicked before a design. Init starts
 * the repaint timer and DeInit stops it.
 */
#include "uwndauto.h"
#include "ui_uwndauto.h"

#include "cataloguepictures.h"
#include "choicelist.h"
#include "coverrules.h"
#include "designerviewport.h"
#include "exceptions.h"
#include "imagefileutils.h"
#include "photostrip.h"
#include "uwndautomatic.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwebresource.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndpagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndvariables.h"
#include "templateloader.h"
#include "thumbwidgets.h"
#include "wizardforwards.h"
#include "uwebacabado.h"
#include "xmldom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <typeinfo>

namespace {

const QLatin1String kAdminUser("ADMIN");

QString templatesFolder()
{
    return TSession::GetAppDir() + DIR_TEMPLATES;
}

// Answers false when no project is open, so it can be asked whenever the session exists.
bool isAutomatic()
{
    const TSession *s = TSession::instance();
    return s->currentproj && s->currentproj->fromautomatic;
}

bool isModelProduct()
{
    const TWebproduct *p = TSession::instance()->prod;
    return p && (p->apptype == 5 || p->apptype == 6 || p->apptype == 7);
}

// One category holding exactly one design.
bool oneCover()
{
    // Both sizes are tested, in this order: first() needs a list that is not empty. Two categories
    // of one design each give false.
    const QList<TWebtemplate *> &L = TSession::instance()->LTapaTemplates.fromtheme.LDobles;
    return L.size() == 1 && L.first()->L.size() == 1;
}

// The plain objects of a page's model: exactly of that class, not a kind of it.
template<class T>
QList<TDtpShape *> exactly(TDtpPage *page)
{
    // Comparing typeid instead of casting leaves out an object whose model derives from T. The
    // null test must come first, because typeid dereferences the pointer. The result points at the
    // page's own shapes, so ask again after a design has been applied instead of keeping it.
    QList<TDtpShape *> out;
    for (TDtpShape *s : page->GetDtpShapes())
        if (s->xmldata() && typeid(*s->xmldata()) == typeid(T))
            out << s;
    return out;
}

// Null when there is no page, the page has no llom, or the llom's model is of another kind, so
// callers need to test only the result.
TbaseMemo *spineModel(TDtpPage *page)
{
    return page && page->llom() ? dynamic_cast<TbaseMemo *>(page->llom()->xmldata()) : nullptr;
}

} // namespace

TWNDAuto::TWNDAuto(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDAuto)
{
    ui->setupUi(this);
    // Kept apart from the ui pointers because Init hands LTop to the main window: the destructor
    // needs to tell whether these widgets still exist and who their parent is by then.
    m_top = ui->LTop;
    m_rootAlive = ui->ScaleRoot;
    ui->LTop->hide();
    ui->PFrmAutomatic->hide();
    ui->POTitolEnBlanc->hide();
    ui->Limas2->hintText = QStringLiteral("Arrastra la imagen a la tapa");
    TUpdater = new QTimer(this);
    TUpdater->setObjectName(QStringLiteral("TUpdater"));
    TUpdater->setInterval(1000);
    connect(TUpdater, &QTimer::timeout, this, [this] { TUpdaterTimer(); });
    TTextUpdate = new QTimer(this);
    TTextUpdate->setObjectName(QStringLiteral("TTextUpdate"));
    TTextUpdate->setInterval(500);
    // FormCreate: the cover document, without undo.
    m_scene = std::make_unique<QGraphicsScene>();
    // The document hangs on this one item, and the view is given the same item, so scene and item
    // must exist before the document is made and outlive it.
    m_container = m_scene->addRect(0, 0, 1, 1, Qt::NoPen, Qt::NoBrush);
    ui->LDoc->setDocumentScene(m_scene.get(), m_container);
    doc = std::make_unique<TdtpDocument>(m_container);
    doc->setUndosEnabled(false);
    // The count comes from the session at the moment the document asks, not from a copy taken
    // here; without a session the answer is 0.
    doc->setOnOverrideNumFisicalPages(
        [](TObject *) { return TSession::InstanceIsNull() ? 0 : TSession::instance()->initialnumpages; });
    // Selecting a text on the cover sends the keyboard to the title box, since the cover's texts
    // are filled from there through applyTitle.
    doc->OnShapeSelected = [this](TObject *sender, bool) {
        if (dynamic_cast<TDtpMemo *>(sender))
            ui->ETitol->setFocus();
    };
    ui->ETitol->installEventFilter(this);
    connect(ui->ETitol, &QLineEdit::textChanged, this, [this] { ETitolChangeTracking(); });
    ui->Bok->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    ui->ScaleRoot->installEventFilter(this);
    // Told by identity: asking a view for its viewport while the window is
    // being freed would touch a view that is already partly gone.
    m_templatesViewport = ui->SBTemplates->viewport();
    m_catsViewport = ui->SBCats->viewport();
    m_templatesViewport->installEventFilter(this);
    m_catsViewport->installEventFilter(this);
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // These widgets are kept out of the TranslateFMXObject pass that Init runs over ScaleRoot.
        // They show text set while the program runs, such as category names, the customer's title
        // and descriptions that are already translated.
        for (QObject *o : std::initializer_list<QObject *>{ui->SBCats, ui->SBTemplates, ui->LDoc, ui->LCurrent,
                                                           ui->MDesc, ui->Limas2, ui->ETitol, ui->Label1})
            s->AddTranslateFMXObjectExclusion(o);
    }
    setCoverColecThumbHook([this](TObject *sender, bool cancel) { OnColecTemplateIcogetted(sender, cancel); });
    // Comes last: the event filters are already installed, and a resize that arrives earlier must
    // find the form not ready, which SBTemplatesResize checks before it lays anything out.
    m_ready = true;
    RegisterReadyForm(this);
}

TWNDAuto::~TWNDAuto()
{
    // FormDestroy
    TUpdater->stop();
    TTextUpdate->stop();
    // The hook's lambda holds this window, so it is taken back before anything it uses is freed;
    // an icon that arrives later then finds no hook to call.
    setCoverColecThumbHook(nullptr);
    // The class-wide hooks that Init pointed at this step.
    TDtpImage::Set_OnCannotLoadDraggedImage(nullptr);
    TBaseFMXDtp::OnWarningMouseEnterLeaver(nullptr, nullptr);
    ClearThumbs();
    // The buttons went with the root when the main window that held it went.
    if (m_rootAlive) {
        qDeleteAll(LButCats);
        qDeleteAll(LButTemplates);
    }
    LButCats.clear();
    LButTemplates.clear();
    // The document was built on an item that the scene owns, so it goes first; the other order
    // would leave it holding a deleted item.
    doc.reset();
    m_scene.reset();
    // With another parent, LTop would not be deleted along with this window, so it is deleted
    // here. While this window is still the parent, Qt's own child deletion takes care of it.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

Twndscreencontroller *TWNDAuto::host()
{
    return requiredMainWindow(QStringLiteral("TWNDAuto"));
}

QWidget *TWNDAuto::LTop() const { return m_top; }
QPlainTextEdit *TWNDAuto::MDesc() const { return ui->MDesc; }
QWidget *TWNDAuto::LLeft() const { return ui->LLeft; }
QWidget *TWNDAuto::LCats() const { return ui->LCats; }
QWidget *TWNDAuto::LayImas() const { return ui->LayImas; }
QWidget *TWNDAuto::Ltitol() const { return ui->Ltitol; }
QLineEdit *TWNDAuto::ETitol() const { return ui->ETitol; }
PhotoStrip *TWNDAuto::strip() const { return ui->Limas2; }
QWidget *TWNDAuto::POTitolEnBlanc() const { return ui->POTitolEnBlanc; }
TBitmapSpeedButton *TWNDAuto::Bok() const { return ui->Bok; }
TBitmapSpeedButton *TWNDAuto::BCancel() const { return ui->BCancel; }
QWidget *TWNDAuto::PFrmAutomatic() const { return ui->PFrmAutomatic; }
QWidget *TWNDAuto::LPare() const { return ui->LPare; }
DesignerViewport *TWNDAuto::LDoc() const { return ui->LDoc; }
QWidget *TWNDAuto::SBTemplatesContent() const { return ui->SBTemplates->widget(); }

bool TWNDAuto::docHasPages() const
{
    return doc && doc->PageCount() > 0;
}

void TWNDAuto::cleardocpages()
{
    if (doc)
        doc->ClearPages();
}

void TWNDAuto::setDesc(const QString &text)
{
    host()->SetDesc(ui->MDesc, text);
}

QString TWNDAuto::categoryFolder(const TWebtemplate *t) const
{
    // The category's name comes from the server: a bare folder name only.
    return safeJoin(templatesFolder(), t->name);
}

// ------------------------------------------------------------------ step

QImage TWNDAuto::voidImage() const
{
    // Gives the picture for empty photo boxes: the theme's own file, or a half-transparent grey
    // square when the theme names none, the file is absent or it cannot be read. The product's
    // text is drawn last, on the reduced picture, so that the reduction does not shrink it.
    TSession *s = TSession::instance();
    QImage bm;
    const QString name = s->theme ? s->theme->voidima : QString();
    const QString file = name.isEmpty() ? QString() : safeJoin(TSession::GetAppDir() + DIR_THEMES, name);
    const auto grey = [] {
        QImage g(500, 500, QImage::Format_ARGB32_Premultiplied);
        g.fill(QColor(0xAA, 0xAA, 0xAA, 0xAA));
        return g;
    };
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        if (!bm.load(file) || bm.isNull()) {
            shellLog(QStringLiteral("Loadvoidima error:") + file + QStringLiteral(" is no picture"), true);
            // Removing the unreadable file makes the next call take the grey branch at once
            // instead of failing on the same file again.
            QFile::remove(file);
            bm = grey();
        }
    } else {
        bm = grey();
    }
    // Both sides must exceed 300: the 500 by 500 grey square is reduced, while a 1000 by 200
    // picture stays as it is.
    if (bm.width() > 300 && bm.height() > 300) {
        QImage reduced;
        ResizeToMinSide(bm, reduced, 300, false);
        bm = reduced;
    }
    bm = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (s->prod)
        TSession::DrawVoidImaText(bm, s->prod->voidimadesktoptext());
    return bm;
}

bool TWNDAuto::Init()
{
    // Prepares the step each time it is entered and returns true once a cover is laid out. It
    // returns false when the category click threw, and throws when there are no categories and so
    // nothing to click. The wait animation is stopped on each of these ways out, which is why
    // exceptions from the click are caught here and not passed on.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    shellLog(QStringLiteral("Tapas auto"), false);
    if (auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"))) {
        const QImage warning = designer->picture(QStringLiteral("IWarning"));
        TDtpCalendar::setbmwarning(warning);
        TBaseFMXDtp::setbmwarning(warning);
    }
    TBaseFMXDtp::OnWarningMouseEnterLeaver(
        &TWNDMaquetador::ShowWarningHint,
        [](TBaseFMXDtp *) {
            if (Twndscreencontroller *m = wndscreencontroller())
                m->hidehint();
        });
    // 2.
    ClearThumbs();
    ui->PFrmAutomatic->hide();
    ui->Limas2->resetSelection();
    ui->LPare->show();
    main->setprogress(pt_new, 5);
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    // Next and prior belong to the main window, so their handlers are set again at each entry. The
    // tooltips look the theme and project up when the mouse arrives, not now. The choice of text
    // for prior follows the same conditions as BPriorClick and has to change together with it.
    next->OnMouseEnter = [main, next](TObject *) {
        main->showhint(TSession::classTranslate(QStringLiteral("Ir al maquetador")), next);
    };
    prior->OnMouseEnter = [main, prior](TObject *) {
        TSession *ss = TSession::instance();
        const QString text = ss->theme && ss->theme->TeVariablesBuides()
                                 ? QStringLiteral("Volver a introducir los datos")
                             : isAutomatic()
                                 ? QStringLiteral("Volver a la selección de imágenes para la maquetación automática")
                                 : QStringLiteral("Volver a la selección de imágenes");
        main->showhint(TSession::classTranslate(text), prior);
    };
    // 3.
    main->SetTop(ui->LTop);
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
    currentt = nullptr;
    ui->POTitolEnBlanc->hide();
    const bool automatic = isAutomatic();
    ui->LayImas->setVisible(automatic);
    ui->Label1->setText(isModelProduct() ? s->Translate(QStringLiteral("Modelo")) : QStringLiteral("Tapas"));
    // Only a project that is not automatic loses the title here. In an automatic one, a title
    // typed before going back is still in the box, and TemplateClick puts it on the cover again.
    if (!automatic) {
        const QSignalBlocker block(ui->ETitol);
        ui->ETitol->clear();
        ui->ETitol->setToolTip(QString());
    }
    // 4.
    doc->ClearPages();
    TDtpImage::Set_OnCannotLoadDraggedImage([](TObject *, bool nospace) {
        if (Twndscreencontroller *m = wndscreencontroller())
            m->showmessage(TSession::classTranslate(
                nospace ? QStringLiteral("Error al leer la imagen. Espacio en disco insuficiente")
                        : QStringLiteral("Error al leer la imagen")));
    });
    // 5.
    TDtpImage::setvoidima(voidImage());
    // 6.
    qDeleteAll(LButCats);
    // The list is emptied right after its buttons are deleted, because CreaBut fills it again and
    // pressChoice later works on all it holds.
    LButCats.clear();
    main->AniWaitStart();
    // The flags add up over the selected finishes. One with disable_logo turns off the logo alone;
    // one with disable_logoandlomo turns off logo and spine. They reach the document before the
    // category click below lays the first design on it.
    bool coverLogo = false, spine = false;
    if (s->prod)
        for (const TprodAcabado *finish : s->prod->Lacabados)
            if (const TWebAcabadoOption *o = finish->selected) {
                coverLogo = coverLogo || o->disable_logo || o->disable_logoandlomo;
                spine = spine || o->disable_logoandlomo;
            }
    doc->setTapa_disable_logo(coverLogo);
    doc->setDisable_lomo(spine);
    // 7., 8. The lists take clicks before their buttons are made: a button
    // made inside a disabled list keeps that state as its own.
    ui->SBCats->setEnabled(true);
    ui->SBTemplates->setEnabled(true);
    const QList<TWebtemplate *> cats = categories();
    bool clicked = false, failed = false;
    for (TWebtemplate *t : cats) {
        TBitmapSpeedButton *b = main->CreaBut(t->text, ui->SBCats, LButCats);
        main->SetDefCheckedBut(b);
        b->TagObject = t;
        b->OnClick = [this, b](TObject *) { TemplateCatClick(b); };
        if (!t->ico.isEmpty()) {
            // A picture already on disk is shown at once. Otherwise its download is queued and the
            // button stays without an icon until OnColecTemplateIcogetted, called through the hook
            // set in the constructor, delivers it.
            const QImage icon = keptPicture(templatesFolder() + QLatin1Char('/'), t->ico);
            if (!icon.isNull())
                b->SetBitmap(icon);
            else if (t->ico_stream)
                s->AddWebResource(t->ico_stream);
        }
    }
    TBitmapSpeedButton *remembered = nullptr;
    // With an id remembered from an earlier visit, the category that bears it is opened again. If
    // no category has that id, remembered stays null and step 9 clicks the first button. Without a
    // remembered id the first button is taken here.
    if (!s->tapapredef.isEmpty()) {
        for (TBitmapSpeedButton *b : LButCats)
            if (auto *t = choiceItem<TWebtemplate>(b); t && t->id == s->tapapredef)
                remembered = b;
    } else if (!LButCats.isEmpty()) {
        remembered = LButCats.first();
    }
    if (remembered) {
        clicked = true;
        try {
            TemplateCatClick(remembered);
        } catch (const std::exception &) {
            failed = true;
        }
    }
    // 9.
    if (!clicked) {
        if (cats.isEmpty()) {
            main->AniWaitStop();
            throw Exception(QStringLiteral("No hay plantillas de tapas en ") + (s->prod ? s->prod->name() : QString()));
        }
        try {
            TemplateCatClick(LButCats.first());
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("BcatClick:") + exceptionMessage(e), true);
            failed = true;
        }
    }
    // 10.
    main->AniWaitStop();
    if (failed)
        return false;
    // A single category offers no choice, so its list is hidden; with two or more it shows. LLeft
    // is hidden further down on a similar ground, when there is just one design.
    ui->LCats->setVisible(cats.size() > 1);
    setupStrip();
    ui->SBTemplates->setEnabled(true);
    SBTemplatesResize();
    next->SetEnabled(true);
    prior->SetEnabled(true);
    ui->LLeft->setVisible(!oneCover());
    SetTapaDescription();
    s->TranslateFMXObject(ui->ScaleRoot);
    // Set before the call and not earlier: from here on a resize of ScaleRoot fits the cover
    // again, which makes sense only once a design is laid out. DeInit clears it.
    m_docResize = true;
    LDocResize();
    TUpdater->start();
    return true;
}

void TWNDAuto::Init2()
{
    // Lets pending layout and resize events run so that the viewport has its real width before the
    // design buttons are sized by it. User input is held back, so no click can change the step
    // halfway.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SBTemplatesResize();
    if (doc && doc->PageCount() > 0)
        if (TDtpPage *p = doc->GetPage(0))
            p->refresh();
}

void TWNDAuto::DeInit()
{
    ui->ETitol->clearFocus();
    ui->Limas2->resetSelection();
    // Undoes what Init left running: the repaint timer, the two navigation buttons and, through
    // m_docResize, any cover resize still queued by eventFilter. The main window is tested for
    // null because this can be reached while it is going away.
    TUpdater->stop();
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BPrior()->SetEnabled(false);
        main->BNext()->SetEnabled(false);
    }
    ui->SBTemplates->setEnabled(false);
    m_docResize = false;
}

void TWNDAuto::DeInit2()
{
    ClearThumbs();
}

void TWNDAuto::LoadRes(const QString &dir)
{
    // The two button styles are loaded again only when the folder differs from the last one; the
    // base class is called in either case.
    if (dir != lastresdir)
        if (Twndscreencontroller *main = wndscreencontroller()) {
            main->LoadButStyle(ui->Bok, true, false);
            main->LoadButStyle(ui->BCancel, true, false);
        }
    TBookForm::LoadRes(dir);
}

bool TWNDAuto::AppTerminate(TNotifyEvent OnCanTerminate)
{
    // The pages go before the base class is asked to finish, and the timers that could still act
    // on the step are stopped along with the strip's own.
    cleardocpages();
    TTextUpdate->stop();
    TUpdater->stop();
    ui->Limas2->TShowIma->stop();
    return TBookForm::AppTerminate(std::move(OnCanTerminate));
}

QList<TWebtemplate *> TWNDAuto::categories() const
{
    // When the chosen finishes bring their own cover designs, those replace the theme's list as a
    // whole; the two are not merged.
    const TSession *s = TSession::instance();
    if (s->CheckForceAcabadosTemplates())
        return s->LTapaTemplates.fromacabados.LDobles;
    return s->LTapaTemplates.fromtheme.LDobles;
}

// ------------------------------------------------------------------ categories

void TWNDAuto::unpackCategory(TWebtemplate *t, bool downloaded)
{
    // Makes sure the folder holds a THUMBS/<index>.jpg for each design, with the index counted in
    // the order of t->L. Without a pack on disk there is nothing to do, and the buttons fall back
    // to black. A failure to unpack is logged and told to the customer but not thrown, so the
    // designs can still be listed.
    const QString folder = categoryFolder(t);
    const QString pack = safeJoin(folder, QStringLiteral("thumbs_") + t->date + QStringLiteral(".zip"));
    if (!QFileInfo(pack).isFile())
        return;
    // A pack unpacked before is read again only when a design's picture is
    // missing (an unpacking cut short).
    bool whole = !downloaded;
    // Stops at the first gap. With three designs and 0.jpg and 1.jpg present, the missing 2.jpg
    // makes whole false and the pack is unpacked again. After a download whole starts false, so
    // the new pack replaces older pictures without this check.
    for (int i = 0; whole && i < t->L.size(); ++i)
        whole = QFileInfo(folder + QStringLiteral("/THUMBS/") + QString::number(i) + QStringLiteral(".jpg")).isFile();
    if (whole)
        return;
    setDesc(TSession::classTranslate(QStringLiteral("Leyendo las miniaturas")));
    try {
        QFile f(pack);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(f.errorString());
        unpackCoverPack(f.readAll(), folder);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("Loadzip thumbs:") + exceptionMessage(e), true);
        host()->showmessage(
            TSession::classTranslate(QStringLiteral("La previsualización de las miniaturas no está disponible")));
    }
}

void TWNDAuto::TemplateCatClick(TBitmapSpeedButton *b)
{
    // Rebuilds the design buttons for one category and chooses its first design. Init calls it as
    // well as the button, and an exception from applying the design passes through to the caller.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    auto *t = choiceItem<TWebtemplate>(b);
    if (!t)
        return;
    // 1.
    main->AniWaitStart();
    // A local object stops the animation, so that it ends on an exception as well as on a normal
    // return.
    struct StopWait
    {
        Twndscreencontroller *main;
        ~StopWait() { main->AniWaitStop(); }
    } stop{main};
    pressChoice(LButCats, b);
    qDeleteAll(LButTemplates);
    LButTemplates.clear();
    // Set before the loop below, because choosing design 0 there makes TemplateClick read
    // currentt. The id kept in the session lets the next Init open the same category.
    currentt = t;
    s->tapapredef = t->id;
    // 2.
    const QString folder = categoryFolder(t);
    QDir().mkpath(folder);
    // The category's date is part of the file name, so a category with a new date finds no pack
    // and is downloaded again, even when an older pack lies in the folder.
    const QString pack = safeJoin(folder, QStringLiteral("thumbs_") + t->date + QStringLiteral(".zip"));
    bool downloaded = false;
    if (!QFileInfo(pack).isFile()) {
        setDesc(TSession::classTranslate(QStringLiteral("Descargando las miniaturas")));
        try {
            ServerCallScope call;
            downloaded = THttpUtil::instance()->Loadthumbs(pack, kAdminUser, t->name, false);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("download thumbs:") + t->name + QLatin1Char(':') + exceptionMessage(e), true);
        }
        if (!downloaded)
            QFile::remove(pack);
    }
    unpackCategory(t, downloaded);
    // 3.
    const int n = int(t->L.size());
    // One pass per design: make the button, give it a picture, decide what a click does. The
    // progress counts finished designs, so four designs report 0, 25, 50 and 75, and the call
    // after the loop reports 100. std::max keeps the divisor from ever being 0.
    for (int i = 0; i < n; ++i) {
        main->progress(float(i) * 100 / std::max(1, n), false);
        TBasePage *page = t->L[i];
        const QString caption =
            !page->name.isEmpty()
                ? page->name
                : QString::number(page->NumTipus(typeid(TbaseImage))) + QLatin1Char(' ') + s->Translate(QStringLiteral("imágenes"));
        TBitmapSpeedButton *db = main->CreaBut(caption, ui->SBTemplates, LButTemplates);
        db->SetTextVisible(false);
        // The picture fills the button (a full-width band of its height).
        db->SetImageAlign(iaTop);
        db->SetImagePadding(0);
        db->TagObject = page;
        db->SetBackgroundColor(QColor::fromRgba(0));
        const QString thumb = folder + QStringLiteral("/THUMBS/") + QString::number(i) + QStringLiteral(".jpg");
        db->setProperty("thumbPath", thumb);
        // Decoded at the size the button shows it.
        QImage picture;
        // The reader learns the picture's size without decoding it and then decodes straight to
        // the button's width. A 1200 by 600 picture in a viewport 300 wide is read at 300 by 150.
        // A picture narrower than the viewport is read at its own size.
        if (QFileInfo(thumb).isFile()) {
            QImageReader reader(thumb);
            const QSize full = reader.size();
            const int w = std::max(20, ui->SBTemplates->viewport()->width());
            if (full.isValid() && full.width() > w)
                reader.setScaledSize(QSize(w, std::max(1, full.height() * w / full.width())));
            picture = reader.read();
        }
        if (!picture.isNull()) {
            db->SetBitmap(picture);
            db->SetBitmapPressed(picture);
        } else {
            // No picture: the design cannot be chosen by a click.
            QImage black(10, 10, QImage::Format_ARGB32_Premultiplied);
            black.fill(QColor::fromRgba(0xFF000000));
            db->SetBitmap(black);
            db->SetBitmapPressed(black);
            // Only the mouse is shut out. The first design is still chosen by the direct call
            // below, even when it has no picture.
            db->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
        db->setProperty("thumbAspect", double(db->Bitmap().height()) / std::max(1, db->Bitmap().width()));
        // 4.
        const bool present = s->CheckDescargada(page);
        // present is copied into the handler when the button is made and does not change
        // afterwards. The "downloaded" property, set by DownloadTemplateClick on success, is what
        // sends later clicks straight to TemplateClick.
        db->OnClick = [this, db, present](TObject *) {
            if (present || db->property("downloaded").toBool())
                TemplateClick(db);
            else
                DownloadTemplateClick(db);
        };
        if (i == 0) {
            if (present)
                TemplateClick(db);
            else
                DownloadTemplateClick(db);
        }
    }
    main->progress(100, false);
    // 5.
    SBTemplatesResize();
}

void TWNDAuto::DownloadTemplateClick(TBitmapSpeedButton *b)
{
    // Fetches a design that is not on disk yet and then chooses it. On failure it returns before
    // TemplateClick, so session, cover and price keep the design chosen earlier.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    auto *page = dynamic_cast<TBasePage *>(b->TagObject);
    if (!page)
        return;
    bool ok = false;
    {
        // The inner block ends the wait animation before the error message or TemplateClick below
        // is reached.
        main->AniWaitStart();
        struct StopWait
        {
            Twndscreencontroller *main;
            ~StopWait() { main->AniWaitStop(); }
        } stop{main};
        setDesc(TSession::classTranslate(QStringLiteral("Descargando la plantilla")));
        try {
            ServerCallScope call;
            ok = s->DownloadTemplate(page, [main](int pc) { main->progress(float(pc), false); });
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("DownloadTemplate:") + exceptionMessage(e), true);
            ok = false;
        }
    }
    if (!ok) {
        // The click toggled the button; the cover keeps the design it had.
        b->SetIsPressed(false);
        main->showmessage(TSession::classTranslate(QStringLiteral("Error al descargar la plantilla")));
        return;
    }
    // Puts the usual description back in place of the "Descargando la plantilla" text.
    SetDescription();
    b->setProperty("downloaded", true);
    TemplateClick(b);
}

void TWNDAuto::OnColecTemplateIcogetted(TObject *Sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *t = downloadOwner<TWebtemplate>(Sender, &job);
    if (!t)
        return;
    t->ico_stream.reset();
    if (cancel)
        return;
    QDir().mkpath(templatesFolder());
    const QImage icon =
        keepDownloadedPicture(*job, templatesFolder() + QLatin1Char('/'), t->ico, QStringLiteral("OnColecTemplateIcogetted"));
    if (icon.isNull())
        return;
    // Several categories may name the same picture file, so the icon goes to each button whose
    // category has this ico, not just to the one that asked for it. Comparing names also works
    // when the buttons were rebuilt in the meantime.
    for (TBitmapSpeedButton *b : LButCats)
        if (auto *other = choiceItem<TWebtemplate>(b); other && other->ico == t->ico) {
            b->SetBitmap(icon);
            b->update();
        }
}

void TWNDAuto::SBTemplatesResize()
{
    if (!IsFormReady(this))
        return;
    QWidget *content = ui->SBTemplates->widget();
    const bool bar = ui->SBTemplates->verticalScrollBar() && ui->SBTemplates->verticalScrollBar()->isVisible();
    // Stacks the designs at full width with 4 pixels between them. In a viewport 220 wide with the
    // scroll bar showing, w is 200; a thumbnail of aspect 0.5 is then 100 high and the next one
    // starts at y 104. The lower bounds of 20 and 10 keep a button from vanishing in a window that
    // is still tiny.
    const int w = std::max(20, ui->SBTemplates->viewport()->width() - (bar ? 20 : 0));
    int y = 0;
    for (TBitmapSpeedButton *b : LButTemplates) {
        const int h = std::max(10, int(w * b->property("thumbAspect").toDouble()));
        b->setGeometry(0, y, w, h);
        b->SetImageDims(w, h);
        y += h + 4;
    }
    if (content)
        content->resize(ui->SBTemplates->viewport()->width(), y);
}

void TWNDAuto::SBCatsResize()
{
    placeChoiceButtons(ui->SBCats, LButCats);
}

// ------------------------------------------------------------------ the design

bool TWNDAuto::spineShown() const
{
    // Needs a page in the document, since the spine's width is read from it. The width, with the
    // document's minimum added, is what decides whether a finish of the product takes the spine
    // away. Without a product or a page the answer is false.
    const TSession *s = TSession::instance();
    if (!s->prod || !s->prod->Lomo_visible || !doc || doc->PageCount() == 0)
        return false;
    TDtpPage *p = doc->GetPage(0);
    return !s->ProdTeAcabadoEliminaLlom(p->getllomwidth() + doc->gruix_minim());
}

bool TWNDAuto::hasTitlePlace() const
{
    // The title can go to a shown spine or to a plain text the user may edit, in both cases only
    // if no variable fills that text already. applyTitle writes under the same conditions on
    // variable and editing rights, so the two must be changed together.
    const TSession *s = TSession::instance();
    if (spineShown() && s->prod && s->prod->lomo_var.isEmpty())
        return true;
    if (!doc || doc->PageCount() == 0)
        return false;
    for (TDtpShape *sh : exactly<TbaseMemo>(doc->GetPage(0))) {
        const auto *m = static_cast<const TbaseMemo *>(sh->xmldata());
        if (m->GetTrueEditable(s->userid) && m->fvartext.isEmpty())
            return true;
    }
    return false;
}

bool TWNDAuto::titleShown() const
{
    // isVisibleTo asks whether the box would show once its ancestor does, so the answer is right
    // even before the window is on screen. Both layers count, since hiding LayImas hides the title
    // as well.
    return ui->Ltitol->isVisibleTo(ui->LayImas) && ui->LayImas->isVisibleTo(ui->ScaleRoot);
}

void TWNDAuto::TemplateClick(TBitmapSpeedButton *b)
{
    // Puts the chosen design on page 0 and brings everything that depends on it up to date: the
    // title box, the strip, the texts, the spine, the scale and the price. The steps after
    // ApplyTemplateToFirstPage work on the new page, so pointers to shapes taken before that call
    // must not be used after it.
    TSession *s = TSession::instance();
    auto *page = dynamic_cast<TBasePage *>(b->TagObject);
    if (!page)
        return;
    const bool automatic = isAutomatic();
    // 1.
    s->selectionstapa.template_ = page;
    ui->LayImas->setVisible(page->modificable && automatic);
    for (TBitmapSpeedButton *other : LButTemplates) {
        other->SetIsPressed(other == b);
        // The chosen button is disabled, so a second click on it cannot lay the same design again
        // and discard what was changed on the cover.
        other->SetEnabled(other != b);
    }
    // 2.
    ApplyTemplateToFirstPage(doc.get(), currentt, page, s->theme ? &s->theme->LConstants : nullptr, false);
    TDtpPage *p0 = doc->GetPage(0);
    const TWebproduct *prod = s->prod;
    const QString lomoVar = prod ? prod->lomo_var : QString();
    // The spine's variable comes from the product, not from the design. It is set first, and the
    // theme's constants are applied afterwards only when there is a variable to work with.
    if (TbaseMemo *spine = spineModel(p0)) {
        spine->fvartext = lomoVar;
        if (!lomoVar.isEmpty() && s->theme)
            TbaseMemo::Applyconstants(spine, &s->theme->LConstants);
    }
    // 3.
    const bool autocrop = s->genconfig ? s->genconfig->autocrop : false;
    for (TDtpShape *sh : exactly<TbaseImage>(p0)) {
        auto *im = dynamic_cast<TDtpImage *>(sh);
        if (!im)
            continue;
        im->setAutocrop(autocrop);
        const auto *m = static_cast<const TbaseImage *>(sh->xmldata());
        // Pictures filled by a variable are made to fill their box. The fixed crop ratio is for
        // boxes the user may edit in a design that takes no new objects.
        if (!m->fvarima.isEmpty())
            im->FillArea(false, false);
        if (m->GetTrueEditable(s->userid) && page->nonewobjects)
            im->setCropFixedAspectRatio(true);
    }
    // 4., 5.
    const bool spine = spineShown();
    if (!automatic) {
        ui->Ltitol->hide();
    } else {
        bool shown = p0->Modificable() && hasTitlePlace();
        if (exactly<TbaseMemo>(p0).isEmpty())
            shown = shown && spine;
        ui->Ltitol->setVisible(shown);
    }
    // 6.
    const bool editableLeft = p0->backgroundL() && p0->backgroundL()->xmldata() &&
                              p0->backgroundL()->xmldata()->GetTrueEditable(s->userid);
    // The strip is of use only if a photo can land somewhere: in a plain picture box, or on a left
    // background that may be edited. A cover that is not modifiable hides it in either case.
    ui->Limas2->setVisible((!exactly<TbaseImage>(p0).isEmpty() || editableLeft) && p0->Modificable());
    // 7.
    for (TDtpShape *sh : p0->GetDtpShapes())
        sh->setAllowMovement(TAllowMovement{am_crop});
    // 8.
    if (!ui->ETitol->text().isEmpty()) {
        ETitolChange();
    } else {
        const QString cover = prod ? prod->tapatext() : QString();
        if (!cover.isEmpty())
            for (TDtpShape *sh : p0->GetDtpShapes())
                if (auto *memo = dynamic_cast<TDtpMemo *>(sh); memo && memo->ClassName() == QLatin1String("TDtpMemo")) {
                    memo->setText(cover);
                    static_cast<TbaseMemo *>(memo->xmldata())->forigtext = cover;
                    memo->xmldata()->nomodifnoprint = true;
                }
        if (auto *llom = dynamic_cast<TDtpMemo *>(p0->llom())) {
            auto *m = static_cast<TbaseMemo *>(llom->xmldata());
            m->fvartext = lomoVar;
            if (prod && !prod->lomotext().isEmpty())
                llom->setText(prod->lomotext());
            // Must stay ahead of the emptying below: the spine's text is recorded first, so
            // forigtext still holds it when the spine is not shown and its visible text is
            // cleared.
            m->forigtext = llom->Text();
            m->nomodifnoprint = true;
            if (!spine)
                llom->setText(QString());
        }
    }
    // 9.
    if (prod && prod->Lomo_visible)
        if (auto *llom = dynamic_cast<TDtpMemo *>(p0->llom())) {
            llom->setFontautosize_percent(prod->lomotext_size);
            static_cast<TbaseMemo *>(llom->xmldata())->FOnlyModifText = prod->Lomo_OnlyModifText;
            static_cast<TbaseMemo *>(llom->xmldata())->fvartext = lomoVar;
        }
    // 10.
    LDocResize();
    // 11.
    float price = -2;
    try {
        auto *box = dynamic_cast<PriceWindow *>(programWindow(QStringLiteral("TWNDprice")));
        if (!box)
            throw Exception(QStringLiteral("no price box"));
        const QStringList ids{p0->xmldata()->basetemplateid};
        price = box->CalcPreu(s->initialnumpages, &ids, false);
    } catch (const std::exception &) {
        price = -2;
    }
    host()->setprice(price);
    // 12.
    if (s->LFontsPredef) {
        // Compares the fonts of the plain texts and of the spine with the session's list. The loop
        // ends at the first unknown font, so a cover with three of them still brings up one
        // warning. A text without a font name is passed over.
        QStringList known;
        for (const TWebFont *f : *s->LFontsPredef)
            known << f->name;
        QList<TDtpShape *> texts = exactly<TbaseMemo>(p0);
        if (p0->llom())
            texts << p0->llom();
        for (TDtpShape *sh : texts) {
            const QString font = static_cast<const TbaseMemo *>(sh->xmldata())->ffontname;
            if (!font.isEmpty() && !known.contains(font)) {
                TDAMessageBox::MessageDialog(
                    QString(),
                    QStringLiteral("Algunas fuentes de letra no están disponibles y la página puede no mostrarse correctamente"),
                    mtWarning, {mbOK});
                break;
            }
        }
    }
    // 13.
    host()->BNext()->SetEnabled(true);
}

// ------------------------------------------------------------------ title

bool TWNDAuto::ETitolKeyDown(int &Key, QChar &KeyChar)
{
    // Returns false for a character a title may not hold, and eventFilter then swallows the key
    // press. Keys that carry no character, such as the arrows, pass.
    if (!KeyChar.isNull() && !titleCharAllowed(KeyChar)) {
        Key = 0;
        KeyChar = QChar();
        return false;
    }
    return true;
}

// A title wider than its box runs past the box's edge as the customer types
// it: the box then carries the whole title as its tooltip.
static void titleTooltip(QLineEdit *e)
{
    // The 6 pixels are an allowance on top of the text margins. With margins of 0, a text 190 wide
    // counts as 196 and gets a tooltip in a box of 195, but not in one of 196.
    const QMargins m = e->textMargins();
    const bool cut = QFontMetrics(e->font()).horizontalAdvance(e->text()) + m.left() + m.right() + 6 > e->width();
    e->setToolTip(cut ? e->text() : QString());
}

void TWNDAuto::ETitolChangeTracking()
{
    const QString text = ui->ETitol->text();
    const QString clean = cleanTitle(text);
    // Only what was dropped is written back; a vertical tab alone stays.
    QString turned = text;
    turned.replace(QChar(11), QChar(10));
    // Only lengths are compared, and swapping one character for another leaves the length alone.
    // Signals are blocked while the text is written back, because setText would otherwise call
    // this method again from inside itself. This also covers pasted text, which does not pass
    // through ETitolKeyDown.
    if (clean.size() != turned.size()) {
        const QSignalBlocker block(ui->ETitol);
        ui->ETitol->setText(clean);
    }
    titleTooltip(ui->ETitol);
}

void TWNDAuto::ETitolKeyUp(int Key)
{
    // The cover is updated when the key is released, by which time the box already holds the new
    // text. Return and Enter add nothing to a title and are ignored.
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        ETitolChange();
}

void TWNDAuto::applyTitle(const QString &title)
{
    TSession *s = TSession::instance();
    if (!doc || doc->PageCount() == 0)
        return;
    // The same title goes to each editable text without a variable, so a cover with two such boxes
    // shows it twice, and to the spine when one is shown and the product has no variable for it.
    TDtpPage *p0 = doc->GetPage(0);
    for (TDtpShape *sh : p0->GetDtpShapes()) {
        auto *memo = dynamic_cast<TDtpMemo *>(sh);
        if (!memo)
            continue;
        const auto *m = static_cast<const TbaseMemo *>(memo->xmldata());
        if (m->GetTrueEditable(s->userid) && m->fvartext.isEmpty())
            memo->setText(title);
    }
    if (spineShown() && s->prod && s->prod->lomo_var.isEmpty())
        if (auto *llom = dynamic_cast<TDtpMemo *>(p0->llom()))
            llom->setText(title);
}

void TWNDAuto::ETitolChange()
{
    TSession *s = TSession::instance();
    // The callback outlives this call, so it checks the document again when it runs. Continua
    // withdraws it with SetUserTyping(nullptr) before the step is left.
    s->SetUserTyping([this](TObject *) {
        if (doc && doc->PageCount() > 0)
            doc->GetPage(0)->refresh();
    });
    applyTitle(ui->ETitol->text());
}

// ------------------------------------------------------------------ description and view

void TWNDAuto::SetTapaDescription()
{
    CoverDescriptionInput in;
    in.automatic = isAutomatic();
    in.oneCover = oneCover();
    // isHidden tells whether the box itself was hidden, not whether it is on screen now.
    // BNextClick asks the same question, so the description and the button agree on whether a
    // title is expected.
    in.titleShown = !ui->Ltitol->isHidden();
    in.apptype = TSession::instance()->prod ? TSession::instance()->prod->apptype : 0;
    QStringList parts;
    for (const QString &p : coverDescription(in))
        parts << TSession::classTranslate(p);
    setDesc(parts.join(QLatin1Char('\n')));
}

void TWNDAuto::SetDescription()
{
    Twndscreencontroller *main = host();
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
    SetTapaDescription();
}

void TWNDAuto::LDocResize()
{
    // Fits the cover to the view: the scale follows from the view's size and from the page's
    // width, spine and height, so it is worked out again after a resize and after each choice of
    // design. It also makes page 0 the current page, which TUpdaterTimer and Continua rely on.
    if (!doc || doc->PageCount() == 0)
        return;
    TDtpPage *p0 = doc->GetPage(0);
    const QSize area = ui->LDoc->viewport()->size();
    doc->setDocDpi(coverViewDpi(area.width(), area.height(), p0->DocWidth(), p0->getllomwidth(), p0->DocHeight()));
    doc->setCurrentpage(p0);
    p0->activate();
}

void TWNDAuto::TUpdaterTimer()
{
    if (!doc)
        return;
    if (TDtpPage *p = doc->currentpage())
        p->DoMustRepaint();
}

// ------------------------------------------------------------------ next and prior

void TWNDAuto::BNextClick(TObject *)
{
    // Needs an open project, whose name it sets. With the title box shown, a typed title becomes
    // the name and the step goes on, while an empty one brings up the POTitolEnBlanc panel and
    // waits for BOkClick or BCancelClick. With the box hidden, the name is cleared and the step
    // goes on.
    TSession *s = TSession::instance();
    if (!ui->Ltitol->isHidden()) {
        if (!ui->ETitol->text().isEmpty()) {
            s->currentproj->name = ui->ETitol->text();
            // A title changed without a key (pasted or dropped with the
            // mouse) is on the stored cover too, as on the project's name.
            applyTitle(ui->ETitol->text());
            Continua();
        } else {
            // The panel is sized to the root and raised so that it covers the whole step;
            // eventFilter keeps it that size when the window changes.
            ui->POTitolEnBlanc->setGeometry(ui->ScaleRoot->rect());
            ui->POTitolEnBlanc->show();
            ui->POTitolEnBlanc->raise();
        }
        return;
    }
    s->currentproj->name.clear();
    Continua();
}

void TWNDAuto::BOkClick()
{
    // Going on without a title clears the name, so one left from an earlier pass does not stay on
    // the project.
    TSession::instance()->currentproj->name.clear();
    ui->POTitolEnBlanc->hide();
    Continua();
}

void TWNDAuto::BCancelClick()
{
    ui->POTitolEnBlanc->hide();
    ui->ETitol->setFocus();
}

void TWNDAuto::Continua()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // Leaves the step in a fixed order. The typing callback and the two buttons are switched off
    // first, so nothing touches the cover or starts a second departure while it is saved; then
    // come saving, setting up the designer and emptying the title box. ChangeStep is last, since
    // it hands control to the other window.
    s->SetUserTyping(nullptr);
    main->BNext()->SetEnabled(false);
    main->BPrior()->SetEnabled(false);
    auto x = std::make_unique<XmlDocument>();
    XmlNode root = x->createDocumentElement("xml");
    if (TDtpPage *cover = doc ? doc->currentpage() : nullptr) {
        cover->xmldata()->savetonode(root, false, {}, s->userid);
        // The designer's cover takes the photos over and queues their uses
        // itself; the boxes of this step count as uses of them no more.
        QList<TDtpImage *> boxes{cover->backgroundL(), cover->backgroundR()};
        for (TDtpShape *shape : cover->GetDtpShapes())
            boxes << dynamic_cast<TDtpImage *>(shape);
        // The list may hold nulls, from a background the page lacks or from a shape that is no
        // picture, hence the test.
        for (TDtpImage *box : boxes)
            if (box)
                box->detachUploadJob();
    }
    s->initialtapa = std::move(x);
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    if (designer) {
        // Only an automatic project has its page thumbnails sent back here, where MakerThumbGetted
        // shows them. In the other case the callback is cleared, because the designer may still
        // have one from an earlier automatic project.
        if (isAutomatic())
            designer->FOnMakerThumbGetted = [this](const QImage &bm, int i, int c) { MakerThumbGetted(bm, i, c); };
        else
            designer->FOnMakerThumbGetted = nullptr;
    }
    {
        // Emptied with signals blocked and only after the cover was saved, so the saved cover
        // keeps its title.
        const QSignalBlocker block(ui->ETitol);
        ui->ETitol->clear();
        ui->ETitol->setToolTip(QString());
    }
    if (designer)
        ChangeStep(this, designer);
}

void TWNDAuto::BPriorClick(TObject *)
{
    TSession *s = TSession::instance();
    host()->BNext()->SetEnabled(false);
    s->ClearLocalResources();
    const bool automatic = isAutomatic();
    TBookForm *back = programWindowAs<TBookForm>(automatic ? QStringLiteral("TWNDAutomatic") : QStringLiteral("TWNDAuto3"));
    // When the theme has variables to fill in, that window comes first and is told through
    // returnwnd which step lies behind it. If it cannot be found, the customer goes straight to
    // the picture step.
    if (s->theme && s->theme->TeVariablesBuides()) {
        if (auto *vars = programWindowAs<TWNDVariables>(QStringLiteral("TWNDVariables"))) {
            vars->returnwnd = back;
            ChangeStep(this, vars);
            return;
        }
    }
    if (back)
        ChangeStep(this, back);
}

// ------------------------------------------------------------------ strip and thumbnails

void TWNDAuto::setupStrip()
{
    if (!isAutomatic()) {
        ui->Limas2->clear();
        return;
    }
    // Lists each file once, in the order first met: a photo that appears in two collections gives
    // one thumbnail. Null entries are skipped. Outside automatic projects the strip is emptied
    // instead.
    QStringList files;
    for (const TFileColec *colec : TSession::instance()->LDirsImas)
        for (const auto &f : colec->lfiles)
            if (f && !files.contains(f->filename))
                files << f->filename;
    Twndscreencontroller *main = host();
    ui->Limas2->MainSize = [main] { return main->size(); };
    // A photo turned in the summary step keeps that turn here and on the cover.
    ui->Limas2->FindAngle = summaryPhotoAngle;
    // Comes after MainSize and FindAngle, so both are already in place when the strip receives its
    // files.
    ui->Limas2->setFiles(files);
}

void TWNDAuto::ClearThumbs()
{
    // The thumbnails are plain pointers that this window must free, so each is disposed of before
    // the list forgets it.
    for (TWindowLessbasethumb *t : Lthumbs)
        TWindowLessbasethumb::dispose(t);
    Lthumbs.clear();
}

void TWNDAuto::MakerThumbGetted(const QImage &bm, int i, int c)
{
    // 1.
    if (i == 0) {
        // The first thumbnail swaps the design panel for the thumbnail panel; Init swaps them back
        // at the next entry.
        ui->MDesc->clear();
        ui->LPare->hide();
        ui->PFrmAutomatic->show();
    }
    // 2., 3.
    QWidget *panel = ui->PFrmAutomatic;
    const ThumbGrid g = thumbGridFor(panel->width(), panel->height(), c);
    // 4.
    int n = int(Lthumbs.size());
    int x = (n % g.columns) * g.cellW + g.left;
    int y = (n / g.columns) * g.cellH + g.top;
    const int w = int(g.cellW * 0.95), h = int(g.cellH * 0.95);
    // A full panel is cleared and filled again from the top left. With cells 150 high and a top of
    // 10, row 1 starts at 160 and a thumbnail is 142 high, so it would end at 302: on a panel 300
    // high, it starts a new round.
    if (y + h > panel->height()) {
        ClearThumbs();
        x = g.left;
        y = g.top;
    }
    auto *t = new TWindowLessbasethumb();
    t->setdragmode(false);
    // copy() gives the thumbnail pixels of its own, independent of what the caller does with its
    // image afterwards.
    t->setbm(bm.copy());
    t->Setwidth(w);
    t->Setheight(h);
    // 5.
    QWidget *v = t->getvisualcontrol();
    v->setParent(panel);
    v->move(x, y);
    v->show();
    Lthumbs << t;
}

// ------------------------------------------------------------------ events

bool TWNDAuto::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->ETitol && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        int key = k->key();
        QChar ch = k->text().isEmpty() ? QChar() : k->text().at(0);
        // Only the first character of the key's text is judged. Returning true ends the event
        // here, so the box never sees a refused character.
        if (!k->text().isEmpty() && !ETitolKeyDown(key, ch))
            return true;
    } else if (o == ui->ETitol && e->type() == QEvent::KeyRelease) {
        ETitolKeyUp(static_cast<QKeyEvent *>(e)->key());
    } else if (o == ui->ETitol && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) {
        titleTooltip(ui->ETitol);
    } else if (o == ui->ScaleRoot && e->type() == QEvent::Resize) {
        ui->POTitolEnBlanc->setGeometry(ui->ScaleRoot->rect());
        if (m_docResize)
            QTimer::singleShot(0, this, [this] {
                if (m_docResize)
                    LDocResize();
            });
    } else if (e->type() == QEvent::Resize && o == m_templatesViewport) {
        SBTemplatesResize();
    } else if (e->type() == QEvent::Resize && o == m_catsViewport) {
        SBCatsResize();
    }
    return TBookForm::eventFilter(o, e);
}
