#pragma once

#include "placeholderbases.h"
#include "tobject.h"
#include "ufrmpageshow.h"
#include "ufrmtools.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// The designer's own dialogs whose designs are not built yet stand in their
// places; the page strip and the undo history are included for their users.

class TdtpDocument;
class TDtpPage;
class TDtpShape;

// The page deletion dialog.
class TWNDDelPages : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit TWNDDelPages(QWidget *parent = nullptr);
};

// The personal calendars dialog.
class TWNDMyCalendars : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit TWNDMyCalendars(QWidget *parent = nullptr);
};
