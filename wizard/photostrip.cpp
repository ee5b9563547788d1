/*
 * Shows a list of photos as a vertical strip, one block at a time, with an enlarged preview beside
 * the photo under the pointer. setFiles makes the block buttons and clicks the first; BlockClick
 * has FillStrip rebuild Limas, and LayoutStrip places its items. Scroll bar, wheel and resizing
 * all meet in the offset ofy, which LayoutStrip clamps. FCurrentThumbSelectedIndex is an index
 * into Limas, arrows included, so it is reset whenever Limas is rebuilt. Hovering a photo starts
 * TShowIma, whose timeout loads and shows the preview.
 */
#include "photostrip.h"

#include "datetime.h"
#include "exceptions.h"
#include "galleryhover.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "rounding.h"
#include "shelllog.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "ufrmimasshow.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"

#include <QEvent>
#include <QFileInfo>
#include "blockpaging.h"
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

// One caption for each started block: 45 photos at 20 a block start at 1, 21 and 41, giving three.
// A perBlock that is not positive would never end the loop, hence the early return.
QStringList stripBlockCaptions(int count, int perBlock)
{
    QStringList out;
    if (perBlock <= 0)
        return out;
    for (int k = 1; k <= count; k += perBlock)
        out << blockCaption(k, perBlock, count);
    return out;
}

// Each item counts at the resting scale of 0.7, plus one spare slot that leaves room for the
// selected photo at full size: 10 items of height 100 give 770.
float stripContentHeight(int items, float h)
{
    return float((items + 1) * double(h) * 0.7);
}

// Keeps the end of the strip from rising above the bottom of the view. With total 770 and 400
// visible, an offset of 500 becomes 370; a strip shorter than the view goes back to 0.
float clampStripOffset(float ofy, float total, float visibleHeight)
{
    if (ofy < 0)
        return 0;
    if (ofy > 0 && total - ofy < visibleHeight)
        return std::max(0.f, total - visibleHeight);
    return ofy;
}

// Fits the photo into a box of 380 x 280 that scales with a main window of 1680 x 1050. A 4000 x
// 3000 photo first gets 380 x 285, which is too tall, so the height becomes 280 and the width 373.
QSize stripPreviewSize(int w, int h, int mainW, int mainH)
{
    if (w <= 0 || h <= 0)
        return {};
    const double W = 380.0 * mainW / 1680.0;
    const double H = 280.0 * mainH / 1050.0;
    int width, height;
    if (h < w) {
        width = roundHalfEvenInt(W);
        height = roundHalfEvenInt(width / (double(w) / h));
        if (roundHalfEvenInt(H) < height) {
            height = roundHalfEvenInt(H);
            width = roundHalfEvenInt(height / (double(h) / w));
        }
    } else {
        height = roundHalfEvenInt(H);
        width = roundHalfEvenInt(height / (double(h) / w));
        if (roundHalfEvenInt(W) < width) {
            width = roundHalfEvenInt(W);
            height = roundHalfEvenInt(width / (double(w) / h));
        }
    }
    return {width, height};
}

QString stripPreviewCaption(const QString &file, const QString &date)
{
    const QString name = ExtractFileName(file);
    return name.isEmpty() ? date : name + QLatin1Char('\n') + date;
}

// A file without a readable orientation counts as upright, so callers need no error handling.
int exifAngleOfFile(const QString &file)
{
    int o = 0;
    try {
        if (!ExifOrientationOfFile(file, o))
            return 0;
    } catch (const std::exception &) {
        return 0;
    }
    return exifOrientationAngle(o);
}

// ------------------------------------------------------------------ the widget

