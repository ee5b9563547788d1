// The photo source browser's image column: the listing of a folder, its
// pages, the grid of thumbnails, the selection and the preview.
#include "uwndselectdirectory.h"

#include "ui_uwndselectdirectory.h"

#include "blockpaging.h"
#include "busyscope.h"
#include "exceptions.h"
#include "imageloader.h"
#include "shelllog.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "imageprobe.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTransform>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <optional>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Size of a grid cell in pixels. The grid adds a gap of 8 to each side when it works out columns
// and rows, so one row takes 143.
constexpr int gridCellWidth = 115;
constexpr int gridCellHeight = 135;

// A name that is a whole number, as a 32-bit value.
std::optional<qint64> wholeNumber(const QString &name)
{
    // Eleven characters are the longest 32-bit value, "-2147483648". This also keeps toLongLong
    // far from overflow, so the range test further down can be trusted to see the true number.
    if (name.isEmpty() || name.size() > 11)
        return std::nullopt;
    int i = name[0] == QLatin1Char('-') ? 1 : 0;
    // A lone "-" is a word, not a number.
    if (i == name.size())
        return std::nullopt;
    for (int k = i; k < name.size(); ++k)
        if (name[k] < QLatin1Char('0') || name[k] > QLatin1Char('9'))
            return std::nullopt;
    const qint64 v = name.toLongLong();
    // Ten or eleven digits can still exceed 32 bits: "2147483648" is treated as a word,
    // "2147483647" as a number.
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return v;
}

// One collator per thread, built at its first use and kept, because making one for each comparison
// would be costly in a sort. It compares by the locale's rules with letter case significant.
QCollator &photoCollator()
{
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// Packs the colour as opaque ARGB: red 255, green 128, blue 0 gives 0xFFFF8000.
quint32 thumbArgb(const RgbBytes &c)
{
    return 0xFF000000u | (quint32(c.r) << 16) | (quint32(c.g) << 8) | quint32(c.b);
}

// A grid arrow: the button lives in the grid and goes with it.
class GridArrow : public TObject
{
public:
    explicit GridArrow(TBitmapSpeedButton *b) : button(b) {}
    // The button is also a child of the grid's content widget. If that widget deletes it first,
    // the guarded pointer is null and this delete does nothing.
    ~GridArrow() override { delete button.data(); }
    QPointer<TBitmapSpeedButton> button;
};

} // namespace

// Order of the listing: whole numbers first, by value, then the other names by the collator. So
// "2" comes before "10", and "10" before "beach". Of two names with equal value the longer goes
// first, "007" before "7". sortByNames repeats these rules and must be changed together with this
// function.
int CompareImageFileNames(const TFileInfo *a, const TFileInfo *b)
{
    const QString na = FileNameNoExt(a->filename);
    const QString nb = FileNameNoExt(b->filename);
    const std::optional<qint64> ia = wholeNumber(na);
    const std::optional<qint64> ib = wholeNumber(nb);
    if (ia && ib) {
        if (*ia != *ib)
            return *ia < *ib ? -1 : 1;
        if (na.size() == nb.size())
            return 0;
        return na.size() > nb.size() ? -1 : 1;
    }
    if (ia)
        return -1;
    if (ib)
        return 1;
    return photoCollator().compare(na, nb);
}

namespace {

// The sort of the listing over names already cut from their folder and
// extension, without a new string per comparison.
void sortByNames(QList<TFileInfo *> &files, const QStringList &names)
{
    // What a comparison needs to know of a name, worked out once for each file instead of on every
    // comparison.
    struct Key
    {
        std::optional<qint64> number;
        qsizetype length = 0;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(files.size()));
    for (const QString &name : names)
        keys.push_back({wholeNumber(name), name.size()});
    // Indexes are sorted in place of the files, so that keys, names and files stay matched by
    // position. This requires names[i] to belong to files[i].
    std::vector<int> order(size_t(files.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const QCollator &collator = photoCollator();
    // Stable on purpose: names that compare equal, such as "a.jpg" and "a.png" cut to "a", keep
    // the order in which they came, which listImageFiles sets to jpg, jpeg, png.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const Key &a = keys[size_t(x)];
        const Key &b = keys[size_t(y)];
        if (a.number && b.number)
            return *a.number != *b.number ? *a.number < *b.number : a.length > b.length;
        // Exactly one of the two is a number here, and it goes first.
        if (a.number || b.number)
            return bool(a.number);
        return collator.compare(names[x], names[y]) < 0;
    });
    // Only the pointers are rearranged; the TFileInfo objects stay where they are, so other
    // pointers to them remain valid.
    QList<TFileInfo *> sorted;
    sorted.reserve(files.size());
    for (int i : order)
        sorted.append(files[i]);
    files = std::move(sorted);
}

} // namespace

