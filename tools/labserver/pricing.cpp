// The laboratory's price of an order, worked out from the catalogue it
// serves: the product's price and weight (growing with the pages beyond its
// minimum), the chosen finishes' multipliers and increments, the templates'
// surcharges, the shipping of the parcel's weight in the province's zone of
// the tariff (none for a product that ships free), and VAT. Written here
// from the catalogue's rules, apart from the client's own price code, so
// that a wrong client price is caught by the price check.
#include "labpricing.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace lab {

namespace {

// A catalogue number: "," or "." as the decimal mark, 0 when it is none.
float catalogueNumber(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? float(v) : 0.0f;
}

QString lower(const QString &s)
{
    return s.toLower();
}

// A catalogue flag: a number (not 0 is true, "-1" included) or the words
// "true" and "false"; anything else is the default.
bool catalogueFlag(const QString &text, bool def)
{
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        return v != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

struct FinishOption
{
    float priceMulti = 1, priceInc = 0, priceIncPerPage = 0;
    float weightMulti = 1, weightInc = 0, weightIncPerPage = 0;
};

struct TemplateSurcharge
{
    QString id;
    float price = 0;
    QStringList rulesOut; // finish option ids the template leaves out
};

struct Product
{
    bool found = false;
    int apptype = 0;
    int minpag = 0;
    int firstLastSimple = 0;
    bool freeShipping = false; // "envio_gratis": the order's shipping is on the shop
    float price = 0, pricePerPage = 0, weight = 0, weightPerPage = 0;
    QList<TemplateSurcharge> templates;
};

Product productOf(const std::string &catalogue, const QString &id)
{
    Product p;
    QXmlStreamReader xml(QByteArray::fromStdString(catalogue));
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement() || xml.name() != QLatin1String("product"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(QLatin1String("id")) != id)
            continue;
        p.found = true;
        p.apptype = a.value(QLatin1String("apptype")).toInt();
        p.minpag = a.value(QLatin1String("minpag")).toInt();
        p.firstLastSimple = a.value(QLatin1String("FirstLastSimple")).toInt();
        p.price = catalogueNumber(a.value(QLatin1String("precio_base")).toString());
        p.pricePerPage = catalogueNumber(a.value(QLatin1String("precio_pag_extra")).toString());
        p.weight = catalogueNumber(a.value(QLatin1String("peso_base")).toString());
        p.weightPerPage = catalogueNumber(a.value(QLatin1String("peso_pag_extra")).toString());
        p.freeShipping = catalogueFlag(a.value(QLatin1String("envio_gratis")).toString(), false);
        const QString prices = QUrl::fromPercentEncoding(a.value(QLatin1String("templates_prices")).toLatin1());
        QXmlStreamReader t(prices);
        while (!t.atEnd()) {
            if (t.readNext() == QXmlStreamReader::StartElement && t.name() == QLatin1String("template")) {
                const QXmlStreamAttributes ta = t.attributes();
                p.templates.append({ta.value(QLatin1String("id")).toString(),
                                    catalogueNumber(ta.value(QLatin1String("price")).toString()),
                                    ta.value(QLatin1String("acabados")).toString().split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                                       Qt::SkipEmptyParts)});
            }
        }
        return p;
    }
    return p;
}

std::map<QString, FinishOption> finishOptions(const std::string &finishes)
{
    std::map<QString, FinishOption> out;
    QXmlStreamReader xml(QByteArray::fromStdString(finishes));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("subacabado"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        auto number = [&a](const char *name, float def) {
            return a.hasAttribute(QLatin1String(name)) ? catalogueNumber(a.value(QLatin1String(name)).toString()) : def;
        };
        out[lower(a.value(QLatin1String("id")).toString())] = {number("price_multi", 1), number("price_inc", 0),
                                                               number("price_inc_per_page", 0), number("pes_multi", 1),
                                                               number("pes_inc", 0), number("pes_inc_per_page", 0)};
    }
    return out;
}

// The text of the first element of that name.
QString elementText(const QString &xmlText, const char *name)
{
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String(name))
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
    return {};
}

// The shipping of a parcel of that weight in the zone: the cost of the first
// limit whose bound exceeds the weight.
bool shippingOf(const QString &tariff, const QString &zone, float weight, float &cost)
{
    QXmlStreamReader xml(tariff);
    QString zoneName;
    bool inZone = false;
    float kg = 0, fixe = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("zona")) {
                inZone = true;
                zoneName.clear();
            } else if (inZone && xml.name() == QLatin1String("name")) {
                zoneName = xml.readElementText().trimmed();
            } else if (inZone && xml.name() == QLatin1String("limit")) {
                kg = fixe = 0;
            } else if (inZone && xml.name() == QLatin1String("kg")) {
                kg = catalogueNumber(xml.readElementText());
            } else if (inZone && xml.name() == QLatin1String("fixe")) {
                fixe = catalogueNumber(xml.readElementText());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("limit") && inZone && zoneName == zone && kg > weight) {
                cost = fixe;
                return true;
            }
            if (xml.name() == QLatin1String("zona"))
                inZone = false;
        }
    }
    return false;
}

