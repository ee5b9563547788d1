// The project browser's tools on the selected project: deleting, renaming,
// duplicating, exporting to and importing from an archive, the previous
// program's projects and the repair of projects whose pictures are missing.
#include "uwndopenproj.h"

#include "ui_uwndopenproj.h"

#include "busyscope.h"
#include "datetime.h"
#include "exceptions.h"
#include "filedialoghook.h"
#include "languagelocale.h"
#include "projectarchive.h"
#include "projectheader.h"
#include "regional.h"
#include "rounding.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubasedocument.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "udiskutils.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usedfolders.h"
#include "usession.h"
#include "usettings.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwebproduct.h"
#include "uwndcistell.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QUrl>

namespace {

// Dereferences the session without a test, so it works only once a session exists. FindOldProjects
// and projectDateText, which allow for a missing session, ask InstanceIsNull first.
QString toolsTr(const QString &text)
{
    return TSession::instance()->Translate(text);
}

// "1.05" with the user's decimal mark: at least one integer digit, two
// decimals.
QString megabytesText(qint64 bytes)
{
    // QString::number ignores the locale: it writes a point and no group separators, so the
    // replacement touches the decimal mark alone. 1101005 bytes / 1048576 gives "1.05", or "1,05"
    // where the user's mark is a comma.
    QString text = QString::number(double(bytes) / 1048576.0, 'f', 2);
    return text.replace(QLatin1Char('.'), decimalMark());
}

// Centres the panel in its parent's own coordinates: a 300 wide panel in an 800 wide parent goes
// to x = 250. A panel without a parent keeps its place. The raise puts it above sibling widgets
// that would otherwise cover it.
void showPanel(QWidget *p)
{
    if (QWidget *root = p->parentWidget())
        p->move((root->width() - p->width()) / 2, (root->height() - p->height()) / 2);
    p->show();
    p->raise();
}

} // namespace

