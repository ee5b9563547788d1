#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QToolButton;
class TBitmapSpeedButton;
class TdtpDocument;
class TFileColec;
class TWindowLessImagethumb;
class TWNDSelectDirectory;

namespace Ui {
class TFrmImasShow;
}

// The events of the photo gallery.
using TOnShowDesc = std::function<void(const QString &Str)>;
using TOnCheckMustDownload = std::function<bool(const QString &filename)>;
using TOnDownload = std::function<void(const QString &filename)>;
using TOnNeedShowSelectDirectoryDialog = std::function<void(TNotifyEvent onok)>;

// A folder row: its remove button and the folder.
class TDuo : public TObject
{
public:
    TDuo(QToolButton *bdelete, TFileColec *fc) : bdelete(bdelete), fc(fc) {}
    QToolButton *bdelete; // not owned
    TFileColec *fc;       // the session's; not owned
};

// "Mis fotos": the photos of the session's folders as thumbnails in one
// column, in pages of imasperpage, with the folders to show, filters by
// orientation and by use, two sort orders, a larger preview after resting
// on a photo, the way to the page objects that use a photo, and drags onto
// the page. Each thumbnail shows how often the project uses its photo and
// whether it is on the server.
class TFrmImasShow : public TToolForm
{
    Q_OBJECT
public:
    explicit TFrmImasShow(QWidget *parent = nullptr);
    ~TFrmImasShow() override;

    // --- called by the designer ------------------------------------------------------
    void Init(TdtpDocument *doc);
    void checkimasstate();
    // The first photo thumbnail of the page shown whose file is filename.
    TWindowLessImagethumb *FindButton(const QString &filename) const;
    // The first photo thumbnail of the page shown with that file loads it again.
    void UserImageUpdate(const QString &filename);
    // An upload ended: the thumbnail whose id is the job's target shows it.
    void OnResourceUploaded(TObject *Sender);
    // The gallery the page objects' upload events reach, or null.
    static TFrmImasShow *&uploadListener();
    QString GetIma(int i) const;
    int NumImas() const { return int(LFiles.size()); }
    void ClearDirs();

    // --- form handlers ---------------------------------------------------------------
    void BExpDirsClick();
    void BExpDataClick();
    void BExpFiltreClick();
    void BExpUsedClick();
    void BAddDirClick();
    void BSortNameClick();
    void BSortDateClick();
    void BHelpClick();
    void CBShowAllImaDirsChange();
    void CBCalFilterChange();
    void SBChange();
    void SBImasResize();
    void TShowImaTimer();
    void TDeleterTimer();
    void TNextTimer();
    void TpriorTimer();
    void ImaBigMouseEnter();
    void BHideClick();
    void BUpClick();
    void BDownClick();

    // --- thumbnail handlers ------------------------------------------------------------
    void OnImaThumbEnter(TObject *Sender);
    void OnImaThumbExit(TObject *Sender);
    void OnImaThumbBeginDrag(TObject *Sender);
    void OnImaThumbEndDrag(TObject *Sender);
    void OnImaUsedEnter(TObject *Sender);
    void OnImaUsedExit(TObject *Sender);
    void ImaThumbClicked(TObject *Sender) {}
    void OnImaUsedClick(TObject *Sender);
    void OnImaThumbLoadError(TObject *Sender);

    // --- operations ----------------------------------------------------------------------
    void CBOpenDirImasClick();
    void BDirBlockClick(QPushButton *button);
    void LoadImas(const QStringList &L, int offset);
    float ReAlignSBIma(bool flow);
    void AddDir(const QString &dir);
    QCheckBox *AddDirCheckBox(TFileColec *fc);
    void BDeleteDirClick(QToolButton *button);
    void OnSelectDirectoryOk(TObject *Sender);
    void ClearImas();
    void ClearDirBlocks();
    void placeDirBlocks();

    // --- controls ------------------------------------------------------------------------
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    QWidget *SBImas() const;
    QScrollBar *SB() const;
    QWidget *PBig() const;
    QLabel *ImaBig() const;
    QLabel *LImaInfo() const;
    QWidget *LImasBlock() const;
    QWidget *LImaDirs() const;
    QCheckBox *CBShowAllImaDirs() const;
    QRadioButton *radio(const QString &name) const;
    // The picture a thumbnail shows when its file cannot be read.
    QImage errorPicture() const;

    // --- timers (stopped at creation) ------------------------------------------------------
    QTimer *TShowIma = nullptr;
    QTimer *TDeleter = nullptr;
    QTimer *TNext = nullptr;
    QTimer *Tprior = nullptr;

    // --- fields ----------------------------------------------------------------------------
    TdtpDocument *doc = nullptr;
    int FSorttype = 1;
    QPointer<QToolButton> _BToDelete;
    float ofy = 0;
    QStringList LFiles;
    TNotifyEvent FonNeedHide;
    TOnNeedShowSelectDirectoryDialog FOnNeedShowSelectDirectoryDialog;
    TNotifyEvent FOnNeedHideSelectDirectoryDialog;
    QPushButton *FCurrentBlock = nullptr;
    TOnShowDesc FOnShowDesc;
    TOnCheckMustDownload FOnCheckMustDownload;
    TOnDownload FOnDownload;
    int FCurrentThumbSelectedIndex = -1;
    // The items of the page shown: arrows (TBitmapSpeedButton) and
    // thumbnails, owned.
    QList<TObject *> LImas;
    QList<QCheckBox *> LCheckBoxsImas;       // owned by the folder area
    QList<QPushButton *> LButtonsDirBlock;   // owned by the page button area

    // The thumbnail of LImas at i, or null for an arrow.
    TWindowLessImagethumb *thumbAt(int i) const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void FormDestroy();
    void toggleGroup(TBitmapSpeedButton *b, QWidget *group);
    TBitmapSpeedButton *makeArrow(bool next);
    // The widget of an item of LImas.
    QWidget *itemWidget(TObject *item) const;
    void hidePreview();
    void relayRows();
    bool hasFolderRow(const QCheckBox *cb) const;
    void withoutSignals(QObject *o, const std::function<void()> &fn);
    void showMessage(const QString &text);

    std::unique_ptr<Ui::TFrmImasShow> ui;
    // The panel's root may be torn down with the designer's before the
    // panel: then its controls are gone and only the objects are freed.
    QPointer<QWidget> controlsAlive;
    QPointer<QWidget> previewAlive;
};

// Holds a TBitmapSpeedButton arrow as an item of TFrmImasShow::LImas.
class GalleryArrow : public TObject
{
public:
    GalleryArrow(TBitmapSpeedButton *b, bool next);
    ~GalleryArrow() override;
    TBitmapSpeedButton *button;
    bool next;

private:
    QPointer<QObject> alive; // the button goes with the thumbnail area

};
