#pragma once

#include "uwebresource.h"

#include <QList>
#include <QStringList>

#include <functional>

class TprodAcabado;
class TWebtemplate;

// What the designer asks of the new-project wizard, which sets these once it
// is built. Unset, each answers as if the wizard had nothing to add: the
// finishes' textures and templates count as installed and the picture
// callbacks do nothing.
struct WizardHooks
{
    // The finishes step's list (LAcabados, Clearacabados, Addacabado) and
    // the theme step's template fetch, used when the session is renewed.
    std::function<QList<TprodAcabado *>()> SelAcabados;
    std::function<void()> Clearacabados;
    std::function<void(TprodAcabado *a)> Addacabado;
    std::function<bool()> GetTemplates;
    // TWNDAuto3's routines.
    std::function<bool()> InstallTexturesFromAcabados;
    std::function<bool()> InstallTexturesOfChoice;
    std::function<bool()> GetTemplatesFromAcabados;
    std::function<bool(bool packmode, bool prod, bool tema, bool acabados)> InstallTemplates;
    // The finishes step's picture callbacks, handed to the finishes reader.
    TWebresourceEndevent OnAcabadoIcoGetted;
    TWebresourceEndevent OnAcabadoSubIcoGetted;
    TWebresourceEndevent OnAcabadoImageGetted;
    TWebresourceEndevent OnAcabadoSubImageGetted;
    // The theme step's picture callbacks (main theme icon and picture, theme
    // icon and picture), handed to the themes reader on a renewal.
    TWebresourceEndevent OnThemeMainIcoGetted;
    TWebresourceEndevent OnThemeMainImageGetted;
    TWebresourceEndevent OnThemeIcoGetted;
    TWebresourceEndevent OnThemeImageGetted;
};

void setWizardHooks(WizardHooks hooks);
WizardHooks wizardHooks();

// The hooks with their neutral answers where unset.
bool InstallTexturesFromAcabados();
bool InstallTexturesOfChoice();
bool GetTemplatesFromAcabados();
bool InstallTemplates(bool packmode, bool prod, bool tema, bool acabados);
