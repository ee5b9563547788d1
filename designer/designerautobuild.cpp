// The automatic build of a book from the wizard's plan, the cliparts the
// chosen finishes bring, and the designer's skin.
#include "uwndmaquetador.h"
#include "uwndredeye.h"

#include "ui_uwndmaquetador.h"

#include "deferredwindows.h"
#include "designerfiles.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "ufrmimasshow.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "propertypanels.h"
#include "upospanel.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubaseimage.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uwnddelpages.h"
#include "uwndmessage.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// The document's loading state and undo recording, given back on every way
// out of the build.
class BuildStateScope
{
public:
    // Both settings are read in the initialiser list, before the body changes them. The document
    // has to outlive this object, which keeps a plain pointer to it.
    explicit BuildStateScope(TdtpDocument *d) : m_doc(d), m_loading(d->loading()), m_undos(d->UndosEnabled())
    {
        d->setLoading(true);
        d->setUndosEnabled(false);
    }
    ~BuildStateScope()
    {
        // Puts back the values found at the start instead of fixed ones, so a build begun while
        // the document was already loading leaves it loading.
        m_doc->setLoading(m_loading);
        m_doc->setUndosEnabled(m_undos);
    }
    // A copy would restore the settings a second time, possibly after something else had changed
    // them.
    BuildStateScope(const BuildStateScope &) = delete;
    BuildStateScope &operator=(const BuildStateScope &) = delete;

private:
    TdtpDocument *m_doc;
    bool m_loading;
    bool m_undos;
};

// An image object of exactly the image class, editable, without a user photo.
bool isPhotoSlot(const TDtpImage *s)
{
    // A shape whose image origin is ro_user counts as taken, which is how the searches in
    // InsertIma pass over filled slots. Classes derived from TDtpImage do not match.
    return typeid(*s) == typeid(TDtpImage) && s->xmldata()->editable && s->imainfo()->origin != ro_user;
}

bool photoLandscape(const TDocImageInfo &p)
{
    // Any angle but 0 and 180 swaps the sides, so 2000 by 3000 at 90 is landscape. Equal sides are
    // landscape either way, and so is an entry of 0 by 0.
    if (p.angle == 0 || p.angle == 180)
        return p.width >= p.height;
    return p.width <= p.height;
}

bool slotMatches(const TDtpImage *s, bool landscape)
{
    // The two tests exclude each other: a square slot is landscape and never matches a portrait
    // photo.
    return landscape ? s->DocWidth() >= s->DocHeight() : s->DocHeight() > s->DocWidth();
}

QString autoTranslate(const QString &s)
{
    // Without a session the text is returned untranslated, so messages can be shown before one
    // exists or after it is gone.
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

} // namespace

// ------------------------------------------------------------------ automatic build

