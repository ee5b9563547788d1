#pragma once

#include "datetime.h"
#include "httpclient.h"
#include "serverhooks.h"
#include "tobject.h"
#include "uThreadObjectList.h"
#include "ulocalresource.h"
#include "uwebresource.h"
#include "workerthread.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <typeinfo>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using TOnGetCurrentLang = std::function<QString()>;

class TLangData;
class TMsgChat;
class Timainfo;
class TFace;
class TwebProj;
class TwebInvoice;
class TDtpfield;
class XmlNode;
class TWebClipart;
class TWebMask;
class TWebFrame;
class TWebFondo;
class TWebtemplate;
class TWebLink;
class TProvinciaData;
class TWebResource;
using WebResourcePtr = std::shared_ptr<TWebResource>;
using TWebresourceEndevent = std::function<void(TObject *sender, bool cancel)>;
template<class T>
class TThreadObjectList;

// Whose templates GetTemplates asks for.
enum TTemplateSource : int { ts_prod = 0, ts_tema = 1, ts_acabado = 2 };
// Whose clipart collections GetClipArts asks for.
enum TClipartSource : int { cs_tema = 0, cs_acabado = 1 };
class TfacebookAlbum;
class TGoogleAlbum;
class TGPSAlbum;
class TInstagramImage;
class TGoogleCalendar;
class TWebCalDic;
class TwebCalIco;
class TWebCalendar;
class TGenconfig;
class TWebFont;
class TWebproductStore;
class TWebMainTheme;
class TwebAcabado;
class TwebView;
class TwebViewComp;

// An order call the laboratory refused with its own word on it (the "log"
// header of its reply, an incident reference or a short sentence): the one
// failure text of an order that is meant for the customer's eyes. Every
// other failure of an order call is the program's own text, for the log.
class ELabRefusal : public Exception
{
public:
    using Exception::Exception;
};

// The one-off actions the server asks for at session start.
struct TSessionActions
{
    bool betatester = false; // the user tests new versions
    bool emptycache = false; // empty the cache now
    bool sendlog = false;    // send the session log at the end
    bool capture = false;    // send a screen capture
    QString msg;             // a message for the user
};

// The views of a product: owned lists, a component owns its materials.
struct TViewData
{
    TViewData();
    ~TViewData();
    TViewData(TViewData &&) noexcept;
    TViewData &operator=(TViewData &&) noexcept;

    std::vector<std::unique_ptr<TwebView>> Lviews;
    std::vector<std::unique_ptr<TwebViewComp>> LComps;
};

// Proxy settings handed to the connection test; the test does not use them.
struct TProxyinfo
{
    QString proxyserver;
    QString proxyusername;
    QString proxypassword;
    int AuthProxyRetries = 0;
    int AuthRetries = 0;
};

using TPutevent = std::function<void(const QString &filename, bool error, bool readtimeout)>;
using THttpPutProgress = std::function<void(TObject *sender, int pc)>;
using Thttpworkevent = std::function<void(TObject *sender, int pc)>;
using Thttpstartevent = std::function<void(TObject *sender)>;
using Thttpendevent = std::function<void(TObject *sender)>;
using Thttpwaitresponseevent = std::function<void(TObject *sender)>;

// The file name of path without folder and without its extension (the text
// before the last "." of the name; a name without "." whole).
QString FileNameNoExtension(const QString &path);
// Always empty: the "KEY" values some image and invoice addresses append.
QString AnsiKeyStub(const QByteArray &text);

// Guards the four base addresses of every client object.
std::mutex &BaseUrlLock();
// Guards the cache files: deleting, writing and reading one happen wholly
// inside it, so no call sees a half-written file.
std::mutex &CacheFileLock();

// The worker of one attempt of a cached GET, on the worker frame. The calling
// thread (which creates and frees it) polls `ended`, copies the results and
// then releases the worker, which waits for its thread to end; freeing it
// releases it too, so it is never freed while its thread runs. The transfer
// itself is bounded by the client's time-outs, not by a stop request.
class TThreadGet : public WorkerThread
{
public:
    explicit TThreadGet(bool suspended);
    ~TThreadGet() override;

    // Starts the thread; later calls change nothing.
    void Start();
    // The caller has copied the results: let the worker end.
    void Release();
    // The thread body.
    void Execute() override;
    // Stores the three values; requests do not use them.
    void sethttpclient(int aconnecttimeout, int areadtimeout, bool asslenable);

    QString url;                      // request address without key
    QString key;                      // request key
    bool crypted = false;             // ask for a ciphered reply
    QIODevice *s = nullptr;           // receives the plain reply (not owned)
    THttpClient *hc = nullptr;        // the caller's client (not owned)
    QString mimetype;                 // out
    QString errorstr;                 // out: empty on success
    bool erroristimeout = false;      // out: errorstr holds (12002) or (12029)
    bool errorishostnotfound = false; // out: always false
    bool errorisresolveerror = false; // out: always false
    // Written last by the worker (release), read by the caller (acquire).
    std::atomic<bool> ended{false};
    // Waits up to ms for the end (a poll step); answers whether it has ended.
    bool waitEnded(int ms);
    // Before Start: after each request the thread waits for the next one
    // (Restart) instead of ending, so a client object that makes many
    // requests does not start a thread for each.
    void setReusable(bool reusable);
    // When ended: clears the results and runs the request in the fields.
    void Restart();

    int connecttimeout = 0;
    int readtimeout = 0;
    bool sslenable = false;
    QString Sync_URL;
    std::function<void(const QString &url)> Onredirected;

protected:
    void terminateRequested() override;

private:
    void runRequest();

    std::mutex endLock;
    std::condition_variable endSignal;
    bool reusable = false;
    bool restart = false;  // under endLock
    bool stopping = false; // under endLock
};

// One asynchronous upload of a picture (or of the test body) on the worker
// frame. It owns its client and its body; OnEnd reports the outcome on the
// upload thread itself, and no error leaves the thread. The client object
// that starts it keeps it until its thread has ended.
class THttpClientThread : public WorkerThread
{
public:
    THttpClientThread();
    ~THttpClientThread() override;

