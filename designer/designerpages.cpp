// Adding and deleting pages: the two dialogs' callbacks, the spreads added
// from the templates, and the cover laid out again around its new spine.
#include "uwndmaquetador.h"

#include "busyscope.h"
#include "clock.h"
#include "designerfiles.h"
#include "exceptions.h"
#include "pagelayout.h"
#include "designerpanels.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "usession.h"
#include "uprojdata.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndaddpages.h"
#include "uwnddelpages.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "xmldom.h"

#include <QDir>

namespace {

// The doubles of a template source whose pictures are on disk.
QList<TBasePage *> downloadedSpreadPages(TSession *s, const TDuoTemplateList2 &source)
{
    // Keeps only the spread pages that CheckDescargada accepts, so a source whose pictures are
    // missing gives an empty list, which the caller takes as a sign to try the other source.
    QList<TBasePage *> pages;
    for (TWebtemplate *t : source.LDobles)
        for (TBasePage *p : t->L)
            if (s->CheckDescargada(p))
                pages.append(p);
    return pages;
}

TBasePage *chooseSpreadTemplatePage(TSession *s, bool forcetemplatesfromprod)
{
    // The order of the sources is settled first: a forced call starts with the product, an
    // automatic project with the theme, and otherwise the product's own setting decides. With no
    // product in the session the theme comes first.
    const TDuoTemplateList2 &prod = s->Lcostemplates.fromprod;
    const TDuoTemplateList2 &theme = s->Lcostemplates.fromtheme;
    bool productFirst;
    if (forcetemplatesfromprod)
        productFirst = true;
    else if (s->currentproj && s->currentproj->fromautomatic)
        productFirst = false;
    else
        productFirst = s->prod && s->prod->manual_info.usetemplatesfromprod;
    // The second source is a fallback, read only when the first has no downloaded spread. With
    // productFirst false and three theme candidates, one of those three is drawn at random and the
    // product's templates are never looked at.
    for (const TDuoTemplateList2 *source : {productFirst ? &prod : &theme, productFirst ? &theme : &prod}) {
        const QList<TBasePage *> candidates = downloadedSpreadPages(s, *source);
        if (!candidates.isEmpty())
            return candidates[int(Clock::random(quint32(candidates.size())))];
    }
    // Null means that neither source has a usable spread; AddPagesBeforeLast then makes a page
    // without a template.
    return nullptr;
}

QPointF spreadForcedSize(const TWebproduct *prod)
{
    // Types 1, 2, 5 and 7 take the simple size and the others the double one, so type 5 gives
    // simple and type 3 gives doble.
    const int t = prod->apptype;
    const PointSingle &p = (t == 1 || t == 2 || t == 5 || t == 7) ? prod->ForceTemplateSizes.simple
                                                                   : prod->ForceTemplateSizes.doble;
    return QPointF(p.x, p.y);
}

TDtpPage *coverOf(const TdtpDocument &d)
{
    // Only page 0 can be the cover. An empty document, or a first page that is not a cover, gives
    // null, and the callers then skip the spine work.
    TDtpPage *p = d.PageCount() > 0 ? d.GetPage(0) : nullptr;
    return p && p->istapa() ? p : nullptr;
}

} // namespace

// ------------------------------------------------------------------ the dialogs

void TWNDMaquetador::RequestAddPages(TObject *)
{
    auto *dialog = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    if (!dialog || !doc)
        return;
    ShowDialogPanel(
        dialog, doc.get(), [this](TObject *s) { AddPagesConfirmed(s); }, [this](TObject *s) { HideSenderDialog(s); },
        nullptr, true);
}

void TWNDMaquetador::pagesCountChanged()
{
    // The strip lays itself out again and has the price and the spine text
    // decided again for the new count.
    if (FrmPageShow)
        FrmPageShow->AfterNumPagesChanged();
}

