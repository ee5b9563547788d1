// The purchase and exit roads of the designer: the pre-order review, the
// connection check, the save, the page-count rule and the order step; the
// exit dialogs; abandoning the editor, and the session's end and renewal
// once its workers have stopped.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "pagecountrule.h"
#include "designerpanels.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "uappdata.h"
#include "ucalendarconfig.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "ufacebook2.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "ulangtext.h"
#include "umagento.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndiniciorexit.h"
#include "uwndmain.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "uwndscreencontroller.h"
#include "uwebacabado.h"
#include "uwndwaituploads.h"
#include "windowregistry.h"
#include "wizardhooks.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

QString exitTranslate(const QString &s)
{
    // The session is freed and built anew while the designer lives on, so a text may be needed
    // when there is none; it then appears untranslated.
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

void cancelUploadWait()
{
    if (auto *wait = programWindowAs<TWNDWaitUploads>(QStringLiteral("TWNDWaitUploads")))
        wait->CancelWait();
}

} // namespace

// What a session hands to the next one; the login and the social-network
// state stay in memory only.
struct SessionCarry
{
    int forcemovetopageOnDocShow = -1;
    int initialnumpages = 0;
    bool isadmin = false, profesional = false, sendlog = false, capture = false;
    QString userid, storeid, substoreid, sessionid, distribid, tapapredef, filename;
    bool fromautomatic = false;
    QString themeid, prodid, entornoid;
    QList<QPointer<QObject>> translationsExclusion;
    // The optional keeps "the session had no list" apart from "the list was empty": restoring
    // assigns a list, even an empty one, only when it is set here.
    std::optional<QList<TPageInfoLocal *>> pages; // owned
    std::optional<QList<TDocImageInfo *>> used;   // owned until handed over
    QList<TFileColec *> dirs;                     // owned
    QList<TduoPredef *> finishes;                 // owned
    std::unique_ptr<TGenconfig> genconfig;
    std::unique_ptr<TMagento> magento;
    std::unique_ptr<TFacebook2> fb;
    TOnLogChangeevent onLogChange;
    TNotifyEvent onPriceChange;
    TSpellCheckEvent spellcheckevent;
    Tontranslationnotfoundevent onTranslationNotfound;
    std::optional<QList<TWebFont *>> fonts; // owned until handed over
    int firstyear = 0, lastyear = 0, firstmonth = 0, lastmonth = 0;
    QString currentlang, icos;
    std::optional<QList<TWebCalendar *>> calendars; // owned until handed over
    std::optional<QList<TWebCalDic *>> calendardics;
    std::unique_ptr<TLangData> lang;

    // Frees whatever the new session did not take. A list that was handed over has had its
    // optional reset, so it is skipped here; after a renewal that broke off halfway, the remaining
    // lists still go. dirs and finishes are never handed over and are always deleted here.
    ~SessionCarry()
    {
        if (pages)
            qDeleteAll(*pages);
        if (used)
            qDeleteAll(*used);
        qDeleteAll(dirs);
        qDeleteAll(finishes);
        if (fonts)
            qDeleteAll(*fonts);
        if (calendars)
            qDeleteAll(*calendars);
        if (calendardics)
            qDeleteAll(*calendardics);
    }
};

