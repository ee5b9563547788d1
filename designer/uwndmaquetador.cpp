/*
 * Runs the book designer's window: it builds the view, the tool bar and the panels around one
 * document and takes them down again in a fixed order. FormCreate makes the light panels and the
 * timers at once and gives the heavy panels makers, which makeNextLaterPanel runs one per
 * event-loop turn. Init2 starts the work on an opened document; DeInit stops it and closes the
 * document while reloaddoc is set. Zoom and preview both end in ApplyZoom, which derives the
 * document's dpi from the view's size and FZoom. Worker figures are stored under a lock and copied
 * to the screen by a timer.
 */
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "uwndcolor.h"
#include "uwnddegradats.h"

#include "admintools.h"
#include "clock.h"
#include "designerfiles.h"
#include "designerviewport.h"
#include "documentresources.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "rounding.h"
#include "ufrmimasshow.h"
#include "usessionworkers.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "panelsupport.h"
#include "propertypanels.h"
#include "upospanel.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubaseffect.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "ufacebook2.h"
#include "ufbalbum.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "templateloader.h"
#include "uwnddelpages.h"
#include "wizardhooks.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>

namespace {

// Ten minutes, 600000 ms, until set otherwise. Atomic, so it can be read and set from different
// threads without a lock.
std::atomic<int> g_saveConfirmationTimeoutMs{10 * 60 * 1000};

// The page object control classes a clipart drag leaves taking the mouse.
bool isClipartObject(const TObject *o)
{
    return dynamic_cast<const TDtpClipArt *>(o) != nullptr;
}

// Without a session there is no translator, and the text is returned as it came.
QString mqTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

} // namespace

int SaveConfirmationTimeoutMs()
{
    return g_saveConfirmationTimeoutMs;
}

void setSaveConfirmationTimeoutMs(int ms)
{
    g_saveConfirmationTimeoutMs = ms;
}

TWNDMaquetador *wndmaquetador()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

// ------------------------------------------------------------------ creation and destruction

TWNDMaquetador::TWNDMaquetador(QWidget *parent) : TBookForm(parent), ui(std::make_unique<Ui::TWNDMaquetador>())
{
    ui->setupUi(this);
    FormCreate();
}

TWNDMaquetador::~TWNDMaquetador()
{
    // The members, ui among them, are destroyed only after this body, so FormDestroy can still
    // reach the controls.
    FormDestroy();
}

void TWNDMaquetador::FormCreate()
{
    // 1.
    LFixedPanels.clear();
    // 2. The page objects' class-wide hooks.
    TDtpImage::OnDraggedTemplate([this](TObject *page, int n) { OnTemplateDragged(page, n); });
    // Both hooks belong to the class and capture this window, so they outlive it unless
    // FormDestroy clears them.
    TDtpImage::Set_OnResLoadError([this](TObject *image) { OnImageResourceError(image); });
    // 3.
    reloaddoc = true;
    FDraggingPosPanel = false;
    ui->SBLayLeft->verticalScrollBar()->hide();
    ui->LWND->setGeometry(ui->ScaleRoot->rect());
    // The filter keeps LWND as large as the root on every resize, and the filter on LWND then
    // places the dialog anew.
    ui->ScaleRoot->installEventFilter(this);
    ui->LWND->installEventFilter(this);
    // A mouse event the layer does not handle stops here instead of passing on to the parent
    // widget.
    ui->LWND->setAttribute(Qt::WA_NoMousePropagation);
    ui->LWND->setAttribute(Qt::WA_StyledBackground);
    // An alpha of 110 out of 255 is about 43 % black, so the designer stays visible behind a
    // dialog.
    ui->LWND->setStyleSheet(QStringLiteral("QWidget#LWND { background-color: rgba(0, 0, 0, 110); }"));
    FCurrentWNDDialog = nullptr;
    // 4.
    if (!TSession::InstanceIsNull()) {
        // Excluded controls keep the text set on them. setStatus, for one, translates before it
        // writes MDesc, and a second translation would work on text that is already translated.
        TSession *s = TSession::instance();
        for (QObject *c : std::initializer_list<QObject *>{ui->IViewPortBack, ui->LnumPag, ui->MDesc, ui->LCurrent,
                                                          ui->LayRight, ui->SBLayLeft, ui->LDesc})
            s->AddTranslateFMXObjectExclusion(c);
    }
    // 5.
    ui->Label1->setText(QString());
    TDtpImage::setform(this);
    // The predefined shadow is built when first asked for (shadowPredef).
    FShowPosPanel = false;
    // 6. The panels, each freed by the designer itself.
    WNDDelPages = new TWNDDelPages;
    wndpospanel = new TWNDPosPanel;
    wndrectangleprops = new Twndrectangleprops;
    wndbarcodeprops = new Twndbarcodeprops;
    WNDClipArtprops = new TWNDClipArtprops;
    // The panels' errors reach the customer as every designer message does.
    setPanelMessageHook([this](const QString &text) { ShowMessagePanel(text); });
    wndredeye = new Twndredeye;
    // Only the factories are stored here; the heavy panels themselves are built later, so the
    // window can appear sooner.
    setPanelMakers();
    FrmProducts = new TFrmProducts;
    FrmTools = new TFrmTools;
    FrmPageShow = new TFrmPageShow;
    frmimasshow = new TFrmImasShow;
    // These galleries come in pairs, one Tapa and one Cos, so each of the two keeps a state of its
    // own.
    frmbcksshowTapa = new TFrmBcksShow;
    frmbcksshowCos = new TFrmBcksShow;
    frmtemplatesshowTapa = new TFrmTemplatesShow;
    frmtemplatesshowCos = new TFrmTemplatesShow;
    frmclipartsshowTapa = new TFrmClipArtsShow;
    frmclipartsshowCos = new TFrmClipArtsShow;
    frmmasksshowTapa = new TFrmMasksShow;
    frmmasksshowCos = new TFrmMasksShow;
    frmframesshowTapa = new TFrmFramesShow;
    frmframesshowCos = new TFrmFramesShow;

    // The timers, stopped.
    TRepaintCurrent = new QTimer(this);
    TRepaintCurrent->setInterval(2000);
    TSessionEnd = new QTimer(this);
    TSessionEnd->setInterval(500);
    TUpdateWorkers = new QTimer(this);
    TUpdateWorkers->setInterval(1000);
    // No interval is set here because SetSaveReminder takes it from the configuration before it
    // starts the timer.
    TSaveReminder = new QTimer(this);
    TOnShowredeye = new QTimer(this);
    TOnShowredeye->setInterval(100);
    connect(TRepaintCurrent, &QTimer::timeout, this, &TWNDMaquetador::TRepaintCurrentTimer);
    connect(TSessionEnd, &QTimer::timeout, this, &TWNDMaquetador::TSessionEndTimer);
    connect(TUpdateWorkers, &QTimer::timeout, this, &TWNDMaquetador::TUpdateWorkersTimer);
    connect(TSaveReminder, &QTimer::timeout, this, &TWNDMaquetador::TSaveReminderTimer);
    connect(TOnShowredeye, &QTimer::timeout, this, &TWNDMaquetador::TOnShowredeyeTimer);

    m_scene = std::make_unique<QGraphicsScene>();
    // With no pen and no brush the rectangle paints nothing. The scene owns it, so m_container is
    // invalid once m_scene has been reset.
    m_container = m_scene->addRect(0, 0, 1, 1, Qt::NoPen, Qt::NoBrush);
    ui->IViewPortBack->setDocumentScene(m_scene.get(), m_container);
    // The bars are remembered apart from ui's tree because they may move into the main window,
    // where control() and FormDestroy must still find them.
    m_toolBar = ui->LEines;
    m_topBar = ui->LTop;
    connectControls();
    setHandlePictures();
    SetHandleHints();
    // Mouse events over a scroll area arrive at its viewport and not at the area itself, so the
    // second filter goes on viewport(). eventFilter treats both sources alike.
    ui->RViewPortBack->installEventFilter(this);
    ui->IViewPortBack->viewport()->installEventFilter(this);

    // The administrator tools work on the designer's document.
    DesignerDocumentHooks hooks;
    // The hooks look up the document, page and object when they are called, not now, so they act
    // on whatever is current then and do nothing when there is none.
    hooks.clearPrecalcs = [this] {
        TDtpPage *p = doc ? doc->currentpage() : nullptr;
        TDtpShape *s = p ? p->CurrentShape() : nullptr;
        if (!s)
            return;
        s->lowres();
        s->Getcontrol();
        s->highres(true);
    };
    hooks.setShadow = [this](float ofx, float ofy, float dif, float transp) {
        TDtpPage *p = doc ? doc->currentpage() : nullptr;
        if (!p)
            return;
        for (TDtpShape *s : p->GetDtpShapes())
            if (auto *e = s->FindDtpEffect<TOmbraEffect>()) {
                // The cast is unchecked: it relies on a TOmbraEffect holding TBaseOmbraEffect
                // data. A new effect class with other data must not be found by this search.
                auto *m = static_cast<TBaseOmbraEffect *>(e->xmldata());
                m->ofx = ofx;
                m->ofy = ofy;
                m->dif = dif;
                m->transp = transp;
            }
        // The loop changes the shadows already on the current page; the document is then given the
        // same four values. Objects on other pages are not visited here.
        doc->setshadow(ofx, ofy, dif, transp);
        p->refresh();
    };
    setDesignerDocumentHooks(hooks);

    // 7.
    paleteinfo = std::make_unique<TPaletesInfo>();
    // Registered after the controls are built, because IViewPortBackResize ignores resizes until
    // the form is ready. Earlier, a resize during set-up could start a zoom on a half-built
    // window.
    RegisterReadyForm(this);
    // The heavy panels follow, one an event-loop turn.
    QTimer::singleShot(0, this, [this] { makeNextLaterPanel(); });
}

