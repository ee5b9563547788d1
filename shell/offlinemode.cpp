// Online and offline mode, the retry notice and fatal worker errors.
#include "offlinemode.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "busyscope.h"
#include "calloutpanel.h"
#include "eventhook.h"
#include "exceptions.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"

#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QSysInfo>

#include <functional>

namespace {

// Uses the class function, so the notices can be translated while no TSession instance exists.
QString offlineTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// The notices hang just below the top bar and its progress line: over the
// top bar they would hide the step's description.
int noticeTop(const QWidget *progressLine)
{
    return progressLine ? progressLine->y() + progressLine->height() : 0;
}

// Shared by the animation and retryTop: changing the bounce also changes the gap kept between the
// two notices.
constexpr int BounceHeight = 10;

// The retry notice hangs below the offline notice while both show, clear of
// its bounce, so neither hides the other's text.
int retryTop(const QWidget *progressLine, const QWidget *offlineNotice)
{
    int top = noticeTop(progressLine);
    // With the progress line ending at 64 and an offline notice 40 high, the retry notice starts
    // at 64 + 40 + 10 + 4 = 118. The offline notice reaches 114 at its lowest, so 4 pixels stay
    // free.
    if (offlineNotice && offlineNotice->isVisible())
        top += offlineNotice->height() + BounceHeight + 4;
    return top;
}

// The panel's Y between its top and 10 pixels lower and back, a second each
// way, until stopped.
QVariantAnimation *bounceY(QWidget *panel, QObject *owner, std::function<int()> top)
{
    auto *a = new QVariantAnimation(owner);
    a->setDuration(2000);
    a->setStartValue(0);
    a->setKeyValueAt(0.5, BounceHeight);
    a->setEndValue(0);
    a->setLoopCount(-1);
    // top() is asked again at each step, so the panel follows a changed layout, and only Y is set,
    // so its X stays. At 500 ms the offset is 5, at 1000 ms 10. The panel is the connection's
    // context object: once it is destroyed the lambda is no longer called.
    QObject::connect(a, &QVariantAnimation::valueChanged, panel, [panel, top](const QVariant &v) {
        panel->move(panel->x(), top() + v.toInt());
    });
    return a;
}

bool serverAnswersPing()
{
    ServerCallScope scope;
    const TProxyinfo proxy;
    return THttpUtil::instance()->CheckConnection(&proxy);
}

} // namespace

OfflineNotice offlineNotice(bool serverAnswered, bool internet)
{
    // An answer from the server decides first; internet is looked at only when there was none.
    if (serverAnswered)
        return {QStringLiteral("offilne:connection=true"),
                QStringLiteral("Se ha producido un error en el servidor. Pulsa aquí para intentar conectar")};
    if (internet)
        return {QStringLiteral("offline:connection=false:internet=true"),
                QStringLiteral("No hay conexión con el servidor. Pulsa aquí para intentar conectar")};
    return {QStringLiteral("offline:connection=false:internet=false"),
            QStringLiteral("No hay conexión a internet. Pulsa aquí para intentar conectar con el servidor")};
}

QString systemName()
{
    return QSysInfo::prettyProductName();
}

// Has to run before a notice is shown or hidden, since those methods use the two animations
// created here without checking them.
void Twndscreencontroller::setupOfflineNotices()
{
    ui->TNoOnline->hide();
    ui->THttpRetry->hide();
    // The QPointer turns null if the progress line is destroyed before the animation, and
    // noticeTop then gives 0.
    CANoOnline = bounceY(ui->TNoOnline, this, [line = QPointer<QWidget>(ui->LEines)] { return noticeTop(line); });
    // As retryTop is evaluated while the animation runs, the retry notice moves back up by itself
    // once the offline notice is hidden.
    CAHttpRetry = bounceY(ui->THttpRetry, this,
                          [line = QPointer<QWidget>(ui->LEines), offline = QPointer<QWidget>(ui->TNoOnline)] {
                              return retryTop(line, offline);
                          });
    auto *shadow = new QGraphicsDropShadowEffect(ui->THttpRetry);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    ui->THttpRetry->setGraphicsEffect(shadow);
    installEventHook(ui->LOnline, QEvent::MouseButtonRelease, [this] { LOnlineClick(); });
    ui->BitmapSpeedButton6->OnClick = [this](TObject *) { BitmapSpeedButton6Click(); };
}

