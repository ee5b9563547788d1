// The project's save as the customer starts it with the save button: the
// project file, its thumbnail pack and the photo folders' records, the copy
// under a new name, the server's copy with its later confirmation, and the
// messages of every way a save ends.
#include "designerscenes.h"

#include "exceptions.h"
#include "filesizelimit.h"
#include "designerpanels.h"
#include "safepath.h"
#include "ufilecolec.h"
#include "uwebacabado.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "ustrutils.h"
#include "ucalendarconfig.h"
#include "uprojdata.h"
#include "uwebcalendar.h"
#include "udtprectangle.h"
#include "ufrmpageshow.h"
#include "uwndaddpages.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndscreencontroller.h"
#include "uwndwaituploads.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <sys/stat.h>

using namespace designertest;

namespace {

void openSavedForSave(DesignerEnvironment &env, const QString &id = QStringLiteral("SAVED"))
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), id);
    env.session()->currentproj->name = QStringLiteral("Vacaciones");
}

// A new book in the designer; the note that its templates have no
// thumbnails here is closed, as the customer closes it.
bool enterNewBookForSave(DesignerEnvironment &env)
{
    if (!env.enterDesigner())
        return false;
    wndscreencontroller()->hidemessage();
    return true;
}

// Waits until the photos shown are read. A photo that goes (or a disk
// that refuses bytes) while the loader reads is told as unreadable, which
// is not what the save tests look at.
bool shownPhotosRead()
{
    if (!waitFor([] { return TSession::instance()->LoadImageCount() == 0; }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

QString saveFolderOf(const QString &file)
{
    const QFileInfo f(file);
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QLatin1Char('/');
}

QString savedFile()
{
    return TSession::instance()->currentproj->filename;
}

QString savedPack()
{
    return saveFolderOf(savedFile()) + QStringLiteral("thumbs.zip");
}

// The save button clicked, the name typed into the dialog and "Aceptar"
// clicked, as the customer saves.
void saveWithTheButton(DesignerEnvironment &env, const QString &name = QString())
{
    TWNDMaquetador *d = env.designer;
    // A note that the designer's queued work shows over the button is read
    // and closed first, as the customer closes it.
    TBitmapSpeedButton *save = d->button(QStringLiteral("BSave"));
    ASSERT_TRUE(waitFor([save] {
        closeShownMessage();
        return WindowTestEnvironment::reachable(save);
    }));
    WindowTestEnvironment::clickOver(save);
    auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->rootLayout()->parent(), d->LWND2()) << "the name dialog is shown";
    if (!name.isEmpty())
        dialog->EName()->setText(name);
    WindowTestEnvironment::clickOver(dialog->Bok());
}

QList<QImage> savedPackPictures(const QByteArray &pack)
{
    QList<QImage> out;
    readThumbRecords(pack, [&](int, const QByteArray &picture) { out << QImage::fromData(picture, "JPG"); });
    return out;
}

int saveRequests(DesignerEnvironment &env, const char *action)
{
    return int(env.server().requests(QString::fromLatin1(action)).size());
}

} // namespace

// --------------------------------------------------------------------------- a new project and the names

TEST(DesignerSave, TheSaveButtonWritesANewProjectItsPackAndTheLocalFoldersRecord)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TSession *s = env.session();
    s->genconfig->savereminder = 15;
    // The photo folders the project draws on: the photo browser's own, one
    // outside it and one that only names it.
    const QString local = TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/LOCAL/");
    const QString outside = TSession::GetAppDir() + QStringLiteral("ELSEWHERE/");
    const QString escaping = local + QStringLiteral("../../ESCAPED/");
    // B already lists the project, in a layout of its own.
    const QByteArray listed = "<?xml version=\"1.0\"?>\n<projects>\n  <project id=\"NEW1\"/>\n</projects>\n";
    QDir().mkpath(local + "B");
    {
        QFile f(local + "B/used.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(listed);
    }
    for (const QString &dir : {local + QStringLiteral("A/"), local + QStringLiteral("B/"), outside, escaping}) {
        auto *c = new TFileColec;
        c->dir = dir;
        s->LDirsImas.append(c);
    }
    ASSERT_TRUE(enterNewBookForSave(env));
    TWNDMaquetador *d = env.designer;
    ASSERT_FALSE(QFileInfo::exists(savedFile()));

    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
    auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    EXPECT_EQ(dialog->EName()->text(), "Proyecto nuevo");
    EXPECT_EQ(d->FAction, fa_save);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "namedialog");
    WindowTestEnvironment::clickOver(dialog->Bok());

    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "saved");
    // The project file is the document the server got.
    const QJsonArray saves = env.server().requests("SaveDoc");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(testsupport::readFile(savedFile()),
              QByteArray::fromBase64(saves[0].toObject()["body"].toString().toLatin1()));
    EXPECT_TRUE(savedFile().endsWith("/NEW1.xml")) << "a new project keeps its id";
    // One record a page, the strip's thumbnails, also on the server.
    const QList<QImage> pictures = savedPackPictures(testsupport::readFile(savedPack()));
    ASSERT_EQ(pictures.size(), d->doc->PageCount());
    for (int i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i].size(), TFrmPageShow::thumbOf(d->doc->GetPage(i))->bitmap().size()) << i;
    EXPECT_EQ(saveRequests(env, "SaveThumbs"), 1);
    EXPECT_EQ(saveRequests(env, "ExistsDoc"), 0) << "a new project is never copied";
    EXPECT_EQ(saveRequests(env, "CloneDoc"), 0);
    EXPECT_FALSE(d->doc->modified());
    // Only the photo browser's folder records the project, without a declaration.
    QByteArray record = testsupport::readFile(local + "A/used.xml").trimmed();
    if (record.startsWith("\xEF\xBB\xBF"))
        record.remove(0, 3);
    EXPECT_EQ(record, "<projects><project id=\"NEW1\"/></projects>");
    EXPECT_EQ(testsupport::readFile(local + "B/used.xml"), listed) << "an entry that is there stays byte for byte";
    EXPECT_FALSE(QFileInfo::exists(outside + "used.xml"));
    EXPECT_FALSE(QFileInfo::exists(escaping + "used.xml")) << "a name through LOCAL/../.. is not inside it";
    // The reminder counts from the save.
    EXPECT_TRUE(d->TSaveReminder->isActive());
    EXPECT_EQ(d->TSaveReminder->interval(), 15 * 60000);
    EXPECT_TRUE(logLine("Thumb create start:SD").found);
}