void TWNDMaquetador::setPanelMakers()
{
    // Each panel, once made, wears the look the designer already wears.
    const auto dressed = [this](QWidget *panel) {
        // A panel made before the designer's resources are loaded is left undressed here; one made
        // afterwards gets them straight away.
        if (Resloaded)
            dressLaterPanel(panel, true);
    };
    wnddegradats.setMaker(
        [this] {
            auto *p = new Twnddegradats;
            // A preset changed in this panel is copied by the designer to the colour panel and the
            // project; the colour panel below is wired the other way round.
            p->FonColorPredefschange = [this](TObject *s) { OnGradientPresetsChange(s); };
            return p;
        },
        dressed);
    wndcolor.setMaker(
        [this] {
            auto *p = new Twndcolor;
            p->FonColorPredefschange = [this](TObject *s) { OnColourPresetsChange(s); };
            return p;
        },
        dressed);
    WNDTextProps.setMaker([] { return new TWNDTextProps; }, dressed);
    wndmycalendars.setMaker([] { return newMyCalendarsDialog(); }, dressed);
    WNDImaprops.setMaker([] { return new TWNDImaprops; }, dressed);
    WNDSelectDirectory.setMaker(
        [] {
            auto *p = new TWNDSelectDirectory;
            p->Setshowpngs(true);
            return p;
        },
        dressed);
    wndcalendarprops.setMaker(
        [this] {
            auto *p = new Twndcalendarprops;
            // A sender that is no TDtpShape casts to null, which ZoomToShape ignores.
            p->fondateselected = [this](TObject *s) { ZoomToShape(dynamic_cast<TDtpShape *>(s)); };
            return p;
        },
        dressed);
}

// Builds at most one missing panel per call and then queues itself again, so clicks and painting
// are served between two constructions. Once all seven are made no step succeeds, nothing is
// queued and the chain ends.
void TWNDMaquetador::makeNextLaterPanel()
{
    // Not in the middle of a server call, whose wait runs the event loop.
    if (ServerCallScope::running()) {
        // A delay of 20 ms, not 0, keeps the waiting event loop from spinning on this retry.
        // Because this is the timer's context object, the call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(20, this, [this] { makeNextLaterPanel(); });
        return;
    }
    // The heaviest first: the panels a selection shows, then the dialogs.
    const std::function<bool()> steps[] = {
        [this] { return !WNDImaprops.made() && WNDImaprops.get(); },
        [this] { return !WNDTextProps.made() && WNDTextProps.get(); },
        [this] { return !wndcalendarprops.made() && wndcalendarprops.get(); },
        [this] { return !wndcolor.made() && wndcolor.get(); },
        [this] { return !wnddegradats.made() && wnddegradats.get(); },
        [this] { return !WNDSelectDirectory.made() && WNDSelectDirectory.get(); },
        [this] { return !wndmycalendars.made() && wndmycalendars.get(); },
    };
    // A step whose panel already exists answers false at once, so panels made meanwhile by other
    // code are passed over in the same turn: with the first two made, this call builds the third.
    for (const auto &step : steps)
        if (step()) {
            QTimer::singleShot(0, this, [this] { makeNextLaterPanel(); });
            return;
        }
}

void TWNDMaquetador::connectControls()
{
    DesignerViewport *view = ui->IViewPortBack;
    view->OnMouseDown = [this] { IViewPortBackMouseDown(); };
    view->OnResize = [this] { IViewPortBackResize(); };
    ui->Viewport2D->installEventFilter(this);
    ui->LBotton->installEventFilter(this);
    // The dialog layer takes all input below it while a dialog shows; the
    // main window keeps its messages clear of the dialog.
    ui->LWND->setProperty("modalLayer", true);
    connect(ui->SBDocHorz, &QScrollBar::valueChanged, this, [this] { SBDocHorzChange(); });
    connect(ui->SBDocVert, &QScrollBar::valueChanged, this, [this] { SBDocVertChange(); });
    ui->BEdit->OnClick = [this](TObject *) { BEditClick(); };
    ui->BEdit->OnMouseEnter = [this](TObject *) { BEditMouseEnter(); };
    // The four buttons can share one leave handler because it only hides the hint, whichever
    // button showed it.
    for (TBitmapSpeedButton *b : {ui->BEdit, ui->BZoomMenys, ui->BZoomMes, ui->BResetZoom})
        b->OnMouseLeave = [this](TObject *) { BEditMouseLeave(); };
    ui->BZoomMes->OnClick = [this](TObject *) { BZoomMesClick(); };
    ui->BZoomMenys->OnClick = [this](TObject *) { BZoomMenysClick(); };
    ui->BResetZoom->OnClick = [this](TObject *) { BResetZoomClick(); };
    ui->BTapa->OnClick = [this](TObject *) { BTapaClick(); };
    ui->BFirst->OnClick = [this](TObject *) { BFirstClick(); };
    ui->Bprior->OnClick = [this](TObject *) { BpriorClick(); };
    ui->BNext->OnClick = [this](TObject *) { BNextClick(); };
    ui->BLast->OnClick = [this](TObject *) { BLastClick(); };
    connectToolCommands();
    // The tool bar's buttons keep their room while shown; their picture
    // stands above their caption.
    for (TBitmapSpeedButton *b : ui->LEines->findChildren<TBitmapSpeedButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Gives the width limits and the margin that placeToolBar reads, which is why placeToolBar
        // has to come after this loop.
        ShowToolButton(b);
        b->SetTextVAlign(TTextAlign::Trailing);
        b->SetTextVPadding(4);
        b->SetImagePadding(5);
    }
    placeToolBar();
}

