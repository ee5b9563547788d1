// The server calls that the session makes: the server's price, interface
// texts, the support chat and the upload jobs of local pictures. (Template
// and temporary project documents are in projectfiles.cpp.)
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "fileio.h"
#include "picturesettings.h"
#include "udtptypes.h"
#include "ulangtext.h"
#include "umsgchat.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>
#include <QFile>

namespace {

using serverrequests::enc;

// One empty element of the price request: name and one attribute, its value
// escaped.
QString emptyElement(const char *name, const char *attribute, const QString &value)
{
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char(' ') + QLatin1String(attribute) +
           QStringLiteral("=\"") + value.toHtmlEscaped() + QStringLiteral("\" />");
}

float childNumber(const XmlNode &root, const char *name)
{
    const XmlNode n = root.firstChild(name);
    if (n.isNull())
        throw Exception(QStringLiteral("CheckPrice:") + QLatin1String(name) + QStringLiteral("=nil"));
    return StrToFloatDefault(n.text(), 0);
}

} // namespace

float TBaseHttpUtil::CheckPreu(const QString &prodid, int numpages, const QStringList *L,
                               const QStringList *LbaseTemplates, const QString &provincia, bool debug,
                               QString &debugstr, float &preu_pes, float &vat)
{
    debugstr.clear();
    QString body = QStringLiteral("<xml><acabados>");
    if (L)
        for (const QString &id : *L)
            body += emptyElement("acabado", "selected", id);
    body += QStringLiteral("</acabados><pages>");
    if (LbaseTemplates)
        for (const QString &id : *LbaseTemplates)
            body += emptyElement("page", "baseid", id);
    body += QStringLiteral("</pages></xml>");

    QString url = getBASE_URL() + QStringLiteral("/CheckPrice?PRODID=") + enc(prodid) + QStringLiteral("&NUMPAGES=") +
                  QString::number(numpages) + QStringLiteral("&PROV=") + enc(provincia);
    if (debug)
        url += QStringLiteral("&DEBUG=1");

    const QByteArray reply = PutCached(url, toAnsi(body));
    XmlDocument doc;
    doc.parse(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("CheckPrice:root=nil"));
    const float preu = childNumber(root, "preu");
    const float pes = childNumber(root, "preu_pes");
    const float iva = childNumber(root, "vat");
    preu_pes = pes;
    vat = iva;
    if (debug)
        debugstr = percentDecodeOrRaw(root.firstChild("log").text());
    return preu;
}

std::unique_ptr<TLangData> TBaseHttpUtil::GetLangs(const QString &preferedlang)
{
    auto result = std::make_unique<TLangData>();
    const QByteArray ms =
        GetCached(getBASE_URL() + QStringLiteral("/GetLangs?PREFLANG=") + enc(preferedlang), true, true, true, false);
    if (ms.isEmpty())
        throw Exception(QStringLiteral("GetLangs:stream.size=0"));
    XmlDocument doc;
    doc.parseRootOptional(ms);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("GetLangs:root=nil:ms.size=") + QString::number(ms.size()));
    const XmlNode general = root.firstChild("general");
    if (general.isNull())
        throw Exception(QStringLiteral("GetLangs:general=nil"));
    const XmlNode specific = root.firstChild("specific");
    if (specific.isNull())
        throw Exception(QStringLiteral("GetLangs:specific=nil"));
    for (const XmlNode &text : general.children("text")) {
        auto phrase = std::make_unique<TLangText>();
        for (const auto &[lang, value] : text.attributes())
            phrase->add(lang, PercentDecode(value));
        result->add(phrase.release());
    }
    result->especific->loadfromxml(specific);
    return result;
}

bool TBaseHttpUtil::GetChatText(const QString &sessionid, const QString &fromid, const QString &userid,
                                const QString &storeid, QList<TMsgChat *> &L, bool &isfromonline)
{
    QString url = getBASE_URL() + QStringLiteral("/GetChatText?SESSIONID=") + enc(sessionid);
    if (!userid.isEmpty())
        url += QStringLiteral("&USERID=") + enc(userid);
    if (!fromid.isEmpty())
        url += QStringLiteral("&FROMID=") + enc(fromid);
    if (!storeid.isEmpty())
        url += QStringLiteral("&STORE=") + enc(storeid);
    // The caller owns the messages: the list is emptied, not freed.
    L.clear();
    try {
        const QByteArray ms = GetCached(url, true, false, false, false);
        XmlDocument doc;
        doc.parse(ms);
        const XmlNode root = doc.documentElement();
        isfromonline = StrToBoolDefault(root.attribute("online"), false);
        for (const XmlNode &m : root.children("msg")) {
            auto msg = std::make_unique<TMsgChat>();
            msg->text = PercentDecode(m.attribute("text"));
            msg->userid = m.attribute("userid");
            msg->username = PercentDecode(m.attribute("username"));
            msg->time = static_cast<double>(StrToFloatDefault(m.attribute("hora"), 0));
            msg->sessionid = m.attribute("sessionid");
            L.append(msg.release());
        }
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("SetChatExt exception:") + exceptionMessage(e), true);
        return false;
    }
}

bool TBaseHttpUtil::SetChatText(const QString &sessionid, const QString &text, const QString &userid,
                                const QString &toid, const QString &storeid, QString &sessionstatus)
{
    const QString url = getBASE_URL() + QStringLiteral("/SetChatText?SESSIONID=") + enc(sessionid) +
                        QStringLiteral("&TEXT=") + enc(text) + QStringLiteral("&USERID=") + enc(userid) +
                        QStringLiteral("&TOID=") + enc(toid) + QStringLiteral("&STORE=") + enc(storeid);
    try {
        sessionstatus = GetCachedString(url, true, false, false, false);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("SetChatExt exception:") + exceptionMessage(e), true);
        return false;
    }
}

LocalResourcePtr THttpUtil::PutResource(const QString &filename, TNotifyEvent Onputted, bool putted, const QString &id,
                                         const Timainfo *imainfo, const QString &senderid, bool extraq)
{
    const auto hooks = serverClientHooks();
    const QString userid = hooks.userId ? hooks.userId() : QString();
    const QString projectid = FileNameNoExtension(currentProjectFileName());
    // The upload goes as "png" or "jpg"; the check asks for the name itself.
    const QString ext =
        ExtractFileExt(filename).toLower() == QLatin1String(".png") ? QStringLiteral(".png") : QStringLiteral(".jpg");
    const QString url = GetUrlPutResource(FileNameNoExtension(filename) + ext, userid, projectid, extraq);
    const QString url2 = GetExistsLocalReourceUrl(getBASE_URL(), filename, userid, projectid);
    return std::make_shared<TLocalResource>(url, url2, filename, std::move(Onputted), putted, id, imainfo, senderid);
}
