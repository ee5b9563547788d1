// The server's mirror of the customer's linked cloud accounts: albums and
// pictures of the four photo sources, the Google calendars with their events,
// and unlinking a Google account.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "photosourcerecords.h"
#include "ustrutils.h"
#include "uxmlutils.h"
#include "xmldom.h"

#include <cmath>

namespace {

using serverrequests::enc;

// Asks the server for a user's linked-account data and turns the XML reply into objects appended
// to the caller's list. Each reader puts the encoded user id in its own URL and fetches the text
// through readerReply. An empty reply returns false before an output is touched; otherwise
// socialRoot parses it, the account id and name are taken from the root, and the entries follow.
// Three album sources share albumReader, the two calendar calls share ReadGoogleCalendars, and
// Instagram has its own flat loop. Parse errors leave as exceptions, so a reader's false means an
// empty reply, while for the unlinking call it means a reply other than "ok".
constexpr int FacebookTimeoutMs = 60000;

// The child element must exist, though it may be empty. A picture without its thumb fails with
// "image:thumb=nil", which tells a broken reply from a picture whose text is blank.
QString pictureText(const XmlNode &image, const char *name)
{
    const XmlNode n = image.firstChild(name);
    if (n.isNull())
        throw Exception(QStringLiteral("image:") + QLatin1String(name) + QStringLiteral("=nil"));
    return n.text();
}

// The albums of a reply, each appended to L as soon as it is made, so a
// failure further on keeps what was read.
template<class Album>
void readAlbums(const XmlNode &root, std::vector<std::unique_ptr<Album>> &L)
{
    QList<XmlNode> albums;
    SelectNodesToList(root, QStringLiteral("album"), albums);
    for (const XmlNode &a : albums) {
        auto album = std::make_unique<Album>();
        album->name = PercentDecode(a.attribute("name"));
        album->id = a.attribute("id");
        // Taken before the move, which leaves album null. The pointer stays good when L grows,
        // because the vector moves its unique_ptrs and not the albums they hold.
        Album *current = album.get();
        L.push_back(std::move(album));
        QList<XmlNode> images;
        SelectNodesToList(a.firstChild("images"), QStringLiteral("image"), images);
        for (const XmlNode &i : images) {
            auto image = std::make_unique<typename Album::ImageType>();
            // Both texts are read before the picture joins the album. If one is missing, the
            // exception drops this picture alone; the album and its earlier pictures are already
            // in L.
            image->thumb = pictureText(i, "thumb");
            image->normal = pictureText(i, "normal");
            image->id = i.attribute("id");
            // Copies the decoded album name, not the raw attribute.
            image->albumname = current->name;
            current->LImages.push_back(std::move(image));
        }
    }
}

// The document belongs to the caller, which keeps it in scope while it walks the nodes under the
// returned root.
XmlNode socialRoot(XmlDocument &doc, const QString &text)
{
    doc.parse(text.toUtf8());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("doc.root=nil"));
    return root;
}

} // namespace

namespace socialdata {

// The reply text of a reader: cached, no retries, ciphered.
QString readerReply(TBaseHttpUtil &util, const QString &url, int timeoutMs = 0)
{
    auto hc = util.CreateHttpClient(TBaseHttpUtil::IsHttpsUrl(url));
    // Zero leaves the client's own response timeout in place. A positive value goes through
    // ServerTimeoutMs first, and must be set before the request is made.
    if (timeoutMs > 0)
        hc->ResponseTimeout = ServerTimeoutMs(timeoutMs);
    QString text;
    util.HttpGetString(hc.get(), url, text, false, true, true, false);
    return text;
}

// Works for an album type that has name, id, LImages and a nested ImageType, as readAlbums needs
// them. The action is the last part of the URL path, so "GetGPsUserData" asks for
// base/GetGPsUserData?USERID=...
template<class Album>
bool albumReader(TBaseHttpUtil &util, const QString &action, const QString &userid, QString &clouduserid,
                 QString &cloudusername, std::vector<std::unique_ptr<Album>> &L, bool decodeName, int timeoutMs = 0)
{
    const QString text =
        readerReply(util, util.getBASE_URL() + QLatin1Char('/') + action + QStringLiteral("?USERID=") + enc(userid),
                    timeoutMs);
    // Returns before the account fields or L change, so the caller still holds whatever it passed
    // in.
    if (text.isEmpty())
        return false;
    XmlDocument doc;
    const XmlNode root = socialRoot(doc, text);
    // Set ahead of the albums: if readAlbums throws, the account fields are already those of the
    // new reply.
    clouduserid = root.attribute("clouduserid");
    // With decodeName a name sent as "Ana%20B" becomes "Ana B"; without it the percent signs are
    // kept as they came.
    cloudusername = decodeName ? PercentDecode(root.attribute("cloudusername")) : root.attribute("cloudusername");
    readAlbums(root, L);
    return true;
}

} // namespace socialdata

bool TBaseHttpUtil::GetFaceBookData(const QString &userid, QString &clouduserid, QString &cloudusername,
                                    std::vector<std::unique_ptr<TfacebookAlbum>> &L)
{
    // The account name is taken undecoded, and this is the one source here that sets its own
    // response timeout.
    return socialdata::albumReader(*this, QStringLiteral("GetFaceBookUserData"), userid, clouduserid, cloudusername,
                                   L, false, FacebookTimeoutMs);
}

