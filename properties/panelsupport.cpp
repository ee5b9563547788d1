#include "panelsupport.h"

#include "exceptions.h"
#include "regional.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "udtppage.h"
#include "usession.h"
#include "uwndscreencontroller.h"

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
    for (int guard = page->changing(); guard > 0 && page->changing() > 0; --guard)
        page->ConfirmUndoAndUnLock();
}

void runPanelHandler(const QString &tag, const std::function<void()> &handler, TDtpPage *page, QString *currentundo)
{
    try {
        handler();
    } catch (const std::exception &e) {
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

void openBoxBracket(TDtpPage *page, QString &currentundo)
{
    currentundo = page ? page->AddUndoAndLock() : QString();
}

void cancelBoxBracket(TDtpPage *page, QString &currentundo)
{
    if (page)
        page->AbortChange(currentundo);
    currentundo.clear();
}

void confirmBoxBracket(TDtpPage *page, QString &currentundo)
{
    if (page)
        page->ConfirmUndoAndUnLock();
    currentundo.clear();
}