    bool sslenabled = false; // secure addresses allowed
    QString url;             // the upload address
    QString filename;        // the file to send; empty = the test body
    TPutevent OnEnd;         // must be set
    QString caBundle;        // extra CA bundle; empty = the system's

protected:
    void Execute() override;
};

// The client of the laboratory's web service: base addresses, HTTP client
// factories, the request cores and the events the main window listens to.
// Server actions run on the calling thread and block it.
class TBaseHttpUtil : public TObject
{
public:
    TBaseHttpUtil(bool sslenabled, TOnGetCurrentLang ongetcurrentlang, const HttpInstallSettings &settings);
    ~TBaseHttpUtil() override;

    // --- base addresses (all under BaseUrlLock) ---
    // BASE_URL, else BASE_URL2; both empty fails with "url=null".
    QString getBASE_URL() const;
    // init_base_url, else init_base_url2; both empty fails with "init_url=null".
    QString getinitBASE_URL() const;
    QString getinitBASE_URL2() const;
    void SetBASE_URL(const QString &v);
    void setinitBASE_URL(const QString &v);
    // getBASE_URL() + "/" + action and query: the address of a server action.
    QString actionUrl(const QString &actionAndQuery) const;

    // --- HTTP clients, owned by the caller ---
    // The normal client: announces gzip but leaves replies compressed for the
    // cores, header "cypherversion: 2", connect 5 s, response 10 s, progress
    // through OnhttpWork/OnhttpEnd. Fails with "not sslenabled" for a secure
    // address when secure addresses are not allowed.
    std::unique_ptr<THttpClient> CreateHttpClient(bool needssl);
    // A normal client for a long transfer (archives, packs, renders, file
    // downloads and uploads): the whole request may take transferDeadlineMs.
    std::unique_ptr<THttpClient> CreateTransferClient(const QString &url);
    // The fallback client: inflates replies itself, reports both directions
    // through OnhttpStart/OnhttpWork/OnhttpEnd.
    std::unique_ptr<THttpClient> CreateIndyClient(bool needssl);
    static void FreeHttpClient(std::unique_ptr<THttpClient> &client);
    static void FreeIndyClient(std::unique_ptr<THttpClient> &client);
    static bool IsHttpsUrl(const QString &address);

    // --- request cores ---
    // Cached GET: the plain reply lands in stream, positioned at 0. Returns
    // the reply's MIME type as the last attempt reported it.
    QString HttpGetCached(THttpClient *hc, const QString &url, QIODevice *stream, bool retry, bool usecache,
                          bool crypted, bool dbcache);
    // The same, the reply decoded from Windows-1252 into body.
    QString HttpGetString(THttpClient *hc, const QString &url, QString &body, bool retry, bool usecache, bool crypted,
                          bool dbcache);
    // PUT of body (read from its start); the deciphered reply is appended to
    // reply. Callers pass retry on, cache off, cipher on.
    void HttpPutCached(THttpClient *hc, const QString &url, QIODevice *body, QIODevice *reply, bool retry,
                       bool usecache, bool crypted);

    // One cached GET on a normal client of its own, freed on every way out.
    QByteArray GetCached(const QString &url, bool retry, bool usecache, bool crypted, bool dbcache,
                         QString *mimetype = nullptr);
    QString GetCachedString(const QString &url, bool retry, bool usecache, bool crypted, bool dbcache);
    // One PUT with retry on, cache off, cipher on, on a normal client of its own.
    QByteArray PutCached(const QString &url, const QByteArray &body);

    // --- wire and file format ---
    // "/" + last path segment + query without "&" (the text the key digests).
    static QString requestKeyString(const QString &address);
    // MD2 of the key string: 32 upper-case hexadecimal digits.
    static QString RequestKey(const QString &address);
    // url + "&KEY=" or "?KEY=" + key.
    static QString keyedUrl(const QString &url, const QString &key);
    // Deciphers source (read from its start) and writes the plain bytes at dest's position.
    static void DecryptStream(QIODevice *source, QIODevice *dest, const QString &password);
    // Enciphers source (read from its start) and writes the body at dest's position.
    static void EncryptStream(QIODevice *source, QIODevice *dest, const QString &password);
    // File name of a reply in the pre-packaged cache.
    QString DbCacheName(const QString &url) const;
    // Full path of the cache file of an address; empty when the cache is off.
    QString cacheFileName(const QString &url) const;

    // Log line of the server client; THttpUtil sends it to the session log.
    virtual void OnLog(const QString &msg, TDateTime data, bool error);

    // --- calls the session makes (sessioncalls.cpp) ---
    // (CheckPreu lives with the orders in pricesorders.cpp, the chat calls in
    // chatdownloads.cpp.)
    // Every value put into an address is percent-encoded; values put into
    // the XML body are escaped.
    //
    // The server's price: PUT "/CheckPrice?PRODID=&NUMPAGES=&PROV=" (+
    // "&DEBUG=1") with the chosen options and the pages' base templates.
    // The reply's "preu" is the result, "preu_pes" and "vat" go to the
    // outputs and, with debug, the decoded "log" to debugstr. A reply that
    // is not XML or lacks one of the three numbers fails; so do the
    // errors of the PUT core.
    float CheckPreu(const QString &prodid, int numpages, const QStringList *L, const QStringList *LbaseTemplates,
                    const QString &provincia, bool debug, QString &debugstr, float &preu_pes, float &vat);
    // The project document of that user and project (the file's base name)
    // into filename, replaced whole only when the download succeeded. On
    // an error: logs "LoadDoc exception:" + message + ":" + filename + ":"
    // + userid, leaves no file at filename and answers false.
    bool LoadDoc(const QString &filename, const QString &userid);
    // Registers a temporary project; true when the reply is projid itself.
    // Every error answers false.
    bool NewProtoproject(const QString &storeid, const QString &userid, const QString &projid);
    // Whether the server holds the temporary project: reply "TRUE". The
    // reply "-1" fails with "signature error"; other errors pass on.
    bool ExistsProtoproject(const QString &projid);
    // The interface texts of a language, a new table owned by the caller.
    // Fails with "GetLangs:stream.size=0", "GetLangs:root=nil:ms.size=" +
    // size, "GetLangs:general=nil" or "GetLangs:specific=nil".
    std::unique_ptr<TLangData> GetLangs(const QString &preferedlang);
    // The new support-chat lines, appended to L (owned by the caller), and
    // whether support is online. Errors are logged ("SetChatExt
    // exception:") and answer false; lines read before stay in L.
    bool GetChatText(const QString &sessionid, const QString &fromid, const QString &userid, const QString &storeid,
                     QList<TMsgChat *> &L, bool &isfromonline);
    // Sends one chat line; sessionstatus receives the reply text. Errors are
    // logged and answer false.
    bool SetChatText(const QString &sessionid, const QString &text, const QString &userid, const QString &toid,
                     const QString &storeid, QString &sessionstatus);