void sortImageFiles(QList<TFileInfo *> &files)
{
    QStringList names;
    names.reserve(files.size());
    for (const TFileInfo *f : files)
        names.append(FileNameNoExt(f->filename));
    sortByNames(files, names);
}

namespace {

// The group of a listed name by its extension (0 "jpg", 1 "jpeg", 2 "png"
// with pngs, letter case aside), or -1 for a name the listing leaves out.
int photoGroup(const QString &name, bool pngs)
{
    // The pair "._" excludes a name wherever it stands, so "._1.jpg" and "a._b.jpg" are both left
    // out.
    if (name.contains(QLatin1String("._")))
        return -1;
    // The last dot decides: "photo.jpg.txt" has the extension "txt" and is left out, as is a name
    // with no dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return -1;
    const QStringView ext = QStringView(name).mid(dot + 1);
    if (ext.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
        return 0;
    if (ext.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0)
        return 1;
    if (pngs && ext.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return 2;
    return -1;
}

// The size rule of the listing: a photo of 10 KB or less is left out.
constexpr qint64 kListedPhotoMinBytes = 10241;

// Calls take(name, group) for every entry of dir that the listing considers
// (what QDir::Files | QDir::Hidden | QDir::System lists) whose name has a
// group (photoGroup) and, unless cloud, whose size passes the rule. The size is read only for
// those names: the folder's own entries do not carry it on this system,
// and a photo folder holds thousands of them.
template <typename Take>
void forEachListedPhoto(const QString &dir, bool pngs, bool cloud, Take take)
{
#if defined(Q_OS_UNIX)
    // A folder that cannot be opened yields no names and no error, so the listing is simply empty.
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return;
    // Closes the folder on each way out, including an exception thrown by take.
    const auto close = qScopeGuard([d] { ::closedir(d); });
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *raw = e->d_name;
        // Drops subfolders and the entries "." and ".." without asking for their details. Some
        // file systems do not report a type, so a folder can pass here and is caught by the
        // fstatat check below.
        if (e->d_type == DT_DIR || (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))))
            continue;
        const QString name = QFile::decodeName(raw);
        const int group = photoGroup(name, pngs);
        if (group < 0)
            continue;
        // Read by the name inside the folder, following a link as the
        // listing does: the size of what it points to, and a link to a
        // folder is no file.
        const bool regular = e->d_type == DT_REG;
        // In a cloud folder the size does not matter, so an entry known to be a regular file is
        // taken without being examined. Links and entries of unknown type go on, since they could
        // still be folders.
        if (cloud && regular) {
            take(name, group);
            continue;
        }
        struct stat st;
        // Flag 0 follows links, and the name is resolved against the open folder, so no full path
        // has to be built for each entry.
        const bool known = ::fstatat(fd, raw, &st, 0) == 0;
        if (known && S_ISDIR(st.st_mode))
            continue;
        // Without the size rule a link that leads nowhere is listed, as the
        // folder's system entries are.
        if (cloud || (known && st.st_size >= kListedPhotoMinBytes))
            take(name, group);
    }
#else
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const int group = photoGroup(name, pngs);
        // The group is tested first, so the size is asked for only when the name fits and the
        // folder is not a cloud one.
        if (group >= 0 && (cloud || it.fileInfo().size() >= kListedPhotoMinBytes))
            take(name, group);
    }
#endif
}

} // namespace

