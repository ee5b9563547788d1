#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTimer;
class TBitmapSpeedButton;
class TMsgChat;

namespace Ui {
class TWNDXat;
}

// The phrase that, typed into the chat, switches the administrator tools on
// instead of being sent. A setting (PHOTOBOOK_CHAT_ADMIN_PHRASE at build
// time), empty by default; an empty phrase never matches.
QString chatAdminPhrase();
void setChatAdminPhrase(const QString &phrase);

// The support chat: the main window docks its "LO". It polls the server for
// support lines, shows them and the user's own lines with their times in LV,
// tells whether support is online, and sends the user's lines, the session
// log or a screenshot of the program to the support side ("ADMIN").
class TWNDXat : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TWNDXat(QWidget *parent = nullptr);
    ~TWNDXat() override;

    // Opens the conversation: polling every 5 s, the idle timer running.
    void Init();
    // Closes it: polling slows to a minute while LV holds lines, else stops.
    void DeInit();

    // --- handlers (tests call the timers' handlers instead of waiting) ---
    void BSendClick();
    void BLogClick();
    void BScreenClick();
    void TpoolerTimer();
    void TCloseTimer();
    void MUserChange();

    // Called when support lines arrive while the idle timer is not running
    // (the host shows the panel), and when the idle timer fires (the host
    // calls DeInit and hides the panel).
    TNotifyEvent FOnQueryinit;
    TNotifyEvent FOnQueryDeinit;

    QTimer *Tpooler = nullptr;
    QTimer *TClose = nullptr;

    // --- controls ---
    QWidget *LO() const;
    QLabel *Luser() const;
    QListWidget *LV() const;
    QPlainTextEdit *MUser() const;
    TBitmapSpeedButton *BSend() const;
    TBitmapSpeedButton *BScreen() const;
    TBitmapSpeedButton *BLog() const;

    // The item data role that tells a support line ("ADMIN") from the
    // user's own ("USER").
    static constexpr int SenderRole = Qt::UserRole + 1;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void restartTClose();
    void restartTpooler();
    void addLine(const QString &text, TDateTime time, bool fromSupport, const QString &name = QString());
    void sendMarker(const QString &marker, const QString &shown, bool scroll);

    std::unique_ptr<Ui::TWNDXat> ui;
    // LO, also while the host holds it (and may free it first).
    QPointer<QWidget> m_lo;
};
