// The photo source browser: its form, the sources and the folder tree.
#include "uwndselectdirectory.h"

#include "ui_uwndselectdirectory.h"

#include "busyscope.h"
#include "cloudlogin.h"
#include "exceptions.h"
#include "photochooser.h"
#include "safepath.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwndbasethumb.h"
#include "uwndscreencontroller.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>

// Shared by all browsers of the process, so a new dialog starts where the last one left off. It is
// stored with a trailing separator, or empty before the first choice.
QString TWNDSelectDirectory::lastFolder;
// Also shared: while one chooser is open, BexplorerClick in any dialog returns at once.
bool TWNDSelectDirectory::browserOpen = false;

namespace {

int selectDirectoryCounter = 0;

// Held in a function-local static, so it exists from its first use, whatever the order in which
// globals are set up.
std::function<QString(int)> &shellFolders()
{
    static std::function<QString(int)> hook;
    return hook;
}

constexpr int folderRole = Qt::UserRole;     // the item's folder, with a separator
constexpr int readRole = Qt::UserRole + 1;   // 1 once its sub-folders were read

QString browserTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// An empty path stays empty, because adding the separator would turn "no folder" into the root.
// "/a" becomes "/a/" and "/a/" is left as it is.
QString withSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The visible sub-folders of folder, in the order the customer reads them.
QStringList visibleSubfolders(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric mode compares runs of digits as numbers, so "Foto 2" comes before "Foto 10", which a
    // plain string sort would reverse.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

// "Unidad" and the letter of a root; on this system the root's own name.
QString driveName(const QString &path)
{
    return browserTranslate(QStringLiteral("Unidad")) + QLatin1Char(' ') + path.left(1);
}

} // namespace

// Setting an empty function removes the hook, and GetShellFolderPath goes back to the system's own
// folders.
void setShellFolderHook(std::function<QString(int)> hook)
{
    shellFolders() = std::move(hook);
}

std::function<QString(int)> shellFolderHook()
{
    return shellFolders();
}

// Prepares the source buttons, one more button per mounted volume, the timers and the event
// filters, but shows no folder yet; Init does that. The timers are only connected here and none is
// started. Without a screen controller no drive buttons are made, since it is the controller that
// creates them.
TWNDSelectDirectory::TWNDSelectDirectory(QWidget *parent)
    : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDSelectDirectory>())
{
    ui->setupUi(this);
    // FormCreate.
    fshowpngs = false;
    ui->BFaceBook->hide();
    ui->BInstagram->hide();
    // The explorer button has to answer even while it is the selected source, because
    // SelectSourceButton disables the pressed button and the customer may want to choose again.
    // pressExplorer lifts the mouse block for the same reason.
    ui->Bexplorer->clickondisabled = true;
    myid = QString::number(selectDirectoryCounter++);
    TShowIma = new QTimer(this);
    TShowIma->setObjectName(QStringLiteral("TShowIma"));
    TShowIma->setInterval(1000);
    TNext = new QTimer(this);
    TNext->setObjectName(QStringLiteral("TNext"));
    TNext->setInterval(100);
    Tprior = new QTimer(this);
    Tprior->setObjectName(QStringLiteral("Tprior"));
    Tprior->setInterval(100);
    TCloseNavigator = new QTimer(this);
    TCloseNavigator->setObjectName(QStringLiteral("TCloseNavigator"));
    TCloseNavigator->setInterval(100);
    connect(TShowIma, &QTimer::timeout, this, [this] { TShowImaTimer(); });
    connect(TNext, &QTimer::timeout, this, [this] { TNextTimer(); });
    connect(Tprior, &QTimer::timeout, this, [this] { TpriorTimer(); });
    connect(TCloseNavigator, &QTimer::timeout, this, [this] {
        // A QTimer repeats by default, so stopping it on the first tick makes this a single
        // delayed call.
        TCloseNavigator->stop();
        if (Twndscreencontroller *main = wndscreencontroller())
            main->Closenavigator();
    });
    cloudLogin = new CloudLogin(this);
    ui->IPendingToLoad->setPixmap(QPixmap::fromImage(IPendingToLoad()));
    ui->IError->setPixmap(QPixmap::fromImage(TWindowLessbasethumb::errorPicture()));

    // The buttons of which SelectSourceButton keeps at most one pressed. The drive buttons made
    // below join the same list.
    LButs = {ui->BInstagram, ui->BFaceBook, ui->BGoogle, ui->BUser, ui->BDesktop, ui->Bexplorer, ui->BMyPictures,
             ui->BMyDocuments};
    Twndscreencontroller *main = wndscreencontroller();
    for (TBitmapSpeedButton *b : LButs)
        if (main)
            main->SetDefCheckedBut(b);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !main)
            continue;
        TBitmapSpeedButton *b = main->CreaBut(volume.rootPath(), ui->SB3, LButDiscs);
        main->SetDefCheckedBut(b);
        // DriveButtonClick reads the folder back from this property, so the caption can change
        // without affecting what is opened.
        b->setProperty("TagString", withSeparator(volume.rootPath()));
        b->settext(volume.rootPath());
        b->OnClick = [this, b](TObject *) { guarded(QStringLiteral("drive:"), [&] { DriveButtonClick(b); }); };
        LButs.append(b);
    }
    wireButtons();
    // Kept as plain pointers, so that eventFilter can recognise the viewports by comparison
    // without asking the views, which may already be on their way out.
    m_dirsViewport = ui->TVDirs->viewport();
    m_imasViewport = ui->SBImas->viewport();
    ui->TVDirs->viewport()->installEventFilter(this);
    ui->ImaBig->installEventFilter(this);
    ui->SBImas->viewport()->installEventFilter(this);
    ui->Pmain->installEventFilter(this);
    ui->LImasBlock->installEventFilter(this);
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // These hold folder names, counts or text composed at run time, so they are excluded
        // before the translation call below walks the form.
        for (QObject *o : std::initializer_list<QObject *>{ui->BLogout, ui->LNumSelec, ui->TVDirs, ui->SBImas,
                                                            ui->LImasBlock, ui->PBig, ui->Pmain, ui->LDirs})
            s->AddTranslateFMXObjectExclusion(o);
        s->TranslateFMXObject(ui->LO);
    }
    RegisterReadyForm(this);
}