namespace {

// Builds a carry that holds no pointer into the session's own records, since the session is freed
// before restoreInto and recreateSession read it. Lists are copied element by element, and
// catalogue objects are reduced to their ids.
std::unique_ptr<SessionCarry> carryFrom(TSession *s, const QList<TprodAcabado *> &stepFinishes)
{
    auto c = std::make_unique<SessionCarry>();
    c->forcemovetopageOnDocShow = s->forcemovetopageOnDocShow;
    c->initialnumpages = s->initialnumpages;
    c->isadmin = s->isadmin;
    c->profesional = s->profesional;
    c->sendlog = s->sendlog;
    c->capture = s->capture;
    c->userid = s->userid;
    c->storeid = s->storeid;
    c->substoreid = s->substoreid;
    c->sessionid = s->sessionid;
    c->distribid = s->distribid;
    c->tapapredef = s->tapapredef;
    if (s->currentproj) {
        c->filename = s->currentproj->filename;
        c->fromautomatic = s->currentproj->fromautomatic;
    }
    // Theme, product and entorno belong to a catalogue that is loaded again, so a pointer would be
    // useless afterwards. recreateSession looks the ids up in the new catalogue; an empty id means
    // nothing was chosen.
    c->themeid = s->theme ? s->theme->id : QString();
    c->prodid = s->prod ? s->prod->id : QString();
    c->entornoid = s->entorno ? s->entorno->id : QString();
    c->translationsExclusion = s->LTranslationsExclusion;
    if (s->LAutoPagesInfo.LTemplates) {
        QList<TPageInfoLocal *> pages;
        for (const TPageInfo *p : *s->LAutoPagesInfo.LTemplates) {
            auto *l = new TPageInfoLocal;
            // A page without a template is stored with an empty id, which recreateSession turns
            // back into a null template. The page keeps its place in the list either way.
            l->template_ = p->template_ ? p->template_->id : QString();
            l->doble = p->doble;
            pages.append(l);
        }
        c->pages = pages;
        // Copies: the ending session frees its own records.
        QList<TDocImageInfo *> used;
        for (const TDocImageInfo *i : s->LAutoPagesInfo.Lused)
            used.append(new TDocImageInfo(*i));
        c->used = used;
    }
    for (const TFileColec *d : s->LDirsImas) {
        auto *copy = new TFileColec;
        copy->assign(*d);
        c->dirs.append(copy);
    }
    // Each finish shrinks to a pair of ids, the finish and its chosen option. The option's id is
    // empty when nothing was selected.
    for (const TprodAcabado *a : stepFinishes) {
        auto *f = new TduoPredef;
        f->id = a->id;
        f->predef = a->selected ? a->selected->id : QString();
        c->finishes.append(f);
    }
    if (s->genconfig) {
        c->genconfig = std::make_unique<TGenconfig>();
        c->genconfig->assign(*s->genconfig);
    }
    if (s->magento) {
        c->magento = std::make_unique<TMagento>();
        c->magento->Assign(*s->magento);
    }
    if (s->fb) {
        c->fb = std::make_unique<TFacebook2>();
        c->fb->Assign(*s->fb);
    }
    c->onLogChange = s->OnLogChange;
    c->onPriceChange = s->OnPriceChange;
    c->spellcheckevent = s->spellcheckevent;
    c->onTranslationNotfound = s->OnTranslationNotfound;
    if (s->LFontsPredef) {
        QList<TWebFont *> fonts;
        for (const TWebFont *f : *s->LFontsPredef) {
            auto *copy = new TWebFont;
            copy->assign(*f);
            fonts.append(copy);
        }
        c->fonts = fonts;
    }
    // Without a calendar configuration the years and months stay 0 and both lists stay unset.
    if (const TCalendarConfig *cal = s->Calendar.get()) {
        c->firstyear = cal->firstyear;
        c->lastyear = cal->lastyear;
        c->firstmonth = cal->firstmonth;
        c->lastmonth = cal->lastmonth;
        c->currentlang = cal->currentlang;
        c->icos = cal->icos;
        if (cal->LCalendars) {
            QList<TWebCalendar *> list;
            for (const TWebCalendar *w : *cal->LCalendars) {
                auto *copy = new TWebCalendar;
                copy->assign(*w);
                list.append(copy);
            }
            c->calendars = list;
        }
        if (cal->calendardics) {
            QList<TWebCalDic *> list;
            for (const TWebCalDic *w : *cal->calendardics) {
                auto *copy = new TWebCalDic;
                copy->assign(*w);
                list.append(copy);
            }
            c->calendardics = list;
        }
    }
    c->lang = std::make_unique<TLangData>();
    s->AssignToLang(*c->lang);
    return c;
}

// Moves the carry into a fresh session. It has to run before the catalogue is requested, because
// those requests use the store ids, the admin flag and genconfig set here. Theme, product,
// finishes, pages and image folders are left to recreateSession, as they need the catalogue first.
void restoreInto(TSession *s, SessionCarry &c)
{
    s->forcemovetopageOnDocShow = c.forcemovetopageOnDocShow;
    s->OnLogChange = c.onLogChange;
    s->OnPriceChange = c.onPriceChange;
    s->spellcheckevent = c.spellcheckevent;
    s->OnTranslationNotfound = c.onTranslationNotfound;
    s->sessionid = c.sessionid;
    s->userid = c.userid;
    s->storeid = c.storeid;
    s->substoreid = c.substoreid;
    s->distribid = c.distribid;
    s->profesional = c.profesional;
    s->sendlog = c.sendlog;
    s->capture = c.capture;
    s->isadmin = c.isadmin;
    // These three are moved only when present; otherwise the new session keeps the object it was
    // created with.
    if (c.fb)
        s->fb = std::move(c.fb);
    if (c.genconfig)
        s->genconfig = std::move(c.genconfig);
    if (c.magento)
        s->magento = std::move(c.magento);
    s->LTranslationsExclusion = c.translationsExclusion;
    if (c.lang)
        s->AssignLang(*c.lang);
    if (c.fonts) {
        // The session takes over the pointers themselves. The reset that follows is what stops the
        // carry's destructor from deleting the same fonts; the calendar lists below follow the
        // same pattern.
        s->LFontsPredef = *c.fonts;
        c.fonts.reset();
    }
    // If the new session has no calendar, the lists remain in the carry and are freed with it.
    if (TCalendarConfig *cal = s->Calendar.get()) {
        cal->firstyear = c.firstyear;
        cal->lastyear = c.lastyear;
        cal->firstmonth = c.firstmonth;
        cal->lastmonth = c.lastmonth;
        if (c.calendars) {
            cal->LCalendars = *c.calendars;
            c.calendars.reset();
        }
        cal->icos = c.icos;
        cal->currentlang = c.currentlang;
        if (c.calendardics) {
            cal->calendardics = *c.calendardics;
            c.calendardics.reset();
        }
    }
    s->initialnumpages = c.initialnumpages;
    if (s->currentproj) {
        s->currentproj->filename = c.filename;
        s->currentproj->fromautomatic = c.fromautomatic;
    }
    s->tapapredef = c.tapapredef;
}

} // namespace

