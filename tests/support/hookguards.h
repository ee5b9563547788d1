#pragma once

// Scoped guards for the process-wide hooks and settings: each sets a value
// for one scope and gives the previous one back when the scope ends, so
// guards nest. The end-of-test checks (endoftestchecks.h) fail a test that
// leaves one of them set.
//
// The guards of a layer are only there where the test links that layer (its
// headers are on the include path), so lower test folders need nothing above
// their own layer.

#include "antivirusprobe.h"
#include "clock.h"
#include "imageprobe.h"
#include "picturesettings.h"
#include "regional.h"
#include "signutils.h"
#include "udiskutils.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwindowsutils.h"
#include "ziparchive.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The common shape: read the current value, set the new one, set the old one
// back at the end.
template<class T>
class ScopedSetting
{
public:
    ScopedSetting(T value, const std::function<T()> &get, std::function<void(T)> set)
        : m_set(std::move(set)), m_old(get())
    {
        m_set(std::move(value));
    }
    ~ScopedSetting() { m_set(std::move(m_old)); }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
    std::function<void(T)> m_set;
    T m_old;
};

// --- foundation ------------------------------------------------------------------

// The EXIF module files the reader tries, in place of the program's own;
// the reader loads anew with the guard and again after it.
class ExifModuleCandidatesGuard
{
public:
    explicit ExifModuleCandidatesGuard(QStringList files)
    {
        setExifModuleCandidatesHook([files = std::move(files)] { return files; });
    }
    ~ExifModuleCandidatesGuard() { setExifModuleCandidatesHook(nullptr); }
    ExifModuleCandidatesGuard(const ExifModuleCandidatesGuard &) = delete;
    ExifModuleCandidatesGuard &operator=(const ExifModuleCandidatesGuard &) = delete;
};

class SleepHookGuard : public ScopedSetting<std::function<void(int)>>
{
public:
    explicit SleepHookGuard(std::function<void(int)> hook)
        : ScopedSetting(std::move(hook), Clock::sleepHook, Clock::setSleepHook)
    {
    }
};

class NowHookGuard : public ScopedSetting<std::function<QDateTime()>>
{
public:
    explicit NowHookGuard(std::function<QDateTime()> hook)
        : ScopedSetting(std::move(hook), Clock::nowHook, Clock::setNowHook)
    {
    }
};

class MonotonicHookGuard : public ScopedSetting<std::function<qint64()>>
{
public:
    explicit MonotonicHookGuard(std::function<qint64()> hook)
        : ScopedSetting(std::move(hook), Clock::monotonicHook, Clock::setMonotonicHook)
    {
    }
};

class RandomHookGuard : public ScopedSetting<std::function<quint32(quint32)>>
{
public:
    explicit RandomHookGuard(std::function<quint32(quint32)> hook)
        : ScopedSetting(std::move(hook), Clock::randomHook, Clock::setRandomHook)
    {
    }
};

class NewGuidHookGuard : public ScopedSetting<std::function<QString()>>
{
public:
    explicit NewGuidHookGuard(std::function<QString()> hook)
        : ScopedSetting(std::move(hook), newGuidHook, setNewGuidHook)
    {
    }
};

// Pins the regional decimal mark.
class DecimalMarkGuard : public ScopedSetting<QChar>
{
public:
    explicit DecimalMarkGuard(QChar mark) : ScopedSetting(mark, decimalMark, setDecimalMark) {}
};

// What an archive may unpack to.
class ZipLimitsGuard : public ScopedSetting<ZipLimits>
{
public:
    explicit ZipLimitsGuard(const ZipLimits &limits) : ScopedSetting(limits, zipLimits, setZipLimits) {}
};

class ThumbSideGuard : public ScopedSetting<int>
{
public:
    explicit ThumbSideGuard(int side) : ScopedSetting(side, ThumbSide, setThumbSide) {}
};

class CurrentProjectFileHookGuard : public ScopedSetting<std::function<QString()>>
{
public:
    explicit CurrentProjectFileHookGuard(std::function<QString()> hook)
        : ScopedSetting(std::move(hook), currentProjectFileHook, setCurrentProjectFileHook)
    {
    }
};