// BRenameDuplicateOk is left out on purpose: renaming and duplicating share one panel, and
// BRenameClick and BDuplicateClick each give that button its handler when they open it.
void TWNDOpenProj::wireProjectTools()
{
    ui->BDelete->OnClick = [this](TObject *) { BDeleteClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BRename->OnClick = [this](TObject *) { BRenameClick(); };
    ui->BDuplicate->OnClick = [this](TObject *) { BDuplicateClick(); };
    ui->BRenameDuplicatecancel->OnClick = [this](TObject *) { BRenameDuplicatecancelClick(); };
    ui->Bexport->OnClick = [this](TObject *) { BexportClick(); };
    ui->Bimport->OnClick = [this](TObject *) { BimportClick(); };
    ui->BOk3->OnClick = [this](TObject *) { BOk3Click(); };
    ui->Bcancel3->OnClick = [this](TObject *) { Bcancel3Click(); };
    ui->BOK2->OnClick = [this](TObject *) { BOk2Click(); };
    ui->BCancel2->OnClick = [this](TObject *) { BCancel2Click(); };
    ui->BShowOld->OnClick = [this](TObject *) { BShowOldClick(); };
    ui->BopenOld->OnClick = [this](TObject *) { BopenOldClick(); };
    ui->BRepairOk->OnClick = [this](TObject *) { BRepairOkClick(); };
}

// The id is kept on the list button itself, in its dynamic property TagString. With nothing
// selected the result is empty, which exportFileChosen uses to refuse a late answer of the dialog.
QString TWNDOpenProj::selectedId() const
{
    return FCurrentBut ? FCurrentBut->property("TagString").toString() : QString();
}

// A project is a pair in the projects folder: for the id "A" the document "A.xml" and, beside it,
// the folder "A" with its files. Deleting, duplicating and exporting handle both halves.
QString TWNDOpenProj::projectFileOf(const QString &id) const
{
    return safeJoin(projectsFolder(), id + QStringLiteral(".xml"));
}

// Expects the untranslated text. Messages built from several pieces translate each piece
// themselves and call showmessage directly, because a composed text would not be found as one
// entry.
void TWNDOpenProj::message(const QString &text)
{
    host()->showmessage(toolsTr(text));
}

// ------------------------------------------------------------------ delete

void TWNDOpenProj::BDeleteClick()
{
    // Only asks for confirmation; the deletion itself is done by BokClick.
    showPanel(ui->PDelete);
}

void TWNDOpenProj::BCancelClick()
{
    ui->PDelete->hide();
}

// Deletes from the inside out: image folder lists, project file, project folder, server copy, then
// the button. A project file that cannot be removed ends it with EFileError before the folder, the
// server copy or the button is touched. A failed server call is only reported, and the local
// deletion stands.
void TWNDOpenProj::BokClick()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    if (!FCurrentBut || !s->currentproj)
        return;
    // 1. The buttons come back however the deletion ends.
    ui->Bok->SetEnabled(false);
    ui->BCancel->SetEnabled(false);
    struct Reenable
    {
        TBitmapSpeedButton *a, *b;
        // Runs during unwinding as well, so the EFileError thrown below cannot leave the panel
        // with two dead buttons.
        ~Reenable()
        {
            a->SetEnabled(true);
            b->SetEnabled(true);
        }
    } reenable{ui->Bok, ui->BCancel};
    const QString id = selectedId();
    const QString file = projectFileOf(id);
    // The state decides about the server: only 2 and 5 lead to a server call, here and in
    // RenameConfirm. BRepairOkClick turns 5 into 2, so a repair does not change that.
    const int state = FCurrentBut->tagInteger;
    // 2.
    if (QFileInfo::exists(file)) {
        QStringList dirs;
        try {
            // The folders are read out of the project file, so this has to happen before the file
            // is removed. If reading fails, the deletion goes on with whatever folders were
            // collected up to then.
            TBasedocument::GetDirs(file, dirs);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetDirs:") + exceptionMessage(e), true);
        }
        for (const QString &d : std::as_const(dirs))
            unlistProjectFromImageFolder(d, id);
        if (!QFile::remove(file))
            throw EFileError(QStringLiteral("Cannot delete \"%1\"").arg(file));
    }
    // 3.
    const QString folder = safeJoin(projectsFolder(), id);
    if (QFileInfo(folder).isDir())
        QDir(folder).removeRecursively();
    // 4.
    THttpUtil *http = THttpUtil::instance();
    if ((state == 2 || state == 5) && http->Online && webdeleteenabled) {
        // Stays false both when the server refuses and when the call throws, so one message covers
        // the two cases. The exception's own text goes to the log only.
        bool ok = false;
        {
            // The inner block ends the busy scope before the error message is shown.
            BusyScope busy(main);
            try {
                ServerCallScope call;
                ok = http->DelDoc(file, s->userid);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("DelDoc:") + exceptionMessage(e), true);
            }
        }
        if (!ok)
            message(QStringLiteral("Error al borrar el proyecto en el servidor"));
    }
    // 5.
    TBitmapSpeedButton *gone = FCurrentBut;
    // The list and FCurrentBut must let go of the button before SortProjects runs, or they would
    // keep a pointer to a widget about to be destroyed. The hide takes it off the screen at once,
    // while deleteLater frees it when control is back in the event loop.
    Lprojs.removeAll(gone);
    FCurrentBut = nullptr;
    gone->hide();
    gone->deleteLater();
    SortProjects();
    clearThumbs();
    // 6.
    ui->BOpen->SetEnabled(false);
    WNDCistell->Clear();
    WNDCistell->Bpreu()->SetEnabled(false);
    // These four act on a selected project and there is none now. Bimport is not among them, since
    // an import needs no selection.
    for (TBitmapSpeedButton *b : {ui->BDelete, ui->Bexport, ui->BRename, ui->BDuplicate})
        b->SetEnabled(false);
    ui->PDesc->hide();
    ui->Lprod->clear();
    for (QWidget *p : {static_cast<QWidget *>(ui->PDelete), static_cast<QWidget *>(ui->PRepair),
                       static_cast<QWidget *>(ui->PRenameDuplicate)})
        p->hide();
}

// ------------------------------------------------------------------ rename, duplicate

void TWNDOpenProj::BRenameClick()
{
    TSession *s = TSession::instance();
    if (!s->currentproj)
        return;
    ui->LRenameDuplicate->setText(toolsTr(QStringLiteral("¿Quieres renombrar el proyecto?")));
    ui->ERenameDuplicate->setText(s->currentproj->name);
    // Label, proposed name and handler are set together, so if the panel is already open for a
    // copy, this click turns it wholly into a rename.
    ui->BRenameDuplicateOk->OnClick = [this](TObject *) { RenameConfirm(); };
    showPanel(ui->PRenameDuplicate);
}

