// The photo source browser's cloud sources: the lists the laboratory's
// server keeps of the customer's albums, mirrored as folders of placeholder
// files that the downloader replaces with the thumbnails.
#include "uwndselectdirectory.h"

#include "ui_uwndselectdirectory.h"

#include "busyscope.h"
#include "cloudlogin.h"
#include "cloudsources.h"
#include "exceptions.h"
#include "imageprobe.h"
#include "photosourcerecords.h"
#include "safepath.h"
#include "serverhooks.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ufacebook2.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwebresource.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace {

// Holds the one set of cloud settings in a function-local static, built on first use. Code in this
// namespace gets a reference to it, while setCloudSourceSettings and cloudSourceSettings move a
// whole value in and hand a copy out, so a caller's copy does not follow later changes.
CloudSourceSettings &cloudSettings()
{
    static CloudSourceSettings settings;
    return settings;
}

QString cloudTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// A name that comes from the server, used as it is only when it is a bare
// name; anything else is refused and logged.
QString serverName(const QString &value, const char *what)
{
    // The test is equality with bareFileName's answer, not a repair: a value that bareFileName
    // would alter is refused whole. Callers read the empty result as "skip this one", so an empty
    // name takes the same path and is logged too.
    if (!value.isEmpty() && bareFileName(value) == value)
        return value;
    shellLog(QStringLiteral("cloud: refused ") + QString::fromLatin1(what) + QStringLiteral(" name"), true);
    return QString();
}

bool webAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// These names begin with "CLOUD_" for a reason outside this function: ListFolderImages recognises
// a cloud folder by the path prefix "IMAGE_SELECTIONS/CLOUD_" and then drops its size rule. A
// service folder named otherwise would have its small thumbnails left out of the listing.
const char *serviceFolderName(TWNDSelectDirectory::CloudService s)
{
    switch (s) {
    case TWNDSelectDirectory::cloud_facebook:
        return "CLOUD_FACEBOOK";
    case TWNDSelectDirectory::cloud_google:
        return "CLOUD_GOOGLE";
    case TWNDSelectDirectory::cloud_instagram:
        return "CLOUD_INSTAGRAM";
    case TWNDSelectDirectory::cloud_gps:
        return "CLOUD_GPS";
    }
    return "";
}

// The fields every photo record has.
struct CloudPhoto
{
    // The default has no meaning of its own; cloudPhotoOf overwrites it on success, and the struct
    // should be read only after it returned true.
    TWNDSelectDirectory::CloudService service = TWNDSelectDirectory::cloud_google;
    QString thumb, normal, id, albumname;
};

// Flattens the four record types into one shape by trying each cast in turn. A null record or an
// unknown type gives false and leaves out as it was. Instagram photos come without an album, so
// their albumname is set empty, which matches the flat folder cloudPhotoFile uses for them.
bool cloudPhotoOf(const TObject *record, CloudPhoto &out)
{
    if (auto *r = dynamic_cast<const TFacebookImage *>(record))
        out = {TWNDSelectDirectory::cloud_facebook, r->thumb, r->normal, r->id, r->albumname};
    else if (auto *r = dynamic_cast<const TGoogleImage *>(record))
        out = {TWNDSelectDirectory::cloud_google, r->thumb, r->normal, r->id, r->albumname};
    else if (auto *r = dynamic_cast<const TGPSImage *>(record))
        out = {TWNDSelectDirectory::cloud_gps, r->thumb, r->normal, r->id, r->albumname};
    else if (auto *r = dynamic_cast<const TInstagramImage *>(record))
        out = {TWNDSelectDirectory::cloud_instagram, r->thumb, r->normal, r->id, QString()};
    else
        return false;
    return true;
}

