// The administrator strip, the log and price memos and the language buttons.
#include "admintools.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "busyscope.h"
#include "eventhook.h"
#include "exceptions.h"
#include "numberbox.h"
#include "qtlanguage.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubaseffect.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <atomic>

namespace {

// Starts false, so uploads are not held back until setDeferUploadsUntilOrder(true) runs; being
// atomic, it can be read from another thread without a lock.
std::atomic<bool> g_deferUploads{false};

// The static is built on first call, so a setter that runs during another unit's static
// initialisation still finds a constructed object. Setter and getter share it through the
// reference.
DesignerDocumentHooks &designerHooks()
{
    static DesignerDocumentHooks hooks;
    return hooks;
}

// A caption equal to the suspend text becomes the resume text, any other
// the suspend text.
// A strip button as wide as its caption in its own font, with room on
// either side.
void fitCaption(QPushButton *b)
{
    // A caption 90 pixels wide gives a minimum of 106. The metrics come from the button's current
    // font, so a font must be set before this call.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
}

// The comparison is by exact text: a button whose first caption is spelled differently from
// suspend would show the suspend text after its first click.
void switchCaption(QPushButton *b, const QString &suspend, const QString &resume)
{
    b->setText(b->text() == suspend ? resume : suspend);
    fitCaption(b);
}

} // namespace

bool DeferUploadsUntilOrder()
{
    return g_deferUploads;
}

void setDeferUploadsUntilOrder(bool on)
{
    g_deferUploads = on;
}

void setDesignerDocumentHooks(DesignerDocumentHooks hooks)
{
    designerHooks() = std::move(hooks);
}

DesignerDocumentHooks designerDocumentHooks()
{
    // Returned by value, so a caller can test a hook and then call that same copy even if the
    // hooks are replaced in between.
    return designerHooks();
}

// Must run once, after the widgets and timers exist. A second call would connect the buttons
// twice, so one click would toggle a memo open and shut again, and the strip's font would shrink a
// second time.
void Twndscreencontroller::setupAdminTools()
{
    connect(TUpdateMemolog, &QTimer::timeout, this, &Twndscreencontroller::TUpdateMemologTimer);
    connect(TUpdateMemoprice, &QTimer::timeout, this, &Twndscreencontroller::TUpdateMemopriceTimer);
    connect(TShowLog, &QTimer::timeout, this, &Twndscreencontroller::TShowLogTimer);
    connect(TSendError, &QTimer::timeout, this, &Twndscreencontroller::TSendErrorTimer);
    const std::pair<QPushButton *, void (Twndscreencontroller::*)()> buttons[] = {
        {ui->BLog, &Twndscreencontroller::BLogClick},
        {ui->Bprice, &Twndscreencontroller::BpriceClick},
        {ui->BResources, &Twndscreencontroller::BResourcesClick},
        {ui->BUploaderSuspend, &Twndscreencontroller::BUploaderSuspendClick},
        {ui->BResizerSuspend, &Twndscreencontroller::BResizerSuspendClick},
        {ui->BWorkingdir, &Twndscreencontroller::BWorkingdirClick},
        {ui->Button6, &Twndscreencontroller::Button6Click},
        {ui->Button7, &Twndscreencontroller::Button7Click},
        {ui->Button8, &Twndscreencontroller::Button8Click},
        {ui->Button9, &Twndscreencontroller::Button9Click},
        {ui->Button10, &Twndscreencontroller::Button10Click},
    };
    // A compact strip: every caption whole on one row. The buttons carry the
    // strip's font themselves, so that their width is measured in the font
    // they are drawn in, also after a switched caption ("Upload Resume").
    QFont small = ui->LAdminTools->font();
    // A 10 point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ui->LAdminTools->setFont(small);
    for (const auto &[button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, handler);
        button->setFont(small);
        fitCaption(button);
    }
    ui->Button5->setFont(small);
    fitCaption(ui->Button5);
    // The number boxes of the shadow.
    ui->SBDifx->SetRange(-1, 1);
    ui->SBDify->SetRange(-1, 1);
    ui->SBAlfa->SetRange(0, 1);
    ui->SBBlur->SetRange(-1, 1);
    // Set before the handlers are attached below, so this starting value does not reach
    // ShadowBoxChange and change the predefined shadow.
    ui->SBBlur->SetValue(1);
    for (NumberBox *box : {ui->SBDifx, ui->SBDify, ui->SBAlfa, ui->SBBlur})
        box->OnChange = [this](TObject *s) { ShadowBoxChange(s); };
    ui->PShadows->hide();
    ui->LCapture->hide();
    // Clicking the logo while the strip shows tests the crash report.
    installEventHook(ui->ILogo, QEvent::MouseButtonRelease, [this] { ILogoClick(); });
    const std::pair<TBitmapSpeedButton *, const char *> langs[] = {
        {ui->BEsp, "ES"},     {ui->BCat, "CA"}, {ui->BPort, "PT"},    {ui->BFrench, "FR"},
        {ui->BItalian, "IT"}, {ui->BEng, "EN"}, {ui->BDeutch, "DE"},
    };
    for (const auto &[button, code] : langs) {
        // Captured by value in the handler, because the table is a local that is gone by the time
        // a button is clicked.
        const QString lang = QString::fromLatin1(code);
        button->OnClick = [this, lang](TObject *) { LangButtonClick(lang); };
    }
    ui->Llangs->hide();
}