void TWNDMaquetador::BuildAutomatic(const QList<TDocImageInfo *> *, const QList<TDocImageInfo *> *LImasCosIn, float,
                                    const XmlNode *, int FirstLastSimple)
{
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    // 1.
    QList<TDocImageInfo *> LImasCos;
    // A copy of the pointer list: placed photos are struck from it below while the caller's list
    // keeps its length. The photo objects themselves are shared.
    if (LImasCosIn)
        LImasCos = *LImasCosIn;
    // 2.
    BuildStateScope state(doc.get());
    // 3.
    TDtpPage *cover = doc->GetPage(0);
    // The cover is page 0 and takes its look from the cover selection, not from the plan. The
    // plan's entries start at page 1.
    ApplyCoverSelection(cover);
    PrepareTemplateImages(cover);
    if (FOnMakerThumbGetted)
        if (TWindowLessPagethumb *t = TFrmPageShow::thumbOf(cover))
            FOnMakerThumbGetted(t->bitmap(), 0, doc->PageCount());
    // 4.
    const QList<TPageInfo *> plan = s->LAutoPagesInfo.LTemplates ? *s->LAutoPagesInfo.LTemplates : QList<TPageInfo *>();
    const int n = int(plan.size());
    // The cover takes one page of the document: with 21 pages and 25 entries, 20 pages are built.
    // Photos that found no page by then make the build fail at its end. An empty plan gives 0, so
    // the divisions by n in the loop are never reached.
    const int m = std::min(n, doc->PageCount() - 1);
    // 5.
    for (int j = 0; j < m; ++j) {
        // a.
        ShowInstallProgress(int(float(j) / n * 100));
        // b.
        TDtpPage *page = nullptr;
        try {
            page = doc->GetPage(j + 1);
        } catch (const std::exception &e) {
            // The text names the step that failed, since the caller sees only one message for the
            // whole build.
            throw Exception(QStringLiteral("doc.GetPage(k + 1):") + exceptionMessage(e));
        }
        // c.
        TPagePart part = pp_both;
        // For values other than 0 and 2 the book starts with a right page and ends with a left
        // one. With 12 entries, j = 0 is right, j = 11 is left and the rest are spreads. The end
        // is judged by the plan's length, not by the pages built.
        if (FirstLastSimple != 0 && FirstLastSimple != 2)
            part = j == 0 ? pp_right : (j == n - 1 ? pp_left : pp_both);
        // d. A spread takes the entry after a single one, wrapping to the
        // first after the last.
        const TPageInfo *entry = plan[j % n];
        // A spread position that meets a single entry takes the following entry instead, and a
        // left page that meets a spread falls back on the first one. The right page keeps its own
        // entry.
        if (part == pp_both && !entry->doble)
            entry = plan[(j + 1) % n];
        else if (part == pp_left && entry->doble)
            entry = plan[0];
        // e.
        TBasePage *ti = entry->template_;
        // These checks stop the build before the page is touched, each with its own text.
        if (!ti)
            throw Exception(QStringLiteral("ti=nil"));
        if (!ti->data)
            throw Exception(QStringLiteral("ti.data=nil"));
        // The cast gives null when data is an object of another class, and that fails together
        // with a template without a name. The template is used for this check only; the page is
        // loaded from ti.
        const auto *t = dynamic_cast<const TWebtemplate *>(ti->data);
        if (!t || t->name.isEmpty())
            throw Exception(QStringLiteral("TwebTemplate(ti.data).name=\"\""));
        // f.
        setStatus(QStringLiteral("Leyendo las plantillas"));
        // Made anew for each page, so that slots of an earlier page are not offered to the photos
        // of this one.
        QList<TDtpImage *> photoSlots;
        QList<TDtpShape *> texts;
        // Spreads and single pages have separate forced sizes in the product; the one that suits
        // the part goes to loadTemplatePage.
        const PointSingle forced = part == pp_both ? prod->ForceTemplateSizes.doble : prod->ForceTemplateSizes.simple;
        loadTemplatePage(page, ti, part, QPointF(forced.x, forced.y), false, &photoSlots, &texts);
        PrepareTemplateImages(page);
        // g.
        if (!LImasCos.isEmpty()) {
            // FillPage takes photos from the front of the list, so the order of the list decides
            // which page a photo lands on. Entries without a filename use up a place too and keep
            // the following photos on their pages.
            const QList<TDocImageInfo *> placed = FillPage(photoSlots, texts, LImasCos, page);
            for (TDocImageInfo *ima : placed) {
                // Looked up by pointer because placed has featured photos first and need not
                // follow the list's order. An entry reported twice would be missing the second
                // time and stops the build.
                const qsizetype at = LImasCos.indexOf(ima);
                if (at < 0)
                    throw Exception(QStringLiteral("LImasCos.IndexOf(ima)<0"));
                LImasCos.removeAt(at);
            }
        }
        // h.
        if (s->theme && themePartOverridesColour(s->theme->cos.get()))
            ApplyThemePartOverrides(page, s->theme->cos.get());
        // i.
        const QImage bm = captureStripThumb(page);
        // The strip picture is captured before Lowres and set again after it, so the strip and the
        // listener both get the image taken beforehand.
        page->Lowres();
        setStripThumb(page, bm);
        if (FOnMakerThumbGetted)
            FOnMakerThumbGetted(bm, j + 1, doc->PageCount());
    }
    // 6.
    if (!LImasCos.isEmpty())
        throw Exception(QStringLiteral("LImascos.Count<>0:") + LImasCos.first()->filename);
}

