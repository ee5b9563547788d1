/*
 * Walks through the project browser: lists the saved books, duplicates one, renames the copy and
 * opens the first book in the designer. The stages work on the browser's current selection, which
 * each leaves for the next, so they have to run in the order they are added. The saved book's name
 * is the one value kept here between stages, because duplicating moves the selection to the copy.
 * Each stage checks the browser's state after its clicks and returns an empty string when it is
 * not as expected, in several cases with a warning.
 */
#include "projectswalk.h"

#include "photowalk.h"
#include "startwalk.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "uwndmaquetador.h"
#include "uwndmain.h"
#include "uwndopenproj.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The saved book's name in the list, chosen again before it is opened.
QString &walkOriginalName()
{
    // Empty until walkProjectList fills it; walkOpenProject reads it to find the book again.
    static QString name;
    return name;
}

TWNDOpenProj *projectsWalkBrowser()
{
    return programWindowAs<TWNDOpenProj>(QStringLiteral("TWNDOpenProj"));
}

// "Mis proyectos" on the start screen, then the topmost project of the
// list, which is the book saved earlier, with its details.
QString walkProjectList()
{
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    TWNDOpenProj *browser = projectsWalkBrowser();
    Twndscreencontroller *main = wndscreencontroller();
    QWidget *open = start ? start->control(QStringLiteral("BOpen")) : nullptr;
    if (!browser || !main || !open || !open->isVisible())
        return QString();
    walkPressAndRelease(open);
    QCoreApplication::processEvents();
    // Pressing the button is not enough proof; the controller must have made the browser its
    // current form.
    if (main->currentform != browser) {
        qWarning("projects walk: the project browser did not open");
        return QString();
    }
    // Topmost is judged by position, not by order in Lprojs: visible buttons at y 90, 10 and 50
    // give the one at 10. Hidden ones do not count.
    TBitmapSpeedButton *first = nullptr;
    for (TBitmapSpeedButton *b : std::as_const(browser->Lprojs))
        if (b->isVisible() && (!first || b->y() < first->y()))
            first = b;
    if (!first) {
        qWarning("projects walk: no project listed");
        return QString();
    }
    // Shown already when the browser reselects the current project.
    if (browser->FCurrentBut != first)
        walkPressAndRelease(first);
    QCoreApplication::processEvents();
    // A chosen button alone does not pass: the description must be shown and at least one
    // thumbnail loaded.
    if (browser->FCurrentBut != first || browser->PDesc()->isHidden() || browser->Lthumbs.isEmpty()) {
        qWarning("projects walk: the saved book shows no details (state %d, %lld thumbnails)", first->tagInteger,
                 qlonglong(browser->Lthumbs.size()));
        return QString();
    }
    // Stored now, while the saved book is still the chosen one.
    walkOriginalName() = first->text();
    return QStringLiteral("17-projects.png");
}

// The rename and duplicate panel's name field and its "Aceptar".
QLineEdit *walkNameEdit(TWNDOpenProj *browser)
{
    return browser->ERenameDuplicate();
}

QWidget *walkNameOk(TWNDOpenProj *browser)
{
    return browser->BRenameDuplicateOk();
}

// The tool "Duplicar" on the saved book, its proposed name accepted: the
// copy is listed and chosen.
QString walkDuplicateProject()
{
    TWNDOpenProj *browser = projectsWalkBrowser();
    QLineEdit *edit = browser ? walkNameEdit(browser) : nullptr;
    QWidget *ok = browser ? walkNameOk(browser) : nullptr;
    if (!edit || !ok || !browser->BDuplicate()->Enabled())
        return QString();
    // Counted before the copy is made, so that exactly one more entry can be required afterwards.
    const qsizetype listed = browser->Lprojs.size();
    walkPressAndRelease(browser->BDuplicate());
    QCoreApplication::processEvents();
    // The proposed name is read while the panel is open, before accepting it, and later compared
    // with the chosen entry. An empty proposal ends the stage.
    const QString name = edit->text();
    if (!edit->isVisible() || name.isEmpty()) {
        qWarning("projects walk: the duplicate panel did not open");
        return QString();
    }
    walkPressAndRelease(ok);
    QCoreApplication::processEvents();
    // With 3 projects before, the list must now hold 4, and the chosen one must carry the proposed
    // name; a copy that is listed but not chosen fails, since the rename that follows acts on the
    // selection.
    if (browser->Lprojs.size() != listed + 1 || !browser->FCurrentBut || browser->FCurrentBut->text() != name) {
        qWarning("projects walk: the copy \"%s\" is not listed and chosen (%lld projects, chosen \"%s\")",
                 qPrintable(name), qlonglong(browser->Lprojs.size()),
                 browser->FCurrentBut ? qPrintable(browser->FCurrentBut->text()) : "none");
        return QString();
    }
    return QStringLiteral("17a-duplicated.png");
}

