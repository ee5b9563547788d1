// The photo source browser over folders made by the test: the tree and its
// pruning, the sources, the chooser and the copy of chosen photos, the
// listing, the pages, the selection and the preview of the photo grid.
#include "windowtest.h"

#include "../foundation/picturefixtures.h"

#include "hookguards.h"
#include "layoutcheck.h"
#include "photochooser.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "waitfor.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include <sys/stat.h>

namespace {

// The seeded generator makes the picture repeatable: the same size and seed give the same pixels,
// and another seed gives another photo. Noise compresses badly, which keeps even a 120 x 90 JPEG
// above the 10240 bytes that the listing of an ordinary folder asks for.
QByteArray noisyJpeg(int w = 120, int h = 90, quint32 seed = 7)
{
    QImage im(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, random.generate());
    return fixtures::encodeJpeg(im);
}

// Bytes of a given size that start like a JPEG; the listing reads no more.
QByteArray jpegOfSize(int size)
{
    // The size must be at least 2, since the first two bytes are written without a check. The
    // zeros behind them are no picture, so a real decode of these bytes fails.
    QByteArray b(size, '\0');
    b[0] = char(0xFF);
    b[1] = char(0xD8);
    return b;
}

// A chooser that answers with what the test prepared, as the program's file
// dialog does: later, from the event loop, never inside showbrowser.
class FakeChooser : public PhotoChooser
{
public:
    // Notes the request at once but answers later, so the caller sees showbrowser return before
    // its callback runs, and the test can check the start folder and the PNG flag afterwards.
    void showbrowser(const QString &startDir, bool showpngs,
                     std::function<void(bool, const QStringList &)> done) override
    {
        starts << startDir;
        pngsOffered = showpngs;
        // The answer is fixed at the time of the call; what the test sets on the fake before the
        // event loop gets to it no longer changes this answer.
        const bool confirmed = confirm;
        // A cancelled answer carries an empty list, whatever paths still holds from an earlier
        // step.
        const QStringList chosen = confirmed ? paths : QStringList();
        QMetaObject::invokeMethod(
            qApp,
            [this, done, confirmed, chosen] {
                // The count goes up after the callback has returned, so a test that waits for
                // answers == n knows that the browser has finished handling answer n.
                done(confirmed, chosen);
                ++answers;
            },
            Qt::QueuedConnection);
    }
    // Ignores its three texts and hands back the prepared folder, also through the event loop. It
    // leaves answers alone, so that count stands for showbrowser calls.
    void pickFolder(const QString &, const QString &, const QString &,
                    std::function<void(const QString &)> done) override
    {
        // The init capture copies the folder now; reading the member inside the lambda would pick
        // up a later change.
        QMetaObject::invokeMethod(qApp, [done, f = folder] { done(f); }, Qt::QueuedConnection);
    }
    bool confirm = true;
    QStringList paths;
    QString folder;
    QStringList starts;
    bool pngsOffered = false;
    int answers = 0;
};

// Installs a chooser for the length of a scope. The destructor runs even when a failed ASSERT
// leaves the test early, so a fake never reaches the next test; a null hook stands for the
// program's own file dialog.
struct ChooserGuard
{
    explicit ChooserGuard(std::shared_ptr<PhotoChooser> c) { setPhotoChooserHook(std::move(c)); }
    ~ChooserGuard() { setPhotoChooserHook(nullptr); }
};

// Redirects the lookup of the system's folders for the length of a scope. A hook that captures an
// object must be gone before that object is, which is why the fixture holds this guard as a
// member.
struct ShellFoldersGuard
{
    explicit ShellFoldersGuard(std::function<QString(int)> hook) { setShellFolderHook(std::move(hook)); }
    ~ShellFoldersGuard() { setShellFolderHook(nullptr); }
};

// Reads the direct children in the order the tree shows them, so a comparison checks the sorting
// as well as the pruning. A childless item gives an empty list.
QStringList childNames(const QTreeWidgetItem *item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names << item->child(i)->text(0);
    return names;
}

// Strips the folder from each path and keeps the order of the listing. The entries stay the
// caller's to delete.
QStringList listedNames(const QList<TFileInfo *> &files)
{
    QStringList names;
    for (const TFileInfo *f : files)
        names << QFileInfo(f->filename).fileName();
    return names;
}

// Member order matters here. The window environment comes first because the window and the session
// are taken from it or used with it, and the folder guard stands after the paths its hook reads,
// so it is removed before they are destroyed.
class PhotoBrowser : public ::testing::Test
{
protected:
    PhotoBrowser()
    {
        // The session is reached through a static instance and may already hold a configuration,
        // so one is made just where it is lacking.
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        if (!s->genconfig->data)
            s->genconfig->data = std::make_unique<TConfigData>();
        // Set anew for each test, because the test of the pages changes it and the expected
        // captions and counts are worked out for 50 photos a page.
        s->genconfig->data->imasperpage = 50;
        main->resize(1280, 800);
        main->show();
        // The window's first step shows its busy cover, which would take the
        // pointer from a thumbnail: the customer starts once it has gone.
        EXPECT_TRUE(waitFor([&] { return !main->Tinit->isActive() && !main->LDummy()->isVisible(); }));
        // Both paths keep a trailing slash, so tests can append names to them and compare them
        // directly with SelectedDir, which ends in a slash too.
        pictures = disk.path("Pictures") + "/";
        desktop = disk.path("Desktop") + "/";
        QDir().mkpath(pictures);
        QDir().mkpath(desktop);
    }
    // The browser is closed while it is still a whole object and then destroyed before the members
    // it may use. A test that never called open leaves the pointer null, and both steps cope with
    // that.
    ~PhotoBrowser() override
    {
        if (browser && dialogShown(browser.get()))
            closeDialog(browser.get());
        browser.reset();
    }

