// The project's save: the project file, its thumbnail pack and the photo
// folders' records on disk, the copy under a new name, the upload to the
// laboratory with its confirmation, what follows the save, and the personal
// calendar events kept after a calendar's save.
#include "uwndmaquetador.h"
#include "usedfolders.h"

#include "ui_uwndmaquetador.h"

#include "clock.h"
#include "documentresources.h"
#include "exceptions.h"
#include "fileio.h"
#include "networkerrors.h"
#include "designerpanels.h"
#include "safepath.h"
#include "savedbackevents.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "thumbrecords.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "uclientutils.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "ubasecalendar.h"
#include "uwebcalendar.h"
#include "ufacebook2.h"
#include "ufbalbum.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "uwndsavereminder.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "xmldom.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

namespace {

// A file's identity on disk: its inode, size and modification time to the
// nanosecond. An atomic write makes a new inode, so any later write of the
// file, by us or another program, gives another identity. Empty when the
// file cannot be examined.
QByteArray fileIdentity(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

// The folder beside a project file that holds its photos and thumbnails.
QString projectFolderOf(const QString &projectFile)
{
    const QFileInfo f(projectFile);
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QLatin1Char('/');
}

// A page thumbnail as the pack keeps it: a JPEG of quality 50, transparent
// parts on white (JPEG has no alpha).
QByteArray thumbJpeg(const QImage &bm)
{
    QImage opaque(bm.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, bm);
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!opaque.save(&out, "JPG", 50))
        throw Exception(QStringLiteral("thumbnail: the JPEG encoder failed"));
    return bytes;
}

void appendThumb(QIODevice &ms, const QImage &bm)
{
    const QByteArray record = thumbRecord(thumbJpeg(bm));
    if (ms.write(record) != record.size())
        throw Exception(QStringLiteral("thumbnail: ") + ms.errorString());
}

int saveReminderMinutes()
{
    TSession *s = TSession::instance();
    return s->genconfig ? s->genconfig->savereminder : 0;
}

// The pause between two questions about a save the server completes later.
constexpr int ConfirmationPollMs = 5000;

} // namespace

// ------------------------------------------------------------------ the save button and the reminder

void TWNDMaquetador::BSaveClick()
{
    if (!doc || doc->PageCount() < 1)
        return;
    auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    if (!dialog)
        return;
    FAction = fa_save;
    dialog->EName()->setText(TSession::instance()->currentproj->name);
    ShowDialogPanel(
        dialog, nullptr, [this](TObject *s) { SaveProject(s); }, [this](TObject *s) { HideSenderDialog(s); }, nullptr,
        true);
}

void TWNDMaquetador::TSaveReminderTimer()
{
    auto *dialog = programWindowAs<TWNDSaveReminder>(QStringLiteral("TWNDSaveReminder"));
    if (!dialog)
        return;
    ShowDialogPanel(
        dialog, nullptr, [this](TObject *s) { OnSaveReminderAccepted(s); },
        [this](TObject *s) { HideSenderDialog(s); }, nullptr, true);
}

void TWNDMaquetador::OnSaveReminderAccepted(TObject *Sender)
{
    HideSenderDialog(Sender);
    BSaveClick();
}

void TWNDMaquetador::restartSaveReminder()
{
    const int minutes = saveReminderMinutes();
    if (minutes <= 0)
        return;
    TSaveReminder->stop();
    TSaveReminder->setInterval(minutes * 60000);
    TSaveReminder->start();
}

// ------------------------------------------------------------------ the document as bytes

TProjectSessionData TWNDMaquetador::projectSessionData(bool fromautomatic, TDateTime Data) const
{
    TProjectSessionData data;
    if (TSession::InstanceIsNull() || !TSession::instance()->currentproj)
        return data;
    TSession *s = TSession::instance();
    // 1.
    data.userid = s->userid;
    if (s->userid != QLatin1String("ADMIN")) {
        data.prodid = s->prod ? s->prod->id : QString();
        data.themeid = s->theme ? s->theme->id : QString();
        data.entornoid = s->entorno ? s->entorno->id : QString();
    }
    // 2.
    data.version = GetAppVersion();
    // 3.
    QStringList finishes;
    if (s->prod)
        for (const TprodAcabado *a : s->prod->Lacabados)
            if (a->selected)
                finishes << a->selected->id;
    data.LAcabados = finishes;
    // 4.
    data.DefImaDirs.emplace();
    for (const TFileColec *c : s->LDirsImas) {
        auto copy = std::make_unique<TFileColec>();
        copy->assign(*c);
        data.DefImaDirs->push_back(std::move(copy));
    }
    data.LUsedInfo.emplace();
    for (const TDocImageInfo *i : s->LAutoPagesInfo.Lused)
        data.LUsedInfo->push_back(std::make_unique<TDocImageInfo>(*i));
    data.LFBAlbums.emplace();
    if (s->fb)
        for (const TFBAlbum *a : s->fb->LAlbums) {
            auto copy = std::make_unique<TFBAlbum>();
            copy->Assign(*a);
            data.LFBAlbums->push_back(std::move(copy));
        }
    data.origprojid.clear();
    data.fromautomatic = fromautomatic || s->currentproj->fromautomatic;
    data.projectname = s->currentproj->name;
    data.date = Data;
    if (s->currentproj->caldata)
        data.currentcal = *s->currentproj->caldata;
    if (s->currentproj->fontdata)
        data.currentfont = *s->currentproj->fontdata;
    data.predefcolor1 = s->currentproj->predefcolor1();
    data.predefcolor2 = s->currentproj->predefcolor2();
    data.predefcolor3 = s->currentproj->predefcolor3();
    data.predefcolor4 = s->currentproj->predefcolor4();
    return data;
}

