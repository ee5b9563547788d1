/*
 * Builds, runs and takes down the one editing session, which owns the project record, the
 * catalogue lists, the log and five background workers. instance() builds the session on first
 * use, publishes it under g_instanceMutex and only then starts the workers. A normal end runs from
 * Terminate() through the workers' end handlers to the end timer and OnEnd; a worker that ends
 * unasked leads to OnFatalError. Destruction lets the workers go, writes the log file and empties
 * the lists. A few process-wide flags outlive the session and decide what the next one sets up.
 */
#include "usession.h"

#include "ReadOnlyIniFiles.h"
#include "ansicodepage.h"
#include "bodycipher.h"
#include "buildsettings.h"
#include "cataloguelog.h"
#include "clock.h"
#include "exceptions.h"
#include "fileio.h"
#include "iniwriter.h"
#include "foundationlog.h"
#include "picturesettings.h"
#include "safepath.h"
#include "serverhooks.h"
#include "uEncrypt.h"
#include "ufacebook2.h"
#include "ufilecolec.h"
#include "umagento.h"
#include "transferhooks.h"
#include "usecretstore.h"

#include <QRandomGenerator>
#include "usettings.h"
#include "usettingsfiles.h"
#include "ustrutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

// Read from worker threads (the log hooks) while the main thread creates and frees it.
std::atomic<TSession *> g_instance{nullptr};
// The owning reference behind g_instance. A thread that logs takes a copy of
// it, so that the session outlives the line being added without any lock
// being held while the log handlers run.
std::shared_ptr<TSession> g_owner;
// Guards g_instance and g_owner while they are read or changed, and the few
// fields the layers below read through their hooks. Never held while a
// handler runs.
std::recursive_mutex g_instanceMutex;
// Set when a session could not be built or a worker ended unasked. It stays set until
// resetSessionFlags, and meanwhile create() makes no workers and skips ClearTmpProjects.
bool g_sessionFailed = false;
std::atomic<int> g_sessionFreeCount{0};
// Cleared at the very end of create(), so a session that fails to build leaves the cleaning of the
// image selections to the next one.
bool g_firstSession = true;
// The session whose handlers sit in the two shared timers. A session can be freed late, when a
// newer one has already put its own handlers there, and destroyParts must then leave them alone.
TSession *g_timerOwner = nullptr;

// The 16-bit key that scrambles the values of DATA/config.txt.
constexpr int kSessionDataKey = 0x5A3C;
const QString kDataSection = QStringLiteral("DATA");
const QLatin1String kErrorMarker("****ERROR*****");

TDateTime nowDays()
{
    return dateTimeToDays(Clock::now());
}

// Frees a session on the main thread. When a thread that was logging drops
// the last reference, the freeing is handed to the main thread, where the
// session's timers and workers live. disowned: the reference was given up by
// TSession::EmergencyFree; the object is then the caller's.
struct SessionDeleter
{
    // Held through a pointer, so that copies of the deleter share one flag and EmergencyFree can
    // still set it after the shared_ptr was made.
    std::shared_ptr<std::atomic<bool>> disowned = std::make_shared<std::atomic<bool>>(false);

    void operator()(TSession *s) const
    {
        if (*disowned)
            return;
        // Without an application object there is no event loop to queue the deletion on, so the
        // calling thread does it.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            delete s;
        else
            QMetaObject::invokeMethod(
                app, [s] { delete s; }, Qt::QueuedConnection);
    }
};

std::shared_ptr<TSession> currentSession()
{
    std::lock_guard lock(g_instanceMutex);
    return g_owner;
}

// Adds a line to the current session's log, when there is one. The log
// handlers run on this thread with no lock held, so a handler that waits for
// the main thread cannot block the main thread in return.
void logToCurrent(const QString &str, TDateTime date, bool error)
{
    if (const std::shared_ptr<TSession> s = currentSession())
        s->AddLog(str, date, error);
}

// The user's short date, a blank and the long time without its time-zone
// part; the time is left out at midnight when asked. The formats are taken
// once, for all the lines of a log.
class TDateTimeText
{
public:
    TDateTimeText() : m_time(m_locale.timeFormat(QLocale::LongFormat))
    {
        // Matches the blanks before the zone, the letters t and brackets around them: "HH:mm:ss
        // (t)" becomes "HH:mm:ss", and "h:mm:ss AP t" becomes "h:mm:ss AP".
        static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
        m_time = m_time.remove(zone).trimmed();
    }

    QString operator()(const QDateTime &dt, bool omitMidnight) const
    {
        QString s = m_locale.toString(dt.date(), QLocale::ShortFormat);
        // Midnight means exactly 00:00:00.000; one millisecond later the time is written again.
        if (!(omitMidnight && dt.time() == QTime(0, 0)))
            s += QLatin1Char(' ') + m_locale.toString(dt.time(), m_time);
        return s;
    }

private:
    QLocale m_locale;
    QString m_time;
};

