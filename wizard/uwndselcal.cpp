/*
 * Drives the wizard step in which the customer sets up a calendar: start month, language, display
 * options, and a holiday, saints' and personal calendar, with a live preview. Init builds the
 * preview pages first and then fills the choice lists, because the lists' change handlers already
 * write into those pages. A choice marks session calendars through tagbool, and Checkdates turns
 * the marks into day events on the preview's calendar models and redraws the current page. Display
 * options are written into the models too, so they must be applied again whenever a month's
 * template replaces the page. GoToDesigner checks the date range and copies the choices to the
 * session and its project.
 */
#include "uwndselcal.h"

#include "ui_uwndselcal.h"

#include "calendaroptions.h"
#include "clock.h"
#include "datetime.h"
#include "designerviewport.h"
#include "dialogsupport.h"
#include "eventlines.h"
#include "eventlistsupload.h"
#include "exceptions.h"
#include "holidayfill.h"
#include "imagefileutils.h"
#include "safepath.h"
#include "shelllog.h"
#include "steppingkeys.h"
#include "ubasecalendar.h"
#include "ubasefmxdtp.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "ufrmdate.h"
#include "uprojdata.h"
#include "usession.h"
#include "usettings.h"
#include "templateloader.h"
#include "uwebcalendar.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndmycalendars.h"
#include "uwndscreencontroller.h"
#include "webpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

Twndscreencontroller *selcalMain() { return wndscreencontroller(); }

// Gives the text back unchanged while there is no session, so callers need no check of their own.
QString selcalTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

// Builds the "Ninguno" entry that heads a choice list. Its empty id is what GoToDesigner stores
// for "no calendar chosen". It is not one of the session's calendars, so markChosen does not reach
// it, its tagbool stays false, and Checkdates passes it over.
std::unique_ptr<TWebCalendar> selcalPlaceholder(bool ispublic, bool santoral)
{
    auto c = std::make_unique<TWebCalendar>();
    c->tagbool = false;
    c->name = QStringLiteral("Ninguno");
    c->ispublic = ispublic;
    c->santoral = santoral;
    c->id.clear();
    return c;
}

// The calendar's day events go through its live object, which lets go of
// the live events it made for them; the model's own clearing would leave
// those pointing at freed events.
void selcalReleaseEvents(TbaseCalendar *c)
{
    // Without a live object nothing is removed here: the events are released through the live
    // calendar or not at all.
    auto *live = dynamic_cast<TDtpCalendar *>(c->data);
    if (!live)
        return;
    while (c->Numevents() > 0)
    {
        // Each turn removes by the day of the first event, so one call may drop several. The count
        // is compared afterwards because a call that removes nothing would otherwise keep the loop
        // running for good.
        const int before = c->Numevents();
        live->Removeevent(c->getevent(0)->dia);
        if (c->Numevents() == before)
            break;
    }
}

// markChosen uses these tests to pick the calendars whose mark it rewrites. Holidays exclude
// santoral ones, so a new holiday choice leaves the mark of the chosen saints' calendar in place.
bool selcalIsHoliday(const TWebCalendar *c) { return c->ispublic && !c->santoral; }
bool selcalIsSaints(const TWebCalendar *c) { return c->santoral; }
bool selcalIsPersonal(const TWebCalendar *c) { return !c->ispublic; }

} // namespace

TWNDSelCal::TWNDSelCal(QWidget *parent) : TBookForm(parent), ui(std::make_unique<Ui::TWNDSelCal>())
{
    ui->setupUi(this);
    // Held apart from ui because Init hands the bar to the main window with SetTop, after which
    // this form may no longer be its parent. The destructor deletes it through this pointer.
    m_top = ui->LTop;
    // 1.
    wndmycalendars = new TWNDMyCalendars(this);
    wndmycalendars->hide();
    wcnull = selcalPlaceholder(false, false);
    wcnull2 = selcalPlaceholder(true, false);
    wcsantnull = selcalPlaceholder(true, true);
    // 2. From today: next year's calendar from September on.
    const QDate today = Clock::now().date();
    const int year = defaultCalendarYear(today);
    {
        const QSignalBlocker a(ui->NBAny), b(ui->NBAny2), c(ui->NBMes2);
        // The end year's range reaches ten years beyond the start year's, which leaves room for an
        // end after the latest start. Were the ranges equal, the spin box would clamp an end date
        // computed from a start late in the range.
        ui->NBAny->setRange(today.year(), today.year() + 10);
        ui->NBAny2->setRange(today.year(), today.year() + 20);
        ui->NBMes2->setRange(1, 12);
        ui->NBAny->setValue(year);
        ui->NBAny2->setValue(year);
        ui->NBMes2->setValue(12);
    }
    // NBAnyKeyDown: no year is typed in; the arrow keys step it as the
    // box's arrows do, as they step the event's day.
    keepSteppingKeysOnly(ui->NBAny);
    // 3.
    m_scene = std::make_unique<QGraphicsScene>();
    m_container = m_scene->addRect(0, 0, 1, 1, Qt::NoPen, Qt::NoBrush);
    // The viewport and the document share one container item that belongs to the scene, so the
    // scene and the rectangle must exist before the document is made on them.
    ui->IViewPort->setDocumentScene(m_scene.get(), m_container);
    doc = std::make_unique<TdtpDocument>(m_container);
    // NBMesChange locks the preview's shapes, so there is no customer edit to undo.
    doc->setUndosEnabled(false);
    // 4.
    if (!TSession::InstanceIsNull())
        for (QObject *o : std::initializer_list<QObject *>{ui->BmyCals, ui->CBAnglosax, ui->CBMyCals, ui->SBDates,
                                                            ui->NBMes, ui->NBMes2, ui->NBAny, ui->NBAny2, ui->CBCals,
                                                            ui->CBSant, ui->MDesc, ui->CBLang, ui->LNOEvents, ui->L3})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    // The three calendar lists are left out of these connections: fillChoiceLists and
    // ReloadPersonalLists connect them once they hold entries. A connection made here as well
    // would be cut by their disconnect calls.
    connect(ui->CBLang, &QComboBox::currentIndexChanged, this, [this] { CBLangChange(); });
    connect(ui->NBAny, &QSpinBox::valueChanged, this, [this] { NBAnyChange(); });
    connect(ui->NBMes, &QComboBox::currentIndexChanged, this, [this] { NBMesChange(); });
    connect(ui->NBAny2, &QSpinBox::valueChanged, this, [this] { NBAny2Change(); });
    connect(ui->NBMes2, &QSpinBox::valueChanged, this, [this] { NBAny2Change(); });
    connect(ui->CBAnglosax, &QComboBox::currentIndexChanged, this, [this] { CBAnglosaxChange(); });
    connect(ui->CBMoon, &QCheckBox::toggled, this, [this] { CBMoonChange(); });
    connect(ui->CBNotas, &QCheckBox::toggled, this, [this] { CBNotasChange(); });
    ui->BmyCals->OnClick = [this](TObject *) { BMyCalsClick(); };
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    // A line is wired once, and goes by the event it shows at the time.
    FLines = std::make_unique<EventLines>(ui->SBDates, ui->SBDatesContent, LButDates);
    FLines->FOnNewLine = [this](Tfrmdate *line) {
        const auto eventOf = [](TObject *sender) {
            auto *l = dynamic_cast<Tfrmdate *>(sender);
            // Null when the sender is not an event line or the line shows no event; the three
            // handlers then do nothing.
            return l ? l->d() : nullptr;
        };
        line->setondisable([this, eventOf](TObject *sender) {
            if (TCalendarDate *d = eventOf(sender)) {
                d->enabled = false;
                Checkdates();
            }
        });
        line->setonenable([this, eventOf](TObject *sender) {
            if (TCalendarDate *d = eventOf(sender)) {
                d->enabled = true;
                Checkdates();
            }
        });
        line->setontextchange([this, eventOf, line](TObject *sender) {
            if (TCalendarDate *d = eventOf(sender)) {
                // The text is stored in the event before Checkdates runs, because the refill takes
                // the names from the events. This happens on each text change, so the preview
                // follows the typing.
                d->nom = line->EText_()->text();
                Checkdates();
            }
        });
    };
    // Two widgets are watched for resizing: LDoc, whose size sets the preview's dpi, and
    // ScaleRoot, in which the LSelect question is kept centred.
    ui->LDoc->installEventFilter(this);
    ui->ScaleRoot->installEventFilter(this);
    ui->LSelect->hide();
    // 5.
    RegisterReadyForm(this);
}

