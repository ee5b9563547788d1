/*
 * Runs the wizard step where photos are gathered into named selections, a page count is chosen for
 * them, and the book goes on to automatic or manual filling. A folder browser and a panel for one
 * selection take turns in the right column: ShowSelection brings in the panel, DirButSelected the
 * browser. Selections live in LDirsSelected, with one button apiece in LButSelections, and after
 * adding or removing any, SetInfo recounts the photos, refills the page list and enables the ways
 * forward. The chosen count and whether automatic filling is possible are written to the session.
 * Init borrows the main window's buttons, top bar and tool bar slot; DeInit gives the tool bar
 * back but keeps the selections for the next visit.
 */
#include "uwndauto3.h"

#include "ui_uwndauto3.h"

#include "busyscope.h"
#include "choicelist.h"
#include "exceptions.h"
#include "pagecountlist.h"
#include "rounding.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndfilecolecprops.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tr5(const QString &text)
{
    return TSession::instance()->Translate(text);
}

// The layout of a widget as a box layout (the form's columns are).
QBoxLayout *boxOf(QWidget *w)
{
    // Gives null when the layout is missing or not a box. The callers use the result unchecked, so
    // LRight and LDirs must keep box layouts in the form.
    return qobject_cast<QBoxLayout *>(w->layout());
}

} // namespace

// Tells whether the photos about to be added are already held as a selection of the same folder,
// looking from the newest selection back. In wholeFolder mode only fct_all selections count and
// the ticked names are ignored; in the other mode only fct_selec ones count, compared by file name
// and not by order, so ticking b, a matches a pick of a, b.
bool selectionExists(const QList<TFileColec *> &selections, const QString &dir, const QStringList &ticked,
                     SelectionMode mode)
{
    // The ticked names of a listing are distinct: a pick of as many photos
    // all among them holds exactly them.
    QSet<QString> tickedNames;
    // The set is built once at most, and only when a pick of the same folder and the same size
    // turns up, so whole-folder checks and differing sizes never pay for it.
    bool tickedMade = false;
    for (qsizetype i = selections.size() - 1; i >= 0; --i) {
        const TFileColec *fc = selections[i];
        if (fc->dir != dir)
            continue;
        if (mode == SelectionMode::wholeFolder) {
            if (fc->tipus == fct_all)
                return true;
            continue;
        }
        if (fc->tipus != fct_selec)
            continue;
        if (ticked.size() != fc->lfiles.size())
            return false;
        if (!tickedMade) {
            tickedNames = QSet<QString>(ticked.cbegin(), ticked.cend());
            tickedMade = true;
        }
        if (std::all_of(fc->lfiles.cbegin(), fc->lfiles.cend(),
                        [&tickedNames](const std::shared_ptr<TFileInfo> &f) { return tickedNames.contains(f->filename); }))
            return true;
    }
    return false;
}

TWNDAuto3::TWNDAuto3(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDAuto3)
{
    ui->setupUi(this);
    // Kept separately because Init hands the top bar to the main window. The destructor uses this
    // pointer to find out whether the bar still exists and who its parent is.
    m_top = ui->LTop;
    ui->LTop->hide();
    // FormCreate 1. The two overlays cover the whole step.
    ui->ScaleRoot->installEventFilter(this);
    ui->Rleft->installEventFilter(this);
    ui->LSelectdir->viewport()->installEventFilter(this);
    // 2.
    if (!TSession::InstanceIsNull()) {
        // Init translates the whole ScaleRoot. These controls mostly show texts composed here at
        // run time from translated pieces, numbers and folder names, so they are kept out of that
        // pass.
        TSession *s = TSession::instance();
        for (QObject *o : std::initializer_list<QObject *>{ui->CBPages, ui->L1, ui->L2, ui->Lpreu, ui->Lrec, ui->LDesc,
                                                           ui->LNumImas, ui->LRight, ui->LSelectdir, ui->MDesc,
                                                           ui->LCurrent})
            s->AddTranslateFMXObjectExclusion(o);
    }
    // 3.
    wndfilecolecprops = new TWNDFileColecProps(this);
    wndfilecolecprops->hide();
    wndfilecolecprops->OnDelete = [this](TObject *) { RemoveButSelected(); };
    wndfilecolecprops->OnselectionChange = [this](TObject *) { SetInfo(); };
    // Renaming in the panel changes the selection last opened by ShowSelection. The collection and
    // its button are updated together, so the list on the left shows the same name as the data.
    wndfilecolecprops->OnNameChange = [this](TObject *) {
        if (!BSelectionToDelete)
            return;
        auto *fc = dynamic_cast<TFileColec *>(BSelectionToDelete->TagObject);
        if (!fc)
            return;
        fc->name = wndfilecolecprops->EName()->text();
        BSelectionToDelete->settext(fc->name);
    };
    // 4.
    w = new TWNDSelectDirectory(nullptr);
    w->FOnButSelected = [this](TObject *) { DirButSelected(); };
    // The parts are looked up now, while they still sit inside the browser. Once LayBrowserIn has
    // moved them into this step or the main window, a search from the browser no longer finds
    // them, and the destructor needs these pointers to bring them home.
    m_browserSources = w->findChild<QWidget *>(QStringLiteral("LDirs"));
    m_browserToolBar = w->LEines();
    m_browserFiles = w->Pmain();
    m_browserFileOrDir = w->PFileOrDir();
    m_panelRoot = wndfilecolecprops->LO();
    m_browserTree = w->findChild<QWidget *>(QStringLiteral("Ltvdirs"));
    boxOf(ui->LRight)->addWidget(w->Pmain());
    w->Pmain()->show();
    w->PFileOrDir()->setParent(ui->LRight);
    w->PFileOrDir()->hide();
    // The form's buttons.
    ui->BAdd->OnClick = [this](TObject *) { BAddClick(); };
    ui->Bdelete->OnClick = [this](TObject *) { BdeleteClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    ui->BRetainOk->OnClick = [this](TObject *) { BRetainOkClick(); };
    ui->BRetainCancel->OnClick = [this](TObject *) { BRetainCancelClick(); };
    ui->BRecomanat->OnClick = [this](TObject *) { BRecomanatClick(); };
    ui->BAuto->OnClick = [this](TObject *sender) { BAutoClick(sender); };
    ui->BManual->OnClick = [this](TObject *sender) { BAutoClick(sender); };
    // Refilling the list or moving its index from code also emits this signal. m_pagesQuiet holds
    // the handler back then, so that passing states do not overwrite the session's page count or
    // start a price calculation.
    connect(ui->CBPages, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_pagesQuiet)
            CBPagesChange();
    });
    // 5.
    RegisterReadyForm(this);
}