// ------------------------------------------------------------------ purchase

void TWNDMaquetador::BCompraClick()
{
    auto *review = programWindowAs<TWNDDialog>(QStringLiteral("TWNDNotFilled"));
    if (!review || !doc)
        return;
    // The review has three ways out: accepting goes on to ReconnectForOrder, cancelling only
    // closes it, and the third closes it and switches to the preview.
    ShowDialogPanel(
        review, doc.get(), [this](TObject *s) { ReconnectForOrder(s); }, [this](TObject *s) { HideSenderDialog(s); },
        [this](TObject *s) { PreviewBeforeOrder(s); }, true);
}

void TWNDMaquetador::PreviewBeforeOrder(TObject *Sender)
{
    HideSenderDialog(Sender);
    SetPreviewMode(true);
}

// Second stage of the order: makes sure the server answers and then opens the save dialog. Every
// failure before that returns with the customer still in the designer and nothing changed in the
// document.
void TWNDMaquetador::ReconnectForOrder(TObject *Sender)
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    HideSenderDialog(Sender);
    THttpUtil *http = THttpUtil::instance();
    // 2.
    if (!http->Online) {
        if (main) {
            main->AniWaitStart();
            main->SetDesc(ui->MDesc, exitTranslate(QStringLiteral("Intentando reconectar con el servidor...")));
            main->SetOnline();
            main->AniWaitStop();
            main->SetDesc(ui->MDesc, QString());
            // SetOnline reports nothing back, so the Online flag is read again to see whether the
            // attempt worked.
            if (!http->Online)
                main->SetOffline(nullptr);
        }
    }
    // 3. The main window's offline notice tells why.
    if (!http->Online)
        return;
    // 4.
    bool connected = false;
    {
        ServerCallScope scope;
        TProxyinfo proxy;
        try {
            // The Online flag only tells the last known state, so the server is asked as well. An
            // exception leaves connected false and ends in the same notice as a negative answer.
            connected = http->CheckConnection(&proxy);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CheckConnection:") + exceptionMessage(e), false);
        }
    }
    if (!connected) {
        if (main) {
            main->SetOffline(nullptr);
            main->showmessage(exitTranslate(QStringLiteral("Comprueba tu conexión a internet para poder realizar el encargo")));
        }
        return;
    }
    // 5.
    auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    if (!save)
        return;
    // Records what the save is for. The dialog's accept handler is the same SaveProject that the
    // exit dialog uses, so this value is what tells the two roads apart.
    FAction = fa_saveandcompra;
    save->EName()->setText(TSession::instance()->currentproj->name);
    ShowDialogPanel(
        save, nullptr, [this](TObject *s) { SaveProject(s); }, [this](TObject *s) { HideSenderDialog(s); }, nullptr,
        true);
}

