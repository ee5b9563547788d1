// The shop account's server calls: the login, the sub-store's logo and the
// password reminder, and the login's scrambler.
#include "serverrequests.h"
#include "uhttputil.h"
#include "umagento.h"

#include "buildsettings.h"
#include "exceptions.h"
#include "usettings.h"
#include "ustrutils.h"
#include "xmldom.h"

namespace {

using serverrequests::enc;

// PROF goes out as -1 for a professional account and 0 otherwise.
QString shopBool(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

// The document comes from the caller, so it is still there while the caller walks the nodes.
// action only names the call in the error text.
XmlNode shopReplyRoot(XmlDocument &doc, const QByteArray &reply, const char *action)
{
    doc.parseRootOptional(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QLatin1String(action) + QStringLiteral(": no root element"));
    return root;
}

// A required element of a reply; its absence fails the call before any
// output changes.
XmlNode requiredChild(const XmlNode &parent, const char *name, const char *action)
{
    // The text names the call and the element, for example "MagentoLogin: missing TARIFA".
    const XmlNode n = parent.firstChild(name);
    if (n.isNull())
        throw Exception(QLatin1String(action) + QStringLiteral(": missing ") + QLatin1String(name));
    return n;
}

QString decodedText(const XmlNode &n)
{
    return percentDecodeOrRaw(n.text());
}

} // namespace

// Each byte of the UTF-8 text is combined with a running 16-bit key and written as two upper-case
// hex digits, so the result is twice as long as the bytes: "é" has two bytes and gives four
// digits. User name and password start from different keys. Empty text gives an empty result.
QString scrambleLoginValue(const QString &text, bool password)
{
    const QByteArray bytes = text.toUtf8();
    quint16 key = quint16(password ? PHOTOBOOK_LOGIN_PWD_KEY : PHOTOBOOK_LOGIN_USER_KEY);
    static const char hexDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // The key's high byte masks the character. With a key of 0x1234, "A" (0x41) becomes 0x41 ^
        // 0x12 = 0x53, written as "53". The cast to quint8 keeps bytes above 127 from turning
        // negative.
        const quint8 x = quint8(quint8(c) ^ (key >> 8));
        // The next key depends on the scrambled byte x, not on the plain one, so the order of
        // these two lines matters. The product may overflow 32 bits without harm, because it is
        // unsigned and just its low 16 bits are kept.
        key = quint16((quint32(x + key) * quint32(PHOTOBOOK_LOGIN_MULT) + quint32(PHOTOBOOK_LOGIN_ADD)) & 0xFFFF);
        out += QLatin1Char(hexDigits[x >> 4]);
        out += QLatin1Char(hexDigits[x & 15]);
    }
    return out;
}

// Returns the reply's ID, or an empty string when the reply holds none; transport errors and
// incomplete replies throw. distribid is sent with the request and, after a successful login,
// replaced by the distributor that the server names.
QString TBaseHttpUtil::CheckMagentoLogin(const QString &storeid, QString &distribid, bool profesional,
                                         const QString &user, const QString &pwd, QString &name, QString &gender,
                                         TDateTime &birthdate, QString &xmldata, QString &urllogin,
                                         TProvinciaData &provinciapredef, QByteArray &mslogo2, QString &tarifa,
                                         QList<TWebLink *> *Links)
{
    // Cleared before the request, so a refused or failed login shows nothing of the person before.
    // The logo, tarifa, the login address and the province data keep their values until a login
    // succeeds.
    name.clear();
    gender.clear();
    xmldata.clear();
    birthdate = 0;
    // The address carries the scrambled values only; the log lines of the
    // cores hide them as well.
    const QString url = getBASE_URL() + QStringLiteral("/MagentoLogin?PROF=") + shopBool(profesional) +
                        QStringLiteral("&DISTRIB=") + enc(distribid) + QStringLiteral("&STORE=") + enc(storeid) +
                        QStringLiteral("&USER=") + enc(scrambleLoginValue(user, false)) + QStringLiteral("&PWD=") +
                        enc(scrambleLoginValue(pwd, true)) + QStringLiteral("&V=3");
    QByteArray reply;
    try {
        reply = GetCached(url, true, true, true, false);
    } catch (const std::exception &e) {
        // The message names the address; callers log it.
        throw Exception(redactSecrets(exceptionMessage(e)));
    }

    const char *action = "MagentoLogin";
    XmlDocument doc;
    const XmlNode root = shopReplyRoot(doc, reply, action);
    const QString result = root.firstChild("ID").text();
    // An empty ID ends the call before the required elements are looked for, so a refusal doesn't
    // need to carry them.
    if (result.isEmpty())
        return {};

    // Every required element is there before anything is taken over.
    const XmlNode logo = requiredChild(root, "DISTRIBLOGO", action);
    const XmlNode tarifaNode = requiredChild(root, "TARIFA", action);
    const XmlNode distrib = requiredChild(root, "DISTRIB", action);
    const XmlNode nameNode = requiredChild(root, "NAME", action);
    const XmlNode urlNode = requiredChild(root, "URLLOGIN", action);
    const XmlNode prov = requiredChild(root, "PROVPREDEF", action);
    const XmlNode provName = requiredChild(prov, "PROVNAME", action);
    const XmlNode provVat = requiredChild(prov, "PROVVAT", action);
    const XmlNode provZona = requiredChild(prov, "PROVZONA", action);
    const XmlNode data = requiredChild(root, "DATA", action);

    mslogo2 = QByteArray::fromBase64(logo.text().toLatin1());
    tarifa = decodedText(tarifaNode);
    distribid = distrib.text();
    name = decodedText(nameNode);
    // Gender and birth date are optional; without them the empty text and the 0 set at the start
    // remain.
    if (const XmlNode g = root.firstChild("GENDER"); !g.isNull())
        gender = decodedText(g);
    if (const XmlNode b = root.firstChild("BIRTHDATE"); !b.isNull())
        birthdate = strToDoubleDefault(b.text(), 0);
    urllogin = decodedText(urlNode);
    provinciapredef.name = decodedText(provName);
    // The rate is percent-decoded before it is read as a number; text that is no number gives 0.
    provinciapredef.vat = StrToFloatDefault(decodedText(provVat), 0);
    provinciapredef.zona = decodedText(provZona);
    xmldata = data.text();
    // A null Links means that the caller doesn't want the links. Otherwise they are added behind
    // those already in the list, which is not emptied here, as new objects that the list holds by
    // raw pointer.
    if (Links) {
        if (const XmlNode links = root.firstChild("LINKS"); !links.isNull())
            for (const XmlNode &l : links.childElements())
                Links->append(new TWebLink(percentDecodeOrRaw(l.attribute("NAME")),
                                           percentDecodeOrRaw(l.attribute("URL"))));
    }
    return result;
}