std::unique_ptr<QBuffer> TWNDMaquetador::GetDocStream(bool fromautomatic, TDateTime Data)
{
    TSession *s = TSession::instance();
    auto ms = std::make_unique<QBuffer>();
    try {
        const TProjectSessionData data = projectSessionData(fromautomatic, Data);
        ms->open(QIODevice::ReadWrite);
        try {
            doc->savetostream(*ms, data, s->prod ? s->prod->apptype : 0);
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("doc.savetostream:") + exceptionMessage(e));
        }
        ms->seek(0);
        return ms;
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("GetDocStream:") + exceptionMessage(e));
    }
}

// ------------------------------------------------------------------ thumbnails

bool TWNDMaquetador::stripHasThumbnails() const
{
    if (!doc || doc->PageCount() == 0)
        return false;
    // A page whose thumbnail is not drawn yet would leave an empty record.
    for (int i = 0; i < doc->PageCount(); ++i) {
        const TWindowLessPagethumb *t = TFrmPageShow::thumbOf(doc->GetPage(i));
        if (!t || t->pictures() == 0 || t->bitmap().isNull())
            return false;
    }
    return true;
}

bool TWNDMaquetador::CreaThumbZip(QIODevice &ms, TAction Action)
{
    TSession *s = TSession::instance();
    // 1. The memory-hungry workers sleep while pages are drawn, whatever happens.
    s->hybernatememconsumers();
    struct Wake
    {
        TSession *s;
        ~Wake() { s->unhybernatememconsumers(); }
    } wake{s};
    FAlgunError = false;
    // 2.
    const bool hd = Action == fa_compra || !stripHasThumbnails();
    logLine(hd ? QStringLiteral("Thumb create start:HD") : QStringLiteral("Thumb create start:SD"), false);
    if (hd)
        drawPageThumbs(ms, Action == fa_compra);
    else
        for (int i = 0; i < doc->PageCount(); ++i) {
            // A redraw still waiting (a late picture, a recent edit) is done
            // now, so that the pack never holds an older picture.
            TWindowLessPagethumb *t = TFrmPageShow::thumbOf(doc->GetPage(i));
            if (t->PendingToUpdate()) {
                t->ForceUpdate();
                t->timer()->stop();
            }
            appendThumb(ms, t->bitmap());
        }
    logLine(QStringLiteral("Thumb create end"), false);
    // 6.
    return !FAlgunError;
}

void TWNDMaquetador::drawPageThumbs(QIODevice &ms, bool forOrder)
{
    Twndscreencontroller *main = wndscreencontroller();
    // 3. The pages are drawn as the preview shows them; a designer that is
    // not on screen lends its view to the main window's off-screen area.
    const bool wasPreview = doc->previewMode();
    const bool wasLoading = doc->loading();
    doc->setPreviewMode(true);
    QWidget *view = ui->IViewPortBack;
    auto *grid = qobject_cast<QGridLayout *>(ui->RViewPortBack->layout());
    QWidget *offScreen = main ? main->control(QStringLiteral("LayOffScreen")) : nullptr;
    const bool lend = offScreen && grid && ui->ScaleRoot->parentWidget() == this;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    if (lend) {
        grid->getItemPosition(grid->indexOf(view), &row, &column, &rowSpan, &columnSpan);
        view->setParent(offScreen);
        view->show();
    }
    struct Restore
    {
        TWNDMaquetador *w;
        bool wasPreview, wasLoading, lend;
        QGridLayout *grid;
        QWidget *view;
        int row, column, rowSpan, columnSpan;
        ~Restore()
        {
            w->doc->setLoading(wasLoading);
            w->doc->setPreviewMode(wasPreview);
            if (lend) {
                grid->addWidget(view, row, column, rowSpan, columnSpan);
                view->show();
            }
        }
    } restore{this, wasPreview, wasLoading, lend, grid, view, row, column, rowSpan, columnSpan};
    if (forOrder)
        doc->setDocDpi(75);
    doc->setLoading(true);
    const double width = forOrder ? 800 : 200;
    TDtpPage *current = doc->currentpage();
    const int n = doc->PageCount();
    for (int i = 0; i < n; ++i) {
        if (main)
            main->progress(float(i * 100 / n), false);
        TDtpPage *p = doc->GetPage(i);
        p->setVisible(true);
        p->activate();
        if (forOrder)
            p->Highres(true);
        else
            p->refresh();
        p->loadMissingPictures();
        // The objects are let go after this one picture (the current
        // page's are drawn at the view's scale next): nothing to keep.
        QImage bm;
        {
            p->setThumbKeepsScaledCopies(false);
            const auto keepAgain = qScopeGuard([p] { p->setThumbKeepsScaledCopies(true); });
            bm = p->getthumb(float(p->GetLayout()->rect().width() / width));
        }
        if (p != current) {
            p->Lowres();
            p->setVisible(false);
        }
        appendThumb(ms, bm);
    }
}

