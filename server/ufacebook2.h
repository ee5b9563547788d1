#pragma once

#include "tobject.h"
#include "ufbalbum.h"
#include "uwebresource.h"

#include <QList>
#include <QString>

#include <memory>

class THttpClient;

// Where the Facebook client goes and with which application secret. The
// shell sets them from its configuration; the secret is never built in.
struct FacebookSettings
{
    QString dialogHost = QStringLiteral("https://www.facebook.com"); // the OAuth dialog
    QString graphHost = QStringLiteral("https://graph.facebook.com"); // token, feed, pictures
    QString appId;     // the application's identifier; empty by default, never logged
    QString appSecret; // empty: no token can be asked for
    QString caBundle;  // extra CA bundle; empty = the system's
};
void setFacebookSettings(FacebookSettings settings);
FacebookSettings facebookSettings();

struct TFBUSerInfo
{
    QString nombre;
    QString apellidos;
    QString id;
};

// A Facebook friend with the albums the client read of him.
class TFBFriendInfo : public TObject
{
public:
    TFBFriendInfo() = default;
    TFBFriendInfo(const TFBFriendInfo &) = delete;
    TFBFriendInfo &operator=(const TFBFriendInfo &) = delete;
    ~TFBFriendInfo() override;

    // Deep copy: values, the data reference, a copy of the picture's job and
    // new copies of every album (no list when the source has none).
    void assign(const TFBFriendInfo &source);

    QString id;
    QString name;
    TObject *data = nullptr; // the caller's; not owned
    WebResourcePtr image_stream;
    std::unique_ptr<QList<TFBAlbum *>> LAlbums; // owned albums; null until needed

private:
    void clearAlbums();
};

// The customer's Facebook login for one session: the dialog address, the
// exchange of the dialog's code for a token, posting to a feed and the job
// of a friend's picture. Facebook is reached directly, over https, with
// certificates verified. The session makes one at start.
class TFacebook2 : public TObject
{
public:
    TFacebook2();
    ~TFacebook2() override;
    TFacebook2(const TFacebook2 &) = delete;
    TFacebook2 &operator=(const TFacebook2 &) = delete;

    // Logged out: no friends, no code, no token, no user id.
    void reset();
    // The OAuth dialog's address; checkid receives a new check identifier,
    // which the redirect address carries.
    QString Login(const QString &api_key, const QString &redirecturl, QString &checkid);
    // Exchanges authorization_code for the token (POSTed form, values in the
    // body). An empty secret fails before anything is sent; a reply without
    // an access_token pair leaves the token empty.
    QString GetAccesss_Token(const QString &secret_key);
    // Posts a link to touser's feed; the token travels in the form body.
    void PublishMsg(const QString &caption, const QString &name, const QString &msg, const QString &link,
                    const QString &linkpicture, const QString &touser);
    // The job of the friend's picture (https), neither queued nor fetched.
    WebResourcePtr CreateUserImageWebResource(TFBFriendInfo *fi, TWebresourceEndevent OnImageGetted);
    // Nothing is read here: the start screen goes on without the user's data.
    bool GetUserData();
    QList<TFBFriendInfo *> ListFriends(const TWebresourceEndevent &OnImageGetted);
    QList<TFBAlbum *> ListAlbums(const QString &userid, const TWebresourceEndevent &OnImageGetted);
    QList<TFBPhoto *> Listphotos(const QString &userid, const QString &albumid,
                                 const TWebresourceEndevent &OnImageGetted);
    // Deep copy of the keys, the token, the user and the friends; neither the
    // albums nor the code.
    void Assign(const TFacebook2 &source);

    std::unique_ptr<THttpClient> IdHTTP1;
    QString apikey;      // the application identifier
    QString FSecretkey;  // copied by Assign only
    QString AccessToken; // kept in memory; the session's keyring stores it
    TFBUSerInfo userData;
    QString sessionkey;
    QString readirecturl; // the redirect address with the check identifier
    std::unique_ptr<TFBFriendInfo> currentfriend;
    std::unique_ptr<QList<TFBFriendInfo *>> LFriends; // owned friends; null when none
    QList<TFBAlbum *> LAlbums;                        // owned
    QString authorization_code;                       // set by the caller after the dialog

private:
    QByteArray post(const QString &url, const QByteArray &form);
    void clearFriends();
};
