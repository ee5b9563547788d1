#pragma once

#include "datetime.h"
#include "tobject.h"
#include "ubookform.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QIODevice;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class BusyIndicator;
class TBitmapSpeedButton;
class TWebLink;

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
    void setprogress(Tprogresstype pt, int pas);
    void BlockClose();
    void UnBlockClose();
    void SetExitAction(const QString &command);
    void GetAbsolutePos(QWidget *c, int &x, int &y);
    QString GetCurrentProdDescription(bool pre, bool post);
    void SessionLastAction();
    bool InstallFont(const QString &filename);
    void setprice();
    void hidehint();

    // --- the store's look, logos, link buttons, offline mode and the
    // administrator tools in the forms the start screen needs; the main
    // window's appearance, offline and administrator work completes them
    // (mainwindowminimal.cpp) ---
    void SetStoreStyle();
    void LoadCheckButton(TBitmapSpeedButton *b, bool loadres);
    void setlogo(const QString &filename);
    void setlogo(QIODevice *stream);
    void setlogoAlt(const QString &filename);
    void setlogoAlt(QIODevice *stream);
    void setlogomini(const QString &filename);
    void setlogomini(QIODevice *stream);
    void setlogojobnum(const QString &filename);
    void setlogojobnum(QIODevice *stream);
    void setlogoinfo(const QString &filename);
    void setlogoinfo(QIODevice *stream);
    void setapplogo(const QString &filename);
    void setapplogo(QIODevice *stream);
    void setsecundarylogo(QIODevice *stream);
    void ButLinksVisible(bool v);
    void FillLinks(const QList<TWebLink *> &L);
    void activateadmintools(bool v);
    void SetOffline(TNotifyEvent OnReconnected = nullptr);
    void showhint(const QString &str, QWidget *c);
    void BloginClick();

    // The application's exception handler: leaves the busy state, logs
    // "App exception:" + message as an error and shows the message.
    void AppException(QObject *Sender, const std::exception &e);
    void AppException(QObject *Sender, const QString &message);

    // --- the server client's events ---
    void HttpWorkStep(TObject *sender, int pc);
    void HttpWaitStep(TObject *sender);
    void HttpStartStep(TObject *sender);
    void HttpEndStep(TObject *sender);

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
    QString FCommandOnExit;
    QPointer<QWidget> FCurrentLTop;
    bool updatememolog = false;
    bool updatememoprice = false;
    QString lastlog;
    bool lastloghaserror = false;
    TNotifyEvent FOnReconnected;
    QString fhelpurl, fpriceurl;
    qint64 FLastUpdate = 0; // monotonic ms
    TBookForm *currentform = nullptr;

    // Whether the staged shutdown has reached its final close.
    bool finalCloseInstalled() const { return m_finalClose; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose(QCloseEvent *e);
    void FormDestroy();
    void FinalClose(QCloseEvent *e);
    void SetAppIcon();
    void LoadFontFolders();
    void writeVersionLabel();
    void arrange();
    void forwardMouseUp();

    std::unique_ptr<Ui::Twndscreencontroller> ui;
    QIcon m_icon;
    bool m_shown = false;
    bool m_finalClose = false;
    bool m_closing = false;
};

// The global reference of the main window; null before its creation and
// after its destruction.
Twndscreencontroller *wndscreencontroller();

// Hands an exception that escaped an event handler to the main window's
// AppException (or to the log when there is no main window).
void reportEventException(QObject *receiver, const std::exception &e);
