// The queries for the user's projects, one project, one invoice and the
// store's orders with their record readers; the Facebook login check and
// redirect addresses; a template's resources.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "ustrutils.h"
#include "uwebproj.h"
#include "xmldom.h"

#include <QBuffer>
#include <QSaveFile>
#include <QUrl>

namespace {

using serverrequests::enc;

// A day number at double precision; 0 when it is not a number.
double dayNumber(const QString &text)
{
    // A date that cannot be read becomes 0 instead of an exception, so one bad record does not
    // cost GetWebProjects its whole list. Double precision matters here: near 45000 a float moves
    // in steps of 1/256 day, about 5.6 minutes.
    try {
        return DecimalStrToFloat(text);
    } catch (const std::exception &) {
        return 0;
    }
}

// The caller supplies the document and keeps it alive while it reads the returned node. A reply
// without a root throws with its size in the message, so an empty one shows as "ms.size=0".
XmlNode rootOf(XmlDocument &doc, const QByteArray &reply)
{
    doc.parseRootOptional(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("root=nil:ms.size=") + QString::number(reply.size()));
    return root;
}

} // namespace

// Only the name is percent-decoded. Page count and deletable flag fall back to 0 and false when
// they cannot be read. The arguments follow the constructor's order, and several neighbours are
// plain attribute texts, so the compiler would not notice two of them swapped.
std::unique_ptr<TwebProj> TBaseHttpUtil::ProjFromNode(const XmlNode &node)
{
    // The date at double precision: at single precision a day number near
    // 45000 keeps its time of day only to minutes.
    return std::make_unique<TwebProj>(node.attribute("id"), percentDecodeOrRaw(node.attribute("name")),
                                      dayNumber(node.attribute("date")), node.attribute("userid"),
                                      node.attribute("productid"), node.attribute("themeid"),
                                      node.attribute("entornoid"), StrToIntDefault(node.attribute("fisicalpages"), 0),
                                      StrToBoolDefault(node.attribute("nodeletable"), false));
}

// Reads the same attributes as ProjFromNode up to the page count, but ends with the project id in
// place of the deletable flag.
std::unique_ptr<TwebInvoice> TBaseHttpUtil::InvoiceFromNode(const XmlNode &node)
{
    return std::make_unique<TwebInvoice>(node.attribute("id"), percentDecodeOrRaw(node.attribute("name")),
                                         dayNumber(node.attribute("date")), node.attribute("userid"),
                                         node.attribute("productid"), node.attribute("themeid"),
                                         node.attribute("entornoid"),
                                         StrToIntDefault(node.attribute("fisicalpages"), 0),
                                         node.attribute("projectid"));
}

// An empty list means that the reply had a root without "item" children. A failed request or a
// reply without a root throws instead.
std::vector<std::unique_ptr<TwebProj>> TBaseHttpUtil::GetWebProjects(const QString &userid)
{
    const QByteArray reply =
        GetCached(getBASE_URL() + QStringLiteral("/GetUserProjects?USERID=") + enc(userid), true, false, true, false);
    XmlDocument doc;
    const XmlNode root = rootOf(doc, reply);
    std::vector<std::unique_ptr<TwebProj>> list;
    for (const XmlNode &item : root.children("item"))
        list.push_back(ProjFromNode(item));
    return list;
}

std::unique_ptr<TwebProj> TBaseHttpUtil::GetProjectInfo(const QString &projectid)
{
    const QByteArray reply = GetCached(getBASE_URL() + QStringLiteral("/GetProjectInfo?PROJECTID=") + enc(projectid),
                                       true, false, true, false);
    XmlDocument doc;
    // Here the root element is itself the record, not a list around "item" nodes as in
    // GetWebProjects.
    return ProjFromNode(rootOf(doc, reply));
}

