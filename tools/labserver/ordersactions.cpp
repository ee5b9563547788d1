// The laboratory's orders, thumbnail archives, support chat and customer
// calendars: orders kept by TICKET so that CheckInvoice can answer an order
// whose reply was lost; thumbnail archives and page-state thumbnails kept per
// project; chat lines kept per session; the customer's event lists kept per
// store and user and answered back as calendars. Where the data folder holds
// a file for an action, that file answers first, so tests can script odd
// replies. /_lab/reset empties the store.
#include "labserver.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <map>
#include <mutex>
#include <vector>

namespace lab {

namespace {

struct ChatLine
{
    std::string text;
    std::string userid;
    std::string toid;
    double time = 0;
    // Answered once to the one it is addressed to.
    bool delivered = false;
};

struct OrdersStore
{
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::string>> orders; // TICKET -> body, reply
    std::map<std::string, std::shared_ptr<const std::string>> thumbs;  // USERID/PROJECTID -> archive
    std::map<std::string, std::string> pageStates;                     // .../PAGEID/STATEID -> thumbnail
    std::map<std::string, std::vector<ChatLine>> chats;                // SESSIONID -> lines
    std::map<std::string, std::string> calendars;                      // STORE/USERID -> event lists
};

OrdersStore &ordersStore()
{
    static OrdersStore s;
    return s;
}

Reply plainText(std::string body, int status = 200)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = std::move(body);
    return r;
}

bool fromDataFolder(const ActionRequest &req, const std::string &name, Reply &out)
{
    try {
        out = req.fixtureReply(name);
        return true;
    } catch (const NotFound &) {
        return false;
    }
}

// The first required key that is missing, or empty.
std::string missingKey(const ActionRequest &req, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (!req.hasParam(key))
            return key;
    return {};
}

// Every byte other than A-Z, a-z, 0-9 and - . _ ~ as "%XX" (UTF-8 in, as
// the client decodes it).
std::string encodeForClient(const std::string &s)
{
    return percentEncode(
        s, [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'); });
}

std::string escapeAttribute(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string projectKey(const ActionRequest &req)
{
    return req.param("USERID") + "/" + req.param("PROJECTID");
}

// --- orders

Reply setInvoice(const ActionRequest &req)
{
    const std::string missing = missingKey(
        req, {"FROMWEB", "STORE", "USERID", "PROJECTID", "LANG", "XMLDATA", "TICKET", "DOWNLOADID"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    const std::string fromweb = req.param("FROMWEB");
    if (fromweb != "True" && fromweb != "False")
        return plainText("FROMWEB is True or False", 400);
    const std::string ticket = req.param("TICKET");
    if (ticket.empty())
        return plainText("empty TICKET", 400);
    Reply reply;
    if (!fromDataFolder(req, "SetInvoice.txt", reply))
        reply = plainText("https://checkout.lab.test/pay?ticket=" + ticket);
    std::lock_guard lock(ordersStore().mutex);
    ordersStore().orders[ticket] = {req.record().body, reply.body};
    return reply;
}

// The reply kept for the ticket; nothing for an order that never arrived.
Reply checkInvoice(const ActionRequest &req)
{
    std::lock_guard lock(ordersStore().mutex);
    const auto it = ordersStore().orders.find(req.param("TICKET"));
    return plainText(it == ordersStore().orders.end() ? std::string() : it->second.second);
}

// --- thumbnail archives

Reply saveThumbs(const ActionRequest &req)
{
    const std::string missing = missingKey(req, {"USERID", "PROJECTID"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    std::lock_guard lock(ordersStore().mutex);
    ordersStore().thumbs[projectKey(req)] = std::make_shared<const std::string>(req.record().body);
    return plainText("");
}

Reply loadThumbs(const ActionRequest &req)
{
    if (req.hasParam("LOW") && req.param("LOW") != "TRUE")
        return plainText("LOW is TRUE or absent", 400);
    Reply reply;
    if (fromDataFolder(req, "LoadThumbs.zip", reply))
        return reply;
    std::lock_guard lock(ordersStore().mutex);
    const auto it = ordersStore().thumbs.find(projectKey(req));
    if (it == ordersStore().thumbs.end())
        return plainText("no thumbnails for " + projectKey(req), 404);
    reply.contentType = "application/zip";
    reply.sharedBody = it->second;
    return reply;
}

std::string pageStateKey(const ActionRequest &req)
{
    return projectKey(req) + "/" + req.param("PAGEID") + "/" + req.param("STATEID");
}

Reply savePageStateThumb(const ActionRequest &req)
{
    const std::string missing = missingKey(req, {"USERID", "PROJECTID", "PAGEID", "STATEID"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    std::lock_guard lock(ordersStore().mutex);
    ordersStore().pageStates[pageStateKey(req)] = req.record().body;
    return plainText("");
}

Reply loadPageStateThumb(const ActionRequest &req)
{
    std::lock_guard lock(ordersStore().mutex);
    const auto it = ordersStore().pageStates.find(pageStateKey(req));
    if (it == ordersStore().pageStates.end())
        return plainText("no page state " + pageStateKey(req), 404);
    Reply reply;
    reply.contentType = "image/jpg";
    reply.body = it->second;
    return reply;
}

// --- support chat

Reply setChatText(const ActionRequest &req)
{
    Reply reply;
    if (fromDataFolder(req, "SetChatText.txt", reply))
        return reply;
    const std::string missing = missingKey(req, {"SESSIONID", "TEXT", "USERID", "TOID", "STORE"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    ChatLine line{req.param("TEXT"), req.param("USERID"), req.param("TOID"),
                  double(epoch.msecsTo(QDateTime::currentDateTimeUtc())) / 86400000.0};
    std::lock_guard lock(ordersStore().mutex);
    ordersStore().chats[req.param("SESSIONID")].push_back(std::move(line));
    return plainText("0");
}

Reply getChatText(const ActionRequest &req)
{
    Reply reply;
    if (fromDataFolder(req, "GetChatText.xml", reply))
        return reply;
    if (!req.hasParam("SESSIONID"))
        return plainText("missing SESSIONID", 400);
    // Only the lines the asker has not had yet, written to it by the side it
    // asks from (FROMID, support by default): never its own lines or markers.
    const std::string from = req.hasParam("FROMID") ? req.param("FROMID") : std::string("ADMIN");
    const std::string to = req.param("USERID");
    std::string xml = "<chat online=\"-1\">";
    std::lock_guard lock(ordersStore().mutex);
    for (ChatLine &l : ordersStore().chats[req.param("SESSIONID")]) {
        if (l.delivered || l.userid != from || l.toid != to)
            continue;
        l.delivered = true;
        char hora[64];
        std::snprintf(hora, sizeof hora, "%.10f", l.time);
        xml += "<msg text=\"" + encodeForClient(l.text) + "\" userid=\"" + escapeAttribute(l.userid) +
               "\" username=\"" + encodeForClient(l.userid) + "\" hora=\"" + hora + "\" sessionid=\"" +
               escapeAttribute(req.param("SESSIONID")) + "\"/>";
    }
    reply.contentType = "text/xml";
    reply.body = xml + "</chat>";
    return reply;
}

// --- customer calendars

Reply setCalendars(const ActionRequest &req)
{
    Reply scriptedReply;
    if (fromDataFolder(req, "SetCalendars.txt", scriptedReply))
        return scriptedReply;
    const std::string missing = missingKey(req, {"STORE", "USERID"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    std::lock_guard lock(ordersStore().mutex);
    ordersStore().calendars[req.param("STORE") + "/" + req.param("USERID")] = req.record().body;
    return plainText("ok");
}

// The kept event lists ("<xml><cal name=..><location ..><date ../>..") as
// the customer's own calendars: each "cal" becomes a "calendar" holding its
// locations in "xml".
std::string calendarsReply(const std::string &kept, const std::string &userid)
{
    std::string out = "<calendars>";
    QXmlStreamReader in(QByteArray::fromStdString(kept));
    int n = 0;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement()) {
            const auto attr = [&in](const char *name) {
                return escapeAttribute(in.attributes().value(QLatin1String(name)).toString().toStdString());
            };
            if (in.name() == QLatin1String("cal"))
                out += "<calendar santoral=\"" + attr("santoral") + "\" name=\"" + attr("name") +
                       "\" public=\"0\" id=\"" + escapeAttribute(userid) + "-" + std::to_string(++n) +
                       "\" visible=\"-1\" linked=\"0\" linkedto=\"\"><xml>";
            else if (in.name() == QLatin1String("location"))
                out += "<location name=\"" + attr("name") + "\">";
            else if (in.name() == QLatin1String("date"))
                out += "<date value=\"" + attr("value") + "\" name=\"" + attr("name") + "\" allyears=\"" +
                       attr("allyears") + "\" holiday=\"" + attr("holiday") + "\"/>";
        } else if (in.isEndElement()) {
            if (in.name() == QLatin1String("cal"))
                out += "</xml></calendar>";
            else if (in.name() == QLatin1String("location"))
                out += "</location>";
        }
    }
    if (in.hasError())
        throw std::runtime_error("kept calendars are not XML: " + in.errorString().toStdString());
    return out + "</calendars>";
}

// The calendars a customer may choose from: the data folder's
// "GetCalendars.xml" when a test scripts them, else the store's calendars
// and the customer's own event lists.
Reply getCalendars(const ActionRequest &req)
{
    Reply reply;
    if (fromDataFolder(req, "GetCalendars.xml", reply))
        return reply;
    const std::string missing = missingKey(req, {"STORE", "USERID"});
    if (!missing.empty())
        return plainText("missing " + missing, 400);
    std::string kept;
    {
        std::lock_guard lock(ordersStore().mutex);
        kept = ordersStore().calendars[req.param("STORE") + "/" + req.param("USERID")];
    }
    reply.contentType = "text/xml";
    reply.body = kept.empty() ? "<calendars></calendars>" : calendarsReply(kept, req.param("USERID"));
    // The store's own calendars (holidays, saints' days) come first, for
    // every customer: the "calendar" elements of "StoreCalendars.xml".
    std::string store;
    try {
        store = req.fixture("StoreCalendars.xml");
    } catch (const NotFound &) {
    }
    const size_t first = store.find("<calendar ");
    const size_t last = store.rfind("</calendar>");
    if (first != std::string::npos && last != std::string::npos && last > first)
        reply.body.insert(std::string("<calendars>").size(), store.substr(first, last + 11 - first));
    return reply;
}

} // namespace

void resetOrdersStore()
{
    OrdersStore &s = ordersStore();
    std::lock_guard lock(s.mutex);
    s.orders.clear();
    s.thumbs.clear();
    s.pageStates.clear();
    s.chats.clear();
    s.calendars.clear();
}

const std::map<std::string, ActionHandler> &ordersActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"SetInvoice", setInvoice},
        {"CheckInvoice", checkInvoice},
        {"SaveThumbs", saveThumbs},
        {"LoadThumbs", loadThumbs},
        {"SavePageStateThumb", savePageStateThumb},
        {"LoadPageStateThumb", loadPageStateThumb},
        {"SetChatText", setChatText},
        {"GetChatText", getChatText},
        {"SetCalendars", setCalendars},
        {"GetCalendars", getCalendars},
    };
    return table;
}

} // namespace lab
