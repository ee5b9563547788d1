// Prices and orders: the server's price of a product with its finishes and
// pages, the check that a saved project can be ordered, and the order itself,
// placed with a ticket so that a lost reply is asked after and an order is
// never sent twice.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "clock.h"
#include "exceptions.h"
#include "usettings.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>
#include <QFile>

#include <optional>

namespace {

using serverrequests::enc;

constexpr int OrderTimeoutMs = 15000;
// Tied to the factor 10 in the waiting loop: ten waits report 10, 20 and so on up to 100. With
// another count the progress would stop short of 100 or pass it.
constexpr int OrderCheckWaits = 10;

// One empty element of the price request: name and one attribute, its value
// escaped so that a quote in an identifier cannot break the body.
QString priceElement(const char *name, const char *attribute, const QString &value)
{
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char(' ') + QLatin1String(attribute) +
           QStringLiteral("=\"") + value.toHtmlEscaped() + QStringLiteral("\" />");
}

// Reads one number of the price reply. A missing element fails the whole call with its name, such
// as "CheckPrice:vat=nil", while an element whose text is not a number counts as 0.
float priceNumber(const XmlNode &root, const char *name)
{
    const XmlNode n = root.firstChild(name);
    if (n.isNull())
        throw Exception(QStringLiteral("CheckPrice:") + QLatin1String(name) + QStringLiteral("=nil"));
    return StrToFloatDefault(n.text(), 0);
}

// The server's incident reference of a failed order call; empty without a
// reply or header, or with a header of blanks.
QString logHeader(const std::optional<THttpClient::TResponse> &reply)
{
    return reply ? fromAnsi(reply->header("log")).trimmed() : QString();
}

// A failed order call: the laboratory's own word as a refusal the customer
// may be shown, or the error itself (for the log) when the server gave none.
[[noreturn]] void failWithLog(const std::optional<THttpClient::TResponse> &reply, const QString &message)
{
    // The header is looked at before the message, so a reply carrying a log replaces the caller's
    // error text. Without a reply, as when the connection failed, message is what gets thrown.
    const QString log = logHeader(reply);
    if (!log.isEmpty())
        throw ELabRefusal(log);
    throw Exception(message);
}

} // namespace

// Sends the finishes and page templates as a small XML body and reads the price back from the
// reply. Either list may be null: its container is then sent empty. An id listed twice is sent
// twice, since each entry adds one element.
float TBaseHttpUtil::CheckPreu(const QString &prodid, int numpages, const QStringList *L,
                               const QStringList *LbaseTemplates, const QString &provincia, bool debug,
                               QString &debugstr, float &preu_pes, float &vat)
{
    debugstr.clear();
    QString body = QStringLiteral("<xml><acabados>");
    if (L)
        for (const QString &id : *L)
            body += priceElement("acabado", "selected", id);
    body += QStringLiteral("</acabados><pages>");
    if (LbaseTemplates)
        for (const QString &id : *LbaseTemplates)
            body += priceElement("page", "baseid", id);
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
    // The three numbers are read into locals first, so a reply lacking one throws before preu_pes
    // or vat is touched. debugstr, in contrast, was already emptied at the start.
    const float preu = priceNumber(root, "preu");
    const float pes = priceNumber(root, "preu_pes");
    const float iva = priceNumber(root, "vat");
    preu_pes = pes;
    vat = iva;
    if (debug)
        debugstr = percentDecodeOrRaw(root.firstChild("log").text());
    return preu;
}

// Anything thrown on the way, from the request to the reading of its answer, comes back as false,
// so false does not prove that the server examined the project.
bool TBaseHttpUtil::CheckDoc(const QString &userid, const QString &storeid, const QString &filename)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/CheckDoc?STORE=") + enc(storeid) +
                            QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") +
                            enc(FileNameNoExtension(filename));
        return StrToBool(fromAnsi(directGet(url)));
    } catch (const std::exception &) {
        return false;
    }
}

QString TBaseHttpUtil::SetDocEnCompra(const QString &userid, const QString &storeid, const QString &filename,
                                      const QString &lang, const QString &xmldata, const QString &xml, bool fromweb,
                                      const THttpPutProgress &OnProgress)
{
    return SetDocEnCompra(userid, storeid, filename, lang, xmldata, toAnsi(xml), fromweb, OnProgress);
}

