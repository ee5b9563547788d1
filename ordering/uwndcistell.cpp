#include "uwndcistell.h"

#include "ui_uwndcistell.h"

#include "exceptions.h"
#include "pagecountrule.h"
#include "regional.h"
#include "rounding.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "udtptypes.h"
#include "upricecalc.h"
#include "umagento.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

const QString euro = QStringLiteral(" €");

bool vatHidden()
{
    const TSession *s = TSession::instance();
    return s->genconfig && s->genconfig->vatnoshow;
}

bool breakdownHidden()
{
    const TSession *s = TSession::instance();
    return s->genconfig && s->genconfig->pricedesglosenoshow;
}

QString provinceName()
{
    const TSession *s = TSession::instance();
    return s->magento && s->magento->provinciapredef ? s->magento->provinciapredef->name : QString();
}

// One option that prices the product, with the product's finish it is the
// choice of: the entry's id as the price calculation takes it.
struct PricedChoice
{
    TprodAcabado *pa = nullptr;
    TWebAcabadoOption *o = nullptr;
    QString id;
};

// Every finish of the current product but paexclusion with its option: ao2
// in place of the finish's choice when ao2 is one of its options, else the
// choice; finishes with neither are left out. A chosen option that the
// product lists no entry for gets a neutral one, so that the summary and
// the order can name it.
std::vector<PricedChoice> pricedChoices(TprodAcabado *paexclusion, TWebAcabadoOption *ao2)
{
    TSession *s = TSession::instance();
    std::vector<PricedChoice> result;
    if (!s->prod)
        return result;
    // ao2's finish is named by its category's parent: no catalogue search
    // for each of the many prices the order window asks for.
    const QString ao2Finish = ao2 && ao2->pare && ao2->pare->pare ? ao2->pare->pare->id : QString();
    for (TprodAcabado *pa : s->prod->Lacabados) {
        if (pa == paexclusion)
            continue;
        TWebAcabadoOption *o = ao2 && !ao2Finish.isEmpty() && pa->id == ao2Finish ? ao2 : pa->selected;
        if (!o)
            continue;
        TSubprodAcabado *sub = pa->Find(o->id);
        if (!sub) {
            sub = new TSubprodAcabado;
            sub->id = o->id;
            sub->SetDefs();
            pa->L.append(sub);
        }
        result.push_back({pa, o, sub->id});
    }
    return result;
}

// The ids that the pages' template surcharges rule out, finishes and
// options alike.
QStringList templateRuledOut(const QStringList *LBasetemplates)
{
    const TSession *s = TSession::instance();
    QStringList ids;
    if (!LBasetemplates || !s->prod || s->prod->LTemplatePrices.isEmpty())
        return ids;
    QStringList seen;
    for (const QString &t : *LBasetemplates) {
        if (seen.contains(t))
            continue;
        seen.append(t);
        // Read as the price calculation and the laboratory read it.
        if (const TTemplatePrice *tp = s->prod->findtemplateprice(t))
            ids.append(ruledOutIdLines(tp->disabledacabados));
    }
    return ids;
}

// The product's one available entry of the finish, or null when it has
// none or several.
const TSubprodAcabado *onlyAvailable(const TprodAcabado *pa)
{
    const TSubprodAcabado *only = nullptr;
    for (const TSubprodAcabado *sub : pa->L) {
        if (sub->nodisp)
            continue;
        if (only)
            return nullptr;
        only = sub;
    }
    return only;
}

qint64 cents(double amount)
{
    return moneyCents(amount);
}

// Makes the running sums upto (the goods step by step, the last the whole
// goods) end at goods: the difference goes to the largest line (line i is
// upto[i] - upto[i - 1], the first upto[0]); the lines before it keep their
// figures and the ones after it move with it.
void takeRemainder(QList<qint64> &upto, qint64 goods)
{
    const qint64 rest = goods - upto.last();
    if (rest == 0)
        return;
    int largest = 0;
    qint64 largestAmount = 0;
    for (int i = 0; i < upto.size(); ++i) {
        const qint64 amount = i == 0 ? upto.at(0) : upto.at(i) - upto.at(i - 1);
        if (i == 0 || amount > largestAmount) {
            largest = i;
            largestAmount = amount;
        }
    }
    for (int i = largest; i < upto.size(); ++i)
        upto[i] += rest;
}