TWNDSelCal::~TWNDSelCal()
{
    // The root goes with the main window when that goes first; its
    // controls and event lines went with it.
    if (scaleRoot())
    {
        // The dialog is taken out of the overlay while both still exist, before the document and
        // the dialog itself are deleted below.
        CloseDialogInStep();
        for (QComboBox *cb : {ui->CBMyCals, ui->CBSant, ui->CBCals})
        {
            // Clearing a list changes its current index, and the signal would run a change
            // handler, and with it Checkdates, on a form that is being taken down.
            const QSignalBlocker quiet(cb);
            cb->clear();
        }
        clearLines();
    }
    // Reset in the destructor's body, which runs before any member is destroyed, so the document
    // still finds the scene and the container item it was built on.
    doc.reset();
    delete wndmycalendars;
    // The top bar may sit in the main window.
    delete m_top.data();
}

// Only looks at the resize and passes the event on to the base class, so the watched widgets still
// handle it themselves. The page count is tested because without a page there is no size to fit.
bool TWNDSelCal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
    {
        if (watched == ui->LDoc && IsFormReady(this) && doc && doc->PageCount() > 0)
            applyPreviewDpi();
        else if (watched == ui->ScaleRoot)
            ui->LSelect->move((ui->ScaleRoot->width() - ui->LSelect->width()) / 2,
                              (ui->ScaleRoot->height() - ui->LSelect->height()) / 2);
    }
    return TBookForm::eventFilter(watched, event);
}

// ------------------------------------------------------------------ step

void TWNDSelCal::LoadRes(const QString &dir)
{
    if (dir != lastresdir)
    {
        if (Twndscreencontroller *main = selcalMain())
            main->LoadButStyle(ui->BmyCals, true, false);
        dressDialogButtons({ui->BOk, ui->BCancel});
    }
    wndmycalendars->LoadRes(dir);
    TBookForm::LoadRes(dir);
}

// The product's own templates win when its manual_info asks for them; otherwise those of the
// session's selection serve. The list is a copy but its pointers are the session's. It may be
// empty: Init throws in that case, and NBMesChange leaves the page as it is.
QList<TWebtemplate *> TWNDSelCal::templateList() const
{
    TSession *s = TSession::instance();
    if (s->prod && s->prod->manual_info.usetemplatesfromprod)
        return s->Lcostemplates.fromprod.Lsimples;
    return s->selectionscos.template_simples;
}

// Gives an empty list when the session has no calendar configuration or no calendars, so callers
// loop without a null test. The copy holds the session's own pointers, which is why setting
// tagbool on an entry marks the calendar itself.
QList<TWebCalendar *> TWNDSelCal::sessionCalendars() const
{
    TSession *s = TSession::instance();
    if (!s->Calendar || !s->Calendar->LCalendars)
        return {};
    return *s->Calendar->LCalendars;
}

