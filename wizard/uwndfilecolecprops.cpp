/*
 * Shows the photos of one selection as thumbnails, a block at a time, and lets the customer tick
 * them, edit the selection's name or ask for its deletion. Init takes the selection, makes the
 * block buttons and clicks the first; a block click goes through ShowBlock, which rebuilds
 * thumbnails and page arrows in LImas. An arrow only starts a timer, whose tick turns the block
 * through that same click. Ticks and load errors are written straight into the selection's own
 * TFileInfo entries, so the selection must outlive what is shown, and the owner hears of changes
 * through the FOn callbacks.
 */
#include "uwndfilecolecprops.h"

#include "ui_uwndfilecolecprops.h"

#include "blockpaging.h"
#include "busyscope.h"
#include "imageprobe.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int thumbWidth = 115;
constexpr int thumbHeight = 135;

// Forces the top byte to FF, so the colour is opaque whatever its alpha: 61, 106, 154 becomes
// 0xFF3D6A9A.
quint32 argbOf(const QColor &c)
{
    return 0xFF000000u | (c.rgb() & 0x00FFFFFFu);
}

// A page arrow: the button lives on the page and goes with it.
class PageArrow : public TObject
{
public:
    explicit PageArrow(TBitmapSpeedButton *b) : button(b) {}
    // The button's parent may have destroyed it already; the QPointer is then null and the delete
    // does nothing, so it is not freed twice.
    ~PageArrow() override { delete button.data(); }
    QPointer<TBitmapSpeedButton> button;
};

// The thumbnails' photos, per panel; a thumbnail is no QObject.
QHash<const TWindowLessbasethumb *, TFileInfo *> &thumbFiles()
{
    // One map serves every panel in the program. The values are borrowed pointers, and ClearThumbs
    // takes an entry out before its thumbnail goes, so no dead address stays behind as a key.
    static QHash<const TWindowLessbasethumb *, TFileInfo *> files;
    return files;
}

} // namespace

TWNDFileColecProps::TWNDFileColecProps(QWidget *parent) : QWidget(parent), ui(new Ui::TWNDFileColecProps)
{
    ui->setupUi(this);
    m_root = ui->LO;
    ui->IError->setPixmap(QPixmap::fromImage(TWindowLessbasethumb::errorPicture()));
    Tprior = new QTimer(this);
    Tprior->setObjectName(QStringLiteral("Tprior"));
    Tprior->setInterval(100);
    connect(Tprior, &QTimer::timeout, this, [this] { TpriorTimer(); });
    TNext = new QTimer(this);
    TNext->setObjectName(QStringLiteral("TNext"));
    TNext->setInterval(100);
    connect(TNext, &QTimer::timeout, this, [this] { TNextTimer(); });
    connect(ui->EName, &QLineEdit::textChanged, this, [this] {
        if (FOnNameChange)
            FOnNameChange(this);
    });
    ui->BDelete->OnClick = [this](TObject *) { BDeleteClick(); };
    // The viewport is watched, not the scroll area, because columnsFor counts columns from the
    // viewport's width.
    ui->SBImas->viewport()->installEventFilter(this);
    // The block buttons follow the bar's width, known only once laid out.
    ui->LImasBlock->installEventFilter(this);
    RegisterReadyForm(this);
}

TWNDFileColecProps::~TWNDFileColecProps()
{
    // The timers stop first so that no tick turns a block while the lists are being emptied; the
    // clearing runs here, while ui still exists.
    Tprior->stop();
    TNext->stop();
    ClearThumbs();
    ClearBlockButtons();
}

QWidget *TWNDFileColecProps::LO() const
{
    return ui->LO;
}
QLineEdit *TWNDFileColecProps::EName() const
{
    return ui->EName;
}
QLabel *TWNDFileColecProps::LDir() const
{
    return ui->LDir;
}
QWidget *TWNDFileColecProps::LImasBlock() const
{
    return ui->LImasBlock;
}
QScrollArea *TWNDFileColecProps::SBImas() const
{
    return ui->SBImas;
}
QLabel *TWNDFileColecProps::IError() const
{
    return ui->IError;
}
TBitmapSpeedButton *TWNDFileColecProps::BDelete() const
{
    return ui->BDelete;
}

// Only looks on: the event is passed to the base class after the layout work, so the watched
// widget still gets its resize.
bool TWNDFileColecProps::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == ui->SBImas->viewport())
        SBImasResize();
    else if (event->type() == QEvent::Resize && watched == ui->LImasBlock)
        placeBlockButtons();
    return QWidget::eventFilter(watched, event);
}