TWNDAuto3::~TWNDAuto3()
{
    // FormDestroy: the buttons belong to LSelectdir. The step's root and
    // the parts laid into it may have gone with the main window already.
    LButSelections.clear();
    // The panel must drop its collection before the loop below deletes it. Its root then returns
    // to wndfilecolecprops, which is a child of this form and takes the root with it.
    wndfilecolecprops->Init(nullptr);
    if (m_panelRoot && m_panelRoot->parent() != wndfilecolecprops)
        m_panelRoot->setParent(wndfilecolecprops);
    // LDirsSelected owns its collections through plain pointers; nothing else in this destructor
    // frees them.
    for (TFileColec *fc : LDirsSelected)
        delete fc;
    LDirsSelected.clear();
    // The browser's parts laid into this step or the main window go back
    // into it, and with it.
    if (Twndscreencontroller *main = wndscreencontroller(); main && m_browserToolBar && main->stepToolBar() == m_browserToolBar)
        main->setStepToolBar(nullptr);
    // A part whose pointer is null has already been destroyed with its host and is passed over.
    // The rest are reparented first so that deleting the browser destroys them exactly once.
    for (const QPointer<QWidget> &part : {m_browserToolBar, m_browserFiles, m_browserFileOrDir, m_browserSources, m_browserTree})
        if (part && part->parent() != w)
            part->setParent(w);
    delete w;
    // As a child of this form the top bar is deleted by Qt. Only when it still sits under another
    // parent is it deleted by hand.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

Twndscreencontroller *TWNDAuto3::host()
{
    // For code that runs while the step is in use and dereferences the result directly. Paths that
    // can run during shutdown call wndscreencontroller() instead and test it for null.
    return requiredMainWindow(QStringLiteral("TWNDAuto3"));
}

QWidget *TWNDAuto3::LTop() const
{
    return m_top;
}
QPlainTextEdit *TWNDAuto3::MDesc() const
{
    return ui->MDesc;
}
QPlainTextEdit *TWNDAuto3::LCurrent() const
{
    return ui->LCurrent;
}
QWidget *TWNDAuto3::Rleft() const
{
    return ui->Rleft;
}
QWidget *TWNDAuto3::LDirs() const
{
    return ui->LDirs;
}
QWidget *TWNDAuto3::LMainThemes() const
{
    return ui->LMainThemes;
}
TVertScrollBox *TWNDAuto3::LSelectdir() const
{
    return ui->LSelectdir;
}
QWidget *TWNDAuto3::LRight() const
{
    return ui->LRight;
}
QLabel *TWNDAuto3::LNumImas() const
{
    return ui->LNumImas;
}
TBitmapSpeedButton *TWNDAuto3::button(const QString &name) const
{
    // The root sits in the main window while the step is shown.
    return ui->ScaleRoot->findChild<TBitmapSpeedButton *>(name);
}
QWidget *TWNDAuto3::PAutoManual() const
{
    return ui->PAutoManual;
}
QWidget *TWNDAuto3::PRetainOldSelection() const
{
    return ui->PRetainOldSelection;
}
QComboBox *TWNDAuto3::CBPages() const
{
    return ui->CBPages;
}
// Searches the parts that may have been moved out before asking the browser itself, since
// findChild only sees current descendants. The result can be null, which LoadRes checks for.
TBitmapSpeedButton *TWNDAuto3::browserButton(const QString &name) const
{
    // The browser's sources may sit in this step's column.
    for (QWidget *part : {m_browserSources.data(), m_browserTree.data(), w->LEines(), w->Pmain()})
        if (auto *b = part ? part->findChild<TBitmapSpeedButton *>(name) : nullptr)
            return b;
    return w->button(name);
}

QLabel *TWNDAuto3::label(const QString &name) const
{
    // The step's own, not the browser's labels of the same names.
    for (QLabel *l : {ui->L1, ui->L2, ui->LManual, ui->Lrec, ui->LDesc, ui->Lpreu, ui->LNumImas, ui->Label2,
                      ui->Label5, ui->TTemaName})
        if (l->objectName() == name)
            return l;
    return nullptr;
}

bool TWNDAuto3::eventFilter(QObject *o, QEvent *e)
{
    // The overlays are not placed by a layout, so they are stretched by hand on every resize of
    // the root. The event still goes to the base class, whose answer is returned.
    if (e->type() == QEvent::Resize) {
        if (o == ui->ScaleRoot) {
            ui->PAutoManual->setGeometry(ui->ScaleRoot->rect());
            ui->PRetainOldSelection->setGeometry(ui->ScaleRoot->rect());
        } else if (o == ui->Rleft) {
            RleftResize();
        } else if (o == ui->LSelectdir->viewport() && IsFormReady(this)) {
            // Resizes already arrive while the form is being built; the ready test in the
            // condition keeps the buttons from being placed before construction has ended.
            placeChoiceButtons(ui->LSelectdir, LButSelections);
        }
    }
    return TBookForm::eventFilter(o, e);
}

// Difference between the page count shown in the list and the one kept in the session. With
// FirstLastSimple at 2, an internal 24 is listed as 26; CBPagesChange subtracts the same shift
// when reading the list, so both directions must use this method.
int TWNDAuto3::shownShift() const
{
    const TSession *s = TSession::instance();
    return s->prod && s->prod->FirstLastSimple == 2 ? 2 : 0;
}

// ------------------------------------------------------------------ entering and leaving

bool TWNDAuto3::Init()
{
    // Init may run again after DeInit with selections still present, so it rebuilds the state of
    // the buttons from LDirsSelected and does not assume an empty step.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    main->setprogress(pt_new, 4);
    shellLog(QStringLiteral("Select imas"), false);
    // 2.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    prior->SetEnabled(true);
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    next->OnMouseEnter = [this](TObject *) { showNextHint(); };
    prior->OnMouseEnter = [this](TObject *) { showPriorHint(); };
    // 3.
    main->SetTop(ui->LTop);
    ui->PAutoManual->hide();
    // 4.
    try {
        SetInfo();
    } catch (const std::exception &e) {
        // Each level puts its own name in front of the message, so a failure in the page
        // recommendation arrives as "SetInfo:SetNumPagesForManual:BRecomanatclick:" followed by
        // the original text.
        throw Exception(QStringLiteral("SetInfo:") + exceptionMessage(e));
    }
    // 5.
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
    s->TranslateFMXObject(ui->ScaleRoot);
    main->SetUrlHelp(QString(), true);
    // 6.
    if (!LDirsSelected.isEmpty()) {
        next->SetEnabled(true);
        // The first selection is opened only when the panel is at home. If the panel was left in
        // the right column, the selection it was showing stays open.
        if (wndfilecolecprops->LO()->parent() == wndfilecolecprops)
            ShowSelection(LButSelections.first());
    } else {
        // With nothing selected there is nothing to go on with, and the browser is laid in so that
        // photos can be picked at once.
        next->SetEnabled(false);
        LayBrowserIn();
    }
    // 7.
    w->Recreateonlinethumbsfilenames();
    ui->BAdd->SetEnabled(true);
    ui->Bdelete->SetEnabled(true);
    shellLog(QStringLiteral("WNDauto3 init"), false);
    // 8.
    if (s->askforimageselectionsretain) {
        // The request is used up here even when no selections exist, so the question whether to
        // keep the old ones appears at most once per request.
        s->askforimageselectionsretain = false;
        ui->PRetainOldSelection->setVisible(!LDirsSelected.isEmpty());
        if (!LDirsSelected.isEmpty())
            ui->PRetainOldSelection->raise();
    } else {
        ui->PRetainOldSelection->hide();
    }
    return true;
}

// Spreads the browser over the step: its tool bar goes to the main window, its sources to the top
// of the left column at a fixed height, the folder tree below them with all the remaining stretch,
// and the files to the right column. The browser is initialised last, when its parts are in place.
void TWNDAuto3::LayBrowserIn()
{
    Twndscreencontroller *main = host();
    w->Setimasselectables(true);
    w->Setshowimas(true);
    main->setStepToolBar(w->LEines());
    if (QWidget *sources = m_browserSources) {
        boxOf(ui->LDirs)->insertWidget(0, sources);
        sources->setFixedHeight(180);
        sources->show();
    }
    if (QWidget *tree = m_browserTree) {
        boxOf(ui->LDirs)->insertWidget(1, tree, 1);
        if (QLayout *l = tree->layout())
            l->setContentsMargins(5, 5, 5, 5);
        tree->show();
    }
    w->LImasPreview()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // ShowSelection may have taken the files out of the column. When they are already there,
    // adding them again is skipped.
    if (w->Pmain()->parent() != ui->LRight) {
        boxOf(ui->LRight)->addWidget(w->Pmain());
        w->Pmain()->show();
    }
    w->Init(nullptr);
}

// Takes the tool bar out of the main window. The slot is cleared only if it still holds this bar,
// so another bar placed there in the meantime is left alone. It also works without a main window.
void TWNDAuto3::browserToolBarBack()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (main && main->stepToolBar() == w->LEines())
        main->setStepToolBar(nullptr);
    w->LEines()->setParent(w);
    w->LEines()->hide();
}

