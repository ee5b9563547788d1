#pragma once

#include "placeholderbases.h"
#include "tobject.h"
#include "ufrmpageshow.h"
#include "ufrmtools.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The designer's own small panels in one include (the page strip, the tool
// forms), with the stand-in of the personal calendars dialog, which the
// wizard's start-up replaces.

class TdtpDocument;
class TDtpPage;
class TDtpShape;

// The personal calendars dialog until the wizard's start-up hands over its
// own (setMyCalendarsDialogFactoryHook).
class MyCalendarsPlaceholder : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit MyCalendarsPlaceholder(QWidget *parent = nullptr);
};

// The designer cannot see the wizard, which makes the personal calendars
// dialog: the program's start-up sets this factory before the windows are
// made. Unset, the designer gets the placeholder.
using MyCalendarsDialogFactory = std::function<TWNDDialog *()>;
void setMyCalendarsDialogFactoryHook(MyCalendarsDialogFactory factory);
MyCalendarsDialogFactory myCalendarsDialogFactoryHook();
TWNDDialog *newMyCalendarsDialog();