void TWNDMaquetador::setHandlePictures()
{
    // The handle and warning pictures are the program's own, in RES beside it.
    QString dir;
    // Without a main window dir stays empty, no file is tried and the labels keep the pictures
    // they have.
    if (Twndscreencontroller *main = wndscreencontroller())
        dir = main->resourceFolder();
    const std::pair<QLabel *, const char *> pictures[] = {
        {ui->IRotate, "designer_handle_rotate.png"},   {ui->IMove, "designer_handle_move.png"},
        {ui->IScale1, "designer_handle_scale1.png"},   {ui->IScale2, "designer_handle_scale2.png"},
        {ui->ITransfer, "designer_handle_transfer.png"}, {ui->IWarning, "designer_handle_warning.png"},
    };
    for (const auto &[label, file] : pictures) {
        // A new image for each label: a file that cannot be read leaves it null, and that label is
        // not touched.
        QImage im;
        if (!dir.isEmpty())
            im.load(dir + QString::fromLatin1(file));
        if (!im.isNull())
            label->setPixmap(QPixmap::fromImage(im.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
}

// Takes the window down in dependency order: callbacks and timers first, then the property panels,
// then the document's contents while FrmPageShow and FrmTools still exist, then the galleries, and
// the document and its scene last. Moving a step up can leave a later one with a freed object.
void TWNDMaquetador::FormDestroy()
{
    // The window may outlive the session, so each log line asks for it first.
    if (!TSession::InstanceIsNull())
        shellLog(QStringLiteral("wndmaqueatador.destroy"), false);
    // The installed closures capture this window and must not be called once it is going.
    setDesignerDocumentHooks({});
    // Stopped before anything their handlers use is freed.
    for (QTimer *t : {TRepaintCurrent, TSessionEnd, TUpdateWorkers, TSaveReminder, TOnShowredeye})
        if (t)
            t->stop();
    delete TRepaintCurrent;
    delete TSessionEnd;
    delete TUpdateWorkers;
    delete TSaveReminder;
    delete TOnShowredeye;
    TRepaintCurrent = TSessionEnd = TUpdateWorkers = TSaveReminder = TOnShowredeye = nullptr;
    freeFixedPanels();
    // The root sat in the main window, which may have gone with it: then the
    // docked panels' roots went too and only the panels are left to free.
    QWidget *root = scaleRoot();
    // A tool bar lent to the main window comes home so that it is freed with the designer's root.
    // The main window is told to let go of it before the parent changes.
    if (m_toolBar && root && m_toolBar->parent() != root) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->setStepToolBar(nullptr);
        m_toolBar->setParent(root);
    }
    wnddegradats.reset();
    delete WNDDelPages;
    WNDSelectDirectory.reset();
    setPanelMessageHook(nullptr);
    wndcolor.reset();
    delete wndpospanel;
    delete wndredeye;
    wndmycalendars.reset();
    delete wndrectangleprops;
    wndcalendarprops.reset();
    delete wndbarcodeprops;
    delete WNDClipArtprops;
    WNDImaprops.reset();
    WNDTextProps.reset();
    // These pointers must be null before CloseDocument runs: it calls unbindShapePanels, which
    // tests them and would otherwise call into deleted panels.
    WNDDelPages = nullptr;
    wndpospanel = nullptr;
    wndredeye = nullptr;
    wndrectangleprops = nullptr;
    wndbarcodeprops = nullptr;
    WNDClipArtprops = nullptr;
    // An exception leaving a destructor ends the program, so a failure to close is logged and the
    // teardown goes on.
    try {
        CloseDocument();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("closedoc:") + exceptionMessage(e), true);
    }
    // A panel's root that went with the window it was lent to has left its
    // weak pointer empty; one still lent elsewhere comes home to be freed.
    const auto freePanel = [](auto *&panel) {
        if (!panel)
            return;
        if (panel->lay && panel->lay->parent() != panel)
            panel->lay->setParent(panel);
        delete panel;
        // The pointer came in by reference, so this clears the member itself and a second call
        // would find nothing to free.
        panel = nullptr;
    };
    // Freed after CloseDocument, which still calls DeInit on FrmPageShow and Deinit on FrmTools.
    freePanel(FrmProducts);
    freePanel(FrmTools);
    freePanel(FrmPageShow);
    freePanel(frmimasshow);
    freePanel(frmbcksshowTapa);
    freePanel(frmbcksshowCos);
    freePanel(frmtemplatesshowTapa);
    freePanel(frmtemplatesshowCos);
    freePanel(frmclipartsshowTapa);
    freePanel(frmclipartsshowCos);
    freePanel(frmmasksshowTapa);
    freePanel(frmmasksshowCos);
    freePanel(frmframesshowTapa);
    freePanel(frmframesshowCos);
    paleteinfo.reset();
    if (doc) {
        if (!TSession::InstanceIsNull())
            shellLog(QStringLiteral("doc.free"), false);
        doc.reset();
    }
    // After the document, so that the document still has its scene while it is being freed.
    m_scene.reset();
    // The class-wide hooks point at this window.
    TDtpImage::OnDraggedTemplate(nullptr);
    TDtpImage::Set_OnResLoadError(nullptr);
    TDtpImage::Set_OnCannotLoadDraggedImage(nullptr);
    TDtpCalendar::Set_OnCannotLoadDraggedCalImage(nullptr);
    for (auto set : {&TBaseFMXDtp::OnMoveMouseEnterLeaver, &TBaseFMXDtp::OnRotateMouseEnterLeaver,
                     &TBaseFMXDtp::OnScaleMouseEnterLeaver, &TBaseFMXDtp::OnTransferMouseEnterLeaver,
                     &TBaseFMXDtp::OnWarningMouseEnterLeaver, &TBaseFMXDtp::OnInteriorMouseEnterLeaver})
        set(nullptr, nullptr);
    // If another window has set itself as the form since, its pointer is left alone.
    if (TDtpImage::form() == this)
        TDtpImage::setform(nullptr);
}

void TWNDMaquetador::unbindShapePanels()
{
    // The panels let go of the page's objects before the objects go (their
    // bindings are weak besides); only the panels are touched, so this also
    // runs while the window is taken down.
    if (wndpospanel)
        wndpospanel->setshape(nullptr);
    if (wndcalendarprops)
        wndcalendarprops->setcalendar(nullptr);
    if (wndrectangleprops)
        wndrectangleprops->setrectangle(nullptr);
    if (wndbarcodeprops)
        wndbarcodeprops->setbarcode(nullptr);
    if (WNDTextProps)
        WNDTextProps->settext(nullptr);
    if (WNDClipArtprops)
        WNDClipArtprops->setclipart(nullptr);
    if (WNDImaprops)
        WNDImaprops->setima(nullptr);
    // During FormDestroy the pinned panels are already gone by now; the lists are empty and this
    // call does nothing.
    freeFixedPanels();
}

void TWNDMaquetador::freeFixedPanels()
{
    // A pinned rectangle panel takes back the content it lent to the left
    // column, unless the column went first (with the main window holding it).
    for (int i = 0; i < LFixedPanels.size(); ++i) {
        // m_lentContents runs parallel to LFixedPanels by index. A shorter list or an emptied weak
        // pointer gives null, and the panel is then deleted without taking anything back.
        QWidget *content = i < m_lentContents.size() ? m_lentContents[i].data() : nullptr;
        if (content && content->parent() != LFixedPanels[i])
            content->setParent(LFixedPanels[i]);
    }
    // qDeleteAll deletes the panels, with the contents just returned to them, but leaves the dead
    // pointers in the list, so the list has to be cleared at once.
    qDeleteAll(LFixedPanels);
    LFixedPanels.clear();
    m_lentContents.clear();
}

// ------------------------------------------------------------------ controls

QWidget *TWNDMaquetador::control(const QString &name) const
{
    // Finds a control by its object name, first under the root and then in the two bars that may
    // have been moved out of it; null when no place has it.
    QWidget *root = scaleRoot();
    if (!root)
        return nullptr;
    // findChild looks only at descendants, so the root, and each moved bar further down, is
    // compared by name on its own.
    if (root->objectName() == name)
        return root;
    if (QWidget *w = root->findChild<QWidget *>(name))
        return w;
    // The tool bar and the top bar may sit in the main window.
    for (QWidget *moved : {m_toolBar.data(), m_topBar.data()}) {
        if (!moved)
            continue;
        if (moved->objectName() == name)
            return moved;
        if (QWidget *w = moved->findChild<QWidget *>(name))
            return w;
    }
    return nullptr;
}

TBitmapSpeedButton *TWNDMaquetador::button(const QString &name) const
{
    // Null both for an unknown name and for a control that is no TBitmapSpeedButton.
    return qobject_cast<TBitmapSpeedButton *>(control(name));
}

DesignerViewport *TWNDMaquetador::IViewPortBack() const
{
    return ui->IViewPortBack;
}

QPlainTextEdit *TWNDMaquetador::MDesc() const
{
    return ui->MDesc;
}

QLabel *TWNDMaquetador::LCurrent() const
{
    return ui->LCurrent;
}

QLabel *TWNDMaquetador::LnumPag() const
{
    return ui->LnumPag;
}

QScrollBar *TWNDMaquetador::SBDocHorz() const
{
    return ui->SBDocHorz;
}

QScrollBar *TWNDMaquetador::SBDocVert() const
{
    return ui->SBDocVert;
}

QWidget *TWNDMaquetador::LWND() const
{
    return ui->LWND;
}

QWidget *TWNDMaquetador::LWND2() const
{
    return ui->LWND2;
}

QWidget *TWNDMaquetador::LEines() const
{
    return ui->LEines;
}

QWidget *TWNDMaquetador::LayLeft() const
{
    return ui->LayLeft;
}

QWidget *TWNDMaquetador::LayRight() const
{
    return ui->LayRight;
}

QWidget *TWNDMaquetador::LNavigator() const
{
    return ui->LNavigator;
}

QWidget *TWNDMaquetador::PVista() const
{
    return ui->PVista;
}

QImage TWNDMaquetador::picture(const QString &name) const
{
    // An unknown name or a control that is no label gives a null image.
    auto *l = qobject_cast<QLabel *>(control(name));
    return l ? l->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// Watches several widgets for the window. Only the wheel over Viewport2D is consumed; for the
// other events the filter does its part and lets them go on to the base class.
bool TWNDMaquetador::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->ScaleRoot && e->type() == QEvent::Resize) {
        // The dialog layer covers the whole window.
        ui->LWND->setGeometry(ui->ScaleRoot->rect());
    } else if (o == ui->Viewport2D && e->type() == QEvent::Wheel) {
        // A mouse wheel over the view never scrolls it.
        e->accept();
        return true;
    } else if (o == ui->LWND && e->type() == QEvent::Resize) {
        // Also reached when the root is resized, since the branch above changes the layer's
        // geometry and so raises this event.
        placeDialog();
    } else if (o == ui->LBotton && e->type() == QEvent::Resize) {
        LBottonResize();
    } else if ((e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) &&
               (o == ui->RViewPortBack || o == ui->IViewPortBack->viewport())) {
        // (The event's kind first: while the view is being freed, events of
        // other kinds still pass here and the view is no scroll area any more.)
        // The floating position panel follows the pointer over the viewport.
        auto *m = static_cast<QMouseEvent *>(e);
        // The two watched widgets report positions in their own coordinates; mapping both to
        // RViewPortBack lets the handlers work in one system.
        const QPointF p = static_cast<QWidget *>(o)->mapTo(ui->RViewPortBack, m->position());
        if (e->type() == QEvent::MouseMove)
            RViewPortBackMouseMove(m->buttons(), m->modifiers(), p);
        else
            RViewPortBackMouseUp(p);
    } else if (o == ui->Rectangle15 && e->type() == QEvent::Resize) {
        Rectangle15Resize();
    }
    return TBookForm::eventFilter(o, e);
}

