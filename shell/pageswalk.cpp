/*
 * Adds pages to the open book by pressing the same buttons a user would, then checks the result by
 * the document's page count. The stage is registered through addPagesWalkStages and returns its
 * picture's file name, or an empty string when it could not be carried out.
 */
#include "pageswalk.h"

#include "photowalk.h"
#include "startwalk.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "ufrmpageshow.h"
#include "uwndaddpages.h"
#include "uwndmaquetador.h"
#include "windowregistry.h"

#include <QCoreApplication>

namespace {

// Gives null for a designer without a document too, so one test covers both.
TWNDMaquetador *pagesWalkDesigner()
{
    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    return d && d->doc ? d : nullptr;
}

// "Añadir páginas" below the strip (shown first when hidden), one step up
// in the dialog and "Aceptar".
QString walkAddPages()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *dialog = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    if (!d || !dialog || !d->FrmPageShow)
        return QString();
    TBitmapSpeedButton *add = d->FrmPageShow->button(QStringLiteral("BAddPage"));
    if (!add)
        return QString();
    if (!add->isVisible())
        if (TBitmapSpeedButton *show = d->button(QStringLiteral("BShowPages")))
            walkPressAndRelease(show);
    // Lets a strip that was just shown settle before its button is pressed.
    QCoreApplication::processEvents();
    const int before = d->doc->PageCount();
    walkPressAndRelease(add);
    QCoreApplication::processEvents();
    // The press must have opened the dialog.
    if (!dialog->rootLayout()->isVisible() || !dialog->BAdd()->Enabled())
        return QString();
    walkPressAndRelease(dialog->BAdd());
    walkPressAndRelease(dialog->Bok());
    QCoreApplication::processEvents();
    // Pressing "Aceptar" is no proof; the count must have grown.
    if (d->doc->PageCount() <= before)
        return QString();
    return QStringLiteral("11d-pages.png");
}

} // namespace

void addPagesWalkStages()
{
    addWalkStage(walkAddPages);
}
