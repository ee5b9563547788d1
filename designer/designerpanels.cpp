/*
 * Holds one replaceable factory for the personal calendars dialog: newMyCalendarsDialog calls it
 * when set and otherwise makes the placeholder, so a factory set later does not change dialogs
 * already made.
 */
#include "designerpanels.h"

#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "usession.h"

#include <QGraphicsRectItem>

MyCalendarsPlaceholder::MyCalendarsPlaceholder(QWidget *parent) : PlaceholderDialog(parent)
{
    setObjectName(QStringLiteral("TWNDMyCalendars"));
    buildRoot();
    RegisterReadyForm(this);
}

namespace {

MyCalendarsDialogFactory &myCalendarsFactorySlot()
{
    // Created on first use, so it is ready whichever caller comes first.
    static MyCalendarsDialogFactory factory;
    return factory;
}

} // namespace

void setMyCalendarsDialogFactoryHook(MyCalendarsDialogFactory factory)
{
    myCalendarsFactorySlot() = std::move(factory);
}

MyCalendarsDialogFactory myCalendarsDialogFactoryHook()
{
    return myCalendarsFactorySlot();
}

TWNDDialog *newMyCalendarsDialog()
{
    return myCalendarsFactorySlot() ? myCalendarsFactorySlot()() : new MyCalendarsPlaceholder;
}