    // --- session start and end (sessionstart.cpp) ---
    // Opens a session: the outputs and genconfig (with the registration
    // addresses of the installation configuration) change only when the
    // whole reply was read; isadmin is false from the start. Fails with the
    // core's errors, "InitSession:data=nil", "InitSession:help/<name>=nil"
    // or a strict conversion's error.
    void InitSession(const QString &userid, const QString &username, const QString &usergender,
                     TDateTime userbirthdate, const QString &storeid, const QString &substoreid,
                     const QString &distribid, bool prof, const QString &version, const QString &os, qint32 tipus,
                     QString &sessionid, bool &newversion, QString &newversionurl, QString &currentversion,
                     TGenconfig &genconfig, TSessionActions &actions, bool &isadmin, const QString &ip);
    // Closes the session: a PUT of the scrambled log (secrets removed), or a
    // GET without one. A status other than 200 fails with "server response=".
    void DeInitSession(const QString &sessionid, const QString &log);

    // --- interface texts (interfacetexts.cpp; GetLangs above) ---
    // Reports a text without translation; every failure is dropped.
    void addwordtotranslate(const QString &word);

    // --- store assets and connection test (storeassets.cpp) ---
    // The store's fonts (children "FONT" of the root); no root: none.
    std::vector<std::unique_ptr<TWebFont>> getfonts(const QString &storeid);
    std::unique_ptr<TThreadObjectList<TWebFont>> getfonts2(const QString &storeid);
    static QString getfonturl(const QString &url, const QString &filename, const QString &storeid);
    // The font file, rewound; the caller owns it.
    std::unique_ptr<QIODevice> getfont(const QString &filename, const QString &storeid);
    // The address carries the file name without folders.
    static QString GetLogourl(const QString &url, const QString &filename);
    static QString GetLogoSubstoreurl(const QString &url, const QString &filename);
    // Into ms; a failure is raised as filename + ":" + message.
    void GetLogo(const QString &filename, QIODevice *ms);
    void GetLogoSubStore(const QString &filename, QIODevice *ms);
    void GetAppData(const QString &queryparams, QIODevice *ms);
    // A finish texture into filename (written whole or not at all). An
    // empty reply or any error logs "GetSubAcabadoTexture:" + message +
    // ":" + texture + ":" + filename and answers false.
    bool GetSubAcabadoTexture(const QString &texture, const QString &filename);
    // True exactly when the server answers "Ping"; every error is false.
    bool CheckConnection(const TProxyinfo *proxyinfo);
    bool CheckConnection(const QString &urlin, const TProxyinfo *proxyinfo);

    // --- product catalogue (productcatalogue.cpp) ---
    // The stores of the reply in order, whole or not at all. Fails with
    // "doc.root=nil", "tag error", "n=nil" for a missing list container or
    // "<parent>:<element>=nil" for another missing element.
    std::vector<std::unique_ptr<TWebproductStore>>
    GetProducts2(const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
                 const TWebresourceEndevent &OnStoreImageGetted, const TWebresourceEndevent &OnEntornoImageGetted,
                 const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
                 const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
                 const TWebresourceEndevent &OnprodImageThemeGetted, const TWebresourceEndevent &OnprodIcoGetted,
                 bool injng, bool cacheandcrypt);
    // The first store; "Num stores=0" without one.
    std::unique_ptr<TWebproductStore>
    GetProducts(const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
                const TWebresourceEndevent &OnStoreImageGetted, const TWebresourceEndevent &OnEntornoImageGetted,
                const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
                const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
                const TWebresourceEndevent &OnprodImageThemeGetted, const TWebresourceEndevent &OnprodIcoGetted,
                bool injng, bool cacheandcrypt);
    std::unique_ptr<TThreadObjectList<TWebproductStore>>
    GetProducts3(const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
                 const TWebresourceEndevent &OnStoreImageGetted, const TWebresourceEndevent &OnEntornoImageGetted,
                 const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
                 const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
                 const TWebresourceEndevent &OnprodImageThemeGetted, const TWebresourceEndevent &OnprodIcoGetted,
                 bool injng, bool cacheandcrypt);

    // --- themes (themesreply.cpp) ---
    // Every main theme of the store, whole or not at all. Fails with
    // "ms.size=0", "doc.root=nil", "theme:<path>=nil" for a missing
    // container, a strict conversion's error or "constant type=<n>" outside
    // 0 to 3.
    std::vector<std::unique_ptr<TWebMainTheme>>
    GetThemes(const QString &storeid, const TWebresourceEndevent &OnMainIcoGetted,
              const TWebresourceEndevent &OnMainImageGetted, const TWebresourceEndevent &OnIcoGetted,
              const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnVoidImaGetted,
              const TWebresourceEndevent &OnBackGroundGetted, bool injng);
    std::unique_ptr<TThreadObjectList<TWebMainTheme>>
    GetThemes2(const QString &storeid, const TWebresourceEndevent &OnMainIcoGetted,
               const TWebresourceEndevent &OnMainImageGetted, const TWebresourceEndevent &OnIcoGetted,
               const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnVoidImaGetted,
               const TWebresourceEndevent &OnBackGroundGetted, bool injng);