// Replaces a callback still waiting from an earlier call, so passing null drops it. The ping only
// picks the notice's text: the client goes offline even when the server answers.
void Twndscreencontroller::SetOffline(TNotifyEvent OnReconnected)
{
    // 1.
    FOnReconnected = std::move(OnReconnected);
    // 2.
    const bool answered = serverAnswersPing();
    // 3.
    shellLog(QStringLiteral("Go offline"), false);
    THttpUtil::instance()->Online = false;
    // 4. and 5.
    const OfflineNotice notice = offlineNotice(answered, !answered && IsInternetConnected());
    // The internet check was skipped if the server answered, because offlineNotice ignores its
    // result in that case.
    shellLog(notice.logLine, false);
    ui->LOnline->setText(offlineTranslate(notice.text));
    // 6.
    showOfflineNotice();
}

// Shared by SetOffline and both failure paths of SetOnline, so it may run while the notice is
// already up; starting a running animation changes nothing.
void Twndscreencontroller::showOfflineNotice()
{
    QWidget *n = ui->TNoOnline;
    // Centred in the window: a notice 400 wide in a window of 1000 gets X 300.
    n->move((width() - n->width()) / 2, noticeTop(ui->LEines));
    n->show();
    n->raise();
    CANoOnline->start();
    // Needs n shown first, because retryTop adds the notice's height only when it is visible.
    if (ui->THttpRetry->isVisible())
        ui->THttpRetry->move(ui->THttpRetry->x(), retryTop(ui->LEines, n));
}

// Tries to reconnect in one of two ways: a logged-in user gets a new server session, otherwise a
// ping is enough. Online is set before the attempt and taken back if it throws. A failure shows
// the notice again and leaves FOnReconnected in place, so a later successful attempt still runs
// it.
void Twndscreencontroller::SetOnline()
{
    // 1.
    TSessionActions actions;
    const QString os = systemName();
    THttpUtil *client = THttpUtil::instance();
    // InstanceIsNull is asked before instance(). A null s and an empty userid both mean that
    // nobody is logged in.
    TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
    if (s && !s->userid.isEmpty()) {
        // 2. A new server session for the logged-in user.
        try {
            client->Online = true;
            bool newversion = false;
            QString newversionurl, currentversion;
            const TMagento *shop = s->magento.get();
            ServerCallScope scope;
            // Without a shop object the user's name, gender and birth date go out as empty strings
            // and 0. An exception here or in FillLinks leads to the catch block, which puts the
            // client offline again.
            client->InitSession(s->userid, shop ? shop->username : QString(), shop ? shop->usergender : QString(),
                                shop ? shop->userbirthdate : 0, s->storeid, s->substoreid, s->distribid,
                                s->profesional, GetAppVersion(), os, kPlatformCode, s->sessionid, newversion,
                                newversionurl, currentversion, *s->genconfig, actions, s->isadmin, QString());
            FillLinks(shop ? shop->Llinks : QList<TWebLink *>());
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("InitSession:Go offline:") + exceptionMessage(e), true);
            client->Online = false;
            showOfflineNotice();
            return;
        }
    } else {
        // 3. Nobody logged in: the server only has to answer.
        try {
            client->Online = true;
            // A plain false is turned into an exception, so a refused ping and a thrown error
            // share one way back to offline.
            if (!serverAnswersPing())
                throw Exception(QStringLiteral("CheckConnection=FALSE"));
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("CheckConnection:Go offline:") + exceptionMessage(e), false);
            client->Online = false;
            showOfflineNotice();
            return;
        }
    }
    // 4. The callback runs once: a later reconnection does not repeat it.
    const bool admin = s && s->isadmin;
    // Reached only after a successful attempt. Without a session admin is false, so the tools are
    // switched for an ordinary user.
    activateadmintools(admin);
    if (admin)
        ui->Llangs->show();
    endOfflineNotice();
}