// Returns the folder's photos as new TFileInfo objects, sorted and selected; the caller owns them.
// dir must end with a slash, because the names are appended to it directly.
QList<TFileInfo *> listImageFiles(const QString &dir, bool pngs, bool cloud)
{
    // Filled in whatever order the folder gives its entries, then joined as jpg, jpeg, png. Files
    // that share a name thus end up in a fixed order after the stable sort.
    QList<TFileInfo *> groups[3];
    QStringList names[3];
    forEachListedPhoto(dir, pngs, cloud, [&](const QString &name, int group) {
        auto *info = new TFileInfo(dir + name);
        info->selected = true;
        groups[group].append(info);
        names[group].append(name.left(name.lastIndexOf(QLatin1Char('.'))));
    });
    QList<TFileInfo *> files = groups[0] + groups[1] + groups[2];
    // The names are joined in the same group order as the files above; sortByNames matches the two
    // lists by position.
    sortByNames(files, names[0] + names[1] + names[2]);
    return files;
}

// ------------------------------------------------------------------ listing

void TWNDSelectDirectory::ListFolderImages(const QString &dir, bool pngs)
{
    // Listing the same folder again would throw away the customer's selection, since new files
    // start selected. To force a new listing FListedDir has to be changed first.
    if (FListedDir == dir)
        return;
    // 1.
    const QString cloudRoot = TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/CLOUD_");
    // Must match the path that cloudServiceFolder builds. In these folders small files count as
    // well, because thumbnails and placeholders may fall below the size rule.
    const bool cloud = dir.startsWith(cloudRoot);
    // 2.-4.
    ClearFileList();
    LFiles = listImageFiles(dir, pngs, cloud);
    // 5.
    ClearPageButtons();
    // The number of photos on a page, which must be positive for the loop below to end. With 20
    // per page and 45 photos, k takes the values 1, 21 and 41 and three buttons are made.
    const int p = photosPerBlockSetting();
    const int count = int(LFiles.size());
    int j = 0;
    for (int k = 1; k <= count; k += p, ++j)
        addBlockButton(LButtonsDirBlock, ui->LImasBlock, blockCaption(k, p, count),
                       QStringLiteral("PageButton%1").arg(j + 1), BlockCaptionSize::TenPoints,
                       [this](QPushButton *b) { PageButtonClick(b); });
    placePageButtons();
    // The first page is opened as if its button had been clicked, which fills the grid and marks
    // the button.
    if (!LButtonsDirBlock.isEmpty())
        PageButtonClick(LButtonsDirBlock.first());
    // 6.
    if (LButtonsDirBlock.size() < 2)
        ui->LImasBlock->hide();
    else
        ui->LImasBlock->show();
    // The grid moves below the row's new height at once, not at the next
    // round of events: it never lies over the row's last buttons.
    if (QLayout *column = ui->LImasPreview->layout())
        column->activate();
    // 7.
    if (count == 0)
        ClearImageGrid();
    UpdateSelectionButtons();
    UpdateSelectionCount();
    // Set last, so a listing cut short by an exception is not taken for complete and the folder
    // can be listed again.
    FListedDir = dir;
}

void TWNDSelectDirectory::placePageButtons()
{
    // Placed again when the row changes width (the browser is laid out after
    // a folder is listed, and the customer resizes the window).
    // Each button is as wide as its caption needs, so a row holds fewer of
    // them with long captions, and the row grows by the rows it then needs:
    // every button stays in sight.
    const int rows = flowBlockButtons(LButtonsDirBlock, ui->LImasBlock->width() - 30, INT_MAX);
    // With fewer than two buttons the row is hidden and needs no height. The base height grows by
    // 20 for each full 30 buttons: 2 buttons give 25, 65 give 2 * 20 + 25 = 65. blockBarHeight
    // then takes the actual number of rows into account.
    if (LButtonsDirBlock.size() >= 2)
        ui->LImasBlock->setFixedHeight(blockBarHeight(int(LButtonsDirBlock.size() / 30) * 20 + 25, rows));
}

// The grid goes first, because its cells, m_thumbFiles and FCurrentMouseIma refer to the TFileInfo
// objects deleted here.
void TWNDSelectDirectory::ClearFileList()
{
    ClearImageGrid();
    qDeleteAll(LFiles);
    LFiles.clear();
}

void TWNDSelectDirectory::ClearPageButtons()
{
    // Freed once control is back in the event loop: out of sight at once,
    // so the new row never shows under the old buttons.
    for (QPushButton *b : LButtonsDirBlock) {
        b->hide();
        b->deleteLater();
    }
    LButtonsDirBlock.clear();
    // Would otherwise point to a button about to be deleted.
    FCurrentBlock = nullptr;
}