// The login is stopped before anything it might still report to is freed. Cells of LImas, LFiles
// and LOnline are deleted here, while LButtonsDirBlock is only emptied.
TWNDSelectDirectory::~TWNDSelectDirectory()
{
    cloudLogin->stop();
    // The controls may have gone with a host already: only what is ours.
    for (TObject *cell : LImas) {
        // Thumbnails have to go through their own dispose; any other kind of cell is simply
        // deleted.
        if (auto *thumb = dynamic_cast<TWindowLessbasethumb *>(cell))
            TWindowLessbasethumb::dispose(thumb);
        else
            delete cell;
    }
    LImas.clear();
    LButtonsDirBlock.clear();
    qDeleteAll(LFiles);
    LFiles.clear();
    qDeleteAll(LOnline);
    LOnline.clear();
}

// The handlers made by click run inside guarded, so an exception in a source ends as a logged
// message and not in the event loop. The tag is put in front of that log entry. OK and Cancel are
// wired directly and only close the small choice panel before firing their event.
void TWNDSelectDirectory::wireButtons()
{
    // Tag and work are copied into the handler, which outlives this call.
    auto click = [this](TBitmapSpeedButton *b, const QString &tag, std::function<void()> work) {
        b->OnClick = [this, tag, work](TObject *) { guarded(tag, work); };
    };
    click(ui->BMyPictures, QStringLiteral("BMyPictures:"), [this] { BMyPicturesClick(); });
    click(ui->BDesktop, QStringLiteral("BDesktop:"), [this] { BDesktopClick(); });
    click(ui->BMyDocuments, QStringLiteral("BMyDocuments:"), [this] { BMyDocumentsClick(); });
    click(ui->BUser, QStringLiteral("BUser:"), [this] { BUserClick(); });
    click(ui->Bexplorer, QStringLiteral("Bexplorer:"), [this] { BexplorerClick(); });
    click(ui->BOption1_1, QStringLiteral("Bexplorer:"), [this] { BexplorerClick(); });
    click(ui->BOption1_2, QStringLiteral("PickFolder:"), [this] { BOption1_2Click(); });
    click(ui->BOption1_0, QStringLiteral("BOption1_0:"), [this] { BOption1_0Click(); });
    click(ui->BUsers, QStringLiteral("BUsers:"), [this] { BUsersClick(); });
    click(ui->BOnline, QStringLiteral("BOnline:"), [this] { BOnlineClick(); });
    click(ui->BOs, QStringLiteral("PickFolder:"), [this] { BOsClick(); });
    click(ui->BFaceBook, QStringLiteral("BFaceBook:"), [this] { BFaceBookClick(ui->BFaceBook); });
    click(ui->BGoogle, QStringLiteral("BGoogle:"), [this] { BGoogleClick(ui->BGoogle); });
    click(ui->BInstagram, QStringLiteral("BInstagram:"), [this] { BInstagramClick(ui->BInstagram); });
    click(ui->BGPS, QStringLiteral("BGPS:"), [this] { BGPSClick(ui->BGPS); });
    click(ui->BLogout, QStringLiteral("BLogout:"), [this] { BLogoutClick(); });
    click(ui->BSelecAll, QStringLiteral("BSelecAll:"), [this] { BSelecAllClick(); });
    click(ui->BUnselectAll, QStringLiteral("BUnselectAll:"), [this] { BUnselectAllClick(); });
    click(ui->BInvertSelec, QStringLiteral("BInvertSelec:"), [this] { BInvertSelecClick(); });
    ui->Bok->OnClick = [this](TObject *) {
        ui->PFileOrDir->hide();
        fireOk();
    };
    ui->BCancel->OnClick = [this](TObject *) {
        ui->PFileOrDir->hide();
        fireCancel();
    };
    const QList<std::pair<TBitmapSpeedButton *, const char *>> hints = {
        {ui->BOnline, "Servicios en la nube"},  {ui->BOs, "Explorador del sistema"},
        {ui->BSelecAll, "Seleccionar todas"},   {ui->BUnselectAll, "Deseleccionar todas"},
        {ui->BInvertSelec, "Invertir la selección"}, {ui->BUsers, "Usuario"},
        {ui->Bdiscs, "Mis carpetas"}};
    for (const auto &[b, text] : hints) {
        const QString hint = QString::fromUtf8(text);
        // The init capture is needed because C++17 doesn't let a lambda capture a structured
        // binding by its name. The hint is translated when the mouse enters, so it follows the
        // language in use at that moment.
        b->OnMouseEnter = [b = b, hint](TObject *) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showhint(TSession::classTranslate(hint), b);
        };
        b->OnMouseLeave = [](TObject *) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->hidehint();
        };
    }
    connect(ui->TVDirs, &QTreeWidget::itemSelectionChanged, this,
            [this] { guarded(QStringLiteral("TVDirsChange:"), [this] { TVDirsChange(); }); });
    connect(ui->TVDirs, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        guarded(QStringLiteral("FillSubfolders:"), [&] {
            // Runs backwards because a child may be deleted on the way, which would shift the
            // index of those after it.
            for (int i = item->childCount() - 1; i >= 0; --i) {
                QTreeWidgetItem *child = item->child(i);
                // Children read earlier are left alone, so opening a branch a second time doesn't
                // add its folders twice.
                if (child->data(0, readRole).toInt() != 0)
                    continue;
                const QString folder = child->data(0, folderRole).toString();
                FillSubfolders(child, folder, 0);
                // Read now: a folder left without a photo or a kept
                // sub-folder is an empty branch, which the tree never shows.
                if (child->childCount() == 0 && !HasImages(folder, fshowpngs))
                    delete child;
            }
        });
    });
}

