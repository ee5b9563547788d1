// The project browser's tools as the customer uses them: deleting,
// renaming and duplicating the selected project (on the laboratory's
// project store, checked on the recorded requests), exporting it to an
// archive that the zip tools read and importing archives back, the previous
// program's projects and the repair of projects whose pictures are missing.
#include "windowtest.h"
#include "browserscene.h"

#include "projectarchive.h"
#include "projectheader.h"
#include "regional.h"
#include "ubitmapspeedbutton.h"
#include "udiskutils.h"
#include "uhttputil.h"
#include "usedfolders.h"
#include "usettings.h"
#include "uwndselectdirectory.h"
#include "imagefileutils.h"
#include "ziparchive.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "waitfor.h"

#include <zip.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// The two identifiers are 32 characters long and differ only in the last digit. An identifier
// names both the project's folder and its .xml file below projectsDir(), and the tests expect an
// identifier made by the program for a copy to have the same length.
const QString P1 = QStringLiteral("0123456789ABCDEF0123456789ABCDE1");
const QString P2 = QStringLiteral("0123456789ABCDEF0123456789ABCDE2");

// Runs a command line tool and waits for it, at most 60 seconds. Only standard output is returned;
// the exit code goes to code when the caller passes a pointer, so a test that depends on the
// tool's success must ask for it and check it.
QString run(const QString &program, const QStringList &args, int *code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Answers the file dialogs with the next of files, recording each request.
struct DialogAnswers
{
    // The answers are used up from the front, one for a dialog. An empty list answers an empty
    // path, which the program takes as a cancelled dialog, so a test cancels by leaving files
    // empty. The asked list keeps growing until a test clears it.
    QStringList files;
    QList<FileDialogRequest> asked;
    FileDialogHook hook()
    {
        // The returned function holds a pointer to this object, so the DialogAnswers must stay
        // alive and in place for as long as the hook is installed.
        return [this](QWidget *, const FileDialogRequest &r) {
            asked << r;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
    }
};

// used.xml as written, without a byte order mark.
QByteArray usedXmlText(const QString &path)
{
    // The surrounding white space and the three mark bytes are dropped so that callers can compare
    // the rest literally with an expected text. The mark is looked for after trimming, hence at
    // the very start of the data.
    QByteArray record = testsupport::readFile(path).trimmed();
    if (record.startsWith("\xEF\xBB\xBF"))
        record.remove(0, 3);
    return record;
}

// A folder's files and their bytes.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    // The map is ordered by file name, so two folders compare equal exactly when they hold the
    // same names with the same bytes, whatever order the disk lists them in. Hidden files count
    // too, which makes a leftover show up as a difference; subfolders are not entered.
    QMap<QString, QByteArray> m;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        m[f] = testsupport::readFile(folder + QLatin1Char('/') + f);
    return m;
}

// A browser environment whose file dialogs are answered by the test. The usual course of a test is
// to write projects and the server's replies first, then enter() the browser, select() a project,
// click its tools by control name and look at the disk, the message and the recorded requests.
class ToolsEnvironment : public BrowserEnvironment
{
public:
    // The guard is created in an optional so that a test can take it away again: dialogs.reset()
    // brings back the program's real file dialogs for the tests that type into them.
    ToolsEnvironment() { dialogs.emplace(answers.hook()); }

    TWNDOpenProj *b() const { return browser; }
    // A control of the browser's form, wherever the main window put it.
    template<class T = QWidget>
    T *control(const char *name) const
    {
        // The three roots are searched in turn and the first control with this name and type wins;
        // a root that is null is skipped. An unknown name records a failure and gives null, so
        // callers that go on with the pointer have to test it first.
        const QString n = QString::fromLatin1(name);
        for (QObject *root : {static_cast<QObject *>(browser), static_cast<QObject *>(browser->scaleRoot()),
                              static_cast<QObject *>(wndscreencontroller())})
            if (T *w = root ? root->findChild<T *>(n) : nullptr)
                return w;
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }
    void click(const char *name)
    {
        // The control must be visible, because a customer could not click it otherwise. The
        // assertions leave only this helper, not the calling test, which goes on with its next
        // line. Afterwards the pending events are processed so that what the click has queued is
        // done before the caller looks at the result.
        QWidget *w = control(name);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible()) << name;
        WindowTestEnvironment::clickOver(w);
        QCoreApplication::processEvents();
    }
    // Visibility is asked relative to the browser's scale root: the answer depends on the control
    // and the parents below that root, not on whether the window itself is on the screen.
    bool shown(const char *name) const { return control(name)->isVisibleTo(browser->scaleRoot()); }
    // The saved book "Uno" (P1) listed, chosen and exported through the
    // browser into the home folder as name; answers the archive's path.
    QString exportedBook(const QString &name)
    {
        // The order matters: the project must be on disk before the browser is entered, and the
        // answer for the dialog must be ready before the export is clicked. The project stays
        // listed and selected afterwards; a test that needs it gone removes it itself.
        writeProject(P1, QStringLiteral("Uno"), 46001, QStringLiteral("U1"), true, 2);
        enter();
        select(QStringLiteral("Uno"));
        const QString archive = home.path() + QLatin1Char('/') + name;
        answers.files = {archive};
        click("Bexport");
        EXPECT_TRUE(QFileInfo::exists(archive));
        return archive;
    }
    // The identifier is appended directly, so projectsDir() has to end with a separator. The test
    // of a computer without projects relies on the same when it cuts one character off to get the
    // folder's own name.
    QString folderOf(const QString &id) const { return projectsDir() + id; }
    QString fileOf(const QString &id) const { return projectsDir() + id + QStringLiteral(".xml"); }
    QStringList queries(const QString &action)
    {
        // The query strings are returned as they were sent, still percent-encoded: a project name
        // "Dos ok" is found as "Dos%20ok".
        QStringList q;
        for (const QJsonValue &r : server().requests(action))
            q << r.toObject().value("query").toString();
        return q;
    }

    // This member must be declared before dialogs. Members are destroyed in reverse order, so the
    // guard takes its hook away while the answers that the hook points to still exist.
    DialogAnswers answers;
    std::optional<FileDialogHookGuard> dialogs;
};

} // namespace

// ------------------------------------------------------------------ used.xml

TEST(ProjectToolsUsedXml, EntriesDropOnlyInsideTheLocalSelections)
{
    ToolsEnvironment env;
    const QString local = env.appDir() + "IMAGE_SELECTIONS/LOCAL/";
    struct Case
    {
        // The fields are the folder, the used.xml it starts with, the expected return value of the
        // unlisting and the file's expected text afterwards.
        QString folder;
        QByteArray before;
        bool listed;
        QByteArray after; // empty: the file is gone
    };
    // The first list holds only the project being removed, so the whole file has to disappear; the
    // second also names another project, whose entry must survive alone. In the third case the
    // text is no XML and stays as it was, and in the fourth the folder lies beside LOCAL, so its
    // matching entry is left untouched.
    const QByteArray onlyP1 = "<projects><project id=\"" + P1.toUtf8() + "\"/></projects>";
    const QByteArray both = "<projects><project id=\"" + P1.toUtf8() + "\"/><project id=\"OTHER\"/></projects>";
    const Case cases[] = {
        {local + "A", onlyP1, true, {}},
        {local + "B", both, true, "<projects><project id=\"OTHER\"/></projects>"},
        {local + "C", "no xml <", false, "no xml <"},
        {local + "../OUT", onlyP1, false, onlyP1},
    };
    for (const Case &c : cases) {
        QDir().mkpath(c.folder);
        writeFileAtomic(c.folder + "/used.xml", c.before);
        // The return value tells whether an entry was really taken out. It is false both for a
        // list that cannot be parsed and for a folder outside the local selections, even though
        // the latter does name P1.
        EXPECT_EQ(unlistProjectFromImageFolder(c.folder, P1), c.listed) << c.folder.toStdString();
        if (c.after.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(c.folder + "/used.xml")) << c.folder.toStdString();
        else
            EXPECT_EQ(usedXmlText(c.folder + "/used.xml"), c.after)
                << c.folder.toStdString();
    }
    EXPECT_TRUE(logLine("used.xml:").error);
    // Both refused paths begin with the same characters as the selections folder: "LOCAL/../OUT"
    // leaves it again and "LOCALX" merely continues its name. A plain comparison of prefixes would
    // accept them, so the check has to resolve the path and respect the folder boundary.
    EXPECT_FALSE(isLocalSelectionFolder(local + "../OUT"));
    EXPECT_FALSE(isLocalSelectionFolder(env.appDir() + "IMAGE_SELECTIONS/LOCALX"));
    EXPECT_TRUE(isLocalSelectionFolder(local + "A/"));
    // The selections folder itself is no selection: no list is written there.
    for (const QString &self : {local, local + "/", local + "A/.."}) {
        // The three spellings, with one slash, with two and by way of "A/..", mean the same
        // folder. Listing a project there must write nothing, whichever spelling the caller uses.
        EXPECT_FALSE(isLocalSelectionFolder(self)) << self.toStdString();
        listProjectInImageFolder(self, P1);
        EXPECT_FALSE(QFileInfo::exists(local + "/used.xml")) << self.toStdString();
    }
}

// ------------------------------------------------------------------ delete