// Linux reports the process id of a tracer in the TracerPid line, with 0 for none. The label is 10
// characters long, so "TracerPid:\t0" leaves "0" and gives false, while "TracerPid:\t4312" gives
// true. A status file that cannot be opened counts as no debugger. WriteLogFile chooses its format
// by this.
bool runningUnderDebugger()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return false;
}

// The fields that saveSessionData and LoadSessionData send to the secret store instead of
// DATA/config.txt. Each one listed here needs its own case in secretKey, which otherwise returns
// an empty key for it.
bool isSecretField(TDataField field)
{
    return field == d_fb_at || field == d_magento_user || field == d_magento_pwd;
}

// The key that names the login's cache file: made once per installation,
// kept in the keyring; without a keyring there is none (and no such cache).
QByteArray cacheNameKeyFromKeyring()
{
    const QString entry = QStringLiteral("cache_name_key");
    const auto store = sessionSecretStore();
    QString hex = store->Read(entry);
    if (hex.isEmpty()) {
        QByteArray fresh(32, Qt::Uninitialized);
        // The 32 bytes are filled as 8 values of 32 bits each; as hexadecimal text they make 64
        // characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(fresh.data()), fresh.size() / 4);
        hex = QString::fromLatin1(fresh.toHex());
        // The key is read back before it is used. One that was not really kept would differ on the
        // next run and so name a different cache file each time; an empty result is returned
        // instead.
        if (!store->Write(entry, hex) || store->Read(entry) != hex)
            return {};
    }
    return QByteArray::fromHex(hex.toLatin1());
}

// The entry names under which the secrets are stored. Changing one leaves the value already in the
// keyring out of reach.
QString secretKey(TDataField field)
{
    switch (field) {
    case d_fb_at:
        return QStringLiteral("d_fb_at");
    case d_magento_user:
        return QStringLiteral("d_magento_user");
    case d_magento_pwd:
        return QStringLiteral("d_magento_pwd");
    default:
        return QString();
    }
}

QString sessionDataFile()
{
    return TSession::GetAppDir() + QStringLiteral("DATA/config.txt");
}

// Sub-folders of a folder, symbolic links left out: nothing reached through
// a link is ever deleted.
QStringList realSubfolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

} // namespace

bool SessionFailed()
{
    return g_sessionFailed;
}

bool FirstSession()
{
    return g_firstSession;
}

int SessionFreeCount()
{
    return g_sessionFreeCount;
}

void resetSessionFlags()
{
    g_sessionFailed = false;
    g_firstSession = true;
}

// The list owns its entries: they are deleted with it, so no pointer taken from it may be used
// afterwards.
void ClearAutoPagesInfo(QList<TPageInfo *> &L)
{
    qDeleteAll(L);
    L.clear();
}

// ------------------------------------------------------------------ timers

struct SessionTimer::Impl
{
    QTimer timer;
};

SessionTimer::SessionTimer(int interval) : d(std::make_unique<Impl>())
{
    d->timer.setInterval(interval);
    // The handler captures this, which holds because the timer belongs to d and its connection
    // ends with the object.
    QObject::connect(&d->timer, &QTimer::timeout, [this] {
        // No error leaves the timer's event: it goes to the log.
        try {
            Fire();
        } catch (const std::exception &e) {
            logToCurrent(exceptionMessage(e), nowDays(), true);
        }
    });
}

SessionTimer::~SessionTimer() = default;

bool SessionTimer::Enabled() const
{
    return d->timer.isActive();
}

void SessionTimer::SetEnabled(bool enabled)
{
    if (enabled)
        d->timer.start();
    else
        d->timer.stop();
}

int SessionTimer::Interval() const
{
    return d->timer.interval();
}

void SessionTimer::Fire()
{
    if (OnTimer)
        OnTimer();
}

namespace {
SessionTimer *g_endTimer = nullptr;
SessionTimer *g_typingTimer = nullptr;

void freeTimers()
{
    delete g_endTimer;
    g_endTimer = nullptr;
    delete g_typingTimer;
    g_typingTimer = nullptr;
}

// Both timers are made and freed together, so testing the first is enough. They are shared by
// successive sessions, which only change the handlers.
void makeTimers()
{
    if (g_endTimer)
        return;
    // The end comes soon after the last worker stopped: the program's
    // close waits on it.
    g_endTimer = new SessionTimer(kSessionEndDelayMs);
    // One second without a new SetUserTyping call counts as the end of typing.
    g_typingTimer = new SessionTimer(1000);
    // Freed with the application object, before the event loop is gone.
    qAddPostRoutine(freeTimers);
}
} // namespace

SessionTimer &TSession::EndTimer()
{
    makeTimers();
    return *g_endTimer;
}

SessionTimer &TSession::TypingTimer()
{
    makeTimers();
    return *g_typingTimer;
}

// ------------------------------------------------------------------ singleton

