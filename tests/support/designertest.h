#pragma once

// The designer's test fixture: the window test environment with the
// laboratory server serving tests/data/server/store, the main window shown,
// the designer and its message dialog registered as the program registers
// them, and a store, theme and templates that the test shapes. A project is
// opened from tests/data/designer (or built new) by making the designer the
// current step, as the main window does.

#include "windowtest.h"

#include "ubasecalendar.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "placeholderbases.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndmessage.h"
#include "windowregistry.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QGraphicsScene;
class QMimeData;
class TWNDMaquetador;

namespace designertest {

// One object of a template page, in millimetres.
struct ShapeSpec
{
    enum Kind { slot, featuredSlot, text, calendar, fixedImage };
    Kind kind = slot;
    float x = 0, y = 0, w = 0, h = 0;
    int month = 1;      // calendar
    QString font;       // text
    QString id;         // empty: a fresh one
};

// One template page: its size and objects.
struct PageSpec
{
    float w = 300, h = 200;
    QList<ShapeSpec> shapes;
    QString id; // empty: a fresh one
};

// A template with the pages; its pages' data is the template. The caller
// puts it into a list the session owns.
TWebtemplate *makeTemplate(const QString &name, const QString &date, const QList<PageSpec> &pages);

// The ids of the calendar pages of a book of January to December: one page
// per month, each with one calendar of that month.
QList<PageSpec> monthPages(float w, float h);

// A window of the program made, registered under its class name and
// skinned from the resource folder, as the start-up makes it.
template<class T>
T *registerWindow(const QString &className, const QString &resourceFolder)
{
    auto *w = new T;
    setProgramWindow(className, w);
    w->LoadRes(resourceFolder);
    return w;
}

// A plain step standing where another step would: one that a tested step
// is left for or leads to.
class NeutralStep : public PlaceholderStep
{
public:
    NeutralStep()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

// A drag arriving over a point of a page's scene as the pointer brings it:
// enter, move, drop; whether the drop was taken.
bool dropOnPageScene(QGraphicsScene *scene, QMimeData *data, QPointF at);

// The photo of file, listed in "Mis fotos", dragged onto a new photo box of
// the cover; the box holding it, or null (with the failure added) when the
// cover, the thumbnail or the drop was missing.
TDtpImage *dropPhotoOnANewCoverBox(TWNDMaquetador *d, const QString &file);

// The designer left, its session ending: once the session's workers ended,
// the end's timer fires on its own and its work (the session freed, and
// renewed unless the program closes) has run. False when it never did.
bool sessionEndRan(TWNDMaquetador *d);

// The designer, its message window and its other dialogs made and
// registered as the start-up makes them, the resource folder handed to the
// designer as the main window's store look does, with the
// text and calendar kinds known to the page objects; for fixtures that
// reach the real designer from another step.
struct DesignerWindows
{
    TWNDMaquetador *designer = nullptr;
    TWNDMessage *message = nullptr;
};
DesignerWindows registerDesignerWindows(const QString &resourceFolder);

} // namespace designertest

class DesignerEnvironment : public WindowTestEnvironment
{
public:
    // The store files of tests/data/server/store, and the extra replies.
    explicit DesignerEnvironment(std::initializer_list<testsupport::LabServerWithFiles::File> extra = {});
    ~DesignerEnvironment();

    TSession *session() const { return TSession::instance(); }
    testsupport::LabServerWithFiles &server() { return *m_server; }

    // The product of the store the environment holds (made on first use):
    // apptype, its name "Libro de prueba", environment and category of its
    // own; the session's current product.
    TWebproduct *product(int apptype = 0);
    // The current theme, in the session's main themes.
    TWebTheme *theme();
    // The session's current project record: its file inside PROJECTS.
    QString projectFile(const QString &id) const;

    // The cover template chosen in the wizard (its first page is the chosen
    // cover page) and the inner templates: they go into the session's theme
    // lists, the cover also becomes selectionstapa and, with initial, the
    // wizard's initial cover.
    void chooseCover(TWebtemplate *cover, bool initial = true);
    void chooseInner(TWebtemplate *singles, TWebtemplate *spreads);

    // Copies tests/data/designer/<name>.xml (and its folder, when there is
    // one) into PROJECTS under id and makes it the session's project.
    void useSavedProject(const QString &name, const QString &id);
    // A project that has no file yet.
    void useNewProject(const QString &id, const QString &name = QStringLiteral("Proyecto nuevo"));

    // Makes the designer the current step (Init, Init2); true when it became
    // current.
    bool enterDesigner();

    TWNDMaquetador *designer = nullptr;
    TWNDMessage *message = nullptr;

    // What the price box registered under "TWNDprice" answers (the program's
    // box lies above the designer's library): the price, or with
    // priceError set that exception. calls counts its questions.
    float price = 0;
    QString priceError;
    int priceCalls = 0;

    // What TWNDMessage shows now, empty when it is not shown.
    QString shownMessage() const;

private:
    testsupport::LabServerWithFiles *m_server = nullptr;
};