    // Sets the modes before the browser is shown. The fixture keeps ownership and the caller gets
    // a plain pointer that is valid until the fixture ends or open is called again. Tests that
    // look at the tree alone pass false.
    TWNDSelectDirectory *open(bool showimas = true)
    {
        browser = std::make_unique<TWNDSelectDirectory>();
        browser->Setshowimas(showimas);
        browser->Setimasselectables(true);
        browser->Setshowokcancel(true);
        // The browser fills the window below its top bar, as in the designer.
        browser->rootLayout()->resize(780, 700); // the offscreen screen is 800 x 800
        showDialog(main, browser.get(), nullptr);
        // Lets the pending show and layout events run, so positions are settled before a test
        // clicks.
        QCoreApplication::processEvents();
        return browser.get();
    }
    WindowTestEnvironment env;
    Twndscreencontroller *main = env.mainWindow();
    TSession *s = TSession::instance();
    fixtures::TempFolder disk;
    QString pictures, desktop;
    // The hook answers without the trailing slash, so chopped(1) turns ".../Pictures/" into
    // ".../Pictures". Other identifiers get the temporary folder itself, so no lookup through the
    // hook ends in the folders of whoever runs the tests.
    ShellFoldersGuard folders{[this](int csidl) {
        switch (csidl) {
        case CSIDL_MYPICTURES:
            return pictures.chopped(1);
        case CSIDL_DESKTOPDIRECTORY:
            return desktop.chopped(1);
        default:
            return disk.dir.path();
        }
    }};
    std::unique_ptr<TWNDSelectDirectory> browser;
};

} // namespace

TEST_F(PhotoBrowser, TheTreeDropsPhotolessFoldersAndNamesTheSelectedFolder)
{
    // A chain of folders without a file: OnlyEmpty has a child, yet must be dropped, so having
    // subfolders is not enough to stay in the tree.
    QDir().mkpath(pictures + "OnlyEmpty/Nothing");
    disk.write("Pictures/Tiny/a.jpg", "12345"); // the tree's photo test has no size rule
    disk.write("Pictures/Deep/Inner/b.jpeg", "12345");
    QDir().mkpath(pictures + "Deep/Inner/Void");
    disk.write("Pictures/.hidden/c.jpg", "12345");
    disk.write("Pictures/PngOnly/d.png", "12345");
    TWNDSelectDirectory *b = open(false);
    b->Init(nullptr);
    QTreeWidget *tree = b->TVDirs();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Mis imágenes");
    // Deep stays although its photo lies one level further down, in Inner. The hidden folder and
    // PngOnly are missing, the latter because PNG files are not shown yet.
    EXPECT_EQ(childNames(root), (QStringList{"Deep", "Tiny"}));
    EXPECT_EQ(b->SelectedDir(), pictures);
    EXPECT_EQ(b->CurrentDirName(), "Mis imágenes");
    EXPECT_TRUE(b->button("BMyPictures")->IsPressed());
    // Expanding reads one level further and prunes it.
    QTreeWidgetItem *deep = root->child(0);
    deep->setExpanded(true);
    ASSERT_EQ(childNames(deep), QStringList{"Inner"});
    EXPECT_EQ(childNames(deep->child(0)), QStringList{}) << "Void holds no photo";
    // Changing the current item is what moves the selected folder; no click is needed for
    // SelectedDir and the names to follow.
    tree->setCurrentItem(deep->child(0));
    EXPECT_EQ(b->SelectedDir(), pictures + "Deep/Inner/");
    EXPECT_EQ(b->CurrentDirName(), "Inner");
    EXPECT_EQ(b->HumanSelectedDir(), pictures + "Deep/Inner/");
    WindowTestEnvironment::screenshot(main, "tree");

    // PNG files count when the browser shows them.
    b->Setshowpngs(true);
    // The tree is built again after the switch, and the same disk content now yields PngOnly
    // between the two earlier names.
    b->ShowFolderTree(pictures, "P");
    EXPECT_EQ(childNames(tree->topLevelItem(0)), (QStringList{"Deep", "PngOnly", "Tiny"}));

    // Selections and cloud folders read as the customer knows them; a root is
    // a drive.
    const QString local = env.appDir() + "IMAGE_SELECTIONS/LOCAL/0A1B/Viaje/";
    // The path carries the service and the account before the folder name. The readable form below
    // starts after "CLOUD_", so ".../CLOUD_GOOGLE/G-1/Verano/" reads "GOOGLE/G-1/Verano/", while a
    // local selection shows its last folder name and hides the identifier.
    const QString cloud = env.appDir() + "IMAGE_SELECTIONS/CLOUD_GOOGLE/G-1/Verano/";
    QDir().mkpath(local);
    QDir().mkpath(cloud);
    b->ShowFolderTree(local, "Viaje");
    EXPECT_EQ(b->HumanSelectedDir(), "Selección de Viaje");
    b->ShowFolderTree(cloud, "Verano");
    EXPECT_EQ(b->HumanSelectedDir(), "GOOGLE/G-1/Verano/");
    // The identifier equals the account part of the path, and the tree is shown again because the
    // name is checked after a fresh ShowFolderTree.
    b->googleclouduserid = "G-1";
    b->ShowFolderTree(cloud, "Verano");
    EXPECT_EQ(b->CurrentDirName(), "Google");
    b->ShowFolderTree("/", "/");
    EXPECT_EQ(b->CurrentDirName(), "Unidad /");
}

