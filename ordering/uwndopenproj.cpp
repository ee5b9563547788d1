/*
 * Lists the user's projects found on disk, marks which of them the server also has, and shows the
 * chosen one with its thumbnails and price. Init prepares the main window's controls and calls
 * BuildProjectList; a click on a list button leads to ShowProjectDetails, which loads catalogue
 * and finishes as needed, reads the project file and ends in RefreshPurchaseSummary. The steps
 * share the session's current project, product and theme, and FCurrentBut, which points into the
 * button list and is reset whenever that list is cleared. DeInit blocks the lists again when the
 * step is left, and Init has to run before they react to clicks.
 */
#include "uwndopenproj.h"

#include "ui_uwndopenproj.h"

#include "busyscope.h"
#include "choicelist.h"
#include "cataloguepictures.h"
#include "datetime.h"
#include "documentresources.h"
#include "exceptions.h"
#include "imagefileutils.h"
#include "networkerrors.h"
#include "projectheader.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "storestyle.h"
#include "thumbrecords.h"
#include "thumbwidgets.h"
#include "ubasedocument.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "umagento.h"
#include "uprojdata.h"
#include "usession.h"
#include "usettings.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebproj.h"
#include "uwebtheme.h"
#include "uwndcistell.h"
#include "uwndimagethumb.h"
#include "uwndmain.h"
#include "uwndscreencontroller.h"
#include "uwndselacabados.h"
#include "uwndseltema.h"
#include "windowregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

const QString VirtualUserId = QStringLiteral("VIRTUALID");
// With this user id BuildProjectList skips the local scan, so the list stays empty.
const QString AdminUserId = QStringLiteral("ADMIN");

namespace {

const QString openProjHint = QStringLiteral("Para abrirlo pulsa continuar, para eliminarlo pulsa el icono de la papelera");
const QString openProjInstruction =
    QStringLiteral("Selecciona el proyecto que deseas abrir, podrás abrirlo a eliminarlo");

// The two constants above hold the untranslated text and pass through here at the moment they are
// shown, so the session's language at that time applies.
QString opTr(const QString &text)
{
    return TSession::instance()->Translate(text);
}

} // namespace

// Condenses three facts into the number kept in each list button. 1: readable, pictures complete,
// local only. 2: the same, and on the server. 3: unreadable and not on the server. 4: readable,
// pictures missing, local only. 5: on the server, while the local file is unreadable or lacks
// pictures. ShowProjectDetails depends on these values: 3 cannot be opened, 2 and 5 count as
// available online.
int projectState(bool readable, bool allPictures, bool onServer)
{
    if (!readable)
        return onServer ? 5 : 3;
    if (allPictures)
        return onServer ? 2 : 1;
    return onServer ? 5 : 4;
}

// Turns the position of a thumbnail into its caption. For apptype 0 the first picture is the cover
// and the rest are page spreads, whose numbering depends on whether the book begins and ends with
// a single page.
QString projectThumbCaption(int apptype, int firstLastSimple, int i, bool last)
{
    const auto num = [](int n) { return QString::number(n); };
    switch (apptype) {
    case 0:
        if (i == 0)
            return QStringLiteral("Tapas");
        // Spreads from the first page on: picture 1 gives 1-2, picture 3 gives 5-6.
        if (firstLastSimple == 0)
            return QStringLiteral("Páginas ") + num(2 * i - 1) + QLatin1Char('-') + num(2 * i);
        // Shifted by one page: picture 1 gives 2-3 and picture 3 gives 6-7.
        if (firstLastSimple == 2)
            return QStringLiteral("Páginas ") + num(2 * i) + QLatin1Char('-') + num(2 * i + 1);
        // With any other value the first page stands alone, and so does the last one. With five
        // pictures the captions are cover, 1, 2-3, 4-5 and 6. This test comes before the one for
        // the last picture, so a book with a single inner picture is still captioned page 1.
        if (i == 1)
            return QStringLiteral("Página 1");
        if (!last)
            return QStringLiteral("Páginas ") + num(2 * i - 2) + QLatin1Char('-') + num(2 * i - 1);
        return QStringLiteral("Página ") + num(2 * i - 2);
    case 5:
    case 6:
    case 7:
        // Two-sided products: index 0 is the front and every later index is captioned as the back.
        return i == 0 ? QStringLiteral("Cara") : QStringLiteral("Dorso");
    default:
        return QStringLiteral("Página ") + num(i + 1);
    }
}

// Whole columns for a box, after 20 units are set aside: a box of 500 with thumbnails of 150 gives
// 480 / 150 = 3. The result is at least 1, because placeThumbs divides by it.
int projectThumbColumns(int boxWidth, int thumbWidth)
{
    if (thumbWidth <= 0)
        return 1;
    return std::max(1, (boxWidth - 20) / thumbWidth);
}