// ------------------------------------------------------------------ photo folders

void TWNDMaquetador::MarkImageFoldersUsed(const QList<TFileColec *> &dirs, const QString &id)
{
    // Only the folders the photo browser keeps count (listProjectInImageFolder
    // judges them on their cleaned paths).
    for (const TFileColec *c : dirs)
        if (c)
            listProjectInImageFolder(c->dir, id);
}

// ------------------------------------------------------------------ saving

void TWNDMaquetador::writeProjectFile(const QByteArray &bytes)
{
    writeFileAtomic(TSession::instance()->currentproj->filename, bytes);
}

void TWNDMaquetador::SaveProject(TObject *Sender)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    auto *dialog = dynamic_cast<TWNDDialog *>(Sender);
    THttpUtil *server = THttpUtil::instance();
    // 1.
    if (main) {
        main->AniWaitStart();
        main->BNext()->SetEnabled(false);
    }
    ui->BEdit->SetEnabled(false);
    m_packFailed = false;
    m_savedDocument.clear();
    m_pendingPack.clear();
    std::unique_ptr<TInfoWaitUploads> info;
    // A save that ends before the project is written gives the project its
    // name back, so that the next save does not write the renamed project
    // over the original file.
    struct NameRestore
    {
        TWNDMaquetador *self;
        QString name;
        bool armed = false;
        ~NameRestore()
        {
            if (armed && TSession::instance()->currentproj->name != name) {
                TSession::instance()->currentproj->name = name;
                self->ShowProjectTitle();
            }
        }
    } nameRestore{this, s->currentproj->name};
    // Likewise a copy under the new name that never got the edited project
    // goes again: the next save writes into the project the customer opened,
    // and the projects folder and the laboratory hold no second project.
    struct CopyRollback
    {
        TWNDMaquetador *self;
        QString &newfile;
        ~CopyRollback() { self->dropUnsavedCopy(); }
    } copyRollback{this, m_unsavedCopy.newfile};
    m_unsavedCopy = {s->currentproj->filename, QString()};
    try {
        // 2.
        bool projectrenamed = false;
        QLineEdit *nameEdit = nullptr;
        if (auto *d = dynamic_cast<TWNDSave *>(Sender))
            nameEdit = d->EName();
        else if (auto *d = dynamic_cast<TWNDSaveExit *>(Sender))
            nameEdit = d->EName();
        const auto takeName = [&] {
            if (!nameEdit)
                return;
            nameRestore.armed = true;
            s->currentproj->name = nameEdit->text();
            ShowProjectTitle();
        };
        if (nameEdit)
            projectrenamed = nameEdit->text() != s->currentproj->name;
        // 3.
        QDir().mkpath(TSession::GetAppDir());
        QDir().mkpath(s->GetDirImas());
        // 4.
        bool complete = true;
        bool fromautomatic = false;
        if (QFileInfo::exists(s->currentproj->filename) && projectrenamed)
            copyProjectUnderNewId(copyRollback.newfile);
        // The new name only once the copy under a new identifier is made.
        takeName();
        if (QFileInfo::exists(s->currentproj->filename)) {
            try {
                // The saved file's user files and flag: kept from the last
                // save while the file is the one it wrote, else read without
                // making its pages (a full read of a large book costs as
                // much as the save itself).
                const QByteArray identity = fileIdentity(s->currentproj->filename);
                if (!identity.isEmpty() && m_savedFile.file == s->currentproj->filename &&
                    m_savedFile.identity == identity) {
                    complete = UserFilesPresent(m_savedFile.userfiles, s->GetDirImas());
                    fromautomatic = m_savedFile.fromautomatic;
                } else {
                    TProjectListInfo saved;
                    ScanProjectForList(s->currentproj->filename, saved);
                    complete = UserFilesPresent(saved.userfiles, s->GetDirImas());
                    fromautomatic = saved.fromautomatic;
                }
            } catch (const std::exception &e) {
                // A file that went or cannot be read is written anew from
                // the document, as a new project's is.
                logLine(QStringLiteral("ListDocumentResources:") + exceptionMessage(e), true);
                complete = true;
                fromautomatic = false;
            }
        }
        // 6.
        if (!complete && !server->Online) {
            refuseIncompleteOffline(dialog);
            return;
        }
        // 7.
        setStatus(QStringLiteral("Creando las miniaturas"));
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        if (!CreaThumbZip(ms, FAction)) {
            if (main) {
                main->AniWaitStop();
                main->BNext()->SetEnabled(true);
            }
            HideDialogPanel(dialog);
            ShowMessagePanel(QStringLiteral("Algunas imágenes no se han podido leer correctamente y se han "
                                            "eliminado. Comprueba el documento resultante"));
            ui->BEdit->SetEnabled(true);
            restartSaveReminder();
            return;
        }
        const QString nomzip = s->GetDirImas() + QStringLiteral("thumbs.zip");
        // Written once the project is saved: a save that fails keeps the
        // previous pack.
        m_pendingPack = ms.data();
        // 8.
        TDateTime date = 0;
        bool laboratoryGone = false;
        if (server->Online) {
            setStatus(QStringLiteral("Obteniendo la fecha actual"));
            try {
                ServerCallScope scope;
                date = server->GetDate();
            } catch (const std::exception &e) {
                logLine(QStringLiteral("GetDate:") + exceptionMessage(e), true);
                // The laboratory went away: the project is kept on disk at
                // this press, as offline, and is not sent to a laboratory
                // that has just failed to answer.
                laboratoryGone = true;
                if (!complete)
                    dropUnsavedCopy(); // while the laboratory may still take its copy back
                if (main)
                    main->SetOffline([this](TObject *o) { OnReconnectedPrice(o); });
                if (!complete) {
                    refuseIncompleteOffline(dialog);
                    return;
                }
                date = dateTimeToDays(Clock::now());
            }
        } else {
            date = dateTimeToDays(Clock::now());
        }
        // 9.
        if (complete) {
            setStatus(QStringLiteral("Guardando el proyecto en disco"));
            const std::unique_ptr<QBuffer> stream = GetDocStream(fromautomatic, date);
            m_savedFile = {};
            try {
                writeProjectFile(stream->data());
                // What the file now holds, as GetDocStream wrote it (unless
                // an outside writer added to the objects' elements).
                if (!doc->xmldata()->OnExternalSave()) {
                    m_savedFile.file = s->currentproj->filename;
                    m_savedFile.identity = fileIdentity(m_savedFile.file);
                    m_savedFile.userfiles = documentUserFiles(*doc->xmldata());
                    m_savedFile.fromautomatic = fromautomatic || s->currentproj->fromautomatic;
                }
            } catch (const std::exception &e) {
                logLine(QStringLiteral("project file:") + exceptionMessage(e), true);
                HideDialogPanel(dialog);
                ShowSaveResult(true, false, true, nomzip, projectrenamed);
                return;
            }
            // The upload sends these same bytes: nothing changes the
            // document between the two.
            m_savedDocument = stream->data();
            doc->setSaved(m_savedDocument);
            nameRestore.armed = false;
            copyRollback.newfile.clear();
            writePendingPack(nomzip);
            MarkImageFoldersUsed(s->LDirsImas, s->currentproj->id());
        }
        // 10.
        HideDialogPanel(dialog);
        if (laboratoryGone) {
            setStatus(QString());
            ShowSaveResult(false, true, complete, nomzip, projectrenamed);
            return;
        }
        info = std::make_unique<TInfoWaitUploads>(!complete, FAction, complete, fromautomatic, nomzip, date,
                                                  projectrenamed);
    } catch (const std::exception &e) {
        // Nothing unforeseen may leave the window busy with its buttons off.
        logLine(QStringLiteral("SaveProject:") + exceptionMessage(e), true);
        HideDialogPanel(dialog);
        ShowSaveResult(true, false, true, QString(), false);
        return;
    }
    // An incomplete project is saved by the upload: its outcome decides.
    m_projectWritten = false;
    UploadProject(std::move(info));
    if (m_projectWritten) {
        nameRestore.armed = false;
        copyRollback.newfile.clear();
    }
}

