// The store's look: the style sheet, the appearance archive and the button
// pictures of the main window and its steps, and the skinned list buttons.
#include "storestyle.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "calloutpanel.h"
#include "deferredwindows.h"
#include "exceptions.h"
#include "installfolder.h"
#include "rounding.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "uappdata.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "usettingsfiles.h"
#include "ustrutils.h"
#include "windowregistry.h"
#include "ziparchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QTemporaryDir>

#include <mutex>

namespace {

// Guards the colours below. They are handed out and taken in as whole copies under this lock, so a
// reader on another thread cannot see half of an old set and half of a new one.
std::mutex g_thumbnailColoursLock;
ThumbnailColours g_thumbnailColours;

QColor opaque(const RgbBytes &c)
{
    return QColor(c.r, c.g, c.b);
}

QColor withAlpha(const RgbBytes &c, int alpha)
{
    return QColor(c.r, c.g, c.b, alpha);
}

// Writes a colour the way style sheets take it: an opaque 10, 20, 30 gives "rgb(10, 20, 30)", the
// same with alpha 175 gives "rgba(10, 20, 30, 175)".
QString css(const QColor &c)
{
    return c.alpha() == 255 ? QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue())
                            : QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A skin picture; null when it is missing or cannot be read.
QImage skinPicture(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QImage();
    QImageReader reader(file);
    const QImage im = reader.read();
    // The premultiplied format is the one Qt's raster painting handles fastest. A null picture
    // goes back unconverted, so callers can test for it.
    return im.isNull() ? im : im.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The configuration the look comes from: the session's, or the
// installation's when the program runs without a session.
const TGenconfig &lookConfig()
{
    // The answer refers to the session's own configuration and is not a copy, so it must not be
    // kept beyond the life of that session. The fallback is built once, on first use.
    if (!TSession::InstanceIsNull())
        if (const TGenconfig *g = TSession::instance()->genconfig.get())
            return *g;
    static const TGenconfig installation;
    return installation;
}

QString stylesFolder()
{
    return TSession::GetAppDir() + DIR_STYLES;
}

// The steps and dialogs that take the resource folder, with the progress
// after each; the start screen last.
const std::pair<const char *, int> kLoadResWindows[] = {
    {"TWNDOpenProj", 30}, {"TWNDEncargar", 40}, {"TWNDMaquetador", 50}, {"TWNDAddPages", 60},
    {"TWNDAuto3", 65},    {"TWNDSelCal", 70},   {"TWNDAuto", 80},       {"TWNDAutomatic", 90},
    {"TWNDMain", 0},
};

void loadWindowResource(QWidget *w, const QString &resdir)
{
    // The two base classes have a LoadRes each, so the cast finds the right one. A widget of
    // another class is passed over.
    if (auto *step = qobject_cast<TBookForm *>(w))
        step->LoadRes(resdir);
    else if (auto *dialog = qobject_cast<TWNDDialog *>(w))
        dialog->LoadRes(resdir);
}

void loadWindowResources(Twndscreencontroller *main, const QString &resdir, bool showProgress)
{
    // A window that does not exist is skipped together with its progress step, so the bar may
    // jump: with the designer and the start screen alone it goes from 20 to 50 and then to 0. The
    // closing 0 sets the bar back.
    for (const auto &[name, after] : kLoadResWindows) {
        // Windows still to be made take the look when they are made.
        QWidget *w = existingProgramWindow(QString::fromLatin1(name));
        if (!w)
            continue;
        loadWindowResource(w, resdir);
        if (showProgress)
            main->progress(float(after), false);
    }
}

} // namespace

ThumbnailColours thumbnailColours()
{
    std::lock_guard lock(g_thumbnailColoursLock);
    return g_thumbnailColours;
}

void setThumbnailColours(const ThumbnailColours &colours)
{
    std::lock_guard lock(g_thumbnailColoursLock);
    g_thumbnailColours = colours;
}

// The marks between at signs are filled in by storeStyleSheet, so a new mark needs an entry in its
// table too. The two rules for LWeb weigh the same, and the later one wins for a label; the QLabel
// rule therefore has to stay below the QWidget rule.
QString defaultStoreStyleTemplate()
{
    return QStringLiteral(R"(
/* vthumbstyle, hthumbstyle */
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: @trackbar@; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: @trackbarhover@; }
/* scrollbarvtrackstyle, scrollbarhtrackstyle */
QScrollBar:vertical { background: @trackbar2@; border: none; width: 12px; }
QScrollBar:horizontal { background: @trackbar2@; border: none; height: 12px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
/* scrollbartopbutton, scrollbarbottombutton, scrollbarleftbutton, scrollbarrightbutton */
QScrollBar::sub-line, QScrollBar::add-line { background: @trackbar@; border: none; }
/* backgroundstyle */
QWidget[StyleLookup="backgroundstyle"] { background-color: @bck@; }
/* panelstyle */
QFrame[StyleLookup="panelstyle"] { background-color: @bck@; border: @linew@px solid @line@; border-radius: 4px; }
/* panelstylenofilet */
QFrame[StyleLookup="panelstylenofilet"] { background: transparent; border: none; }
/* panelstyleimage */
QFrame[StyleLookup="panelstyleimage"] { background: @panelimage@; border: @linew@px solid @line@; }
/* treeviewstyle */
QTreeView { background-color: @tv@; selection-background-color: @tv2@; }
QTreeView::item:selected { background-color: @tv2@; }
/* treeviewitemstyle */
QTreeView::item { color: @line@; }
QTreeView { @font@ }
/* checkboxstyle */
QCheckBox { color: @line@; @font@ }
/* labelstyle */
QLabel[StyleLookup="labelstyle"] { color: @line@; background: transparent; border: none; @font@ }
/* listboxitemstyle */
QListView::item { color: @line@; }
/* memostylefosc */
QPlainTextEdit[StyleLookup="memostylefosc"] { background-color: #ffffff; color: @line@; @font@ }
QProgressBar { border: none; background: transparent; }
QProgressBar::chunk { background-color: @trackbar@; }
QWidget#LWeb { background-color: rgba(20, 30, 40, 110); }
/* the project browser's availability label shares the web panel's name */
QLabel#LWeb { background: transparent; }
)");
}

QString storeStyleSheet(const QString &styleTemplate, const TGenconfig &g)
{
    const QColor trackbar = opaque(g.trackbarcolor);
    // Equal gradient colours make a solid fill.
    const bool solid = g.degrad1color.r == g.degrad2color.r && g.degrad1color.g == g.degrad2color.g &&
                       g.degrad1color.b == g.degrad2color.b;
    // Two different colours run from the first at the top to the second at the bottom.
    const QString panelimage =
        solid ? css(opaque(g.degrad1color))
              : QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2)")
                    .arg(css(opaque(g.degrad1color)), css(opaque(g.degrad2color)));
    QString font;
    // Double quotes are taken out of the family name, as one inside it would end the quoted text
    // early and spoil the rest of the sheet. An empty name leaves the family out altogether.
    if (!g.guifont.isEmpty())
        font = QStringLiteral("font-family: \"%1\"; ").arg(QString(g.guifont).remove(QLatin1Char('"')));
    font += g.guifontbold ? QStringLiteral("font-weight: bold;") : QStringLiteral("font-weight: normal;");
    // The closing at sign is part of the key, so "@tv@" does not match inside "@tv2@". The font
    // comes last, so text in a font's name that looks like another mark is not replaced.
    const std::pair<const char *, QString> values[] = {
        {"@trackbarhover@", css(withAlpha(g.trackbarcolor, 175))},
        {"@trackbar2@", css(opaque(g.trackbar2color))},
        {"@trackbar@", css(trackbar)},
        {"@bck@", css(opaque(g.bckcolor))},
        {"@linew@", QString::number(g.linecolor.w)},
        {"@line@", css(QColor(g.linecolor.r, g.linecolor.g, g.linecolor.b))},
        {"@panelimage@", panelimage},
        {"@tv2@", css(opaque(g.tv2color))},
        {"@tv@", css(opaque(g.tvcolor))},
        {"@font@", font},
    };
    QString sheet = styleTemplate;
    // With a line of width 2 and colour 10, 20, 30, "border: @linew@px solid @line@" becomes
    // "border: 2px solid rgb(10, 20, 30)". A template that lacks a mark is simply left without
    // that value.
    for (const auto &[key, value] : values)
        sheet.replace(QLatin1String(key), value);
    return sheet;
}

bool storeHasOwnAppearance(const TGenconfig &g)
{
    // An archive equal to the one the installation names does not count as the store's own: its
    // look is taken from RES beside the program.
    return !g.app_res.isEmpty() && g.app_res != bookConfig().APP_RES;
}

QString extractedStyleFolder(const QString &stylesDir, const QString &appRes)
{
    const QString name = bareFileName(appRes);
    // Just the last extension goes: "shop.v2.zip" gives the folder "shop.v2". A name whose only
    // dot comes first, such as ".zip", is kept whole, as cutting there would leave nothing.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return safeJoin(stylesDir, dot > 0 ? name.left(dot) : name);
}

QString chooseResourceFolder(const TGenconfig &g, const QString &stylesDir, const QString &installDir)
{
    if (storeHasOwnAppearance(g)) {
        // The store's folder serves only once it has been unpacked; until then, or after a failed
        // download, RES does. Both answers end in a separator because callers append bare file
        // names.
        const QString folder = extractedStyleFolder(stylesDir, g.app_res);
        if (QFileInfo(folder).isDir())
            return IncludeTrailingPathDelimiter(folder);
    }
    return IncludeTrailingPathDelimiter(installDir + QStringLiteral("RES"));
}

// Unpacks into a temporary folder beside the target and renames it when complete, so the target
// never appears half filled. Lying beside it keeps the rename within one parent folder. When
// something throws, the temporary folder is deleted with its object.
void UnzipStyle(const QString &archive, const QString &folder)
{
    const QFileInfo target(folder);
    QTemporaryDir part(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".part-XXXXXX"));
    if (!part.isValid())
        throw Exception(QStringLiteral("UnzipStyle:") + part.errorString());
    ExtractZipArchive(archive, part.path());
    if (!QDir().rename(part.path(), folder))
        throw Exception(QStringLiteral("UnzipStyle:cannot rename to ") + folder);
    // The files now live under their final name, so the temporary object must not clear up any
    // more.
    part.setAutoRemove(false);
}