// Empties the grid but keeps the file list, so it serves a page change as well as a new folder.
// Thumbnails have to go through their own dispose, while arrows are deleted directly and take
// their button along.
void TWNDSelectDirectory::ClearImageGrid()
{
    for (TObject *cell : LImas) {
        if (auto *thumb = dynamic_cast<TWindowLessbasethumb *>(cell))
            TWindowLessbasethumb::dispose(thumb);
        else
            delete cell;
    }
    LImas.clear();
    m_thumbFiles.clear();
    // Cleared so that a preview timer still running finds no file and shows nothing.
    FCurrentMouseIma = nullptr;
    if (ui)
        ui->PBig->hide();
}

// ------------------------------------------------------------------ pages

void TWNDSelectDirectory::PageButtonClick(QPushButton *button)
{
    FCurrentBlock = button;
    // The button's position gives the first photo: with 20 per page the third button, index 2,
    // starts at 40. The button must be in LButtonsDirBlock, or the start would be negative.
    ShowImagesPage(LFiles, int(LButtonsDirBlock.indexOf(button)) * photosPerBlockSetting());
    markCurrentBlock(LButtonsDirBlock, FCurrentBlock);
}

// Second half of a click on the next arrow. Turning the page deletes the arrows through
// ClearImageGrid, so doing it inside the click would destroy the button while its own handler
// runs.
void TWNDSelectDirectory::TNextTimer()
{
    turnBlock(TNext, LButtonsDirBlock, FCurrentBlock, 1, [this](QPushButton *b) { PageButtonClick(b); });
}

void TWNDSelectDirectory::TpriorTimer()
{
    turnBlock(Tprior, LButtonsDirBlock, FCurrentBlock, -1, [this](QPushButton *b) { PageButtonClick(b); });
}

// Columns that fit when 20 pixels are kept back and each cell needs its width plus 8: a grid 635
// wide gives 615 / 123 = 5. The minimum of one protects the row calculation from a division by
// zero.
int TWNDSelectDirectory::gridColumns(int width) const
{
    return std::max(1, (ui->SBImas->width() - 20) / (width + 8));
}

// Cells are counted from 1 here and from 0 in placeGridCell.
void TWNDSelectDirectory::placeCell(QWidget *w, int n, int width, int height, int columns)
{
    placeGridCell(w, n - 1, width, height, columns);
}

// Brings one cell's look in line with its file: colours from the configuration if there is a
// session, full opacity when selected and 0.7 otherwise. The file name is shown for selected
// photos, and for broken ones when captionForErrors is set.
void TWNDSelectDirectory::paintThumbState(TWindowLessImagethumb *t, const TFileInfo *fi, bool captionForErrors)
{
    const TGenconfig *g = TSession::InstanceIsNull() ? nullptr : TSession::instance()->genconfig.get();
    if (g) {
        t->setbackcolor(thumbArgb(fi->selected ? g->thumbselectbckcolor : g->thumbunselectbckcolor));
        t->setpencolor(thumbArgb(fi->selected ? g->thumbselectcolor : g->thumbunselectcolor));
    }
    t->setbmopacity(fi->selected ? 1.0f : 0.7f);
    const bool caption = fi->selected || (captionForErrors && fi->error);
    t->setText(caption ? ExtractFileName(fi->filename) : QString());
    t->setTextVisible(caption);
    t->repaint();
}