void TWNDMaquetador::refuseIncompleteOffline(TWNDDialog *dialog)
{
    // Photos the project folder lacks are only on the laboratory: without
    // it nothing is written, the previous pack included.
    m_pendingPack.clear();
    setStatus(QString());
    if (Twndscreencontroller *main = wndscreencontroller())
        main->AniWaitStop();
    HideDialogPanel(dialog);
    ShowMessagePanel(QStringLiteral("Necesitas conexión a internet para guardar este proyecto"));
    ui->BEdit->SetEnabled(true);
    // The purchase button follows the price, not the refused save.
    UpdatePriceState();
    restartSaveReminder();
}

void TWNDMaquetador::writePendingPack(const QString &nomzip)
{
    if (m_pendingPack.isEmpty())
        return;
    try {
        const QByteArray identity = fileIdentity(nomzip);
        const bool same = !identity.isEmpty() && m_savedPack.file == nomzip && m_savedPack.identity == identity &&
                          m_savedPack.bytes == m_pendingPack;
        if (!same) {
            m_savedPack = {};
            writeFileAtomic(nomzip, m_pendingPack);
            m_savedPack = {nomzip, fileIdentity(nomzip), m_pendingPack};
        }
    } catch (const std::exception &e) {
        // The previous pack stays; the customer is told with the result.
        m_packFailed = true;
        logLine(QStringLiteral("thumbs.zip:") + exceptionMessage(e), true);
    }
    m_pendingPack.clear();
}