TEST(DesignerSave, AnotherNameCopiesTheProjectUnderANewIdAndTheSameNameKeepsIt)
{
    struct Case
    {
        const char *what;
        QString name;
        bool online;
        bool onServer; // the old project was saved there before
        bool newId;
        int exists, clones;
    };
    const Case cases[] = {
        {"the same name", "Vacaciones", true, true, false, 0, 0},
        {"another name, known to the server", "Verano", true, true, true, 1, 1},
        {"another name, unknown to the server", "Verano", true, false, true, 1, 0},
        {"another name offline", "Verano", false, true, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignerEnvironment env;
        openSavedForSave(env);
        ASSERT_TRUE(env.enterDesigner());
        if (c.onServer)
            ASSERT_TRUE(env.designer->SaveInternal());
        const QString oldFile = savedFile();
        const QByteArray oldBytes = testsupport::readFile(oldFile);
        const QStringList oldPhotos = QDir(saveFolderOf(oldFile)).entryList(QDir::Files);
        THttpUtil::instance()->Online = c.online;
        saveWithTheButton(env, c.name);
        EXPECT_EQ(env.session()->currentproj->name, c.name);
        EXPECT_EQ(savedFile() != oldFile, c.newId);
        EXPECT_EQ(saveRequests(env, "ExistsDoc"), c.exists);
        EXPECT_EQ(saveRequests(env, "CloneDoc"), c.clones);
        if (c.newId) {
            EXPECT_EQ(testsupport::readFile(oldFile), oldBytes) << "the old project stays";
            EXPECT_EQ(QFileInfo(savedFile()).completeBaseName().size(), 32);
            for (const QString &photo : oldPhotos)
                EXPECT_TRUE(QFileInfo::exists(saveFolderOf(savedFile()) + photo)) << photo.toStdString();
            EXPECT_TRUE(QFileInfo::exists(saveFolderOf(oldFile) + oldPhotos.value(0)));
        }
        EXPECT_TRUE(testsupport::readFile(savedFile()).contains("<Name value=\"" + c.name.toUtf8() + "\"/>"));
        // Offline the server is still asked to keep the project.
        EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    }
}

TEST(DesignerSave, TheDocumentsBytesNameTheSessionsProductExceptForTheAdministrator)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    TSession *s = env.session();
    auto *finish = new TprodAcabado;
    finish->selected = new TWebAcabadoOption(QStringLiteral("OPT7"), nullptr);
    s->prod->Lacabados.append(finish);
    const struct
    {
        const char *user;
        const char *product;
    } rows[] = {{"U1", "<Product code=\"P1\" entorno=\"E1\"/>"}, {"ADMIN", "<Product code=\"\" entorno=\"\"/>"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.user);
        s->userid = QString::fromLatin1(r.user);
        const std::unique_ptr<QBuffer> ms = env.designer->GetDocStream(true, 46000.25);
        const QByteArray bytes = ms->data();
        EXPECT_EQ(ms->pos(), 0) << "ready to be read";
        EXPECT_TRUE(bytes.contains(r.product)) << bytes.left(1200).toStdString();
        EXPECT_TRUE(bytes.contains("<Date value=\"46000.25\"/>"));
        EXPECT_TRUE(bytes.contains("<FromAutomatic value=\"-1\"/>"));
        EXPECT_TRUE(bytes.contains("<Version value=\"" + GetAppVersion().toUtf8() + "\"/>"));
        EXPECT_TRUE(bytes.contains("OPT7")) << "the selected finish";
    }
    s->userid = QStringLiteral("U1");
    s->prod->Lacabados.clear();
    delete finish->selected;
    delete finish;
}

// --------------------------------------------------------------------------- the server's copy

TEST(DesignerSave, TheServersLaterConfirmationIsAwaitedThenTheThumbnailsGoUp)
{
    struct Case
    {
        const char *what;
        QByteArray saveReply;
        QList<QByteArray> states; // the answers, the last repeated
        int pauses;
        bool saved;
    };
    const QByteArray async = "<xml><info abort=\"0\" async=\"-1\"/></xml>";
    const Case cases[] = {
        {"1, 1, 1, then 0", async, {"1", "1", "1", "0"}, 3, true},
        {"refused: 2", async, {"2"}, 0, false},
        {"a state that is no number", async, {"abc"}, 0, false},
        {"never confirmed: given up at the setting's bound", async, {"1"}, 4, false},
        {"a reply without its info", "<xml></xml>", {"0"}, 0, false},
        {"aborted", "<xml><info abort=\"-1\" async=\"0\"/></xml>", {"0"}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignerEnvironment env;
        openSavedForSave(env);
        ASSERT_TRUE(env.enterDesigner());
        const QByteArray before = testsupport::readFile(savedFile());
        env.server().setFile("SaveDoc.xml", c.saveReply);
        SaveConfirmationTimeoutGuard bound(20000);
        int answer = 0;
        env.server().setFile("CheckSaveDocEnded.txt", c.states[0]);
        int pauses = 0;
        int remindersArmed = 0;
        env.session()->genconfig->savereminder = 1;
        QStringList shownWhilePausing;
        SleepHookGuard sleep([&](int ms) {
            if (ms != 5000)
                return;
            ++pauses;
            // The reminder waits while the confirmation is awaited: its
            // dialog would take the save's result's place.
            remindersArmed += env.designer->TSaveReminder->isActive() ? 1 : 0;
            answer = std::min(answer + 1, int(c.states.size()) - 1);
            env.server().setFile("CheckSaveDocEnded.txt", c.states[answer]);
            shownWhilePausing << env.designer->MDesc()->toPlainText();
        });
        saveWithTheButton(env);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(remindersArmed, 0);
        for (const QString &text : shownWhilePausing)
            EXPECT_EQ(text, "Finalizando la grabación");
        EXPECT_EQ(saveRequests(env, "SaveThumbs"), c.saved ? 1 : 0) << "no thumbnails for a failed save";
        EXPECT_EQ(env.shownMessage(), c.saved ? "Proyecto guardado correctamente"
                                              : "Proyecto guardado localmente. Error al guardar en linea.");
        // A complete project is kept on disk before the upload, whatever the server says.
        EXPECT_NE(testsupport::readFile(savedFile()), QByteArray());
        EXPECT_TRUE(env.designer->button(QStringLiteral("BEdit"))->Enabled());
        Q_UNUSED(before);
    }
}

// --------------------------------------------------------------------------- failures

TEST(DesignerSave, ADiskThatRefusesBytesKeepsTheSavedProjectAndPackByteForByte)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    saveWithTheButton(env);
    ASSERT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    const QByteArray project = testsupport::readFile(savedFile());
    const QByteArray pack = testsupport::readFile(savedPack());
    ASSERT_FALSE(pack.isEmpty());
    const int thumbsSent = saveRequests(env, "SaveThumbs");
    env.designer->HideDialogPanel(env.message);
    // An edit, then a save onto a disk that takes no more bytes.
    env.designer->doc->setPageNumeracio(pn_inflat);
    ASSERT_TRUE(shownPhotosRead());
    {
        FileSizeLimit full(16);
        saveWithTheButton(env);
    }
    EXPECT_EQ(env.shownMessage(), "Los cambios en el proyecto no se han guardado");
    EXPECT_EQ(testsupport::readFile(savedFile()), project);
    EXPECT_EQ(testsupport::readFile(savedPack()), pack);
    EXPECT_EQ(saveRequests(env, "SaveThumbs"), thumbsSent) << "no stale pack is sent";
    EXPECT_TRUE(logLine("project file:").error);
    EXPECT_TRUE(env.designer->button(QStringLiteral("BEdit"))->Enabled());
}