// Gives the reading order of a spread: the left half from top to bottom, then the right half. With
// W = 40, a slot at left 5 and top 20 comes before one at left 25 and top 2.
int TWNDMaquetador::PhotoSlotOrder(const TDtpImage *a, const TDtpImage *b, float W)
{
    const float half = W / 2;
    // The left edge alone decides the half, so a wide slot that starts left of the middle and
    // crosses it belongs to the left. An edge exactly on the middle belongs to the right.
    const bool aLeft = a->DocLeft() < half;
    const bool bLeft = b->DocLeft() < half;
    if (aLeft && !bLeft)
        return -1;
    if (bLeft && !aLeft)
        return 1;
    // The tops are compared exactly, so a tiny difference in height outweighs the left edge. A
    // tolerance here could make the order inconsistent, which std::stable_sort does not allow.
    if (a->DocTop() != b->DocTop())
        return a->DocTop() < b->DocTop() ? -1 : 1;
    if (a->DocLeft() != b->DocLeft())
        return a->DocLeft() < b->DocLeft() ? -1 : 1;
    // Slots at the same place are equal, and the stable sort then leaves them in the order they
    // were given.
    return 0;
}

QList<TDocImageInfo *> TWNDMaquetador::FillPage(QList<TDtpImage *> photoSlots, const QList<TDtpShape *> &,
                                                const QList<TDocImageInfo *> &photos, TDtpPage *page)
{
    // Collects the entries in the order they are handled, with the featured ones in front, and not
    // in the order of photos.
    QList<TDocImageInfo *> placed;
    try {
        // 1.
        const float W = page->DocWidth();
        // Sorts the method's own copy of the list, so the caller's order stays as it was.
        // InsertIma takes the first match, which makes this the order in which slots fill up.
        std::stable_sort(photoSlots.begin(), photoSlots.end(),
                         [W](const TDtpImage *a, const TDtpImage *b) { return PhotoSlotOrder(a, b, W) < 0; });
        // 2.
        const int k = int(std::min(photos.size(), photoSlots.size()));
        // Limited to the number of slots: with five photos and three slots the first three are
        // taken and the other two wait for the next page. Featured photos further back are not
        // brought forward.
        const QList<TDocImageInfo *> taking = photos.mid(0, k);
        // 3.
        for (TDocImageInfo *p : taking)
            if (!p->filename.isEmpty() && p->destaca)
                InsertIma(photoSlots, p, true, placed);
        // Plain photos come after the featured ones because in this pass they accept a featured
        // slot as well. Run earlier, they could occupy the slots meant for featured photos.
        for (TDocImageInfo *p : taking)
            if (!p->filename.isEmpty() && !p->destaca)
                InsertIma(photoSlots, p, false, placed);
        // Entries without a photo come last. They load nothing, so their slot stays free, and
        // several of them may settle on the same one.
        for (TDocImageInfo *p : taking)
            if (p->filename.isEmpty())
                InsertIma(photoSlots, p, false, placed);
    } catch (const std::exception &e) {
        // 4.
        throw Exception(QStringLiteral("FillPages:") + exceptionMessage(e));
    }
    return placed;
}