// Rebuilds the grid for the page that begins at index start of files. Cells are added in the order
// prior arrow, thumbnails, next arrow, and LImas keeps that order, which SBImasResize relies on to
// place them again.
void TWNDSelectDirectory::ShowImagesPage(const QList<TFileInfo *> &files, int start)
{
    // 1.
    Twndscreencontroller *main = wndscreencontroller();
    BusyScope busy(main);
    // The page row and the folder tree ignore the mouse until the page is built, so a click cannot
    // start another page or folder in the middle of the loop.
    ui->LImasBlock->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ui->TVDirs->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ClearImageGrid();
    ui->SBImas->verticalScrollBar()->setValue(0);
    ui->SBImas->horizontalScrollBar()->setValue(0);
    FCancelLoadimas = false;
    QWidget *content = ui->SBImas->widget();
    const int p = photosPerBlockSetting();
    const int columns = gridColumns(gridCellWidth);
    // Counts cells and not photos: after a prior arrow the first thumbnail is already cell 2.
    int n = 0;
    auto arrow = [&](bool next) {
        auto *b = new TBitmapSpeedButton(content);
        b->setObjectName(next ? QStringLiteral("NextArrow") : QStringLiteral("PriorArrow"));
        b->resize(gridCellWidth, gridCellHeight);
        if (main)
            if (auto *model = qobject_cast<TBitmapSpeedButton *>(
                    main->control(next ? QStringLiteral("INextArrow") : QStringLiteral("IPriorArrow"))))
                Twndscreencontroller::AssignButtonArrow(b, model);
        // Taking over the model's look may change the size, so a minimum of 40 by 30 keeps the
        // arrow large enough to hit.
        b->resize(std::max(b->width(), 40), std::max(b->height(), 30));
        // The arrow's timer turns the page, outside the arrow's own click.
        b->OnClick = [this, next](TObject *) { (next ? TNext : Tprior)->start(); };
        ++n;
        placeCell(b, n, gridCellWidth, gridCellHeight, columns);
        b->show();
        LImas.append(new GridArrow(b));
    };
    // 3.
    if (start > 0)
        arrow(false);
    // 4.
    QStringList pending;
    floading = true;
    // Photos on this page, used for the progress only: the last page of 45 photos with 20 per page
    // starts at 40 and has 5.
    const int shown = std::min(int(files.size()) - start, p);
    int i = start;
    // Setting FCancelLoadimas ends the page early. The next arrow then appears, since i has not
    // reached the end of the list.
    for (; i < files.size() && i < start + p && !FCancelLoadimas; ++i) {
        TFileInfo *fi = files[i];
        ++n;
        if (main)
            main->progress(float(100.0 * (i - start + 1) / std::max(1, shown)), false);
        auto *t = new TWindowLessImagethumb(false);
        // Registered before the picture is loaded, because ThumbLoadError finds the file through
        // this map and ignores a thumbnail that is not in it.
        m_thumbFiles.insert(t, fi);
        t->FOnLoadError = [this](TObject *s) { ThumbLoadError(s); };
        t->Setwidth(gridCellWidth);
        t->Setheight(gridCellHeight);
        t->setradius(15);
        t->setmarginsL(5);
        t->setmarginsR(5);
        t->setmarginsT(5);
        t->setmarginsB(25);
        t->HideNum();
        t->setdragmode(false);
        // The photo's number within the whole folder, starting at 1, not its place on the page.
        t->TagString = QString::number(i + 1);
        t->ffilename = fi->filename;
        // Cloud files are named after their photo id, so the bare file name is the key under which
        // queueCloudPhoto queued the download.
        const QString id = FileNameNoExt(fi->filename);
        const bool onItsWay = !TSession::InstanceIsNull() && TSession::instance()->FindWebResource2(id);
        // The file on disk is still a placeholder, so the waiting picture is shown without reading
        // it. When the download ends, RefreshThumbsOfFile loads the real one into this cell.
        if (onItsWay) {
            pending << id;
            t->setbm(IPendingToLoad());
        } else {
            int angle = 0;
            bool opened = false;
            bool valid = false;
            QFile file(fi->filename);
            if (file.open(QIODevice::ReadOnly)) {
                opened = true;
                try {
                    valid = HasImageSignature(file, ExtractFileExt(fi->filename));
                    if (valid) {
                        // The signature check has moved the read position; the orientation has to
                        // be looked for from the start of the file.
                        file.seek(0);
                        int orientation = 0;
                        if (ExifOrientation(file, orientation))
                            angle = exifOrientationAngle(orientation);
                    }
                } catch (const std::exception &) {
                    valid = false;
                }
            }
            // Opened but without the signature its extension calls for: marked as broken and
            // unselected at once. A file that could not be opened goes on to the load below, where
            // an exception marks it the same way.
            if (opened && !valid) {
                t->setbm(ui->IError->pixmap().toImage());
                fi->error = true;
                fi->selected = false;
            } else if (!fi->error) {
                try {
                    t->LoadFromfile(true, fi->filename, true, false, angle);
                } catch (const std::exception &) {
                    t->setbm(ui->IError->pixmap().toImage());
                    fi->error = true;
                    fi->selected = false;
                }
            } else {
                // Found broken on an earlier visit to this page, so the load is not tried again.
                t->setbm(ui->IError->pixmap().toImage());
            }
        }
        // The handlers are attached while the page is built, so changing FSelectables affects the
        // next page shown and not the cells already there.
        if (FSelectables) {
            t->FOnClick = [this](TObject *s) { ThumbClick(s); };
            t->FOnEnter = [this](TObject *s) { ThumbMouseEnter(s); };
            t->FOnExit = [this](TObject *s) { ThumbMouseLeave(s); };
        }
        QWidget *cell = t->getvisualcontrol();
        // A widget is hidden when it gets a new parent, hence the explicit show after it has been
        // placed.
        cell->setParent(content);
        placeCell(cell, n, gridCellWidth, gridCellHeight, columns);
        cell->show();
        paintThumbState(t, fi, false);
        LImas.append(t);
    }
    // 5.
    if (i < files.size())
        arrow(true);
    // Rounds up: 22 cells in 5 columns give 26 / 5 = 5 rows, and the content becomes 5 * 143 + 5 =
    // 720 high.
    const int rows = (n + columns - 1) / columns;
    content->resize(std::max(ui->SBImas->viewport()->width(), 1), rows * (gridCellHeight + 8) + 5);
    // 6. The page's first photo ends up at the head of the queue.
    if (!TSession::InstanceIsNull())
        for (qsizetype k = pending.size() - 1; k >= 0; --k)
            if (WebResourcePtr job = TSession::instance()->FindWebResource2(pending[k]))
                TSession::instance()->PriorizeWebResource(job);
    // 7.
    floading = false;
    ui->LImasBlock->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    ui->TVDirs->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Places the existing cells again for the new width without loading a picture. A single cell stays
// at the first place at any width, so fewer than two need no work.
void TWNDSelectDirectory::SBImasResize()
{
    if (!IsFormReady(this) || LImas.size() < 2)
        return;
    int w = gridCellWidth, h = gridCellHeight;
    // The second cell is measured because the first may be the prior arrow. If it is not a
    // thumbnail, the standard cell size applies.
    if (auto *t = dynamic_cast<TWindowLessbasethumb *>(LImas[1])) {
        w = int(t->width());
        h = int(t->height());
    }
    const int columns = gridColumns(w);
    int n = 0;
    // LImas is in display order, so counting through it gives each cell its old place in the new
    // number of columns.
    for (TObject *cell : LImas) {
        ++n;
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(cell))
            placeCell(t->getvisualcontrol(), n, w, h, columns);
        else if (auto *a = dynamic_cast<GridArrow *>(cell); a && a->button)
            placeCell(a->button, n, w, h, columns);
    }
    const int rows = (n + columns - 1) / columns;
    ui->SBImas->widget()->resize(std::max(ui->SBImas->viewport()->width(), 1), rows * (h + 8) + 5);
}