bool TBaseHttpUtil::GetGPSData(const QString &userid, QString &clouduserid, QString &cloudusername,
                               std::vector<std::unique_ptr<TGPSAlbum>> &L)
{
    return socialdata::albumReader(*this, QStringLiteral("GetGPsUserData"), userid, clouduserid, cloudusername, L,
                                   false);
}

bool TBaseHttpUtil::GetGoogleData(const QString &userid, QString &clouduserid, QString &cloudusername,
                                  std::vector<std::unique_ptr<TGoogleAlbum>> &L)
{
    return socialdata::albumReader(*this, QStringLiteral("GetGoogleUserData"), userid, clouduserid, cloudusername, L,
                                   true);
}

bool TBaseHttpUtil::GetInstagramData(const QString &userid, QString &clouduserid, QString &cloudusername,
                                     std::vector<std::unique_ptr<TInstagramImage>> &L)
{
    const QString text =
        socialdata::readerReply(*this, getBASE_URL() + QStringLiteral("/GetInstagramUserData?USERID=") + enc(userid));
    if (text.isEmpty())
        return false;
    XmlDocument doc;
    const XmlNode root = socialRoot(doc, text);
    clouduserid = root.attribute("clouduserid");
    cloudusername = root.attribute("cloudusername");
    // Instagram pictures hang directly under the root, with no album between, and carry thumb and
    // normal as attributes. The pictureText check for missing child elements therefore plays no
    // part here.
    for (const XmlNode &i : root.children("image")) {
        auto image = std::make_unique<TInstagramImage>();
        image->thumb = i.attribute("thumb");
        image->normal = i.attribute("normal");
        image->id = i.attribute("id");
        L.push_back(std::move(image));
    }
    return true;
}

// Shared by the plain and the refreshing call. It appends to L without clearing it, and a calendar
// is in the list before its events are read, so a failure further on keeps the calendars read so
// far.
void TBaseHttpUtil::ReadGoogleCalendars(const QString &text, QString &clouduserid, QString &cloudusername,
                                        std::vector<std::unique_ptr<TGoogleCalendar>> &L)
{
    XmlDocument doc;
    const XmlNode root = socialRoot(doc, text);
    clouduserid = root.attribute("clouduserid");
    cloudusername = PercentDecode(root.attribute("cloudusername"));
    QList<XmlNode> calendars;
    SelectNodesToList(root, QStringLiteral("calendar"), calendars);
    for (const XmlNode &c : calendars) {
        auto calendar = std::make_unique<TGoogleCalendar>();
        // The server encodes calendar names twice.
        calendar->name = PercentDecode(PercentDecode(c.attribute("name")));
        calendar->id = c.attribute("id");
        TGoogleCalendar *current = calendar.get();
        L.push_back(std::move(calendar));
        QList<XmlNode> events;
        SelectNodesToList(c.firstChild("events"), QStringLiteral("event"), events);
        for (const XmlNode &e : events) {
            auto event = std::make_unique<TGoogleEvent>();
            event->nom = PercentDecode(e.attribute("name"));
            event->id = e.attribute("id");
            // A day: any time of day is dropped.
            event->data = std::floor(DecimalStrToFloat(e.attribute("date")));
            current->LEvents.push_back(std::move(event));
        }
    }
}

bool TBaseHttpUtil::GetGoogleCalendarData(const QString &userid, QString &clouduserid, QString &cloudusername,
                                          std::vector<std::unique_ptr<TGoogleCalendar>> &L)
{
    const QString text = socialdata::readerReply(
        *this, getBASE_URL() + QStringLiteral("/GetGoogleUserCalendarData?USERID=") + enc(userid));
    if (text.isEmpty())
        return false;
    ReadGoogleCalendars(text, clouduserid, cloudusername, L);
    return true;
}

// Differs from GetGoogleCalendarData in the address it asks and in keeping the account fields to
// itself. New calendars are added behind those already in L, so pass an empty list to get just the
// refreshed ones.
bool TBaseHttpUtil::RefreshGoogleCalendarData(const QString &userid, std::vector<std::unique_ptr<TGoogleCalendar>> &L)
{
    const QString text = socialdata::readerReply(
        *this, getBASE_URL() + QStringLiteral("/RefreshGoogleUserCalendarData?USERID=") + enc(userid));
    if (text.isEmpty())
        return false;
    // The shared parser needs somewhere to put the account id and name; both are dropped on
    // return.
    QString clouduserid, cloudusername;
    ReadGoogleCalendars(text, clouduserid, cloudusername, L);
    return true;
}

bool TBaseHttpUtil::DelGoogleUserData(const QString &userid)
{
    auto hc = CreateHttpClient(IsHttpsUrl(getBASE_URL()));
    QString text;
    // The second flag is false here, where readerReply passes true; the other flags are the same.
    HttpGetString(hc.get(), getBASE_URL() + QStringLiteral("/DelGoogleUserData?USERID=") + enc(userid), text, false,
                  false, true, false);
    // The match is exact: "OK" or "ok" followed by a line break counts as not deleted. An
    // exception from the request is not caught here and reaches the caller.
    return text == QLatin1String("ok");
}
