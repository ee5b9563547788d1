/*
 * Judges an automatic book before it is laid out for good: it fills the page templates with the
 * photos on trial, tells the customer how well they fit, shows the matching price and decides what
 * Next does. Init sets up the photo panel and then the page range, which ends in
 * BuildAutomaticAdvice; later changes in the panel run the advice again. The advice leaves its
 * verdict in option (1 blanks remain, 2 too many photos, 3 good fit), and BNextClick acts on it
 * with a panel or a change of step. The trial filling itself stays in the session's
 * LAutoPagesInfo. The page range has to be set up before the advice, which compares its page
 * counts with it.
 */
#include "uwndautomatic.h"
#include "ui_uwndautomatic.h"

#include "autopagechoice.h"
#include "exceptions.h"
#include "rounding.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmautomatic.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "uwndvariables.h"
#include "windowregistry.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

QString num(int v)
{
    return QString::number(v);
}

} // namespace

// Empty when the project is not automatic, the summary window or its panel is missing, or the
// panel does not know the file. A caller can thus tell an angle of 0 from a photo that has no
// entry here.
std::optional<int> summaryPhotoAngle(const QString &file)
{
    const TSession *s = TSession::instance();
    if (!s->currentproj || !s->currentproj->fromautomatic)
        return std::nullopt;
    const auto *summary = programWindowAs<TWNDAutomatic>(QStringLiteral("TWNDAutomatic"));
    if (!summary || !summary->frm)
        return std::nullopt;
    if (const TDocImageInfo *e = summary->frm->FindIma(file))
        return int(e->angle);
    return std::nullopt;
}

TWNDAutomatic::TWNDAutomatic(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDAutomatic)
{
    ui->setupUi(this);
    // Kept apart from ui because Init hands LTop to the main window. From then on it may have
    // another parent, and control() and the destructor have to reach it through m_top.
    m_top = ui->LTop;
    ui->LTop->hide();
    // The default filler passes its arguments on to FillAutoPages with a callback that does
    // nothing. BuildAutomaticAdvice fills through this member alone, so another filling can be put
    // in its place without touching the advice.
    filler = [](const QList<TWebtemplate *> *singles, const QList<TWebtemplate *> &spreads, int fls, float ipp,
                const QList<TDocImageInfo *> &photos, int &leftover, QList<TDocImageInfo *> &used, int &empty,
                int thinner, bool lineal) {
        return FillAutoPages(singles, spreads, fls, ipp, photos, leftover, [](int, int, int, int) {}, used, empty,
                             thinner, lineal);
    };
    frm = new TFrmAutomatic(this);
    frm->OnChange = [this](TObject *) { BuildAutomaticAdvice(); };
    ui->RLayout->addWidget(frm->ScaleRoot);
    m_frmRoot = frm->ScaleRoot;
    ui->POption1->hide();
    ui->POption3->hide();
    ui->BOption1_1->OnClick = [this](TObject *sender) { BOption1_1Click(sender); };
    ui->BOption1_2->OnClick = [this](TObject *sender) { BOption1_2Click(sender); };
    ui->BOption3_1->OnClick = [this](TObject *sender) { BOption3_1Click(sender); };
    // These texts are written by the code itself, with counts and product names in them. Init runs
    // the form's translation after the advice has set them, so they are left out of that pass.
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        for (QObject *o : std::initializer_list<QObject *>{ui->LMin, ui->Lmax, ui->LPag, ui->LSelec, ui->LSobren,
                                                            ui->LSobren2, ui->LDestacadas, ui->LOption1, ui->Loption2,
                                                            ui->MDesc, ui->LCurrent, frm->ScaleRoot})
            s->AddTranslateFMXObjectExclusion(o);
    }
    RegisterReadyForm(this);
}