// The order matters: templates are checked before anything is built from them, pages come before
// the lists whose handlers fill them, and the month's template is loaded last. Throws when there
// is no template, or when the first one has no page. The year, month and option controls are not
// reset, so they keep their values when the customer comes back.
bool TWNDSelCal::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = selcalMain();
    // 1.
    ui->LSelect->hide();
    CloseDialogInStep();
    ui->BmyCals->settext(QStringLiteral("Administrar mi lista\nde eventos"));
    shellLog(QStringLiteral("select calendar"), false);
    // 2.
    ui->LNOEvents->setText(
        selcalTranslate(QStringLiteral("Todavía no dispones de ninguna lista con tus eventos personales.")) +
        QStringLiteral("\n\n") +
        selcalTranslate(QStringLiteral(
            "Edita tu calendario y personaliza los dias con tus propios eventos (aniversarios, cumpleaños, etc.")) +
        QLatin1Char(' ') +
        selcalTranslate(
            QStringLiteral("Estos se conservarán y podrás utilizarlos en futuros proyectos de calendario.")));
    // 3. The objects' warning handles.
    if (auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador")))
    {
        const QImage warning = designer->picture(QStringLiteral("IWarning"));
        // Both setters are static, so the picture holds for the whole program and not just for
        // this step's preview.
        TDtpCalendar::setbmwarning(warning);
        TBaseFMXDtp::setbmwarning(warning);
    }
    // 4.
    if (main)
    {
        main->SetTop(ui->LTop);
        TBitmapSpeedButton *next = main->BNext();
        TBitmapSpeedButton *prior = main->BPrior();
        // Next and Prior belong to the main window, so their click handlers are replaced on each
        // Init to lead to this step's own exits.
        next->OnClick = [this](TObject *) { GoToDesigner(); };
        prior->OnClick = [this](TObject *) { GoBackToImages(); };
        next->OnMouseEnter = [main, next](TObject *) {
            main->showhint(TSession::classTranslate(QStringLiteral("Ir al maquetador")), next);
        };
        prior->OnMouseEnter = [main, prior](TObject *) {
            main->showhint(TSession::classTranslate(QStringLiteral("Volver a la selección de imágenes")), prior);
        };
        next->show();
        next->SetEnabled(true);
        prior->SetEnabled(true);
    }
    // 5.
    const QList<TWebtemplate *> templates = templateList();
    if (templates.isEmpty())
        throw Exception(QStringLiteral("No hay plantillas"));
    if (templates.first()->L.isEmpty())
        throw Exception(QStringLiteral("No hay páginas en las plantillas"));
    // 6. A product of a variable page count shows its end row.
    const bool variable = s->prod && s->prod->minpag != s->prod->maxpag;
    // The row takes up space only when the page count can vary: with minpag 12 and maxpag 24 it is
    // 273 wide, with 12 and 12 it has width 0 and is hidden.
    ui->LLastDate->setFixedWidth(variable ? 273 : 0);
    ui->LLastDate->setVisible(variable);
    // 7.
    doc->ClearPages();
    doc->NewPage(pe_all, true);
    // A first template page with twelve calendars holds a whole year by itself, so the document
    // keeps one page. With any other count, such as one calendar a page, a second page is added.
    if (templates.first()->L.first()->numshapesbytype<TbaseCalendar>() != 12)
        doc->NewPage(pe_all, false);
    doc->setCurrentpage(doc->GetPage(0));
    doc->setUndosEnabled(false);
    // 8. and 9.
    fillChoiceLists();
    // 10.
    updateNoListsTexts();
    // 11.
    installVoidIma();
    // 12.
    lasttemplatemonth = -1;
    // lasttemplatemonth is -1 here, which matches no month, so NBMesChange is bound to load a
    // template into the new, still empty page. With the old value, coming back on the same month
    // would leave the page blank.
    NBAnyChange();
    NBMesChange();
    ApplyCalendarOptions();
    // 13.
    for (QComboBox *cb : {ui->CBCals, ui->CBMyCals, ui->CBSant})
        cb->setEnabled(true);
    // Runs once all texts are set. LNOEvents and L3 are put together from pieces that are already
    // translated, so the constructor excludes them; otherwise the joined text would be looked up
    // as if it were an original.
    s->TranslateFMXObject(ui->ScaleRoot);
    if (main)
    {
        const QString help = s->prod && s->prod->pare ? s->prod->pare->url : QString();
        main->SetUrlHelp(help, true);
    }
    return true;
}

void TWNDSelCal::Init2()
{
    TBookForm::Init2();
    // Lets the pending layout settle so that LDoc has its real size when the dpi is worked out
    // from it. User input is held back, so no click can leave the step halfway through its start.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    applyPreviewDpi();
    redrawCurrent();
}