// Turns an exception from work into a log entry and a message on screen, and lets the dialog carry
// on. Only exceptions derived from std::exception are caught. Steps that work finished before it
// threw are not undone, so a method run through here should check what it needs before changing
// the form.
void TWNDSelectDirectory::guarded(const QString &tag, const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        shellLog(tag + message, true);
        showMessage(message);
    }
}

void TWNDSelectDirectory::showMessage(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(text);
}

// ------------------------------------------------------------------ lifecycle

void TWNDSelectDirectory::Init(TObject *)
{
    const bool admin = !TSession::InstanceIsNull() && TSession::instance()->isadmin;
    ui->BFaceBook->setVisible(admin);
    ui->BInstagram->setVisible(admin);
    Recreateonlinethumbsfilenames();
    guarded(QStringLiteral("BMyPictures:"), [this] { BMyPicturesClick(); });
    // Set again outside guarded, because BMyPicturesClick throws before SelectSourceButton when it
    // finds no folder, and the button should look selected even then.
    ui->BMyPictures->SetIsPressed(true);
    ui->BMyPictures->SetEnabled(false);
    ui->BMyPictures->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    PMainResize();
    UpdateSelectionCount();
}

void TWNDSelectDirectory::Deinit()
{
    FCurrentMouseIma = nullptr;
    TShowIma->stop();
    ui->PFileOrDir->hide();
    CancelOnlineThumbs();
}

void TWNDSelectDirectory::LoadRes(const QString &dir)
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    // Returning early without a controller leaves ResLoaded as it was, so a later call with one
    // still loads the pictures. The base LoadRes isn't called here, which is why both fields are
    // updated below.
    const bool reload = !ResLoaded || dir != lastresdir;
    main->LoadButStyle(ui->BLogout, reload, false);
    lastresdir = dir;
    ResLoaded = true;
}

// ------------------------------------------------------------------ sources