// A copy under another name that the disk refuses: the project keeps its
// name and title, and the next save under the new name makes the copy
// without touching the original.
TEST(DesignerSave, AFailedCopyUnderAnotherNameKeepsTheNameAndTheOriginalFile)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(shownPhotosRead());
    const QString original = savedFile();
    const QByteArray originalBytes = testsupport::readFile(original);
    auto *title = wndscreencontroller()->findChild<QLabel *>(QStringLiteral("LCurrent"));
    if (!title)
        title = env.designer->findChild<QLabel *>(QStringLiteral("LCurrent"));
    ASSERT_TRUE(title);
    const QString titleBefore = WindowTestEnvironment::wholeText(title);
    ASSERT_TRUE(titleBefore.endsWith(" - Vacaciones")) << titleBefore.toStdString();
    env.designer->doc->setPageNumeracio(pn_inflat);
    ASSERT_TRUE(shownPhotosRead());
    {
        FileSizeLimit full(16);
        saveWithTheButton(env, QStringLiteral("Verano"));
    }
    EXPECT_EQ(env.shownMessage(), "Los cambios en el proyecto no se han guardado");
    EXPECT_EQ(env.session()->currentproj->name, "Vacaciones");
    EXPECT_EQ(WindowTestEnvironment::wholeText(title), titleBefore);
    EXPECT_EQ(savedFile(), original);
    env.designer->HideDialogPanel(env.message);
    saveWithTheButton(env, QStringLiteral("Verano"));
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    EXPECT_NE(savedFile(), original) << "a new identifier";
    EXPECT_EQ(testsupport::readFile(original), originalBytes) << "the original byte for byte";
    EXPECT_TRUE(testsupport::readFile(savedFile()).contains("<Name value=\"Verano\"/>"));
    EXPECT_TRUE(WindowTestEnvironment::wholeText(title).endsWith(" - Verano"));
}

// A save under another name on a disk that takes the copy but not the
// edited project: the message says it is not saved, and nothing of the copy
// stays, on disk or at the laboratory; the next "Guardar" writes the edits
// into the project the customer opened.
TEST(DesignerSave, AFailedSaveUnderAnotherNameLeavesNoCopyAndTheNextSaveWritesTheOriginal)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    TWebproduct *book = env.product(0);
    book->incpag = 2;
    book->minpag = 20;
    book->maxpag = 60;
    if (!programWindow(QStringLiteral("TWNDAddPages")))
        setProgramWindow(QStringLiteral("TWNDAddPages"), new TWNDAddPages);
    const QString original = savedFile();
    const QString projects = QFileInfo(original).path();
    // The customer's photos are small: the limit below lets their copies by.
    for (const QString &photo : QDir(saveFolderOf(original)).entryList(QDir::Files))
        testsupport::writeFile(saveFolderOf(original) + photo, jpegOf(Qt::darkCyan, 30, 20));
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(env.designer->SaveInternal()) << "the laboratory holds the project";
    ASSERT_TRUE(shownPhotosRead());
    const QByteArray originalBytes = testsupport::readFile(original);
    // An edit that makes the project larger than the copy.
    pressTool(env.designer, "BShowPages");
    WindowTestEnvironment::clickOver(env.designer->FrmPageShow->button(QStringLiteral("BAddPage")));
    auto *addPages = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    ASSERT_TRUE(addPages && addPages->rootLayout()->isVisible());
    for (int i = 0; i < 4; ++i)
        WindowTestEnvironment::clickOver(addPages->BAdd());
    WindowTestEnvironment::clickOver(addPages->Bok());
    ASSERT_FALSE(addPages->rootLayout()->isVisible());
    ASSERT_TRUE(shownPhotosRead());
    const qint64 edited = env.designer->GetDocStream(false, 0)->size();
    ASSERT_GT(edited, originalBytes.size() + 64) << "room for a limit between the copy and the edited project";
    {
        FileSizeLimit between(rlim_t(originalBytes.size() + edited) / 2);
        saveWithTheButton(env, QStringLiteral("Verano"));
    }
    EXPECT_EQ(env.shownMessage(), "Los cambios en el proyecto no se han guardado");
    EXPECT_TRUE(logLine("project file:").error);
    ASSERT_EQ(saveRequests(env, "CloneDoc"), 1) << "the copy was made";
    EXPECT_EQ(env.session()->currentproj->name, "Vacaciones");
    EXPECT_EQ(savedFile(), original);
    EXPECT_EQ(QDir(projects).entryList(QDir::Files), QStringList{QFileInfo(original).fileName()});
    EXPECT_EQ(QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(original).completeBaseName()});
    EXPECT_EQ(testsupport::readFile(original), originalBytes);
    // The laboratory's copy went too.
    const QJsonArray clones = env.server().requests(QStringLiteral("CloneDoc"));
    const QString copyId =
        QUrlQuery(clones.first().toObject().value("query").toString()).queryItemValue("NEWPROJECTID");
    ASSERT_EQ(copyId.size(), 32);
    EXPECT_EQ(saveRequests(env, "DelDoc"), 1);
    EXPECT_FALSE(THttpUtil::instance()->ProjectExists(env.session()->userid, copyId));

    // The next save, under the project's own name.
    env.designer->HideDialogPanel(env.message);
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    EXPECT_EQ(savedFile(), original);
    EXPECT_NE(testsupport::readFile(original), originalBytes) << "the edits are in the original";
    EXPECT_EQ(testsupport::readFile(original), testsupport::readFile(savedFile()));
    EXPECT_EQ(QDir(projects).entryList(QDir::Files), QStringList{QFileInfo(original).fileName()});
}

