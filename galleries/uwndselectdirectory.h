#pragma once

#include "ubookform.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CloudLogin;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TBitmapSpeedButton;
class TFileInfo;
class TWindowLessImagethumb;
class TWindowLessbasethumb;

namespace Ui {
class TWNDSelectDirectory;
}

// A picture of the browser's photo column changed on disk (a cloud photo
// arrived): the file.
using TOnImageUpdated = std::function<void(const QString &filename)>;

// The special folders the browser offers.
enum ShellFolder : int { CSIDL_PERSONAL = 5, CSIDL_DESKTOPDIRECTORY = 16, CSIDL_MYPICTURES = 39, CSIDL_PROFILE = 40 };
// Where a special folder lies; tests point them at temporary folders.
// Unset: the platform's standard locations.
void setShellFolderHook(std::function<QString(int csidl)> hook);
std::function<QString(int csidl)> shellFolderHook();

// The order of the photo list: whole numbers first by value (the longer name
// first for equal values), then other names in the locale's case-sensitive
// order. Names are compared without folder and extension.
int CompareImageFileNames(const TFileInfo *a, const TFileInfo *b);
// Sorts the entries by CompareImageFileNames (stable).
void sortImageFiles(QList<TFileInfo *> &files);
// The photos of a folder as the browser lists them: "jpg", "jpeg" (and
// "png" with pngs) by their lower-case extension, over 10240 bytes unless
// cloud, no "._" in the name; sorted. The caller owns the entries.
QList<TFileInfo *> listImageFiles(const QString &dir, bool pngs, bool cloud);