    // --- finishes and views (finishesviews.cpp) ---
    std::vector<std::unique_ptr<TwebAcabado>>
    GetAcabados(const QString &storeid, const TWebresourceEndevent &OnIcoGetted,
                const TWebresourceEndevent &OnSubIcoGetted, const TWebresourceEndevent &OnImageGetted,
                const TWebresourceEndevent &OnSubImageGetted, bool injng);
    std::unique_ptr<TThreadObjectList<TwebAcabado>>
    GetAcabados2(const QString &storeid, const TWebresourceEndevent &OnIcoGetted,
                 const TWebresourceEndevent &OnSubIcoGetted, const TWebresourceEndevent &OnImageGetted,
                 const TWebresourceEndevent &OnSubImageGetted, bool injng);
    // Fails with "GetViews:views=nil", "GetViews:comps=nil" or
    // "GetViews:mats=nil".
    TViewData GetViews(const QString &viewprodid);

    // --- resource addresses (resourceaddresses.cpp): text only, nothing sent ---
    // Every value from a customer or the server is percent-encoded (UTF-8),
    // so "&" or "=" in it can never add a parameter.
    static QString GetProdicourl(const QString &url, const QString &ico);
    static QString GetProdimaurl(const QString &url, const QString &ima);
    static QString GetTemaicourl(const QString &url, const QString &ico);
    static QString GetFondoicourl(const QString &url, const QString &ico);
    static QString GetClipArticourl(const QString &url, const QString &ico);
    static QString GetMaskicourl(const QString &url, const QString &ico);
    static QString GetFrameicourl(const QString &url, const QString &ico);
    static QString GetAcabadoIcourl(const QString &url, const QString &image);
    static QString GetAcabadoImageurl(const QString &url, const QString &image, bool injng);
    // The check address of an upload: the file name without folders.
    static QString GetExistsLocalReourceUrl(const QString &url, const QString &filename, const QString &userid,
                                            const QString &projectid);
    // With nocache a new "&DUMMY=" identifier, so no cache on the way serves
    // an older thumbnail. The thumbnail addresses end with an empty "&KEY=".
    static QString GetFBViewProjImaUrl(const QString &url, const QString &userid, const QString &projectid,
                                       bool nocache);
    static QString GetFBViewProjImaUrl2(const QString &url, const QString &userid, const QString &projectid,
                                        qint32 page, bool nocache);
    static QString GetSessionImaUrl(const QString &url, const QString &sessionid);
    static QString GetInvoiceImaUrl(const QString &url, const QString &sessionid);
    static QString GetLaunchurl_URl(const QString &baseurl, const QString &url, const QString &xmldata,
                                    const QString &store, const QString &substore, const QString &prodcode);
    static QString GetUrlDocResource(const QString &url, const QString &size, const QString &userid,
                                     const QString &projectid, bool injng, bool inwebp);
    static QString GetDBZipItemUrl(const QString &url, const QString &size, const QString &userid,
                                   const QString &projectid, const QString &zipdir);
    // Under the current base address.
    QString GetUrlPutResource(const QString &filename, const QString &userid, const QString &projectid,
                              bool extraquality) const;
    QString GetUrlgetQRCode(const QString &txt) const;

    // --- small calls (resourceaddresses.cpp) ---
    // Deletes the project (file name without folder and extension) on the
    // server: true exactly on the reply "ok".
    bool DelDoc(const QString &filename, const QString &userid);
    // A session's screen capture or log into the caller's stream, rewound.
    void GetScreenShot(const QString &sessionid, QIODevice *ms);
    void GetLog(const QString &sessionid, QIODevice *ss);
    // A local log file's text in the ANSI code page.
    static QString ReadLog(const QString &filename);

    // --- project and order queries (projectqueries.cpp) ---
    std::vector<std::unique_ptr<TwebProj>> GetWebProjects(const QString &userid);
    std::unique_ptr<TwebProj> GetProjectInfo(const QString &projectid);
    std::unique_ptr<TwebInvoice> GetInvoiceInfo(const QString &invoiceid);
    void GetComandes(const QString &storeid, QIODevice *ss);
    void GetComanda(const QString &orderid, QIODevice *ss);
    static std::unique_ptr<TwebProj> ProjFromNode(const XmlNode &node);
    static std::unique_ptr<TwebInvoice> InvoiceFromNode(const XmlNode &node);

    // --- direct uploads and face detection (directuploads.cpp) ---
    // PUT of fs from its position to "/PutLocalResource"; a lost reply is
    // forgiven only when the check answers exactly "Y".
    void SaveStream(QIODevice *fs, const QString &filename, const QString &userid, const QString &projectid,
                    bool extraq, int timeout);
    void SaveFile(const QString &filename, const QString &userid, const QString &projectid, bool extraq,
                  int timeout);
    // Start an upload thread and return at once; OnEnd reports its end.
    void SaveFile_Async(const QString &filename, const QString &userid, const QString &projectid, TPutevent OnEnd,
                        bool extraquality);
    void TestPut_Async(TPutevent OnEnd);
    // Waits for every upload thread this object started.
    void WaitForUploads();
    // The faces (owned by the caller, appended to LFaces) and picture size.
    void GetFacesInfile(const QString &filename, QList<TFace *> &LFaces, int &imaw, int &imah);
    void GetFacesInfile(QIODevice *ms, QList<TFace *> &LFaces, int &imaw, int &imah);

    // --- project save protocol (savedoc.cpp) ---
    // Sends the whole document with its CRC and a new SAVEID; a lost reply
    // is asked after with the same values, never sent twice. True unless
    // the server aborted; async from the reply.
    bool SaveDoc(QIODevice *st, const QString &userid, const QString &storeid, const QString &filename, bool &async,
                 const THttpPutProgress &OnProgress, bool genpdf);
    bool SaveDoc(const QString &filename, const QString &userid, const QString &storeid, bool &async,
                 const THttpPutProgress &OnProgress, bool genpdf);
    // The server's integer for an asynchronous save (1 running, 2 failed).
    int CheckSaveDocEnded(const QString &filename, const QString &userid);
    // The user agent of the save: the client's own + " / os v:" + the
    // kernel's major.minor.
    static QString SaveUserAgent(const QString &current);

