/*
 * Gathers the photos of the ticked folders and shows them one block at a time as a scrolling
 * column of thumbnails, with a hover preview and jumps to the pages that use a photo. Changes of
 * folder, orientation, use filter or sort order end in CBOpenDirImasClick, which rebuilds LFiles
 * and the block buttons; BDirBlockClick then has LoadImas fill LImas with thumbnails and arrows.
 * ReAlignSBIma places that column from two shared values, the scroll offset ofy and
 * FCurrentThumbSelectedIndex, and the scroll bar follows ofy with its signals blocked. Init must
 * run before the panel has a document, folder rows or upload events. Clicks that lead to the
 * clicked control's own deletion are finished by short timers.
 */
#include "ufrmimasshow.h"

#include "galleryhover.h"

#include "ui_ufrmimasshow.h"

#include "blockpaging.h"
#include "datetime.h"
#include "exceptions.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "rounding.h"
#include "shelllog.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ulocalresource.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "usession.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "uclientutils.h"
#include "uwndclipartthumb.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <map>

namespace {

// Room kept free beside the preview's info line, so its text never touches
// the panel's rounded edge.
constexpr int infoSideMargin = 3;

// Without a session the text comes back as written, so the panel can work before one exists.
QString imasTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

// Without a main window there is nowhere to show a hint, and the call does nothing.
void imasShowHint(const QString &text, QWidget *c)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showhint(text, c);
}

void imasHideHint()
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
}

// The rotation a photo is shown with: the project's photo list's when the
// gallery keeps it, else the file's EXIF orientation.
int photoAngle(const QString &path)
{
    // The list's angle counts only while permanentGallery is on and the list knows the photo; in
    // the other cases the search goes on to the file.
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        if (s->genconfig && s->genconfig->permanentGallery)
            if (const TDocImageInfo *info = s->FindImaInfo(path))
                return info->angle;
    }
    int o = 0;
    // A file that yields no orientation is shown unrotated.
    if (!ExifOrientationOfFile(path, o))
        return 0;
    return exifOrientationAngle(o);
}

// Both kinds of separator count, and trailing ones are dropped first: "C:/fotos/verano/" gives
// "verano". A name without separators comes back whole, since lastIndexOf gives -1 and mid then
// starts at 0.
QString lastFolderName(const QString &dir)
{
    QString d = dir;
    while (d.endsWith(QLatin1Char('/')) || d.endsWith(QLatin1Char('\\')))
        d.chop(1);
    const int i = std::max(d.lastIndexOf(QLatin1Char('/')), d.lastIndexOf(QLatin1Char('\\')));
    return d.mid(i + 1);
}

// The folder rows' owners: each check box's folder and remove button.
std::map<const QCheckBox *, std::unique_ptr<TDuo>> &folderDuos()
{
    // One map serves the whole class and outlives each gallery. An entry has to go together with
    // its check box, because a later box could be given the same address and would then find the
    // old folder.
    static std::map<const QCheckBox *, std::unique_ptr<TDuo>> duos;
    return duos;
}

} // namespace

GalleryArrow::GalleryArrow(TBitmapSpeedButton *b, bool next) : button(b), next(next), alive(b) {}

// The button is a child of SBImas and may have been destroyed with it, so alive is asked before
// the delete.
GalleryArrow::~GalleryArrow()
{
    if (alive)
        delete button;
}

// ------------------------------------------------------------------ creation

TFrmImasShow::TFrmImasShow(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::TFrmImasShow>())
{
    ui->setupUi(this);
    // FormDestroy asks these two whether the column and the preview still exist. They are kept
    // apart because the preview may sit in another window and go at another moment.
    controlsAlive = ui->SBImas;
    previewAlive = ui->PBig;
    FormCreate();
}

// Returns a reference to the single slot, so callers can assign it. The last gallery to run Init
// holds it.
TFrmImasShow *&TFrmImasShow::uploadListener()
{
    static TFrmImasShow *listener = nullptr;
    return listener;
}

TFrmImasShow::~TFrmImasShow()
{
    // The slot is cleared only while it still names this gallery, as the Init of another one may
    // have taken it since.
    if (uploadListener() == this)
        uploadListener() = nullptr;
    FormDestroy();
}

void TFrmImasShow::FormCreate()
{
    // Parked to the left: 393 wide from -384, its right edge reaches x = 9, close to where
    // TShowImaTimer later puts it.
    ui->PBig->setGeometry(-384, ui->PBig->y(), 393, 297);
    // It stands over the page only while the pointer rests on a thumbnail.
    ui->PBig->setProperty("hoverPreview", true);
    // 1 and 2 are the pair BSortDateClick switches between, 3 and 4 the pair of BSortNameClick;
    // the list starts in the date pair.
    FSorttype = 1;
    // These hold folder names, file names and number ranges rather than interface texts, so they
    // are registered as exceptions to translation.
    if (!TSession::InstanceIsNull())
        for (QObject *c : std::initializer_list<QObject *>{ui->SBImas, ui->LImaDirs, ui->LImasBlock, ui->LImaInfo})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    // errorPicture() reads the picture back from this label when a thumbnail fails to load.
    ui->IError->setPixmap(QPixmap::fromImage(TWindowLessbasethumb::errorPicture()));

    // The 1000 ms timer is the wait before the preview appears. The 100 ms ones move work out of
    // the click that asked for it, because that work deletes the clicked arrow or "X". QTimer
    // repeats by default, so TShowImaTimer and TDeleterTimer begin by stopping their own.
    TShowIma = new QTimer(this);
    TShowIma->setInterval(1000);
    TDeleter = new QTimer(this);
    TDeleter->setInterval(100);
    TNext = new QTimer(this);
    TNext->setInterval(100);
    Tprior = new QTimer(this);
    Tprior->setInterval(100);
    connect(TShowIma, &QTimer::timeout, this, &TFrmImasShow::TShowImaTimer);
    connect(TDeleter, &QTimer::timeout, this, &TFrmImasShow::TDeleterTimer);
    connect(TNext, &QTimer::timeout, this, &TFrmImasShow::TNextTimer);
    connect(Tprior, &QTimer::timeout, this, &TFrmImasShow::TpriorTimer);

    ui->BExpDirs->OnClick = [this](TObject *) { BExpDirsClick(); };
    ui->BExpData->OnClick = [this](TObject *) { BExpDataClick(); };
    ui->BExpFiltre->OnClick = [this](TObject *) { BExpFiltreClick(); };
    ui->BExpUsed->OnClick = [this](TObject *) { BExpUsedClick(); };
    ui->BAddDir->OnClick = [this](TObject *) { BAddDirClick(); };
    ui->BSortName->OnClick = [this](TObject *) { BSortNameClick(); };
    ui->BSortDate->OnClick = [this](TObject *) { BSortDateClick(); };
    ui->BHelp->OnClick = [this](TObject *) { BHelpClick(); };
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->BSortDate, "Ordenar por fecha"}, {ui->BSortName, "Ordenar por nombre"},
        {ui->BExpDirs, "Mostrar las carpetas"}, {ui->BAddDir, "Añadir una carpeta"}, {ui->BHelp, "Mostrar ayuda"}};
    for (const auto &[b, text] : hints) {
        const QString hint = QString::fromUtf8(text);
        // Translated when the pointer enters, so the hint follows the session present at that
        // moment. The b = b makes an ordinary copy, as C++17 does not let a lambda capture a
        // structured binding by name.
        b->OnMouseEnter = [b = b, hint](TObject *) { imasShowHint(imasTranslate(hint), b); };
        b->OnMouseLeave = [](TObject *) { imasHideHint(); };
    }
    for (QRadioButton *r : {ui->RBHorzVert, ui->RBHorz, ui->RBVert, ui->RBUsedNoused, ui->RBUsed, ui->RBNoused})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Choosing another radio button sends toggled twice, once for the one going off and
            // once for the one going on; reacting to the second alone lists the folders once.
            if (on)
                CBOpenDirImasClick();
        });
    connect(ui->CBShowAllImaDirs, &QCheckBox::stateChanged, this, [this] { CBShowAllImaDirsChange(); });
    connect(ui->CBCalFilter, &QCheckBox::stateChanged, this, [this] { CBCalFilterChange(); });
    connect(ui->SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    ui->SBImas->installEventFilter(this);
    ui->ImaBig->installEventFilter(this);
    ui->LImasBlock->installEventFilter(this);
    ui->SBImas->setAttribute(Qt::WA_NoSystemBackground);

    GetLayOut();
    // Comes last, with handlers and layout in place: SBImasResize leaves the column alone while
    // IsFormReady says no.
    RegisterReadyForm(this);
}

