/*
 * Shows the photos of the session's folders page by page and lets the customer leave photos out,
 * turn them, feature them and order them. Init fills LImages with an entry for each readable
 * photo; CBOpenDirImasClick then lists the photos of the ticked folders in LFiles, sorts both
 * lists and cuts LFiles into blocks, and BDirBlockClick has LoadImas build the thumbnails of one
 * block. LFiles holds what is shown, LImages what is included, so a photo found in LFiles but not
 * in LImages is one left out. Handlers of the customer's changes keep thumbnail and entry in step,
 * then call OnChange.
 */
#include "ufrmautomatic.h"

#include "ui_ufrmautomatic.h"

#include "blockpaging.h"
#include "busyscope.h"
#include "datetime.h"
#include "exceptions.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "photostrip.h"
#include "picturesettings.h"
#include "rounding.h"
#include "shelllog.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmimasshow.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uwebproduct.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

// Named: the folder is built as one unit with its neighbours.
namespace autopanel {

constexpr int thumbWidth = 115;
constexpr int thumbHeight = 135;
// Alpha first, as argbOf builds it: opaque yellow.
constexpr quint32 featuredPen = 0xFFFFFF00u;
// Property under which a folder's check box keeps the pointer to its TFileColec; AddDirCheckBox
// writes it and CBOpenDirImasClick reads it back.
const char colecProperty[] = "colec";

// Forces full opacity whatever alpha the colour has.
quint32 argbOf(const QColor &c)
{
    return 0xFF000000u | (c.rgb() & 0x00FFFFFFu);
}

// A positive angle turns clockwise, as Qt's y axis points down. A quarter turn swaps width and
// height; a full turn or a null image comes back as it was.
QImage turnedBy(const QImage &bm, int angle)
{
    if (bm.isNull() || angle % 360 == 0)
        return bm;
    return bm.transformed(QTransform().rotate(angle));
}

// Gives 0, which the callers treat as no date, when the file has no valid time.
TDateTime modificationTime(const QString &filename)
{
    const QDateTime when = QFileInfo(filename).lastModified();
    return when.isValid() ? dateTimeToDays(when) : 0;
}

// A camera's date that a photo may keep: none (0), the empty date of some
// cameras (1899) and anything before photography give the file's time.
bool usableTakenDate(TDateTime d)
{
    if (d == 0 || !std::isfinite(d))
        return false;
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return y >= 1900 && y <= 9999;
}

// A size the image probe accepts: both sides above 0 and no more pixels
// than any picture is decoded with.
bool readableSize(const ImageSize &s)
{
    const qint64 w = qRound64(s.width), h = qRound64(s.height);
    // The rounded sides are tested too: a width of 0.4 is above 0 but rounds to 0 pixels.
    return s.width > 0 && s.height > 0 && w > 0 && h > 0 && !exceedsPixelLimit(w, h, MaxPicturePixels());
}

// A probe that throws gives a default size instead, so that one bad file does not end the loops
// over many.
ImageSize measure(const QString &filename)
{
    try {
        return ImageDimensions(filename);
    } catch (...) {
        return {};
    }
}

// Whole numbers of any length: value by length once leading zeros go.
bool isWholeNumber(const QString &s)
{
    // An empty name is no number. Only the digits 0 to 9 count, so "-3", "1.5" and "12a" are text.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Both strings must be whole numbers as isWholeNumber defines them. "007" against "12": the zeros
// go, "7" is shorter than "12", so the result is -1. With equal lengths the text order is the
// numeric order. No conversion to an integer takes place, so long names cannot overflow.
int compareNumbers(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    // Stopping before the last character keeps one digit: "000" becomes "0", not an empty string.
    while (i < a.size() - 1 && a[i] == QLatin1Char('0'))
        ++i;
    while (j < b.size() - 1 && b[j] == QLatin1Char('0'))
        ++j;
    const QStringView va = QStringView(a).mid(i), vb = QStringView(b).mid(j);
    if (va.size() != vb.size())
        return va.size() < vb.size() ? -1 : 1;
    const int c = va.compare(vb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace autopanel

TFrmAutomatic::TFrmAutomatic(QWidget *parent) : QWidget(parent), ui(new Ui::TFrmAutomatic)
{
    ui->setupUi(this);
    ScaleRoot = ui->ScaleRoot;
    LImaDirs = ui->LImaDirs;
    CBShowAllImaDirs = ui->CBShowAllImaDirs;
    LImasBlock = ui->LImasBlock;
    SBImas = ui->SBImas;
    SB = ui->SB;
    PBig = ui->PBig;
    ImaBig = ui->ImaBig;
    IError = ui->IError;
    LEines = ui->LEines;
    RBSortOrig = ui->RBSortOrig;
    RBSortData = ui->RBSortData;
    RBSortName = ui->RBSortName;

    IError->setPixmap(QPixmap::fromImage(TWindowLessbasethumb::errorPicture()));
    // The preview lies over the thumbnails, not in the layout.
    PBig->raise();
    SB->hide();
    // These timers repeat until stopped, so each handler stops its own timer first and thereby
    // runs once per start.
    const auto makeTimer = [this](const char *name, int ms, void (TFrmAutomatic::*handler)()) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    TNext = makeTimer("TNext", 100, &TFrmAutomatic::TNextTimer);
    Tprior = makeTimer("Tprior", 100, &TFrmAutomatic::TpriorTimer);
    TShowIma = makeTimer("TShowIma", 1000, &TFrmAutomatic::TShowImaTimer);

    connect(SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    SBImas->installEventFilter(this);
    ImaBig->installEventFilter(this);
    RBSortOrig->OnClick = [this](TObject *) { RBSortOrigClick(); };
    RBSortData->OnClick = [this](TObject *) { RBSortDataClick(); };
    RBSortName->OnClick = [this](TObject *) { RBSortNameClick(); };
    const auto hint = [this](TBitmapSpeedButton *b, const char *text) {
        b->OnMouseEnter = [b, text](TObject *) {
            // The hint is placed in the main window, where the host puts
            // the buttons.
            Twndscreencontroller *main = wndscreencontroller();
            // The host may have put the button elsewhere or not placed it yet; then no hint is
            // shown.
            if (main && main->isAncestorOf(b))
                main->showhint(TSession::classTranslate(QString::fromUtf8(text)), b);
        };
        b->OnMouseLeave = [](TObject *) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->hidehint();
        };
    };
    hint(RBSortOrig, "Orden original");
    hint(RBSortData, "Ordenar por fecha");
    hint(RBSortName, "Ordenar por nombre");

    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        s->AddTranslateFMXObjectExclusion(SBImas);
        s->AddTranslateFMXObjectExclusion(LImasBlock);
        s->AddTranslateFMXObjectExclusion(PBig);
    }
    LImasBlock->installEventFilter(this);
    // SBImasResize asks IsFormReady before it lays out the page, so the form registers only now
    // that its widgets, timers and handlers are set.
    RegisterReadyForm(this);
}

// The timers stop before the lists their handlers read are emptied. The thumbnails, buttons, boxes
// and entries are held as raw pointers and are freed by the clear methods.
TFrmAutomatic::~TFrmAutomatic()
{
    TNext->stop();
    Tprior->stop();
    TShowIma->stop();
    FCurrentMouseIma = nullptr;
    clearPage();
    clearBlockButtons();
    clearDirBoxes();
    clearImages();
}

// ------------------------------------------------------------------ the photo list

void TFrmAutomatic::Init()
{
    // 1.
    PBig->hide();
    // Dropped with its timer, as clearImages below deletes the entry it may point to.
    FCurrentMouseIma = nullptr;
    TShowIma->stop();
    ScaleRoot->show();
    // Each start is by date. The pressed button is also the disabled one, the same pairing that
    // sortBy keeps.
    RBSortData->SetIsPressed(true);
    RBSortData->SetEnabled(false);
    for (TBitmapSpeedButton *b : {RBSortOrig, RBSortName}) {
        b->SetIsPressed(false);
        b->SetEnabled(true);
    }
    // 2.
    clearPage();
    // Turns, featured marks and exclusions of an earlier run go with the entries: Init starts with
    // each readable photo included.
    clearImages();
    clearDirBoxes();
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // 3.
    QStringList candidates;
    // A photo listed in two folders gets one entry, at the place where it was first met.
    QSet<QString> seen;
    for (TFileColec *fc : std::as_const(s->LDirsImas)) {
        if (!fc)
            continue;
        for (const std::shared_ptr<TFileInfo> &fi : std::as_const(fc->lfiles))
            if (fi && !seen.contains(fi->filename)) {
                seen.insert(fi->filename);
                candidates << fi->filename;
            }
    }
    // 4.
    QStringList unreadable;
    for (const QString &path : std::as_const(candidates)) {
        const bool exists = QFileInfo::exists(path);
        const ImageSize size = exists ? autopanel::measure(path) : ImageSize{};
        // A missing file has an empty size and ends up here too, so it is reported along with the
        // unreadable ones.
        if (!autopanel::readableSize(size)) {
            unreadable << ExtractFileName(path);
            continue;
        }
        TDateTime date = 0;
        int angle = 0;
        // A std::exception in this block is only logged. When the Exif read fails, the photo still
        // gets its entry, with angle 0 and the file's own time as its date.
        try {
            if (!QFileInfo::exists(path))
                throw Exception(QStringLiteral("fileexists=FALSE"));
            float latitude = 0, longitude = 0;
            QString make, model;
            TDateTime taken = 0;
            int orientation = 0;
            if (ReadExifInfo(path, latitude, longitude, make, model, taken, orientation)) {
                if (autopanel::usableTakenDate(taken))
                    date = taken;
                angle = exifOrientationAngle(orientation);
            }
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("Exif read error:") + path + QLatin1Char(':') + QString::fromUtf8(e.what()), true);
        }
        if (date == 0)
            date = autopanel::modificationTime(path);
        // LImages owns the entry. Width and height are stored as measured and the angle is kept
        // apart, so a later turn changes only the angle.
        LImages.append(new TDocImageInfo(path, angle, false, qRound(size.width), qRound(size.height), date));
    }
    // 5.
    if (!unreadable.isEmpty()) {
        QString text = QStringLiteral("Las siguientes ") + QString::number(unreadable.size()) + QLatin1Char(' ') +
                       QStringLiteral("imágenes no se han podido leer y se han descartado:") + QLatin1Char('\n');
        // Seven discarded photos give the count 7, five names and a line of dots.
        text += QStringList(unreadable.mid(0, 5)).join(QLatin1Char('\n'));
        if (unreadable.size() > 5)
            text += QStringLiteral("\n...");
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(text);
    }
    // 6.
    if (!s->LDirsImas.isEmpty()) {
        for (TFileColec *fc : std::as_const(s->LDirsImas))
            if (fc)
                AddDirCheckBox(fc);
        {
            // On a second Init the connection of the first still exists, and a change of the tick
            // would rebuild the page from here.
            const QSignalBlocker quiet(CBShowAllImaDirs);
            CBShowAllImaDirs->setChecked(true);
        }
        // Init can run more than once. Without the disconnect each run would add a connection, and
        // one click would rebuild the page several times.
        disconnect(CBShowAllImaDirs, nullptr, this, nullptr);
        connect(CBShowAllImaDirs, &QCheckBox::toggled, this, [this] { CheckAllImaDirs(); });
        // Builds LFiles, sorts LImages and loads the first block, so the boxes and the entries
        // must exist by now.
        CheckAllImaDirs();
    } else {
        LFiles.clear();
        clearBlockButtons();
        LImasBlock->hide();
    }
    // 7.
    totalimas = int(LImages.size());
}

// Only the page and the preview go. LImages and LFiles stay, so the customer's choice can still be
// read while the panel is hidden, up to the next Init.
void TFrmAutomatic::deInit()
{
    FCurrentMouseIma = nullptr;
    TShowIma->stop();
    PBig->hide();
    clearPage();
    ScaleRoot->hide();
}

// Null means the photo is left out; the other methods use this as the test for inclusion. The
// entry belongs to LImages and is deleted when ThumbClick leaves the photo out, so do not keep the
// pointer.
TDocImageInfo *TFrmAutomatic::FindIma(const QString &filename) const
{
    for (TDocImageInfo *e : LImages)
        if (e->filename == filename)
            return e;
    return nullptr;
}

// The box keeps a plain pointer to fc, which must therefore outlive it; clearDirBoxes removes the
// boxes.
void TFrmAutomatic::AddDirCheckBox(TFileColec *fc)
{
    QWidget *content = ui->LImaDirsContent;
    auto *cb = new QCheckBox(fc->name, content);
    cb->setObjectName(QStringLiteral("CBDir%1").arg(LCheckBoxsImas.size()));
    cb->setProperty(autopanel::colecProperty, QVariant::fromValue<void *>(fc));
    // QRect's bottom() is the last row inside: a box at 0 with a height of 20 has bottom 19, so
    // the next one starts at 20.
    const int top = LCheckBoxsImas.isEmpty() ? 0 : LCheckBoxsImas.last()->geometry().bottom() + 1;
    cb->setGeometry(0, top, 120, cb->sizeHint().height());
    // Ticked before the connection is made, so adding a box does not rebuild the page.
    cb->setChecked(true);
    connect(cb, &QCheckBox::toggled, this, [this, cb] { CBOpenDirImasClick(cb); });
    cb->show();
    content->resize(content->width(), cb->geometry().bottom() + 1);
    LCheckBoxsImas.append(cb);
}

// The boxes are ticked with their signals blocked, so the page is rebuilt once at the end and not
// once per box. sortBy comes through here as well: a change of order also ticks folders that were
// unticked.
void TFrmAutomatic::CheckAllImaDirs()
{
    for (QCheckBox *cb : std::as_const(LCheckBoxsImas)) {
        const QSignalBlocker quiet(cb);
        cb->setChecked(true);
    }
    CBOpenDirImasClick(CBShowAllImaDirs);
}

// Rebuilds everything from the state of the boxes, so it does not matter which one sent the click.
// Unticking a folder takes its photos out of LFiles but leaves their entries in LImages, with
// their turns and marks, for when it is ticked again.
void TFrmAutomatic::CBOpenDirImasClick(QObject *)
{
    // 1.
    LFiles.clear();
    QSet<QString> listed;
    for (QCheckBox *cb : std::as_const(LCheckBoxsImas)) {
        if (!cb->isChecked())
            continue;
        auto *fc = static_cast<TFileColec *>(cb->property(autopanel::colecProperty).value<void *>());
        if (!fc)
            continue;
        for (const std::shared_ptr<TFileInfo> &fi : std::as_const(fc->lfiles)) {
            if (!fi || listed.contains(fi->filename))
                continue;
            // Measured again at each rebuild, since a file may have gone or changed after Init.
            if (!autopanel::readableSize(autopanel::measure(fi->filename)))
                continue;
            listed.insert(fi->filename);
            LFiles << fi->filename;
        }
    }
    // 2. Equal entries keep the order as gathered.
    if (LFiles.size() > 1) {
        if (RBSortData->IsPressed()) {
            // The dates are fetched once per file beforehand: fileDate may have to read the file,
            // and the sort compares each name several times. When neither this button nor the name
            // button is pressed, the gathered order stands.
            QHash<QString, TDateTime> dates;
            for (const QString &f : std::as_const(LFiles))
                dates.insert(f, fileDate(f));
            std::stable_sort(LFiles.begin(), LFiles.end(),
                             [&dates](const QString &a, const QString &b) { return dates.value(a) < dates.value(b); });
        } else if (RBSortName->IsPressed()) {
            std::stable_sort(LFiles.begin(), LFiles.end(),
                             [](const QString &a, const QString &b) { return CompareFilesByName(a, b) < 0; });
        }
    }
    // 3.
    QHash<QString, int> position;
    for (int i = 0; i < LFiles.size(); ++i)
        position.insert(LFiles[i], i);
    // Entries follow the order shown. Those not in LFiles get -1 and go to the front, keeping
    // their order among themselves: entries a, b, c with c, a shown become b, c, a.
    std::stable_sort(LImages.begin(), LImages.end(), [&position](const TDocImageInfo *a, const TDocImageInfo *b) {
        return position.value(a->filename, -1) < position.value(b->filename, -1);
    });
    // 4.
    const bool all = std::all_of(LCheckBoxsImas.cbegin(), LCheckBoxsImas.cend(),
                                 [](const QCheckBox *cb) { return cb->isChecked(); });
    {
        const QSignalBlocker quiet(CBShowAllImaDirs);
        CBShowAllImaDirs->setChecked(all);
    }
    // While all folders are ticked the box is disabled, so the customer can use it only to tick
    // the rest.
    CBShowAllImaDirs->setEnabled(!all);
    // 5.
    clearBlockButtons();
    // The captions come in block order, and BDirBlockClick relies on it: the button's index gives
    // its first photo.
    const QStringList captions = stripBlockCaptions(int(LFiles.size()), photosPerBlockSetting());
    for (int k = 0; k < captions.size(); ++k)
        addBlockButton(LButtonsDirBlock, LImasBlock, captions[k], QStringLiteral("Block%1").arg(k),
                       BlockCaptionSize::TenPoints, [this](QPushButton *b) { BDirBlockClick(b); });
    placeBlockButtons();
    // A rebuild goes back to the first block, whichever one was open.
    if (!LButtonsDirBlock.isEmpty())
        BDirBlockClick(LButtonsDirBlock.first());
    // 6.
    LImasBlock->setVisible(LButtonsDirBlock.size() > 1);
    // Without photos there is no button to click, so LoadImas has not removed the old page.
    if (LFiles.isEmpty())
        clearPage();
}

// With 20 photos per block the third button, index 2, loads from position 40 of LFiles. A button
// no longer in the list is ignored. The open block's button is disabled, the others enabled.
void TFrmAutomatic::BDirBlockClick(QPushButton *button)
{
    const int index = int(LButtonsDirBlock.indexOf(button));
    if (index < 0)
        return;
    FCurrentBlock = button;
    LoadImas(LFiles, index * photosPerBlockSetting());
    for (QPushButton *b : std::as_const(LButtonsDirBlock))
        b->setEnabled(b != FCurrentBlock);
}

// ------------------------------------------------------------------ order

void TFrmAutomatic::sortBy(TBitmapSpeedButton *pressed)
{
    // The buttons must be set first: CheckAllImaDirs leads to the sort, which asks them which
    // order is pressed.
    for (TBitmapSpeedButton *b : {RBSortOrig, RBSortData, RBSortName}) {
        b->SetIsPressed(b == pressed);
        b->SetEnabled(b != pressed);
    }
    CheckAllImaDirs();
    if (OnChange)
        OnChange(this);
}

void TFrmAutomatic::RBSortOrigClick()
{
    sortBy(RBSortOrig);
}

void TFrmAutomatic::RBSortDataClick()
{
    sortBy(RBSortData);
}

void TFrmAutomatic::RBSortNameClick()
{
    sortBy(RBSortName);
}

// Names that are whole numbers come first, by value, and the others follow in the order of the
// locale: "2", "10", "beach". Only the base names are compared, so two paths can be equal here;
// the stable sort then keeps their gathered order.
int TFrmAutomatic::CompareFilesByName(const QString &a, const QString &b)
{
    const QString na = FileBaseName(a), nb = FileBaseName(b);
    const bool da = autopanel::isWholeNumber(na), db = autopanel::isWholeNumber(nb);
    if (da && db) {
        if (const int c = autopanel::compareNumbers(na, nb))
            return c;
        // The same number: the longer name (more leading zeros) first.
        return na.size() == nb.size() ? 0 : (na.size() > nb.size() ? -1 : 1);
    }
    if (da != db)
        return da ? -1 : 1;
    const int c = QString::localeAwareCompare(na, nb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The entry's date if the photo is in, otherwise worked out by the rule Init uses. A photo left
// out thus keeps its place in the order by date.
TDateTime TFrmAutomatic::fileDate(const QString &filename) const
{
    if (const TDocImageInfo *e = FindIma(filename))
        return e->data;
    float latitude = 0, longitude = 0;
    QString make, model;
    TDateTime taken = 0;
    int orientation = 0;
    if (ReadExifInfo(filename, latitude, longitude, make, model, taken, orientation) && autopanel::usableTakenDate(taken))
        return taken;
    return autopanel::modificationTime(filename);
}

int TFrmAutomatic::CompareFilesByDate(const QString &a, const QString &b) const
{
    // The same path needs no reading of dates.
    if (a == b)
        return 0;
    const TDateTime da = fileDate(a), db = fileDate(b);
    return da < db ? -1 : (da > db ? 1 : 0);
}

// ------------------------------------------------------------------ the page

QList<TWindowLessImagethumb *> TFrmAutomatic::thumbs() const
{
    // LImas also holds the page arrows; the cast leaves them out.
    QList<TWindowLessImagethumb *> out;
    for (TObject *o : LImas)
        if (auto *t = dynamic_cast<TWindowLessImagethumb *>(o))
            out << t;
    return out;
}

// Looks only at the open block: null for a photo on another page.
TWindowLessImagethumb *TFrmAutomatic::thumbOf(const QString &filename) const
{
    for (TWindowLessImagethumb *t : thumbs())
        if (t->TagString == filename)
            return t;
    return nullptr;
}

void TFrmAutomatic::clearPage()
{
    SBImas->setUpdatesEnabled(false);
    for (TObject *o : std::as_const(LImas)) {
        // Thumbnails go through their own dispose; what else the list holds, the arrows, is
        // deleted directly. Painting is off meanwhile, so the area is redrawn once.
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(o))
            TWindowLessbasethumb::dispose(t);
        else
            delete o;
    }
    LImas.clear();
    SBImas->setUpdatesEnabled(true);
    SBImas->update();
}

void TFrmAutomatic::clearBlockButtons()
{
    qDeleteAll(LButtonsDirBlock);
    LButtonsDirBlock.clear();
    // Must not point to a deleted button. With null the page timers find no index and do nothing.
    FCurrentBlock = nullptr;
}

void TFrmAutomatic::clearDirBoxes()
{
    qDeleteAll(LCheckBoxsImas);
    LCheckBoxsImas.clear();
}

void TFrmAutomatic::clearImages()
{
    // It points into LImages, so it goes before the entries do.
    FCurrentMouseIma = nullptr;
    qDeleteAll(LImages);
    LImages.clear();
}

// TagString and TagFloat must be set already, as RefreshDestacable judges the photo by them. With
// e null the thumbnail's own featured mark is kept; ThumbClick passes null because the entry is
// only made afterwards.
void TFrmAutomatic::setIncludedLook(TWindowLessImagethumb *t, const TDocImageInfo *e)
{
    const ThumbnailColours colours = thumbnailColours();
    t->beginupdate();
    t->setText(ExtractFileName(t->TagString));
    t->setTextVisible(true);
    if (e)
        t->setdestacada(e->destaca);
    t->setrotable(true);
    t->setbackcolor(autopanel::argbOf(colours.selectedBck));
    t->setpencolor(t->destacada() ? autopanel::featuredPen : autopanel::argbOf(colours.selected));
    t->setbmopacity(1);
    t->endupdate();
    RefreshDestacable(t);
    t->repaint();
}

// Clears the featured mark and turns off rotating and featuring, but leaves TagFloat alone, so the
// angle is still there if the same thumbnail is clicked back in. It touches no entry: that is up
// to the caller.
void TFrmAutomatic::setExcludedLook(TWindowLessImagethumb *t)
{
    const ThumbnailColours colours = thumbnailColours();
    t->beginupdate();
    t->setText(QString());
    t->setrotable(false);
    t->setdestacada(false);
    t->setdestacable(false);
    t->setbackcolor(autopanel::argbOf(colours.unselectedBck));
    t->setpencolor(autopanel::argbOf(colours.unselected));
    t->setbmopacity(0.7f);
    t->endupdate();
    t->repaint();
}

bool TFrmAutomatic::isIncludedLook(const TWindowLessImagethumb *t) const
{
    // The list tells, not the colour: a store may give both states one.
    return FindIma(t->TagString) != nullptr;
}

// Builds the page from offset on. For 45 photos, 20 per block and offset 40, count is min(5, 20) =
// 5: a back arrow, five thumbnails and no next arrow, since 40 + 5 reaches the end.
void TFrmAutomatic::LoadImas(const QStringList &L, int offset)
{
    // 1.
    ofy = 0;
    Twndscreencontroller *main = wndscreencontroller();
    BusyScope busy(main);
    clearPage();
    {
        const QSignalBlocker quiet(SB);
        SB->setValue(0);
    }
    const auto arrow = [this, main](bool next) {
        auto *b = new TBitmapSpeedButton(SBImas);
        b->setObjectName(next ? QStringLiteral("NextArrow") : QStringLiteral("PriorArrow"));
        // The arrow takes its look from the main window's own button when that one is found.
        if (main)
            if (auto *model = qobject_cast<TBitmapSpeedButton *>(
                    main->control(next ? QStringLiteral("BNext") : QStringLiteral("BPrior"))))
                Twndscreencontroller::AssignButtonArrow(b, model);
        // As large as a thumbnail, so that it fills one cell of the grid in ArrangeThumbs.
        b->resize(autopanel::thumbWidth, autopanel::thumbHeight);
        // The page turn frees the arrow: it runs once the click is over.
        b->OnClick = [this, next](TObject *) { (next ? TNext : Tprior)->start(); };
        b->show();
        LImas.append(new GalleryArrow(b, next));
    };
    // 2.
    if (offset >= 1)
        arrow(false);
    // 3.
    const int per = photosPerBlockSetting();
    const int count = int(std::min<qsizetype>(L.size() - offset, per));
    const int shownMax = int(std::min<qsizetype>(L.size(), per));
    for (int k = 0; k < count; ++k) {
        const int i = offset + k;
        const QString &path = L[i];
        if (main && shownMax > 0)
            main->progress(float(100.0 * (k + 1) / shownMax), false);
        auto *t = new TWindowLessImagethumb(false);
        t->Setwidth(autopanel::thumbWidth);
        t->Setheight(autopanel::thumbHeight);
        t->setradius(15);
        t->setmarginsL(5);
        t->setmarginsR(5);
        t->setmarginsT(5);
        t->setmarginsB(25);
        t->HideNum();
        t->setdragmode(false);
        t->ffilename = path;
        t->TagString = path;
        // The place in the whole list, not on the page.
        t->Tag = i;
        t->FOnClick = [this](TObject *s) { ThumbClick(s); };
        t->FOnEnter = [this](TObject *s) { ThumbEnter(s); };
        t->FOnExit = [this](TObject *s) { ThumbExit(s); };
        t->FOnRotateR = [this](TObject *s) { ThumbRotateR(s); };
        t->FOnRotateL = [this](TObject *s) { ThumbRotateL(s); };
        t->FOnDestaca = [this](TObject *s) { ThumbDestaca(s); };
        // The image is turned once it has loaded. The angle is read from TagFloat at that moment,
        // not when the handler is set.
        t->FOnLoad = [](TObject *s) {
            auto *th = static_cast<TWindowLessImagethumb *>(s);
            th->getbm() = autopanel::turnedBy(th->getbm(), int(th->TagFloat));
        };
        t->FOnLoadError = [this](TObject *s) {
            static_cast<TWindowLessImagethumb *>(s)->setbm(IError->pixmap().toImage());
        };
        // TagFloat is set before the look, which needs it to decide whether the photo can be
        // featured, and before the load, whose end turns the image by it.
        if (const TDocImageInfo *e = FindIma(path)) {
            t->TagFloat = float(e->angle);
            setIncludedLook(t, e);
        } else {
            t->TagFloat = 0;
            setExcludedLook(t);
        }
        t->LoadFromfile(true, path, true, false, 0);
        QWidget *cell = t->getvisualcontrol();
        cell->setParent(SBImas);
        cell->show();
        LImas.append(t);
    }
    // 4.
    if (offset + count < L.size())
        arrow(true);
    // 5.
    showScrollBar(ArrangeThumbs());
    if (main)
        main->progress(0, false);
}

// Stopped first, or the pages would go on turning every 100 ms. On the last block, or when no
// block is open, nothing happens.
void TFrmAutomatic::TNextTimer()
{
    TNext->stop();
    const qsizetype i = LButtonsDirBlock.indexOf(FCurrentBlock);
    if (i >= 0 && i + 1 < LButtonsDirBlock.size())
        BDirBlockClick(LButtonsDirBlock[i + 1]);
}

void TFrmAutomatic::TpriorTimer()
{
    Tprior->stop();
    // The test i > 0 covers both the first block (0) and no open block (-1).
    const qsizetype i = LButtonsDirBlock.indexOf(FCurrentBlock);
    if (i > 0)
        BDirBlockClick(LButtonsDirBlock[i - 1]);
}

// ------------------------------------------------------------------ the customer's changes

void TFrmAutomatic::ThumbClick(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t || !LImas.contains(t))
        return;
    PBig->hide();
    const QString path = t->TagString;
    // Asked before LImages changes below, since the list itself is the state.
    const bool include = !isIncludedLook(t);
    if (include)
        setIncludedLook(t, nullptr);
    else
        setExcludedLook(t);
    TDocImageInfo *e = FindIma(path);
    if (include && !e) {
        // The entry that went is not kept, so the new one is made from the thumbnail: its angle is
        // still in TagFloat, but the featured mark was cleared when the photo was left out.
        const ImageSize size = autopanel::measure(path);
        auto *entry = new TDocImageInfo(path, qRound(t->TagFloat), t->destacada(), qRound(size.width),
                                        qRound(size.height), fileDate(path));
        // Back at its place: after the nearest photo before it that is in.
        int at = 0;
        // With LFiles a, b, c, d and only a and d included, c comes back like this: b is not in, a
        // is at 0, so c goes in at 1 and the entries read a, c, d. With none before it, the photo
        // goes to the front.
        for (qsizetype i = LFiles.indexOf(path) - 1; i >= 0; --i)
            if (TDocImageInfo *before = FindIma(LFiles[i])) {
                at = int(LImages.indexOf(before)) + 1;
                break;
            }
        LImages.insert(at, entry);
    } else if (!include && e) {
        // The delayed preview must not read the entry that goes.
        if (FCurrentMouseIma == e) {
            FCurrentMouseIma = nullptr;
            TShowIma->stop();
        }
        // Out of the list first, then deleted, so LImages holds no dead pointer.
        LImages.removeOne(e);
        delete e;
    }
    if (OnChange)
        OnChange(this);
}

void TFrmAutomatic::ThumbRotateR(TObject *Sender)
{
    turnThumb(Sender, 90);
}

void TFrmAutomatic::ThumbRotateL(TObject *Sender)
{
    turnThumb(Sender, 270);
}

// A quarter turn clockwise (90) or anticlockwise (270) of the thumbnail and
// of its photo's entry.
void TFrmAutomatic::turnThumb(TObject *Sender, int degrees)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    // An anticlockwise turn comes as 270, so the sum is never negative: 0 + 270 = 270, and another
    // 90 gives 360 % 360 = 0. The entry gets this total, while the bitmap, already at the old
    // angle, is turned by the step alone.
    const int angle = (qRound(t->TagFloat) + degrees) % 360;
    t->TagFloat = float(angle);
    t->getbm() = autopanel::turnedBy(t->getbm(), degrees);
    t->repaint();
    if (TDocImageInfo *e = FindIma(t->TagString))
        e->angle = angle;
    // A quarter turn makes a landscape photo upright, which can cost it the right to be featured.
    RefreshDestacable(t);
    if (OnChange)
        OnChange(this);
}

void TFrmAutomatic::ThumbDestaca(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    const bool featured = !t->destacada();
    t->setdestacada(featured);
    const ThumbnailColours colours = thumbnailColours();
    // Without the mark the pen goes back to the colour of the thumbnail's state, included or not.
    t->setpencolor(featured ? autopanel::featuredPen : autopanel::argbOf(isIncludedLook(t) ? colours.selected : colours.unselected));
    t->repaint();
    if (TDocImageInfo *e = FindIma(t->TagString))
        e->destaca = featured;
    if (OnChange)
        OnChange(this);
}

// The product may allow landscape photos, upright ones, both or neither. With both, the file is
// not measured and even a square photo passes; with one, a square never does. A photo of 4000 x
// 3000 turned by 90 counts as upright: W > H is true, upright is false, so landscape is false.
bool TFrmAutomatic::IsDestacable(const QString &filename, int angle) const
{
    const TWebproduct *prod = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
    if (!prod)
        return false;
    const bool horz = prod->AutoAllowDestHorz, vert = prod->AutoAllowDestVert;
    if (!horz && !vert)
        return false;
    if (horz && vert)
        return true;
    const ImageSize size = autopanel::measure(filename);
    const int W = qRound(size.width), H = qRound(size.height);
    if (W == H)
        return false;
    const bool upright = angle % 180 == 0;
    const bool landscape = (W > H) == upright;
    return horz ? landscape : !landscape;
}

// Takes the featured mark from thumbnail and entry when the photo may not have it, and paints the
// pen of an included photo; so call it only for those. If featuring is allowed, an existing mark
// stays as it is.
void TFrmAutomatic::RefreshDestacable(TWindowLessImagethumb *t)
{
    if (!t)
        return;
    if (IsDestacable(t->TagString, qRound(t->TagFloat))) {
        t->setdestacable(true);
        return;
    }
    t->setdestacada(false);
    t->setdestacable(false);
    t->setpencolor(autopanel::argbOf(thumbnailColours().selected));
    if (TDocImageInfo *e = FindIma(t->TagString))
        e->destaca = false;
    t->repaint();
}

void TFrmAutomatic::CheckDestacables()
{
    // The entries are checked first and in full, because thumbnails exist only for the open block.
    for (TDocImageInfo *e : std::as_const(LImages))
        if (e->destaca && !IsDestacable(e->filename, e->angle))
            e->destaca = false;
    // A photo left out has no featured button to refresh.
    for (TWindowLessImagethumb *t : thumbs())
        if (isIncludedLook(t))
            RefreshDestacable(t);
}

// ------------------------------------------------------------------ placing and scrolling

float TFrmAutomatic::ArrangeThumbs()
{
    float w = autopanel::thumbWidth, h = autopanel::thumbHeight;
    if (!LImas.isEmpty()) {
        // The first cell may be the back arrow, so the second is measured when there is one. One
        // size serves the whole grid.
        TObject *sample = LImas.size() > 1 ? LImas[1] : LImas[0];
        if (auto *t = dynamic_cast<TWindowLessbasethumb *>(sample)) {
            w = t->width();
            h = t->height();
        } else if (auto *a = dynamic_cast<GalleryArrow *>(sample); a && a->button) {
            w = float(a->button->width());
            h = float(a->button->height());
        }
    }
    // 1.
    if (ofy < 0) {
        ofy = 0;
        const QSignalBlocker quiet(SB);
        SB->setValue(0);
    }
    // 2.
    const int cols = std::max(1, int(std::floor((SBImas->width() - 30) / (w + 8))));
    // 3.
    const float content = float(LImas.size() / cols + 1) * (h + 8);
    const float clamped = clampStripOffset(ofy, content, float(SBImas->height()));
    // The bar follows the corrected offset with its signals blocked: valueChanged would lead
    // through SBChange back into this method.
    if (clamped != ofy) {
        ofy = clamped;
        const QSignalBlocker quiet(SB);
        SB->setValue(roundHalfEvenInt(ofy));
    }
    // 4.
    SBImas->setUpdatesEnabled(false);
    for (int k = 0; k < LImas.size(); ++k) {
        // With 5 columns, cell 7 is in column 2 of row 1: x = 1 + 2 * 123 = 247 and y = 1 + 143 =
        // 144, less the scroll offset.
        const float x = 1 + float(k % cols) * (w + 8);
        const float y = 1 - ofy + float(k / cols) * (h + 8);
        if (auto *a = dynamic_cast<GalleryArrow *>(LImas[k])) {
            if (a->button)
                a->button->move(roundHalfEvenInt(x), roundHalfEvenInt(y));
        } else if (auto *t = dynamic_cast<TWindowLessbasethumb *>(LImas[k])) {
            t->Animate(1, x, y, false);
            t->getvisualcontrol()->raise();
        }
    }
    SBImas->setUpdatesEnabled(true);
    SBImas->update();
    // 5.
    return content;
}

// Takes the height that ArrangeThumbs returns. Content of 715 in an area of 600 gives a maximum of
// 115. Hiding the bar also ends scrolling by wheel, since eventFilter tests whether it is visible.
void TFrmAutomatic::showScrollBar(float contentHeight)
{
    const int areaH = SBImas->height();
    if (contentHeight > areaH) {
        // A lower maximum can pull the value down with it and would then signal a change.
        const QSignalBlocker quiet(SB);
        SB->setMaximum(roundHalfEvenInt(contentHeight - areaH));
        SB->show();
    } else {
        SB->hide();
    }
}

// Reached when the customer moves the bar; this class blocks the bar's signals when it sets the
// value itself.
void TFrmAutomatic::SBChange()
{
    ofy = float(SB->value());
    ArrangeThumbs();
}

void TFrmAutomatic::SBImasResize()
{
    if (!IsFormReady(this))
        return;
    // A new width can change the number of columns and so the content height; the bar is set from
    // the new result.
    showScrollBar(ArrangeThumbs());
}

void TFrmAutomatic::placeBlockButtons()
{
    // Rows of cols buttons' room; a caption wider than a button's 50 widens
    // it, and the bar grows to hold every row rather than cut the rows past
    // the first. Placed again at each resize: the bar's width is known only
    // once the panel is laid out.
    const int cols = std::max(1, (LImasBlock->width() - 30) / 50 - 1);
    // A bar 480 wide gives 450 / 50 - 1 = 8 columns, so the rows are laid out in a width of 400.
    const int rows = layBlockButtons(LButtonsDirBlock, cols * 50);
    const int height = blockBarHeight(25, rows);
    // A new height resizes the bar, and eventFilter then calls this method again. That second pass
    // finds the height already right and stops.
    if (LImasBlock->minimumHeight() != height || LImasBlock->maximumHeight() != height)
        LImasBlock->setFixedHeight(height);
}

bool TFrmAutomatic::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LImasBlock && event->type() == QEvent::Resize)
        placeBlockButtons();
    if (watched == SBImas) {
        if (event->type() == QEvent::Resize) {
            SBImasResize();
        } else if (event->type() == QEvent::Wheel && SB->isVisible()) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // One notch of the wheel is usually 120: turned up at offset 300 it gives 180, and the
            // clamp holds the result between the top and the bar's end.
            ofy = std::clamp(ofy - float(wheel->angleDelta().y()), 0.f, float(SB->maximum()));
            ArrangeThumbs();
            {
                const QSignalBlocker quiet(SB);
                SB->setValue(roundHalfEvenInt(ofy));
            }
            wheel->accept();
            // The event ends here, so the scroll area does not act on it too.
            return true;
        }
    } else if (watched == ImaBig && event->type() == QEvent::Enter) {
        ImaBigMouseEnter();
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ preview

void TFrmAutomatic::ThumbEnter(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    QWidget *cell = t->getvisualcontrol();
    // The thumbnail's rectangle in ScaleRoot's coordinates, in which the preview is placed.
    const QRect r(cell->mapTo(ScaleRoot, QPoint(0, 0)), cell->size());
    // To the left of the thumbnail, 5 apart. With a preview 300 wide and a thumbnail at 100 that
    // gives -205, so it goes to the right instead, moved back as far as needed to end inside
    // ScaleRoot.
    int x = r.left() - PBig->width() - 5;
    if (x < 0)
        x = std::min(ScaleRoot->width() - PBig->width(), r.right() + 1);
    int y = r.top();
    // If it would reach below the panel it goes above the thumbnail: height 300, top 500 and a
    // panel of 700 give y = 200.
    if (y + PBig->height() > ScaleRoot->height())
        y = std::max(0, r.top() - PBig->height());
    PBig->move(x, y);
    // Null for a photo left out, which therefore gets no preview.
    FCurrentMouseIma = FindIma(t->TagString);
    // Starting a running timer begins its second anew, so sweeping over thumbnails opens no
    // preview.
    TShowIma->start();
}

// Leaving before the second is up cancels the preview; an open one closes.
void TFrmAutomatic::ThumbExit(TObject *)
{
    FCurrentMouseIma = nullptr;
    PBig->hide();
    TShowIma->stop();
}

void TFrmAutomatic::ImaBigMouseEnter()
{
    PBig->hide();
}

void TFrmAutomatic::TShowImaTimer()
{
    TShowIma->stop();
    // The list is searched for the pointer value before the entry is read, so an entry deleted
    // meanwhile is not touched.
    if (!FCurrentMouseIma || !LImages.contains(FCurrentMouseIma))
        return;
    const QString path = FCurrentMouseIma->filename;
    QImage bm;
    try {
        LoadImageFromDirOrCache(path, bm, false);
    } catch (...) {
        bm = QImage();
    }
    if (bm.isNull()) {
        // A photo that cannot be read shows no preview.
        PBig->hide();
        return;
    }
    // The file as stored, stood up by its own orientation.
    int orientation = 0;
    if (ExifOrientationOfFile(path, orientation))
        bm = autopanel::turnedBy(bm, exifOrientationAngle(orientation));
    // Scaled after the turn, so that the final shape is what fits: 3000 x 4000 in a field of 300 x
    // 300 becomes 225 x 300.
    ImaBig->setPixmap(
        QPixmap::fromImage(bm.scaled(ImaBig->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    PBig->raise();
    PBig->show();
    ImaBig->update();
}
