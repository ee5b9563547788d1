// The document's undo and redo history of the current page and its
// clipboard of page objects.
#include "udtpdocument.h"

#include "fileio.h"
#include "pagesession.h"
#include "safepath.h"
#include "ubasecalendar.h"
#include "udtpimage.h"
#include "ustrutils.h"
#include "usession.h"

#include <QFile>

#include <algorithm>

namespace {

// Entries are matched by address, not by id or content, and u is only compared here, never read.
// The answer is -1 when the list does not hold it, so callers must test for a negative index
// before using it.
int historyIndex(const std::vector<std::unique_ptr<TDtpUndo>> &L, const TDtpUndo *u)
{
    for (size_t i = 0; i < L.size(); ++i)
        if (L[i].get() == u)
            return static_cast<int>(i);
    return -1;
}

// The page element of a snapshot; null when it holds none.
XmlNode snapshotPage(const TDtpUndo *u)
{
    // A null entry and an entry without a document give the same answer, a null node, which
    // moveInHistory turns into an exception.
    if (!u || !u->xml)
        return XmlNode();
    return u->xml->documentElement().firstChild("pag");
}

// Where a picture that a snapshot or the clipboard names lies: the stored
// name is a bare file name inside the project's image folder. A name that
// reaches anywhere else is refused and logged (empty answer).
QString projectPhotoPath(const QString &folder, const QString &name)
{
    // An object without a picture, or a project without a folder, is an ordinary case: the answer
    // is empty but nothing is logged, unlike a refusal.
    if (name.isEmpty() || folder.isEmpty())
        return QString();
    const QString path = safeJoin(folder, name);
    // Two tests, because each covers what the other may not: a name that differs from its bare
    // form is refused before its path matters, and the joined path must still lie inside the
    // folder.
    if (bareFileName(name) != name || !isInsideFolder(folder, path)) {
        pageObjectsLog(QStringLiteral("photo refused, outside the project's image folder: ") + name, true);
        return QString();
    }
    return path;
}

// Empty when there is no session. Copying hands the id to savetonode, and pasting uses it to ask
// whether the background may be edited.
QString sessionUserId()
{
    const TSession *s = sessionIfAny();
    return s ? s->userid : QString();
}

} // namespace

// ------------------------------------------------------------------ clipboard record

TClipBoardInfo::TClipBoardInfo() : xml(std::make_unique<XmlDocument>()), imainfo(std::make_unique<Timainfo>())
{
    xml->createDocumentElement("clipboard");
}

TClipBoardInfo::~TClipBoardInfo() = default;

// ------------------------------------------------------------------ history

QList<TDtpUndo *> TdtpDocument::closedUndos() const
{
    // Lists the entries in LUndos order without the step that is still open, known by its id; an
    // empty fopenStep means that none is open. The pointers stay owned by LUndos and die when
    // moveInHistory cuts the list.
    QList<TDtpUndo *> L;
    for (const std::unique_ptr<TDtpUndo> &u : LUndos)
        if (fopenStep.isEmpty() || u->id != fopenStep)
            L.append(u.get());
    return L;
}

void TdtpDocument::MoveToUndo(TDtpUndo *u, bool addtoredo)
{
    moveInHistory(u, addtoredo, true);
}

void TdtpDocument::MoveToRedo(TDtpUndo *u, bool addtoundo)
{
    moveInHistory(u, addtoundo, false);
}