// A save under another name of a project whose photos are not all in its
// folder, stopped by the laboratory's refusing the date once it has made
// its copy: nothing can be saved offline, so the disk stays as it was, and
// the laboratory, which answered moments before, holds no copy either.
TEST(DesignerSave, ASaveUnderAnotherNameStoppedByTheDateLeavesTheLaboratoryNoCopy)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    const QString original = savedFile();
    const QString projects = QFileInfo(original).path();
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(env.designer->SaveInternal()) << "the laboratory holds the project";
    ASSERT_TRUE(shownPhotosRead());
    const QString folder = saveFolderOf(original);
    ASSERT_TRUE(QFile::remove(folder + QDir(folder).entryList(QDir::Files).first()));
    const auto folderBefore = QDir(folder).entryList(QDir::Files);
    const QByteArray originalBytes = testsupport::readFile(original);
    const int sentBefore = saveRequests(env, "SaveDoc");
    env.server().addRule({{"action", "GetDate"}, {"status", 500}, {"times", 0}});
    saveWithTheButton(env, QStringLiteral("Verano"));
    EXPECT_EQ(env.shownMessage(), "Necesitas conexión a internet para guardar este proyecto");
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(logLine("GetDate:").error);
    ASSERT_EQ(saveRequests(env, "CloneDoc"), 1) << "the copy was made";
    const QString copyId = QUrlQuery(env.server().requests(QStringLiteral("CloneDoc")).first().toObject().value("query").toString())
                               .queryItemValue("NEWPROJECTID");
    ASSERT_EQ(copyId.size(), 32);
    // The disk as it was.
    EXPECT_EQ(env.session()->currentproj->name, "Vacaciones");
    EXPECT_EQ(savedFile(), original);
    EXPECT_EQ(QDir(projects).entryList(QDir::Files), QStringList{QFileInfo(original).fileName()});
    EXPECT_EQ(QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QDir(folder).dirName()});
    EXPECT_EQ(testsupport::readFile(original), originalBytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), folderBefore) << "no pack written";
    EXPECT_EQ(saveRequests(env, "SaveDoc"), sentBefore);
    // The laboratory's copy went before the program went offline.
    EXPECT_EQ(saveRequests(env, "DelDoc"), 1);
    EXPECT_FALSE(logLine("Copy dropped offline").found);
    THttpUtil::instance()->Online = true; // to ask the laboratory
    EXPECT_FALSE(THttpUtil::instance()->ProjectExists(env.session()->userid, copyId));
    EXPECT_TRUE(THttpUtil::instance()->ProjectExists(env.session()->userid, QFileInfo(original).completeBaseName()));
}

// A disk that takes the new pack but not the larger project file: the
// save is not made and the pack on disk is still the previous save's.
TEST(DesignerSave, APackIsWrittenOnlyOnceTheProjectFileIs)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    saveWithTheButton(env);
    ASSERT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    const QByteArray project = testsupport::readFile(savedFile());
    const QByteArray pack = testsupport::readFile(savedPack());
    ASSERT_FALSE(pack.isEmpty());
    ASSERT_LT(pack.size() * 2, project.size()) << "room for a limit between the two";
    env.designer->HideDialogPanel(env.message);
    env.designer->doc->setPageNumeracio(pn_inflat);
    ASSERT_TRUE(shownPhotosRead());
    {
        FileSizeLimit between(rlim_t(pack.size() + project.size()) / 2);
        saveWithTheButton(env);
    }
    EXPECT_EQ(env.shownMessage(), "Los cambios en el proyecto no se han guardado");
    EXPECT_EQ(testsupport::readFile(savedFile()), project);
    EXPECT_EQ(testsupport::readFile(savedPack()), pack) << "the previous pack stays";
    EXPECT_TRUE(logLine("project file:").error);
}

TEST(DesignerSave, APackThatCannotBeWrittenIsToldAndNotSent)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(enterNewBookForSave(env));
    // The project's folder is taken by a file: no pack can go there.
    const QString folder = saveFolderOf(savedFile());
    QDir().mkpath(QFileInfo(savedFile()).path());
    QFile blocker(folder.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(),
              "Proyecto guardado correctamente\r\nNo se han podido guardar las miniaturas del proyecto");
    EXPECT_TRUE(QFileInfo::exists(savedFile())) << "the project itself is kept";
    EXPECT_EQ(saveRequests(env, "SaveDoc"), 1);
    EXPECT_EQ(saveRequests(env, "SaveThumbs"), 0);
    EXPECT_TRUE(logLine("thumbs.zip:").error);
}

TEST(DesignerSave, AVanishedProjectFileIsWrittenAnew)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(QFile::remove(savedFile()));
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    EXPECT_TRUE(testsupport::readFile(savedFile()).contains("<Name value=\"Vacaciones\"/>"));
    EXPECT_TRUE(savedFile().endsWith("/SAVED.xml"));
}