void Twndscreencontroller::activateadmintools(bool v)
{
    ui->LAdminTools->setVisible(v);
    if (v)
        ui->LAdminTools->raise();
}

// Shared by the log and price buttons. The text is loaded on either click, showing or hiding; the
// mark is lowered at the end because the memo has just been filled. Callers read the memo's
// visibility afterwards to decide which session events they need.
void Twndscreencontroller::toggleMemo(QPlainTextEdit *memo, const std::function<QString()> &text,
                                      std::atomic<bool> &mark)
{
    memo->setPlainText(text());
    memo->setVisible(!memo->isVisible());
    if (memo->isVisible()) {
        memo->raise();
        QTextCursor cursor = memo->textCursor();
        cursor.clearSelection();
        memo->setTextCursor(cursor);
        memo->ensurePolished();
        // Scrolling comes last, since the bar's maximum depends on the text loaded above; the end
        // of the log is then in view.
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    }
    mark = false;
}

void Twndscreencontroller::BLogClick()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    toggleMemo(
        ui->MLog,
        [s] {
            // GetLog needs the argument; its value is not looked at afterwards.
            bool error = false;
            return s->GetLog(error);
        },
        updatememolog);
    // While the memo shows, each new entry marks it for the next refresh.
    const TOnLogErrorevent onError = [this](TObject *sender) { SessionLogError(sender); };
    // The visibility is read after the toggle. The error handler is passed in both cases, so an
    // error can still open a hidden log, while the change handler is dropped with the memo.
    if (ui->MLog->isVisible())
        s->SetLogEvents([this](TObject *sender) { SessionLogChange(sender); }, onError);
    else
        s->SetLogEvents(nullptr, onError);
    // The timer is started even when the memo was just hidden: without change events the mark
    // stays down and a tick returns at once.
    TUpdateMemolog->start();
}

void Twndscreencontroller::BpriceClick()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    toggleMemo(ui->Mprice, [s] { return s->GetDebugPriceStr(); }, updatememoprice);
    // Same pattern as the log, with a single event: a hidden memo is no longer told of price
    // changes.
    if (ui->Mprice->isVisible())
        s->OnPriceChange = [this](TObject *sender) { SessionPriceChange(sender); };
    else
        s->OnPriceChange = nullptr;
    TUpdateMemoprice->start();
}

