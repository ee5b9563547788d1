#include "uwndscreencontroller.h"

#include "ui_uwndscreencontroller.h"

#include "admintools.h"
#include "busyindicator.h"
#include "clock.h"
#include "crashreport.h"
#include "deferredwindows.h"
#include "exceptions.h"
#include "hints.h"
#include "imageprobe.h"
#include "installfolder.h"
#include "numberbox.h"
#include "picturesettings.h"
#include "rounding.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "softwareupdate.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "usettingsfiles.h"
#include "webpanel.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndmain.h"
#include "uwndwaituploads.h"
#include "uwndxat.h"
#include "windowregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>

namespace {

Twndscreencontroller *g_mainWindow = nullptr;

// How soon a window put off is tried again while it waits for the start
// screen's pictures.
constexpr int kLaterWindowRetryMs = 20;
qint64 g_storePicturesFirstMs = 2000;

std::function<bool(const QString &)> &exitLauncher()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

std::function<void(const QString &, const QString &)> &sessionEndHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

// The windows the final shutdown frees, in this order; the steps among them
// stop being current first.
const char *const kShutdownWindows[] = {"TWNDXat",         "TWNDWaitUploads", "TWNDAuto",      "TWNDSelCal",
                                        "Twndselprod",     "Twndseltema",     "TWNDSelAcabados", "TWNDAuto3",
                                        "TWNDAutomatic",   "TWNDVariables",   "TWNDMaquetador", "TWNDMain"};

// The back and forward arrows until the store's button pictures replace them.
QImage arrowBitmap(bool left, QColor colour)
{
    QImage im(48, 48, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPolygonF arrow = left ? QPolygonF({QPointF(32, 10), QPointF(14, 24), QPointF(32, 38)})
                                 : QPolygonF({QPointF(16, 10), QPointF(34, 24), QPointF(16, 38)});
    p.drawPolygon(arrow);
    return im;
}

QTimer *makeTimer(QObject *owner, const char *name, int interval)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(interval);
    t->stop();
    return t;
}

} // namespace

QString versionLabelText(const QStringList &arguments, const QString &version)
{
    QString text = QStringLiteral("Versión del software: ");
    if (arguments.value(1) == QLatin1String("/SAFE"))
        text += QStringLiteral("(SM) ");
    // No renderer suffix: there is one renderer here.
    return text + version;
}

void setExitLauncherHook(std::function<bool(const QString &)> hook)
{
    exitLauncher() = std::move(hook);
}

std::function<bool(const QString &)> exitLauncherHook()
{
    return exitLauncher();
}

void setServerSessionEndHook(std::function<void(const QString &, const QString &)> hook)
{
    sessionEndHook() = std::move(hook);
}

std::function<void(const QString &, const QString &)> serverSessionEndHook()
{
    return sessionEndHook();
}

qint64 StorePicturesFirstMs()
{
    return g_storePicturesFirstMs;
}

void setStorePicturesFirstMs(qint64 ms)
{
    g_storePicturesFirstMs = ms;
}

Twndscreencontroller *wndscreencontroller()
{
    return g_mainWindow;
}

Twndscreencontroller *requiredMainWindow(const QString &who)
{
    if (!g_mainWindow)
        throw Exception(who + QStringLiteral(": no main window"));
    return g_mainWindow;
}

void reportEventException(QObject *, const std::exception &e)
{
    // Logged as an error as AppException logs it, so that the session's log
    // travels with the session's end; then the report the user may send,
    // which shows the message as its turn comes.
    const QString message = exceptionMessage(e);
    shellLog(QStringLiteral("App exception:") + message, true);
    if (g_mainWindow) {
        bool handled = false;
        g_mainWindow->ExceptionCaught(e, handled);
        return;
    }
    qWarning("App exception: %s", qPrintable(message));
}

// ------------------------------------------------------------------ life

Twndscreencontroller::Twndscreencontroller(QWidget *parent) : QWidget(parent), ui(new Ui::Twndscreencontroller)
{
    ui->setupUi(this);
    Tinit = makeTimer(this, "Tinit", 100);
    TClose = makeTimer(this, "TClose", 1000);
    TimerHint = makeTimer(this, "TimerHint", 100);
    TimerHintHide = makeTimer(this, "TimerHintHide", 3000);
    TCapture = makeTimer(this, "TCapture", 1000);
    TShowLog = makeTimer(this, "TShowLog", 1000);
    TUpdateMemolog = makeTimer(this, "TUpdateMemolog", 2000);
    TUpdateMemoprice = makeTimer(this, "TUpdateMemoprice", 2000);
    TSendError = makeTimer(this, "TSendError", 100);
    TosxwebResize = makeTimer(this, "TosxwebResize", 100);
    TFrameRate = makeTimer(this, "TFrameRate", 1000);
    TFrameRateFast = makeTimer(this, "TFrameRateFast", 1);
    connect(Tinit, &QTimer::timeout, this, &Twndscreencontroller::TinitTimer);
    connect(TClose, &QTimer::timeout, this, &Twndscreencontroller::TCloseTimer);
    connect(TosxwebResize, &QTimer::timeout, TosxwebResize, &QTimer::stop);
    ui->Bok->OnClick = [this](TObject *) { BOkClick(); };
    ui->Pmessagepath->OnClick = [this](TObject *) { PmessagepathClick(); };
    g_mainWindow = this;
    setStepHost(this);
    // Photos read without their EXIF lie on their side and lose their date
    // order: the customer hears it once, from whichever thread read first.
    const QPointer<Twndscreencontroller> self(this);
    setExifReaderMissingHook([self](const QString &) {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                const QString text = QStringLiteral(
                    "No se puede cargar el lector de datos EXIF: las fotos no se girarán según su orientación ni se "
                    "ordenarán por la fecha en que se tomaron. Vuelve a instalar el programa.");
                self->showmessage(TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text));
            },
            Qt::QueuedConnection);
    });
    FormCreate();
    RegisterReadyForm(this);
}