void TWNDMaquetador::InsertIma(const QList<TDtpImage *> &photoSlots, TDocImageInfo *photo, bool featuredpass,
                               QList<TDocImageInfo *> &placed)
{
    try {
        // 1.
        const bool landscape = photoLandscape(*photo);
        // 2. and 3.
        TDtpImage *slot = nullptr;
        // First search: orientation must match, and in the featured pass the slot must be a
        // featured one too. In the other passes the condition on featuredpass holds for each slot,
        // so the first free one of the right orientation is taken.
        for (TDtpImage *s : photoSlots) {
            if (!isPhotoSlot(s) || !slotMatches(s, landscape))
                continue;
            const bool featuredSlot = s->getxmlData()->destacadaenbackoffice;
            if ((featuredSlot && photo->destaca) || (!featuredSlot && !photo->destaca) || !featuredpass ||
                photo->filename.isEmpty()) {
                slot = s;
                break;
            }
        }
        if (!slot)
            for (TDtpImage *s : photoSlots)
                if (isPhotoSlot(s) && slotMatches(s, landscape)) {
                    // Reached with a result only by a featured photo that found no featured slot.
                    // Orientation counts for more: a featured portrait photo takes a plain
                    // portrait slot before a featured landscape one.
                    slot = s;
                    break;
                }
        if (!slot)
            for (TDtpImage *s : photoSlots)
                if (isPhotoSlot(s)) {
                    // Last resort: any free slot, even of the other orientation, so the photo is
                    // placed as long as one is left.
                    slot = s;
                    break;
                }
        if (!slot)
            throw Exception(QStringLiteral("Imagen no colocada"));
        // 4.
        if (!photo->filename.isEmpty()) {
            // An entry without a filename skips this whole block but is still added to placed,
            // which lets BuildAutomatic strike it from its list.
            Timainfo info;
            // Marks the image as the user's own. This is the value isPhotoSlot tests to tell a
            // filled slot from a free one.
            info.origin = ro_user;
            // The gallery may have no button for this file; the identifier is then empty and the
            // photo is loaded by its filename alone.
            const TWindowLessImagethumb *thumb = frmimasshow->FindButton(photo->filename);
            const QString id = thumb ? thumb->fid : QString();
            try {
                slot->LoadImageFromFile(photo->filename, true, true,
                                        // The upload may end after the designer is gone.
                                        [](TObject *sender) {
                                            // The gallery is asked for at the moment the upload
                                            // ends, and nothing is captured, so no pointer to a
                                            // closed one is kept.
                                            if (TFrmImasShow *g = TFrmImasShow::uploadListener())
                                                g->OnResourceUploaded(sender);
                                        },
                                        id, true,
                                        &info, false, false);
            } catch (const std::exception &e) {
                // Each level puts its own name in front, so a load failure reads
                // FillPages:InsertIma:LoadImageFromFile: followed by the filename and the cause.
                throw Exception(QStringLiteral("LoadImageFromFile:") + photo->filename + QLatin1Char(':') +
                                exceptionMessage(e));
            }
            if (photo->angle != 0) {
                // The crop is copied, changed in its angle only and set back, so its other values
                // survive. This comes before FillArea, which then works on the photo as it is
                // turned.
                Tbasecrop c;
                c.assign(slot->crop());
                c.angle = photo->angle;
                slot->setCrop(c);
            }
            try {
                slot->FillArea(true, true);
            } catch (const std::exception &) {
                // The cause is not passed on here: the message carries this fixed text in place of
                // the original one.
                throw Exception(QStringLiteral("Fill Area"));
            }
        }
        // 5.
        placed.append(photo);
    } catch (const std::exception &e) {
        // 6.
        throw Exception(QStringLiteral("InsertIma:") + exceptionMessage(e));
    }
}

// ------------------------------------------------------------------ cliparts of the finishes

