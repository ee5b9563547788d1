#pragma once

#include "datetime.h"
#include "exceptions.h"
#include "tobject.h"
#include "uThreadObjectList.h"
#include "uappdata.h"
#include "ucalendarconfig.h"
#include "udtptypes.h"
#include "ulangtext.h"
#include "uploadsize.h"
#include "uprojdata.h"
#include "usessionworkers.h"
#include "uwebacabado.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebfont.h"
#include "uwebframe.h"
#include "uwebmask.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "xmldom.h"

#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class QObject;
class QImage;
class TBasePage;
class TDocImageInfo;
class TFacebook2;
class TFileColec;
class TMagento;
class TMsgChat;
struct PriceInput;

// --- event and callback types ---------------------------------------------------
using TSessionProgressEvent = std::function<void(int i)>;
using TSessionRatioEvent = std::function<void(float i)>;
using Tontranslationnotfoundevent = std::function<void(const QString &word)>;
using TOnNetUnreachableCountEvent = std::function<void(int &count)>;
using TOnGetExtraTemplates = std::function<void(TWebtemplate *&simples, TWebtemplate *&dobles)>;
using TSpellCheckEvent = TNotifyEvent;
using TOnLogChangeevent = TNotifyEvent;
using TOnLogErrorevent = TNotifyEvent;
using TTemplatesInstallProgress = std::function<void(int i)>;
using TSessionDownloadProgress = std::function<void(int pc)>;
// Fetches a picture into st (the server client's resource fetch): the file's
// name, the size word ("LOW", "MINI"), its origin, the exact class of the
// object that uses it; mimetype receives the reply's type.
using TOnWebResNeeded =
    std::function<void(const QString &filename, const QString &size, QIODevice *st, const Timainfo *ima,
                       const std::type_info &classtype, bool injng, bool inwebp, QString &mimetype)>;
// Fetches the QR-code picture of a text into st.
using TOnWebQRCodeNeeded = std::function<void(const QString &text, QIODevice *st)>;

// --- small records of the session --------------------------------------------------
struct TDuoTemplateList2
{
    QList<TWebtemplate *> Lsimples; // single-page templates
    QList<TWebtemplate *> LDobles;  // double-page templates
};

// The templates that come with the product, with the theme and with the
// chosen finishes.
struct TDuoTemplateList
{
    TDuoTemplateList2 fromprod;
    TDuoTemplateList2 fromtheme;
    TDuoTemplateList2 fromacabados;
};

struct TDuoClipartList2
{
    QList<TWebClipart *> L;
};

struct TDuoClipartList
{
    TDuoClipartList2 fromtheme;
    TDuoClipartList2 fromacabados;
};

// One page of the automatic page filling: the template page to use and
// whether it is a spread. The wizard fills the list; the session frees it.
class TPageInfo : public TObject
{
public:
    TBasePage *template_ = nullptr; // "template" in the wizard's terms; not owned
    bool doble = false;
};

// Frees every entry and empties the list.
void ClearAutoPagesInfo(QList<TPageInfo *> &L);

struct TAutoPageInfo
{
    std::optional<QList<TPageInfo *>> LTemplates; // entries owned by the session
    // The photo records of the project (the filling's, a loaded project's,
    // the wizard's turned photos): the session owns every entry, so
    // whoever replaces the list frees the entries it held.
    QList<TDocImageInfo *> Lused;
};

// The cover choices.
struct TTapaSelections
{
    TBasePage *template_ = nullptr;
    TWebFondoItem *fons = nullptr;
    TWebClipart *clipart = nullptr;
    TWebFrame *frame = nullptr;
    TWebMask *mask = nullptr;
};

// The body choices.
struct TCosSelections
{
    QList<TWebtemplate *> template_dobles;
    QList<TWebtemplate *> template_simples;
    TWebFondo *fons = nullptr;
    TWebClipart *clipart = nullptr;
    TWebFrame *frame = nullptr;
    TWebMask *mask = nullptr;
};

// One line of the session log.
class TLogAction : public TObject
{
public:
    TLogAction(const QString &str, TDateTime date, bool error) : str(str), date(date), error(error) {}

