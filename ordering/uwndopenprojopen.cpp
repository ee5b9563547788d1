// Opening a listed project in the designer and ordering it from the project
// browser, with the two routines both share: the theme's templates and the
// project's fonts.
#include "uwndopenproj.h"
#include "uwndseltema.h"

#include "busyscope.h"
#include "exceptions.h"
#include "fileio.h"
#include "networkerrors.h"
#include "projectheader.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubasedocument.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "udtpcalendar.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usession.h"
#include "usettings.h"
#include "uwebcalico.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndcistell.h"
#include "uwndencargar.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "wizardforwards.h"
#include "ufrmtemplatesshow.h"
#include "ustrutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace {

// Holds the one set of hooks for the whole program, made on the first call. It returns a
// reference, so setOpenProjDesignerHooks replaces the set in place and the helpers below see the
// change at their next call.
OpenProjDesignerHooks &openProjHooksSlot()
{
    static OpenProjDesignerHooks hooks;
    return hooks;
}

// Looks the designer up anew at each use instead of keeping a pointer. The result can be null when
// no such window is registered, so the helpers below test it before using it.
TWNDMaquetador *openProjDesigner()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

// A hook that is set replaces the designer window entirely. With neither a hook nor a window the
// answer is false, the same as a failed install. Both callers pass over the result and let
// CheckProjectFonts decide.
bool designerInstallFonts()
{
    if (const auto &h = openProjHooksSlot().InstallFonts)
        return h();
    TWNDMaquetador *d = openProjDesigner();
    return d && d->InstallFonts();
}

// False covers a failed load as well as no designer at all. OrderFromBrowser can't tell the two
// apart and asks the server for its connection to choose what to report.
bool designerLoadInternal()
{
    if (const auto &h = openProjHooksSlot().LoadInternal)
        return h();
    TWNDMaquetador *d = openProjDesigner();
    return d && d->LoadInternal();
}

bool designerSaveInternal()
{
    if (const auto &h = openProjHooksSlot().SaveInternal)
        return h();
    TWNDMaquetador *d = openProjDesigner();
    return d && d->SaveInternal();
}

void designerClearMakerThumb()
{
    if (const auto &h = openProjHooksSlot().clearMakerThumbGetted)
        return h();
    if (TWNDMaquetador *d = openProjDesigner())
        d->FOnMakerThumbGetted = nullptr;
}

// Without a hook the designer is looked up as a TBookForm, which is enough for the step change;
// the other helpers need the full designer type.
void designerEnter(TBookForm *from)
{
    if (const auto &h = openProjHooksSlot().enter)
        return h(from);
    ChangeStep(from, programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador")));
}

QString trOpen(const QString &text)
{
    return TSession::instance()->Translate(text);
}

// The listed book takes up the way it was made: a book of the automatic
// build keeps the automatic template switches (the designer's "Plantillas",
// the galleries, the order's cover), any other the manual ones. A header
// that cannot be read counts as a book made by hand.
void takeUpHowTheBookWasMade(const QString &file)
{
    TSession *s = TSession::instance();
    bool automatic = false;
    try {
        // When this throws, automatic keeps its false, so the failure only costs a log entry and
        // the opening goes on.
        automatic = GetDocInfo(file).fromautomatic;
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("GetDocInfo:") + exceptionMessage(e), true);
    }
    // Written after a failed read too, so the value of a book opened earlier never stays behind.
    s->currentproj->fromautomatic = automatic;
}

// The contents are cleared first and the list itself is released after. The reset leaves the
// holder empty, so a second call finds nothing to do.
void dropAutoPages()
{
    TSession *s = TSession::instance();
    if (s->LAutoPagesInfo.LTemplates) {
        ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
        s->LAutoPagesInfo.LTemplates.reset();
    }
}

} // namespace

// Replaces the whole set and merges nothing: a part left unset in the new hooks goes back to the
// designer window, even if the earlier set had it. Passing an empty set therefore undoes all
// hooks.
void setOpenProjDesignerHooks(OpenProjDesignerHooks hooks)
{
    openProjHooksSlot() = std::move(hooks);
}

