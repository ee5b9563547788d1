/*
 * Gives the property panels their shared texts, hints, messages, error handling and undo brackets.
 * A box edit opens a bracket on the page, and either confirms or cancels it later; runPanelHandler
 * closes whatever a throwing handler left open. Brackets are counted by the page itself, so each
 * function compares or tests that counter before it closes anything. EditRun instead merges quick
 * edits by remembering the id of the step that the first one made.
 */
#include "panelsupport.h"

#include "exceptions.h"
#include "regional.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "uwndscreencontroller.h"

#include <QTimer>

namespace {

std::function<void(const QString &)> &messageHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

QString panelTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

void bindHint(TBitmapSpeedButton *b, const QString &text)
{
    if (!b)
        return;
    // The window controller and the session are looked up when the pointer enters, not when the
    // hint is bound, so a button can be bound before either exists.
    b->OnMouseEnter = [b, text](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(TSession::InstanceIsNull() ? text : TSession::classTranslate(text), b);
    };
    b->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
}

QString formatTwoDecimals(double v)
{
    QString t = QString::number(v, 'f', 2);
    // A value such as -0.001 prints as "-0.00" and loses its sign here, while -0.01 keeps it.
    if (t.startsWith(QLatin1String("-0.00")))
        t.remove(0, 1);
    t.replace(QLatin1Char('.'), decimalMark());
    return t;
}

void setPanelMessageHook(std::function<void(const QString &text)> hook)
{
    messageHook() = std::move(hook);
}

std::function<void(const QString &text)> panelMessageHook()
{
    return messageHook();
}

void showPanelMessage(const QString &text)
{
    // The hook gets the text untranslated; only the host's message is translated here. With
    // neither of them the text is dropped.
    if (messageHook()) {
        messageHook()(text);
        return;
    }
    if (StepHost *host = stepHost())
        host->showmessage(panelTranslate(text));
}

void panelLog(const QString &text, bool error)
{
    shellLog(text, error);
}

void closePageBrackets(TDtpPage *page)
{
    if (!page)
        return;
    // The count taken at the start bounds the loop, so a page whose counter does not fall cannot
    // hold it forever.
    for (int guard = page->changing(); guard > 0 && page->changing() > 0; --guard)
        page->ConfirmUndoAndUnLock();
}

void runPanelHandler(const QString &tag, const std::function<void()> &handler, TDtpPage *page, BoxBracket *currentundo)
{
    try {
        handler();
    } catch (const std::exception &e) {
        // Closing can throw as well; catching that here lets the first error still be logged and
        // shown.
        try {
            closePageBrackets(page);
        } catch (const std::exception &inner) {
            panelLog(tag + QStringLiteral(":bracket:") + exceptionMessage(inner), true);
        }
        if (currentundo)
            currentundo->clear();
        panelLog(tag + QLatin1Char(':') + exceptionMessage(e), true);
        showPanelMessage(exceptionMessage(e));
    }
}

void openBoxBracket(TDtpPage *page, BoxBracket &currentundo)
{
    if (currentundo.isOpen())
        confirmBoxBracket(currentundo);
    if (!page)
        return;
    const int before = page->changing();
    const QString id = page->AddUndoAndLock();
    // The counter decides, not the id, since a nested opening returns an empty id and still has to
    // be closed.
    if (page->changing() > before) {
        currentundo.page = page;
        currentundo.id = id;
    }
}

void cancelBoxBracket(BoxBracket &currentundo)
{
    TDtpPage *page = currentundo.page;
    const QString id = currentundo.id;
    currentundo.clear();
    // A bracket closed meanwhile (a failed handler closes every bracket of
    // its page) is not closed twice.
    if (!page || page->changing() <= 0)
        return;
    // A change opened inside this bracket and still running (a text added
    // while the box kept the focus) has its before-state in this snapshot:
    // the snapshot stays as that change's undo step.
    if (page->changing() > 1)
        page->ConfirmUndoAndUnLock();
    else
        page->AbortChange(id);
}

void confirmBoxBracket(BoxBracket &currentundo)
{
    TDtpPage *page = currentundo.page;
    currentundo.clear();
    if (page && page->changing() > 0)
        page->ConfirmUndoAndUnLock();
}

namespace {

QString newestStep(const TDtpPage *page)
{
    const TdtpDocument *doc = page ? page->parent : nullptr;
    return doc && doc->UndosCount() > 0 ? doc->GetUndo(doc->UndosCount() - 1)->id : QString();
}

} // namespace

void EditRun::edit(TDtpPage *page, QTimer *timer, const std::function<void()> &undoable,
                   const std::function<void()> &silent)
{
    // The first pick makes step A; a second one within the interval finds A still newest and runs
    // silent. After an undo, or another edit's step B, the ids differ and undoable runs. The empty
    // test matters because a page without history also yields an empty id.
    const bool joins = timer->isActive() && !m_step.isEmpty() && newestStep(page) == m_step;
    timer->stop();
    if (joins) {
        silent();
    } else {
        const QString before = newestStep(page);
        m_step.clear();
        undoable();
        const QString after = newestStep(page);
        if (after != before)
            m_step = after;
    }
    timer->start();
}
