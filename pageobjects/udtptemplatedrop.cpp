// A template dragged over a page's background: the page is rebuilt from it
// at once (one half or the whole page), the old content moves into the new
// layout, a leave rebuilds the page from its saved model, a drop keeps it.
#include "udtpimage.h"

#include "exceptions.h"
#include "pagesession.h"
#include "picturesource.h"
#include "safepath.h"
#include "ubasepage.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"

#include <QDir>

#include <algorithm>

namespace {

// The folder of a catalogue template's own pictures. The template's name
// comes from the server: one that could lead out of TEMPLATES is refused.
QString templateFolder(const TBasePage *T)
{
    const auto *wt = T ? dynamic_cast<const TWebtemplate *>(T->data) : nullptr;
    if (!wt)
        throw Exception(QStringLiteral("template without catalogue data"));
    if (!acceptedPictureName(wt->name))
        throw Exception(QStringLiteral("template name refused: ") + wt->name);
    const QString F = IncludeTrailingPathDelimiter(safeJoin(TSession::GetAppDir() + QStringLiteral("TEMPLATES"), wt->name));
    QDir().mkpath(F);
    return F;
}

QPointF forcedTemplateSize(const TDtpPage *page, TPagePart part)
{
    const TWebproduct *p = currentProduct();
    if (!p)
        return {};
    auto toPoint = [](const PointSingle &s) { return QPointF(s.x, s.y); };
    if (part != pp_both)
        return toPoint(p->ForceTemplateSizes.simple);
    if (page->istapa())
        return toPoint(p->ForceTemplateSizes.tapa);
    switch (p->apptype) {
    case 1:
    case 2:
    case 5:
    case 7:
        return toPoint(p->ForceTemplateSizes.simple);
    default:
        return toPoint(p->ForceTemplateSizes.doble);
    }
}

// A background (or the vector layer) keeps its own picture when the
// template brings none: its stored model before the template.
struct SavedBackground
{
    TDtpImage *(*which)(TDtpPage *page);
    std::unique_ptr<XmlDocument> model;
};

TDtpImage *leftBackground(TDtpPage *p)
{
    return p->backgroundL();
}
TDtpImage *rightBackground(TDtpPage *p)
{
    return p->backgroundR();
}
TDtpImage *vectorLayer(TDtpPage *p)
{
    return p->backgroundvector();
}

// Rebuilds the page from its model saved in doc (a "pag" under "xml").
void rebuildPageFrom(TDtpPage *page, const XmlDocument &doc, bool assignid, bool lowres, bool moveobjectsbydimdifs)
{
    page->clearForReading(false);
    page->xmldata()->loadfromnode(doc.documentElement().firstChild("pag"), false, false, pp_both, assignid, {}, nullptr,
                                  QString(), true);
    page->Initfromxmldata(nullptr, lowres, true, true, false, nullptr, nullptr, pp_both, moveobjectsbydimdifs,
                          QPointF(0, 0), QString());
}

} // namespace