    QString str;
    TDateTime date = 0;
    bool error = false;
};

// The values kept between sessions; stored by ordinal.
enum TDataField : int { d_fb_at = 0, d_magento_user = 1, d_magento_pwd = 2, d_magento_prof = 3 };

// A session timer of the user interface (1000 ms, created disabled). Fire
// does what an elapsed interval does; tests use it to stand for the second.
// How long after its last worker stopped a terminating session ends.
constexpr int kSessionEndDelayMs = 50;

class SessionTimer
{
public:
    explicit SessionTimer(int interval);
    ~SessionTimer();
    SessionTimer(const SessionTimer &) = delete;
    SessionTimer &operator=(const SessionTimer &) = delete;

    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Interval() const;
    void Fire();

    std::function<void()> OnTimer;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The creation of a session failed; the message is the cause's.
class ESessionError : public Exception
{
public:
    using Exception::Exception;
};

// The process-wide session: the configuration, the catalogue, the user's
// choices, the current project, the language texts, the log and the five
// background workers. Created on first use of TSession::instance() on the
// main thread, which is also the thread of every member unless a member
// says otherwise.
class TSession : public TObject
{
public:
    // --- the singleton ---
    // The session, created when there is none: its workers are then
    // resumed. A failed creation throws ESessionError with the cause's
    // message (and sets SessionFailed); it never answers null.
    static TSession *instance();
    static bool InstanceIsNull();
    // Clears the reference, then frees the session.
    static void FreeAndNilInstance();
    // Clears the reference without freeing the session.
    static void EmergencyFree();

    // --- lifecycle ---
    // Resumes the downloader, resizer, uploader, image loader and spell
    // checker, each when present.
    void work();
    // Starts the end: the workers are told to stop (the resizer once the
    // uploader has ended); OnEnd follows on the main thread once all have
    // ended and EndTimer has run, at once when there are none.
    void Terminate();
    bool Terminating() const { return FTerminating; }

    // --- log (any thread) ---
    void AddLog(const QString &str, TDateTime date, bool error);
    // Sets OnLogChange and OnLogError while workers may be logging.
    void SetLogEvents(TOnLogChangeevent change, TOnLogErrorevent error);
    // Each entry as "date TAB blank text", CR LF after each; an error entry
    // between two "****ERROR*****" lines. error tells whether any entry is an
    // error. inhtml has no effect.
    QString GetLog(bool &error, bool inhtml = false);
    void ClearLog();
    // The log's lines without the error markers, ciphered into one Base64
    // line (plain text in the ANSI code page under a debugger). No file for
    // an empty log; an existing file is replaced.
    void WriteLogFile(const QString &filename);

    // --- session values (DATA/config.txt; the secrets in the keyring) ---
    void saveSessionData(TDataField field, const QString &value);
    void LoadSessionData(TDataField field, QString &value);

    // --- workers ---
    void hybernatememconsumers();
    void unhybernatememconsumers();
    void hybernateuploader();
    void unhybernateuploader();
    void switchsuspendupoader();
    void switchsuspendresizer();
    // The workers' end handlers (main thread).
    void OnGetterEnd(TObject *sender);
    void OnPutterEnd(TObject *sender);
    void OnSpellCheckerEnd(TObject *sender);
    void OnImageLoaderEnd(TObject *sender);
    void OnResizerEnd(TObject *sender);

    // --- typing signal ---
    // OnEndTyping is called once the user has not typed for 1000 ms.
    void SetUserTyping(TNotifyEvent OnEndTyping);
    bool isusertyping() const;

    // --- clean-ups ---
    // Deletes every folder of PROJECTS that has no project file of its name.
    void ClearTmpProjects();
    void ClearFontsPredef();
    void ClearCalendars();
    void ClearCalendarDics();
    void ClearMainThemes();