TSession *TSession::instance()
{
    // After FreeAndNilInstance or EmergencyFree the pointer is null again, so the next call builds
    // a new session.
    if (!g_instance) {
        // When the constructor throws, nothing has been published yet: g_instance stays null and a
        // later call tries again, then without workers because g_sessionFailed is set.
        std::shared_ptr<TSession> s(new TSession, SessionDeleter()); // throws ESessionError
        {
            std::lock_guard lock(g_instanceMutex);
            g_owner = s;
            g_instance = s.get();
        }
        // The workers start only after g_owner is set, because logToCurrent drops a line when it
        // finds no current session.
        s->work();
    }
    return g_instance.load();
}

// Asks without creating, unlike instance(), which builds a session when there is none.
bool TSession::InstanceIsNull()
{
    return g_instance == nullptr;
}

void TSession::FreeAndNilInstance()
{
    std::shared_ptr<TSession> s;
    {
        // Only the reference is moved out under the lock. The destruction itself writes a file and
        // calls handlers, so it waits until the lock has been released.
        std::lock_guard lock(g_instanceMutex);
        s = std::move(g_owner);
        g_instance = nullptr;
    }
    // Freed here, or by the main thread as soon as a line being logged
    // meanwhile is in.
    s.reset();
}

// Gives the session up without destroying it: no log file is written and no worker is freed. The
// flag is set while s still holds a reference, so the deleter cannot have run before it sees the
// flag.
void TSession::EmergencyFree()
{
    std::shared_ptr<TSession> s;
    {
        std::lock_guard lock(g_instanceMutex);
        s = std::move(g_owner);
        g_instance = nullptr;
    }
    if (s)
        *std::get_deleter<SessionDeleter>(s)->disowned = true;
}

// The destructor does not run for an object whose constructor throws, so what create() had made by
// then is taken down here by hand. The failure is passed on as ESessionError, with the message
// taken before the clean-up.
TSession::TSession()
{
    try {
        create();
    } catch (const std::exception &e) {
        g_sessionFailed = true;
        const QString message = exceptionMessage(e);
        destroyParts();
        throw ESessionError(message);
    }
}

TSession::~TSession()
{
    destroyParts();
    ++g_sessionFreeCount;
}

// Makes a worker and wires it to the session without starting it; work() does that later. The slot
// owns the worker, while field is only a typed pointer to the same object. If the worker has
// another type, w still owns it and frees it as the exception leaves.
template<class T>
void TSession::makeWorker(SessionWorkerKind kind, T *&field, WorkerSlot &slot, void (TSession::*onEnd)(TObject *))
{
    std::unique_ptr<TSessionWorker> w = createSessionWorker(kind);
    auto *typed = dynamic_cast<T *>(w.get());
    if (!typed)
        throw Exception(QStringLiteral("worker of the wrong kind"));
    typed->Log = [](const QString &str, bool error) { logToCurrent(str, nowDays(), error); };
    typed->owner = this;
    typed->OnTerminate = [this, onEnd](TObject *sender) { (this->*onEnd)(sender); };
    slot.own = std::move(w);
    field = typed;
}