void TWNDSelCal::DeInit()
{
    ui->LSelect->hide();
    CloseDialogInStep();
    if (Twndscreencontroller *main = selcalMain())
    {
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
    // Init switches these three lists on again as one of its last acts, so they accept a choice
    // only while the step is set up.
    for (QComboBox *cb : {ui->CBCals, ui->CBSant, ui->CBMyCals})
        cb->setEnabled(false);
}

bool TWNDSelCal::docHasPages() const { return doc && doc->PageCount() > 0; }

void TWNDSelCal::cleardocpages()
{
    if (doc)
        doc->ClearPages();
}

// ------------------------------------------------------------------ choice lists

TWebCalendar *TWNDSelCal::entry(QComboBox *cb, int i) const
{
    if (i < 0 || i >= cb->count())
        return nullptr;
    // The item data holds the bare address of a calendar the list does not own. The list must
    // therefore be refilled whenever session calendars are deleted or replaced. Index -1, the
    // current index of an empty list, has already been answered with null.
    return reinterpret_cast<TWebCalendar *>(cb->itemData(i).value<quintptr>());
}

TWebCalendar *TWNDSelCal::current(QComboBox *cb) const { return entry(cb, cb->currentIndex()); }

// Rebuilds the three lists from the session's calendars and restores the former choices. Signals
// are blocked while entries go in; each handler is run once by hand on the placeholder and again,
// through its signal, when an earlier choice is restored.
void TWNDSelCal::fillChoiceLists()
{
    const QList<TWebCalendar *> all = sessionCalendars();
    // The calendars chosen before stay chosen when the customer comes back
    // to the step, as the year and month do.
    const auto keptOf = [&](QComboBox *cb) {
        TWebCalendar *c = current(cb);
        // Only the address is compared, so a calendar deleted since the last visit is not touched,
        // just dropped. A placeholder is not among the session's calendars either and also gives
        // null, which leaves the list on its placeholder.
        return all.contains(c) ? c : nullptr;
    };
    TWebCalendar *const keptMine = keptOf(ui->CBMyCals);
    TWebCalendar *const keptSant = keptOf(ui->CBSant);
    TWebCalendar *const keptCals = keptOf(ui->CBCals);
    // Marks left from an earlier visit would still count as chosen in Checkdates. They are wiped
    // here and set anew by the handlers.
    for (TWebCalendar *c : all)
        c->tagbool = false;
    FCurrentWc = FCurrentSantWc = FCurrentMyWc = nullptr;
    for (QComboBox *cb : {ui->CBMyCals, ui->CBSant, ui->CBCals})
    {
        // The handler is connected again below, so without this cut each visit would add one more
        // connection and one choice would run the handler several times.
        cb->disconnect(this);
        const QSignalBlocker quiet(cb);
        cb->clear();
    }
    const auto add = [](QComboBox *cb, TWebCalendar *c) { cb->addItem(c->name, QVariant::fromValue(quintptr(c))); };
    struct Kind
    {
        QComboBox *cb;
        TWebCalendar *placeholder;
        void (TWNDSelCal::*handler)();
    };
    for (TWebCalendar *c : all)
    {
        if (!c->visible)
            continue;
        // Being private is tested first: a calendar that is not public goes to the personal list
        // whatever its santoral flag says. Only public ones are then split into saints' and
        // holiday calendars.
        const Kind kind = !c->ispublic ? Kind{ui->CBMyCals, wcnull.get(), &TWNDSelCal::CBMyCalsChange}
                          : c->santoral ? Kind{ui->CBSant, wcsantnull.get(), &TWNDSelCal::CBSantChange}
                                        : Kind{ui->CBCals, wcnull2.get(), &TWNDSelCal::CBCalsChange};
        // The first visible calendar of a kind puts the placeholder at index 0 ahead of itself. A
        // kind without any leaves its list empty, so current gives null for it.
        if (kind.cb->count() == 0)
        {
            {
                const QSignalBlocker quiet(kind.cb);
                add(kind.cb, kind.placeholder);
                kind.cb->setCurrentIndex(0);
            }
            const auto handler = kind.handler;
            connect(kind.cb, &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
            (this->*handler)();
        }
        const QSignalBlocker quiet(kind.cb);
        add(kind.cb, c);
    }
    // The personal list gets its placeholder even when the customer has no event lists, so a count
    // of 1 or less means "none yet" in updateNoListsTexts and BMyCalsClick. No handler is
    // connected in this case; ReloadPersonalLists does that later.
    if (ui->CBMyCals->count() == 0)
    {
        const QSignalBlocker quiet(ui->CBMyCals);
        add(ui->CBMyCals, wcnull.get());
        ui->CBMyCals->setCurrentIndex(0);
    }
    // The search starts at 1, past the placeholder. The lists stand at 0 here, so setting a found
    // index is a real change and fires the handler. A calendar that is no longer visible is not
    // found, and its list stays on the placeholder.
    const std::pair<QComboBox *, TWebCalendar *> kept[] = {
        {ui->CBSant, keptSant}, {ui->CBCals, keptCals}, {ui->CBMyCals, keptMine}};
    for (const auto &[cb, c] : kept)
        if (c)
            for (int i = 1; i < cb->count(); ++i)
                if (entry(cb, i) == c)
                {
                    cb->setCurrentIndex(i); // its change handler marks and shows it
                    break;
                }
}

void TWNDSelCal::updateNoListsTexts()
{
    const bool none = ui->CBMyCals->count() <= 1;
    ui->LMYCals2->setVisible(!none);
    ui->SBDates->setVisible(!none);
    ui->LNOEvents->setVisible(none);
    ui->LNOEvents2->setVisible(none);
}

// Leaves at most one calendar of the kind marked. With the placeholder chosen, or an empty list,
// no session calendar equals the choice, so the whole kind is unmarked. Checkdates goes by these
// marks and not by the lists' current index.
void TWNDSelCal::markChosen(QComboBox *cb, const std::function<bool(const TWebCalendar *)> &kind)
{
    TWebCalendar *chosen = current(cb);
    for (TWebCalendar *c : sessionCalendars())
        if (kind(c))
            c->tagbool = c == chosen;
}

void TWNDSelCal::chosenChanged()
{
    if (Twndscreencontroller *main = selcalMain())
    {
        main->SetUrlHelp(QString(), true);
        main->SetDesc(ui->MDesc, QString());
    }
    ui->MDesc->show();
}

// Marking comes first because Checkdates reads the marks. The calendars of the other two kinds are
// handed on as they stand, so a choice in one list does not disturb them. CBSantChange and
// CBMyCalsChange work the same way.
void TWNDSelCal::CBCalsChange()
{
    markChosen(ui->CBCals, selcalIsHoliday);
    ShowPersonalEvents(current(ui->CBCals), FCurrentSantWc, FCurrentMyWc);
    Checkdates();
    chosenChanged();
}

void TWNDSelCal::CBSantChange()
{
    markChosen(ui->CBSant, selcalIsSaints);
    ShowPersonalEvents(FCurrentWc, current(ui->CBSant), FCurrentMyWc);
    Checkdates();
    chosenChanged();
}

void TWNDSelCal::CBMyCalsChange()
{
    markChosen(ui->CBMyCals, selcalIsPersonal);
    ShowPersonalEvents(FCurrentWc, FCurrentSantWc, current(ui->CBMyCals));
    Checkdates();
    chosenChanged();
}

// ------------------------------------------------------------------ preview

QList<TbaseCalendar *> TWNDSelCal::pageCalendars(int page) const
{
    // Goes through the page's models and not its live objects, so a calendar is found even when no
    // live object is attached to it. The cast below relies on the search being made for
    // TbaseCalendar. No document or no such page gives an empty list.
    QList<TbaseCalendar *> cals;
    TDtpPage *p = doc ? doc->GetPage(page) : nullptr;
    if (!p)
        return cals;
    QList<TBaseshape *> models;
    p->xmldata()->findshapesbytype(typeid(TbaseCalendar), models);
    for (TBaseshape *m : models)
        cals << static_cast<TbaseCalendar *>(m);
    return cals;
}

void TWNDSelCal::forEachCalendar(const std::function<void(TbaseCalendar *)> &f) const
{
    for (int i = 0; doc && i < doc->PageCount(); ++i)
        for (TbaseCalendar *c : pageCalendars(i))
            f(c);
}

// Only the current page is rebuilt. A setting written to every page's models therefore shows at
// once on the current page, while other pages just hold it.
void TWNDSelCal::redrawCurrent()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    for (TbaseCalendar *c : pageCalendars(doc->GetPageIndex(p)))
        if (auto *live = dynamic_cast<TDtpCalendar *>(c->data))
            live->Regenerate();
    p->activate();
    p->refresh();
}

void TWNDSelCal::NBMesChange()
{
    // The list counts from 0 and months from 1: index 2 is March, month 3. The template is loaded
    // only when the month differs from lasttemplatemonth; otherwise just the end date and the
    // events are renewed.
    const int month = ui->NBMes->currentIndex() + 1;
    const QList<TWebtemplate *> templates = templateList();
    if (month != lasttemplatemonth && !templates.isEmpty() && !templates.first()->L.isEmpty() && doc &&
        doc->PageCount() > 0)
    {
        TSession *s = TSession::instance();
        // 1.
        TWebtemplate *t = templates.first();
        TBasePage *source = TWNDMaquetador::FindTemplateWithCalWithMonth(t->L, month);
        // A page holding twelve calendars is no single month's page. When the search ends on one,
        // or finds nothing, the template's first page is used.
        if (!source || source->numshapesbytype<TbaseCalendar>() == 12)
            source = t->L.first();
        // 2.
        TDtpPage *page = doc->GetPage(0);
        page->ClearLShapes(pp_both);
        // A month's page without a background of its own shows none, not
        // the one of the month shown before.
        for (TDtpBackGround *half : {page->backgroundL(), page->backgroundR()})
            if (half)
                half->clear();
        ApplyTemplateToFirstPage(doc.get(), t, source, s->theme ? &s->theme->LConstants : nullptr, true);
        // 3. The preview only shows: kept in the models, which outlive the
        // page's live objects.
        for (TBaseshape *m : page->xmldata()->LShapes)
        {
            m->nomove = true;
            m->clickable = false;
            if (auto *shape = dynamic_cast<TDtpShape *>(m->data))
            {
                shape->setAllowMovement(TAllowMovement());
                shape->setHittest(false);
            }
        }
        // 4.
        ApplyCalendarOptions();
        // Noted only after the page is complete, so if loading throws, the next change of month
        // tries again instead of taking the page as loaded.
        lasttemplatemonth = month;
    }
    SetEndDateFromPages();
    Checkdates();
}

// A new year keeps the template, which depends on the month alone. The end date moves along, the
// preview is refilled, and the event lines are rebuilt because they are picked by the start year.
void TWNDSelCal::NBAnyChange()
{
    SetEndDateFromPages();
    Checkdates();
    ShowPersonalEvents(FCurrentWc, FCurrentSantWc, FCurrentMyWc);
}

void TWNDSelCal::NBAny2Change() { ShowPersonalEvents(FCurrentWc, FCurrentSantWc, FCurrentMyWc); }

// Without a product the count is 12, and with equal limits it is that fixed number. Only a
// variable product has its pages worked out from the start and end the customer set.
int TWNDSelCal::calendarPages() const
{
    TSession *s = TSession::instance();
    if (!s->prod)
        return 12;
    if (s->prod->minpag == s->prod->maxpag)
        return s->prod->minpag;
    return calendarPagesBetween({ui->NBAny->value(), ui->NBMes->currentIndex() + 1},
                                {ui->NBAny2->value(), ui->NBMes2->value()});
}

void TWNDSelCal::SetEndDateFromPages()
{
    TSession *s = TSession::instance();
    if (!s->prod)
        return;
    // A product of a variable page count starts at its initial count within
    // its range; the customer moves the end in the end row.
    const int pages = s->prod->minpag == s->prod->maxpag
                          ? s->prod->minpag
                          : calendarInitialPages(s->initialnumpages, s->prod->minpag, s->prod->maxpag);
    const CalendarMonth end = calendarEndFromPages({ui->NBAny->value(), ui->NBMes->currentIndex() + 1}, pages);
    // Setting the two boxes would otherwise run NBAny2Change for each and rebuild the event lines
    // up to twice for a date the code itself sets.
    const QSignalBlocker a(ui->NBAny2), b(ui->NBMes2);
    ui->NBAny2->setValue(end.first);
    ui->NBMes2->setValue(end.second);
}

// Fits the controls to what the preview's calendars can show, then writes the controls' values
// into them. One calendar that allows an option is enough to show its control. With fnotexts set
// on all of them, the saints' row and the right side vanish, while the holiday row stays, since it
// needs only some calendar.
void TWNDSelCal::ApplyCalendarOptions()
{
    bool notes = false, saints = false, any = false, texts = false;
    forEachCalendar([&](TbaseCalendar *c) {
        any = true;
        notes = notes || !c->ffixedmode;
        saints = saints || (!c->fnotexts && !c->fdisablesanto);
        texts = texts || (!c->fnotexts && !c->fdisabletext);
    });
    // 1. to 4.
    ui->CBNotas->setVisible(notes);
    ui->LSant->setFixedHeight(saints ? 82 : 0);
    ui->LSant->setVisible(saints);
    ui->LFest->setFixedHeight(any ? 83 : 0);
    ui->LFest->setVisible(any);
    ui->LayRight->setVisible(texts);
    // 5.
    CBLangChange(false);
    // The false arguments hold back a redraw for each option; Checkdates below redraws once with
    // all of them in place.
    CBMoonChange(false);
    CBAnglosaxChange(false);
    forEachCalendar([this](TbaseCalendar *c) {
        if (!c->ffixedmode)
            c->fnotesmode = ui->CBNotas->isChecked();
    });
    Checkdates();
    applyPreviewDpi();
    // 6.
    checkFonts();
}

// Gives one warning at the first font that is not among the session's predefined ones, however
// many are missing. Empty names are skipped. While the predefined list is not there, each
// non-empty name counts as missing.
void TWNDSelCal::checkFonts()
{
    TSession *s = TSession::instance();
    TDtpPage *page = doc ? doc->GetPage(0) : nullptr;
    if (!page)
        return;
    QStringList names;
    QList<TBaseshape *> memos;
    page->xmldata()->findshapesbytype(typeid(TbaseMemo), memos);
    for (TBaseshape *m : memos)
        names << static_cast<TbaseMemo *>(m)->ffontname;
    // The spine's text counts where the product shows a spine.
    if (auto *spine = dynamic_cast<TDtpMemo *>(page->llom()); spine && s->prod && s->prod->Lomo_visible)
        names << spine->getxmlData()->ffontname;
    const auto known = [s](const QString &name) {
        if (!s->LFontsPredef)
            return false;
        return std::any_of(s->LFontsPredef->begin(), s->LFontsPredef->end(),
                           [&name](const TWebFont *f) { return f->name == name; });
    };
    for (const QString &name : names)
        if (!name.isEmpty() && !known(name))
        {
            TDAMessageBox::MessageDialog(
                QString(),
                QStringLiteral(
                    "Algunas fuentes de letra no están disponibles y la página puede no mostrarse correctamente"),
                mtWarning, {mbOK});
            return;
        }
}

void TWNDSelCal::CBLangChange(bool redraw)
{
    const QString code = calendarLanguageCode(ui->CBLang->currentIndex());
    // The code goes into the calendars of all pages, but only the current page is redrawn, and
    // only if asked.
    forEachCalendar([&code](TbaseCalendar *c) { c->fdiclang = code; });
    if (redraw)
        redrawCurrent();
}

void TWNDSelCal::CBMoonChange(bool redraw)
{
    const bool on = ui->CBMoon->isChecked();
    forEachCalendar([on](TbaseCalendar *c) { c->fshowmoon = on; });
    if (redraw)
        redrawCurrent();
}

void TWNDSelCal::CBAnglosaxChange(bool redraw)
{
    const bool sunday = ui->CBAnglosax->currentIndex() == 1;
    forEachCalendar([sunday](TbaseCalendar *c) { c->fanglosax = sunday; });
    if (redraw)
        redrawCurrent();
}

void TWNDSelCal::CBNotasChange()
{
    const bool on = ui->CBNotas->isChecked();
    forEachCalendar([on](TbaseCalendar *c) {
        // A calendar with ffixedmode keeps its own notes setting whatever the box says, just as in
        // ApplyCalendarOptions. The others change through the live object where there is one, else
        // directly in the model.
        if (c->ffixedmode)
            return;
        if (auto *live = dynamic_cast<TDtpCalendar *>(c->data))
            live->setNotesmode(on);
        else
            c->fnotesmode = on;
    });
    redrawCurrent();
}

// The one place that brings the preview's dates and events in line with the controls, so each
// handler that alters a calendar, an event or the start date ends up here. It rebuilds everything
// from the marks, so calling it again does no harm beyond the time it takes.
void TWNDSelCal::Checkdates()
{
    // 1.
    QList<TWebCalendar *> chosen;
    for (QComboBox *cb : {ui->CBCals, ui->CBSant, ui->CBMyCals})
        for (int i = 0; i < cb->count(); ++i)
            if (TWebCalendar *c = entry(cb, i); c && c->tagbool)
                chosen << c;
    // 2.
    const QList<HolidayCalendar> holidays = holidayCalendarsOf(withLinkedCalendars(chosen, sessionCalendars()));
    // 3.
    for (int p = 0; doc && p < doc->PageCount(); ++p)
    {
        QList<TbaseCalendar *> cals = pageCalendars(p);
        // The calendars are put in date order so that the first takes the first month of the list,
        // the second the next one, and so on. The sort must come before fany and fmes are
        // rewritten, and being stable it keeps the page's order for calendars that compare equal.
        std::stable_sort(cals.begin(), cals.end(), [](const TbaseCalendar *a, const TbaseCalendar *b) {
            return TWNDMaquetador::CompareCalendarsByDate(a, b) < 0;
        });
        const QList<CalendarMonth> months =
            pageCalendarMonths(int(cals.size()), {ui->NBAny->value(), ui->NBMes->currentIndex() + 1});
        for (int i = 0; i < cals.size(); ++i)
        {
            // Year and month are set before the fill, which has only the calendar itself to tell
            // it which month to cover. The old events are released in between; otherwise those of
            // the former month would stay beside the new ones.
            cals[i]->fany = months[i].first;
            cals[i]->fmes = months[i].second;
            selcalReleaseEvents(cals[i]);
            FillCalendarHolidays(*cals[i], holidays, false);
        }
    }
    // 4.
    redrawCurrent();
}

// ------------------------------------------------------------------ personal events

void TWNDSelCal::clearLines() { FLines->clear(); }

// Stores the three calendars as the current ones, which lets a handler change one and hand back
// the other two. The lines shown depend only on the personal calendar and the start year.
void TWNDSelCal::ShowPersonalEvents(TWebCalendar *wc, TWebCalendar *santwc, TWebCalendar *mywc)
{
    // 1.
    FCurrentWc = wc;
    FCurrentSantWc = santwc;
    FCurrentMyWc = mywc;
    // 2. and 3.
    const QList<TCalendarDate *> dates = personalDatesForYear(mywc, sessionCalendars(), ui->NBAny->value());
    // 4. The lines in view only, as the event lists dialog shows them: a list
    // of thousands of events costs what the box can show.
    FLines->setDates(dates);
}

void TWNDSelCal::SBDatesResize()
{
    // Resizes can arrive while the form is still being set up; the lines are placed only once it
    // is ready.
    if (IsFormReady(this))
        FLines->place();
}

// ------------------------------------------------------------------ the event lists dialog

void TWNDSelCal::ShowDialogInStep(TWNDDialog *dialog, bool centred)
{
    Q_UNUSED(centred); // the step's overlay centres its dialogs
    CloseDialogInStep();
    FCurrentWNDDialog = dialog;
    // The dialog's handlers are read at this call, so a caller must set them beforehand, as
    // BMyCalsClick does. Any dialog already open was closed first, so FCurrentWNDDialog names the
    // only one.
    showDialog(ui->ScaleRoot, dialog, nullptr, dialog->FOnOk, dialog->FOnCancel, dialog->FOnAbort);
}

void TWNDSelCal::CloseDialogInStep()
{
    if (FCurrentWNDDialog)
        closeDialog(FCurrentWNDDialog);
    FCurrentWNDDialog = nullptr;
}

void TWNDSelCal::OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // Escape reaches the event lists dialog wherever the focus is, unless a
    // message or the web panel lies over it.
    if (Key != 27 || FCurrentWNDDialog != wndmycalendars || !dialogShown(wndmycalendars))
        return;
    if (Twndscreencontroller *main = selcalMain();
        main && (main->PMessage()->isVisible() || (main->WebBrowser && main->WebBrowser->isVisible())))
        return;
    // Both parameters are references: emptying them tells the caller that the key has been used
    // up.
    Key = 0;
    KeyChar = QChar();
    wndmycalendars->escapePressed();
}