TEST(ProjectTools, DeleteRemovesTheProjectAndAsksTheServerOnlyForItsCopies)
{
    struct Case
    {
        // The flags set the scene: whether the server lists the project, whether its pictures are
        // on disk and whether the program is online. The last two fields are the number of DelDoc
        // requests and the message expected.
        bool onServer, pictures, online;
        QByteArray reply; // DelDoc's answer
        int requests;
        QString message;
    };
    const Case cases[] = {
        {false, true, true, "ok", 0, {}},                                          // state 1
        {false, false, true, "ok", 0, {}},                                         // state 4
        {true, true, false, "ok", 0, {}},                                          // state 2, offline
        {true, true, true, "ok", 1, {}},                                           // state 2
        {true, false, true, "notfound", 1, "Error al borrar el proyecto en el servidor"}, // state 5
    };
    for (const Case &c : cases) {
        // The trace number is ten times the requests plus one for a project on the server: the
        // offline row shows 1, the rows that ask the server 11 and the two purely local rows 0.
        SCOPED_TRACE(c.requests * 10 + c.onServer);
        ToolsEnvironment env;
        const QString local = env.appDir() + "IMAGE_SELECTIONS/LOCAL/SEL";
        QDir().mkpath(local);
        writeFileAtomic(local + "/used.xml", "<projects><project id=\"" + P1.toUtf8() + "\"/></projects>");
        env.writeProject(P1, "Uno", 46001, "U1", c.pictures, 2);
        QByteArray xml = testsupport::readFile(env.fileOf(P1));
        // The project file is made to name the local selection, since that is how the deletion can
        // know which used.xml still lists the project. The replacement finds its place only while
        // writeProject() writes an empty ImageDirs element in exactly this form.
        xml.replace("<ImageDirs/>", "<ImageDirs><Dir value=\"" + local.toUtf8() + "\"/></ImageDirs>");
        writeFileAtomic(env.fileOf(P1), xml);
        if (c.onServer)
            env.server().setFile("GetUserProjects.xml", "<projects><item id=\"" + P1.toUtf8() + "\"/></projects>");
        env.server().setFile("DelDoc.txt", c.reply);
        env.enter();
        env.select("Uno");
        // The program goes offline only after the project was listed and selected, so the offline
        // row deletes a project already known to have a copy on the server. The expected result is
        // a local deletion without any request.
        THttpUtil::instance()->Online = c.online;
        env.click("BDelete");
        EXPECT_TRUE(env.shown("PDelete"));
        if (c.requests && c.onServer && !c.pictures)
            WindowTestEnvironment::screenshot(wndscreencontroller(), "delete-panel");
        env.click("Bok");
        // The file, the folder and the entry in the selection's list must go in the five rows
        // alike, also when the server answers "notfound" or is not asked: a refusal by the server
        // does not hold back the local deletion.
        EXPECT_FALSE(QFileInfo::exists(env.fileOf(P1)));
        EXPECT_FALSE(QFileInfo::exists(env.folderOf(P1)));
        EXPECT_FALSE(QFileInfo::exists(local + "/used.xml"));
        EXPECT_EQ(env.requestsOf("DelDoc"), c.requests);
        if (c.requests)
            EXPECT_TRUE(env.queries("DelDoc").first().contains("PROJECTID=" + P1));
        // The message is compared only in the row that expects one. In the others both sides are
        // an empty string, so a message shown there would not fail this line.
        EXPECT_EQ(c.message.isEmpty() ? QString() : env.mainMessage(), c.message);
        // With the project gone nothing is selected, and the tools that work on a selection must
        // be disabled, or a further click would act on a button that no longer exists. The
        // confirming button has to be enabled again, ready for the next deletion.
        EXPECT_TRUE(env.b()->Lprojs.isEmpty());
        EXPECT_EQ(env.b()->FCurrentBut, nullptr);
        for (TBitmapSpeedButton *t : {env.b()->BDelete(), env.b()->Bexport(), env.b()->BRename(),
                                      env.b()->BDuplicate(), env.b()->BOpen()})
            EXPECT_FALSE(t->Enabled());
        EXPECT_FALSE(env.shown("PDelete"));
        EXPECT_TRUE(env.control<TBitmapSpeedButton>("Bok")->Enabled());
        // The HTTP object is one instance shared by the whole program and outlives this
        // environment, so the online state is put back for the next round and for later tests.
        THttpUtil::instance()->Online = true;
    }
}

// A damaged file and a file of another program are refused, yet each can
// be deleted; what needs a readable project stays disabled, also after a
// readable one was selected.
TEST(ProjectTools, AnUnreadableProjectFileCanBeDeleted)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    const QString damaged = "0123456789ABCDEF0123456789ABCDE3";
    const QString foreign = "0123456789ABCDEF0123456789ABCDE4";
    // The two files fail in different ways: the first has unclosed elements and is no XML, the
    // second is well formed but holds no project. The browser must list both, as the count of
    // three shows.
    writeFileAtomic(env.fileOf(damaged), "<doc><Session>");
    writeFileAtomic(env.fileOf(foreign), "<html><body>Lista de la compra</body></html>");
    env.enter();
    ASSERT_EQ(env.b()->Lprojs.size(), 3);
    for (const QString &id : {damaged, foreign}) {
        SCOPED_TRACE(id.toStdString());
        // Selecting the readable project first enables the tools, so the checks below prove that
        // selecting the bad file disables them again and does not merely leave them as they were.
        env.select("Uno");
        ASSERT_TRUE(env.b()->Bexport()->Enabled());
        // A file that cannot be read yields no project name, so its button is chosen here by the
        // identifier, which is the name of the file.
        env.select(id);
        EXPECT_EQ(env.mainMessage(), "El documento contiene errores y no se puede abrir");
        EXPECT_TRUE(env.b()->BDelete()->Enabled());
        for (TBitmapSpeedButton *t : {env.b()->Bexport(), env.b()->BRename(), env.b()->BDuplicate(),
                                      env.b()->BOpen()})
            EXPECT_FALSE(t->Enabled()) << t->objectName().toStdString();
        wndscreencontroller()->hidemessage();
        env.click("BDelete");
        ASSERT_TRUE(env.shown("PDelete"));
        if (id == damaged)
            WindowTestEnvironment::screenshot(wndscreencontroller(), "delete-damaged");
        env.click("Bok");
        EXPECT_FALSE(QFileInfo::exists(env.fileOf(id)));
        EXPECT_FALSE(env.shown("PDelete"));
    }
    // After both rounds only the readable project is left, on the list and on disk: deleting a bad
    // file must not reach a neighbour.
    ASSERT_EQ(env.b()->Lprojs.size(), 1);
    EXPECT_EQ(env.b()->Lprojs[0]->text(), "Uno");
    EXPECT_TRUE(QFileInfo::exists(env.fileOf(P1)));
}

// ------------------------------------------------------------------ rename

TEST(ProjectTools, RenameWritesTheNameAndTellsTheServerForItsCopies)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    env.writeProject(P2, "Dos", 46002, "U1", true, 2);
    // Only P2 is known to the server. That makes P1 the project whose renaming must stay local and
    // P2 the one whose renaming must be reported.
    env.server().setFile("GetUserProjects.xml", "<projects><item id=\"" + P2.toUtf8() + "\"/></projects>");
    env.enter();
    env.select("Uno");
    env.click("BRename");
    auto *edit = env.control<QLineEdit>("ERenameDuplicate");
    EXPECT_EQ(env.control<QLabel>("LRenameDuplicate")->text(), "¿Quieres renombrar el proyecto?");
    EXPECT_EQ(edit->text(), "Uno");
    // An empty or equal name leaves the panel open and changes nothing.
    const QByteArray before = testsupport::readFile(env.fileOf(P1));
    for (const QString &name : {QString(), QStringLiteral("Uno")}) {
        edit->setText(name);
        env.click("BRenameDuplicateOk");
        EXPECT_TRUE(env.shown("PRenameDuplicate"));
        EXPECT_EQ(testsupport::readFile(env.fileOf(P1)), before);
    }
    // A name that differs only in its capitals is a new name. The comparison with the old one must
    // therefore respect case, or "uno" would be refused like "Uno" in the loop above.
    edit->setText("uno");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "rename-panel");
    env.click("BRenameDuplicateOk");
    EXPECT_FALSE(env.shown("PRenameDuplicate"));
    // The new name has to arrive in three places: the project file, the button of the list and the
    // description line, which puts it before the number of pages.
    EXPECT_EQ(GetDocInfo(env.fileOf(P1)).projectname, "uno");
    EXPECT_EQ(env.b()->FCurrentBut->text(), "uno");
    EXPECT_TRUE(env.b()->Lprod()->text().startsWith("uno - ")) << env.b()->Lprod()->text().toStdString();
    EXPECT_TRUE(env.b()->Lprod()->text().contains(" - 4 páginas - "));
    EXPECT_EQ(env.requestsOf("RenameDoc"), 0) << "state 1 is not on the server";

    // On the server: RenameDoc with the new name; a refusal is shown.
    env.select("Dos");
    // The same project is renamed twice, to "Dos ok" and then to "Dos notfound". The local file
    // takes the new name both times; the server's refusal adds a message but does not undo the
    // renaming.
    for (const QByteArray reply : {QByteArray("ok"), QByteArray("notfound")}) {
        env.server().setFile("RenameDoc.txt", reply);
        wndscreencontroller()->hidemessage();
        env.click("BRename");
        env.control<QLineEdit>("ERenameDuplicate")->setText("Dos " + QString::fromLatin1(reply));
        env.click("BRenameDuplicateOk");
        EXPECT_EQ(GetDocInfo(env.fileOf(P2)).projectname, "Dos " + QString::fromLatin1(reply));
        // For the accepted renaming both sides become an empty string, so the message is really
        // compared only for the refused one.
        EXPECT_EQ(reply == "ok" ? QString() : env.mainMessage(),
                  reply == "ok" ? QString() : QStringLiteral("Error al cambiar el nombre del proyecto en el servidor"));
    }
    const QStringList q = env.queries("RenameDoc");
    ASSERT_EQ(q.size(), 2);
    EXPECT_TRUE(q[0].contains("PROJECTID=" + P2) && q[0].contains("NEWPROJECTNAME=Dos%20ok")) << q[0].toStdString();
}

// ------------------------------------------------------------------ duplicate