void TWNDOpenProj::BDuplicateClick()
{
    TSession *s = TSession::instance();
    if (!s->currentproj)
        return;
    ui->LRenameDuplicate->setText(toolsTr(QStringLiteral("¿Quieres crear una copia del proyecto?")));
    // Proposes the old name with a prefix, so "Boda" is offered as "copia de Boda". The user may
    // overwrite it, even with the original name, because projects are told apart by id.
    ui->ERenameDuplicate->setText(toolsTr(QStringLiteral("copia de")) + QLatin1Char(' ') + s->currentproj->name);
    ui->BRenameDuplicateOk->OnClick = [this](TObject *) { DuplicateConfirm(); };
    showPanel(ui->PRenameDuplicate);
}

void TWNDOpenProj::BRenameDuplicatecancelClick()
{
    ui->PRenameDuplicate->hide();
}

// Changes the name in four places in turn: the loaded project, its button, the project file and,
// for states 2 and 5, the server. A server failure is reported but does not take the local change
// back.
void TWNDOpenProj::RenameConfirm()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    const QString name = ui->ERenameDuplicate->text();
    // An empty or unchanged name returns before the panel is hidden, so the user can correct the
    // text or cancel.
    if (!FCurrentBut || !s->currentproj || name.isEmpty() || name == s->currentproj->name)
        return;
    // 2.
    ui->PRenameDuplicate->hide();
    s->currentproj->name = name;
    FCurrentBut->settext(name);
    // 3.
    const QString id = selectedId();
    const QString file = projectFileOf(id);
    SetDocName(file, name);
    // Read after SetDocName, so the page count and date in the caption come from the file as it
    // now stands. The caption reads name, product, pages and date, with the product left empty
    // when none is loaded.
    const TDocInfo info = GetDocInfo(file);
    ui->Lprod->setText(name + QStringLiteral(" - ") + (s->prod ? s->prod->name() : QString()) +
                       QStringLiteral(" - ") + QString::number(info.getfisicalpagecount) + QLatin1Char(' ') +
                       toolsTr(QStringLiteral("páginas")) + QStringLiteral(" - ") +
                       projectDateText(info.data));
    // 4.
    THttpUtil *http = THttpUtil::instance();
    const int state = FCurrentBut->tagInteger;
    // Other states, or being offline, make the rename purely local and show no message.
    if ((state == 2 || state == 5) && http->Online) {
        bool ok = false;
        {
            BusyScope busy(main);
            try {
                ServerCallScope call;
                ok = http->RenameProject(s->userid, id, name);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("RenameDoc:") + exceptionMessage(e), true);
            }
        }
        if (!ok)
            message(QStringLiteral("Error al cambiar el nombre del proyecto en el servidor"));
    }
}

// Copies the project under a new id: file, folder, entries in the image folders, then the server
// copy. The local steps throw EFileError when a copy fails. The server steps only log their
// failures, because the local copy is complete by then.
void TWNDOpenProj::DuplicateConfirm()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    const QString name = ui->ERenameDuplicate->text();
    if (!FCurrentBut || !s->currentproj || name.isEmpty())
        return;
    // 2.
    ui->PRenameDuplicate->hide();
    const QString oldId = selectedId();
    const QString oldFile = projectFileOf(oldId);
    const QString oldFolder = safeJoin(projectsFolder(), oldId);
    // CopyFolderFiles needs a source folder, and a project may have none yet. For an existing
    // folder mkpath does nothing and succeeds.
    QDir().mkpath(oldFolder);
    // 3.
    if (!QFileInfo::exists(oldFile))
        return;
    const QString newId = NewGuidString();
    const QString newFile = projectFileOf(newId);
    // QFile::copy never overwrites, so a taken name and a failed copy end in the same error,
    // before the new project is given a name or folder.
    if (QFileInfo::exists(newFile) || !QFile::copy(oldFile, newFile))
        throw EFileError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(oldFile, newFile));
    // Until this line the copied file still carries the name of the original.
    SetDocName(newFile, name);
    const QString newFolder = safeJoin(projectsFolder(), newId);
    QDir().mkpath(newFolder);
    {
        BusyScope busy(main);
        setDesc(toolsTr(QStringLiteral("Creando una copia del proyecto")));
        const bool copied =
            CopyFolderFiles(oldFolder, newFolder, [main](int percent) { main->progress(float(percent), true); });
        // Cleared before the result is tested, otherwise the throw would leave the progress text
        // standing in the window.
        setDesc(QString());
        if (!copied)
            throw EFileError(QStringLiteral("Cannot copy the files of \"%1\"").arg(oldFolder));
    }
    QStringList dirs;
    // The copy refers to the same image folders as the original, so each of them must list the new
    // id too. Deleting either project later unlists only its own id and leaves the other's entry.
    TBasedocument::GetDirs(newFile, dirs);
    for (const QString &d : std::as_const(dirs))
        listProjectInImageFolder(d, newId);
    // 4.
    THttpUtil *http = THttpUtil::instance();
    if (http->Online) {
        // Only a clear "no" from the server skips the server copy. When the question fails, the
        // catch sets true again and the duplication is tried anyway.
        bool exists = true;
        try {
            ServerCallScope call;
            exists = http->ProjectExists(s->userid, oldId);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("Exists doc:") + exceptionMessage(e), true);
            exists = true;
        }
        if (exists) {
            BusyScope busy(main);
            setDesc(toolsTr(QStringLiteral("Creando una copia del proyecto en el servidor")));
            try {
                ServerCallScope call;
                // The server copy is addressed by the new id, so it can be renamed only after the
                // duplication has succeeded.
                if (http->DuplicateProject(s->userid, oldId, newId))
                    http->RenameProject(s->userid, newId, name);
                else
                    shellLog(QStringLiteral("Clone doc=FALSE"), true);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("Clone/rename doc:") + exceptionMessage(e), true);
            }
            setDesc(QString());
        }
    }
    // 5.
    s->currentproj->filename = newFile;
    // Rebuilt last, when the copy is whole on disk and the current project's filename already
    // points to it.
    BuildProjectList();
}