TEST_F(PhotoBrowser, TheChooserCancelsPicksAFolderDropsPngsAndCopiesPhotos)
{
    // Shared with the hook, so the test can go on changing the prepared answer between clicks
    // while the browser uses the same object.
    auto chooser = std::make_shared<FakeChooser>();
    ChooserGuard guard(chooser);
    TWNDSelectDirectory *b = open();
    b->Init(nullptr);
    TBitmapSpeedButton *explorer = b->button("Bexplorer");

    // Cancelled: the source pressed before is pressed again.
    chooser->confirm = false;
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return chooser->answers == 1; }));
    EXPECT_EQ(chooser->starts, QStringList{desktop}) << "the first start is the desktop";
    EXPECT_TRUE(b->button("BMyPictures")->IsPressed());
    EXPECT_FALSE(explorer->IsPressed());

    // One folder without photos is shown as a tree.
    const QString empty = disk.path("Empty Folder");
    QDir().mkpath(empty);
    chooser->confirm = true;
    chooser->paths = {empty};
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return chooser->answers == 2; }));
    EXPECT_TRUE(explorer->IsPressed());
    EXPECT_EQ(b->TVDirs()->topLevelItem(0)->text(0), "Empty Folder");
    EXPECT_EQ(b->SelectedDir(), empty + "/");
    EXPECT_EQ(TWNDSelectDirectory::lastFolder, empty + "/");

    // PNG files are dropped while the browser shows none.
    chooser->paths = {disk.write("pngs/a.png", "x"), disk.write("pngs/b.PNG", "x")};
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return chooser->answers == 3; }));
    EXPECT_FALSE(chooser->pngsOffered);
    EXPECT_EQ(main->LMessage()->text(), "No hay imágenes para mostrar");

    // Chosen photos are copied into a new selection folder.
    const QString one = disk.write("Holidays 2024/one.jpg", noisyJpeg());
    const QString two = disk.write("Holidays 2024/two.JPEG", noisyJpeg(120, 90, 3));
    // Has the same file name as the first photo but comes from another folder, so both would land
    // on the same target. The first copy must win, which the comparison of contents below proves.
    const QString clash = disk.write("Other/one.jpg", "not the first");
    // Four paths go in and two copies come out: the text file is no photo and the last one
    // collides with one.jpg. The selection is named after the folder of the first path, not after
    // "Other".
    chooser->paths = {one, two, disk.write("Holidays 2024/note.txt", "x"), clash};
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return chooser->answers == 4; }));
    const QString selected = b->SelectedDir();
    const QString prefix = env.appDir() + "IMAGE_SELECTIONS/LOCAL/";
    ASSERT_TRUE(selected.startsWith(prefix)) << selected.toStdString();
    EXPECT_TRUE(selected.endsWith("/Holidays 2024/"));
    // What follows the prefix is "<identifier>/Holidays 2024/", so the first section between
    // slashes is the identifier, expected to be 32 characters long.
    EXPECT_EQ(selected.mid(prefix.size()).section('/', 0, 0).size(), 32) << "a new identifier";
    EXPECT_EQ(QDir(selected).entryList(QDir::Files, QDir::Name), (QStringList{"one.jpg", "two.JPEG"}));
    EXPECT_EQ(testsupport::readFile(selected + "one.jpg"), testsupport::readFile(one)) << "never overwritten";
    EXPECT_EQ(b->TVDirs()->topLevelItem(0)->text(0), "Holidays 2024");
    EXPECT_EQ(b->HumanSelectedDir(), "Selección de Holidays 2024");
    EXPECT_EQ(b->LFiles.size(), 2);
    // The folder remembered for the next start is the one the photos came from, not the new folder
    // of copies.
    EXPECT_EQ(TWNDSelectDirectory::lastFolder, disk.path("Holidays 2024") + "/");

    // A chosen photo that vanished: the copies before it stay, the failure is
    // shown and logged, nothing escapes the click.
    const QString kept = disk.write("Gone/kept.jpg", noisyJpeg());
    // The second path was never written to the disk, so copying it fails after the first copy is
    // done. The order matters: with the missing file first, the test could not show that earlier
    // copies stay.
    chooser->paths = {kept, disk.path("Gone/vanished.jpg")};
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return chooser->answers == 5; }));
    EXPECT_TRUE(main->LMessage()->text().startsWith("file.copy:")) << main->LMessage()->text().toStdString();
    EXPECT_TRUE(main->LMessage()->text().endsWith("/Gone/vanished.jpg\""));
    // GetLog reports through this reference whether the log holds an error, so the flag has a
    // meaning only after the call below.
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("Bexplorer:file.copy:"));
    EXPECT_TRUE(error);
    QStringList copies;
    // The new folder's identifier is not known to the test, so the copy is searched for through
    // all local selections.
    QDirIterator it(prefix, {"kept.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    EXPECT_EQ(copies.size(), 1);
    WindowTestEnvironment::screenshot(main, "copied");
}

// Runs the events, deferred deletions too, until the object is gone.
bool waitForDeletion(const QPointer<QFileDialog> &object)
{
    // Deferred deletions are sent by name because Qt does not deliver them in a plain round of
    // event processing at the same loop level. The QPointer turns null once the object is
    // destroyed, which ends the wait.
    return waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

// The program's photo file dialog while it is shown, or null.
QFileDialog *shownPhotoDialog()
{
    // Hidden dialogs are passed over, since one that has been answered can exist until its
    // deferred deletion runs.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Clicks the entries of the dialog's list (the first plainly, the others with
// Ctrl) once its folder reading has listed them all.
void clickDialogEntries(QFileDialog *dialog, const QStringList &names)
{
    // The dialog shows its folder as a list or as a detailed tree.
    QAbstractItemView *view = nullptr;
    // These are the object names Qt gives the two views inside its file dialog; the visible one is
    // the one a customer could click.
    for (const char *name : {"listView", "treeView"})
        if (auto *v = dialog->findChild<QAbstractItemView *>(QString::fromLatin1(name)); v && v->isVisible())
            view = v;
    // A failed ASSERT in a helper leaves the helper alone; the calling test goes on with its next
    // line.
    ASSERT_TRUE(view);
    // Searches the rows below the view's root by their shown text and gives an invalid index when
    // there is none. It is asked again for every click, because an index may go stale while the
    // model is still filling.
    auto indexOf = [view](const QString &name) {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex i = view->model()->index(r, 0, root);
            if (i.data().toString() == name)
                return i;
        }
        return QModelIndex();
    };
    // All the names are awaited before the first click: an entry that arrived in between could
    // shift the rows and move the target from under the pointer.
    for (const QString &name : names)
        ASSERT_TRUE(waitFor([&] { return indexOf(name).isValid(); })) << name.toStdString();
    for (int k = 0; k < names.size(); ++k) {
        const QModelIndex i = indexOf(names[k]);
        // Scrolling comes first, since the rectangle of a row outside the visible part would give
        // a point outside the viewport. That point is then mapped to the dialog, because the click
        // is sent to the dialog's window.
        view->scrollTo(i);
        const QPoint at = view->viewport()->mapTo(dialog, view->visualRect(i).center());
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, k ? Qt::ControlModifier : Qt::NoModifier, at);
    }
}

TEST_F(PhotoBrowser, TheProgramsChooserTakesAFolderInPlaceAndCopiesChosenPhotos)
{
    ChooserGuard real(nullptr); // the program's own file dialog
    // The folder is static and outlives a browser, so a value left by an earlier test would change
    // where the dialog starts.
    TWNDSelectDirectory::lastFolder.clear();
    const QString album = desktop + "Album";
    const QString one = disk.write("Desktop/Album/one.jpg", noisyJpeg());
    const QString two = disk.write("Desktop/Album/two.jpg", noisyJpeg(120, 90, 3));
    disk.write("Desktop/Album/Beach/three.jpg", noisyJpeg(120, 90, 5));
    TWNDSelectDirectory *b = open();
    b->Init(nullptr);
    TBitmapSpeedButton *explorer = b->button("Bexplorer");

    // "Explorador", the folder clicked in the list, "Selecciona esta carpeta".
    WindowTestEnvironment::clickOver(explorer);
    QPointer<QFileDialog> dialog;
    // The assignment inside the condition polls and keeps the dialog at once. Being a QPointer,
    // the variable also tells later that the dialog was deleted and can then take the next one.
    ASSERT_TRUE(waitFor([&] { return (dialog = shownPhotoDialog()); }));
    EXPECT_EQ(QDir(dialog->directory()).absolutePath() + "/", desktop) << "the first start is the desktop";
    clickDialogEntries(dialog, {"Album"});
    auto *takeFolder = dialog->findChild<QPushButton *>("chooseFolderButton");
    ASSERT_TRUE(takeFolder);
    EXPECT_TRUE(takeFolder->isVisible());
    EXPECT_EQ(takeFolder->text(), "Selecciona esta carpeta");
    WindowTestEnvironment::screenshot(dialog, "folder chosen");
    WindowTestEnvironment::clickOver(takeFolder);
    // The real chooser has no counter of answers, so the tree's new root serves as the sign that
    // the answer was handled.
    ASSERT_TRUE(waitFor([&] { return b->TVDirs()->topLevelItem(0)->text(0) == "Album"; }));
    EXPECT_TRUE(explorer->IsPressed());
    EXPECT_EQ(b->SelectedDir(), album + "/");
    EXPECT_EQ(childNames(b->TVDirs()->topLevelItem(0)), QStringList{"Beach"});
    EXPECT_EQ(TWNDSelectDirectory::lastFolder, album + "/");
    QStringList listed;
    for (const TFileInfo *f : b->LFiles)
        listed << f->filename;
    EXPECT_EQ(listed, (QStringList{one, two})) << "read where they lie";
    const QString local = env.appDir() + "IMAGE_SELECTIONS/LOCAL";
    // An empty check also holds for a folder that does not exist, so it passes whether or not
    // LOCAL was ever created.
    EXPECT_TRUE(QDir(local).isEmpty()) << "no copies";
    // The first dialog must be gone before the next click, so that the dialog found afterwards is
    // surely the new one.
    ASSERT_TRUE(waitForDeletion(dialog));
    WindowTestEnvironment::screenshot(main, "folder in place");

    // Photos picked one by one stay a selection of copies; the dialog starts
    // in the folder used last.
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return (dialog = shownPhotoDialog()); }));
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), album);
    clickDialogEntries(dialog, {"one.jpg", "two.jpg"});
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_TRUE(buttons);
    QPushButton *openButton = buttons->button(QDialogButtonBox::Open);
    ASSERT_TRUE(openButton);
    WindowTestEnvironment::clickOver(openButton);
    ASSERT_TRUE(waitFor([&] { return b->SelectedDir().startsWith(local); }));
    EXPECT_TRUE(b->SelectedDir().endsWith("/Album/"));
    EXPECT_EQ(QDir(b->SelectedDir()).entryList(QDir::Files, QDir::Name), (QStringList{"one.jpg", "two.jpg"}));
    ASSERT_TRUE(waitForDeletion(dialog));

    // Cancelled: the source pressed before is pressed again.
    WindowTestEnvironment::clickOver(explorer);
    ASSERT_TRUE(waitFor([&] { return (dialog = shownPhotoDialog()); }));
    QPushButton *cancel = dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel);
    ASSERT_TRUE(cancel);
    WindowTestEnvironment::clickOver(cancel);
    // Cancelling leaves the tree and the folder as they were, so there is no visible change to
    // wait for; the flag of the open chooser is the sign that the answer came back.
    ASSERT_TRUE(waitFor([&] { return !TWNDSelectDirectory::browserOpen; }));
    // The source pressed before was the explorer button itself, so it ends up pressed, unlike in
    // the test with the fake, where it was "BMyPictures".
    EXPECT_TRUE(explorer->IsPressed());
    EXPECT_TRUE(b->SelectedDir().startsWith(local));
}

