// The backgrounds, cliparts, masks and frames galleries.
#include "ufrmresourcesshow.h"

#include "galleryhover.h"

#include "ui_ufrmresourcesshow.h"

#include "exceptions.h"
#include "imagecodecs.h"
#include "imageloader.h"
#include "rounding.h"
#include "safepath.h"
#include "shelllog.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebframe.h"
#include "uwebmask.h"
#include "uwebtheme.h"
#include "uwndclipartthumb.h"
#include "uwndframethumb.h"
#include "uwndimagethumb.h"
#include "uwndmaskthumb.h"
#include "uwndscreencontroller.h"
#include "thumbwidgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <type_traits>

namespace {

// Whether bytes start like a picture the galleries read (after the marker
// byte the program's own copies may carry): JPEG, PNG, or the JNG and MNG
// of the reduced downloads.
bool looksLikeResource(QByteArray head)
{
    // The marker is dropped before comparing, so a marked copy and a plain one are judged by the
    // same signatures.
    if (head.startsWith(ImageMarker))
        head.remove(0, 1);
    static const QByteArray signatures[] = {QByteArray("\xFF\xD8", 2), QByteArray("\x89PNG\r\n\x1A\n", 8),
                                            QByteArray("\x8BJNG\r\n\x1A\n", 8), QByteArray("\x8AMNG\r\n\x1A\n", 8)};
    for (const QByteArray &s : signatures)
        if (head.startsWith(s))
            return true;
    return false;
}

// A cached item counts only when it holds a picture: an empty file or an
// answer that is none is fetched again rather than kept for good.
bool cachedResource(const QString &file)
{
    QFile f(file);
    // Nine bytes are enough: the longest signature has eight, plus one for a possible marker. A
    // file that can't be opened counts as not cached.
    return f.open(QIODevice::ReadOnly) && looksLikeResource(f.read(9));
}

// The cached item, ready; or else gone, so that the downloader fetches it
// again (it keeps any file that is not empty).
bool readyOrRemoved(const QString &file)
{
    if (cachedResource(file))
        return true;
    // Reached when the content was rejected. A missing file needs no removal, so the return value
    // is the same false for "was absent" and "was discarded".
    if (QFileInfo(file).isFile())
        QFile::remove(file);
    return false;
}

// The result is positive in each case, which the block loop in CBOpenDirImasClick relies on: it
// advances by this number and would not end with a step of 0.
int resourcesPerBlock()
{
    if (TSession::InstanceIsNull())
        return 50;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    return g && g->data && g->data->imasperpage > 0 ? g->data->imasperpage : 50;
}

QString resourcesTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// A name from the catalogue used in a path: bare, or refused and logged.
QString bareServerName(const QString &value, const char *what)
{
    // A name passes when bareFileName gives it back unchanged. Callers treat the empty result as a
    // refusal and build no path from it.
    if (!value.isEmpty() && bareFileName(value) == value)
        return value;
    shellLog(QStringLiteral("resources: refused ") + QString::fromLatin1(what) + QStringLiteral(" name"), true);
    return QString();
}

// Wraps one typed catalogue collection in the common GalleryColec, so the gallery code can work
// without knowing the kind. The item type is taken from the collection's own list. The wrapper is
// allocated here and the gallery frees it; it points into the collection, which must outlive it.
template<class C>
GalleryColec *galleryColecOf(C *c, int tag)
{
    using Item = std::remove_pointer_t<typename decltype(c->L)::value_type>;
    auto *g = new GalleryColec;
    g->colec = c;
    g->id = c->id;
    g->name = c->name;
    g->zip = c->zip;
    g->ico = c->ico;
    g->tag = tag;
    for (Item *item : c->L)
        g->items.append(item);
    // Returns a reference to the item's own job slot, so that LoadImas can store a job through it
    // and OnImaGetted can reset it. The cast holds because the items were copied from a list of
    // that same type.
    g->stream = [](TWebBaseItem *i) -> WebResourcePtr & { return static_cast<Item *>(i)->bm_stream; };
    g->icoStream = &c->ico_stream;
    return g;
}

// Keeps the catalogue's order and gives one tag to the whole list. The caller becomes the owner of
// the wrappers.
template<class C>
QList<GalleryColec *> galleryColecsOf(const QList<C *> &list, int tag)
{
    QList<GalleryColec *> out;
    for (C *c : list)
        out.append(galleryColecOf(c, tag));
    return out;
}

// Picks the cover part (tapa) or the inner part of the session's theme. The pointer is borrowed
// from the theme and is null without a session, a theme or that part.
const TThemePart *themePart(bool tapa)
{
    if (TSession::InstanceIsNull() || !TSession::instance()->theme)
        return nullptr;
    const TWebTheme *t = TSession::instance()->theme;
    return tapa ? t->tapa.get() : t->cos.get();
}

// This table and the three below are indexed by the gallery's kind, so their order must stay that
// of the kind values. These names are also folder names on disk: changing one makes the items
// already downloaded there go unfound.
const char *const kindFolders[] = {"BACKGROUNDS", "CLIPARTS", "MASKS", "FRAMES"};
const char *const kindHints[] = {"Arrastra la imagen al fondo de la página", "Arrastra el objeto al documento",
                                 "Arrastra la máscara sobre una casilla de imagen",
                                 "Arrastra el marco sobre una casilla de imagen"};
const char *const kindTitles[] = {"Fondos", "Cliparts", "Máscaras", "Marcos"};
const char *const kindColecButtons[] = {"Colección de fondos", "Colección de cliparts", "Colección de máscaras",
                                        "Colección de marcos"};

} // namespace