TEST(DesignerSave, AnIncompleteProjectOfflineIsRefusedAndThePurchaseFollowsThePrice)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    Twndscreencontroller *main = wndscreencontroller();
    ASSERT_TRUE(main->BNext()->Enabled()) << "the project has a price";
    const QByteArray before = testsupport::readFile(savedFile());
    ASSERT_TRUE(shownPhotosRead());
    // One of its photos is not in the project's folder yet.
    const QString folder = saveFolderOf(savedFile());
    ASSERT_TRUE(QFile::remove(folder + QDir(folder).entryList(QDir::Files).first()));
    THttpUtil::instance()->Online = false;
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Necesitas conexión a internet para guardar este proyecto");
    EXPECT_TRUE(main->BNext()->Enabled()) << "the purchase button follows the price again";
    EXPECT_TRUE(env.designer->button(QStringLiteral("BEdit"))->Enabled());
    EXPECT_EQ(testsupport::readFile(savedFile()), before);
    EXPECT_FALSE(QFileInfo::exists(savedPack()));
    EXPECT_EQ(saveRequests(env, "SaveDoc"), 0);
}

TEST(DesignerSave, TheNextSaveJudgesTheProjectFileOnDiskEvenWhenAnotherProgramRewroteIt)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(shownPhotosRead());
    saveWithTheButton(env);
    ASSERT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    env.designer->HideDialogPanel(env.message);
    // Saved again offline: every photo the file names is in its folder.
    THttpUtil::instance()->Online = false;
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    env.designer->HideDialogPanel(env.message);
    // Another program rewrites the file so that it names a photo the folder
    // lacks: the next save reads that file, not what the last save wrote.
    QByteArray bytes = testsupport::readFile(savedFile());
    const QRegularExpressionMatch photo =
        QRegularExpression(QStringLiteral("fitxer=\"[^\"]")).match(QString::fromLatin1(bytes));
    ASSERT_TRUE(photo.hasMatch()) << "the project names a photo";
    bytes.insert(photo.capturedStart() + int(qstrlen("fitxer=\"")), "missing ");
    testsupport::writeFile(savedFile(), bytes);
    // Offline again: the save that reached the laboratory ended the last spell.
    THttpUtil::instance()->Online = false;
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Necesitas conexión a internet para guardar este proyecto");
    EXPECT_EQ(testsupport::readFile(savedFile()), bytes) << "the rewritten file is kept";
}

// The laboratory goes away just before the customer presses save: the
// first press keeps the work on disk and says so, as a press made offline
// does, whichever way the laboratory failed and whatever the project.
TEST(DesignerSave, ALaboratoryGoneAtTheSaveKeepsTheProjectOnDiskAtTheFirstPress)
{
    enum class Gone { stopped, dateDropped, dateRefused };
    struct Case
    {
        const char *name;
        bool saved;        // a project saved before, else a new one
        Gone gone;
        QString newName;   // typed into the name dialog
    };
    const Case cases[] = {
        {"saved project, laboratory stopped", true, Gone::stopped, QString()},
        {"new project, connection lost at the date", false, Gone::dateDropped, QString()},
        {"saved project under another name, date refused", true, Gone::dateRefused, QStringLiteral("Verano")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DesignerEnvironment env;
        plainBook(env, 0, 20);
        if (c.saved) {
            env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
            env.session()->currentproj->name = QStringLiteral("Vacaciones");
            ASSERT_TRUE(env.enterDesigner());
        } else {
            ASSERT_TRUE(enterNewBookForSave(env));
        }
        ASSERT_TRUE(shownPhotosRead());
        const QString original = savedFile();
        const QByteArray originalBytes = c.saved ? testsupport::readFile(original) : QByteArray();
        // The change the customer made.
        env.designer->doc->setPageNumeracio(pn_inflat);
        switch (c.gone) {
        case Gone::stopped:
            env.server().stop();
            break;
        case Gone::dateDropped:
            env.server().addRule({{"action", "GetDate"}, {"drop", true}, {"times", 0}});
            break;
        case Gone::dateRefused:
            env.server().addRule({{"action", "GetDate"}, {"status", 500}, {"times", 0}});
            break;
        }
        saveWithTheButton(env, c.newName);

        EXPECT_EQ(env.shownMessage(), "Proyecto guardado localmente. Error al guardar en linea.");
        EXPECT_FALSE(THttpUtil::instance()->Online);
        EXPECT_TRUE(wndscreencontroller()->findChild<QWidget *>(QStringLiteral("TNoOnline"))->isVisible())
            << "the offline notice";
        EXPECT_TRUE(logLine("GetDate:").error);
        // The project file holds the change, and its pack is beside it.
        ASSERT_TRUE(QFileInfo::exists(savedFile()));
        EXPECT_TRUE(testsupport::readFile(savedFile()).contains("num_pos=\"2\"")) << savedFile().toStdString();
        EXPECT_FALSE(savedPackPictures(testsupport::readFile(savedPack())).isEmpty());
        EXPECT_FALSE(env.designer->doc->modified());
        if (!c.newName.isEmpty()) {
            EXPECT_NE(savedFile(), original) << "the copy under the new name";
            EXPECT_EQ(env.session()->currentproj->name, c.newName);
            EXPECT_EQ(testsupport::readFile(original), originalBytes) << "the original stays";
        }
        // The window is the customer's again; its status line no longer
        // waits for the date.
        EXPECT_NE(env.designer->MDesc()->toPlainText(), "Obteniendo la fecha actual");
        EXPECT_TRUE(wndscreencontroller()->BNext()->Enabled());
        EXPECT_TRUE(env.designer->button(QStringLiteral("BEdit"))->Enabled());
        EXPECT_FALSE(programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"))->rootLayout()->isVisible())
            << "the name dialog closed";
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("saved-while-the-laboratory-went"));
    }
}

// The laboratory lost at one save and back at the next: the next save
// reaches it, and the offline notice goes with the program's offline state.
TEST(DesignerSave, ASaveThatReachesTheLaboratoryAgainTakesTheOfflineNoticeAway)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(shownPhotosRead());
    QWidget *notice = wndscreencontroller()->findChild<QWidget *>(QStringLiteral("TNoOnline"));
    ASSERT_TRUE(notice);
    env.server().addRule({{"action", "GetDate"}, {"drop", true}, {"times", 0}});
    env.designer->doc->setPageNumeracio(pn_inflat);
    saveWithTheButton(env);
    ASSERT_EQ(env.shownMessage(), "Proyecto guardado localmente. Error al guardar en linea.");
    ASSERT_TRUE(notice->isVisible()) << "the offline notice";
    WindowTestEnvironment::clickOver(env.message->Bok());

    // The laboratory restarted.
    env.server().reset();
    env.designer->doc->setPageNumeracio(pn_none);
    saveWithTheButton(env);
    ASSERT_TRUE(waitFor([&] { return !env.shownMessage().isEmpty(); }));
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    EXPECT_EQ(saveRequests(env, "SaveDoc"), 1) << "the laboratory has the project";
    EXPECT_FALSE(notice->isVisible()) << "no offline notice over a save the laboratory took";
    EXPECT_TRUE(THttpUtil::instance()->Online);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("saved-online-again"));
}

