#include "wizardhooks.h"

namespace {

WizardHooks &theWizardHooks()
{
    static WizardHooks h;
    return h;
}

} // namespace

void setWizardHooks(WizardHooks hooks)
{
    theWizardHooks() = std::move(hooks);
}

WizardHooks wizardHooks()
{
    return theWizardHooks();
}

int AdjustAutoPagesToAllowedCount(int FirstLastSimple, int minpag, int maxpag, const QStringList &allowed,
                                  int current, const QList<TWebtemplate *> &spreads, QList<TPageInfo *> &pages,
                                  QList<TDocImageInfo *> &used, float imasPerPage)
{
    const auto &h = theWizardHooks().AdjustAutoPagesToAllowedCount;
    return h ? h(FirstLastSimple, minpag, maxpag, allowed, current, spreads, pages, used, imasPerPage) : current;
}

bool InstallTexturesFromAcabados()
{
    const auto &h = theWizardHooks().InstallTexturesFromAcabados;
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