TWNDOpenProj::TWNDOpenProj(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDOpenProj)
{
    ui->setupUi(this);
    // Both strips are handed to the main window in Init, so the form keeps its own pointers to
    // them instead of relying on the widget tree.
    m_top = ui->LTop;
    m_tools = ui->LEines;
    ui->LTop->hide();
    ui->LEines->hide();
    ui->LOpenOld->setMaximumHeight(0);
    ui->SBProjs->setWidget(new QWidget);
    ui->SBOldProjs->setWidget(new QWidget);
    ui->SBThumbs->setWidget(new QWidget);
    // The viewports are watched, not the scroll boxes, because the width of the viewport decides
    // how many buttons or thumbnails fit in a row.
    ui->SBProjs->viewport()->installEventFilter(this);
    ui->SBOldProjs->viewport()->installEventFilter(this);
    ui->SBThumbs->viewport()->installEventFilter(this);
    ui->ScaleRoot->installEventFilter(this);
    // The price window is created hidden and only its layout is shown, inside the right-hand
    // panel. The rest of the form reaches it through WNDCistell, so it must exist before
    // openEnabled, LoadRes or clearProjectList run.
    WNDCistell = new TWNDCistell(this);
    WNDCistell->hide();
    ui->RRight->layout()->addWidget(WNDCistell->LO());
    WNDCistell->OnOk = [this](TObject *sender) { OrderFromBrowser(sender); };
    // Sorting by date is the starting order. The pressed button is disabled as well, the same
    // state that sortButtonClicked leaves behind.
    ui->RBSortData->SetIsPressed(true);
    ui->RBSortData->SetEnabled(false);
    ui->RBSortOrig->hide();
    ui->RBSortData->OnClick = [this](TObject *) { RBSortDataClick(); };
    ui->RBSortName->OnClick = [this](TObject *) { RBSortNameClick(); };
    ui->RBSortOrig->OnClick = [this](TObject *) { RBSortOrigClick(); };
    ui->BOpen->OnClick = [this](TObject *) { BNextClick(); };
    wireProjectTools();
    hint(ui->RBSortData, QStringLiteral("Ordenar por fecha"));
    hint(ui->RBSortName, QStringLiteral("Ordenar por nombre"));
    hint(ui->RBSortOrig, QStringLiteral("Orden original"));
    hint(ui->BDelete, QStringLiteral("Eliminar el proyecto"));
    hint(ui->Bexport, QStringLiteral("Exportar el proyecto"));
    hint(ui->Bimport, QStringLiteral("Importar un proyecto"));
    hint(ui->BRename, QStringLiteral("Renombrar el proyecto"));
    hint(ui->BDuplicate, QStringLiteral("Crear una copia un proyecto"));
    hint(ui->BFaceBook, QStringLiteral("Compartir el proyecto con tus amistades"));
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // The availability labels too: the details write them for the
        // selected project, and a translation of the window afterwards
        // would put back the text the labels had when first translated.
        for (QObject *o : std::initializer_list<QObject *>{ui->LRenameDuplicate, ui->ERenameDuplicate, ui->LEntorno,
                                                           ui->MDesc, ui->SBProjs, ui->SBThumbs, ui->Lprod,
                                                           ui->SBOldProjs, ui->BShowOld, ui->LWeb, ui->LLocal})
            s->AddTranslateFMXObjectExclusion(o);
    }
    RegisterReadyForm(this);
}

// Buttons and thumbnails are deleted through their widgets only while the scaled root exists;
// without it the button lists are just emptied.
TWNDOpenProj::~TWNDOpenProj()
{
    if (scaleRoot()) {
        clearProjectList();
        clearThumbs();
        qDeleteAll(LoldProjs);
    }
    Lprojs.clear();
    LoldProjs.clear();
    // After clearThumbs this list is already empty, so the loop finds something only when the
    // branch above was skipped, and no thumbnail is deleted twice.
    for (TWindowLessImagethumb *t : std::as_const(Lthumbs))
        delete t;
    Lthumbs.clear();
    // A strip whose parent is no longer this form would not be destroyed as its direct child, so
    // it is deleted here. A null one is skipped.
    for (QPointer<QWidget> w : {m_top, m_tools})
        if (w && w->parent() != this)
            delete w.data();
}

// ------------------------------------------------------------------ controls

QWidget *TWNDOpenProj::LTop() const { return m_top; }
QWidget *TWNDOpenProj::LEines() const { return m_tools; }
QPlainTextEdit *TWNDOpenProj::MDesc() const { return ui->MDesc; }
QPlainTextEdit *TWNDOpenProj::LEntorno() const { return ui->LEntorno; }
TVertScrollBox *TWNDOpenProj::SBProjs() const { return ui->SBProjs; }
TVertScrollBox *TWNDOpenProj::SBOldProjs() const { return ui->SBOldProjs; }
TVertScrollBox *TWNDOpenProj::SBThumbs() const { return ui->SBThumbs; }
QLabel *TWNDOpenProj::Lprod() const { return ui->Lprod; }
QLabel *TWNDOpenProj::LWeb() const { return ui->LWeb; }
QLabel *TWNDOpenProj::LLocal() const { return ui->LLocal; }
QLabel *TWNDOpenProj::ImaWeb() const { return ui->ImaWeb; }
QLabel *TWNDOpenProj::ImaLocal() const { return ui->ImaLocal; }
QWidget *TWNDOpenProj::PDesc() const { return ui->PDesc; }
QWidget *TWNDOpenProj::PRepair() const { return ui->PRepair; }
QWidget *TWNDOpenProj::LOpenOld() const { return ui->LOpenOld; }
QWidget *TWNDOpenProj::ICQRCode() const { return ui->ICQRCode; }
TBitmapSpeedButton *TWNDOpenProj::BOpen() const { return ui->BOpen; }
// This button belongs to the price window, not to the form's own layout.
TBitmapSpeedButton *TWNDOpenProj::Bpreu() const { return WNDCistell->Bpreu(); }
TBitmapSpeedButton *TWNDOpenProj::BShowOld() const { return ui->BShowOld; }
TBitmapSpeedButton *TWNDOpenProj::BFaceBook() const { return ui->BFaceBook; }
TBitmapSpeedButton *TWNDOpenProj::RBSortOrig() const { return ui->RBSortOrig; }
TBitmapSpeedButton *TWNDOpenProj::RBSortData() const { return ui->RBSortData; }
TBitmapSpeedButton *TWNDOpenProj::RBSortName() const { return ui->RBSortName; }
TBitmapSpeedButton *TWNDOpenProj::BDelete() const { return ui->BDelete; }
TBitmapSpeedButton *TWNDOpenProj::Bexport() const { return ui->Bexport; }
TBitmapSpeedButton *TWNDOpenProj::Bimport() const { return ui->Bimport; }
TBitmapSpeedButton *TWNDOpenProj::BRename() const { return ui->BRename; }
TBitmapSpeedButton *TWNDOpenProj::BDuplicate() const { return ui->BDuplicate; }
QLineEdit *TWNDOpenProj::ERenameDuplicate() const { return ui->ERenameDuplicate; }
TBitmapSpeedButton *TWNDOpenProj::BRenameDuplicateOk() const { return ui->BRenameDuplicateOk; }