void TWNDSelectDirectory::PMainResize()
{
    // Leaves 250 pixels of Pmain free beside the image column. A hidden column is not touched, so
    // Setshowimas has to make it visible before calling this.
    if (ui->LImasPreview->isVisible())
        ui->LImasPreview->setFixedWidth(std::max(0, ui->Pmain->width() - 250));
}

// ------------------------------------------------------------------ selection

TFileInfo *TWNDSelectDirectory::fileOf(const TWindowLessbasethumb *thumb) const
{
    return m_thumbFiles.value(thumb, nullptr);
}

// Searches the current page only; a file of the folder that lies on another page gives null.
TWindowLessImagethumb *TWNDSelectDirectory::thumbOf(const QString &filename) const
{
    for (TObject *cell : LImas)
        if (auto *t = dynamic_cast<TWindowLessImagethumb *>(cell); t && t->ffilename == filename)
            return t;
    return nullptr;
}

// Marks a file as broken when its picture fails to load, whether reported by the thumbnail itself
// or by RefreshThumbsOfFile. A broken file is also unselected, and the click and selection methods
// keep it that way.
void TWNDSelectDirectory::ThumbLoadError(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    TFileInfo *fi = t ? fileOf(t) : nullptr;
    if (!fi)
        return;
    t->setbm(ui->IError->pixmap().toImage());
    fi->error = true;
    fi->selected = false;
    paintThumbState(t, fi, false);
    UpdateSelectionCount();
    UpdateSelectionButtons();
}