ResourceGallery::ResourceGallery(Kind k, QWidget *parent)
    : TToolForm(parent), kind(k), ui(std::make_unique<Ui::ResourceGallery>())
{
    ui->setupUi(this);
    GetLayOut();
    ui->TTemaName->setText(QString::fromUtf8(kindTitles[kind]));
    ui->BExpColecs->settext(QString::fromUtf8(kindColecButtons[kind]));
    // 1 stands for an open collection list. A click on an open list hides it and stores 0; the
    // next click shows it and stores 1 again.
    ui->BExpColecs->tagInteger = 1;
    TShowIma = new QTimer(this);
    TShowIma->setObjectName(QStringLiteral("TShowIma"));
    // The preview waits one second. The timer would repeat, so TShowImaTimer stops it first and
    // one start gives one preview.
    TShowIma->setInterval(1000);
    connect(TShowIma, &QTimer::timeout, this, [this] { TShowImaTimer(); });
    // The bar's value and ofy are the same scroll offset. Code that moves the bar itself does so
    // through withoutSignals, or this slot would run the alignment again.
    connect(ui->SB, &QScrollBar::valueChanged, this, [this](int v) {
        ofy = float(v);
        ReAlignSBIma(true);
    });
    // Wheel and resize events of the thumbnail area arrive through eventFilter.
    ui->SBImas->installEventFilter(this);
    ui->BExpColecs->OnClick = [this](TObject *) {
        const bool open = ui->BExpColecs->tagInteger == 1;
        ui->ExpColecs->setVisible(!open);
        ui->BExpColecs->tagInteger = open ? 0 : 1;
        SBImasResize();
    };
    ui->BShowAll->OnClick = [this](TObject *) { BShowAllClick(); };
    ui->BShowTema->OnClick = [this](TObject *) { BShowTemaClick(); };
    ui->BHelp->OnClick = [this](TObject *) { BHelpClick(); };
    ui->BHelp->OnMouseEnter = [this](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(resourcesTranslate(QStringLiteral("Mostrar ayuda")), ui->BHelp);
    };
    ui->BHelp->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
    // The destructor reads this flag to know whether the container still exists before it
    // disconnects from it.
    connect(ui->LBcksContainer, &QObject::destroyed, this, [this] { controlsAlive = false; });
    // Init translates the whole container; these three are left out because they hold number
    // ranges, collection names and thumbnails rather than fixed captions.
    if (!TSession::InstanceIsNull())
        for (QObject *o : std::initializer_list<QObject *>{ui->LImasBlock, ui->LImaColecs, ui->SBImas})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    RegisterReadyForm(this);
}

ResourceGallery::~ResourceGallery()
{
    // Stopped first, so that no preview is asked for while the thumbnails are being disposed of.
    TShowIma->stop();
    clearThumbs();
    // The buttons go with the panel's root, which the host may have freed.
    LButtonsDirBlock.clear();
    LCheckBoxs.clear();
    // Frees the wrappers made by collections(); the catalogue's collections and items they point
    // to are not touched here.
    qDeleteAll(LColecs);
    // The container still standing goes with the base class, after this
    // object's own members: its end must not reach them.
    if (controlsAlive)
        disconnect(ui->LBcksContainer, &QObject::destroyed, this, nullptr);
}

QWidget *ResourceGallery::LImasBlock() const { return ui->LImasBlock; }
QWidget *ResourceGallery::SBImas() const { return ui->SBImas; }
QWidget *ResourceGallery::PBig() const { return ui->PBig; }
QWidget *ResourceGallery::ExpColecs() const { return ui->ExpColecs; }

// Looks in the panel's root first, then among the form's own children; null when neither has a
// button of that name.
TBitmapSpeedButton *ResourceGallery::button(const QString &name) const
{
    // The panel's root lives in the designer's side bar once attached.
    if (auto *b = ui->LBcksContainer->findChild<TBitmapSpeedButton *>(name))
        return b;
    return findChild<TBitmapSpeedButton *>(name);
}

QString ResourceGallery::kindFolder() const
{
    return QString::fromLatin1(kindFolders[kind]);
}

QString ResourceGallery::hint() const
{
    return resourcesTranslate(QString::fromUtf8(kindHints[kind]));
}

// Builds the cache folder of a collection, for example the application folder followed by
// "MASKS/", the collection's name, "/", its zip name and "/". The first two are joined without a
// separator, so the application folder must end in one. An empty result means a name was refused,
// and callers must test for it.
QString ResourceGallery::colecFolder(const GalleryColec &c) const
{
    const QString name = bareServerName(c.name, "collection");
    const QString zip = bareServerName(c.zip, "zip");
    if (name.isEmpty() || zip.isEmpty())
        return QString();
    return TSession::GetAppDir() + kindFolder() + QLatin1Char('/') + name + QLatin1Char('/') + zip + QLatin1Char('/');
}

void ResourceGallery::withoutSignals(QObject *o, const std::function<void()> &fn)
{
    // The blocker restores the earlier state when it goes out of scope, also if fn throws.
    const QSignalBlocker block(o);
    fn();
}

// The default for masks and frames, where the tag plays no part. Backgrounds and cliparts have
// their own version. The predefined id may be an empty string, which is why callers also check
// that the collection's id is not empty.
QStringList ResourceGallery::themeIds(int) const
{
    const TThemePart *part = themePart(tapa);
    if (!part)
        return {};
    switch (kind) {
    case kind_masks:
        return {part->masks_predef};
    case kind_frames:
        return {part->frames_predef};
    default:
        return {};
    }
}

// Decides whether a box's collection takes part in the gathering; the backgrounds gallery also
// requires the box to be shown.
bool ResourceGallery::boxGathered(const QCheckBox *box) const
{
    return box->isChecked();
}

// ------------------------------------------------------------------ Init