    // --- job queues (usessionqueues.cpp) ---
    void AddWebResource(const WebResourcePtr &wb);
    void PriorizeWebResource(const WebResourcePtr &wb);
    bool FindWebResource(const QString &filename);
    WebResourcePtr FindWebResource2(const QString &filename);
    bool RemoveWebResource(const QString &filename);
    WebResourcePtr RemoveWebResource2(const QString &filename);
    // Queues li at pos (-1 appends; clamped to the queue). Answers false
    // when li was not queued (a job with the same tag id is queued, or there
    // is no image loader): the caller still owns its tag then.
    bool LoadImage(const LocalImagePtr &li, int pos);
    void CancelLoadImage(const QString &id);
    void PriorizeLoadImage(const QString &id);
    int LoadImageCount();
    // Downloads queued or under way whose pictures have not been handed over yet.
    int WebResourceCount();
    // Registers a local picture of the current project and answers the name
    // the project refers to it by. s is a QBuffer with the picture's bytes,
    // a QFile of the picture, or null.
    QString AddLocalResource(QIODevice *s, const QString &filename, bool copytointernal, bool upload,
                             bool addasuploaded, TNotifyEvent OnUploaded, const QString &id, const Timainfo *imainfo,
                             const QString &senderid);
    LocalResourcePtr FindLocalResource(const QString &filename);
    void PriorizeLocalResource(const LocalResourcePtr &lc);
    int GetPendingtoUpload(bool &algunerror);
    void ResetPendingToUploadErrors();
    void ClearLocalResources();
    void FindResourceInstancesWithSenderid(const QString &filename, int &cont, bool &putted, QStringList *Lsendersid);
    LocalResourcePtr FindResourceBySenderId(const QString &id);
    void ListResources(QStringList &L);

    // The process-wide resource callbacks. An empty v raises "v not defined".
    static void Set_OnWebResNeeded(TOnWebResNeeded v);
    void SetOnImageNotFound(TOnWebResNeeded s);
    static void Set_OnWebQRCodeNeeded(TOnWebQRCodeNeeded v);
    // Forgets the resource callback, which Set_OnWebResNeeded cannot: tests
    // end with none set.
    static void clearOnWebResNeeded();
    static TOnWebResNeeded OnWebResNeeded();
    static TOnWebQRCodeNeeded OnWebQRCodeNeeded();

    // The application data folder (ending with "/"), not created here.
    static QString GetAppDir();
    QString AppDir() const { return GetAppDir(); }
    // The current project's picture folder: the project file's folder and
    // base name, ending with "/".
    QString GetDirImas() const;

    // --- translation and chat (usessiontranslate.cpp) ---
    QString Translate(const QString &txt);
    static QString classTranslate(const QString &txt);
    QString TranslateEspecificText(const QString &code);
    void GetLang(const QString &lang);
    void AssignToLang(TLangData &L);
    void AssignLang(const TLangData &L);
    void AddWord(const QString &lang, const QString &word);
    // Translates the captions below c (not c itself): buttons, labels and
    // plain text items (class TText) by "text", group boxes by "title"; the
    // source text stays in the dynamic property "HelpKeyword" ("TagString"
    // for TText), so translating again starts from it. The children of a
    // group box are translated too, those of the other kinds are not.
    void TranslateFMXObject(QObject *c, bool addtoserver = false);
    void AddTranslateFMXObjectExclusion(QObject *c);
    void SetOnSpellCheck(TSpellCheckEvent event);
    void SpellCheck(const QString &id, const QString &Text);
    bool SetChatText(const QString &sessionid, const QString &Text, const QString &userid, const QString &toid);
    bool GetChatText(const QString &sessionid, const QString &fromid, const QString &userid, QList<TMsgChat *> &L,
                     bool &isfromonline);