TEST(ProjectTools, DuplicateCopiesFileFolderAndServerCopyAndSelectsIt)
{
    struct Case
    {
        // The last two fields count the CloneDoc and RenameDoc requests expected for the pair of
        // answers given by the first two.
        QByteArray exists; // ExistsDoc's answer; empty: an error
        QByteArray clone;  // CloneDoc's answer
        int clones, renames;
    };
    // "Y" leads to a clone followed by its renaming, and "N" to neither, as the server has nothing
    // to copy. An error on the question is treated like "Y", so the clone is still tried. When the
    // clone itself is refused, there is no copy on the server to rename. The local copy is made in
    // the four rows.
    const Case cases[] = {{"Y", "ok", 1, 1}, {"N", "ok", 0, 0}, {{}, "ok", 1, 1}, {"Y", "notfound", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exists.toStdString() + "/" + c.clone.toStdString());
        ToolsEnvironment env;
        const QString local = env.appDir() + "IMAGE_SELECTIONS/LOCAL/NEWSEL";
        env.writeProject(P1, "Uno", 46001, "U1", true, 2);
        QByteArray xml = testsupport::readFile(env.fileOf(P1));
        // The project names two picture folders, one inside the local selections and one outside.
        // The copy must be entered only in the used.xml of the first, because the program keeps no
        // such list elsewhere.
        xml.replace("<ImageDirs/>", "<ImageDirs><Dir value=\"" + local.toUtf8() + "\"/><Dir value=\"" +
                                        env.appDir().toUtf8() + "ELSEWHERE\"/></ImageDirs>");
        writeFileAtomic(env.fileOf(P1), xml);
        env.server().setFile("GetUserProjects.xml", "<projects><item id=\"" + P1.toUtf8() + "\"/></projects>");
        if (c.exists.isEmpty())
            env.server().addRule(QJsonObject{{"action", "ExistsDoc"}, {"status", 500}, {"times", 0}});
        else
            env.server().setFile("ExistsDoc.txt", c.exists);
        env.server().setFile("CloneDoc.txt", c.clone);
        env.server().setFile("RenameDoc.txt", "ok");
        env.enter();
        env.select("Uno");
        env.click("BDuplicate");
        EXPECT_EQ(env.control<QLabel>("LRenameDuplicate")->text(), "¿Quieres crear una copia del proyecto?");
        // The proposed name is accepted unchanged below, so it is also the name expected in the
        // copy's project file.
        EXPECT_EQ(env.control<QLineEdit>("ERenameDuplicate")->text(), "copia de Uno");
        if (c.clones && c.renames && c.exists == "Y")
            WindowTestEnvironment::screenshot(wndscreencontroller(), "duplicate-panel");
        env.click("BRenameDuplicateOk");

        ASSERT_EQ(env.b()->Lprojs.size(), 2);
        QString copyId;
        // The copy's identifier is made by the program and cannot be known beforehand. With
        // exactly two buttons in the list, it is the one that is not P1.
        for (TBitmapSpeedButton *b : env.b()->Lprojs)
            if (b->property("TagString").toString() != P1)
                copyId = b->property("TagString").toString();
        ASSERT_EQ(copyId.size(), 32);
        EXPECT_EQ(GetDocInfo(env.fileOf(copyId)).projectname, "copia de Uno");
        EXPECT_EQ(folderBytes(env.folderOf(copyId)), folderBytes(env.folderOf(P1)));
        // The list contains the copy alone: the selection had no used.xml before, and the setup
        // never entered P1 there, so the entry must come from the duplication.
        EXPECT_EQ(usedXmlText(local + "/used.xml"), "<projects><project id=\"" + copyId.toUtf8() + "\"/></projects>");
        EXPECT_FALSE(QFileInfo::exists(env.appDir() + "ELSEWHERE/used.xml"));
        ASSERT_TRUE(env.b()->FCurrentBut);
        EXPECT_EQ(env.b()->FCurrentBut->property("TagString").toString(), copyId) << "the copy is selected";
        // A failing question is asked again by the client before it counts as an error.
        if (c.exists.isEmpty())
            EXPECT_GE(env.requestsOf("ExistsDoc"), 1);
        else
            EXPECT_EQ(env.requestsOf("ExistsDoc"), 1);
        EXPECT_EQ(env.requestsOf("CloneDoc"), c.clones);
        EXPECT_EQ(env.requestsOf("RenameDoc"), c.renames);
        // The request for the new name must carry the copy's identifier. With the original's, the
        // server would rename the customer's first project instead.
        if (c.renames)
            EXPECT_TRUE(env.queries("RenameDoc").first().contains("PROJECTID=" + copyId));
        if (c.clones)
            EXPECT_TRUE(env.queries("CloneDoc").first().contains("NEWPROJECTID=" + copyId));
        // The failures are written to the log as errors, while the copy on disk is complete and
        // selected all the same.
        if (c.exists.isEmpty())
            EXPECT_TRUE(logLine("Exists doc:").error);
        if (c.clone != "ok")
            EXPECT_TRUE(logLine("Clone doc=FALSE").error);
        if (c.clones && c.renames && c.exists == "Y")
            WindowTestEnvironment::screenshot(wndscreencontroller(), "duplicated");
    }
}

// ------------------------------------------------------------------ export

TEST(ProjectArchives, ExportWritesStoredEncryptedBareEntriesThatTheZipToolsRead)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    env.writeProject(P2, "Vacío", 46002, "U1", false);
    env.enter();
    const QString out = env.home.path() + "/out";
    QDir().mkpath(out);
    const QByteArray password = projectArchivePassword().toUtf8();
    // The password is put together from the configuration each time it is needed. Changing either
    // part would shut out archives exported earlier, which is the refusal the import test with
    // another key shows.
    EXPECT_EQ(projectArchivePassword(), bookConfig().SUBSTORE_NAME + bookConfig().ARCHIVE_KEY);
    EXPECT_EQ(bookConfig().ARCHIVE_KEY.size(), 21);

    struct Case
    {
        // The project is picked by its name and compared by its identifier. The flag tells whether
        // it has pictures; without them the archive must hold the project file alone.
        QString project, id;
        bool folderFiles;
    };
    for (const Case &c : {Case{"Uno", P1, true}, Case{"Vacío", P2, false}}) {
        env.select(c.project);
        const QString target = out + "/" + c.id + ".bvz";
        env.answers.files = {target};
        env.click("Bexport");
        // The recorded requests are cleared at the end of these checks, so there must be exactly
        // one in each round. The dialog is offered the project's name as the file name, not its
        // identifier.
        ASSERT_EQ(env.answers.asked.size(), 1);
        EXPECT_TRUE(env.answers.asked[0].save);
        EXPECT_EQ(env.answers.asked[0].fileName, c.project);
        EXPECT_EQ(env.answers.asked[0].title, "Selecciona un nombre de archivo");
        EXPECT_EQ(env.answers.asked[0].filter, "Proyecto " + bookConfig().SUBSTORE_NAME + "|*.bvz");
        env.answers.asked.clear();
        ASSERT_TRUE(QFileInfo::exists(target)) << env.mainMessage().toStdString();

        QStringList expected;
        if (c.folderFiles)
            expected = QDir(env.folderOf(c.id)).entryList(QDir::Files);
        expected << c.id + ".xml";
        QStringList names = run("zipinfo", {"-1", target}).split('\n', Qt::SkipEmptyParts);
        // The order is checked before the sorted comparison below loses it. The other comparison
        // ignores the order, because the pictures may come in any sequence.
        EXPECT_EQ(names.last(), c.id + ".xml") << "the project file comes last";
        QStringList sorted = names;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected);
        const QString verbose = run("zipinfo", {"-v", target});
        // In its verbose form zipinfo prints one such line for an entry, so a count equal to the
        // number of entries means that not a single one is compressed or unencrypted. The blanks
        // in the second text are part of zipinfo's layout and must match it exactly.
        EXPECT_EQ(verbose.count("none (stored)"), names.size());
        EXPECT_EQ(verbose.count("file security status:                           encrypted"), names.size());

        QTemporaryDir unpacked;
        int code = -1;
        run("unzip", {"-q", "-P", QString::fromUtf8(password), target, "-d", unpacked.path()}, &code);
        EXPECT_EQ(code, 0);
        // Unpacking with an independent tool and comparing the bytes shows that the entries are
        // readable by others, not only by the program's own import.
        EXPECT_EQ(testsupport::readFile(unpacked.path() + "/" + c.id + ".xml"), testsupport::readFile(env.fileOf(c.id)));
        for (const QString &f : QDir(env.folderOf(c.id)).entryList(QDir::Files))
            EXPECT_EQ(testsupport::readFile(unpacked.path() + "/" + f), testsupport::readFile(env.folderOf(c.id) + "/" + f));
        // The wrong password is tried in a separate folder, so that the good files unpacked above
        // cannot be mistaken for its result, and with -o so that unzip cannot stop to ask about
        // overwriting.
        run("unzip", {"-q", "-o", "-P", "wrong", target, "-d", unpacked.path() + "/w"}, &code);
        EXPECT_NE(code, 0) << "the password guards it";
    }
    EXPECT_FALSE(logLine(QString::fromUtf8(password)).found) << "the password is never logged";
}

TEST(ProjectArchives, AFolderFileNamedLikeTheProjectFileGivesWayToIt)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/" + P1;
    QDir().mkpath(folder);
    testsupport::writeFile(folder + "/a.jpg", "picture");
    // The stray file would get the same entry name as the project file, since entries carry no
    // folder part. Exactly one of them may enter the archive, and it has to be the real project
    // file with "<doc/>".
    testsupport::writeFile(folder + "/" + P1 + ".xml", "stray");
    testsupport::writeFile(dir.path() + "/" + P1 + ".xml", "<doc/>");
    const QString target = dir.path() + "/a.bvz";
    ExportProjectArchive(target, folder, dir.path() + "/" + P1 + ".xml", {}, "pw");
    // The exact list proves two things at once: the doubled name occurs once, and the project file
    // still stands last.
    EXPECT_EQ(run("zipinfo", {"-1", target}).split('\n', Qt::SkipEmptyParts), (QStringList{"a.jpg", P1 + ".xml"}));
    const QString out = dir.path() + "/out";
    ImportProjectArchive(target, out, "pw");
    EXPECT_EQ(testsupport::readFile(out + "/" + P1 + ".xml"), "<doc/>");
}