void ResourceGallery::Init(bool t)
{
    // Must be set before anything else: collections() and themeIds() both read it to choose
    // between cover and inner pages.
    tapa = t;
    // 1.
    const TGenconfig *g = TSession::InstanceIsNull() ? nullptr : TSession::instance()->genconfig.get();
    QString help;
    if (g && g->helpurl) {
        // Same order as the kind tables, since kind is the index here too.
        const QString addresses[] = {g->helpurl->bcks, g->helpurl->cliparts, g->helpurl->masks, g->helpurl->frames};
        help = addresses[kind];
    }
    // Without a help address for this kind there is nothing to open, so the button is hidden.
    ui->BHelp->setVisible(!help.isEmpty());
    // 2.
    ui->BExpColecs->Click();
    // 3.
    const QList<GalleryColec *> colecs = collections();
    // With no collections the other kinds keep the boxes and thumbnails they had. Backgrounds go
    // on, so an empty list empties their gallery.
    if (kind != kind_backgrounds && colecs.isEmpty())
        return;
    for (QCheckBox *box : LCheckBoxs)
        delete box;
    LCheckBoxs.clear();
    // LFiles still points to these wrappers until step 6 gathers again, so nothing between here
    // and there may read it.
    qDeleteAll(LColecs);
    LColecs.clear();
    ofy = 0;
    // Blocked, because the bar's slot would align the old thumbnails.
    withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    // 4.
    QList<QCheckBox *> boxes;
    // Filled in step with boxes, so that LCheckBoxs[i] and LColecs[i] describe the same
    // collection; the rest of the class depends on that pairing. Theme collections go to the
    // front, the later ones first: A, B, C, D with B and D of the theme end as D, B, A, C.
    QList<GalleryColec *> ordered;
    for (GalleryColec *c : colecs) {
        auto *box = new QCheckBox(c->name, ui->LImaColecs);
        box->setObjectName(QStringLiteral("CB") + c->id);
        box->setFixedWidth(kind == kind_backgrounds ? 165 : 120);
        QFont f = box->font();
        f.setPointSize(12);
        box->setFont(f);
        // Filtre reads this to tell double backgrounds (2) from simple ones.
        box->setProperty("Tag", c->tag);
        // The check for an empty id keeps a collection without one from matching a theme that has
        // no predefined collection.
        box->setChecked(themeIds(c->tag).contains(c->id) && !c->id.isEmpty());
        // Connected after the initial setChecked, so that building the boxes does not start a
        // gathering for each theme collection; step 6 does it once.
        connect(box, &QCheckBox::toggled, this, [this] { CBOpenDirImasClick(); });
        box->show();
        if (box->isChecked()) {
            boxes.prepend(box);
            ordered.prepend(c);
        } else {
            boxes.append(box);
            ordered.append(c);
        }
    }
    LCheckBoxs = boxes;
    LColecs = ordered;
    // 5.
    placeBoxes();
    // 6.
    if (std::any_of(LCheckBoxs.cbegin(), LCheckBoxs.cend(), [](QCheckBox *b) { return b->isChecked(); }))
        CBOpenDirImasClick();
    else
        BShowAllClick();
    // 7.
    ui->BExpColecs->setVisible(LCheckBoxs.size() > 1);
    // One collection or none leaves nothing to choose, so the list is closed along with its
    // button.
    if (LCheckBoxs.size() <= 1)
        ui->ExpColecs->hide();
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LBcksContainer);
}

void ResourceGallery::placeBoxes()
{
    // Stacks the boxes with a gap of 6: three boxes 20 high land at 0, 26 and 52, and the
    // container becomes 78 high. Hidden boxes keep their place here; Filtre closes such gaps
    // itself.
    int y = 0;
    for (QCheckBox *box : LCheckBoxs) {
        box->move(0, y);
        y += box->sizeHint().height() + 6;
    }
    // The width does not go below 170 nor the height below 1, so the container keeps a size even
    // without boxes.
    ui->LImaColecs->resize(std::max(ui->LImaColecs->width(), 170), std::max(y, 1));
}

int ResourceGallery::NumColecsVisibles() const
{
    // Tests isHidden and not isVisible, because isVisible is also false for a box whose parent is
    // closed, as when the collection list is folded.
    return int(std::count_if(LCheckBoxs.cbegin(), LCheckBoxs.cend(), [](QCheckBox *b) { return !b->isHidden(); }));
}

// Coming back to the gallery asks again for priority for the downloads its thumbnails still wait
// for.
void ResourceGallery::activate()
{
    TToolForm::activate();
    PriorizeImas();
}

// ------------------------------------------------------------------ gathering