// Does nothing when the panel is already at home, so callers need not know which of the two views
// is showing.
void TWNDAuto3::panelBack()
{
    QWidget *lo = wndfilecolecprops->LO();
    if (lo->parent() != wndfilecolecprops) {
        lo->setParent(wndfilecolecprops);
        lo->hide();
    }
}

// Leaves LDirsSelected and its buttons untouched; the next Init picks them up. The buttons
// switched off here come back through Init and SetInfo.
void TWNDAuto3::DeInit()
{
    browserToolBarBack();
    w->Deinit();
    ui->PRetainOldSelection->hide();
    ui->BManual->SetEnabled(false);
    ui->BAuto->SetEnabled(false);
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BPrior()->SetEnabled(false);
        main->BNext()->SetEnabled(false);
    }
    ui->BAdd->SetEnabled(false);
    ui->Bdelete->SetEnabled(false);
}

void TWNDAuto3::SetDescription()
{
    Twndscreencontroller *main = host();
    main->SetDesc(ui->MDesc, tr5(QStringLiteral("Añade tus imágenes")));
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
}

// ------------------------------------------------------------------ counting

void TWNDAuto3::SetInfo()
{
    // Must run after LDirsSelected has changed, as it reads everything from that list.
    // SetNumPagesForManual comes before the enabling below because it also sets BManual, from the
    // price, and the photo count then has the last word in this method.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1., 2.
    const int n = s->GetNumUniqueImas(LDirsSelected);
    ui->LNumImas->setText(tr5(QStringLiteral("Tienes")) + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') +
                          tr5(QStringLiteral("imágenes disponibles")));
    // 3.
    try {
        SetNumPagesForManual();
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("SetNumPagesForManual:") + exceptionMessage(e));
    }
    // 4.
    int minpag = 0, maxpag = 0;
    s->CalcCurrentMinMaxpag(minpag, maxpag);
    // 5.
    if (s->theme && s->theme->lineal) {
        // A linear theme is open to both ways whatever the number of photos, even with none.
        s->currentproj->automaticenabled = true;
        ui->BManual->SetEnabled(true);
        ui->BAuto->SetEnabled(true);
    } else if (n > 0) {
        ui->BManual->SetEnabled(true);
        // Automatic filling needs at least one photo per page of the smallest book. With a minimum
        // of 24, 30 photos enable both buttons, 10 only the manual one.
        const bool enough = n >= minpag;
        s->currentproj->automaticenabled = enough;
        ui->BAuto->SetEnabled(enough);
    } else {
        ui->BAuto->SetEnabled(false);
        ui->BManual->SetEnabled(false);
    }
    // 6.
    main->SetDesc(ui->MDesc, tr5(QStringLiteral("Añade tus imágenes")));
    // 7.
    main->BNext()->SetEnabled(ui->BManual->Enabled() || ui->BAuto->Enabled());
}