    // --- price (usessionprice.cpp) ---
    float CalculaPreu(int numpages, const QStringList &L, const QStringList *LbaseTemplates, const QString &provincia,
                      bool debug, bool onserver, bool envio_gratis, float &preupes_res, float &vat_res);
    // The goods alone, computed here: the product for that many pages with
    // the options L and the pages' template surcharges, without shipping and
    // VAT (what the local CalculaPreu adds them to). Raises without a
    // current product.
    float goodsPrice(int numpages, const QStringList &L, const QStringList *LbaseTemplates);
    // Whether the store hides both the VAT and the breakdown: its customers
    // see, and are charged, totals in tenths (shownTotal).
    bool pricesInTenths() const;
    QString GetDebugPriceStr() const { return debugpricestr; }
    bool GetPricePerEnvio(float weight, const QString &provincia, float &preupes, float &vat);
    void GetFinishOptionValues(const QString &id, QString &internalname, QString &code, float &priceinc,
                               float &priceincperpage, float &pricemulti, float &pesinc, float &pesincperpage,
                               float &pesmulti);

    // --- templates and catalogue look-ups (usessiontemplates.cpp) ---
    bool NewProtoProject(const QString &filename);
    bool ExistsProtoProject(const QString &filename);
    void InstallTemplatesFromCurrentThemeAndProdAndAcabados(bool packmode, const TTemplatesInstallProgress &OnProgress,
                                                            bool prod, bool tema, bool acabados);
    bool CheckDescargada(const TBasePage *bp);
    bool DownloadTemplate(const TBasePage *bp, const TSessionDownloadProgress &FOnDownloadProgress);
    TBasePage *FindTemplate(const QString &id) const;
    bool checkistemplatesimple(const TBasePage *bp) const;
    static void ClearTemplates(QList<TWebtemplate *> &L);
    static void ClearFondos(QList<TWebFondo *> &L);
    static void ClearClipArts(QList<TWebClipart *> &L);
    static void ClearMasks(QList<TWebMask *> &L);
    static void ClearFrames(QList<TWebFrame *> &L);
    void CalcCurrentMinMaxpag(int &minpag, int &maxpag);
    int CalcPaginesOptimes(int contimas);
    TWebMainTheme *FindMainTheme(const QString &id) const;
    TWebTheme *FindTheme(const QString &id) const;
    TWebproductEntorno *FindEntorno(const QString &entornoid) const;
    TWebproduct *Findproduct(const QString &productid) const;
    TwebAcabado *findacabado(const QString &acabadoid) const;
    TWebAcabadoOption *findacabadooption(const QString &acabadooptionid) const;
    TWebAcabadoOption *CheckForceAcabadosTemplates() const;
    TWebAcabadoOption *CheckForceAcabadosCliparts() const;
    bool ProdTeAcabadoEliminaLlom(float lomow) const;
    int GetNumUniqueImas(const QList<TFileColec *> &LDirs) const;
    TDocImageInfo *FindImaInfo(const QString &filename) const;
    // Main thread. The upload workers read the size from the copy of its
    // basis that publishUploadSize hands them (their uploadSize).
    int FindUploadSize() const;
    // Hands the upload workers the current basis of the upload size. Called
    // whenever an upload job is queued; the windows call it as well after
    // changing the product or its templates.
    void publishUploadSize();
    bool EstaPujada(const QString &filename);
    static void DrawVoidImaText(QImage &bm, const QString &str);