void TWNDSelectDirectory::SelectSourceButton(TBitmapSpeedButton *b)
{
    // A null b releases every button but is not remembered here: FLastButPressed keeps the last
    // real source, while FCurrentBut follows b exactly.
    if (b)
        FLastButPressed = b;
    FCurrentBut = b;
    for (TBitmapSpeedButton *x : LButs) {
        // The pressed button is both disabled and closed to the mouse, so the source already shown
        // isn't loaded again by another click.
        const bool pressed = x == b;
        x->setAttribute(Qt::WA_TransparentForMouseEvents, pressed);
        x->SetIsPressed(pressed);
        x->SetEnabled(!pressed);
    }
    if (b && FOnButSelected)
        FOnButSelected(this);
}

// Asks in three steps: the hook, whose answer is returned as it comes; the system's standard
// location; and, when that is empty or not on disk, the usual name below the home folder. The last
// one is not checked against the disk, so a caller can receive a path that doesn't exist.
QString TWNDSelectDirectory::GetShellFolderPath(int csidl)
{
    if (shellFolders())
        return shellFolders()(csidl);
    QString path;
    switch (csidl) {
    case CSIDL_MYPICTURES:
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        break;
    case CSIDL_DESKTOPDIRECTORY:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PERSONAL:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_PROFILE:
        path = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        break;
    // An unknown number leaves the path empty and goes on to GetFolderFromRegistry, which throws
    // for it unless there is no home folder.
    default:
        break;
    }
    if (path.isEmpty() || !QDir(path).exists()) {
        shellLog(QStringLiteral("SHGetSpecialFolderLocation failed:") + QString::number(csidl), false);
        path = GetFolderFromRegistry(csidl);
        if (path.isEmpty())
            shellLog(QStringLiteral("GetFolderFromRegistry error (") + QString::number(csidl) + QLatin1Char(')'), true);
    }
    return path;
}

QString TWNDSelectDirectory::GetFolderFromRegistry(int csidl)
{
    // The home folder's usual names stand in for the registry's values.
    const QString home = QDir::homePath();
    if (home.isEmpty())
        return QString();
    switch (csidl) {
    case CSIDL_MYPICTURES:
        return home + QStringLiteral("/Pictures");
    case CSIDL_DESKTOPDIRECTORY:
        return home + QStringLiteral("/Desktop");
    case CSIDL_PROFILE:
        return home;
    case CSIDL_PERSONAL:
        return home + QStringLiteral("/Documents");
    default:
        throw Exception(QStringLiteral("CSIDL for registry error"));
    }
}

// The folder is fetched and checked before any button changes, so a failure leaves the pressed
// source and the tree as they were.
void TWNDSelectDirectory::BMyPicturesClick()
{
    ui->LLogout->hide();
    const QString folder = GetShellFolderPath(CSIDL_MYPICTURES);
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Error al obtener la ruta de \"Mis imágenes\""));
    SelectSourceButton(ui->BMyPictures);
    ShowFolderTree(folder, QStringLiteral("Mis imágenes"));
}

void TWNDSelectDirectory::BDesktopClick()
{
    ui->LLogout->hide();
    SelectSourceButton(ui->BDesktop);
    ShowFolderTree(withSeparator(GetShellFolderPath(CSIDL_DESKTOPDIRECTORY)), browserTranslate(QStringLiteral("Escritorio")));
}

void TWNDSelectDirectory::BMyDocumentsClick()
{
    ui->LLogout->hide();
    SelectSourceButton(ui->BMyDocuments);
    ShowFolderTree(withSeparator(GetShellFolderPath(CSIDL_PERSONAL)), browserTranslate(QStringLiteral("Mis documentos")));
}

void TWNDSelectDirectory::BUserClick()
{
    ui->LLogout->hide();
    SelectSourceButton(ui->BUser);
    ShowFolderTree(withSeparator(GetShellFolderPath(CSIDL_PROFILE)), browserTranslate(QStringLiteral("Usuario")));
}

void TWNDSelectDirectory::DriveButtonClick(TBitmapSpeedButton *b)
{
    ui->LLogout->hide();
    SelectSourceButton(b);
    const QString root = b->property("TagString").toString();
    // A drive has no folder name of its own, so its root path is the caption as well.
    ShowFolderTree(root, root);
}

// SB, SB2 and SB3 share one place, so showing one means hiding the other two. The active tab is
// closed to the mouse until another one is chosen.
void TWNDSelectDirectory::BUsersClick()
{
    ui->SB->show();
    ui->SB2->hide();
    ui->SB3->hide();
    for (TBitmapSpeedButton *k : {ui->BUsers, ui->BOnline, ui->Bdiscs, ui->BOs}) {
        k->SetIsPressed(k == ui->BUsers);
        k->setAttribute(Qt::WA_TransparentForMouseEvents, k == ui->BUsers);
    }
}