class AntivirusDaemonPathsGuard : public ScopedSetting<QStringList>
{
public:
    explicit AntivirusDaemonPathsGuard(const QStringList &paths)
        : ScopedSetting(paths, antivirusDaemonPaths, setAntivirusDaemonPaths)
    {
    }
};

// The folder that stands for "/" when antivirus daemons are looked for.
class AntivirusRootGuard : public ScopedSetting<std::string>
{
public:
    explicit AntivirusRootGuard(const QString &root)
        : ScopedSetting(root.toStdString(), antivirusRoot, setAntivirusRoot)
    {
    }
};

class DiskFreeBytesHookGuard : public ScopedSetting<std::function<qint64(const QString &)>>
{
public:
    explicit DiskFreeBytesHookGuard(std::function<qint64(const QString &)> hook)
        : ScopedSetting(std::move(hook), diskFreeBytesHook, setDiskFreeBytesHook)
    {
    }
};

class SigningTrustStoreGuard : public ScopedSetting<QString>
{
public:
    explicit SigningTrustStoreGuard(const QString &bundleFile)
        : ScopedSetting(bundleFile, signingTrustStore, setSigningTrustStore)
    {
    }
};

// The installation configuration as it was, back when the test ends (the
// session start replaces its registration addresses).
class BookConfigGuard
{
public:
    BookConfigGuard() : m_saved(bookConfig()) {}
    ~BookConfigGuard() { bookConfig() = m_saved; }
    BookConfigGuard(const BookConfigGuard &) = delete;
    BookConfigGuard &operator=(const BookConfigGuard &) = delete;

private:
    BookConfigValues m_saved;
};

// One environment variable; a null value unsets it.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        put(value.isNull() ? std::nullopt : std::optional<QByteArray>(value));
    }
    ~EnvironmentGuard() { put(m_wasSet ? std::optional<QByteArray>(m_old) : std::nullopt); }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    void put(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name.constData(), *value);
        else
            qunsetenv(m_name.constData());
    }

    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// The application data folder (QStandardPaths' generic data location),
// which the program's data folder lies in.
class AppDataFolderGuard : public EnvironmentGuard
{
public:
    explicit AppDataFolderGuard(const QString &folder) : EnvironmentGuard("XDG_DATA_HOME", folder.toUtf8()) {}
};

// The default locale that QLocale() gives (dates and times in logs).
class DefaultLocaleGuard : public ScopedSetting<QLocale>
{
public:
    explicit DefaultLocaleGuard(const QLocale &locale) : ScopedSetting(locale, current, QLocale::setDefault) {}

private:
    static QLocale current() { return QLocale(); }
};

// --- model -----------------------------------------------------------------------

#if __has_include("ufbalbum.h")
#include "ubaseshape.h"
#include "ufbalbum.h"

class FBDownloadJobHandlingGuard : public ScopedSetting<FBDownloadJobHandling>
{
public:
    explicit FBDownloadJobHandlingGuard(FBDownloadJobHandling handling)
        : ScopedSetting(std::move(handling), fbDownloadJobHandling, setFBDownloadJobHandling)
    {
    }
};

class UserModeGuard : public ScopedSetting<bool>
{
public:
    explicit UserModeGuard(bool on) : ScopedSetting(on, TBaseshape::UserMode, TBaseshape::SetUserMode) {}
};
#endif

#if __has_include("ubaseffect.h")
#include "ubaseffect.h"

// The predefined shadow that new shadow effects take (dif, ofx, ofy, transp).
class PredefinedShadowGuard : public ScopedSetting<std::array<float, 4>>
{
public:
    explicit PredefinedShadowGuard(std::array<float, 4> v) : ScopedSetting(v, get, set) {}

private:
    static std::array<float, 4> get()
    {
        return {TBaseOmbraEffect::Predefdif(), TBaseOmbraEffect::Predefofx(), TBaseOmbraEffect::Predefofy(),
                TBaseOmbraEffect::Predeftransp()};
    }
    static void set(std::array<float, 4> v) { TBaseOmbraEffect::SetPredefShadow(v[0], v[1], v[2], v[3]); }
};
#endif

// --- pageobjects -------------------------------------------------------------------

#if __has_include("keptpictures.h")
#include "keptpictures.h"