// Puts each part into its starting state, installs the hooks and makes the workers. Nothing is
// published yet, so a line logged through a hook during this time does not reach this session; the
// clean-ups at the end call AddLog directly.
void TSession::create()
{
    forcemovetopageOnDocShow = -1;
    askforimageselectionsretain = false;

    Calendar = std::make_unique<TCalendarConfig>();
    LAutoPagesInfo.LTemplates.reset();
    LAutoPagesInfo.Lused.clear();

    genconfig = std::make_unique<TGenconfig>();
    tapapredef.clear();
    LFontsPredef.reset();
    LTranslationsExclusion.clear();
    isadmin = false;
    initialtapa.reset();
    genconfig->data->imasperpage = 50;

    g_timerOwner = this;
    EndTimer().OnTimer = [this] { EndTimerTimer(); };
    TypingTimer().OnTimer = [this] { TypingTimerTimer(); };

    FTerminating = false;

    // The layers below log into the current session, and the server client
    // finds the data folder and the user through it.
    setCatalogueLogHook([](const QString &str, bool error) { logToCurrent(str, nowDays(), error); });
    // The hooks stay installed when the session goes. They therefore look up the current session
    // at each call and do not capture this.
    setFoundationLogHook([](const QString &str, bool error) { logToCurrent(str, nowDays(), error); });
    setServerClientHooks({logToCurrent, [] { return GetAppDir(); },
                          [] {
                              // Freeing starts by taking this same lock and clearing g_instance,
                              // so a session found here stays alive until the lock is released.
                              std::lock_guard lock(g_instanceMutex);
                              TSession *s = g_instance.load();
                              return s ? s->userid : QString();
                          },
                          cacheNameKeyFromKeyring});
    // Gives an empty name while there is no session or no project record.
    setCurrentProjectFileHook([] {
        std::lock_guard lock(g_instanceMutex);
        TSession *s = g_instance.load();
        return s && s->currentproj ? s->currentproj->filename : QString();
    });
    // The server's list of a project's pictures registers them here.
    setAddLocalResourceHook([](QIODevice *s, const QString &filename, bool copytointernal, bool upload,
                               bool addasuploaded, TNotifyEvent OnUploaded, const QString &id, const Timainfo *imainfo,
                               const QString &senderid) {
        TSession *session = g_instance.load();
        if (!session)
            throw Exception(QStringLiteral("AddLocalResource: no session"));
        return session->AddLocalResource(s, filename, copytointernal, upload, addasuploaded, std::move(OnUploaded), id,
                                         imainfo, senderid);
    });
    setDirImasHook([] {
        std::lock_guard lock(g_instanceMutex);
        TSession *s = g_instance.load();
        return s ? s->GetDirImas() : QString();
    });

    fb = std::make_unique<TFacebook2>();
    magento = std::make_unique<TMagento>();
    currentproj = std::make_unique<Tprojdata>();

    FCurrentlang = QStringLiteral("ES");
    LLangs = std::make_unique<TLangData>();

    Lcostemplates = TDuoTemplateList();
    LTapaTemplates = TDuoTemplateList();

    store.reset();
    LMainThemes.reset();
    LAcabados.reset();
    Calendar->LCalendars.reset();
    Calendar->calendardics.reset();
    Calendar->currentlang = QStringLiteral("ES");
    Calendar->icos.clear();
    Calendar->showmoon = false;
    Calendar->anglosax = false;
    Calendar->notesmode = false;

    entorno = nullptr;
    prod = nullptr;
    userid.clear();
    storeid.clear();
    distribid.clear();
    profesional = false;

    // After a failure the session is built without workers, and the pointers stay null. Code that
    // uses a worker must therefore test its pointer first.
    if (!g_sessionFailed) {
        makeWorker(SessionWorkerKind::downloader, getter, _getter, &TSession::OnGetterEnd);
        makeWorker(SessionWorkerKind::resizer, resizer, _resizer, &TSession::OnResizerEnd);
        makeWorker(SessionWorkerKind::uploader, putter, _putter, &TSession::OnPutterEnd);
        // The uploader keeps a plain pointer to the resizer, so the resizer has to outlast it;
        // workerEnded stops the two in that order. Both are also given the same upload size
        // object.
        putter->resizer = resizer;
        m_uploadSize = std::make_shared<UploadSizeSnapshot>();
        resizer->uploadSize = m_uploadSize;
        putter->uploadSize = m_uploadSize;
        makeWorker(SessionWorkerKind::spellchecker, spellchecker, _spellchecker, &TSession::OnSpellCheckerEnd);
        makeWorker(SessionWorkerKind::imageloader, imageloader, _imageloader, &TSession::OnImageLoaderEnd);
    }

    LTapasBckColec.clear();
    LCosBckColecSimples.clear();
    LCosBckColecDobles.clear();
    LTapasClipartColec = TDuoClipartList();
    LCosClipartColec = TDuoClipartList();
    LTapasMaskColec.clear();
    LCosMaskColec.clear();
    LTapasFrameColec.clear();
    LCosFrameColec.clear();
    LDirsImas.clear();

    currentproj->filename.clear();
    currentproj->name.clear();
    selectionstapa = TTapaSelections();
    selectionscos = TCosSelections();

    // Runs for each session that is built without an earlier failure, whereas the image selections
    // are cleaned for the first session only.
    if (!g_sessionFailed)
        ClearTmpProjects();
    if (g_firstSession)
        ClearImageSelections();
    g_firstSession = false;
}

// Lets go of both workers a slot can hold: one that has ended and was parked by workerEnded, and
// one still owned as live.
void TSession::freeWorker(WorkerSlot &slot)
{
    slot.ended.reset();
    if (!slot.own)
        return;
    // A worker that ends later must not call back into a session that is being destroyed.
    slot.own->OnTerminate = nullptr;
    if (!slot.own->Started() || slot.own->Finished())
        slot.own.reset();
    else
        // Still running: it must not be freed under its own thread.
        (void)slot.own.release();
}