// The tool "Renombrar" on the copy: a new name typed over the old one.
QString walkRenameProject()
{
    TWNDOpenProj *browser = projectsWalkBrowser();
    QLineEdit *edit = browser ? walkNameEdit(browser) : nullptr;
    QWidget *ok = browser ? walkNameOk(browser) : nullptr;
    if (!edit || !ok || !browser->BRename()->Enabled())
        return QString();
    walkPressAndRelease(browser->BRename());
    QCoreApplication::processEvents();
    if (!edit->isVisible()) {
        qWarning("projects walk: the rename panel did not open");
        return QString();
    }
    edit->setFocus();
    // Without the selection the typed characters would be added to the old name, and the
    // comparison below would fail.
    edit->selectAll();
    const QString name = QStringLiteral("Mi fotolibro 2");
    for (const QChar c : name) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &release);
    }
    walkPressAndRelease(ok);
    QCoreApplication::processEvents();
    // The field must be hidden again as well: a panel still open means that the name was not
    // accepted.
    if (edit->isVisible() || !browser->FCurrentBut || browser->FCurrentBut->text() != name) {
        qWarning("projects walk: the copy was not renamed (chosen \"%s\")",
                 browser->FCurrentBut ? qPrintable(browser->FCurrentBut->text()) : "none");
        return QString();
    }
    return QStringLiteral("17b-renamed.png");
}

// The browser's "Abrir": the book in the designer with its pages.
QString walkOpenProject()
{
    TWNDOpenProj *browser = projectsWalkBrowser();
    Twndscreencontroller *main = wndscreencontroller();
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    if (!browser || !main || !designer)
        return QString();
    // The copy made before is chosen now; the saved book is the one opened.
    for (TBitmapSpeedButton *b : std::as_const(browser->Lprojs))
        if (b->isVisible() && b->text() == walkOriginalName() && browser->FCurrentBut != b) {
            // The loop is left right after the press, so it does not go on over a list that the
            // handled events may have changed.
            walkPressAndRelease(b);
            QCoreApplication::processEvents();
            break;
        }
    // Checks the selection again, because the loop above may have found no visible entry with the
    // saved name. Opening then would load the copy instead.
    if (!browser->BOpen()->Enabled() || !browser->FCurrentBut || browser->FCurrentBut->text() != walkOriginalName())
        return QString();
    walkPressAndRelease(browser->BOpen());
    // The designer takes the book over from the event loop.
    QElapsedTimer clock;
    clock.start();
    // Waits for the form to change, for at most about 20 seconds, handling events in slices of up
    // to 50 ms so that the opening can proceed.
    while (main->currentform != designer && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The designer being current is not sufficient; it must also hold a document with at least one
    // page. The warning gives the form reached and the controller's message, to tell a timeout
    // from a refused book.
    if (main->currentform != designer || !designer->doc || designer->doc->PageCount() == 0) {
        qWarning("projects walk: the book did not open in the designer (step %s, message \"%s\")",
                 main->currentform ? main->currentform->metaObject()->className() : "none",
                 qPrintable(main->LMessage()->text()));
        return QString();
    }
    return QStringLiteral("18-opened.png");
}

} // namespace

void addProjectsWalkStages()
{
    // The list stage comes first because it makes the selection and stores the name; opening comes
    // last, as it leaves the browser for the designer.
    addStartAgainWalkStage(walkProjectList);
    addStartAgainWalkStage(walkDuplicateProject);
    addStartAgainWalkStage(walkRenameProject);
    addStartAgainWalkStage(walkOpenProject);
}