TEST(ProjectArchives, ExportChecksSpaceWritingAndOverwritingFirst)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", false);
    QDir().mkpath(env.folderOf(P1));
    // The folder holds this one file of 1,000,000 bytes, and the export asks for a tenth more than
    // the folder's size, 1,100,000 bytes. The project's own .xml is not counted, or the case with
    // exactly that much room would fail.
    writeFileAtomic(env.folderOf(P1) + "/big.bin", QByteArray(1000000, 'x'));
    env.enter();
    env.select("Uno");
    const QString out = env.home.path() + "/out";
    QDir().mkpath(out);
    // The decimal mark is fixed to a comma so that the expected message does not depend on the
    // settings of the computer running the test.
    DecimalMarkGuard mark(QLatin1Char(','));
    // This is one byte less than needed. The hook below captures the variable by reference, so
    // assigning a new value later changes what the program is told about the disk.
    qint64 free = 1099999;
    DiskFreeBytesHookGuard disk([&free](const QString &) { return free; });

    // Not enough room: 1,000,000 bytes need 1,100,000.
    env.answers.files = {out + "/a.bvz"};
    env.click("Bexport");
    // The amount shown is in units of 1,048,576 bytes: 1,100,000 divided by that is 1.049, rounded
    // to two places as 1,05.
    EXPECT_EQ(env.mainMessage(), "No hay espacio suficiente\r\nSe necesitan 1,05 Mb libres en el disco destino");
    EXPECT_FALSE(QFileInfo::exists(out + "/a.bvz"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "no-space");
    // Exactly enough.
    free = 1100000;
    wndscreencontroller()->hidemessage();
    env.answers.files = {out + "/a.bvz"};
    env.click("Bexport");
    EXPECT_TRUE(QFileInfo::exists(out + "/a.bvz"));

    // A folder that cannot take a file, an archive name that is a folder.
    struct Case
    {
        QString target, message;
    };
    // The folder that bears the archive's name is not empty, so the check that "inside" still
    // exists would notice if the export had cleared the way by removing it.
    QDir().mkpath(out + "/dir.bvz/inside");
    for (const Case &c : {Case{out + "/missing/x.bvz", "No se puede escribir en el directorio destino"},
                          Case{out + "/dir.bvz", "No se puede sobreescribir el archivo"}}) {
        wndscreencontroller()->hidemessage();
        env.answers.files = {c.target};
        env.click("Bexport");
        EXPECT_EQ(env.mainMessage(), c.message);
    }
    EXPECT_TRUE(QDir(out + "/dir.bvz/inside").exists());
    // Testing whether a folder can be written to may create a file there for a moment; only the
    // archive of the successful export may be left.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"a.bvz"}) << "no probe file is left";
    // An existing archive is replaced; cancelling the dialog does nothing.
    writeFileAtomic(out + "/a.bvz", "old");
    env.answers.files = {out + "/a.bvz"};
    env.click("Bexport");
    // The old content was no archive at all, so finding the project's entry proves that the file
    // was replaced as a whole.
    EXPECT_EQ(FindZipEntryByExt(out + "/a.bvz", ".xml"), P1 + ".xml");
    env.answers.files.clear();
    env.click("Bexport");
}

TEST(ProjectArchives, AFailedArchiveWriteIsShownAndLeavesNoFile)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true);
    // A file of the folder that cannot be read when the archive is written.
    QFile::link(env.home.path() + "/gone.jpg", env.folderOf(P1) + "/zz.jpg");
    env.enter();
    env.select("Uno");
    // The folder's last picture is a link to a file that does not exist. The name can be listed,
    // but reading it fails once the archive is already being written, which is later than the
    // checks made before the export.
    const QString target = env.home.path() + "/a.bvz";
    env.answers.files = {target};
    env.click("Bexport");
    EXPECT_TRUE(env.mainMessage().startsWith("Error al exportar el proyecto\r\n")) << env.mainMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // The pattern also catches names that continue after the extension, such as a temporary file
    // beside the target, so a half-written archive under another name would be found.
    EXPECT_TRUE(QDir(env.home.path()).entryList({"a.bvz*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(env.b()->MDesc()->toPlainText().isEmpty());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "export-failed");
}

// ------------------------------------------------------------------ import

namespace {

// An archive of the given entries, written with libzip the way the program
// writes them (or plainly, without a password).
QString makeArchive(const QString &path, const QList<QPair<QString, QByteArray>> &entries, bool encrypt = true)
{
    // The entries are first written as files in a temporary folder, which disappears on return;
    // only the archive at path remains. Names must therefore be valid file names without a folder,
    // and tests needing others write the archive with libzip.
    QTemporaryDir src;
    const QString folder = src.path() + "/f";
    QDir().mkpath(folder);
    // With -0 the data is stored without compression and with -j the folder part is dropped, which
    // gives the same kind of bare entries as the program's own export.
    QStringList args = {"-q", "-0", "-j"};
    if (encrypt)
        args << "-P" << projectArchivePassword();
    args << path;
    for (const auto &e : entries) {
        writeFileAtomic(folder + "/" + e.first, e.second);
        args << folder + "/" + e.first;
    }
    // The zip command adds to an archive that is already there, so an earlier one would lend its
    // entries to the new one unless it is removed.
    QFile::remove(path);
    int code = -1;
    run("zip", args, &code);
    EXPECT_EQ(code, 0);
    return path;
}

} // namespace

TEST(ProjectArchives, ImportRefusesWhatItCannotUse)
{
    ToolsEnvironment env;
    env.enter();
    const QString dir = env.home.path() + "/in/";
    QDir().mkpath(dir);
    writeFileAtomic(dir + "nozip.bvz", "this is no zip");
    writeFileAtomic(dir + "other.txt", "x");
    // The first of these two holds no project file; the second has an .xml whose name is not a
    // project identifier. Both are proper archives, so the refusal must come from looking at the
    // names.
    makeArchive(dir + "noxml.bvz", {{"a.jpg", "x"}});
    makeArchive(dir + "badid.bvz", {{"project.xml", "x"}});
    // zip cannot write names with a folder part in -j mode: libzip does.
    {
        // zip_file_add takes over the source, but with a last argument of 0 the buffer itself
        // stays with the caller and is read only by zip_close. String literals last long enough;
        // any other buffer must live until the close.
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(dir + "slash.bvz").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_file_add(z, "sub/a.jpg", zip_source_buffer(z, "x", 1, 0), 0);
        zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, "x", 1, 0), 0);
        zip_close(z);
        z = zip_open(QFile::encodeName(dir + "dotdot.bvz").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_file_add(z, "../a.jpg", zip_source_buffer(z, "x", 1, 0), 0);
        zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, "x", 1, 0), 0);
        zip_close(z);
        // A picture name longer than the file system takes.
        z = zip_open(QFile::encodeName(dir + "longname.bvz").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // The name has 300 letters and 4 for the extension, 304 bytes in all, above the 255 that
        // common file systems accept for one name.
        zip_file_add(z, QByteArray(300, 'n').append(".jpg").constData(), zip_source_buffer(z, "x", 1, 0), 0);
        zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, "x", 1, 0), 0);
        zip_close(z);
    }
    struct Case
    {
        QString file, message;
    };
    const Case cases[] = {
        {dir + "absent.bvz", "El archivo no existe"},
        {dir + "other.txt", "El tipo de archivo no es correcto"},
        {dir + "nozip.bvz", "El archivo no se puede leer"},
        {dir + "noxml.bvz", "El archivo no es válido"},
        {dir + "badid.bvz", "El archivo no es válido"},
        {dir + "slash.bvz", "El archivo no es válido"},
        {dir + "dotdot.bvz", "El archivo no es válido"},
        {dir + "longname.bvz", "El archivo no es válido"},
    };
    for (const Case &c : cases) {
        wndscreencontroller()->hidemessage();
        env.answers.files = {c.file};
        env.click("Bimport");
        EXPECT_EQ(env.mainMessage(), c.message) << c.file.toStdString();
        EXPECT_FALSE(env.shown("PImport") || env.shown("PImport2")) << "nothing asked: " << c.file.toStdString();
        // The projects folder must stay empty, hidden entries included, so a refused archive may
        // not even leave a folder used for unpacking.
        EXPECT_EQ(QDir(projectsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{})
            << c.file.toStdString();
    }
    EXPECT_TRUE(logLine("Import zip:" + dir + "nozip.bvz:").found);
    EXPECT_EQ(env.answers.asked.first().title, "Selecciona un archivo");
    EXPECT_FALSE(env.answers.asked.first().save);
    // The question of ownership is never sent for these archives: the file is checked on the
    // computer first, and the server is asked only about an archive that can be used.
    EXPECT_EQ(env.requestsOf("IsUserDocOwner"), 0);

    // Offline: refused before any dialog.
    env.answers.asked.clear();
    // Being offline is tested on the way in: no dialog may have been recorded, so the customer
    // does not choose a file in vain. The shared online state is restored at the end.
    THttpUtil::instance()->Online = false;
    wndscreencontroller()->hidemessage();
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), "Se necesita estar online para importar un proyecto");
    EXPECT_TRUE(env.answers.asked.isEmpty());
    THttpUtil::instance()->Online = true;
}

