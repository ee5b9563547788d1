#include "placeholderdesignerpanels.h"

#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "usession.h"

#include <QGraphicsRectItem>

TWNDDelPages::TWNDDelPages(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    RegisterReadyForm(this);
}

TWNDMyCalendars::TWNDMyCalendars(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    RegisterReadyForm(this);
}