bool TWNDMaquetador::GetClipartsFromAcabados()
{
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    if (prod)
        for (TprodAcabado *finish : prod->Lacabados) {
            // Only finishes with post set and no choice yet get a default, so what was already
            // selected is kept.
            if (!finish->post || finish->selected)
                continue;
            const TwebAcabado *catalogue = s->findacabado(finish->id);
            if (!catalogue)
                continue;
            // Nothing ends these loops early, so with several predefined options the last one in
            // catalogue order is the one selected.
            for (const TWebAcabadoCatOption *cat : catalogue->LCatOptions)
                for (TWebAcabadoOption *o : cat->LOptions)
                    if (o->predef)
                        finish->selected = o;
            // The product's own default is applied after the catalogue's and replaces it, being
            // looked up in the catalogue by its id.
            if (const TSubprodAcabado *sub = finish->TeModifPredef())
                finish->selected = catalogue->Find2(sub->id);
        }
    // 2.
    if (main)
        main->AniWaitStart();
    // Emptied before the request, so cliparts of a finish that is no longer chosen do not stay. If
    // the request fails they are not brought back.
    TSession::ClearClipArts(s->LTapasClipartColec.fromacabados.L);
    TSession::ClearClipArts(s->LCosClipartColec.fromacabados.L);
    setStatus(QStringLiteral("Obteniendo la lista de cliparts"));
    // 3.
    try {
        // On an exception this scope is left before the handler runs, so the logging below takes
        // place outside it.
        ServerCallScope scope;
        if (prod)
            for (const TprodAcabado *finish : prod->Lacabados) {
                const TWebAcabadoOption *o = finish->selected;
                // Asks the server only for an option that is selected, belongs to this finish of
                // the product and has tapa_cliparts_force set.
                if (!o || !finish->Find(o->id) || !o->tapa_cliparts_force)
                    continue;
                // One request serves both the cover and the body collection. The callbacks hold
                // this designer, so it must still exist when they are called.
                THttpUtil::instance()->GetClipArts(
                    cs_acabado, o->id, s->storeid, s->LTapasClipartColec.fromacabados.L,
                    s->LCosClipartColec.fromacabados.L,
                    [this](TObject *sender, bool c) { frmclipartsshowTapa->OnClipArtTapaColecGetted(sender, c); },
                    [this](TObject *sender, bool c) { frmclipartsshowCos->OnClipArtCosColecGetted(sender, c); });
            }
    } catch (const std::exception &e) {
        // 4.
        shellLog(QStringLiteral("GetTemplates:") + (s->theme ? s->theme->id : QString()) + QLatin1Char(':') +
                     exceptionMessage(e),
                 IsNonNetworkError(e));
        // The waiting animation is stopped on this path as well as on the normal one, to match the
        // start above. Only a failure also reports the offline state.
        if (main) {
            main->AniWaitStop();
            main->SetOffline(nullptr);
        }
        return false;
    }
    if (main)
        main->AniWaitStop();
    return true;
}

// ------------------------------------------------------------------ skin

namespace {

bool fullStrokeButtons()
{
    // Without a session or its configuration the answer is false, so the buttons can be styled
    // before either is there.
    return !TSession::InstanceIsNull() && TSession::instance()->genconfig
               ? TSession::instance()->genconfig->fullstrokebuttons
               : false;
}

TBitmapSpeedButton *panelButton(QWidget *owner, const char *name)
{
    // A panel that was not made yet is passed as null and simply has no button. This lets the
    // tables of names below run without testing each panel.
    if (!owner)
        return nullptr;
    const QString n = QString::fromLatin1(name);
    if (auto *b = owner->findChild<TBitmapSpeedButton *>(n))
        return b;
    // A docked panel's root sits in the designer's areas.
    if (auto *tool = qobject_cast<TToolForm *>(owner))
        if (tool->lay)
            return tool->lay->findChild<TBitmapSpeedButton *>(n);
    return nullptr;
}

// A name without a button in the panel is skipped. The controller must not be null; both callers
// return before this when there is none.
void styleButtons(Twndscreencontroller *main, QWidget *owner, std::initializer_list<const char *> names, bool reload,
                  bool fullstroke)
{
    for (const char *n : names)
        if (TBitmapSpeedButton *b = panelButton(owner, n))
            main->LoadButStyle(b, reload, fullstroke);
}

} // namespace

