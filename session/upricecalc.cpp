/*
 * Computes a product's price and weight through one shared routine, and separately looks up
 * shipping and rounds the total for display. The price entry point first drops repeated options,
 * while the weight one passes its list unchanged. The shared routine collects the template
 * surcharges and the options they rule out before it goes through the chosen options, since that
 * list decides which of them count. Nothing is kept between calls; the optional debug list is the
 * only thing written through the input.
 */
#include "upricecalc.h"

#include "exceptions.h"
#include "regional.h"
#include "rounding.h"
#include "ustrutils.h"
#include "uxmlutils.h"
#include "xmldom.h"

#include <QRegularExpression>

namespace {

void debugLine(QStringList *debug, const QString &line)
{
    if (debug)
        debug->append(line);
}

bool containsNoCase(const QStringList &list, const QString &id)
{
    return list.contains(id, Qt::CaseInsensitive);
}

// The disabled options and the summed surcharge (price or weight) of the
// base templates, each listing counting once.
float templateTotals(const PriceInput &in, bool weight, QStringList &disabled)
{
    float total = 0;
    // Without surcharges or base templates, disabled stays empty too, so no option is ruled out.
    if (in.templates.isEmpty() || !in.baseTemplates)
        return total;
    for (const QString &t : *in.baseTemplates)
        for (const TemplateSurcharge &s : in.templates) {
            // Template ids must match in letter case, unlike option ids. A template listed on two
            // pages adds its surcharge twice; the repeated ids in disabled do no harm, as that
            // list is only searched.
            if (s.id != t)
                continue;
            total = static_cast<float>(static_cast<double>(total) + (weight ? s.weigth : s.price));
            disabled.append(ruledOutIdLines(s.acabados));
        }
    return total;
}

float baseValue(const PriceInput &in)
{
    // Only these two types charge for extra pages here: base 10, minpag 20, numpages 24 and
    // perpage 0.5 give 12. The other types keep the plain base, though option increments per page
    // still apply to them.
    if (in.apptype == 0 || in.apptype == 8)
        return static_cast<float>(static_cast<double>(in.base) +
                                  static_cast<double>(in.numpages - in.minpag) * in.perpage);
    return in.base;
}

} // namespace