// Lays the buttons out from left to right by their maximum width and MarginRight. Three shown
// buttons of 68 + 5 stand at x = 0, 73 and 146; with the second hidden, the third moves to 73.
void TWNDMaquetador::placeToolBar()
{
    int x = 0;
    // Before the bar has had a layout its height can be 0; 56 then stands in for it.
    const int h = ui->LEines->height() > 0 ? ui->LEines->height() : 56;
    for (TBitmapSpeedButton *b : ui->LEines->findChildren<TBitmapSpeedButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        const int w = b->maximumWidth();
        const int margin = b->property("MarginRight").toInt();
        // Centred vertically: a button 48 high in a bar of 56 stands at y = 4.
        b->setGeometry(x, (h - b->maximumHeight()) / 2, w, b->maximumHeight());
        b->setVisible(w > 0);
        x += w + margin;
    }
}

// Sets the limits and the margin only. The neighbours move, and the button is shown, at the next
// placeToolBar.
void TWNDMaquetador::ShowToolButton(TBitmapSpeedButton *b)
{
    b->setMinimumWidth(68);
    b->setMaximumWidth(68);
    b->setProperty("MarginRight", 5);
}

// A maximum width of 0 is what placeToolBar takes as hidden, and without a margin the button
// leaves no gap.
void TWNDMaquetador::HideToolButton(TBitmapSpeedButton *b)
{
    b->setMinimumWidth(0);
    b->setMaximumWidth(0);
    b->setProperty("MarginRight", 0);
}

// Translates the text before showing it, unlike showdescription. The main window writes it when
// there is one; otherwise it goes straight into MDesc.
void TWNDMaquetador::setStatus(const QString &text)
{
    const QString t = mqTranslate(text);
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->MDesc, t);
    else
        ui->MDesc->setPlainText(t);
}

void TWNDMaquetador::logLine(const QString &text, bool error)
{
    shellLog(text, error);
}

// For text that must appear exactly as given, such as wording that is already translated.
void TWNDMaquetador::showdescription(const QString &Str)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->MDesc, Str);
    else
        ui->MDesc->setPlainText(Str);
}

// ------------------------------------------------------------------ step hooks

void TWNDMaquetador::Init2()
{
    // Needs a session with a current project. The main window may be null, and then only the
    // designer's own controls are prepared.
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    if (main)
        main->BNext()->SetEnabled(true);
    SetPreviewMode(false);
    // 2.
    const bool saved = !TSession::instance()->currentproj->filename.isEmpty() &&
                       QFileInfo::exists(TSession::instance()->currentproj->filename);
    // The book counts as saved only if its project has a filename and that file exists on disk, so
    // a remembered name whose file has gone is treated as a new book.
    if (auto *order = dynamic_cast<OrderWindowLink *>(programWindow(QStringLiteral("TWNDEncargar"))))
        order->fromnew = !saved;
    if (main)
        main->setprogress(saved ? pt_open : pt_new, saved ? 2 : 7);
    // 3.
    BindExitButton();
    ui->BEdit->show();
    if (main) {
        TBitmapSpeedButton *next = main->BNext();
        next->show();
        next->settext(mqTranslate(QStringLiteral("Continuar")));
        main->BPrior()->settext(mqTranslate(QStringLiteral("Salir")));
        // The hint handlers capture the main window and its button and not the designer, so they
        // do not depend on this window.
        next->OnMouseEnter = [main, next](TObject *) {
            main->showhint(TSession::classTranslate(QStringLiteral("Ir a la compra")), next);
        };
        next->OnMouseLeave = [main](TObject *) { main->hidehint(); };
        TBitmapSpeedButton *prior = main->BPrior();
        prior->OnMouseEnter = [main, prior](TObject *) {
            main->showhint(TSession::classTranslate(QStringLiteral("Salir del maquetador")), prior);
        };
        prior->OnMouseLeave = [main](TObject *) { main->hidehint(); };
    }
    // 4.
    const TWebTheme *theme = TSession::instance()->theme;
    // The page thumbnails are updated here only when the theme's cover or body part overrides a
    // colour; otherwise the cost is spared.
    if (theme && (themePartOverridesColour(theme->tapa.get()) || themePartOverridesColour(theme->cos.get()))) {
        try {
            FrmPageShow->UpdateAllPageThumbs();
        } catch (const std::exception &e) {
            if (main)
                main->showmessage(exceptionMessage(e));
            // The message has been shown, but the caller must still learn of the failure. The rest
            // of the step is skipped, so the worker timer and the save reminder are not started
            // from here.
            throw;
        }
    }
    // 5.
    if (doc && doc->PageCount() > 0) {
        if (TDtpPage *p = doc->currentpage())
            p->refresh();
        // The spine as the product shows it is the opening's own setting.
        if (RefreshSpineText() && m_openedByInit)
            settleOpening();
        ui->Viewport2D->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // From here on changes on the page are repainted once a second and the workers' figures
        // are shown; DeInit stops it.
        TUpdateWorkers->start();
        SetSaveReminder(true);
        // Cleared after the refresh and the spine text, so the customer cannot undo what the
        // opening itself did.
        doc->ClearUndos();
        doc->ClearRedos();
        // The scroll bars are raised over their sibling widgets, which could otherwise cover them.
        ui->SBDocVert->raise();
        ui->SBDocHorz->raise();
    }
}

