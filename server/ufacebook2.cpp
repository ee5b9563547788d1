/*
 * Carries a Facebook login from the dialog address to a token and posts to feeds with it. Login
 * stores the application key and redirect address, the caller then fills in authorization_code,
 * and GetAccesss_Token sends all three with the secret to obtain AccessToken, which PublishMsg
 * needs. Both requests go through post, which reads the process-wide settings anew for each one.
 * Friends and albums are held as raw pointers in owned lists, so the copying code builds a
 * complete new list before it frees the old one.
 */
#include "ufacebook2.h"

#include "exceptions.h"
#include "httpclient.h"
#include "ustrutils.h"

#include <QBuffer>

#include <mutex>

namespace {

// Guards g_fbSettings. The settings go in and out by value, so a caller works on a snapshot that a
// later setFacebookSettings does not change.
std::mutex g_fbMutex;
FacebookSettings g_fbSettings;

constexpr int FacebookConnectTimeoutMs = 10000;
constexpr int FacebookResponseTimeoutMs = 30000;

// Detaches the job if a handler is installed, then drops this reference in either case. The
// pointer is shared, so other holders keep the job alive.
void releaseFriendJob(WebResourcePtr &job)
{
    if (!job)
        return;
    if (const FBDownloadJobHandling h = fbDownloadJobHandling(); h.detach)
        h.detach(job);
    job.reset();
}

// The first test also covers two null pointers. A null source releases the target's job; a real
// source needs an installed copy handler, and without one the exception leaves the target as it
// was.
void copyFriendJob(WebResourcePtr &target, const WebResourcePtr &source)
{
    if (target == source)
        return;
    if (!source) {
        releaseFriendJob(target);
        return;
    }
    const FBDownloadJobHandling h = fbDownloadJobHandling();
    if (!h.copy)
        throw Exception(QStringLiteral("no download job handling installed"));
    h.copy(target, *source);
}

// One form field: the value percent-encoded, so no value can add a field.
QByteArray formField(const char *name, const QString &value)
{
    // A value such as "a&b" goes out as "a%26b", so its "&" is not read as the start of another
    // field.
    return QByteArray(name) + '=' + PercentEncode(value).toLatin1();
}

} // namespace

void setFacebookSettings(FacebookSettings settings)
{
    std::lock_guard lock(g_fbMutex);
    g_fbSettings = std::move(settings);
}

FacebookSettings facebookSettings()
{
    std::lock_guard lock(g_fbMutex);
    return g_fbSettings;
}

// ------------------------------------------------------------------ friend

TFBFriendInfo::~TFBFriendInfo()
{
    clearAlbums();
    releaseFriendJob(image_stream);
}

void TFBFriendInfo::clearAlbums()
{
    // The unique_ptr frees the list but not the albums its raw pointers refer to, so these must be
    // deleted before the reset.
    if (LAlbums)
        qDeleteAll(*LAlbums);
    LAlbums.reset();
}

void TFBFriendInfo::assign(const TFBFriendInfo &source)
{
    if (&source == this)
        return;
    id = source.id;
    name = source.name;
    data = source.data;
    copyFriendJob(image_stream, source.image_stream);
    if (!source.LAlbums) {
        clearAlbums();
        return;
    }
    auto albums = std::make_unique<QList<TFBAlbum *>>();
    // Until the list is moved into LAlbums, nothing else owns the copies made so far. If one album
    // fails to copy, they are freed here and the friend keeps his previous albums.
    try {
        for (const TFBAlbum *a : *source.LAlbums) {
            auto copy = std::make_unique<TFBAlbum>();
            copy->Assign(*a);
            albums->append(copy.release());
        }
    } catch (...) {
        qDeleteAll(*albums);
        throw;
    }
    clearAlbums();
    LAlbums = std::move(albums);
}

// ------------------------------------------------------------------ client

TFacebook2::TFacebook2() : IdHTTP1(std::make_unique<THttpClient>())
{
    reset();
}

TFacebook2::~TFacebook2()
{
    reset();
    qDeleteAll(LAlbums);
    LAlbums.clear();
}

void TFacebook2::clearFriends()
{
    if (LFriends)
        qDeleteAll(*LFriends);
    LFriends.reset();
}

// Keeps apikey, readirecturl and FSecretkey, which belong to the application rather than to the
// logged-in user.
void TFacebook2::reset()
{
    clearFriends();
    qDeleteAll(LAlbums);
    // qDeleteAll frees the objects but leaves their pointers in the list; without the clear, a
    // second reset would delete them again.
    LAlbums.clear();
    currentfriend.reset();
    authorization_code.clear();
    AccessToken.clear();
    sessionkey.clear();
    userData.id.clear();
}

// Sends nothing. It stores the key and redirect address because OAuth expects the token request to
// repeat the values used for the dialog. As "?id=" is appended, redirecturl must come without a
// query of its own.
QString TFacebook2::Login(const QString &api_key, const QString &redirecturl, QString &checkid)
{
    checkid = NewGuidString();
    apikey = api_key;
    readirecturl = redirecturl + QStringLiteral("?id=") + checkid;
    return facebookSettings().dialogHost + QStringLiteral("/dialog/oauth?client_id=") + api_key +
           QStringLiteral("&redirect_uri=") + readirecturl +
           QStringLiteral("&scope=email,read_stream,publish_stream,offline_access,user_photos,friends_photos");
}