PhotoStrip::PhotoStrip(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Limas2"));
    LImasBlock = new QWidget(this);
    LImasBlock->setObjectName(QStringLiteral("LImasBlock"));
    LImasBlock->hide();
    SBImas2 = new QWidget(this);
    SBImas2->setObjectName(QStringLiteral("SBImas2"));
    SBImas = new QWidget(SBImas2);
    SBImas->setObjectName(QStringLiteral("SBImas"));
    // SBImas, PBig and the strip itself all report to eventFilter, which does the geometry, the
    // wheel and the hiding of the preview.
    SBImas->installEventFilter(this);
    SB = new QScrollBar(Qt::Vertical, SBImas2);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSingleStep(15);
    SB->hide();
    connect(SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    PBig = new QFrame(this);
    PBig->setObjectName(QStringLiteral("PBig"));
    PBig->setProperty("StyleLookup", QStringLiteral("panelstyle"));
    PBig->setStyleSheet(QStringLiteral("QFrame#PBig { background: white; border: 1px solid #9aa4ad; }"));
    ImaBig = new QLabel(PBig);
    ImaBig->setObjectName(QStringLiteral("ImaBig"));
    ImaBig->setScaledContents(true);
    LImaInfo = new QLabel(PBig);
    LImaInfo->setObjectName(QStringLiteral("LImaInfo"));
    LImaInfo->setAlignment(Qt::AlignCenter);
    PBig->hide();
    PBig->installEventFilter(this);
    // placePreview can hand PBig to the surrounding window, which may destroy it before the strip;
    // this is tested before PBig is touched in hidePreview and in the destructor.
    m_bigAlive = PBig;
    TShowIma = new QTimer(this);
    TShowIma->setObjectName(QStringLiteral("TShowIma"));
    TShowIma->setInterval(1000);
    connect(TShowIma, &QTimer::timeout, this, [this] { TShowImaTimer(); });
    TNext = new QTimer(this);
    TNext->setObjectName(QStringLiteral("TNext"));
    TNext->setInterval(100);
    connect(TNext, &QTimer::timeout, this, [this] { TNextTimer(); });
    Tprior = new QTimer(this);
    Tprior->setObjectName(QStringLiteral("Tprior"));
    Tprior->setInterval(100);
    connect(Tprior, &QTimer::timeout, this, [this] { TpriorTimer(); });
    installEventFilter(this);
}

PhotoStrip::~PhotoStrip()
{
    TShowIma->stop();
    // Thumbs go through their own dispose, other items through delete; ClearStrip keeps the same
    // distinction.
    for (TObject *item : Limas) {
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(item))
            TWindowLessbasethumb::dispose(t);
        else
            delete item;
    }
    Limas.clear();
    // While PBig is still a child of the strip, Qt deletes it with the strip; only one that has
    // moved to another parent is deleted here.
    if (m_bigAlive && PBig->parentWidget() != this)
        delete PBig;
}

int PhotoStrip::perBlock() const
{
    return fperBlock > 0 ? fperBlock : photosPerBlockSetting();
}

int PhotoStrip::angleOf(const QString &file) const
{
    // An angle of 0 from FindAngle is an answer too; only an empty optional leads on to the file's
    // EXIF data.
    if (FindAngle)
        if (const std::optional<int> a = FindAngle(file))
            return *a;
    return exifAngleOfFile(file);
}

QList<TWindowLessImagethumb *> PhotoStrip::thumbs() const
{
    QList<TWindowLessImagethumb *> out;
    for (TObject *item : Limas)
        if (auto *t = dynamic_cast<TWindowLessImagethumb *>(item))
            out << t;
    return out;
}

// Gives null for an index outside Limas, such as the -1 of no selection, and for an arrow.
TWindowLessImagethumb *PhotoStrip::thumbAt(int i) const
{
    return i >= 0 && i < Limas.size() ? dynamic_cast<TWindowLessImagethumb *>(Limas[i]) : nullptr;
}

