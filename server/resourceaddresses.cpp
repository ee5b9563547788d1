// The address builders of pictures, thumbnails, uploads and the shop jump,
// and the small calls beside them: deleting a project on the server and a
// session's capture or log.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "catalogueaddresses.h"
#include "exceptions.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>
#include <QStringBuilder>

namespace {

using serverrequests::enc;

// Only ico is encoded: url must come without a trailing slash and action must already be fit for
// an address. With base B, "GetMaskIco" and "a1" this gives B/GetMaskIco?ICO=a1. The QString
// return type makes the % chain join here in one go, so no half-built expression leaves the
// function.
QString icoUrl(const QString &url, const char *action, const QString &ico)
{
    return url % QLatin1Char('/') % QLatin1String(action) % QLatin1String("?ICO=") % enc(ico);
}

// A new GUID makes the address differ on each call, so a cache that goes by address finds no
// earlier copy. With nocache false nothing is added, and the address stays the same from call to
// call.
QString dummy(bool nocache)
{
    return nocache ? QStringLiteral("&DUMMY=") + NewGuidString() : QString();
}

} // namespace

// Turns a project's file name into the id sent as PROJECTID. Deleting, saving and downloading all
// go through here, so a change alters the id under which each of them names a project.
QString FileNameNoExtension(const QString &path)
{
    return FileBaseName(path);
}

QString AnsiKeyStub(const QByteArray &)
{
    return {};
}

QString TBaseHttpUtil::GetProdicourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetProductIco", ico);
}

// The value travels as IMAGE, not ICO, which is why icoUrl does not serve here.
QString TBaseHttpUtil::GetProdimaurl(const QString &url, const QString &ima)
{
    return url % QLatin1String("/GetProductImage?IMAGE=") % enc(ima);
}

QString TBaseHttpUtil::GetTemaicourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetThemeICO", ico);
}

QString TBaseHttpUtil::GetFondoicourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetFondoIco", ico);
}

QString TBaseHttpUtil::GetClipArticourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetClipArtIco", ico);
}

QString TBaseHttpUtil::GetMaskicourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetMaskIco", ico);
}

QString TBaseHttpUtil::GetFrameicourl(const QString &url, const QString &ico)
{
    return icoUrl(url, "GetFrameIco", ico);
}

// The catalogue's readers build the same addresses.
QString TBaseHttpUtil::GetAcabadoIcourl(const QString &url, const QString &image)
{
    return acabadoIcoUrl(url, image);
}

QString TBaseHttpUtil::GetAcabadoImageurl(const QString &url, const QString &image, bool injng)
{
    return acabadoImageUrl(url, image, injng);
}

// Only the name part of filename is sent, so a full local path may be passed.
// THttpUtil::GetExistsLocalResource asks this address and reads the answer.
QString TBaseHttpUtil::GetExistsLocalReourceUrl(const QString &url, const QString &filename, const QString &userid,
                                                const QString &projectid)
{
    return url + QStringLiteral("/ExistsLocalResource?FILE=") + enc(ExtractFileName(filename)) +
           QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") + enc(projectid);
}

// User and project share the one USERID value, joined by an underscore: user 7 and project abc
// give USERID=7_abc. There is no separate PROJECTID here, unlike in most of the other addresses.
QString TBaseHttpUtil::GetFBViewProjImaUrl(const QString &url, const QString &userid, const QString &projectid,
                                           bool nocache)
{
    return url + QStringLiteral("/LoadMainThumb?USERID=") + enc(userid) + QLatin1Char('_') + enc(projectid) +
           dummy(nocache) + QStringLiteral("&KEY=") + AnsiKeyStub({});
}

// The page becomes a third part of the same value, as in USERID=7_abc_2. It is written as passed,
// with no shift between counting from 0 and from 1.
QString TBaseHttpUtil::GetFBViewProjImaUrl2(const QString &url, const QString &userid, const QString &projectid,
                                            qint32 page, bool nocache)
{
    return url + QStringLiteral("/LoadPageThumb?USERID=") + enc(userid) + QLatin1Char('_') + enc(projectid) +
           QLatin1Char('_') + QString::number(page) + dummy(nocache) + QStringLiteral("&KEY=") + AnsiKeyStub({});
}

QString TBaseHttpUtil::GetSessionImaUrl(const QString &url, const QString &sessionid)
{
    return url + QStringLiteral("/SessionThumb?SESSIONID=") + enc(sessionid) + QStringLiteral("&KEY=") +
           AnsiKeyStub({});
}

// The argument is called sessionid but is sent as ORDERID. FIRST and LOW are fixed, so a caller
// cannot ask for anything else.
QString TBaseHttpUtil::GetInvoiceImaUrl(const QString &url, const QString &sessionid)
{
    return url + QStringLiteral("/LoadOrderThumbs?ORDERID=") + enc(sessionid) +
           QStringLiteral("&FIRST=TRUE&LOW=TRUE&KEY=") + AnsiKeyStub({});
}