TWNDAutomatic::~TWNDAutomatic()
{
    // The panel goes before this step's root, which holds the panel's own
    // root. When the main window went first with that root, the panel's
    // controls are gone and it cannot be freed without touching them, so it
    // is left to the program's end.
    QObject::disconnect(m_mainGone);
    if (m_frmRoot) {
        takePanelBack();
        delete frm;
    } else {
        // Without a parent the panel is not deleted along with this form's children, which would
        // run its destructor over controls already gone.
        frm->setParent(nullptr);
    }
    frm = nullptr;
    // A top bar lying under another parent does not go with this form's own children, so it is
    // deleted here.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

Twndscreencontroller *TWNDAutomatic::host()
{
    return requiredMainWindow(QStringLiteral("TWNDAutomatic"));
}

QWidget *TWNDAutomatic::LTop() const
{
    return m_top;
}

QWidget *TWNDAutomatic::control(const QString &name) const
{
    if (name == QLatin1String("LTop"))
        return m_top;
    // The top bar may lie outside ScaleRoot, so a search of ScaleRoot alone could miss its
    // controls. It is searched first, and the first match by name wins.
    if (m_top)
        if (auto *w = m_top->findChild<QWidget *>(name))
            return w;
    return ui->ScaleRoot->findChild<QWidget *>(name);
}

QString TWNDAutomatic::tr(const QString &text) const
{
    // Hides QObject::tr, so the tr calls in this class look their text up through the session and
    // not through Qt's translators.
    return TSession::instance()->Translate(text);
}

QList<TDocImageInfo *> TWNDAutomatic::photos() const
{
    return frm->LImages;
}

// ------------------------------------------------------------------ entering and leaving

bool TWNDAutomatic::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    shellLog(QStringLiteral("Imas auto"), false);
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
    main->setStepToolBar(frm->LEines);
    // The main window frees what it holds; the panel's parts come back to
    // it first, as it frees them itself.
    QObject::disconnect(m_mainGone);
    // The old connection is dropped first because Init runs at each entry, and otherwise they
    // would pile up. With frm as the context object, the connection also ends when the panel is
    // deleted, so the lambda cannot run on a dead panel.
    m_mainGone = connect(main, &QObject::destroyed, frm, [this] { takePanelBack(); });
    main->setprogress(pt_new, 6);
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    // Both buttons belong to the main window and not to this step, so their handlers and hints are
    // set again at each entry.
    next->OnClick = [this](TObject *sender) { BNextClick(sender); };
    prior->OnClick = [this](TObject *sender) { BPriorClick(sender); };
    // The same test goOn makes, so the hint names the step Next leads to. It is captured by value
    // and stays as it was on entry.
    const bool variables = s->theme && s->theme->TeVariablesBuides();
    next->OnMouseEnter = [this, variables](TObject *) {
        host()->showhint(tr(variables ? QStringLiteral("Ir a introducir los datos")
                                      : QStringLiteral("Ir a seleccionar la tapa")),
                         host()->BNext());
    };
    prior->OnMouseEnter = [this](TObject *) {
        host()->showhint(tr(QStringLiteral("Volver a la selección de imágenes")), host()->BPrior());
    };
    main->SetTop(ui->LTop);
    ui->LayDest->setVisible(s->prod && (s->prod->AutoAllowDestHorz || s->prod->AutoAllowDestVert));
    const bool lineal = s->theme && s->theme->lineal;
    ui->LImas->setFixedHeight(lineal ? 121 : 84);
    ui->LPages->setFixedHeight(lineal ? 0 : 161);
    ui->LPages->setVisible(!lineal);
    const bool automatic = s->currentproj && s->currentproj->fromautomatic;
    if (automatic) {
        // The panel comes first: SetupPageRange ends in BuildAutomaticAdvice, which reads the
        // panel's photos. In this branch Next is enabled by the advice once it has a verdict,
        // while the other branch has no advice and enables it directly.
        frm->Init();
        SetupPageRange();
    } else {
        frm->deInit();
        next->SetEnabled(true);
    }
    s->TranslateFMXObject(ui->ScaleRoot);
    ui->LLeft->setVisible(automatic);
    // BNextClick and BPriorClick switch this button off before they leave, so coming back to the
    // step has to switch it on again.
    prior->SetEnabled(true);
    return true;
}

void TWNDAutomatic::DeInit()
{
    // A panel can still be open here, since BOption1_1Click goes on without hiding it. Unlike in
    // Init, the main window is tested for null, so leaving also works without one.
    ui->POption1->hide();
    ui->POption3->hide();
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->setStepToolBar(nullptr);
        main->BNext()->SetEnabled(false);
    }
}

void TWNDAutomatic::takePanelBack()
{
    // Parts already under frm are skipped, so a repeated call does nothing. frm must still be
    // alive, as it becomes the parent that frees them.
    for (QWidget *part : {frm->ScaleRoot, frm->LEines})
        if (part && part->parent() != frm) {
            part->hide();
            part->setParent(frm);
        }
}