// Repeated paths are dropped and the first place of each is kept, so the numbers on the photos
// count distinct files.
void PhotoStrip::setFiles(const QStringList &files)
{
    LFiles.clear();
    for (const QString &f : files)
        if (!LFiles.contains(f))
            LFiles << f;
    // Reset before the buttons are deleted, so it never points to a deleted one.
    FCurrentBlock = nullptr;
    qDeleteAll(LButtonsDirBlock);
    LButtonsDirBlock.clear();
    const QStringList captions = stripBlockCaptions(int(LFiles.size()), perBlock());
    for (int k = 0; k < captions.size(); ++k)
        addBlockButton(LButtonsDirBlock, LImasBlock, captions[k], QStringLiteral("Block%1").arg(k),
                       BlockCaptionSize::TenPixels, [this](QPushButton *b) { BlockClick(b); });
    if (!LButtonsDirBlock.isEmpty())
        BlockClick(LButtonsDirBlock.first());
    placeBlockButtons();
    LImasBlock->setVisible(LButtonsDirBlock.size() >= 2);
    // With no files there is no button to click, so the photos of the previous list have to be
    // removed here.
    if (LFiles.isEmpty())
        ClearStrip();
    // The column sits below the block row.
    QResizeEvent e(size(), size());
    // Runs the resize branch by hand: the strip's size has not changed, but the height of the
    // block row may have.
    eventFilter(this, &e);
}

void PhotoStrip::placeBlockButtons()
{
    // Four buttons' room a row, within the strip; a caption wider than a
    // button's 50 widens it, and the bar grows to hold every row it makes.
    const int blocks = int(LButtonsDirBlock.size());
    const int rowWidth = width() > 0 ? std::min(4 * 50, width()) : 4 * 50;
    const int rows = layBlockButtons(LButtonsDirBlock, rowWidth);
    // A single block needs no bar. For 9 blocks the base height passed on is 2 * 20 + 25 = 65.
    LImasBlock->setFixedHeight(blocks >= 2 ? blockBarHeight((blocks / 4) * 20 + 25, rows) : 0);
}

void PhotoStrip::clear()
{
    ClearStrip();
    FCurrentBlock = nullptr;
    qDeleteAll(LButtonsDirBlock);
    LButtonsDirBlock.clear();
    LFiles.clear();
    LImasBlock->hide();
}

void PhotoStrip::BlockClick(QPushButton *b)
{
    FCurrentBlock = b;
    // The button's position gives the first file: the third button at 20 a block starts at index
    // 40. perBlock() must still give the value the buttons were made with.
    FillStrip(LFiles, int(LButtonsDirBlock.indexOf(b)) * perBlock());
    markCurrentBlock(LButtonsDirBlock, b);
}

TBitmapSpeedButton *PhotoStrip::makeArrow(bool next)
{
    auto *b = new TBitmapSpeedButton(SBImas);
    b->setObjectName(next ? QStringLiteral("NextArrow") : QStringLiteral("PriorArrow"));
    b->resize(60, 30);
    // Without a main window, or without a model button of that name, the arrow keeps its plain
    // look and still works.
    if (Twndscreencontroller *main = wndscreencontroller())
        if (auto *model = qobject_cast<TBitmapSpeedButton *>(
                main->control(next ? QStringLiteral("INextArrow") : QStringLiteral("IPriorArrow"))))
            Twndscreencontroller::AssignButtonArrow(b, model);
    // The timer turns the block, which frees the arrow outside its own click.
    b->OnClick = [this, next](TObject *) { (next ? TNext : Tprior)->start(); };
    return b;
}

void PhotoStrip::ClearStrip()
{
    // Painting is held back while the items go, so the strip repaints once.
    SBImas->setUpdatesEnabled(false);
    for (TObject *item : Limas) {
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(item))
            TWindowLessbasethumb::dispose(t);
        else
            delete item;
    }
    Limas.clear();
    FCurrentThumbSelectedIndex = -1;
    SBImas->setUpdatesEnabled(true);
    SBImas->update();
}