// For code that cannot work without the main window and uses the result unchecked. Places that can
// do without it ask wndscreencontroller() and test for null.
Twndscreencontroller *TWNDOpenProj::host()
{
    return requiredMainWindow(QStringLiteral("TWNDOpenProj"));
}

// The handlers keep the untranslated text and look up the main window on each event, so a hint
// follows the current language and is skipped when there is no main window.
void TWNDOpenProj::hint(TBitmapSpeedButton *b, const QString &text)
{
    b->OnMouseEnter = [b, text](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(opTr(text), b);
    };
    b->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
}

void TWNDOpenProj::setDesc(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->MDesc, text);
    else
        ui->MDesc->setPlainText(text);
}

// Opening a project and ordering it straight from the list have the same conditions, so both
// buttons are switched together.
void TWNDOpenProj::openEnabled(bool on)
{
    ui->BOpen->SetEnabled(on);
    WNDCistell->Bpreu()->SetEnabled(on);
}

QString TWNDOpenProj::projectsFolder() const
{
    return TSession::GetAppDir() + DIR_PROJECTS;
}

// Zero means that nothing is selected. It cannot be confused with a state, since projectState
// returns 1 to 5.
int TWNDOpenProj::selectedState() const
{
    return FCurrentBut ? FCurrentBut->tagInteger : 0;
}

// Lays the lists out again when their visible area changes and keeps the message panels centred: a
// panel 400 wide in a root of 1000 goes to x = 300. Resizes that arrive before the form is ready
// are left alone. The event is always passed on to the base class and never swallowed here.
bool TWNDOpenProj::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize && IsFormReady(this)) {
        if (o == ui->SBProjs->viewport())
            layoutList(ui->SBProjs, Lprojs);
        else if (o == ui->SBOldProjs->viewport())
            layoutList(ui->SBOldProjs, LoldProjs);
        else if (o == ui->SBThumbs->viewport())
            placeThumbs();
        else if (o == ui->ScaleRoot)
            for (QWidget *p : {static_cast<QWidget *>(ui->PRepair), static_cast<QWidget *>(ui->PDelete),
                               static_cast<QWidget *>(ui->PRenameDuplicate), static_cast<QWidget *>(ui->PImport),
                               static_cast<QWidget *>(ui->PImport2)})
                p->move((ui->ScaleRoot->width() - p->width()) / 2, (ui->ScaleRoot->height() - p->height()) / 2);
    }
    return TBookForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ step

void TWNDOpenProj::LoadRes(const QString &dir)
{
    // Must come before the buttons are styled, because they take the negated flag as their
    // argument: a new folder forces their pictures to be loaded again.
    if (dir != lastresdir)
        Resloaded = false;
    if (Twndscreencontroller *main = wndscreencontroller()) {
        TSession *s = TSession::instance();
        const bool full = s->genconfig && s->genconfig->fullstrokebuttons;
        // Only the sort buttons and project tools follow the full-stroke setting; the buttons in
        // the second group always get false.
        for (TBitmapSpeedButton *b : {ui->RBSortOrig, ui->RBSortName, ui->RBSortData, ui->BRename, ui->BDuplicate,
                                      ui->BDelete, ui->Bimport, ui->Bexport})
            main->LoadButStyle(b, !Resloaded, full);
        for (TBitmapSpeedButton *b : {ui->BOpen, ui->Bok, ui->BCancel, ui->BOK2, ui->BCancel2, ui->BOk3, ui->Bcancel3,
                                      WNDCistell->Bpreu(), ui->BRenameDuplicateOk, ui->BRenameDuplicatecancel,
                                      ui->BRepairOk, ui->BShowOld, ui->BopenOld})
            main->LoadButStyle(b, !Resloaded, false);
    }
    TBookForm::LoadRes(dir);
}

// Takes over the main window for this step: progress, navigation buttons, top strip and tool bar.
// The project tools and the open button are disabled first and stay so until ShowProjectDetails
// has loaded a project. The list is built before the final translation pass, which leaves out the
// objects excluded in the constructor.
bool TWNDOpenProj::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 2.
    main->ButLinksVisible(false);
    shellLog(QStringLiteral("Open project"), false);
    // 3.
    for (TBitmapSpeedButton *b : {ui->BRename, ui->BDuplicate, ui->BDelete, ui->Bexport})
        b->SetEnabled(false);
    openEnabled(false);
    main->setprogress(pt_open, 0);
    ui->Lprod->clear();
    main->SetDesc(ui->LEntorno, opTr(openProjInstruction));
    // 4.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    // The button is shared by the steps. An empty handler replaces whatever was set before, so the
    // action of another step cannot run from here.
    next->OnClick = [](TObject *) {};
    next->hide();
    prior->OnMouseEnter = [main, prior](TObject *) { main->showhint(opTr(QStringLiteral("Volver al inicio")), prior); };
    prior->OnMouseLeave = [main](TObject *) { main->hidehint(); };
    prior->OnClick = [this](TObject *) { BPriorClick(); };
    // 5.
    main->SetTop(ui->LTop);
    main->setStepToolBar(ui->LEines);
    // 6.
    ui->SBProjs->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    ui->SBThumbs->setEnabled(true);
    ui->PDesc->hide();
    ui->BFaceBook->SetEnabled(false);
    // 7.
    BuildProjectList();
    // 8. The previous program's projects, for the store that lists them.
    const BookConfigValues &config = bookConfig();
    // Both the store and the substore have to match. An empty setting turns the old list off, even
    // for a session whose store id is empty too.
    if (!config.OLDSOFTWARE_STORE.isEmpty() && s->storeid == config.OLDSOFTWARE_STORE &&
        s->substoreid == config.OLDSOFTWARE_SUBSTORE)
        FindOldProjects();
    // 9.
    showOldList(ui->BShowOld->tagInteger == 1);
    // 10.
    prior->SetEnabled(true);
    prior->show();
    s->TranslateFMXObject(ui->ScaleRoot);
    main->SetUrlHelp(QString(), true);
    main->SetUrlPrice(QString());
    return true;
}