void TWNDMaquetador::copyProjectUnderNewId(QString &madefile)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    THttpUtil *server = THttpUtil::instance();
    const QString oldfile = s->currentproj->filename;
    const QString oldid = s->currentproj->id();
    const QString newid = NewGuidString();
    const QString newfile = QFileInfo(oldfile).path() + QLatin1Char('/') + newid + QStringLiteral(".xml");
    writeFileAtomic(newfile, readWholeFile(oldfile));
    madefile = newfile;
    const QString oldfolder = projectFolderOf(oldfile);
    if (QFileInfo(oldfolder).isDir()) {
        setStatus(QStringLiteral("Creando una copia del proyecto"));
        if (!CopyFolderFiles(oldfolder, projectFolderOf(newfile), [main](int percent) {
                if (main)
                    main->progress(float(percent), false);
            }))
            logLine(QStringLiteral("CopyFolderFiles:") + oldfolder, true);
    }
    s->ClearLocalResources();
    if (server->Online) {
        ServerCallScope scope;
        bool exists = true;
        try {
            exists = server->ProjectExists(s->userid, oldid);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Exists doc:") + exceptionMessage(e), true);
        }
        if (exists) {
            setStatus(QStringLiteral("Creando una copia del proyecto en el servidor"));
            try {
                if (!server->DuplicateProject(s->userid, oldid, newid))
                    logLine(QStringLiteral("Clone doc=FALSE"), true);
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Clone doc:") + exceptionMessage(e), true);
            }
        }
    }
    s->currentproj->filename = newfile;
}

void TWNDMaquetador::dropUnsavedCopy() noexcept
{
    if (m_unsavedCopy.newfile.isEmpty())
        return;
    const UnsavedCopy copy = m_unsavedCopy;
    m_unsavedCopy.newfile.clear();
    dropProjectCopy(copy.oldfile, copy.newfile);
}

void TWNDMaquetador::dropProjectCopy(const QString &oldfile, const QString &newfile) noexcept
{
    try {
        TSession *s = TSession::instance();
        s->currentproj->filename = oldfile;
        const QString newid = QFileInfo(newfile).completeBaseName();
        logLine(QStringLiteral("Copy dropped:") + newid, false);
        if (!QFile::remove(newfile) && QFileInfo::exists(newfile))
            logLine(QStringLiteral("Copy dropped, cannot delete ") + newfile, true);
        const QString folder = projectFolderOf(newfile);
        if (!newid.isEmpty() && QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
            logLine(QStringLiteral("Copy dropped, cannot delete ") + folder, true);
        THttpUtil *server = THttpUtil::instance();
        if (!server->Online) {
            logLine(QStringLiteral("Copy dropped offline: the server's copy stays"), true);
            return;
        }
        ServerCallScope scope;
        try {
            if (server->ProjectExists(s->userid, newid) && !server->DelDoc(newfile, s->userid))
                logLine(QStringLiteral("Del doc=FALSE"), true);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Del doc:") + exceptionMessage(e), true);
        }
    } catch (...) {
        // What cannot be taken back stays, logged above where it could be.
    }
}

// ------------------------------------------------------------------ the server's copy

bool TWNDMaquetador::sendDocumentToServer(QIODevice &stream)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    const QString file = s->currentproj->filename;
    ServerCallScope scope;
    setStatus(QStringLiteral("Subiendo el proyecto al servidor"));
    logLine(QStringLiteral("savedoc start"), false);
    bool async = false;
    bool result = THttpUtil::instance()->SaveDoc(
        &stream, s->userid, s->storeid, file, async,
        [main](TObject *, int pc) {
            if (main)
                main->progress(float(pc), false);
        },
        false);
    logLine(QStringLiteral("savedoc end"), false);
    // A save the server completes later counts once it has confirmed it.
    if (result && async)
        result = WaitServerSaveEnded(file, s->userid);
    return result;
}

bool TWNDMaquetador::WaitServerSaveEnded(const QString &filename, const QString &userid)
{
    logLine(QStringLiteral("savedoc async..."), false);
    // The reminder waits while the confirmation is polled: the poll lets
    // timers run, and its dialog would take the place of the save's result.
    struct ReminderHold
    {
        QTimer *timer;
        bool armed;
        ~ReminderHold()
        {
            if (armed)
                timer->start();
        }
    } hold{TSaveReminder, TSaveReminder->isActive()};
    TSaveReminder->stop();
    const int limit = SaveConfirmationTimeoutMs();
    int waited = 0;
    for (;;) {
        setStatus(QStringLiteral("Esperando la confirmación del servidor"));
        int state = 2;
        try {
            state = THttpUtil::instance()->CheckSaveDocEnded(filename, userid);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CheckSaveDocEnded:") + exceptionMessage(e), IsNonNetworkError(e));
        }
        if (state != 1)
            return state != 2;
        if (waited >= limit) {
            logLine(QStringLiteral("savedoc async: no confirmation after ") + QString::number(waited / 1000) +
                        QStringLiteral(" s"),
                    true);
            return false;
        }
        setStatus(QStringLiteral("Finalizando la grabación"));
        pauseWhilePainting(ConfirmationPollMs);
        waited += ConfirmationPollMs;
    }
}