// The dialog lives until its answer has been handled, even when the handler
// runs deferred deletions (as a nested event loop does).
TEST(PhotoChooserDialog, OutlivesTheHandlingOfItsAnswer)
{
    WindowTestEnvironment env;
    fixtures::TempFolder disk;
    disk.write("p/one.jpg", noisyJpeg());
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "open" : "cancel");
        QPointer<QFileDialog> dialog;
        bool answered = false, aliveWhileHandled = false;
        QStringList got;
        // The chooser is a temporary that is destroyed at the end of this statement, long before
        // the customer answers, so the dialog and the callback must not depend on it.
        FileDialogPhotoChooser().showbrowser(disk.path("p"), false, [&](bool confirmed, const QStringList &paths) {
            // Plays the part of a nested event loop: if the dialog's deletion had been posted
            // before the callback, it would be carried out here and the pointer would be null on
            // the next line.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveWhileHandled = !dialog.isNull();
            answered = confirmed;
            got = paths;
        });
        ASSERT_TRUE(waitFor([&] { return (dialog = shownPhotoDialog()); }));
        if (confirm)
            clickDialogEntries(dialog, {"one.jpg"});
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        WindowTestEnvironment::clickOver(buttons->button(confirm ? QDialogButtonBox::Open : QDialogButtonBox::Cancel));
        // Nothing waits between the click and this check, so the answer has to arrive while the
        // click is being processed. The flag starts as false, so a callback that never runs fails
        // here as well.
        EXPECT_TRUE(aliveWhileHandled);
        EXPECT_EQ(answered, confirm);
        EXPECT_EQ(got, confirm ? QStringList{disk.path("p/one.jpg")} : QStringList{});
        ASSERT_TRUE(waitForDeletion(dialog));
    }
}