TEST(ProjectArchives, ExportThenImportOverTheListedProjectOrAsACopy)
{
    ToolsEnvironment env;
    // The extension is in capitals on purpose: the import below has to accept it like the usual
    // small letters.
    const QString archive = env.exportedBook("Uno.BVZ");
    ASSERT_TRUE(QFileInfo::exists(archive));
    const auto original = folderBytes(env.folderOf(P1));

    // The owner's listed project: asked first, then overwritten.
    env.server().setFile("IsUserDocOwner.txt", "-1");
    // This file is not in the archive. It must be gone after the import, because the folder is
    // replaced by the archive's content and not merged with it.
    writeFileAtomic(env.folderOf(P1) + "/stray.jpg", "stray");
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_TRUE(env.shown("PImport"));
    EXPECT_FALSE(env.shown("PImport2"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "import-overwrite");
    env.click("BOk3");
    EXPECT_FALSE(env.shown("PImport"));
    EXPECT_EQ(folderBytes(env.folderOf(P1)), original) << "the folder is the archive's";
    EXPECT_EQ(GetDocInfo(env.fileOf(P1)).userid, "U1");
    EXPECT_EQ(env.b()->Lprojs.size(), 1);

    // Another user's: a copy under a new identifier, for this user.
    env.server().setFile("IsUserDocOwner.txt", "0");
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_TRUE(env.shown("PImport2"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "import-copy");
    // For another user's project the import makes a new identifier and leaves P1 alone, so the
    // list grows to two projects.
    env.click("BOK2");
    ASSERT_EQ(env.b()->Lprojs.size(), 2);
    QString copyId;
    for (TBitmapSpeedButton *b : env.b()->Lprojs)
        if (b->property("TagString").toString() != P1)
            copyId = b->property("TagString").toString();
    ASSERT_EQ(copyId.size(), 32);
    EXPECT_EQ(folderBytes(env.folderOf(copyId)), original);
    EXPECT_EQ(GetDocInfo(env.fileOf(copyId)).userid, "U1");
    // The project file belongs beside the folder under the new identifier. One still named after
    // the old identifier inside the folder would mean that the unpacked file was not moved to its
    // place.
    EXPECT_FALSE(QFileInfo::exists(env.folderOf(copyId) + "/" + P1 + ".xml"));
    // The import unpacks into a hidden folder whose name starts with ".import-"; none may be left
    // once the project has been put in place.
    EXPECT_EQ(QDir(projectsDir()).entryList({".import-*"}, QDir::Dirs | QDir::Hidden), QStringList{});
    // The question is about the identifier in the archive, also when the project then arrives as a
    // copy under a new one.
    for (const QString &q : env.queries("IsUserDocOwner"))
        EXPECT_TRUE(q.contains("PROJECTID=" + P1));
}

namespace {

QFileDialog *shownFileDialog()
{
    // Only a visible dialog counts. One that has been closed but not yet deleted may still be
    // among the top level widgets and must not be taken for an open one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Clicks name and returns the file dialog it shows, checking that the click
// came back to the program's own loop with the dialog open; a dialog run in
// a loop of its own is found open inside the click and closed, so that the
// test goes on and fails.
QFileDialog *clickForFileDialog(ToolsEnvironment &env, const char *name)
{
    QThread *thread = QThread::currentThread();
    // The loop level rises when a further event loop is run and is not changed by merely
    // processing events. The level before the click is therefore the measure for what the timer
    // finds.
    const int baseLevel = thread->loopLevel();
    int levelInside = -1;
    // The timer is set before the click and fires at the first chance to handle events. If the
    // click runs a dialog in a loop of its own, that loop delivers it at a higher level, and
    // rejecting the dialog there is the only way for click() to return.
    QTimer::singleShot(0, [&] {
        levelInside = thread->loopLevel();
        if (levelInside > baseLevel)
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                d->reject();
    });
    env.click(name);
    QFileDialog *dialog = nullptr;
    // The timer's function refers to local variables of this helper, so the helper must not go on
    // to return before it has run. The value -1 means that it has not.
    EXPECT_TRUE(waitFor([&] { return levelInside >= 0; }));
    EXPECT_EQ(levelInside, baseLevel) << name;
    // The dialog is assigned within the condition, so the pointer returned is the one the last try
    // found, or null when the waiting ran out. Callers check it before use.
    EXPECT_TRUE(waitFor([&] { return (dialog = shownFileDialog()) != nullptr; })) << name;
    return dialog;
}

// Types path into the dialog's name field as the customer does.
void answerFileDialog(QFileDialog *dialog, const QString &path)
{
    // This is the object name that Qt gives the name field in its own file dialog. A dialog of the
    // operating system would have no such child, so the helper also depends on the program using
    // Qt's.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    // The proposed name is removed first, or the typed path would be added to it. The return key
    // then accepts the dialog as a click on its button would.
    edit->clear();
    QTest::keyClicks(edit, path);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// The archive dialogs are the program's own file dialogs, opened beside its
// loop: the customer names the archive, cancels once, deletes the project
// and picks the archive to bring it back.
TEST(ProjectArchives, TheArchiveDialogsRunBesideTheProgramsLoop)
{
    ToolsEnvironment env;
    // Without the hook the program opens its real dialogs, which this test is about.
    env.dialogs.reset();
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    env.enter();
    env.select("Uno");
    const QString out = env.home.path() + "/out";
    QDir().mkpath(out);

    // Cancelled: nothing is written.
    QFileDialog *dialog = clickForFileDialog(env, "Bexport");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Selecciona un nombre de archivo");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "Uno") << "the project's name is proposed";
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return shownFileDialog() == nullptr; }));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{});

    // A bare name gets the archive's extension.
    dialog = clickForFileDialog(env, "Bexport");
    ASSERT_TRUE(dialog);
    answerFileDialog(dialog, out + "/Uno");
    const QString archive = out + "/Uno.bvz";
    // The export runs after the dialog has been accepted, outside the test's own call, so the test
    // waits for the file and for the dialog to go away before it looks into the archive.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(archive) && shownFileDialog() == nullptr; }))
        << env.mainMessage().toStdString();
    EXPECT_EQ(FindZipEntryByExt(archive, ".xml"), P1 + ".xml");
    const auto original = folderBytes(env.folderOf(P1));

    // Deleting the project makes sure that what appears after the import comes from the archive
    // alone.
    env.click("BDelete");
    env.click("Bok");
    ASSERT_TRUE(env.b()->Lprojs.isEmpty());

    dialog = clickForFileDialog(env, "Bimport");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Selecciona un archivo");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "import-dialog");
    answerFileDialog(dialog, archive);
    ASSERT_TRUE(waitFor([&] { return env.b()->Lprojs.size() == 1; })) << env.mainMessage().toStdString();
    EXPECT_TRUE(env.b()->Lprojs[0]->isVisible());
    EXPECT_EQ(env.b()->Lprojs[0]->text(), "Uno");
    EXPECT_EQ(folderBytes(env.folderOf(P1)), original);
    EXPECT_TRUE(waitFor([] { return shownFileDialog() == nullptr; }));
}

// A project exported, deleted and imported again is the customer's: the
// laboratory never stored it for anybody else, so it comes back under its
// own identifier, opens, is saved to the laboratory with the order and is
// ordered, with nobody calling it another user's.
TEST(ProjectArchives, AReimportedProjectOpensSavesAndOrders)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    // The order needs the session's calendar settings, so an empty set is supplied where there is
    // none before its optional part is filled in.
    if (!env.session()->Calendar)
        env.session()->Calendar = std::make_unique<TCalendarConfig>();
    env.session()->Calendar->calendardics.emplace();
    // The uploader's size rule, as the designer's start sets it.
    UploadSizeBasis basis;
    // The putter and the resizer share one snapshot, so they work by the same size rule. It is
    // published before it is handed to them, so neither sees it without a value.
    auto size = std::make_shared<UploadSizeSnapshot>();
    size->publish(basis);
    env.session()->putter->uploadSize = size;
    env.session()->resizer->uploadSize = size;
    env.enter();
    env.select("Uno");
    const QString archive = env.home.path() + "/Uno.bvz";
    env.answers.files = {archive};
    env.click("Bexport");
    ASSERT_TRUE(QFileInfo::exists(archive));
    env.click("BDelete");
    env.click("Bok");
    ASSERT_FALSE(QFileInfo::exists(env.fileOf(P1)));
    ASSERT_TRUE(env.b()->Lprojs.isEmpty());

    env.answers.files = {archive};
    env.click("Bimport");
    // With the project neither on the list nor on disk there is nothing to overwrite, and it is
    // not taken for another user's, so no copy is offered and the project returns under P1.
    EXPECT_FALSE(env.shown("PImport2"));
    EXPECT_EQ(env.mainMessage(), QString());
    ASSERT_EQ(env.b()->Lprojs.size(), 1);
    EXPECT_EQ(env.b()->Lprojs[0]->property("TagString").toString(), P1);
    EXPECT_EQ(GetDocInfo(env.fileOf(P1)).userid, "U1");

    // Opened in the designer, registered as the laboratory's temporary
    // project.
    env.server().setFile("ExistsTmpProject.txt", "FALSE");
    // Only the installing of fonts is replaced, by a function that reports success at once; the
    // other hooks keep their defaults, so the real designer is opened. The guard puts the former
    // hooks back when the test ends.
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard hooks(fontsOnly);
    env.select("Uno");
    ASSERT_TRUE(env.b()->BOpen()->Enabled());
    WindowTestEnvironment::clickOver(env.b()->BOpen());
    QCoreApplication::processEvents();
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer) << env.mainMessage().toStdString();
    EXPECT_FALSE(env.mainMessage().contains("propiedad"));
    EXPECT_EQ(env.requestsOf("NewTmpProject"), 1);

    // Back in the list, ordered: the designer saves it to the laboratory,
    // which checks and takes the order for it.
    env.enter();
    env.select("Uno");
    ASSERT_TRUE(env.b()->Bpreu()->Enabled());
    WindowTestEnvironment::clickOver(env.b()->Bpreu());
    QCoreApplication::processEvents();
    ASSERT_EQ(wndscreencontroller()->currentform, env.order) << env.mainMessage().toStdString();
    ASSERT_GE(env.requestsOf("SaveDoc"), 1);
    // The project must be saved under its old identifier, since the order that follows refers to
    // it by the same one.
    EXPECT_TRUE(env.queries("SaveDoc").last().contains("PROJECTID=" + P1));
    // The book's photos reach the laboratory before the order.
    bool failed = false;
    // The photos travel in the background, so the test waits until none is pending. Ordering
    // earlier would let the outcome depend on the speed of the upload.
    ASSERT_TRUE(waitFor([&] { return env.session()->GetPendingtoUpload(failed) == 0; }));
    // The price is calculated by the program's own basket and then given to the server as its
    // answer, with two decimals, so both sides agree whatever the book costs and the order is not
    // refused for a difference.
    const float price = env.order->WNDCistell->GetPreu(env.order->fisicalpages, &env.order->LbaseTemplates, false);
    env.server().setFile("CheckPrice.xml", "<xml><preu>" + QByteArray::number(price, 'f', 2) +
                                              "</preu><preu_pes>5</preu_pes><vat>21</vat><log></log></xml>");
    WindowTestEnvironment::clickOver(env.order->WNDCistell->Bpreu());
    QCoreApplication::processEvents();
    ASSERT_EQ(env.requestsOf("SetInvoice"), 1) << env.mainMessage().toStdString();
    EXPECT_TRUE(env.queries("SetInvoice").first().contains("PROJECTID=" + P1));
    EXPECT_EQ(env.opened.size(), 1);
    for (const QString &q : env.queries("IsUserDocOwner"))
        EXPECT_TRUE(q.contains("PROJECTID=" + P1));
    EXPECT_FALSE(logLine("propiedad").found);
}