// Queues the user's photos that the page shows with the session, after a snapshot has been loaded.
// Three sources are walked: calendar events, image objects and the two backgrounds. Without a
// session nothing happens.
void TdtpDocument::registerPagePhotos(TDtpPage *page) const
{
    TSession *session = sessionIfAny();
    if (!session)
        return;
    const QString folder = session->GetDirImas();
    auto registerPhoto = [&](const QString &senderid, const QString &filename, const Timainfo *info) {
        // An id the session already knows is skipped, so moving back and forth in the history does
        // not queue the same photo again.
        if (filename.isEmpty() || session->FindResourceBySenderId(senderid))
            return;
        const QString path = projectPhotoPath(folder, filename);
        if (path.isEmpty())
            return;
        // A photo that cannot be queued does not hold the page back.
        try {
            session->AddLocalResource(nullptr, path, false, true, true, TNotifyEvent(), QString(), info, senderid);
        } catch (const std::exception &e) {
            pageObjectsLog(QStringLiteral("history: photo not queued: ") + path + QLatin1Char(':') +
                               exceptionMessage(e),
                           true);
        }
    };
    // Day photos are the user's own.
    Timainfo dayphoto;
    dayphoto.origin = ro_user;
    const QList<TDtpShape *> shapes = page->GetDtpShapes();
    for (const TDtpShape *s : shapes)
        if (s->family() == ShapeFamily::calendar)
            for (const TEventCal *e : static_cast<const TbaseCalendar *>(s->xmldata())->LEvents)
                registerPhoto(e->id, e->filename, &dayphoto);
    QList<const TDtpImage *> images;
    for (const TDtpShape *s : shapes)
        if (auto *image = dynamic_cast<const TDtpImage *>(s))
            images.append(image);
    // Either background may be null; the loop below tests for that before reading it.
    images << page->backgroundL() << page->backgroundR();
    for (const TDtpImage *image : images)
        if (image && image->imainfo()->origin == ro_user)
            registerPhoto(image->id(), image->filename(), image->imainfo());
}

