#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTimer;
class TBitmapSpeedButton;
class TDocImageInfo;
class TFileColec;
class TWindowLessImagethumb;

namespace Ui {
class TFrmAutomatic;
}

// The photos of an automatically filled book before its pages are built:
// every readable photo of the session's photo folders as thumbnails, a page
// at a time, which the customer leaves out or takes back, rotates, features
// and orders (as gathered, by date, by name). The result is the photo list
// LImages in display order. The summary step re-parents ScaleRoot into
// itself and LEines into the main window's tool area.
class TFrmAutomatic : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TFrmAutomatic(QWidget *parent = nullptr);
    ~TFrmAutomatic() override;

    // --- called by the host -------------------------------------------------------
    // Rebuilds the photo list from the session's photo folders (earlier
    // exclusions, turns and marks go; date order) and shows the first page.
    void Init();
    // Forgets the photo under the mouse, stops the preview, removes the
    // page's controls and hides ScaleRoot.
    void deInit();
    // Drops the featured marks the current product no longer allows.
    void CheckDestacables();
    // The photo-list entry of exactly this path, or null.
    TDocImageInfo *FindIma(const QString &filename) const;
    // Shows the page of L that begins at offset.
    void LoadImas(const QStringList &L, int offset);
    // Rebuilds the visible list from the checked folders and shows page 1.
    void CBOpenDirImasClick(QObject *Sender = nullptr);
    // Shows the page of a page button.
    void BDirBlockClick(QPushButton *button);

    // Fired after every change the customer makes (inclusion, turn, mark,
    // order).
    TNotifyEvent OnChange;

    // --- handlers ---------------------------------------------------------------
    void CheckAllImaDirs();
    void RBSortOrigClick();
    void RBSortDataClick();
    void RBSortNameClick();
    void ThumbClick(TObject *Sender);
    void ThumbEnter(TObject *Sender);
    void ThumbExit(TObject *Sender);
    void ThumbRotateR(TObject *Sender);
    void ThumbRotateL(TObject *Sender);
    void turnThumb(TObject *Sender, int degrees);
    void ThumbDestaca(TObject *Sender);
    void TNextTimer();
    void TpriorTimer();
    void TShowImaTimer();
    void ImaBigMouseEnter();
    void SBChange();
    void SBImasResize();
    // The content height; places the page's controls at the scroll offset.
    float ArrangeThumbs();

    // Whether a featured photo of this path shown at angle suits the
    // product's allowed featured orientations.
    bool IsDestacable(const QString &filename, int angle) const;
    void RefreshDestacable(TWindowLessImagethumb *thumb);

    // Name order: whole numbers by value (the longer of equal numbers
    // first), numbers before other names, then locale text order.
    static int CompareFilesByName(const QString &a, const QString &b);
    // Date order, the older first: the photo list's date, else the file's.
    int CompareFilesByDate(const QString &a, const QString &b) const;

    // The thumbnails of the page shown, in order (no arrows).
    QList<TWindowLessImagethumb *> thumbs() const;
    // The thumbnail of a path on the page shown, or null.
    TWindowLessImagethumb *thumbOf(const QString &filename) const;

    // --- fields -----------------------------------------------------------------
    float ofy = 0;
    QStringList LFiles;
    // The page's controls: an optional back arrow, the thumbnails, an
    // optional forward arrow; owned.
    QList<TObject *> LImas;
    QList<QCheckBox *> LCheckBoxsImas;
    QList<QPushButton *> LButtonsDirBlock;
    QPushButton *FCurrentBlock = nullptr;
    TDocImageInfo *FCurrentMouseIma = nullptr;
    int totalimas = 0;
    // The photo list in display order; owned.
    QList<TDocImageInfo *> LImages;

    // --- controls ---------------------------------------------------------------
    QWidget *ScaleRoot = nullptr;
    QWidget *LImaDirs = nullptr;
    QCheckBox *CBShowAllImaDirs = nullptr;
    QWidget *LImasBlock = nullptr;
    QWidget *SBImas = nullptr;
    QScrollBar *SB = nullptr;
    QFrame *PBig = nullptr;
    QLabel *ImaBig = nullptr;
    QLabel *IError = nullptr;
    QWidget *LEines = nullptr;
    TBitmapSpeedButton *RBSortOrig = nullptr;
    TBitmapSpeedButton *RBSortData = nullptr;
    TBitmapSpeedButton *RBSortName = nullptr;
    QTimer *TNext = nullptr;
    QTimer *Tprior = nullptr;
    QTimer *TShowIma = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearImages();
    void clearPage();
    void clearDirBoxes();
    void clearBlockButtons();
    void placeBlockButtons();
    void AddDirCheckBox(TFileColec *fc);
    void sortBy(TBitmapSpeedButton *pressed);
    void setIncludedLook(TWindowLessImagethumb *t, const TDocImageInfo *e);
    void setExcludedLook(TWindowLessImagethumb *t);
    bool isIncludedLook(const TWindowLessImagethumb *t) const;
    TDateTime fileDate(const QString &filename) const;
    void showScrollBar(float contentHeight);

    std::unique_ptr<Ui::TFrmAutomatic> ui;
};