// Also runs from the constructor after a failure, when any part may still be missing, so what is
// reached through a pointer is tested first. It must stay harmless on a session that was only half
// built.
void TSession::destroyParts()
{
    if (LAutoPagesInfo.LTemplates) {
        ClearAutoPagesInfo(*LAutoPagesInfo.LTemplates);
        LAutoPagesInfo.LTemplates.reset();
    }
    qDeleteAll(LAutoPagesInfo.Lused);
    LAutoPagesInfo.Lused.clear();
    genconfig.reset();
    if (Calendar) {
        ClearCalendars();
        ClearCalendarDics();
        Calendar.reset();
    }
    ClearFontsPredef();
    LFontsPredef.reset();
    // The slots own the workers; the five typed pointers only borrow them and are cleared straight
    // after.
    for (WorkerSlot *slot : {&_getter, &_putter, &_imageloader, &_resizer, &_spellchecker})
        freeWorker(*slot);
    getter = nullptr;
    putter = nullptr;
    imageloader = nullptr;
    resizer = nullptr;
    spellchecker = nullptr;
    LTranslationsExclusion.clear();
    // Only the session that owns the handlers removes them, since they capture this and would
    // otherwise be called on a freed object.
    if (g_timerOwner == this) {
        EndTimer().OnTimer = nullptr;
        TypingTimer().OnTimer = nullptr;
        g_timerOwner = nullptr;
    }
    fb.reset();
    magento.reset();
    LLangs.reset();
    store.reset();
    ClearMainThemes();
    LMainThemes.reset();
    initialtapa.reset();

    try {
        const QString logs = GetAppDir() + QStringLiteral("LOGS/");
        QDir().mkpath(logs);
        // The file is named after the current date and time. Slashes and colons are common in
        // local formats, so whatever is not an ASCII letter, a digit, an underscore or a blank
        // becomes an underscore.
        WriteLogFile(logs +
                     SafeFileName(TDateTimeText()(Clock::now(), false))
                         .replace(QRegularExpression(QStringLiteral("[^\\w ]")), QStringLiteral("_")) +
                     QStringLiteral(".log"));
    } catch (const std::exception &) {
        // A log that cannot be written is lost with the session.
    }
    // Has to follow WriteLogFile, which reads the lines dropped here. If OnLogChange is still set
    // it is called once more, when the workers are already gone.
    ClearLog();

    // Two template lists with three sources each, and single and double templates in every source,
    // make twelve lists to empty.
    for (TDuoTemplateList *dl : {&Lcostemplates, &LTapaTemplates})
        for (TDuoTemplateList2 *l2 : {&dl->fromprod, &dl->fromtheme, &dl->fromacabados}) {
            ClearTemplates(l2->Lsimples);
            ClearTemplates(l2->LDobles);
        }
    ClearFondos(LTapasBckColec);
    ClearFondos(LCosBckColecSimples);
    ClearFondos(LCosBckColecDobles);
    for (TDuoClipartList *dl : {&LTapasClipartColec, &LCosClipartColec}) {
        ClearClipArts(dl->fromtheme.L);
        ClearClipArts(dl->fromacabados.L);
    }
    ClearMasks(LTapasMaskColec);
    ClearMasks(LCosMaskColec);
    ClearFrames(LTapasFrameColec);
    ClearFrames(LCosFrameColec);
    qDeleteAll(LDirsImas);
    LDirsImas.clear();
    currentproj.reset();

    std::lock_guard lock(g_instanceMutex);
    // A deletion queued to the main thread may run when a newer session is already published; only
    // a pointer to this session is cleared.
    if (g_instance == this)
        g_instance = nullptr;
}

// ------------------------------------------------------------------ lifecycle

void TSession::work()
{
    // The casts give the five worker types one common base for the loop. Workers are null in a
    // session built after a failure.
    for (TSessionWorker *w : {static_cast<TSessionWorker *>(getter), static_cast<TSessionWorker *>(resizer),
                              static_cast<TSessionWorker *>(putter), static_cast<TSessionWorker *>(imageloader),
                              static_cast<TSessionWorker *>(spellchecker)})
        if (w)
            w->Resume();
}

void TSession::Terminate()
{
    // Set before any worker is told to stop: workerEnded reads it to tell a requested end from a
    // fatal one.
    FTerminating = true;
    // Pictures finished while the session closes no longer reach these handlers.
    OnUploaded = nullptr;
    Onresized = nullptr;
    // With none of these workers there, OnEnd is called at once from inside this call, so the
    // caller must be ready for it before Terminate returns.
    if (!getter && !putter && !imageloader && !resizer) {
        if (!OnEnd)
            throw Exception(QStringLiteral("FOnEnd=nil"));
        OnEnd(this);
        return;
    }
    // The resizer is left out, because the uploader still points to it; workerEnded stops it once
    // the uploader has ended.
    for (TSessionWorker *w : {static_cast<TSessionWorker *>(getter), static_cast<TSessionWorker *>(putter),
                              static_cast<TSessionWorker *>(spellchecker), static_cast<TSessionWorker *>(imageloader)})
        if (w) {
            // A suspended worker is resumed first, so that it runs on and can come to its end.
            if (w->Suspended())
                w->Resume();
            w->Terminate();
        }
}