// Remembers the chosen list by id and not by pointer, because its calendar object may be replaced
// while the dialog is open. ReloadPersonalLists uses the id to choose it again, and FNoTeniaMycals
// to choose a first list for a customer who had none.
void TWNDSelCal::BMyCalsClick()
{
    // 1.
    FCurrentMyWcid = FCurrentMyWc ? FCurrentMyWc->id : QString();
    FNoTeniaMycals = ui->CBMyCals->count() <= 1;
    // 2.
    wndmycalendars->FOnOk = [this](TObject *) { EventListsOk(); };
    wndmycalendars->FOnCancel = [this](TObject *) { EventListsCancel(); };
    wndmycalendars->FOnAbort = nullptr;
    ShowDialogInStep(wndmycalendars, true);
    // 3.
    wndmycalendars->setdoc(FCurrentMyWc);
    // Cleared only after setdoc has received it, so no pointer to a calendar the dialog may remove
    // is kept. Both ways out of the dialog set it again through ReloadPersonalLists.
    FCurrentMyWc = nullptr;
}

void TWNDSelCal::EventListsCancel()
{
    CloseDialogInStep();
    // Needed on cancel too, since opening the dialog emptied FCurrentMyWc; the reload restores the
    // former choice.
    ReloadPersonalLists();
}

