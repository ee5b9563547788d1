#pragma once

#include "tobject.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class TBitmapSpeedButton;
class TWindowLessImagethumb;

// The block captions of a photo list of count photos shown perBlock at a
// time: "1-50", "51-100", "101-120".
QStringList stripBlockCaptions(int count, int perBlock);

// The strip's content height for items (arrows and photos) of height h.
float stripContentHeight(int items, float h);

// The scroll offset kept inside the content: never below 0, and never
// further than content minus the strip's visible height.
float clampStripOffset(float ofy, float total, float visibleHeight);

// The preview's picture size for a picture of w x h on a main window of
// mainW x mainH: 380 x 280 on a 1680 x 1050 window, the picture's aspect kept.
QSize stripPreviewSize(int w, int h, int mainW, int mainH);

// The preview's caption: the file name without folder, a line break and the
// date, or the date alone for a photo without a name.
QString stripPreviewCaption(const QString &file, const QString &date);

// The angle that a photo's EXIF orientation asks for (0 when unreadable).
int exifAngleOfFile(const QString &file);

// A vertical strip of photos shown one block at a time, with a row of
// block buttons, arrows to the neighbouring blocks, a scaled column that
// enlarges the photo pointed at and a delayed preview beside it. The
// cover step and the theme variables step show the customer's photos in it
// so that they can be dragged onto the page or a photo variable.
class PhotoStrip : public QFrame, public TObject
{
    Q_OBJECT
public:
    explicit PhotoStrip(QWidget *parent = nullptr);
    ~PhotoStrip() override;

    // The photos, each once, in order; rebuilds the block buttons and shows
    // the first block.
    void setFiles(const QStringList &files);
    // Frees the strip's items and the block buttons.
    void clear();

    void BlockClick(QPushButton *b);
    void FillStrip(const QStringList &files, int start);
    float LayoutStrip(bool animate);
    void ClearStrip();
    void TNextTimer();
    void TpriorTimer();
    void TShowImaTimer();
    void ThumbEnter(TObject *sender);
    void ThumbLeave(TObject *sender);
    void ThumbBeginDrag(TObject *sender);
    void ThumbEndDrag(TObject *sender);
    void SBChange();
    void SBImasResize();
    // The selection and the preview go (the step leaves).
    void resetSelection();
    void hidePreview();

    // The group size; the configured imasperpage unless set.
    int perBlock() const;
    void setPerBlock(int n) { fperBlock = n; }

    // The hint shown over a photo pointed at.
    QString hintText;
    // The angle another window keeps for a photo, when it knows the file.
    std::function<std::optional<int>(const QString &file)> FindAngle;
    // The main window's size that scales the preview; its own size by default.
    std::function<QSize()> MainSize;

    QStringList LFiles;
    QList<QPushButton *> LButtonsDirBlock;
    QPushButton *FCurrentBlock = nullptr;
    QList<TObject *> Limas;
    int FCurrentThumbSelectedIndex = -1;
    float ofy = 0;

    QWidget *LImasBlock = nullptr;
    QWidget *SBImas2 = nullptr;
    QWidget *SBImas = nullptr;
    QScrollBar *SB = nullptr;
    QFrame *PBig = nullptr;
    QLabel *ImaBig = nullptr;
    QLabel *LImaInfo = nullptr;
    QTimer *TShowIma = nullptr;
    QTimer *TNext = nullptr;
    QTimer *Tprior = nullptr;

    // The photo thumbnails shown, top to bottom.
    QList<TWindowLessImagethumb *> thumbs() const;
    TWindowLessImagethumb *thumbAt(int i) const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TBitmapSpeedButton *makeArrow(bool next);
    int angleOf(const QString &file) const;
    void placePreview(int x, int y);
    void placeBlockButtons();
    int fperBlock = 0;
    QPointer<QFrame> m_bigAlive; // the preview lives in the window while shown
};