TVertScrollBox::TVertScrollBox(QWidget *parent) : QScrollArea(parent)
{
    // List buttons are made as wide as the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ------------------------------------------------------------------ main window

QString Twndscreencontroller::resourceFolder() const
{
    QString styles;
    try {
        styles = stylesFolder();
    } catch (const std::exception &) {
    }
    // The folder is worked out anew at each call, so the answer changes once SetStoreStyle has
    // unpacked the store's archive.
    return chooseResourceFolder(lookConfig(), styles, installFolder());
}

// Brings the store's look into the main window and the windows that exist: first the archive, then
// the sheet and colours, then the button pictures. Trouble with the archive is not fatal, since
// resourceFolder falls back to RES. Calling it again renews fonts and colours, but reloads the
// main window's button pictures only when the resource folder has changed.
void Twndscreencontroller::SetStoreStyle()
{
    const TGenconfig &g = lookConfig();
    // 1. The store's own appearance archive, fetched once and unpacked once.
    if (storeHasOwnAppearance(g)) {
        try {
            const QString styles = stylesFolder();
            QDir().mkpath(styles);
            const QString archive = safeJoin(styles, g.app_res);
            // The file's presence is the sign that it was fetched, so with an archive on disk the
            // server is not asked again.
            if (!QFileInfo::exists(archive)) {
                try {
                    QBuffer ms;
                    ms.open(QIODevice::ReadWrite);
                    {
                        // The inner block ends the mark as soon as the answer is in the buffer,
                        // also when the call throws.
                        ServerCallScope scope;
                        THttpUtil::instance()->GetSubStoreStyle(g.app_res, &ms);
                    }
                    // The data goes to a temporary file that takes the archive's name at commit.
                    // An interrupted write thus leaves no partial archive, which the test above
                    // would take for a fetched one.
                    QSaveFile out(archive);
                    if (out.open(QIODevice::WriteOnly)) {
                        out.write(ms.data());
                        out.commit();
                    }
                } catch (const std::exception &) {
                    // No archive: RES beside the program serves.
                }
            }
            const QString folder = extractedStyleFolder(styles, g.app_res);
            // Unpacking is tried while the archive is there and its folder is not, so an archive
            // left from an earlier run is still unpacked now.
            if (QFileInfo::exists(archive) && !QFileInfo::exists(folder)) {
                try {
                    UnzipStyle(archive, folder);
                } catch (const std::exception &e) {
                    // A damaged archive goes, so that a good one is fetched next time.
                    shellLog(QStringLiteral("UnzipStyle:") + exceptionMessage(e), true);
                    QFile::remove(archive);
                }
            }
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("SetStoreStyle:") + exceptionMessage(e), true);
        }
    }
    // 2.
    progress(5, false);
    // 3. The style book: the template beside the program, else ours.
    QString styleTemplate = defaultStoreStyleTemplate();
    QFile styleFile(installFolder() + QStringLiteral("style1.style"));
    if (styleFile.exists() && styleFile.open(QIODevice::ReadOnly))
        styleTemplate = QString::fromUtf8(styleFile.readAll());
    // Setting a sheet polishes every control of the window again, so the
    // same sheet is not set twice (creation, then the start screen's Init).
    const QString sheet = storeStyleSheet(styleTemplate, g);
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    const QColor line(g.linecolor.r, g.linecolor.g, g.linecolor.b);
    // The callouts get their colours through these fields, so they are set even when the sheet was
    // unchanged.
    for (CalloutPanel *c : findChildren<CalloutPanel *>()) {
        c->fill = opaque(g.bckcolor);
        c->stroke = line;
    }
    setCloseCross(ui->BitmapSpeedButton6, line, 16);
    setCloseCross(ui->BitmapSpeedButton1, line, 14);
    // 4.
    setThumbnailColours({opaque(g.thumbselectcolor), opaque(g.thumbunselectcolor), opaque(g.thumbselectbckcolor),
                         opaque(g.thumbunselectbckcolor), g.thumbcolorw});
    // 5.
    const QString resdir = resourceFolder();
    // Pictures from another folder are out of date, so a change of folder, as from RES to the
    // store's own, clears the flag and the calls below load them again.
    if (resdir != lastresdir)
        ResLoaded = false;
    // 6.
    progress(10, false);
    // BDemo is the model that CreaBut and SetDefCheckedBut copy from, so buttons made from now on
    // carry what is loaded here.
    LoadCheckButton(ui->BDemo, !ResLoaded);
    for (TBitmapSpeedButton *b :
         {ui->BHelpUrl, ui->BPriceUrl, ui->Blogin, ui->Bpedidos, ui->Btarifa, ui->BXat, ui->BFaq, ui->BMail})
        LoadButStyle(b, !ResLoaded, g.fullstrokebuttons);
    // These go without the full stroke whatever the store's setting says: transparent backgrounds
    // and a stroke at the bottom.
    for (TBitmapSpeedButton *b : {ui->BNext, ui->BPrior, ui->Bok, ui->Pmessagepath, ui->BWebOk})
        LoadButStyle(b, !ResLoaded, false);
    // 7. The steps and dialogs that exist.
    progress(20, false);
    // Unlike the button pictures above, the windows' LoadRes runs at each call, even when the
    // folder is the same.
    loadWindowResources(this, resdir, true);
    // 8.
    ResLoaded = true;
    // The folder is remembered for windows made later. On the first run it is set after the
    // existing windows are done, and until then loadStoreLookIntoLaterWindow does nothing.
    lastresdir = resdir;
}