TEST(ProjectArchives, AnArchiveOfTheZipCommandImportsForTheCurrentUser)
{
    ToolsEnvironment env;
    // The project file names another user, so the final check for U1 proves that the import
    // rewrote it.
    env.writeProject(P2, "Otro", 46001, "SOMEONE", true);
    env.enter();
    const QString src = env.folderOf(P2);
    QList<QPair<QString, QByteArray>> entries;
    for (const QString &f : QDir(src).entryList(QDir::Files))
        entries << qMakePair(f, testsupport::readFile(src + "/" + f));
    // The project file is added after the pictures, in the order the program's own export uses.
    entries << qMakePair(P2 + ".xml", testsupport::readFile(env.fileOf(P2)));
    const QString archive = makeArchive(env.home.path() + "/z.bvz", entries);
    // The pictures are remembered before the project is removed, as they are what the imported
    // folder is compared with. File and folder both go, so nothing on disk can pass for the result
    // of the import.
    const auto pictures = folderBytes(src);
    QFile::remove(env.fileOf(P2));
    QDir(src).removeRecursively();
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), QString());
    EXPECT_EQ(folderBytes(env.folderOf(P2)), pictures);
    EXPECT_EQ(GetDocInfo(env.fileOf(P2)).userid, "U1");
    ASSERT_EQ(env.b()->Lprojs.size(), 1);
    EXPECT_EQ(env.b()->Lprojs[0]->text(), "Otro");
}

// Archives of other tools: Info-ZIP's zip writing to a pipe (sizes in data
// descriptors) imports; an AES entry and one flagged for strong encryption
// are refused by the check, before anything is decrypted or written.
TEST(ProjectArchives, OtherToolsArchivesImportOrAreRefusedByTheirEncryption)
{
    ToolsEnvironment env;
    env.enter();
    const QString dir = env.home.path() + "/";
    const QByteArray project = testsupport::readFile(bookXml);
    QTemporaryDir src;
    writeFileAtomic(src.path() + "/a.jpg", QByteArray(3000, 'a'));
    writeFileAtomic(src.path() + "/" + P1 + ".xml", project);

    // zip -e -P … - files | cat > pipe.bvz
    QProcess zipper;
    QProcess cat;
    zipper.setWorkingDirectory(src.path());
    // The output of zip goes through cat and not straight into a file. Zip cannot go back in a
    // pipe to fill in the sizes of an entry, so it has to write them after the data, and that is
    // the form to be imported.
    zipper.setStandardOutputProcess(&cat);
    cat.setStandardOutputFile(dir + "pipe.bvz");
    cat.start("cat", QStringList{});
    zipper.start("zip", {"-q", "-P", projectArchivePassword(), "-", "a.jpg", P1 + ".xml"});
    ASSERT_TRUE(zipper.waitForFinished(60000));
    ASSERT_EQ(zipper.exitCode(), 0);
    ASSERT_TRUE(cat.waitForFinished(60000));
    const QByteArray piped = testsupport::readFile(dir + "pipe.bvz");
    // General purpose bit 3: the sizes follow the data.
    ASSERT_TRUE(piped.startsWith("PK\x03\x04"));
    // Byte 6 of a local header is the low byte of its flags, and 0x08 is bit 3. Without this check
    // the test could pass on an ordinary archive.
    ASSERT_TRUE(piped.at(6) & 0x08);

    // An AES-256 entry, as 7-Zip writes them.
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(dir + "aes.bvz").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(z);
        const zip_int64_t i =
            zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, project.constData(),
                                                                                  zip_uint64_t(project.size()), 0),
                         0);
        ASSERT_GE(i, 0);
        // The encryption is chosen for the entry before the archive is closed; the data is
        // encrypted only while zip_close writes it.
        ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256,
                                          projectArchivePassword().toUtf8().constData()),
                  0);
        ASSERT_EQ(zip_close(z), 0);
    }
    // An entry flagged for strong encryption: the traditional archive with
    // bit 6 set in its local and central headers.
    {
        QByteArray bytes = testsupport::readFile(makeArchive(dir + "plain.bvz", {{P1 + ".xml", project}}));
        for (const QByteArray &sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
            const qsizetype at = bytes.indexOf(sig);
            ASSERT_GE(at, 0);
            // The flags stand at different places in the two headers: 6 bytes after the start of a
            // local one, whose third byte is 3, and 8 bytes after the start of a central one.
            // Setting 0x40 with "or" keeps the other bits, among them the one for ordinary
            // encryption. Both headers are changed so that they agree.
            const int flagsAt = sig.at(2) == 3 ? 6 : 8;
            bytes[at + flagsAt] = char(bytes.at(at + flagsAt) | 0x40);
        }
        writeFileAtomic(dir + "strong.bvz", bytes);
    }

    for (const char *name : {"aes.bvz", "strong.bvz"}) {
        SCOPED_TRACE(name);
        const ProjectArchiveCheck check = checkProjectArchive(dir + name);
        // Readable and error are separate answers: the archive's directory could be read, but an
        // entry is not acceptable. The customer then hears that the file is not valid, not that it
        // cannot be read.
        EXPECT_TRUE(check.readable);
        EXPECT_TRUE(check.error.contains("is encrypted with a method other than the traditional password"))
            << check.error.toStdString();
        wndscreencontroller()->hidemessage();
        env.answers.files = {dir + name};
        env.click("Bimport");
        EXPECT_EQ(env.mainMessage(), "El archivo no es válido");
        EXPECT_FALSE(QFileInfo::exists(env.fileOf(P1)));
        EXPECT_EQ(QDir(projectsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{});
    }
    EXPECT_EQ(env.requestsOf("IsUserDocOwner"), 0);

    // The accepted archive gives an empty error and the identifier taken from the name of its
    // project file.
    const ProjectArchiveCheck check = checkProjectArchive(dir + "pipe.bvz");
    EXPECT_EQ(check.error, QString());
    EXPECT_EQ(check.id, P1);
    wndscreencontroller()->hidemessage();
    env.answers.files = {dir + "pipe.bvz"};
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), QString());
    EXPECT_EQ(testsupport::readFile(env.folderOf(P1) + "/a.jpg"), QByteArray(3000, 'a'));
    EXPECT_EQ(GetDocInfo(env.fileOf(P1)).userid, "U1");
    ASSERT_EQ(env.b()->Lprojs.size(), 1);
}