bool TWNDMaquetador::themePartOverridesColour(const TThemePart *part) const
{
    // A theme without this part overrides nothing.
    return part && (part->override_bck_color || part->override_filet_color || part->override_text_color);
}

void TWNDMaquetador::SetDescription()
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->MDesc, QString());
    else
        ui->MDesc->clear();
    ShowProjectTitle();
    WNDImaprops->Init();
    WNDTextProps->Init();
    WNDClipArtprops->Init();
}

void TWNDMaquetador::OnMouseUp()
{
    // Releases the object held down by the mouse as well as a position panel being dragged, since
    // the button may come up away from either.
    if (doc)
        TDtpShape::resetcurrentdown();
    if (FShowPosPanel && FDraggingPosPanel)
        PosPanelEndDrag();
}

void TWNDMaquetador::OnDragLeave()
{
    EndBackgroundDrag(nullptr);
}

void TWNDMaquetador::OnKeyDown(int &Key, QChar &, Qt::KeyboardModifiers)
{
    // Keys turn pages only in preview; while editing, this handler leaves them alone.
    if (!doc || !doc->previewMode())
        return;
    switch (Key) {
    case 38:
        // The keys press the navigation buttons, so they take the same path as a mouse click. The
        // cover button may be hidden, and the first page then takes its place.
        if (ui->BTapa->isVisible())
            ui->BTapa->Click();
        else
            ui->BFirst->Click();
        break;
    case 37:
        ui->Bprior->Click();
        break;
    case 39:
        ui->BNext->Click();
        break;
    case 40:
        ui->BLast->Click();
        break;
    default:
        break;
    }
}

void TWNDMaquetador::MoveToPage(TDtpPage *p)
{
    if (doc)
        doc->setCurrentpage(p);
}

// Does nothing when p is already current, whereas MoveToPage sets it again regardless.
void TWNDMaquetador::goToPage(TDtpPage *p)
{
    if (doc && p != doc->currentpage())
        MoveToPage(p);
}

// ------------------------------------------------------------------ leaving the step

void TWNDMaquetador::DeInit()
{
    if (!TSession::InstanceIsNull())
        shellLog(QStringLiteral("Wndmaquetador.deinit"), false);
    if (Twndscreencontroller *main = wndscreencontroller())
        main->BNext()->SetEnabled(false);
    // Cleared first so that no later resize or mouse release goes on working with the position
    // panel.
    FShowPosPanel = false;
    TRepaintCurrent->stop();
    TSaveReminder->stop();
    // The tool bar was docked in the main window by SetPreviewMode; it returns to the root here so
    // the next step does not find it there.
    if (ui->LEines->parent() != ui->ScaleRoot) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->setStepToolBar(nullptr);
        ui->LEines->setParent(ui->ScaleRoot);
        ui->LEines->hide();
    }
    TUpdateWorkers->stop();
    // Selecting nothing takes the property panels away before the page objects they show can go.
    SelectShapePanels(nullptr, false);
    ui->PVista->hide();
    // With reloaddoc false the pages stay loaded after leaving the step.
    if (reloaddoc)
        CloseDocument();
}

// Empties the document but keeps the object for the next book. FormDestroy calls it too, with most
// panels already deleted, so panels are tested before use.
void TWNDMaquetador::CloseDocument()
{
    if (!TSession::InstanceIsNull())
        shellLog(QStringLiteral("closedoc"), false);
    // Must come before ClearPages, which removes the objects the panels are bound to.
    unbindShapePanels();
    if (FrmPageShow)
        FrmPageShow->DeInit();
    if (FrmTools)
        FrmTools->Deinit();
    if (!doc)
        return;
    doc->ClearPages();
    if (doc->StretchHistogram())
        doc->setStretchHistogram(false);
    if (doc->PageNumeracio() != pn_none)
        doc->setPageNumeracio(pn_none);
    doc->ClearUndos();
    // Last, because the steps above may mark the document as changed, and an emptied document has
    // nothing to save.
    doc->setModified(false);
}

// ------------------------------------------------------------------ zoom and preview

float TWNDMaquetador::GetFitDpi()
{
    // Answers the dpi at which the page fits the view, multiplied by FZoom; without a page it
    // answers 10.
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return 10;
    const double vw = ui->IViewPortBack->width();
    const double vh = ui->IViewPortBack->height();
    // Page sizes are in millimetres, so dividing by 10 gives centimetres and pixels * 2.54 / cm
    // gives dpi. 30 pixels are kept free. A view 1030 wide and a page with spine of 254 mm give
    // 1000 * 2.54 / 25.4 = 100 dpi at zoom 1.
    double h = (vw - 30) * 2.54 / ((p->DocWidth() + p->getllomwidth()) / 10) * FZoom;
    // A view narrower than the 30 free pixels gives a negative result; the negated test catches
    // that, zero and NaN alike.
    if (!(h > 0))
        h = 16;
    double v = (vh - 30) * 2.54 / (p->DocHeight() / 10) * FZoom;
    if (!(v > 0))
        v = 16;
    // The smaller value lets both sides fit: 100 across and 80 down give 80.
    return float(std::min(h, v));
}

// Sets the document to the dpi for the present view and FZoom, then brings the scroll bars and
// offsets in line. With force the dpi is set even if it is the same as before.
void TWNDMaquetador::ApplyZoom(bool force)
{
    if (!doc || doc->PageCount() == 0)
        return;
    const float d = GetFitDpi();
    const bool changed = d != doc->DocDpi();
    if (!force && !changed)
        return;
    if (force || changed)
        doc->setDocDpi(d);
    DesignerViewport *view = ui->IViewPortBack;
    // Showing or hiding the scroll bars can resize the view, and IViewPortBackResize would then
    // put FZoom back to 1 and enter here again. The handler is taken off until the end.
    const auto onResize = std::exchange(view->OnResize, nullptr);
    ui->SBDocHorz->setVisible(FZoom > 1);
    ui->SBDocVert->setVisible(FZoom > 1);
    if (FZoom <= 1) {
        // At zoom 1 or less the whole page fits, so it goes back to the centre, where both offsets
        // are 0.
        if (doc->ofx() != 0)
            doc->setOfx(0);
        if (doc->ofy() != 0)
            doc->setOfy(0);
    } else if (TDtpPage *p = doc->currentpage()) {
        // Changing the maximum can clamp the value and emit valueChanged; SBDocHorzChange would
        // then overwrite the document's offset with a half-updated position.
        const QSignalBlocker bh(ui->SBDocHorz);
        const QSignalBlocker bv(ui->SBDocVert);
        float x = 0, y = 0;
        p->getabsolutedims(x, y);
        // The range is the part of the page that does not fit: a page 1400 pixels wide in a view
        // of 1000 gives 400.
        ui->SBDocHorz->setMaximum(std::max(0, int(x - view->width())));
        ui->SBDocVert->setMaximum(std::max(0, int(y - view->height())));
        // The middle of the bar stands for offset 0. With a maximum of 400 and an offset of 50 the
        // value is 150, which SBDocHorzChange turns back into 50.
        ui->SBDocHorz->setValue(int(ui->SBDocHorz->maximum() / 2.0 - doc->ofx()));
        ui->SBDocVert->setValue(int(ui->SBDocVert->maximum() / 2.0 - doc->ofy()));
    }
    view->OnResize = onResize;
}

