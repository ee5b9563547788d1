/*
 * Prices the current product with the finishes chosen so far. CalcPreu loads the finishes
 * catalogue if the session has none, lets priceOptions turn the product's entries into option ids,
 * and hands those to the session's calculation. The catalogue has to come first: priceOptions
 * skips a finish it cannot find there, so the price would lack that finish without any error.
 * Session, product and selections are shared with the finishes step, which writes the selected
 * options read here.
 */
#include "uwndprice.h"

#include "ui_uwndprice.h"

#include "busyscope.h"
#include "exceptions.h"
#include "servercallscope.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "umagento.h"
#include "upricecalc.h"
#include "usession.h"
#include "uwndselacabados.h"
#include "uwndscreencontroller.h"

#include <QSet>

#include <optional>

QStringList priceOptions(const TSession &s, const TWebproduct &prod, const QStringList *LPagesIn)
{
    // The finishes that some base template rules out, gathered once: the
    // pages of a long book repeat their few templates.
    QSet<QString> disabled;
    if (LPagesIn && !prod.LTemplatePrices.isEmpty()) {
        // When a template has several surcharges the first in product order counts. For example,
        // with pages A, A, B and a surcharge on A that lists finish 7, A's lines are read once and
        // finish 7 is left out of the result.
        QHash<QString, const TTemplatePrice *> surcharges;
        for (const TTemplatePrice *tp : prod.LTemplatePrices)
            if (!surcharges.contains(tp->templateid))
                surcharges.insert(tp->templateid, tp);
        QSet<QString> seen;
        for (const QString &page : *LPagesIn) {
            if (seen.contains(page))
                continue;
            seen.insert(page);
            if (const TTemplatePrice *tp = surcharges.value(page))
                for (const QString &id : ruledOutIdLines(tp->disabledacabados))
                    disabled.insert(id);
        }
    }
    QStringList L;
    for (const TprodAcabado *pa : prod.Lacabados) {
        if (!pa->pre && !pa->post)
            continue;
        const TwebAcabado *a = s.findacabado(pa->id);
        if (!a || disabled.contains(a->id))
            continue;
        // A finish with nothing selected adds no id, so the result can be shorter than the
        // product's list.
        if (pa->selected)
            L.append(pa->selected->id);
    }
    return L;
}

TWNDprice::TWNDprice(QWidget *parent) : TWNDDialog(parent), ui(new Ui::TWNDprice)
{
    ui->setupUi(this);
    ui->Bok->OnClick = [this](TObject *sender) { BokClick(sender); };
    RegisterReadyForm(this);
}

TWNDprice::~TWNDprice() = default;

QWidget *TWNDprice::LO() const
{
    return ui->LO;
}

QLabel *TWNDprice::Lpreu() const
{
    return ui->Lpreu;
}

TBitmapSpeedButton *TWNDprice::Bok() const
{
    return ui->Bok;
}

void TWNDprice::Init(TObject *) {}

void TWNDprice::BokClick(TObject *)
{
    ui->Bok->SetEnabled(false);
    fireCancel();
}

float TWNDprice::CalcPreu(int numpages, const QStringList *LPagesIn, bool onserver)
{
    TSession *s = TSession::instance();
    // 1. The busy state ends with the call, also when it fails.
    std::optional<BusyScope> busy;
    if (onserver)
        busy.emplace(wndscreencontroller());
    // 2.
    if (!s->LAcabados)
        loadFinishesCatalogue();
    if (!s->prod)
        throw Exception(QStringLiteral("no current product"));
    // 3.
    const QStringList L = priceOptions(*s, *s->prod, LPagesIn);
    // 4.
    float preupes = 0;
    float vat = 0;
    // Declared outside the condition so that, once opened for a server price, it lasts until the
    // calculation has returned or thrown.
    std::optional<ServerCallScope> call;
    if (onserver)
        call.emplace();
    const float price = s->CalculaPreu(numpages, L, LPagesIn, s->magento->provinciapredef->name, s->isadmin,
                                       onserver, s->prod->envio_gratis, preupes, vat);
    // The local total as the purchase summary shows it, so that one book has
    // one price in every window; the server's stands as it came.
    return onserver ? price : shownTotal(price, s->pricesInTenths());
}