    // --- project files on the server (projectfiles.cpp) ---
    // Downloads replace their target whole and only on success (LoadDoc,
    // ZipProject, PreviewDoc, GetTemplateResources).
    //
    // The project with its pictures: the pack is unpacked and converted in
    // a work folder beside the project (JNG to a packed ".png", the pack's
    // own JPEGs marked), then moved into the project folder and over
    // filename. A bad pack (unsafe entry, corrupt archive, no document)
    // answers false and leaves the project file and folder as they were.
    bool LoadDocPack(const QString &filename, const QString &userid);
    bool ProjectExists(const QString &userid, const QString &projectid);
    bool DuplicateProject(const QString &userid, const QString &projectid, const QString &newprojectid);
    bool RenameProject(const QString &userid, const QString &projectid, const QString &newprojectname);
    bool ChangeDocOwner(const QString &userid, const QString &newuserid, const QString &filename);
    bool ZipProject(const QString &filename, const QString &userid, const QString &projectid);
    bool UnZipProject(const QString &filename, const QString &userid, const QString &projectid);
    void PreviewDoc(const QString &filename, const QString &projid, const QString &userid,
                    const QString &filenamepdf);
    void DelProtoProject(const QString &filename, const QString &userid, const QString &storeid);
    void TranslateProductVM(const QString &vmproductid, QString &resstoreid, QString &resprodid);
    // The records of a project's data file, appended to LDBFields in the
    // server's order; pos and count from the reply.
    bool LoadDocDB(bool horz_reg, const QString &projectid, const QString &userid, const QString &dbid, int rec,
                   std::vector<std::unique_ptr<TDtpfield>> &LDBFields, int &pos, int &count);

    // --- shop account (shopaccount.cpp) ---
    // The customer's identifier, empty when the shop refused the login. A
    // reply with an identifier lacking one of its required elements fails
    // with "MagentoLogin: missing " + the element's name.
    QString CheckMagentoLogin(const QString &storeid, QString &distribid, bool profesional, const QString &user,
                              const QString &pwd, QString &name, QString &gender, TDateTime &birthdate,
                              QString &xmldata, QString &urllogin, TProvinciaData &provinciapredef,
                              QByteArray &mslogo2, QString &tarifa, QList<TWebLink *> *Links);
    void CheckMagentoSecundaryLogo(const QString &storeid, const QString &substoreid, const QString &distribid,
                                   bool profesional, QByteArray &mslogo2, QString &urllogin);
    // The server's code; -1000 when the reply is no integer.
    qint32 RememberPWd(const QString &distrib, const QString &user, const QString &storeid);

    // --- template lists (templatelists.cpp) ---
    // Appends the source's cover, single and double templates to the lists.
    // A reply without its root or one of its three containers fails before
    // any list changes.
    void GetTemplates(TTemplateSource tipus, const QString &id, const QString &storeid, QList<TWebtemplate *> &Ltapas,
                      QList<TWebtemplate *> &LcosSimples, QList<TWebtemplate *> &LCosDobles,
                      const TWebresourceEndevent &OnColecThumbGettedTapa,
                      const TWebresourceEndevent &OnColecThumbGettedCos, const QString &basedir, bool cacheandcrypt);
    void GetTemplates2(TTemplateSource tipus, const QString &id, const QString &storeid,
                       TThreadObjectList<TWebtemplate> &Ltapas, TThreadObjectList<TWebtemplate> &LcosSimples,
                       TThreadObjectList<TWebtemplate> &LCosDobles, const TWebresourceEndevent &OnColecThumbGettedTapa,
                       const TWebresourceEndevent &OnColecThumbGettedCos, const QString &basedir, bool cacheandcrypt);
    static void TemplateListLoader(QIODevice *stream, QList<TWebtemplate *> &Ltapas,
                                   QList<TWebtemplate *> &LcosSimples, QList<TWebtemplate *> &LCosDobles,
                                   const TWebresourceEndevent &OnColecThumbGettedTapa,
                                   const TWebresourceEndevent &OnColecThumbGettedCos, const QString &BASEURL,
                                   const QString &basedir);