// A float as the shortest text that reads back as the same float.
std::string floatText(float v)
{
    char buf[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v)
            break;
    }
    return buf;
}

} // namespace

PriceAnswer labPrice(const PriceRequest &req)
{
    PriceAnswer answer;
    const Product product = productOf(req.catalogue, QString::fromStdString(req.productId));
    if (!product.found) {
        answer.error = "no product " + req.productId;
        return answer;
    }
    const QString login = QString::fromStdString(req.login);
    const QString province = elementText(login, "PROVNAME");
    if (province != QString::fromStdString(req.province)) {
        answer.error = "no province " + req.province;
        return answer;
    }
    const QString tariff = QUrl::fromPercentEncoding(elementText(login, "TARIFA").toLatin1());
    if (tariff.isEmpty()) {
        answer.error = "no shipping tariff";
        return answer;
    }
    const float vat = catalogueNumber(elementText(login, "PROVVAT"));
    const QString zone = elementText(login, "PROVZONA").trimmed();

    // The order's chosen finish options and the templates its pages come from.
    QStringList chosen, pages;
    QXmlStreamReader body(QByteArray::fromStdString(req.body));
    while (!body.atEnd()) {
        if (body.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (body.name() == QLatin1String("acabado"))
            chosen << body.attributes().value(QLatin1String("selected")).toString();
        else if (body.name() == QLatin1String("page"))
            pages << body.attributes().value(QLatin1String("baseid")).toString();
    }
    if (body.hasError()) {
        answer.error = "the order is not XML: " + body.errorString().toStdString();
        return answer;
    }

    // Single values, each step worked in double and kept as a single.
    const int minpag = product.firstLastSimple == 2 ? product.minpag - 2 : product.minpag;
    const int extraPages = req.pages - minpag;
    const bool byPages = product.apptype == 0 || product.apptype == 8;
    float templatesPrice = 0;
    std::set<QString> ruledOut;
    for (const QString &page : pages)
        for (const TemplateSurcharge &t : product.templates)
            if (t.id == page) {
                templatesPrice = float(double(templatesPrice) + t.price);
                for (const QString &id : t.rulesOut)
                    ruledOut.insert(lower(id.trimmed()));
            }
    const auto options = finishOptions(req.finishes);
    auto optionOf = [&options](const QString &id) {
        const auto it = options.find(lower(id));
        return it == options.end() ? FinishOption{} : it->second;
    };

    // The price counts each chosen option once; the weight every listing.
    float price = byPages ? float(double(product.price) + double(extraPages) * product.pricePerPage) : product.price;
    float multi = 1, inc = 0;
    std::set<QString> counted;
    for (const QString &id : chosen) {
        if (!counted.insert(lower(id)).second || ruledOut.count(lower(id)))
            continue;
        const FinishOption o = optionOf(id);
        multi = float(double(multi) * o.priceMulti);
        inc = float(double(inc) + o.priceInc + double(o.priceIncPerPage) * extraPages);
    }
    price = float(double(price) * multi + inc);
    price = float(double(price) + templatesPrice);

    float weight = byPages ? float(double(product.weight) + double(extraPages) * product.weightPerPage) : product.weight;
    multi = 1;
    inc = 0;
    for (const QString &id : chosen) {
        if (ruledOut.count(lower(id)))
            continue;
        const FinishOption o = optionOf(id);
        multi = float(double(multi) * o.weightMulti);
        inc = float(double(inc) + o.weightInc + double(o.weightIncPerPage) * extraPages);
    }
    weight = float(double(weight) * multi + inc);

    float shipping = 0;
    if (!shippingOf(tariff, zone, weight, shipping)) {
        answer.error = "no shipping for " + std::to_string(weight) + " g";
        return answer;
    }
    // Free shipping still needs a tariff that covers the parcel.
    if (product.freeShipping)
        shipping = 0;
    float total = float((double(price) + shipping) * (double(vat) / 100 + 1));
    // A store that shows no VAT and no breakdown shows its total in tenths,
    // halves to the even neighbour: that is what its customer pays.
    if (req.tenths)
        total = float(std::nearbyint(double(total) * 10) / 10);
    answer.ok = true;
    answer.total = total;
    answer.shipping = shipping;
    answer.vat = vat;
    answer.xml = "<xml><preu>" + floatText(total) + "</preu><preu_pes>" + floatText(shipping) + "</preu_pes><vat>" +
                 floatText(vat) + "</vat><log></log></xml>";
    return answer;
}

bool storeShowsTenths(const std::string &initSession)
{
    bool vatHidden = false, breakdownHidden = false;
    QXmlStreamReader xml(QByteArray::fromStdString(initSession));
    int configDepth = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == configDepth)
                configDepth = 0;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (!configDepth && xml.name() == QLatin1String("config")) {
            configDepth = depth;
        } else if (configDepth && depth == configDepth + 1) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            if (xml.name() == QLatin1String("vatnoshow"))
                vatHidden = catalogueFlag(value, false);
            else if (xml.name() == QLatin1String("pricedesglosenoshow"))
                breakdownHidden = catalogueFlag(value, false);
        }
    }
    return !xml.hasError() && vatHidden && breakdownHidden;
}

} // namespace lab