int TDtpImage::ApplyDroppedTemplate(TDtpPage *page, TBasePage *T, TPagePart part)
{
    TSession *s = sessionIfAny();
    const QString F = templateFolder(T);
    XmlDocument tdoc;
    T->savetonode(tdoc.createDocumentElement("xml"), false, {}, QString());

    QList<TDtpShape *> &L = FDragInfo->FDragtemplateData->L;
    page->getelements(L, part);
    page->cutelements(L);
    // Loading a page frees every listed object; the objects outside the
    // replaced part are taken off over the load and put back after it.
    QList<TDtpShape *> others;
    if (part != pp_both) {
        page->getelements(others, pp_both);
        page->cutelements(others);
    }

    std::vector<SavedBackground> saved;
    auto keep = [&](TDtpImage *(*which)(TDtpPage *)) {
        TDtpImage *bg = which(page);
        if (!bg || bg->forigin == fo_none)
            return;
        saved.push_back({which, savedXmlOf([bg](XmlNode root) {
                             bg->xmldata()->savetonode(root.appendChild("elem"), {}, QString());
                         })});
    };
    if (part == pp_right) {
        keep(rightBackground);
    } else {
        keep(leftBackground);
        if (part == pp_both)
            keep(vectorLayer);
    }

    const QString notedName = page->xmldata()->name;
    const WebConstantList *constants = s && s->theme ? &s->theme->LConstants : nullptr;
    page->loadfromnode(tdoc.documentElement().firstChild("pag"), true, true, false, true, nullptr, nullptr, part,
                       false, false, true, forcedTemplateSize(page, part), false, constants, false, F);
    if (page->xmldata()->name.isEmpty() && !notedName.isEmpty())
        page->xmldata()->name = notedName;
    // The template's images; the kept half's photos keep their own crops.
    const bool autocropOn = s && s->genconfig && s->genconfig->autocrop;
    for (TDtpShape *sh : page->GetDtpShapes())
        if (auto *image = dynamic_cast<TDtpImage *>(sh))
            image->setAutocrop(autocropOn);
    // Back in their old drawing order, with their own opacity.
    std::reverse(others.begin(), others.end());
    page->uncutelements(others);
    for (TDtpShape *sh : others)
        if (auto *image = dynamic_cast<TDtpImage *>(sh))
            image->UpdateOpacity();

    if (part == pp_both) {
        for (int i = L.size() - 1; i >= 0; --i) {
            TDtpShape *old = L[i];
            const QString name = old->xmldata()->name;
            if (old->xmldata()->perm && (name.isEmpty() || !page->xmldata()->findshapebyname(name))) {
                L.removeAt(i);
                page->uncutelements({old});
            }
        }
    }

    QList<TDtpShape *> lost;
    page->assignelements(L, part, true, lost);
    int N = 0;
    for (TDtpShape *sh : lost)
        if (isExactly<TDtpImage>(sh) && !static_cast<TDtpImage *>(sh)->filename().isEmpty())
            ++N;
    if (N > 0)
        page->setwarning(QStringLiteral("Esta plantilla eliminará ") + QString::number(N) + QStringLiteral(" imágenes"));

    for (SavedBackground &b : saved) {
        TDtpImage *bg = b.which(page);
        if (!bg || bg->forigin != fo_none)
            continue;
        auto model = TBaseshape::CreateFromString(bg->xmldata()->ClassName());
        model->loadfromnode(b.model->documentElement().firstChild("elem"), {}, nullptr, QString());
        bg->Initfromxmldata(std::move(model), false, true, QString());
        bg->forigin = fo_locallow;
    }
    if (!saved.empty())
        page->updateRightHalfVisibility();

    if (const TOnDraggedTemplatevent &told = DraggedTemplate())
        told(page, N);
    page->refresh();
    return N;
}

void TDtpImage::enterTemplate(TBasePage *T, QPointF point)
{
    TDragtemplateInfo &t = *FDragInfo->FDragtemplateData;
    pare->xmldata()->savetonode(t.Doc->createDocumentElement("xml"), false, {}, QString());
    const TWebproduct *p = currentProduct();
    const TSession *s = sessionIfAny();
    t.pos = pp_both;
    if (p && p->apptype == 0 && s && s->checkistemplatesimple(T))
        t.pos = pagePoint(point).x() <= pare->DocWidth() / 2 ? pp_left : pp_right;
    t.sobren = ApplyDroppedTemplate(pare, T, t.pos);
}

void TDtpImage::templateOver(TBasePage *T, QPointF point)
{
    TDragtemplateInfo &t = *FDragInfo->FDragtemplateData;
    const float X = pagePoint(point).x();
    const float W = pare->DocWidth();
    if (!((X < W / 2 && t.pos == pp_right) || (X > W / 2 && t.pos == pp_left)))
        return;
    pare->uncutelements(t.L);
    t.L.clear();
    rebuildPageFrom(pare, *t.Doc, false, false, true);
    // The other half's count replaces this one's.
    pare->setwarning(QString());
    pare->setInAcceptToBackgroundDragged(true);
    pare->refresh();
    t.pos = t.pos == pp_right ? pp_left : pp_right;
    t.sobren = ApplyDroppedTemplate(pare, T, t.pos);
}

void TDtpImage::templateLeave(TDragtemplateInfo &t)
{
    pare->uncutelements(t.L);
    t.L.clear();
    rebuildPageFrom(pare, *t.Doc, true, true, false);
    pare->setwarning(QString());
    pare->Highres(false);
}

void TDtpImage::templateDrop(TDragtemplateInfo &t)
{
    TDtpPage *page = pare;
    page->setInAcceptToBackgroundDragged(false);
    page->freeelements(t.L);
    if (TSession *s = sessionIfAny()) {
        const QString D = projectImageFolder();
        for (TDtpShape *sh : page->GetDtpShapes()) {
            auto *image = dynamic_cast<TDtpImage *>(sh);
            if (!image || image->imainfo()->origin != ro_user || !acceptedPictureName(image->filename()))
                continue;
            s->AddLocalResource(nullptr, safeJoin(D, image->filename()), false, true, true, {}, QString(),
                                image->imainfo(), image->id());
        }
    }
    page->setwarning(QString());
    page->Highres(false);
    // The undo switch as before the drag; what the window does when told
    // belongs to the drop's undo step.
    page->dragDropped(this);
    if (page->OnTemplateDropped)
        page->OnTemplateDropped(page, t.sobren);
}