void TWNDMaquetador::pauseWhilePainting(int ms)
{
    // As a server call waits: the window keeps painting and the busy
    // indicator turning, but takes no input.
    Twndscreencontroller *main = wndscreencontroller();
    const auto paint = [main] {
        if (main)
            main->AniWaitStep(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    paint();
    if (Clock::sleepHooked()) {
        Clock::sleepMs(ms);
        paint();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    for (qint64 left = ms; left > 0; left = ms - elapsed.elapsed()) {
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 50)));
        paint();
    }
}

bool TWNDMaquetador::SaveInternal()
{
    ServerCallScope scope;
    TSession *s = TSession::instance();
    // 1.
    setStatus(QStringLiteral("Obteniendo la fecha actual"));
    TDateTime date = 0;
    try {
        date = THttpUtil::instance()->GetDate();
    } catch (const std::exception &) {
        return false;
    }
    try {
        // 2.
        bool fromautomatic = false;
        const QString file = s->currentproj->filename;
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            QString projectname, userid, prodid, themeid, entornoid, origprojid, version, missing;
            TDateTime filedate = 0;
            int fisicalpages = 0, fill = 0;
            ListDocumentResources(file, nullptr, s->GetDirImas(), 0, projectname, filedate, userid, prodid, themeid,
                                  entornoid, origprojid, fromautomatic, version, fisicalpages, nullptr, nullptr,
                                  missing, fill);
        }
        // 3.
        std::unique_ptr<QBuffer> stream = GetDocStream(fromautomatic, date);
        // 4.
        return sendDocumentToServer(*stream);
    } catch (const std::exception &e) {
        // 5.
        setStatus(QStringLiteral("Error al guardar en proyecto en el servidor"));
        logLine(QStringLiteral("savedoc exception:") + exceptionMessage(e), true);
        return false;
    }
}

void TWNDMaquetador::UploadProject(std::unique_ptr<TInfoWaitUploads> info)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    if (main)
        main->AniWaitStart();
    bool algunerror = false;
    const int pending = s->GetPendingtoUpload(algunerror);
    m_lastSave = {info->fromautomatic, info->data};
    // 2.
    const bool notsaved = !info->eltenimsencer && (pending > 0 || algunerror);
    bool serverfailed = false;
    bool filefailed = false;
    if (!notsaved) {
        std::unique_ptr<QBuffer> stream;
        try {
            // 3.
            if (info->eltenimsencer && !m_savedDocument.isEmpty()) {
                stream = std::make_unique<QBuffer>();
                stream->setData(m_savedDocument);
                stream->open(QIODevice::ReadWrite);
            } else {
                stream = GetDocStream(info->fromautomatic, info->data);
            }
            m_savedDocument.clear();
            bool saved = false;
            try {
                saved = sendDocumentToServer(*stream);
            } catch (const std::exception &e) {
                // 5.
                setStatus(QStringLiteral("Error al guardar en proyecto en el servidor"));
                logLine(QStringLiteral("savedoc:") + exceptionMessage(e), IsNonNetworkError(e));
                saved = false;
            }
            // 6.
            if (saved) {
                writePendingPack(info->nomzip);
                if (m_packFailed) {
                    // The pack on disk is the previous save's: it is not sent.
                    logLine(QStringLiteral("savethumbs: no pack written, none sent"), true);
                } else {
                    ServerCallScope scope;
                    logLine(QStringLiteral("savethumbs in"), false);
                    setStatus(QStringLiteral("Subiendo las miniaturas al servidor"));
                    THttpUtil::instance()->SaveThumbs(info->nomzip, s->userid, s->currentproj->id(),
                                                      [main](TObject *, int pc) {
                                                          if (main)
                                                              main->progress(float(pc), false);
                                                      });
                    setStatus(QString());
                    logLine(QStringLiteral("savethumbs out"), false);
                }
                // The laboratory took the project, so it is reachable again:
                // the offline notice no longer says otherwise.
                if (main)
                    main->serverReachedAgain();
            } else {
                if (main)
                    main->AniWaitStop();
                ShowMessagePanel(QStringLiteral("Error al guardar en el servidor"));
                serverfailed = true;
            }
        } catch (const std::exception &e) {
            // 7.
            stream.reset();
            if (main)
                main->AniWaitStop();
            logLine(QStringLiteral("WNDWaitUploadsContinue:") + exceptionMessage(e), true);
            // An incomplete project's copy under a new name did not get the
            // project: it goes while the laboratory is still asked.
            dropUnsavedCopy();
            if (main)
                main->SetOffline([this](TObject *o) { OnReconnectedPrice(o); });
            serverfailed = true;
        }
        // 8.
        if (!serverfailed && !info->eltenimsencer) {
            setStatus(QStringLiteral("Guardando el proyecto en disco"));
            try {
                writeProjectFile(stream->data());
                m_projectWritten = true;
                doc->setSaved(stream->data());
                MarkImageFoldersUsed(s->LDirsImas, s->currentproj->id());
            } catch (const std::exception &e) {
                logLine(QStringLiteral("project file:") + exceptionMessage(e), true);
                filefailed = true;
            }
        }
    }
    // 9.
    ShowSaveResult(notsaved || filefailed, serverfailed, info->eltenimsencer, info->nomzip, info->projectrenamed);
}

