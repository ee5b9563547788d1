/*
 * Builds the program's top windows and registers each under its class name, the key by which other
 * code finds it. The work comes in two steps: the main window with the kinds, dialogs and links
 * that must be set up around it, then the rest from a table of names paired with functions that
 * make the window on demand. The registry of program windows is the state both steps share: the
 * table's functions look there first and make nothing when the name is taken. The first step has
 * to run before the second.
 */
#include "windowtable.h"

#include "orderingsetup.h"
#include "programwindows.h"
#include "textcalendarkinds.h"
#include "uwndscreencontroller.h"
#include "uwndmycalendars.h"
#include "uwndwaituploads.h"
#include "uwndxat.h"
#include "deferredwindows.h"
#include "windowregistry.h"
#include "wizardsetup.h"

namespace {

// Makes the window at once, without asking whether the name is already registered, so a second
// call with the same name would build a second window. T needs a constructor that takes no
// arguments.
template<class T>
void create(const char *name)
{
    setProgramWindow(QString::fromLatin1(name), new T);
}

// A window of the table that the first step does not need. One that exists
// by the time it would be made (the main window makes the upload wait
// dialog at its creation) stays the one instance.
template<class T>
DeferredWindow later(const char *name)
{
    // The registry is asked when make runs, not when the table is built, so a window registered in
    // between still counts. The lambda keeps only the pointer to name, not its characters: pass a
    // string literal or other text that outlives the entry.
    return {QString::fromLatin1(name), [name]() -> QWidget * {
                return existingProgramWindow(QString::fromLatin1(name)) ? nullptr : new T;
            }};
}

} // namespace

// A list of names only: the functions below that create windows do not read it. A window added or
// moved here needs the same change in laterWindowTable, whose rows follow this order from the
// second name on.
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

// Meant to run once per program, since the main window is made without a check for an existing
// one.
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

// Building the table makes no window. Each row gives the class twice, as type and as text, and the
// two must agree: the text is what the registry is searched for and what the window is registered
// under.
std::vector<DeferredWindow> laterWindowTable()
{
    return {
        later<Twndfilled>("Twndfilled"),
        later<Twndpalete>("Twndpalete"),
        later<TWNDVariables>("TWNDVariables"),
        later<TWNDXat>("TWNDXat"),
        later<TWNDInitialNumPag>("TWNDInitialNumPag"),
        later<TWNDAuto>("TWNDAuto"),
        later<TWNDAuto3>("TWNDAuto3"),
        later<TWNDMaquetador>("TWNDMaquetador"),
        later<Twndbasethumb>("Twndbasethumb"),
        later<TWNDMessage>("TWNDMessage"),
        later<TWNDSaveExit>("TWNDSaveExit"),
        later<TWNDPosPanel>("TWNDPosPanel"),
        later<TWNDSelEntorno>("TWNDSelEntorno"),
        later<Twnddownloadtemplateprogress>("Twnddownloadtemplateprogress"),
        later<TWNDprice>("TWNDprice"),
        later<TWNDSelAcabados>("TWNDSelAcabados"),
        later<TWNDGPS>("TWNDGPS"),
        later<Twndseltema>("Twndseltema"),
        later<TWNDOpenProj>("TWNDOpenProj"),
        later<TWNDWaitUploads>("TWNDWaitUploads"),
        later<TWNDNotFilled>("TWNDNotFilled"),
        later<TWNDMyCalendars>("TWNDMyCalendars"),
        later<TWNDSaveCalendar>("TWNDSaveCalendar"),
        later<TWNDSave>("TWNDSave"),
        later<TWNDAutomatic>("TWNDAutomatic"),
        later<Twndselprod>("Twndselprod"),
        later<TWNDConfirmTemplate>("TWNDConfirmTemplate"),
        later<Twndconfirmproductchange>("Twndconfirmproductchange"),
        later<Twndconfirm>("Twndconfirm"),
        later<TWNDEncargar>("TWNDEncargar"),
        later<TWNDAddPages>("TWNDAddPages"),
        later<TWNDSaveReminder>("TWNDSaveReminder"),
        later<Twndbrillo>("Twndbrillo"),
        later<TWNDIniciOrExit>("TWNDIniciOrExit"),
        later<TWNDPageOptions>("TWNDPageOptions"),
        later<TWNDSelCal>("TWNDSelCal")
    };
}

void createLaterWindows()
{
    // Each window is registered before the next is made, so a later constructor can already find
    // the earlier ones. A null from make means the name is taken, and the registered window is
    // left in place: if the main window has made TWNDWaitUploads, that row is passed over and the
    // loop goes on to TWNDNotFilled.
    for (const DeferredWindow &w : laterWindowTable())
        if (QWidget *window = w.make())
            setProgramWindow(w.className, window);
}

void createStartupWindows()
{
    createFirstStepWindows();
    createLaterWindows();
}