// Shared by undo and redo; toundo only swaps which list is cut and which one receives the page as
// it is now. The order matters: everything is checked first, then the page is rebuilt with events
// silenced, and the list is cut last, because pag lies inside u and cutting destroys u.
void TdtpDocument::moveInHistory(TDtpUndo *u, bool addtoother, bool toundo)
{
    TDtpPage *page = currentpage();
    if (!page)
        throw Exception(toundo ? QStringLiteral("movetoundo:currentpage=nil")
                               : QStringLiteral("movetoredo:currentpage=nil"));
    std::vector<std::unique_ptr<TDtpUndo>> &own = toundo ? LUndos : Lredos;
    std::vector<std::unique_ptr<TDtpUndo>> &other = toundo ? Lredos : LUndos;
    // An entry from elsewhere would cut the whole undo list.
    if (toundo && historyIndex(own, u) < 0)
        throw Exception(QStringLiteral("LUndos.IndexOf(u)<0"));
    const XmlNode pag = snapshotPage(u);
    if (pag.isNull())
        throw Exception(QStringLiteral("the history entry holds no page"));
    // A snapshot goes back only onto the page it was taken of: laid over
    // another page it would replace that page's content and identity.
    if (const QString taken = pag.attribute("id"); taken != page->xmldata()->id) {
        const QString message = QStringLiteral("the history entry belongs to another page");
        pageObjectsLog(message + QStringLiteral(": ") + taken + QStringLiteral(" shown: ") + page->xmldata()->id,
                       true);
        throw Exception(message);
    }

    // The page as it is, to come back to when the entry does not read back.
    const std::unique_ptr<XmlDocument> before = page->snapshotxml();
    // Remembered so that a failed rebuild can drop the entry pushed below and leave the other list
    // at its former length.
    const size_t otherCount = other.size();
    if (addtoother)
        other.push_back(std::make_unique<TDtpUndo>(page->snapshotthumb(), page->snapshotxml(),
                                                   QDateTime::currentDateTime()));

    // Rebuilding makes neither history entries nor change notifications.
    const TonPageChangedEvent notify = page->onPageNotifyDocChanged;
    const bool undosWere = FUndosEnabled;
    page->onPageNotifyDocChanged = nullptr;
    FUndosEnabled = false;
    // Restores both settings on every way out, including the exceptions. It holds notify by
    // reference, so notify must be declared before it: locals are destroyed in reverse order.
    struct Reattach
    {
        TdtpDocument *doc;
        TDtpPage *page;
        const TonPageChangedEvent &notify;
        bool undos;
        ~Reattach()
        {
            doc->FUndosEnabled = undos;
            page->onPageNotifyDocChanged = notify;
        }
    } reattach{this, page, notify, undosWere};

    // A cover is read without its spine; the spine of the current thickness
    // is laid out afterwards.
    auto show = [this, page](const XmlNode &n, bool registerPhotos) {
        // Both thickness fields belong to the document, not to the page, so they must get their
        // values back even when loading throws. They also have to be back before SetSize, which
        // lays the spine out from them.
        const bool cover = page->istapa();
        const float gruixPagina = fgruix_pagina;
        const float gruixMinim = fgruix_minim;
        if (cover) {
            fgruix_pagina = 0;
            fgruix_minim = 0;
        }
        try {
            page->loadsnapshot(n);
            if (registerPhotos)
                registerPagePhotos(page);
        } catch (...) {
            fgruix_pagina = gruixPagina;
            fgruix_minim = gruixMinim;
            throw;
        }
        if (cover) {
            fgruix_pagina = gruixPagina;
            fgruix_minim = gruixMinim;
            page->SetSize(page->DocWidth(), page->DocHeight(), true);
        }
        page->refresh();
    };
    try {
        show(pag, true);
    } catch (const std::exception &e) {
        const QString message = (toundo ? QStringLiteral("movetoundo:") : QStringLiteral("movetoredo:")) +
                                exceptionMessage(e);
        pageObjectsLog(message, true);
        // Puts the former page back with photo registration off. A second failure is only logged,
        // so the caller still gets the first error, which names the real cause.
        try {
            show(before->documentElement().firstChild("pag"), false);
        } catch (const std::exception &r) {
            pageObjectsLog(QStringLiteral("history: the page could not be put back: ") + exceptionMessage(r), true);
        }
        other.resize(otherCount);
        throw Exception(message);
    }
    // The page's notification and the undos come back before the events.
    FUndosEnabled = undosWere;
    // Set here as well as in the guard, since the handlers below run before the guard is destroyed
    // and would otherwise meet a page that reports no changes.
    page->onPageNotifyDocChanged = notify;
    if (OnCurrentpagechange)
        OnCurrentpagechange(this);

    const int i = historyIndex(own, u);
    if (i < 0)
        throw Exception(QStringLiteral("Lredos.IndexOf(u)<0"));
    // Removes u and everything added after it. With five entries and u at index 2, three are
    // popped and two remain. The skipped entries do not go to the other list; only the current
    // page was put there. The pointer u must not be used after this.
    while (static_cast<int>(own.size()) > i)
        own.pop_back();
    // A default QDateTime is null, so the time of the last added entry does not outlive the move.
    flastaddedundotime = QDateTime();
    if (OnUndosRedosChanged)
        OnUndosRedosChanged(this, false);
}

// ------------------------------------------------------------------ clipboard

void TdtpDocument::PageShapeCopy(TObject *sender)
{
    // A null sender or one that is not a page object leaves the clipboard as it was.
    auto *s = dynamic_cast<TDtpShape *>(sender);
    if (!s)
        return;
    TClipBoardInfo &clip = *xmlclipbpoard;
    // A fresh root: the model appends its attributes.
    clip.xml->clear();
    XmlNode root = clip.xml->createDocumentElement("clipboard");
    s->xmldata()->savetonode(root, TOnExternalSave(), sessionUserId());
    // The source's id is kept so that a paste can find the original and see whether the copy would
    // cover it exactly.
    clip.id = s->xmldata()->id;
    clip.classtype = s->ClassName();
    // Only a background fills these two fields, and only pasting a background reads them; every
    // other object is rebuilt from the xml.
    if (auto *bg = dynamic_cast<TDtpBackGround *>(s)) {
        clip.imainfo->assign(*bg->imainfo());
        clip.filename = bg->filename();
    }
}