// Gives a copy, so a caller can keep the present hooks, install others and put the first ones back
// later.
OpenProjDesignerHooks openProjDesignerHooks()
{
    return openProjHooksSlot();
}

// Rebuilds the theme's cover and spine templates in a fixed order: the selections let go of their
// templates, the theme lists are cleared, the lists are fetched again, and the spine selections
// are filled from them. Clearing the lists first would leave the selections referring to templates
// that are being cleared. On failure it has already stopped the wait animation and gone offline,
// so callers only restore their buttons.
bool TWNDOpenProj::LoadThemeTemplates()
{
    TSession *s = TSession::instance();
    // 1.
    s->selectionstapa.template_ = nullptr;
    s->selectionscos.template_dobles.clear();
    s->selectionscos.template_simples.clear();
    // 2.
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.LDobles);
    // 3.
    if (s->userid != AdminUserId) {
        // Read outside the try so that the log entry in the handler can name the theme; it is
        // empty when no theme is chosen.
        const QString themeid = s->theme ? s->theme->id : QString();
        try {
            fetchThemeTemplates();
        } catch (const std::exception &e) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->AniWaitStop();
            shellLog(QStringLiteral("GetTemplates:") + themeid + QLatin1Char(':') + exceptionMessage(e),
                     IsNonNetworkError(e));
            if (Twndscreencontroller *main = wndscreencontroller())
                main->SetOffline(nullptr);
            // Leaves before step 4, so the spine selections stay empty after a failed fetch.
            return false;
        }
    }
    // 4.
    s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
    s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
    return true;
}

// Passes only if each font the project file uses has an entry of exactly the same name in
// LFontsPredef. If the file uses A and B and the list holds only A, A is found, B is logged and
// the answer is false. A project without fonts passes; with no list at all, the first font fails.
// It gives no message itself, so the caller must show one.
bool TWNDOpenProj::CheckProjectFonts()
{
    TSession *s = TSession::instance();
    QStringList fonts;
    try {
        GetDocFonts(s->currentproj->filename, fonts);
    } catch (const std::exception &e) {
        // A file that cannot be read now cannot be opened either.
        shellLog(QStringLiteral("checkfonterror:") + exceptionMessage(e), false);
        return false;
    }
    for (const QString &font : std::as_const(fonts)) {
        bool found = false;
        if (s->LFontsPredef)
            for (const TWebFont *f : *s->LFontsPredef)
                if (f->name == font) {
                    found = true;
                    break;
                }
        if (!found) {
            shellLog(QStringLiteral("checkfonterror:") + font, false);
            return false;
        }
    }
    return true;
}

// The answer of the server to whether the customer owns the project; a
// question that fails counts as not owner, so nobody opens or orders a
// project of another customer because the server could not be asked.
bool TWNDOpenProj::ownsProject(const QString &filename)
{
    TSession *s = TSession::instance();
    // This user and an offline session get a yes without a question to the server. That lets
    // BNextClick carry on offline, while OrderFromBrowser comes here only once Online holds. Both
    // refusals below show their own message, so callers must not add another.
    if (s->userid == VirtualUserId)
        return true;
    THttpUtil *http = THttpUtil::instance();
    if (!http->Online)
        return true;
    try {
        ServerCallScope call;
        if (http->IsUserDocOwner(filename, s->userid))
            return true;
        host()->showmessage(trOpen(QStringLiteral("Este proyecto es propiedad de otro usuario")));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("IsUserDocOwner:") + exceptionMessage(e), true);
        host()->showmessage(trOpen(QStringLiteral("No se puede comprobar la propiedad del proyecto")));
    }
    return false;
}

// The common way out of BNextClick once the templates are loaded: it stops the animation and gives
// back the opening controls and the previous-step button. It returns nothing, which lets callers
// write it as their return statement.
void TWNDOpenProj::endOpening()
{
    Twndscreencontroller *main = host();
    main->AniWaitStop();
    openEnabled(true);
    main->BPrior()->SetEnabled(true);
}