// Whether page objects keep their drawings (off: every picture drawn anew).
class KeptPicturesGuard : public ScopedSetting<bool>
{
public:
    explicit KeptPicturesGuard(bool on)
        : ScopedSetting(on, [] { return KeptPictures::instance().enabled(); },
                        [](bool v) { KeptPictures::instance().setEnabled(v); })
    {
    }
};
#endif

// --- catalogue -------------------------------------------------------------------

#if __has_include("cataloguelog.h")
#include "cataloguelog.h"

class CatalogueLogHookGuard : public ScopedSetting<CatalogueLogHook>
{
public:
    explicit CatalogueLogHookGuard(CatalogueLogHook hook)
        : ScopedSetting(std::move(hook), catalogueLogHook, setCatalogueLogHook)
    {
    }
};
#endif

// --- server ----------------------------------------------------------------------

#if __has_include("serverhooks.h")
#include "serverhooks.h"

class ServerClientHooksGuard : public ScopedSetting<ServerClientHooks>
{
public:
    explicit ServerClientHooksGuard(ServerClientHooks hooks)
        : ScopedSetting(std::move(hooks), serverClientHooks, setServerClientHooks)
    {
    }
};

class HttpInstallSettingsProviderGuard : public ScopedSetting<std::function<HttpInstallSettings()>>
{
public:
    explicit HttpInstallSettingsProviderGuard(std::function<HttpInstallSettings()> provider)
        : ScopedSetting(std::move(provider), httpInstallSettingsProvider, setHttpInstallSettingsProvider)
    {
    }
};

class DbCacheSwitchGuard : public ScopedSetting<bool>
{
public:
    explicit DbCacheSwitchGuard(bool on) : ScopedSetting(on, DbCacheSwitch, setDbCacheSwitch) {}
};
#endif

#if __has_include("httpclient.h")
#include "httpclient.h"

// The most bytes of a reply held in memory.
class MaxReplyBytesGuard : public ScopedSetting<qint64>
{
public:
    explicit MaxReplyBytesGuard(qint64 bytes)
        : ScopedSetting(bytes, THttpClient::MaxReplyBytes, THttpClient::SetMaxReplyBytes)
    {
    }
};
#endif

#if __has_include("transferhooks.h")
#include "transferhooks.h"
#include "ufacebook2.h"

class AddLocalResourceHookGuard : public ScopedSetting<AddLocalResourceHook>
{
public:
    explicit AddLocalResourceHookGuard(AddLocalResourceHook hook)
        : ScopedSetting(std::move(hook), addLocalResourceHook, setAddLocalResourceHook)
    {
    }
};

class DirImasHookGuard : public ScopedSetting<std::function<QString()>>
{
public:
    explicit DirImasHookGuard(std::function<QString()> hook) : ScopedSetting(std::move(hook), dirImasHook, setDirImasHook)
    {
    }
};

class FacebookSettingsGuard : public ScopedSetting<FacebookSettings>
{
public:
    explicit FacebookSettingsGuard(FacebookSettings settings)
        : ScopedSetting(std::move(settings), facebookSettings, setFacebookSettings)
    {
    }
};
#endif

// --- session ---------------------------------------------------------------------

#if __has_include("usessionworkers.h")
#include "usecretstore.h"
#include "usession.h"
#include "usessionworkers.h"

class SessionWorkerFactoryGuard : public ScopedSetting<SessionWorkerFactory>
{
public:
    explicit SessionWorkerFactoryGuard(SessionWorkerFactory factory)
        : ScopedSetting(std::move(factory), sessionWorkerFactory, setSessionWorkerFactory)
    {
    }
};

// The secret store the session uses; null stands for the keyring.
class SessionSecretStoreGuard : public ScopedSetting<std::shared_ptr<SecretStore>>
{
public:
    explicit SessionSecretStoreGuard(std::shared_ptr<SecretStore> store)
        : ScopedSetting(std::move(store), sessionSecretStoreOverride, setSessionSecretStore)
    {
    }
};