// Rebuilds the strip from files[start]. With 45 files, 20 a block and start 20, Limas holds the
// prior arrow, the photos numbered 21 to 40 and the next arrow, so the first photo has index 1 in
// Limas.
void PhotoStrip::FillStrip(const QStringList &files, int start)
{
    // 1.
    ofy = 0;
    FCurrentThumbSelectedIndex = -1;
    ClearStrip();
    {
        // Blocked because valueChanged would lay out the strip through SBChange in the middle of
        // the rebuild.
        const QSignalBlocker block(SB);
        SB->setValue(0);
    }
    const int n = perBlock();
    // 2.
    if (start > 0)
        Limas << new GalleryArrow(makeArrow(false), false);
    // 3.
    int i = start;
    for (; i < files.size() && i < start + n; ++i) {
        const QString &path = files[i];
        auto *t = new TWindowLessImagethumb(false);
        t->isuserowner = true;
        t->LoadFromfile(true, path, true, false, angleOf(path));
        t->ffilename = path;
        t->setText(ExtractFileName(path));
        // The number counts through the whole list, not within the block.
        t->setNum(QString::number(i + 1));
        t->FOnEnter = [this](TObject *s) { ThumbEnter(s); };
        t->FOnExit = [this](TObject *s) { ThumbLeave(s); };
        t->FOnBeginDrag = [this](TObject *s) { ThumbBeginDrag(s); };
        t->FOnEndDrag = [this](TObject *s) { ThumbEndDrag(s); };
        Limas << t;
    }
    // 4.
    if (i < files.size())
        Limas << new GalleryArrow(makeArrow(true), true);
    // 5.
    for (TObject *item : Limas) {
        QWidget *w = nullptr;
        if (auto *a = dynamic_cast<GalleryArrow *>(item))
            w = a->button;
        else if (auto *t = dynamic_cast<TWindowLessbasethumb *>(item))
            w = t->getvisualcontrol();
        if (w) {
            w->setParent(SBImas);
            w->show();
        }
    }
    SBImasResize();
}

// Places the items from top to bottom and returns the height of the content. With animate the
// photos glide to their new size and place; without it, painting is held back until all have
// moved.
float PhotoStrip::LayoutStrip(bool animate)
{
    // 1.
    QList<int> shown;
    float h = 0;
    for (int i = 0; i < Limas.size(); ++i) {
        if (dynamic_cast<GalleryArrow *>(Limas[i])) {
            // Arrows always take part; a thumb counts only while its control has a parent widget.
            // The height of the last such thumb stands for all.
            shown << i;
        } else if (auto *t = dynamic_cast<TWindowLessbasethumb *>(Limas[i]);
                   t && t->getvisualcontrol()->parentWidget()) {
            shown << i;
            h = t->height();
        }
    }
    // 2.
    const float total = stripContentHeight(int(shown.size()), h);
    // 3.
    ofy = clampStripOffset(ofy, total, float(SBImas->height()));
    {
        // Without the blocker the new value would come back through SBChange as a second layout
        // without animation.
        const QSignalBlocker block(SB);
        SB->setValue(roundHalfEvenInt(ofy));
    }
    // 4.
    if (!animate)
        SBImas->setUpdatesEnabled(false);
    const qreal areaW = SBImas->width();
    qreal y = -ofy;
    for (int i : shown) {
        if (auto *arrow = dynamic_cast<GalleryArrow *>(Limas[i])) {
            TBitmapSpeedButton *b = arrow->button;
            b->move(roundHalfEvenInt((areaW - b->width()) / 2 - 10), roundHalfEvenInt(y));
            y += b->height();
        } else {
            // The cast holds because shown lists only arrows and thumbs, and the arrows were
            // handled above.
            auto *t = static_cast<TWindowLessbasethumb *>(Limas[i]);
            // The selected photo stands at full size. With h at 100 it moves the next item down by
            // 100, the others by 70.
            const float s = i == FCurrentThumbSelectedIndex ? 1.f : 0.7f;
            t->Animate(s, float((areaW - t->width() * s) / 2 - 10), float(y), animate);
            y += h * s;
        }
    }
    if (!animate) {
        SBImas->setUpdatesEnabled(true);
        SBImas->update();
    }
    // 5.
    return total;
}

void PhotoStrip::TNextTimer()
{
    turnBlock(TNext, LButtonsDirBlock, FCurrentBlock, 1, [this](QPushButton *b) { BlockClick(b); });
}