// ------------------------------------------------------------------ export, import

QString TWNDOpenProj::archiveFilter() const
{
    // Gives a description and a pattern separated by "|". The configured extension has no leading
    // dot, which is why the pattern adds one here and importFileChosen adds one before comparing.
    return toolsTr(QStringLiteral("Proyecto")) + QLatin1Char(' ') + bookConfig().SUBSTORE_NAME +
           QStringLiteral("|*.") + bookConfig().SUBSTORE_EXT;
}

// Serves as the export's progress callback and hands back the abort flag with each report. It
// looks up the main window on each call and tolerates its absence.
bool TWNDOpenProj::archiveProgress(int percent)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->progress(float(percent), false);
    return unzipabort;
}

void TWNDOpenProj::BexportClick()
{
    TSession *s = TSession::instance();
    if (!FCurrentBut || !s->currentproj)
        return;
    // 1. The dialog runs beside the program's loop; the choice comes back
    // for the project selected now.
    FileDialogRequest request{toolsTr(QStringLiteral("Selecciona un nombre de archivo")), archiveFilter(),
                              bookConfig().SUBSTORE_EXT};
    request.save = true;
    // The project's name is the proposed file name; the archive filter and extension come from the
    // configuration.
    request.fileName = s->currentproj->name;
    // The window may be destroyed while the dialog is open. The QPointer then turns null and the
    // answer is dropped, where a captured "this" would dangle.
    QPointer<TWNDOpenProj> self(this);
    const QString id = selectedId();
    openFileDialog(this, request, [self, id](const QString &target) {
        if (self)
            self->exportFileChosen(target, id);
    });
}