void TWNDOpenProj::repairPanel()
{
    // Centres the panel in the scaled root: with a root of 1000 by 600 and a panel of 400 by 250
    // it lands at 300, 175. It is worked out at each showing, so a resized window is taken into
    // account.
    PRepair()->move((scaleRoot()->width() - PRepair()->width()) / 2, (scaleRoot()->height() - PRepair()->height()) / 2);
    PRepair()->show();
    PRepair()->raise();
}

// Loads what a product of apptype 2 needs and answers true at once for any other product. Each
// piece is fetched only if the session's Calendar lacks it, so a later opening reuses it, and
// pieces obtained before a failure are kept for the next try. A failure shows its own message
// here; the caller only ends the opening.
bool TWNDOpenProj::openCalendarMaterial()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *http = THttpUtil::instance();
    if (!s->prod || s->prod->apptype != 2)
        return true;
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    TCalendarConfig &cal = *s->Calendar;
    // Set by a newly obtained collection name or a new download. Either one makes LoadIcos run
    // after both steps, when the folder has been dealt with; if neither happened, the icons are
    // not loaded again.
    bool newIcons = false;
    // 9.1
    if (cal.icos.isEmpty()) {
        try {
            ServerCallScope call;
            QString colec;
            QList<TwebCalIco *> icons = http->GetCalendarsCliparts(s->storeid, colec);
            // The call hands over icon objects that this code owns. Only the collection name in
            // colec is wanted, so they are deleted at once.
            qDeleteAll(icons);
            cal.icos = colec;
            newIcons = true;
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetCalendarsCliparts:") + exceptionMessage(e), true);
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la obtención de los calendarios (1)")));
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la obtención de los calendarios (4)")));
            return false;
        }
    }
    // 9.2
    const QString folder = safeJoin(TSession::GetAppDir() + DIR_CALICOS, QFileInfo(cal.icos).completeBaseName());
    // The folder is named after the archive without its last suffix, so icons.zip belongs in a
    // folder icons. Its existence alone counts as already downloaded; the contents are not
    // compared.
    if (!cal.icos.isEmpty() && !QFileInfo::exists(folder)) {
        try {
            ServerCallScope call;
            http->GetCalendarsClipartsZip(cal.icos, folder + QLatin1Char('/'), true);
            newIcons = true;
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetCalendarsClipartsZip:") + exceptionMessage(e), true);
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la obtención de los calendarios (3)")));
            return false;
        }
    }
    // 9.3
    if (newIcons)
        TDtpCalendar::LoadIcos(folder + QLatin1Char('/'), cal.icos);
    // 9.4
    if (!cal.calendardics) {
        setDesc(trOpen(QStringLiteral("Instalando los calendarios")));
        try {
            ServerCallScope call;
            cal.calendardics = http->GetCalendarsDics(s->storeid);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetCalendarsDics:") + exceptionMessage(e), true);
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la obtención de los calendarios (1)")));
            return false;
        }
    }
    // 10.
    if (!cal.LCalendars) {
        setDesc(trOpen(QStringLiteral("Obteniendo la lista de calendarios")));
        try {
            ServerCallScope call;
            cal.LCalendars = http->GetCalendars(s->storeid, s->userid);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetCalendars:") + exceptionMessage(e), true);
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la obtención de los calendarios (2)")));
            return false;
        }
    }
    return true;
}