    // --- decoration collections and items (decorations.cpp) ---
    void GetClipArts(TClipartSource tipus, const QString &themeid, const QString &storeid,
                     QList<TWebClipart *> &Ltapas, QList<TWebClipart *> &Lcos,
                     const TWebresourceEndevent &OnImageTapaGetted, const TWebresourceEndevent &OnImageCosGetted);
    void GetMasks(const QString &themeid, const QString &storeid, QList<TWebMask *> &Ltapas, QList<TWebMask *> &Lcos,
                  const TWebresourceEndevent &OnImageTapaGetted, const TWebresourceEndevent &OnImageCosGetted);
    void GetFrames(const QString &themeid, const QString &storeid, QList<TWebFrame *> &Ltapas,
                   QList<TWebFrame *> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                   const TWebresourceEndevent &OnImageCosGetted);
    // A "cos" without "simples" or "dobles" fails with "n=nil".
    void GetFondos(const QString &themeid, const QString &storeid, QList<TWebFondo *> &Ltapas,
                   QList<TWebFondo *> &LcosSimples, QList<TWebFondo *> &LCosDobles,
                   const TWebresourceEndevent &OnImageTapaGetted, const TWebresourceEndevent &OnImageCosGetted);
    void GetClipArts2(TClipartSource tipus, const QString &themeid, const QString &storeid,
                      TThreadObjectList<TWebClipart> &Ltapas, TThreadObjectList<TWebClipart> &Lcos,
                      const TWebresourceEndevent &OnImageTapaGetted, const TWebresourceEndevent &OnImageCosGetted);
    void GetMasks2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebMask> &Ltapas,
                   TThreadObjectList<TWebMask> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                   const TWebresourceEndevent &OnImageCosGetted);
    void GetFrames2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebFrame> &Ltapas,
                    TThreadObjectList<TWebFrame> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                    const TWebresourceEndevent &OnImageCosGetted);
    void GetFondos2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebFondo> &Ltapas,
                    TThreadObjectList<TWebFondo> &LcosSimples, TThreadObjectList<TWebFondo> &LCosDobles,
                    const TWebresourceEndevent &OnImageTapaGetted, const TWebresourceEndevent &OnImageCosGetted);
    static QString GetClipArtURL(const QString &url, const QString &zip, const QString &item, bool injng, bool inwebp,
                                 bool highres, bool mini);
    static QString GetMaskURL(const QString &url, const QString &zip, const QString &item, bool injng, bool inwebp,
                              bool highres, bool mini);
    static QString GetFrameURL(const QString &url, const QString &zip, const QString &item, bool injng, bool inwebp,
                               bool highres, bool mini);
    static QString GetFondoURL(const QString &url, const QString &zip, const QString &item, bool highres, bool mini);
    // Download jobs, neither queued nor fetched.
    WebResourcePtr GetClipart(const QString &zip, const QString &item, bool injng, bool inwebp, bool highres,
                              bool mini, TWebresourceEndevent Ongetted, TObject *p, const QString &file2precheck);
    WebResourcePtr GetMask(const QString &zip, const QString &item, bool injng, bool inwebp, bool highres, bool mini,
                           TWebresourceEndevent Ongetted, TObject *p, const QString &file2precheck);
    WebResourcePtr GetFrame(const QString &zip, const QString &item, bool injng, bool inwebp, bool highres,
                            bool mini, TWebresourceEndevent Ongetted, TObject *p, const QString &file2precheck);
    WebResourcePtr GetFondo(const QString &zip, const QString &item, bool highres, bool mini,
                            TWebresourceEndevent Ongetted, TObject *p, const QString &file2precheck);
    // --- prices and orders (pricesorders.cpp) ---
    // CheckPreu (declared with the session's calls above) lives there too.
    //
    // Whether the saved project (the file's base name) can be ordered: the
    // reply read strictly as a boolean; every error answers false.
    bool CheckDoc(const QString &userid, const QString &storeid, const QString &filename);
    // Places the order: PUT of xml to "/SetInvoice" with a new TICKET. A lost
    // reply (time-out) is asked after with "/CheckInvoice?TICKET=", never
    // sent twice; the check's silence fails with the time-out's class name,
    // a lost connection with its class name, any other error with the
    // server's "log" header as an ELabRefusal (the error's own message when
    // there is none).
    // Answers the reply text: a checkout address, "N" or a message.
    QString SetDocEnCompra(const QString &userid, const QString &storeid, const QString &filename,
                           const QString &lang, const QString &xmldata, const QString &xml, bool fromweb,
                           const THttpPutProgress &OnProgress);
    // The same with the body already in Windows-1252 bytes (a large order
    // is not converted twice).
    QString SetDocEnCompra(const QString &userid, const QString &storeid, const QString &filename,
                           const QString &lang, const QString &xmldata, const QByteArray &ansiXml, bool fromweb,
                           const THttpPutProgress &OnProgress);
    // An order from a PDF file (its size goes in the address); xml is not
    // sent. Errors reach the caller.
    QString SetPdfEnCompra(const QString &userid, const QString &storeid, const QString &productid,
                           int fisicalpages, const QString &filename, const QString &lang, const QString &xml);
    // Changes an order; fails with the "log" header as an ELabRefusal (else
    // the error's own message).
    void ModifInvoice(const QString &userid, const QString &projid, const QString &orderid, const QString &storeid,
                      const QString &xml);

    // --- thumbnail archives (thumbarchives.cpp) ---
    // Uploads a project's thumbnail archive. 411, the older-client switch or
    // a time-out send it once more through the fallback client from its
    // first byte; that upload's failure is the caller's error.
    void SaveThumbs(const QString &filename, const QString &userid, const QString &projid,
                    const THttpPutProgress &OnProgress);
    // The archive (low: the small one) into s, or into filename, which is
    // replaced only when the download succeeded. Errors are logged and
    // answer false.
    bool Loadthumbs(QIODevice *s, const QString &userid, const QString &projid, bool low);
    bool Loadthumbs(const QString &filename, const QString &userid, const QString &projid, bool low);
    bool LoadOrderthumbs(QIODevice *s, const QString &orderid, bool low);
    bool LoadOrderthumbs(const QString &filename, const QString &orderid, bool low);
    // The project's main thumbnail, answered from the cache when the server
    // cannot be reached; other errors reach the caller.
    void LoadMainthumb(QIODevice *ms, const QString &userid, const QString &projid);
    // One page state's thumbnail into filename (replaced only on success);
    // errors are logged.
    void LoadPageStateThumb(const QString &filename, const QString &userid, const QString &projid,
                            const QString &pageid, const QString &stateid);
    void SavePageStateThumb(const QString &filename, const QString &userid, const QString &projid,
                            const QString &pageid, const QString &stateid);

    // --- social photo and calendar data (socialdata.cpp) ---
    // The server's mirror of a linked account (userid: the service's prefix
    // and an identifier). Records are appended to L, which owns them; an
    // empty reply answers false and changes nothing; an album without
    // "images" or a calendar without "events" fails with "n=nil" (what was
    // appended stays).
    bool GetFaceBookData(const QString &userid, QString &clouduserid, QString &cloudusername,
                         std::vector<std::unique_ptr<TfacebookAlbum>> &L);
    bool GetInstagramData(const QString &userid, QString &clouduserid, QString &cloudusername,
                          std::vector<std::unique_ptr<TInstagramImage>> &L);
    bool GetGPSData(const QString &userid, QString &clouduserid, QString &cloudusername,
                    std::vector<std::unique_ptr<TGPSAlbum>> &L);
    bool GetGoogleData(const QString &userid, QString &clouduserid, QString &cloudusername,
                       std::vector<std::unique_ptr<TGoogleAlbum>> &L);
    bool GetGoogleCalendarData(const QString &userid, QString &clouduserid, QString &cloudusername,
                               std::vector<std::unique_ptr<TGoogleCalendar>> &L);
    bool RefreshGoogleCalendarData(const QString &userid, std::vector<std::unique_ptr<TGoogleCalendar>> &L);
    // Unlinks the Google account: true exactly on the reply "ok".
    bool DelGoogleUserData(const QString &userid);
    static void ReadGoogleCalendars(const QString &text, QString &clouduserid, QString &cloudusername,
                                    std::vector<std::unique_ptr<TGoogleCalendar>> &L);

    // --- generic downloads (chatdownloads.cpp, with the chat calls) ---
    // Any http or https address into filename, which is replaced only when
    // the download succeeded; a redirect, also to another host, leaves the
    // base address alone. Errors are logged and answer false.
    bool GenericGet(const QString &url, const QString &filename, const QString &useragent);

    // --- calendar data (calendardata.cpp) ---
    // The lists hold new items that the caller frees. Empty replies fail
    // with "ms.size=0", replies without a root with "doc.root=nil".
    QList<TWebCalDic *> GetCalendarsDics(const QString &storeid);
    QList<TwebCalIco *> GetCalendarsCliparts(const QString &storeid, QString &colec);
    // The icon files of a collection into dir (ending with "/"). Files move
    // into dir only when the whole archive extracted; a failure leaves dir
    // as it was.
    void GetCalendarsClipartsZip(const QString &icocolecid, const QString &dir, bool low);
    QList<TWebCalendar *> GetCalendars(const QString &store, const QString &userid);
    // Stores the customer's event lists: true exactly on the reply "ok";
    // request errors reach the caller.
    bool SetCalendars(const QString &store, const QString &userid, const QString &strin);
    std::unique_ptr<TThreadObjectList<TWebCalDic>> GetCalendarsDics2(const QString &storeid);
    std::unique_ptr<TThreadObjectList<TwebCalIco>> GetCalendarsCliparts2(const QString &storeid, QString &colec);
    std::unique_ptr<TThreadObjectList<TWebCalendar>> GetCalendars2(const QString &store, const QString &userid);
    static QString getcalicourl(const QString &url, const QString &colec, const QString &ico);

    QString CacheDir() const { return FCacheDir; }
    void SetCacheDir(const QString &dir) { FCacheDir = dir; }

    // --- fields ---
    TOnGetCurrentLang ongetcurrentlang;
    qint64 aworkmax = 0;      // expected bytes of the fallback client's transfer
    QString FCacheDir;        // empty: no cache
    TNotifyEvent FOnRetry;    // an attempt failed and will be repeated (also after the last one)
    TNotifyEvent FOnRetryEnd; // the repeated attempts of one request are over
    Thttpworkevent FOnHttpWork;
    Thttpstartevent FOnHttpStart;
    Thttpendevent FOnHttpEnd;
    Thttpwaitresponseevent FOnHttpWaitResponse;
    std::atomic<bool> forceoldhttpclient{false}; // PUTs go through the fallback client
    bool sslenabled = true;
    std::atomic<bool> Online{true}; // false: no request reaches the network
    // How many cached GETs were answered from their kept copy because the
    // server could not be reached (or the client was offline): a caller that
    // compares it before and after its requests learns that their replies are
    // not the laboratory's own.
    std::atomic<int> answersFromKeptReplies{0};
    bool urlalt = false;            // switched to the alternative base address
    QString dbCacheDir;             // DIR1: parent of the pre-packaged "DBCACHE" folder
    QString caBundle;               // extra CA bundle; empty = the system's
    // Transport times of both clients (ms).
    int connectTimeout = 5000;
    int responseTimeout = 10000;
    // The most a whole request may take (ms), however steadily its bytes
    // move: the connection test, the queries, and the long transfers
    // (archives, packs, renders, file downloads and uploads).
    int connectionTestDeadlineMs = 20 * 1000;
    int requestDeadlineMs = 2 * 60 * 1000;
    int transferDeadlineMs = 60 * 60 * 1000;