void TWNDAutomatic::DeInit2()
{
    // Separate from DeInit, which leaves the panel's contents alone. Until this runs,
    // summaryPhotoAngle can still ask the panel for a photo after the customer has left the step.
    frm->deInit();
}

void TWNDAutomatic::LoadRes(const QString &dir)
{
    // A different directory makes the button styles load again; with the same one and Resloaded
    // set, LoadButStyle gets false. The comparison has to come before the base class is given the
    // new dir.
    if (dir != lastresdir)
        Resloaded = false;
    if (Twndscreencontroller *main = wndscreencontroller()) {
        const bool load = !Resloaded;
        const TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
        const bool fullstroke = s && s->genconfig && s->genconfig->fullstrokebuttons;
        for (TBitmapSpeedButton *b : {ui->BOption1_1, ui->BOption1_2, ui->BOption3_1})
            main->LoadButStyle(b, load, false);
        for (TBitmapSpeedButton *b : {frm->RBSortOrig, frm->RBSortData, frm->RBSortName})
            main->LoadButStyle(b, load, fullstroke);
    }
    TBookForm::LoadRes(dir);
}

void TWNDAutomatic::SetDescription()
{
    // The advice and its labels are excluded from the form's translation, so they get new wording
    // only by being built again. That repeats the whole run of fillings, not just the texts.
    BuildAutomaticAdvice();
    Twndscreencontroller *main = host();
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
}

// ------------------------------------------------------------------ allowed counts

bool TWNDAutomatic::IsAllowedCount(int v) const
{
    for (const QString &a : Lpaginespossibles)
        if (a.toInt() == v)
            return true;
    return false;
}

int TWNDAutomatic::NextAllowedCount(int v) const
{
    // Relies on the ascending order SetupPageRange gives the list. With 20, 30 and 40 allowed, 24
    // gives 30 and 30 gives 40, as the comparison is strict. Past the end it stays at the last
    // count, so 40 gives 40; with an empty list v comes back unchanged.
    for (const QString &a : Lpaginespossibles)
        if (a.toInt() > v)
            return a.toInt();
    return Lpaginespossibles.isEmpty() ? v : Lpaginespossibles.last().toInt();
}

int TWNDAutomatic::PreviousAllowedCount(int v) const
{
    // The mirror of NextAllowedCount, walking from the end: with 20, 30 and 40 allowed, 24 gives
    // 20, and 20 stays at 20 because nothing smaller exists.
    for (qsizetype i = Lpaginespossibles.size() - 1; i >= 0; --i)
        if (Lpaginespossibles[i].toInt() < v)
            return Lpaginespossibles[i].toInt();
    return Lpaginespossibles.isEmpty() ? v : Lpaginespossibles.first().toInt();
}

// ------------------------------------------------------------------ the advice

bool TWNDAutomatic::SetupPageRange()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TWebproduct *prod = s->prod;
    if (!prod)
        throw Exception(QStringLiteral("No product chosen"));
    qint32 mn = 0, mx = 0;
    Lpaginespossibles.clear();
    prod->findpaginespossibles(mn, mx, &Lpaginespossibles);
    minpag = mn;
    maxpag = mx;
    const float ipp = prod->IMAS_PER_PAGE_OPTIMUS;
    // Photo limits for BNextClick, in photos and not pages. With maxpag 41 and 2.5 photos a page
    // the product is 102.5, which rounds half to even and gives 102. They keep the product's full
    // range even when the advice later narrows minpag and maxpag.
    minimas = minpag;
    maximas = roundHalfEvenInt(double(maxpag) * double(ipp));
    const bool lineal = s->theme && s->theme->lineal;
    QString error;
    // The first failing check is the one shown, and no advice is built after it. An incpag of 0 is
    // accepted when the range is a single count, and an ipp of 0 when the theme is lineal.
    if (minpag == 0)
        error = QStringLiteral("minpag=0");
    else if (maxpag == 0)
        error = QStringLiteral("maxpag=0");
    else if (prod->incpag == 0 && maxpag != minpag)
        error = QStringLiteral("incpag=0");
    else if (ipp == 0 && !lineal)
        error = QStringLiteral("imasxpage=0");
    if (!error.isEmpty()) {
        main->showmessage(error);
        return false;
    }
    // The counts are strings, so they are compared as numbers; as text, "100" would come before
    // "20". The neighbour searches and the first and last counts in the advice depend on this
    // order.
    std::sort(Lpaginespossibles.begin(), Lpaginespossibles.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    BuildAutomaticAdvice();
    return true;
}