// As with GetProjectInfo the root is the record, and failures reach the caller as exceptions.
std::unique_ptr<TwebInvoice> TBaseHttpUtil::GetInvoiceInfo(const QString &invoiceid)
{
    const QByteArray reply = GetCached(getBASE_URL() + QStringLiteral("/GetInvoiceInfo?ORDERID=") + enc(invoiceid) +
                                           QStringLiteral("&KEY=") + AnsiKeyStub({}),
                                       true, false, false, false);
    XmlDocument doc;
    return InvoiceFromNode(rootOf(doc, reply));
}

// The reply goes into ss unparsed, so the caller has to pass a device open for writing and read
// the orders from it. The client is chosen by whether the base address uses https.
void TBaseHttpUtil::GetComandes(const QString &storeid, QIODevice *ss)
{
    auto hc = CreateHttpClient(IsHttpsUrl(getBASE_URL()));
    HttpGetCached(hc.get(), getBASE_URL() + QStringLiteral("/GetComandes?STORE=") + enc(storeid), ss, true, false, true,
                  false);
}

void TBaseHttpUtil::GetComanda(const QString &orderid, QIODevice *ss)
{
    auto hc = CreateHttpClient(IsHttpsUrl(getBASE_URL()));
    HttpGetCached(hc.get(), getBASE_URL() + QStringLiteral("/GetComanda?ORDERID=") + enc(orderid), ss, true, false, true,
                  false);
}

// ------------------------------------------------------------------ THttpUtil

QString THttpUtil::GetFBAutorizeUrl() const
{
    // The path starts with a slash, so a configured module address should come without one at its
    // end.
    return (fbModuleUrl.isEmpty() ? getBASE_URL() : fbModuleUrl) + QStringLiteral("/FB_Autorize");
}

// Both ids travel in the one USERID parameter, joined by an underscore: user 12 and project 34
// give USERID=12_34. The text is appended directly, so a configured canvas address must already
// end in "?" or "&", as the default does.
QString THttpUtil::GetFBViewProjUrl(const QString &userid, const QString &projectid) const
{
    const QString canvas = fbCanvasUrl.isEmpty() ? getBASE_URL() + QStringLiteral("/FB_Canvas?") : fbCanvasUrl;
    return canvas + QStringLiteral("USERID=") + enc(userid) + QLatin1Char('_') + enc(projectid);
}

QString THttpUtil::CheckFBLogin(const QString &checkid)
{
    const QString url = (fbModuleUrl.isEmpty() ? getBASE_URL() : fbModuleUrl) + QStringLiteral("/FB_Check?ID=") +
                        enc(checkid);
    // The reply is a login code: it never travels in clear beyond this
    // machine, and nothing here writes it to a log.
    const QUrl u(url);
    const QString host = u.host().toLower();
    // QUrl returns an IPv6 host without its brackets, hence "::1" and not "[::1]". The host was
    // put in lower case above, so "LOCALHOST" matches too.
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1") ||
                          host.startsWith(QLatin1String("127."));
    // This stands before the request, so a refused address is never contacted.
    if (!IsHttpsUrl(url) && !loopback)
        throw Exception(QStringLiteral("CheckFBLogin: the check address is not secure"));
    return fromAnsi(directGet(url));
}

void THttpUtil::GetTemplateResources(const QString &name, const QString &id, const QString &filename)
{
    // Opened outside the try block: a file that cannot be created throws to the caller, while
    // later failures are only logged and the method returns normally.
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(filename, file.errorString()));
    try {
        const QString url = getBASE_URL() + QStringLiteral("/GetTemplateResources?TEMPLATENAME=") + enc(name) +
                            QStringLiteral("&PAGEID=") + enc(id);
        auto hc = CreateTransferClient(url);
        const THttpClient::TResponse r = hc->Get(url, &file);
        // The body of an error reply has been written to the temporary file by now, so the status
        // has to be checked before the commit.
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
        if (!file.commit())
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(filename, file.errorString()));
    } catch (const std::exception &e) {
        // An earlier file stays as it was: the download never replaced it.
        file.cancelWriting();
        Log(QStringLiteral("GetTemplateResources:") + name + QLatin1Char(':') + id + QLatin1Char(':') +
                exceptionMessage(e),
            true);
    }
}