Twndscreencontroller::~Twndscreencontroller()
{
    setExifReaderMissingHook(nullptr);
    qApp->removeEventFilter(this);
    FormDestroy();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (stepHost() == this)
        setStepHost(nullptr);
    if (existingProgramWindow(QStringLiteral("Twndscreencontroller")) == this)
        setProgramWindow(QStringLiteral("Twndscreencontroller"), nullptr);
}

void Twndscreencontroller::FormCreate()
{
    // 1. The barcode placeholder is a picture holder only: shown, it would
    // lie over the back arrow and take its clicks.
    for (const char *name :
         {"LWeb", "LAdminTools", "Layout1", "LDummy", "LHiddens", "PHint", "MLog", "Mprice", "PMessage", "Ibarcode"})
        if (QWidget *w = control(QString::fromLatin1(name)))
            w->hide();
    // 2. The style book, a "style1.style" beside the program in place of
    // ours, is applied with the store's colours in 16.
    // 3.
    FBlockingclose = false;
    ResLoaded = false;
    lastresdir.clear();
    // 4.
    const QScreen *screen = QGuiApplication::primaryScreen();
    setThumbSide(thumbSideForScreenWidth(screen ? screen->geometry().width() : 1680));
    // 5.
    setWindowTitle(bookConfig().SUBSTORE_NAME);
    // 6.
    LButLinks.clear();
    SetAppIcon();
    // 7. Exceptions of event handlers reach ExceptionCaught through the
    // application object (reportEventException); std::terminate writes its
    // report into LOGS.
    MadExceptInfo = std::make_unique<TMadExceptInfo>();
    installTerminateReport();
    // 8.
    ui->LayOffScreen->resize(800, 800);
    ui->LayOffScreen->move(-1 - ui->LayOffScreen->width(), 0);
    // 9.
    FCommandOnExit.clear();
    ui->LWeb->setGeometry(rect());
    ui->LDummyNav->setGeometry(0, 0, ui->Layout3->width(), ui->Layout3->height());
    ui->LDummyNav->hide();
    BusyIndicator *ani = ui->AniIndicator1;
    ani->setParent(this);
    const int side = ani->width() * 2;
    ani->resize(side, side);
    ani->move((width() - side) / 2, (height() - side) / 2);
    ani->hide();
    // ScaleRootL also holds the message panel.
    ui->PMessage->setParent(ui->ScaleRootL);
    ui->PMessage->hide();
    // A message may carry an address or a code the customer needs to copy.
    ui->LMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (TBitmapSpeedButton *b : {ui->BPrior, ui->BNext}) {
        const bool left = b == ui->BPrior;
        b->SetImageDims(32, 32);
        b->SetBitmap(arrowBitmap(left, QColor(61, 106, 154)));
        b->SetBitmapOver(arrowBitmap(left, QColor(79, 128, 180)));
        b->SetBitmapPressed(arrowBitmap(left, QColor(38, 70, 106)));
        b->SetBitmapDisabled(arrowBitmap(left, QColor(170, 176, 182)));
    }
    setupHints();
    setupOfflineNotices();
    setupTopBar();
    setupAdminTools();
    // 10.
    TBitmapSpeedButton::setclassmousedown([this](TObject *) { hidehint(); });
    // 11.
    FCurrentLTop = nullptr;
    writeVersionLabel();
    // 12.
    ui->BHelpUrl->hide();
    ui->BPriceUrl->hide();
    fhelpurl.clear();
    fpriceurl.clear();
    // 15. first: the session's creation hands the server client its hooks
    // (log, data folder), which the client reads when it is made in 13.
    // Without a session the program still runs (closing then skips the
    // session's end).
    try {
        TSession::instance();
    } catch (const std::exception &) {
    }
    // 13. and 14.
    try {
        THttpUtil *client = THttpUtil::instance();
        client->ongetcurrentlang = [] {
            return TSession::InstanceIsNull() ? QString() : TSession::instance()->Currentlang();
        };
        client->FOnRetry = [this](TObject *s) { ShowHttpRetry(s); };
        client->FOnRetryEnd = [this](TObject *s) { HideHttpRetry(s); };
        client->FOnHttpWork = [this](TObject *s, int pc) { HttpWorkStep(s, pc); };
        client->FOnHttpWaitResponse = [this](TObject *s) { HttpWaitStep(s); };
        client->FOnHttpStart = [this](TObject *s) { HttpStartStep(s); };
        client->FOnHttpEnd = [this](TObject *s) { HttpEndStep(s); };
    } catch (const std::exception &e) {
        reportEventException(this, e);
    }
    // 15.
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        s->OnFatalError = [this](TObject *sender) { SessionFatalError(sender); };
        s->SetLogEvents(nullptr, [this](TObject *sender) { SessionLogError(sender); });
        s->OnNetUnreachableCount = [this](int &count) { SessionNetUnreachable(count); };
    }
    // 16.
    SetStoreStyle();
    // 17.
    if (!programWindow(QStringLiteral("TWNDWaitUploads")))
        setProgramWindow(QStringLiteral("TWNDWaitUploads"), new TWNDWaitUploads);
    // 18.
    LoadFontFolders();
    // 19.
    loadStoreLogos();
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    arrange();
}