void TWNDSelectDirectory::BOnlineClick()
{
    ui->SB2->show();
    ui->SB->hide();
    ui->SB3->hide();
    for (TBitmapSpeedButton *k : {ui->BUsers, ui->BOnline, ui->Bdiscs, ui->BOs}) {
        k->SetIsPressed(k == ui->BOnline);
        k->setAttribute(Qt::WA_TransparentForMouseEvents, k == ui->BOnline);
    }
}

// The answer comes through a callback: done receives true when a folder was picked, and by then
// lastFolder already holds it. On a cancel lastFolder keeps its former value.
void TWNDSelectDirectory::PickFolder(std::function<void(bool)> done)
{
    photoChooser()->pickFolder(lastFolder, browserTranslate(QStringLiteral("Selecciona una carpeta")),
                               browserTranslate(QStringLiteral("Selecciona esta carpeta")),
                               [this, done = std::move(done)](const QString &folder) {
                                   if (!folder.isEmpty())
                                       lastFolder = withSeparator(folder);
                                   done(!folder.isEmpty());
                               });
}

void TWNDSelectDirectory::BOsClick()
{
    PickFolder([this](bool picked) {
        if (!picked)
            return;
        // The answer may come after the click handler has returned, out of reach of its guarded,
        // so the work is wrapped again here.
        guarded(QStringLiteral("PickFolder:"), [this] {
            ui->SB->hide();
            ui->SB2->hide();
            ui->SB3->hide();
            for (TBitmapSpeedButton *k : {ui->BUsers, ui->BOnline, ui->Bdiscs, ui->BOs}) {
                k->SetIsPressed(false);
                k->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            }
            SelectSourceButton(nullptr);
            ShowFolderTree(lastFolder, lastFolder);
        });
    });
}

