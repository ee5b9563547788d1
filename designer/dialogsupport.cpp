/*
 * Gives the dialogs common steps for firing events, placing focus, styling and translating.
 * Styling and messages go through the main window controller and are skipped when there is none;
 * translation goes through the session.
 */
#include "dialogsupport.h"

#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "usession.h"
#include "uwndscreencontroller.h"

#include <QLineEdit>

void fireDisablingButtons(TWNDDialog *dialog, const TNotifyEvent &event,
                          std::initializer_list<TBitmapSpeedButton *> buttons, std::initializer_list<QWidget *> fields)
{
    // Returning here leaves the buttons enabled, as no handler will come to reopen the dialog.
    if (!event)
        return;
    // Losing the focus makes a line edit finish its editing before the handler reads it.
    for (QWidget *f : fields)
        if (f->hasFocus())
            f->clearFocus();
    // Done before the event: disabling afterwards would undo an Init run by the handler.
    for (TBitmapSpeedButton *b : buttons)
        b->SetEnabled(false);
    event(dialog);
}

void enableButtons(std::initializer_list<TBitmapSpeedButton *> buttons)
{
    for (TBitmapSpeedButton *b : buttons)
        b->SetEnabled(true);
}

void focusAtEnd(QLineEdit *edit)
{
    edit->setFocus();
    edit->deselect();
    edit->setCursorPosition(int(edit->text().size()));
}

void dressDialogButtons(std::initializer_list<TBitmapSpeedButton *> buttons, bool check)
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    for (TBitmapSpeedButton *b : buttons) {
        if (check)
            main->LoadCheckButton(b, true);
        else
            main->LoadButStyle(b, true, false);
    }
}

void refuseEmptyName(QLineEdit *edit)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(dialogTranslate(QStringLiteral("Introduce un nombre")));
    if (edit)
        edit->setFocus();
}

QString dialogTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

void translateDialog(TWNDDialog *dialog)
{
    if (!TSession::InstanceIsNull())
        if (QWidget *root = dialog->rootLayout())
            TSession::instance()->TranslateFMXObject(root);
}
