#pragma once

#include "datetime.h"
#include "tobject.h"
#include "ubookform.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QImage>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QIODevice;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QVariantAnimation;
class QScrollArea;
class QTimer;
class BusyIndicator;
class TBitmapSpeedButton;
class THintInfo;
class THelpInfo;
class TMadExceptInfo;
class TVertScrollBox;
class TWebLink;
class WebView;

// Makes every text of a step's top bar read whole in its box at any window
// size: wrapped, in a smaller font, or cut with its whole text as tooltip.
void fitTopBarTexts(QWidget *bar);

namespace Ui {
class Twndscreencontroller;
}

enum THelpPos { hp_left, hp_right, hp_top, hp_bottom };
enum Tprogresstype { pt_new, pt_open, pt_none };
using TOnNavigationEnd = std::function<void(const QString &url)>;

// The version label: "Versión del software: ", "(SM) " when the first
// argument is exactly "/SAFE", then the version.
QString versionLabelText(const QStringList &arguments, const QString &version);

// Starts the file that FCommandOnExit names when the main window goes: the
// file alone, no shell, no arguments. Tests record it instead.
void setExitLauncherHook(std::function<bool(const QString &file)> hook);
std::function<bool(const QString &file)> exitLauncherHook();

// Replaces the end of the server session (TBaseHttpUtil::DeInitSession with
// the session id and the log to send, empty for none) in tests that run
// without the laboratory server. Unset: the server client's call.
void setServerSessionEndHook(std::function<void(const QString &sessionid, const QString &log)> hook);
std::function<void(const QString &sessionid, const QString &log)> serverSessionEndHook();

// How long the windows the first step does not need wait at the most for the
// start screen's store pictures (the slide and the logo) before they are made.
qint64 StorePicturesFirstMs();
void setStorePicturesFirstMs(qint64 ms);

// The program's only top-level window: it hosts every step in ScaleRootL
// and offers the steps the busy state, progress, messages, descriptions and
// the staged shutdown.
class Twndscreencontroller : public QWidget, public TObject, public StepHost
{
    Q_OBJECT
public:
    explicit Twndscreencontroller(QWidget *parent = nullptr);
    ~Twndscreencontroller() override;

    // --- services to the steps ---
    void AniWaitStart() override;
    void AniWaitStop() override;
    void AniWaitStep(bool force);
    void progress(float percent, bool force);
    void showmessage(const QString &text) override;
    void showmessageEx(const QString &text, const QString &path);
    void hidemessage();
    void SetDesc(QPlainTextEdit *L, const QString &txt);
    void SetDesc(QLabel *L, const QString &txt);
    void SetTop(QWidget *L);
    // Puts a step's tool bar into the tool area below the top bar (null:
    // the area keeps only the progress bar; the step takes its bar back).
    void setStepToolBar(QWidget *bar);
    QWidget *stepToolBar() const { return FStepToolBar; }
    void setprogress(Tprogresstype pt, int pas);
    void BlockClose();
    void UnBlockClose();
    void SetExitAction(const QString &command);
    void GetAbsolutePos(QWidget *c, int &x, int &y);
    QString GetCurrentProdDescription(bool pre, bool post);
    void SessionLastAction();
    bool InstallFont(const QString &filename);
    // Takes the price of the current choice (-2: none could be had).
    void setprice(float preu = 0);

    // The application's exception handler: leaves the busy state, logs
    // "App exception:" + message as an error and shows the message.
    void AppException(QObject *Sender, const std::exception &e);
    void AppException(QObject *Sender, const QString &message);

    // --- the server client's events ---
    void HttpWorkStep(TObject *sender, int pc);
    void HttpWaitStep(TObject *sender);
    void HttpStartStep(TObject *sender);
    void HttpEndStep(TObject *sender);

    // --- hints, help addresses and the web panel (hints.cpp, helpaddresses.cpp, webpanel.cpp) ---
    // Shows str beside c (or beside the mouse pointer without c) 100 ms
    // later, or at once when a hint is shown already.
    void showhint(const QString &str, QWidget *c);
    void hidehint();
    void TimerHintTimer();
    void TimerHintHideTimer();
    void showhelp(const QString &str, QWidget *c, THelpPos pos);
    void BitmapSpeedButton1Click();
    void SetUrlHelp(const QString &url, bool modifBHelpUrl);
    void SetUrlPrice(const QString &url);
    void BHelpUrlClick(TObject *Sender);
    void BPriceUrlClick(TObject *Sender);
    void Navigateweb(const QString &url, TOnNavigationEnd OnNavigationEnd);
    void Closenavigator();
    void BWebOkClick();
    void ScaleRootLResize();