// Gives a window made after SetStoreStyle the look from the remembered folder. Before the first
// SetStoreStyle has finished there is no such folder, and the call does nothing.
void loadStoreLookIntoLaterWindow(Twndscreencontroller *main, QWidget *window)
{
    if (!main || !main->ResLoaded || !window)
        return;
    // The window is recognised by comparing it with the one registered under each name of the
    // table; a window that is not listed there is left alone.
    for (const auto &[name, after] : kLoadResWindows)
        if (existingProgramWindow(QString::fromLatin1(name)) == window) {
            loadWindowResource(window, main->lastresdir);
            return;
        }
}

// Loads the look again into the listed windows that exist, those that already had it included, and
// leaves the progress bar alone.
void loadStoreLookIntoLaterWindows(Twndscreencontroller *main)
{
    if (main && main->ResLoaded)
        loadWindowResources(main, main->lastresdir, false);
}

// Gives a button the store's font and colours, and its pictures as well when loadres is set. With
// the full stroke the text takes the line colour and the backgrounds are opaque; without it the
// text colours stay as they were and backgrounds and borders become invisible.
void Twndscreencontroller::LoadButStyle(TBitmapSpeedButton *b, bool loadres, bool fullstroke)
{
    const TGenconfig &g = lookConfig();
    // 1. and 4.
    QFont f = b->font();
    // Without a configured family the button keeps its own, but the weight is set either way.
    if (!g.guifont.isEmpty())
        f.setFamily(g.guifont);
    f.setBold(g.guifontbold);
    // 2.
    if (fullstroke) {
        const QColor line(g.linecolor.r, g.linecolor.g, g.linecolor.b);
        b->SetTextColor(line);
        b->SetTextPressedColor(line);
        b->SetTextDisabledColor(line);
        b->SetTextOverColor(line);
    }
    // 3. Fully transparent without the full stroke.
    const int alpha = fullstroke ? 255 : 0;
    // An alpha of 0 keeps the red, green and blue values but paints nothing, so one set of calls
    // serves both kinds of button.
    b->SetBackgroundColor(withAlpha(g.but_idle_bck, alpha));
    b->SetBackgroundDisabledColor(withAlpha(g.but_disabled_bck, alpha));
    b->SetBackgroundOverColor(withAlpha(g.but_over_bck, alpha));
    b->SetBackgroundPressedColor(withAlpha(g.but_pressed_bck, alpha));
    b->SetFiletColor(withAlpha(g.but_idle_filet, alpha));
    b->SetFiletDisabledColor(withAlpha(g.but_disabled_filet, alpha));
    b->SetFiletOverColor(withAlpha(g.but_over_filet, alpha));
    b->SetFiletPressedColor(withAlpha(g.but_pressed_filet, alpha));
    // 4.
    b->Setfont(f);
    b->Setstrokebottom(!fullstroke);
    // 5.
    if (!loadres)
        return;
    const QString dir = resourceFolder();
    const QString lookup = b->ImageStyleLookup();
    if (!lookup.isEmpty()) {
        // A button whose lookup name is "next" looks for "next_idle.png" in the resource folder.
        // If that is missing, the present picture stays and the log notes it.
        const QImage idle = skinPicture(dir + lookup + QStringLiteral("_idle.png"));
        if (!idle.isNull())
            b->SetBitmap(idle);
        else
            shellLog(QStringLiteral("fileexists:") + lookup + QStringLiteral("_idle.png=FALSE"), false);
    } else {
        shellLog(QStringLiteral("Button ") + b->objectName() + QStringLiteral(" has no ImageStyleLookup"), true);
    }
    // The size is taken from the picture the button holds now, be it the new one or the one it
    // kept.
    b->SetImageDims(b->Bitmap().width(), b->Bitmap().height());
    // These three are set even when the file is missing: the null picture then replaces the
    // earlier one, so no state shows a picture from a former folder.
    b->SetBitmapPressed(skinPicture(dir + lookup + QStringLiteral("_pressed.png")));
    b->SetBitmapOver(skinPicture(dir + lookup + QStringLiteral("_over.png")));
    b->SetBitmapDisabled(skinPicture(dir + lookup + QStringLiteral("_disabled.png")));
}