// Takes one of two ways. With the controls alive the preview is hidden and the Clear methods
// delete rows, buttons and thumbnails. With the controls gone the lists of widgets are emptied
// first, so ClearDirs and ClearDirBlocks find nothing to delete, and ClearImas takes its own path
// for that case.
void TFrmImasShow::FormDestroy()
{
    TShowIma->stop();
    LFiles.clear();
    if (!controlsAlive) {
        // The controls went with the root: the lists point at nothing now.
        for (QCheckBox *cb : LCheckBoxsImas)
            folderDuos().erase(cb);
        LCheckBoxsImas.clear();
        LButtonsDirBlock.clear();
        FCurrentBlock = nullptr;
    } else {
        hidePreview();
    }
    ClearImas();
    ClearDirs();
    ClearDirBlocks();
    delete _BToDelete;
    // The class-wide upload handlers pointed here.
    TDtpImage::Set_OnResUploaded(nullptr);
    TDtpeventcal::Set_OnResUploaded(nullptr);
    // The preview may sit in the window above the panel.
    if (previewAlive)
        delete ui->PBig;
}

bool TFrmImasShow::eventFilter(QObject *o, QEvent *e)
{
    // Only a change of width counts. placeDirBlocks sets the bar's height itself, and reacting to
    // that resize would call it again.
    if (o == ui->LImasBlock && e->type() == QEvent::Resize &&
        static_cast<QResizeEvent *>(e)->size().width() != static_cast<QResizeEvent *>(e)->oldSize().width()) {
        placeDirBlocks();
    } else if (o == ui->SBImas) {
        if (e->type() == QEvent::Resize) {
            SBImasResize();
        } else if (e->type() == QEvent::Wheel) {
            auto *w = static_cast<QWheelEvent *>(e);
            // A usual wheel notch is 120, so one notch forward takes 120 pixels off ofy.
            // ReAlignSBIma brings the result within bounds before the scroll bar is given it.
            ofy -= w->angleDelta().y();
            ReAlignSBIma(false);
            // With signals on, SBChange would align the column a second time.
            withoutSignals(ui->SB, [&] { ui->SB->setValue(roundHalfEvenInt(ofy)); });
            return true;
        }
    } else if (o == ui->ImaBig && e->type() == QEvent::Enter) {
        ImaBigMouseEnter();
    } else if (e->type() == QEvent::Enter) {
        // A folder's check box gives a hint only when its folder is missing from disk.
        // hasFolderRow is asked first because operator[] would add an empty entry for a box the
        // map does not know.
        if (auto *cb = qobject_cast<QCheckBox *>(o); cb && hasFolderRow(cb)) {
            const TDuo *duo = folderDuos()[cb].get();
            if (duo && !QFileInfo(duo->fc->dir).isDir())
                imasShowHint(QStringLiteral("La carpeta \"") + duo->fc->dir + QStringLiteral("\" no existe"), cb);
        } else if (qobject_cast<QToolButton *>(o)) {
            imasShowHint(imasTranslate(QStringLiteral("Quitar la carpeta")), static_cast<QWidget *>(o));
        }
    } else if (e->type() == QEvent::Leave && (qobject_cast<QCheckBox *>(o) || qobject_cast<QToolButton *>(o))) {
        imasHideHint();
    }
    return TToolForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ controls

QWidget *TFrmImasShow::control(const QString &name) const
{
    // The layout and the preview may have been given another parent, and then the search below
    // this form misses them; each is searched in turn. findChild does not return the object it is
    // called on, hence the separate comparisons of objectName.
    if (QWidget *w = findChild<QWidget *>(name))
        return w;
    if (lay && lay->objectName() == name)
        return lay;
    if (lay)
        if (QWidget *w = lay->findChild<QWidget *>(name))
            return w;
    if (ui->PBig->objectName() == name)
        return ui->PBig;
    return ui->PBig->findChild<QWidget *>(name);
}

// Null both when no control has the name and when the one found is of another class.
TBitmapSpeedButton *TFrmImasShow::button(const QString &name) const
{
    return qobject_cast<TBitmapSpeedButton *>(control(name));
}

QWidget *TFrmImasShow::SBImas() const
{
    return ui->SBImas;
}

QScrollBar *TFrmImasShow::SB() const
{
    return ui->SB;
}

QWidget *TFrmImasShow::PBig() const
{
    return ui->PBig;
}

QLabel *TFrmImasShow::ImaBig() const
{
    return ui->ImaBig;
}

QLabel *TFrmImasShow::LImaInfo() const
{
    return ui->LImaInfo;
}

QWidget *TFrmImasShow::LImasBlock() const
{
    return ui->LImasBlock;
}

// Gives the inner content widget, where AddDirCheckBox puts the rows, and not ui->LImaDirs itself.
QWidget *TFrmImasShow::LImaDirs() const
{
    return ui->LImaDirsContent;
}

QCheckBox *TFrmImasShow::CBShowAllImaDirs() const
{
    return ui->CBShowAllImaDirs;
}

QRadioButton *TFrmImasShow::radio(const QString &name) const
{
    return qobject_cast<QRadioButton *>(control(name));
}

QImage TFrmImasShow::errorPicture() const
{
    return ui->IError->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// i is an index into LImas, arrows included: on any block after the first the prior arrow holds
// place 0 and the first photo place 1. An arrow, or an index out of range such as the -1 of "none
// selected", gives null.
TWindowLessImagethumb *TFrmImasShow::thumbAt(int i) const
{
    return i >= 0 && i < LImas.size() ? dynamic_cast<TWindowLessImagethumb *>(LImas[i]) : nullptr;
}

// LImas mixes arrows and thumbnails, which hold their widgets differently; callers get the widget
// without asking which kind it is.
QWidget *TFrmImasShow::itemWidget(TObject *item) const
{
    if (auto *arrow = dynamic_cast<GalleryArrow *>(item))
        return arrow->button;
    if (auto *thumb = dynamic_cast<TWindowLessbasethumb *>(item))
        return thumb->getvisualcontrol();
    return nullptr;
}

// The blocker puts back the state it found when fn returns or throws, so calls may be nested.
void TFrmImasShow::withoutSignals(QObject *o, const std::function<void()> &fn)
{
    const QSignalBlocker blocker(o);
    fn();
}

// Takes the untranslated text. Without a main window the message is dropped.
void TFrmImasShow::showMessage(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(imasTranslate(text));
}

// ------------------------------------------------------------------ Init

void TFrmImasShow::Init(TdtpDocument *d)
{
    // 1.
    doc = d;
    // Stays empty without a session, a configuration or a help address, and the help button is
    // then hidden.
    QString help;
    if (!TSession::InstanceIsNull())
        if (const TGenconfig *g = TSession::instance()->genconfig.get(); g && g->helpurl)
            help = g->helpurl->myimas;
    ui->BHelp->setVisible(!help.isEmpty());
    // 2.
    const std::pair<TBitmapSpeedButton *, void (TFrmImasShow::*)()> groups[] = {
        {ui->BExpDirs, &TFrmImasShow::BExpDirsClick},
        {ui->BExpFiltre, &TFrmImasShow::BExpFiltreClick},
        {ui->BExpUsed, &TFrmImasShow::BExpUsedClick},
        {ui->BExpData, &TFrmImasShow::BExpDataClick}};
    // The click handlers toggle, so calling one for a group whose Tag is 1, meaning open, closes
    // it: every group starts folded, also when Init runs again.
    for (const auto &[b, click] : groups)
        if (b->property("Tag").toInt() == 1)
            (this->*click)();
    // 3.
    ClearDirs();
    // 4.
    // The upload events are the page objects' statics and can arrive after
    // this gallery is gone: they reach it only while it is the listener.
    uploadListener() = this;
    TDtpImage::Set_OnResUploaded([](TObject *s) {
        if (TFrmImasShow *g = uploadListener())
            g->OnResourceUploaded(s);
    });
    TDtpeventcal::Set_OnResUploaded([](TObject *s) {
        if (TFrmImasShow *g = uploadListener())
            g->OnResourceUploaded(s);
    });
    // 5.
    ofy = 0;
    // -1 stands for no enlarged thumbnail.
    FCurrentThumbSelectedIndex = -1;
    withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    // 6.
    if (!TSession::InstanceIsNull())
        for (TFileColec *fc : TSession::instance()->LDirsImas)
            AddDirCheckBox(fc);
    // 7.
    withoutSignals(ui->CBShowAllImaDirs, [&] { ui->CBShowAllImaDirs->setChecked(true); });
    // Called directly, since the box was ticked with its signals blocked. It ticks the rows, which
    // AddDirCheckBox leaves unticked, and builds the first list once for all folders.
    CBShowAllImaDirsChange();
}

// ------------------------------------------------------------------ option groups

void TFrmImasShow::toggleGroup(TBitmapSpeedButton *b, QWidget *group)
{
    // Tag holds the state, 1 for open and 0 for folded; a button that has no Tag reads as 0 and
    // opens on its first click.
    const bool open = b->property("Tag").toInt() == 1;
    group->setVisible(!open);
    b->setProperty("Tag", open ? 0 : 1);
    // Showing or hiding a group can change the height left for the column, so its places and
    // scroll range are worked out again.
    SBImasResize();
}

void TFrmImasShow::BExpDirsClick()
{
    toggleGroup(ui->BExpDirs, ui->ExpDirs);
}

void TFrmImasShow::BExpDataClick()
{
    toggleGroup(ui->BExpData, ui->ExpData);
}

void TFrmImasShow::BExpFiltreClick()
{
    toggleGroup(ui->BExpFiltre, ui->ExpFiltre);
}

void TFrmImasShow::BExpUsedClick()
{
    toggleGroup(ui->BExpUsed, ui->ExpUsed);
}

// ------------------------------------------------------------------ folder rows

bool TFrmImasShow::hasFolderRow(const QCheckBox *cb) const
{
    return folderDuos().count(cb) != 0;
}

// Adds the row at the bottom, unticked; listing its photos is left to the caller. A missing folder
// is logged but still gets its row, and eventFilter explains it on hover. The row keeps fc by
// pointer, so fc must live as long as the row.
QCheckBox *TFrmImasShow::AddDirCheckBox(TFileColec *fc)
{
    // 1.
    if (!QFileInfo(fc->dir).isDir())
        shellLog(fc->name + QLatin1Char(':') + fc->dir + QLatin1Char(':') + QStringLiteral(" no existe"), false);
    // 2.
    QWidget *area = ui->LImaDirsContent;
    auto *cb = new QCheckBox(area);
    QFont f = cb->font();
    f.setPixelSize(12);
    cb->setFont(f);
    cb->resize(120, cb->sizeHint().height());
    cb->setText(QFontMetrics(f).elidedText(fc->name, Qt::ElideRight, 100));
    cb->setToolTip(QString());
    // The box is not in the list yet, so the list's size is this row's index: with boxes 18 high,
    // the third row starts at 2 * 24 = 48. relayRows uses the same step and has to change with it.
    cb->move(0, (cb->height() + 6) * int(LCheckBoxsImas.size()));
    cb->installEventFilter(this);
    connect(cb, &QCheckBox::stateChanged, this, [this] { CBOpenDirImasClick(); });
    LCheckBoxsImas.append(cb);
    // 3.
    auto *x = new QToolButton(area);
    x->setText(QStringLiteral("X"));
    x->resize(18, 18);
    x->move(135, cb->y());
    // The button's only link to its row; BDeleteDirClick reads it to find the check box and,
    // through that, the folder.
    x->setProperty("row", QVariant::fromValue<QObject *>(cb));
    x->installEventFilter(this);
    connect(x, &QToolButton::clicked, this, [this, x] { BDeleteDirClick(x); });
    folderDuos()[cb] = std::make_unique<TDuo>(x, fc);
    // 4.
    cb->show();
    x->show();
    // Rows are placed by hand, so the content widget is stretched by hand to the end of the new
    // one.
    area->resize(area->width(), std::max(10, cb->y() + cb->height() + 6));
    return cb;
}

// Removes the rows but not the folders behind them: those stay in the session's LDirsImas, from
// which Init makes the rows again.
void TFrmImasShow::ClearDirs()
{
    for (QCheckBox *cb : LCheckBoxsImas) {
        if (auto it = folderDuos().find(cb); it != folderDuos().end()) {
            // The button is reached through the map entry, so it is deleted before the entry goes,
            // and the entry goes before the box that is its key.
            delete it->second->bdelete;
            folderDuos().erase(it);
        }
        delete cb;
    }
    LCheckBoxsImas.clear();
}

// Closes the gap a removed row leaves, keeping each "X" level with its box.
void TFrmImasShow::relayRows()
{
    for (int i = 0; i < LCheckBoxsImas.size(); ++i) {
        QCheckBox *cb = LCheckBoxsImas[i];
        cb->move(0, (cb->height() + 6) * i);
        if (const TDuo *duo = folderDuos()[cb].get())
            duo->bdelete->move(135, cb->y());
    }
}

void TFrmImasShow::BDeleteDirClick(QToolButton *b)
{
    // A second "X" before the first has gone does nothing.
    if (TDeleter->isActive())
        return;
    auto *cb = qobject_cast<QCheckBox *>(b->property("row").value<QObject *>());
    // The "X" may carry no row, or a row already removed; both end here with nothing changed.
    auto it = cb ? folderDuos().find(cb) : folderDuos().end();
    if (it == folderDuos().end())
        return;
    // Read before the row's TDuo is erased. The folder then leaves the session's list before it is
    // deleted, so that list is not left with a pointer to it.
    TFileColec *fc = it->second->fc;
    LCheckBoxsImas.removeOne(cb);
    if (!TSession::InstanceIsNull())
        TSession::instance()->LDirsImas.removeOne(fc);
    delete fc;
    folderDuos().erase(it);
    delete cb;
    // The button is in its own click: it goes with the timer.
    b->hide();
    // Deleting the button here would destroy it while its clicked signal is still being delivered.
    // It is only hidden now, and TDeleterTimer deletes it 100 ms later.
    _BToDelete = b;
    relayRows();
    // Lists again without the removed folder, since its photos are still in LFiles and in the
    // column.
    CBOpenDirImasClick();
    TDeleter->start();
}

void TFrmImasShow::TDeleterTimer()
{
    // Stopping the timer also lets the next "X" through, as BDeleteDirClick refuses while it is
    // active.
    TDeleter->stop();
    delete _BToDelete;
    _BToDelete = nullptr;
}

// Ticks every row, whatever the box's new state. The rows are ticked silently, so five folders
// cost one listing instead of five.
void TFrmImasShow::CBShowAllImaDirsChange()
{
    for (QCheckBox *cb : LCheckBoxsImas)
        withoutSignals(cb, [&] { cb->setChecked(true); });
    CBOpenDirImasClick();
}

void TFrmImasShow::CBCalFilterChange()
{
    CBOpenDirImasClick();
}

// ------------------------------------------------------------------ the file list and its pages

void TFrmImasShow::CBOpenDirImasClick()
{
    // 1.
    LFiles.clear();
    // Each flag is the denial of the opposite choice: RBHorz leaves landscape alone, RBVert
    // portrait alone, and with neither of them chosen both are listed.
    const bool landscape = !ui->RBVert->isChecked();
    const bool portrait = !ui->RBHorz->isChecked();
    // 2.
    for (QCheckBox *cb : LCheckBoxsImas) {
        if (!cb->isChecked())
            continue;
        const TDuo *duo = folderDuos()[cb].get();
        if (!duo)
            continue;
        const TFileColec *fc = duo->fc;
        // A copy is given its closing separator while the stored folder stays as written. An empty
        // dir stays empty, since adding "/" would turn it into the root.
        QString dir = fc->dir;
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
            dir += QLatin1Char('/');
        try {
            // A fct_selec folder stands for chosen files: their names go along as an inclusion
            // list, made for this call and deleted after it. Other folders pass null.
            if (fc->tipus == fct_selec) {
                QList<TFitxer *> inclusion;
                for (const auto &fi : fc->lfiles)
                    inclusion.append(new TFitxer(fi->filename, ExtractFileName(fi->filename), 0));
                CollectImageFiles(dir, true, FSorttype, LFiles, landscape, portrait, 0, &inclusion);
                qDeleteAll(inclusion);
            } else {
                CollectImageFiles(dir, true, FSorttype, LFiles, landscape, portrait, 0, nullptr);
            }
        } catch (const std::exception &e) {
            // A folder that cannot be read lists nothing.
            shellLog(QStringLiteral("CollectImageFiles:") + dir + QLatin1Char(':') + exceptionMessage(e), true);
        }
    }
    // 3.
    const bool onlyUsed = ui->RBUsed->isChecked();
    const bool onlyUnused = ui->RBNoused->isChecked();
    // The use state comes from the session, so without one the list stays unfiltered.
    if ((onlyUsed || onlyUnused) && !TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // Runs backwards because removeAt shifts what follows: removing place 3 moves only entries
        // already checked.
        for (int i = int(LFiles.size()) - 1; i >= 0; --i) {
            int cont = 0;
            bool putted = false;
            s->FindResourceInstancesWithSenderid(LFiles[i], cont, putted, nullptr);
            if ((onlyUsed && cont == 0) || (onlyUnused && cont > 0))
                LFiles.removeAt(i);
        }
    }
    // 4.
    bool all = true;
    for (const QCheckBox *cb : LCheckBoxsImas)
        all = all && cb->isChecked();
    // Kept silent because this box's handler ticks all the rows and calls this method again. With
    // no folders at all it ends up ticked too.
    withoutSignals(ui->CBShowAllImaDirs, [&] { ui->CBShowAllImaDirs->setChecked(all); });
    // Ticking everything is all this box can do, so it is disabled while every row is ticked.
    ui->CBShowAllImaDirs->setEnabled(!all);
    // 5.
    ClearDirBlocks();
    // Blocks start at 1, 1 + n, 1 + 2n and so on: 120 photos at 50 per block give first = 1, 51
    // and 101, three buttons. n must be above zero for the loop to end.
    const int n = photosPerBlockSetting();
    const int count = int(LFiles.size());
    for (int first = 1; first <= count; first += n) {
        const int k = int(LButtonsDirBlock.size());
        QPushButton *b = addBlockButton(LButtonsDirBlock, ui->LImasBlock, blockCaption(first, n, count), QString(),
                                        BlockCaptionSize::TenPixels,
                                        [this](QPushButton *clicked) { BDirBlockClick(clicked); });
        // The first block is loaded as soon as its button exists. Rebuilding the list therefore
        // always returns to the top of block one.
        if (k == 0)
            BDirBlockClick(b);
    }
    // 6.
    placeDirBlocks();
    // A single block needs no choice, so the bar shows from two blocks on.
    ui->LImasBlock->setVisible(LButtonsDirBlock.size() >= 2);
    // 7.
    if (count == 0)
        ClearImas();
}

void TFrmImasShow::placeDirBlocks()
{
    // Four to a row, each as wide as its caption needs ("1001-1050"), fewer
    // when the panel is narrower, and the row as high as its rows: every
    // button stays in sight. Placed again when the panel changes width.
    const int buttons = int(LButtonsDirBlock.size());
    // Before the bar has a width, INT_MAX leaves the four to a row as the only limit.
    const int width = ui->LImasBlock->width() > 0 ? ui->LImasBlock->width() : INT_MAX;
    const int rows = flowBlockButtons(LButtonsDirBlock, width, 4);
    // The first argument is a height for full rows of four: nine buttons give 9 / 4 = 2, so 2 * 20
    // + 25 = 65. The rows really used go along with it, and below two buttons the bar takes no
    // height.
    ui->LImasBlock->setFixedHeight(buttons >= 2 ? blockBarHeight((buttons / 4) * 20 + 25, rows) : 0);
}

void TFrmImasShow::ClearDirBlocks()
{
    // Cleared first, since it points at one of the buttons about to be deleted.
    FCurrentBlock = nullptr;
    qDeleteAll(LButtonsDirBlock);
    LButtonsDirBlock.clear();
}

// Shows one block from its top. The arrows' timers come through here too, so a turned page and a
// clicked button leave the same state.
void TFrmImasShow::BDirBlockClick(QPushButton *b)
{
    ofy = 0;
    withoutSignals(ui->SB, [&] { ui->SB->setValue(0); });
    FCurrentBlock = b;
    // The button's place in the list gives the offset: the third button, index 2, at 50 per block
    // starts at LFiles[100]. The buttons must therefore stay in the order of their blocks.
    LoadImas(LFiles, int(LButtonsDirBlock.indexOf(b)) * photosPerBlockSetting());
    markCurrentBlock(LButtonsDirBlock, b);
}

TBitmapSpeedButton *TFrmImasShow::makeArrow(bool next)
{
    auto *b = new TBitmapSpeedButton(ui->SBImas);
    b->setObjectName(next ? QStringLiteral("NextArrow") : QStringLiteral("PriorArrow"));
    b->resize(60, 30);
    // The look is taken from the main window's own arrow; when that is not found, the button keeps
    // its plain look and still turns the page.
    if (Twndscreencontroller *main = wndscreencontroller())
        if (auto *model = qobject_cast<TBitmapSpeedButton *>(
                main->control(next ? QStringLiteral("INextArrow") : QStringLiteral("IPriorArrow"))))
            Twndscreencontroller::AssignButtonArrow(b, model);
    // The arrow changes nothing itself: its timer turns the page, which
    // frees the arrow outside its own click.
    b->OnClick = [this, next](TObject *) { (next ? TNext : Tprior)->start(); };
    b->OnMouseLeave = [](TObject *) { imasHideHint(); };
    return b;
}

void TFrmImasShow::LoadImas(const QStringList &L, int offset)
{
    // 1.
    ofy = 0;
    // The old index would point at some other photo of the new block and enlarge it.
    FCurrentThumbSelectedIndex = -1;
    ClearImas();
    const int n = photosPerBlockSetting();
    // 2.
    if (offset > 0)
        LImas.append(new GalleryArrow(makeArrow(false), false));
    // 3.
    int last = offset;
    // last ends one past the final photo loaded. With 120 photos, offset 50 and 50 per block it
    // stops at 100, which is below 120, so a next arrow follows; from offset 100 it stops at 120
    // and there is none.
    for (int i = offset; i < L.size() && i < offset + n; ++i, ++last) {
        const QString &path = L[i];
        // The extension alone decides, in any case: ".PNG" files get the clip art thumbnail, other
        // files the photo one.
        TWindowLessImagethumb *t = ExtractFileExt(path).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0
                                       ? new TWindowLessClipArtthumb(false)
                                       : new TWindowLessImagethumb(true);
        t->isuserowner = true;
        t->fonusedclick = [this](TObject *s) { OnImaUsedClick(s); };
        // Set before LoadFromfile, so a load that fails at once already has its handler.
        t->FOnLoadError = [this](TObject *s) { OnImaThumbLoadError(s); };
        t->LoadFromfile(true, path, true, false, photoAngle(path));
        t->ffilename = path;
        t->setText(ExtractFileName(path));
        // Numbered through the whole list and not within the block, in line with the block
        // captions: the first photo at offset 100 shows 101.
        t->setNum(QString::number(i + 1));
        t->FOnClick = [this](TObject *s) { ImaThumbClicked(s); };
        t->FOnBeginDrag = [this](TObject *s) { OnImaThumbBeginDrag(s); };
        t->FOnEndDrag = [this](TObject *s) { OnImaThumbEndDrag(s); };
        t->FOnEnter = [this](TObject *s) { OnImaThumbEnter(s); };
        t->FOnExit = [this](TObject *s) { OnImaThumbExit(s); };
        t->FOnUsedEnter = [this](TObject *s) { OnImaUsedEnter(s); };
        t->FOnUsedExit = [this](TObject *s) { OnImaUsedExit(s); };
        LImas.append(t);
    }
    // 4.
    checkimasstate();
    // 5.
    if (last < L.size())
        LImas.append(new GalleryArrow(makeArrow(true), true));
    // 6.
    for (TObject *item : LImas)
        if (QWidget *w = itemWidget(item)) {
            // setParent hides a widget even when the parent stays the same, so show() has to
            // follow it.
            w->setParent(ui->SBImas);
            w->show();
        }
    // The new column may be longer or shorter than the last, so the scroll bar's range is set
    // along with the places.
    SBImasResize();
}

void TFrmImasShow::ClearImas()
{
    // With SBImas gone there is no column to repaint: the items are deleted directly and the
    // widget is not touched.
    if (!controlsAlive) {
        for (TObject *item : LImas)
            delete item;
        LImas.clear();
        return;
    }
    // Repainting is held back while the items go, so the area is drawn once, empty, and not once
    // per item.
    ui->SBImas->setUpdatesEnabled(false);
    for (TObject *item : LImas) {
        if (auto *thumb = dynamic_cast<TWindowLessbasethumb *>(item))
            TWindowLessbasethumb::dispose(thumb);
        else
            delete item;
    }
    LImas.clear();
    FCurrentThumbSelectedIndex = -1;
    ui->SBImas->setUpdatesEnabled(true);
    ui->SBImas->update();
}

void TFrmImasShow::TNextTimer()
{
    turnBlock(TNext, LButtonsDirBlock, FCurrentBlock, 1, [this](QPushButton *b) { BDirBlockClick(b); });
}

void TFrmImasShow::TpriorTimer()
{
    turnBlock(Tprior, LButtonsDirBlock, FCurrentBlock, -1, [this](QPushButton *b) { BDirBlockClick(b); });
}

void TFrmImasShow::BSortDateClick()
{
    // Coming from a name order, the first click gives 1; further clicks switch between 1 and 2.
    FSorttype = FSorttype == 1 ? 2 : 1;
    CBOpenDirImasClick();
}

void TFrmImasShow::BSortNameClick()
{
    // Works like BSortDateClick with the pair 3 and 4.
    FSorttype = FSorttype == 3 ? 4 : 3;
    CBOpenDirImasClick();
}

// ------------------------------------------------------------------ the column

float TFrmImasShow::ReAlignSBIma(bool flow)
{
    // 1.
    if (LImas.isEmpty())
        return 0;
    // 2.
    QList<int> shown;
    // Ends as the height of the last thumbnail shown and is used for the step of every one, so the
    // column counts on thumbnails of equal height.
    qreal h = 0;
    for (int i = 0; i < LImas.size(); ++i) {
        if (dynamic_cast<GalleryArrow *>(LImas[i])) {
            // Arrows always count, while a thumbnail counts only when its control has a parent:
            // checkimasstate takes the parent away from those the use filter leaves out.
            shown << i;
        } else if (auto *t = dynamic_cast<TWindowLessbasethumb *>(LImas[i]); t && t->getvisualcontrol()->parentWidget()) {
            shown << i;
            h = t->height();
        }
    }
    // One place more than there are items: ten items of height 100 give 11 * 70 = 770. The spare
    // 70 covers the 30 pixels that an enlarged thumbnail adds to the 700.
    const float C = float((shown.size() + 1) * h * 0.7);
    // 3.
    const float before = ofy;
    // Holds ofy between 0 and C - areaH. With C = 770, an area of 400 and ofy = 500, only 270
    // would remain below, so ofy becomes 370. A column shorter than its area goes back to 0.
    const int areaH = ui->SBImas->height();
    if (ofy < 0)
        ofy = 0;
    if (ofy > 0 && areaH > C - ofy)
        ofy = std::max(0.f, C - areaH);
    // The scroll bar is written only when the bounds changed ofy; the callers take care of the
    // other cases.
    if (ofy != before)
        withoutSignals(ui->SB, [&] { ui->SB->setValue(roundHalfEvenInt(ofy)); });
    // 4.
    if (!flow)
        ui->SBImas->setUpdatesEnabled(false);
    // 5.
    const qreal areaW = ui->SBImas->width();
    // Starting at -ofy puts the scrolled part above the area's top edge: with steps of 70, an ofy
    // of 140 hides the first two thumbnails.
    qreal y = -ofy;
    for (int i : shown) {
        if (auto *arrow = dynamic_cast<GalleryArrow *>(LImas[i])) {
            TBitmapSpeedButton *b = arrow->button;
            b->move(roundHalfEvenInt((areaW - b->width()) / 2 - 10), roundHalfEvenInt(y));
            y += b->height();
        } else {
            auto *t = static_cast<TWindowLessbasethumb *>(LImas[i]);
            // Only the selected thumbnail has full size. Its width enters x at the same scale, so
            // it grows about the column's middle: in an area 220 wide, a thumbnail of 200 goes
            // from x = 30 at 0.7 to x = 0.
            const float s = i == FCurrentThumbSelectedIndex ? 1.f : 0.7f;
            const float x = float((areaW - t->width() * s) / 2 - 10);
            t->Animate(s, x, float(y), flow);
            // The enlarged one takes its full height, which pushes those below it down instead of
            // covering them.
            y += h * s;
        }
    }
    // 6.
    if (!flow) {
        ui->SBImas->setUpdatesEnabled(true);
        ui->SBImas->update();
    }
    // The whole column's height, from which SBImasResize works out the scroll range; an empty
    // column returned 0 at the start.
    return C;
}

void TFrmImasShow::SBChange()
{
    // The panel's own writes to the bar are silent, so a value arriving here replaces ofy.
    ofy = ui->SB->value();
    ReAlignSBIma(false);
}

void TFrmImasShow::SBImasResize()
{
    if (!IsFormReady(this))
        return;
    // Aligned first, because the range depends on the height this returns: 770 in an area of 400
    // gives a maximum of 370, the same limit ReAlignSBIma sets for ofy. When all fits, the bar is
    // hidden.
    const float C = ReAlignSBIma(false);
    const int areaH = ui->SBImas->height();
    if (C > areaH) {
        withoutSignals(ui->SB, [&] { ui->SB->setMaximum(roundHalfEvenInt(C - areaH)); });
        ui->SB->show();
    } else {
        ui->SB->hide();
    }
}

void TFrmImasShow::BHideClick()
{
    if (FonNeedHide)
        FonNeedHide(this);
}

void TFrmImasShow::BUpClick()
{
    // ofy may leave its range here; ReAlignSBIma brings it back before anything is placed.
    // BDownClick relies on the same.
    ofy -= 40;
    ReAlignSBIma(false);
}

void TFrmImasShow::BDownClick()
{
    ofy += 40;
    ReAlignSBIma(false);
}

// ------------------------------------------------------------------ use state

void TFrmImasShow::checkimasstate()
{
    // Works in two passes: the first asks the session about each thumbnail of the block on show,
    // the second shows or takes out thumbnails by the use filter. An error is logged and reported
    // here and does not reach the caller.
    try {
        if (TSession::InstanceIsNull())
            return;
        TSession *s = TSession::instance();
        for (int i = int(LImas.size()) - 1; i >= 0; --i)
            if (TWindowLessImagethumb *t = thumbAt(i)) {
                int cont = 0;
                bool putted = false;
                s->FindResourceInstancesWithSenderid(t->ffilename, cont, putted, nullptr);
                t->setwebavailable(putted);
                t->Setused(cont);
            }
        const bool onlyUnused = ui->RBNoused->isChecked();
        const bool onlyUsed = ui->RBUsed->isChecked();
        bool changed = false;
        for (int i = 0; i < LImas.size(); ++i) {
            TWindowLessImagethumb *t = thumbAt(i);
            if (!t)
                continue;
            QWidget *w = t->getvisualcontrol();
            // With neither filter chosen every thumbnail is wanted.
            const bool wanted = onlyUnused ? t->used() == 0 : onlyUsed ? t->used() > 0 : true;
            if (!wanted && w->parentWidget()) {
                // Without a parent the thumbnail is hidden and ReAlignSBIma skips it, but it stays
                // in LImas: the other indices hold, and it can return when its use count changes.
                w->setParent(nullptr);
                changed = true;
            } else if (wanted && !w->parentWidget()) {
                w->setParent(ui->SBImas);
                w->show();
                changed = true;
            }
        }
        if (changed)
            ReAlignSBIma(false);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("checkimasstate():") + exceptionMessage(e), true);
        showMessage(QStringLiteral("checkimasstate exception"));
    }
}

// Searches only the block on show and compares the path exactly as written; null when the photo is
// not there.
TWindowLessImagethumb *TFrmImasShow::FindButton(const QString &filename) const
{
    for (int i = 0; i < LImas.size(); ++i)
        if (TWindowLessImagethumb *t = thumbAt(i); t && t->ffilename == filename)
            return t;
    return nullptr;
}

void TFrmImasShow::UserImageUpdate(const QString &filename)
{
    // A photo outside the block on show needs nothing, as LoadImas loads its file when its turn
    // comes.
    if (TWindowLessImagethumb *t = FindButton(filename)) {
        t->LoadFromfile(true, filename, true, false, 0);
        t->repaint();
    }
}

void TFrmImasShow::OnResourceUploaded(TObject *Sender)
{
    // The handler serves two classes of page object, so a sender that is no TLocalResource is
    // passed over.
    const auto *job = dynamic_cast<TLocalResource *>(Sender);
    if (!job)
        return;
    const QString target = job->targetid();
    // The upload is matched by id, not by file name, and the first thumbnail with that id ends the
    // search. An upload for a photo on another block changes nothing here; checkimasstate asks the
    // session when that block is loaded.
    for (int i = 0; i < LImas.size(); ++i)
        if (TWindowLessImagethumb *t = thumbAt(i); t && t->id() == target) {
            t->setwebavailable(true);
            return;
        }
}

// i counts from 0 through the whole filtered list, not the block on show; outside it the answer is
// an empty string.
QString TFrmImasShow::GetIma(int i) const
{
    return i >= 0 && i < LFiles.size() ? LFiles[i] : QString();
}

// ------------------------------------------------------------------ hover and preview

void TFrmImasShow::hidePreview()
{
    if (previewAlive)
        ui->PBig->hide();
}

void TFrmImasShow::OnImaThumbEnter(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    // A thumbnail that failed to load takes no hover.
    if (!t || !t->getdraggablecontrol()->hitTest())
        return;
    // Set before the alignment, which enlarges the thumbnail at this index and shrinks the one
    // before. TShowImaTimer later reads the same index to know which photo to show.
    FCurrentThumbSelectedIndex = int(LImas.indexOf(t));
    ReAlignSBIma(true);
    galleryThumbHovered(t, ui->SBImas, lay ? lay : this, ui->PBig, TShowIma,
                        imasTranslate(QStringLiteral("Arrastra la imagen al documento")));
}

void TFrmImasShow::OnImaUsedEnter(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    // Enlarges and previews as OnImaThumbEnter does, but without asking hitTest: the jump to a
    // page needs only the file name, not a readable picture.
    FCurrentThumbSelectedIndex = int(LImas.indexOf(t));
    ReAlignSBIma(true);
    galleryThumbHovered(t, ui->SBImas, lay ? lay : this, ui->PBig, TShowIma,
                        imasTranslate(QStringLiteral("Pulsa para ir a la página que ya contiene esta imagen")));
}

void TFrmImasShow::OnImaThumbExit(TObject *)
{
    imasHideHint();
    hidePreview();
    // Otherwise the preview would open after the pointer had left. The index is kept, so the
    // thumbnail stays enlarged until another is hovered.
    TShowIma->stop();
}

void TFrmImasShow::OnImaUsedExit(TObject *)
{
    imasHideHint();
    hidePreview();
    TShowIma->stop();
}

// The preview overlaps the panel by ten pixels, so the pointer can move onto it; it then gives
// way.
void TFrmImasShow::ImaBigMouseEnter()
{
    hidePreview();
}

void TFrmImasShow::TShowImaTimer()
{
    TShowIma->stop();
    // The column may have been emptied or rebuilt during the wait, which resets the index to -1;
    // there is then nothing to show.
    TWindowLessImagethumb *t = thumbAt(FCurrentThumbSelectedIndex);
    if (!t)
        return;
    Twndscreencontroller *main = wndscreencontroller();
    // The preview's limits grow and shrink with the main window, measured against 1680 by 1050: a
    // window 1260 wide gives 0.75 and so a limit of 380 * 0.75 = 285. Without a main window both
    // factors are 1.
    const double fx = (main ? main->width() : 1680) / 1680.0;
    const double fy = (main ? main->height() : 1050) / 1050.0;
    const QString file = t->ffilename;
    const bool session = !TSession::InstanceIsNull();
    if (!QFileInfo(file).isFile()) {
        if (session)
            showMessage(QStringLiteral("No se encuentra el archivo"));
        return;
    }
    QImage bm;
    try {
        QFile f(file);
        // The first bytes are checked against the extension before any decoding, so a file of
        // another kind gets its own message.
        if (!f.open(QIODevice::ReadOnly) || !HasImageSignature(f, ExtractFileExt(file))) {
            if (session)
                showMessage(QStringLiteral("El archivo JPG no parece válido"));
            return;
        }
        f.close();
        // An empty result is turned into an exception, so it shares the logging and the message of
        // a failed read.
        LoadImageFromDirOrCache(file, bm, true);
        if (bm.isNull())
            throw Exception(QStringLiteral("no picture"));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("preview:") + file + QLatin1Char(':') + exceptionMessage(e), true);
        if (session)
            showMessage(QStringLiteral("Error al leer el archivo"));
        return;
    }
    // Turned before it is measured: a quarter turn swaps width and height, and the fitting below
    // must see the photo as it is shown.
    if (t->angle() != 0)
        bm = bm.transformed(QTransform().rotate(t->angle()));
    const int bw = bm.width(), bh = bm.height();
    int W, H;
    // The longer side is fitted first, then the other checked. At full size a 4000 by 3000 photo
    // gets W = 380 and H = 285; that passes 280, so H = 280 and W = 373. A 3000 by 4000 photo gets
    // 210 by 280 at once. Square photos take the second branch.
    const int maxW = roundHalfEvenInt(fx * 380), maxH = roundHalfEvenInt(fy * 280);
    if (bh < bw) {
        W = maxW;
        H = roundHalfEvenInt(double(W) * bh / bw);
        if (maxH < H) {
            H = maxH;
            W = roundHalfEvenInt(double(H) * bw / bh);
        }
    } else {
        H = maxH;
        W = roundHalfEvenInt(double(H) * bw / bh);
        if (maxW < W) {
            W = maxW;
            H = roundHalfEvenInt(double(W) * bh / bw);
        }
    }
    // The date taken, else the file's time.
    float lat = 0, lon = 0;
    QString make, model;
    TDateTime taken = 0;
    int orientation = 0;
    QDateTime when;
    try {
        // Missing, zero or unreadable EXIF data leaves when invalid, and the file's modification
        // time takes its place.
        if (ReadExifInfo(file, lat, lon, make, model, taken, orientation) && taken != 0)
            when = daysToDateTime(taken);
    } catch (const std::exception &) {
        when = QDateTime();
    }
    if (!when.isValid() || when.date().year() == 0)
        when = QFileInfo(file).lastModified();
    // Fixed before the sizes below are worked out, because they read this height back.
    ui->LImaInfo->setFixedHeight(33);
    // A file name longer than the preview is wide is cut, and the whole
    // line is the label's tooltip.
    const QString name = ExtractFileName(file);
    const QString date = QLocale().toString(when, QLocale::ShortFormat);
    const QString shownName =
        QFontMetrics(ui->LImaInfo->font()).elidedText(name, Qt::ElideRight, W + 12 - 2 * infoSideMargin);
    ui->LImaInfo->setText(shownName + QStringLiteral("\r\n") + date);
    ui->LImaInfo->setToolTip(shownName == name ? QString() : name + QStringLiteral("\r\n") + date);
    // Six pixels of border on each side and the info line below: a photo of 373 by 280 makes a
    // panel of 385 by 325.
    ui->PBig->resize(W + 12, H + 12 + ui->LImaInfo->height());
    ui->ImaBig->setGeometry(6, 6, W, H);
    ui->ImaBig->setPixmap(QPixmap::fromImage(bm));
    ui->LImaInfo->setGeometry(0, H + 12, W + 12, ui->LImaInfo->height());
    QWidget *container = lay ? lay : this;
    QWidget *host = ui->PBig->parentWidget();
    // Counted from the container's left edge, so the preview stands beside the panel and overlaps
    // it by ten pixels. When the preview lives in another widget, the point is converted to that
    // widget's coordinates.
    const int x = -ui->PBig->width() + 10;
    const QPoint at = host && host != container ? container->mapTo(host, QPoint(x, 0)) : QPoint(x, 0);
    // Only x is set here; the height at which the preview stands is kept.
    ui->PBig->move(at.x(), ui->PBig->y());
    // Sized now to the photo: it stays inside the window it is shown in.
    keepPreviewInside(ui->PBig, container);
    ui->PBig->show();
    ui->PBig->raise();
    ui->ImaBig->update();
}

