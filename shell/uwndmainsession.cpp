// The start screen's server session: the start with the store's
// configuration and one-off actions, the last values kept for the next
// start, the store's look fetched afterwards and the product that the
// program may have been started for.
#include "uwndmain.h"

#include "ui_uwndmain.h"

#include "ReadOnlyIniFiles.h"
#include "busyscope.h"
#include "exceptions.h"
#include "fileio.h"
#include "lastvalues.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "softwareupdate.h"
#include "udiskutils.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"
#include "usettings.h"
#include "usettingsfiles.h"
#include "uwindowsutils.h"
#include "uwndscreencontroller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <functional>

namespace {

// A store picture that is not on disk yet is fetched into memory and saved
// under its bare name; a failed or empty download leaves nothing behind.
void fetchMissingStoreFile(const QString &folder, const QString &name,
                           const std::function<void(const QString &name, QIODevice *ms)> &fetch)
{
    if (name.isEmpty())
        return;
    const QString file = safeJoin(folder, name);
    // Presence on disk is the whole test: a picture replaced at the store under the same name
    // keeps its old local copy until that file is removed.
    if (QFileInfo::exists(file))
        return;
    try {
        ServerCallScope call;
        // The download goes through memory because of the existence test above: a half-written
        // file would pass for a complete one at the next start.
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        fetch(name, &ms);
        if (!ms.data().isEmpty())
            writeFileAtomic(file, ms.data());
    } catch (const std::exception &) {
    }
}

// In bytes, 1024 * 1024 * 1024, or 1 GiB; compared with DiskFreeBytes in PostInitSession.
constexpr qint64 kLowDiskSpace = 1073741824;

} // namespace

QString GetOpenProductPrefix()
{
    return QStringLiteral("uri") + bookConfig().SUBSTORE_EXT + QStringLiteral("://openprod/?");
}

void TWNDMain::WriteLastValues()
{
    writeLastValues(generalDir() + QStringLiteral("/config.txt"), *TSession::instance()->genconfig, bookConfig());
}

void TWNDMain::ReadLastValues(const TCustomReadOnlyIniFile &file)
{
    readLastValues(file, *TSession::instance()->genconfig, bookConfig());
}