// Places the order and returns the server's answer text. It sends once, sends again through the
// other client on status 411, and after a time-out waits and asks for the ticket's result.
QString TBaseHttpUtil::SetDocEnCompra(const QString &userid, const QString &storeid, const QString &filename,
                                      const QString &lang, const QString &xmldata, const QByteArray &ansiXml,
                                      bool fromweb, const THttpPutProgress &OnProgress)
{
    // Made once per call, before the first send: both sends and the later CheckInvoice question
    // carry this one ticket, which links them to a single order.
    const QString ticket = NewGuidString();
    // The shop's data block may hold "&" or "=": every value is encoded.
    const QString url = getBASE_URL() + QStringLiteral("/SetInvoice?FROMWEB=") +
                        (fromweb ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("&STORE=") +
                        enc(storeid) + QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") +
                        enc(FileNameNoExtension(filename)) + QStringLiteral("&LANG=") + enc(lang) +
                        QStringLiteral("&XMLDATA=") + enc(xmldata) + QStringLiteral("&TICKET=") + ticket +
                        QStringLiteral("&DOWNLOADID=") + enc(bookConfig().DOWNLOADID);
    const QString checkUrl = getBASE_URL() + QStringLiteral("/CheckInvoice?TICKET=") + ticket;

    QBuffer body;
    body.setData(ansiXml);
    body.open(QIODevice::ReadOnly);
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    serverrequests::ProgressLoan loan(FOnHttpWork, OnProgress);

    std::unique_ptr<THttpClient> hc;
    std::optional<THttpClient::TResponse> last;
    try {
        // Created inside the try: if this throws, hc is still null, and the handler then skips the
        // ticket check, which needs a client.
        hc = CreateTransferClient(url);
        hc->ResponseTimeout = ServerTimeoutMs(OrderTimeoutMs);
        // 411 is HTTP's Length Required. Starting from it lets forceoldhttpclient skip the first
        // send and reach the fallback through the same test.
        int status = 411;
        if (!forceoldhttpclient) {
            last = hc->Put(url, &body, &reply);
            status = last->status;
        }
        if (status == 411) {
            auto fallback = CreateIndyClient(IsHttpsUrl(url));
            fallback->ResponseTimeout = ServerTimeoutMs(OrderTimeoutMs);
            // The first send may have read the body to its end and left an error text in reply.
            // Both are set back, or the second request would lack its content and the answer could
            // hold old bytes.
            body.seek(0);
            reply.buffer().clear();
            reply.seek(0);
            // Forgets the 411 reply, so that a failure of the second send is not explained with
            // the log header of the first.
            last.reset();
            try {
                last = fallback->Put(url, &body, &reply);
            } catch (...) {
                FreeIndyClient(fallback);
                throw;
            }
            FreeIndyClient(fallback);
            status = last->status;
        }
        if (status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(status));
        return fromAnsi(reply.data());
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        // A time-out of either send lands here. The question goes out through hc, the first
        // client, because the fallback is already freed.
        if (message.contains(QLatin1String("(12002)")) && hc) {
            // The order may have arrived although its reply did not: wait,
            // then ask after the ticket instead of ordering again.
            for (int n = 1; n <= OrderCheckWaits; ++n) {
                Clock::sleepMs(serverrequests::LostReplyWaitMs);
                if (OnProgress)
                    OnProgress(nullptr, 10 * n);
            }
            QString result;
            try {
                QBuffer check;
                check.open(QIODevice::ReadWrite);
                if (hc->Get(checkUrl, &check).status == 200)
                    result = fromAnsi(check.data());
            } catch (const std::exception &) {
                // The check is a second chance only; its failure changes nothing.
            }
            // No answer for the ticket, or a failed check, leaves the order unconfirmed. The error
            // then carries the class name of the original exception instead of its message.
            if (result.isEmpty())
                throw Exception(ExceptionClassName(e));
            return result;
        }
        if (message.contains(QLatin1String("(12029)")))
            throw Exception(ExceptionClassName(e));
        // last holds a reply only when the latest send came back, so for a status such as 500 its
        // log header decides between a refusal and a plain error.
        failWithLog(last, message);
    }
}

// Orders from a file: the open file itself is the request body, and SIZE announces its length in
// bytes. No ticket is sent, so a failure is thrown to the caller without asking the server again.
QString TBaseHttpUtil::SetPdfEnCompra(const QString &userid, const QString &storeid, const QString &productid,
                                      int fisicalpages, const QString &filename, const QString &lang,
                                      const QString & /*xml: the server takes the file alone*/)
{
    QFile file(filename);
    serverrequests::openShared(file);
    const QString url = getBASE_URL() + QStringLiteral("/SetInvoicePdf?STORE=") + enc(storeid) +
                        QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&LANG=") + enc(lang) +
                        QStringLiteral("&PRODID=") + enc(productid) + QStringLiteral("&PAGES=") +
                        QString::number(fisicalpages) + QStringLiteral("&SIZE=") + QString::number(file.size());
    auto hc = CreateTransferClient(url);
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    const THttpClient::TResponse r = hc->Put(url, &file, &reply);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    return fromAnsi(reply.data());
}

// Sends xml for the order named by orderid; projid goes out as given, not cut from a file name.
// last is declared outside the try so that the handler can still read the log header of a reply
// with a bad status.
void TBaseHttpUtil::ModifInvoice(const QString &userid, const QString &projid, const QString &orderid,
                                 const QString &storeid, const QString &xml)
{
    std::optional<THttpClient::TResponse> last;
    try {
        const QString url = getBASE_URL() + QStringLiteral("/ModifInvoice?STORE=") + enc(storeid) +
                            QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") + enc(projid) +
                            QStringLiteral("&ORDERID=") + enc(orderid);
        auto hc = CreateHttpClient(IsHttpsUrl(url));
        QBuffer body;
        body.setData(toAnsi(xml));
        body.open(QIODevice::ReadOnly);
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        last = hc->Put(url, &body, &reply);
        if (last->status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(last->status));
    } catch (const std::exception &e) {
        failWithLog(last, exceptionMessage(e));
    }
}
