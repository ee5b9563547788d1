#pragma once

#include "tobject.h"

#include <initializer_list>

class QLineEdit;
class QWidget;
class TBitmapSpeedButton;
class TWNDDialog;

// What the designer's small dialogs share: their buttons only fire the
// dialog's events (the designer closes the dialog), a text field takes the
// focus with the caret at its end, and the buttons wear the store's look.

// Fires event with the dialog as sender when it is set. Before it, the focus
// leaves the dialog's fields and the buttons are disabled, so a second click
// fires nothing until the next Init enables them again.
void fireDisablingButtons(TWNDDialog *dialog, const TNotifyEvent &event,
                          std::initializer_list<TBitmapSpeedButton *> buttons,
                          std::initializer_list<QWidget *> fields = {});

// Enables the buttons (Init).
void enableButtons(std::initializer_list<TBitmapSpeedButton *> buttons);

// The focus in edit, nothing selected, the caret after the last character.
void focusAtEnd(QLineEdit *edit);

// The store's look for plain buttons and, with check, for toggles.
void dressDialogButtons(std::initializer_list<TBitmapSpeedButton *> buttons, bool check = false);

// A name field left empty refuses "Aceptar" or "Guardar" and says why in
// the main window's message panel; the focus goes back to the field.
void refuseEmptyName(QLineEdit *edit);

// The text in the current language (unchanged without a session).
QString dialogTranslate(const QString &text);
// Translates the dialog's root "LO".
void translateDialog(TWNDDialog *dialog);