// Uploads first, then rebuilds the list, and only then compares the dialog's calendar with the
// selected one. The question appears only when the two differ: if the dialog gives the id that the
// reload has just selected, nothing is asked. An id that no session calendar has asks nothing
// either.
void TWNDSelCal::EventListsOk()
{
    Twndscreencontroller *main = selcalMain();
    // 1.
    if (main)
        main->SetDesc(ui->MDesc, selcalTranslate(QStringLiteral("Guardando los calendarios")));
    // 2.
    uploadEventLists(main);
    // 3.
    if (main)
        main->SetDesc(ui->MDesc, QString());
    CloseDialogInStep();
    ReloadPersonalLists();
    // 4.
    const QString offered = wndmycalendars->getCurrentCalId();
    TWebCalendar *selected = current(ui->CBMyCals);
    if (offered.isEmpty() || (selected && selected->id == offered))
        return;
    for (TWebCalendar *c : sessionCalendars())
        if (c->id == offered)
        {
            ui->L3->setText(selcalTranslate(QStringLiteral("¿Deseas seleccionar")) + QLatin1Char(' ') +
                            QLatin1Char('"') + c->name + QLatin1Char('"') + QLatin1Char(' ') +
                            selcalTranslate(QStringLiteral("para tu calendario?")));
            // The event filter centres the question only when ScaleRoot is resized, so it is
            // placed here as well. In a root 800 wide, a question 300 wide starts at 250.
            ui->LSelect->move((ui->ScaleRoot->width() - ui->LSelect->width()) / 2,
                              (ui->ScaleRoot->height() - ui->LSelect->height()) / 2);
            ui->LSelect->show();
            ui->LSelect->raise();
            return;
        }
}