// Releases what Init took, and copes with a main window that is already gone. The list stays
// visible but lets the mouse through, so no project can be chosen while another step is active.
void TWNDOpenProj::DeInit()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (main)
        main->setStepToolBar(nullptr);
    if (m_tools && main)
        m_tools->hide();
    ui->SBProjs->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ui->SBThumbs->setEnabled(false);
    for (QWidget *p : {static_cast<QWidget *>(ui->PRepair), static_cast<QWidget *>(ui->PDelete),
                       static_cast<QWidget *>(ui->PRenameDuplicate), static_cast<QWidget *>(ui->PImport)})
        p->hide();
    openEnabled(false);
    if (main)
        main->BPrior()->SetEnabled(false);
    ui->PDesc->hide();
    ui->BFaceBook->SetEnabled(false);
}

void TWNDOpenProj::SetDescription()
{
    setDesc(opTr(openProjHint));
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->LEntorno, opTr(openProjInstruction));
    else
        ui->LEntorno->setPlainText(opTr(openProjInstruction));
    // The summary is computed again only when a project is selected; without one there is nothing
    // to price.
    if (FCurrentBut)
        RefreshPurchaseSummary();
}

void TWNDOpenProj::BPriorClick()
{
    // Disabled first, so that neither opening nor ordering can start while the local resources are
    // being cleared and the step changes.
    openEnabled(false);
    TSession::instance()->ClearLocalResources();
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDMain")));
}

void TWNDOpenProj::PostOnImageGetted(TObject *, bool)
{
    // The stream is the job's byte array, read from its start by every
    // reader; only the folder needs to be there.
    QDir().mkpath(invoiceOptionsFolder());
}

void TWNDOpenProj::PostOnSubImageGetted(TObject *sender, bool cancel)
{
    // Goes on only when the option that owns the download is tied to a bitmap button through
    // data2; other senders are ignored.
    auto *o = downloadOwner<TWebAcabadoOption>(sender);
    if (o && dynamic_cast<TBitmapSpeedButton *>(o->data2))
        PostOnImageGetted(sender, cancel);
}

void TWNDOpenProj::PostOnIcoGetted(TObject *, bool) {}

void TWNDOpenProj::PostOnSubIcoGetted(TObject *, bool) {}

// ------------------------------------------------------------------ list

void TWNDOpenProj::clearThumbs()
{
    QWidget *content = ui->SBThumbs->widget();
    if (content)
        content->setUpdatesEnabled(false);
    // Painting is suspended while the thumbnails go, so the box does not redraw after every single
    // one.
    for (TWindowLessImagethumb *t : std::as_const(Lthumbs))
        TWindowLessbasethumb::dispose(t);
    Lthumbs.clear();
    if (content) {
        content->setUpdatesEnabled(true);
        // Height zero takes away the scroll range of the old thumbnails; placeThumbs sets the real
        // height again.
        content->resize(content->width(), 0);
        content->update();
    }
}

void TWNDOpenProj::clearProjectList()
{
    if (QScrollBar *bar = ui->SBProjs->verticalScrollBar())
        bar->setValue(0);
    if (QScrollBar *bar = ui->SBProjs->horizontalScrollBar())
        bar->setValue(0);
    ui->SBProjs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *content = ui->SBProjs->widget();
    if (content)
        content->setUpdatesEnabled(false);
    // FCurrentBut points to one of these buttons, so it has to be reset further down before
    // anybody reads its state.
    qDeleteAll(Lprojs);
    Lprojs.clear();
    if (content) {
        content->setUpdatesEnabled(true);
        content->update();
    }
    FCurrentBut = nullptr;
    // No project chosen: no summary of the last one either.
    WNDCistell->Clear();
}