void PhotoStrip::TpriorTimer()
{
    turnBlock(Tprior, LButtonsDirBlock, FCurrentBlock, -1, [this](QPushButton *b) { BlockClick(b); });
}

void PhotoStrip::SBChange()
{
    ofy = float(SB->value());
    LayoutStrip(false);
}

// Lays out first, since the range of the bar depends on the returned height: content of 770 in an
// area of 400 gives a maximum of 370.
void PhotoStrip::SBImasResize()
{
    const float total = LayoutStrip(false);
    const int areaH = SBImas->height();
    if (total > areaH) {
        // Lowering the maximum can change the bar's value; the blocker keeps that from starting
        // another layout.
        const QSignalBlocker block(SB);
        SB->setMaximum(roundHalfEvenInt(total - areaH));
        SB->show();
    } else {
        SB->hide();
    }
}

// Moves nothing: a photo that was enlarged shrinks only at the next LayoutStrip.
void PhotoStrip::resetSelection()
{
    FCurrentThumbSelectedIndex = -1;
    TShowIma->stop();
    hidePreview();
}

void PhotoStrip::hidePreview()
{
    if (m_bigAlive)
        PBig->hide();
}

void PhotoStrip::ThumbEnter(TObject *sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(sender);
    if (!t)
        return;
    FCurrentThumbSelectedIndex = int(Limas.indexOf(t));
    LayoutStrip(true);
    // Restarting gives each photo the full second before its preview, however quickly the pointer
    // passes over others.
    TShowIma->stop();
    TShowIma->start();
    // Beside the photo, raised to stay inside the strip area, never above it.
    int top = SBImas2->y() + SBImas->y() + int(t->getvisualcontrol()->logicalRect().y());
    // For an area from 25 to 625 and a preview 300 high, a photo at 500 gets its preview at 325.
    if (top + PBig->height() > SBImas2->y() + SBImas2->height())
        top = SBImas2->y() + SBImas2->height() - PBig->height();
    placePreview(-PBig->width(), std::max(0, top));
    if (Twndscreencontroller *main = wndscreencontroller(); main && !hintText.isEmpty())
        main->showhint(TSession::classTranslate(hintText), t->getvisualcontrol());
}

// The selected index stays, so the photo remains enlarged until another is entered or the
// selection is reset.
void PhotoStrip::ThumbLeave(TObject *)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
    hidePreview();
    TShowIma->stop();
}

void PhotoStrip::ThumbBeginDrag(TObject *sender)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
    hidePreview();
    TShowIma->stop();
    // The dragged photo becomes the selected one, so ThumbEndDrag can compare it with the
    // selection afterwards.
    if (auto *t = dynamic_cast<TWindowLessImagethumb *>(sender))
        FCurrentThumbSelectedIndex = int(Limas.indexOf(t));
    LayoutStrip(true);
}

// The drag held the pointer: the photo takes the leave it never saw and,
// dropped or not, goes back to the size of the others.
void PhotoStrip::ThumbEndDrag(TObject *sender)
{
    ThumbLeave(sender);
    auto *t = dynamic_cast<TWindowLessImagethumb *>(sender);
    if (t && galleryDragReturned(FCurrentThumbSelectedIndex, int(Limas.indexOf(t))))
        LayoutStrip(true);
}

