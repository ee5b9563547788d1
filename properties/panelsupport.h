#pragma once

#include "tobject.h"

#include <QString>

#include <functional>

class QWidget;
class TBitmapSpeedButton;
class QTimer;
class TDtpPage;

// What the property panels share: their texts through the session, the
// hints of their buttons, the undo bracket of a number-box edit, and the
// road of an error inside one of their handlers.

// Through the session's translation when there is a session.
QString panelTranslate(const QString &text);

// The button shows the text (translated class-wide) as its hint while the
// pointer rests on it.
void bindHint(TBitmapSpeedButton *b, const QString &text);

// A value written as "##0.00" with the regional decimal mark.
QString formatTwoDecimals(double v);

// Where a panel's error message goes: the designer sets its message
// window; without it the main window's message panel shows it.
void setPanelMessageHook(std::function<void(const QString &text)> hook);
std::function<void(const QString &text)> panelMessageHook();
void showPanelMessage(const QString &text);

// Logs a line of the panels (through the session's log).
void panelLog(const QString &text, bool error);

// The undo bracket of a number-box edit: the page it was opened on (none
// while no bracket is open) and the undo id its opening returned (empty
// also for a bracket opened inside another one).
struct BoxBracket
{
    TDtpPage *page = nullptr;
    QString id;
    bool isOpen() const { return page != nullptr; }
    void clear()
    {
        page = nullptr;
        id.clear();
    }
};

// Runs a handler of a panel: an exception is caught, the undo brackets left
// open on page (when given) are closed, so what was changed stays one undo
// step and later edits are recorded again, the pending box bracket (when
// given) is forgotten, and the error is logged as tag + ":" + message and
// shown; no exception leaves the handler.
void runPanelHandler(const QString &tag, const std::function<void()> &handler, TDtpPage *page = nullptr,
                     BoxBracket *currentundo = nullptr);
// Closes every change left open on page; the outermost closing announces it.
void closePageBrackets(TDtpPage *page);

// The undo bracket of a number-box edit. Opening records it on page (a
// bracket still open is confirmed first; nothing is recorded where the
// page takes no snapshot, with undos off or while previewing). Cancelling
// drops the snapshot and closes the bracket (the snapshot stays when a
// change opened inside the bracket still runs), confirming closes it as one
// step; both act on the page it was opened on, then forget it, and do
// nothing when no bracket is recorded, so a second close never ends an
// outer bracket early.
void openBoxBracket(TDtpPage *page, BoxBracket &currentundo);
void cancelBoxBracket(BoxBracket &currentundo);
void confirmBoxBracket(BoxBracket &currentundo);

// A run of quick edits (colour picks, keys within the timer's interval) is
// one undo step: a later edit joins the run silently only while the step
// that the run's first real edit made is still the newest of the page's
// history. An edit that made no step (it changed nothing, or it ran inside
// a change still open) leaves the next edit to make its own, so no real
// change is ever written without a step and its announcement.
class EditRun
{
public:
    // Runs undoable or, joining the run, silent; restarts the timer.
    void edit(TDtpPage *page, QTimer *timer, const std::function<void()> &undoable,
              const std::function<void()> &silent);

private:
    QString m_step;
};