// Turns the number of distinct photos into a recommended page count, rebuilds the list of allowed
// counts and selects the recommendation in it. A count the user had chosen is replaced each time
// this runs.
void TWNDAuto3::SetNumPagesForManual()
{
    TSession *s = TSession::instance();
    // 1.
    int n = 0;
    try {
        n = s->GetNumUniqueImas(LDirsSelected);
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("GetUniqueImas:") + exceptionMessage(e));
    }
    // 2.
    fpaginesoptimes = s->CalcPaginesOptimes(n);
    // 3. The internal count, without what the list adds.
    ui->Lrec->setText(QStringLiteral("(") + tr5(QStringLiteral("con el nº de imágenes seleccionadas, te recomandamos")) +
                      QLatin1Char(' ') + QString::number(fpaginesoptimes) + QLatin1Char(' ') +
                      tr5(QStringLiteral("páginas")) + QStringLiteral(")"));
    // 4.
    int minpag = 0, maxpag = 0;
    s->CalcCurrentMinMaxpag(minpag, maxpag);
    // 5.
    {
        // An emptied combo box moves to index 0 when items are added, which would store the
        // smallest count as the user's choice. The real selection follows through BRecomanatClick.
        m_pagesQuiet = true;
        ui->CBPages->clear();
        ui->CBPages->addItems(pageCountItems(minpag, maxpag, s->prod->incpag, shownShift()));
        m_pagesQuiet = false;
    }
    // 6.
    try {
        BRecomanatClick();
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("BRecomanatclick:") + exceptionMessage(e));
    }
}