void TWNDMaquetador::ZoomToShape(TDtpShape *shape)
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    // Starts only from zoom 1, because the factor below is reckoned from the dpi that fits the
    // page; at another zoom the two factors would be mixed.
    if (!p || !shape || FZoom != 1)
        return;
    const double vw = ui->IViewPortBack->width();
    const double vh = ui->IViewPortBack->height();
    // Pixels / dpi * 25.4 is the view's size in millimetres. A view 1030 wide at 100 dpi shows 254
    // mm, so an object 50.8 mm wide gives 5; the smaller of the two factors keeps the whole object
    // in view.
    FZoom = float(std::min((vw - 30) / doc->DocDpi() * 25.4 / shape->DocWidth(),
                           (vh - 30) / doc->DocDpi() * 25.4 / shape->DocHeight()));
    // Comes before the scroll bars are set, since it gives them the ranges used below.
    ApplyZoom(true);
    p->refresh();
    const double gx = (shape->DocLeft() + shape->DocWidth() / 2 - p->DocWidth() / 2) / (shape->DocWidth() / 2);
    const double gy = (shape->DocTop() + shape->DocHeight() / 2 - p->DocHeight() / 2) / (shape->DocHeight() / 2);
    // A changed value reaches the document through valueChanged and SBDocHorzChange, so no offset
    // is set here directly.
    ui->SBDocHorz->setValue(int(ui->SBDocHorz->maximum() / 2.0 * (1 + gx)));
    ui->SBDocVert->setValue(int(ui->SBDocVert->maximum() / 2.0 * (1 + gy)));
}

void TWNDMaquetador::SBDocHorzChange()
{
    // The inverse of what ApplyZoom does: with a maximum of 400 the value 0 gives offset 200, 200
    // gives 0 and 400 gives -200.
    if (doc)
        doc->setOfx(float(ui->SBDocHorz->maximum() / 2.0 - ui->SBDocHorz->value()));
}

void TWNDMaquetador::SBDocVertChange()
{
    if (doc)
        doc->setOfy(float(ui->SBDocVert->maximum() / 2.0 - ui->SBDocVert->value()));
}

void TWNDMaquetador::BZoomMesClick()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    // Each click is a tenth more than the last, 1 to 1.1 to 1.21, with no upper limit here.
    FZoom = float(double(FZoom) * 1.1);
    ApplyZoom(true);
    p->refresh();
}

void TWNDMaquetador::BZoomMenysClick()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    // Dividing by the same 1.1 takes back one step of zooming in.
    FZoom = float(double(FZoom) / 1.1);
    ApplyZoom(true);
    p->refresh();
    // ApplyZoom keeps the bars' signals blocked, so a position clamped to the smaller range while
    // still zoomed in would not reach the document without these two calls.
    SBDocHorzChange();
    SBDocVertChange();
}

void TWNDMaquetador::BResetZoomClick()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    FZoom = 1.0f;
    ApplyZoom(true);
    p->refresh();
}

// Switches between editing and preview: first the tool bar and pictures, then the side columns and
// the zoom, and at the end the product view. Init2 calls it with false to dock the tool bar on
// entering.
void TWNDMaquetador::SetPreviewMode(bool preview)
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    applyEditButtonPictures(preview);
    for (QWidget *w : {ui->LEinesDreta, ui->LEinesDreta2}) {
        // Fully transparent: the buttons keep their room but show nothing.
        w->setVisible(!preview);
    }
    if (preview) {
        // A docked tool bar is taken back from the main window before it is hidden, so the main
        // window keeps no hold on it.
        if (ui->LEines->parent() != ui->ScaleRoot) {
            if (main)
                main->setStepToolBar(nullptr);
            ui->LEines->setParent(ui->ScaleRoot);
        }
        ui->LEines->hide();
    } else {
        if (main) {
            main->setStepToolBar(ui->LEines);
            placeToolBar();
            ui->LEines->update();
            // Lets the newly docked bar be laid out and painted before the slower work below. User
            // input is held back so that no click can enter the designer halfway through the
            // switch.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // 2.
    ui->LayLeft->setVisible(!preview);
    ui->LayRight->setVisible(!preview);
    // Forced, because hiding or showing the side columns changes the room the view has.
    ApplyZoom(true);
    if (doc) {
        doc->setPreviewMode(preview);
        if (TDtpPage *p = doc->currentpage())
            p->activate();
    }
    // 3.
    const bool view = preview && doc && doc->vistaenabled;
    // The product view is rendered only when the document allows it, and before PVista is shown,
    // so no outdated picture appears.
    if (view)
        RenderProductView();
    ui->PVista->setVisible(view);
}

void TWNDMaquetador::applyEditButtonPictures(bool preview)
{
    // BEdit2 and Bedit3 serve as stores of pictures; BEdit, the button the customer sees, borrows
    // one set or the other.
    TBitmapSpeedButton *from = preview ? ui->BEdit2 : ui->Bedit3;
    // Until the store has its pictures BEdit keeps its own instead of going blank.
    if (from->Bitmap().isNull())
        return;
    ui->BEdit->SetBitmap(from->Bitmap());
    ui->BEdit->SetBitmapOver(from->BitmapOver());
    ui->BEdit->SetBitmapDisabled(from->BitmapDisabled());
    ui->BEdit->SetBitmapPressed(from->BitmapPressed());
    // Makes the button show the new picture for its present state at once.
    ui->BEdit->ApplyState();
}

void TWNDMaquetador::BEditClick()
{
    if (!doc)
        return;
    SetPreviewMode(!doc->previewMode());
    if (doc->vistaenabled) {
        // One step in and one out leave the zoom practically where it was, but they run ApplyZoom
        // and the page's refresh again with the final layout.
        BZoomMesClick();
        BZoomMenysClick();
    }
}

void TWNDMaquetador::BEditMouseEnter()
{
    // The hint names what the click will do, not the present mode: in preview it offers editing.
    const bool preview = doc && doc->previewMode();
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showhint(TSession::classTranslate(preview ? QStringLiteral("Editar") : QStringLiteral("Previsualizar")),
                       ui->BEdit);
}

void TWNDMaquetador::BEditMouseLeave()
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
}

void TWNDMaquetador::BindExitButton()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    // "Salir" leaves through the exit dialogs, "Continuar" starts the purchase.
    main->BPrior()->SetEnabled(true);
    main->BPrior()->OnClick = [this](TObject *) { BExitClick(); };
    main->BNext()->OnClick = [this](TObject *) { BCompraClick(); };
}

// ------------------------------------------------------------------ view handlers

void TWNDMaquetador::IViewPortBackMouseDown()
{
    // A press that reaches the view itself clears the selection of the current page.
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->setCurrentShape(nullptr);
}

void TWNDMaquetador::IViewPortBackResize()
{
    // Resizes also arrive while the window is being built, when there is nothing to zoom yet.
    if (!IsFormReady(this))
        return;
    // Any zoom chosen by the customer is given up on a resize, and the page fits the new size.
    FZoom = 1;
    ApplyZoom(true);
    if (FShowPosPanel) {
        // A move by nothing clamps the floating panel inside the smaller view.
        inix = 0;
        iniy = 0;
        PosPanelDrag(0, 0);
    }
}

void TWNDMaquetador::LBottonResize() {}

// ------------------------------------------------------------------ panels

void TWNDMaquetador::attachPanel(TToolForm *panel, const QString &container, bool visible)
{
    // Once attached, the content is no longer a child of its panel and a search by name there
    // would miss it, so the remembered lay is preferred.
    QWidget *root = panel->lay ? panel->lay.data() : panel->findChild<QWidget *>(container);
    if (!root)
        return;
    // The cast is unchecked: LayRight must keep a grid layout in the form.
    auto *grid = static_cast<QGridLayout *>(ui->LayRight->layout());
    root->setParent(ui->LayRight);
    // Panels attached this way share one cell and lie on top of each other; visibility decides
    // which is seen.
    grid->addWidget(root, 0, 0);
    root->setVisible(visible);
    // A panel can be attached repeatedly, yet it is listed once.
    if (!paleteinfo->LPaletes.contains(panel))
        paleteinfo->LPaletes.append(panel);
}