void TWNDSelCal::BOkClick()
{
    ui->LSelect->hide();
    const QString id = wndmycalendars->getCurrentCalId();
    for (int i = 1; i < ui->CBMyCals->count(); ++i)
        if (TWebCalendar *c = entry(ui->CBMyCals, i); c && c->id == id)
        {
            {
                // The signal is blocked and the handler called by hand, so it runs exactly once,
                // even if this entry was already current and no signal would come.
                const QSignalBlocker quiet(ui->CBMyCals);
                ui->CBMyCals->setCurrentIndex(i);
            }
            CBMyCalsChange();
            return;
        }
}

void TWNDSelCal::BCancelClick() { ui->LSelect->hide(); }

void TWNDSelCal::ReloadPersonalLists()
{
    // 1.
    {
        // Clearing and refilling would fire the change handler on a half-built list. The block
        // lasts until the final selection is made, after which CBMyCalsChange is called once.
        const QSignalBlocker quiet(ui->CBMyCals);
        ui->CBMyCals->clear();
        ui->CBMyCals->addItem(wcnull->name, QVariant::fromValue(quintptr(wcnull.get())));
        ui->CBMyCals->setCurrentIndex(0);
        for (TWebCalendar *c : sessionCalendars())
            if (c->visible && !c->ispublic)
            {
                ui->CBMyCals->addItem(c->name, QVariant::fromValue(quintptr(c)));
                if (!FCurrentMyWcid.isEmpty() && c->id == FCurrentMyWcid)
                    ui->CBMyCals->setCurrentIndex(ui->CBMyCals->count() - 1);
            }
        // 2.
        if (FNoTeniaMycals && ui->CBMyCals->count() > 1)
        {
            // For a customer who had no list before, the first one is taken as the default, and
            // the dialog's current calendar replaces it if it is in the list.
            ui->CBMyCals->setCurrentIndex(1);
            const QString id = wndmycalendars->getCurrentCalId();
            if (!id.isEmpty())
                for (int i = 1; i < ui->CBMyCals->count(); ++i)
                    if (entry(ui->CBMyCals, i)->id == id)
                        ui->CBMyCals->setCurrentIndex(i);
        }
    }
    // The list's change handler stays wired once the list was filled.
    ui->CBMyCals->disconnect(this);
    // Connected here as well because fillChoiceLists leaves the list without a handler when there
    // was no personal calendar. The disconnect before it prevents a double connection when there
    // was one.
    connect(ui->CBMyCals, &QComboBox::currentIndexChanged, this, [this] { CBMyCalsChange(); });
    // 3.
    CBMyCalsChange();
    updateNoListsTexts();
}

// ------------------------------------------------------------------ leaving

QString TWNDSelCal::yearText() const { return calendarYearText(ui->NBAny->value(), ui->NBAny2->value()); }