void TWNDMaquetador::AddPagesConfirmed(TObject *Sender)
{
    auto *dialog = dynamic_cast<TWNDAddPages *>(Sender);
    HideDialogPanel(dialog);
    if (!dialog || !doc)
        return;
    BusyScope busy(wndscreencontroller());
    // Both flags are kept so that the failure path can put them back as they were before the
    // adding.
    const bool undos = doc->UndosEnabled();
    const bool loading = doc->loading();
    doc->setLoading(true);
    doc->setUndosEnabled(false);
    TDtpPage *first = nullptr;
    try {
        // The dialog's number is halved because each page added here is a spread: 10 gives m = 5.
        first = AddPagesBeforeLast(dialog->fnum / 2, false);
        pagesCountChanged();
    } catch (const std::exception &e) {
        // Spreads added before the failure stay in the document, so the count is announced here
        // too, once the flags are back.
        doc->setUndosEnabled(undos);
        doc->setLoading(loading);
        pagesCountChanged();
        logLine(QStringLiteral("AddPages:") + exceptionMessage(e), true);
        busy.stop();
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(exceptionMessage(e));
        return;
    }
    doc->setUndosEnabled(true);
    doc->setLoading(false);
    // Null when nothing was added, and then the current page stays as it was.
    if (first)
        doc->setCurrentpage(first);
}

// ------------------------------------------------------------------ adding

TDtpPage *TWNDMaquetador::AddPagesBeforeLast(int m, bool forcetemplatesfromprod)
{
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    if (!doc || !prod || m <= 0)
        return nullptr;
    // 1.
    TDtpPage *cover = coverOf(*doc);
    int dW = 0, dH = 0;
    TDtpPage::CalcDifDimsTapaPerAcabados(dW, dH);
    std::unique_ptr<TDeletePagesInfo> recorded;
    // Recorded before the first new page, because the spine width depends on the page count and
    // the old layout could not be read afterwards.
    if (cover)
        recorded = recordPageLayout(*cover, currentPageFrame(*cover, float(dW), float(dH)));
    // The cover follows its new spine however the adding ends: a template
    // that fails to load must not leave it out of place.
    const auto replaceCover = [&] {
        if (cover && recorded && cover->getllomwidth() != recorded->llomworig)
            placeRecordedLayout(*cover, *recorded, currentPageFrame(*cover, float(dW), float(dH)));
    };
    TDtpPage *result = nullptr;
    try {
        // 2.
        for (int j = 1; j <= m; ++j) {
            // With m = 4 the bar shows 25, 50, 75 and 100.
            if (Twndscreencontroller *main = wndscreencontroller())
                main->progress(100.0f * j / m, false);
            TDtpPage *page = doc->NewPage(pe_all, false);
            // The new page goes one place back, so the last page stays last: a page made at index
            // 10 moves to 9, and the one that was at 9 ends at 10.
            if (prod->FirstLastSimple == 1)
                doc->movepage(page, doc->GetPageIndex(page) - 1);
            if (j == 1)
                result = page;
            TBasePage *source = chooseSpreadTemplatePage(s, forcetemplatesfromprod);
            if (source) {
                const auto *t = dynamic_cast<const TWebtemplate *>(source->data);
                const QString folder = templateFolder(t);
                // The folder must exist before loadfromnode, which is handed its path.
                if (!folder.isEmpty())
                    QDir().mkpath(folder);
                // The template reaches the new page as a copy through a temporary XML document, so
                // the page is filled from the node and not from the template's own objects.
                XmlDocument x;
                const XmlNode pag = source->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
                page->loadfromnode(pag, true, true, true, true, nullptr, nullptr, pp_both, true, true, true,
                                   spreadForcedSize(prod), false, s->theme ? &s->theme->LConstants : nullptr, true,
                                   folder);
                PrepareTemplateImages(page);
                SetTemplatePageThumb(source, page, pp_both);
            } else {
                // Without a template the page takes the size of the one before it; at index 0
                // there is none, and it keeps the size it was made with.
                const int index = doc->GetPageIndex(page);
                if (TDtpPage *before = index > 0 ? doc->GetPage(index - 1) : nullptr)
                    page->SetSize(before->DocWidth(), before->DocHeight(), false);
                PrepareTemplateImages(page);
                // The thumbnail is captured before Lowres and set after it, so the strip shows the
                // page as it was before that call.
                const QImage bm = captureStripThumb(page);
                page->Lowres();
                setStripThumb(page, bm);
            }
        }
    } catch (...) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->progress(0, false);
        // The cover is placed before the exception goes on to the caller, which logs it and shows
        // it.
        replaceCover();
        throw;
    }
    if (Twndscreencontroller *main = wndscreencontroller())
        main->progress(0, false);
    // 3.
    replaceCover();
    return result;
}