// A temporary server project holds the identifier: the project moves to a
// new one. The file is written under the new identifier first, then the
// folder moves, and the old file goes last; a step that fails undoes the
// ones before it, so the project never lies split between two identifiers.
bool TWNDOpenProj::reidentifyProject()
{
    // The file and the picture folder share the identifier as their name: AAA.xml goes with the
    // folder AAA and becomes BBB.xml with BBB. Both must change together, or the pictures no
    // longer stand beside their project.
    TSession *s = TSession::instance();
    const QString projects = projectsFolder();
    const QString oldFile = s->currentproj->filename;
    const QString oldId = QFileInfo(oldFile).completeBaseName();
    const QString newId = NewGuidString();
    const QString newFile = safeJoin(projects, newId + QStringLiteral(".xml"));
    const QString oldFolder = safeJoin(projects, oldId);
    const QString newFolder = safeJoin(projects, newId);
    const auto fail = [this](const QString &message) {
        shellLog(QStringLiteral("renameprotoProject:") + message, true);
        host()->showmessage(trOpen(QStringLiteral("Se ha producido un error al generar el proyecto")));
        return false;
    };
    // Checked before anything is written, so this way out has nothing to undo.
    if (!isInsideFolder(projects, oldFile) || !isInsideFolder(projects, newFile) ||
        !isInsideFolder(projects, newFolder))
        return fail(QStringLiteral("outside the projects folder"));
    try {
        TBasedocument::ChangeUser(oldFile, newFile, s->userid);
    } catch (const std::exception &e) {
        // Takes away whatever a failed write may have left under the new identifier; the old file
        // is still in place.
        QFile::remove(newFile);
        return fail(exceptionMessage(e));
    }
    // Remembered before the move, because afterwards the old folder is gone and the undo below
    // must know whether there was one. A project without a folder is not an error.
    const bool hadFolder = QFileInfo(oldFolder).isDir();
    if (hadFolder && !QDir().rename(oldFolder, newFolder)) {
        QFile::remove(newFile);
        return fail(QStringLiteral("cannot move ") + oldFolder);
    }
    // The last step that can fail. Its undo goes backwards: the folder returns to the old name
    // first, then the new file is removed.
    if (!QFile::remove(oldFile)) {
        if (hadFolder)
            QDir().rename(newFolder, oldFolder);
        QFile::remove(newFile);
        return fail(QStringLiteral("cannot delete ") + oldFile);
    }
    // Changed only after all the disk steps have succeeded, so on failure the session and the
    // listed button still name the old project.
    s->currentproj->filename = newFile;
    if (FCurrentBut)
        FCurrentBut->setProperty("TagString", newId);
    return true;
}