// Leaves for the designer in a fixed order: check the range, store the choices, add the theme's
// year constant, change the step. A refused range returns before anything is stored and with the
// buttons still enabled, so the customer can correct it.
void TWNDSelCal::GoToDesigner()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = selcalMain();
    // 1.
    CloseDialogInStep();
    // 2.
    const CalendarMonth start{ui->NBAny->value(), ui->NBMes->currentIndex() + 1};
    const CalendarMonth end{ui->NBAny2->value(), ui->NBMes2->value()};
    const int minpag = s->prod ? s->prod->minpag : 0;
    const int maxpag = s->prod ? s->prod->maxpag : 0;
    QString refusal;
    // A variable page count has its range checked against the product's limits. Otherwise, also
    // without a product, where both limits are 0, the end must just not lie before the start.
    // Comparing the first days compares whole months: March to January of one year is refused,
    // March to March passes.
    if (minpag != maxpag)
        refusal = calendarEndRefusal(start, end, minpag, maxpag);
    else if (QDate(start.first, start.second, 1) > QDate(end.first, end.second, 1))
        refusal = QStringLiteral("El fecha final no puede ser menor a la inicial");
    if (!refusal.isEmpty())
    {
        if (main)
            main->showmessage(selcalTranslate(refusal));
        return;
    }
    // 3.
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    TCalendarConfig &cal = *s->Calendar;
    cal.firstyear = start.first;
    cal.lastyear = end.first;
    cal.firstmonth = start.second;
    cal.lastmonth = end.second;
    cal.currentlang = calendarLanguageCode(ui->CBLang->currentIndex());
    cal.showmoon = ui->CBMoon->isChecked();
    cal.anglosax = ui->CBAnglosax->currentIndex() == 1;
    cal.notesmode = ui->CBNotas->isChecked();
    // The session's configuration is written in any case; the project gets its copy, with the ids
    // of the three chosen calendars, only when one is open.
    if (s->currentproj)
    {
        if (!s->currentproj->caldata)
            s->currentproj->caldata = std::make_unique<Tprojcaldata>();
        Tprojcaldata &data = *s->currentproj->caldata;
        data.mes = cal.firstmonth;
        data.any = cal.firstyear;
        // A placeholder, or a list with no entry at all, stores no calendar.
        const auto idOf = [this](QComboBox *cb) {
            const TWebCalendar *c = current(cb);
            return c ? c->id : QString();
        };
        data.currentcalsantid = idOf(ui->CBSant);
        data.currentcalid = idOf(ui->CBCals);
        data.currentmycalid = idOf(ui->CBMyCals);
        data.currentlang = cal.currentlang;
        data.showmoon = cal.showmoon;
        data.anglosax = cal.anglosax;
        data.notesmode = cal.notesmode;
    }
    // SetEndDateFromPages starts from this number, so the chosen length is kept when the customer
    // returns to the step.
    if (s->prod && minpag != maxpag)
        s->initialnumpages = calendarPagesBetween(start, end);
    // 4.
    if (main)
    {
        // Disabled ahead of the step change, so a second click on Next or Prior cannot start
        // another one while this is under way.
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
    // 5.
    if (s->theme)
        s->theme->Addconstant(QStringLiteral("#CALENDARYEAR#"), yearText(), QStringLiteral("Año de inicio"), 0,
                              wc_fixed);
    // 6.
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador")));
}

// Stores nothing in the session or the project: the choices just stay in this form's controls,
// where the next Init finds them.
void TWNDSelCal::GoBackToImages()
{
    CloseDialogInStep();
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDAuto3")));
}

// ------------------------------------------------------------------ picture

void TWNDSelCal::installVoidIma()
{
    TSession *s = TSession::instance();
    QImage source;
    if (s->theme && !s->theme->voidima.isEmpty())
    {
        // The name comes from the server: a bare name inside the themes folder.
        const QString file = safeJoin(TSession::GetAppDir() + DIR_THEMES, s->theme->voidima);
        if (QFileInfo::exists(file))
            source.load(file);
    }
    if (source.isNull())
    {
        source = QImage(500, 500, QImage::Format_ARGB32_Premultiplied);
        source.fill(QColor::fromRgba(0xAAAAAAAA));
    }
    QImage small;
    ResizeToMinSide(source, small, 300, false);
    // The text is drawn after the resize, so it is not scaled along with the picture.
    TSession::DrawVoidImaText(small, s->prod ? s->prod->voidimadesktoptext() : QString());
    TDtpImage::setvoidima(small);
}

// Answers 0 when there is no current page, which applyPreviewDpi takes as "leave things as they
// are".
float TWNDSelCal::PreviewDpi() const
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return 0;
    return float(calendarPreviewDpi(ui->LDoc->width(), ui->LDoc->height(), p->DocWidth(), p->DocHeight(),
                                    p->getllomwidth()));
}

void TWNDSelCal::applyPreviewDpi()
{
    const float dpi = PreviewDpi();
    // A positive value also proves that the document exists, since PreviewDpi gives 0 without one.
    // Comparing with the present dpi spares a redraw when a resize leaves the scale unchanged.
    if (dpi > 0 && dpi != doc->DocDpi())
    {
        doc->setDocDpi(dpi);
        if (TDtpPage *p = doc->currentpage())
        {
            p->activate();
            p->refresh();
        }
    }
}

// ------------------------------------------------------------------ controls

QWidget *TWNDSelCal::LTop() const { return ui->LTop; }
QPlainTextEdit *TWNDSelCal::MDesc() const { return ui->MDesc; }
// The accessors hand out the live controls, still owned by the form. Changing a value through them
// fires the same handlers as the customer's own action, unless the caller blocks the signals.
QComboBox *TWNDSelCal::CBLang() const { return ui->CBLang; }
QSpinBox *TWNDSelCal::NBAny() const { return ui->NBAny; }
QComboBox *TWNDSelCal::NBMes() const { return ui->NBMes; }
QSpinBox *TWNDSelCal::NBAny2() const { return ui->NBAny2; }
QSpinBox *TWNDSelCal::NBMes2() const { return ui->NBMes2; }
QWidget *TWNDSelCal::LLastDate() const { return ui->LLastDate; }
QComboBox *TWNDSelCal::CBSant() const { return ui->CBSant; }
QComboBox *TWNDSelCal::CBCals() const { return ui->CBCals; }
QComboBox *TWNDSelCal::CBAnglosax() const { return ui->CBAnglosax; }
QCheckBox *TWNDSelCal::CBMoon() const { return ui->CBMoon; }
QCheckBox *TWNDSelCal::CBNotas() const { return ui->CBNotas; }
QComboBox *TWNDSelCal::CBMyCals() const { return ui->CBMyCals; }
QWidget *TWNDSelCal::LSant() const { return ui->LSant; }
QWidget *TWNDSelCal::LFest() const { return ui->LFest; }
QWidget *TWNDSelCal::LayRight() const { return ui->LayRight; }
QWidget *TWNDSelCal::LMYCals2() const { return ui->LMYCals2; }
QLabel *TWNDSelCal::LNOEvents() const { return ui->LNOEvents; }
QLabel *TWNDSelCal::LNOEvents2() const { return ui->LNOEvents2; }
QScrollArea *TWNDSelCal::SBDates() const { return ui->SBDates; }
TBitmapSpeedButton *TWNDSelCal::BmyCals() const { return ui->BmyCals; }
QWidget *TWNDSelCal::LSelect() const { return ui->LSelect; }
QLabel *TWNDSelCal::L3() const { return ui->L3; }
QWidget *TWNDSelCal::LDoc() const { return ui->LDoc; }
DesignerViewport *TWNDSelCal::IViewPort() const { return ui->IViewPort; }
