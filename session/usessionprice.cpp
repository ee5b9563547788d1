// The price of the current product, on the server or computed locally.
#include "usession.h"

#include "exceptions.h"
#include "uhttputil.h"
#include "umagento.h"
#include "upricecalc.h"

// Gets the total either from the server through CheckPreu or by local calculation, and in both
// cases leaves the breakdown text in debugpricestr and returns shipping and VAT rate through the
// reference parameters. Those outputs are written after the steps that can throw, so a failed
// calculation leaves the previous values in place.
float TSession::CalculaPreu(int numpages, const QStringList &L, const QStringList *LbaseTemplates,
                            const QString &provincia, bool debug, bool onserver, bool envio_gratis, float &preupes_res,
                            float &vat_res)
{
    if (!prod)
        throw Exception(QStringLiteral("no current product"));
    float total = 0;
    if (onserver) {
        QString debugstr;
        float pes = 0;
        float vat = 0;
        total = THttpUtil::instance()->CheckPreu(prod->id, numpages, &L, LbaseTemplates, provincia, debug, debugstr,
                                                 pes, vat);
        debugpricestr = debugstr;
        preupes_res = pes;
        vat_res = vat;
    } else {
        QStringList lines;
        PriceInput in = localPriceInput(numpages, L, LbaseTemplates, debug ? &lines : nullptr);
        const float price = CalcPrice(in);
        // The same input is used a second time for the weight: base and per-page price are swapped
        // for the product's base and per-page weight. This has to come after CalcPrice, which
        // needs the prices.
        in.base = prod->peso_base;
        in.perpage = prod->peso_pag_extra;
        const float weight = CalcWeight(in);

        // GetPricePerEnvio ignores the province name and works from provinciapredef, so another
        // province would silently get the wrong zone and VAT.
        if (provincia != magento->provinciapredef->name)
            throw Exception(QStringLiteral("no hay info de provincia"));
        float shipping = 0;
        float vat = 0;
        if (!GetPricePerEnvio(weight, provincia, shipping, vat))
            throw Exception(QStringLiteral("precio por envio no encontrado"));
        // Cleared before the total is formed, so free shipping also shows as 0 in the breakdown
        // and in preupes_res.
        if (envio_gratis)
            shipping = 0;
        lines.append(QStringLiteral("preu enviament a ") + provincia + QLatin1Char(':') + formatDebugNumber(shipping));
        lines.append(QStringLiteral("iva ") + provincia + QLatin1Char(':') + formatDebugNumber(vat));
        // VAT is a percentage applied to goods and shipping together: price 20, shipping 5 and vat
        // 21 give 25 * 1.21 = 30.25.
        total = static_cast<float>((static_cast<double>(price) + shipping) * (static_cast<double>(vat) / 100 + 1));
        lines.append(QStringLiteral("preu final: ") + formatDebugNumber(total));

        debugpricestr.clear();
        if (debug)
            for (const QString &line : lines)
                debugpricestr += line + QStringLiteral("\r\n");
        preupes_res = shipping;
        vat_res = vat;
    }
    // Runs on both paths once debugpricestr is up to date. The handler gets the session, not the
    // total, which is returned only afterwards.
    if (OnPriceChange)
        OnPriceChange(this);
    return total;
}

// Reads prod without a check, so callers must have tested it. The result keeps a lambda bound to
// this session and the debugLines pointer, and must outlive neither.
PriceInput TSession::localPriceInput(int numpages, const QStringList &L, const QStringList *LbaseTemplates,
                                    QStringList *debugLines)
{
    // The product's template surcharges, handed over as they are.
    QList<TemplateSurcharge> templates;
    for (const TTemplatePrice *tp : prod->LTemplatePrices)
        templates.append({tp->templateid, tp->preu, 0, tp->disabledacabados});
    // With FirstLastSimple at 2, two pages come off the minimum: a minpag of 20 is handed over as
    // 18.
    const int minpag = prod->FirstLastSimple == 2 ? prod->minpag - 2 : prod->minpag;
    auto optionValues = [this](const QString &id) {
        FinishOptionValues v;
        GetFinishOptionValues(id, v.internalname, v.code, v.priceinc, v.priceincperpage, v.pricemulti, v.pesinc,
                              v.pesincperpage, v.pesmulti);
        return v;
    };
    // The values are positional, so their order must follow PriceInput's own.
    return PriceInput{prod->apptype, prod->precio_base, minpag,    numpages,  prod->precio_pag_extra, L,
                      optionValues,  LbaseTemplates,    templates, debugLines};
}

// Price without shipping or VAT. Unlike CalculaPreu it leaves debugpricestr alone and does not
// call OnPriceChange.
float TSession::goodsPrice(int numpages, const QStringList &L, const QStringList *LbaseTemplates)
{
    if (!prod)
        throw Exception(QStringLiteral("no current product"));
    return CalcPrice(localPriceInput(numpages, L, LbaseTemplates, nullptr));
}

bool TSession::pricesInTenths() const
{
    // Both flags must be set; without a genconfig the answer is false.
    return genconfig && genconfig->vatnoshow && genconfig->pricedesglosenoshow;
}

bool TSession::GetPricePerEnvio(float weight, const QString &, float &preupes, float &vat)
{
    // A missing tariff throws, while a failed ShippingCost lookup is reported as false, which
    // CalculaPreu turns into its own exception.
    if (magento->tarifa.isEmpty())
        throw Exception(QStringLiteral("GetPricePerEnvio:self.magento.tarifa='"));
    preupes = 0;
    vat = magento->provinciapredef->vat;
    return ShippingCost(magento->tarifa.toUtf8(), magento->provinciapredef->zona, weight, preupes);
}

void TSession::GetFinishOptionValues(const QString &id, QString &internalname, QString &code, float &priceinc,
                                     float &priceincperpage, float &pricemulti, float &pesinc, float &pesincperpage,
                                     float &pesmulti)
{
    const TWebAcabadoOption *o = findacabadooption(id);
    if (!o) {
        // An option the catalogue no longer holds changes nothing.
        internalname = id;
        code.clear();
        // Increments become 0 and multipliers 1, the neutral values for adding and multiplying.
        priceinc = priceincperpage = pesinc = pesincperpage = 0;
        pricemulti = pesmulti = 1;
        return;
    }
    internalname = o->internalname;
    code = o->code;
    priceinc = o->priceinc;
    priceincperpage = o->priceincperpage;
    pricemulti = o->pricemulti;
    pesinc = o->pesinc;
    pesincperpage = o->pesincperpage;
    pesmulti = o->pesmulti;
}
