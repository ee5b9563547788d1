#pragma once

#include <string>

// The laboratory's own price of an order from the catalogue it serves
// (pricing.cpp).
namespace lab {

struct PriceRequest
{
    std::string catalogue; // the products' catalogue ("Getproducts.xml")
    std::string finishes;  // the finishes' catalogue ("GetAcabados.xml")
    std::string login;     // the shop account's login reply: province, VAT, zone and tariff
    std::string productId;
    int pages = 0;
    std::string province;
    std::string body; // the order's chosen finish options and page templates
    // The store hides the VAT and the breakdown (storeShowsTenths): its
    // customers are shown, and charged, the total rounded to tenths.
    bool tenths = false;
};

struct PriceAnswer
{
    bool ok = false;
    std::string error; // why the order cannot be priced
    float total = 0;   // with shipping and VAT
    float shipping = 0;
    float vat = 0;
    std::string xml; // the reply: "<xml><preu>…</preu><preu_pes>…</preu_pes><vat>…</vat><log></log></xml>"
};

PriceAnswer labPrice(const PriceRequest &req);

// Whether the store's session start ("InitSession.xml": its "config" with
// "vatnoshow" and "pricedesglosenoshow") hides both the VAT and the
// breakdown. A store that leaves either out of its configuration leaves it
// to the installation, which this laboratory cannot see: it counts as shown.
bool storeShowsTenths(const std::string &initSession);

} // namespace lab
