/*
 * Keeps an ordered list of pages, one of them current, together with the undo history of that page
 * and the project bytes last taken as saved. The list holds page models, and the data pointer of
 * each model leads back to its TDtpPage. Pages report to the document through callbacks wired in
 * NewPage. setCurrentpage moves the high resolution from one page to another and empties the
 * history, while Loadfromfile replaces the whole content or leaves the document empty. Whether
 * there is something to save is found by writing the project again and comparing it with the saved
 * bytes.
 */
#include "udtpdocument.h"

#include "pagesession.h"
#include "udtpimage.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "ustrutils.h"
#include "usession.h"
#include "uwebresource.h"

#include "projectfile.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

namespace {

// A static inside the function is built on first use, so a clearer can register during static
// initialisation in any order. The list is shared by all documents and nothing takes an entry out,
// so whatever a clearer captures has to live as long as pages can change.
QList<std::function<void()>> &pageChangeCacheClearers()
{
    static QList<std::function<void()>> clearers;
    return clearers;
}

// Sets a flag for a scope and puts the given value back however it ends.
class FlagScope
{
public:
    // after is passed by value, so it is read before the body changes the flag. Passing the flag
    // itself as after therefore restores its earlier value.
    FlagScope(bool &flag, bool during, bool after) : m_flag(flag), m_after(after) { m_flag = during; }
    ~FlagScope() { m_flag = m_after; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    bool m_after;
};

} // namespace

void TdtpDocument::addPageChangeCacheClearer(std::function<void()> clear)
{
    pageChangeCacheClearers().append(std::move(clear));
}

TdtpDocument::TdtpDocument(QGraphicsItem *canvas) : FXmlData(std::make_unique<TBasedocument>()), canvas(canvas) {}

TdtpDocument::~TdtpDocument()
{
    // Unset first: a page that reports a change while ClearPages takes it apart ends in
    // ClearRedos, which would otherwise announce a new history for a document being destroyed.
    OnUndosRedosChanged = nullptr;
    LUndos.clear();
    Lredos.clear();
    // An exception leaving a destructor ends the program, so a page that fails to clear is only
    // logged.
    try {
        ClearPages();
    } catch (const std::exception &e) {
        pageObjectsLog(exceptionMessage(e), true);
    }
}

// Marks the jobs of the page's user photos, backgrounds included, as put when their file name is
// in Lres. A mark already set survives a name that is not listed, and a photo without a job is
// passed over.
void markUploadedPhotos(const TDtpPage &page, const QStringList &Lres,
                        const std::function<std::shared_ptr<TLocalResource>(const QString &senderid)> &findJob)
{
    QList<const TDtpImage *> images{page.backgroundL(), page.backgroundR()};
    for (TDtpShape *s : page.GetDtpShapes())
        if (auto *image = dynamic_cast<TDtpImage *>(s))
            images.append(image);
    for (const TDtpImage *image : images) {
        if (!image || image->imainfo()->origin != ro_user)
            continue;
        if (LocalResourcePtr job = findJob(image->id()))
            job->setPutted(job->putted() || Lres.contains(ExtractFileName(image->filename())));
    }
}

// ------------------------------------------------------------------ pages

TDtpPage *TdtpDocument::NewPage(TPageEditable editable, bool istapa)
{
    // The lambdas look at the document's handlers when the event comes, so a handler assigned
    // after the page was made is still called and an unset one is skipped. They capture this, so a
    // page must not outlive its document.
    auto *page = new TDtpPage(this, canvas, editable, istapa);
    page->OnShapeSelected = [this](TObject *sender, bool fromdrag) { DoShapeSelected(sender, fromdrag); };
    page->Onprecurrentshapechange = [this](TObject *sender) {
        if (Onprecurrentshapechange)
            Onprecurrentshapechange(sender);
    };
    page->OnShapeDblClicked = [this](TObject *sender) {
        if (OnShapeDblclicked)
            OnShapeDblclicked(sender);
    };
    page->OnShapeKeyDown = [this](TObject *sender, quint16 &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        if (OnShapeKeydown)
            OnShapeKeydown(sender, key, keyChar, shift);
    };
    page->OnShapeMouseBoundsChange = [this](TObject *sender) {
        if (OnShapeMouseBoundsChange)
            OnShapeMouseBoundsChange(sender);
    };
    page->OnShapeMouseMove = [this](TObject *sender, Qt::KeyboardModifiers shift, float x, float y) {
        if (OnshapeMouseMove)
            OnshapeMouseMove(sender, shift, x, y);
    };
    page->onPageNotifyDocChanged = [this](TObject *p) { PageNotifyDocChanged(p); };
    page->OnShapeCopyEvent = [this](TObject *s) { PageShapeCopy(s); };
    page->OnShapePasteEvent = [this]() { return PageShapePaste(); };
    page->OnTemplateLoaded = [this](TObject *sender) {
        if (OnPageHasLoadedTemplate)
            OnPageHasLoadedTemplate(sender);
    };
    page->OnTemplateDropped = [this](TObject *sender, int warningnumimas) {
        if (OnPageHasDroppedTemplate)
            OnPageHasDroppedTemplate(sender, warningnumimas);
    };
    // Set before the model joins the list: GetPage casts data without checking it, and recalcSpine
    // just below already goes through GetPage.
    page->xmldata()->data = page;
    page->xmldata()->Fistapa = istapa;
    FXmlData->LPagesInfo.append(page->xmldata());
    recalcSpine();
    if (OnPageAdded)
        OnPageAdded(page);
    return page;
}

// Runs on page 0 after a page is added or deleted, since the spine depends on how many pages there
// are. An empty document gives a null page and nothing happens.
void TdtpDocument::recalcSpine()
{
    if (TDtpPage *first = GetPage(0))
        first->CalcLlom();
}

void TdtpDocument::delpage(TDtpPage *p)
{
    const int index = GetPageIndex(p);
    if (index < 0)
        throw Exception(QStringLiteral("delpage: the page is not in the document"));
    FXmlData->LPagesInfo.removeAt(index);
    if (PageCount() > 0)
        recalcSpine();
    // The handler still gets a live page, but one that is no longer in the list, so GetPageIndex
    // gives -1 for it.
    if (OnPageDeleted)
        OnPageDeleted(p);
    delete p;
    // With five pages and page 3 current, deleting page 1 makes the index 2, the same page as
    // before. Deleting page 3 itself selects the last of the remaining four, again index 3.
    // Deleting the only page gives -1, which currentpage() answers with null.
    if (index == FCurrentPageIndex)
        FCurrentPageIndex = PageCount() - 1;
    else if (index < FCurrentPageIndex)
        --FCurrentPageIndex; // the current page stays current
}

void TdtpDocument::movepage(TDtpPage *p, int pos)
{
    const int index = GetPageIndex(p);
    if (index < 0)
        throw Exception(QStringLiteral("movepage: the page is not in the document"));
    if (pos < 0 || pos >= PageCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(pos));
    // The page on screen stays the current page wherever the move puts it:
    // the history, the add buttons and the paste act on the current page.
    TDtpPage *current = currentpage();
    // pos is the index the page has after the move: in A B C D, moving index 1 to 3 gives A C D B.
    // If C was current its index drops from 2 to 1, which is why it is looked up again by pointer.
    FXmlData->LPagesInfo.move(index, pos);
    if (current)
        FCurrentPageIndex = GetPageIndex(current);
    if (OnPageMoved)
        OnPageMoved(p);
}

// Deletes every page even when some fail to clear: the first error is kept and thrown only after
// the list is empty. A caller that catches it can therefore count on a document without pages.
void TdtpDocument::ClearPages()
{
    if (OnPagesClear)
        OnPagesClear(this);
    const QList<TBasePage *> models = FXmlData->LPagesInfo;
    const int count = static_cast<int>(models.size());
    QString error;
    for (int i = count - 1; i >= 0; --i) {
        // A model with no page behind it has no other owner here, so it is deleted directly;
        // otherwise the page takes its model with it.
        auto *page = dynamic_cast<TDtpPage *>(models[i]->data);
        if (!page) {
            delete models[i];
            continue;
        }
        try {
            page->ClearAllShapes();
        } catch (const std::exception &e) {
            if (error.isEmpty())
                error = QStringLiteral("page ") + QString::number(i) + QLatin1Char(':') + exceptionMessage(e);
        }
        delete page; // with its model
    }
    FXmlData->LPagesInfo.clear();
    // With no pages, currentpage() is null at index 0, and the first page added next becomes
    // current without a call to setCurrentpage.
    FCurrentPageIndex = 0;
    if (!error.isEmpty())
        throw Exception(QStringLiteral("ClearPages:") + error + QStringLiteral(":numpages=") + QString::number(count));
}

// Null comes back only from an empty document, whatever the index. In any other document an index
// out of range throws, so callers that loop up to PageCount() need no null check.
TDtpPage *TdtpDocument::GetPage(int i) const
{
    const QList<TBasePage *> &L = FXmlData->LPagesInfo;
    if (L.isEmpty())
        return nullptr;
    if (i < 0 || i >= L.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    return static_cast<TDtpPage *>(L[i]->data);
}

int TdtpDocument::GetPageIndex(const TDtpPage *p) const
{
    const QList<TBasePage *> &L = FXmlData->LPagesInfo;
    for (int i = 0; i < L.size(); ++i)
        if (L[i]->data == p)
            return i;
    return -1;
}

// The override wins because during a load the list holds only the pages built so far, which would
// give too small a count.
int TdtpDocument::NumFisicalPages() const
{
    if (FOnOverrideNumFisicalPages)
        return FOnOverrideNumFisicalPages(const_cast<TdtpDocument *>(this));
    return FXmlData->FisicalPages(currentAppType());
}

TDtpPage *TdtpDocument::currentpage() const
{
    if (FCurrentPageIndex < 0 || FCurrentPageIndex >= PageCount())
        return nullptr;
    return GetPage(FCurrentPageIndex);
}

void TdtpDocument::setCurrentpage(TDtpPage *Value)
{
    // The mutex is recursive, so a handler called below may change the page again on the same
    // thread without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(CSPageChange);
    for (const std::function<void()> &clear : pageChangeCacheClearers())
        clear();
    if (OnCurrentpageindexPreChange)
        OnCurrentpageindexPreChange(this);
    TDtpPage *old = currentpage();
    // The undo history belongs to one page.
    ClearUndos();
    ClearRedos();
    // ClearRedos has just moved the redo entries here, after ClearUndos had emptied the list.
    // Without this line restoreDroppedRedos could bring back steps of the page being left.
    fdroppedRedos.clear();
    if (old)
        old->setCurrentShape(nullptr);
    // A null page, or one from elsewhere, leaves the index alone. The loop below still hides every
    // page that is not Value.
    if (const int index = GetPageIndex(Value); index >= 0)
        FCurrentPageIndex = index;
    // Choosing the current page again skips this, so it is not dropped to low resolution just to
    // be raised again.
    if (old && old != Value)
        old->Lowres();
    for (const TBasePage *m : FXmlData->LPagesInfo) {
        auto *p = static_cast<TDtpPage *>(m->data);
        p->setVisible(p == Value);
    }
    if (Value)
        Value->resetchangecounter();
    {
        // Undo is always on after this block, whatever it was before. The inner scope ends first,
        // so Highres runs with Floading already off but with undo still disabled, and showing a
        // page records no step.
        FlagScope undos(FUndosEnabled, false, true);
        {
            FlagScope load(Floading, true, false);
            if (Value) {
                if (Value->istapa())
                    Value->SetSize(Value->DocWidth(), Value->DocHeight(), true);
                else
                    Value->activate();
            }
        }
        if (Value)
            Value->Highres(false);
    }
    if (OnCurrentpageindexChanged)
        OnCurrentpageindexChanged(this);
}

// ------------------------------------------------------------------ files

void TdtpDocument::Loadfromfile(const QString &filename, TProjectSessionData &data, bool lowres,
                                bool loadresources, int firstlastsimple, const QStringList &Lres)
{
    FlagScope load(Floading, true, false);
    // Reading a project is no edit: no snapshot and no thumbnail is taken
    // of the pages being built, as when a template is applied.
    FlagScope undos(FUndosEnabled, false, FUndosEnabled);
    FlagScope opening(fopening, true, false);
    // The old pages go before the file is opened, so a file that cannot be read also leaves the
    // document empty.
    ClearPages();
    // The load installs its own override below and resets it to null at the end, which would
    // silently lose one set by somebody else.
    if (FOnOverrideNumFisicalPages)
        throw Exception(QStringLiteral("FOnOverrideNumFisicalPages is assigned"));

    auto loaded = std::make_unique<TBasedocument>();
    // While the pages are built one by one, the cover's spine counts every
    // page of the file.
    const int apptype = currentAppType();
    // While the third page of a 20-page file is built, the list holds three models but this still
    // counts from all 20. It keeps a raw pointer to loaded, so finish has to unset it before
    // loaded is freed.
    FOnOverrideNumFisicalPages = [doc = loaded.get(), apptype](TObject *) { return doc->FisicalPages(apptype); };
    // Guards against freeing a model twice. If building page 2 of 10 models fails, taken is
    // already 3, so finish removes the first three from loaded and leaves it the other seven.
    int taken = 0; // the loaded page models that pages took over
    auto finish = [&] {
        FOnOverrideNumFisicalPages = nullptr;
        // No page is current after a load, whether it succeeds or fails; the caller picks one with
        // setCurrentpage.
        FCurrentPageIndex = -1;
        loaded->LPagesInfo.remove(0, taken);
        loaded.reset();
    };
    TSession *session = sessionIfAny();
    try {
        // Kept as read: the project as saved until it is changed.
        QByteArray file;
        {
            QFile f(filename);
            projectfile::openForReading(f);
            file = f.readAll();
        }
        {
            QBuffer st(&file);
            st.open(QIODevice::ReadOnly);
            loaded->Loadfromstream(st, data, ProjectLoadOptions{QString(), firstlastsimple, nullptr});
        }
        FXmlData->db_filename = loaded->db_filename;
        FXmlData->db_pos = loaded->db_pos;
        FXmlData->db_zipfilename = loaded->db_zipfilename;
        FXmlData->pagenumeracio = loaded->pagenumeracio;
        FXmlData->stretchhistogram = loaded->stretchhistogram;
        FXmlData->shadow->assign(*loaded->shadow);
        // The rest of what the file keeps beside its pages goes back into it
        // at the next save.
        FXmlData->db_fromuser = loaded->db_fromuser;
        FXmlData->db_horz_reg = loaded->db_horz_reg;
        // The old entries are freed before the list is replaced, and std::exchange leaves loaded
        // with an empty list, so each pointer keeps a single owner.
        qDeleteAll(FXmlData->LFonts);
        FXmlData->LFonts = std::exchange(loaded->LFonts, {});
        qDeleteAll(FXmlData->LConstants);
        FXmlData->LConstants = std::exchange(loaded->LConstants, {});

        const QList<TBasePage *> pages = loaded->LPagesInfo;
        for (int i = 0; i < pages.size(); ++i) {
            TBasePage *model = pages[i];
            try {
                TDtpPage *page = NewPage(model->Feditable, false);
                // Set after NewPage and before Initfromxmldata, which receives the model in a
                // unique_ptr. A throw from NewPage thus leaves the model to loaded, and a throw
                // from the build leaves it to the page.
                taken = i + 1; // the page lists it in place of its own
                // Built off the scene: the controls that the build lays out
                // go again with the low resolution, and a scene tracks every
                // item that comes and goes.
                QGraphicsItem *rect = page->GetLayout();
                rect->setParentItem(nullptr);
                if (rect->scene())
                    rect->scene()->removeItem(rect);

                page->Initfromxmldata(std::unique_ptr<TBasePage>(model), lowres, loadresources, true, false, nullptr,
                                      nullptr, pp_both, false, QPointF(0, 0), QString());
                // GetPage and GetPageIndex find a page through its model's data, so the model that
                // came from the file has to point at the new page.
                model->data = page;
                // Takes away moving, turning and resizing from objects marked nomove; their other
                // permissions stay as they were.
                for (TDtpShape *s : page->GetDtpShapes())
                    if (s->xmldata()->nomove)
                        s->setAllowMovement(s->AllowMovement() & ~TAllowMovement(am_move | am_rotate | am_resize));
                if (session)
                    markUploadedPhotos(*page, Lres,
                                       [session](const QString &id) { return session->FindResourceBySenderId(id); });
                page->Lowres();
                rect->setParentItem(canvas);
            } catch (const std::exception &e) {
                throw Exception(QStringLiteral("page ") + QString::number(i) + QLatin1Char(':') +
                                exceptionMessage(e));
            }
        }
        taken = static_cast<int>(loaded->LPagesInfo.size());
        finish();
        setSaved(file);
        // Has to follow setSaved, which resets this flag. It tells modified() that the saved bytes
        // may come from another writer.
        fsavedAsRead = true;
        freadFirstLastSimple = firstlastsimple;
    } catch (const std::exception &e) {
        // Unsets the override and frees the models no page took before ClearPages runs, so the
        // clearing does not count pages from the abandoned file.
        finish();
        // A document with part of the project would overwrite it at the next
        // save: none of it stays.
        const QString message = exceptionMessage(e);
        try {
            // A second failure here is only logged, so the caller gets the error that stopped the
            // load.
            ClearPages();
        } catch (const std::exception &c) {
            pageObjectsLog(exceptionMessage(c), true);
        }
        // ClearPages leaves 0, which would make the next page added current by itself.
        FCurrentPageIndex = -1;
        throw Exception(message);
    }
}

void TdtpDocument::savetostream(QIODevice &st, const TProjectSessionData &data, int apptype) const
{
    FXmlData->savetostream(st, data, QString(), apptype);
}

namespace {

// A project file as this writer writes it.
QByteArray projectBytes(const TBasedocument &doc, const TProjectSessionData &data)
{
    QByteArray bytes;
    QBuffer st(&bytes);
    st.open(QIODevice::WriteOnly);
    doc.savetostream(st, data, QString(), currentAppType());
    return bytes;
}

} // namespace

// Both projectFile and rewrittenAsRead write this same data, so comparing their results turns on
// the document alone. Without a provider it is default data.
TProjectSessionData TdtpDocument::besideThePages() const
{
    return fprojectData ? fprojectData() : TProjectSessionData();
}

QByteArray TdtpDocument::projectFile() const
{
    return projectBytes(*FXmlData, besideThePages());
}

QByteArray TdtpDocument::rewrittenAsRead(const QByteArray &file) const
{
    TBasedocument model;
    {
        TProjectSessionData read;
        QByteArray copy = file;
        QBuffer st(&copy);
        st.open(QIODevice::ReadOnly);
        // Read with the same option as the original load, so that the model is built the same way.
        // What lands in read is dropped.
        model.Loadfromstream(st, read, ProjectLoadOptions{QString(), freadFirstLastSimple, nullptr});
    }
    // Beside the pages, what the reader's caller took over from the file
    // (and keeps from then on) is the source's.
    return projectBytes(model, besideThePages());
}

void TdtpDocument::savetofile(const QString &filename, const TProjectSessionData &data, int apptype) const
{
    FXmlData->savetofile(filename, data, QString(), apptype);
}

// ------------------------------------------------------------------ settings

void TdtpDocument::activateCurrent()
{
    if (TDtpPage *p = currentpage())
        p->activate();
}

// Only the current page is laid out again at once; setCurrentpage activates another page when it
// is shown.
void TdtpDocument::setDocDpi(float x)
{
    if (x == FDocDpi)
        return;
    FDocDpi = x;
    activateCurrent();
}

// Hands each cover its own width and height, as setCurrentpage does, so the call is there for the
// recalculation and not for a new size.
void TdtpDocument::resizeCovers()
{
    for (const TBasePage *m : FXmlData->LPagesInfo) {
        auto *p = static_cast<TDtpPage *>(m->data);
        if (p->istapa()) {
            p->SetSize(p->DocWidth(), p->DocHeight(), true);
            p->activate();
        }
    }
}

void TdtpDocument::setGruix_pagina(float x)
{
    if (x == fgruix_pagina)
        return;
    fgruix_pagina = x;
    resizeCovers();
}

void TdtpDocument::setGruix_minim(float x)
{
    if (x == fgruix_minim)
        return;
    fgruix_minim = x;
    resizeCovers();
}

void TdtpDocument::setOfx(float x)
{
    fofx = x;
    activateCurrent();
}

void TdtpDocument::setOfy(float x)
{
    fofy = x;
    activateCurrent();
}

void TdtpDocument::setStretchHistogram(bool b)
{
    FXmlData->stretchhistogram = b;
    if (TDtpPage *p = currentpage())
        p->refresh();
}

void TdtpDocument::setPageNumeracio(TPageNumeracio v)
{
    FXmlData->pagenumeracio = v;
    if (TDtpPage *p = currentpage())
        p->refresh();
}

void TdtpDocument::setPreviewMode(bool v)
{
    if (v == FpreviewMode)
        return;
    FpreviewMode = v;
    // Every page is told, not just the current one, because the mode belongs to the whole
    // document.
    for (const TBasePage *m : FXmlData->LPagesInfo)
        static_cast<TDtpPage *>(m->data)->shownAreaChanged();
}

void TdtpDocument::setContainer(QGraphicsItem *c)
{
    canvas = c;
    for (const TBasePage *m : FXmlData->LPagesInfo)
        static_cast<TDtpPage *>(m->data)->setcanvas(c);
}

void TdtpDocument::setshadow(float x, float y, float dif, float transp)
{
    FXmlData->shadow->ofx = x;
    FXmlData->shadow->ofy = y;
    FXmlData->shadow->dif = dif;
    FXmlData->shadow->transp = transp;
}

void TdtpDocument::GetDBDAta(QString &db_filename, bool &horz_reg, QString &zipfilename) const
{
    db_filename = FXmlData->db_filename;
    horz_reg = FXmlData->db_horz_reg;
    zipfilename = FXmlData->db_zipfilename;
}

// ------------------------------------------------------------------ queries

void TdtpDocument::GetListUserImas(QList<TDocImageInfo *> &LImasTapas, QList<TDocImageInfo *> &LimasCos) const
{
    for (int i = 0; i < PageCount(); ++i)
        GetPage(i)->GetListUserImas(i == 0 ? LImasTapas : LimasCos);
}

void TdtpDocument::GetListCalendarMyEvents(QList<TCalendarDate *> &L) const
{
    for (int i = 0; i < PageCount(); ++i)
        GetPage(i)->GetListCalendarMyEvents(L);
}

void TdtpDocument::GetNousedpages(QList<TDtpPage *> &L) const
{
    // Starts at 1: page 0, whose photos GetListUserImas lists apart as well, is never reported as
    // unused.
    for (int i = 1; i < PageCount(); ++i)
        if (GetPage(i)->EmptyUserImages())
            L.append(GetPage(i));
}

// ------------------------------------------------------------------ events

void TdtpDocument::DoShapeSelected(TObject *sender, bool fromdrag)
{
    auto *s = static_cast<TDtpShape *>(sender);
    if (!FclickAndPut) {
        if (OnShapeSelected)
            OnShapeSelected(s, fromdrag);
        return;
    }
    if (isExactly<TDtpImage>(s))
        throw Exception(QStringLiteral("not implemented"));
    if (OnNextImageAvailableUsed)
        OnNextImageAvailableUsed(this);
}

// A change on any page makes the redo steps stale, but only one on the current page is passed on.
// ClearRedos sets the steps aside, so restoreDroppedRedos can still return them.
void TdtpDocument::PageNotifyDocChanged(TObject *page)
{
    ClearRedos();
    if (page && page == currentpage() && OnCurrentpagechange)
        OnCurrentpagechange(this);
}

// ------------------------------------------------------------------ undo history

namespace {

TDtpUndo *historyEntry(const std::vector<std::unique_ptr<TDtpUndo>> &L, int i)
{
    // Index 0 is the oldest entry. The pointer returned stays owned by the list and is valid until
    // that entry is removed.
    if (i < 0 || i >= static_cast<int>(L.size()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    return L[static_cast<size_t>(i)].get();
}

} // namespace

// Writes the whole project on each call unless FModified is set, so it is costly on a large
// document. Because contents are compared, an edit that was undone again does not count as a
// change.
bool TdtpDocument::modified() const
{
    if (FModified)
        return true;
    QByteArray now;
    try {
        now = projectFile();
    } catch (const std::exception &e) {
        // A project that cannot be written is not taken for saved.
        pageObjectsLog(QStringLiteral("modified:") + exceptionMessage(e), true);
        return true;
    }
    if (projectfile::sameProject(now, fsavedFile))
        return false;
    // Bytes that did not come from a load need no second look: a difference is then a real change.
    if (!fsavedAsRead)
        return true;
    // Written by another version, the file may differ from what this
    // writer makes of the same project: the project as read, written again,
    // is the saved one from now on.
    fsavedAsRead = false;
    // The flag is already off, so the rewriting is tried once. If it fails the bytes as read stay,
    // and later calls report a change for as long as the project differs from them.
    try {
        fsavedFile = rewrittenAsRead(fsavedFile);
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("modified:") + exceptionMessage(e), true);
        return true;
    }
    return !projectfile::sameProject(now, fsavedFile);
}

void TdtpDocument::setModified(bool v)
{
    FModified = v;
    // Clearing the flag also takes the project as it is now for the saved one. Setting it leaves
    // the saved bytes alone and makes modified() true without any comparison.
    if (!v) {
        fsavedFile = projectFile();
        fsavedAsRead = false;
    }
}

void TdtpDocument::setSaved(const QByteArray &file)
{
    FModified = false;
    fsavedFile = file;
    fsavedAsRead = false;
}

bool TdtpDocument::canUndo() const
{
    return newestClosedUndo() != nullptr;
}

// Walks from the newest entry back and passes over the step still open. With a, b and c recorded
// and c open it gives b; with only an open step it gives null and canUndo() is false.
TDtpUndo *TdtpDocument::newestClosedUndo() const
{
    for (auto it = LUndos.rbegin(); it != LUndos.rend(); ++it)
        if (fopenStep.isEmpty() || (*it)->id != fopenStep)
            return it->get();
    return nullptr;
}

// Records the state before a change that is still under way and returns the id that closeChange
// needs. Opening another change before that makes the earlier one an ordinary undo step, and
// closing it later has no effect.
QString TdtpDocument::openChange(QImage bm, std::unique_ptr<XmlDocument> doc)
{
    // Marked open before anyone hears of the entry: Undo does not light up
    // for a change that has not happened yet.
    flastaddedundotime = QDateTime::currentDateTime();
    LUndos.push_back(std::make_unique<TDtpUndo>(std::move(bm), std::move(doc), flastaddedundotime));
    fopenStep = LUndos.back()->id;
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
    return fopenStep;
}

// The entry stays in the history and from now on counts for canUndo(). An id that is no longer the
// open one is ignored, so a late call cannot close somebody else's change.
void TdtpDocument::closeChange(const QString &id, bool announce)
{
    if (id.isEmpty() || id != fopenStep)
        return;
    fopenStep.clear();
    if (announce && OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
}

bool TdtpDocument::restoreDroppedRedos(int count, const QString &newest)
{
    // Restores only when the caller's count and newest id match what ClearRedos set aside and no
    // new redo exists. As count is above zero and equals the size, back() is never called on an
    // empty list.
    if (count <= 0 || !Lredos.empty() || static_cast<int>(fdroppedRedos.size()) != count ||
        fdroppedRedos.back()->id != newest)
        return false;
    Lredos = std::move(fdroppedRedos);
    fdroppedRedos.clear();
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
    return true;
}

// Unlike openChange, the entry is not marked open, so it can be undone at once.
QString TdtpDocument::AddUndo(QImage bm, std::unique_ptr<XmlDocument> doc)
{
    flastaddedundotime = QDateTime::currentDateTime();
    LUndos.push_back(std::make_unique<TDtpUndo>(std::move(bm), std::move(doc), flastaddedundotime));
    const QString id = LUndos.back()->id;
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
    return id;
}

TDtpUndo *TdtpDocument::FindUndo(const QString &id) const
{
    for (const std::unique_ptr<TDtpUndo> &u : LUndos)
        if (u->id == id)
            return u.get();
    return nullptr;
}

void TdtpDocument::DelUndo(TDtpUndo *u)
{
    const auto it = std::find_if(LUndos.begin(), LUndos.end(),
                                 [u](const std::unique_ptr<TDtpUndo> &e) { return e.get() == u; });
    if (it == LUndos.end())
        throw Exception(QStringLiteral("DelUndo: not in the undo list"));
    // Compared before the erase, which destroys the entry and leaves u dangling for the caller.
    if ((*it)->id == fopenStep)
        fopenStep.clear();
    LUndos.erase(it);
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
}

TDtpUndo *TdtpDocument::GetUndo(int i) const
{
    return historyEntry(LUndos, i);
}

TDtpUndo *TdtpDocument::GetRedo(int i) const
{
    return historyEntry(Lredos, i);
}

void TdtpDocument::ClearUndos()
{
    LUndos.clear();
    fdroppedRedos.clear();
    fopenStep.clear();
    // The second argument is true only here; the other history changes pass false.
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, true);
}

void TdtpDocument::ClearRedos()
{
    // Only a list with entries replaces the ones set aside. When two changes are reported in a
    // row, the second finds Lredos empty and the steps dropped by the first are kept.
    if (!Lredos.empty())
        fdroppedRedos = std::move(Lredos);
    Lredos.clear();
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
}

// ------------------------------------------------------------------ picture results

Idtpresource *TdtpDocument::findresource(const QString &resid, TDtpPage *&page) const
{
    for (int i = 0; i < PageCount(); ++i) {
        if (Idtpresource *r = GetPage(i)->findresource(resid)) {
            page = GetPage(i);
            return r;
        }
    }
    page = nullptr;
    return nullptr;
}

// The job carries a resource id and not a pointer, so an object deleted while its picture loaded
// is simply not found.
void TdtpDocument::OnImageLoaded(TObject *Sender)
{
    auto *job = dynamic_cast<TLocalImage *>(Sender);
    if (!job)
        return;
    auto *tag = dynamic_cast<TImaAction *>(job->p);
    if (!job->discart && tag) {
        TDtpPage *page = nullptr;
        // r is tested first: a failed search leaves page null, which would equal currentpage()
        // when no page is current. Results for a page that is no longer shown are dropped.
        if (Idtpresource *r = findresource(tag->id, page); r && page == currentpage())
            r->OnImageLoaded(Sender);
    }
    // The tag is freed for discarded jobs too, and the pointer is cleared so that the job does not
    // keep a dangling one.
    delete job->p;
    job->p = nullptr;
}

void TdtpDocument::OnImageDownloaded(TObject *Sender, bool cancel)
{
    auto *job = dynamic_cast<TWebResource *>(Sender);
    if (cancel || !job)
        return;
    if (auto *tag = dynamic_cast<TImaAction *>(job->p)) {
        TDtpPage *page = nullptr;
        if (Idtpresource *r = findresource(tag->id, page); r && page == currentpage())
            r->OnImageDownloaded(Sender);
    }
    delete job->p;
    job->p = nullptr;
}