// The selection is borrowed, and null empties the panel. When the root widget has gone, only the
// lists are cleared, since the ui widgets can no longer be touched.
void TWNDFileColecProps::Init(TFileColec *selection)
{
    // 1.
    fc = selection;
    if (!m_root) {
        ClearThumbs();
        ClearBlockButtons();
        return;
    }
    {
        // The name shown is no change of the customer's.
        const QSignalBlocker quiet(ui->EName);
        ui->EName->setText(fc ? fc->name : QString());
    }
    ui->LDir->setText(fc ? fc->humandir : QString());
    ClearThumbs();
    ClearBlockButtons();
    if (!fc)
        return;
    // 2.
    const int p = photosPerBlockSetting();
    const int count = int(fc->lfiles.size());
    // One button per started block: with 120 photos and p at 50 the blocks start at 1, 51 and 101,
    // and 151 ends the loop. An empty selection makes no button and shows nothing. The loop needs
    // p of at least 1 to end, and qint64 keeps the product from overflowing.
    for (int i = 0; 1 + qint64(i) * p <= count; ++i) {
        QPushButton *b = addBlockButton(LButtonsDirBlock, ui->LImasBlock, blockCaption(1 + i * p, p, count),
                                        QStringLiteral("Block%1").arg(i), BlockCaptionSize::Default,
                                        [this](QPushButton *clicked) { BlockClick(clicked); });
        // The first block can be shown before the other buttons exist, because ShowBlock decides
        // on its next arrow from the number of files, not of buttons.
        if (i == 0)
            BlockClick(b);
    }
    // 3.
    if (LButtonsDirBlock.size() < 2) {
        // A single block leaves nothing to choose, so the bar is hidden.
        ui->LImasBlock->hide();
    } else {
        placeBlockButtons();
        ui->LImasBlock->show();
    }
}

void TWNDFileColecProps::placeBlockButtons()
{
    if (LButtonsDirBlock.size() < 2)
        return;
    // Placed by the bar's width now, and again at every resize: the bar
    // may not have its width yet when a selection is shown.
    // Rows of columns buttons' room; a caption wider than a button's 50
    // widens it, and the bar grows to hold every row it makes.
    const int columns = std::max(1, (ui->LImasBlock->width() - 30) / 50);
    // A bar 530 wide gives (530 - 30) / 50 = 10 columns, so 500 of room; a bar without a width yet
    // counts as one column.
    const int rows = layBlockButtons(LButtonsDirBlock, columns * 50);
    // The whole-number division makes steps of 20 buttons: 45 buttons give 2 * 20 + 25 = 65 as the
    // height handed on with the row count.
    const int height = blockBarHeight(int(LButtonsDirBlock.size() / 20) * 20 + 25, rows);
    // Setting the height resizes the bar, which leads back here through eventFilter; the test ends
    // that round once the height is right.
    if (ui->LImasBlock->minimumHeight() != height || ui->LImasBlock->maximumHeight() != height)
        ui->LImasBlock->setFixedHeight(height);
}

void TWNDFileColecProps::BlockClick(QPushButton *button)
{
    if (!fc)
        return;
    FCurrentBlock = button;
    // The button's place in the list gives the first photo: the third button with 50 photos a
    // block starts at index 100.
    ShowBlock(fc->lfiles, int(LButtonsDirBlock.indexOf(button)) * photosPerBlockSetting());
    markCurrentBlock(LButtonsDirBlock, FCurrentBlock);
}

int TWNDFileColecProps::columnsFor(int width) const
{
    // A viewport 512 wide holds (512 - 20) / (115 + 8) = 4 columns. The minimum of 1 matters
    // because callers divide by the result.
    return std::max(1, (ui->SBImas->viewport()->width() - 20) / (width + 8));
}

void TWNDFileColecProps::placeSlot(QWidget *w, int slot, int width, int height, int columns)
{
    placeGridCell(w, slot, width, height, columns);
}

void TWNDFileColecProps::paintThumb(TWindowLessImagethumb *t, const TFileInfo *fi)
{
    const ThumbnailColours colours = thumbnailColours();
    t->beginupdate();
    t->setbackcolor(argbOf(fi->selected ? colours.selectedBck : colours.unselectedBck));
    t->setpencolor(argbOf(fi->selected ? colours.selected : colours.unselected));
    t->setbmopacity(fi->selected ? 1.0f : 0.7f);
    // A failed photo keeps its name visible though it is not ticked, so the customer can tell
    // which file it was.
    const bool caption = fi->selected || fi->error;
    t->setText(caption ? ExtractFileName(fi->filename) : QString());
    t->setTextVisible(caption);
    t->endupdate();
    t->repaint();
}