// ------------------------------------------------------------------ the cover around its spine

std::unique_ptr<TDeletePagesInfo> TWNDMaquetador::DelPagesPrepare()
{
    // Must run before DelPages, while the cover still has its old spine. A null result is accepted
    // by DelPagesPost, which then leaves the cover alone.
    TDtpPage *cover = doc ? coverOf(*doc) : nullptr;
    if (!cover)
        return nullptr;
    int dW = 0, dH = 0;
    TDtpPage::CalcDifDimsTapaPerAcabados(dW, dH);
    return recordPageLayout(*cover, currentPageFrame(*cover, float(dW), float(dH)));
}

void TWNDMaquetador::DelPages(const QList<TDtpPage *> &L)
{
    for (TDtpPage *p : L)
        doc->delpage(p);
}

void TWNDMaquetador::DelPagesPost(std::unique_ptr<TDeletePagesInfo> &info)
{
    TDtpPage *cover = doc ? coverOf(*doc) : nullptr;
    // An unchanged spine needs no new layout. The frame uses the differences stored in the record,
    // so old and new are measured alike.
    if (info && cover && cover->getllomwidth() != info->llomworig)
        placeRecordedLayout(*cover, *info, currentPageFrame(*cover, float(info->difancho), float(info->difalto)));
    info.reset();
}

// ------------------------------------------------------------------ deleting

void TWNDMaquetador::RequestRemovePages(TObject *)
{
    if (!WNDDelPages || !doc)
        return;
    ShowDialogPanel(
        WNDDelPages, doc.get(), [this](TObject *s) { DelPagesConfirmed(s); },
        [this](TObject *s) { HideSenderDialog(s); }, nullptr, true);
}

void TWNDMaquetador::DelPagesConfirmed(TObject *Sender)
{
    auto *dialog = dynamic_cast<TWNDDelPages *>(Sender);
    if (!dialog || !doc) {
        HideSenderDialog(Sender);
        return;
    }
    const bool undos = doc->UndosEnabled();
    doc->setUndosEnabled(false);
    TDtpPage *cover = doc->PageCount() > 0 ? doc->GetPage(0) : nullptr;
    try {
        // 2.
        if (dialog->LToDelete.contains(doc->currentpage()) && cover)
            doc->setCurrentpage(cover);
        // 3.
        std::unique_ptr<TDeletePagesInfo> info = DelPagesPrepare();
        // The inner try lays the cover out again even when the deletion stops halfway, then passes
        // the exception to the outer handler.
        try {
            DelPages(dialog->LToDelete);
        } catch (...) {
            DelPagesPost(info);
            throw;
        }
        DelPagesPost(info);
        // 4.
        if (cover && doc->currentpage() == cover)
            doc->setCurrentpage(cover);
    } catch (const std::exception &e) {
        // A failure stays in the designer: logged and shown.
        doc->setUndosEnabled(undos);
        // The list holds plain pointers to pages that may already be deleted, so it is emptied on
        // failure as on success.
        dialog->LToDelete.clear();
        pagesCountChanged();
        HideDialogPanel(dialog);
        logLine(QStringLiteral("DelPages:") + exceptionMessage(e), true);
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(exceptionMessage(e));
        return;
    }
    doc->setUndosEnabled(true);
    dialog->LToDelete.clear();
    // 5.
    pagesCountChanged();
    HideDialogPanel(dialog);
}