// ------------------------------------------------------------------ theme pictures

void TWNDMaquetador::OnThemeVoidImaGetted(TObject *Sender, bool cancel)
{
    // The download carries its theme in p. Anything else as sender or owner is ignored.
    auto *job = dynamic_cast<TWebResource *>(Sender);
    auto *theme = job ? dynamic_cast<TWebTheme *>(job->p) : nullptr;
    if (!theme)
        return;
    theme->voidima_stream.reset();
    if (cancel || job->st.isEmpty())
        return;
    const QString file = themeFile(theme->voidima);
    if (file.isEmpty())
        return;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    // A short write, as on a full disk, counts as failure too, and the picture is then not used.
    if (!f.open(QIODevice::WriteOnly) || f.write(job->st) != job->st.size()) {
        logLine(QStringLiteral("voidima:") + f.errorString(), true);
        return;
    }
    // Closing writes out what is still buffered, so the picture read back below is complete.
    f.close();
    // Another theme may have been chosen during the download. The file stays on disk for later,
    // but the picture on show is not replaced.
    if (TSession::instance()->theme != theme)
        return;
    const QImage bm = loadKeptPicture(file);
    if (!bm.isNull())
        setVoidImaPicture(bm);
}

void TWNDMaquetador::OnThemeBackgroundGetted(TObject *Sender, bool cancel)
{
    logLine(QStringLiteral("Template background downloaded"), false);
    // Goes the same way as the empty-image picture above, except that the result becomes the
    // view's background.
    auto *job = dynamic_cast<TWebResource *>(Sender);
    auto *theme = job ? dynamic_cast<TWebTheme *>(job->p) : nullptr;
    if (!theme)
        return;
    theme->background_stream.reset();
    if (cancel || job->st.isEmpty())
        return;
    const QString file = themeFile(theme->background);
    if (file.isEmpty())
        return;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(job->st) != job->st.size()) {
        logLine(QStringLiteral("background:") + f.errorString(), true);
        return;
    }
    f.close();
    // Shown only if this theme is still the session's; a late arrival for an earlier theme is kept
    // on disk and logged.
    if (TSession::instance()->theme == theme) {
        logLine(QStringLiteral("Load template background"), false);
        ui->IViewPortBack->setBitmap(loadKeptPicture(file));
    } else {
        logLine(QStringLiteral("Load template background discarted"), false);
    }
}

void TWNDMaquetador::setVoidImaPicture(QImage bm)
{
    QImage small = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Shrinks only when both sides exceed 300, and then the shorter side becomes 300: 1200 x 600
    // turns into 600 x 300, while 1200 x 200 stays as it is.
    if (small.width() > 300 && small.height() > 300)
        small = small.width() < small.height()
                    ? small.scaledToWidth(300, Qt::SmoothTransformation)
                    : small.scaledToHeight(300, Qt::SmoothTransformation);
    const TWebproduct *prod = TSession::instance()->prod;
    // Written after scaling, so the text is not shrunk along with the picture. A null product
    // gives an empty text.
    TSession::DrawVoidImaText(small, prod ? prod->voidimadesktoptext() : QString());
    TDtpImage::setvoidima(small);
}

// ------------------------------------------------------------------ page-object hooks

void TWNDMaquetador::OnTemplateDragged(TObject *Sender, int)
{
    // Finishes a page that has just received a template: theme colours, the stacking of spine and
    // vector, then locked objects.
    auto *page = dynamic_cast<TDtpPage *>(Sender);
    TSession *s = TSession::instance();
    if (!page || !s->theme)
        return;
    const bool fromauto = s->currentproj->fromautomatic;
    const bool prodtemplates = s->prod && s->prod->manual_info.usetemplatesfromprod;
    // Comes down to fromauto || !prodtemplates: the theme's colours are left out only for a book
    // not made automatically whose product brings its own templates.
    if ((!fromauto && !prodtemplates) || fromauto) {
        const TThemePart *part = page->istapa() ? s->theme->tapa.get() : s->theme->cos.get();
        if (themePartOverridesColour(part))
            ApplyThemePartOverrides(page, part);
    }
    // The spine goes to the front first and the background vector after it, so the vector ends
    // above the spine when both are visible.
    if (TDtpShape *spine = page->llom())
        if (spine->Visible())
            spine->Movetofront();
    if (TDtpShape *vector = page->backgroundvector())
        if (vector->Visible())
            vector->Movetofront();
    // A locked object loses moving, rotating and resizing; its other permissions stay as they
    // were.
    for (TDtpShape *sh : page->GetDtpShapes())
        if (sh->xmldata()->nomove)
            sh->setAllowMovement(sh->AllowMovement() & ~TAllowMovement(am_move | am_rotate | am_resize));
}

void TWNDMaquetador::OnImageResourceError(TObject *image)
{
    // A sender of another class has no picture to clear, but the message and the error flag follow
    // all the same.
    if (auto *ima = dynamic_cast<TDtpImage *>(image)) {
        ima->clear();
        ima->Refresh();
    }
    ShowMessagePanel(QStringLiteral("Error al leer la imagen"));
    FAlgunError = true;
}

void TWNDMaquetador::OnDroppedImageUnreadable(TObject *, bool nospace)
{
    ShowMessagePanel(nospace ? QStringLiteral("Error al leer la imagen. No hay suficiente espacio en disco")
                             : QStringLiteral("Error al leer la imagen"));
}

// ------------------------------------------------------------------ drops and presets

void TWNDMaquetador::AcceptBackgroundDrag(TObject *)
{
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->setInAcceptToBackgroundDragged(true, nullptr);
}

void TWNDMaquetador::EndBackgroundDrag(TObject *)
{
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->setInAcceptToBackgroundDragged(false, nullptr);
}

// Differs from AcceptBackgroundDrag only in the filter it passes. EndClipartDrag passes the same
// one, so the start and the end of a drag speak of the same controls.
void TWNDMaquetador::AcceptClipartDrag(TObject *)
{
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->setInAcceptToBackgroundDragged(true, isClipartObject);
}

void TWNDMaquetador::EndClipartDrag(TObject *)
{
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->setInAcceptToBackgroundDragged(false, isClipartObject);
}

// Carries the four presets from the gradient panel to the colour panel and the project, so all
// three agree. OnColourPresetsChange does the same from the other side.
void TWNDMaquetador::OnGradientPresetsChange(TObject *)
{
    quint32 c1, c2, c3, c4;
    wnddegradats->getpredefs(c1, c2, c3, c4);
    wndcolor->setpredefs(c1, c2, c3, c4);
    TSession::instance()->currentproj->setpredefscolors(c1, c2, c3, c4);
}

void TWNDMaquetador::OnColourPresetsChange(TObject *)
{
    quint32 c1, c2, c3, c4;
    wndcolor->getpredefs(c1, c2, c3, c4);
    wnddegradats->setpredefs(c1, c2, c3, c4);
    TSession::instance()->currentproj->setpredefscolors(c1, c2, c3, c4);
}

// ------------------------------------------------------------------ shared page operations

void TWNDMaquetador::ApplyThemePartOverrides(TDtpPage *page, const TThemePart *part)
{
    applyThemePartOverrides(page, part);
}

void TWNDMaquetador::PrepareTemplateImages(TDtpPage *page)
{
    if (!page)
        return;
    TSession *s = TSession::instance();
    // Without a configuration images are not cropped automatically.
    const bool autocrop = s->genconfig ? s->genconfig->autocrop : false;
    for (TBaseshape *m : page->xmldata()->LShapes) {
        // Compares the exact class, so classes derived from TbaseImage are passed over; a
        // dynamic_cast would let them in.
        if (typeid(*m) != typeid(TbaseImage))
            continue;
        auto *im = static_cast<TbaseImage *>(m);
        // Images this user may not edit keep the template's settings.
        if (!m->GetTrueEditable(s->userid))
            continue;
        // data leads from the stored shape to its object on the page. It is null, or no image,
        // when there is nothing to set.
        auto *ima = dynamic_cast<TDtpImage *>(m->data);
        if (!ima)
            continue;
        ima->setAutocrop(autocrop);
        if (!im->fvarima.isEmpty())
            ima->FillArea(true, true);
        if (m->editable && page->xmldata()->nonewobjects)
            ima->setCropFixedAspectRatio(true);
    }
}