// Recognises a placeholder by its pixel size alone, without decoding or comparing the picture.
// OpenService relies on this to tell a thumbnail still to be fetched from one already stored, so
// files written by savePlaceholder must keep the exact size of IPendingToLoad.
bool isPlaceholderFile(const QString &file)
{
    const QImage pending = TWNDSelectDirectory::IPendingToLoad();
    const ImageSize size = ImageDimensions(file);
    return size.width == pending.width() && size.height == pending.height();
}

void savePlaceholder(const QString &file)
{
    TWNDSelectDirectory::IPendingToLoad().save(file, "JPG");
}

// Bytes kept as a picture file only when they look like one and are not
// too large; written whole or not at all.
void storePicture(const QByteArray &bytes, const QString &file)
{
    // Size and signature are checked before the file is opened, so refused bytes leave the
    // placeholder on disk untouched.
    if (bytes.size() > cloudPhotoSizeLimit)
        throw Exception(QStringLiteral("too large: ") + file);
    if (!looksLikePicture(bytes))
        throw Exception(QStringLiteral("not a picture: ") + file);
    // QSaveFile writes to a temporary file and puts it in place at commit. When the open, a short
    // write or the commit fails, the exception leaves before the target has been replaced.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(out.errorString());
}

// One album as the browser mirrors it: its name and its photo records.
struct CloudAlbum
{
    QString name;
    std::vector<std::unique_ptr<TObject>> photos;
};

// Turns the album type of one service into CloudAlbum, so that OpenService needs a single loop for
// the four services. The photo records are moved, not copied: afterwards the result owns them, and
// the source list is emptied because its albums hold only null pointers.
template<class Album>
std::vector<CloudAlbum> takeAlbums(std::vector<std::unique_ptr<Album>> &albums)
{
    std::vector<CloudAlbum> out;
    for (auto &album : albums) {
        CloudAlbum a;
        a.name = album->name;
        for (auto &photo : album->LImages)
            a.photos.push_back(std::move(photo));
        out.push_back(std::move(a));
    }
    albums.clear();
    return out;
}

} // namespace

void setCloudSourceSettings(CloudSourceSettings settings)
{
    cloudSettings() = std::move(settings);
}

CloudSourceSettings cloudSourceSettings()
{
    return cloudSettings();
}

// Tells a picture by its first bytes: two for JPEG, eight for PNG. A caller must therefore supply
// at least eight bytes for a PNG to be known, which is how many download reads. Empty input gives
// false.
bool looksLikePicture(const QByteArray &head)
{
    return head.startsWith(QByteArray("\xFF\xD8", 2)) || head.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8));
}

// Builds the root folder of one service for its current user, for example GetAppDir() +
// "IMAGE_SELECTIONS/CLOUD_GOOGLE/123/" for user id 123. The closing slash is part of the contract,
// since callers append names directly. The result is empty until the service's user id is known.
QString TWNDSelectDirectory::cloudServiceFolder(CloudService service) const
{
    const QString *user = nullptr;
    switch (service) {
    case cloud_facebook:
        user = &facebookclouduserid;
        break;
    case cloud_google:
        user = &googleclouduserid;
        break;
    case cloud_instagram:
        user = &instagramclouduserid;
        break;
    case cloud_gps:
        user = &gpsclouduserid;
        break;
    }
    // The user id was filled in by the server's answer and becomes a folder name here, so it must
    // pass the same bare-name test as album and photo names.
    if (!user || user->isEmpty() || bareFileName(*user) != *user)
        return QString();
    return TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/") + QString::fromLatin1(serviceFolderName(service)) +
           QLatin1Char('/') + *user + QLatin1Char('/');
}