// Returns whether the server accepted the session, not whether the whole start ran: with a new
// version on offer it returns true early, before the last values are written and PostInitSession
// is called. A std::exception from the server call is turned into false here.
bool TWNDMain::StartSession()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1. The busy state ends however the start ends; a failure after it
    // began reaches the caller, which shows it.
    BusyScope busy(main);
    bool ok = true;
    TMagento &shop = *s->magento;
    // 2.
    setDesc(ui->LUser, translated(QStringLiteral("Hola,")) + QLatin1Char(' ') + shop.username);
    setDesc(ui->MDesc, translated(QStringLiteral("Iniciando la sesión")));
    // 3.
    s->userid = shop.userid;
    // 4.
    const QString os = WindowsVersionName();
    shellLog(QStringLiteral("Os:") + os, false);
    shellLog(QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ') +
                 QSysInfo::kernelVersion() + QLatin1Char(' ') + QSysInfo::currentCpuArchitecture(),
             false);
    // 5.
    bool newversion = false;
    // Filled by InitSession, like genconfig, actions and isadmin; the steps below use them once ok
    // is still true after the call.
    QString newversionurl, currentversion;
    TSessionActions actions;
    try {
        ServerCallScope call;
        THttpUtil::instance()->InitSession(s->userid, shop.username, shop.usergender, shop.userbirthdate, s->storeid,
                                           s->substoreid, s->distribid, s->profesional, GetAppVersion(), os, 2,
                                           s->sessionid, newversion, newversionurl, currentversion, *s->genconfig,
                                           actions, s->isadmin, QString());
        // Inside the try on purpose of order: an exception while filling the links also counts as
        // a failed start and puts the window offline.
        main->FillLinks(shop.Llinks);
    } catch (const std::exception &e) {
        ok = false;
        shellLog(QStringLiteral("InitSession:") + exceptionMessage(e), true);
        main->SetOffline(nullptr);
    }
    // 6.
    if (ok) {
        setDesc(ui->MDesc, translated(QStringLiteral("Sesión iniciada")));
        main->activateadmintools(s->isadmin);
        if (s->isadmin)
            if (QWidget *langs = main->control(QStringLiteral("Llangs")))
                langs->show();
    } else {
        setDesc(ui->MDesc, translated(QStringLiteral("Error de inicio de sesión")));
        main->activateadmintools(false);
    }
    // 7.
    if (ok) {
        // Read again at closing: SessionLastAction sends the log when this is set or when the log
        // holds an error.
        s->sendlog = actions.sendlog;
        s->capture = actions.capture;
        // Has to come before PostInitSession, which fetches the store pictures that are missing on
        // disk; emptied later, the folders would lose what was just downloaded.
        if (actions.emptycache) {
            setDesc(ui->MDesc, translated(QStringLiteral("Eliminando la caché...")));
            emptyCaches();
            setDesc(ui->MDesc, QString());
        }
        if (!actions.msg.isEmpty())
            main->showmessage(actions.msg);
        // The update takes the place of the normal start. Leaving here also keeps the link buttons
        // hidden, since PostInitSession would show them again.
        if (newversion) {
            main->ButLinksVisible(false);
            m_newVersion->showNewVersion(newversionurl, currentversion);
            return true;
        }
        ui->LayLogin->hide();
        ui->Layleft->show();
        // 8. Only after a start that worked: a failed one keeps its error.
        setDesc(ui->MDesc,
                translated(QStringLiteral("Ahora puedes empezar un proyecto nuevo o abrir uno guardado")));
    }
    // 9.
    QDir().mkpath(generalDir());
    // A good start saves its configuration; a failed one loads the values saved earlier into the
    // same genconfig and bookConfig, so that PostInitSession can show the previous look from the
    // files still on disk.
    if (ok)
        WriteLastValues();
    else
        ReadLastValues(TReadOnlyIniFile(generalDir() + QStringLiteral("/config.txt")));
    // 10.
    shellLog(QStringLiteral("injng:") + (s->genconfig->data->downloadinjng ? QStringLiteral("True")
                                                                           : QStringLiteral("False")),
             false);
    shellLog(QStringLiteral("BASEURL:") + THttpUtil::instance()->getBASE_URL(), false);
    // 11.
    PostInitSession(ok);
    // 12.
    return ok;
}