void ResourceGallery::CBOpenDirImasClick()
{
    // 1.
    LFiles.clear();
    // Follows the order of the boxes, so items of theme collections come first after Init has
    // moved those boxes to the front.
    for (int i = 0; i < LCheckBoxs.size(); ++i) {
        if (!boxGathered(LCheckBoxs[i]))
            continue;
        GalleryColec *c = LColecs[i];
        for (TWebBaseItem *item : c->items) {
            // A frame item whose name starts with "@" is the companion of another frame. It gets
            // no thumbnail of its own and is attached to its partner below.
            if (kind == kind_frames && item->name.startsWith(QLatin1Char('@')))
                continue;
            GalleryItem gi;
            gi.item = item;
            gi.colec = c;
            if (kind == kind_frames) {
                // Looks for the companion in the same collection: "a.png" is paired with "@a.png".
                // Without one the sibling stays unset and the frame stands alone.
                for (TWebBaseItem *other : c->items)
                    if (other->name == QLatin1Char('@') + item->name) {
                        gi.sibling = other;
                        // Linked in both directions, so that whichever of the two downloads ends
                        // first, OnImaGetted can check for the other.
                        static_cast<TWebFrameItem *>(item)->siblingitem = static_cast<TWebFrameItem *>(other);
                        static_cast<TWebFrameItem *>(other)->siblingitem = static_cast<TWebFrameItem *>(item);
                        break;
                    }
            }
            LFiles.append(gi);
        }
    }
    // 2.
    afterGather();
    // 3.
    clearBlockButtons();
    const int p = resourcesPerBlock();
    const int count = int(LFiles.size());
    int b = 0;
    // k is the number of a block's first item, counted from 1. With 65 items and blocks of 30 the
    // captions are 1-30, 31-60 and 61-65.
    for (int k = 1; k <= count; k += p, ++b) {
        auto *button = new QPushButton(ui->LImasBlock);
        button->setObjectName(QStringLiteral("BlockButton%1").arg(b + 1));
        // Size 10 in the device-independent pixels the block captions are
        // given in: "121-150" fits its 50-pixel button.
        QFont f = button->font();
        f.setPixelSize(10);
        button->setFont(f);
        button->setText(QString::number(k) + QLatin1Char('-') + QString::number(std::min(count, k + p - 1)));
        // Four buttons to a row: the fifth, with b = 4, goes to x 0, y 20.
        button->setGeometry((b % 4) * 50, (b / 4) * 20, 50, 20);
        button->show();
        connect(button, &QPushButton::clicked, this, [this, button] { BDirBlockClick(button); });
        LButtonsDirBlock.append(button);
    }
    // The first block is loaded at once. With no items there is no button, LoadImas is not run,
    // and step 5 has to remove the old thumbnails.
    if (!LButtonsDirBlock.isEmpty())
        BDirBlockClick(LButtonsDirBlock.first());
    // 4.
    if (LButtonsDirBlock.size() < 2) {
        // A single block needs no selector.
        ui->LImasBlock->hide();
    } else {
        // The division is whole: two buttons give a height of 25, five give 45.
        ui->LImasBlock->setFixedHeight(int(LButtonsDirBlock.size() / 4) * 20 + 25);
        ui->LImasBlock->show();
    }
    // 5.
    if (count == 0)
        clearThumbs();
}

void ResourceGallery::BShowAllClick()
{
    // Signals are blocked so that the items are gathered once, after the last box, and not once
    // per box that changes.
    for (QCheckBox *box : LCheckBoxs)
        withoutSignals(box, [&] { box->setChecked(true); });
    CBOpenDirImasClick();
}

// Leaves the theme's collections checked and clears the others. When the theme names none that is
// listed, nothing is gathered and the gallery ends empty.
void ResourceGallery::BShowTemaClick()
{
    for (int i = 0; i < LCheckBoxs.size(); ++i) {
        const GalleryColec *c = LColecs[i];
        const bool theme = !c->id.isEmpty() && themeIds(c->tag).contains(c->id);
        withoutSignals(LCheckBoxs[i], [&] { LCheckBoxs[i]->setChecked(theme); });
    }
    CBOpenDirImasClick();
}

void ResourceGallery::clearBlockButtons()
{
    // Deletion waits for the event loop, but the list is emptied now, so that BDirBlockClick's
    // index counts the new buttons alone.
    for (QPushButton *b : LButtonsDirBlock)
        b->deleteLater();
    LButtonsDirBlock.clear();
}

void ResourceGallery::clearThumbs()
{
    // Thumbnails are released through their own dispose and not with delete.
    for (TWindowLessImagethumb *t : LImas)
        TWindowLessbasethumb::dispose(t);
    LImas.clear();
    // The index refers to a position in LImas and has no meaning once the list is empty.
    FCurrentThumbSelectedIndex = -1;
}

// ------------------------------------------------------------------ blocks

void ResourceGallery::BDirBlockClick(QPushButton *button)
{
    ofy = 0;
    withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    // The button's position in the list gives the offset: the third button with blocks of 50
    // starts at item 100. The block size must be the one the buttons were made with.
    LoadImas(LFiles, int(LButtonsDirBlock.indexOf(button)) * resourcesPerBlock());
    PriorizeImas();
}

// Creates the download for one item, with the item as its owner pointer and OnImaGetted as its
// end. Returns null when there is no THttpUtil; callers store that result but don't queue it.
WebResourcePtr ResourceGallery::makeJob(const GalleryColec &c, TWebBaseItem *item, const QString &file)
{
    THttpUtil *http = THttpUtil::instance();
    if (!http)
        return nullptr;
    // A job may outlive the gallery in the download queue.
    auto done = [self = QPointer<ResourceGallery>(this)](TObject *sender, bool cancel) {
        // Once the gallery is destroyed the guarded pointer is null and the job's end is ignored.
        if (self)
            self->OnImaGetted(sender, cancel);
    };
    // The JNG setting is passed on for cliparts, masks and frames; backgrounds are requested
    // without it. It stays false while any part of the configuration is absent.
    const bool jng = !TSession::InstanceIsNull() && TSession::instance()->genconfig &&
                     TSession::instance()->genconfig->data && TSession::instance()->genconfig->data->downloadinjng;
    switch (kind) {
    case kind_backgrounds:
        return http->GetFondo(c.zip, item->name, false, false, done, item, file);
    case kind_cliparts:
        return http->GetClipart(c.zip, item->name, jng, false, false, false, done, item, file);
    case kind_masks:
        return http->GetMask(c.zip, item->name, jng, false, false, false, done, item, file);
    case kind_frames:
        return http->GetFrame(c.zip, item->name, jng, false, false, false, done, item, file);
    }
    return nullptr;
}

