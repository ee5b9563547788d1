#pragma once

#include "tobject.h"

#include <QString>

#include <functional>

class QWidget;
class TBitmapSpeedButton;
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

// Runs a handler of a panel: an exception is caught, the undo brackets left
// open on page (when given) are closed, so what was changed stays one undo
// step and later edits are recorded again, the pending undo id (when
// given) is forgotten, and the error is logged as tag + ":" + message and
// shown; no exception leaves the handler.
void runPanelHandler(const QString &tag, const std::function<void()> &handler, TDtpPage *page = nullptr,
                     QString *currentundo = nullptr);
// Closes every change left open on page; the outermost closing announces it.
void closePageBrackets(TDtpPage *page);

// The undo bracket of a number-box edit on page: opening keeps its undo
// id; cancelling drops the snapshot and closes the bracket however it was
// opened (also with undos off, where no snapshot was taken), then forgets
// the id.
void openBoxBracket(TDtpPage *page, QString &currentundo);
void cancelBoxBracket(TDtpPage *page, QString &currentundo);
void confirmBoxBracket(TDtpPage *page, QString &currentundo);