TEST(ProjectArchives, AFailingImportLeavesTheListedProjectAsItWas)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    env.enter();
    env.server().setFile("IsUserDocOwner.txt", "-1");
    // File and folder are kept as they were before the first attempt and compared after each
    // failure, so damage by any of the four archives shows.
    const QByteArray file = testsupport::readFile(env.fileOf(P1));
    const auto folder = folderBytes(env.folderOf(P1));
    struct Case
    {
        QString name;
        QString archive;
        QString message;
        // True means that the archive passed the check and fails only after the customer has
        // agreed to overwrite; the rows with false are refused by the check itself.
        bool asked = true; // the overwrite question comes first
    };
    const QString dir = env.home.path() + "/";
    // A project file that cannot be made the user's.
    makeArchive(dir + "baduser.bvz", {{"new.jpg", "new"}, {P1 + ".xml", "no project"}});
    // Another password.
    {
        // The guard restores the configuration at the end of the block, so the archive is made
        // with the other key while the import later runs with the normal one. An encrypted archive
        // can be listed without its password, so the error appears only on unpacking.
        BookConfigGuard config;
        bookConfig().ARCHIVE_KEY = "_OTHERKEY";
        makeArchive(dir + "password.bvz", {{"new.jpg", "new"}, {P1 + ".xml", file}});
    }
    // Cut short.
    makeArchive(dir + "full.bvz", {{"new.jpg", QByteArray(5000, 'n')}, {P1 + ".xml", file}});
    // A stored picture of 5000 bytes makes the archive longer than that, so its first 3000 bytes
    // end within the picture. The directory at the end of the file is lost, and the archive cannot
    // even be listed.
    writeFileAtomic(dir + "cut.bvz", testsupport::readFile(dir + "full.bvz").left(3000));
    // A picture whose name no file system here can hold (zip cannot take it
    // from the disk: libzip writes it).
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(dir + "longname.bvz").constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(z);
        const QByteArray longName = QByteArray(300, 'n') + ".jpg";
        zip_file_add(z, longName.constData(), zip_source_buffer(z, "new", 3, 0), ZIP_FL_ENC_UTF_8);
        zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, file.constData(), file.size(), 0),
                     ZIP_FL_ENC_UTF_8);
        ASSERT_EQ(zip_close(z), 0);
    }
    const Case cases[] = {
        {"baduser", dir + "baduser.bvz", "Error al actualizar el usuario"},
        {"longname", dir + "longname.bvz", "El archivo no es válido", false},
        {"password", dir + "password.bvz", "El archivo no es correcto"},
        {"cut", dir + "cut.bvz", "El archivo no se puede leer", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        wndscreencontroller()->hidemessage();
        env.answers.files = {c.archive};
        env.click("Bimport");
        EXPECT_EQ(env.shown("PImport"), c.asked);
        if (env.shown("PImport"))
            env.click("BOk3");
        EXPECT_EQ(env.mainMessage(), c.message);
        EXPECT_EQ(testsupport::readFile(env.fileOf(P1)), file);
        EXPECT_EQ(folderBytes(env.folderOf(P1)), folder);
        // Only the listed project's folder and file may be there. Hidden entries are included, so
        // a forgotten unpacking folder would be seen after the failure that caused it.
        EXPECT_EQ(QDir(projectsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{P1, P1 + ".xml"}));
    }
    EXPECT_TRUE(logLine("ChangeUser:").error);
    EXPECT_TRUE(logLine("file unzip:").error);
}

// A new computer, whose data folder never held a project: the archive of a
// saved book imports from "Abrir proyecto" whole. Where the projects folder
// cannot be made, the customer hears that it cannot be written, not that
// the archive is bad.
TEST(ProjectArchives, AnArchiveImportsWhereNoProjectWasEverKept)
{
    ToolsEnvironment env;
    const QString archive = env.exportedBook("Uno.bvz");
    ASSERT_TRUE(QFileInfo::exists(archive));
    // The pictures are recorded while the project still exists, as the projects folder is removed
    // as a whole below.
    const auto pictures = folderBytes(env.folderOf(P1));
    env.server().setFile("IsUserDocOwner.txt", "-1");
    Twndscreencontroller *main = wndscreencontroller();
    auto *start = programWindowAs<TBookForm>(QStringLiteral("TWNDMain"));
    ASSERT_TRUE(start);
    // Going back to the start window and opening the browser again makes it build its list from
    // the present state of the disk. Without this it would still show the project whose files the
    // test has removed.
    const auto openProjects = [&] {
        WindowTestEnvironment::clickOver(main->BPrior());
        QCoreApplication::processEvents();
        ASSERT_EQ(main->currentform, start);
        WindowTestEnvironment::clickOver(WindowTestEnvironment::find<QWidget>(start->scaleRoot(), "BOpen"));
        QCoreApplication::processEvents();
        ASSERT_EQ(main->currentform, env.b());
    };

    // A file where the projects folder would go: nothing can be written.
    ASSERT_TRUE(QDir(projectsDir()).removeRecursively());
    // Cutting off the final separator gives the name of the folder itself. A plain file under that
    // name makes it impossible to create the folder, even for a user who may write everywhere
    // else.
    writeFileAtomic(projectsDir().chopped(1), "in the way");
    openProjects();
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), "No se puede escribir en el directorio destino");
    EXPECT_TRUE(logLine("file unzip:").error);
    EXPECT_TRUE(env.b()->Lprojs.isEmpty());

    // The computer's first project.
    ASSERT_TRUE(QFile::remove(projectsDir().chopped(1)));
    openProjects();
    wndscreencontroller()->hidemessage();
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), QString());
    ASSERT_EQ(env.b()->Lprojs.size(), 1);
    EXPECT_TRUE(env.b()->Lprojs[0]->isVisible());
    EXPECT_EQ(env.b()->Lprojs[0]->text(), "Uno");
    EXPECT_EQ(folderBytes(env.folderOf(P1)), pictures);
    EXPECT_EQ(GetDocInfo(env.fileOf(P1)).userid, "U1");
    EXPECT_EQ(QDir(projectsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{P1, P1 + ".xml"}));
    WindowTestEnvironment::screenshot(main, "imported-first-project");
}

TEST(ProjectArchives, AnUnansweredOwnershipQuestionStopsTheImport)
{
    ToolsEnvironment env;
    const QString archive = env.exportedBook("a.bvz");
    // The project file is removed but the pictures stay, so the project is no longer a complete
    // local one. The last check then shows that the stopped import did not bring the file back.
    QFile::remove(env.fileOf(P1));
    env.server().addRule(QJsonObject{{"action", "IsUserDocOwner"}, {"status", 500}, {"times", 0}});
    env.answers.files = {archive};
    env.click("Bimport");
    EXPECT_EQ(env.mainMessage(), "No se puede comprobar la propiedad del proyecto");
    // Without an answer the program cannot tell its own project from another user's, so it may ask
    // neither to overwrite nor to copy.
    EXPECT_FALSE(env.shown("PImport"));
    EXPECT_FALSE(env.shown("PImport2"));
    EXPECT_FALSE(QFileInfo::exists(env.fileOf(P1)));
}