TEST_F(PhotoBrowser, OpeningAFolderDropsItsSubfoldersThatHoldNothing)
{
    // Trip has a photo of its own and three subfolders: an empty one, one with a photo and one
    // that holds nothing but an empty folder. Opening it must leave Day1 alone.
    disk.write("Pictures/Trip/a.jpg", "12345");
    QDir().mkpath(pictures + "Trip/Empty");
    disk.write("Pictures/Trip/Day1/b.jpg", "12345");
    QDir().mkpath(pictures + "Trip/OnlyEmpty/Nothing");
    TWNDSelectDirectory *b = open(false);
    b->Init(nullptr);
    QTreeWidget *tree = b->TVDirs();
    QTreeWidgetItem *trip = tree->topLevelItem(0)->child(0);
    ASSERT_TRUE(trip);
    ASSERT_EQ(trip->text(0), "Trip");
    // The customer clicks the folder and opens it with the right arrow key.
    const QPoint at = tree->viewport()->mapTo(main, tree->visualItemRect(trip).center());
    // The click goes to the window at a mapped point, so it reaches whatever widget really lies
    // there. It also makes Trip the current item, which the arrow key below needs in order to
    // expand it.
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(b->SelectedDir(), pictures + "Trip/");
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(trip->isExpanded());
    EXPECT_EQ(childNames(trip), QStringList{"Day1"});
    WindowTestEnvironment::screenshot(main, "opened folder");
}

TEST_F(PhotoBrowser, APreviewOfAPhotoThatTurnsOutUnreadableSaysSoAndRaisesNothing)
{
    const QString photo = disk.write("Pictures/Sel/1.jpg", noisyJpeg());
    TWNDSelectDirectory *b = open();
    b->ShowFolderTree(pictures + "Sel/", "Sel");
    ASSERT_EQ(b->LImas.size(), 1);
    auto *thumb = dynamic_cast<TWindowLessImagethumb *>(b->LImas[0]);
    ASSERT_TRUE(thumb);
    QWidget *box = thumb->getdraggablecontrol();
    static_cast<ThumbPaintBox *>(box)->renderOffScreen();
    // The thumbnail has to finish loading the good photo first; otherwise the replacement could
    // make the thumbnail's own job fail instead of the preview.
    ASSERT_TRUE(waitFor([&] { return thumb->loaded() && !thumb->pendingJob(); }));
    // Replaced once listed: a JPEG's first bytes, no picture behind them.
    disk.write("Pictures/Sel/1.jpg", jpegOfSize(20000));
    WindowTestEnvironment::restPointerOn(box);
    ASSERT_TRUE(b->TShowIma->isActive()) << "the pointer rests on the photo";
    // Here the timer really runs out, unlike in the selection test, which calls its handler
    // directly; an exception leaving the handler would surface in this wait.
    ASSERT_TRUE(waitFor([&] { return !b->TShowIma->isActive(); }));
    EXPECT_FALSE(b->PBig()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "El archivo JPG no parece válido");
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("TShowImaTimer:")) << s->GetLog(error).toStdString();
}

