#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The local price, weight and shipping calculation. Values are 32-bit floats;
// every step is computed in double precision and stored back as a float.

// The surcharge of one template as the price and weight routines read it.
struct TemplateSurcharge
{
    QString id;
    float price = 0;
    float weigth = 0; // the template's own weight
    QString acabados; // the finish option ids the template rules out, one per line
};

// What one finish option does to the price and the weight.
struct FinishOptionValues
{
    QString internalname;
    QString code;
    float priceinc = 0;
    float priceincperpage = 0;
    float pricemulti = 1;
    float pesinc = 0;
    float pesincperpage = 0;
    float pesmulti = 1;
};
using FinishOptionValuesGetter = std::function<FinishOptionValues(const QString &id)>;

// The inputs that CalcPrice and CalcWeight share; base and perpage are the
// price values for one and the weight values for the other.
struct PriceInput
{
    int apptype = 0;
    float base = 0;
    int minpag = 0;
    int numpages = 0;
    float perpage = 0;
    QStringList options;                        // the chosen finish option ids
    FinishOptionValuesGetter optionValues;        // their values
    const QStringList *baseTemplates = nullptr; // the pages' base templates; may be null
    QList<TemplateSurcharge> templates;        // the product's template surcharges
    QStringList *debug = nullptr;               // receives the debug lines when given
};

// The finish and option ids a template rules out, from its list written one
// a line: each id without the blanks around it (as the laboratory reads
// them), empty lines skipped.
QStringList ruledOutIdLines(const QString &acabados);

// A number of a debug line: "##0.000" with the regional decimal mark.
QString formatDebugNumber(double value);

// The price: base (growing with the pages beyond minpag for apptypes 0 and
// 8), times the multipliers and plus the increments of the chosen options
// (each id once, letter case ignored) that no base template rules out, plus
// the base templates' surcharges (once per listing).
float CalcPrice(const PriceInput &in);
// The weight in the same way: every listed option counts, repetitions
// included, with the weight values and the templates' "weigth".
float CalcWeight(const PriceInput &in);

// The total with VAT as the customer is shown it and charged: with tenths
// (a store that hides the VAT and the breakdown) rounded to one decimal,
// the single widened to double, halves to the even neighbour; otherwise as
// it is.
float shownTotal(float total, bool tenths);

// The shipping cost of a parcel of that weight in the zone of the tariff
// document: the cost of the first limit, in document order, whose bound
// exceeds the weight, in the first zone of that name that has one. cost is
// left as it was when none is found (the answer is then false). A tariff
// that is not XML, has no "zones" or whose zone has no "limits" raises the
// error of the reader or of the node selection.
bool ShippingCost(const QByteArray &tariff, const QString &zona, float weight, float &cost);