QByteArray TFacebook2::post(const QString &url, const QByteArray &form)
{
    THttpClient &c = *IdHTTP1;
    c.ConnectionTimeout = FacebookConnectTimeoutMs;
    c.ResponseTimeout = FacebookResponseTimeoutMs;
    c.CaBundle = facebookSettings().caBundle;
    // Assigned rather than appended: the client is reused between calls, and its headers would
    // otherwise pile up.
    c.CustomHeaders = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")}};
    QBuffer body;
    // Must come before open, since QBuffer ignores setData while it is open.
    body.setData(form);
    body.open(QIODevice::ReadOnly);
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    try {
        const THttpClient::TResponse r = c.Post(url, &body, &reply);
        // A status other than 200 counts as failure and the reply's body is dropped. This
        // exception passes through the catch below as well and keeps its text.
        if (r.status != 200)
            throw Exception(QStringLiteral("HTTP/1.1 ") + QString::number(r.status));
    } catch (const std::exception &e) {
        // Raised again as a plain error; the address carries no secret.
        throw Exception(exceptionMessage(e));
    }
    return reply.data();
}

QString TFacebook2::GetAccesss_Token(const QString &secret_key)
{
    if (secret_key.isEmpty())
        throw Exception(QStringLiteral("GetAccesss_Token: no Facebook application secret is configured"));
    const QByteArray form = formField("client_id", apikey) + '&' + formField("redirect_uri", readirecturl) + '&' +
                            formField("client_secret", secret_key) + '&' + formField("code", authorization_code);
    const QString reply = QString::fromUtf8(post(facebookSettings().graphHost + QStringLiteral("/oauth/access_token"),
                                                 form));
    // Cleared after the request has succeeded: if post throws, the earlier token stays, while a
    // reply without the pair leaves it empty.
    AccessToken.clear();
    for (const QString &pair : reply.split(QLatin1Char('&'))) {
        // Splits at the first "=" so that later ones stay in the value: in "access_token=ab=c" it
        // is at index 12, and the token is "ab=c".
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (pair.left(eq).compare(QLatin1String("access_token"), Qt::CaseInsensitive) == 0) {
            AccessToken = pair.mid(eq + 1);
            break;
        }
    }
    return AccessToken;
}

void TFacebook2::PublishMsg(const QString &, const QString &, const QString &msg, const QString &link,
                            const QString &linkpicture, const QString &touser)
{
    const QByteArray form = formField("access_token", AccessToken) + '&' + formField("caption", QStringLiteral("brelvano 2")) +
                            '&' + formField("message", msg) + '&' +
                            formField("name", QStringLiteral("Pulsa aquí para ver el libro")) + '&' +
                            formField("picture", linkpicture) + '&' + formField("link", link);
    // touser is encoded to remain one path segment. The reply is not looked at; a failure arrives
    // as the exception from post.
    post(facebookSettings().graphHost + QLatin1Char('/') + PercentEncode(touser) + QStringLiteral("/feed"), form);
}

WebResourcePtr TFacebook2::CreateUserImageWebResource(TFBFriendInfo *fi, TWebresourceEndevent OnImageGetted)
{
    return std::make_shared<TWebResource>(facebookSettings().graphHost + QLatin1Char('/') + PercentEncode(fi->id) +
                                              QStringLiteral("/picture"),
                                          std::move(OnImageGetted), fi, QString());
}

bool TFacebook2::GetUserData()
{
    return false;
}

QList<TFBFriendInfo *> TFacebook2::ListFriends(const TWebresourceEndevent &)
{
    return {};
}

QList<TFBAlbum *> TFacebook2::ListAlbums(const QString &, const TWebresourceEndevent &)
{
    return {};
}

QList<TFBPhoto *> TFacebook2::Listphotos(const QString &, const QString &, const TWebresourceEndevent &)
{
    return {};
}

void TFacebook2::Assign(const TFacebook2 &source)
{
    if (&source == this)
        return;
    apikey = source.apikey;
    FSecretkey = source.FSecretkey;
    AccessToken = source.AccessToken;
    sessionkey = source.sessionkey;
    readirecturl = source.readirecturl;
    userData = source.userData;
    if (source.currentfriend) {
        // currentfriend becomes a separate copy, not a pointer into LFriends, so clearing the
        // friends list does not invalidate it.
        auto f = std::make_unique<TFBFriendInfo>();
        f->assign(*source.currentfriend);
        currentfriend = std::move(f);
    } else {
        currentfriend.reset();
    }
    // This branch returns early, so fields to be copied in both cases belong above it.
    if (!source.LFriends) {
        clearFriends();
        return;
    }
    auto friends = std::make_unique<QList<TFBFriendInfo *>>();
    // Works like the album copy in TFBFriendInfo::assign: a failure frees the new friends and
    // leaves the present list in place.
    try {
        for (const TFBFriendInfo *f : *source.LFriends) {
            auto copy = std::make_unique<TFBFriendInfo>();
            copy->assign(*f);
            friends->append(copy.release());
        }
    } catch (...) {
        qDeleteAll(*friends);
        throw;
    }
    clearFriends();
    LFriends = std::move(friends);
}
