#pragma once

#include "tobject.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class TBitmapSpeedButton;
class TFileColec;
class TFileInfo;
class TWindowLessImagethumb;
class TWindowLessbasethumb;

namespace Ui {
class TWNDFileColecProps;
}

// The panel that shows one image selection of the image selection step: its
// name (editable), its folder and its photos as thumbnails, a block of at
// most imasperpage photos at a time, each of which can be ticked or
// unticked. It never changes the step's lists: it reports through its
// three events. Its root "LO" goes into the step while a selection is shown.
class TWNDFileColecProps : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TWNDFileColecProps(QWidget *parent = nullptr);
    ~TWNDFileColecProps() override;

    // Shows the selection fc (not owned) from its first block.
    void Init(TFileColec *fc);

    void BlockClick(QPushButton *button);
    // One page: the photos files[start …] (at most imasperpage), with a
    // prior arrow when start > 0 and a next arrow when photos follow.
    void ShowBlock(const QList<std::shared_ptr<TFileInfo>> &files, int start);
    void ThumbClick(TObject *Sender);
    void ThumbLoadError(TObject *Sender);
    void PriorArrowClick();
    void NextArrowClick();
    void TpriorTimer();
    void TNextTimer();
    void SBImasResize();
    void BDeleteClick();
    void ClearThumbs();
    void ClearBlockButtons();

    // The photo of a thumbnail of the page shown, or null.
    TFileInfo *fileOf(const TWindowLessbasethumb *thumb) const;
    // The thumbnails of the page shown, in slot order.
    QList<TWindowLessImagethumb *> thumbs() const;

    // --- controls ---
    QWidget *LO() const;
    QLineEdit *EName() const;
    QLabel *LDir() const;
    QWidget *LImasBlock() const;
    QScrollArea *SBImas() const;
    QLabel *IError() const;
    TBitmapSpeedButton *BDelete() const;

    // --- fields ---
    TFileColec *fc = nullptr;
    // The page's controls in slot order: the prior arrow, the thumbnails,
    // the next arrow; owned.
    QList<TObject *> LImas;
    QList<QPushButton *> LButtonsDirBlock;
    QPushButton *FCurrentBlock = nullptr;
    TNotifyEvent FOnDelete;
    TNotifyEvent FOnNameChange;
    TNotifyEvent FOnselectionChange;
    // The events as the step sets them (published properties over the fields).
    TNotifyEvent &OnDelete = FOnDelete;
    TNotifyEvent &OnNameChange = FOnNameChange;
    TNotifyEvent &OnselectionChange = FOnselectionChange;
    QTimer *Tprior = nullptr;
    QTimer *TNext = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintThumb(TWindowLessImagethumb *t, const TFileInfo *fi);
    void placeBlockButtons();
    void placeSlot(QWidget *w, int slot, int width, int height, int columns);
    int columnsFor(int width) const;

    std::unique_ptr<Ui::TWNDFileColecProps> ui;
    QPointer<QWidget> m_root;
};