void TWNDSelectDirectory::pressExplorer()
{
    ui->LLogout->hide();
    SelectSourceButton(ui->Bexplorer);
    // Reverses the mouse block that SelectSourceButton has just put on the pressed button, so the
    // explorer can be opened again from its own selection.
    ui->Bexplorer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TWNDSelectDirectory::BOption1_2Click()
{
    ui->PFileOrDir->hide();
    PickFolder([this](bool picked) {
        guarded(QStringLiteral("PickFolder:"), [&] {
            if (picked) {
                pressExplorer();
                ShowFolderTree(lastFolder, FileNameNoExt(lastFolder));
            } else {
                // A cancel puts the previous source back, just as the choice to keep it would.
                BOption1_0Click();
            }
        });
    });
}

void TWNDSelectDirectory::BOption1_0Click()
{
    ui->PFileOrDir->hide();
    // Presses the source that was current before the explorer was tried. The tree isn't rebuilt,
    // because its content never changed. With no current source this releases all the buttons.
    SelectSourceButton(FCurrentBut);
    if (FCurrentBut)
        FCurrentBut->SetEnabled(false);
    ui->Bexplorer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TWNDSelectDirectory::AddBrowserFile(const QString &path, QStringList &list)
{
    list.append(path);
}

// Opens the chooser on the last folder used, or on the desktop when there is none or it has since
// been removed from disk. The result is handed to BrowserAnswered through the callback.
void TWNDSelectDirectory::BexplorerClick()
{
    if (browserOpen)
        return;
    // 1.
    ui->PFileOrDir->hide();
    const QString desktop = withSeparator(GetShellFolderPath(CSIDL_DESKTOPDIRECTORY));
    if (!lastFolder.isEmpty() && !QDir(lastFolder).exists())
        lastFolder = desktop;
    const QString start = lastFolder.isEmpty() ? desktop : lastFolder;
    // 3. The chooser is a file dialog of ours: there is no module to load.
    browserOpen = true;
    // The dialog may be destroyed while the chooser is open. The QPointer then turns null, where a
    // captured this would dangle.
    QPointer<TWNDSelectDirectory> self(this);
    photoChooser()->showbrowser(start, fshowpngs, [self](bool confirmed, const QStringList &chosen) {
        // Cleared before the test of self: the flag is shared, so leaving it set when the dialog
        // is gone would block the explorer in every later one.
        browserOpen = false;
        if (!self)
            return;
        QStringList list;
        for (const QString &path : chosen)
            AddBrowserFile(path, list);
        self->guarded(QStringLiteral("Bexplorer:"), [&] { self->BrowserAnswered(confirmed, list); });
    });
}

// Handles three answers. A cancel restores the previous source; a single path that isn't a photo
// is opened as a folder; and a set of photos is copied into a folder of its own, which is then
// shown. Photos are copied so that the tree, which shows whole folders, displays just the chosen
// ones.
void TWNDSelectDirectory::BrowserAnswered(bool confirmed, const QStringList &paths)
{
    // 4.
    if (!confirmed) {
        SelectSourceButton(FCurrentBut);
        if (FCurrentBut)
            FCurrentBut->SetEnabled(false);
        ui->Bexplorer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return;
    }
    // 5.
    QStringList kept;
    for (const QString &path : paths) {
        // Lower case first, so "A.JPG" is kept as well. PNG files pass only while fshowpngs is
        // set; other types are dropped without a message as long as one photo remains.
        const QString ext = ExtractFileExt(path).toLower();
        if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || (fshowpngs && ext == QLatin1String(".png")))
            kept << path;
    }
    // For example "/fotos/Viaje" has no photo extension and is tried as a folder. A single file of
    // another type, such as "/fotos/a.gif", also lands here and is reported as a folder that
    // doesn't exist.
    if (kept.isEmpty() && paths.size() == 1) {
        const QString dir = withSeparator(paths[0]);
        if (dir.isEmpty())
            throw Exception(QStringLiteral("dir2 vacio"));
        if (!QDir(dir).exists())
            throw Exception(browserTranslate(QStringLiteral("El directorio no existe:")) + dir);
        lastFolder = dir;
        pressExplorer();
        QString caption = FileNameNoExt(dir);
        // The root has no name of its own, so the caption is built from its path instead.
        if (caption.isEmpty())
            caption = driveName(dir);
        ShowFolderTree(dir, caption);
        return;
    }
    if (kept.isEmpty()) {
        showMessage(browserTranslate(QStringLiteral("No hay imágenes para mostrar")));
        return;
    }
    const QString from = ExtractFilePath(kept[0]);
    QString name = FileNameNoExt(from);
    if (name.isEmpty())
        name = driveName(kept[0]);
    // Remembers where the photos came from and not the copy's folder, so the next browse starts
    // among the customer's own files.
    lastFolder = withSeparator(from);
    // The new GUID gives every selection its own folder, so photos of two selections don't mix.
    // The last part is named after the source folder, because the tree's caption is taken from it.
    const QString target = TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/LOCAL/") + NewGuidString() +
                           QLatin1Char('/') + bareFileName(SafeFileName(name)) + QLatin1Char('/');
    QDir().mkpath(target);
    // The result of mkpath isn't used; the folder's presence on disk is what decides.
    if (!QDir(target).exists())
        throw Exception(QStringLiteral("No se puede crear el directorio ") + target);
    {
        Twndscreencontroller *main = wndscreencontroller();
        // The inner block ends the busy state as soon as the copying is over, also when a copy
        // throws, and before the tree is built.
        BusyScope busy(main);
        for (int i = 0; i < kept.size(); ++i) {
            // Reports the share finished before this file: four photos give 0, 25, 50 and 75.
            if (main)
                main->progress(float(100.0 * i / kept.size()), false);
            const QString to = safeJoin(target, ExtractFileName(kept[i]));
            // Photos chosen from different folders can share a name. The first one copied stays,
            // and later ones of that name are skipped.
            if (QFile::exists(to))
                continue;
            QFile source(kept[i]);
            // One failed copy ends the whole operation before the tree is touched, so the folder
            // shown until now remains.
            if (!source.copy(to))
                throw Exception(QStringLiteral("file.copy:") + source.errorString() + QStringLiteral(":\"") + to +
                                QLatin1Char('"'));
        }
    }
    pressExplorer();
    ShowFolderTree(target, FileNameNoExt(target));
}

// ------------------------------------------------------------------ the tree

void TWNDSelectDirectory::ShowFolderTree(const QString &folder, const QString &caption)
{
    const QString dir = withSeparator(folder);
    FBasedir = dir;
    QTreeWidget *tree = ui->TVDirs;
    // Clearing the tree and selecting the root would each trigger TVDirsChange on a half-built
    // tree. With the signals held back, the method calls it once itself at the end.
    const QSignalBlocker block(tree);
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, QStringList{caption});
    root->setData(0, folderRole, dir);
    root->setData(0, readRole, 0);
    // The expansion below emits no signal either, so the itemExpanded handler won't read these
    // folders; they have to be filled here.
    FillSubfolders(root, dir, 0);
    tree->setCurrentItem(root);
    root->setSelected(true);
    root->setExpanded(true);
    TVDirsChange();
}