// Sets the look of the check buttons' model. Unlike LoadButStyle it uses fixed file names and
// touches the background colours only when the idle picture is missing.
void Twndscreencontroller::LoadCheckButton(TBitmapSpeedButton *b, bool loadres)
{
    const TGenconfig &g = lookConfig();
    QFont f = b->font();
    if (!g.guifont.isEmpty())
        f.setFamily(g.guifont);
    f.setBold(g.guifontbold);
    b->Setfont(f);
    if (!loadres)
        return;
    // The same folder as every other button's pictures.
    const QString dir = resourceFolder();
    const QImage idle = skinPicture(dir + QStringLiteral("checkidle.png"));
    if (!idle.isNull()) {
        b->SetBitmap(idle);
    } else {
        // Without an idle picture no room is kept for one, and four greys tell the states apart
        // instead.
        b->SetImageDims(0, 0);
        b->SetBackgroundColor(QColor(221, 221, 222));
        b->SetBackgroundDisabledColor(QColor(199, 199, 205));
        b->SetBackgroundOverColor(QColor(198, 198, 200));
        b->SetBackgroundPressedColor(QColor(216, 216, 217));
    }
    // A missing picture for this state or the pressed one leaves the present one in place.
    const QImage over = skinPicture(dir + QStringLiteral("checkover.png"));
    if (!over.isNull())
        b->SetBitmapOver(over);
    const QImage pressed = skinPicture(dir + QStringLiteral("checkpressed.png"));
    if (!pressed.isNull()) {
        b->SetBitmapPressed(pressed);
        // A disabled button shows the pressed picture, as there is no file of its own for that
        // state.
        b->SetBitmapDisabled(pressed);
    }
}

