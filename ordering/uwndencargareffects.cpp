// The order window's check of what the selected finishes change on the
// cover: the spine text, the cover's size, forced cliparts and templates.
#include "uwndencargar.h"

#include "ui_uwndencargar.h"

#include "exceptions.h"
#include "gallerywindows.h"
#include "shelllog.h"
#include "templateloader.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndcistell.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "wizardhooks.h"
#include "xmldom.h"

#include <QLabel>

#include <typeinfo>

namespace {

const QString effectsCrlf = QStringLiteral("\r\n");

// Every reader of the cover goes through here, so a missing document, a document with no pages and
// a null first page all end in the same exception and callers use the result without a check.
TDtpPage *coverPage(TdtpDocument *doc)
{
    TDtpPage *page = doc && doc->PageCount() > 0 ? doc->GetPage(0) : nullptr;
    if (!page)
        throw Exception(QStringLiteral("doc.getpage(0)=nil"));
    return page;
}

// Null when the page has no spine object or when that object is not a memo, so each caller tests
// the result before it touches the text.
TDtpMemo *spineText(TDtpPage *page)
{
    return dynamic_cast<TDtpMemo *>(page->llom());
}

// The first double-page cover template of the list, or null.
TWebtemplate *firstSpread(const QList<TWebtemplate *> &L)
{
    return L.isEmpty() ? nullptr : L.first();
}

} // namespace

// The cover has a spine text when the product shows one and the chosen finishes do not remove it
// at the current thickness, which is the page's spine width plus the document's gruix_minim.
// Without a product the answer is false, but a missing cover still throws.
bool TWNDEncargar::spineNow() const
{
    const TSession *s = TSession::instance();
    TdtpDocument *doc = document();
    TDtpPage *page = coverPage(doc);
    return s->prod && s->prod->Lomo_visible &&
           !s->ProdTeAcabadoEliminaLlom(page->getllomwidth() + doc->gruix_minim());
}

// Takes a fresh snapshot of what the finishes do to the cover, without storing it. The width is
// page plus spine plus the finishes' difference, the height is page plus difference: a 200 wide
// page with a spine of 10 and a difference of 4 gives 214. The same inputs give the same sums,
// which is why CheckOptionEffects can compare sizes with plain inequality.
TWNDEncargar::EffectState TWNDEncargar::measure()
{
    const TSession *s = TSession::instance();
    TDtpPage *page = coverPage(document());
    EffectState st;
    st.te_llom = spineNow();
    st.acabados_str = GetAcabadosXml();
    int anchotapa = 0;
    int altotapa = 0;
    TDtpPage::CalcDifDimsTapaPerAcabados(anchotapa, altotapa);
    st.Docwidth = page->DocWidth() + page->getllomwidth() + float(anchotapa);
    st.Docheight = page->DocHeight() + float(altotapa);
    st.sa_tapa_templates_force = s->CheckForceAcabadosTemplates();
    st.sa_tapa_cliparts_force = s->CheckForceAcabadosCliparts();
    return st;
}

// The braces fill EffectState by position, so the values must stay in its field order. Swapping
// width and height, or the two force flags, would still compile and would silently compare the
// wrong things. The same holds for the two getters below.
TWNDEncargar::EffectState TWNDEncargar::initialGroup() const
{
    return {FInitial_te_llom,
            FInitial_acabados_str,
            Finitial_Docwidth,
            Finitial_Docheight,
            FInitial_sa_tapa_templates_force,
            FInitial_sa_tapa_cliparts_force};
}

TWNDEncargar::EffectState TWNDEncargar::currentGroup() const
{
    return {FCurrent_te_llom,
            FCurrent_acabados_str,
            FCurrent_Docwidth,
            FCurrent_Docheight,
            Fcurrent_sa_tapa_templates_force,
            Fcurrent_sa_tapa_cliparts_force};
}

TWNDEncargar::EffectState TWNDEncargar::restoreGroup() const
{
    return {FCurrent_te_llom_restore,
            FCurrent_acabados_str_restrore,
            FCurrent_Docwidth_restore,
            FCurrent_Docheight_restore,
            Fcurrent_sa_tapa_templates_force_restore,
            Fcurrent_sa_tapa_cliparts_force_restore};
}

// Counterpart of initialGroup: a field added to EffectState has to be added to all three getters
// and all three setters, or a group comes back incomplete.
void TWNDEncargar::setInitialGroup(const EffectState &st)
{
    FInitial_te_llom = st.te_llom;
    FInitial_acabados_str = st.acabados_str;
    Finitial_Docwidth = st.Docwidth;
    Finitial_Docheight = st.Docheight;
    FInitial_sa_tapa_templates_force = st.sa_tapa_templates_force;
    FInitial_sa_tapa_cliparts_force = st.sa_tapa_cliparts_force;
}