// Replaces the thumbnails with one block of L, starting at offset. Cached items are read at once,
// others get a job, and OnImaGetted later completes their thumbnail.
void ResourceGallery::LoadImas(const QList<GalleryItem> &L, int offset)
{
    // 1.
    ofy = 0;
    withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    FCurrentThumbSelectedIndex = -1;
    // Painting is held back while the old thumbnails go, so the area is not redrawn for each one.
    ui->SBImas->setUpdatesEnabled(false);
    clearThumbs();
    ui->SBImas->setUpdatesEnabled(true);
    // 2.
    const int p = resourcesPerBlock();
    // The last block may be short: with 65 items, blocks of 30 and offset 60, the loop makes five
    // thumbnails, numbered 61 to 65.
    for (int i = offset; i < L.size() && i < offset + p; ++i) {
        const GalleryItem &gi = L[i];
        const QString f = colecFolder(*gi.colec);
        const QString name = bareServerName(gi.item->name, "item");
        TWindowLessImagethumb *t = nullptr;
        switch (kind) {
        case kind_backgrounds:
            t = new TWindowLessBckthumb(false);
            break;
        case kind_cliparts:
            t = new TWindowLessClipArtthumb(false);
            break;
        case kind_masks:
            t = new TWindowLessMaskthumb(false);
            break;
        case kind_frames:
            t = new TWindowLessFramethumb(false);
            break;
        }
        t->isuserowner = false;
        t->fcolec = gi.colec->zip;
        t->fname = gi.item->name;
        // The status text covers the wait and is hidden as soon as the picture has loaded.
        t->FOnLoad = [t](TObject *) { t->setTextVisible(false); };
        // PriorizeImas uses this pointer to find the thumbnail's entry in LFiles.
        t->TagObject = gi.item;
        t->setNum(QString::number(i + 1));
        // A refused name still takes its place in the block, with the error text, so numbering
        // stays in line with the list. It gets no file, no download and no drag or hover handlers.
        if (f.isEmpty() || name.isEmpty()) {
            t->getdraggablecontrol()->setVisible(false);
            t->setText(QStringLiteral("Error de descarga"));
            LImas.append(t);
            continue;
        }
        const QString file = f + name;
        // When this is false an unusable file has already been deleted, so the download below
        // starts with the path free.
        bool ready = readyOrRemoved(file);
        if (ready) {
            t->setText(QStringLiteral("Leyendo..."));
            t->LoadFromfile(true, file, true, false, 0);
        } else {
            // What can be dragged stays hidden until the picture is there; OnImaGetted shows it
            // again.
            t->getdraggablecontrol()->setVisible(false);
            t->setText(QStringLiteral("Descargando..."));
            WebResourcePtr job = makeJob(*gi.colec, gi.item, file);
            // Kept in the item's slot, where PriorizeImas looks for it and OnImaGetted clears it.
            gi.colec->stream(gi.item) = job;
            if (job && !TSession::InstanceIsNull())
                TSession::instance()->AddWebResource(job);
        }
        // A frame with a companion is usable when both files are on disk, so the companion is
        // checked and fetched in the same way, into the same folder.
        if (gi.sibling) {
            const QString sname = bareServerName(gi.sibling->name, "item");
            if (!sname.isEmpty() && !readyOrRemoved(f + sname)) {
                t->getdraggablecontrol()->setVisible(false);
                // The frame itself was ready and its text said it was being read; it now has to
                // wait for the companion. Otherwise the text already says so.
                if (ready)
                    t->setText(QStringLiteral("Descargando..."));
                WebResourcePtr job = makeJob(*gi.colec, gi.sibling, f + sname);
                gi.colec->stream(gi.sibling) = job;
                if (job && !TSession::InstanceIsNull())
                    TSession::instance()->AddWebResource(job);
            }
        }
        // This exact path is the key by which FindIma finds the thumbnail when its download ends.
        t->ffilename = file;
        t->FOnBeginDrag = [this](TObject *s) { OnImaThumbBeginDrag(s); };
        t->FOnEnter = [this](TObject *s) { OnImaThumbEnter(s); };
        t->FOnExit = [this](TObject *s) { OnImaThumbExit(s); };
        t->FOnEndDrag = [this](TObject *s) { OnImaThumbEndDrag(s); };
        LImas.append(t);
    }
    // 3.
    for (TWindowLessImagethumb *t : LImas) {
        // Changing a widget's parent hides it, hence the explicit show afterwards.
        t->getvisualcontrol()->setParent(ui->SBImas);
        t->getvisualcontrol()->show();
    }
    // Places the new thumbnails and sets the bar's range to the block's length.
    SBImasResize();
    ui->SBImas->update();
}

void ResourceGallery::PriorizeImas()
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // Goes from the last thumbnail to the first, so the request for the top one is made last; for
    // a frame, the companion's request comes before its own.
    for (qsizetype i = LImas.size() - 1; i >= 0; --i) {
        TWindowLessImagethumb *t = LImas[i];
        auto *item = static_cast<TWebBaseItem *>(t->TagObject);
        const GalleryItem *gi = nullptr;
        // The thumbnail knows just the item; the collection and the companion have to be looked up
        // in LFiles.
        for (const GalleryItem &x : LFiles)
            if (x.item == item) {
                gi = &x;
                break;
            }
        // The item is no longer among those gathered, so there is no collection through which to
        // reach its job.
        if (!gi)
            continue;
        if (gi->sibling) {
            const QString f = QFileInfo(t->ffilename).path() + QLatin1Char('/') + bareFileName(gi->sibling->name);
            // The size is 0 for a missing file as well as for an empty one. The slot is null when
            // no job is pending.
            if (QFileInfo(f).size() <= 0)
                if (WebResourcePtr job = gi->colec->stream(gi->sibling))
                    s->PriorizeWebResource(job);
        }
        if (QFileInfo(t->ffilename).size() <= 0)
            if (WebResourcePtr job = gi->colec->stream(gi->item))
                s->PriorizeWebResource(job);
    }
}

// Null is a normal answer: the customer may have moved to another block while the item was
// downloading.
TWindowLessImagethumb *ResourceGallery::FindIma(const QString &filename) const
{
    for (TWindowLessImagethumb *t : LImas)
        if (t->ffilename == filename)
            return t;
    return nullptr;
}