// Start is an index into files. Arrows take a grid slot like the photos, and slots are handed out
// in the order of LImas; SBImasResize relies on this when it uses the list index as the slot.
void TWNDFileColecProps::ShowBlock(const QList<std::shared_ptr<TFileInfo>> &files, int start)
{
    // 1.
    Twndscreencontroller *main = wndscreencontroller();
    BusyScope busy(main);
    // The block buttons stay disabled until the block is complete, so that another block cannot be
    // chosen halfway through.
    ui->LImasBlock->setEnabled(false);
    ClearThumbs();
    ui->SBImas->verticalScrollBar()->setValue(0);
    QWidget *content = ui->SBImas->widget();
    const int p = photosPerBlockSetting();
    const int columns = columnsFor(thumbWidth);
    int slot = 0;
    auto arrow = [&](bool next) {
        auto *b = new TBitmapSpeedButton(content);
        b->setObjectName(next ? QStringLiteral("NextArrow") : QStringLiteral("PriorArrow"));
        if (main)
            if (auto *model = qobject_cast<TBitmapSpeedButton *>(
                    main->control(next ? QStringLiteral("Inextarrow2") : QStringLiteral("IPriorarrow2"))))
                Twndscreencontroller::AssignButtonArrow(b, model);
        if (b->text().isEmpty()) {
            // Without the main window's arrow: a plain arrow of our own.
            b->settext(next ? QStringLiteral("›") : QStringLiteral("‹"));
            b->SetTextVisible(true);
            b->SetBackgroundColor(QColor(61, 106, 154));
            b->SetBackgroundOverColor(QColor(79, 128, 180));
            b->SetTextColor(Qt::white);
            b->SetTextOverColor(Qt::white);
            QFont f = b->font();
            f.setPointSize(36);
            b->Setfont(f);
        }
        b->resize(thumbWidth, thumbHeight);
        // The timer turns the page once the arrow's click is over.
        b->OnClick = [this, next](TObject *) { next ? NextArrowClick() : PriorArrowClick(); };
        placeSlot(b, slot++, thumbWidth, thumbHeight, columns);
        b->show();
        LImas.append(new PageArrow(b));
    };
    // 2.
    if (start > 0)
        arrow(false);
    // 3.
    int i = start;
    // With 120 files and 50 a block, start 50 stops at 100 and leaves files for a next arrow;
    // start 100 stops at 120 and gets none.
    for (; i < files.size() && i < start + p; ++i) {
        TFileInfo *fi = files[i].get();
        if (main)
            main->progress(float(100.0 * (i - start + 1) / p), false);
        auto *t = new TWindowLessImagethumb(false);
        thumbFiles().insert(t, fi);
        t->FOnLoadError = [this](TObject *s) { ThumbLoadError(s); };
        t->FOnClick = [this](TObject *s) { ThumbClick(s); };
        t->Setwidth(thumbWidth);
        t->Setheight(thumbHeight);
        t->setradius(15);
        t->setmarginsL(5);
        t->setmarginsR(5);
        t->setmarginsT(5);
        t->setmarginsB(25);
        t->HideNum();
        t->setdragmode(false);
        t->ffilename = fi->filename;
        int orientation = 0;
        // A file without a readable orientation is shown unturned.
        const int angle = ExifOrientationOfFile(fi->filename, orientation) ? exifOrientationAngle(orientation) : 0;
        try {
            // The request is refused at once for a file that is there and
            // holds no picture; one that has gone fails at the first paint.
            QFile file(fi->filename);
            if (file.open(QIODevice::ReadOnly) && !HasImageSignature(file, ExtractFileExt(fi->filename)))
                throw std::runtime_error("not a picture");
            t->LoadFromfile(true, fi->filename, true, false, angle);
        } catch (const std::exception &) {
            // The refusal above and a failing load both end here: the error picture is shown and
            // the tick removed, and ThumbClick will not set it again.
            t->setbm(ui->IError->pixmap().toImage());
            fi->error = true;
            fi->selected = false;
        }
        QWidget *cell = t->getvisualcontrol();
        cell->setParent(content);
        placeSlot(cell, slot++, thumbWidth, thumbHeight, columns);
        // Changing a widget's parent hides it, so show has to come after setParent.
        cell->show();
        // Painted after the load, because the caption depends on the error flag set there.
        paintThumb(t, fi);
        LImas.append(t);
    }
    // 4.
    if (i < files.size())
        arrow(true);
    // Rounds up to whole rows: 52 slots in 4 columns make 13 rows, and 13 * 143 + 5 gives a
    // content height of 1864.
    const int rows = (slot + columns - 1) / columns;
    content->resize(std::max(ui->SBImas->viewport()->width(), 1), rows * (thumbHeight + 8) + 5);
    // 6.
    if (main)
        main->progress(0, false);
    ui->LImasBlock->setEnabled(true);
}