void Twndscreencontroller::TUpdateMemologTimer()
{
    // The exchange reads and lowers the mark in one step, before the text is fetched. An entry
    // that arrives during the fetch raises it again for the next tick, and a burst of entries
    // between two ticks costs one refresh.
    if (!updatememolog.exchange(false) || TSession::InstanceIsNull())
        return;
    bool error = false;
    ui->MLog->setPlainText(TSession::instance()->GetLog(error));
    ui->MLog->verticalScrollBar()->setValue(ui->MLog->verticalScrollBar()->maximum());
}

void Twndscreencontroller::TUpdateMemopriceTimer()
{
    if (!updatememoprice.exchange(false) || TSession::InstanceIsNull())
        return;
    ui->Mprice->setPlainText(TSession::instance()->GetDebugPriceStr());
}

void Twndscreencontroller::SessionLogChange(TObject *)
{
    // Any thread: only the mark; the main thread's timer reads it.
    updatememolog = true;
}

void Twndscreencontroller::SessionPriceChange(TObject *)
{
    updatememoprice = true;
}

void Twndscreencontroller::SessionLogError(TObject *)
{
    // Any thread: the administrator's log opens from the main thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the queued call runs, not when the error was reported, because the
            // session may have gone in between. With this as context, Qt drops the call if the
            // window is destroyed first.
            if (!TSession::InstanceIsNull() && TSession::instance()->isadmin && TShowLog)
                TShowLog->start();
        },
        Qt::QueuedConnection);
}

void Twndscreencontroller::TShowLogTimer()
{
    // Stopping first makes the repeating timer act once per start. Several errors inside one
    // interval restart it and so lead to a single BLogClick.
    TShowLog->stop();
    BLogClick();
}

void Twndscreencontroller::BResourcesClick()
{
    if (TSession::InstanceIsNull())
        return;
    QStringList L;
    TSession::instance()->ListResources(L);
    L.sort();
    // The list borrows the log memo without showing it; the next marked tick of
    // TUpdateMemologTimer replaces it with the log.
    ui->MLog->setPlainText(L.join(QLatin1Char('\n')));
}

void Twndscreencontroller::BUploaderSuspendClick()
{
    if (TSession::InstanceIsNull())
        return;
    TSession::instance()->switchsuspendupoader();
    // Session and caption each flip without reading the other, so they stay in step only while
    // this button is the one that switches the uploader.
    switchCaption(ui->BUploaderSuspend, QStringLiteral("Upload Suspend"), QStringLiteral("Upload Resume"));
}

void Twndscreencontroller::BResizerSuspendClick()
{
    if (TSession::InstanceIsNull())
        return;
    TSession::instance()->switchsuspendresizer();
    switchCaption(ui->BResizerSuspend, QStringLiteral("Resize Suspend"), QStringLiteral("Resize Resume"));
}

void Twndscreencontroller::BWorkingdirClick()
{
    ShellOpen(TSession::GetAppDir());
}

void Twndscreencontroller::Button6Click()
{
    // The flag is set before the uploader is put to sleep, and also without a session, so that it
    // holds for a later one. The button then hides, as this handler has no way back.
    setDeferUploadsUntilOrder(true);
    if (!TSession::InstanceIsNull())
        TSession::instance()->hybernateuploader();
    ui->Button6->hide();
}

void Twndscreencontroller::Button7Click()
{
    if (const auto clear = designerDocumentHooks().clearPrecalcs)
        clear();
}

void Twndscreencontroller::Button8Click()
{
    renderPdf(true);
}

void Twndscreencontroller::Button9Click()
{
    renderPdf(false);
}

// Both PDF buttons come here and differ only in flat. An exception from the render skips the
// opening of the file.
void Twndscreencontroller::renderPdf(bool flat)
{
    TSession *s = TSession::instance();
    // A new GUID for each render keeps it from overwriting a PDF that a viewer still has open.
    const QString file = TSession::GetAppDir() + DIR_TMP + NewGuidString() + QStringLiteral(".pdf");
    {
        // The inner block ends the scope before the viewer is started.
        ServerCallScope scope;
        THttpUtil::instance()->RenderDoc(s->currentproj ? s->currentproj->filename : QString(), s->userid,
                                         s->storeid, true, flat, file);
    }
    ShellOpen(file);
}