// ------------------------------------------------------------------ uses, drags, errors

void TFrmImasShow::OnImaUsedClick(TObject *Sender)
{
    imasHideHint();
    hidePreview();
    TShowIma->stop();
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t || !doc || TSession::InstanceIsNull())
        return;
    int cont = 0;
    bool putted = false;
    QStringList ids;
    TSession::instance()->FindResourceInstancesWithSenderid(t->ffilename, cont, putted, &ids);
    // Where the use selected now stands; the next one follows it.
    int p = -1;
    TDtpPage *current = doc->currentpage();
    for (int i = 0; i < ids.size(); ++i) {
        TDtpPage *page = nullptr;
        doc->findresource(ids[i], page);
        // A use is the selected one when its page is current and its id leads to that page's
        // current shape.
        if (page && page == current && current->CurrentShape() &&
            current->getshapebyid(ids[i]) == current->CurrentShape()) {
            p = i;
            break;
        }
    }
    // Repeated clicks walk through the uses: with three of them, p = 0 starts at 1, and p = 2, the
    // last, starts at 0 again. When no use is selected, p = -1 also starts at 0.
    const int start = p < 0 || p == ids.size() - 1 ? 0 : p + 1;
    // Ids for which the document has no page are skipped; the first with a page ends the walk.
    for (int i = start; i < ids.size(); ++i) {
        TDtpPage *page = nullptr;
        doc->findresource(ids[i], page);
        if (!page)
            continue;
        // The page is made current before its shape is selected. When the shape is not found, the
        // page is shown all the same.
        doc->setCurrentpage(page);
        if (TDtpShape *shape = page->getshapebyid(ids[i]))
            page->setCurrentShape(shape);
        return;
    }
}