// Adds the sub-folders of folder to item, which must not have been filled before. At depth 0 each
// child is read one level ahead by a call with depth 1, so the tree knows which branches can open;
// the depth 1 call goes no deeper and leaves its own children marked unread. For A/B/C, opening A
// creates B and C, and C is read when B is expanded. The folder has to end in a separator, because
// names are appended directly.
bool TWNDSelectDirectory::FillSubfolders(QTreeWidgetItem *item, const QString &folder, int depth)
{
    item->setData(0, readRole, 1);
    bool kept = false;
    for (const QString &name : visibleSubfolders(folder)) {
        const QString sub = folder + name + QLatin1Char('/');
        auto *child = new QTreeWidgetItem(item, QStringList{name});
        child->setData(0, folderRole, sub);
        child->setData(0, readRole, 0);
        // One level ahead, a sub-folder counts only with a photo or a folder
        // of its own, so that a folder holding nothing but an empty folder
        // is dropped (a glob each, no deeper tree read).
        if (depth != 0) {
            // Once one sub-folder has counted, the short circuit spares the disk lookups for the
            // rest.
            kept = kept || HasImages(sub, fshowpngs) ||
                   !QDir(sub).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
            continue;
        }
        kept = true;
        {
            const bool hasSub = FillSubfolders(child, sub, 1);
            // A child with no photo of its own and nothing worth keeping below it is removed;
            // deleting a QTreeWidgetItem also takes it out of its parent.
            if (!hasSub && !HasImages(sub, fshowpngs)) {
                delete child;
                kept = false;
            }
        }
    }
    return kept;
}

bool TWNDSelectDirectory::HasImages(const QString &folder, bool pngs)
{
    QStringList patterns{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
    if (pngs)
        patterns << QStringLiteral("*.png");
    // Stops at the first match and doesn't descend into sub-folders. Qt compares the patterns
    // without regard to case unless told otherwise, so "IMG.JPG" counts too. Hidden and system
    // files are included.
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden | QDir::System);
    return it.hasNext();
}

QString TWNDSelectDirectory::SelectedDir() const
{
    const QList<QTreeWidgetItem *> selected = ui->TVDirs->selectedItems();
    return selected.isEmpty() ? QString() : selected[0]->data(0, folderRole).toString();
}

// Shortens the program's own selection folders for display. A path ending in
// "IMAGE_SELECTIONS/CLOUD_abc/x/" is shown as "abc/x/", a local selection as a phrase with its
// folder name, and any other path in full.
QString TWNDSelectDirectory::HumanSelectedDir() const
{
    const QString dir = SelectedDir();
    const QString selections = TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/");
    const QString cloud = selections + QStringLiteral("CLOUD_");
    const QString local = selections + QStringLiteral("LOCAL");
    if (dir.contains(cloud))
        return dir.mid(dir.indexOf(cloud) + cloud.size());
    if (dir.contains(local))
        return browserTranslate(QStringLiteral("Selección de")) + QLatin1Char(' ') + FileNameNoExt(dir);
    return dir;
}

void TWNDSelectDirectory::TVDirsChange()
{
    const QList<QTreeWidgetItem *> selected = ui->TVDirs->selectedItems();
    if (selected.isEmpty())
        return;
    // Choosing a folder belongs to the last source used, so its button is pressed again if
    // something released it in the meantime.
    if (FLastButPressed && !FLastButPressed->IsPressed())
        SelectSourceButton(FLastButPressed);
    FolderSelected(selected[0]);
}

// The sub-folders are read first, then FOnDirSelected fires, and only after that are the photos
// listed and the display name worked out. A listener therefore still sees the previous
// FCurrentDirName. Selecting a folder that was already read does not read it again.
void TWNDSelectDirectory::FolderSelected(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // 1.
    if (item->data(0, readRole).toInt() == 0)
        FillSubfolders(item, item->data(0, folderRole).toString(), 0);
    // 2.
    if (FOnDirSelected)
        FOnDirSelected(this);
    // 3.
    const QString dir = SelectedDir();
    if (FShowImas)
        ListFolderImages(dir, fshowpngs);
    // 4.
    FCurrentDirName = FileNameNoExt(dir);
    // A root yields no name and gets the drive text. An empty path can't be named at all and is
    // reported as an error.
    if (FCurrentDirName.isEmpty()) {
        if (dir.isEmpty())
            throw Exception(QStringLiteral("SelectedDir vacio : (") +
                            (ui->TVDirs->selectedItems().isEmpty() ? QStringLiteral("False") : QStringLiteral("True")) +
                            QLatin1Char(')'));
        FCurrentDirName = driveName(dir);
    }
    // 5.
    const struct
    {
        int csidl;
        const char *name;
    } specials[] = {{CSIDL_PROFILE, "Usuario"},
                    {CSIDL_DESKTOPDIRECTORY, "Escritorio"},
                    {CSIDL_MYPICTURES, "Mis imágenes"},
                    {CSIDL_PERSONAL, "Mis documentos"}};
    // These match the exact folder only, not what lies below it. The loop has no break, so when
    // two special folders resolve to the same path the later entry names it.
    for (const auto &sp : specials) {
        const QString folder = GetShellFolderPath(sp.csidl);
        if (!folder.isEmpty() && dir == withSeparator(folder))
            FCurrentDirName = QString::fromUtf8(sp.name);
    }
    const struct
    {
        CloudService service;
        const char *name;
    } clouds[] = {{cloud_instagram, "Instagram"}, {cloud_gps, "Localizador"}, {cloud_facebook, "FaceBook"},
                  {cloud_google, "Google"}};
    // Here a prefix is enough, so every folder below a service's root shows the name of the
    // service.
    for (const auto &c : clouds) {
        const QString root = cloudServiceFolder(c.service);
        if (!root.isEmpty() && dir.startsWith(root)) {
            FCurrentDirName = QString::fromUtf8(c.name);
            break;
        }
    }
    // 6.
    UpdateSelectionCount();
}