// Collects the folders first, then removes each one and makes it again empty. Of the projects just
// their CACHE subfolders go; the project files themselves stay.
void TWNDMain::emptyCaches()
{
    const QString app = TSession::GetAppDir();
    QStringList folders;
    // The names are appended without a separator, so GetAppDir has to end with one.
    for (const char *name : {"CALICOS", "BACKGROUNDS", "CACHE", "CLIPARTS", "MASKS", "FRAMES", "INVOICEOPTIONS",
                             "PRODUCTS", "TEMPLATES", "THEMES", "LOGS", "GENERAL"})
        folders << app + QLatin1String(name);
    const QDir projects(app + DIR_PROJECTS);
    // A project "a.xml" adds the folder "a/CACHE" beside it.
    for (const QString &file :
         projects.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        folders << projects.filePath(FileNameNoExt(file)) + QStringLiteral("/CACHE");
    Twndscreencontroller *main = host();
    const int n = int(folders.size());
    for (int i = 0; i < n; ++i) {
        // The percentage of folders already done: with 12 fixed folders and 3 projects n is 15, so
        // i = 3 gives 20 and the last step, i = 14, about 93. At i = 0 progress hides the bar, as
        // it shows it for values above zero.
        main->progress(float(i * 100.0 / n), true);
        RemoveDirTree(folders.at(i));
        QDir().mkpath(folders.at(i));
    }
}

// Runs after good and failed starts alike. Without a session nothing is downloaded and the product
// link is ignored, but pictures found on disk are still shown.
void TWNDMain::PostInitSession(bool sessionenter)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TGenconfig &g = *s->genconfig;
    THttpUtil *client = THttpUtil::instance();
    // 1.
    main->ButLinksVisible(true);
    QDir().mkpath(generalDir());
    // 2.
    if (sessionenter && !g.style.isEmpty())
        fetchMissingStoreFile(generalDir(), g.style,
                              [client](const QString &name, QIODevice *ms) { client->GetStyle(name, ms); });
    // 3.
    QDir().mkpath(productsDir());
    const TMainBackground *first = g.backgrounds->main.isEmpty() ? nullptr : g.backgrounds->main.first();
    if (sessionenter) {
        if (first) {
            // The fetch callback receives just the file name, so the background's server folder
            // travels in the capture.
            const QString dir = first->dir;
            fetchMissingStoreFile(productsDir(), first->filename, [client, dir](const QString &name, QIODevice *ms) {
                client->GetSubstoreVisualBackGround(dir, name, ms);
            });
        }
        // Each logo is fetched on its own; a failed download is swallowed in fetchMissingStoreFile
        // and the next one is still tried.
        for (const QString *logo : {&g.applogo, &g.logo, &g.logo_alt, &g.logomini, &g.logojobnum, &g.logoinfo})
            fetchMissingStoreFile(productsDir(), *logo,
                                  [client](const QString &name, QIODevice *ms) { client->GetLogoSubStore(name, ms); });
        fetchMissingStoreFile(productsDir(), g.backgrounds->maquetador, [client](const QString &name, QIODevice *ms) {
            client->GetSubstoreVisualBackGround(QString(), name, ms);
        });
    }
    // 4.
    if (first && !first->filename.isEmpty()) {
        // The disk decides, not the download's result: this covers a picture fetched now, one kept
        // from an earlier start and a failed download.
        const QString file = safeJoin(productsDir(), first->filename);
        if (QFileInfo::exists(file))
            showBackground(file);
    }
    // FormCreate applied the style once before the session started; it is applied again now that
    // the configuration is loaded and the style file had its chance to arrive.
    main->SetStoreStyle();
    // Pairs each logo name with the window's setter for it. A logo added here also needs an entry
    // in the download list above, or it shows just when its file is already on disk.
    const std::pair<const QString *, void (Twndscreencontroller::*)(const QString &)> logos[] = {
        {&g.applogo, &Twndscreencontroller::setapplogo},     {&g.logo, &Twndscreencontroller::setlogo},
        {&g.logo_alt, &Twndscreencontroller::setlogoAlt},    {&g.logomini, &Twndscreencontroller::setlogomini},
        {&g.logojobnum, &Twndscreencontroller::setlogojobnum}, {&g.logoinfo, &Twndscreencontroller::setlogoinfo}};
    for (const auto &[name, setter] : logos) {
        if (name->isEmpty())
            continue;
        const QString file = safeJoin(productsDir(), *name);
        // Without the file the setter is not called, and the window keeps the picture it has.
        if (QFileInfo::exists(file))
            (main->*setter)(file);
    }
    // 5.
    FCurrentBackIma = 0;
    // 6.
    if (DiskFreeBytes(TSession::GetAppDir()) < kLowDiskSpace)
        main->showmessage(QStringLiteral("El espacio libre en el disco principal es demasiado bajo.\r\n"
                                         "Deberias liberar espacio para asegurar el correcto funcionamiento de la "
                                         "aplicación"));
    // 7.
    const QStringList args = programArguments();
    const QString prefix = GetOpenProductPrefix();
    // The link is expected as the argument after the program's name. The size test must stay ahead
    // of at(1), which may not be called beyond the list's end.
    if (!sessionenter || args.size() < 2 || !args.at(1).startsWith(prefix))
        return;
    // A catalogue already loaded is reused; the busy scope covers the loading and ends with this
    // block.
    if (!s->store) {
        setDesc(ui->MDesc, translated(QStringLiteral("Obteniendo la lista de los productos")));
        BusyScope catalogueBusy(main);
        loadCatalogue(catalogueBusy);
        setDesc(ui->MDesc, translated(QStringLiteral("Productos obtenidos")));
    }
    // Loading can end without a catalogue, and Findproduct needs one.
    if (!s->store)
        return;
    s->prod = s->Findproduct(GetQueryValue(args.at(1).mid(prefix.size()), QStringLiteral("prodid")));
    BNewClick(nullptr);
}