// The common end of all five workers. During Terminate() it moves the shutdown one step on; at any
// other time the end of a worker is fatal for the session.
template<class T>
void TSession::workerEnded(T *&field, WorkerSlot &slot, const QString &endText, const QString &unexpectedText)
{
    // This runs inside the worker's own OnTerminate call, so the worker must not be deleted yet.
    // It is parked in ended and freed later by freeWorker.
    slot.ended = std::move(slot.own);
    field = nullptr;
    AddLog(endText, nowDays(), false);
    if (FTerminating) {
        // The slot's address tells which worker has ended. Once it is the uploader, nothing needs
        // the resizer any more and it can stop too.
        if (&slot == &_putter && resizer) {
            if (resizer->Suspended())
                resizer->Resume();
            resizer->Terminate();
        }
        // The last worker to end starts the end timer. If the uploader ends after the getter, the
        // loader and the spellchecker, the resizer is stopped then, and its own end finds all five
        // pointers null.
        if (!getter && !putter && !imageloader && !resizer && !spellchecker)
            EndTimer().SetEnabled(true);
        return;
    }
    AddLog(unexpectedText, nowDays(), true);
    // The flag is set before the handler is called, so a session made in answer to the error
    // already comes without workers.
    g_sessionFailed = true;
    if (!OnFatalError)
        throw Exception(QStringLiteral("FOnFatalError=nil"));
    OnFatalError(this);
}

void TSession::OnGetterEnd(TObject *)
{
    workerEnded(getter, _getter, QStringLiteral("getter end"), QStringLiteral("unexpected getter end"));
}

void TSession::OnPutterEnd(TObject *)
{
    workerEnded(putter, _putter, QStringLiteral("putter end"), QStringLiteral("unexpected putter end"));
}

void TSession::OnSpellCheckerEnd(TObject *)
{
    workerEnded(spellchecker, _spellchecker, QStringLiteral("spellcheker end"),
                QStringLiteral("unexpected spellchecker end"));
}

void TSession::OnImageLoaderEnd(TObject *)
{
    workerEnded(imageloader, _imageloader, QStringLiteral("loader end"), QStringLiteral("unexpected imageloader end"));
}

void TSession::OnResizerEnd(TObject *)
{
    workerEnded(resizer, _resizer, QStringLiteral("resizer end"), QStringLiteral("unexpected resizer end"));
}

// The timer repeats, so it is switched off before OnEnd is called. OnEnd comes from the event loop
// here and not from within a worker's end handler, and it may free the session, so nothing follows
// it.
void TSession::EndTimerTimer()
{
    EndTimer().SetEnabled(false);
    if (!OnEnd)
        throw Exception(QStringLiteral("FOnEnd=nil"));
    OnEnd(this);
}

// ------------------------------------------------------------------ log

void TSession::AddLog(const QString &str, TDateTime date, bool error)
{
    // The handlers are copied under the log's lock (SetLogEvents changes
    // them from the main thread while workers log) and run outside it.
    LLog.Lock();
    LLog.Add(std::make_shared<TLogAction>(str, date, error));
    const TOnLogChangeevent change = OnLogChange;
    // The error handler is taken only for error lines; such a line calls the change handler first
    // and the error handler second.
    const TOnLogErrorevent logError = error ? OnLogError : TOnLogErrorevent();
    LLog.Unlock();
    if (change)
        change(this);
    if (logError)
        logError(this);
}

// Takes the lock under which AddLog copies the handlers, so a logging thread never sees one half
// changed. A copy taken just before may still be called after this returns, so what the old
// handlers use must live a little longer.
void TSession::SetLogEvents(TOnLogChangeevent change, TOnLogErrorevent error)
{
    LLog.Lock();
    OnLogChange = std::move(change);
    OnLogError = std::move(error);
    LLog.Unlock();
}

// Turns the log into text lines, oldest first, and sets error when at least one entry is an error.
// With markErrors an error line gets a marker line before and after it: one normal entry and one
// error give four lines. The list stays locked until the lines are complete.
QStringList TSession::logLines(bool markErrors, bool &error)
{
    error = false;
    QStringList lines;
    const TDateTimeText dateTimeText;
    TThreadObjectList<TLogAction>::Locker lock(LLog);
    for (const auto &entry : LLog) {
        error = error || entry->error;
        const QString line = dateTimeText(daysToDateTime(entry->date), true) + QStringLiteral("\t ") + entry->str;
        if (markErrors && entry->error)
            lines << kErrorMarker << line << kErrorMarker;
        else
            lines << line;
    }
    return lines;
}

// Gives the whole log as one text with the error lines marked, each line ending in CR and LF. An
// empty log gives an empty text and sets error to false.
QString TSession::GetLog(bool &error, bool)
{
    QString text;
    for (const QString &line : logLines(true, error))
        text += line + QStringLiteral("\r\n");
    return text;
}

void TSession::ClearLog()
{
    LLog.Lock();
    LLog.Clear();
    LLog.Unlock();
    if (OnLogChange)
        OnLogChange(this);
}