void TFrmImasShow::OnImaThumbBeginDrag(TObject *Sender)
{
    imasHideHint();
    hidePreview();
    TShowIma->stop();
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    // A cloud photo is fetched before it can be dropped; without its full
    // picture there is nothing to drop.
    try {
        // Both callbacks are optional; without either one the file is taken to be there already.
        if (FOnCheckMustDownload && FOnCheckMustDownload(t->ffilename) && FOnDownload)
            FOnDownload(t->ffilename);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("download:") + t->ffilename + QLatin1Char(':') + exceptionMessage(e), true);
        showMessage(QStringLiteral("Error de descarga"));
        // Keeps the drag from going on with a photo whose file did not arrive.
        t->refuseDrag();
        return;
    }
    FCurrentThumbSelectedIndex = int(LImas.indexOf(t));
    ReAlignSBIma(true);
}

// The drag held the pointer: the thumbnail takes the leave it never saw
// and, dropped or not, goes back to the size of the others.
void TFrmImasShow::OnImaThumbEndDrag(TObject *Sender)
{
    OnImaThumbExit(Sender);
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (t && galleryDragReturned(FCurrentThumbSelectedIndex, int(LImas.indexOf(t))))
        ReAlignSBIma(true);
}

// Only the picture is replaced: the thumbnail keeps its place in LImas, so the numbers and indices
// of the others do not shift.
void TFrmImasShow::OnImaThumbLoadError(TObject *Sender)
{
    auto *t = dynamic_cast<TWindowLessImagethumb *>(Sender);
    if (!t)
        return;
    t->setbm(errorPicture());
    // Neither preview nor drag for a picture that cannot be read.
    t->getdraggablecontrol()->setHitTest(false);
}