// Fetches logo and login address for a sub-store and, when the reply has them, new registration
// addresses. Both required elements are checked before either output changes.
void TBaseHttpUtil::CheckMagentoSecundaryLogo(const QString &storeid, const QString &substoreid,
                                              const QString &distribid, bool profesional, QByteArray &mslogo2,
                                              QString &urllogin)
{
    const QString url = getBASE_URL() + QStringLiteral("/MagentoLogo?PROF=") + shopBool(profesional) +
                        QStringLiteral("&DISTRIB=") + enc(distribid) + QStringLiteral("&STORE=") + enc(storeid) +
                        QStringLiteral("&SUBSTORE=") + enc(substoreid);
    const QByteArray reply = GetCached(url, true, true, true, false);

    const char *action = "MagentoLogo";
    XmlDocument doc;
    const XmlNode root = shopReplyRoot(doc, reply, action);
    const XmlNode logo = requiredChild(root, "DISTRIBLOGO", action);
    const XmlNode urlNode = requiredChild(root, "URLLOGIN", action);
    mslogo2 = QByteArray::fromBase64(logo.text().toLatin1());
    urllogin = decodedText(urlNode);
    const XmlNode reg = root.firstChild("register");
    if (reg.isNull())
        return;
    // These are the live installation values, so the new addresses apply to the whole program and
    // not just to this call's outputs.
    BookConfigValues &cfg = bookConfig();
    const std::pair<const char *, QString *> targets[] = {
        {"url", &cfg.REGISTER_URL},   {"url2", &cfg.REGISTER_URL2}, {"url3", &cfg.REGISTER_URL3},
        {"url4", &cfg.REGISTER_URL4}, {"url5", &cfg.REGISTER_URL5},
    };
    for (const auto &[childName, target] : targets) {
        const XmlNode u = reg.firstChild(childName);
        if (u.isNull())
            continue;
        const QString value = percentDecodeOrRaw(u.text());
        // An empty address is treated like a missing one: the installation keeps the address it
        // has.
        if (!value.isEmpty())
            *target = value;
    }
}

// Passes on the number the server answers with. A reply that is no whole decimal number gives
// -1000: "3" returns 3, "OK" returns -1000.
qint32 TBaseHttpUtil::RememberPWd(const QString &distrib, const QString &user, const QString &storeid)
{
    const QString url = getBASE_URL() + QStringLiteral("/rememberpwd?STORE=") + enc(storeid) +
                        QStringLiteral("&USER=") + enc(user) + QStringLiteral("&DISTRIB=") + enc(distrib);
    const QString reply = GetCachedString(url, true, false, true, false);
    bool ok = false;
    const int v = reply.toInt(&ok, 10);
    return ok ? v : -1000;
}
