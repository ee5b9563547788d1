#pragma once

#include <QString>

// Where the Google and Instagram logins go and with which application
// identifiers (Facebook's come from FacebookSettings). The shell may set
// them from its configuration; an empty identifier makes the service
// unavailable.
struct CloudSourceSettings
{
    QString googleAuthHost = QStringLiteral("https://accounts.google.com");   // path "/o/oauth2/auth"
    QString googleScopeHost = QStringLiteral("https://www.googleapis.com");   // the scopes' addresses
    QString googleDataScope = QStringLiteral("https://picasaweb.google.com/data/");
    QString googleClientId;
    QString instagramHost = QStringLiteral("https://api.instagram.com"); // path "/oauth/authorize/"
    QString instagramClientId;
};
void setCloudSourceSettings(CloudSourceSettings settings);
CloudSourceSettings cloudSourceSettings();

// The largest cloud picture kept (thumbnail or full size).
constexpr qint64 cloudPhotoSizeLimit = 64LL * 1024 * 1024;
// Whether the bytes start like a JPEG or a PNG picture.
bool looksLikePicture(const QByteArray &head);