// Opens the selected project as a chain of steps, each relying on the ones before: templates,
// ownership, the project file on disk, theme resources, calendars, fonts, pictures and the
// server's record of the project. The designer is entered only at the end, so a step that stops
// the chain leaves the customer in this window.
void TWNDOpenProj::BNextClick()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *http = THttpUtil::instance();
    // 1. The indicator stops on every way out, an exception's too.
    openEnabled(false);
    BusyScope busy(main);
    setDesc(trOpen(QStringLiteral("Leyendo la lista de plantillas")));
    // 2.
    if (!LoadThemeTemplates()) {
        // No endOpening here: LoadThemeTemplates has already stopped the animation and taken the
        // program offline, and the scope ends with the return.
        openEnabled(true);
        return;
    }
    // 3.
    s->tapapredef.clear();
    // 4.
    setDesc(trOpen(QStringLiteral("Comprobando los datos")));
    // A copy of the name as it is now. reidentifyProject may later change the session's filename,
    // so step 16 reads the name from the session and not from here.
    const QString file = s->currentproj->filename;
    if (!ownsProject(file))
        return endOpening();
    // 5.
    s->selectionstapa.fons = nullptr;
    // Cleared so that nothing chosen for the cover or spine of a project opened earlier is carried
    // into this one.
    s->selectionstapa.clipart = nullptr;
    s->selectionstapa.frame = nullptr;
    s->selectionstapa.mask = nullptr;
    s->selectionscos.fons = nullptr;
    s->selectionscos.clipart = nullptr;
    s->selectionscos.frame = nullptr;
    s->selectionscos.mask = nullptr;
    // 6.
    if (!QFileInfo::exists(file)) {
        setDesc(QStringLiteral("Descargando el proyecto"));
        try {
            // Thrown inside the try so that a path outside the folder takes the same way out as a
            // failed download, without the server being asked.
            if (!isInsideFolder(projectsFolder(), file))
                throw Exception(QStringLiteral("outside the projects folder"));
            ServerCallScope call;
            if (!http->LoadDoc(file, s->userid)) {
                // A partial file must not stay: at the next attempt the existence test above would
                // take it for the complete project and skip the download.
                QFile::remove(file);
                main->showmessage(trOpen(QStringLiteral("Se ha producido un error al descargar el proyecto")));
                return endOpening();
            }
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("LoadDoc:") + exceptionMessage(e), true);
            QFile::remove(file);
            main->showmessage(trOpen(QStringLiteral("Se ha producido un error inesperado al descargar el proyecto")));
            return endOpening();
        }
    }
    // Must follow the download, since the header is read from the file on disk.
    takeUpHowTheBookWasMade(file);
    // 7.
    s->ClearLocalResources();
    // 8.
    setDesc(trOpen(QStringLiteral("Instalando las plantillas")));
    try {
        ServerCallScope call;
        s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
            false, [main](int percent) { main->progress(float(percent), false); }, true, true, false);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("InstallTemplates:") + exceptionMessage(e), true);
        main->showmessage(trOpen(QStringLiteral("Se ha producido un error en la descarga")));
        return endOpening();
    }
    // 9. and 10.
    if (!openCalendarMaterial())
        return endOpening();
    // 11.
    busy.stop();
    // Repeats the last step of LoadThemeTemplates, because steps 7 and 8 have worked on the
    // session's resources since then; the selections now match the lists as they stand.
    s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
    s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
    designerClearMakerThumb();
    dropAutoPages();
    // 12.
    {
        // The outer indicator was stopped in step 11, so the fonts get their own. The block ends
        // it before a message about missing fonts can appear.
        BusyScope fonts(main);
        setDesc(trOpen(QStringLiteral("Instalando las fuentes de letra")));
        designerInstallFonts();
        setDesc(QString());
    }
    // 13.
    if (!CheckProjectFonts()) {
        main->showmessage(
            trOpen(QStringLiteral("El proyecto utiliza fuentes que no están disponibles y no se han podido descargar")));
        return endOpening();
    }
    // 14.
    if (selectedState() == 4 || selectedState() == 5) {
        // States 4 and 5 are the ones with pictures missing, so the customer is offered the repair
        // instead of the designer. The opening ends here and has to be started again afterwards.
        repairPanel();
        return endOpening();
    }
    // 15.
    shellLog(QStringLiteral("Open project:") + s->currentproj->filename, false);
    // 16.
    if (http->Online) {
        // Hides the outer busy, which is already stopped; the stop calls in this block act on this
        // one. Offline the whole block is skipped and the project opens without a record on the
        // server.
        BusyScope busy(main);
        bool exists = false;
        try {
            ServerCallScope call;
            exists = http->ProjectExists(s->userid, s->currentproj->id());
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("ExistsDoc:") + exceptionMessage(e), true);
            busy.stop();
            // Without an answer the code can't know whether the project needs a new record, so it
            // stops instead of guessing.
            return endOpening();
        }
        if (!exists) {
            bool proto = false;
            try {
                ServerCallScope call;
                proto = s->ExistsProtoProject(s->currentproj->filename);
            } catch (const std::exception &e) {
                // A failed question leaves proto false: the project keeps its identifier and
                // NewProtoProject decides whether the opening can go on.
                shellLog(QStringLiteral("ExistsProtoProject:") + exceptionMessage(e), true);
            }
            if (proto) {
                shellLog(QStringLiteral("ExistsProtoProject:=TRUE"), false);
                // Runs before NewProtoProject, so that the record is made for the new identifier
                // and not for the one already taken.
                if (!reidentifyProject()) {
                    busy.stop();
                    return endOpening();
                }
            }
            bool made = false;
            try {
                ServerCallScope call;
                // Reads the filename from the session again: after a change from AAA to BBB this
                // registers BBB.xml.
                made = s->NewProtoProject(s->currentproj->filename);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("NewProtoProject:") + exceptionMessage(e), true);
            }
            if (!made) {
                main->showmessage(trOpen(QStringLiteral("Se ha producido un error al generar el proyecto")));
                busy.stop();
                return endOpening();
            }
        }
    }
    // 17.
    designerEnter(this);
}