// ------------------------------------------------------------------ the result

QList<const TbaseCalendar *> TWNDMaquetador::documentCalendars() const
{
    QList<const TbaseCalendar *> out;
    if (!doc)
        return out;
    for (int i = 0; i < doc->PageCount(); ++i)
        for (const TDtpShape *shape : doc->GetPage(i)->GetDtpShapes())
            if (shape->family() == ShapeFamily::calendar)
                out.append(static_cast<const TbaseCalendar *>(shape->xmldata()));
    return out;
}

const TWebCalendar *TWNDMaquetador::eventsFilledFrom(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    if (const auto kept = m_eventsLists.find(id); kept != m_eventsLists.end())
        return kept->second.get();
    TSession *s = TSession::instance();
    return s->Calendar ? s->Calendar->findcal(id) : nullptr;
}

void TWNDMaquetador::keepEventsList()
{
    TSession *s = TSession::instance();
    const QString id = s->currentproj && s->currentproj->caldata ? s->currentproj->caldata->currentmycalid : QString();
    const TWebCalendar *cal = s->Calendar && !id.isEmpty() ? s->Calendar->findcal(id) : nullptr;
    if (!cal)
        return;
    auto copy = std::make_unique<TWebCalendar>();
    copy->assign(*cal);
    m_eventsLists[id] = std::move(copy);
}

void TWNDMaquetador::keepEventsShown()
{
    m_eventsShown = savedBackShownOf(documentCalendars());
}

bool TWNDMaquetador::myCalendarEventsChanged() const
{
    TSession *s = TSession::instance();
    const QString current = s->currentproj->caldata ? s->currentproj->caldata->currentmycalid : QString();
    if (TWebCalendar *cal = s->Calendar && !current.isEmpty() ? s->Calendar->findcal(current) : nullptr) {
        // The list as saving the days back would leave it, beside its other
        // places, against the list as it is.
        QList<TCalendarDate *> back = savedBackDates(documentCalendars(), eventsFilledFrom(current), *cal, &m_eventsShown);
        QList<TCalendarDate *> all = back;
        for (qsizetype i = 1; i < cal->LLocs.size(); ++i)
            all += cal->LLocs[i]->LDates;
        const QString hash = TCalendarConfig::gethashfromcallist(all);
        qDeleteAll(back);
        return hash != s->Calendar->gethashfromcal(current);
    }
    QList<TCalendarDate *> events;
    doc->GetListCalendarMyEvents(events);
    const QString hash = TCalendarConfig::gethashfromcallist(events);
    qDeleteAll(events);
    return !hash.isEmpty();
}

QString TWNDMaquetador::withPackNote(const QString &message) const
{
    const QString text = TSession::classTranslate(message);
    if (!m_packFailed)
        return text;
    return text + QStringLiteral("\r\n") +
           TSession::classTranslate(QStringLiteral("No se han podido guardar las miniaturas del proyecto"));
}

void TWNDMaquetador::ShowSaveResult(bool notsaved, bool serverfailed, bool eltenimsencer, const QString &nomzip,
                                    bool projectrenamed)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    const bool eventschanged = s->prod && s->prod->apptype == 2 && doc && myCalendarEventsChanged();
    // 2.
    ui->BEdit->SetEnabled(true);
    if (main) {
        main->BNext()->SetEnabled(true);
        main->AniWaitStop();
    }
    if (notsaved) {
        // 3. The pack is written only once the project is saved: the one on
        // disk is the previous save's and stays.
        m_pendingPack.clear();
        ShowMessagePanel(QStringLiteral("Los cambios en el proyecto no se han guardado"));
    } else if (serverfailed) {
        // 4.
        ShowMessagePanel(withPackNote(QStringLiteral("Proyecto guardado localmente. Error al guardar en linea.")));
    } else {
        // 5.
        if ((FAction == fa_save || FAction == fa_saveandcompra) && projectrenamed) {
            try {
                ServerCallScope scope;
                THttpUtil::instance()->GetDocResources(s->currentproj->filename, s->userid, nullptr, nullptr);
            } catch (const std::exception &e) {
                logLine(QStringLiteral("GetDocResources:") + exceptionMessage(e), true);
            }
        }
        switch (FAction) {
        case fa_save:
            if (eventschanged) {
                ShowSaveCalendarDialog();
            } else {
                keepEventsShown();
                ShowMessagePanel(withPackNote(QStringLiteral("Proyecto guardado correctamente")));
            }
            break;
        case fa_saveandcompra:
        case fa_saveandexit:
        case fa_saveandclose:
            if (eventschanged) {
                ShowSaveCalendarDialog();
            } else {
                keepEventsShown();
                ContinueAfterSave();
            }
            break;
        default:
            throw Exception(QStringLiteral("Err #763289:") + QString::number(int(FAction)));
        }
    }
    // 6.
    if (FAction == fa_save)
        restartSaveReminder();
}