// Ends a download: finds the item's collection, releases the job, stores the picture and, if its
// thumbnail is still shown, loads it. Storing does not depend on the thumbnail.
void ResourceGallery::OnImaGetted(TObject *Sender, bool cancel)
{
    auto *job = dynamic_cast<TWebResource *>(Sender);
    if (!job || !job->p)
        return;
    auto *item = static_cast<TWebBaseItem *>(job->p);
    // The item's collection, among those the gallery lists now.
    GalleryColec *colec = nullptr;
    // The item's address is compared with those listed before the item is read. If the collections
    // changed in the meantime and it is not among them, the result is dropped.
    for (GalleryColec *c : LColecs)
        if (c->items.contains(item)) {
            colec = c;
            break;
        }
    if (!colec)
        return;
    // 1. The downloader frees the job after this call.
    colec->stream(item).reset();
    const QString f = colecFolder(*colec);
    const QString name = bareServerName(item->name, "item");
    // A companion has no thumbnail, so "@a.png" is mapped to "a.png" and its end updates that
    // frame's thumbnail.
    const QString ownName = name.startsWith(QLatin1Char('@')) ? name.mid(1) : name;
    // 3.
    TWindowLessImagethumb *t = f.isEmpty() ? nullptr : FindIma(f + ownName);
    bool failed = false;
    if (cancel) {
        // Given up by the downloader: the customer sees it failed; showing
        // the block again queues it anew.
        failed = true;
    } else if (f.isEmpty() || name.isEmpty()) {
        failed = true;
    } else {
        // 2.
        QDir().mkpath(f);
        // An avoided job goes past both the check and the writing, directly to the display below.
        if (!job->avoided && !looksLikeResource(job->st.left(9))) {
            // An error page or an empty answer is no item: nothing is kept.
            shellLog(QStringLiteral("download: not a picture: ") + f + name, true);
            failed = true;
        } else if (!job->avoided) {
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write does not leave half a picture under the cached name.
            QSaveFile out(f + name);
            const bool written = out.open(QIODevice::WriteOnly) && out.write(job->st) == job->st.size() && out.commit();
            if (!written) {
                if (!TSession::InstanceIsNull())
                    shellLog(QStringLiteral("savetofile:") + f + name + QLatin1Char(':') + out.errorString(), true);
                failed = true;
            }
        }
    }
    // The file has been kept by now and will be found in the cache when its block is shown.
    if (!t)
        return;
    // 4.
    if (failed) {
        t->setText(QStringLiteral("Error de descarga"));
        t->setTextVisible(true);
        t->repaint();
        return;
    }
    // Both files of a pair must be present before the frame is read. If "@a.png" arrives first
    // this returns, and the end of "a.png" then finds its companion cached and goes on.
    if (kind == kind_frames) {
        auto *frame = static_cast<TWebFrameItem *>(item);
        if (frame->siblingitem && !cachedResource(f + bareFileName(frame->siblingitem->name)))
            return;
        if (name.startsWith(QLatin1Char('@')) && !cachedResource(f + ownName))
            return;
    }
    t->setText(QStringLiteral("Leyendo..."));
    // Reads the thumbnail's own file, which is the frame itself even when the job that ended was
    // the companion's.
    t->LoadFromfile(true, t->ffilename, true, false, 0);
    t->getdraggablecontrol()->setVisible(true);
    t->repaint();
}

void ResourceGallery::OnColecIcoGetted(TObject *Sender, bool cancel)
{
    auto *job = dynamic_cast<TWebResource *>(Sender);
    if (!job || !job->p)
        return;
    // The job's owner is the collection; its name and icon go into a path.
    auto *colec = static_cast<TWebBase *>(job->p);
    // The job's pointer to the collection is cleared before the cancel test, so it is dropped in
    // both cases.
    job->p = nullptr;
    if (cancel)
        return;
    const QString name = bareServerName(colec->name, "collection");
    // The icon's name is read through the concrete type, so the four kinds are tried in turn; with
    // none of them it stays empty and the method ends below.
    QString ico;
    if (auto *c = dynamic_cast<TWebFondo *>(colec))
        ico = c->ico, c->ico_stream.reset();
    else if (auto *c = dynamic_cast<TWebClipart *>(colec))
        ico = c->ico, c->ico_stream.reset();
    else if (auto *c = dynamic_cast<TWebMask *>(colec))
        ico = c->ico, c->ico_stream.reset();
    else if (auto *c = dynamic_cast<TWebFrame *>(colec))
        ico = c->ico, c->ico_stream.reset();
    ico = bareServerName(ico, "icon");
    if (name.isEmpty() || ico.isEmpty())
        return;
    // Icons go to an ICO folder directly under the collection's name, next to the folder of its
    // zip.
    const QString folder = TSession::GetAppDir() + kindFolder() + QLatin1Char('/') + name + QStringLiteral("/ICO/");
    QDir().mkpath(folder);
    QSaveFile out(folder + ico);
    // The steps run in this order and stop at the first failure; a short write counts as one, and
    // the target is then not replaced.
    if (!out.open(QIODevice::WriteOnly) || out.write(job->st) != job->st.size() || !out.commit())
        shellLog(QStringLiteral("savetofile:") + folder + ico + QLatin1Char(':') + out.errorString(), true);
}

// ------------------------------------------------------------------ the column