// The same first press for a project whose photos are not all in its
// folder: offline it cannot be saved, and the customer is told so at once.
TEST(DesignerSave, ALaboratoryGoneAtTheSaveOfAnIncompleteProjectSaysNothingWasSaved)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(shownPhotosRead());
    const QString folder = saveFolderOf(savedFile());
    ASSERT_TRUE(QFile::remove(folder + QDir(folder).entryList(QDir::Files).first()));
    const QByteArray before = testsupport::readFile(savedFile());
    env.designer->doc->setPageNumeracio(pn_inflat);
    env.server().stop();
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Necesitas conexión a internet para guardar este proyecto");
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_EQ(testsupport::readFile(savedFile()), before);
    EXPECT_FALSE(QFileInfo::exists(savedPack()));
    EXPECT_NE(env.designer->MDesc()->toPlainText(), "Obteniendo la fecha actual");
    EXPECT_TRUE(env.designer->button(QStringLiteral("BEdit"))->Enabled());
    EXPECT_FALSE(programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"))->rootLayout()->isVisible())
        << "the name dialog closed";
}

TEST(DesignerSave, TheResultFollowsTheActionAndAnUnknownOneIsAnError)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    env.session()->genconfig->savereminder = 15;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    const struct
    {
        const char *what;
        bool notsaved, serverfailed;
        const char *message;
    } rows[] = {
        {"not saved", true, false, "Los cambios en el proyecto no se han guardado"},
        {"saved here only", false, true, "Proyecto guardado localmente. Error al guardar en linea."},
        {"saved", false, false, "Proyecto guardado correctamente"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        d->FAction = fa_save;
        d->TSaveReminder->stop();
        d->ShowSaveResult(r.notsaved, r.serverfailed, true, QString(), false);
        EXPECT_EQ(env.shownMessage(), r.message);
        EXPECT_TRUE(d->TSaveReminder->isActive()) << "restarted after a save of the button";
        EXPECT_TRUE(wndscreencontroller()->BNext()->Enabled());
    }
    // An unsaved result keeps the pack on disk: it is the previous save's,
    // the new one is written only once the project is saved.
    const QString pack = saveFolderOf(savedFile()) + "thumbs.zip";
    QFile f(pack);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    d->ShowSaveResult(true, false, false, pack, false);
    EXPECT_TRUE(QFileInfo::exists(pack));
    d->FAction = fa_saveandexit_notify;
    try {
        d->ShowSaveResult(false, false, true, QString(), false);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(exceptionMessage(e), "Err #763289:5");
    }
    d->FAction = fa_save;
}

// --------------------------------------------------------------------------- the thumbnail pack

TEST(DesignerSave, ThePackHoldsTheStripsThumbnailsOrPagesDrawnAtTheirWidth)
{
    DesignerEnvironment env;
    plainBook(env, 0, 22);
    ASSERT_TRUE(enterNewBookForSave(env));
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    ASSERT_EQ(doc->PageCount(), 12);
    TSession *s = env.session();
    const auto workersAwake = [s] { return !s->imageloader || !s->imageloader->hybernate; };
    // The strip's own pictures, one colour a page.
    QList<QColor> colours;
    for (int i = 0; i < 12; ++i) {
        colours << QColor::fromHsv(i * 30, 200, 200);
        QImage bm(90, 60, QImage::Format_ARGB32_Premultiplied);
        bm.fill(colours.last());
        TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&bm);
    }
    {
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        ASSERT_TRUE(d->CreaThumbZip(ms, fa_save));
        const QList<QImage> pictures = savedPackPictures(ms.data());
        ASSERT_EQ(pictures.size(), 12);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(pictures[i].size(), QSize(90, 60)) << i;
            const QColor c = pictures[i].pixelColor(45, 30);
            const int apart = std::abs(c.hue() - colours[i].hue());
            EXPECT_LE(std::min(apart, 360 - apart), 8) << i;
        }
        EXPECT_TRUE(logLine("Thumb create start:SD").found);
        EXPECT_TRUE(workersAwake());
    }
    // Without the strip's pictures the pages are drawn, 200 pixels wide; for
    // the order 800.
    QImage none;
    for (int i = 0; i < 12; ++i)
        TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&none);
    for (const auto &[action, width] : {std::pair{fa_save, 200}, std::pair{fa_compra, 800}}) {
        SCOPED_TRACE(width);
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        ASSERT_TRUE(d->CreaThumbZip(ms, action));
        const QList<QImage> pictures = savedPackPictures(ms.data());
        ASSERT_EQ(pictures.size(), 12);
        for (const QImage &p : pictures)
            EXPECT_NEAR(p.width(), width, 1);
        EXPECT_TRUE(logLine("Thumb create start:HD").found);
        EXPECT_TRUE(workersAwake());
    }
    // A stream that takes nothing: the save fails, the workers wake.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_THROW(d->CreaThumbZip(readOnly, fa_save), std::exception);
    EXPECT_TRUE(workersAwake());
}

