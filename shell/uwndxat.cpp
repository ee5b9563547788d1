/*
 * Carries the support conversation: support's lines come in by polling, the user's lines, log and
 * screenshots go out through the session and THttpUtil, and both sides appear in LV. Tpooler runs
 * the poll, which arms it again after each request; TClose measures idleness and is restarted by
 * typing, sending and arriving lines. When TClose fires, the host is asked to close the panel
 * through DeInit, and a support line that arrives while TClose is stopped asks the host to open it
 * again. Server requests run inside a ServerCallScope, and a poll gives way to one already
 * running.
 */
#include "uwndxat.h"

#include "ui_uwndxat.h"

#include "buildsettings.h"
#include "clock.h"
#include "exceptions.h"
#include "serverhooks.h"
#include "servercallscope.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "umsgchat.h"
#include "usession.h"
#include "uwndscreencontroller.h"

#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWheelEvent>

namespace {

QString &adminPhrase()
{
    static QString phrase = QStringLiteral(PHOTOBOOK_CHAT_ADMIN_PHRASE);
    return phrase;
}

// Names the support side in both directions, as the sender asked for in polls and the receiver of
// what is sent, and marks its lines under SenderRole.
const QString kSupport = QStringLiteral("ADMIN");

// No main window counts as not closing, so the chat also polls without one.
bool programClosing()
{
    const Twndscreencontroller *main = wndscreencontroller();
    return main && main->closingBegun();
}

QString chatTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

} // namespace

QString chatAdminPhrase()
{
    return adminPhrase();
}

void setChatAdminPhrase(const QString &phrase)
{
    adminPhrase() = phrase;
}

TWNDXat::TWNDXat(QWidget *parent) : QWidget(parent), ui(new Ui::TWNDXat)
{
    ui->setupUi(this);
    Tpooler = new QTimer(this);
    Tpooler->setObjectName(QStringLiteral("Tpooler"));
    Tpooler->setInterval(5000);
    TClose = new QTimer(this);
    TClose->setObjectName(QStringLiteral("TClose"));
    TClose->setInterval(60000);
    connect(Tpooler, &QTimer::timeout, this, &TWNDXat::TpoolerTimer);
    connect(TClose, &QTimer::timeout, this, &TWNDXat::TCloseTimer);
    connect(ui->MUser, &QPlainTextEdit::textChanged, this, &TWNDXat::MUserChange);
    ui->BSend->OnClick = [this](TObject *) { BSendClick(); };
    ui->BScreen->OnClick = [this](TObject *) { BScreenClick(); };
    ui->BLog->OnClick = [this](TObject *) { BLogClick(); };
    // The list does not scroll with the wheel.
    ui->LV->viewport()->installEventFilter(this);
    ui->LV->setAttribute(Qt::WA_TranslucentBackground);
    ui->LV->viewport()->setAutoFillBackground(false);
    ui->LO->hide();
    m_lo = ui->LO;
    RegisterReadyForm(this);
}

TWNDXat::~TWNDXat()
{
    delete Tpooler;
    Tpooler = nullptr;
    delete TClose;
    TClose = nullptr;
    // The host may hold LO; it goes with the chat.
    if (m_lo && m_lo->parent() != this)
        delete m_lo.data();
}

bool TWNDXat::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Wheel && o == ui->LV->viewport())
        return true;
    return QWidget::eventFilter(o, e);
}

void TWNDXat::restartTClose()
{
    TClose->stop();
    TClose->start();
}

// Counts from now with whatever interval is set: 5 s while the panel is open, 60 s after DeInit.
void TWNDXat::restartTpooler()
{
    Tpooler->stop();
    Tpooler->start();
}

void TWNDXat::Init()
{
    // DeInit may have left the interval at a minute.
    Tpooler->setInterval(5000);
    Tpooler->start();
    // The idle timer runs before the first poll: lines that are waiting
    // when the user opens the chat must not ask the host to open it again
    // (its answer toggles the panel).
    restartTClose();
    TpoolerTimer();
}

void TWNDXat::DeInit()
{
    // With lines in the list the slow poll still notices an answer from support; TpoolerTimer then
    // sees TClose stopped and asks the host to reopen the panel.
    if (ui->LV->count() > 0)
        Tpooler->setInterval(60000);
    else
        Tpooler->stop();
    TClose->stop();
}