void TWNDSelectDirectory::ThumbClick(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    TFileInfo *fi = t ? fileOf(t) : nullptr;
    if (!fi || fi->error)
        return;
    // Changes the file and not the cell: the selection lives in TFileInfo and so survives turning
    // the page.
    fi->selected = !fi->selected;
    paintThumbState(t, fi, false);
    UpdateSelectionCount();
    UpdateSelectionButtons();
    ui->PBig->hide();
}

// Selects across all pages of the folder, leaving out broken files, and then repaints the cells of
// the page in view. The other pages are painted from their files when they are opened.
void TWNDSelectDirectory::BSelecAllClick()
{
    for (TFileInfo *fi : LFiles)
        if (!fi->error)
            fi->selected = true;
    // The map's keys are pointers to the constant base class, but only TWindowLessImagethumb
    // objects are put in by ShowImagesPage, which is what makes these casts valid.
    for (auto it = m_thumbFiles.cbegin(); it != m_thumbFiles.cend(); ++it)
        paintThumbState(const_cast<TWindowLessImagethumb *>(static_cast<const TWindowLessImagethumb *>(it.key())),
                        it.value(), true);
    UpdateSelectionCount();
    UpdateSelectionButtons();
}

void TWNDSelectDirectory::BUnselectAllClick()
{
    // No test for broken files is needed here, since they are unselected already.
    for (TFileInfo *fi : LFiles)
        fi->selected = false;
    for (auto it = m_thumbFiles.cbegin(); it != m_thumbFiles.cend(); ++it)
        paintThumbState(const_cast<TWindowLessImagethumb *>(static_cast<const TWindowLessImagethumb *>(it.key())),
                        it.value(), false);
    UpdateSelectionCount();
    UpdateSelectionButtons();
}

// Turns the selection round in the whole folder. Broken files are passed over, as inverting them
// would select them.
void TWNDSelectDirectory::BInvertSelecClick()
{
    for (TFileInfo *fi : LFiles)
        if (!fi->error)
            fi->selected = !fi->selected;
    for (auto it = m_thumbFiles.cbegin(); it != m_thumbFiles.cend(); ++it)
        paintThumbState(const_cast<TWindowLessImagethumb *>(static_cast<const TWindowLessImagethumb *>(it.key())),
                        it.value(), true);
    UpdateSelectionCount();
    UpdateSelectionButtons();
}

// Counts over the whole folder and not the page. Broken files add to the total but never to the
// selected number.
void TWNDSelectDirectory::UpdateSelectionCount()
{
    int selected = 0;
    for (const TFileInfo *fi : LFiles)
        selected += fi->selected ? 1 : 0;
    // The texts hold accented letters in UTF-8 and must be converted as such before they are
    // looked up for translation.
    auto tr = [](const char *t) { return TSession::classTranslate(QString::fromUtf8(t)); };
    ui->LNumSelec->setText(QString::number(selected) + tr(" imágenes de ") + QString::number(LFiles.size()) +
                           tr(" seleccionadas"));
}

// Enables a button when it would have something to work on; with an empty folder all three are
// disabled.
void TWNDSelectDirectory::UpdateSelectionButtons()
{
    bool someSelected = false, someUnselected = false;
    for (const TFileInfo *fi : LFiles) {
        someSelected = someSelected || fi->selected;
        someUnselected = someUnselected || !fi->selected;
    }
    ui->BSelecAll->SetEnabled(someUnselected);
    ui->BUnselectAll->SetEnabled(someSelected);
    ui->BInvertSelec->SetEnabled(!LFiles.isEmpty());
}

void TWNDSelectDirectory::Setimasselectables(bool v)
{
    FSelectables = v;
    if (v)
        UpdateSelectionButtons();
}

void TWNDSelectDirectory::Setshowimas(bool v)
{
    FShowImas = v;
    // Made visible first, because PMainResize ignores a hidden column. TVDirsChange then brings
    // the column up to date with the folder tree.
    ui->LImasPreview->setVisible(v);
    if (v) {
        PMainResize();
        TVDirsChange();
    }
}

void TWNDSelectDirectory::Setshowokcancel(bool v)
{
    FShowOkCancel = v;
    ui->POkCancel->setVisible(v);
}

