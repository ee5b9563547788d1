// The store's single files and small lists: fonts and font files, the store
// and sub-store logos, application data, finish textures; and the connection
// test.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "fileio.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwebfont.h"
#include "xmldom.h"

#include <QBuffer>
#include <QSaveFile>

namespace storeassets {

// Fetches the store's small assets by URL and hands them over as font objects, as bytes in a
// stream, or as a file on disk. Font lists are parsed from XML, one object per FONT element; the
// other downloads are passed on as raw bytes. The URL builders are separate methods which the
// matching downloads call, so both use the same address. Failures are reported differently: the
// logo calls rethrow with the file name in front, the texture download and the connection test
// return false, and the rest let the exception through.
std::unique_ptr<TWebFont> fontFromNode(const XmlNode &n)
{
    auto f = std::make_unique<TWebFont>();
    f->name = PercentDecode(n.attribute("NAME"));
    f->filename = PercentDecode(n.attribute("FILENAME"));
    // The flags are read leniently: a value that can't be read as a boolean gives false, and the
    // correction below falls back to 0. One odd attribute thus doesn't cost the store its whole
    // font list.
    f->system = StrToBoolDefault(n.attribute("SYSTEM"), false);
    f->default_ = StrToBoolDefault(n.attribute("DEFAULT"), false);
    f->_deprecated = StrToBoolDefault(n.attribute("DEPRECATED"), false);
    f->bold = StrToBoolDefault(n.attribute("BOLD"), false);
    f->italic = StrToBoolDefault(n.attribute("ITALIC"), false);
    f->underline = StrToBoolDefault(n.attribute("UNDERLINE"), false);
    f->vec_rise_correction_pc = StrToFloatDefault(n.attribute("VEC_RISE_CORRECTION"), 0);
    f->id = n.attribute("ID");
    return f;
}

// Writes at the stream's current position and doesn't clear what is there. Empty input writes
// nothing and is no error; a short write, or the -1 of a failed one, differs from the size and
// throws.
void writeTo(QIODevice *ms, const QByteArray &bytes)
{
    if (!bytes.isEmpty() && ms->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("write failed: ") + ms->errorString());
}

} // namespace storeassets

std::vector<std::unique_ptr<TWebFont>> TBaseHttpUtil::getfonts(const QString &storeid)
{
    const QByteArray ms = GetCached(getBASE_URL() + QStringLiteral("/GetFonts?STOREID=") + serverrequests::enc(storeid),
                                    true, true, true, DbCacheSwitch());
    XmlDocument doc;
    doc.parseRootOptional(ms);
    std::vector<std::unique_ptr<TWebFont>> fonts;
    const XmlNode root = doc.documentElement();
    // A reply without a root element means a store with no fonts, so the result is an empty list
    // and not an exception.
    if (root.isNull())
        return fonts;
    for (const XmlNode &n : root.children("FONT"))
        fonts.push_back(storeassets::fontFromNode(n));
    return fonts;
}

std::unique_ptr<TThreadObjectList<TWebFont>> TBaseHttpUtil::getfonts2(const QString &storeid)
{
    auto list = std::make_unique<TThreadObjectList<TWebFont>>();
    // Each font passes from its unique_ptr to a shared_ptr, leaving the temporary vector with null
    // entries. If getfonts throws, the half-made list is freed and the exception goes on.
    for (auto &f : getfonts(storeid))
        list->Add(std::shared_ptr<TWebFont>(std::move(f)));
    return list;
}

// The base address must come without a trailing slash, since the path added here begins with one.
// The name and the store id are encoded separately, so an ampersand in a file name can't start a
// new parameter.
QString TBaseHttpUtil::getfonturl(const QString &url, const QString &filename, const QString &storeid)
{
    return url + QStringLiteral("/GetFont?FILENAME=") + serverrequests::enc(filename) + QStringLiteral("&STOREID=") +
           serverrequests::enc(storeid);
}

std::unique_ptr<QIODevice> TBaseHttpUtil::getfont(const QString &filename, const QString &storeid)
{
    auto ms = std::make_unique<QBuffer>();
    // The bytes must go in before the buffer is opened, because QBuffer ignores setData while it
    // is open. Opening then leaves the position at 0, ready to read. An empty reply gives an empty
    // buffer, never a null pointer.
    ms->setData(GetCached(getfonturl(getBASE_URL(), filename, storeid), true, false, false, false));
    ms->open(QIODevice::ReadWrite);
    return ms;
}