// Writes the log without error markers; an empty log leaves no file behind.
void TSession::WriteLogFile(const QString &filename)
{
    bool error = false;
    const QStringList lines = logLines(false, error);
    if (lines.isEmpty())
        return;
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray plain = toAnsi(text);
    // A developer running the program under a debugger gets the log as readable text.
    if (runningUnderDebugger()) {
        writeFileAtomic(filename, plain);
        return;
    }
    // The enciphered bytes are written as Base64, so the file is a single line of plain
    // characters.
    const QByteArray ciphered =
        BodyCipher::Encipher(BodyCipher::keyFromPassword(QStringLiteral(PHOTOBOOK_LOG_PASSWORD)), plain);
    writeFileAtomic(filename, ciphered.toBase64() + "\r\n");
}

// ------------------------------------------------------------------ session values

void TSession::saveSessionData(TDataField field, const QString &value)
{
    // The file stores a field under its number in TDataField, so renumbering the enumeration would
    // make existing files give values to the wrong fields. The keyring entries have names and do
    // not depend on it.
    const QString key = QString::number(static_cast<int>(field));
    if (isSecretField(field)) {
        // Kept in the keyring only; an older copy in the file goes.
        sessionSecretStore()->Write(secretKey(field), value);
        // Tested first, so that saving a secret does not create the settings file.
        if (QFileInfo::exists(sessionDataFile()))
            writeIniValue(sessionDataFile(), kDataSection, key, nullptr);
        return;
    }
    QDir().mkpath(GetAppDir() + QStringLiteral("DATA"));
    // Converted to the ANSI code page first and scrambled second; LoadSessionData undoes the two
    // steps in reverse order. Files already written can be read only while the key stays the same.
    const QString scrambled = ScrambleText(toAnsi(value), kSessionDataKey);
    writeIniValue(sessionDataFile(), kDataSection, key, &scrambled);
}

// Reads back what saveSessionData stored, from the keyring or from the file. An earlier content of
// value is always replaced; without a settings file it ends up empty.
void TSession::LoadSessionData(TDataField field, QString &value)
{
    if (isSecretField(field)) {
        value = sessionSecretStore()->Read(secretKey(field));
        return;
    }
    value.clear();
    const QString file = sessionDataFile();
    if (!QFileInfo::exists(file))
        return;
    const TReadOnlyIniFile ini(file);
    const QString text = ini.ReadString(kDataSection, QString::number(static_cast<int>(field)), QString());
    value = fromAnsi(UnscrambleText(text, kSessionDataKey));
}

// ------------------------------------------------------------------ workers

void TSession::hybernatememconsumers()
{
    // The flag is changed only under the lock of the worker's own pending list, so it cannot
    // change while another thread holds that list.
    if (resizer) {
        TThreadObjectList<TLocalResource>::Locker lock(resizer->LLocalResPending);
        resizer->hybernate = true;
    }
    if (imageloader) {
        TThreadObjectList<TLocalImage>::Locker lock(imageloader->LPending);
        imageloader->hybernate = true;
    }
}

// The flags are not counted: one call here undoes any number of calls to hybernatememconsumers.
void TSession::unhybernatememconsumers()
{
    if (resizer) {
        TThreadObjectList<TLocalResource>::Locker lock(resizer->LLocalResPending);
        resizer->hybernate = false;
    }
    if (imageloader) {
        TThreadObjectList<TLocalImage>::Locker lock(imageloader->LPending);
        imageloader->hybernate = false;
    }
}

// The uploader is paused on its own; hybernatememconsumers stops only the resizer and the image
// loader.
void TSession::hybernateuploader()
{
    if (putter) {
        TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
        putter->hybernate = true;
    }
}

void TSession::unhybernateuploader()
{
    if (putter) {
        TThreadObjectList<TLocalResource>::Locker lock(putter->LLocalResPending);
        putter->hybernate = false;
    }
}

namespace {
// Each call turns the state round, so two calls leave the worker as it was. A worker that has
// ended or was never made is passed over.
void switchSuspension(TSessionWorker *w)
{
    if (!w)
        return;
    if (w->Suspended())
        w->Resume();
    else
        w->Suspend();
}
} // namespace

void TSession::switchsuspendupoader()
{
    switchSuspension(putter);
}

void TSession::switchsuspendresizer()
{
    switchSuspension(resizer);
}

// ------------------------------------------------------------------ typing

void TSession::SetUserTyping(TNotifyEvent OnEndTyping)
{
    // Only the latest handler is kept; one from an earlier call that has not run yet is dropped.
    FOnEndTyping = std::move(OnEndTyping);
    // Switching off and on again starts the second anew. With calls at 0, 400 and 900 ms the
    // handler runs once, at about 1900 ms.
    TypingTimer().SetEnabled(false);
    TypingTimer().SetEnabled(true);
}

// The running timer is itself the sign of typing, so this turns false about one second after the
// last SetUserTyping.
bool TSession::isusertyping() const
{
    return TypingTimer().Enabled();
}

// Switched off before the handler runs, because the timer would otherwise fire every second, and
// because the handler may call SetUserTyping and start it again.
void TSession::TypingTimerTimer()
{
    TypingTimer().SetEnabled(false);
    if (FOnEndTyping)
        FOnEndTyping(this);
}