float ResourceGallery::ReAlignSBIma(bool flow)
{
    // 1.
    if (LImas.isEmpty())
        return 0;
    // The first thumbnail's height stands for them all in the length below.
    const float h = LImas.first()->height();
    const int n = int(LImas.size());
    // One row more than there are thumbnails, which leaves room for the enlarged one. Ten of
    // height 100 give 770, while nine at 0.7 and one at full size take 730.
    const float content = float((n + 1) * h * 0.7);
    const int areaH = ui->SBImas->height();
    // 2.
    if (ofy < 0) {
        // The wheel can take the offset below the start; the bar is corrected with it.
        ofy = 0;
        withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    }
    // Scrolled past the end: with content 770, an area of 300 and ofy 600, just 170 would remain
    // in view, so ofy goes back to 470. Content shorter than the area gives 0.
    if (ofy > 0 && areaH > content - ofy) {
        ofy = std::max(0.f, content - areaH);
        withoutSignals(ui->SB, [&] { ui->SB->setValue(roundHalfEvenInt(ofy)); });
    }
    // 3.
    float y = -ofy;
    for (int i = 0; i < n; ++i) {
        TWindowLessImagethumb *t = LImas[i];
        // The selected thumbnail has full size, the others 0.7. The rows below it move down,
        // because y advances by the scaled height.
        const float s = i == FCurrentThumbSelectedIndex ? 1.f : 0.7f;
        // Centred, then 10 to the left: a thumbnail 100 wide at 0.7 in an area of 200 goes to x
        // 55.
        t->Animate(s, (ui->SBImas->width() - t->width() * s) / 2 - 10, y, flow);
        y += h * s;
    }
    // The unscrolled length, from which SBImasResize works out the bar. An empty gallery returns 0
    // and so gets no bar.
    return content;
}

void ResourceGallery::SBImasResize()
{
    // Resize events can arrive before the form has been registered as ready.
    if (!IsFormReady(this))
        return;
    const float content = ReAlignSBIma(false);
    const int areaH = ui->SBImas->height();
    if (content > areaH) {
        // The largest value is the part that does not fit, 470 for content 770 in an area of 300,
        // matching the limit in ReAlignSBIma.
        ui->SB->setMaximum(int(content - areaH));
        ui->SB->show();
    } else {
        ui->SB->hide();
    }
}

void ResourceGallery::OnImaThumbEnter(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    // Selecting before aligning is what makes the thumbnail under the pointer grow and the
    // previous one shrink.
    FCurrentThumbSelectedIndex = int(LImas.indexOf(t));
    ReAlignSBIma(true);
    galleryThumbHovered(t, ui->SBImas, lay ? lay : this, ui->PBig, TShowIma, hint());
}

// Ends the hint and the preview, pending or shown. The selected index is left alone, so the
// thumbnail keeps its full size after the pointer leaves.
void ResourceGallery::OnImaThumbExit(TObject *)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
    ui->PBig->hide();
    TShowIma->stop();
}

void ResourceGallery::OnImaThumbBeginDrag(TObject *Sender)
{
    ui->PBig->hide();
    TShowIma->stop();
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    // An unknown sender gives -1, which leaves all thumbnails at the small size.
    FCurrentThumbSelectedIndex = int(LImas.indexOf(t));
    ReAlignSBIma(true);
    // The drag callbacks belong to the backgrounds and cliparts galleries, so the concrete class
    // is asked for; for masks and frames neither call is made.
    if (auto *b = dynamic_cast<TFrmBcksShow *>(this); b && b->FOnBeginBackgroundDrag)
        b->FOnBeginBackgroundDrag(this);
    if (auto *c = dynamic_cast<TFrmClipArtsShow *>(this); c && c->FOnBeginBackgroundDrag)
        c->FOnBeginBackgroundDrag(this);
}

void ResourceGallery::OnImaThumbEndDrag(TObject *Sender)
{
    // The drag held the pointer: the thumbnail takes the leave it never saw
    // and, dropped or not, goes back to the size of the others.
    OnImaThumbExit(Sender);
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (t && galleryDragReturned(FCurrentThumbSelectedIndex, int(LImas.indexOf(t))))
        ReAlignSBIma(true);
    // Told last, after the gallery has put its own thumbnails and preview back in order.
    if (auto *b = dynamic_cast<TFrmBcksShow *>(this); b && b->FOnEndBackgroundDrag)
        b->FOnEndBackgroundDrag(this);
    if (auto *c = dynamic_cast<TFrmClipArtsShow *>(this); c && c->FOnEndBackgroundDrag)
        c->FOnEndBackgroundDrag(this);
}

void ResourceGallery::TShowImaTimer()
{
    TShowIma->stop();
    // The block may have been replaced since the timer was started, leaving the index at -1.
    if (FCurrentThumbSelectedIndex < 0 || FCurrentThumbSelectedIndex >= LImas.size())
        return;
    TWindowLessImagethumb *t = LImas[FCurrentThumbSelectedIndex];
    // No preview for an item that is still downloading.
    if (!QFile::exists(t->ffilename))
        return;
    QImage picture;
    try {
        LoadImageFromDirOrCache(t->ffilename, picture, false);
    } catch (const std::exception &e) {
        // A broken cached item: no preview, and the customer can go on.
        shellLog(QStringLiteral("TShowImaTimer:") + exceptionMessage(e), true);
        return;
    }
    if (picture.isNull())
        return;
    // The preview follows the thumbnail's rotation, and is turned before scaling so that the
    // turned picture is the one fitted to the box.
    if (t->angle() != 0)
        picture = picture.transformed(QTransform().rotate(t->angle()));
    ui->ImaBig->setPixmap(
        QPixmap::fromImage(picture.scaled(ui->ImaBig->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui->PBig->show();
    ui->PBig->raise();
}

void ResourceGallery::BHelpClick()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main || TSession::InstanceIsNull())
        return;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    if (!g || !g->helpurl)
        return;
    const QString addresses[] = {g->helpurl->bcks, g->helpurl->cliparts, g->helpurl->masks, g->helpurl->frames};
    // The address has to be set before the help is opened on the next line.
    main->SetUrlHelp(addresses[kind], true);
    main->BHelpUrlClick(nullptr);
}

bool ResourceGallery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->SBImas && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Turning the wheel up gives a positive delta and so moves towards the start. The offset
        // is limited by ReAlignSBIma first, and the bar then takes the limited value.
        ofy -= float(wheel->angleDelta().y());
        ReAlignSBIma(true);
        withoutSignals(ui->SB, [&] { ui->SB->setValue(roundHalfEvenInt(ofy)); });
        // The wheel event ends here, whereas a resize is also passed on to the base class.
        return true;
    }
    if (watched == ui->SBImas && event->type() == QEvent::Resize)
        SBImasResize();
    return TToolForm::eventFilter(watched, event);
}