void PhotoStrip::TShowImaTimer()
{
    // The timer repeats by default; stopping it here makes one preview for each hover.
    TShowIma->stop();
    TWindowLessImagethumb *t = thumbAt(FCurrentThumbSelectedIndex);
    if (!t)
        return;
    const QString file = t->ffilename;
    QImage bm;
    try {
        LoadImageFromDirOrCache(file, bm, true);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("preview:") + file + QLatin1Char(':') + exceptionMessage(e), true);
        return;
    }
    if (bm.isNull())
        return;
    // Turned before the size is worked out, because a quarter turn swaps width and height in the
    // fit.
    if (t->angle() != 0)
        bm = bm.transformed(QTransform().rotate(t->angle()));
    // Takes the height ThumbEnter chose back into the strip's coordinates, as PBig may now belong
    // to the window; only the horizontal place changes with the new width.
    const int previewTop = PBig->parentWidget() ? mapFrom(PBig->parentWidget(), PBig->pos()).y() : 0;
    const QSize main = MainSize ? MainSize()
                                : (wndscreencontroller() ? wndscreencontroller()->size() : QSize(1680, 1050));
    const QSize size = stripPreviewSize(bm.width(), bm.height(), main.width(), main.height());
    // The date taken, else the file's time.
    QDateTime when;
    try {
        float lat = 0, lon = 0;
        QString make, model;
        TDateTime taken = 0;
        int orientation = 0;
        // A taken value of 0 means no date, and unreadable EXIF data is no error here: both leave
        // the file's modification time to be used.
        if (ReadExifInfo(file, lat, lon, make, model, taken, orientation) && taken != 0)
            when = daysToDateTime(taken);
    } catch (const std::exception &) {
        when = QDateTime();
    }
    if (!when.isValid() || when.date().year() == 0)
        when = QFileInfo(file).lastModified();
    const bool named = !ExtractFileName(file).isEmpty();
    // Room for two lines when the caption has a file name, for one when it holds just the date.
    LImaInfo->setFixedHeight(named ? 33 : 17);
    LImaInfo->setText(stripPreviewCaption(file, QLocale().toString(when, QLocale::ShortFormat)));
    // Leaves 6 px around the picture and puts the caption below: 373 x 280 with a named file makes
    // 385 x 325.
    PBig->resize(size.width() + 12, size.height() + 12 + LImaInfo->height());
    ImaBig->setGeometry(6, 6, size.width(), size.height());
    ImaBig->setPixmap(QPixmap::fromImage(bm));
    LImaInfo->setGeometry(0, size.height() + 12, size.width() + 12, LImaInfo->height());
    placePreview(-PBig->width() + 10, previewTop);
    PBig->show();
    PBig->raise();
}

// Takes x and y in the strip's coordinates, with a negative x to the left of it. Qt hides a widget
// when its parent changes, so the caller has to show it afterwards.
void PhotoStrip::placePreview(int x, int y)
{
    // The preview stands left of the strip, over the page: it lives in the
    // window the strip sits in.
    QWidget *host = window();
    if (host != this && PBig->parentWidget() != host)
        PBig->setParent(host);
    PBig->move(host == this ? QPoint(x, y) : mapTo(host, QPoint(x, y)));
}

bool PhotoStrip::eventFilter(QObject *o, QEvent *e)
{
    if (o == this && e->type() == QEvent::Resize) {
        // Comes first because it sets the height of the bar, from which the top of the photo area
        // follows.
        placeBlockButtons();
        const int top = LImasBlock->isVisibleTo(this) ? LImasBlock->height() : 0;
        LImasBlock->setGeometry(0, 0, width(), LImasBlock->height());
        SBImas2->setGeometry(0, top, width(), std::max(0, height() - top));
        SB->setGeometry(SBImas2->width() - 12, 0, 12, SBImas2->height());
        // The bar's 12 px stay reserved even while it is hidden, so showing it does not shift the
        // photos. A changed size here sends SBImas its own resize event, which leads to
        // SBImasResize.
        SBImas->setGeometry(0, 0, std::max(0, SBImas2->width() - 12), SBImas2->height());
    } else if (o == SBImas && e->type() == QEvent::Resize) {
        SBImasResize();
    } else if (o == SBImas && e->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(e);
        // A usual wheel notch of 120 moves the strip by 120 px; LayoutStrip clamps the result and
        // passes it to the bar.
        ofy -= float(w->angleDelta().y());
        LayoutStrip(false);
        w->accept();
        // Ends the event here, so the wheel does not also scroll something around the strip.
        return true;
    } else if (o == PBig && e->type() == QEvent::Enter) {
        // The preview gives way as soon as the pointer reaches it, freeing what it covers.
        hidePreview();
    }
    return QFrame::eventFilter(o, e);
}