// Builds the list from the local project files and uses the server's answer only to mark them: a
// project that exists just on the server gets no button. Old buttons and thumbnails are removed
// first. At the end the session's current project is selected again if its thumbnails are on disk.
void TWNDOpenProj::BuildProjectList()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *http = THttpUtil::instance();
    // 1.
    clearProjectList();
    clearThumbs();
    setDesc(opTr(QStringLiteral("Obteniendo la lista de los proyectos")));
    {
        BusyScope busy(main);
        // 2.
        std::vector<std::unique_ptr<TwebProj>> web;
        if (http->Online) {
            try {
                ServerCallScope call;
                web = http->GetWebProjects(s->userid);
            } catch (const std::exception &e) {
                // A failing server does not stop the list. The user is told, the window goes
                // offline, and with an empty server list every project below counts as local only.
                shellLog(QStringLiteral("Getwebprojects:") + exceptionMessage(e), true);
                main->showmessage(opTr(QStringLiteral("No ha sido posible obtener la lista de proyectos del servidor.")));
                main->SetOffline(nullptr);
                web.clear();
            }
        }
        const auto onServer = [&web](const QString &id) {
            return std::any_of(web.begin(), web.end(), [&id](const auto &p) { return p->id == id; });
        };
        // 3.
        if (s->userid != AdminUserId) {
            QDirIterator it(projectsFolder(), {QStringLiteral("*.xml")}, QDir::Files);
            while (it.hasNext()) {
                const QString file = it.next();
                // The file name without its last extension is the project's id. The same id names
                // the picture folder and is what the server's list is searched for.
                const QString id = QFileInfo(file).completeBaseName();
                // The header and the names of the user's pictures are all
                // the list needs: no page object is made.
                TProjectListInfo info;
                bool readable = true;
                bool all = false;
                try {
                    ScanProjectForList(file, info);
                    all = UserFilesPresent(info.userfiles, safeJoin(projectsFolder(), id));
                } catch (const std::exception &e) {
                    shellLog(QStringLiteral("Local project read error (") + file + QStringLiteral("):") +
                                 exceptionMessage(e),
                             true);
                    // An unreadable file stays in the loop with whatever was read from it. It can
                    // still be listed, as state 3 or 5, so that the user is able to remove it.
                    readable = false;
                }
                QString &userid = info.userid;
                const QString &name = info.projectname;
                if (userid.isEmpty()) {
                    // A file without its owner lists only when the server
                    // says it is this user's; offline it lies on the
                    // customer's own disk.
                    if (http->Online) {
                        try {
                            ServerCallScope call;
                            userid = http->IsUserDocOwner(file, s->userid) ? s->userid : QString();
                        } catch (const std::exception &e) {
                            shellLog(QStringLiteral("IsUserDocOwner:") + exceptionMessage(e), true);
                            userid.clear();
                        }
                    } else {
                        userid = s->userid;
                    }
                }
                // Files of other users of this computer are passed over. An owner that could not
                // be confirmed was left empty above and does not match a signed-in user.
                if (userid != s->userid)
                    continue;
                // Falls back to the id, so that a project without a name, or one whose header
                // could not be read, still has a label.
                TBitmapSpeedButton *b = main->CreaBut(name.isEmpty() ? id : name, ui->SBProjs, Lprojs);
                main->SetDefCheckedBut(b);
                b->setProperty("TagString", id);
                b->tagdate = info.date;
                // ShowProjectDetails reads this state and may lower it later, when the file has
                // vanished or no longer opens.
                b->tagInteger = projectState(readable, all, onServer(id));
                b->OnClick = [this, b](TObject *) { ShowProjectDetails(b); };
            }
        }
    }
    // 4.
    setDesc(opTr(openProjHint));
    SortProjects();
    // 5.
    if (ui->BShowOld->tagInteger != 0 || !s->currentproj)
        return;
    for (TBitmapSpeedButton *b : std::as_const(Lprojs)) {
        const QString id = b->property("TagString").toString();
        // The thumbnails must already be there, so this automatic selection does not begin with a
        // thumbnail download.
        if (safeJoin(projectsFolder(), id + QStringLiteral(".xml")) == s->currentproj->filename &&
            QFileInfo::exists(safeJoin(safeJoin(projectsFolder(), id), QStringLiteral("thumbs.zip")))) {
            ShowProjectDetails(b);
            break;
        }
    }
}

// Sorts the list itself, not just its display, and then places the buttons. Dates run from newest
// to oldest, names ignore case and follow the locale's order. The sort is stable, so equal entries
// keep their previous order; with neither button pressed the order is left untouched.
void TWNDOpenProj::layoutList(TVertScrollBox *SB, QList<TBitmapSpeedButton *> &L)
{
    QWidget *content = SB->widget();
    if (content)
        content->setUpdatesEnabled(false);
    if (ui->RBSortData->IsPressed()) {
        std::stable_sort(L.begin(), L.end(),
                         [](const TBitmapSpeedButton *a, const TBitmapSpeedButton *b) { return a->tagdate > b->tagdate; });
    } else if (ui->RBSortName->IsPressed()) {
        std::stable_sort(L.begin(), L.end(), [](const TBitmapSpeedButton *a, const TBitmapSpeedButton *b) {
            return QString::localeAwareCompare(a->text().toLower(), b->text().toLower()) < 0;
        });
    }
    placeChoiceButtons(SB, L);
    if (content) {
        content->setUpdatesEnabled(true);
        content->update();
    }
}

void TWNDOpenProj::SortProjects()
{
    layoutList(ui->SBProjs, Lprojs);
    layoutList(ui->SBOldProjs, LoldProjs);
}

// Makes the three buttons act as one choice: the clicked one is pressed and disabled, the others
// are released and enabled. It has to happen before SortProjects, because layoutList reads the
// pressed state to pick the order.
void TWNDOpenProj::sortButtonClicked(TBitmapSpeedButton *clicked, bool sort)
{
    for (TBitmapSpeedButton *b : {ui->RBSortOrig, ui->RBSortData, ui->RBSortName}) {
        b->SetIsPressed(b == clicked);
        b->SetEnabled(b != clicked);
    }
    if (sort)
        SortProjects();
}

void TWNDOpenProj::RBSortDataClick()
{
    sortButtonClicked(ui->RBSortData, true);
}

void TWNDOpenProj::RBSortNameClick()
{
    sortButtonClicked(ui->RBSortName, true);
}

void TWNDOpenProj::RBSortOrigClick()
{
    sortButtonClicked(ui->RBSortOrig, false);
}

// ------------------------------------------------------------------ details