void TWNDMaquetador::ContinueAfterSave()
{
    // These roads leave the designer: a pack that could not be written is
    // told in the main window's panel, which stays in sight.
    if (m_packFailed && (FAction == fa_saveandcompra || FAction == fa_saveandexit || FAction == fa_saveandclose))
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(
                TSession::classTranslate(QStringLiteral("No se han podido guardar las miniaturas del proyecto")));
    switch (FAction) {
    case fa_saveandexit:
        AbandonEditor(programWindowAs<TWNDDialog>(QStringLiteral("TWNDSave")));
        break;
    case fa_saveandclose:
        AbandonEditor(nullptr);
        break;
    case fa_saveandcompra:
        CheckPageCountForOrder();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ personal calendar events

void TWNDMaquetador::ShowSaveCalendarDialog()
{
    auto *dialog = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    if (!dialog) {
        ContinueAfterSave();
        return;
    }
    TSession *s = TSession::instance();
    m_eventsFilledFrom = s->currentproj->caldata ? s->currentproj->caldata->currentmycalid : QString();
    ShowDialogPanel(
        dialog, nullptr, [this](TObject *o) { CalendarEventsSaveAccepted(o); },
        [this](TObject *o) { CalendarEventsSaveDeclined(o); }, nullptr, true);
}

void TWNDMaquetador::UploadMyCalendars()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    const QString xml = s->Calendar ? s->Calendar->getxmlmycals() : QStringLiteral("<xml></xml>");
    setStatus(QStringLiteral("Guardando los calendarios"));
    if (main)
        main->AniWaitStart();
    try {
        ServerCallScope scope;
        THttpUtil::instance()->SetCalendars(s->storeid, s->userid, xml);
    } catch (const std::exception &e) {
        if (main)
            main->AniWaitStop();
        logLine(QStringLiteral("SetCalendars:") + exceptionMessage(e), true);
        if (main)
            main->SetOffline(nullptr);
    }
    if (main)
        main->AniWaitStop();
    setStatus(QString());
}

void TWNDMaquetador::CalendarEventsSaveAccepted(TObject *Sender)
{
    TSession *s = TSession::instance();
    // 1.
    const QString id = s->currentproj->caldata ? s->currentproj->caldata->currentmycalid : QString();
    TWebCalendar *cal = s->Calendar ? s->Calendar->findcal(id) : nullptr;
    if (cal && doc) {
        // 2. A list without a place gets the one a new list has. Days left
        // as the list showed them keep their entries: a 29 February shown
        // on the 28th of a common year stays the 29th.
        if (cal->LLocs.isEmpty())
            cal->addlocation(QStringLiteral("MAIN"));
        const QList<TCalendarDate *> dates =
            savedBackDates(documentCalendars(), eventsFilledFrom(m_eventsFilledFrom), *cal, &m_eventsShown);
        TWebCalendarLocation *loc = cal->LLocs.first();
        loc->cleardates();
        loc->LDates += dates;
        // The list now holds what the days show.
        keepEventsList();
    }
    // Offered once: the same days saved again ask nothing.
    keepEventsShown();
    m_eventsFilledFrom.clear();
    // 3.
    UploadMyCalendars();
    HideSenderDialog(Sender);
    keepEventsListInProject();
    ContinueAfterSave();
}

void TWNDMaquetador::keepEventsListInProject()
{
    // The project was written before the question: a list made or chosen
    // there is the project's from now on, in its file and at the
    // laboratory, so that leaving asks nothing and the next save offers
    // the same events no second list.
    if (!doc || !doc->modified())
        return;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    if (main)
        main->AniWaitStart();
    const auto stop = qScopeGuard([this, main] {
        setStatus(QString());
        if (main)
            main->AniWaitStop();
    });
    std::unique_ptr<QBuffer> stream;
    try {
        setStatus(QStringLiteral("Guardando el proyecto en disco"));
        stream = GetDocStream(m_lastSave.fromautomatic, m_lastSave.date);
        m_savedFile = {};
        writeProjectFile(stream->data());
        if (!doc->xmldata()->OnExternalSave()) {
            m_savedFile.file = s->currentproj->filename;
            m_savedFile.identity = fileIdentity(m_savedFile.file);
            m_savedFile.userfiles = documentUserFiles(*doc->xmldata());
            m_savedFile.fromautomatic = m_lastSave.fromautomatic || s->currentproj->fromautomatic;
        }
        doc->setSaved(stream->data());
    } catch (const std::exception &e) {
        // The project stays as the save left it: leaving still offers to
        // save the list's name into it.
        logLine(QStringLiteral("project file:") + exceptionMessage(e), true);
        return;
    }
    bool sent = false;
    try {
        sent = sendDocumentToServer(*stream);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("savedoc:") + exceptionMessage(e), IsNonNetworkError(e));
    }
    // The copy on disk has the list; the laboratory's gets it at the next
    // save that reaches it.
    if (!sent)
        logLine(QStringLiteral("savedoc: the events' list did not reach the laboratory"), true);
}

void TWNDMaquetador::CalendarEventsSaveDeclined(TObject *Sender)
{
    keepEventsShown();
    m_eventsFilledFrom.clear();
    HideSenderDialog(Sender);
    ContinueAfterSave();
}
