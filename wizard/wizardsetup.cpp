#include "wizardsetup.h"

#include "placeholderdesignerpanels.h"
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
    h.OnProdThemeImageGetted = themePictureHandlers().OnProdThemeImageGetted;
    h.OnIcoprodGetted = stepHandler(QStringLiteral("Twndselprod"), &Twndselprod::OnIcoprodGetted);
    return h;
}

void connectWizardWindows()
{
    setCataloguePictureHandlers(wizardCataloguePictureHandlers());
    WizardHooks hooks = wizardHooks();
    const FinishPictureHandlers finishes = finishPictureHandlers();
    hooks.OnAcabadoIcoGetted = finishes.OnIcoGetted;
    hooks.OnAcabadoSubIcoGetted = finishes.OnSubIcoGetted;
    hooks.OnAcabadoImageGetted = finishes.OnImageGetted;
    hooks.OnAcabadoSubImageGetted = finishes.OnSubImageGetted;
    setWizardHooks(hooks);
}

void registerWizardDialogs()
{
    setMyCalendarsDialogFactoryHook([] { return new TWNDMyCalendars; });
}