// Tests everything that can be known beforehand (space, write access, an existing target) so that
// the archive is started only when it can be expected to succeed.
void TWNDOpenProj::exportFileChosen(const QString &target, const QString &id)
{
    Twndscreencontroller *main = host();
    // The id was taken when the dialog opened. If another project has been selected since, the
    // choice is dropped without a message, so the wrong project is never written under the chosen
    // name.
    if (target.isEmpty() || !main || id.isEmpty() || id != selectedId())
        return;
    // 2.
    const QString folder = IncludeTrailingPathDelimiter(safeJoin(projectsFolder(), id));
    // Asks for the folder's size plus a tenth: 10000000 bytes need 11000000, which the message
    // below shows as 10.49 Mb.
    const qint64 needed = roundHalfEven(double(FolderSize(folder)) * 1.1);
    const QString targetFolder = QFileInfo(target).absolutePath();
    // 3.
    if (DiskFreeBytes(targetFolder) < needed) {
        main->showmessage(toolsTr(QStringLiteral("No hay espacio suficiente")) + QStringLiteral("\r\n") +
                          toolsTr(QStringLiteral("Se necesitan")) + QLatin1Char(' ') + megabytesText(needed) +
                          QStringLiteral(" Mb ") + toolsTr(QStringLiteral("libres en el disco destino")));
        return;
    }
    // 4.
    {
        // Creating a file is the direct proof that the folder can be written to. NewOnly together
        // with a fresh GUID in the name keeps the probe from touching a file that is already
        // there.
        QFile probe(safeJoin(targetFolder, QStringLiteral("test") + NewGuidString()));
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            shellLog(probe.errorString(), false);
            message(QStringLiteral("No se puede escribir en el directorio destino"));
            return;
        }
        probe.close();
        probe.remove();
    }
    // 5.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // QFileInfo::exists follows links and is false for a link whose target is gone, so
        // isSymLink is asked as well. The test is repeated afterwards because the removal may
        // fail, for example on a locked file.
        QFile::remove(target);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            message(QStringLiteral("No se puede sobreescribir el archivo"));
            return;
        }
    }
    // 6. A failure is shown here and leaves no half-written archive.
    BusyScope busy(main);
    setDesc(toolsTr(QStringLiteral("Exportando el proyecto")));
    // An abort left over from an earlier run would otherwise be returned by archiveProgress at the
    // first report.
    unzipabort = false;
    try {
        // A project without a folder is exported with an empty folder argument, so the project
        // file alone is enough for an export.
        ExportProjectArchive(target, QFileInfo(folder).isDir() ? folder : QString(), projectFileOf(id),
                             [this](int percent) { return archiveProgress(percent); }, projectArchivePassword());
    } catch (const std::exception &e) {
        QFile::remove(target);
        shellLog(QStringLiteral("Export:") + exceptionMessage(e), true);
        // The scope object lives until the function returns, so the busy state is ended by hand
        // before the message appears.
        busy.stop();
        setDesc(QString());
        main->showmessage(toolsTr(QStringLiteral("Error al exportar el proyecto")) + QStringLiteral("\r\n") +
                          exceptionMessage(e));
        return;
    }
    busy.stop();
    setDesc(QString());
}

// Being online is required before the dialog opens because importFileChosen asks the server who
// owns the project.
void TWNDOpenProj::BimportClick()
{
    // 1.
    if (!THttpUtil::instance()->Online) {
        message(QStringLiteral("Se necesita estar online para importar un proyecto"));
        return;
    }
    // 2. The dialog runs beside the program's loop; the choice comes back.
    QPointer<TWNDOpenProj> self(this);
    // Unlike the export, no project id is captured: the chosen archive brings its own, whatever is
    // selected meanwhile.
    openFileDialog(this,
                   FileDialogRequest{toolsTr(QStringLiteral("Selecciona un archivo")), archiveFilter(),
                                     bookConfig().SUBSTORE_EXT},
                   [self](const QString &file) {
                       if (self)
                           self->importFileChosen(file);
                   });
}

// Leads to one of three ends. The user's own project that is not in the list is imported at once
// under the archive's id. One that is listed first asks in PImport, answered by BOk3Click. Someone
// else's asks in PImport2, and BOk2Click imports it under a new id.
void TWNDOpenProj::importFileChosen(const QString &file)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    THttpUtil *http = THttpUtil::instance();
    if (file.isEmpty() || !main)
        return;
    // Kept in a member because the confirmation panels return to the event loop, and ImportProject
    // reads the name when a later click starts it.
    CurrentImportFileName = file;
    // 3.
    if (!QFileInfo(file).isFile()) {
        message(QStringLiteral("El archivo no existe"));
        return;
    }
    // 4.
    if (ExtractFileExt(file).toLower() != QLatin1Char('.') + bookConfig().SUBSTORE_EXT.toLower()) {
        message(QStringLiteral("El tipo de archivo no es correcto"));
        return;
    }
    // 5. Every entry is checked before anything of the archive is written.
    const ProjectArchiveCheck check = checkProjectArchive(file, projectsFolder());
    // Two failures are told apart: an archive that cannot be read at all, and a readable one whose
    // content is refused. Both log the details and show the user a general message.
    if (!check.readable) {
        shellLog(QStringLiteral("Import zip:") + file + QLatin1Char(':') + check.error, false);
        message(QStringLiteral("El archivo no se puede leer"));
        return;
    }
    if (!check.error.isEmpty()) {
        shellLog(QStringLiteral("Import zip:") + file + QLatin1Char(':') + check.error, false);
        message(QStringLiteral("El archivo no es válido"));
        return;
    }
    // 6. Without an answer about the owner the import stops.
    bool owner = s->userid == VirtualUserId;
    // The virtual user counts as owner without a question to the server.
    if (!owner) {
        setDesc(toolsTr(QStringLiteral("Comprobando los datos")));
        try {
            // Declared inside the try block, so unwinding ends the busy scope before the catch
            // body shows its message and no explicit stop is needed.
            BusyScope busy(main);
            ServerCallScope call;
            owner = http->IsUserDocOwner(projectFileOf(check.id), s->userid);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("IsUserDocOwner:") + exceptionMessage(e), true);
            setDesc(QString());
            message(QStringLiteral("No se puede comprobar la propiedad del proyecto"));
            return;
        }
        setDesc(QString());
    }
    // 7.
    if (!owner) {
        // FProjToImport is not set on this path; BOk2Click fills it with a new id if the user
        // agrees.
        showPanel(ui->PImport2);
        return;
    }
    // 8.
    FProjToImport = check.id;
    // A button with the archive's id means the project is already here. Its details are shown
    // behind the question, so the user sees which project is concerned.
    for (TBitmapSpeedButton *b : std::as_const(Lprojs)) {
        if (b->property("TagString").toString() == check.id) {
            ShowProjectDetails(b);
            showPanel(ui->PImport);
            return;
        }
    }
    ImportProject();
}