bool TWNDOpenProj::loadCatalogueForDetails()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    const bool jng = s->genconfig && s->genconfig->data && s->genconfig->data->downloadinjng;
    // The catalogue is kept in the session, so it is fetched for the first project shown and found
    // ready for later ones. A failure returns false, and the caller then closes the open button
    // and goes offline.
    if (!s->store) {
        setDesc(opTr(QStringLiteral("Obteniendo la lista de los productos")));
        try {
            const CataloguePictureHandlers h = cataloguePictureHandlers();
            ServerCallScope call;
            s->store = THttpUtil::instance()->GetProducts(
                QStringLiteral("DESKTOP"), s->storeid, s->substoreid, s->isadmin, h.OnImageStoreGetted,
                h.OnImageEntornoGetted, h.OnIcoEntornoGetted, h.OnImageCatGetted, h.OnIcoCatGetted,
                h.OnImageProdGetted, h.OnProdThemeImageGetted, h.OnIcoprodGetted, jng, true);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetProducts:") + exceptionMessage(e), true);
            return false;
        }
        setDesc(opTr(QStringLiteral("Productos obtenidos")));
    }
    if (!s->LMainThemes) {
        setDesc(opTr(QStringLiteral("Obteniendo la lista de temas")));
        try {
            loadMainThemes();
        } catch (const std::exception &e) {
            // Unlike the product list above, the log flag here depends on the error: it is true
            // only for errors that do not come from the network.
            shellLog(QStringLiteral("GetThemes:") + exceptionMessage(e), IsNonNetworkError(e));
            return false;
        }
        setDesc(opTr(QStringLiteral("Temas obtenidos")));
    }
    (void)main;
    return true;
}

bool TWNDOpenProj::ensureFinishesCatalogue()
{
    TSession *s = TSession::instance();
    // Loaded once per session. Both the project details and the price summary call this, so
    // whichever comes first pays for the download.
    if (s->LAcabados)
        return true;
    setDesc(opTr(QStringLiteral("Obteniendo la lista de acabados")));
    try {
        loadFinishesCatalogue();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("GetAcabados:") + exceptionMessage(e), true);
        return false;
    }
    setDesc(opTr(QStringLiteral("Acabados obtenidos")));
    return true;
}

// Restores on the product the finishes that the project file names. It returns false when the
// product has a finish that the catalogue does not know, since neither a choice nor a price could
// be made for it. A file whose finishes cannot be read is only logged; the finishes it did not
// deliver stay without a choice.
bool TWNDOpenProj::chooseProjectFinishes(const QString &filename)
{
    TSession *s = TSession::instance();
    QStringList chosen;
    try {
        GetDocAcabados(filename, chosen);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("GetDocAcabados:") + exceptionMessage(e), true);
    }
    for (TprodAcabado *pa : s->prod->Lacabados) {
        // The product object is shared by all projects that use it, so the choice made for the
        // previous project has to be wiped first.
        pa->selected = nullptr;
        TwebAcabado *a = s->findacabado(pa->id);
        if (!a)
            continue;
        for (TSubprodAcabado *sub : pa->L)
            if (chosen.contains(sub->id)) {
                // The first option of the finish that the file names wins, and the rest are not
                // looked at.
                pa->selected = a->Find2(sub->id);
                break;
            }
    }
    // The presets, with what the product and the book's pages allow, come
    // with the prices (chooseAcabados), as in the order window.
    for (TprodAcabado *pa : s->prod->Lacabados) {
        // A finish left unselected is accepted as long as the catalogue knows it, because
        // chooseAcabados fills in the presets later.
        if (pa->selected || s->findacabado(pa->id))
            continue;
        shellLog(QStringLiteral("No existe el acabado ") + pa->id + QStringLiteral(" del producto ") + s->prod->name(),
                 true);
        return false;
    }
    return true;
}