void TWNDAuto3::BRecomanatClick()
{
    TSession *s = TSession::instance();
    // Stored before the list is consulted, so the recommendation stands if no listed count can be
    // selected. Otherwise CBPagesChange replaces it with the count actually listed.
    s->initialnumpages = fpaginesoptimes;
    // The list holds shown counts, so the shift is added before searching: a recommendation of 24
    // with a shift of 2 is looked up as 26, and CBPagesChange turns the 26 back into 24.
    const int shown = fpaginesoptimes + shownShift();
    QStringList items;
    for (int i = 0; i < ui->CBPages->count(); ++i)
        items << ui->CBPages->itemText(i);
    bool exact = false;
    const int index = pageCountIndex(items, shown, exact);
    m_pagesQuiet = true;
    ui->CBPages->setCurrentIndex(index);
    m_pagesQuiet = false;
    // A recommendation off the list's grid (a maximum off the step, finishes
    // narrowing the range) takes the largest listed count below it.
    if (!exact)
        shellLog(QStringLiteral("CBPages.itemindex<0:") + QString::number(shown) + QStringLiteral(" not listed, ") +
                     (index >= 0 ? items[index] : QStringLiteral("none")) + QStringLiteral(" chosen"),
                 false);
    // Called directly because the signal was held back above, and because selecting the index that
    // is already current emits none. Description and price are thus refreshed even when the count
    // stays the same.
    if (index >= 0)
        CBPagesChange();
}

// Takes the listed count over into the session and derives the room for photos and the price from
// it. Halves round to the even number: 25 pages at 2.5 photos give 62.5, shown as 62.
void TWNDAuto3::CBPagesChange()
{
    TSession *s = TSession::instance();
    if (ui->CBPages->currentIndex() < 0 || !s->prod)
        return;
    // 1.
    s->initialnumpages = ui->CBPages->currentText().toInt() - shownShift();
    // 2.
    ui->BRecomanat->hide();
    // 3.
    ui->LDesc->setText(tr5(QStringLiteral("Espacio para unas")) + QLatin1Char(' ') +
                       QString::number(roundHalfEven(double(s->initialnumpages) * s->prod->IMAS_PER_PAGE_OPTIMUS)) +
                       QLatin1Char(' ') + tr5(QStringLiteral("imágenes.")));
    // 4.
    float price = -2;
    // A missing price window, or an exception while calculating, leaves the price at -2. It is
    // logged and not passed on, so the step stays usable with a notice in place of the price.
    try {
        auto *box = dynamic_cast<PriceWindow *>(programWindow(QStringLiteral("TWNDprice")));
        if (!box)
            throw Exception(QStringLiteral("no price box"));
        const QStringList none;
        price = box->CalcPreu(s->initialnumpages, &none, false);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("CalcPreu:") + exceptionMessage(e), true);
        price = -2;
    }
    // 5., 6.
    ui->Lpreu->setText(price >= 0 ? tr5(QStringLiteral("Precio")) + QStringLiteral(": ") + priceText(price)
                                  : tr5(QStringLiteral("No se ha podido calcular el precio")));
    // Without a price the manual way is closed. SetInfo sets the same button from the photo count,
    // so whichever of the two ran last decides its state.
    ui->BManual->SetEnabled(price >= 0);
}

// ------------------------------------------------------------------ selections

bool TWNDAuto3::SelectionExists(SelectionMode mode) const
{
    // Reads the ticks from the browser's current folder and leaves the comparison to the free
    // function, which needs no window.
    QStringList ticked;
    for (const TFileInfo *fi : w->LFiles)
        if (fi->selected)
            ticked << fi->filename;
    return selectionExists(LDirsSelected, w->SelectedDir(), ticked, mode);
}