// url and xmldata are carried whole as query values. Without the encoding, an "&" or "=" inside
// them would be read as part of the outer address.
QString TBaseHttpUtil::GetLaunchurl_URl(const QString &baseurl, const QString &url, const QString &xmldata,
                                        const QString &store, const QString &substore, const QString &prodcode)
{
    return baseurl + QStringLiteral("/LaunchURL?URL=") + enc(url) + QStringLiteral("&XMLDATA=") + enc(xmldata) +
           QStringLiteral("&STORE=") + enc(store) + QStringLiteral("&SUBSTORE=") + enc(substore) +
           QStringLiteral("&PRODCODE=") + enc(prodcode);
}

// Ends in an open "&FILE=": the caller must append the encoded bare file name, as GetImageResource
// does. A new parameter therefore has to go before FILE, never after it.
QString TBaseHttpUtil::GetUrlDocResource(const QString &url, const QString &size, const QString &userid,
                                         const QString &projectid, bool injng, bool inwebp)
{
    return url + QStringLiteral("/GetWeb2LocalResource?SIZE=") + enc(size) + QStringLiteral("&USERID=") + enc(userid) +
           QStringLiteral("&PROJECTID=") + enc(projectid) + QStringLiteral("&ACCEPTJNG=") + BoolToStr(injng) +
           QStringLiteral("&ACCEPTWEBP=") + BoolToStr(inwebp) + QStringLiteral("&FILE=");
}

// Left open at "&FILE=" like GetUrlDocResource, for the caller to add the encoded name.
QString TBaseHttpUtil::GetDBZipItemUrl(const QString &url, const QString &size, const QString &userid,
                                       const QString &projectid, const QString &zipdir)
{
    return url + QStringLiteral("/GetWeb2LocalZipDBResource?SIZE=") + enc(size) + QStringLiteral("&USERID=") +
           enc(userid) + QStringLiteral("&PROJECTID=") + enc(projectid) + QStringLiteral("&DIR=") + enc(zipdir) +
           QStringLiteral("&FILE=");
}

// Uses the object's own base address, where the builders above take it as an argument.
// EXTRAQUALITY is sent only when wanted; it is left out rather than sent as false.
QString TBaseHttpUtil::GetUrlPutResource(const QString &filename, const QString &userid, const QString &projectid,
                                         bool extraquality) const
{
    QString url = getBASE_URL() + QStringLiteral("/PutLocalResource?FILE=") + enc(ExtractFileName(filename)) +
                  QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") + enc(projectid);
    if (extraquality)
        url += QStringLiteral("&EXTRAQUALITY=TRUE");
    return url;
}

QString TBaseHttpUtil::GetUrlgetQRCode(const QString &txt) const
{
    return getBASE_URL() + QStringLiteral("/GetQRCode?TXT=") + enc(txt);
}

// ------------------------------------------------------------------ small calls

bool TBaseHttpUtil::DelDoc(const QString &filename, const QString &userid)
{
    const QString url = getBASE_URL() + QStringLiteral("/DelDoc?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename));
    // Only the exact lower-case "ok" counts as deleted. "OK", an empty reply or an error text all
    // give false, so the caller does not learn the reason from the result.
    return fromAnsi(GetCached(url, true, false, true, false)) == QLatin1String("ok");
}

// Reads the whole reply into memory through a client made for this one call, without going through
// GetCached. Any status but 200 throws, so a returned array, even an empty one, means the server
// answered 200.
QByteArray TBaseHttpUtil::directGet(const QString &url, int timeoutMs)
{
    auto hc = CreateHttpClient(IsHttpsUrl(url));
    // Zero or a negative value keeps the client's own timeout. A positive one passes through
    // ServerTimeoutMs first, where an installed hook may change it.
    if (timeoutMs > 0)
        hc->ResponseTimeout = ServerTimeoutMs(timeoutMs);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    const THttpClient::TResponse r = hc->Get(url, &out);
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    return out.data();
}

namespace {
// Writes from the stream's current position and then rewinds it, so the caller can read at once.
// The stream must be open for writing and seekable; content it already held past the written bytes
// is not cut off.
void copyToStream(QIODevice *stream, const QByteArray &bytes)
{
    // write gives -1 on failure and may also take fewer bytes than offered; comparing with the
    // size catches both.
    if (!bytes.isEmpty() && stream->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("write failed: ") + stream->errorString());
    stream->seek(0);
}
} // namespace

// The reply is complete before ms is touched, so a failed request leaves the stream as it was.
// GetLog works the same way.
void TBaseHttpUtil::GetScreenShot(const QString &sessionid, QIODevice *ms)
{
    copyToStream(ms, directGet(getBASE_URL() + QStringLiteral("/GetSessionCapture?SESSIONID=") + enc(sessionid)));
}

void TBaseHttpUtil::GetLog(const QString &sessionid, QIODevice *ss)
{
    copyToStream(ss, directGet(getBASE_URL() + QStringLiteral("/GetSessionLog?SESSIONID=") + enc(sessionid)));
}

QString TBaseHttpUtil::ReadLog(const QString &filename)
{
    // Opened for reading only: the program writing it keeps writing.
    QFile f(filename);
    // Both texts go in with one arg call, so a "%2" inside the file name is not taken for a
    // placeholder.
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(filename, f.errorString()));
    return fromAnsi(f.readAll());
}

QString THttpUtil::GetSpellCheckUrl(const QString &baseurl)
{
    return baseurl + QStringLiteral("/SpellCheck");
}
