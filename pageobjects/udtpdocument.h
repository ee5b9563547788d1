#pragma once

#include "tobject.h"
#include "ubasedocument.h"
#include "udtppage.h"
#include "udtpresource.h"
#include "udtptypes.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QGraphicsItem;
class QIODevice;
class TCalendarDate;
class TDocImageInfo;
class TLocalResource;

using TPageAddedEvent = std::function<void(TDtpPage *p)>;
using TPageDeletedEvent = std::function<void(TDtpPage *p)>;
using TPageMovedEvent = std::function<void(TDtpPage *p)>;
using TOnUndosRedosChanged = std::function<void(TObject *sender, bool isclear)>;
using TDocOnShapeSelectedEvent = std::function<void(TObject *sender, bool fromdrag)>;
// Replaces the document's physical page count.
using TOnOverrideNumFisicalPages = std::function<int(TObject *sender)>;

// After a load: the upload job of every user photo of the page (images and
// both backgrounds) counts as done when it was, or when the server already
// holds its file (Lres, exact names). findJob answers the job queued for an
// object id, or null.
void markUploadedPhotos(const TDtpPage &page, const QStringList &Lres,
                        const std::function<std::shared_ptr<TLocalResource>(const QString &senderid)> &findJob);

// The clipboard of page objects: one copied object as the XML of its model
// (root "clipboard" carrying what its "elem" would), so that it can be
// pasted onto any page of the document.
class TClipBoardInfo : public TObject
{
public:
    TClipBoardInfo();
    ~TClipBoardInfo() override;
    TClipBoardInfo(const TClipBoardInfo &) = delete;
    TClipBoardInfo &operator=(const TClipBoardInfo &) = delete;

    std::unique_ptr<XmlDocument> xml;
    QString id;        // the copied model's id; empty until a copy
    QString classtype; // the copied object's class name
    std::unique_ptr<Timainfo> imainfo; // a copied background's picture origin
    QString filename;                  // a copied background's picture
};

// The editable document: a project as editable pages, the page shown, the
// settings that pages and objects read while they draw, loading and saving
// through the model, and the routing of picture results. Its page list is
// the model document's LPagesInfo: entry i's data is page i. Only the
// current page is laid out at full resolution.
class TdtpDocument : public TObject
{
public:
    // canvas: the container item the pages are placed in (null: none); it
    // and its scene outlive the document.
    explicit TdtpDocument(QGraphicsItem *canvas);
    ~TdtpDocument() override;
    TdtpDocument(const TdtpDocument &) = delete;
    TdtpDocument &operator=(const TdtpDocument &) = delete;

    TBasedocument *xmldata() const { return FXmlData.get(); }

    // --- pages --------------------------------------------------------------
    TDtpPage *NewPage(TPageEditable editable, bool istapa);
    void delpage(TDtpPage *p);
    void movepage(TDtpPage *p, int pos);
    // "ClearPages:" + message + ":numpages=" + count when freeing fails.
    void ClearPages();
    // Null on a document without pages; the list's range error outside it.
    TDtpPage *GetPage(int i) const;
    int PageCount() const { return static_cast<int>(FXmlData->LPagesInfo.size()); }
    int GetPageIndex(const TDtpPage *p) const;
    int NumFisicalPages() const;
    TDtpPage *currentpage() const;
    // Under the page-change lock; null keeps the index and hides every page.
    void setCurrentpage(TDtpPage *Value);

    // --- files ----------------------------------------------------------------
    // Reads a project into editable pages, every one in low resolution and
    // none current. data receives what the file keeps beside the pages; Lres
    // names the photos the server already holds. A failure leaves no page
    // and names the page (and object) where it stopped; the file is never
    // written.
    void Loadfromfile(const QString &filename, TProjectSessionData &data, bool lowres, bool loadresources,
                      int firstlastsimple, const QStringList &Lres);
    void savetostream(QIODevice &st, const TProjectSessionData &data, int apptype) const;
    // Through a temporary file and a rename: a failure keeps the old file.
    void savetofile(const QString &filename, const TProjectSessionData &data, int apptype) const;
    // What the project file keeps beside the pages, as the one who saves
    // the document writes it (its photo folders, finishes, presets, ...);
    // without a source, nothing beside the pages counts.
    using ProjectDataSource = std::function<TProjectSessionData()>;
    void setProjectDataSource(ProjectDataSource source) { fprojectData = std::move(source); }
    // The project file as a save would write it now, with the source's data
    // beside the pages.
    QByteArray projectFile() const;