// Orders the project without showing the designer, which only loads and saves it in the
// background. Unlike BNextClick it needs the server, so it tries to reconnect first. Missing
// pictures are tested before anything else, which spares the customer the network work when a
// repair is due anyway.
void TWNDOpenProj::OrderFromBrowser(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *http = THttpUtil::instance();
    // 1.
    if (selectedState() == 4 || selectedState() == 5)
        return repairPanel();
    // 2.
    if (!http->Online) {
        {
            BusyScope reconnecting(main);
            setDesc(trOpen(QStringLiteral("Intentando reconectar con el servidor...")));
            // The outcome is read from Online afterwards, outside the block, so the reconnecting
            // indicator has ended before SetOffline takes over.
            main->SetOnline();
        }
        setDesc(QString());
        if (!http->Online) {
            main->SetOffline(nullptr);
            return;
        }
    }
    // 3.
    setDesc(trOpen(QStringLiteral("Comprobando los datos")));
    if (!ownsProject(s->currentproj->filename)) {
        openEnabled(true);
        return;
    }
    // 4. The indicator runs to the order window and stops on every way
    // out, an exception's too.
    openEnabled(false);
    BusyScope busy(main);
    setDesc(trOpen(QStringLiteral("Leyendo la lista de plantillas")));
    if (!LoadThemeTemplates()) {
        openEnabled(true);
        return;
    }
    // Stops the indicator before the message, so it doesn't run on behind it, and then gives back
    // the controls. It takes the untranslated text and translates it itself.
    const auto fail = [&](const QString &message) {
        busy.stop();
        main->showmessage(trOpen(message));
        openEnabled(true);
    };
    // 5.
    setDesc(QString());
    dropAutoPages();
    designerInstallFonts();
    if (!CheckProjectFonts())
        return fail(QStringLiteral("El proyecto utiliza fuentes que no están disponibles y no se han podido descargar"));
    // 6.
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    // Shares the Calendar object with openCalendarMaterial, so dictionaries loaded by either are
    // not fetched again. Here they are asked for whatever the product's apptype.
    if (!s->Calendar->calendardics) {
        setDesc(trOpen(QStringLiteral("Instalando los calendarios")));
        try {
            ServerCallScope call;
            s->Calendar->calendardics = http->GetCalendarsDics(s->storeid);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetCalendarsDics:") + exceptionMessage(e), true);
            return fail(QStringLiteral("Se ha producido un error en la obtención de los calendarios"));
        }
    }
    // Comes before designerLoadInternal so that the session already says how the book was made
    // when the designer reads it.
    takeUpHowTheBookWasMade(s->currentproj->filename);
    // 7.
    if (!designerLoadInternal()) {
        // A failed load doesn't say why. If the server answers, the project is reported as
        // unreadable; if it doesn't, or the question itself throws, the program goes offline
        // instead.
        bool answers = false;
        try {
            ServerCallScope call;
            answers = http->CheckConnection(nullptr);
        } catch (const std::exception &) {
            answers = false;
        }
        busy.stop();
        if (answers)
            main->showmessage(trOpen(QStringLiteral("Error al leer el proyecto")));
        else
            main->SetOffline(nullptr);
        return;
    }
    // 8.
    if (!designerSaveInternal()) {
        busy.stop();
        main->showmessage(trOpen(QStringLiteral("Error al guardar el proyecto en el servidor")));
        return;
    }
    // 9.
    busy.stop();
    auto *order = programWindowAs<TWNDEncargar>(QStringLiteral("TWNDEncargar"));
    if (order) {
        // Both are set before the step changes, so the order window already knows it was reached
        // from here and which window to return to.
        order->fromnew = false;
        order->returnwnd = this;
    }
    ChangeStep(this, order);
}