void TWNDAuto3::BAddClick()
{
    Twndscreencontroller *main = host();
    // std::all_of is true for an empty list, so an empty folder has to be ruled out or it would
    // count as fully ticked.
    const bool all = !w->LFiles.isEmpty() &&
                     std::all_of(w->LFiles.cbegin(), w->LFiles.cend(), [](const TFileInfo *f) { return f->selected; });
    const bool any =
        std::any_of(w->LFiles.cbegin(), w->LFiles.cend(), [](const TFileInfo *f) { return f->selected; });
    // 1.
    if (!any) {
        main->showmessage(tr5(QStringLiteral("No hay imágenes seleccionadas para añadir")));
        SetInfo();
        return;
    }
    // 2.
    if (all) {
        if (SelectionExists(SelectionMode::wholeFolder)) {
            BRecomanatClick();
            main->showmessage(tr5(QStringLiteral("No se ha añadido ninguna imagen nueva")));
            SetInfo();
            return;
        }
        TBitmapSpeedButton *b = AddSelectionButton(w->FCurrentDirName);
        auto *fc = new TFileColec;
        fc->name = w->FCurrentDirName;
        fc->tn = b;
        // Button and collection point at each other: ShowSelection goes from the button to its
        // photos, freeSelection from the collection to its button. Both links must be set before
        // the button can be used.
        b->TagObject = fc;
        // Fresh TFileInfo objects are made from the file names, so the selection does not depend
        // on the browser's own list. Files marked with an error are left out, which can make the
        // selection smaller than the folder.
        for (const TFileInfo *f : w->LFiles)
            if (!f->error) {
                auto fi = std::make_shared<TFileInfo>(f->filename);
                fi->selected = true;
                fc->lfiles.append(fi);
            }
        fc->dir = w->SelectedDir();
        fc->humandir = w->HumanSelectedDir();
        fc->tipus = fct_all;
        // Appended before SetInfo, which counts the photos of LDirsSelected; the other way round
        // the new ones would be missing from the total.
        LDirsSelected.append(fc);
        SetInfo();
        main->showhint(tr5(QStringLiteral("Se han añadido las imágenes a la selección")), b);
        BRecomanatClick();
        return;
    }
    // 3.
    if (SelectionExists(SelectionMode::pickedPhotos)) {
        BRecomanatClick();
        SetInfo();
        return;
    }
    // The caption is set further down, once the collection exists, and the collection's name is
    // then read back from the button so that the two agree.
    TBitmapSpeedButton *b = AddSelectionButton(QString());
    auto *fc = new TFileColec;
    fc->tn = b;
    b->TagObject = fc;
    for (const TFileInfo *f : w->LFiles)
        if (f->selected) {
            auto fi = std::make_shared<TFileInfo>(f->filename);
            fi->selected = true;
            fc->lfiles.append(fi);
        }
    b->settext(tr5(QStringLiteral("Selección  de \"")) + w->FCurrentDirName);
    fc->dir = w->SelectedDir();
    fc->humandir = w->HumanSelectedDir();
    fc->name = b->text();
    fc->tipus = fct_selec;
    LDirsSelected.append(fc);
    SetInfo();
    main->showhint(tr5(QStringLiteral("Se han añadido las imágenes a la selección")), b);
    BRecomanatClick();
}

TBitmapSpeedButton *TWNDAuto3::AddSelectionButton(const QString &caption)
{
    Twndscreencontroller *main = host();
    TBitmapSpeedButton *b = main->CreaBut(caption, ui->LSelectdir, LButSelections);
    main->SetDefCheckedBut(b);
    // The main window is fetched again at each hover and tested, because the button may outlive
    // it. The hint appears only when the caption is cut off.
    b->OnMouseEnter = [b](TObject *) {
        if (Twndscreencontroller *m = wndscreencontroller(); m && b->TextIsTrimmed())
            m->showhint(b->text(), b);
    };
    b->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *m = wndscreencontroller())
            m->hidehint();
    };
    b->OnClick = [this, b](TObject *) { ShowSelection(b); };
    placeChoiceButtons(ui->LSelectdir, LButSelections);
    return b;
}

// Puts the panel for one selection in place of the browser and makes that selection the target of
// Bdelete and of renaming. A button without a collection changes nothing. DirButSelected is the
// way back and has to undo each change of visibility and parent made here.
void TWNDAuto3::ShowSelection(TBitmapSpeedButton *b)
{
    auto *fc = b ? dynamic_cast<TFileColec *>(b->TagObject) : nullptr;
    if (!fc)
        return;
    QWidget *lo = wndfilecolecprops->LO();
    boxOf(ui->LRight)->addWidget(lo);
    lo->show();
    wndfilecolecprops->Init(fc);
    BSelectionToDelete = b;
    browserToolBarBack();
    boxOf(ui->LRight)->removeWidget(w->Pmain());
    w->Pmain()->setParent(w);
    w->Pmain()->hide();
    ui->Bdelete->show();
    ui->BAdd->hide();
    // The open selection's button looks pressed but takes no clicks, so it cannot be opened a
    // second time; the others are released.
    for (TBitmapSpeedButton *x : LButSelections) {
        const bool shown = x == b;
        x->SetIsPressed(shown);
        x->SetEnabled(!shown);
        x->setAttribute(Qt::WA_TransparentForMouseEvents, shown);
    }
    w->DeselectButtons();
}