TEST(ProjectArchives, ArchiveChecksRefuseBombsLinksAndTwins)
{
    ToolsEnvironment env;
    const QString dir = env.home.path() + "/";
    const QByteArray xml = "<doc/>";
    int error = 0;
    // Writes an archive with whatever entries fill adds, followed by a valid project file. An
    // archive refused below is thus refused for the added entry alone, which the last one, with
    // nothing added, confirms. Buffers given by fill must last until the close in this function.
    const auto write = [&](const QString &name, const std::function<void(zip_t *)> &fill) {
        zip_t *z = zip_open(QFile::encodeName(dir + name).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        fill(z);
        zip_file_add(z, (P1 + ".xml").toUtf8().constData(), zip_source_buffer(z, xml.constData(), xml.size(), 0), 0);
        EXPECT_EQ(zip_close(z), 0);
        return dir + name;
    };
    // The 4,194,304 zero bytes are static so that they outlive the function that adds them, since
    // libzip reads them only on closing, and so that a lambda without captures can name them.
    static const QByteArray zeros(4 << 20, '\0');
    const QString bomb = write("bomb.bvz", [](zip_t *z) {
        zip_int64_t i = zip_file_add(z, "big.jpg", zip_source_buffer(z, zeros.constData(), zeros.size(), 0), 0);
        // Compressed, the zeros shrink to a few thousand bytes, so the size of the archive says
        // nothing about what it would take on disk. The check has to go by the unpacked size of
        // the entry.
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
    });
    const QString link = write("link.bvz", [](zip_t *z) {
        zip_int64_t i = zip_file_add(z, "l.jpg", zip_source_buffer(z, "/etc/passwd", 11, 0), 0);
        // For an archive made on Unix the upper 16 bits of the attributes hold the file mode, and
        // 0120777 is the mode of a symbolic link. The entry's 11 bytes are then the link's target,
        // although its name looks like a picture.
        zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    });
    const QString twins = write("twins.bvz", [](zip_t *z) {
        zip_file_add(z, "a.jpg", zip_source_buffer(z, "x", 1, 0), 0);
        // The two names differ only in their capitals. On a file system that ignores case they are
        // one file, and the second would overwrite the first.
        zip_file_add(z, "A.JPG", zip_source_buffer(z, "y", 1, 0), 0);
    });
    // The limit for one entry is lowered to 1,048,576 bytes, a quarter of the large entry's size,
    // so a small amount of data is enough to exceed it. The guard puts the normal limits back.
    ZipLimitsGuard limits([] {
        ZipLimits l;
        l.maxEntryBytes = 1 << 20;
        return l;
    }());
    for (const QString &f : {bomb, link, twins}) {
        const ProjectArchiveCheck c = checkProjectArchive(f);
        EXPECT_TRUE(c.readable) << f.toStdString();
        EXPECT_FALSE(c.error.isEmpty()) << f.toStdString();
    }
    const ProjectArchiveCheck good = checkProjectArchive(write("good.bvz", [](zip_t *) {}));
    EXPECT_EQ(good.error, QString());
    EXPECT_EQ(good.id, P1);
}

// ------------------------------------------------------------------ old software

TEST(ProjectToolsOld, TheDocumentsFoldersProjectsListSwitchAndOpen)
{
    ToolsEnvironment env;
    BookConfigGuard config;
    // The address is given with http although the page is expected to open over https, so the test
    // shows that the program changes the scheme and keeps the rest.
    bookConfig().OLDSOFTWARE_DOWNLOAD = "http://downloads.example.com/old/dn_appl.aspx?id=1";
    TSession::instance()->storeid = "1";
    TSession::instance()->substoreid = "QALFOTO";
    QTemporaryDir docs;
    const auto hookBack = shellFolderHook();
    // Only one folder number gets an answer, the temporary folder; the others get an empty path,
    // so no real folder of the computer can add projects to the list.
    setShellFolderHook([&docs](int csidl) { return csidl == 5 ? docs.path() : QString(); });
    // The former hook is put back by a destructor, hence also when an assertion leaves the test
    // early. The object is declared after docs and destroyed before it, so the hook never refers
    // to a temporary folder that is gone.
    struct Restore
    {
        std::function<QString(int)> hook;
        ~Restore() { setShellFolderHook(hook); }
    } restore{hookBack};
    for (const char *d : {"Brelvano projects", "brelvano.old", "other"})
        QDir().mkpath(docs.path() + "/" + QString::fromUtf8(d));
    // The files probe the filter: an extension in capitals counts, a .txt does not, and projects
    // in the folders "brelvano.old" and "other" are left out. Of the five only Boda and Playa may
    // be listed.
    writeFileAtomic(docs.path() + "/Brelvano projects/Boda.bvo", "a");
    writeFileAtomic(docs.path() + "/Brelvano projects/Playa.BVO", "b");
    writeFileAtomic(docs.path() + "/Brelvano projects/note.txt", "c");
    writeFileAtomic(docs.path() + "/brelvano.old/Viejo.bvo", "d");
    writeFileAtomic(docs.path() + "/other/Otro.bvo", "e");
    {
        // A file's time is set only through an open file.
        QFile boda(docs.path() + "/Brelvano projects/Boda.bvo");
        ASSERT_TRUE(boda.open(QIODevice::ReadWrite));
        ASSERT_TRUE(boda.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(10, 0)), QFileDevice::FileModificationTime));
    }
    env.writeProject(P1, "Uno", 46001, "U1", true, 2);
    env.enter();

    QStringList old;
    for (TBitmapSpeedButton *b : env.b()->LoldProjs)
        old << b->text();
    // Sorting removes the list's own order, which is checked separately below by the buttons'
    // places on the screen.
    old.sort();
    EXPECT_EQ(old, (QStringList{"Boda", "Playa"}));
    EXPECT_TRUE(env.b()->BShowOld()->isVisible());
    env.click("BShowOld");
    // The button's tag keeps which list is shown, 1 for the old projects and 0 for the current
    // ones, and the caption names the list that a click would lead to.
    EXPECT_EQ(env.b()->BShowOld()->tagInteger, 1);
    EXPECT_EQ(env.b()->BShowOld()->text(), "Mostrar los proyectos de\r\n" + bookConfig().SUBSTORE_NAME +
                                               " (software actual)");
    EXPECT_TRUE(env.b()->SBOldProjs()->isVisible());
    EXPECT_FALSE(env.b()->SBProjs()->isVisible());
    // The panel for opening old projects is folded away by its maximum height: 205 while the old
    // list is shown and 0 otherwise.
    EXPECT_EQ(env.b()->LOpenOld()->maximumHeight(), 205);
    EXPECT_FALSE(env.b()->Bimport()->Enabled());
    QCoreApplication::processEvents();
    // Newest first: Playa was written now, Boda in 2020.
    QList<TBitmapSpeedButton *> L = env.b()->LoldProjs;
    // The buttons are ordered by their vertical position, which is settled only after the events
    // processed above. The first is then the topmost one on the screen and the last is Boda, which
    // is used below.
    std::sort(L.begin(), L.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    EXPECT_EQ(L.first()->text(), "Playa");
    // Both lines of the caption stand whole on the button.
    const auto *showOldCaption = env.b()->BShowOld()->findChild<ButtonCaption *>();
    ASSERT_NE(showOldCaption, nullptr);
    EXPECT_TRUE(showOldCaption->showsWhole()) << showOldCaption->shownText().toStdString();
    WindowTestEnvironment::screenshot(wndscreencontroller(), "old-list");

    // Without a selection the download page opens, over https.
    env.click("BopenOld");
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_EQ(env.opened[0].toString(), "https://downloads.example.com/old/dn_appl.aspx?id=1");
    WindowTestEnvironment::clickOver(L.last());
    QCoreApplication::processEvents();
    EXPECT_EQ(env.b()->FCurrentOldBut, L.last());
    EXPECT_EQ(env.control<TBitmapSpeedButton>("BopenOld")->text(), "Abrir proyecto en Brelvano (software antiguo)");
    env.click("BopenOld");
    ASSERT_EQ(env.opened.size(), 2);
    // With a project selected the same button opens that file and no longer the download page,
    // which is why its caption changed.
    EXPECT_EQ(env.opened[1], QUrl::fromLocalFile(docs.path() + "/Brelvano projects/Boda.bvo"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "old-selected");

    // Back to the current projects.
    env.click("BShowOld");
    EXPECT_EQ(env.b()->BShowOld()->tagInteger, 0);
    EXPECT_TRUE(showOldCaption->showsWhole()) << showOldCaption->shownText().toStdString();
    EXPECT_TRUE(env.b()->SBProjs()->isVisible());
    EXPECT_EQ(env.b()->LOpenOld()->maximumHeight(), 0);
    EXPECT_TRUE(env.b()->Bimport()->Enabled());

    // No download address: nothing opens. No old project: the button hides.
    bookConfig().OLDSOFTWARE_DOWNLOAD.clear();
    QDir(docs.path() + "/Brelvano projects").removeRecursively();
    // The search is repeated by hand after the folder is gone. It must empty the earlier list and
    // not add to it, and hide the button when nothing is found.
    env.b()->FindOldProjects();
    EXPECT_TRUE(env.b()->LoldProjs.isEmpty());
    EXPECT_FALSE(env.b()->BShowOld()->isVisible());
    // The handler is called directly because its button is folded away and cannot be clicked. With
    // no address and no selection it must do nothing, so the count of opened addresses stays at 2.
    env.b()->BopenOldClick();
    EXPECT_EQ(env.opened.size(), 2);
}

// ------------------------------------------------------------------ repair

TEST(ProjectToolsRepair, PlaceholdersForTheMissingPicturesThenTheProjectOpens)
{
    struct Case
    {
        bool onServer;
        // The numbers are the project's state before and after the repair: 4 becomes 1 for a
        // project only on this computer, and 5 becomes 2 for one that is also on the server.
        int before, after;
    };
    for (const Case &c : {Case{false, 4, 1}, Case{true, 5, 2}}) {
        ToolsEnvironment env;
        DesignerRecorder rec;
        OpenProjHooksGuard hooks(rec.hooks());
        env.writeProject(P1, "Uno", 46001, "U1", false, 2);
        // One real picture is put in place and the rest of the book's are missing, so the repair
        // has to tell the two apart. The picture's name is taken from the book's folder, whatever
        // it is.
        const QString kept = QDir(bookFolder).entryList(QDir::Files).first();
        QFile::copy(bookFolder + "/" + kept, env.folderOf(P1) + "/" + kept);
        if (c.onServer)
            env.server().setFile("GetUserProjects.xml", "<projects><item id=\"" + P1.toUtf8() + "\"/></projects>");
        env.server().setFile("IsUserDocOwner.txt", "-1");
        env.enter();
        env.select("Uno");
        ASSERT_EQ(env.b()->FCurrentBut->tagInteger, c.before);
        env.b()->BNextClick();
        ASSERT_TRUE(env.shown("PRepair"));
        WindowTestEnvironment::screenshot(wndscreencontroller(), "repair-panel");
        env.click("BRepairOk");
        EXPECT_FALSE(env.shown("PRepair"));
        EXPECT_EQ(env.b()->FCurrentBut->tagInteger, c.after);
        // The names expected are those of the book's pictures without the one copied, three in
        // number. Each must now be an image of 100 by 100 pixels that can be loaded from the
        // project's folder.
        QStringList made = QDir(bookFolder).entryList(QDir::Files);
        made.removeAll(kept);
        ASSERT_EQ(made.size(), 3);
        for (const QString &f : made) {
            const QImage image(env.folderOf(P1) + "/" + f);
            EXPECT_EQ(image.size(), QSize(100, 100)) << f.toStdString();
        }
        // What was recorded so far is thrown away, so the "enter" found afterwards can only come
        // from the second attempt to open the project, now without the repair panel.
        rec.calls.clear();
        env.b()->BNextClick();
        EXPECT_TRUE(rec.calls.contains("enter")) << rec.calls.join(",").toStdString();
    }
}

TEST(ProjectToolsRepair, APlaceholderThatCannotHelpEndsTheRepairWithItsName)
{
    ToolsEnvironment env;
    env.writeProject(P1, "Uno", 46001, "U1", false);
    QStringList tried;
    try {
        // The function that should make a placeholder only notes the path and writes nothing, so
        // the same picture is still missing on the next look. The repair must then end with an
        // exception naming it; going on would repeat the same step for ever.
        repairMissingPictures(env.fileOf(P1), env.folderOf(P1), [&tried](const QString &path) { tried << path; });
        ADD_FAILURE() << "the repair claimed success";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith("No se puede reparar la imagen ")) << e.what();
    }
    EXPECT_EQ(tried.size(), 1) << "one pass per picture, never the same one twice";

    // A picture name without a known picture extension: a clear message in
    // the window, the panel stays.
    QByteArray xml = testsupport::readFile(env.fileOf(P1));
    // The program chooses the kind of image to write by the extension, and .xyz is none it knows.
    // The picture is renamed in the project file only, so it is missing as well.
    xml.replace("0E701AA6733A82B11A8B71C6CC1CF84D44245.jpg", "0E701AA6733A82B11A8B71C6CC1CF84D44245.xyz");
    writeFileAtomic(env.fileOf(P1), xml);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.enter();
    env.select("Uno");
    // The repair panel is reached here by way of ordering, while the test above reaches it by
    // opening the project.
    env.b()->OrderFromBrowser(nullptr);
    ASSERT_TRUE(env.shown("PRepair"));
    env.click("BRepairOk");
    EXPECT_TRUE(env.mainMessage().startsWith("No se puede reparar el proyecto")) << env.mainMessage().toStdString();
    EXPECT_TRUE(env.mainMessage().contains(".xyz"));
    EXPECT_TRUE(env.shown("PRepair"));
    // The state stays 4, as the pictures are still missing, and the open panel lets the customer
    // try again or leave it.
    EXPECT_EQ(env.b()->FCurrentBut->tagInteger, 4);
    EXPECT_TRUE(env.b()->MDesc()->toPlainText().isEmpty());
}

// Every window test of this folder fails on a layout fault of a state it shows.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;