TEST(PhotoList, SortOrderSizesAndNames)
{
    fixtures::TempFolder disk;
    // One byte over the limit: 10241 bytes are listed, while small.jpg with exactly 10240 is left
    // out of an ordinary folder.
    const QByteArray big = jpegOfSize(10241);
    // Besides the valid names there is a wrong ending, "jpgx", and two names that contain "._",
    // one at the start and one in the middle; these three appear in neither listing.
    for (const char *name : {"10.jpg", "9.jpg", "009.jpg", "b.jpg", "A.jpg", "photo.JPG", "x.jpgx", "IMG._1.jpg",
                             "._photo.jpg", "c.jpeg", "d.png"})
        disk.write(QString("f/") + name, big);
    disk.write("f/small.jpg", jpegOfSize(10240));
    const QString dir = disk.path("f") + "/";
    QList<TFileInfo *> files = listImageFiles(dir, false, false);
    // Numbers sort by value and before letters, so 9 precedes 10. At equal value the name with
    // more leading zeros comes first, so 009 precedes 9. The ending "JPG" counts like "jpg".
    EXPECT_EQ(listedNames(files), (QStringList{"009.jpg", "9.jpg", "10.jpg", "A.jpg", "b.jpg", "c.jpeg", "photo.JPG"}));
    for (const TFileInfo *f : files)
        EXPECT_TRUE(f->selected);
    // The caller owns the entries, so they are deleted before the list is filled again.
    qDeleteAll(files);
    // The second argument lets d.png in and the third lifts the size rule, which brings in
    // small.jpg.
    files = listImageFiles(dir, true, true);
    EXPECT_EQ(listedNames(files),
              (QStringList{"009.jpg", "9.jpg", "10.jpg", "A.jpg", "b.jpg", "c.jpeg", "d.png", "photo.JPG", "small.jpg"}))
        << "a cloud folder has no size rule";
    qDeleteAll(files);

    const struct
    {
        const char *a, *b;
        // The expected sign of the comparison. 12.jpg against 12.jpeg gives 0, so the ending takes
        // no part in the order.
        int order;
    } pairs[] = {{"7.jpg", "007.jpg", 1}, {"007.jpg", "7.jpg", -1}, {"12.jpg", "12.jpeg", 0},
                 {"2.jpg", "10.jpg", -1}, {"99.jpg", "a.jpg", -1},  {"a.jpg", "99.jpg", 1},
                 {"A.jpg", "b.jpg", -1}};
    for (const auto &p : pairs) {
        TFileInfo a(QString("/x/") + p.a), b(QString("/x/") + p.b);
        const int c = CompareImageFileNames(&a, &b);
        // Reduces the result to its sign, since a comparison may return other numbers: 5 gives 1 -
        // 0 = 1 and -3 gives 0 - 1 = -1.
        EXPECT_EQ((c > 0) - (c < 0), p.order) << p.a << " " << p.b;
    }
}

// What else a folder holds is listed as the folder lists its files: a
// hidden photo and a link to a photo are photos, a folder or a link to one
// never; a link's size is that of its photo. Without the size rule (a cloud
// folder) a link that leads nowhere and a pipe are listed too.
TEST(PhotoList, LinksFoldersAndOtherEntriesAsTheFolderListsThem)
{
    fixtures::TempFolder disk;
    const QByteArray big = jpegOfSize(10241);
    disk.write("f/big.jpg", big);
    disk.write("f/.hidden.jpg", big);
    // Writing this file creates a folder named album.jpg, which has a photo's ending but must not
    // be listed.
    disk.write("f/album.jpg/inside.jpg", big);
    const QString elsewhere = disk.write("other/photo.jpg", big);
    const QString small = disk.write("other/small.jpg", jpegOfSize(10240));
    const QString dir = disk.path("f") + "/";
    ASSERT_TRUE(QFile::link(elsewhere, dir + "link.jpg"));
    // The link itself is tiny and its photo has 10240 bytes, exactly at the limit, so it is
    // missing under the size rule and present without it.
    ASSERT_TRUE(QFile::link(small, dir + "smalllink.jpg"));
    ASSERT_TRUE(QFile::link(disk.path("other/none.jpg"), dir + "gone.jpg"));
    ASSERT_TRUE(QFile::link(disk.path("other"), dir + "folderlink.jpg"));
    // Opening a pipe for reading normally blocks until somebody writes to it, so a listing that
    // read its entries would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "pipe.jpg").constData(), 0600), 0);
    // Deletes the entries after taking their names, and sorts the names so that the checks do not
    // depend on the order of the listing.
    const auto listed = [&](bool cloud) {
        QList<TFileInfo *> files = listImageFiles(dir, false, cloud);
        QStringList names = listedNames(files);
        qDeleteAll(files);
        names.sort();
        return names;
    };
    EXPECT_EQ(listed(false), (QStringList{".hidden.jpg", "big.jpg", "link.jpg"}));
    EXPECT_EQ(listed(true),
              (QStringList{".hidden.jpg", "big.jpg", "gone.jpg", "link.jpg", "pipe.jpg", "smalllink.jpg"}));
    EXPECT_TRUE(listImageFiles(disk.path("missing") + "/", false, false).isEmpty());
}

