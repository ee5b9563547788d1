/*
 * Fills a document's first page from a template and then lays a theme's forced look over it. The
 * load reads the session's product, theme and project, so these must be set beforehand: a missing
 * product throws, a missing theme just skips its steps. Objects already on the page are cut off
 * before the template is loaded and handed back afterwards. Two scope guards end the loading state
 * and free the cut objects even when a step throws.
 */
#include "templateloader.h"

#include "designerfiles.h"
#include "exceptions.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "xmldom.h"

#include <QDir>

namespace {

// Leaves the document's loading state however the load ends.
class LoadingScope
{
public:
    explicit LoadingScope(TdtpDocument *doc) : m_doc(doc) { m_doc->setLoading(true); }
    ~LoadingScope() { end(); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    void end()
    {
        if (m_doc)
            m_doc->setLoading(false);
        m_doc = nullptr;
    }

private:
    TdtpDocument *m_doc;
};

// The objects cut off the page live until the load is over.
class CutObjects
{
public:
    explicit CutObjects(TDtpPage *page) : m_page(page) {}
    ~CutObjects() { m_page->freeelements(list); }
    CutObjects(const CutObjects &) = delete;
    CutObjects &operator=(const CutObjects &) = delete;
    QList<TDtpShape *> list;

private:
    TDtpPage *m_page;
};

bool partOverridesColour(const TThemePart *part)
{
    return part && (part->override_bck_color || part->override_filet_color || part->override_text_color);
}

} // namespace

void ApplyTemplateToFirstPage(TdtpDocument *doc, TWebtemplate *t, TBasePage *page, const WebConstantList *constants,
                              bool modifnonewobjects)
{
    if (!doc || !t || !page)
        throw Exception(QStringLiteral("ApplyTemplateToFirstPage: no template"));
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    if (!prod)
        throw Exception(QStringLiteral("ApplyTemplateToFirstPage: no product"));
    // 1.
    bool tapaNoLogo = false, cosNoLogo = false;
    for (const TprodAcabado *a : prod->Lacabados) {
        if (!a->selected)
            continue;
        // The flags add up over the selected finishes: one with disable_logoandlomo alone sets
        // tapaNoLogo and leaves cosNoLogo as it was.
        tapaNoLogo = tapaNoLogo || a->selected->disable_logo || a->selected->disable_logoandlomo;
        cosNoLogo = cosNoLogo || a->selected->disable_logo;
    }
    doc->setTapa_disable_logo(tapaNoLogo);
    doc->setCos_disable_logo(cosNoLogo);
    TDtpPage *target = nullptr;
    {
        // 2.
        LoadingScope loading(doc);
        // 3.
        if (doc->PageCount() > 0) {
            target = doc->GetPage(0);
            target->SetSize(1, 1, false);
        } else {
            target = doc->NewPage(pe_all, true);
        }
        target->setCurrentShape(nullptr);
        target->Lowres();
        // 4.
        doc->setGruix_pagina(prod->gruix_pagina / 10);
        doc->setGruix_minim(prod->gruix_minim / 10);
        // 5.
        if (prod->Lomo_visible)
            if (auto *spine = dynamic_cast<TDtpMemo *>(target->llom())) {
                spine->setFontautosize_percent(prod->lomotext_size);
                spine->getxmlData()->FOnlyModifText = prod->Lomo_OnlyModifText;
            }
        // 6. The folder is named by the server: a bare name only.
        const QString folder = templateFolder(t);
        // An empty template name stops here as well as a refused one, before a folder is made or
        // the page's objects are cut.
        if (folder.isEmpty())
            throw Exception(QStringLiteral("template: refused file name ") + t->name);
        QDir().mkpath(folder);
        // 7.
        const int type = prod->apptype;
        // A cover takes tapa whatever the type. Otherwise types 1, 2, 5 and 7 take simple and the
        // rest doble: type 5 gives simple, type 3 doble.
        const PointSingle &forced = target->istapa() ? prod->ForceTemplateSizes.tapa
                                    : (type == 1 || type == 2 || type == 5 || type == 7)
                                        ? prod->ForceTemplateSizes.simple
                                        : prod->ForceTemplateSizes.doble;
        // 8.
        CutObjects cut(target);
        target->getelements(cut.list, pp_both);
        target->cutelements(cut.list);
        // 9.
        XmlDocument x;
        const XmlNode pag = page->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
        target->loadfromnode(pag, true, true, true, true, nullptr, nullptr, pp_both, true, false, true,
                             QPointF(forced.x, forced.y), false, constants, modifnonewobjects, folder);
        // 10.
        if (target->xmldata()->modificable) {
            // Reached when the loaded page is modificable; otherwise the old objects stay in
            // cut.list and go with it.
            QList<TDtpShape *> unplaced;
            target->assignelements(cut.list, pp_both, true, unplaced);
        }
        // 11.
        target->activate();
        target->Highres(false);
        // 12.
        const bool fromauto = s->currentproj && s->currentproj->fromautomatic;
        // With usetemplatesfromprod set, the theme's overrides apply just to a project marked
        // fromautomatic; without it they apply to both kinds.
        if (s->theme && (fromauto || !prod->manual_info.usetemplatesfromprod))
            applyThemePartOverrides(target, target->istapa() ? s->theme->tapa.get() : s->theme->cos.get());
        // 13.
        if (auto *spine = dynamic_cast<TDtpMemo *>(target->llom()))
            for (const TBaseshape *m : page->LShapes) {
                // An exact type match: classes derived from TbaseMemo are passed over. The first
                // plain memo of the template settles the spine's font, and the break ends the
                // search.
                if (typeid(*m) != typeid(TbaseMemo))
                    continue;
                const auto *memo = static_cast<const TbaseMemo *>(m);
                if (spine->FontColor() != memo->ffontcolor || spine->FontName() != memo->ffontname) {
                    spine->setFontColor(memo->ffontcolor);
                    spine->setFontName(memo->ffontname);
                }
                break;
            }
        // 14.
    }
    // Comes after the block, when the document's loading state has already ended.
    if (s->theme && partOverridesColour(s->theme->tapa.get()))
        target->refresh();
}

// The steps build on one another: step 2 may add a filet that step 3 then colours, so their order
// matters.
void applyThemePartOverrides(TDtpPage *page, const TThemePart *part)
{
    if (!page || !part)
        return;
    // 1.
    if (part->override_bck_color) {
        const quint32 c = quint32(part->override_bck_color_value);
        const auto fill = [c](TDtpBackGround *b) {
            // A background whose origin is not fo_none keeps its own colour.
            if (b && b->origin() == fo_none)
                b->Setcolor(c);
        };
        const TPageEditable e = page->editable();
        if (page->istapa() || e == pe_all) {
            fill(page->backgroundL());
            fill(page->backgroundR());
        } else if (e == pe_left) {
            fill(page->backgroundL());
        } else {
            fill(page->backgroundR());
        }
    }
    const QList<TDtpShape *> shapes = page->GetDtpShapes();
    // 2.
    if (part->force_filet) {
        for (TDtpShape *s : shapes) {
            // Exact type here, while step 3 casts: a class derived from TDtpImage gets the colour
            // on a filet it has, but no forced filet.
            if (typeid(*s) != typeid(TDtpImage))
                continue;
            // An image with a mask or frame and no filet stays without one; a filet that is
            // already there gets the forced size even beside a mask.
            if (!s->FindDtpEffect<TFiletEffect>() && !s->FindDtpEffect<TMaskEffect>() &&
                !s->FindDtpEffect<TFrameEffect>())
                s->AddDtpEffect<TFiletEffect>();
            if (auto *f = s->FindDtpEffect<TFiletEffect>())
                if (f->size() != float(part->force_filet_value))
                    f->setSize(float(part->force_filet_value));
        }
    }
    // 3.
    if (part->override_filet_color)
        for (TDtpShape *s : shapes)
            if (dynamic_cast<TDtpImage *>(s))
                if (auto *f = s->FindDtpEffect<TFiletEffect>())
                    f->setColor(quint32(part->override_filet_color_value));
    // 4.
    if (part->override_text_color)
        for (TDtpShape *s : shapes)
            if (auto *m = dynamic_cast<TDtpMemo *>(s))
                m->setFontColor(quint32(part->override_text_color_value));
}