// The single place that decides where a record's file lies; listing, downloading, cancelling and
// recreating all go through it and so agree on the path. A refused name or an unknown user gives
// an empty string, which callers must test, while an unknown record type throws.
QString TWNDSelectDirectory::cloudPhotoFile(const TObject *record) const
{
    CloudPhoto photo;
    if (!cloudPhotoOf(record, photo))
        throw Exception(QStringLiteral("not implemented"));
    const QString root = cloudServiceFolder(photo.service);
    const QString id = serverName(photo.id, "photo");
    if (root.isEmpty() || id.isEmpty())
        return QString();
    // Instagram photos lie straight in the service's root, as there is no album to name a folder
    // after.
    if (photo.service == cloud_instagram)
        return root + id + QStringLiteral(".jpg");
    // The album name goes through SafeFileName first and is then held to the bare-name rule,
    // exactly as OpenService does when it makes the folder. Changing one side alone would part the
    // files from their folders.
    const QString album = serverName(SafeFileName(photo.albumname), "album");
    if (album.isEmpty())
        return QString();
    return root + album + QLatin1Char('/') + id + QStringLiteral(".jpg");
}

// The four NavigationEnd methods do the same thing. They stay separate because OpenService picks
// one from a table by service and passes it to the login as its navigation handler.
void TWNDSelectDirectory::FacebookNavigationEnd(const QString &url)
{
    cloudLogin->NavigationEnd(url);
}

void TWNDSelectDirectory::GoogleNavigationEnd(const QString &url)
{
    cloudLogin->NavigationEnd(url);
}

void TWNDSelectDirectory::InstagramNavigationEnd(const QString &url)
{
    cloudLogin->NavigationEnd(url);
}

void TWNDSelectDirectory::GPSNavigationEnd(const QString &url)
{
    cloudLogin->NavigationEnd(url);
}