TEST_F(PhotoBrowser, PagesOfTheGridWithArrowsAndTheButtonRow)
{
    const QByteArray big = jpegOfSize(10241);
    // Padding to three digits gives 001.jpg to 101.jpg. At 50 a page, 101 photos make two full
    // pages and a third with a single photo, hence the caption "101-101".
    for (int i = 1; i <= 101; ++i)
        disk.write(QString("Pictures/Many/%1.jpg").arg(i, 3, 10, QChar('0')), big);
    for (int i = 1; i <= 31; ++i)
        disk.write(QString("Pictures/Few/%1.jpg").arg(i), big);
    disk.write("Pictures/One/1.jpg", big);
    TWNDSelectDirectory *b = open();
    b->ShowFolderTree(pictures + "Many/", "Many");
    ASSERT_EQ(b->LButtonsDirBlock.size(), 3);
    QStringList captions;
    for (QPushButton *p : b->LButtonsDirBlock)
        captions << p->text();
    EXPECT_EQ(captions, (QStringList{"1-50", "51-100", "101-101"}));
    EXPECT_TRUE(b->LImasBlock()->isVisible());
    EXPECT_EQ(b->LImasBlock()->height(), 25);
    EXPECT_EQ(b->LImas.size(), 51) << "50 photos and the next arrow";
    // The button of the page being shown is disabled, which marks it and keeps it from being
    // clicked again.
    EXPECT_FALSE(b->LButtonsDirBlock[0]->isEnabled());
    QTest::mouseClick(b->LButtonsDirBlock[1], Qt::LeftButton);
    ASSERT_EQ(b->LImas.size(), 52) << "the previous arrow, 50 photos, the next arrow";
    // From the second page on, the previous arrow takes index 0, so the first photo is at index 1;
    // on the first page it is at index 0.
    auto *first = dynamic_cast<TWindowLessImagethumb *>(b->LImas[1]);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(first->ffilename).fileName(), "051.jpg");
    // The tag counts through the whole folder starting at 1, not through the page: the first photo
    // of page two is 50 + 1 = 51.
    EXPECT_EQ(first->TagString, "51");
    WindowTestEnvironment::screenshot(main, "second page");
    // The next arrow turns the page through its timer.
    auto *next = b->SBImas()->widget()->findChild<TBitmapSpeedButton *>("NextArrow");
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->TNext->isActive());
    // Calling the handler spares the wait for the timer that the click has just started.
    b->TNextTimer();
    // After two pages of 50 one photo is left, and the last page has no next arrow.
    EXPECT_EQ(b->LImas.size(), 2) << "the previous arrow and photo 101";
    EXPECT_EQ(b->FCurrentBlock, b->LButtonsDirBlock[2]);
    b->TpriorTimer();
    EXPECT_EQ(b->FCurrentBlock, b->LButtonsDirBlock[1]);

    // 31 pages wrap to further rows, and the row grows to show them all;
    // one page hides the row.
    s->genconfig->data->imasperpage = 1;
    b->ShowFolderTree(pictures + "Few/", "Few");
    EXPECT_EQ(b->LButtonsDirBlock.size(), 31);
    // A single row of buttons was 25 high above, so at least 45 means that the buttons have
    // wrapped.
    EXPECT_GE(b->LImasBlock()->height(), 45);
    for (QPushButton *p : b->LButtonsDirBlock)
        EXPECT_TRUE(b->LImasBlock()->rect().contains(p->geometry())) << p->text().toStdString();
    EXPECT_GE(b->SBImas()->y(), b->LImasBlock()->geometry().bottom()) << "the grid lies below the row";
    WindowTestEnvironment::screenshot(main, "31 pages");
    s->genconfig->data->imasperpage = 50;
    b->ShowFolderTree(pictures + "One/", "One");
    EXPECT_FALSE(b->LImasBlock()->isVisible());
    EXPECT_EQ(b->LImas.size(), 1);
}

TEST_F(PhotoBrowser, FourDigitBlockButtonsReadWholeInTheirRowAndTurnThePage)
{
    const QByteArray big = jpegOfSize(10241);
    // 1050 photos at 50 a page make 21 blocks. The block at index 19 starts at 19 * 50 + 1 = 951
    // and is the first whose caption reaches four digits.
    for (int i = 1; i <= 1050; ++i)
        disk.write(QString("Pictures/Lots/%1.jpg").arg(i, 4, 10, QChar('0')), big);
    TWNDSelectDirectory *b = open();
    b->ShowFolderTree(pictures + "Lots/", "Lots");
    ASSERT_EQ(b->LButtonsDirBlock.size(), 21);
    EXPECT_EQ(b->LButtonsDirBlock[19]->text(), "951-1000");
    EXPECT_EQ(b->LButtonsDirBlock[20]->text(), "1001-1050");
    QWidget *row = b->LImasBlock();
    // Waits until the layout has given the row a real width; geometry read earlier would say
    // nothing about where the buttons end up.
    ASSERT_TRUE(waitFor([&] { return row->isVisible() && row->width() > 100; }));
    // Each button lies whole in the row, which lies whole in its column.
    for (QPushButton *p : b->LButtonsDirBlock)
        EXPECT_TRUE(row->rect().contains(p->geometry())) << p->text().toStdString();
    EXPECT_TRUE(b->LImasPreview()->rect().contains(row->geometry()));
    EXPECT_GE(b->SBImas()->y(), row->geometry().bottom()) << "the grid lies below the row";
    EXPECT_TRUE(layoutFaults(main).isEmpty()) << layoutFaults(main).join('\n').toStdString();
    WindowTestEnvironment::screenshot(main, "four-digit blocks");

    QPushButton *last = b->LButtonsDirBlock[20];
    ASSERT_TRUE(WindowTestEnvironment::reachable(last));
    WindowTestEnvironment::clickOver(last);
    ASSERT_TRUE(waitFor([&] { return b->FCurrentBlock == last; }));
    ASSERT_GE(b->LImas.size(), 2) << "the previous arrow and the block's photos";
    auto *first = dynamic_cast<TWindowLessImagethumb *>(b->LImas[1]);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(first->ffilename).fileName(), "1001.jpg");
    EXPECT_FALSE(last->isEnabled());
    EXPECT_TRUE(b->LButtonsDirBlock[0]->isEnabled());
    WindowTestEnvironment::screenshot(main, "last block");
}