// Loads and shows one project, from cheap checks to slow ones: state, catalogue, file header,
// product and theme, finishes, thumbnails, price. The session's entorno, product and theme are
// replaced on the way, so the later steps and the order work on this project. Failures up to the
// finishes end the method early; a thumbnail failure does not.
void TWNDOpenProj::ShowProjectDetails(TBitmapSpeedButton *button)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    BusyScope busy(main);
    // A second click during the downloads would start this method again halfway through. The guard
    // below gives the clicks back on every way out, exceptions included.
    ui->SBProjs->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    struct ClicksBack
    {
        QWidget *w;
        ~ClicksBack() { w->setAttribute(Qt::WA_TransparentForMouseEvents, false); }
    } clicksBack{ui->SBProjs};
    clearThumbs();
    // 2.
    FCurrentBut = button;
    for (TBitmapSpeedButton *b : std::as_const(Lprojs)) {
        // The chosen button is disabled, so a further click on it does not load the same project
        // again.
        b->SetIsPressed(b == button);
        b->SetEnabled(b != button);
    }
    // 3.
    const QString id = button->property("TagString").toString();
    const QString file = safeJoin(projectsFolder(), id + QStringLiteral(".xml"));
    const QString folder = safeJoin(projectsFolder(), id);
    if (!s->currentproj)
        s->currentproj = std::make_unique<Tprojdata>();
    s->currentproj->filename = file;
    // A file removed after the list was made has no header to read: it
    // shows as a file that cannot be read.
    if (!QFileInfo::exists(file))
        button->tagInteger = 3;
    // 4.
    if (button->tagInteger == 3) {
        busy.stop();
        m_webIcon = QStringLiteral("iconprojunavailableweb");
        ui->LWeb->setText(opTr(QStringLiteral("No disponible en linea")));
        m_localIcon = QStringLiteral("iconprojunavailablelocal");
        ui->LLocal->setText(QStringLiteral("No disponible en local"));
        openEnabled(false);
        ui->PDesc->show();
        ui->BFaceBook->SetEnabled(false);
        webdeleteenabled = true;
        // A file that cannot be read can still be removed; nothing else
        // works on it.
        ui->BDelete->SetEnabled(true);
        for (TBitmapSpeedButton *b : {ui->Bexport, ui->BRename, ui->BDuplicate})
            b->SetEnabled(false);
        main->showmessage(opTr(QStringLiteral("El documento contiene errores y no se puede abrir")));
        return;
    }
    // 5.
    s->currentproj->webavailable = button->tagInteger == 2 || button->tagInteger == 5;
    if (s->currentproj->webavailable) {
        m_webIcon = QStringLiteral("iconprojavailableweb");
        ui->LWeb->setText(opTr(QStringLiteral("Disponible en linea")));
        ui->ICQRCode->show();
    } else {
        m_webIcon = QStringLiteral("iconprojunavailableweb");
        ui->LWeb->setText(opTr(QStringLiteral("No disponible en linea")));
        ui->ICQRCode->hide();
    }
    m_localIcon = QStringLiteral("iconprojavailablelocal");
    ui->LLocal->setText(opTr(QStringLiteral("Disponible en local")));
    // Common ending for a failed catalogue or failed finishes: without them the project can be
    // neither opened nor priced.
    const auto stop = [&] {
        openEnabled(false);
        main->SetOffline(nullptr);
        busy.stop();
    };
    // 6.
    if (!loadCatalogueForDetails()) {
        stop();
        return;
    }
    // 7.
    webdeleteenabled = true;
    QString head, tail, prodid, themeid, entornoid;
    if (QFileInfo::exists(file)) {
        try {
            // 10485760 bytes are 10 MiB (10 x 1024 x 1024). Only a larger file is passed to
            // FixDocument, and that has to happen before its header is read.
            if (FileSizeByName(file) > 10485760)
                TBasedocument::FixDocument(file);
            const TDocInfo info = GetDocInfo(file);
            s->currentproj->name = info.projectname;
            prodid = info.productid;
            themeid = info.themeid;
            entornoid = info.entornoid;
            head = info.projectname + QStringLiteral(" - ");
            tail = QString::number(info.getfisicalpagecount) + QLatin1Char(' ') + opTr(QStringLiteral("páginas")) +
                   QStringLiteral(" - ") +
                   projectDateText(info.data);
        } catch (const std::exception &e) {
            // Read well when listed, broken now: shown as unreadable.
            shellLog(QStringLiteral("Local project read error (") + file + QStringLiteral("):") + exceptionMessage(e),
                     true);
            // Gives 5 when the server has the project, otherwise 3. With 3 the method calls itself
            // once more, and that call ends in step 4, so the recursion stops there. With 5 it
            // goes on with whatever ids were read, and the checks in step 11 decide whether the
            // project can be opened.
            button->tagInteger = projectState(false, false, s->currentproj->webavailable);
            if (button->tagInteger == 3)
                return ShowProjectDetails(button);
        }
    }
    // 8.
    s->entorno = s->FindEntorno(entornoid);
    s->prod = s->Findproduct(prodid);
    s->theme = s->FindTheme(themeid);
    // A product whose file names no known entorno takes the one two levels above it in the
    // catalogue, if both parents exist.
    if (!s->entorno && s->prod && s->prod->pare && s->prod->pare->pare)
        s->entorno = s->prod->pare->pare;
    // 9.
    if (s->prod) {
        // The catalogue must be there first, because chooseProjectFinishes looks up each finish of
        // the product in it.
        if (!ensureFinishesCatalogue() || !chooseProjectFinishes(file)) {
            stop();
            return;
        }
    }
    // 10.
    if (s->entorno && s->prod && s->theme) {
        const QString thumbs = safeJoin(folder, QStringLiteral("thumbs.zip"));
        if (!QFileInfo::exists(thumbs)) {
            setDesc(opTr(QStringLiteral("Descargando las miniaturas")));
            try {
                QDir().mkpath(folder);
                ServerCallScope call;
                THttpUtil::instance()->Loadthumbs(thumbs, s->userid, id, false);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("Loadthumbs:") + exceptionMessage(e), false);
                // A partial file must not remain: the next visit would find it, skip the download
                // and try to read it.
                QFile::remove(thumbs);
            }
        } else {
            setDesc(opTr(QStringLiteral("Leyendo las miniaturas")));
            try {
                QFile f(thumbs);
                if (!f.open(QIODevice::ReadOnly))
                    throw Exception(f.errorString());
                LoadProjectThumbnails(f.readAll(), s->prod->FirstLastSimple);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("thumbs.zip:") + exceptionMessage(e), true);
                // LoadProjectThumbnails throws at the first bad picture and leaves the earlier
                // ones in the list, so they are removed here. The project itself can still be
                // opened.
                clearThumbs();
                main->showmessage(opTr(QStringLiteral("La previsualización del proyecto no está disponible")));
            }
        }
    }
    // 11.
    bool openable = true;
    if (!s->entorno) {
        openable = false;
        main->showmessage(opTr(QStringLiteral("El catálogo no es correcto")));
    } else if (!s->prod) {
        openable = false;
        main->showmessage(opTr(QStringLiteral("El producto no está en el catálogo")));
    } else if (!s->theme) {
        openable = false;
        main->showmessage(opTr(QStringLiteral("El tema no está en el catálogo")));
        // The user has been told that the theme is missing, but the first theme of the product's
        // first main theme stands in for it, so the project can be opened after all. If that list
        // or main theme is empty, it stays closed.
        if (!s->prod->LThemes.isEmpty()) {
            if (TWebMainTheme *m = s->FindMainTheme(s->prod->LThemes.first()); m && !m->L.isEmpty()) {
                s->theme = m->L.first();
                openable = true;
            }
        }
    }
    openEnabled(openable);
    // 12.
    if (openable) {
        head += s->prod->name();
        queueThemeDecorations(s->theme);
        // Runs only for an openable project, because the summary needs the product and finishes
        // set above.
        RefreshPurchaseSummary();
    }
    // 13.
    ui->BFaceBook->SetEnabled(s->currentproj->webavailable);
    ui->PDesc->show();
    ui->Lprod->setText(head + QStringLiteral(" - ") + tail);
    setDesc(opTr(openProjHint));
    busy.stop();
    // Enabled even when the project cannot be opened, so that one whose product has left the
    // catalogue can still be exported, renamed, copied or deleted.
    for (TBitmapSpeedButton *b : {ui->BDelete, ui->Bexport, ui->BRename, ui->BDuplicate})
        b->SetEnabled(true);
}