    // --- settings ----------------------------------------------------------------
    float DocDpi() const { return FDocDpi; }
    void setDocDpi(float x);
    float gruix_pagina() const { return fgruix_pagina; }
    void setGruix_pagina(float x);
    float gruix_minim() const { return fgruix_minim; }
    void setGruix_minim(float x);
    float ofx() const { return fofx; }
    void setOfx(float x);
    float ofy() const { return fofy; }
    void setOfy(float x);
    bool StretchHistogram() const { return FXmlData->stretchhistogram; }
    void setStretchHistogram(bool b);
    TPageNumeracio PageNumeracio() const { return FXmlData->pagenumeracio; }
    void setPageNumeracio(TPageNumeracio v);
    QGraphicsItem *container() const { return canvas; }
    void setContainer(QGraphicsItem *c);
    const TOnOverrideNumFisicalPages &OnOverrideNumFisicalPages() const { return FOnOverrideNumFisicalPages; }
    void setOnOverrideNumFisicalPages(TOnOverrideNumFisicalPages hook) { FOnOverrideNumFisicalPages = std::move(hook); }
    void setshadow(float ofx, float ofy, float dif, float transp);
    void GetDBDAta(QString &db_filename, bool &horz_reg, QString &zipfilename) const;

    // The one answer to "is there something to save": a change was marked
    // (a new project), or the project file that a save would write now
    // differs from the one last saved or read, beside its save stamp. So
    // every road that writes a page, the page order, the document's options
    // or what the source keeps beside the pages is seen, also one that
    // makes no undo step, and a setting put back as it was is no change.
    // Asked when leaving: it writes the project once in memory.
    bool modified() const;
    // true marks a change that the file would not show (a new project, not
    // saved yet); false takes the project as it is now as saved (a load
    // finished with the opener's own settings, a document closed).
    void setModified(bool v);
    // A save wrote these bytes: they are the project as saved.
    void setSaved(const QByteArray &file);
    // Undo has a step to take back: an entry of the undo list that is not
    // the snapshot of a change still open (a box being edited). Redo has
    // one whenever the redo list holds one.
    bool canUndo() const;
    bool canRedo() const { return !Lredos.empty(); }
    // The newest undo entry that a change still open does not hold; null
    // when none.
    TDtpUndo *newestClosedUndo() const;
    // The page's change protocol: the snapshot of an outermost change goes
    // into the undo list as open until the change closes.
    QString openChange(QImage bm, std::unique_ptr<XmlDocument> doc);
    // announce: fire OnUndosRedosChanged (a closing that changes neither
    // list does not fire it otherwise).
    void closeChange(const QString &id, bool announce = false);
    // The redo entries that the last ClearRedos dropped come back when the
    // redo list is empty and they were count entries, newest the newest's
    // id: a change taken back in full (a colour window cancelled) leaves
    // Redo as it found it. True when they came back.
    bool restoreDroppedRedos(int count, const QString &newest);
    bool loading() const { return Floading; }
    void setLoading(bool v) { Floading = v; }
    // A project file is being read into pages (Loadfromfile): every page
    // goes to low resolution as soon as it is built, so none is laid out
    // or drawn meanwhile.
    bool opening() const { return fopening; }
    bool UndosEnabled() const { return FUndosEnabled; }
    void setUndosEnabled(bool v) { FUndosEnabled = v; }
    bool undoswidthbitmaps() const { return fundoswidthbitmaps; }
    void setUndoswidthbitmaps(bool v) { fundoswidthbitmaps = v; }
    bool ClickAndPut() const { return FclickAndPut; }
    void setClickAndPut(bool v) { FclickAndPut = v; }
    bool previewMode() const { return FpreviewMode; }
    // The pages show the change at once.
    void setPreviewMode(bool v);
    bool tapa_disable_logo() const { return ftapadisable_logo; }
    void setTapa_disable_logo(bool v) { ftapadisable_logo = v; }
    bool cos_disable_logo() const { return fcosdisable_logo; }
    void setCos_disable_logo(bool v) { fcosdisable_logo = v; }
    bool disable_lomo() const { return fdisable_lomo; }
    void setDisable_lomo(bool v) { fdisable_lomo = v; }
    bool vistaenabled = false;

    // --- queries for other windows ---------------------------------------------------
    // User photos: the cover's into LImasTapas, the others' into LimasCos.
    void GetListUserImas(QList<TDocImageInfo *> &LImasTapas, QList<TDocImageInfo *> &LimasCos) const;
    void GetListCalendarMyEvents(QList<TCalendarDate *> &L) const;
    // The pages from index 1 on that show no user photo.
    void GetNousedpages(QList<TDtpPage *> &L) const;

    // --- undo history of the current page ----------------------------------------------
    // Appends a snapshot made of bm and doc (taken over) to the undo list,
    // marks the document modified and answers the snapshot's id.
    QString AddUndo(QImage bm, std::unique_ptr<XmlDocument> doc);
    // The oldest undo entry with that id; null when none.
    TDtpUndo *FindUndo(const QString &id) const;
    // u must be an entry of the undo list.
    void DelUndo(TDtpUndo *u);
    // Entry i, 0 the oldest; the list's range error outside it.
    TDtpUndo *GetUndo(int i) const;
    TDtpUndo *GetRedo(int i) const;
    // The steps Undo can take the page back to, oldest first: the undo list
    // without the snapshot of a change still open.
    QList<TDtpUndo *> closedUndos() const;
    int UndosCount() const { return static_cast<int>(LUndos.size()); }
    int RedosCount() const { return static_cast<int>(Lredos.size()); }
    void ClearUndos();
    void ClearRedos();
    QDateTime lastaddedundotime() const { return flastaddedundotime; }
    // Shows the undo entry u on the current page (addtoredo: the page as it
    // was goes to the redo list first); u and every newer entry leave the
    // undo list. A snapshot that does not read back leaves the page and both
    // lists as they were and throws.
    void MoveToUndo(TDtpUndo *u, bool addtoredo);
    // The same with the redo entry u and the undo list.
    void MoveToRedo(TDtpUndo *u, bool addtoundo);

