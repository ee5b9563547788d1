#pragma once

#include "placeholderbases.h"
#include "designerpanels.h"
#include "propertypanels.h"
#include "upospanel.h"
#include "uwndaddpages.h"
#include "uwndauto.h"
#include "uwndauto3.h"
#include "uwndautomatic.h"
#include "uwndbasethumb.h"
#include "uwndconfirmproductchange.h"
#include "uwndconfirmtemplate.h"
#include "uwndconfirm.h"
#include "uwndencargar.h"
#include "uwndopenproj.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwndiniciorexit.h"
#include "uwndmaquetador.h"
#include "uwndmessage.h"
#include "uwndnotfilled.h"
#include "uwndpageoptions.h"
#include "uwndpalete.h"
#include "uwndbrillo.h"
#include "uwndgps.h"
#include "uwndinitialnumpag.h"
#include "uwndprice.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "uwndvariables.h"
#include "uwndsavereminder.h"
#include "uwndselacabados.h"
#include "uwndselcal.h"
#include "uwndselentorno.h"
#include "uwndselprod.h"
#include "uwndseltema.h"
#include "windowregistry.h"

// The window classes the start-up's table makes (windowtable.cpp), in one
// include. Each window's own library provides its class: the designer's the
// designer, its message dialog, its other dialogs, the template confirmation
// and the personal calendars dialog it creates itself; the properties library
// the position panel; the galleries library the thumbnails' template form;
// the wizard's library the category, product, finishes, theme, image
// selection, automatic summary, calendar options, theme variables and cover
// steps, the initial page count form and the price box; the ordering library
// the order window and the project browser. The one window whose design is
// not built stays a placeholder of its kind under its class name:

class Twndfilled : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit Twndfilled(QWidget *parent = nullptr) : PlaceholderDialog(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