// Leaves offline mode when the server has already answered, without opening a new session as
// SetOnline does for a logged-in user. While the client is online it returns at once, so repeated
// calls neither log nor touch the notice.
void Twndscreencontroller::serverReachedAgain()
{
    THttpUtil *client = THttpUtil::instance();
    if (client->Online)
        return;
    shellLog(QStringLiteral("Go online: the server answered"), false);
    client->Online = true;
    endOfflineNotice();
}

// Online again: the notice goes and the reconnection's callback runs once,
// so a later reconnection does not repeat it.
void Twndscreencontroller::endOfflineNotice()
{
    CANoOnline->stop();
    ui->TNoOnline->hide();
    if (FOnReconnected) {
        // The callback is moved to a local first, so it may itself call SetOffline with a new
        // callback without that one being cleared afterwards.
        const TNotifyEvent reconnected = std::move(FOnReconnected);
        // Moving does not promise an empty source, hence the explicit reset.
        FOnReconnected = nullptr;
        reconnected(this);
    }
}

// The notice goes before the attempt starts; if that fails, SetOnline shows it again.
void Twndscreencontroller::LOnlineClick()
{
    CANoOnline->stop();
    ui->TNoOnline->hide();
    BusyScope busy(this);
    SetOnline();
}

// Only dismisses the notice: the client stays offline and the waiting callback is kept for the
// next reconnection.
void Twndscreencontroller::BitmapSpeedButton6Click()
{
    CANoOnline->stop();
    ui->TNoOnline->hide();
}

void Twndscreencontroller::FillLinks(const QList<TWebLink *> &) {}

void Twndscreencontroller::SessionNetUnreachable(int &count)
{
    // Acts when the count is exactly 5: 1 to 4 do nothing, 5 goes offline and sets the caller's
    // counter back to 0, so another five are needed for the next time.
    if (count != 5)
        return;
    SetOffline(nullptr);
    count = 0;
}

void Twndscreencontroller::ShowHttpRetry(TObject *)
{
    AniWaitStep(true);
    // The connection check chooses only the wording and the log line; the notice is shown either
    // way.
    if (IsInternetConnected()) {
        shellLog(QStringLiteral("retry:internet=true"), false);
        ui->Lretry->setText(offlineTranslate(QStringLiteral("No hay conexión con el servidor. Reintentando...")));
    } else {
        shellLog(QStringLiteral("retry:internet=false"), false);
        ui->Lretry->setText(offlineTranslate(QStringLiteral("No hay conexión a internet. Reintentando...")));
    }
    QWidget *n = ui->THttpRetry;
    // Placed before show() so that it does not appear at an old position first; from then on the
    // animation keeps adjusting Y.
    n->move((width() - n->width()) / 2, retryTop(ui->LEines, ui->TNoOnline));
    n->show();
    n->raise();
    CAHttpRetry->start();
}

void Twndscreencontroller::HideHttpRetry(TObject *)
{
    shellLog(QStringLiteral("retry end"), false);
    AniWaitStep(true);
    CAHttpRetry->stop();
    ui->THttpRetry->hide();
}

void Twndscreencontroller::SessionFatalError(TObject *)
{
    // 1.
    shellLog(QStringLiteral("fatal error"), true);
    // Without a session there are no workers to suspend and no administrator flag to read, so the
    // log entry is all that happens.
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // 2.
    if (s->putter)
        s->putter->Suspend();
    // Each worker may be absent and is tested on its own. They are suspended before any message
    // appears, so they do not carry on while the user reads it.
    if (s->getter)
        s->getter->Suspend();
    if (s->resizer)
        s->resizer->Suspend();
    if (s->imageloader)
        s->imageloader->Suspend();
    // 3. An administrator keeps the program open and reads the log.
    if (s->isadmin) {
        showmessage(s->Translate(QStringLiteral("Error no recuperable")));
        if (!ui->MLog->isVisible())
            BLogClick();
        return;
    }
    // 4. Everyone else: the program closes, through the current step's
    // AppTerminate, so that its work can be saved first.
    showmessage(s->Translate(QStringLiteral("Error no recuperable. Cerrando aplicación")));
    // Queued, so the window closes from the event loop after this handler has returned and not in
    // the middle of its caller.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}