protected:
    // Every log line of the cores passes here: secrets removed, time stamped.
    void Log(const QString &msg, bool error);
    // A download by load into a file that replaces filename only when whole;
    // a failure is logged after logPrefix and answers false.
    bool loadReplacing(const QString &filename, const QString &logPrefix,
                       const std::function<bool(QIODevice *)> &load);
    // A GET through a normal client of its own, no key, cipher or retry.
    QByteArray directGet(const QString &url, int timeoutMs = 0);
    // A cached GET (retry on, cache off) on a client with that response
    // time-out.
    QByteArray getWithTimeout(const QString &url, bool crypted, int timeoutMs);

private:
    void setupClient(THttpClient &c, bool needssl);
    void clientRedirected(const QString &from, const QString &to);
    void fireRetry(bool &retried);
    bool runGetAttempt(THttpClient *hc, const QString &url, const QString &key, bool crypted, QIODevice *stream,
                       QString &mimetype, QString &message);
    bool putAttempt(THttpClient *hc, const QString &url, QIODevice *body, QIODevice *reply, bool crypted,
                    QString &message);
    void waitRetry();

    void startUpload(const QString &url, const QString &filename, TPutevent OnEnd);

    std::mutex FUploadsLock;
    std::vector<std::unique_ptr<THttpClientThread>> FUploads;
    // GET workers between requests, for the next ones.
    std::mutex idleGetsLock;
    std::vector<std::unique_ptr<TThreadGet>> idleGets;

    QString BASE_URL;
    QString BASE_URL2;
    QString init_base_url;
    QString init_base_url2;
};

// The program's client object: logs into the session log and keeps its cache
// in the folder "CACHE" of the application data folder.
class THttpUtil : public TBaseHttpUtil
{
public:
    THttpUtil(bool sslenabled, TOnGetCurrentLang ongetcurrentlang, const HttpInstallSettings &settings);

    // The singleton, made on first use (on the user-interface thread, during
    // start-up) from httpInstallSettings() and the session hooks.
    static THttpUtil *instance();
    static void FreeAndNilInstance();
    static bool instanceIsNull();