// Puts the time, and for support also a name if there is one, on a first line above the text, for
// example 09:05 Support and then the message.
void TWNDXat::addLine(const QString &text, TDateTime time, bool fromSupport, const QString &name)
{
    const QString clock = daysToDateTime(time).toString(QStringLiteral("HH:mm"));
    QString head = clock;
    if (fromSupport && !name.isEmpty())
        head += QStringLiteral(" ") + name;
    auto *item = new QListWidgetItem(head + QLatin1Char('\n') + text, ui->LV);
    item->setData(SenderRole, fromSupport ? kSupport : QStringLiteral("USER"));
    item->setTextAlignment((fromSupport ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    item->setForeground(fromSupport ? QColor(0x1f, 0x4f, 0x82) : QColor(0x26, 0x32, 0x3d));
    item->setFlags(Qt::ItemIsEnabled);
}

void TWNDXat::TpoolerTimer()
{
    // Nobody to ask for without a session, and nothing more once the
    // program is closing.
    if (TSession::InstanceIsNull() || programClosing()) {
        Tpooler->stop();
        return;
    }
    // Tries again an interval later rather than nest a second request in the running one.
    if (ServerCallScope::running()) {
        restartTpooler();
        return;
    }
    TSession *s = TSession::instance();
    // The messages belong to this method once GetChatText has filled the list; qDeleteAll below
    // frees them whether or not the request succeeded, after addLine has put their texts into
    // items.
    QList<TMsgChat *> L;
    bool online = false;
    bool ok = false;
    {
        ServerCallScope scope;
        ok = s->GetChatText(s->sessionid, kSupport, s->userid, L, online);
    }
    if (ok) {
        ui->Luser->setText(online ? chatTranslate(QStringLiteral("Chatea con nosotros..."))
                                  : chatTranslate(QStringLiteral("No estamos disponibles en estos momentos")));
        for (const TMsgChat *m : L)
            addLine(m->text, m->time, true, m->username);
        if (!L.isEmpty()) {
            ui->LV->scrollToBottom();
            // Must be read before restartTClose, which would make the timer active and hide that
            // the panel was closed.
            if (!TClose->isActive()) {
                if (FOnQueryinit)
                    FOnQueryinit(this);
                Tpooler->setInterval(5000);
            }
            restartTClose();
        }
    }
    qDeleteAll(L);
    // The close may have begun while the request was on its way.
    if (programClosing())
        Tpooler->stop();
    else
        restartTpooler();
}

void TWNDXat::TCloseTimer()
{
    // Once per idle minute: the host closes the panel (DeInit).
    TClose->stop();
    if (FOnQueryDeinit)
        FOnQueryDeinit(this);
}

void TWNDXat::MUserChange()
{
    restartTClose();
}

void TWNDXat::BSendClick()
{
    const QString text = ui->MUser->toPlainText();
    // Returns without restarting the idle timer, so empty clicks do not keep the panel open.
    if (text.isEmpty())
        return;
    const QString phrase = chatAdminPhrase();
    if (!phrase.isEmpty() && text == phrase) {
        // The main window's administrator tools.
        if (Twndscreencontroller *main = wndscreencontroller())
            main->activateadmintools(true);
    } else if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        bool sent = false;
        {
            ServerCallScope scope;
            sent = s->SetChatText(s->sessionid, text, s->userid, kSupport);
        }
        // A failed send leaves the text in MUser to be sent again. The poll asks for support's
        // lines, so the user's own line has to be added here, with the local clock's time.
        if (sent) {
            addLine(text, dateTimeToDays(Clock::now()), false);
            ui->LV->scrollToBottom();
            ui->MUser->clear();
            ui->MUser->setFocus();
        }
    }
    restartTClose();
}

// Tells support by an ordinary chat line that a log or a picture was sent: the marker goes to the
// server, the translated shown text into LV. Callers must have checked that a session exists.
void TWNDXat::sendMarker(const QString &marker, const QString &shown, bool scroll)
{
    TSession *s = TSession::instance();
    bool sent = false;
    {
        ServerCallScope scope;
        sent = s->SetChatText(s->sessionid, marker, s->userid, kSupport);
    }
    if (sent) {
        addLine(shown, dateTimeToDays(Clock::now()), false);
        if (scroll)
            ui->LV->scrollToBottom();
        ui->MUser->setFocus();
    }
}

void TWNDXat::BLogClick()
{
    if (TSession::InstanceIsNull())
        return;
    try {
        TSession *s = TSession::instance();
        bool error = false;
        // Only what the log may show leaves the computer.
        const QString log = redactSecrets(s->GetLog(error));
        {
            ServerCallScope scope;
            THttpUtil::instance()->SendChatLog(s->sessionid, log);
        }
        sendMarker(QStringLiteral("#LOG#"), chatTranslate(QStringLiteral("Registro enviado")), false);
    } catch (const std::exception &e) {
        // The marker is not sent; the failure goes to the main window.
        restartTClose();
        reportEventException(this, e);
        return;
    }
    restartTClose();
}

void TWNDXat::BScreenClick()
{
    if (TSession::InstanceIsNull())
        return;
    try {
        TSession *s = TSession::instance();
        // Declared outside the block so that it outlives the picture and the writing buffer; ms
        // then reads the same bytes from the start.
        QByteArray jpeg;
        {
            QImage shot;
            // Without a main window shot stays null and the check below throws, so the user gets
            // the same report as for a failed picture.
            if (Twndscreencontroller *main = wndscreencontroller())
                main->GetScreenShot(500, shot);
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            if (shot.isNull() || !shot.save(&out, "JPG"))
                throw Exception(QStringLiteral("screenshot:no picture"));
        }
        QBuffer ms(&jpeg);
        ms.open(QIODevice::ReadOnly);
        {
            ServerCallScope scope;
            THttpUtil::instance()->SendScreenShot(s->sessionid, &ms, true);
        }
        sendMarker(QStringLiteral("#SCREENSHOOT#"), chatTranslate(QStringLiteral("Captura enviada")), true);
    } catch (const std::exception &e) {
        restartTClose();
        reportEventException(this, e);
        return;
    }
    restartTClose();
}

QWidget *TWNDXat::LO() const
{
    return ui->LO;
}

QLabel *TWNDXat::Luser() const
{
    return ui->Luser;
}

QListWidget *TWNDXat::LV() const
{
    return ui->LV;
}

QPlainTextEdit *TWNDXat::MUser() const
{
    return ui->MUser;
}

TBitmapSpeedButton *TWNDXat::BSend() const
{
    return ui->BSend;
}

TBitmapSpeedButton *TWNDXat::BScreen() const
{
    return ui->BScreen;
}

TBitmapSpeedButton *TWNDXat::BLog() const
{
    return ui->BLog;
}
