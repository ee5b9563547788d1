#pragma once

#include "placeholderbases.h"
#include "placeholderdesignerpanels.h"
#include "placeholderpanels.h"
#include "upospanel.h"
#include "uwndaddpages.h"
#include "uwndbasethumb.h"
#include "uwndconfirmproductchange.h"
#include "uwndconfirmtemplate.h"
#include "uwndconfirm.h"
#include "uwndencargar.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwndiniciorexit.h"
#include "uwndmaquetador.h"
#include "uwndmessage.h"
#include "uwndnotfilled.h"
#include "uwndpageoptions.h"
#include "uwndpalete.h"
#include "uwndbrillo.h"
#include "uwndgps.h"
#include "uwndprice.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "uwndsavereminder.h"
#include "uwndselacabados.h"
#include "uwndselcal.h"
#include "uwndselentorno.h"
#include "uwndselprod.h"
#include "uwndseltema.h"
#include "windowregistry.h"

// Placeholders of the windows whose subsystems are not built yet, each of its
// kind under its class name. A window's own library replaces its class here
// when it lands. The designer's library holds the designer, its message
// dialog, its other dialogs, the template confirmation and the personal
// calendars dialog it creates itself; the properties library the position panel; the galleries
// library the thumbnails' template form; the wizard's library the category,
// product, finishes, theme and calendar options steps and the price box; the ordering library
// the order window.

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

class TWNDVariables : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDVariables(QWidget *parent = nullptr) : PlaceholderStep(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

class TWNDInitialNumPag : public PlaceholderForm
{
    Q_OBJECT
public:
    explicit TWNDInitialNumPag(QWidget *parent = nullptr) : PlaceholderForm(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

class TWNDAuto : public PlaceholderStep, public PagedDocumentWindow
{
    Q_OBJECT
public:
    explicit TWNDAuto(QWidget *parent = nullptr) : PlaceholderStep(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
    // The working document's page count.
    int pages = 0;
    bool docHasPages() const override { return pages > 0; }
    void cleardocpages() override { pages = 0; }
};

// The image selection step. Until its window lands, "Continuar" goes on as
// the wizard will from here: the theme's first cover page as the chosen
// cover, the theme's inner templates and the product's minimum page count
// make a new project that the designer builds (a calendar's options step
// comes first).
class TWNDAuto3 : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDAuto3(QWidget *parent = nullptr) : PlaceholderStep(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
    void Init2() override;
    // Makes the new project and enters the designer; false (with the
    // failure shown) when the session lacks the product, theme or cover.
    bool goOn();
};

class TWNDOpenProj : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDOpenProj(QWidget *parent = nullptr) : PlaceholderStep(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

class TWNDAutomatic : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDAutomatic(QWidget *parent = nullptr) : PlaceholderStep(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