// The look of a panel that may be made after the designer.
void TWNDMaquetador::dressLaterPanel(QWidget *panel, bool reload)
{
    // The panel must not be null, as null would compare equal to a window not made yet. These two
    // windows load their folder's pictures before the controller is looked for, so they get them
    // even without one. The folder must already be in m_panelsResDir.
    if (panel == WNDSelectDirectory.made())
        WNDSelectDirectory.made()->LoadRes(m_panelsResDir);
    else if (panel == wndmycalendars.made())
        wndmycalendars.made()->LoadRes(m_panelsResDir);
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    const bool full = fullStrokeButtons();
    // Each row of the table below acts only when its window is the panel being dressed. One table
    // therefore serves all these panels without styling the others again.
    const auto style = [&](QWidget *owner, std::initializer_list<const char *> names, bool fullstroke) {
        if (owner == panel)
            styleButtons(main, owner, names, reload, fullstroke);
    };
    const auto find = [&](QWidget *owner, const char *name) {
        return owner == panel ? panelButton(owner, name) : nullptr;
    };
    style(WNDImaprops.made(),
          {"BFlip", "BRotateL", "BRotateR", "BBringtoFront", "BSendToBack", "BShowPospanel", "BCrop2All",
           "BCrop2Casella", "CBAutoCrop", "BZoomIn", "BZoomOut", "BShadowAdd", "BShadowDel", "BShadowMultiApply",
           "BShadowMultiApply2", "BBackMultiApply", "BEditar", "BImaClear", "BBackColor", "BFrameMaskMultiApply",
           "BFrameMaskMultiApply2", "BFiletMultiApply", "BFiletMultiApply2", "BShowFrames", "BShowMasks",
           "BQuitMaskFrame", "BFiletActive", "BFiletDeactive", "BFilet", "BAddfilet", "BDecFilet"},
          full);
    style(WNDTextProps.made(),
          {"BRotateL", "BRotateR", "BRotateN", "BBringtoFront", "BSendToBack", "BShowPospanel", "BBold", "BItalic",
           "BUnderline", "Bpredef", "BAlignRight", "BAlignLeft", "BAlignHCenter", "BAlignJustified", "Rcolor",
           "BShadow", "BAligntop", "BAlignVCenter", "BAlignBottom", "RBackColor", "RBackColorClear", "BFiletActive",
           "BFiletDeactive", "BFilet", "BAddfilet", "BDecFilet", "BFiletMultiApply", "BFiletMultiApply2",
           "CBWordWrap", "CBAutosize"},
          full);
    style(wndcalendarprops.made(), {"BNotas", "BNotasAll", "BHoliday", "BClearIma", "BMyCals", "BRotateR", "BRotateL"}, full);
    // These go through LoadCheckButton, which takes no stroke setting, so they are kept apart from
    // the rows handled by style.
    for (const char *n : {"BDesktop", "Bexplorer", "BMyDocuments", "BMyPictures", "BUser", "BFaceBook", "BGoogle",
                          "BGPS", "BInstagram"})
        if (TBitmapSpeedButton *b = find(WNDSelectDirectory.made(), n))
            main->LoadCheckButton(b, reload);
    // These buttons pass false whatever the configuration says, while the row after it follows the
    // setting.
    style(WNDSelectDirectory.made(), {"BOption1_0", "BOption1_1", "BOption1_2", "Bok", "BCancel"}, false);
    style(WNDSelectDirectory.made(), {"BUnselectAll", "BSelecAll", "BInvertSelec", "BUsers", "BOnline"}, full);
}