void TWNDAutomatic::BuildAutomaticAdvice()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TWebproduct *prod = s->prod;
    if (!prod)
        return;
    const bool lineal = s->theme && s->theme->lineal;
    const float ipp = prod->IMAS_PER_PAGE_OPTIMUS;
    const int fls = prod->FirstLastSimple;
    // 1.
    if (!lineal && ipp == 0) {
        shellLog(QStringLiteral("Error:prod.IMAS_PER_PAGE=0"), true);
        main->showmessage(tr(QStringLiteral("Este producto no se puede llenar automáticamente: no indica cuántas "
                                            "fotos caben en cada página. Crea tu proyecto en modo manual o "
                                            "consulta con la tienda.")));
        return;
    }
    if (fls == 1 && s->selectionscos.template_simples.isEmpty()) {
        main->showmessage(QStringLiteral("Error:LSimples.count=0"));
        return;
    }
    if (s->selectionscos.template_dobles.isEmpty()) {
        main->showmessage(QStringLiteral("Error:LDoubles.count=0"));
        return;
    }
    // 2. Up to 40 fillings, each giving as many thinner spreads as the
    // fewest empty slots so far.
    const QList<TDocImageInfo *> list = photos();
    // Single-page templates are passed on just for a FirstLastSimple of 1, the one case in which
    // the check above insists that there are some.
    const QList<TWebtemplate *> *singles = fls == 1 ? &s->selectionscos.template_simples : nullptr;
    int best = 0, leftover = 0, empty = 0, pages = 0;
    const int attempts = lineal ? 1 : 40;
    for (int i = 0; i < attempts; ++i) {
        // The session holds one filling at a time, and its contents are cleared before the list
        // itself goes. After the loop it holds the last filling tried, and pages, leftover and
        // empty describe that same one.
        if (s->LAutoPagesInfo.LTemplates) {
            ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
            s->LAutoPagesInfo.LTemplates.reset();
        }
        s->LAutoPagesInfo.LTemplates = filler(singles, s->selectionscos.template_dobles, fls, ipp, list, leftover,
                                              s->LAutoPagesInfo.Lused, empty, best, lineal);
        pages = CountAutoPages(*s->LAutoPagesInfo.LTemplates);
        // A count between the limits that the product does not allow has to grow to the next
        // allowed one, so the missing pages count as empty slots. With 20 and 30 allowed, 24 pages
        // and 2 photos a page, (30 - 24) * 2 adds 12.
        if (!lineal && !IsAllowedCount(pages) && minpag < pages && pages < maxpag)
            empty += roundHalfEvenInt(double(NextAllowedCount(pages) - pages) * double(ipp));
        // The first try sets the mark and later ones can only lower it: 5, 3 and 4 empty slots
        // give 5, 3 and 3. The next call of filler receives it as its thinner argument.
        best = i == 0 ? empty : std::min(best, empty);
        if (leftover == 0 && empty == 0)
            break;
    }
    // 3.
    const int shift = fls == 2 ? 2 : 0;
    int featured = 0;
    for (const TDocImageInfo *p : list)
        featured += p->destaca ? 1 : 0;
    ui->LPag->setText(num(pages + shift));
    ui->LDestacadas->setText(num(featured));
    ui->LSelec->setText(num(int(list.size())));
    // Read from the allowed list and not from minpag and maxpag, because the last case below may
    // have narrowed those in an earlier run.
    const int first = Lpaginespossibles.isEmpty() ? minpag : Lpaginespossibles.first().toInt();
    const int last = Lpaginespossibles.isEmpty() ? maxpag : Lpaginespossibles.last().toInt();
    ui->LMin->setText(num(first + shift));
    ui->Lmax->setText(num(last + shift));
    // 4.
    const QString name = prod->name();
    QString advice;
    int priced = 0;
    // Tested before the other cases, so below this point all photos are placed and pages is at
    // most maxpag. The price shown is then that of the largest book.
    if (leftover > 0 || pages > maxpag) {
        advice = tr(QStringLiteral("No se pueden colocar todas las imagenes en las páginas disponibles"));
        ui->Loption2->setText(tr(QStringLiteral(
            "Con tu selección actual, el proceso automático no podrá colocar todas tus imágenes seleccionadas ya "
            "que se ha alcanzado el número máximo de páginas que permite el producto que has escogido")));
        option = 2;
        priced = maxpag;
        ui->LSobren->setText(num(leftover));
        ui->LSobren2->setText(QStringLiteral("Sobran"));
        ui->LSobren->setVisible(lineal);
        ui->LSobren2->setVisible(lineal);
    } else {
        s->initialnumpages = std::min(pages, maxpag);
        const int initial = s->initialnumpages;
        const bool missing = lineal && pages != maxpag;
        ui->LSobren2->setText(QStringLiteral("Faltan"));
        ui->LSobren->setText(num(empty));
        ui->LSobren->setVisible(missing);
        ui->LSobren2->setVisible(missing);
        const QString notFilled = tr(QStringLiteral("Con tu actual selección de imágenes, no se podrá llenar un")) +
                                  QLatin1Char(' ') + name + QLatin1Char(' ') + tr(QStringLiteral("y quedarán")) +
                                  QLatin1Char(' ');
        // The order of the cases matters. Unless the theme is lineal, a count that is not allowed
        // has usually had its missing pages added to empty already, so it lands in the empty > 0
        // case; the last case mainly serves lineal themes.
        if (IsAllowedCount(pages) && empty <= 0) {
            advice = tr(QStringLiteral("Con las imágenes seleccionadas puedes hacer un")) + QLatin1Char(' ') + name +
                     QLatin1Char(' ') + tr(QStringLiteral("automático de")) + QLatin1Char(' ') + num(initial) +
                     QLatin1Char(' ') + tr(QStringLiteral("páginas"));
            option = 3;
            priced = initial;
        } else if (empty > 0) {
            advice = tr(lineal ? QStringLiteral("Para que no queden casillas en blanco, marca algunas imágenes más")
                               : QStringLiteral("Para que no queden casillas en blanco, prueba de marcar o desmarcar "
                                                "algunas imágenes"));
            ui->LOption1->setText(tr(QStringLiteral(
                "Con la seleccíón actual, se colocarán todas tus imágenes pero quedaran algunas casillas en blanco")));
            option = 1;
            priced = NextAllowedCount(initial);
        } else if (pages <= minpag) {
            advice = tr(QStringLiteral(
                "No tienes suficientes imágenes para llenar todas las páginas y quedarán algunas en blanco"));
            ui->LOption1->setText(notFilled + num(minpag - pages) + QLatin1Char(' ') +
                                  tr(QStringLiteral("en blanco")));
            option = 1;
            priced = minpag;
        } else {
            // The range narrows to the allowed counts around this book until
            // the page range is set up again.
            minpag = std::max(first, PreviousAllowedCount(initial));
            // With 20, 30 and 40 allowed and a book of 24 pages, the range becomes 20 to 30, and
            // the advice names those two counts as the ones to aim for.
            maxpag = std::min(last, NextAllowedCount(initial));
            advice = tr(QStringLiteral("Para que no queden páginas en blanco, debes reducir el nº de páginas hasta")) +
                     QLatin1Char(' ') + num(minpag) + QLatin1Char(' ') + tr(QStringLiteral("desmarcando imágenes")) +
                     QLatin1Char(' ') + tr(QStringLiteral("o bien aumentar el nº de páginas hasta")) +
                     QLatin1Char(' ') + num(maxpag) + QLatin1Char(' ') +
                     tr(QStringLiteral("marcando algunas imágenes como destacadas"));
            ui->LOption1->setText(notFilled + num(NextAllowedCount(initial) - pages) + QLatin1Char(' ') +
                                  tr(QStringLiteral("en blanco")));
            option = 1;
            priced = NextAllowedCount(initial);
        }
    }
    main->SetDesc(ui->MDesc, advice);
    // 5.
    UpdateAutomaticPrice(priced);
    // Enabled for all three verdicts, even when the photos do not fit, because BNextClick answers
    // each in its own way. The early returns above do not get here.
    main->BNext()->SetEnabled(true);
}

