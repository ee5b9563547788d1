// The shop login: the scrambled user name and password are read back with
// the keys shared with the client and checked against the demo accounts.
#include "labpricing.h"
#include "labscramble.h"
#include "labserver.h"

#include <QDateTime>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>

namespace lab {

namespace {

const char kDemoLoginReply[] =
    "<login><ID>DEMO1</ID><DISTRIBLOGO></DISTRIBLOGO><TARIFA></TARIFA><DISTRIB>D1</DISTRIB>"
    "<NAME>Demo%20customer</NAME><URLLOGIN></URLLOGIN>"
    "<PROVPREDEF><PROVNAME>Barcelona</PROVNAME><PROVVAT>21</PROVVAT><PROVZONA>1</PROVZONA></PROVPREDEF>"
    "<DATA></DATA></login>";

// "user<TAB>password" lines of the data folder's MagentoLogin.accounts, or
// the one demo account.
bool knownAccount(const ActionRequest &req, const std::string &user, const std::string &pwd)
{
    std::string accounts;
    try {
        accounts = req.fixture("MagentoLogin.accounts");
    } catch (const NotFound &) {
        return user == "demo" && pwd == "demo";
    }
    std::istringstream in(accounts);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && line.substr(0, tab) == user && line.substr(tab + 1) == pwd)
            return true;
    }
    return false;
}

// A known account answers the data folder's MagentoLogin.xml (or the demo
// account); any other an empty ID. Values that are not the scrambled form
// are refused.
Reply magentoLogin(const ActionRequest &req)
{
    Reply r;
    std::string user, pwd;
    try {
        user = labscramble::unscrambleLogin(req.param("USER"), false);
        pwd = labscramble::unscrambleLogin(req.param("PWD"), true);
    } catch (const std::invalid_argument &) {
        r.status = 400;
        r.contentType = "text/plain";
        r.body = "USER and PWD must be scrambled";
        return r;
    }
    if (!knownAccount(req, user, pwd)) {
        r.body = "<login><ID></ID></login>";
        return r;
    }
    try {
        return req.fixtureReply("MagentoLogin.xml");
    } catch (const NotFound &) {
        r.body = kDemoLoginReply;
        return r;
    }
}

// The data folder's "<action>_<value>.xml" for the first of keys that the
// request carries, when there is such a file and the value names no other
// file; else the action's shared "<action>.xml".
Reply ownOrSharedFile(const ActionRequest &req, std::initializer_list<const char *> keys, const std::string &action)
{
    for (const char *key : keys) {
        if (!req.hasParam(key))
            continue;
        const std::string id = req.param(key);
        bool plain = !id.empty();
        for (const char c : id)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
        if (!plain)
            break;
        try {
            return req.sharedFixtureReply(action + "_" + id + ".xml");
        } catch (const NotFound &) {
        }
        break;
    }
    return req.sharedFixtureReply(action + ".xml");
}

// The templates of one theme, product or finish: a calendar theme's pages
// differ from a book's.
Reply getTemplates(const ActionRequest &req)
{
    return ownOrSharedFile(req, {"THEMEID", "PRODID", "ACABADOID"}, "GetTemplates");
}

// The laboratory's price of an order: a data folder file scripts the answer
// where a test needs one ("CheckPrice_<pages>.xml", else "CheckPrice.xml");
// otherwise the order is priced from the catalogue this laboratory serves,
// in tenths for a store whose session start hides the VAT and the
// breakdown.
Reply checkPrice(const ActionRequest &req)
{
    try {
        return ownOrSharedFile(req, {"NUMPAGES"}, "CheckPrice");
    } catch (const NotFound &) {
    }
    PriceRequest price;
    price.catalogue = req.fixture("Getproducts.xml");
    price.finishes = req.fixture("GetAcabados.xml");
    try {
        price.login = req.fixture("MagentoLogin.xml");
    } catch (const NotFound &) {
        price.login = kDemoLoginReply;
    }
    price.productId = req.param("PRODID");
    price.pages = std::atoi(req.param("NUMPAGES").c_str());
    price.province = req.param("PROV");
    price.body = req.record().body;
    try {
        price.tenths = storeShowsTenths(req.fixture("InitSession.xml"));
    } catch (const NotFound &) {
    }
    const PriceAnswer answer = labPrice(price);
    Reply r;
    if (!answer.ok) {
        r.status = 400;
        r.contentType = "text/plain";
        r.body = answer.error;
        return r;
    }
    r.body = answer.xml;
    return r;
}

// The laboratory's date and time: the day it runs, as a day count from 30
// December 1899 with the time of day as the fraction; a data folder
// "GetDate.txt" scripts another.
Reply getDate(const ActionRequest &req)
{
    try {
        return req.fixtureReply("GetDate.txt");
    } catch (const NotFound &) {
    }
    const QDateTime now = QDateTime::currentDateTime();
    const double days = double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", days);
    Reply r;
    r.contentType = "text/plain";
    r.body = text;
    return r;
}

} // namespace

const std::map<std::string, ActionHandler> &shopActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"MagentoLogin", magentoLogin},
        {"GetTemplates", getTemplates},
        {"CheckPrice", checkPrice},
        {"GetDate", getDate},
    };
    return table;
}

} // namespace lab