// Watches the parts whose layout or preview depends on their events. A double click in the tree is
// the only event consumed here; after the other reactions the event still goes on to the base
// class.
bool TWNDSelectDirectory::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport whose view is being freed (with the window holding it) sees
    // its last events with the view a plain widget already: none is ours.
    const bool viewport = watched && (watched == m_dirsViewport || watched == m_imasViewport);
    if (viewport && !qobject_cast<QAbstractScrollArea *>(watched->parent()))
        return TWNDDialog::eventFilter(watched, event);
    if (watched == ui->ImaBig && event->type() == QEvent::Enter)
        ImaBigMouseEnter();
    else if (watched == m_dirsViewport && event->type() == QEvent::MouseButtonDblClick)
        return true; // a double click opens nothing
    else if (watched == m_imasViewport && event->type() == QEvent::Resize)
        SBImasResize();
    else if (watched == ui->Pmain && event->type() == QEvent::Resize)
        PMainResize();
    else if (watched == ui->LImasBlock && event->type() == QEvent::Resize)
        placePageButtons();
    return TWNDDialog::eventFilter(watched, event);
}

void TWNDSelectDirectory::resizeEvent(QResizeEvent *event)
{
    TWNDDialog::resizeEvent(event);
}

// ------------------------------------------------------------------ controls

TBitmapSpeedButton *TWNDSelectDirectory::button(const QString &name) const
{
    // "LO" lives in the host's overlay while the browser is shown.
    if (auto *b = ui->LO->findChild<TBitmapSpeedButton *>(name))
        return b;
    // Reached for buttons outside LO; null when the form has none of that name.
    return findChild<TBitmapSpeedButton *>(name);
}

QTreeWidget *TWNDSelectDirectory::TVDirs() const { return ui->TVDirs; }
QWidget *TWNDSelectDirectory::LImasBlock() const { return ui->LImasBlock; }
QScrollArea *TWNDSelectDirectory::SBImas() const { return ui->SBImas; }
QWidget *TWNDSelectDirectory::LImasPreview() const { return ui->LImasPreview; }
QWidget *TWNDSelectDirectory::PBig() const { return ui->PBig; }
QLabel *TWNDSelectDirectory::ImaBig() const { return ui->ImaBig; }
QLabel *TWNDSelectDirectory::LNumSelec() const { return ui->LNumSelec; }
QWidget *TWNDSelectDirectory::LEines() const { return ui->LEines; }
QWidget *TWNDSelectDirectory::LLogout() const { return ui->LLogout; }
QWidget *TWNDSelectDirectory::Pmain() const { return ui->Pmain; }
QWidget *TWNDSelectDirectory::PFileOrDir() const { return ui->PFileOrDir; }
QWidget *TWNDSelectDirectory::POkCancel() const { return ui->POkCancel; }

QImage TWNDSelectDirectory::IPendingToLoad()
{
    QImage image(39, 38, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(225, 228, 232));
    QPainter p(&image);
    p.setPen(QColor(150, 158, 168));
    // With a one pixel pen Qt draws an outline one wider and one higher than the given size, so 38
    // by 37 reaches the last column and row of the 39 by 38 image.
    p.drawRect(0, 0, 38, 37);
    p.setBrush(QColor(150, 158, 168));
    // Three dots at x = 11.5, 19.5 and 27.5, each 2 in radius.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(11.5 + 8 * i, 19), 2, 2);
    return image;
}
