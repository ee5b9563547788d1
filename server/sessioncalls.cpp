// The server calls that the session makes: interface texts and the upload
// jobs of local pictures. (Template and temporary project documents are in
// projectfiles.cpp, the price in pricesorders.cpp, the support chat in
// chatdownloads.cpp.)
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

} // namespace

// Each text element of the general part is one phrase: its attributes name the languages and hold
// the percent-encoded translations. The specific part is read by the especific object itself. A
// reply that lacks either part throws, so the caller gets a result with both or none.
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
        // The phrase is handed over as a raw pointer only once it is filled; if decoding an
        // attribute throws before that, the unique_ptr still frees it.
        result->add(phrase.release());
    }
    result->especific->loadfromxml(specific);
    return result;
}

// Prepares an upload job from two addresses, one for sending the picture and one for asking
// whether the server has it, and returns it as a shared object. An unset userId hook leaves the
// user identifier in both addresses empty.
LocalResourcePtr THttpUtil::PutResource(const QString &filename, TNotifyEvent Onputted, bool putted, const QString &id,
                                         const Timainfo *imainfo, const QString &senderid, bool extraq)
{
    const auto hooks = serverClientHooks();
    const QString userid = hooks.userId ? hooks.userId() : QString();
    const QString projectid = FileNameNoExtension(currentProjectFileName());
    // The upload goes as "png" or "jpg"; the check asks for the name itself.
    const QString ext =
        ExtractFileExt(filename).toLower() == QLatin1String(".png") ? QStringLiteral(".png") : QStringLiteral(".jpg");
    // "beach.PNG" is uploaded under "beach.png" and "beach.tif" under "beach.jpg", while the
    // address below gets the file name unchanged.
    const QString url = GetUrlPutResource(FileNameNoExtension(filename) + ext, userid, projectid, extraq);
    const QString url2 = GetExistsLocalReourceUrl(getBASE_URL(), filename, userid, projectid);
    return std::make_shared<TLocalResource>(url, url2, filename, std::move(Onputted), putted, id, imainfo, senderid);
}