// Composes the address of the page where the customer authorises a service. It is empty when the
// service has no client id configured, and OpenService then reports the service as unavailable.
// The state parameter carries the same key that the data requests use, such as "FACEBOOK_"
// followed by the user id.
QString TWNDSelectDirectory::cloudLoginAddress(CloudService service) const
{
    THttpUtil *http = THttpUtil::instance();
    const QString b = http ? http->getinitBASE_URL() : QString();
    const QString user = TSession::InstanceIsNull() ? QString() : TSession::instance()->userid;
    const CloudSourceSettings cs = cloudSourceSettings();
    switch (service) {
    case cloud_facebook: {
        const FacebookSettings fb = facebookSettings();
        if (fb.appId.isEmpty())
            return QString();
        return fb.dialogHost + QStringLiteral("/dialog/oauth?client_id=") + fb.appId + QStringLiteral("&redirect_uri=") +
               b + QStringLiteral("/facebookcode&scope=user_photos&state=FACEBOOK_") + user;
    }
    case cloud_google: {
        if (cs.googleClientId.isEmpty())
            return QString();
        const QStringList scopes{cs.googleScopeHost + QStringLiteral("/auth/userinfo.profile"),
                                 cs.googleScopeHost + QStringLiteral("/auth/drive.photos.readonly"), cs.googleDataScope,
                                 cs.googleScopeHost + QStringLiteral("/auth/calendar.readonly")};
        // Each scope is percent-encoded by itself and only then joined with "+", the separator
        // between scopes in a query. Encoding the joined text would turn the separators into part
        // of the names.
        QStringList encoded;
        for (const QString &s : scopes)
            encoded << PercentEncode(s);
        return cs.googleAuthHost + QStringLiteral("/o/oauth2/auth?client_id=") + cs.googleClientId +
               QStringLiteral("&response_type=code&redirect_uri=") + b + QStringLiteral("/Googlecode&scope=") +
               encoded.join(QLatin1Char('+')) + QStringLiteral("&state=GOOGLE_") + user;
    }
    case cloud_instagram:
        if (cs.instagramClientId.isEmpty())
            return QString();
        return cs.instagramHost + QStringLiteral("/oauth/authorize/?client_id=") + cs.instagramClientId +
               QStringLiteral("&redirect_uri=") + b.toLower() + QStringLiteral("/instagramcode&response_type=code&state=INSTAGRAM_") +
               user;
    case cloud_gps: {
        // GPS goes through the server's own module, so it starts from getBASE_URL and not from the
        // initial base address used by the other three.
        const QString current = http ? http->getBASE_URL() : QString();
        QString module = current;
        // Swaps the module name inside the address, in whatever letter case it appears: 14 is the
        // length of "BOOK_ISAPI.dll", so ".../BOOK_ISAPI.dll" becomes ".../Gps.dll". Without a
        // match the address stays as it is.
        const qsizetype at = module.indexOf(QLatin1String("BOOK_ISAPI.dll"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            module.replace(at, 14, QStringLiteral("Gps.dll"));
        // GPS data is keyed by the session and not by the user, here as in the "GPS_" requests of
        // OpenService and askServerForList.
        const QString session = TSession::InstanceIsNull() ? QString() : TSession::instance()->sessionid;
        return module + QStringLiteral("?redirect_uri=") + current + QStringLiteral("/gpscode?response_type=code&state=GPS_") +
               session;
    }
    }
    return QString();
}

// ------------------------------------------------------------------ opening

void TWNDSelectDirectory::BFaceBookClick(TObject *) { OpenService(cloud_facebook); }
void TWNDSelectDirectory::BGoogleClick(TObject *) { OpenService(cloud_google); }
void TWNDSelectDirectory::BInstagramClick(TObject *) { OpenService(cloud_instagram); }
void TWNDSelectDirectory::BGPSClick(TObject *) { OpenService(cloud_gps); }

// Asked by the login through FOnAskServer. It makes the same request as OpenService but has it
// filled into locals that are dropped, so the stored user ids and names change only when
// OpenService itself reads the list.
bool TWNDSelectDirectory::askServerForList(CloudService service)
{
    // Only whether the server holds the list: the service opens afterwards.
    THttpUtil *http = THttpUtil::instance();
    TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
    if (!http || !s)
        return false;
    QString id, name;
    switch (service) {
    case cloud_facebook: {
        std::vector<std::unique_ptr<TfacebookAlbum>> l;
        return http->GetFaceBookData(QStringLiteral("FACEBOOK_") + s->userid, id, name, l);
    }
    case cloud_google: {
        std::vector<std::unique_ptr<TGoogleAlbum>> l;
        return http->GetGoogleData(QStringLiteral("GOOGLE_") + s->userid, id, name, l);
    }
    case cloud_instagram: {
        std::vector<std::unique_ptr<TInstagramImage>> l;
        return http->GetInstagramData(QStringLiteral("INSTAGRAM_") + s->userid, id, name, l);
    }
    case cloud_gps: {
        std::vector<std::unique_ptr<TGPSAlbum>> l;
        return http->GetGPSData(QStringLiteral("GPS_") + s->sessionid, id, name, l);
    }
    }
    return false;
}

// Runs one service from click to folder tree: ask the server for the list, start the login if
// there is none, otherwise mirror the albums as files and show them. After a successful login it
// is called again through FOnAuthorised and then finds the list. Without a server connection or a
// session it does nothing.
void TWNDSelectDirectory::OpenService(CloudService service)
{
    THttpUtil *http = THttpUtil::instance();
    TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
    if (!http || !s)
        return;
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    if (service != cloud_google)
        ui->LLogout->hide();
    std::vector<CloudAlbum> albums;
    // Kept apart from albums, because a listed account may have no albums at all; only a false
    // here leads to the login.
    bool listed = false;
    {
        // The scope ends before the login starts or the folders are made, so the busy state covers
        // the server request alone.
        BusyScope busy(main);
        // 2.
        try {
            switch (service) {
            case cloud_facebook: {
                std::vector<std::unique_ptr<TfacebookAlbum>> l;
                listed = http->GetFaceBookData(QStringLiteral("FACEBOOK_") + s->userid, facebookclouduserid,
                                               facebookcloudusername, l);
                albums = takeAlbums(l);
                break;
            }
            case cloud_google: {
                std::vector<std::unique_ptr<TGoogleAlbum>> l;
                listed = http->GetGoogleData(QStringLiteral("GOOGLE_") + s->userid, googleclouduserid,
                                             googlecloudusername, l);
                albums = takeAlbums(l);
                break;
            }
            case cloud_instagram: {
                std::vector<std::unique_ptr<TInstagramImage>> l;
                listed = http->GetInstagramData(QStringLiteral("INSTAGRAM_") + s->userid, instagramclouduserid,
                                                instagramcloudusername, l);
                // The photos arrive as a flat list and are wrapped in one unnamed album. The loop
                // below makes no album folder for Instagram, so the missing name is never tested.
                CloudAlbum all;
                for (auto &photo : l)
                    all.photos.push_back(std::move(photo));
                albums.push_back(std::move(all));
                break;
            }
            case cloud_gps: {
                std::vector<std::unique_ptr<TGPSAlbum>> l;
                listed = http->GetGPSData(QStringLiteral("GPS_") + s->sessionid, gpsclouduserid, gpscloudusername, l);
                albums = takeAlbums(l);
                break;
            }
            }
        } catch (const std::exception &e) {
            // A GPS failure goes on to the caller. That also keeps the table below within bounds,
            // as it has entries for the other three services and none for GPS.
            if (service == cloud_gps)
                throw;
            const QString message = exceptionMessage(e);
            const struct
            {
                const char *tag;
                bool error;
                const char *shown;
            } failures[] = {{"GetFaceBookData:", true, "Error al obtener los álbums"},
                            {"GetGoogleData:", false, "Error de conexión"},
                            {"GetInstagramData:", true, "Error al obtener las imágenes"}};
            // Indexed by the service's enum value, like the paths, handlers and captions further
            // down: the order Facebook, Google, Instagram, GPS must stay the same in the enum and
            // in each table.
            const auto &f = failures[service];
            shellLog(QString::fromLatin1(f.tag) + message, f.error);
            // Ended by hand, because the scope itself would end only after the message has been
            // shown.
            busy.stop();
            showMessage(cloudTranslate(QString::fromUtf8(f.shown)));
            return;
        }
    }
    // 4.
    TBitmapSpeedButton *serviceButton = service == cloud_facebook ? ui->BFaceBook
                                        : service == cloud_google ? ui->BGoogle
                                        : service == cloud_instagram ? ui->BInstagram
                                                                     : ui->BGPS;
    if (!listed) {
        if (service == cloud_google)
            ui->LLogout->hide();
        const QString address = cloudLoginAddress(service);
        if (address.isEmpty()) {
            showMessage(cloudTranslate(QStringLiteral("Servicio no disponible")));
        } else if (main) {
            static const char *paths[] = {"/facebookcode", "/Googlecode", "/instagramcode", "/gpscode"};
            // Must be the base address that cloudLoginAddress put into the redirect, which for GPS
            // is the current one and for the others the initial one.
            const QString base = service == cloud_gps ? http->getBASE_URL() : http->getinitBASE_URL();
            // The login object serves all four services, so its callbacks are set anew for the
            // service being opened; leftovers from an earlier login would ask for and open the
            // wrong one.
            cloudLogin->FOnAskServer = [this, service] { return askServerForList(service); };
            // Opens the service a second time once access is granted. The call comes from the
            // login and not from a click here, so exceptions are caught by guarded.
            cloudLogin->FOnAuthorised = [this, service] {
                guarded(QStringLiteral("cloud:"), [&] { OpenService(service); });
            };
            cloudLogin->FOnDenied = nullptr;
            static constexpr void (TWNDSelectDirectory::*handlers[])(const QString &) = {
                &TWNDSelectDirectory::FacebookNavigationEnd, &TWNDSelectDirectory::GoogleNavigationEnd,
                &TWNDSelectDirectory::InstagramNavigationEnd, &TWNDSelectDirectory::GPSNavigationEnd};
            const auto handler = handlers[service];
            cloudLogin->start(main, address, base, QString::fromLatin1(paths[service]),
                              [this, handler](const QString &url) { (this->*handler)(url); });
        }
        // No source was selected, so the button is released and made clickable again for another
        // try. The folder tree keeps showing what it showed before.
        serviceButton->SetIsPressed(false);
        serviceButton->SetEnabled(true);
        serviceButton->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return;
    }
    // 5.1
    if (service == cloud_google) {
        ui->BLogout->settext(googlecloudusername + QStringLiteral("\r\n") + QStringLiteral("Cerrar sesión"));
        ui->LLogout->show();
        // Tested before cloudServiceFolder, which would refuse an empty id too, but with a message
        // that does not name the Google account.
        if (googleclouduserid.isEmpty())
            throw Exception(QStringLiteral("googleclouduserid=\"\""));
    }
    // 5.2
    const QString root = cloudServiceFolder(service);
    if (root.isEmpty())
        throw Exception(QStringLiteral("cloud: refused user name"));
    // The root is made even when the account has no albums, so the folder tree below has something
    // to show.
    QDir().mkpath(root);
    {
        // The busy state is tied to the main window for Facebook only, the one service whose loop
        // reports progress.
        BusyScope busy(service == cloud_facebook ? main : nullptr);
        // 5.3
        for (size_t a = 0; a < albums.size(); ++a) {
            // Progress counts albums already finished: with four albums it shows 0, 25, 50 and 75.
            // An empty list never enters the loop, so there is no division by zero.
            if (service == cloud_facebook && main)
                main->progress(float(100.0 * double(a) / double(albums.size())), false);
            QString folder = root;
            if (service != cloud_instagram) {
                const QString album = serverName(SafeFileName(albums[a].name), "album");
                // A refused album is skipped whole. Its records stay in albums and are freed with
                // it, so they never reach LOnline.
                if (album.isEmpty())
                    continue;
                folder = root + album + QLatin1Char('/');
                QDir().mkpath(folder);
                if (service == cloud_google && !QDir(folder).exists())
                    throw Exception(QStringLiteral("No se puede crear \"") + folder + QLatin1Char('"'));
            }
            for (auto &photo : albums[a].photos) {
                // The path is built from the record's own albumname, while the folder above was
                // made from the album's name. The two have to agree for the placeholder to find
                // its folder.
                const QString file = cloudPhotoFile(photo.get());
                if (file.isEmpty())
                    continue;
                const bool missing = !QFile::exists(file);
                // Three cases: a missing file gets a placeholder and a download, a placeholder
                // left from an earlier opening is only queued again, and a real thumbnail is kept
                // as it is without a new request.
                if (missing || isPlaceholderFile(file)) {
                    if (missing)
                        savePlaceholder(file);
                    queueCloudPhoto(photo.get(), file);
                }
                // Ownership passes from the album to LOnline, which must hold the record when its
                // download ends: OnCloudPhotoGetted drops a job whose record is not in this list.
                LOnline.append(photo.release());
            }
        }
    }
    // 5.5
    static const char *captions[] = {"Facebook", "Google", "Instagram", "Localización"};
    SelectSourceButton(serviceButton);
    const QString caption = QString::fromUtf8(captions[service]);
    ShowFolderTree(root, service == cloud_gps ? cloudTranslate(caption) : caption);
}

// Hands the thumbnail to the session's download queue under the photo's id. That id is also the
// file's name without extension, which is how ShowImagesPage, CancelOnlineThumbs and download find
// the job again. A refused address is logged and the placeholder stays.
void TWNDSelectDirectory::queueCloudPhoto(TObject *record, const QString &)
{
    CloudPhoto photo;
    if (TSession::InstanceIsNull() || !cloudPhotoOf(record, photo))
        return;
    if (!webAddress(photo.thumb)) {
        shellLog(QStringLiteral("cloud: refused thumbnail address"), true);
        return;
    }
    // The job may outlive the browser window. The guarded pointer turns null when the window is
    // destroyed, and the callback then does nothing.
    QPointer<TWNDSelectDirectory> self(this);
    auto job = std::make_shared<TWebResource>(
        photo.thumb,
        [self](TObject *sender, bool cancel) {
            if (self)
                self->OnCloudPhotoGetted(sender, cancel);
        },
        record, photo.id);
    if (photo.service == cloud_gps)
        job->useragent = QStringLiteral("Mozilla/3.0");
    TSession::instance()->AddWebResource(job);
}

// Receives a finished or cancelled thumbnail, stores it over the placeholder and repaints the
// cells that show the file. Errors are caught by guarded, so one bad picture does not disturb the
// rest.
void TWNDSelectDirectory::OnCloudPhotoGetted(TObject *Sender, bool cancel)
{
    auto *job = dynamic_cast<TWebResource *>(Sender);
    // The list is searched by pointer value before the record is read. A record that has since
    // been deleted is no longer in LOnline, so its stale pointer is not followed.
    if (!job || !job->p || !LOnline.contains(job->p))
        return;
    TObject *record = job->p;
    // The bytes are taken out and the record detached before the cancel test, so the job lets go
    // of both in either case. The record itself still belongs to LOnline.
    const QByteArray bytes = job->st;
    job->st.clear();
    job->p = nullptr;
    if (cancel)
        return; // the placeholder stays; the next opening queues it again
    guarded(QStringLiteral("cloudphoto:"), [&] {
        const QString file = cloudPhotoFile(record);
        if (file.isEmpty())
            return;
        const QString folder = ExtractFilePath(file);
        CloudPhoto photo;
        cloudPhotoOf(record, photo);
        if (photo.service == cloud_google && !QDir(folder).exists())
            throw Exception(QStringLiteral("El directorio no existe:") + folder);
        // With avoided set the bytes are not stored, but the cells are still reloaded from the
        // file as it stands.
        if (!job->avoided)
            storePicture(bytes, file);
        RefreshThumbsOfFile(file);
        if (OnImageUpdated)
            OnImageUpdated(file);
    });
}

// Reloads the cells of the current page that show this file. Paths are compared as plain text, so
// cloudPhotoFile must yield the same string that the listing built from folder and name.
void TWNDSelectDirectory::RefreshThumbsOfFile(const QString &path)
{
    for (TObject *cell : LImas) {
        auto *t = dynamic_cast<TWindowLessImagethumb *>(cell);
        if (!t || t->ffilename != path)
            continue;
        // A load still pending for the old content is cancelled first, so that it cannot deliver
        // the placeholder after the new picture.
        if (!TSession::InstanceIsNull())
            TSession::instance()->CancelLoadImage(t->id());
        try {
            t->LoadFromfile(true, path, true, false, 0);
            t->repaint();
        } catch (const std::exception &) {
            ThumbLoadError(t);
        }
    }
}

// Brings back what CancelOnlineThumbs removed: records whose file is gone get their folder, a
// placeholder and a new download. Files that exist are left alone, placeholders included.
void TWNDSelectDirectory::Recreateonlinethumbsfilenames()
{
    for (TObject *record : LOnline) {
        const QString file = cloudPhotoFile(record);
        if (file.isEmpty() || QFile::exists(file))
            continue;
        QDir().mkpath(ExtractFilePath(file));
        savePlaceholder(file);
        queueCloudPhoto(record, file);
    }
}

// Takes the waiting downloads out of the queue and deletes their files, which are still
// placeholders. The records stay in LOnline, so Recreateonlinethumbsfilenames can queue them
// again.
void TWNDSelectDirectory::CancelOnlineThumbs()
{
    if (TSession::InstanceIsNull())
        return;
    for (TObject *record : LOnline) {
        CloudPhoto photo;
        if (!cloudPhotoOf(record, photo))
            continue;
        const WebResourcePtr job = TSession::instance()->RemoveWebResource2(photo.id);
        // No job in the queue means there is nothing to cancel for this photo, and its file must
        // be kept, as it may already be the real thumbnail.
        if (!job)
            continue;
        job->p = nullptr;
        const QString file = cloudPhotoFile(record);
        if (!file.isEmpty() && QFile::exists(file))
            QFile::remove(file);
    }
}

bool TWNDSelectDirectory::Mustdownload(const QString &filename) const
{
    const QString id = FileNameNoExt(filename);
    for (const TObject *record : LOnline) {
        CloudPhoto photo;
        if (!cloudPhotoOf(record, photo))
            throw Exception(QStringLiteral("not implemented"));
        if (photo.id == id)
            return true;
    }
    return false;
}

// Replaces a cloud thumbnail with the full picture and then forgets the record. A file that
// matches no record is left alone without an error; the other failures throw.
void TWNDSelectDirectory::download(const QString &filename)
{
    const QString id = FileNameNoExt(filename);
    qsizetype at = -1;
    CloudPhoto photo;
    for (qsizetype i = 0; i < LOnline.size(); ++i) {
        if (!cloudPhotoOf(LOnline[i], photo))
            throw Exception(QStringLiteral("not implemented"));
        if (photo.id == id) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    TObject *record = LOnline[at];
    const QString file = cloudPhotoFile(record);
    if (file.isEmpty())
        throw Exception(QStringLiteral("download: refused name"));
    // The thumbnail job is dropped before the full picture is fetched. If it still ended later,
    // its null record would make OnCloudPhotoGetted return, so a small thumbnail cannot overwrite
    // the large picture.
    if (!TSession::InstanceIsNull())
        if (const WebResourcePtr job = TSession::instance()->RemoveWebResource2(photo.id))
            job->p = nullptr;
    // The full picture goes to a file beside the photo's and replaces it only
    // once it has arrived whole and is a picture: a failure keeps the record
    // and the placeholder, and the caller hears of it.
    const QString part = file + QStringLiteral(".part");
    // A part file left by an interrupted download must not be mistaken for the result of this one.
    QFile::remove(part);
    THttpUtil *http = THttpUtil::instance();
    const bool fetched =
        http && http->GenericGet(photo.normal, part, photo.service == cloud_gps ? QStringLiteral("Mozilla/3.0") : QString());
    QFile got(part);
    QByteArray head;
    if (fetched && got.open(QIODevice::ReadOnly))
        head = got.read(8);
    // The limit is the one storePicture applies to thumbnails, here checked on disk without
    // reading the whole picture into memory. If the file could not be opened, head stays empty and
    // fails the signature test below.
    const qint64 size = got.size();
    got.close();
    if (!fetched || size > cloudPhotoSizeLimit || !looksLikePicture(head)) {
        QFile::remove(part);
        throw Exception(QStringLiteral("download failed: ") + redactSecrets(photo.normal));
    }
    // QFile::rename does not overwrite, so the thumbnail has to go before the part file can take
    // its name.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw Exception(QStringLiteral("download: cannot store ") + file);
    }
    delete LOnline.takeAt(at);
}

// Deletes the Google data held by the server and opens the service anew, which leads to the login
// page if the server no longer has a list. An exception counts as a refusal and ends in the same
// short message.
void TWNDSelectDirectory::BLogoutClick()
{
    bool ok = false;
    {
        BusyScope busy(wndscreencontroller());
        try {
            THttpUtil *http = THttpUtil::instance();
            ok = http && !TSession::InstanceIsNull() &&
                 http->DelGoogleUserData(QStringLiteral("GOOGLE_") + TSession::instance()->userid);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    if (ok)
        BGoogleClick(ui->BGoogle);
    else
        showMessage(QStringLiteral("Error"));
}