bool TWNDMaquetador::PageCountAllowsOrder()
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    // Without a product or a document there is no page range to check, so the order is not held
    // back.
    if (!prod || !doc)
        return true;
    int minpag = 0, maxpag = 0;
    // Fills minpag and maxpag by reference; the rule then weighs the physical page count against
    // that range and the product's page increment.
    prod->findpaginespossibles(minpag, maxpag, nullptr);
    return pageCountAllowedForOrder(prod->apptype, doc->NumFisicalPages(), minpag, maxpag, prod->incpag);
}

void TWNDMaquetador::CheckPageCountForOrder()
{
    if (!PageCountAllowsOrder()) {
        // The order stops here: after the message the pages are shown so that the customer can add
        // or remove some, and the step does not change.
        ShowMessagePanel(QStringLiteral("Con el número de páginas actual no puedes hacer un libro"));
        BShowPagesClick();
        return;
    }
    auto *order = programWindowAs<TBookForm>(QStringLiteral("TWNDEncargar"));
    if (!order)
        return;
    // Only an order window that implements OrderWindowLink learns where to return to; any other is
    // opened without it.
    if (auto *link = dynamic_cast<OrderWindowLink *>(order))
        link->returnwnd = this;
    // The session stays alive during the order step. TSessionEndTimer sets this flag to true
    // instead, once it has replaced the session.
    reloaddoc = false;
    ChangeStep(this, order);
}

// ------------------------------------------------------------------ exit

void TWNDMaquetador::BExitClick()
{
    auto *dialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    if (!dialog)
        return;
    ShowDialogPanel(
        dialog, nullptr, [this](TObject *s) { ExitToStart(s); }, [this](TObject *s) { ExitProgram(s); },
        [this](TObject *s) { HideSenderDialog(s); }, true);
}

void TWNDMaquetador::ExitToStart(TObject *Sender)
{
    HideSenderDialog(Sender);
    // Has to be set before AskSaveBeforeExit, which derives FAction from it. The question dialog
    // is hidden first, since the save dialog may need the same layer.
    FButExitAction = bea_home;
    AskSaveBeforeExit();
}

void TWNDMaquetador::ExitProgram(TObject *Sender)
{
    HideSenderDialog(Sender);
    FButExitAction = bea_exit;
    AskSaveBeforeExit();
}

void TWNDMaquetador::AskSaveBeforeExit()
{
    // bea_exit becomes fa_saveandclose, and anything else fa_saveandexit. The value is set before
    // the branch because both roads, with and without a save, end in TSessionEndTimer, which reads
    // it to choose between closing the program and returning to the start.
    FAction = FButExitAction == bea_exit ? fa_saveandclose : fa_saveandexit;
    if (!doc || !doc->modified()) {
        AbandonEditor(nullptr);
        return;
    }
    showSaveBeforeExit();
}

void TWNDMaquetador::showSaveBeforeExit()
{
    auto *dialog = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    if (!dialog) {
        AbandonEditor(nullptr);
        return;
    }
    dialog->EName()->setText(TSession::instance()->currentproj->name);
    // Accepting saves first, the second answer leaves without saving, and the third stays in the
    // editor. For the second, AbandonEditor receives the dialog and hides it itself.
    ShowDialogPanel(
        dialog, nullptr, [this](TObject *s) { SaveProject(s); },
        [this](TObject *s) { AbandonEditor(dynamic_cast<TWNDDialog *>(s)); }, [this](TObject *s) { HideSenderDialog(s); },
        true);
}