// Orders objects as an open spread is read: the left half before the right, then from top to
// bottom, then from left to right. A negative answer puts a first. With w = 400, an object at left
// 10 and top 90 comes before one at left 210 and top 5.
int TWNDMaquetador::CompareShapesReadingOrder(const TDtpShape *a, const TDtpShape *b, float w)
{
    const float half = w / 2;
    if (a->DocLeft() < half && half < b->DocLeft())
        return -1;
    if (b->DocLeft() < half && half < a->DocLeft())
        return 1;
    // Exact comparison: objects whose tops differ by a hair count as different rows, and their
    // left edges are then not looked at.
    if (a->DocTop() != b->DocTop())
        return a->DocTop() < b->DocTop() ? -1 : 1;
    if (a->DocLeft() != b->DocLeft())
        return a->DocLeft() < b->DocLeft() ? -1 : 1;
    return 0;
}

// ------------------------------------------------------------------ worker progress and timers

void TWNDMaquetador::SetUploaderProgress(int percent)
{
    // May be called from a worker thread, where widgets must not be touched. It only stores the
    // figure; TUpdateWorkersTimer shows it from the window's own thread.
    std::lock_guard lock(workerProgress->ProgressLock);
    workerProgress->_pbuploader = float(percent);
}

void TWNDMaquetador::SetResizerProgress(int percent)
{
    std::lock_guard lock(workerProgress->ProgressLock);
    workerProgress->_pbresizer = float(percent);
}

void TWNDMaquetador::SetUploadSpeed(int speed)
{
    std::lock_guard lock(workerProgress->ProgressLock);
    workerProgress->_updatespeed = speed;
}

void TWNDMaquetador::SetCompressionRatio(float ratio)
{
    std::lock_guard lock(workerProgress->ProgressLock);
    workerProgress->_updatecompression = ratio;
}

void TWNDMaquetador::SetSaveReminder(bool on)
{
    if (!on) {
        TSaveReminder->stop();
        return;
    }
    // A reminder already running is left alone, since starting it again would put off the next
    // message.
    if (TSaveReminder->isActive())
        return;
    const int minutes =
        TSession::InstanceIsNull() || !TSession::instance()->genconfig ? 0 : TSession::instance()->genconfig->savereminder;
    // No session, no configuration or a setting of 0 all mean no reminder. A setting of 10 gives
    // 600000 ms.
    if (minutes > 0) {
        TSaveReminder->setInterval(minutes * 60000);
        TSaveReminder->start();
    }
}

QString compressionText(float ratio)
{
    // Zero stands for no figure yet and shows as empty text, not as 0%.
    if (ratio == 0)
        return QString();
    // Halves go to the even number: 0.125 is 12.5 and shows as 12%, while 0.256 shows as 26%.
    return QString::number(roundHalfEvenInt(double(ratio) * 100)) + QLatin1Char('%');
}

void TWNDMaquetador::TUpdateWorkersTimer()
{
    // 1. What changed on the page is repainted.
    if (TDtpPage *p = doc ? doc->currentpage() : nullptr)
        p->DoMustRepaint();
    // 2. The workers' figures, for administrators only.
    Twndscreencontroller *main = wndscreencontroller();
    // Everything below writes into the main window, so it needs one as well as an administrator's
    // session.
    if (TSession::InstanceIsNull() || !TSession::instance()->isadmin || !main)
        return;
    float uploader = 0, resizer = 0, compression = 0;
    int speed = 0;
    {
        // Copied under the lock; the controls are set after it.
        std::lock_guard lock(workerProgress->ProgressLock);
        uploader = workerProgress->_pbuploader;
        resizer = workerProgress->_pbresizer;
        speed = workerProgress->_updatespeed;
        compression = workerProgress->_updatecompression;
    }
    // The controls are looked up by name in the main window; one that is absent or of another
    // class gives null and is skipped.
    if (auto *pb = qobject_cast<QProgressBar *>(main->control(QStringLiteral("PBUploader"))))
        pb->setValue(int(uploader));
    if (auto *pb = qobject_cast<QProgressBar *>(main->control(QStringLiteral("PBResizer"))))
        pb->setValue(int(resizer));
    if (auto *l = qobject_cast<QLabel *>(main->control(QStringLiteral("LSpeed"))))
        l->setText(speed == 0 ? QString() : QString::number(speed) + QStringLiteral(" KB/s"));
    if (auto *l = qobject_cast<QLabel *>(main->control(QStringLiteral("LCompression"))))
        l->setText(compressionText(compression));
    TSession *s = TSession::instance();
    if (s->putter) {
        int pending = 0;
        {
            TThreadObjectList<TLocalResource>::Locker lock(s->putter->LLocalResPending);
            // Counted while the list is locked, as other threads may change it. The button's text
            // is set after the lock is released, so they are not held up by the window.
            pending = s->putter->LLocalResPending.Count();
        }
        if (auto *b = qobject_cast<QAbstractButton *>(main->control(QStringLiteral("BResources"))))
            b->setText(QString::number(pending) + QStringLiteral(" Resources"));
    }
}

void TWNDMaquetador::TOnShowredeyeTimer()
{
    // A QTimer repeats unless told otherwise, so it is stopped first and the editor opens once for
    // each start.
    TOnShowredeye->stop();
    ShowRetouchEditor(this);
}

void TWNDMaquetador::TRepaintCurrentTimer() {}

// ------------------------------------------------------------------ loading without the window

bool TWNDMaquetador::LoadInternal()
{
    // Loads the current project into the document without the steps of the visible window. A
    // failure in loading, textures or templates is logged, the pages and undos are cleared and the
    // answer is false, so no half-loaded book remains.
    TSession *s = TSession::instance();
    const auto clearDocument = [this] {
        doc->ClearPages();
        doc->ClearUndos();
    };
    // 1.
    ResetDoc();
    doc->setClickAndPut(false);
    doc->setUndoswidthbitmaps(s->prod && s->prod->TimeMachineVisible);
    // Off before loading, so that building the pages is not recorded as the customer's changes.
    doc->setUndosEnabled(false);
    SetPageThickness();
    // 2.
    try {
        LoadProjectFromFile();
    } catch (const std::exception &e) {
        clearDocument();
        logLine(QStringLiteral("LoadDoc:") + exceptionMessage(e), true);
        return false;
    }
    // 3. As in opening: the options the book holds.
    if (!InstallTexturesOfChoice()) {
        clearDocument();
        logLine(QStringLiteral("texture acabados error"), true);
        return false;
    }
    // 4.
    try {
        // While the scope lives makeNextLaterPanel puts off its work, since waiting for the server
        // runs the event loop. It ends with the try block, also when an exception leaves it.
        ServerCallScope scope;
        // A false answer is turned into an exception so that it takes the same clean-up path as a
        // failed installation.
        if (!GetTemplatesFromAcabados())
            throw Exception(QStringLiteral("GetTemplatesFromAcabados"));
        s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
            false, [this](int i) { ShowInstallProgress(i); }, false, false, true);
    } catch (const std::exception &) {
        clearDocument();
        logLine(QStringLiteral("templates acabados error"), true);
        return false;
    }
    // 5. Showing a page switches undo recording on; the order window's
    // document records none.
    if (doc->PageCount() > 0)
        MoveToPage(doc->GetPage(0));
    doc->setUndosEnabled(false);
    ApplySpineTextSettings();
    SetLogoFlagsFromFinishes();
    // Comes after the settings above, which may mark the document; a book only just loaded does
    // not count as changed.
    doc->setModified(false);
    return true;
}