// The parts of a button's look that the list buttons and the copies take.
static void copyTextColours(TBitmapSpeedButton *to, const TBitmapSpeedButton *from)
{
    to->SetTextColor(from->TextColor());
    to->SetTextOverColor(from->TextOverColor());
    to->SetTextPressedColor(from->TextPressedColor());
    to->SetTextDisabledColor(from->TextDisabledColor());
}

static void copyBackgroundColours(TBitmapSpeedButton *to, const TBitmapSpeedButton *from)
{
    to->SetBackgroundColor(from->BackgroundColor());
    to->SetBackgroundOverColor(from->BackgroundOverColor());
    to->SetBackgroundPressedColor(from->BackgroundPressedColor());
    to->SetBackgroundDisabledColor(from->BackgroundDisabledColor());
}

// The four states are copied as they are, so a state without a picture in the source ends up
// without one in the target as well.
static void copyBitmaps(TBitmapSpeedButton *to, const TBitmapSpeedButton *from)
{
    to->SetBitmap(from->Bitmap());
    to->SetBitmapOver(from->BitmapOver());
    to->SetBitmapPressed(from->BitmapPressed());
    to->SetBitmapDisabled(from->BitmapDisabled());
}

// A list button with the prototype's look, placed as the last of L in SB.
static TBitmapSpeedButton *makeListButton(const TBitmapSpeedButton *demo, const QString &name, QScrollArea *SB,
                                   QList<TBitmapSpeedButton *> &L)
{
    auto *b = new TBitmapSpeedButton(nullptr);
    // The height must come from the prototype before ResizeBut runs, which reckons the row from
    // it.
    b->resize(b->width(), demo->height());
    copyBackgroundColours(b, demo);
    copyTextColours(b, demo);
    b->SetImageAlign(iaLeft);
    b->Setstayspressed(true);
    // The button joins the list before it is placed, because ResizeBut finds its row by its index
    // in L.
    L.append(b);
    Twndscreencontroller::ResizeBut(b, float(SB->viewport()->width()), L);
    // The first button of a box creates the content widget, which the scroll area then owns; later
    // buttons share it.
    QWidget *content = SB->widget();
    if (!content) {
        content = new QWidget;
        SB->setWidget(content);
    }
    b->setParent(content);
    // The content only grows in height: a button at y 90 that is 40 high needs at least 130, and a
    // taller content keeps its height. Its width follows the viewport.
    content->resize(SB->viewport()->width(), std::max(content->height(), b->y() + b->height()));
    // A widget given a new parent is hidden, so it has to be shown again.
    b->show();
    b->settext(name);
    b->SetTextVisible(true);
    b->SetTextAlign(TTextAlign::Leading);
    b->Setfont(demo->font());
    b->Settrimming(TTextTrimming::Character);
    return b;
}