void TWNDMaquetador::LoadRes(const QString &dir)
{
    Twndscreencontroller *main = wndscreencontroller();
    // 1. Every call with a folder reloads: the designer keeps no folder.
    if (dir != lastresdir)
        Resloaded = false;
    // Stored before any panel is dressed, because dressLaterPanel reads the folder from here. A
    // panel made later finds it here too.
    m_panelsResDir = dir;
    // 2. (The panels made later take it when they are made.)
    if (auto *confirm = programWindowAs<TWNDDialog>(QStringLiteral("Twndconfirmproductchange")))
        confirm->LoadRes(dir);
    // The designer's own dialogs wear the store's buttons as every other
    // dialog does; the start-up makes them with the designer.
    for (const char *name :
         {"TWNDMessage", "TWNDSaveExit", "TWNDNotFilled", "TWNDSaveCalendar", "TWNDSave", "TWNDConfirmTemplate",
          "Twndconfirm", "TWNDSaveReminder", "TWNDIniciOrExit", "TWNDPageOptions"})
        if (auto *dialog = qobject_cast<TWNDDialog *>(existingProgramWindow(QString::fromLatin1(name))))
            dialog->LoadRes(dir);
    // Stands apart from the dialogs above, which are found by name; it is reached through its own
    // pointer and may not exist yet.
    if (WNDDelPages)
        WNDDelPages->LoadRes(dir);
    // Fixed once for the whole call, so the panels and the designer's own buttons are treated
    // alike. Resloaded is set at the very end.
    const bool reload = !Resloaded;
    for (QWidget *panel : std::initializer_list<QWidget *>{WNDSelectDirectory.made(), wndmycalendars.made(),
                                                           WNDImaprops.made(), WNDTextProps.made(),
                                                           wndcalendarprops.made()})
        if (panel)
            dressLaterPanel(panel, reload);
    // Returning here leaves Resloaded as it is, so after a change of folder the buttons are still
    // reloaded once a controller is there.
    if (!main)
        return;
    // 3.
    const bool full = fullStrokeButtons();
    // Unlike its namesake in dressLaterPanel, this one has no filter on the panel: each row is
    // applied to its owner at once.
    const auto style = [&](QWidget *owner, std::initializer_list<const char *> names, bool fullstroke) {
        styleButtons(main, owner, names, reload, fullstroke);
    };
    // Galleries that do not exist are null in this list and pass through without effect.
    for (QWidget *g : std::initializer_list<QWidget *>{frmbcksshowTapa, frmbcksshowCos, frmtemplatesshowTapa,
                                                       frmtemplatesshowCos, frmclipartsshowTapa, frmclipartsshowCos,
                                                       frmframesshowTapa, frmframesshowCos, frmmasksshowTapa,
                                                       frmmasksshowCos, frmimasshow, FrmPageShow})
        style(g, {"BHelp", "BExpColecs"}, full);
    for (const char *n : {"BHelp", "BTextAdd", "BPictureAdd", "BShowImas", "BShowBacks", "BClipArts", "BMasks",
                          "BFrames", "Btemplates", "BShowPages", "BPageOptions", "BEdit", "BZoomMenys", "BZoomMes",
                          "BResetZoom", "BEdit2", "Bedit3", "BFirst", "Bprior", "BNext", "BLast", "BCut", "BCopy",
                          "BPaste", "BSave", "BUndo", "BRedo", "BTrash"})
        if (TBitmapSpeedButton *b = button(QString::fromLatin1(n)))
            main->LoadButStyle(b, reload, full);
    // The buttons the table does not name wear the same look.
    for (const char *n : {"BTapa", "BShowTools", "BFormatExchange", "BAddBarcode", "BAddCalendar", "BAddRectangle"})
        if (TBitmapSpeedButton *b = button(QString::fromLatin1(n)))
            main->LoadButStyle(b, reload, full);
    style(frmimasshow, {"BExpDirs", "BAddDir", "BSortName", "BSortDate"}, full);
    style(FrmPageShow, {"BDelpage", "BAddPage"}, full);
    style(WNDClipArtprops,
          {"BRotateL", "BRotateR", "BFlip", "BBringtoFront", "BSendToBack", "BShadow", "BShadowDel", "BShowPospanel"},
          full);
    style(frmtemplatesshowTapa, {"BSaveTemplate"}, full);
    style(frmtemplatesshowCos, {"BSaveTemplate"}, full);
    // The retouch editor's picture buttons show nothing without their pictures.
    style(wndredeye, {"BRedEyeAdd", "BDeleteRedeye", "BZoomIn", "BZoomMenys", "BResetZoom", "BRestore"}, full);
    // The preview switch shows the picture of the mode it leads to.
    applyEditButtonPictures(doc && doc->previewMode());
    // The handles of the page objects come from the same folder.
    setHandlePictures();
    // 4.
    Resloaded = true;
}

// ------------------------------------------------------------------ messages

void TWNDMaquetador::ShowMessagePanel(const QString &text)
{
    // Without a window of this name and type the message is dropped silently.
    auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("TWNDMessage"));
    if (!dialog)
        return;
    // The text is translated here, so callers pass the untranslated one. The object is freed when
    // this method returns, so the dialog may use the pointer only until then.
    auto info = std::make_unique<TInfoWNDMessage>(autoTranslate(text));
    // Both callbacks do the same and hide the dialog that sent them, so either answer just closes
    // the message.
    ShowDialogPanel(
        dialog, info.get(), [this](TObject *sender) { HideSenderDialog(sender); },
        [this](TObject *sender) { HideSenderDialog(sender); }, nullptr, true);
}