// Brings the browser back when one of its sources is chosen: adding replaces deleting, the tool
// bar returns to the main window, the panel goes home and all selection buttons become clickable
// again.
void TWNDAuto3::DirButSelected()
{
    ui->Bdelete->hide();
    ui->BAdd->show();
    if (Twndscreencontroller *main = wndscreencontroller())
        main->setStepToolBar(w->LEines());
    panelBack();
    if (w->Pmain()->parent() != ui->LRight) {
        boxOf(ui->LRight)->addWidget(w->Pmain());
        w->Pmain()->show();
    }
    for (TBitmapSpeedButton *x : LButSelections) {
        x->SetIsPressed(false);
        x->SetEnabled(true);
        x->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

// Deletes a collection and its button and closes the gap in the list. The panel may still be
// showing these photos, so callers first call Init(nullptr) on it. The button is read from the
// collection before the collection is deleted.
void TWNDAuto3::freeSelection(TFileColec *fc)
{
    auto *b = dynamic_cast<TBitmapSpeedButton *>(fc->tn);
    LDirsSelected.removeOne(fc);
    if (b) {
        LButSelections.removeOne(b);
        delete b;
    }
    delete fc;
    placeChoiceButtons(ui->LSelectdir, LButSelections);
}

// Removes the selection that ShowSelection opened last; both Bdelete and the panel's own delete
// end up here. Calling it with no selections, or with none opened, throws. Afterwards the first
// remaining selection is opened, or the browser returns if none is left.
void TWNDAuto3::RemoveButSelected()
{
    if (LDirsSelected.isEmpty())
        throw Exception(QStringLiteral("RemoveButSelected:LDirsSelected.Count=0"));
    if (!BSelectionToDelete)
        throw Exception(QStringLiteral("RemoveButSelected:B=nil"));
    auto *fc = dynamic_cast<TFileColec *>(BSelectionToDelete->TagObject);
    // The panel lets go of the photos before they go.
    wndfilecolecprops->Init(nullptr);
    if (fc)
        freeSelection(fc);
    BSelectionToDelete = nullptr;
    if (!LDirsSelected.isEmpty()) {
        ShowSelection(LButSelections.first());
    } else {
        panelBack();
        ui->Bdelete->hide();
        DirButSelected();
        w->TVDirsChange();
    }
    placeChoiceButtons(ui->LSelectdir, LButSelections);
    SetInfo();
}

void TWNDAuto3::BdeleteClick()
{
    RemoveButSelected();
}

void TWNDAuto3::BRetainOkClick()
{
    ui->PRetainOldSelection->hide();
}

// The answer to drop the old selections: frees all of them and returns to the browser. Accepting
// them merely hides the question.
void TWNDAuto3::BRetainCancelClick()
{
    ui->PRetainOldSelection->hide();
    if (LDirsSelected.isEmpty())
        return;
    wndfilecolecprops->Init(nullptr);
    // freeSelection takes the collection out of the list, so the loop ends when the list is empty.
    while (!LDirsSelected.isEmpty())
        freeSelection(LDirsSelected.last());
    BSelectionToDelete = nullptr;
    panelBack();
    ui->Bdelete->hide();
    DirButSelected();
    w->TVDirsChange();
    SetInfo();
}

void TWNDAuto3::BCancelClick()
{
    ui->PAutoManual->hide();
}

// ------------------------------------------------------------------ going on and back

void TWNDAuto3::BNextClick(TObject *)
{
    // Checks the connection, then either goes straight on or lets the user choose between
    // automatic and manual. Both ways run through BAutoClick, whose sender tells which button was
    // meant.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    w->PFileOrDir()->hide();
    // 2.
    bool connected = false;
    {
        // The inner block ends the scope of the server call before a message can appear or the
        // step goes on.
        ServerCallScope call;
        const TProxyinfo proxy;
        connected = THttpUtil::instance()->CheckConnection(&proxy);
    }
    if (!connected) {
        main->showmessage(tr5(QStringLiteral("Comprueba tu conexión a internet para poder continuar. Es necesaria "
                                             "para poder descargar las plantillas.")));
        return;
    }
    if (!s->prod)
        throw Exception(QStringLiteral("no current product"));
    // 3.
    if (s->prod->apptype != 0) {
        // Products with a nonzero apptype are not offered the choice and take the manual way at
        // once.
        BAutoClick(ui->BManual);
        return;
    }
    // 4.
    const bool linear = s->theme && s->theme->lineal;
    // The manual page count and its notes are hidden for a linear theme.
    for (QWidget *c : std::initializer_list<QWidget *>{ui->LManual, ui->Lrec, ui->LDesc, ui->CBPages})
        c->setVisible(!linear);
    if (ui->BAuto->Enabled()) {
        int minpag = 0, maxpag = 0;
        s->CalcCurrentMinMaxpag(minpag, maxpag);
        const int n = s->GetNumUniqueImas(LDirsSelected);
        // The number of photos the largest allowed book can hold. At 100 pages and 3 photos per
        // page that is 300, so 320 photos bring up the request to deselect 20.
        const qint64 p = roundHalfEven(double(maxpag) * s->prod->IMAS_PER_PAGE_OPTIMUS);
        if (!linear && n > p)
            ui->L1->setText(tr5(QStringLiteral("Tienes demasiadas imágenes seleccionadas para llenar tu proyecto "
                                               "automáticamente.")) +
                            QLatin1Char(' ') + tr5(QStringLiteral("Deberás deseleccionar")) + QLatin1Char(' ') +
                            QString::number(n - p) + QLatin1Char(' ') + tr5(QStringLiteral("en el próximo apartado")));
        else
            ui->L1->setText(tr5(QStringLiteral("Se llenará automáticamente tu proyecto con las imágenes "
                                               "seleccionadas.")) +
                            QLatin1Char(' ') + tr5(QStringLiteral("Podrás modificar posteriormente la composición")));
    } else {
        ui->L1->setText(tr5(QStringLiteral("No tienes suficientes imágenes para realizar tu proyecto automático")));
    }
    ui->L2->setText(
        tr5(QStringLiteral("Se generará tu proyecto vacio y deberás llenarlo manualmente arrastrando tus imágenes")));
    // 5.
    BRecomanatClick();
    // 6.
    const bool autoOff = s->prod->auto_info.disabled;
    const bool manualOff = s->prod->manual_info.disabled;
    // With both ways allowed by the product the overlay asks. With only one allowed it is taken
    // without asking, provided its button is enabled; with neither, nothing happens.
    if (!autoOff && !manualOff) {
        ui->PAutoManual->setGeometry(ui->ScaleRoot->rect());
        ui->PAutoManual->show();
        ui->PAutoManual->raise();
    } else if (autoOff && !manualOff) {
        if (ui->BManual->Enabled())
            BAutoClick(ui->BManual);
    } else if (!autoOff && manualOff) {
        if (ui->BAuto->Enabled())
            BAutoClick(ui->BAuto);
    }
}

// Skips the theme step when it would offer no choice: one theme in the product, and one entry in
// that theme's L, lead back to Twndselprod, anything else to Twndseltema. A theme id that cannot
// be found is logged and thrown.
void TWNDAuto3::BPriorClick(TObject *)
{
    TSession *s = TSession::instance();
    s->currentproj->fromautomatic = false;
    if (s->prod && s->prod->LThemes.size() == 1) {
        const QString id = s->prod->LThemes.first();
        TWebMainTheme *mt = s->FindMainTheme(id);
        if (!mt) {
            shellLog(QStringLiteral("tema ") + id + QStringLiteral("no encontrado"), true);
            throw Exception(tr5(QStringLiteral("Tema no encontrado")));
        }
        if (mt->L.size() == 1) {
            ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndselprod")));
            return;
        }
    }
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndseltema")));
}

// The text depends on the product's apptype first and only then on whether the automatic way is
// open. It is worked out at each hover, so it follows changes in the selections.
void TWNDAuto3::showNextHint()
{
    const TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    const int apptype = s->prod ? s->prod->apptype : 0;
    QString text;
    if (apptype == 2)
        text = QStringLiteral("Ir a seleccionar las opciones del calendario");
    else if (apptype == 6 || apptype == 7)
        text = QStringLiteral("Ir a seleccionar el modelo");
    else if (ui->BAuto->Enabled())
        text = QStringLiteral("Ir al maquetador automático o manual");
    else
        text = QStringLiteral("Ir a seleccionar la tapa");
    main->showhint(TSession::classTranslate(text), main->BNext());
}

// Repeats the test of BPriorClick to name the step that the button will lead to. The two
// conditions must be changed together.
void TWNDAuto3::showPriorHint()
{
    const TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    bool product = false;
    if (s->prod && s->prod->LThemes.size() == 1) {
        TWebMainTheme *mt = s->FindMainTheme(s->prod->LThemes.first());
        if (!mt)
            throw Exception(tr5(QStringLiteral("Tema no encontrado")));
        product = mt->L.size() == 1;
    }
    main->showhint(TSession::classTranslate(product ? QStringLiteral("Volver a la selección del producto")
                                                    : QStringLiteral("Volver a la selección del tema")),
                   main->BPrior());
}

// ------------------------------------------------------------------ skin and layout

void TWNDAuto3::LoadRes(const QString &dir)
{
    // A different directory forces the styles to be loaded again. The same load flag is passed for
    // every button below.
    if (dir != lastresdir)
        Resloaded = false;
    if (w)
        w->LoadRes(dir);
    if (Twndscreencontroller *main = wndscreencontroller()) {
        const bool load = !Resloaded;
        const TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
        const bool fullstroke = s && s->genconfig && s->genconfig->fullstrokebuttons;
        for (TBitmapSpeedButton *b : {ui->BAdd, ui->Bdelete, ui->BAuto, ui->BManual, ui->BCancel, ui->BRetainOk,
                                      ui->BRetainCancel})
            main->LoadButStyle(b, load, false);
        // Looked up through browserButton, so BCancel here is the browser's button and not this
        // form's, which was styled above. Names not found are skipped.
        for (const char *name : {"BOption1_0", "BOption1_1", "BOption1_2", "Bok", "BCancel"})
            if (TBitmapSpeedButton *b = browserButton(QString::fromLatin1(name)))
                main->LoadButStyle(b, load, false);
        for (const char *name : {"BUnselectAll", "BSelecAll", "BInvertSelec", "BUsers", "BOnline"})
            if (TBitmapSpeedButton *b = browserButton(QString::fromLatin1(name)))
                main->LoadButStyle(b, load, fullstroke);
        for (const char *name :
             {"BDesktop", "Bexplorer", "BMyDocuments", "BMyPictures", "BUser", "BFaceBook", "BGoogle", "BGPS",
              "BInstagram"})
            if (TBitmapSpeedButton *b = browserButton(QString::fromLatin1(name)))
                main->LoadCheckButton(b, load);
    }
    TBookForm::LoadRes(dir);
}

void TWNDAuto3::RleftResize()
{
    // A quarter of the column's height, but never under 200: a height of 1000 gives 250, while 600
    // would give 150 and is raised to 200.
    const int h = std::max(200, int(roundHalfEven(0.25 * ui->Rleft->height())));
    ui->LMainThemes->setFixedHeight(h);
}