// For this kind of box the picture size is left as the new button has it; the other overload
// copies the prototype's.
TBitmapSpeedButton *Twndscreencontroller::CreaBut(const QString &name, TVertScrollBox *SB,
                                                  QList<TBitmapSpeedButton *> &L)
{
    return makeListButton(ui->BDemo, name, SB, L);
}

TBitmapSpeedButton *Twndscreencontroller::CreaBut(const QString &name, QScrollArea *SB, QList<TBitmapSpeedButton *> &L)
{
    // The plain scroll box also takes the prototype's picture size.
    TBitmapSpeedButton *b = makeListButton(ui->BDemo, name, SB, L);
    b->SetImageDims(ui->BDemo->ImageWidth(), ui->BDemo->ImageHeight());
    return b;
}

void Twndscreencontroller::ResizeBut(TBitmapSpeedButton *b, float parentwidth, const QList<TBitmapSpeedButton *> &L)
{
    const QMargins padding = b->contentsMargins();
    // Rows have the button's height plus its margins and a gap of 5: with a height of 40 and
    // margins of 2 and 2 a row takes 49, so the third button lies at y 98. The sum holds while the
    // buttons of L share one height, and b must be in L, as an index of -1 would place it above
    // the top.
    const int y = (b->height() + padding.top() + padding.bottom() + 5) * int(L.indexOf(b));
    b->setGeometry(0, y, int(roundHalfEven(parentwidth)), b->height());
}

