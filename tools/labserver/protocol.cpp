// What the laboratory's service accepts, action by action: the methods it
// answers and the query keys it cannot do without. The server checks every
// request against this table before a handler or a data folder file answers
// it, so that a client that sends the wrong method, leaves a key out or
// names an action the service does not have is refused as the laboratory
// would refuse it. Optional keys (LOW, DEBUG, IP, EXTRAQUALITY, DUMMY, ...)
// are not listed; "A|B" means one of A and B.
#include "labserver.h"

#include <algorithm>

namespace lab {

namespace {

using Keys = std::vector<std::string>;

// Method names are compared character for character in protocolRefusal, so they stand here in
// upper case and a request's method has to arrive spelled the same way. The rows of the table that
// take a single method share this list and the next one.
const Keys Get = {"GET"};
// A row with this list turns a GET away with 405, even when the query holds the right keys.
const Keys Put = {"PUT"};

// The picture items of a decoration collection.
const Keys DecorationItemKeys = {"ZIP_FILE", "ITEM", "ACCEPTJNG", "HIGHRES", "MINI", "ACCEPTWEBP"};

} // namespace

// One table serves the whole process and is handed out by const reference, so callers look rows up
// but cannot change them. Action names match exactly, case included: "Getproducts" and
// "rememberpwd" have to be asked for as they are spelled here. If two rows had the same name, the
// map would keep just one of them without any error, so search for the name before adding a row.
const std::map<std::string, ActionProtocol> &actionProtocols()
{
    // Built on the first call, which the language makes safe when several threads arrive at once.
    // Each row gives the action, its methods and its needed keys. An empty key list lets the
    // action through on its method alone. The order of the keys decides which one a refusal names
    // when several are missing.
    static const std::map<std::string, ActionProtocol> table = {
        // Connection test, session start and end, interface texts.
        {"Ping", {Get, {"DOWNLOADID"}}},
        {"InitSession",
         {Get,
          {"STORE", "SUBSTORE", "USERID", "USERNAME", "USERGENDER", "USERBIRTHDATE", "OS", "VERSION", "TYPE", "PROF",
           "DISTRIB", "DOWNLOADID"}}},
        {"GetApp", {Get, {"TYPE", "ID", "DISTRIB", "PROF", "STORE", "SUBSTORE", "UPDATE", "DOWNLOADID"}}},
        // LOG=FALSE goes with a GET, LOG=TRUE with a PUT of the log (the handler checks the pair).
        {"DeInitSession", {{"GET", "PUT"}, {"LOG", "SESSIONID"}}},
        {"GetLangs", {Get, {"PREFLANG"}}},
        {"Addwordtotranslate", {Put, {}}},
        // The shop account.
        {"MagentoLogin", {Get, {"PROF", "DISTRIB", "STORE", "USER", "PWD", "V"}}},
        {"MagentoLogo", {Get, {"PROF", "DISTRIB", "STORE", "SUBSTORE"}}},
        {"rememberpwd", {Get, {"STORE", "USER", "DISTRIB"}}},
        // The catalogue: products, themes, templates, finishes and views.
        {"Getproducts", {Get, {"STORE", "SUBSTORE", "PLATFORM"}}},
        {"GetProductImage", {Get, {"IMAGE"}}},
        {"GetProductIco", {Get, {"ICO"}}},
        {"GetThemes", {Get, {"STORE"}}},
        {"GetThemeICO", {Get, {"ICO"}}},
        {"GetThemeImage", {Get, {"IMAGE", "ACCEPTJNG"}}},
        {"GetThemeVoidIma", {Get, {"VOIDIMA"}}},
        {"GetThemeEditorBackground", {Get, {"BACKGROUND"}}},
        {"GetTemplates", {Get, {"PRODID|THEMEID|ACABADOID", "STORE"}}},
        {"GetTemplateColecThumb", {Get, {"ICO"}}},
        {"GetAcabados", {Get, {"STORE"}}},
        {"GetViews", {Get, {"VIEWPRODID"}}},
        {"GetAcabadoIco", {Get, {"ICO"}}},
        {"GetAcabadoImage", {Get, {"IMAGE", "ACCEPTJNG"}}},
        // Calendar data.
        {"GetCalendarsDics", {Get, {"STORE"}}},
        {"GetCalendarsCliparts", {Get, {"STORE"}}},
        {"GetCalendarsClipartsZIP", {Get, {"ICOCOLEC", "LOW"}}},
        {"GetCalendarsClipArtItem", {Get, {"ICOCOLEC", "ICO"}}},
        {"GetCalendars", {Get, {"STORE", "USERID"}}},
        {"SetCalendars", {Put, {"STORE", "USERID"}}},
        // Store assets.
        {"GetFonts", {Get, {"STOREID"}}},
        {"GetFont", {Get, {"FILENAME", "STOREID"}}},
        {"GetLogo", {Get, {"FILE"}}},
        {"GetLogoSubstore", {Get, {"FILE"}}},
        {"GetAppData", {Get, {}}},
        {"GetSubAcabadoTexture", {Get, {"TEXTURE"}}},
        {"GetStyle", {Get, {"FILE"}}},
        {"GetSubstoreStyle", {Get, {"FILE"}}},
        {"GetVisualBackGround", {Get, {"FILE", "DIR"}}},
        {"GetSubstoreVisualBackGround", {Get, {"FILE", "DIR"}}},
        {"GetDate", {Get, {}}},
        // Decoration collections, their icons and items.
        {"GetClipArtColecs", {Get, {"THEMEID|ACABADOID", "STOREID"}}},
        {"GetMaskColecs", {Get, {"THEMEID", "STOREID"}}},
        {"GetFrameColecs", {Get, {"THEMEID", "STOREID"}}},
        {"GetFondoColecs", {Get, {"THEMEID", "STOREID"}}},
        {"GetClipArtIco", {Get, {"ICO"}}},
        {"GetMaskIco", {Get, {"ICO"}}},
        {"GetFrameIco", {Get, {"ICO"}}},
        {"GetFondoIco", {Get, {"ICO"}}},
        {"GetClipArtItem", {Get, DecorationItemKeys}},
        {"GetMaskItem", {Get, DecorationItemKeys}},
        {"GetFrameItem", {Get, DecorationItemKeys}},
        {"GetFondoItem", {Get, {"ZIP_FILE", "ITEM", "HIGHRES", "MINI"}}},
        // The customer's pictures: downloads, uploads, faces, QR codes.
        {"GetWeb2LocalResource", {Get, {"SIZE", "USERID", "PROJECTID", "ACCEPTJNG", "ACCEPTWEBP", "FILE"}}},
        {"GetWeb2LocalZipDBResource", {Get, {"SIZE", "USERID", "PROJECTID", "DIR", "FILE"}}},
        {"PutLocalResource", {Put, {"FILE", "USERID", "PROJECTID"}}},
        {"ExistsLocalResource", {Get, {"FILE", "USERID", "PROJECTID"}}},
        {"PutTest", {Put, {}}},
        {"DetectFace", {Put, {}}},
        {"GetFacesInLocalResource", {Get, {"FILE", "USERID", "PROJECTID"}}},
        {"GetDocResources", {Get, {"USERID", "PROJECTID"}}},
        {"GetTemplateResources", {Get, {"TEMPLATENAME", "PAGEID"}}},
        {"GetQRCode", {Get, {"TXT"}}},
        {"GetIE9URL", {Get, {"URL"}}},
        {"SpellCheck", {Put, {}}},
        // Projects on the server.
        {"SaveDoc", {Put, {"STORE", "USERID", "PROJECTID", "GENERATEPDF", "CRC", "SAVEID"}}},
        {"CheckSavedDoc", {Get, {"STORE", "USERID", "PROJECTID", "GENERATEPDF", "CRC", "SAVEID"}}},
        {"CheckSaveDocEnded", {Get, {"USERID", "PROJECTID"}}},
        {"LoadDoc", {Get, {"USERID", "PROJECTID"}}},
        {"LoadDocPack", {Get, {"USERID", "PROJECTID"}}},
        {"ExistsDoc", {Get, {"USERID", "PROJECTID"}}},
        {"CloneDoc", {Get, {"USERID", "PROJECTID", "NEWPROJECTID"}}},
        {"RenameDoc", {Get, {"USERID", "PROJECTID", "NEWPROJECTNAME"}}},
        {"ChangeDocOwner", {Get, {"USERID", "NEWUSERID", "PROJECTID"}}},
        {"ZipDoc", {Get, {"USERID", "PROJECTID"}}},
        {"UnZipDoc", {Put, {"USERID", "PROJECTID"}}},
        {"PreviewDoc", {Put, {"USERID", "PROJECTID"}}},
        {"NewTmpProject", {Get, {"USERID", "PROJECTID", "STOREID"}}},
        {"ExistsTmpProject", {Get, {"PROJECTID"}}},
        {"DelTmpProject", {Get, {"USERID", "PROJECTID", "STOREID"}}},
        {"TranslateProductVM", {Get, {"VMID"}}},
        {"LoadDocDB", {Get, {"USERID", "PROJECTID", "REC", "DBFILENAME", "HORZREG"}}},
        {"DelDoc", {Get, {"USERID", "PROJECTID"}}},
        {"IsUserDocOwner", {Get, {"USERID", "PROJECTID"}}},
        {"TransferDoc", {Get, {"USERID", "PROJECTID", "NEWUSERID"}}},
        {"RenderDoc", {Get, {"USERID", "STOREID", "PROJECTID", "LOWRES", "FLAT"}}},
        {"RenderVista", {Put, {"COMPID", "VIEWID"}}},
        {"GetUserProjects", {Get, {"USERID"}}},
        {"GetProjectInfo", {Get, {"PROJECTID"}}},
        // Thumbnails.
        {"SaveThumbs", {Put, {"USERID", "PROJECTID"}}},
        {"LoadThumbs", {Get, {"USERID", "PROJECTID"}}},
        {"LoadOrderThumbs", {Get, {"ORDERID"}}},
        {"LoadMainThumb", {Get, {"USERID"}}},
        {"LoadPageThumb", {Get, {"USERID"}}},
        {"SessionThumb", {Get, {"SESSIONID"}}},
        {"SavePageStateThumb", {Put, {"USERID", "PROJECTID", "PAGEID", "STATEID"}}},
        {"LoadPageStateThumb", {Get, {"USERID", "PROJECTID", "PAGEID", "STATEID"}}},
        // Prices and orders.
        {"CheckPrice", {Put, {"PRODID", "NUMPAGES", "PROV"}}},
        {"CheckDoc", {Get, {"STORE", "USERID", "PROJECTID"}}},
        {"SetInvoice", {Put, {"FROMWEB", "STORE", "USERID", "PROJECTID", "LANG", "XMLDATA", "TICKET", "DOWNLOADID"}}},
        {"CheckInvoice", {Get, {"TICKET"}}},
        {"SetInvoicePdf", {Put, {"STORE", "USERID", "LANG", "PRODID", "PAGES", "SIZE"}}},
        {"ModifInvoice", {Put, {"STORE", "USERID", "PROJECTID", "ORDERID"}}},
        {"GetInvoiceInfo", {Get, {"ORDERID"}}},
        {"GetComandes", {Get, {"STORE"}}},
        {"GetComanda", {Get, {"ORDERID"}}},
        {"LaunchURL", {Get, {"URL", "XMLDATA", "STORE", "SUBSTORE", "PRODCODE"}}},
        // Cloud photo sources and calendars mirrored by the laboratory.
        {"GetFaceBookUserData", {Get, {"USERID"}}},
        {"GetInstagramUserData", {Get, {"USERID"}}},
        {"GetGPsUserData", {Get, {"USERID"}}},
        {"GetGoogleUserData", {Get, {"USERID"}}},
        {"GetGoogleUserCalendarData", {Get, {"USERID"}}},
        {"RefreshGoogleUserCalendarData", {Get, {"USERID"}}},
        {"DelGoogleUserData", {Get, {"USERID"}}},
        {"FB_Check", {Get, {"ID"}}},
        // Support: chat, captures, logs and crash reports.
        {"GetChatText", {Get, {"SESSIONID"}}},
        {"SetChatText", {Get, {"SESSIONID", "TEXT", "USERID", "TOID", "STORE"}}},
        {"SendSessionCapture", {Put, {"SESSIONID", "OVERWRITE"}}},
        {"SendSessionLog", {Put, {"SESSIONID"}}},
        {"SendBugReport", {Put, {"SESSIONID"}}},
        {"GetSessionCapture", {Get, {"SESSIONID"}}},
        {"GetSessionLog", {Get, {"SESSIONID"}}},
    };
    // The reference stays good until the process ends its static objects, so a caller may keep it
    // or pointers to its rows.
    return table;
}

// Returns the text of a refusal, or an empty string when the request may go on. The status is
// written only on a refusal (404, 405 or 400), so a caller has to test the text and not the
// status. Action, method and keys are checked in that order and the first failure is the one
// reported. Whether a key is there is left to hasKey; no value is looked at here.
std::string protocolRefusal(const std::string &action, const std::string &method, const ActionQueryKeys &hasKey,
                            int &status)
{
    const auto &table = actionProtocols();
    // Found with find, since the table is const and an unknown action must not add a row.
    const auto it = table.find(action);
    if (it == table.end()) {
        status = 404;
        return "no action " + action;
    }
    const ActionProtocol &p = it->second;
    // The method is judged before the keys: a GET of SaveDoc that also lacks CRC gets 405, not
    // 400.
    if (std::find(p.methods.begin(), p.methods.end(), method) == p.methods.end()) {
        status = 405;
        std::string allowed;
        // Joins the methods with " or " between them and none in front. A POST of DeInitSession is
        // answered "DeInitSession takes GET or PUT, not POST".
        for (const std::string &m : p.methods)
            allowed += (allowed.empty() ? "" : " or ") + m;
        return action + " takes " + allowed + ", not " + method;
    }
    // Every entry of the list has to be met, and the first one that is not ends the check.
    for (const std::string &key : p.keys) {
        bool found = false;
        // Walks the alternatives of one entry and stops at the first that is present. For
        // "PRODID|THEMEID|ACABADOID", 24 characters long, from is 0, 7 and 15, then 25, which ends
        // the loop. A plain key such as "CRC" takes a single pass.
        for (size_t from = 0; !found && from <= key.size();) {
            const size_t bar = key.find('|', from);
            // The last alternative has no bar after it, so its end is the length of the entry.
            // Using npos itself would make end + 1 wrap round to 0, and the loop would never
            // finish for a missing key.
            const size_t end = bar == std::string::npos ? key.size() : bar;
            // A plain assignment is enough, because the loop does not run again once found is
            // true.
            found = hasKey(key.substr(from, end - from));
            from = end + 1;
        }
        if (!found) {
            status = 400;
            // Names the whole entry, bars included, so the reader sees each key that would have
            // done: "GetTemplates: missing PRODID|THEMEID|ACABADOID".
            return action + ": missing " + key;
        }
    }
    // Empty means accepted. Keys of the query that the row does not list are not reported, and
    // status keeps the value the caller gave it.
    return {};
}

} // namespace lab