// Relies on CurrentImportFileName and FProjToImport, both set beforehand by importFileChosen or
// BOk2Click. On failure it reports and returns with the list and the current project as they were.
void TWNDOpenProj::ImportProject()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 2.
    const QString selected = selectedId();
    // Equals the archive's own id, except after BOk2Click, where it is a new one. That is why
    // importProjectInto receives both check.id and newId.
    const QString newId = FProjToImport;
    unzipabort = false;
    // Checked a second time because the file on disk may have changed while a confirmation panel
    // was open.
    const ProjectArchiveCheck check = checkProjectArchive(CurrentImportFileName, projectsFolder());
    {
        // 1.
        BusyScope busy(main);
        setDesc(toolsTr(QStringLiteral("Importando el proyecto")));
        try {
            // Thrown inside the try block so that a refused archive takes the same path as a
            // failed import: log, end of the busy state, message.
            if (!check.error.isEmpty())
                throw Exception(QStringLiteral("file unzip:") + check.error);
            // 3.-5.: into a work folder, swapped in only when whole.
            importProjectInto(CurrentImportFileName, check.id, projectsFolder(), newId, s->userid,
                              projectArchivePassword());
        } catch (const std::exception &e) {
            // The prefix is tested before the exception's type, so a failed change of user gets
            // its own message even if it arrives as a file error.
            const QString text = exceptionMessage(e);
            shellLog(text, true);
            busy.stop();
            setDesc(QString());
            // A disk that cannot be written is not the archive's fault.
            if (text.startsWith(QLatin1String("ChangeUser:")))
                message(QStringLiteral("Error al actualizar el usuario"));
            else if (dynamic_cast<const EFileError *>(&e))
                message(QStringLiteral("No se puede escribir en el directorio destino"));
            else
                message(QStringLiteral("El archivo no es correcto"));
            return;
        }
        // 6.
        busy.stop();
        setDesc(QString());
    }
    // 7.
    if (newId != selected) {
        // On a first import no project may be loaded yet, so an empty one is created to hold the
        // file name. It must be set before the list is rebuilt, the same order as in
        // DuplicateConfirm.
        if (!s->currentproj)
            s->currentproj = std::make_unique<Tprojdata>();
        s->currentproj->filename = projectFileOf(newId);
        BuildProjectList();
    } else if (FCurrentBut) {
        // The imported project is the selected one: its button already exists and only the details
        // on show are out of date.
        ShowProjectDetails(FCurrentBut);
    }
}

// The user agreed to import over a listed project; FProjToImport still holds the archive's id from
// importFileChosen.
void TWNDOpenProj::BOk3Click()
{
    ui->PImport->hide();
    ImportProject();
}

void TWNDOpenProj::Bcancel3Click()
{
    ui->PImport->hide();
}

void TWNDOpenProj::BOk2Click()
{
    ui->PImport2->hide();
    // A new id keeps someone else's project apart from anything stored under the archive's own id.
    FProjToImport = NewGuidString();
    ImportProject();
}

void TWNDOpenProj::BCancel2Click()
{
    ui->PImport2->hide();
}

// ------------------------------------------------------------------ old software

QString TWNDOpenProj::projectDateText(double data)
{
    // Without a session the language is passed as empty text instead of being asked from a missing
    // object. The date itself is a count of days, converted by daysToDateTime.
    const QString lang = TSession::InstanceIsNull() ? QString() : TSession::instance()->Currentlang();
    return languageLocale(lang).toString(daysToDateTime(data), QLocale::ShortFormat);
}