// Reads the picture records and makes one captioned thumbnail of each. The second argument is
// passed on to projectThumbCaption as firstLastSimple. All records are collected before the first
// caption is made, because the caption of the last picture differs and the total must be known.
void TWNDOpenProj::LoadProjectThumbnails(const QByteArray &data, int a)
{
    TSession *s = TSession::instance();
    const int apptype = s->prod ? s->prod->apptype : 0;
    QList<QByteArray> pictures;
    readThumbRecords(data, [&pictures](int, const QByteArray &picture) { pictures.append(picture); });
    Twndscreencontroller *main = wndscreencontroller();
    for (int i = 0; i < pictures.size(); ++i) {
        auto *t = new TWindowLessImagethumb(false);
        t->Setwidth(t->width() * 1.5f);
        t->Setheight(t->height() * 1.5f);
        t->HideNum();
        t->setdragmode(false);
        // Translated word by word, so the dictionary needs only the word and not every page
        // number: "Páginas 3-4" is looked up as "Páginas" and as "3-4".
        const QStringList words = projectThumbCaption(apptype, a, i, i == pictures.size() - 1).split(QLatin1Char(' '));
        QStringList translated;
        for (const QString &w : words)
            translated.append(s->Translate(w));
        t->setText(translated.join(QLatin1Char(' ')));
        QImage bm;
        if (!bm.loadFromData(pictures[i])) {
            // This thumbnail is not in the list yet, so nobody else would delete it.
            delete t;
            throw Exception(QStringLiteral("thumbs.zip: record ") + QString::number(i) + QStringLiteral(" is no picture"));
        }
        t->setbm(bm);
        t->getvisualcontrol()->setHitTest(false);
        Lthumbs.append(t);
        if (main)
            main->progress(0, false);
    }
    QWidget *content = ui->SBThumbs->widget();
    content->setUpdatesEnabled(false);
    // The thumbnails join the window only after all pictures have been decoded, and with painting
    // suspended, so a broken file never shows half a row.
    for (TWindowLessImagethumb *t : std::as_const(Lthumbs)) {
        t->getvisualcontrol()->setParent(content);
        t->getvisualcontrol()->show();
    }
    placeThumbs();
    content->setUpdatesEnabled(true);
}

// Places the thumbnails row by row with gaps of 5, taking the first one's size for all. With
// thumbnails of 150 x 100 in 3 columns, index 4 falls in column 1, row 1: x = 155 + 5 = 160, y =
// 105 + 5 = 110, and the content becomes 215 high.
void TWNDOpenProj::placeThumbs()
{
    if (Lthumbs.isEmpty())
        return;
    const int w = int(Lthumbs.first()->width());
    const int h = int(Lthumbs.first()->height());
    const int c = projectThumbColumns(ui->SBThumbs->viewport()->width(), w);
    int bottom = 0;
    for (int i = 0; i < Lthumbs.size(); ++i) {
        const int x = (w + 5) * (i % c) + 5;
        const int y = (h + 5) * (i / c) + 5;
        Lthumbs[i]->getvisualcontrol()->setLogicalPos(x, y);
        bottom = y + h + 5;
    }
    if (QWidget *content = ui->SBThumbs->widget())
        content->resize(ui->SBThumbs->viewport()->width(), bottom);
}

// Computes the price of the selected project as the order would. It does nothing without a product
// or current project, and leaves the previous summary standing when the file cannot be read.
void TWNDOpenProj::RefreshPurchaseSummary()
{
    TSession *s = TSession::instance();
    if (!s->prod || !s->currentproj)
        return;
    // 1.
    if (!ensureFinishesCatalogue()) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->SetOffline(nullptr);
        return;
    }
    // 2.
    m_baseTemplates.clear();
    m_fisicalpages = 0;
    try {
        // The call needs a place for each of these values; only the templates and the page count
        // are used afterwards.
        QString name, userid, prodid, themeid, entornoid, origprojid, version, missing;
        TDateTime date = 0;
        bool fromautomatic = false;
        int fill = 0;
        ListDocumentResources(s->currentproj->filename, &m_baseTemplates, s->GetDirImas(), s->prod->FirstLastSimple,
                              name, date, userid, prodid, themeid, entornoid, origprojid, fromautomatic, version,
                              m_fisicalpages, nullptr, nullptr, missing, fill);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("RefreshPurchaseSummary:") + exceptionMessage(e), true);
        return;
    }
    // 3. The choice the order window and the order make, for the same
    // pages, then what each option adds against the finish left out.
    chooseAcabados(m_fisicalpages, &m_baseTemplates);
    for (TprodAcabado *pa : s->prod->Lacabados) {
        TwebAcabado *a = s->findacabado(pa->id);
        if (!a)
            continue;
        // A price that cannot be computed (no shipping for the province or
        // the weight, no tariff) is logged; the summary then shows its "?".
        try {
            // The base is the price with this finish left out. Each option then stores its
            // difference: a base of 30 and a price of 34.5 with the option give 4.5. The try block
            // covers one finish at a time, so a failure leaves the others priced.
            const float without = TWNDCistell::GoodsPrice(
                m_fisicalpages, TWNDCistell::GetLAcabados(pa, nullptr, nullptr), &m_baseTemplates);
            for (TWebAcabadoCatOption *cat : a->LCatOptions)
                for (TWebAcabadoOption *o : cat->LOptions)
                    o->TagFloat =
                        TWNDCistell::GoodsPrice(m_fisicalpages, TWNDCistell::GetLAcabados(nullptr, o, nullptr),
                                                &m_baseTemplates) -
                        without;
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("RefreshPurchaseSummary:") + exceptionMessage(e), true);
        }
    }
    // 4.
    WNDCistell->GetPreu(m_fisicalpages, &m_baseTemplates, false);
}