void TWNDSelectDirectory::Setshowpngs(bool v)
{
    // Only stored: the current listing stays as it is.
    fshowpngs = v;
}

// ------------------------------------------------------------------ preview

void TWNDSelectDirectory::ThumbMouseEnter(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    TFileInfo *fi = t ? fileOf(t) : nullptr;
    if (!fi || fi->error)
        return;
    QWidget *cell = t->getvisualcontrol();
    QWidget *column = ui->LImasPreview;
    QWidget *big = ui->PBig;
    // The preview is positioned inside the image column, so the cell's corner is converted from
    // the scrolled grid to that column.
    const QPoint at = cell->mapTo(column, QPoint(0, 0));
    // Tried to the left of the cell with a gap of 5. With a preview 300 wide, a cell at 400 puts
    // it at 95. A cell at 200 would give -105, so it goes to the right, at 200 + 115 = 315 or
    // further left if the column ends sooner.
    int x = at.x() - big->width() - 5;
    if (x < 0)
        x = std::min(column->width() - big->width(), at.x() + cell->width());
    int y = at.y();
    // If the preview would pass the lower edge it moves up by its own height, but not above the
    // top: with a height of 300 in a column of 700, a cell at 500 puts it at 200.
    if (y + big->height() > column->height())
        y = std::max(0, y - big->height());
    big->move(x, y);
    // The timer's handler reads the file from here when it fires, so it is set before the timer
    // starts.
    FCurrentMouseIma = fi;
    TShowIma->start();
}

// Besides hiding the preview this forgets the file and stops the timer, so a pointer that only
// passed over a cell opens nothing.
void TWNDSelectDirectory::ThumbMouseLeave(TObject *)
{
    FCurrentMouseIma = nullptr;
    ui->PBig->hide();
    TShowIma->stop();
}

// The preview may come to lie under the pointer and cover the cells; it gives way as soon as the
// pointer enters it.
void TWNDSelectDirectory::ImaBigMouseEnter()
{
    ui->PBig->hide();
}

void TWNDSelectDirectory::TShowImaTimer()
{
    // Stopped at once, so each entry into a cell shows the preview a single time.
    TShowIma->stop();
    TFileInfo *fi = FCurrentMouseIma;
    if (!fi)
        return;
    // The messages are translated by the session's class, so without a session the failures below
    // end silently.
    const bool session = !TSession::InstanceIsNull();
    if (!QFile::exists(fi->filename)) {
        if (session)
            showMessage(TSession::classTranslate(QStringLiteral("No se encuentra el archivo")));
        return;
    }
    QFile file(fi->filename);
    bool valid = false;
    if (file.open(QIODevice::ReadOnly)) {
        try {
            // A check of the first bytes before the full load, so a file of another kind is
            // reported without trying to decode it.
            valid = HasImageSignature(file, ExtractFileExt(fi->filename));
        } catch (const std::exception &) {
            valid = false;
        }
    }
    if (!valid) {
        if (session)
            showMessage(TSession::classTranslate(QStringLiteral("El archivo JPG no parece válido")));
        return;
    }
    QImage picture;
    try {
        LoadImageFromDirOrCache(fi->filename, picture, false);
    } catch (const std::exception &e) {
        // The right first bytes but no picture behind them, found before the
        // thumbnail's own load has said so.
        shellLog(QStringLiteral("TShowImaTimer:") + exceptionMessage(e), true);
        if (session)
            showMessage(TSession::classTranslate(QStringLiteral("El archivo JPG no parece válido")));
        return;
    }
    int orientation = 0;
    // The turn recorded by the camera is applied here, because the picture is loaded without it. A
    // file with no orientation, or one that needs no turn, is shown as loaded.
    if (ExifOrientationOfFile(fi->filename, orientation) && exifOrientationAngle(orientation) != 0)
        picture = picture.transformed(QTransform().rotate(exifOrientationAngle(orientation)));
    QLabel *ima = ui->ImaBig;
    // Scaled to fit inside the label with its proportions kept: a photo of 4000 by 3000 in a label
    // of 300 by 300 becomes 300 by 225.
    ima->setPixmap(QPixmap::fromImage(picture.scaled(ima->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui->PBig->show();
    // Raised so that it lies over the thumbnails and not beneath them.
    ui->PBig->raise();
}