    void OnLog(const QString &msg, TDateTime data, bool error) override;

    // The Facebook redirect page: the redirect module's address (a setting,
    // by default the service's base address) + "/FB_Autorize".
    QString GetFBAutorizeUrl() const;
    // The canvas application's address (a setting) + "USERID=" + user "_" project.
    QString GetFBViewProjUrl(const QString &userid, const QString &projectid) const;
    // The authorization code the redirect page stored for checkid; empty
    // when none yet. Sent only over https or to loopback, never logged.
    QString CheckFBLogin(const QString &checkid);
    // A template's resources into filename, replaced only on success; a
    // failure is logged, never raised, and keeps an earlier file.
    void GetTemplateResources(const QString &name, const QString &id, const QString &filename);

    // Settings: empty means under the service's base address.
    QString fbModuleUrl; // the redirect page's module
    QString fbCanvasUrl; // the canvas application, ending where "USERID=" follows

    // The upload job of a local picture, made without any request: the
    // upload address "/PutLocalResource?FILE=" (the name without folder,
    // extension "png" for ".png" pictures, "jpg" otherwise) with the
    // session's user and the open project, "&EXTRAQUALITY=TRUE" with extraq;
    // the check address "/ExistsLocalResource?FILE=" (the name with its own
    // extension). The job keeps filename itself and a copy of imainfo.
    LocalResourcePtr PutResource(const QString &filename, TNotifyEvent Onputted, bool putted, const QString &id,
                                  const Timainfo *imainfo, const QString &senderid, bool extraq);

    // --- resource transfers (resourcetransfers.cpp) ---
    // Download jobs for a picture of the open project and of a template.
    WebResourcePtr GetImageResource(const QString &filename, const QString &size, TWebresourceEndevent Ongetted,
                                    TObject *p, bool injng, bool inwebp, const QString &file2precheck);
    WebResourcePtr GetTemplateImageResource(const QString &filename, const QString &projectid, const QString &size,
                                            TWebresourceEndevent Ongetted, TObject *p, bool injng, bool inwebp,
                                            const QString &file2precheck);
    // The session's picture provider: st receives the picture by its origin,
    // packed for the image readers. A catalogue item of a class other than
    // the four fails with "OnGetResource: no address for class " + its name,
    // before any request.
    void OnGetResource(const QString &filename, const QString &size, QIODevice *st, const Timainfo *imainfo,
                       const std::type_info &classtype, bool injng, bool inwebp, QString &mimetype);
    void OnGetQRCode(const QString &text, QIODevice *st);
    // True exactly when the server answers "Y".
    bool GetExistsLocalResource(const QString &filename, const QString &userid, const QString &projectid);
    void GetFacesInLocalResource(const QString &filename, const QString &userid, const QString &projectid,
                                 QList<TFace *> &LFaces, int &imaw, int &imah);
    // The project's pictures as the server lists them: into L when given,
    // else registered with the session. A picture to upload must be a bare
    // file name of the image folder; any other is logged and skipped.
    void GetDocResources(const QString &filename, const QString &userid, TNotifyEvent OnUploaded, QStringList *L);
    QString GetprojectQRCode(const QString &projectid) const;
    QString GetUrlForceIE9(const QString &url) const;

    // --- program service calls (servicecalls.cpp) ---
    // Progress of DownloadSoft, reported on the calling thread while it waits.
    using DownloadWorkBegin = std::function<void(qint64 workCountMax)>;
    using DownloadWork = std::function<void(qint64 workCount)>;
    // Fetches url into filename, which is replaced only when the whole file
    // arrived. An existing filename that cannot be replaced fails with
    // "Error deleting " + filename before any request. Never runs or opens
    // what it fetched.
    void DownloadSoft(const QString &url, const QString &filename, const DownloadWorkBegin &OnWorkBegin,
                      const DownloadWork &OnWork);
    void SendScreenShot(const QString &sessionid, QIODevice *ms, bool overwrite);
    void SendChatLog(const QString &sessionid, const QString &log);
    void SendBugReport(const QString &sessionid, const QString &str);
    bool IsUserDocOwner(const QString &filename, const QString &userid);
    void TransferDoc(const QString &filename, const QString &userid, const QString &newuserid);
    // The rendered project into nompdf, replaced only on success; the reply
    // may take renderDocTimeoutMs without a byte.
    void RenderDoc(const QString &filename, const QString &userid, const QString &storeid, bool lowres, bool flat,
                   const QString &nompdf);
    void GetVisualBackGround(const QString &dir, const QString &filename, QIODevice *ms);
    void GetSubstoreVisualBackGround(const QString &dir, const QString &filename, QIODevice *ms);
    void GetSubStoreStyle(const QString &filename, QIODevice *ms);
    void GetStyle(const QString &filename, QIODevice *ms);
    // The server's date and time; a reply that is no number fails.
    TDateTime GetDate();
    // s is replaced by the reply only when the server answered 200.
    void RenderVista(const QString &vistaid, const QString &compid, QIODevice *s);
    static QString GetVisualBackGroundUrl(const QString &baseurl, const QString &dir, const QString &filename);
    static QString GetSubstoreVisualBackGroundUrl(const QString &baseurl, const QString &dir,
                                                  const QString &filename);
    static QString GetSubStoreStyleUrl(const QString &baseurl, const QString &filename);
    // Where the session's spell checker sends the texts typed in text boxes.
    static QString GetSpellCheckUrl(const QString &baseurl);

    // How long RenderDoc waits without a byte of the reply (ms): the server
    // renders before it answers.
    int renderDocTimeoutMs = 10 * 60 * 1000;

private:
    void FetchUrlResource(const QString &url, QIODevice *st, QString &mimetype);
    void FetchDocResource(const QString &projectid, const QString &filename, const QString &userid,
                          const QString &size, QIODevice *st, bool injng, bool inwebp, QString &mimetype);
    void fetchStoreFile(const char *logName, const QString &url, const QString &filename, QIODevice *ms);
    void directPut(const QString &url, QIODevice *body, QIODevice *reply, int responseTimeoutMs);
};
