/*
 * Keeps one program-wide set of wizard callbacks and forwards calls to them, answering true where
 * a callback is unset.
 */
#include "wizardhooks.h"

namespace {

WizardHooks &theWizardHooks()
{
    static WizardHooks h;
    return h;
}

} // namespace

// Replaces the whole set: a hook left empty in the argument becomes unset even if it was set
// before.
void setWizardHooks(WizardHooks hooks)
{
    theWizardHooks() = std::move(hooks);
}

// Returns a copy, so changing it does not affect the stored hooks.
WizardHooks wizardHooks()
{
    return theWizardHooks();
}

bool InstallTexturesFromAcabados()
{
    const auto &h = theWizardHooks().InstallTexturesFromAcabados;
    return h ? h() : true;
}

bool InstallTexturesOfChoice()
{
    const auto &h = theWizardHooks().InstallTexturesOfChoice;
    return h ? h() : true;
}

bool GetTemplatesFromAcabados()
{
    const auto &h = theWizardHooks().GetTemplatesFromAcabados;
    return h ? h() : true;
}

bool InstallTemplates(bool packmode, bool prod, bool tema, bool acabados)
{
    const auto &h = theWizardHooks().InstallTemplates;
    return h ? h(packmode, prod, tema, acabados) : true;
}