TEST_F(PhotoBrowser, SelectingPhotosLeavesAMislabelledOneOutAndThePreviewShowsThePhoto)
{
    disk.write("Pictures/Sel/1.jpg", noisyJpeg(120, 90, 1));
    disk.write("Pictures/Sel/2.jpg", noisyJpeg(120, 90, 2));
    disk.write("Pictures/Sel/3.jpg", noisyJpeg(120, 90, 3));
    // Random pixels hardly compress: 80 * 80 * 3 = 19200 bytes of colour keep the PNG above the
    // size rule. It is therefore listed, and its content alone gives the wrong name away.
    QImage im(80, 80, QImage::Format_RGB32);
    QRandomGenerator random(9);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            im.setPixel(x, y, random.generate());
    disk.write("Pictures/Sel/4.jpg", fixtures::encodePng(im)); // a PNG named .jpg
    TWNDSelectDirectory *b = open();
    b->ShowFolderTree(pictures + "Sel/", "Sel");
    ASSERT_EQ(b->LFiles.size(), 4);
    // The names sort as 1 to 4, so index 3 is the mislabelled file. It stays in the list and
    // counts in the total, but is marked and starts unselected.
    EXPECT_TRUE(b->LFiles[3]->error);
    EXPECT_FALSE(b->LFiles[3]->selected);
    EXPECT_EQ(b->LNumSelec()->text(), "3 imágenes de 4 seleccionadas");

    // A click on a thumbnail takes its photo out of the selection.
    auto *t1 = dynamic_cast<TWindowLessImagethumb *>(b->LImas[0]);
    ASSERT_TRUE(t1);
    QWidget *box = t1->getdraggablecontrol();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_FALSE(b->LFiles[0]->selected);
    EXPECT_EQ(b->LNumSelec()->text(), "2 imágenes de 4 seleccionadas");
    EXPECT_TRUE(t1->text().isEmpty());
    EXPECT_FLOAT_EQ(t1->bmopacity(), 0.7f);
    // Selecting all never takes the mislabelled photo.
    b->button("BSelecAll")->Click();
    EXPECT_EQ(b->LNumSelec()->text(), "3 imágenes de 4 seleccionadas");
    EXPECT_FALSE(b->LFiles[3]->selected);
    EXPECT_TRUE(b->button("BSelecAll")->Enabled()) << "the mislabelled photo stays unselected";
    EXPECT_TRUE(b->button("BUnselectAll")->Enabled());
    // Three photos were selected and all three go out. Inverting skips the mislabelled one, so the
    // result is 0 and not 1.
    b->button("BInvertSelec")->Click();
    EXPECT_EQ(b->LNumSelec()->text(), "0 imágenes de 4 seleccionadas");
    EXPECT_FALSE(b->button("BUnselectAll")->Enabled());
    // Inverting again selects the three good photos, so the next button really has something to
    // unselect.
    b->button("BInvertSelec")->Click();
    b->button("BUnselectAll")->Click();
    EXPECT_EQ(b->LNumSelec()->text(), "0 imágenes de 4 seleccionadas");
    // The mislabelled photo does not toggle.
    auto *t4 = dynamic_cast<TWindowLessImagethumb *>(b->LImas[3]);
    ASSERT_TRUE(t4);
    // Calls the click handler directly, so the refusal to toggle is checked in the handler itself
    // and not in the way the mouse event gets there.
    b->ThumbClick(t4);
    EXPECT_FALSE(b->LFiles[3]->selected);

    // Resting on a thumbnail shows the photo a second later; leaving hides it.
    auto *t2 = dynamic_cast<TWindowLessImagethumb *>(b->LImas[1]);
    // Calls the enter callback without moving the pointer, and below the timer's handler without
    // waiting out its 1000 ms.
    t2->FOnEnter(t2);
    EXPECT_TRUE(b->TShowIma->isActive());
    EXPECT_EQ(b->TShowIma->interval(), 1000);
    b->TShowImaTimer();
    EXPECT_TRUE(b->PBig()->isVisible());
    EXPECT_FALSE(b->ImaBig()->pixmap().isNull());
    b->button("BSelecAll")->Click();
    WindowTestEnvironment::screenshot(main, "selection and preview");
    t2->FOnExit(t2);
    EXPECT_FALSE(b->PBig()->isVisible());
    // A photo gone from the disk is named.
    QFile::remove(pictures + "Sel/2.jpg");
    t2->FOnEnter(t2);
    b->TShowImaTimer();
    EXPECT_FALSE(b->PBig()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "No se encuentra el archivo");
}
