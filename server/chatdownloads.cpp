// The support chat's two calls and the download of any web address into a
// file (pictures of cloud services, help and price-list documents).
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "umsgchat.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>
#include <QUrl>

namespace {

using serverrequests::enc;

// Downloads come from cloud services and help links: web addresses only,
// never a local file or another scheme.
void requireWebAddress(const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw Exception(QStringLiteral("not an http or https address: ") + url);
}

} // namespace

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
            // Read whole: at single precision a day count keeps only about
            // two minutes of its time.
            msg->time = strToDoubleDefault(m.attribute("hora"), 0);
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
    try {
        const QString url = getBASE_URL() + QStringLiteral("/SetChatText?SESSIONID=") + enc(sessionid) +
                            QStringLiteral("&TEXT=") + enc(text) + QStringLiteral("&USERID=") + enc(userid) +
                            QStringLiteral("&TOID=") + enc(toid) + QStringLiteral("&STORE=") + enc(storeid);
        sessionstatus = GetCachedString(url, true, false, false, false);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("SetChatExt exception:") + exceptionMessage(e), true);
        return false;
    }
}

bool TBaseHttpUtil::GenericGet(const QString &url, const QString &filename, const QString &useragent)
{
    try {
        requireWebAddress(url);
        auto hc = CreateTransferClient(url);
        // The address is not the service's: its redirects move nothing.
        hc->OnRedirected = [](const QString &, const QString &) {};
        if (!useragent.isEmpty())
            hc->UserAgent = useragent;
        // Held in memory until it is whole: a failed attempt leaves no
        // partial bytes behind, and an earlier file stays until replaced.
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        HttpGetCached(hc.get(), url, &ms, true, false, false, false);
        serverrequests::replaceFileWith(filename, ms.data());
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("GenericGet exception:") + exceptionMessage(e) + QLatin1Char(':') + filename, true);
        return false;
    }
}