QStringList ruledOutIdLines(const QString &acabados)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList ids;
    for (const QString &line : acabados.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString id = line.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString formatDebugNumber(double value)
{
    // QString::number always writes a dot and no thousands separators, so replacing the dot
    // touches only the decimal mark: 1234.5 becomes 1234,500 where the mark is a comma.
    QString s = QString::number(value, 'f', 3);
    s.replace(QLatin1Char('.'), decimalMark());
    return s;
}

namespace {

// The labels of one of the two calculations.
struct TCalcKind
{
    // Selects the weight fields of options and templates instead of the price fields; the labels
    // affect only the debug lines.
    bool weight;
    const char *option, *multi, *increment, *perpage, *totalMulti, *totalInc, *value, *templates, *sum;
};

const TCalcKind kPrice{false,
                       "calpreu: acabado ",
                       "calpreu: multiplicador: ",
                       "calpreu: incremento: ",
                       "calpreu: incremento x pag extra: ",
                       "calpreu: multiplicador per acabados: ",
                       "calpreu: incrementador per acabados: ",
                       "calpreu-> preu:",
                       "calpreu-> preu plantilles:",
                       "calpreu-> preu+preu plantilles:"};
const TCalcKind kWeight{true,
                        "calpes: acabado ",
                        "calpes: multiplicador: ",
                        "calpes: incremento: ",
                        "calpes: incremento x pag extra: ",
                        "calpes: pes multiplicador total per acabados: ",
                        "calpes: pes incrementador total per acabados: ",
                        "calcpes-> pes:",
                        "calcpes-> pes plantilles:",
                        "calcpes-> pes +pes plantilles:"};

float calculate(const PriceInput &in, const TCalcKind &k, const QStringList &options)
{
    const auto F = formatDebugNumber;
    auto line = [&](const char *label, const QString &value) { debugLine(in.debug, QLatin1String(label) + value); };
    QStringList disabled;
    const float templates = templateTotals(in, k.weight, disabled);
    const float base = baseValue(in);

    float mult = 1;
    float inc = 0;
    for (const QString &id : options) {
        if (containsNoCase(disabled, id))
            continue;
        // Called once for each option that is not ruled out, so optionValues must be set whenever
        // such an option exists; an empty std::function would throw.
        const FinishOptionValues v = in.optionValues(id);
        const float multi = k.weight ? v.pesmulti : v.pricemulti;
        const float increment = k.weight ? v.pesinc : v.priceinc;
        const float perpage = k.weight ? v.pesincperpage : v.priceincperpage;
        line(k.option, v.internalname);
        line(k.multi, F(multi));
        line(k.increment, F(increment));
        line(k.perpage, F(perpage));
        // Each step is narrowed back to float before the next one. Keeping the running values in
        // double could change the last digits of the result.
        mult = static_cast<float>(static_cast<double>(mult) * multi);
        inc = static_cast<float>(static_cast<double>(inc) + increment +
                                 static_cast<double>(perpage) * (in.numpages - in.minpag));
    }
    line(k.totalMulti, F(mult));
    line(k.totalInc, F(inc));

    // Increments are added after the multiplication, so option order does not scale them: base 10,
    // multipliers 1.5 and 2 and an increment of 3 give 33. The template surcharges follow later
    // and are not multiplied either.
    float value = static_cast<float>(static_cast<double>(base) * mult + inc);
    line(k.value, F(value));
    line(k.templates, F(templates));
    value = static_cast<float>(static_cast<double>(value) + templates);
    line(k.sum, F(value));
    return value;
}

} // namespace

float CalcPrice(const PriceInput &in)
{
    debugLine(in.debug, QStringLiteral("calpreu precio_base:") + formatDebugNumber(in.base));
    debugLine(in.debug, QStringLiteral("calpreu minpag:") + QString::number(in.minpag));
    debugLine(in.debug, QStringLiteral("calpreu fisicalpages:") + QString::number(in.numpages));
    debugLine(in.debug, QStringLiteral("calpreu preciopag:") + formatDebugNumber(in.perpage));
    // Each option once in the price.
    QStringList chosen;
    // The first spelling is kept and passed to optionValues: A1 followed by a1 leaves only A1.
    for (const QString &id : in.options)
        if (!containsNoCase(chosen, id))
            chosen.append(id);
    return calculate(in, kPrice, chosen);
}

float CalcWeight(const PriceInput &in)
{
    return calculate(in, kWeight, in.options);
}

bool ShippingCost(const QByteArray &tariff, const QString &zona, float weight, float &cost)
{
    XmlDocument doc;
    doc.parse(tariff);
    QList<XmlNode> zones;
    SelectNodesToList(doc.documentElement().firstChild("zones"), QStringLiteral("zona"), zones);
    for (const XmlNode &z : zones) {
        if (z.firstChild("name").text() != zona)
            continue;
        QList<XmlNode> limits;
        SelectNodesToList(z.firstChild("limits"), QStringLiteral("limit"), limits);
        for (const XmlNode &limit : limits) {
            // The bound is exclusive: with limits of 2 and 5, a weight of 2 takes the cost of the
            // 5 limit. Limits are not sorted here, so the tariff must list them in ascending order
            // for the tightest one to win.
            if (StrToFloatDefault(limit.firstChild("kg").text(), 0) > weight) {
                cost = StrToFloatDefault(limit.firstChild("fixe").text(), 0);
                return true;
            }
        }
    }
    return false;
}

float shownTotal(float total, bool tenths)
{
    if (!tenths)
        return total;
    // 12.25 becomes 122.5, then 122, and is returned as 12.2, whereas 12.75 becomes 127.5, then
    // 128, and gives 12.8.
    return float(double(roundHalfEven(double(total) * 10)) / 10);
}