QLabel *cloneLabel(const QLabel *from, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(from->objectName());
    l->setGeometry(from->geometry());
    l->setAlignment(from->alignment());
    l->setFont(from->font());
    l->setProperty("StyleLookup", from->property("StyleLookup"));
    return l;
}

} // namespace

QString formatAmount(double v)
{
    const double cents = double(moneyCents(v)) / 100;
    QString text = QString::number(cents, 'f', 2);
    if (text == QStringLiteral("-0.00"))
        text = QStringLiteral("0.00");
    return text.replace(QLatin1Char('.'), decimalMark());
}

bool outsidePageLimits(const TSubprodAcabado *sub, int fisicalpages)
{
    return sub && ((sub->modifminpag && fisicalpages < sub->minpag) || (sub->modifmaxpag && sub->maxpag < fisicalpages));
}

namespace {

// Whether the product offers option o of its finish pa: only is the
// product's one available entry of the finish (null when none or several).
bool offeredOption(const TprodAcabado *pa, const TSubprodAcabado *only, const TWebAcabadoOption *o)
{
    const TSubprodAcabado *sub = pa->Find(o->id);
    return only ? sub == only : !(sub && sub->nodisp);
}

// The price calculation reads an option in a template's list without
// regard to case, a finish as it is written.
bool optionRuledOut(const TWebAcabadoOption *o, const QStringList &ruledOut)
{
    return ruledOut.contains(o->id, Qt::CaseInsensitive);
}

// The other finish whose choice rules option o out, or null.
const TprodAcabado *ruledOutByChoice(const TprodAcabado *pa, const TWebAcabadoOption *o)
{
    for (const TprodAcabado *other : TSession::instance()->prod->Lacabados)
        if (other != pa && other->selected && other->selected->pare &&
            o->LDisabledByWebAcabadoCatOption.contains(other->selected->pare->id))
            return other;
    return nullptr;
}

// Whether the product's finish pa may have option o with the other
// finishes' choices as they stand: only as offeredOption takes it,
// ruledOut what the pages' templates rule out.
bool choiceAllowed(const TprodAcabado *pa, const TSubprodAcabado *only, const TWebAcabadoOption *o,
                   int fisicalpages, const QStringList &ruledOut)
{
    return offeredOption(pa, only, o) && !outsidePageLimits(pa->Find(o->id), fisicalpages) &&
           !optionRuledOut(o, ruledOut) && !ruledOutByChoice(pa, o);
}

// acabadoLeftOutByTemplates with the ids the pages' templates rule out at
// hand.
bool leftOutBy(const TprodAcabado *pa, const TwebAcabado *a, const QStringList &ruledOut)
{
    if (ruledOut.isEmpty())
        return false;
    if (ruledOut.contains(a->id))
        return true;
    const TSubprodAcabado *only = onlyAvailable(pa);
    bool offered = false;
    for (const TWebAcabadoCatOption *cat : a->LCatOptions)
        for (const TWebAcabadoOption *o : cat->LOptions) {
            if (!offeredOption(pa, only, o))
                continue;
            if (!optionRuledOut(o, ruledOut))
                return false;
            offered = true;
        }
    return offered;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

bool acabadoLeftOutByTemplates(const TprodAcabado *pa, const TwebAcabado *a, const QStringList *LBasetemplates)
{
    return pa && a && leftOutBy(pa, a, templateRuledOut(LBasetemplates));
}

int shownPageCount(int fisicalpages)
{
    const TSession *s = TSession::instance();
    return s->prod && s->prod->apptype == 0 && s->prod->FirstLastSimple == 2 ? fisicalpages + 2 : fisicalpages;
}

namespace {

// The choices of the product's finishes, put back when it goes (or on
// restore): what the check tries leaves the customer's choice as it was.
class ChoiceKeeper
{
public:
    ChoiceKeeper()
    {
        for (TprodAcabado *pa : TSession::instance()->prod->Lacabados)
            m_kept.append({pa, pa->selected});
    }
    ~ChoiceKeeper() { restore(); }
    ChoiceKeeper(const ChoiceKeeper &) = delete;
    ChoiceKeeper &operator=(const ChoiceKeeper &) = delete;
    void restore() const
    {
        for (const auto &[pa, o] : m_kept)
            pa->selected = o;
    }

private:
    QList<QPair<TprodAcabado *, TWebAcabadoOption *>> m_kept;
};

// The first finish without an option that the book may not go without (its
// catalogue finish known, not left out by the pages' templates), or null.
TprodAcabado *firstWithoutOption(const QStringList &ruledOut)
{
    TSession *s = TSession::instance();
    for (TprodAcabado *pa : s->prod->Lacabados) {
        if (pa->selected)
            continue;
        const TwebAcabado *a = s->findacabado(pa->id);
        if (a && !leftOutBy(pa, a, ruledOut))
            return pa;
    }
    return nullptr;
}

// Whether the order window offers option o of pa as a row that takes a
// click at that physical page count: the finish has a button (not one
// available entry), o a row, and the one choice allows it.
bool rowTakesClick(TprodAcabado *pa, TWebAcabadoOption *o, int fisicalpages, const QStringList *LBasetemplates)
{
    return !onlyAvailable(pa) && offeredOption(pa, nullptr, o) && pa->selected != o &&
           acabadoOptionAllowed(pa, o, fisicalpages, LBasetemplates);
}

// A way out of a choice that leaves a finish without an option: the
// physical page count to reach (the current one where no page is needed)
// and the option to choose then, if one is needed.
struct WayOut
{
    bool found = false;
    int pages = 0;
    TprodAcabado *pa = nullptr;
    TWebAcabadoOption *o = nullptr;
};

// From the choice as it stands, at that physical page count: the choice
// made whole as the order window makes it, then at most one click on a row.
// Found when every finish then has its option and, with pageRule, the
// designer's page rule lets the book with that choice be ordered at that
// count. The choices are put back.
WayOut wayOutAt(int fisicalpages, const QStringList *LBasetemplates, const QStringList &ruledOut, bool pageRule)
{
    TSession *s = TSession::instance();
    TWebproduct *p = s->prod;
    const ChoiceKeeper asItStands;
    chooseAcabados(fisicalpages, LBasetemplates);
    const auto fits = [&] {
        if (firstWithoutOption(ruledOut))
            return false;
        if (!pageRule)
            return true;
        int minpag = 0;
        int maxpag = 0;
        p->findpaginespossibles(minpag, maxpag, nullptr);
        return pageCountAllowedForOrder(p->apptype, fisicalpages, minpag, maxpag, p->incpag);
    };
    if (fits())
        return {true, fisicalpages, nullptr, nullptr};
    const ChoiceKeeper madeWhole;
    for (TprodAcabado *pa : p->Lacabados) {
        TwebAcabado *a = s->findacabado(pa->id);
        if (!a)
            continue;
        for (TWebAcabadoCatOption *cat : a->LCatOptions)
            for (TWebAcabadoOption *o : cat->LOptions) {
                if (!rowTakesClick(pa, o, fisicalpages, LBasetemplates))
                    continue;
                chooseAcabadoOption(pa, o, fisicalpages, LBasetemplates);
                const bool whole = fits();
                madeWhole.restore();
                if (whole)
                    return {true, fisicalpages, pa, o};
            }
    }
    return {};
}

// The way out nearest to the book as it stands: at its page count, else
// (a book's pages only) at the nearest count the designer lets it be
// ordered at, more pages before fewer at the same distance.
WayOut nearestWayOut(int fisicalpages, const QStringList *LBasetemplates, const QStringList &ruledOut)
{
    if (const WayOut here = wayOutAt(fisicalpages, LBasetemplates, ruledOut, false); here.found)
        return here;
    const TWebproduct *p = TSession::instance()->prod;
    if (p->apptype != 0)
        return {};
    // Beyond every limit the product and its options name nothing changes.
    int top = std::max({fisicalpages, p->minpag, p->maxpag});
    for (const TprodAcabado *pa : p->Lacabados)
        for (const TSubprodAcabado *sub : pa->L) {
            if (sub->modifminpag)
                top = std::max(top, sub->minpag);
            if (sub->modifmaxpag)
                top = std::max(top, sub->maxpag);
        }
    top = std::min(top + std::max(1, p->incpag) + 2, fisicalpages + 2000);
    for (int d = 1; fisicalpages + d <= top || fisicalpages - d >= 1; ++d) {
        for (const int pages : {fisicalpages + d, fisicalpages - d}) {
            if (pages < 1 || pages > top)
                continue;
            if (const WayOut there = wayOutAt(pages, LBasetemplates, ruledOut, true); there.found)
                return there;
        }
    }
    return {};
}

} // namespace

QString acabadoOutOfReach(TprodAcabado *pa, int fisicalpages, const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    TwebAcabado *a = pa && s->prod ? s->findacabado(pa->id) : nullptr;
    if (!a)
        return QString();
    const QStringList ruledOut = templateRuledOut(LBasetemplates);
    const TSubprodAcabado *only = onlyAvailable(pa);
    const auto tr = [s](const char *text) { return s->Translate(QString::fromUtf8(text)); };
    const auto finishName = [s](const TprodAcabado *f) {
        const TwebAcabado *fa = s->findacabado(f->id);
        return fa ? fa->name() : f->id;
    };
    const QString pages = QString::number(shownPageCount(fisicalpages));
    const QString crlf = QStringLiteral("\r\n");
    // What stands in the way of each option the product offers.
    QString lines;
    for (TWebAcabadoCatOption *cat : a->LCatOptions)
        for (TWebAcabadoOption *o : cat->LOptions) {
            if (!offeredOption(pa, only, o))
                continue;
            if (acabadoOptionAllowed(pa, o, fisicalpages, LBasetemplates))
                return QString();
            QStringList why;
            if (const TprodAcabado *other = ruledOutByChoice(pa, o))
                why << tr("no se puede combinar con") + QLatin1Char(' ') + quoted(other->selected->name()) +
                           QLatin1Char(' ') + tr("de") + QLatin1Char(' ') + finishName(other);
            const TSubprodAcabado *sub = pa->Find(o->id);
            if (sub && sub->modifminpag && fisicalpages < sub->minpag)
                why << tr("necesita al menos") + QLatin1Char(' ') + QString::number(shownPageCount(sub->minpag)) +
                           QLatin1Char(' ') + tr("páginas y tu producto tiene") + QLatin1Char(' ') + pages;
            else if (sub && sub->modifmaxpag && sub->maxpag < fisicalpages)
                why << tr("admite como máximo") + QLatin1Char(' ') + QString::number(shownPageCount(sub->maxpag)) +
                           QLatin1Char(' ') + tr("páginas y tu producto tiene") + QLatin1Char(' ') + pages;
            if (optionRuledOut(o, ruledOut))
                why << tr("no se puede usar con las plantillas de las páginas de tu producto");
            if (why.isEmpty())
                why << tr("no es posible con las demás opciones de tu producto");
            lines += crlf + quoted(o->name()) + QLatin1Char(' ') + why.join(QStringLiteral("; ")) + QLatin1Char('.');
        }
    if (lines.isEmpty())
        lines = crlf + tr("No hay ninguna opción de") + QLatin1Char(' ') + a->name() + QLatin1Char(' ') +
                tr("para tu producto.");
    // The way out, tried before it is named: the reasons above may each
    // point elsewhere (another binding that needs pages too).
    const WayOut way = nearestWayOut(fisicalpages, LBasetemplates, ruledOut);
    QString remedy;
    const QString choice =
        way.o ? quoted(way.o->name()) + QLatin1Char(' ') + tr("de") + QLatin1Char(' ') + finishName(way.pa) : QString();
    if (!way.found)
        remedy = tr("Tu producto no se puede encargar tal como está.");
    else if (way.pages != fisicalpages)
        remedy = (way.pages > fisicalpages ? tr("Añade páginas en el maquetador hasta tener")
                                           : tr("Quita páginas en el maquetador hasta tener")) +
                 QLatin1Char(' ') + QString::number(shownPageCount(way.pages)) +
                 (way.o ? QLatin1Char(' ') + tr("y elige") + QLatin1Char(' ') + choice : QString()) + QLatin1Char('.');
    else if (way.o)
        remedy = tr("Elige") + QLatin1Char(' ') + choice + QLatin1Char('.');
    return tr("Tu producto necesita una opción de") + QLatin1Char(' ') + a->name() + QLatin1Char(':') + lines +
           (remedy.isEmpty() ? QString() : crlf + remedy);
}

QString orderObstacle(int fisicalpages, const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    if (!s->prod)
        return QString();
    TprodAcabado *pa = firstWithoutOption(templateRuledOut(LBasetemplates));
    if (!pa)
        return QString();
    const QString why = acabadoOutOfReach(pa, fisicalpages, LBasetemplates);
    if (!why.isEmpty())
        return why;
    // An option of its own is allowed: its rows offer it.
    const TwebAcabado *a = s->findacabado(pa->id);
    return s->Translate(QStringLiteral("Debes seleccionar una opción de")) + QLatin1Char(' ') + a->name();
}

bool acabadoOptionAllowed(TprodAcabado *pa, TWebAcabadoOption *o, int fisicalpages, const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    if (!pa || !o || !s->prod)
        return false;
    if (!choiceAllowed(pa, onlyAvailable(pa), o, fisicalpages, templateRuledOut(LBasetemplates)))
        return false;
    // The choice tried as a click makes it, then taken back: a finish that
    // has an option now keeps one, and o stays the choice.
    const QList<TprodAcabado *> &finishes = s->prod->Lacabados;
    QList<TWebAcabadoOption *> before;
    for (const TprodAcabado *f : finishes)
        before.append(f->selected);
    chooseAcabadoOption(pa, o, fisicalpages, LBasetemplates);
    bool kept = pa->selected == o;
    for (int i = 0; i < finishes.size(); ++i) {
        if (before.at(i) && !finishes.at(i)->selected)
            kept = false;
        finishes.at(i)->selected = before.at(i);
    }
    return kept;
}

void chooseAcabadoOption(TprodAcabado *pa, TWebAcabadoOption *o, int fisicalpages, const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    if (!pa || !o || !s->prod)
        return;
    pa->selected = o;
    if (o->pare) {
        for (TprodAcabado *other : s->prod->Lacabados) {
            TWebAcabadoOption *sel = other->selected;
            if (!sel || !sel->pare || !sel->LDisabledByWebAcabadoCatOption.contains(o->pare->id))
                continue;
            for (TWebAcabadoOption *candidate : sel->pare->LOptions)
                if (candidate->predef) {
                    other->selected = candidate;
                    break;
                }
        }
    }
    chooseAcabados(fisicalpages, LBasetemplates);
}

QList<TWebAcabadoOption *> chooseAcabados(int fisicalpages, const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    QList<TWebAcabadoOption *> dropped;
    if (!s->prod)
        return dropped;
    const QList<TprodAcabado *> &finishes = s->prod->Lacabados;
    const QStringList ruledOut = templateRuledOut(LBasetemplates);
    const auto allowed = [&](const TprodAcabado *pa, const TSubprodAcabado *only, const TWebAcabadoOption *o) {
        return choiceAllowed(pa, only, o, fisicalpages, ruledOut);
    };
    QList<TWebAcabadoOption *> before;
    for (const TprodAcabado *pa : finishes)
        before.append(pa->selected);
    // A choice made or dropped can rule another in or out: again until
    // nothing changes, once more at most for every finish.
    for (int round = 0; round <= finishes.size(); ++round) {
        bool changed = false;
        for (TprodAcabado *pa : finishes) {
            TwebAcabado *a = s->findacabado(pa->id);
            if (!a)
                continue;
            const TSubprodAcabado *only = onlyAvailable(pa);
            const bool finishOut = leftOutBy(pa, a, ruledOut);
            if (pa->selected && (finishOut || !allowed(pa, only, pa->selected))) {
                pa->selected = nullptr;
                changed = true;
            }
            if (pa->selected || finishOut)
                continue;
            TWebAcabadoOption *preset = nullptr;
            if (only) {
                preset = a->Find2(only->id);
            } else {
                for (TWebAcabadoCatOption *cat : a->LCatOptions)
                    for (TWebAcabadoOption *o : cat->LOptions)
                        if (o->predef && allowed(pa, only, o))
                            preset = o;
                // The product's own preset over the catalogue's, where the
                // book may have it.
                if (const TSubprodAcabado *def = pa->TeModifPredef())
                    if (TWebAcabadoOption *o = a->Find2(def->id); o && allowed(pa, only, o))
                        preset = o;
            }
            if (preset && allowed(pa, only, preset)) {
                pa->selected = preset;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    for (int i = 0; i < finishes.size(); ++i)
        if (before.at(i) && finishes.at(i)->selected != before.at(i))
            dropped.append(before.at(i));
    return dropped;
}

bool pricesAgree(float local, float server, bool rounded)
{
    // The total shown is what the laboratory must charge: the local one as
    // the summary shows it, the laboratory's as it prices the order, both in
    // the cents that are charged. Only the shown side is rounded, so a
    // laboratory total of 12.35 against 12,40 shown stops the order; a
    // difference below the cent both sides write alike does not.
    return moneyCents(double(shownTotal(local, rounded))) == moneyCents(double(server));
}

TWNDCistell::TWNDCistell(QWidget *parent) : QWidget(parent), ui(new Ui::TWNDCistell)
{
    ui->setupUi(this);
    m_lo = ui->LO;
    ui->Layout11->hide();
    ui->LResum2->setWidget(new QWidget);
    ui->LResum2->setWidgetResizable(false);
    ui->LResum2->setFixedHeight(0);
    for (QLabel *l : {ui->LIVA, ui->LEnviament, ui->Lpreutotalsiniva, ui->Lpreutotal})
        l->clear();
    ui->MDesc->clear();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->LpreuIva, ui->Label11, ui->LTotalsiniva, ui->LTotal,
                                                       ui->LDescripcion, ui->Bpreu, ui->Limport})
        w->hide();
    ui->Bpreu->OnClick = [this](TObject *) { BpreuClick(); };
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        for (QObject *o : std::initializer_list<QObject *>{ui->LResum2, ui->LEnviament, ui->Lpreutotalsiniva, ui->LIVA,
                                                           ui->Lpreutotal, ui->LpreuIva, ui->MDesc})
            s->AddTranslateFMXObjectExclusion(o);
    }
    RegisterReadyForm(this);
}

TWNDCistell::~TWNDCistell()
{
    // The lines go with LO when the owner that embedded it has gone first.
    if (m_lo)
        clearLines();
}

QWidget *TWNDCistell::LO() const
{
    return ui->LO;
}
TBitmapSpeedButton *TWNDCistell::Bpreu() const
{
    return ui->Bpreu;
}
TVertScrollBox *TWNDCistell::LResum2() const
{
    return ui->LResum2;
}
QLabel *TWNDCistell::LEnviament() const
{
    return ui->LEnviament;
}
QLabel *TWNDCistell::Lpreutotalsiniva() const
{
    return ui->Lpreutotalsiniva;
}
QLabel *TWNDCistell::LpreuIva() const
{
    return ui->LpreuIva;
}
QLabel *TWNDCistell::LIVA() const
{
    return ui->LIVA;
}
QLabel *TWNDCistell::Lpreutotal() const
{
    return ui->Lpreutotal;
}
QPlainTextEdit *TWNDCistell::MDesc() const
{
    return ui->MDesc;
}

void TWNDCistell::BpreuClick()
{
    if (OnOk)
        OnOk(this);
}

QStringList TWNDCistell::GetLAcabados(TprodAcabado *paexclusion, TWebAcabadoOption *ao2,
                                      std::vector<TResumitem> *LResum)
{
    TSession *s = TSession::instance();
    QStringList result;
    // 1. Pricing pass.
    const std::vector<PricedChoice> choices = pricedChoices(paexclusion, ao2);
    for (const PricedChoice &c : choices)
        result.append(c.id);
    // 2. Summary pass: pre first, then post only.
    if (LResum) {
        for (const bool prePass : {true, false})
            for (const PricedChoice &c : choices)
                if (prePass ? c.pa->pre : (!c.pa->pre && c.pa->post))
                    LResum->emplace_back(c.pa, s->findacabado(c.pa->id), c.o);
    }
    return result;
}

QList<double> TWNDCistell::SummarySteps(int fisicalpages, const std::vector<TResumitem> &LResum,
                                        const QStringList *LBasetemplates)
{
    TSession *s = TSession::instance();
    const std::vector<PricedChoice> choices = pricedChoices(nullptr, nullptr);
    // Each priced option's summary line from 1, 0 for one that has none
    // (its price stays with the product's).
    QList<int> lineOf;
    for (const PricedChoice &c : choices) {
        int at = 0;
        for (size_t i = 0; i < LResum.size() && !at; ++i)
            if (LResum[i].pa == c.pa)
                at = int(i) + 1;
        lineOf.append(at);
    }
    // The options keep the order the whole choice is priced in, so that the
    // last step is the goods of the total to the last bit.
    QList<double> steps;
    for (int upto = 0; upto <= int(LResum.size()); ++upto) {
        QStringList L;
        for (size_t k = 0; k < choices.size(); ++k)
            if (lineOf.at(int(k)) <= upto)
                L.append(choices[k].id);
        steps.append(s->goodsPrice(fisicalpages, L, LBasetemplates));
    }
    return steps;
}

float TWNDCistell::GoodsPrice(int fisicalpages, const QStringList &L, const QStringList *LBasetemplates, float *vat)
{
    TSession *s = TSession::instance();
    float shipping = 0;
    float v = 0;
    // Priced as with free shipping: the goods alone, with VAT.
    const float price =
        s->CalculaPreu(fisicalpages, L, LBasetemplates, provinceName(), s->isadmin, false, true, shipping, v);
    if (vat)
        *vat = v;
    return price;
}

float TWNDCistell::GetPreu(int fisicalpages, const QStringList *LBasetemplates, bool calc_online)
{
    TSession *s = TSession::instance();
    const bool vatnoshow = vatHidden();
    const bool nobreakdown = breakdownHidden();
    // 1.
    ui->LSenseIva->setVisible(!vatnoshow);
    ui->LIvaPercent->setVisible(!vatnoshow);
    ui->LLogistica->setVisible(!nobreakdown);
    // 2.
    ui->MDesc->setPlainText((s->store ? s->store->compradesc() : QString()) + QStringLiteral("\r\n"));
    // 3.
    std::vector<TResumitem> LResum;
    const QStringList L = GetLAcabados(nullptr, nullptr, &LResum);
    float result = -2;
    float shipping = 0;
    float vat = 0;
    QList<double> steps;
    m_serverFailed = false;
    try {
        if (!s->prod)
            throw Exception(QStringLiteral("no current product"));
        const bool envio_gratis = s->prod->envio_gratis;
        // 4.
        const float local = s->CalculaPreu(fisicalpages, L, LBasetemplates, provinceName(), s->isadmin, false,
                                           envio_gratis, shipping, vat);
        const bool rounded = s->pricesInTenths();
        // 5. and 6. Without the server, the local total is the one shown.
        if (calc_online) {
            float server = 0;
            try {
                server = s->CalculaPreu(fisicalpages, L, LBasetemplates, provinceName(), s->isadmin, true,
                                        envio_gratis, shipping, vat);
            } catch (...) {
                m_serverFailed = true;
                throw;
            }
            if (!pricesAgree(local, server, rounded))
                throw Exception(QStringLiteral("Error de cálculo: local<>server"));
        }
        steps = SummarySteps(fisicalpages, LResum, LBasetemplates);
        result = shownTotal(local, rounded);
        shellLog(QStringLiteral("GetPreu:") + formatAmount(result) + QStringLiteral(" shipping:") +
                     formatAmount(shipping) + QStringLiteral(" vat:") + formatAmount(vat),
                 false);
    } catch (const std::exception &e) {
        // 7.
        shellLog(exceptionMessage(e), true);
        result = -2;
    }
    if (result >= 0) {
        // 8.
        for (QWidget *w : std::initializer_list<QWidget *>{ui->LpreuIva, ui->Label11, ui->LTotalsiniva, ui->LTotal,
                                                           ui->LDescripcion, ui->Limport, ui->Bpreu})
            w->show();
        // The charged total is rounded once; every other figure shown is
        // derived from rounded figures, so that what the customer adds up
        // is what is charged: the lines split the goods step by step (the
        // product alone, then each option added in the summary's order),
        // the lines and the shipping make the total without VAT, and the
        // VAT is what the charged total adds to that. With the VAT hidden
        // the lines and the shipping show it included and add up to the
        // charged total: the shipping is its own figure with its VAT (the
        // same whatever the goods), and the cent that the roundings leave
        // over goes to the largest goods line, which it cannot turn.
        const double t = result;
        const double v = vat;
        const double f = v / 100 + 1;
        const qint64 charged = cents(t);
        QList<qint64> upto;
        for (const double goods : std::as_const(steps))
            upto.append(cents(vatnoshow ? goods * f : goods));
        const qint64 netShipping = cents(shipping);
        const qint64 net = cents(steps.last()) + netShipping;
        const qint64 shownShipping = vatnoshow ? cents(double(shipping) * f) : netShipping;
        if (vatnoshow)
            takeRemainder(upto, charged - shownShipping);
        ui->Lpreutotal->setText(formatAmount(double(charged) / 100) + euro);
        ui->LpreuIva->setText(s->Translate(QStringLiteral("IVA")) + QLatin1Char(' ') + formatAmount(v) +
                              QStringLiteral(" %"));
        ui->LIVA->setText(formatAmount(double(charged - net) / 100) + euro);
        ui->LEnviament->setText(formatAmount(double(shownShipping) / 100) + euro);
        ui->Lpreutotalsiniva->setText(formatAmount(double(net) / 100) + euro);
        const int pages = shownPageCount(fisicalpages);
        // The lines shown before are filled again, not made again: a price
        // follows every click on an option.
        int used = 0;
        addLine(used++, s->prod->name(),
                QString::number(pages) + QLatin1Char(' ') + s->Translate(QStringLiteral("páginas")), upto.first(),
                nobreakdown);
        for (size_t i = 0; i < LResum.size(); ++i) {
            const TResumitem &item = LResum[i];
            addLine(used++, item.a ? item.a->name() : item.pa->id, item.ao->name(),
                    upto.at(int(i) + 1) - upto.at(int(i)), nobreakdown);
        }
        while (LresumObjects.size() > used)
            delete LresumObjects.takeLast();
        placeLines();
    } else if (!calc_online) {
        // 9.
        showUnknown();
    }
    return result;
}

void TWNDCistell::showUnknown()
{
    clearLines();
    placeLines();
    for (QLabel *l : {ui->LEnviament, ui->Lpreutotalsiniva, ui->LIVA, ui->Lpreutotal})
        l->setText(QStringLiteral("?"));
    ui->LpreuIva->setText(QStringLiteral("? %"));
}

void TWNDCistell::addLine(int index, const QString &name, const QString &detail, qint64 amount, bool hidden)
{
    QLabel *name6 = nullptr, *amount7 = nullptr, *detail8 = nullptr;
    if (index < LresumObjects.size()) {
        QWidget *line = LresumObjects.at(index);
        name6 = line->findChild<QLabel *>(QStringLiteral("Label6"), Qt::FindDirectChildrenOnly);
        amount7 = line->findChild<QLabel *>(QStringLiteral("Label7"), Qt::FindDirectChildrenOnly);
        detail8 = line->findChild<QLabel *>(QStringLiteral("Label8"), Qt::FindDirectChildrenOnly);
    } else {
        QWidget *content = ui->LResum2->widget();
        auto *line = new QWidget(content);
        line->setObjectName(QStringLiteral("Layout11"));
        line->resize(ui->Layout11->size());
        name6 = cloneLabel(ui->Label6, line);
        amount7 = cloneLabel(ui->Label7, line);
        detail8 = cloneLabel(ui->Label8, line);
        LresumObjects.append(line);
        line->show();
    }
    name6->setText(name);
    detail8->setText(detail);
    amount7->setText(formatAmount(double(amount) / 100) + euro);
    amount7->setVisible(!hidden);
}

void TWNDCistell::placeLines()
{
    QWidget *content = ui->LResum2->widget();
    const int pitch = ui->Layout11->height() + ui->Layout11->contentsMargins().top();
    const int width = std::max(ui->LResum2->viewport()->width(), ui->Layout11->width());
    int y = 0;
    for (QWidget *line : LresumObjects) {
        line->setGeometry(0, y, width, ui->Layout11->height());
        const int labelWidth = width - line->findChild<QLabel *>(QStringLiteral("Label7"))->width();
        line->findChild<QLabel *>(QStringLiteral("Label6"))->resize(labelWidth, ui->Label6->height());
        line->findChild<QLabel *>(QStringLiteral("Label7"))->move(labelWidth, 0);
        line->findChild<QLabel *>(QStringLiteral("Label8"))->resize(width, ui->Label8->height());
        y += pitch;
    }
    content->resize(width, y);
    const int limit = std::max(0, ui->LO->height() - 300);
    ui->LResum2->setFixedHeight(std::min(limit, y));
}

void TWNDCistell::clearLines()
{
    qDeleteAll(LresumObjects);
    LresumObjects.clear();
}

void TWNDCistell::Clear()
{
    clearLines();
    placeLines();
    for (QLabel *l : {ui->LIVA, ui->LEnviament, ui->Lpreutotalsiniva, ui->Lpreutotal})
        l->clear();
    ui->MDesc->clear();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->LpreuIva, ui->Label11, ui->LTotalsiniva, ui->LTotal,
                                                       ui->LDescripcion, ui->Bpreu, ui->Limport})
        w->hide();
}