// The process-wide resource callbacks of the session.
class WebResNeededGuard : public ScopedSetting<TOnWebResNeeded>
{
public:
    explicit WebResNeededGuard(TOnWebResNeeded callback)
        : ScopedSetting(std::move(callback), TSession::OnWebResNeeded, put)
    {
    }

private:
    // Set_OnWebResNeeded refuses an empty callback.
    static void put(TOnWebResNeeded v)
    {
        if (v)
            TSession::Set_OnWebResNeeded(std::move(v));
        else
            TSession::clearOnWebResNeeded();
    }
};

class WebQRCodeNeededGuard : public ScopedSetting<TOnWebQRCodeNeeded>
{
public:
    explicit WebQRCodeNeededGuard(TOnWebQRCodeNeeded callback)
        : ScopedSetting(std::move(callback), TSession::OnWebQRCodeNeeded, TSession::Set_OnWebQRCodeNeeded)
    {
    }
};
#endif

// --- designer ----------------------------------------------------------------------

#if __has_include("wizardhooks.h")
#include "uwndmaquetador.h"
#include "wizardhooks.h"

// What the designer asks of the wizard.
class WizardHooksGuard : public ScopedSetting<WizardHooks>
{
public:
    explicit WizardHooksGuard(WizardHooks hooks) : ScopedSetting(std::move(hooks), wizardHooks, setWizardHooks) {}
};

// How long a save the server completes later is waited for.
class SaveConfirmationTimeoutGuard : public ScopedSetting<int>
{
public:
    explicit SaveConfirmationTimeoutGuard(int ms)
        : ScopedSetting(ms, SaveConfirmationTimeoutMs, setSaveConfirmationTimeoutMs)
    {
    }
};
#endif

// --- windows ---------------------------------------------------------------------

#if __has_include("uwndmain.h")
#include "uwndmain.h"

// The picture handlers the start screen's catalogue load hands on.
class CataloguePictureHandlersGuard : public ScopedSetting<CataloguePictureHandlers>
{
public:
    explicit CataloguePictureHandlersGuard(CataloguePictureHandlers handlers)
        : ScopedSetting(std::move(handlers), cataloguePictureHandlers, setCataloguePictureHandlers)
    {
    }
};
#endif

#if __has_include("uwndscreencontroller.h")
#include "uwndscreencontroller.h"

// How long the windows put off wait for the start screen's pictures.
class StorePicturesFirstGuard : public ScopedSetting<qint64>
{
public:
    explicit StorePicturesFirstGuard(qint64 ms) : ScopedSetting(ms, StorePicturesFirstMs, setStorePicturesFirstMs) {}
};
#endif

#if __has_include("wizardforwards.h")
#include "wizardforwards.h"

// What the wizard's download handlers pass on to later windows.
class CoverColecThumbHookGuard : public ScopedSetting<TWebresourceEndevent>
{
public:
    explicit CoverColecThumbHookGuard(TWebresourceEndevent hook)
        : ScopedSetting(std::move(hook), coverColecThumbHook, setCoverColecThumbHook)
    {
    }
};

class ConfirmProductImageHookGuard : public ScopedSetting<TWebresourceEndevent>
{
public:
    explicit ConfirmProductImageHookGuard(TWebresourceEndevent hook)
        : ScopedSetting(std::move(hook), confirmProductImageHook, setConfirmProductImageHook)
    {
    }
};

class FinishDownloadForwardHookGuard : public ScopedSetting<FinishDownloadForward>
{
public:
    explicit FinishDownloadForwardHookGuard(FinishDownloadForward hook)
        : ScopedSetting(std::move(hook), finishDownloadForwardHook, setFinishDownloadForwardHook)
    {
    }
};
#endif

#if __has_include("filedialoghook.h")
#include "filedialoghook.h"

// The open-file dialogs' answers.
class FileDialogHookGuard : public ScopedSetting<FileDialogHook>
{
public:
    explicit FileDialogHookGuard(FileDialogHook hook)
        : ScopedSetting(std::move(hook), fileDialogHook, setFileDialogHook)
    {
    }
};
#endif

#if __has_include("uclientutils.h")
#include "uclientutils.h"

// How long the desktop's opener is waited for before it counts as done.
class ShellOpenTimeLimitGuard : public ScopedSetting<int>
{
public:
    explicit ShellOpenTimeLimitGuard(int ms) : ScopedSetting(ms, shellOpenTimeLimitMs, setShellOpenTimeLimitMs) {}
};
#endif