void TWNDEncargar::setCurrentGroup(const EffectState &st)
{
    FCurrent_te_llom = st.te_llom;
    FCurrent_acabados_str = st.acabados_str;
    FCurrent_Docwidth = st.Docwidth;
    FCurrent_Docheight = st.Docheight;
    Fcurrent_sa_tapa_templates_force = st.sa_tapa_templates_force;
    Fcurrent_sa_tapa_cliparts_force = st.sa_tapa_cliparts_force;
}

void TWNDEncargar::setRestoreGroup(const EffectState &st)
{
    FCurrent_te_llom_restore = st.te_llom;
    FCurrent_acabados_str_restrore = st.acabados_str;
    FCurrent_Docwidth_restore = st.Docwidth;
    FCurrent_Docheight_restore = st.Docheight;
    Fcurrent_sa_tapa_templates_force_restore = st.sa_tapa_templates_force;
    Fcurrent_sa_tapa_cliparts_force_restore = st.sa_tapa_cliparts_force;
}

// Puts the first page of the template on the cover, then resets the texts that belong to the
// product. A null or empty template is not an error: the method logs it and returns before undo is
// touched. Past that point the session must have a product, because its texts are read unchecked.
void TWNDEncargar::applyForcedCoverTemplate(TWebtemplate *t)
{
    TSession *s = TSession::instance();
    TdtpDocument *doc = document();
    TDtpPage *page = coverPage(doc);
    TBasePage *first = t && !t->L.isEmpty() ? t->L.first() : nullptr;
    if (!first) {
        // Nothing names a cover design: the cover stays as the customer left it.
        shellLog(QStringLiteral("WNDEncargar: sin plantilla de tapa, la tapa se mantiene"), false);
        return;
    }
    // The caller's undo setting is remembered and put back on both ways out, normal and by
    // exception; otherwise a failing template would leave the document without undo.
    const bool undos = doc->UndosEnabled();
    doc->setUndosEnabled(false);
    try {
        const WebConstantList *constants = s->theme ? &s->theme->LConstants : nullptr;
        ApplyTemplateToFirstPage(doc, t, first, constants, false);
        // Fetched again after the template has been applied, so that the loop below works on the
        // page the document holds now and not on the pointer taken earlier.
        page = coverPage(doc);
        const bool autocrop = s->genconfig && s->genconfig->autocrop;
        const QString tapatext = s->prod->tapatext();
        for (TDtpShape *sh : page->GetDtpShapes()) {
            if (auto *image = dynamic_cast<TDtpImage *>(sh))
                image->setAutocrop(autocrop);
            // The exact type is compared, so classes derived from TDtpMemo do not receive the
            // cover text. A dynamic_cast would let them in. The match is also what justifies the
            // static_cast below.
            if (!tapatext.isEmpty() && typeid(*sh) == typeid(TDtpMemo)) {
                auto *memo = static_cast<TDtpMemo *>(sh);
                memo->setText(tapatext);
                memo->getxmlData()->forigtext = tapatext;
                memo->xmldata()->nomodifnoprint = true;
            }
        }
        if (TDtpMemo *spine = spineText(page)) {
            if (!s->prod->lomotext().isEmpty())
                spine->setText(s->prod->lomotext());
            // The original text is recorded before the spine may be blanked below. With finishes
            // that remove the spine, the memo shows nothing while forigtext still holds the text.
            spine->getxmlData()->forigtext = spine->Text();
            spine->xmldata()->nomodifnoprint = true;
            if (!spineNow())
                spine->setText(QString());
        }
    } catch (...) {
        doc->setUndosEnabled(undos);
        throw;
    }
    doc->setUndosEnabled(undos);
}