// ------------------------------------------------------------------ folders

void TFrmImasShow::BAddDirClick()
{
    // The dialog belongs to the owner; it hands its result back through this callback, and without
    // an owner's handler the button does nothing.
    if (FOnNeedShowSelectDirectoryDialog)
        FOnNeedShowSelectDirectoryDialog([this](TObject *s) { OnSelectDirectoryOk(s); });
}

void TFrmImasShow::OnSelectDirectoryOk(TObject *Sender)
{
    auto *browser = dynamic_cast<TWNDSelectDirectory *>(Sender);
    if (!browser)
        return;
    const QString dir = browser->SelectedDir();
    if (dir.isEmpty())
        return;
    QStringList files;
    const QDir folder(dir);
    // QDir matches these patterns without regard to case by default, so ".JPG" files are found
    // too. Only photos the browser says must be downloaded are collected.
    for (const char *pattern : {"*.jpg", "*.jpeg"})
        for (const QString &name : folder.entryList(QStringList{QString::fromLatin1(pattern)}, QDir::Files)) {
            // The name is joined straight on, so this counts on SelectedDir ending in a separator.
            const QString path = dir + name;
            if (!files.contains(path) && browser->Mustdownload(path))
                files << path;
        }
    browser->CancelOnlineThumbs();
    bool failed = false;
    if (!files.isEmpty()) {
        Twndscreencontroller *main = wndscreencontroller();
        if (main)
            main->AniWaitStart();
        if (FOnShowDesc)
            FOnShowDesc(imasTranslate(QStringLiteral("Obteniendo imágenes online")));
        for (int i = 0; i < files.size(); ++i) {
            // Counts the files already done: with four files the bar shows 0, 25, 50 and 75.
            if (main)
                main->progress(float(100.0 * i / files.size()), false);
            try {
                browser->download(files[i]);
            } catch (const std::exception &e) {
                // One failed file does not stop the rest; it is only noted in failed.
                shellLog(QStringLiteral("download:") + files[i] + QLatin1Char(':') + exceptionMessage(e), true);
                showMessage(QStringLiteral("Error de descarga"));
                failed = true;
            }
        }
        if (FOnShowDesc)
            FOnShowDesc(QString());
        if (main)
            main->AniWaitStop();
    }
    // After any failure the folder is not added and the dialog is not asked to close, so the
    // choice can be repeated.
    if (failed)
        return;
    AddDir(dir);
    if (FOnNeedHideSelectDirectoryDialog)
        FOnNeedHideSelectDirectoryDialog(browser);
}