QString TBaseHttpUtil::GetLogourl(const QString &url, const QString &filename)
{
    // Just the file name is sent; folders in front of it are dropped, so callers may pass a full
    // path.
    return url + QStringLiteral("/GetLogo?FILE=") + serverrequests::enc(ExtractFileName(filename));
}

QString TBaseHttpUtil::GetLogoSubstoreurl(const QString &url, const QString &filename)
{
    return url + QStringLiteral("/GetLogoSubstore?FILE=") + serverrequests::enc(ExtractFileName(filename));
}

void TBaseHttpUtil::GetLogo(const QString &filename, QIODevice *ms)
{
    try {
        storeassets::writeTo(ms, GetCached(GetLogourl(getBASE_URL(), filename), true, false, false, false));
        // Writing leaves the position at the end, where a reader would find nothing.
        ms->seek(0);
    } catch (const std::exception &e) {
        // The name goes in front as the caller gave it, with its folders. A failed write, thrown
        // as EFileError, also leaves here as a plain Exception, so callers can't tell the causes
        // apart by type.
        throw Exception(filename + QLatin1Char(':') + exceptionMessage(e));
    }
}

// Works like GetLogo, with the sub-store address in place of the store's.
void TBaseHttpUtil::GetLogoSubStore(const QString &filename, QIODevice *ms)
{
    try {
        storeassets::writeTo(ms, GetCached(GetLogoSubstoreurl(getBASE_URL(), filename), true, false, false, false));
        ms->seek(0);
    } catch (const std::exception &e) {
        throw Exception(filename + QLatin1Char(':') + exceptionMessage(e));
    }
}

// The query is put after the question mark unchanged, so its values must already be encoded.
void TBaseHttpUtil::GetAppData(const QString &queryparams, QIODevice *ms)
{
    // The caller composes the query itself.
    storeassets::writeTo(
        ms, GetCached(getBASE_URL() + QStringLiteral("/GetAppData?") + queryparams, true, false, false, false));
    // Rewound, as the cores leave a stream.
    ms->seek(0);
}

bool TBaseHttpUtil::GetSubAcabadoTexture(const QString &texture, const QString &filename)
{
    try {
        const QByteArray picture =
            GetCached(getBASE_URL() + QStringLiteral("/GetSubAcabadoTexture?TEXTURE=") + serverrequests::enc(texture),
                      true, false, false, false);
        // An empty reply is no texture: said, not taken for a success.
        if (picture.isEmpty())
            throw Exception(QStringLiteral("empty reply"));
        // QSaveFile writes to a temporary file and puts it under the final name at commit. If a
        // step fails, an existing file of that name stays as it was and the partial one is
        // discarded.
        QSaveFile file(filename);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
            throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(filename, file.errorString()));
        return true;
    } catch (const std::exception &e) {
        // Download, empty reply and disk errors all end here, so the caller sees one false and the
        // log holds the reason with both names.
        Log(QStringLiteral("GetSubAcabadoTexture:") + exceptionMessage(e) + QLatin1Char(':') + texture +
                QLatin1Char(':') + filename,
            true);
        return false;
    }
}

bool TBaseHttpUtil::CheckConnection(const TProxyinfo *proxyinfo)
{
    QString base;
    try {
        // The base address may itself fail to resolve; that counts as no connection and doesn't
        // throw.
        base = getBASE_URL();
    } catch (const std::exception &) {
        return false;
    }
    return CheckConnection(base, proxyinfo);
}

bool TBaseHttpUtil::CheckConnection(const QString &urlin, const TProxyinfo *)
{
    try {
        const QString url = urlin + QStringLiteral("/Ping?DOWNLOADID=") + serverrequests::enc(bookConfig().DOWNLOADID);
        auto hc = CreateHttpClient(IsHttpsUrl(url));
        // Must be set before the request, so that a silent server ends the test with false at the
        // deadline.
        hc->TotalTimeout = connectionTestDeadlineMs;
        QString reply;
        HttpGetString(hc.get(), url, reply, false, false, false, false);
        // A reply alone is not enough: a page with other text, such as a network's login page,
        // gives false.
        return reply == QLatin1String("Ping");
    } catch (const std::exception &) {
        return false;
    }
}