void TWNDMaquetador::Tanca()
{
    // Goes straight to the end of the session, without the question about unsaved changes that
    // AskSaveBeforeExit puts.
    FAction = fa_saveandclose;
    AbandonEditor(nullptr);
}

void TWNDMaquetador::FiSessionAndNotify(TNotifyEvent OnSessionEnd)
{
    // Kept until the session has been renewed; TSessionEndTimer calls it as its last act, so the
    // receiver already finds the new session in place.
    FSessionEndNofity = std::move(OnSessionEnd);
    FAction = fa_saveandexit_notify;
    AbandonEditor(nullptr);
}

// Returns true when the program may end at once: the document had no unsaved changes and is now
// closed. False means that the customer is being asked or the session is still winding down, so
// the caller must not go on closing.
bool TWNDMaquetador::AppTerminate(TNotifyEvent OnCanTerminate)
{
    cancelUploadWait();
    FOnCanTerminate = std::move(OnCanTerminate);
    if (doc && doc->modified()) {
        FAction = fa_saveandclose;
        showSaveBeforeExit();
        return false;
    }
    CloseDocument();
    TUpdateWorkers->stop();
    return true;
}

// Starts the end of the session but does not finish it. Terminate leads to OnSessionThreadsEnded
// once the workers are done, and TSessionEndTimer does the rest. FAction must be set before the
// call, and dialog may be null when none is open.
void TWNDMaquetador::AbandonEditor(TWNDDialog *dialog)
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    logLine(QStringLiteral("OnAbandonEditor"), false);
    // 2.
    SetSaveReminder(false);
    cancelUploadWait();
    // 3.
    if (dialog)
        HideDialogPanel(dialog);
    // 4.
    if (main) {
        main->AniWaitStart();
        main->SetDesc(ui->MDesc, exitTranslate(QStringLiteral("Finalizando la sesión")));
    }
    // 5.
    unbindShapePanels();
    if (doc)
        doc->ClearPages();
    TUpdateWorkers->stop();
    // 6.
    TSession *s = TSession::instance();
    // Both handlers are in place before Terminate, so an end that is reported at once is not
    // missed.
    s->OnEnd = [this](TObject *) { OnSessionThreadsEnded(); };
    s->OnFatalError = [main](TObject *sender) {
        if (main)
            main->SessionFatalError(sender);
    };
    s->Terminate();
}

void TWNDMaquetador::OnSessionThreadsEnded()
{
    logLine(QStringLiteral("all threads ended"), false);
    // The session is not freed here, because this runs inside its own OnEnd handler. Starting
    // TSessionEnd lets that call return first.
    TSessionEnd->start();
}

// ------------------------------------------------------------------ the session's end and renewal