    // --- online and offline mode, retry notices, fatal errors (offlinemode.cpp) ---
    void SetOffline(TNotifyEvent OnReconnected = nullptr);
    void SetOnline();
    // A request of the program's own reached the laboratory while it was
    // offline: online again on the server session it has, the notice gone.
    void serverReachedAgain();
    void LOnlineClick();
    void BitmapSpeedButton6Click();
    void FillLinks(const QList<TWebLink *> &L);
    void SessionNetUnreachable(int &count);
    void SessionFatalError(TObject *Sender);
    void ShowHttpRetry(TObject *sender);
    void HideHttpRetry(TObject *sender);

    // --- the store's appearance, logos and the top bar (storestyle.cpp, storelogos.cpp, topbar.cpp) ---
    void SetStoreStyle();
    void LoadButStyle(TBitmapSpeedButton *b, bool loadres, bool fullstroke);
    void LoadCheckButton(TBitmapSpeedButton *b, bool loadres);
    // A list button in a vertical scroll box, or (second form) in a plain
    // one, which also takes the prototype's image size.
    TBitmapSpeedButton *CreaBut(const QString &name, TVertScrollBox *SB, QList<TBitmapSpeedButton *> &L);
    TBitmapSpeedButton *CreaBut(const QString &name, QScrollArea *SB, QList<TBitmapSpeedButton *> &L);
    static void ResizeBut(TBitmapSpeedButton *b, float parentwidth, const QList<TBitmapSpeedButton *> &L);
    void SetDefCheckedBut(TBitmapSpeedButton *w);
    static void AssignButtonArrow(TBitmapSpeedButton *b2, TBitmapSpeedButton *b22);
    void setlogo(const QString &filename);
    void setlogo(QIODevice *s);
    void setlogoAlt(const QString &filename);
    void setlogoAlt(QIODevice *s);
    void setlogomini(const QString &filename);
    void setlogomini(QIODevice *s);
    void setlogojobnum(const QString &filename);
    void setlogojobnum(QIODevice *s);
    void setlogoinfo(const QString &filename);
    void setlogoinfo(QIODevice *s);
    void setapplogo(const QString &filename);
    void setapplogo(QIODevice *s);
    void setsecundarylogo(QIODevice *s);
    void ButLinksVisible(bool v);
    void BMailClick();
    void BFaqClick();
    void BpedidosClick();
    void BtarifaClick();
    void BXatClick();
    void BloginClick();
    // The folder the button pictures come from now: the extracted store
    // archive when the store names one of its own and it is there, else
    // RES beside the program (ending with "/").
    QString resourceFolder() const;

    // --- crash reports, administrator tools, language buttons (crashreport.cpp, admintools.cpp) ---
    // The hook of every exception that escapes an event handler: the first
    // becomes a report that the user may send (TSendError asks), later ones
    // are only shown while it waits.
    void ExceptionCaught(const std::exception &e, bool &handled);
    void TSendErrorTimer();
    void SendErrorReport();
    // The host layout, reduced so that its shorter side is size when both
    // sides exceed it.
    void GetScreenShot(unsigned size, QImage &bm2);
    void activateadmintools(bool v);
    void BLogClick();
    void BpriceClick();
    void BResourcesClick();
    void BUploaderSuspendClick();
    void BResizerSuspendClick();
    void BWorkingdirClick();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void ShadowBoxChange(TObject *Sender);
    void TUpdateMemologTimer();
    void TUpdateMemopriceTimer();
    void TShowLogTimer();
    void SessionLogChange(TObject *Sender);
    void SessionLogError(TObject *Sender);
    void SessionPriceChange(TObject *Sender);
    void ILogoClick();
    // The language buttons: BEsp "ES" … BDeutch "DE".
    void LangButtonClick(const QString &code);

    // --- StepHost ---
    QWidget *stepHostLayout() override;
    TBookForm *currentStep() const override { return currentform; }
    void setCurrentStep(TBookForm *step) override { currentform = step; }

    // --- handlers (tests call them instead of waiting for their timers) ---
    void TinitTimer();
    void TCloseTimer();
    void BOkClick();
    void PmessagepathClick();
    void TerminateSession(TObject *sender);
    void SessionEnded(TObject *sender);
    void IdleClose();

    // --- controls ---
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *BPrior() const;
    TBitmapSpeedButton *BNext() const;
    TBitmapSpeedButton *Blogin() const;
    QWidget *ScaleRootL() const;
    QWidget *LDummy() const;
    QWidget *PMessage() const;
    QLabel *LMessage() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *Pmessagepath() const;
    QProgressBar *PB() const;
    BusyIndicator *AniIndicator1() const;
    QLabel *TVersion() const;
    QWidget *RTop() const;