void Twndscreencontroller::SetAppIcon()
{
    const QString ico = installFolder() + QStringLiteral("app.ico");
    if (!QFileInfo(ico).isFile())
        return;
    m_icon = QIcon(ico);
    setWindowIcon(m_icon);
    QApplication::setWindowIcon(m_icon);
}

void Twndscreencontroller::LoadFontFolders()
{
    const QDir installed(installFolder() + QStringLiteral("FONTS"));
    for (const QString &name : installed.entryList({QStringLiteral("*.ttf")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString file = installed.filePath(name);
        if (!InstallFont(file)) {
            showmessage(QStringLiteral("Se encontró una fuente externa a la aplicación en la carpeta de instalación.\r\n"
                                       "Para su correcto funcionamiento, elimine el archivo ") +
                        QLatin1Char('"') + file + QLatin1Char('"'));
            shellLog(QStringLiteral("addfont error in install dir:") + name, false);
        }
    }
    QString appDir;
    try {
        appDir = TSession::GetAppDir();
    } catch (const std::exception &) {
        return;
    }
    const QDir fetched(appDir + DIR_FONTS);
    for (const QString &name : fetched.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const QString file = fetched.filePath(name);
        if (!InstallFont(file)) {
            QFile::remove(file);
            shellLog(QStringLiteral("addfont error:") + name + QStringLiteral(".Deleting..."), false);
        }
    }
}

bool Twndscreencontroller::InstallFont(const QString &filename)
{
    return QFontDatabase::addApplicationFont(filename) >= 0;
}

void Twndscreencontroller::writeVersionLabel()
{
    ui->TVersion->setText(versionLabelText(QCoreApplication::arguments(), GetAppVersion()));
}

void Twndscreencontroller::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Twndscreencontroller::FormShow()
{
    auto *start = new TWNDMain;
    setProgramWindow(QStringLiteral("TWNDMain"), start);
    if (QWidget *root = start->scaleRoot()) {
        root->setParent(ui->ScaleRootL);
        ui->ScaleRootLGrid->addWidget(root, 0, 0);
        root->show();
    }
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        s->AddTranslateFMXObjectExclusion(ui->TVersion);
        s->AddTranslateFMXObjectExclusion(ui->LAdminTools);
        s->AddTranslateFMXObjectExclusion(ui->THint);
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    AniWaitStart();
    Tinit->start();
}

void Twndscreencontroller::TinitTimer()
{
    Tinit->stop();
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    if (start) {
        try {
            start->Init();
        } catch (const std::exception &e) {
            if (QWidget *root = start->scaleRoot())
                root->setParent(start);
            const auto *ours = dynamic_cast<const Exception *>(&e);
            showmessage(ours ? ours->message() : QString::fromUtf8(e.what()));
        }
    }
    currentform = start;
    AniWaitStop();
    // The windows the first step does not need are made once it is on the
    // screen, one an event-loop turn, so that the customer's input and the
    // start screen's pictures never wait for more than one of them.
    if (programWindowsDeferred())
        QTimer::singleShot(0, this, [this] {
            repaint();
            m_laterWindowsClock.start();
            createLaterWindowsStep();
        });
}

void Twndscreencontroller::createLaterWindowsStep()
{
    if (m_closing || !programWindowsDeferred())
        return;
    // Not in the middle of a server call, whose wait runs the event loop:
    // the window comes once the call is over. Nor while the start screen's
    // pictures are on their way (for a while): their arrival runs on this
    // thread, and on a busy core their download competes with the windows.
    const auto *start = qobject_cast<TWNDMain *>(existingProgramWindow(QStringLiteral("TWNDMain")));
    if (ServerCallScope::running() ||
        (start && start->storePicturesOnTheirWay() > 0 && m_laterWindowsClock.elapsed() < g_storePicturesFirstMs)) {
        QTimer::singleShot(kLaterWindowRetryMs, this, [this] { createLaterWindowsStep(); });
        return;
    }
    createNextDeferredProgramWindow();
    if (programWindowsDeferred())
        QTimer::singleShot(0, this, [this] { createLaterWindowsStep(); });
}

// ------------------------------------------------------------------ layout

void Twndscreencontroller::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    arrange();
}

// The form's alignments: the top bar and the line below it across the
// width, the host layout below them, the overlays over everything.
void Twndscreencontroller::arrange()
{
    if (!ui)
        return;
    const int w = width();
    const int h = height();
    ui->LTop->setGeometry(0, 0, w, ui->LTop->height());
    // From the right edge: the login, the help and price buttons (when
    // shown), the link buttons and the second logo; the step's bar between.
    int left = w - 6;
    for (QWidget *c : std::initializer_list<QWidget *>{ui->Blogin, ui->BPriceUrl, ui->BHelpUrl, ui->BXat, ui->BMail,
                                                       ui->BFaq, ui->Bpedidos, ui->Btarifa, ui->ILogo2}) {
        // The second logo takes room once the shop gave one.
        if (c->isHidden() || (c == ui->ILogo2 && ui->ILogo2->pixmap().isNull()))
            continue;
        left -= c->width();
        c->move(left, c->y());
        left -= c == ui->BHelpUrl ? 10 : 4;
    }
    ui->Ilogoinfo->move(ui->ILogo2->pos());
    ui->RTop->setGeometry(ui->LLogo->width(), 0, std::max(0, left - 6 - ui->LLogo->width()), ui->LTop->height());
    ui->Llangs->move(ui->LLogo->width(), 0);
    // The step's top-bar layout fills the panel, also after a resize.
    if (FCurrentLTop)
        FCurrentLTop->setGeometry(ui->RTop->rect());
    // The tool area: the progress bar, then a step's tool bar when one sits there.
    const int barHeight = FStepToolBar ? FStepToolBar->height() : 0;
    ui->LEines->setGeometry(0, ui->LTop->height(), w, ui->PB->height() + barHeight);
    ui->PB->setGeometry(0, 0, w, ui->PB->height());
    if (FStepToolBar)
        FStepToolBar->setGeometry(0, ui->PB->height(), w, barHeight);
    const int hostTop = ui->LEines->y() + ui->LEines->height();
    ui->ScaleRootL->setGeometry(0, hostTop, w, std::max(0, h - hostTop));
    ui->LWeb->setGeometry(rect());
    ui->LDummy->setGeometry(rect());
    ui->AniIndicator1->move((w - ui->AniIndicator1->width()) / 2, (h - ui->AniIndicator1->height()) / 2);
    placeMessage();
    ui->LAdminTools->setGeometry(0, h - ui->LAdminTools->height(), w, ui->LAdminTools->height());
    ScaleRootLResize();
}

void Twndscreencontroller::placeMessage()
{
    if (!ui)
        return;
    QWidget *host = ui->ScaleRootL;
    QWidget *panel = ui->PMessage;
    QLabel *label = ui->LMessage;
    // What a dialog in a modal layer of the step takes of the host: its
    // buttons stay in sight and in reach while the message shows.
    QRect dialog;
    for (QWidget *layer : host->findChildren<QWidget *>())
        if (layer->property("modalLayer").toBool() && layer->isVisibleTo(host))
            for (QWidget *c : layer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c->isVisibleTo(host))
                    dialog |= QRect(c->mapTo(host, QPoint(0, 0)), c->size());
    // The form's layout: the text over 104 pixels, the buttons below it;
    // beside a dialog the panel is only as tall as its text.
    int textHeight = 104;
    if (!dialog.isEmpty())
        textHeight = std::clamp(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing(), 104);
    label->setGeometry(label->x(), 10, label->width(), textHeight);
    const int buttons = 10 + textHeight + 8;
    for (QWidget *b : std::initializer_list<QWidget *>{ui->Bok, ui->Pmessagepath})
        b->move(b->x(), buttons);
    panel->resize(panel->width(), buttons + ui->Bok->height() + 12);
    QRect r(QPoint((host->width() - panel->width()) / 2, (host->height() - panel->height()) / 2), panel->size());
    if (r.intersects(dialog)) {
        // Above the dialog, else below it, else on its roomier side.
        constexpr int gap = 8;
        const int above = dialog.top() - gap - r.height();
        const int below = dialog.bottom() + 1 + gap;
        if (above >= 0)
            r.moveTop(above);
        else if (below + r.height() <= host->height())
            r.moveTop(below);
        else
            r.moveTop(dialog.top() >= host->height() - 1 - dialog.bottom() ? 0 : host->height() - r.height());
    }
    panel->move(r.topLeft());
}

void Twndscreencontroller::followStepMinimum()
{
    if (!ui)
        return;
    // Up to the form's design size, which every step is laid out for.
    constexpr int designWidth = 1200;
    constexpr int designHeight = 687;
    const QSize step = ui->ScaleRootLGrid->minimumSize();
    const int hostTop = ui->LEines->y() + ui->LEines->height();
    setMinimumSize(std::min(step.width(), designWidth), std::min(hostTop + step.height(), designHeight));
}

// ------------------------------------------------------------------ busy state

void Twndscreencontroller::AniWaitStart()
{
    QWidget *dummy = ui->LDummy;
    dummy->setGeometry(rect());
    dummy->show();
    dummy->raise();
    ui->LDummyNav->show();
    ui->LDummyNav->raise();
    dummy->setCursor(Qt::WaitCursor);
    FLastUpdate = Clock::monotonicMs();
    ui->PB->setValue(0);
    ui->PB->hide();
    ui->AniIndicator1->show();
    ui->AniIndicator1->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Twndscreencontroller::AniWaitStop()
{
    ui->LDummy->setCursor(Qt::ArrowCursor);
    ui->LDummy->hide();
    ui->LDummyNav->hide();
    ui->PB->setValue(0);
    ui->PB->hide();
    ui->AniIndicator1->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Twndscreencontroller::AniWaitStep(bool force)
{
    const qint64 now = Clock::monotonicMs();
    if (!force && now - FLastUpdate <= 500)
        return;
    BusyIndicator *ani = ui->AniIndicator1;
    if (ani->isHidden())
        return;
    ani->SetRotationAngle(double((roundHalfEven(ani->RotationAngle()) + 20) % 360));
    if (!TSession::InstanceIsNull())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FLastUpdate = now;
}

void Twndscreencontroller::progress(float percent, bool force)
{
    ui->PB->setValue(int(roundHalfEven(percent)));
    ui->PB->setVisible(percent > 0);
    AniWaitStep(force);
}

void Twndscreencontroller::HttpWorkStep(TObject *, int)
{
    AniWaitStep(false);
}

void Twndscreencontroller::HttpWaitStep(TObject *)
{
    AniWaitStep(true);
}

void Twndscreencontroller::HttpStartStep(TObject *)
{
    AniWaitStep(true);
}

void Twndscreencontroller::HttpEndStep(TObject *)
{
    AniWaitStep(true);
}

// ------------------------------------------------------------------ messages

void Twndscreencontroller::showmessage(const QString &text)
{
    showmessageEx(text, QString());
}

void Twndscreencontroller::showmessageEx(const QString &text, const QString &path)
{
    AniWaitStop();
    ui->LMessage->setText(text);
    QWidget *panel = ui->PMessage;
    panel->raise();
    panel->show();
    TBitmapSpeedButton *ok = ui->Bok;
    TBitmapSpeedButton *open = ui->Pmessagepath;
    open->setProperty("TagString", path);
    const int w = panel->width();
    if (path.isEmpty()) {
        open->hide();
        ok->move((w - ok->width()) / 2, ok->y());
    } else {
        open->show();
        ok->move(w / 2 + (w / 2 - ok->width()) / 2, ok->y());
        open->move((w / 2 - open->width()) / 2, open->y());
    }
    placeMessage();
}

void Twndscreencontroller::hidemessage()
{
    ui->PMessage->hide();
}

void Twndscreencontroller::BOkClick()
{
    hidemessage();
}

void Twndscreencontroller::PmessagepathClick()
{
    ShellOpen(ui->Pmessagepath->property("TagString").toString());
}

void Twndscreencontroller::AppException(QObject *Sender, const std::exception &e)
{
    const auto *ours = dynamic_cast<const Exception *>(&e);
    AppException(Sender, ours ? ours->message() : QString::fromUtf8(e.what()));
}

void Twndscreencontroller::AppException(QObject *, const QString &message)
{
    AniWaitStop();
    shellLog(QStringLiteral("App exception:") + message, true);
    showmessage(message);
}

// ------------------------------------------------------------------ descriptions and top bar

void Twndscreencontroller::SetDesc(QPlainTextEdit *L, const QString &txt)
{
    if (QScrollBar *bar = L->verticalScrollBar())
        bar->setValue(bar->minimum());
    // Sizes are in pixels, as the store's layouts are drawn for them; in
    // points the two lines no longer fit the bar's height. A font, margin or
    // text already set is not set again: each setting lays the text out anew
    // (in the top bar, at every size its fitter tries: there the text shown
    // last stays until the fitter fits it anew).
    const bool fitted = L->property("topBarFitted").toBool();
    const QVariant shown = L->property("topBarDescShown");
    if (fitted && shown.isValid() && L->document()->documentMargin() == 2 && shown.toString() == txt)
        return;
    if (!L->testAttribute(Qt::WA_SetFont) || L->font().pixelSize() != 16) {
        QFont f = L->font();
        f.setPixelSize(16);
        L->setFont(f);
    }
    if (L->document()->documentMargin() != 2)
        L->document()->setDocumentMargin(2);
    if (L->toPlainText() != txt)
        L->setPlainText(txt);
    if (fitted)
        L->setProperty("topBarDescShown", txt);
}

void Twndscreencontroller::SetDesc(QLabel *L, const QString &txt)
{
    QFont f = L->font();
    f.setPixelSize(15);
    L->setFont(f);
    L->setText(txt);
}

void Twndscreencontroller::SetTop(QWidget *L)
{
    // The bar already shown stays shown: hidden and shown again, its texts
    // would all be laid out anew.
    if (FCurrentLTop && FCurrentLTop != L)
        FCurrentLTop->hide();
    if (L->parentWidget() != ui->RTop)
        L->setParent(ui->RTop);
    L->setGeometry(ui->RTop->rect());
    // Every text of the bar reads whole at any window size.
    fitTopBarTexts(L);
    L->show();
    FCurrentLTop = L;
}

void Twndscreencontroller::setStepToolBar(QWidget *bar)
{
    if (FStepToolBar && FStepToolBar != bar && FStepToolBar->parent() == ui->LEines)
        FStepToolBar->hide();
    FStepToolBar = bar;
    if (bar) {
        bar->setParent(ui->LEines);
        bar->show();
    }
    arrange();
}

void Twndscreencontroller::setprogress(Tprogresstype pt, int pas)
{
    switch (pt) {
    case pt_none:
        ui->Blogin->SetEnabled(true);
        break;
    case pt_new:
        ui->Blogin->SetEnabled(pas == 0);
        break;
    case pt_open:
        ui->Blogin->SetEnabled(false);
        break;
    }
}

void Twndscreencontroller::BlockClose()
{
    FBlockingclose = true;
}

void Twndscreencontroller::UnBlockClose()
{
    FBlockingclose = false;
}

void Twndscreencontroller::SetExitAction(const QString &command)
{
    FCommandOnExit = command;
}

void Twndscreencontroller::GetAbsolutePos(QWidget *c, int &x, int &y)
{
    const QPoint p = c->mapTo(this, QPoint(0, 0)) - ui->ScaleRootL->pos();
    x = p.x();
    y = p.y();
}

QString Twndscreencontroller::GetCurrentProdDescription(bool pre, bool post)
{
    TSession *s = TSession::instance();
    QString text;
    if (s->prod) {
        text = s->prod->name();
        for (const TprodAcabado *pa : s->prod->Lacabados) {
            if (pa->pre != pre && pa->post != post)
                continue;
            const TwebAcabado *a = s->findacabado(pa->id);
            if (!a)
                continue;
            for (const TWebAcabadoCatOption *cat : a->LCatOptions)
                for (const TWebAcabadoOption *o : cat->LOptions)
                    if (o == pa->selected) {
                        text += QLatin1Char(' ') + a->name() + QLatin1Char(' ');
                        text += o->name() + QLatin1Char(' ');
                        break;
                    }
        }
    }
    if (s->theme) {
        const QString main = s->theme->pare ? s->theme->pare->name() : QString();
        const QString own = s->theme->name();
        if (!main.isEmpty() || !own.isEmpty()) {
            text += QStringLiteral(" - ") + main;
            if (!main.isEmpty() && !own.isEmpty())
                text += QStringLiteral(" / ");
            text += own;
        }
    }
    return s->Translate(QStringLiteral("Tu producto seleccionado es:") + QLatin1Char(' ') + text);
}

void Twndscreencontroller::setprice(float) {}

QWidget *Twndscreencontroller::stepHostLayout()
{
    return ui->ScaleRootL;
}

// ------------------------------------------------------------------ input forwarding

void Twndscreencontroller::dragLeaveEvent(QDragLeaveEvent *e)
{
    if (currentform)
        currentform->OnDragLeave();
    QWidget::dragLeaveEvent(e);
}

bool Twndscreencontroller::eventFilter(QObject *o, QEvent *e)
{
    // A dialog that shows, moves or grows in a modal layer while a message
    // shows: the message keeps clear of it.
    if (ui && (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::Move) &&
        o->isWidgetType() && ui->PMessage->isVisible()) {
        const auto *w = static_cast<QWidget *>(o);
        if (w->property("modalLayer").toBool() || (w->parentWidget() && w->parentWidget()->property("modalLayer").toBool()))
            QMetaObject::invokeMethod(this, &Twndscreencontroller::placeMessage, Qt::QueuedConnection);
    }
    // The host's layout asks again when the shown step's needs change (a
    // new step, a bar whose buttons show or hide).
    if (ui && o == ui->ScaleRootL && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &Twndscreencontroller::followStepMinimum, Qt::QueuedConnection);
    // The first step starts as soon as the window is on the screen: the
    // expose paints it with its busy indicator, and the step follows at the
    // next turn of the event loop rather than at Tinit's fixed 100 ms, which
    // stays the latest moment for it.
    if (e->type() == QEvent::Expose && Tinit && Tinit->isActive() && o->isWindowType() &&
        o == static_cast<QObject *>(windowHandle()) && windowHandle()->isExposed())
        QTimer::singleShot(0, this, [this] {
            if (Tinit && Tinit->isActive() && !m_closing)
                TinitTimer();
        });
    // Input is taken where it enters this window, before Qt routes it to a
    // control: there each key and each release passes once, whereas a
    // widget that ignores one hands it on to every parent in turn.
    if (o->isWindowType() && o == static_cast<QObject *>(windowHandle())) {
        if (e->type() == QEvent::KeyPress && forwardKeyDown(static_cast<QKeyEvent *>(e)))
            return true;
        // The step hears of a release once the control under the pointer
        // has handled it.
        if (e->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, &Twndscreencontroller::forwardMouseUp, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(o, e);
}

bool Twndscreencontroller::forwardKeyDown(QKeyEvent *e)
{
    if (!currentform)
        return false;
    // Steps compare the Windows key codes (37 to 40 for the arrows, 46 for
    // Delete): translated once here, where keys enter.
    int key = virtualKeyOf(e->key());
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    currentform->OnKeyDown(key, ch, e->modifiers());
    // A step that cleared both has used the key: the control never sees it.
    return key == 0 && ch.isNull();
}

void Twndscreencontroller::forwardMouseUp()
{
    if (!currentform)
        return;
    try {
        currentform->OnMouseUp();
    } catch (const std::exception &e) {
        const auto *ours = dynamic_cast<const Exception *>(&e);
        throw Exception(QStringLiteral("mouseup:currentform.OnMouseUp:") +
                        (ours ? ours->message() : QString::fromUtf8(e.what())));
    }
}

// ------------------------------------------------------------------ closing

void Twndscreencontroller::closeEvent(QCloseEvent *e)
{
    if (m_finalClose)
        FinalClose(e);
    else
        FormClose(e);
}

void Twndscreencontroller::FormClose(QCloseEvent *e)
{
    e->ignore();
    // 1.
    if (FBlockingclose)
        return;
    // 2.
    if (TCapture)
        TCapture->stop();
    // 3.
    if (TSession::InstanceIsNull()) {
        FBlockingclose = true;
        AniWaitStart();
        TerminateSession(this);
        return;
    }
    // 4.
    for (const char *name : {"TWNDAuto", "TWNDSelCal"})
        if (auto *holder = dynamic_cast<PagedDocumentWindow *>(existingProgramWindow(QString::fromLatin1(name))))
            holder->cleardocpages();
    lastlog = TSession::instance()->GetLog(lastloghaserror);
    if (currentform) {
        if (currentform->AppTerminate([this](TObject *s) {
                // The step agreed later: the close goes on from here.
                FBlockingclose = true;
                AniWaitStart();
                TerminateSession(s);
            })) {
            FBlockingclose = true;
            AniWaitStart();
            TerminateSession(this);
        }
        return;
    }
    FBlockingclose = true;
    AniWaitStart();
    TerminateSession(this);
}

void Twndscreencontroller::TerminateSession(TObject *)
{
    // The close goes ahead: the support chat asks the server no more.
    m_closing = true;
    if (auto *chat = programWindowAs<TWNDXat>(QStringLiteral("TWNDXat"))) {
        chat->Tpooler->stop();
        chat->TClose->stop();
    }
    if (TSession::InstanceIsNull()) {
        TClose->start(kFinalCloseDelayMs);
        return;
    }
    TSession *s = TSession::instance();
    s->OnEnd = [this](TObject *sender) { SessionEnded(sender); };
    s->Terminate();
}

void Twndscreencontroller::SessionEnded(TObject *)
{
    SessionLastAction();
    // Nothing is left to wait for: the server has answered the session's
    // end, so the windows go soon after.
    TClose->start(kFinalCloseDelayMs);
}

void Twndscreencontroller::SessionLastAction()
{
    try {
        if (THttpUtil::instanceIsNull() || !THttpUtil::instance()->Online || TSession::InstanceIsNull())
            return;
        TSession *s = TSession::instance();
        const QString log = (s->sendlog || lastloghaserror) ? lastlog : QString();
        if (s->sessionid.isEmpty())
            return;
        if (sessionEndHook())
            sessionEndHook()(s->sessionid, log);
        else
            THttpUtil::instance()->DeInitSession(s->sessionid, log);
    } catch (...) {
        // The close goes on whatever the server says.
    }
}

void Twndscreencontroller::TCloseTimer()
{
    TClose->stop();
    m_finalClose = true;
    // A working document left with pages is logged; the shutdown goes on.
    const std::pair<const char *, const char *> checks[] = {{"TWNDAuto", "wndauto.docHasPages"},
                                                            {"TWNDSelCal", "wndselcal.docHasPages"}};
    for (const auto &[name, text] : checks)
        if (auto *holder = dynamic_cast<PagedDocumentWindow *>(existingProgramWindow(QString::fromLatin1(name))))
            if (holder->docHasPages())
                shellLog(QString::fromLatin1(text), true);
    try {
        TSession::FreeAndNilInstance();
    } catch (...) {
    }
    try {
        THttpUtil::FreeAndNilInstance();
    } catch (...) {
    }
    for (const char *name : kShutdownWindows) {
        QWidget *w = existingProgramWindow(QString::fromLatin1(name));
        if (w && currentform == w)
            currentform = nullptr;
        freeProgramWindow(QString::fromLatin1(name));
    }
    QTimer::singleShot(0, this, &Twndscreencontroller::IdleClose);
    showMinimized();
}

void Twndscreencontroller::IdleClose()
{
    for (QTimer **t : {&TClose, &TUpdateMemolog, &TUpdateMemoprice, &TCapture, &TShowLog, &Tinit, &TimerHintHide}) {
        delete *t;
        *t = nullptr;
    }
    close();
}

void Twndscreencontroller::FinalClose(QCloseEvent *e)
{
    m_finalClose = false;
    if (auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"))) {
        if (currentform == start)
            currentform = nullptr;
        freeProgramWindow(QStringLiteral("TWNDMain"));
    }
    AniWaitStop();
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

void Twndscreencontroller::FormDestroy()
{
    TBitmapSpeedButton::setclassmousedown(nullptr);
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        s->SetLogEvents(nullptr, nullptr);
        s->OnFatalError = nullptr;
        s->OnNetUnreachableCount = nullptr;
        s->OnPriceChange = nullptr;
    }
    if (!THttpUtil::instanceIsNull()) {
        THttpUtil *client = THttpUtil::instance();
        client->FOnRetry = nullptr;
        client->FOnRetryEnd = nullptr;
        client->FOnHttpWork = nullptr;
        client->FOnHttpWaitResponse = nullptr;
        client->FOnHttpStart = nullptr;
        client->FOnHttpEnd = nullptr;
    }
    m_icon = QIcon();
    MadExceptInfo.reset();
    hi.reset();
    helpi.reset();
    QString tmp;
    try {
        tmp = QDir::cleanPath(TSession::GetAppDir() + DIR_TMP);
    } catch (const std::exception &) {
    }
    bool keepTmp = false;
    if (!FCommandOnExit.isEmpty()) {
        // Set only by the software update, after its signer check: the file
        // alone, started without a shell and without arguments.
        const QString file = QFileInfo(FCommandOnExit).absoluteFilePath();
        keepTmp = !tmp.isEmpty() && (file + QLatin1Char('/')).startsWith(tmp + QLatin1Char('/'));
        const bool started = exitLauncher() ? exitLauncher()(file) : startDownloadedInstaller(file);
        if (!started)
            qWarning("could not start %s", qPrintable(file));
    }
    if (!tmp.isEmpty() && !keepTmp) {
        // A TMP that cannot be removed stays; the window still goes.
        try {
            RemoveDirTree(tmp);
            QDir().mkpath(tmp);
        } catch (const std::exception &) {
            qWarning("could not empty %s", qPrintable(tmp));
        }
    }
}

// ------------------------------------------------------------------ controls

QWidget *Twndscreencontroller::control(const QString &name) const
{
    if (objectName() == name)
        return const_cast<Twndscreencontroller *>(this);
    return findChild<QWidget *>(name);
}

TBitmapSpeedButton *Twndscreencontroller::BPrior() const
{
    return ui->BPrior;
}

TBitmapSpeedButton *Twndscreencontroller::BNext() const
{
    return ui->BNext;
}

TBitmapSpeedButton *Twndscreencontroller::Blogin() const
{
    return ui->Blogin;
}

QWidget *Twndscreencontroller::ScaleRootL() const
{
    return ui->ScaleRootL;
}

QWidget *Twndscreencontroller::LDummy() const
{
    return ui->LDummy;
}

QWidget *Twndscreencontroller::PMessage() const
{
    return ui->PMessage;
}

QLabel *Twndscreencontroller::LMessage() const
{
    return ui->LMessage;
}

TBitmapSpeedButton *Twndscreencontroller::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *Twndscreencontroller::Pmessagepath() const
{
    return ui->Pmessagepath;
}

QProgressBar *Twndscreencontroller::PB() const
{
    return ui->PB;
}

BusyIndicator *Twndscreencontroller::AniIndicator1() const
{
    return ui->AniIndicator1;
}

QLabel *Twndscreencontroller::TVersion() const
{
    return ui->TVersion;
}

QWidget *Twndscreencontroller::RTop() const
{
    return ui->RTop;
}
