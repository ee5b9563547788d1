/*
 * Carries the wizard from the image selection step to the designer. Init2 turns the main window's
 * next button into "Continuar", and a click on it runs goOn, which fills the shared TSession with
 * cover, templates, page count and project data before changing step. Product and theme have to be
 * in the session by then.
 */
#include "placeholderwindows.h"

#include "busyscope.h"
#include "exceptions.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwndscreencontroller.h"

#include <QDir>

void TWNDAuto3::Init2()
{
    // The base wires the back button; the rest sets up the next one.
    PlaceholderStep::Init2();
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    TBitmapSpeedButton *next = main->BNext();
    next->settext(TSession::classTranslate(QStringLiteral("Continuar")));
    next->show();
    next->SetEnabled(true);
    next->OnClick = [this](TObject *) { goOn(); };
    // The button belongs to the main window and is shared between steps, so an empty handler
    // replaces whatever was set before.
    next->OnMouseEnter = [](TObject *) {};
}

bool TWNDAuto3::goOn()
{
    Twndscreencontroller *main = wndscreencontroller();
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    TSession *s = TSession::instance();
    if (!main || !designer)
        return false;
    try {
        // Lives only inside the try block, so it has ended before the catch block shows its
        // message.
        BusyScope busy(main);
        if (!s->prod || !s->theme)
            throw Exception(QStringLiteral("No product or theme chosen"));
        // The first cover page, chosen; the wizard's cover is that page.
        const QList<TWebtemplate *> &covers = s->LTapaTemplates.fromtheme.LDobles;
        // Both the list of covers and the first cover's own list may be empty, and first() needs
        // an element in each.
        if (covers.isEmpty() || covers.first()->L.isEmpty())
            throw Exception(QStringLiteral("The theme has no cover"));
        s->selectionstapa.template_ = covers.first()->L.first();
        // A fresh document each time, so nothing of a previously chosen cover remains in it.
        s->initialtapa = std::make_unique<XmlDocument>();
        s->selectionstapa.template_->savetonode(s->initialtapa->createDocumentElement("xml"), false, {}, s->userid);
        s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
        s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
        // The minimum page count.
        qint32 minpag = 0, maxpag = 0;
        s->prod->findpaginespossibles(minpag, maxpag, nullptr);
        s->initialnumpages = minpag;
        // A new project.
        QDir().mkpath(TSession::GetAppDir() + DIR_PROJECTS);
        // A new GUID gives each project a file of its own.
        s->currentproj->filename = TSession::GetAppDir() + DIR_PROJECTS + NewGuidString() + QStringLiteral(".xml");
        s->currentproj->name = s->Translate(s->prod->apptype == 2 ? QStringLiteral("Mi calendario")
                                                                  : QStringLiteral("Mi fotolibro"));
        s->currentproj->fromautomatic = false;
        designer->InstallFonts();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("TWNDAuto3:") + exceptionMessage(e), true);
        main->showmessage(exceptionMessage(e));
        return false;
    }
    // A calendar sets its options in its own step before the designer.
    TBookForm *to = designer;
    // If the calendar step is not found, the designer stays the target.
    if (s->prod->apptype == 2)
        if (auto *calendar = programWindowAs<TBookForm>(QStringLiteral("TWNDSelCal")))
            to = calendar;
    ChangeStep(this, to);
    // Reports whether the main window really arrived at the target, not merely that a change was
    // requested.
    return main->currentform == to;
}