// ------------------------------------------------------------------ kinds

TFrmBcksShow::TFrmBcksShow(QWidget *parent) : ResourceGallery(kind_backgrounds, parent) {}

// Covers offer one list, tagged 2 as double. Inner pages offer the simple ones, tagged 1, followed
// by the double ones, tagged 2; themeIds and Filtre depend on these tags.
QList<GalleryColec *> TFrmBcksShow::collections() const
{
    if (TSession::InstanceIsNull())
        return {};
    TSession *s = TSession::instance();
    if (tapa)
        return galleryColecsOf(s->LTapasBckColec, 2);
    return galleryColecsOf(s->LCosBckColecSimples, 1) + galleryColecsOf(s->LCosBckColecDobles, 2);
}

// For inner pages the tag chooses between the theme's simple and double collection; for covers the
// double one applies whatever the tag.
QStringList TFrmBcksShow::themeIds(int tag) const
{
    const TThemePart *part = themePart(tapa);
    if (!part)
        return {};
    if (tapa)
        return {part->backgroundsdobles_predef};
    return {tag == 1 ? part->backgroundsimples_predef : part->backgroundsdobles_predef};
}

bool TFrmBcksShow::boxGathered(const QCheckBox *box) const
{
    // A box hidden by Filtre keeps its check mark but contributes no items, so its choice returns
    // when it is shown again.
    return box->isChecked() && !box->isHidden();
}

// Shows the boxes of the sizes asked for and gathers again when the change can affect a checked
// collection. The check marks themselves are not altered.
void TFrmBcksShow::Filtre(bool simples, bool dobles)
{
    filtreSimples = simples;
    filtreDobles = dobles;
    bool reload = false;
    for (QCheckBox *box : LCheckBoxs) {
        const bool show = box->property("Tag").toInt() == 2 ? dobles : simples;
        // Must be tested before setVisible below, since it compares the box's state until now with
        // the new one.
        if (show && box->isHidden() && box->isChecked())
            reload = true;
        if (!show && box->isChecked())
            reload = true;
        box->setVisible(show);
    }
    int k = 0;
    // Closes the gaps left by hidden boxes: k counts the shown ones, so the second shown box goes
    // one box height down.
    for (QCheckBox *box : LCheckBoxs)
        if (!box->isHidden())
            box->move(0, box->sizeHint().height() * k++);
    // With no box left there is nothing to gather, so the thumbnails are removed directly.
    if (k == 0)
        clearThumbs();
    else if (reload)
        CBOpenDirImasClick();
    ui->BExpColecs->setVisible(k > 1);
    if (ui->BExpColecs->isHidden())
        ui->ExpColecs->hide();
}

TFrmClipArtsShow::TFrmClipArtsShow(QWidget *parent) : ResourceGallery(kind_cliparts, parent) {}

QList<GalleryColec *> TFrmClipArtsShow::collections() const
{
    if (TSession::InstanceIsNull())
        return {};
    TSession *s = TSession::instance();
    // For covers the session decides whether the cliparts come from its fromacabados list or from
    // the theme's; inner pages use the theme's.
    if (tapa)
        return galleryColecsOf(s->CheckForceAcabadosCliparts() ? s->LTapasClipartColec.fromacabados.L
                                                               : s->LTapasClipartColec.fromtheme.L,
                               0);
    return galleryColecsOf(s->LCosClipartColec.fromtheme.L, 0);
}

QStringList TFrmClipArtsShow::themeIds(int) const
{
    const TThemePart *part = themePart(tapa);
    if (!part)
        return {};
    // With the fromacabados list in use no collection counts as the theme's, so Init finds no box
    // checked and shows them all.
    if (tapa && !TSession::InstanceIsNull() && TSession::instance()->CheckForceAcabadosCliparts())
        return {};
    return {part->cliparts_predef};
}

// Runs within each gathering, after the list is built, to disable the button whose result is
// already on show.
void TFrmClipArtsShow::afterGather()
{
    const bool all = std::all_of(LCheckBoxs.cbegin(), LCheckBoxs.cend(), [](QCheckBox *b) { return b->isChecked(); });
    ui->BShowAll->SetEnabled(!all);
    const QStringList theme = themeIds(0);
    bool themeOnly = true, themeChecked = false;
    for (int i = 0; i < LCheckBoxs.size(); ++i) {
        const bool isTheme = theme.contains(LColecs[i]->id) && !LColecs[i]->id.isEmpty();
        if (isTheme && LCheckBoxs[i]->isChecked())
            themeChecked = true;
        if (!isTheme && LCheckBoxs[i]->isChecked())
            themeOnly = false;
    }
    // Disabled when the theme's collection is checked and no other is. With nothing checked it
    // stays enabled, as themeChecked is then false.
    ui->BShowTema->SetEnabled(!(themeChecked && themeOnly));
}

TFrmMasksShow::TFrmMasksShow(QWidget *parent) : ResourceGallery(kind_masks, parent) {}

QList<GalleryColec *> TFrmMasksShow::collections() const
{
    if (TSession::InstanceIsNull())
        return {};
    TSession *s = TSession::instance();
    return galleryColecsOf(tapa ? s->LTapasMaskColec : s->LCosMaskColec, 0);
}

TFrmFramesShow::TFrmFramesShow(QWidget *parent) : ResourceGallery(kind_frames, parent) {}

// The companions marked with "@" are still in these lists; CBOpenDirImasClick pairs them and
// leaves them out of the thumbnails.
QList<GalleryColec *> TFrmFramesShow::collections() const
{
    if (TSession::InstanceIsNull())
        return {};
    TSession *s = TSession::instance();
    return galleryColecsOf(tapa ? s->LTapasFrameColec : s->LCosFrameColec, 0);
}