void TWNDAutomatic::UpdateAutomaticPrice(int pages)
{
    // A failure is logged and stops here, so BuildAutomaticAdvice still goes on to enable Next.
    // The cast gives null both for a missing window and for one that is no PriceWindow, and both
    // end in the same log entry.
    try {
        auto *box = dynamic_cast<PriceWindow *>(programWindow(QStringLiteral("TWNDprice")));
        if (!box)
            throw Exception(QStringLiteral("no price box"));
        const QStringList none;
        box->CalcPreu(pages, &none, false);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("UpdateAutomaticPrice:") + exceptionMessage(e), true);
    }
}

// ------------------------------------------------------------------ navigation

void TWNDAutomatic::BNextClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // Both buttons go off before anything else, so a second click cannot start another change of
    // step. With options 1 and 2 they stay off while the panel is open, and the panel's own
    // buttons lead on.
    main->BPrior()->SetEnabled(false);
    main->BNext()->SetEnabled(false);
    if (option == 1) {
        showOptionPanel(ui->POption1);
    } else if (option == 2) {
        showOptionPanel(ui->POption3);
    } else if (option == 3) {
        // Both labels carry the same shift, so comparing them equals comparing the bare counts.
        // Option 3 is set only when pages is at most maxpag, so this guards against labels that no
        // longer match the verdict.
        if (ui->LPag->text().toInt() > ui->Lmax->text().toInt())
            throw Exception(QStringLiteral("Error LPag>Lmax"));
        const int n = int(photos().size());
        s->Initialusernumimas = n;
        const bool lineal = s->theme && s->theme->lineal;
        // Applies to option 3 only; accepting blanks in the option 1 panel goes on without it.
        // With limits of 20 and 102, a selection of 12 photos keeps the customer here.
        if (!lineal && (n < minimas || n > maximas)) {
            // Say why the step stays, and let the customer act on it.
            main->SetDesc(ui->MDesc, tr(QStringLiteral("Para continuar, selecciona entre")) + QLatin1Char(' ') +
                                         num(minimas) + QLatin1Char(' ') + tr(QStringLiteral("y")) + QLatin1Char(' ') +
                                         num(maximas) + QLatin1Char(' ') + tr(QStringLiteral("imágenes")));
            main->BPrior()->SetEnabled(true);
            main->BNext()->SetEnabled(true);
            return;
        }
        goOn();
    }
}