// The photo source browser: where photos come from (the customer's
// pictures, the desktop, chosen files or a folder, the cloud services), the
// folder tree of the source and, with showimas, a paged grid of the photos
// of the selected folder that can be selected and previewed.
class TWNDSelectDirectory : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDSelectDirectory(QWidget *parent = nullptr);
    ~TWNDSelectDirectory() override;

    void Init(TObject *p) override;
    void Deinit();
    void LoadRes(const QString &dir) override;

    // --- the folder tree and the sources ---------------------------------------
    QString SelectedDir() const;
    QString HumanSelectedDir() const;
    QString CurrentDirName() const { return FCurrentDirName; }
    void SelectSourceButton(TBitmapSpeedButton *b);
    void DeselectButtons() { SelectSourceButton(nullptr); }
    void ShowFolderTree(const QString &folder, const QString &caption);
    bool FillSubfolders(QTreeWidgetItem *item, const QString &folder, int depth);
    static bool HasImages(const QString &folder, bool pngs);
    void FolderSelected(QTreeWidgetItem *item);
    void TVDirsChange();
    static QString GetShellFolderPath(int csidl);
    static QString GetFolderFromRegistry(int csidl);
    void PickFolder(std::function<void(bool picked)> done);
    static void AddBrowserFile(const QString &path, QStringList &list);

    void BMyPicturesClick();
    void BDesktopClick();
    void BMyDocumentsClick();
    void BUserClick();
    void DriveButtonClick(TBitmapSpeedButton *b);
    void BexplorerClick();
    void BUsersClick();
    void BOnlineClick();
    void BOsClick();
    void BOption1_2Click();
    void BOption1_0Click();
    // The chooser's answer (also the fake chooser's, at once).
    void BrowserAnswered(bool confirmed, const QStringList &paths);

    // --- switches ----------------------------------------------------------------
    void Setshowpngs(bool v);
    void Setshowimas(bool v);
    void Setshowokcancel(bool v);
    void Setimasselectables(bool v);
    bool showpngs() const { return fshowpngs; }

    // --- the image column ------------------------------------------------------
    void ListFolderImages(const QString &dir, bool pngs);
    void PageButtonClick(QPushButton *button);
    void ShowImagesPage(const QList<TFileInfo *> &files, int start);
    void ClearImageGrid();
    void ClearPageButtons();
    void ClearFileList();
    void ThumbClick(TObject *Sender);
    void ThumbMouseEnter(TObject *Sender);
    void ThumbMouseLeave(TObject *Sender);
    void ThumbLoadError(TObject *Sender);
    void BSelecAllClick();
    void BUnselectAllClick();
    void BInvertSelecClick();
    void TNextTimer();
    void TpriorTimer();
    void TShowImaTimer();
    void ImaBigMouseEnter();
    void SBImasResize();
    void PMainResize();
    void UpdateSelectionCount();
    void UpdateSelectionButtons();
    // The photo of a grid thumbnail, or null.
    TFileInfo *fileOf(const TWindowLessbasethumb *thumb) const;
    TWindowLessImagethumb *thumbOf(const QString &filename) const;

    // --- cloud sources -----------------------------------------------------------
    enum CloudService : int { cloud_facebook = 0, cloud_google = 1, cloud_instagram = 2, cloud_gps = 3 };
    void BFaceBookClick(TObject *Sender);
    void BGoogleClick(TObject *Sender);
    void BInstagramClick(TObject *Sender);
    void BGPSClick(TObject *Sender);
    // The web panel starts loading an address during a service's login;
    // the address the login ends on opens the service.
    void FacebookNavigationEnd(const QString &url);
    void GoogleNavigationEnd(const QString &url);
    void InstagramNavigationEnd(const QString &url);
    void GPSNavigationEnd(const QString &url);
    void BLogoutClick();
    void OpenService(CloudService service);
    void Recreateonlinethumbsfilenames();
    void CancelOnlineThumbs();
    bool Mustdownload(const QString &filename) const;
    void download(const QString &filename);
    void OnCloudPhotoGetted(TObject *Sender, bool cancel);
    void RefreshThumbsOfFile(const QString &path);
    // The service's root folder for its current cloud user.
    QString cloudServiceFolder(CloudService service) const;
    // The address that opens the service's authorisation page.
    QString cloudLoginAddress(CloudService service) const;

    // --- the form's controls -----------------------------------------------------
    TBitmapSpeedButton *button(const QString &name) const;
    QTreeWidget *TVDirs() const;
    QWidget *LImasBlock() const;
    QScrollArea *SBImas() const;
    QWidget *LImasPreview() const;
    QWidget *PBig() const;
    QLabel *ImaBig() const;
    QLabel *LNumSelec() const;
    QWidget *LEines() const;
    QWidget *LLogout() const;
    QWidget *Pmain() const;
    QWidget *PFileOrDir() const;
    QWidget *POkCancel() const;
    // The 39 x 38 placeholder of a cloud photo still on its way.
    static QImage IPendingToLoad();

    // --- fields ------------------------------------------------------------------
    QString facebookclouduserid, instagramclouduserid, gpsclouduserid, googleclouduserid;
    QString facebookcloudusername, instagramcloudusername, gpscloudusername, googlecloudusername;
    QString myid;
    TBitmapSpeedButton *FLastButPressed = nullptr;
    TNotifyEvent FOnButSelected;
    TBitmapSpeedButton *FCurrentBut = nullptr;
    QList<TBitmapSpeedButton *> LButDiscs;
    TFileInfo *FCurrentMouseIma = nullptr;
    bool FSelectables = false, FShowImas = false, fshowpngs = false, FShowOkCancel = false;
    TNotifyEvent FOnDirSelected;
    TOnImageUpdated OnImageUpdated;
    QString FBasedir;
    QList<TBitmapSpeedButton *> LButs;
    QList<TObject *> LOnline; // the cloud photo records listed; owned
    QString FCurrentDirName;
    QList<TObject *> LImas; // grid cells: thumbnails and the two arrows
    QString FListedDir;
    QList<QPushButton *> LButtonsDirBlock;
    QPushButton *FCurrentBlock = nullptr;
    bool FCancelLoadimas = false;
    bool floading = false;
    QList<TFileInfo *> LFiles; // owned

    QTimer *TShowIma = nullptr;
    QTimer *TNext = nullptr;
    QTimer *Tprior = nullptr;
    QTimer *TCloseNavigator = nullptr;
    CloudLogin *cloudLogin = nullptr;

    // The folder the chooser and the folder picker start in, shared by
    // every browser; and whether the chooser is open.
    static QString lastFolder;
    static bool browserOpen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The two views' viewports as watched objects: the filter tells them by
    // identity, never through their view, which may be half freed.
    QPointer<QObject> m_dirsViewport;
    QPointer<QObject> m_imasViewport;
    void wireButtons();
    void pressExplorer();
    void showMessage(const QString &text);
    // Runs a click's work: a failure is logged and shown, never left to
    // escape the handler.
    void guarded(const QString &tag, const std::function<void()> &work);
    void placeCell(QWidget *w, int n, int width, int height, int columns);
    void placePageButtons();
    int gridColumns(int width) const;
    void paintThumbState(TWindowLessImagethumb *t, const TFileInfo *fi, bool captionForErrors);
    void queueCloudPhoto(TObject *record, const QString &file);
    QString cloudPhotoFile(const TObject *record) const;
    bool askServerForList(CloudService service);

    std::unique_ptr<Ui::TWNDSelectDirectory> ui;
    QHash<const TWindowLessbasethumb *, TFileInfo *> m_thumbFiles;
    QString FDownloadError;
};