// Compares the cover under the present finishes with an earlier snapshot, applies what follows
// from the difference and stores the new snapshot. Kind 1 compares with the initial group, any
// other kind with the current one. The result is true when a typed spine text is lost, the size
// changes or the forced templates change; gaining a spine or changing cliparts does not set it.
bool TWNDEncargar::CheckOptionEffects(bool apply, int kind, bool showpanel)
{
    TSession *s = TSession::instance();
    TdtpDocument *doc = document();
    TDtpPage *page = coverPage(doc);
    const EffectState before = kind == 1 ? initialGroup() : currentGroup();
    QString msg;
    bool result = false;
    // 1. The cover follows the finishes; it is laid out on screen again only
    // when its size or spine changed (a layout re-crops every photo).
    EffectState now = measure();
    const bool changed =
        now.Docwidth != before.Docwidth || now.Docheight != before.Docheight || now.te_llom != before.te_llom;
    // The size is set on every call, but the last argument asks for a new layout only if something
    // changed and the cover is the page now open.
    page->SetSize(page->DocWidth(), page->DocHeight(), changed && doc->currentpage() == page);
    // 2.
    if (before.te_llom && !now.te_llom) {
        if (TDtpMemo *spine = spineText(page)) {
            // A default or empty spine text is dropped without a word; only text that the customer
            // typed is worth a warning.
            if (!spine->GetisDeftext() && !spine->Text().isEmpty()) {
                msg += s->Translate(QStringLiteral("La opción seleccionada elimina el texto en el lomo introducido")) +
                       effectsCrlf;
                result = true;
            }
            if (apply)
                spine->setText(QString());
        }
    } else if (now.te_llom && !before.te_llom) {
        msg += s->Translate(QStringLiteral("La opción seleccionada permite ahora introducir un texto en el lomo.")) +
               effectsCrlf + s->Translate(QStringLiteral("Puedes introducirlo retrocediendo a la ventana anterior")) +
               effectsCrlf;
    }
    // 3.
    if (now.Docwidth != before.Docwidth || now.Docheight != before.Docheight) {
        // Only kind 2 moves the shapes, by the ratio of new to old size: from 400 to 420 wide the
        // horizontal factor is 1.05. The test for positive sizes keeps a snapshot that was never
        // filled from causing a division by zero.
        if (kind == 2 && before.Docwidth > 0 && before.Docheight > 0)
            page->recolocashapes(now.Docwidth / before.Docwidth, now.Docheight / before.Docheight);
        msg += s->Translate(QStringLiteral("La opción seleccionada ha modificado las dimensiones de la tapa")) +
               effectsCrlf +
               s->Translate(QStringLiteral("Puedes comprobar el aspecto final retrocediendo a la ventana anterior")) +
               effectsCrlf;
        result = true;
    }
    // 4.
    if (now.sa_tapa_cliparts_force != before.sa_tapa_cliparts_force) {
        TWNDMaquetador *d = designer();
        if (now.sa_tapa_cliparts_force && d && !d->GetClipartsFromAcabados())
            host()->showmessage(QStringLiteral("Error al instalar los cliparts"));
        if (d && d->frmclipartsshowTapa)
            d->frmclipartsshowTapa->Init(true);
    }
    // 5.
    if (now.sa_tapa_templates_force != before.sa_tapa_templates_force) {
        bool failed = false;
        TWebtemplate *t = nullptr;
        if (now.sa_tapa_templates_force) {
            // One attempt per option change: a failed fetch is not tried again
            // for the same choices (going back checks once more).
            if (m_failedForcing == now.acabados_str) {
                failed = true;
            } else if (!GetTemplatesFromAcabados() || !InstallTexturesOfChoice()) {
                // The textures are installed only after the templates have arrived, since the
                // second call is skipped when the first fails. On failure the finishes are
                // remembered, so the same choice takes the branch above next time.
                failed = true;
                m_failedForcing = now.acabados_str;
                shellLog(QStringLiteral("WNDEncargar: plantillas de acabado no instaladas"), true);
                BPriorClick();
            } else {
                t = firstSpread(s->LTapaTemplates.fromacabados.LDobles);
            }
        } else {
            const bool automatic = s->currentproj && s->currentproj->fromautomatic;
            const bool fromtheme = automatic ? s->prod->auto_info.templatesfromtheme_tapa
                                             : s->prod->manual_info.templatesfromtheme_tapa;
            const bool fromprod = automatic ? s->prod->auto_info.templatesfromprod_tapa
                                            : s->prod->manual_info.templatesfromprod_tapa;
            if (fromtheme)
                t = firstSpread(s->LTapaTemplates.fromtheme.LDobles);
            // Runs after the theme's turn, so when both flags are set the product's list decides.
            if (fromprod)
                t = firstSpread(s->LTapaTemplates.fromprod.LDobles);
        }
        if (!failed)
            applyForcedCoverTemplate(t);
        // Replaces the text gathered so far instead of adding to it: once the cover has to be
        // edited again, the notes on spine and size are no longer shown.
        msg = s->Translate(QStringLiteral("La opción seleccionada requiere que edites de nuevo la tapa"));
        result = true;
    }
    // 6.
    if (result && showpanel) {
        WNDCistell->Bpreu()->SetEnabled(false);
        ui->LMsg->setText(msg);
        placeBelowHelp(ui->PMsg);
        ui->PMsg->show();
        ui->PMsg->raise();
    } else if (!result) {
        // Reached only when nothing needs attention. With a true result and showpanel false, panel
        // and button stay as they were.
        ui->PMsg->hide();
        WNDCistell->Bpreu()->SetEnabled(true);
    }
    // 7.
    now.acabados_str = GetAcabadosXml();
    // This becomes the reference for the next call of a kind other than 1, so repeating the check
    // with the same finishes finds no difference.
    setCurrentGroup(now);
    return result;
}