void TWNDAutomatic::showOptionPanel(QWidget *panel)
{
    // Centred over the photos, in front of them.
    const QSize size = panel->sizeHint().expandedTo(QSize(520, 0));
    const QRect area = ui->ScaleRoot->rect();
    // The panel is at least 520 wide: in an area 1000 wide, a panel of that width starts at (1000
    // - 520) / 2 = 240.
    panel->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
    panel->show();
    panel->raise();
}

void TWNDAutomatic::goOn()
{
    TSession *s = TSession::instance();
    if (s->theme && s->theme->TeVariablesBuides()) {
        if (auto *variables = programWindowAs<TWNDVariables>(QStringLiteral("TWNDVariables"))) {
            // Set before the change of step, so the variables step already knows which window to
            // return to when it is entered.
            variables->returnwnd = this;
            ChangeStep(this, variables);
        }
        return;
    }
    if (auto *cover = programWindowAs<TBookForm>(QStringLiteral("TWNDAuto")))
        ChangeStep(this, cover);
}

void TWNDAutomatic::BPriorClick(TObject *)
{
    Twndscreencontroller *main = host();
    main->BPrior()->SetEnabled(false);
    main->BNext()->SetEnabled(false);
    // Clears the photo count that BNextClick or BOption1_1Click may have stored, since the
    // selection is open to change again.
    TSession::instance()->Initialusernumimas = 0;
    if (auto *selection = programWindowAs<TBookForm>(QStringLiteral("TWNDAuto3")))
        ChangeStep(this, selection);
}

void TWNDAutomatic::BOption1_1Click(TObject *)
{
    Twndscreencontroller *main = host();
    main->BPrior()->SetEnabled(false);
    main->BNext()->SetEnabled(false);
    // The customer accepts the blanks: the count is stored just as BNextClick does for a good fit,
    // and the step goes on the same way.
    TSession::instance()->Initialusernumimas = int(photos().size());
    goOn();
}

void TWNDAutomatic::BOption1_2Click(TObject *sender)
{
    // Refusing the blanks amounts to pressing Prior. The panel is hidden first so that it is not
    // left open over the photos.
    ui->POption1->hide();
    BPriorClick(sender);
}

void TWNDAutomatic::BOption3_1Click(TObject *sender)
{
    ui->POption3->hide();
    BPriorClick(sender);
}
