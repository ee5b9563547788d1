/*
 * Joins the wizard's step windows to the code that calls them through hooks, so that code needs no
 * knowledge of the window classes. Picture handlers are gathered from the steps, and the session's
 * hooks become small lambdas that look up their window by name on each call. A window may
 * therefore be created after the wiring or be absent, and each lambda decides what absence means.
 */
#include "wizardsetup.h"

#include "exceptions.h"
#include "designerpanels.h"
#include "uwndauto3.h"
#include "uwndmycalendars.h"
#include "stephandler.h"
#include "uwndselacabados.h"
#include "uwndselentorno.h"
#include "uwndselprod.h"
#include "uwndseltema.h"
#include "windowregistry.h"
#include "wizardhooks.h"

CataloguePictureHandlers wizardCataloguePictureHandlers()
{
    CataloguePictureHandlers h;
    h.OnImageStoreGetted = stepHandler(QStringLiteral("TWNDSelEntorno"), &TWNDSelEntorno::OnImageStoreGetted);
    h.OnImageEntornoGetted = stepHandler(QStringLiteral("TWNDSelEntorno"), &TWNDSelEntorno::OnImageEntornoGetted);
    h.OnIcoEntornoGetted = stepHandler(QStringLiteral("TWNDSelEntorno"), &TWNDSelEntorno::OnIcoEntornoGetted);
    h.OnImageCatGetted = stepHandler(QStringLiteral("Twndselprod"), &Twndselprod::OnImageCatGetted);
    h.OnIcoCatGetted = stepHandler(QStringLiteral("Twndselprod"), &Twndselprod::OnIcoCatGetted);
    h.OnImageProdGetted = stepHandler(QStringLiteral("Twndselprod"), &Twndselprod::OnImageProdGetted);
    // The products' theme pictures belong to the theme step, so this handler comes from its set
    // and not from Twndselprod.
    h.OnProdThemeImageGetted = themePictureHandlers().OnProdThemeImageGetted;
    h.OnIcoprodGetted = stepHandler(QStringLiteral("Twndselprod"), &Twndselprod::OnIcoprodGetted);
    return h;
}

void connectWizardWindows()
{
    setCataloguePictureHandlers(wizardCataloguePictureHandlers());
    // Works on a copy of the current hooks and stores it back at the end, so fields not assigned
    // here keep their values.
    WizardHooks hooks = wizardHooks();
    const FinishPictureHandlers finishes = finishPictureHandlers();
    hooks.OnAcabadoIcoGetted = finishes.OnIcoGetted;
    hooks.OnAcabadoSubIcoGetted = finishes.OnSubIcoGetted;
    hooks.OnAcabadoImageGetted = finishes.OnImageGetted;
    hooks.OnAcabadoSubImageGetted = finishes.OnSubImageGetted;
    const ThemePictureHandlers themes = themePictureHandlers();
    hooks.OnThemeMainIcoGetted = themes.OnMainIcoGetted;
    hooks.OnThemeMainImageGetted = themes.OnMainImageGetted;
    hooks.OnThemeIcoGetted = themes.OnIcoGetted;
    hooks.OnThemeImageGetted = themes.OnImageGetted;
    // The session's renewal keeps the finishes step's list and refetches the
    // theme step's templates.
    const auto finishesStep = [] { return programWindowAs<TWNDSelAcabados>(QStringLiteral("TWNDSelAcabados")); };
    hooks.SelAcabados = [finishesStep] {
        TWNDSelAcabados *w = finishesStep();
        // Hands out a copy of the list, which stays usable after Clearacabados; the items are
        // still shared pointers to the same objects. No step or no list gives an empty one.
        return w && w->LAcabados ? *w->LAcabados : QList<TprodAcabado *>();
    };
    hooks.Clearacabados = [finishesStep] {
        TWNDSelAcabados *w = finishesStep();
        // Unlike its neighbours, this hook treats a missing step as an error, which the caller has
        // to catch.
        if (!w)
            throw Exception(QStringLiteral("TSessionEndTimer>wndselacabados=nil"));
        w->Clearacabados();
    };
    hooks.Addacabado = [finishesStep](TprodAcabado *a) {
        if (TWNDSelAcabados *w = finishesStep())
            w->Addacabado(a);
    };
    hooks.GetTemplates = [] {
        auto *w = programWindowAs<Twndseltema>(QStringLiteral("Twndseltema"));
        // False reads as a failed fetch, so a missing theme step is reported as a failure.
        return w ? w->GetTemplates() : false;
    };
    // The image selection step's finish and template routines.
    const auto imageStep = [] { return programWindowAs<TWNDAuto3>(QStringLiteral("TWNDAuto3")); };
    hooks.InstallTexturesFromAcabados = [imageStep] {
        TWNDAuto3 *w = imageStep();
        // For these four hooks a missing window yields true: there is nothing to install, and the
        // caller goes on as after a success.
        return w ? w->InstallTexturesFromAcabados() : true;
    };
    hooks.InstallTexturesOfChoice = [imageStep] {
        TWNDAuto3 *w = imageStep();
        return w ? w->InstallTexturesOfChoice() : true;
    };
    hooks.GetTemplatesFromAcabados = [imageStep] {
        TWNDAuto3 *w = imageStep();
        return w ? w->GetTemplatesFromAcabados() : true;
    };
    hooks.InstallTemplates = [imageStep](bool packmode, bool prod, bool tema, bool acabados) {
        TWNDAuto3 *w = imageStep();
        return w ? w->InstallTemplates(packmode, prod, tema, acabados) : true;
    };
    // Nothing assigned above takes effect until this call.
    setWizardHooks(hooks);
}

void registerWizardDialogs()
{
    // Each call builds a new dialog without a parent, so whoever asks for it has to see to its
    // deletion.
    setMyCalendarsDialogFactoryHook([] { return new TWNDMyCalendars; });
}