// Returns the sentence untranslated. FindOldProjects and selectOldProject translate the joined
// result, so the configured name is part of the text that is looked up.
QString TWNDOpenProj::oldSoftwareText(const QString &before, const QString &after)
{
    return before + bookConfig().OLDSOFTWARE_NAME + after;
}

// Rebuilds the old program's list from scratch: it empties the list, searches the matching
// sub-folders one level deep, and makes a button for each file found. With no files found the
// switch button BShowOld is hidden, so the old list cannot be reached.
void TWNDOpenProj::FindOldProjects()
{
    Twndscreencontroller *main = host();
    // 1.
    if (QScrollBar *bar = ui->SBOldProjs->verticalScrollBar())
        bar->setValue(0);
    if (QScrollBar *bar = ui->SBOldProjs->horizontalScrollBar())
        bar->setValue(0);
    ui->SBOldProjs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Painting is held back while the buttons go, so the area is not redrawn for every one
    // deleted.
    if (QWidget *content = ui->SBOldProjs->widget())
        content->setUpdatesEnabled(false);
    // Deletes the buttons at once, so the list is emptied and FCurrentOldBut set to null right
    // after; both would otherwise point to freed widgets.
    qDeleteAll(LoldProjs);
    LoldProjs.clear();
    if (QWidget *content = ui->SBOldProjs->widget())
        content->setUpdatesEnabled(true);
    FCurrentOldBut = nullptr;
    if (!TSession::InstanceIsNull())
        ui->BopenOld->settext(toolsTr(oldSoftwareText(QStringLiteral("Abrir "), QStringLiteral(" (software antiguo)"))));
    // 2.
    const BookConfigValues &c = bookConfig();
    const QString documents = TWNDSelectDirectory::GetShellFolderPath(5);
    // 3. Sub-folders named with the word and without an extension only.
    QStringList found;
    // An empty word would make the pattern "**", which matches every folder, so the search is
    // skipped unless both the word and the extension are configured.
    if (!documents.isEmpty() && !c.OLDSOFTWARE_WORD.isEmpty() && !c.OLDSOFTWARE_EXT.isEmpty()) {
        const QDir docs(documents);
        for (const QFileInfo &entry :
             docs.entryInfoList({QLatin1Char('*') + c.OLDSOFTWARE_WORD + QLatin1Char('*')},
                                QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
            if (!ExtractFileExt(entry.fileName()).isEmpty() || !entry.isDir())
                continue;
            const QDir sub(entry.absoluteFilePath());
            // Files are sorted by name within their folder, and the buttons are created in the
            // order found.
            for (const QFileInfo &f :
                 sub.entryInfoList({QStringLiteral("*.") + c.OLDSOFTWARE_EXT}, QDir::Files, QDir::Name))
                found << f.absoluteFilePath();
        }
    }
    // 4.
    ui->BShowOld->setVisible(!found.isEmpty());
    // 5.
    for (const QString &path : std::as_const(found)) {
        TBitmapSpeedButton *b = main->CreaBut(FileBaseName(path), ui->SBOldProjs, LoldProjs);
        main->SetDefCheckedBut(b);
        b->tagdate = dateTimeToDays(QFileInfo(path).lastModified());
        // Here TagString holds the full path of the file, whereas the buttons in Lprojs keep a
        // project id under the same property.
        b->setProperty("TagString", path);
        b->OnClick = [this, b](TObject *) { selectOldProject(b); };
    }
    layoutList(ui->SBOldProjs, LoldProjs);
}

// Makes the old list behave like a radio group: the chosen button is pressed and disabled, so it
// cannot be clicked again, and all others are released. The caption changes too, since
// BopenOldClick now opens a project and no longer the download page.
void TWNDOpenProj::selectOldProject(TBitmapSpeedButton *button)
{
    FCurrentOldBut = button;
    ui->BopenOld->settext(
        toolsTr(oldSoftwareText(QStringLiteral("Abrir proyecto en "), QStringLiteral(" (software antiguo)"))));
    for (TBitmapSpeedButton *b : std::as_const(LoldProjs)) {
        b->SetIsPressed(b == button);
        b->SetEnabled(b != button);
    }
}

// The tagInteger of BShowOld records which list is visible, 1 for the old one, and BShowOldClick
// decides by it. The caption names the other list, the one the next click would bring up.
void TWNDOpenProj::showOldList(bool old)
{
    ui->BShowOld->tagInteger = old ? 1 : 0;
    ui->BShowOld->settext(toolsTr(QStringLiteral("Mostrar los proyectos de")) + QStringLiteral("\r\n") +
                          (old ? bookConfig().SUBSTORE_NAME + QStringLiteral(" (software actual)")
                               : oldSoftwareText(QString(), QStringLiteral(" (software antiguo)"))));
    ui->SBProjs->setVisible(!old);
    ui->SBOldProjs->setVisible(old);
}

void TWNDOpenProj::BShowOldClick()
{
    if (ui->BShowOld->tagInteger == 0) {
        showOldList(true);
        // The panels are switched by their maximum height: 0 folds one away within the layout, and
        // the other direction restores 62 and 39 while folding the 205 of LOpenOld.
        ui->LOpen->setMaximumHeight(0);
        ui->LOpenOld->setMaximumHeight(205);
        if (m_tools)
            m_tools->setMaximumHeight(0);
        clearThumbs();
        // None of these tools applies to the old program's files, so Bimport goes off as well.
        // FCurrentBut is kept, which lets the way back show the same project again.
        for (TBitmapSpeedButton *b : {ui->BDelete, ui->Bexport, ui->Bimport, ui->BRename, ui->BDuplicate})
            b->SetEnabled(false);
        WNDCistell->Clear();
        WNDCistell->Bpreu()->SetEnabled(false);
        ui->PDesc->hide();
        ui->Lprod->clear();
        layoutList(ui->SBOldProjs, LoldProjs);
    } else {
        showOldList(false);
        ui->LOpen->setMaximumHeight(62);
        ui->LOpenOld->setMaximumHeight(0);
        if (m_tools)
            m_tools->setMaximumHeight(39);
        // Only the import is switched on here, because it alone needs no selected project.
        ui->Bimport->SetEnabled(true);
        layoutList(ui->SBProjs, Lprojs);
        if (FCurrentBut)
            ShowProjectDetails(FCurrentBut);
    }
}

// The button has two meanings: with an old project selected it opens that file, without one it
// opens the download page.
void TWNDOpenProj::BopenOldClick()
{
    // 1. Only an existing local file of the list is handed to the desktop.
    if (FCurrentOldBut) {
        const QString path = FCurrentOldBut->property("TagString").toString();
        // The file may have been moved or deleted since the list was built, so it is tested again
        // at the moment of opening.
        if (QFileInfo(path).isFile())
            ShellOpen(path);
        else
            shellLog(QStringLiteral("Old project not found:") + path, true);
        return;
    }
    // 2. Nothing is started from the old program's folder: its download
    // page opens, over https only.
    QUrl url(bookConfig().OLDSOFTWARE_DOWNLOAD.trimmed());
    // A configured http address is raised to https rather than refused. Other schemes, a missing
    // host or unparsable text are only logged, and nothing opens.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        url.setScheme(QStringLiteral("https"));
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https")) {
        shellLog(QStringLiteral("Old software download: no https address"), false);
        return;
    }
    ShellOpen(url.toString());
}

