#include "windowtable.h"

#include "orderingsetup.h"
#include "programwindows.h"
#include "textcalendarkinds.h"
#include "uwndscreencontroller.h"
#include "uwndmycalendars.h"
#include "uwndwaituploads.h"
#include "uwndxat.h"
#include "windowregistry.h"
#include "wizardsetup.h"

namespace {

template<class T>
void create(const char *name)
{
    setProgramWindow(QString::fromLatin1(name), new T);
}

} // namespace

const QStringList &startupWindowOrder()
{
    static const QStringList order = {
        QStringLiteral("Twndscreencontroller"),
        QStringLiteral("Twndfilled"),
        QStringLiteral("Twndpalete"),
        QStringLiteral("TWNDVariables"),
        QStringLiteral("TWNDXat"),
        QStringLiteral("TWNDInitialNumPag"),
        QStringLiteral("TWNDAuto"),
        QStringLiteral("TWNDAuto3"),
        QStringLiteral("TWNDMaquetador"),
        QStringLiteral("Twndbasethumb"),
        QStringLiteral("TWNDMessage"),
        QStringLiteral("TWNDSaveExit"),
        QStringLiteral("TWNDPosPanel"),
        QStringLiteral("TWNDSelEntorno"),
        QStringLiteral("Twnddownloadtemplateprogress"),
        QStringLiteral("TWNDprice"),
        QStringLiteral("TWNDSelAcabados"),
        QStringLiteral("TWNDGPS"),
        QStringLiteral("Twndseltema"),
        QStringLiteral("TWNDOpenProj"),
        QStringLiteral("TWNDWaitUploads"),
        QStringLiteral("TWNDNotFilled"),
        QStringLiteral("TWNDMyCalendars"),
        QStringLiteral("TWNDSaveCalendar"),
        QStringLiteral("TWNDSave"),
        QStringLiteral("TWNDAutomatic"),
        QStringLiteral("Twndselprod"),
        QStringLiteral("TWNDConfirmTemplate"),
        QStringLiteral("Twndconfirmproductchange"),
        QStringLiteral("Twndconfirm"),
        QStringLiteral("TWNDEncargar"),
        QStringLiteral("TWNDAddPages"),
        QStringLiteral("TWNDSaveReminder"),
        QStringLiteral("Twndbrillo"),
        QStringLiteral("TWNDIniciOrExit"),
        QStringLiteral("TWNDPageOptions"),
        QStringLiteral("TWNDSelCal")};
    return order;
}

void createFirstStepWindows()
{
    // The page objects' factory knows the text and calendar kinds before any
    // window opens a document.
    registerTextCalendarKinds();
    // The designer makes the wizard's personal calendars dialog.
    registerWizardDialogs();
    create<Twndscreencontroller>("Twndscreencontroller");
    // The links between windows look their windows up when they are used.
    connectWizardWindows();
    connectOrderingWindows();
}

void createLaterWindows()
{
    create<Twndfilled>("Twndfilled");
    create<Twndpalete>("Twndpalete");
    create<TWNDVariables>("TWNDVariables");
    create<TWNDXat>("TWNDXat");
    create<TWNDInitialNumPag>("TWNDInitialNumPag");
    create<TWNDAuto>("TWNDAuto");
    create<TWNDAuto3>("TWNDAuto3");
    create<TWNDMaquetador>("TWNDMaquetador");
    create<Twndbasethumb>("Twndbasethumb");
    create<TWNDMessage>("TWNDMessage");
    create<TWNDSaveExit>("TWNDSaveExit");
    create<TWNDPosPanel>("TWNDPosPanel");
    create<TWNDSelEntorno>("TWNDSelEntorno");
    create<Twnddownloadtemplateprogress>("Twnddownloadtemplateprogress");
    create<TWNDprice>("TWNDprice");
    create<TWNDSelAcabados>("TWNDSelAcabados");
    create<TWNDGPS>("TWNDGPS");
    create<Twndseltema>("Twndseltema");
    create<TWNDOpenProj>("TWNDOpenProj");
    // The main window made it at its creation; it stays the one instance.
    if (!programWindow(QStringLiteral("TWNDWaitUploads")))
        create<TWNDWaitUploads>("TWNDWaitUploads");
    create<TWNDNotFilled>("TWNDNotFilled");
    create<TWNDMyCalendars>("TWNDMyCalendars");
    create<TWNDSaveCalendar>("TWNDSaveCalendar");
    create<TWNDSave>("TWNDSave");
    create<TWNDAutomatic>("TWNDAutomatic");
    create<Twndselprod>("Twndselprod");
    create<TWNDConfirmTemplate>("TWNDConfirmTemplate");
    create<Twndconfirmproductchange>("Twndconfirmproductchange");
    create<Twndconfirm>("Twndconfirm");
    create<TWNDEncargar>("TWNDEncargar");
    create<TWNDAddPages>("TWNDAddPages");
    create<TWNDSaveReminder>("TWNDSaveReminder");
    create<Twndbrillo>("Twndbrillo");
    create<TWNDIniciOrExit>("TWNDIniciOrExit");
    create<TWNDPageOptions>("TWNDPageOptions");
    create<TWNDSelCal>("TWNDSelCal");
}

void createStartupWindows()
{
    createFirstStepWindows();
    createLaterWindows();
}
