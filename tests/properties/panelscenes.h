#pragma once

// What the panels' suites share: the book of every kind of object opened in
// the designer, objects found by id, the customer's clicks and keys on the
// shown window, and the undo history.

#include "designertest.h"

#include "designerviewport.h"
#include "ubasefmxdtp.h"
#include "numberbox.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpcalendar.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "upospanel.h"
#include "uwndimaprops.h"
#include "uwndscreencontroller.h"
#include "uwndtextprops.h"

#include <QApplication>
#include <QTest>

class TWNDSaveExit;

namespace panelscenes {

// The designer's product, theme and templates of a plain book (the
// product's FirstLastSimple as given), and tests/data/designer/panels.xml
// opened in it: the cover with its box, title and spine; "PHOTOS" with two
// photos (the second with a border), a red fill and a caption over a photo
// background; "VARIETY" with a photo that only its picture may change, one
// without frames, a template picture, a portrait photo with a shadow and a
// text of minimum size 13 over a catalogue background; "NONEW", a page
// without new objects; "FRAMES" with a framed and masked photo, two plain
// photos and three texts; "LAST".
// With edit, the project file is changed before the designer opens it.
TWNDMaquetador *openPanels(DesignerEnvironment &env, int firstLastSimple = 0,
                           const std::function<void(QByteArray &)> &edit = {});

// The page of that id and the object of that id on any page.
TDtpPage *pageById(TdtpDocument *doc, const QString &id);
TDtpShape *shapeById(TdtpDocument *doc, const QString &id);
template<class T>
T *shape(TdtpDocument *doc, const QString &id)
{
    return dynamic_cast<T *>(shapeById(doc, id));
}

// Shows the page of the object and selects the object as a click on it in
// the view does.
void select(TWNDMaquetador *d, TDtpShape *s);
// A click on the shown window over the object in the view.
void clickObject(TWNDMaquetador *d, TDtpShape *s);

// Scrolls the column that holds the control so that it shows.
void reveal(QWidget *control);
// A click with the left button on the shown window over the control, as
// the customer clicks.
void click(QWidget *control);
// Focus into a box, its text replaced by typed keys.
void typeInto(QWidget *box, const QString &text);
// Each character pressed and released on the window's focused control.
void typeText(QWidget *control, const QString &text);
// The key pressed and released on the focused control of the window.
void key(QWidget *control, Qt::Key k);
// The focus leaves whatever holds it, to the view.
void leave(TWNDMaquetador *d);

// The pointer on the button shows that hint through the main window;
// leaving hides it.
void expectHint(TBitmapSpeedButton *b, const QString &hint);

// The undo entries of the document.
int undos(TWNDMaquetador *d);
// The newest undo entry shown on the current page.
void undo(TWNDMaquetador *d);

// A wall calendar's product and theme, and the session's calendars from
// January to December 2027 with an empty set of personal lists.
void calendarOf2027(DesignerEnvironment &env);
// The calendar object of that month.
TDtpCalendar *monthCalendar(TWNDMaquetador *d, int month);
// A click on the shown window over that day of the calendar.
void clickDay(TWNDMaquetador *d, TDtpCalendar *c, int day);
// The customer's text on a day of a calendar: the day clicked, its text
// box clicked, all of it selected and replaced by the text (none: cleared).
void typeOnDay(TWNDMaquetador *d, TDtpCalendar *c, int day, const QString &text);
// "←" and "Volver al inicio" clicked on the shown window, as the customer
// leaves the designer; answers the save question's window, shown or not
// (none when "Volver al inicio" did not show).
TWNDSaveExit *leaveForTheStart(Twndscreencontroller *main);
// The dialog shown in the designer's overlay.
bool shownInDesigner(TWNDMaquetador *d, TWNDDialog *dialog);

} // namespace panelscenes