// ------------------------------------------------------------------ repair

void TWNDOpenProj::BRepairOkClick()
{
    // On success the state drops its repair mark, 4 becoming 1 and 5 becoming 2. On failure the
    // state stays as it was and PRepair remains open, so the repair can be tried again.
    Twndscreencontroller *main = host();
    if (!FCurrentBut)
        return;
    const QString id = selectedId();
    {
        // 1.
        BusyScope busy(main);
        setDesc(toolsTr(QStringLiteral("Reparando el proyecto")));
        main->progress(0, true);
        // 2.-3.
        try {
            repairMissingPictures(projectFileOf(id), safeJoin(projectsFolder(), id));
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("Repair:") + exceptionMessage(e), true);
            // Ended by hand because the scope object outlives the message shown from this catch
            // body.
            busy.stop();
            setDesc(QString());
            main->showmessage(toolsTr(QStringLiteral("No se puede reparar el proyecto")) + QStringLiteral("\r\n") +
                              exceptionMessage(e));
            return;
        }
        // 4.
        ui->PRepair->hide();
        setDesc(QString());
    }
    // 5.
    if (FCurrentBut->tagInteger == 4)
        FCurrentBut->tagInteger = 1;
    else if (FCurrentBut->tagInteger == 5)
        FCurrentBut->tagInteger = 2;
}