// The order's pictures drawn while the customer looks at the last spread:
// each shows its own page, none the page on screen over it.
TEST(DesignerSave, TheOrdersPicturesShowTheirOwnPagesWhateverPageIsOnScreen)
{
    DesignerEnvironment env;
    plainBook(env, 0, 12);
    ASSERT_TRUE(enterNewBookForSave(env));
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    const int n = doc->PageCount();
    ASSERT_GE(n, 3);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BLast")));
    ASSERT_EQ(doc->currentpage(), doc->GetPage(n - 1));
    pressTool(d, "BAddRectangle");
    auto *red = dynamic_cast<TDtpRectangle *>(doc->currentpage()->CurrentShape());
    ASSERT_TRUE(red);
    TDtpPage *last = doc->currentpage();
    red->setDocLeft(0);
    red->setDocTop(0);
    red->setDocWidth(last->DocWidth());
    red->setDocHeight(last->DocHeight());
    red->setColor(0xFFFF0000u);
    QImage none;
    for (int i = 0; i < n; ++i)
        TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&none);
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    ASSERT_TRUE(d->CreaThumbZip(ms, fa_compra));
    const QList<QImage> pictures = savedPackPictures(ms.data());
    ASSERT_EQ(pictures.size(), n);
    const auto redShare = [](const QImage &picture) {
        const QImage bm = picture.convertToFormat(QImage::Format_RGB32);
        qint64 reds = 0;
        for (int y = 0; y < bm.height(); ++y)
            for (int x = 0; x < bm.width(); ++x) {
                const QColor c = bm.pixelColor(x, y);
                reds += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return double(reds) / (double(bm.width()) * bm.height());
    };
    EXPECT_GT(redShare(pictures[n - 1]), 0.5) << "the last page shows its rectangle";
    for (int i = 0; i < n - 1; ++i)
        EXPECT_LT(redShare(pictures[i]), 0.01) << "page " << i;
    EXPECT_EQ(doc->currentpage(), last);
}

TEST(DesignerSave, ASavedPackIsReadBackOntoTheStripWhenTheProjectOpens)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(enterNewBookForSave(env));
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    // Pages drawn for the pack (the strip has no pictures yet).
    QImage none;
    for (int i = 0; i < doc->PageCount(); ++i)
        TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&none);
    saveWithTheButton(env);
    ASSERT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    const QList<QImage> pictures = savedPackPictures(testsupport::readFile(savedPack()));
    ASSERT_EQ(pictures.size(), doc->PageCount());
    // The reader of an opened project puts each record on its page.
    for (int i = 0; i < doc->PageCount(); ++i)
        TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&none);
    d->LoadThumbsZip();
    for (int i = 0; i < doc->PageCount(); ++i) {
        const QImage &bm = TFrmPageShow::thumbOf(doc->GetPage(i))->bitmap();
        EXPECT_EQ(bm.size(), pictures[i].size()) << i;
        EXPECT_EQ(bm.width(), 200) << i;
    }
    EXPECT_FALSE(logLine("thumbs.zip:").found);
}