    // --- timers (all stopped at creation) ---
    // TClose's wait once the session has ended (or there was none), so that
    // the close takes little more than the server's answer.
    static constexpr int kFinalCloseDelayMs = 50;
    QTimer *Tinit = nullptr;
    QTimer *TClose = nullptr;
    QTimer *TimerHint = nullptr;
    QTimer *TimerHintHide = nullptr;
    QTimer *TCapture = nullptr;
    QTimer *TShowLog = nullptr;
    QTimer *TUpdateMemolog = nullptr;
    QTimer *TUpdateMemoprice = nullptr;
    QTimer *TSendError = nullptr;
    QTimer *TosxwebResize = nullptr;
    QTimer *TFrameRate = nullptr;
    QTimer *TFrameRateFast = nullptr;

    // --- fields ---
    bool FBlockingclose = false;
    QString lastresdir;
    bool ResLoaded = false;
    QList<TBitmapSpeedButton *> LButLinks;
    TOnNavigationEnd FOnNavigationEnd;
    // Fired once when the customer closes the web panel with BWebOk (set after
    // Navigateweb, which clears it).
    std::function<void()> FOnWebPanelClosed;
    QString FCommandOnExit;
    QPointer<QWidget> FCurrentLTop;
    QPointer<QWidget> FStepToolBar;
    // Set by the session's log and price events (workers included).
    std::atomic<bool> updatememolog{false};
    std::atomic<bool> updatememoprice{false};
    QString lastlog;
    bool lastloghaserror = false;
    TNotifyEvent FOnReconnected;
    QString fhelpurl, fpriceurl;
    qint64 FLastUpdate = 0; // monotonic ms
    TBookForm *currentform = nullptr;

    // The pending hint and help callout, the pending crash report.
    std::unique_ptr<THintInfo> hi;
    std::unique_ptr<THelpInfo> helpi;
    std::unique_ptr<TMadExceptInfo> MadExceptInfo;
    // The page in the web panel while it is open.
    QPointer<WebView> WebBrowser;
    // The notices' and the help callout's bounce.
    QVariantAnimation *CANoOnline = nullptr;
    QVariantAnimation *CAHttpRetry = nullptr;
    QVariantAnimation *CAHelp = nullptr;

    // Whether the staged shutdown has reached its final close.
    bool finalCloseInstalled() const { return m_finalClose; }
    // Whether the close goes ahead (the session is ending or has ended).
    bool closingBegun() const { return m_closing; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void endOfflineNotice();
    void FormCreate();
    void FormShow();
    // Makes the next window the start-up put off, then lets the event loop
    // turn before the one after.
    void createLaterWindowsStep();
    void FormClose(QCloseEvent *e);
    void FormDestroy();
    void FinalClose(QCloseEvent *e);
    void SetAppIcon();
    void LoadFontFolders();
    void writeVersionLabel();
    void arrange();
    // The window is never narrower or lower than the shown step lays out
    // (up to the form's design size).
    void followStepMinimum();
    // The message panel in the middle of the host, or clear of a dialog
    // shown there.
    void placeMessage();
    void forwardMouseUp();
    // The current step's OnKeyDown, before any control; true when the step
    // cleared the key and its character.
    bool forwardKeyDown(QKeyEvent *e);
    // Wiring of the families in their own sources, called by FormCreate.
    void setupHints();
    void setupOfflineNotices();
    void setupTopBar();
    void setupAdminTools();
    void loadStoreLogos();
    void openHelpAddress(const QString &url, TBitmapSpeedButton *button, bool disable);
    void placeHelpCallout(QWidget *c, THelpPos pos);
    void showOfflineNotice();
    void toggleMemo(QPlainTextEdit *memo, const std::function<QString()> &text, std::atomic<bool> &mark);
    void renderPdf(bool flat);

    std::unique_ptr<Ui::Twndscreencontroller> ui;
    QIcon m_icon;
    bool m_shown = false;
    bool m_finalClose = false;
    bool m_closing = false;
    // Since the first step was shown: the windows put off wait for the start
    // screen's pictures for a while.
    QElapsedTimer m_laterWindowsClock;
};

// The global reference of the main window; null before its creation and
// after its destruction.
Twndscreencontroller *wndscreencontroller();
// The main window, for a step that cannot work without it: raises
// "<who>: no main window" when there is none.
Twndscreencontroller *requiredMainWindow(const QString &who);

// An exception that escaped an event handler: "App exception:" and its
// message go to the session's log as an error, then to the main window's
// crash report (ExceptionCaught), when there is a main window.
void reportEventException(QObject *receiver, const std::exception &e);