// Pastes in one of two ways: a background's picture is loaded into the page's existing left
// background, while any other object becomes a new shape. Only the new shape is returned; null
// means a background or nothing pasted, and failures throw.
TObject *TdtpDocument::PageShapePaste()
{
    TDtpPage *page = currentpage();
    if (!page)
        throw Exception(QStringLiteral("paste:currentpage=nil"));
    const TClipBoardInfo &clip = *xmlclipbpoard;
    // One history entry, also when nothing is pasted or a step fails.
    TPageChangeScope change(page, TPageChangeScope::Unconfirmed::keep);

    // Without a session the folder is empty, projectPhotoPath then answers with an empty path, and
    // a background is not pasted.
    TSession *session = sessionIfAny();
    const QString folder = session ? session->GetDirImas() : QString();
    if (clip.classtype == TDtpBackGround::StaticClassName()) {
        TDtpBackGround *bg = page->backgroundL();
        if (!bg || !bg->xmldata()->GetTrueEditable(sessionUserId()) || !bg->xmldata()->visible)
            return nullptr;
        const QString path = projectPhotoPath(folder, clip.filename);
        if (path.isEmpty())
            return nullptr;
        bg->LoadImageFromFile(path, false, true, TNotifyEvent(), QString(), true, clip.imainfo.get(), false, false);
        bg->highres(false);
        // Clearing the selection first makes the next call a real change even when the background
        // was already selected.
        page->setCurrentShape(nullptr);
        page->setCurrentShape(bg);
        return nullptr;
    }
    if (clip.classtype.isEmpty())
        return nullptr;

    // Looked up before the new shape exists, so the copy cannot be found in place of the original.
    // Null when this page does not hold the original.
    const TBaseshape *base = page->xmldata()->findshapebyid(clip.id);
    TDtpShape *s = page->NewShape(clip.classtype);
    try {
        s->xmldata()->loadfromnode(clip.xml->documentElement(), TOnExternalLoad(), nullptr, QString());
        // The loaded model describes the original, so the copy needs an id of its own; later
        // lookups by id and the photo registration below depend on it.
        s->xmldata()->id = NewGuidString();
        s->Initfromxmldata(nullptr, true, true, QString());
    } catch (const std::exception &e) {
        // The page as it was: the new object goes again.
        page->RemoveShape(s);
        const QString message = QStringLiteral("paste: the copied object does not read back: ") + exceptionMessage(e);
        pageObjectsLog(message, true);
        throw Exception(message);
    }
    TBaseshape *m = s->xmldata();
    // Moves the copy only if it would hide the original: one at left 10 and top 20 gives a copy at
    // 12 and 22. If the original was moved, resized or turned since, the copy keeps the copied
    // place.
    if (base && m->FDocLeft == base->FDocLeft && m->FDocTop == base->FDocTop && m->FDocWidth == base->FDocWidth &&
        m->FDocHeight == base->FDocHeight && m->FDocAngle == base->FDocAngle) {
        m->FDocLeft += 2;
        m->FDocTop += 2;
    }
    s->activate();
    s->highres(false);
    // Registers the picture under the copy's new id. An empty or refused name skips this, and the
    // shape is still pasted and selected.
    if (auto *image = dynamic_cast<TDtpImage *>(s); image && session && !image->filename().isEmpty()) {
        const QString path = projectPhotoPath(folder, image->filename());
        if (!path.isEmpty()) {
            QFile st(path);
            openFileForReading(st);
            session->AddLocalResource(&st, path, false, true, false, TNotifyEvent(), QString(), image->imainfo(),
                                      image->id());
        }
    }
    page->setCurrentShape(nullptr);
    page->setCurrentShape(s);
    return s;
}