// ------------------------------------------------------------------ clean-ups

void TSession::ClearTmpProjects()
{
    const QString appDir = GetAppDir();
    const QString P = appDir + QStringLiteral("PROJECTS/");
    // Project files by base name; the extension in any letter case.
    QSet<QString> projects;
    // A folder is kept when a project file has the same name without its last extension:
    // "Trip.v2.xml" and "Trip.v2.XML" both keep the folder "Trip.v2". The base name itself must
    // match in letter case.
    for (const QFileInfo &f : QDir(P).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
            projects.insert(f.completeBaseName());
    for (const QString &name : realSubfolders(P)) {
        if (projects.contains(name))
            continue;
        const QString folder = P + name;
        // Caught for each folder, so one that cannot be deleted is logged and the others are still
        // cleaned.
        try {
            // The real place of the folder is checked before the whole tree is deleted, so that
            // nothing outside the data folder goes.
            if (!isInsideFolder(appDir, folder))
                continue;
            DeleteTree(folder);
        } catch (const std::exception &e) {
            AddLog(QStringLiteral("CLeartTmpProjects:") + exceptionMessage(e) + QLatin1Char(':') + folder, nowDays(),
                   true);
        }
    }
}

// Deletes the local image selections that no project uses. They lie two levels deep, and a
// used.xml file in the inner folder marks it as used. If LOCAL/a holds 1 with the mark and 2
// without it, only 2 goes; if neither has it, both go and a goes too.
void TSession::ClearImageSelections()
{
    const QString appDir = GetAppDir();
    const QString L = appDir + QStringLiteral("IMAGE_SELECTIONS/LOCAL");
    if (!QFileInfo(L).isDir())
        return;
    auto remove = [&](const QString &folder) {
        if (!QFileInfo::exists(folder) || !isInsideFolder(appDir, folder))
            return;
        try {
            DeleteTree(folder);
        } catch (const std::exception &e) {
            // Thrown on with the folder's name added. The outer handler logs it, and the cleaning
            // stops at this first failure.
            throw Exception(QStringLiteral("TDirectory.Delete ") + exceptionMessage(e) + QLatin1Char('/') + folder);
        }
    };
    try {
        for (const QString &d : realSubfolders(L)) {
            const QString D = L + QLatin1Char('/') + d;
            bool inUse = false;
            for (const QString &s : realSubfolders(D)) {
                const QString S = D + QLatin1Char('/') + s;
                if (QFileInfo::exists(S + QStringLiteral("/used.xml")))
                    inUse = true;
                else
                    remove(S);
            }
            if (!inUse)
                remove(D);
        }
    } catch (const std::exception &e) {
        AddLog(QStringLiteral("CLeartTmp imageselectionslocal Dir:") + exceptionMessage(e), nowDays(), true);
    }
}

// Deletes the entries but keeps the list itself, ready to be filled again. A list that was never
// made is passed over, as destroyParts needs for a half-built session.
void TSession::ClearFontsPredef()
{
    if (LFontsPredef) {
        qDeleteAll(*LFontsPredef);
        LFontsPredef->clear();
    }
}

// Calendar is tested as well as its list, because the session can be without either.
void TSession::ClearCalendars()
{
    if (Calendar && Calendar->LCalendars) {
        qDeleteAll(*Calendar->LCalendars);
        Calendar->LCalendars->clear();
    }
}

void TSession::ClearCalendarDics()
{
    if (Calendar && Calendar->calendardics) {
        qDeleteAll(*Calendar->calendardics);
        Calendar->calendardics->clear();
    }
}

void TSession::ClearMainThemes()
{
    if (LMainThemes) {
        qDeleteAll(*LMainThemes);
        LMainThemes->clear();
    }
}

// ------------------------------------------------------------------ folders

QString TSession::GetAppDir()
{
    // On Linux this is usually .local/share in the user's home. The function needs no session, so
    // hooks and clean-ups can use it at any time.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw Exception(QStringLiteral("no application data folder"));
    // Hyphens and blanks are dropped, so "My-Shop 2" gives the folder MyShop2. The keyring service
    // uses the same setting, so a new name means both a new data folder and new keyring entries.
    QString name = SafeFileName(bookConfig().SUBSTORE_NAME);
    name.remove(QLatin1Char('-'));
    name.remove(QLatin1Char(' '));
    // The result ends in a slash; callers append names such as DATA or LOGS/ directly.
    return IncludeTrailingPathDelimiter(base) + name + QLatin1Char('/');
}

// The pictures lie beside the project file in a folder with its base name: PROJECTS/Trip.xml gives
// PROJECTS/Trip/. ClearTmpProjects relies on this pairing when it decides which folders to keep.
QString TSession::GetDirImas() const
{
    const QString f = currentproj ? currentproj->filename : QString();
    return ExtractFilePath(f) + FileBaseName(f) + QLatin1Char('/');
}