void TFrmImasShow::AddDir(const QString &dir)
{
    if (TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    // Only whole folders count as doubles, with paths compared as written; the same folder held as
    // a fct_selec selection does not stand in the way.
    for (const TFileColec *fc : s->LDirsImas)
        if (fc->tipus == fct_all && fc->dir == dir) {
            showMessage(QStringLiteral("La carpeta ya se encuentra añadida"));
            return;
        }
    auto *fc = new TFileColec;
    fc->dir = dir;
    fc->name = lastFolderName(dir);
    fc->tipus = fct_all;
    // From here on the session's list holds the folder, so it outlives this gallery's rows;
    // BDeleteDirClick is where it is taken out and deleted.
    s->LDirsImas.append(fc);
    QCheckBox *added = AddDirCheckBox(fc);
    // The new folder is shown alone.
    for (QCheckBox *cb : LCheckBoxsImas)
        withoutSignals(cb, [&] { cb->setChecked(cb == added); });
    // The boxes were changed silently, so the new folder's photos are listed here, once.
    CBOpenDirImasClick();
}

void TFrmImasShow::BHelpClick()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main || TSession::InstanceIsNull())
        return;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    // The address is set before the click handler that opens the help is called; a missing one is
    // passed as an empty string.
    main->SetUrlHelp(g && g->helpurl ? g->helpurl->myimas : QString(), true);
    main->BHelpUrlClick(nullptr);
}