void TWNDMaquetador::TSessionEndTimer()
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    TSessionEnd->stop();
    logLine(QStringLiteral("TSessioEndTimer"), false);
    setStatus(QStringLiteral("Guardando la sesión"));
    // 2.
    const WizardHooks hooks = wizardHooks();
    // The finishes picked in the wizard and the carry are read while the old session still exists:
    // carryFrom follows pointers to the selected options, and CloseDocument comes only afterwards.
    const QList<TprodAcabado *> stepFinishes = hooks.SelAcabados ? hooks.SelAcabados() : QList<TprodAcabado *>();
    std::unique_ptr<SessionCarry> carry = carryFrom(TSession::instance(), stepFinishes);
    // 3.
    if (FAction == fa_saveandclose && main)
        main->SessionLastAction();
    // 4.
    setStatus(QStringLiteral("Fin de la sesión"));
    // The document and the pages held by the two wizard steps go before the session does, so no
    // page outlives it.
    CloseDocument();
    for (const char *step : {"TWNDSelCal", "TWNDAuto"})
        if (auto *paged = dynamic_cast<PagedDocumentWindow *>(programWindow(QString::fromLatin1(step))))
            paged->cleardocpages();
    // 5.
    try {
        TSession::FreeAndNilInstance();
    } catch (const std::exception &e) {
        if (main)
            main->showmessage(exceptionMessage(e));
        // A failed release must not stop the exit or the renewal, so the error is shown, the
        // session is dropped the hard way and the steps below continue.
        TSession::EmergencyFree();
    }
    // 6.
    if (FAction != fa_saveandclose) {
        if (main)
            main->BlockClose();
        bool failed = false;
        THttpUtil *http = THttpUtil::instance();
        // Comparing this counter before and after shows where the catalogue came from: 4 before
        // and 6 after means that two answers were taken from disk, while 4 and 4 means that none
        // were.
        const int keptBefore = http->answersFromKeptReplies;
        try {
            failed = !recreateSession(*carry, hooks);
        } catch (const std::exception &e) {
            failed = true;
            logLine(QStringLiteral("recreate session:") + exceptionMessage(e), true);
        }
        reloaddoc = true;
        if (failed) {
            // The next opening would fail without a catalogue: the offline
            // notice tells the customer and lets them reconnect.
            logLine(QStringLiteral("recreate session failed"), true);
            if (main)
                main->SetOffline(nullptr);
        } else if (http->answersFromKeptReplies != keptBefore) {
            // The catalogue came from the replies kept on disk: the laboratory
            // cannot be reached. The notice says so, and the pictures the
            // steps ask for wait for the connection instead of failing.
            logLine(QStringLiteral("recreate session from kept replies"), false);
            if (main)
                main->SetOffline(nullptr);
        }
        if (main)
            main->UnBlockClose();
    }
    // 7.
    carry.reset();
    if (main)
        main->AniWaitStop();
    // 8.
    switch (FAction) {
    case fa_saveandclose:
        if (main)
            main->close();
        break;
    case fa_saveandexit_notify:
        if (FSessionEndNofity)
            FSessionEndNofity(this);
        break;
    case fa_saveandexit:
        if (auto *start = programWindowAs<TBookForm>(QStringLiteral("TWNDMain")))
            ChangeStep(this, start);
        break;
    default:
        break;
    }
}