    // --- public data ---
    bool askforimageselectionsretain = false;
    int forcemovetopageOnDocShow = -1;
    TAutoPageInfo LAutoPagesInfo;
    std::optional<QList<TWebFont *>> LFontsPredef; // entries owned by the session
    QList<QPointer<QObject>> LTranslationsExclusion;
    std::unique_ptr<TGenconfig> genconfig;
    std::unique_ptr<TFacebook2> fb;
    std::unique_ptr<TMagento> magento;
    TDuoTemplateList Lcostemplates;
    TDuoTemplateList LTapaTemplates;
    QString userid, storeid, substoreid, distribid;
    bool isadmin = false;
    bool profesional = false;
    QString sessionid;
    bool sendlog = false;
    bool capture = false;
    std::unique_ptr<TLangData> LLangs;
    std::unique_ptr<TWebproductStore> store;           // null until loaded
    std::optional<QList<TWebMainTheme *>> LMainThemes; // entries owned; absent until loaded
    std::optional<QList<TwebAcabado *>> LAcabados;     // entries owned; absent until loaded
    std::unique_ptr<TCalendarConfig> Calendar;
    TWebproduct *prod = nullptr; // the current product, inside store
    QString tapapredef;
    TWebproductEntorno *entorno = nullptr;                                      // inside store
    TWebTheme *theme = nullptr;                                                 // inside LMainThemes
    QList<TWebFondo *> LTapasBckColec, LCosBckColecSimples, LCosBckColecDobles; // entries owned
    TDuoClipartList LTapasClipartColec, LCosClipartColec;                       // entries owned
    QList<TWebMask *> LTapasMaskColec, LCosMaskColec;                           // entries owned
    QList<TWebFrame *> LTapasFrameColec, LCosFrameColec;                        // entries owned
    QList<TFileColec *> LDirsImas;                                              // entries owned
    int Initialusernumimas = 0;
    int initialnumpages = 0;
    std::unique_ptr<XmlDocument> initialtapa; // a document holding a "pag" element
    TSpellCheckEvent spellcheckevent;
    TTapaSelections selectionstapa;
    TCosSelections selectionscos;
    std::unique_ptr<Tprojdata> currentproj;

    // The workers; null once ended or when the session runs without them.
    TImageLoader *imageloader = nullptr;
    TDownloader *getter = nullptr;
    TUploader *putter = nullptr;
    TResizer *resizer = nullptr;
    TSpellChecker *spellchecker = nullptr;

    // --- events ---
    TNotifyEvent OnEnd;
    TNotifyEvent OnFatalError;
    TSessionProgressEvent OnUploaded;
    TSessionProgressEvent Onresized;
    TSessionProgressEvent OnUploadspeed;
    TSessionRatioEvent OnCompressionRatio;
    Tontranslationnotfoundevent OnTranslationNotfound;
    TOnNetUnreachableCountEvent OnNetUnreachableCount;
    TOnGetExtraTemplates OnGetExtraTemplates;
    TOnLogErrorevent OnLogError;
    TOnLogChangeevent OnLogChange;
    TNotifyEvent OnPriceChange;

    QString Currentlang() const { return FCurrentlang; }

    // The two user-interface timers of the session (main thread).
    static SessionTimer &EndTimer();
    static SessionTimer &TypingTimer();

    ~TSession() override;

private:
    TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    // A running worker and, once it has ended, its object until the session goes.
    struct WorkerSlot
    {
        std::unique_ptr<TSessionWorker> own;
        std::unique_ptr<TSessionWorker> ended;
    };

    void create();
    void destroyParts();
    void ClearImageSelections();
    void EndTimerTimer();
    void TypingTimerTimer();
    template<class T>
    void makeWorker(SessionWorkerKind kind, T *&field, WorkerSlot &slot, void (TSession::*onEnd)(TObject *));
    template<class T>
    void workerEnded(T *&field, WorkerSlot &slot, const QString &endText, const QString &unexpectedText);
    void freeWorker(WorkerSlot &slot);
    QStringList logLines(bool markErrors, bool &error);
    UploadSizeBasis uploadSizeBasis() const;
    // The current product's local price input for those options and pages.
    PriceInput localPriceInput(int numpages, const QStringList &L, const QStringList *LbaseTemplates,
                               QStringList *debugLines);

    QString debugpricestr;
    TThreadObjectList<TLogAction> LLog;
    QString FCurrentlang;
    TNotifyEvent FOnEndTyping;
    bool FTerminating = false;
    // The ended worker objects, freed with the session.
    WorkerSlot _imageloader, _getter, _putter, _resizer, _spellchecker;
    // Shared with the uploader and the resizer, which may outlive the session.
    std::shared_ptr<UploadSizeSnapshot> m_uploadSize;
};

// Set when a session's creation failed or a worker ended by itself; then
// every later session of the process runs without workers. The program never
// clears it.
bool SessionFailed();
// True until the first session's creation completes.
bool FirstSession();
// How many sessions this process has destroyed (crash reports print it).
int SessionFreeCount();
// Both flags as at the process's start, for tests that run one session after
// another in the same process.
void resetSessionFlags();