void TWNDFileColecProps::SBImasResize()
{
    if (!IsFormReady(this) || LImas.size() < 2)
        return;
    int w = thumbWidth, h = thumbHeight;
    // The size is read from the second entry because the first may be the prior arrow; if the
    // second is an arrow, the default size stays.
    if (auto *t = dynamic_cast<TWindowLessbasethumb *>(LImas[1])) {
        w = int(t->width());
        h = int(t->height());
    }
    const int columns = columnsFor(w);
    for (int k = 0; k < LImas.size(); ++k) {
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(LImas[k]))
            placeSlot(t->getvisualcontrol(), k, w, h, columns);
        else if (auto *a = dynamic_cast<PageArrow *>(LImas[k]); a && a->button)
            placeSlot(a->button, k, w, h, columns);
    }
    const int rows = (int(LImas.size()) + columns - 1) / columns;
    ui->SBImas->widget()->resize(std::max(ui->SBImas->viewport()->width(), 1), rows * (h + 8) + 5);
}

TFileInfo *TWNDFileColecProps::fileOf(const TWindowLessbasethumb *thumb) const
{
    // The map is shared between panels, so the thumbnail must also be in this panel's own list;
    // otherwise the answer is null.
    return LImas.contains(const_cast<TWindowLessbasethumb *>(thumb)) ? thumbFiles().value(thumb, nullptr) : nullptr;
}

QList<TWindowLessImagethumb *> TWNDFileColecProps::thumbs() const
{
    QList<TWindowLessImagethumb *> l;
    for (TObject *o : LImas)
        if (auto *t = dynamic_cast<TWindowLessImagethumb *>(o))
            l.append(t);
    return l;
}

// Flips the tick of a good photo and repaints it. A failed photo stays unticked, yet
// FOnselectionChange is called for it too.
void TWNDFileColecProps::ThumbClick(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    TFileInfo *fi = t ? fileOf(t) : nullptr;
    if (!fi)
        return;
    if (!fi->error)
        fi->selected = !fi->selected;
    // The caption follows the tick alone here: a failed photo's name goes.
    const ThumbnailColours colours = thumbnailColours();
    t->beginupdate();
    t->setbackcolor(argbOf(fi->selected ? colours.selectedBck : colours.unselectedBck));
    t->setpencolor(argbOf(fi->selected ? colours.selected : colours.unselected));
    t->setbmopacity(fi->selected ? 1.0f : 0.7f);
    t->setText(fi->selected ? ExtractFileName(fi->filename) : QString());
    t->setTextVisible(fi->selected);
    t->endupdate();
    t->repaint();
    if (FOnselectionChange)
        FOnselectionChange(this);
}

// Serves loads that fail after the request was accepted, such as a file that has gone by the first
// paint.
void TWNDFileColecProps::ThumbLoadError(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    TFileInfo *fi = t ? fileOf(t) : nullptr;
    if (!fi)
        return;
    t->setbm(ui->IError->pixmap().toImage());
    fi->error = true;
    fi->selected = false;
}

// Turning the block at once would reach ClearThumbs, which deletes the very button whose click is
// still running; hence the timer.
void TWNDFileColecProps::PriorArrowClick()
{
    Tprior->start();
}

void TWNDFileColecProps::NextArrowClick()
{
    TNext->start();
}

void TWNDFileColecProps::TpriorTimer()
{
    // The step of -1 goes back one block from FCurrentBlock, and BlockClick then rebuilds the
    // thumbnails and marks the new button.
    turnBlock(Tprior, LButtonsDirBlock, FCurrentBlock, -1, [this](QPushButton *b) { BlockClick(b); });
}

void TWNDFileColecProps::TNextTimer()
{
    turnBlock(TNext, LButtonsDirBlock, FCurrentBlock, 1, [this](QPushButton *b) { BlockClick(b); });
}

void TWNDFileColecProps::BDeleteClick()
{
    // Nothing is deleted here; the panel only passes the wish on to its owner.
    if (FOnDelete)
        FOnDelete(this);
}

// Thumbnails go through their own dispose, after their map entry is removed; what remains are
// arrows, whose deletion takes the button along.
void TWNDFileColecProps::ClearThumbs()
{
    for (TObject *o : LImas) {
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(o)) {
            thumbFiles().remove(t);
            TWindowLessbasethumb::dispose(t);
        } else {
            delete o;
        }
    }
    LImas.clear();
}

// With deleteLater a button lives on until control is back in the event loop, so one whose click
// is still being handled is not destroyed under it. The pointers are dropped even when the bar has
// gone.
void TWNDFileColecProps::ClearBlockButtons()
{
    // The bar may have gone with a host that held the panel's root.
    if (m_root)
        for (QPushButton *b : LButtonsDirBlock)
            b->deleteLater();
    LButtonsDirBlock.clear();
    FCurrentBlock = nullptr;
}