// Rebuilds a working session from the carry and a newly requested catalogue. Returns false when a
// catalogue request throws or the theme's templates cannot be fetched or installed. An id that is
// no longer found does not count as failure; the field is just left null.
bool TWNDMaquetador::recreateSession(SessionCarry &c, const WizardHooks &hooks)
{
    setStatus(QStringLiteral("Recreando la sesión"));
    TSession *s = TSession::instance();
    s->askforimageselectionsretain = !FObertProjecteGuardat;
    restoreInto(s, c);
    // The catalogue, each part only after the previous one.
    try {
        ServerCallScope scope;
        const CataloguePictureHandlers h = cataloguePictureHandlers();
        // genconfig may have arrived with the carry just restored, so this is read after
        // restoreInto, and each link is tested for null.
        const bool jng = s->genconfig && s->genconfig->data && s->genconfig->data->downloadinjng;
        s->store = THttpUtil::instance()->GetProducts(
            QStringLiteral("DESKTOP"), s->storeid, s->substoreid, s->isadmin, h.OnImageStoreGetted,
            h.OnImageEntornoGetted, h.OnIcoEntornoGetted, h.OnImageCatGetted, h.OnIcoCatGetted, h.OnImageProdGetted,
            h.OnProdThemeImageGetted, h.OnIcoprodGetted, jng, true);
        auto themes = THttpUtil::instance()->GetThemes(
            s->storeid, hooks.OnThemeMainIcoGetted, hooks.OnThemeMainImageGetted, hooks.OnThemeIcoGetted,
            hooks.OnThemeImageGetted,
            [this](TObject *o, bool cancel) { OnThemeVoidImaGetted(o, cancel); },
            [this](TObject *o, bool cancel) { OnThemeBackgroundGetted(o, cancel); }, jng);
        QList<TWebMainTheme *> mainThemes;
        // The server call returns owning pointers while the session keeps raw ones; release()
        // passes the ownership on. The finishes below are handled alike.
        for (auto &m : themes)
            mainThemes.append(m.release());
        s->LMainThemes = mainThemes;
        auto finishes = THttpUtil::instance()->GetAcabados(s->storeid, hooks.OnAcabadoIcoGetted,
                                                           hooks.OnAcabadoSubIcoGetted, hooks.OnAcabadoImageGetted,
                                                           hooks.OnAcabadoSubImageGetted, true);
        QList<TwebAcabado *> owned;
        for (auto &a : finishes)
            owned.append(a.release());
        s->LAcabados = owned;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("recreate session catalogue:") + exceptionMessage(e), true);
        // Everything below looks ids up in the catalogue, so there is no point in going on without
        // it. What is still in the carry is freed by the caller.
        return false;
    }
    bool ok = true;
    s->entorno = s->FindEntorno(c.entornoid);
    if (!s->entorno && !c.entornoid.isEmpty())
        logLine(QStringLiteral("entorno=nil on recreate: ID=") + c.entornoid, true);
    s->prod = s->Findproduct(c.prodid);
    s->theme = s->FindTheme(c.themeid);
    if (s->prod) {
        if (hooks.Clearacabados)
            hooks.Clearacabados();
        for (TprodAcabado *a : s->prod->Lacabados) {
            // Only finishes marked pre that the new catalogue still knows are prepared. One with a
            // single option gets it selected at once; one with three, say, is passed to the wizard
            // to be chosen there.
            if (!a->pre || !s->findacabado(a->id))
                continue;
            if (a->L.size() == 1)
                a->selected = s->findacabado(a->id)->Find2(a->L.first()->id);
            else if (hooks.Addacabado)
                hooks.Addacabado(a);
        }
        // Runs after the loop above, so the choice carried over from the old session wins over the
        // automatic one. The ids are resolved against the new catalogue, and finishes that have
        // disappeared from it are skipped.
        for (const TduoPredef *f : c.finishes) {
            TwebAcabado *catalogued = s->findacabado(f->id);
            if (!catalogued)
                continue;
            for (TprodAcabado *a : s->prod->Lacabados)
                if (a->id == f->id) {
                    a->selected = catalogued->Find2(f->predef);
                    break;
                }
        }
    }
    if (s->theme) {
        // A missing hook counts as fetched. After a failed fetch InstallTemplates is not called;
        // either failure makes the result false, yet the page list below is still restored.
        const bool fetched = hooks.GetTemplates ? hooks.GetTemplates() : true;
        if (!fetched || !InstallTemplates(false, true, true, true))
            ok = false;
    }
    if (c.pages) {
        QList<TPageInfo *> pages;
        for (const TPageInfoLocal *l : *c.pages) {
            auto *p = new TPageInfo;
            p->doble = l->doble;
            // Works only after the templates have been installed, since the id is looked up among
            // them. An id that is no longer found, like an empty one, should be expected to leave
            // the page without a template.
            p->template_ = l->template_.isEmpty() ? nullptr : s->FindTemplate(l->template_);
            pages.append(p);
        }
        s->LAutoPagesInfo.LTemplates = pages;
        if (c.used) {
            // The session's own records are deleted before the carried ones replace them, and the
            // reset then leaves the session as their only owner.
            qDeleteAll(s->LAutoPagesInfo.Lused);
            s->LAutoPagesInfo.Lused = *c.used;
            c.used.reset();
        }
    }
    // Skipped when a saved project was opened or the templates failed. Otherwise the template
    // choice starts from the lists of the theme, and the image folders return.
    if (!FObertProjecteGuardat && ok) {
        s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
        s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
        for (const TFileColec *d : c.dirs) {
            // The folders are copied, not moved, because the carry's destructor deletes its own;
            // the count below also still reads them.
            auto *copy = new TFileColec;
            copy->assign(*d);
            s->LDirsImas.append(copy);
        }
        s->Initialusernumimas = s->GetNumUniqueImas(c.dirs);
    }
    return ok;
}