// Copies the prototype's pictures, paddings, text colours and font to a button that already
// exists. Its background colours, text, size and place stay its own.
void Twndscreencontroller::SetDefCheckedBut(TBitmapSpeedButton *w)
{
    TBitmapSpeedButton *demo = ui->BDemo;
    copyBitmaps(w, demo);
    w->SetImageDims(demo->ImageWidth(), demo->ImageHeight());
    w->SetTextPadding(demo->TextPadding());
    w->SetImagePadding(demo->ImagePadding());
    copyTextColours(w, demo);
    w->Setfontstreched(true);
    w->Setfont(demo->font());
}

// Makes b2 look like b22, with its size, text, font, colours and pictures. The position and the
// click handler of b2 are not touched, so it still does its own work.
void Twndscreencontroller::AssignButtonArrow(TBitmapSpeedButton *b2, TBitmapSpeedButton *b22)
{
    b2->resize(b22->size());
    b2->Setfont(b22->font());
    b2->SetTextPadding(b22->TextPadding());
    b2->SetTextVPadding(b22->TextVPadding());
    b2->SetTextAlign(b22->TextAlign());
    b2->SetTextVAlign(b22->TextVAlign());
    b2->settext(b22->text());
    b2->SetTextVisible(b22->TextVisible());
    copyTextColours(b2, b22);
    copyBackgroundColours(b2, b22);
    b2->SetImageDims(b22->ImageWidth(), b22->ImageHeight());
    b2->SetImageAlign(b22->ImageAlign());
    copyBitmaps(b2, b22);
}

// Shows or hides the buttons of LButLinks together; with an empty list nothing happens.
void Twndscreencontroller::ButLinksVisible(bool v)
{
    for (TBitmapSpeedButton *b : LButLinks)
        b->setVisible(v);
}