void Twndscreencontroller::Button10Click()
{
    // The handlers are detached while the four boxes are loaded. Otherwise a SetValue that reports
    // a change would run ShadowBoxChange and write a shadow into the page just by opening the
    // panel.
    NumberBox *boxes[] = {ui->SBBlur, ui->SBAlfa, ui->SBDifx, ui->SBDify};
    for (NumberBox *box : boxes)
        box->OnChange = nullptr;
    ui->SBBlur->SetValue(TBaseOmbraEffect::Predefdif());
    ui->SBAlfa->SetValue(TBaseOmbraEffect::Predeftransp());
    ui->SBDifx->SetValue(TBaseOmbraEffect::Predefofx());
    ui->SBDify->SetValue(TBaseOmbraEffect::Predefofy());
    for (NumberBox *box : boxes)
        box->OnChange = [this](TObject *sender) { ShadowBoxChange(sender); };
    // The boxes open above their button.
    QWidget *panel = ui->PShadows;
    const QPoint at = ui->Button10->mapTo(this, QPoint(0, 0));
    // The minimum keeps the panel inside the right edge: in a window 1000 wide, a panel of 300
    // above a button at 800 moves to 700. Its bottom touches the top of the strip.
    panel->move(std::min(at.x(), width() - panel->width()), ui->LAdminTools->y() - panel->height());
    panel->setVisible(!panel->isVisible());
    panel->raise();
}

void Twndscreencontroller::ShadowBoxChange(TObject *Sender)
{
    auto *box = dynamic_cast<NumberBox *>(Sender);
    if (!box)
        return;
    // Start from the four predefined values and replace the one whose box changed, so the other
    // three pass through as they were.
    float dif = TBaseOmbraEffect::Predefdif();
    float ofx = TBaseOmbraEffect::Predefofx();
    float ofy = TBaseOmbraEffect::Predefofy();
    float transp = TBaseOmbraEffect::Predeftransp();
    // A text that is no number kept the box's value.
    const float v = float(box->Value());
    if (box == ui->SBDifx)
        ofx = v;
    else if (box == ui->SBDify)
        ofy = v;
    else if (box == ui->SBAlfa)
        transp = v;
    else if (box == ui->SBBlur)
        dif = v;
    // The two calls take their floats in different orders: dif comes first here and third in
    // setShadow. The compiler would not notice a swap.
    TBaseOmbraEffect::SetPredefShadow(dif, ofx, ofy, transp);
    if (const auto setShadow = designerDocumentHooks().setShadow)
        setShadow(ofx, ofy, dif, transp);
}

void Twndscreencontroller::ILogoClick()
{
    if (ui->LAdminTools->isVisible())
        throw Exception(QStringLiteral("Admin Error Message Test"));
}

void Twndscreencontroller::LangButtonClick(const QString &code)
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // 1. The busy state ends however the change ends.
    BusyScope busy(this);
    try {
        ServerCallScope scope;
        s->GetLang(code);
    } catch (const std::exception &e) {
        // 2.
        busy.stop();
        // The busy state has already ended, so the scope's destructor has nothing left to do. The
        // return skips the steps below, and the window is not retranslated after a failed fetch.
        shellLog(QStringLiteral("GetLang:") + exceptionMessage(e), true);
        SetOffline(nullptr);
        return;
    }
    followLanguageInQtDialogs(code);
    // 3. Only Spanish and Catalan rewrite the step's description.
    s->TranslateFMXObject(this);
    // The step is tested for null because the language can be changed while no step is open.
    if ((code == QLatin1String("ES") || code == QLatin1String("CA")) && currentform)
        currentform->SetDescription();
}