    // --- clipboard ------------------------------------------------------------------------
    // Copies s's model into the clipboard.
    void PageShapeCopy(TObject *s);
    // Pastes the clipboard onto the current page as one undo step; answers
    // the new object, or null for a background or when nothing was pasted.
    TObject *PageShapePaste();
    const TClipBoardInfo &clipboard() const { return *xmlclipbpoard; }

    // --- picture results ---------------------------------------------------------------
    Idtpresource *findresource(const QString &id, TDtpPage *&page) const;
    // Completion handlers of the load and download jobs that page objects
    // queue: the result reaches its object only while it is on the current
    // page; the job's tag is freed.
    void OnImageLoaded(TObject *Sender);
    void OnImageDownloaded(TObject *Sender, bool cancel);
    // Expires when the document goes: a job that finishes after a project
    // was closed must not report to it.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    // --- clearing of per-page caches ---------------------------------------------------
    // Called at every change of the current page (the text and calendar
    // kinds add theirs at start-up).
    static void addPageChangeCacheClearer(std::function<void()> clear);

    // --- events (fired only when set) ---------------------------------------------------
    TPageAddedEvent OnPageAdded;
    TPageDeletedEvent OnPageDeleted;
    TNotifyEvent OnPagesClear;
    TPageMovedEvent OnPageMoved;
    TNotifyEvent OnCurrentpageindexPreChange;
    TNotifyEvent OnCurrentpageindexChanged;
    TNotifyEvent OnCurrentpagechange;
    TOnUndosRedosChanged OnUndosRedosChanged;
    TDocOnShapeSelectedEvent OnShapeSelected;
    TNotifyEvent OnNextImageAvailableUsed;
    TNotifyEvent Onprecurrentshapechange;
    TOnShapeDblClickedEvent OnShapeDblclicked;
    TOnShapeKeyDownEvent OnShapeKeydown;
    TOnShapeMouseBoundsChangeEvent OnShapeMouseBoundsChange;
    TOnShapeMouseMove OnshapeMouseMove;
    TNotifyEvent OnPageHasLoadedTemplate;
    TOnPageHasDroppedTemplateEvent OnPageHasDroppedTemplate;

private:
    void DoShapeSelected(TObject *sender, bool fromdrag);
    void PageNotifyDocChanged(TObject *page);
    // The cover's spine depends on the page count.
    void recalcSpine();
    // The spine's thickness changed: every cover is laid out again.
    void resizeCovers();
    void activateCurrent();
    void moveInHistory(TDtpUndo *u, bool addtoother, bool toundo);
    // Queues the user photos of the rebuilt page for upload unless queued.
    void registerPagePhotos(TDtpPage *page) const;

    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
    std::recursive_mutex CSPageChange;
    std::vector<std::unique_ptr<TDtpUndo>> LUndos; // oldest first
    std::vector<std::unique_ptr<TDtpUndo>> Lredos; // oldest first
    QDateTime flastaddedundotime;
    std::unique_ptr<TBasedocument> FXmlData;
    bool FModified = false;
    ProjectDataSource fprojectData;
    // The project file as last saved, or as last read: a file that another
    // version wrote may come out otherwise from this writer, so a file as
    // read is written again by the model before it counts against the
    // document (once, when first asked).
    mutable QByteArray fsavedFile;
    mutable bool fsavedAsRead = false;
    int freadFirstLastSimple = 0; // the page rule the file was read with
    TProjectSessionData besideThePages() const;
    // The file as read, read by the model and written again.
    QByteArray rewrittenAsRead(const QByteArray &file) const;
    QString fopenStep; // the undo entry of the change still open
    std::vector<std::unique_ptr<TDtpUndo>> fdroppedRedos; // by the last ClearRedos
    QGraphicsItem *canvas = nullptr;
    bool FUndosEnabled = true;
    bool fundoswidthbitmaps = true;
    float fgruix_pagina = 1.0f;
    float fgruix_minim = 0.0f;
    int FCurrentPageIndex = 0;
    float FDocDpi = 60.0f;
    bool FclickAndPut = false;
    bool Floading = false;
    bool fopening = false;
    float fofx = 0;
    float fofy = 0;
    bool ftapadisable_logo = false;
    bool fcosdisable_logo = false;
    bool fdisable_lomo = false;
    TOnOverrideNumFisicalPages FOnOverrideNumFisicalPages;
    bool FpreviewMode = false;
    std::unique_ptr<TClipBoardInfo> xmlclipbpoard = std::make_unique<TClipBoardInfo>();
};