// A save whose pack is the very one the last save wrote leaves that file as
// it is; other pictures, or a pack that went or was changed since, are
// written, so the file always holds the pack of the pictures saved.
TEST(DesignerSave, ThePackIsWrittenAgainWhenItsPicturesOrItsFileChanged)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(enterNewBookForSave(env));
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    const auto paintStrip = [&](int hueStep) {
        for (int i = 0; i < doc->PageCount(); ++i) {
            QImage bm(90, 60, QImage::Format_ARGB32_Premultiplied);
            bm.fill(QColor::fromHsv((i * hueStep) % 360, 200, 200));
            TFrmPageShow::thumbOf(doc->GetPage(i))->setbm(&bm);
        }
    };
    // The pack of the strip's pictures as a save makes it.
    const auto packOfStrip = [&] {
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        EXPECT_TRUE(d->CreaThumbZip(ms, fa_save));
        return ms.data();
    };
    const auto fileOfPack = [] { return QFileInfo(savedPack()).fileTime(QFileDevice::FileModificationTime); };
    // Saved as the save button's dialog saves, one save after another.
    const auto saveAndCheck = [&] {
        closeShownMessage();
        d->FAction = fa_save;
        d->SaveProject(nullptr);
        EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
        EXPECT_FALSE(logLine("thumbs.zip:").found);
        EXPECT_EQ(testsupport::readFile(savedPack()), packOfStrip());
    };
    paintStrip(30);
    saveAndCheck();
    const QByteArray first = testsupport::readFile(savedPack());
    // An atomic write makes a new file: the same one left keeps its number.
    const auto fileNumber = [] {
        struct stat st{};
        return ::stat(QFile::encodeName(savedPack()).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0ull;
    };
    const qulonglong number = fileNumber();
    saveAndCheck();
    EXPECT_EQ(fileNumber(), number) << "the same pack is left as it is";
    EXPECT_EQ(testsupport::readFile(savedPack()), first);

    const struct
    {
        const char *what;
        std::function<void()> change;
    } rows[] = {
        {"other pictures", [&] { paintStrip(47); }},
        {"the pack gone", [] { ASSERT_TRUE(QFile::remove(savedPack())); }},
        {"the pack changed by another program",
         [] {
             QFile f(savedPack());
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         }},
        {"the pack replaced by another program's copy of another length",
         [] {
             QFile f(savedPack());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not a pack");
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const QDateTime before = fileOfPack();
        r.change();
        saveAndCheck();
        EXPECT_TRUE(QFileInfo::exists(savedPack()));
        EXPECT_NE(fileOfPack(), QDateTime()) << before.toString().toStdString();
    }
    EXPECT_NE(testsupport::readFile(savedPack()), first) << "the other pictures are in the pack";
}

// --------------------------------------------------------------------------- personal calendar events

TEST(DesignerSave, ChangedPersonalEventsAreOfferedForTheirListAfterTheSave)
{
    enum Answer { accept, decline, acceptOffline };
    const struct
    {
        const char *what;
        Answer answer;
    } rows[] = {{"kept in the list", accept}, {"not kept", decline}, {"kept, the server unreachable", acceptOffline}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        DesignerEnvironment env;
        openSavedForSave(env);
        ASSERT_TRUE(env.enterDesigner());
        TWNDMaquetador *d = env.designer;
        TSession *s = env.session();
        env.product(0)->apptype = 2;
        // A calendar on the page with one event of the customer's own.
        d->BAddCalendarClick();
        auto *grid = static_cast<TbaseCalendar *>(d->doc->currentpage()->CurrentShape()->xmldata());
        auto *event = new TEventCal;
        event->dia = 5;
        event->text = QStringLiteral("Cumpleaños de Ana");
        grid->LEvents.append(event);
        // The project's current list of own events, still without it.
        s->Calendar = std::make_unique<TCalendarConfig>();
        s->Calendar->LCalendars.emplace();
        auto *family = new TWebCalendar;
        family->name = QStringLiteral("Familia");
        s->Calendar->LCalendars->append(family);
        if (!s->currentproj->caldata)
            s->currentproj->caldata = std::make_unique<Tprojcaldata>();
        s->currentproj->caldata->currentmycalid = family->id;
        if (r.answer == acceptOffline)
            env.server().addRule({{"action", "SetCalendars"}, {"status", 500}, {"times", 0}});

        saveWithTheButton(env);
        auto *dialog = programWindowAs<TWNDSaveCalendar>("TWNDSaveCalendar");
        ASSERT_EQ(dialog->rootLayout()->parent(), d->LWND2()) << "asked instead of the plain message";
        EXPECT_EQ(dialog->ECalname()->text(), "Familia");
        WindowTestEnvironment::clickOver(r.answer == decline ? static_cast<QWidget *>(dialog->BCancel())
                                                             : static_cast<QWidget *>(dialog->Bok()));
        EXPECT_FALSE(d->LWND()->isVisible()) << "the dialog closed";
        const QJsonArray sent = env.server().requests("SetCalendars");
        if (r.answer == decline) {
            EXPECT_TRUE(family->LLocs.isEmpty());
            EXPECT_EQ(sent.size(), 0);
            continue;
        }
        ASSERT_EQ(family->LLocs.size(), 1);
        ASSERT_EQ(family->LLocs[0]->LDates.size(), 1);
        EXPECT_EQ(family->LLocs[0]->LDates[0]->nom, "Cumpleaños de Ana");
        EXPECT_TRUE(family->LLocs[0]->LDates[0]->allyears);
        ASSERT_GE(sent.size(), 1);
        const QByteArray xml = QByteArray::fromBase64(sent[0].toObject()["body"].toString().toLatin1());
        EXPECT_TRUE(QString::fromUtf8(xml).contains("Cumpleaños de Ana") || xml.contains("Cumplea")) << xml.toStdString();
        EXPECT_EQ(THttpUtil::instance()->Online, r.answer != acceptOffline);
        if (r.answer == acceptOffline)
            EXPECT_TRUE(logLine("SetCalendars:").error);
    }
}

// --------------------------------------------------------------------------- the window during the wait

// The one real pause of the suite: while the server has not confirmed, the
// window goes on with its work (here a timer) instead of freezing.
TEST(DesignerSave, TheWindowKeepsWorkingWhileTheConfirmationIsAwaited)
{
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    env.server().setFile("SaveDoc.xml", "<xml><info abort=\"0\" async=\"-1\"/></xml>");
    env.server().setFile("CheckSaveDocEnded.txt", "1");
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The server confirms once the window has gone on for a while.
        if (++ticks == 10)
            env.server().setFile("CheckSaveDocEnded.txt", "0");
    });
    ticker.start();
    // Real time, as the customer waits; a frozen window gives up soon.
    SleepHookGuard realTime(nullptr);
    SaveConfirmationTimeoutGuard bound(10000);
    EXPECT_TRUE(env.designer->SaveInternal());
    EXPECT_GE(ticks, 10) << "the window went on during the pause";
    EXPECT_EQ(env.server().requests("CheckSaveDocEnded").size(), 2);
}

// An uploader that keeps its jobs queued, so that the uploads stay
// outstanding for as long as the test needs them.
class HeldUploader : public TUploader
{
protected:
    void Execute() override { WorkerThread::Execute(); }
};

TEST(DesignerSave, AnIncompleteProjectWithUploadsOutstandingIsNotSavedAndThePreviousPackStays)
{
    SessionWorkerFactoryGuard workers([](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        if (kind == SessionWorkerKind::uploader)
            return std::make_unique<HeldUploader>();
        const SessionWorkerFactory mine = sessionWorkerFactory();
        setSessionWorkerFactory({});
        auto worker = createSessionWorker(kind);
        setSessionWorkerFactory(mine);
        return worker;
    });
    DesignerEnvironment env;
    openSavedForSave(env);
    ASSERT_TRUE(env.enterDesigner());
    const QByteArray before = testsupport::readFile(savedFile());
    ASSERT_TRUE(shownPhotosRead());
    // The loader takes no new picture while a photo is away: a page or
    // thumbnail that the designer's timers ask for meanwhile would find it
    // gone and tell it as unreadable, which is another test's matter. The
    // save's own drawing keeps the loader asleep as well.
    env.session()->hybernatememconsumers();
    const auto wake = qScopeGuard([&env] { env.session()->unhybernatememconsumers(); });
    const QString folder = saveFolderOf(savedFile());
    ASSERT_TRUE(QFile::remove(folder + QDir(folder).entryList(QDir::Files).first()));
    bool failed = false;
    const int pending = env.session()->GetPendingtoUpload(failed);
    ASSERT_TRUE(pending > 0 || failed) << "the photos' uploads are not done";
    // The pack of an earlier save.
    const QByteArray previousPack = "the pack of an earlier save";
    {
        QFile f(savedPack());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previousPack);
    }
    saveWithTheButton(env);
    EXPECT_EQ(env.shownMessage(), "Los cambios en el proyecto no se han guardado");
    EXPECT_EQ(testsupport::readFile(savedPack()), previousPack) << "the previous pack stays";
    EXPECT_EQ(testsupport::readFile(savedFile()), before);
    EXPECT_EQ(saveRequests(env, "SaveDoc"), 0);
    EXPECT_TRUE(wndscreencontroller()->BNext()->Enabled());
}
