// The store's look: the style sheet from its template, the appearance
// archive (fetched, unpacked whole or not at all, refused when unsafe), the
// button pictures, the list buttons, the logos and the top bar's links.
#include "windowtest.h"

#include "../server/zipfixture.h"

#include "pagelogos.h"
#include "programwindows.h"
#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "uwndmain.h"
#include "uwndxat.h"
#include "windowregistry.h"
#include "windowtable.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Encodes a square of one colour as PNG in memory. PNG loses nothing, so a test can compare a
// pixel exactly, and the side length serves as a second mark to tell pictures apart.
QByteArray pngOf(QColor colour, int side = 10)
{
    QImage im(side, side, QImage::Format_ARGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    im.save(&out, "PNG");
    return bytes;
}

// The flag that GetLog fills in is dropped, as the callers look at the text alone.
QString appearanceLog()
{
    bool error = false;
    return TSession::instance()->GetLog(error);
}

// "error", "line" or "none": how the log holds the entry with that text.
std::string loggedAs(const QString &text)
{
    // The log separates its lines with CR LF and puts the line "****ERROR*****" before an entry
    // that is an error.
    const QStringList lines = appearanceLog().split("\r\n");
    // The first line with the text decides. The test i > 0 comes before the look at lines[i - 1],
    // so a match on the very first line counts as "line".
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i > 0 && lines[i - 1] == "****ERROR*****" ? "error" : "line";
    return "none";
}

// Hands out the session's live configuration, not a copy: what a test changes here is what the
// window reads afterwards. The session and its genconfig must exist.
TGenconfig &storeConfig()
{
    return *TSession::instance()->genconfig;
}

// The entries of STYLES.
QStringList stylesEntries()
{
    // Hidden entries are listed too, so a leftover with a leading dot would be noticed. A folder
    // that does not exist gives an empty list.
    return QDir(TSession::GetAppDir() + "STYLES").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(StoreStyle, TheTemplateTakesTheStoresColoursAndFont)
{
    TGenconfig g;
    g.bckcolor = {10, 20, 30};
    // The fourth number is the line's width: {1, 2, 3, 2} becomes a border of 2px in rgb(1, 2, 3).
    g.linecolor = {1, 2, 3, 2};
    g.trackbarcolor = {100, 110, 120};
    g.guifont = "Liberation Serif";
    g.guifontbold = true;
    // Both ends of the gradient are made equal, which has to give one plain colour in the sheet.
    g.degrad1color = g.degrad2color = {200, 201, 202};
    const QString solid = storeStyleSheet(defaultStoreStyleTemplate(), g);
    // Placeholders are written between two @ signs, so a single one left over means that a name in
    // the template was not known.
    EXPECT_FALSE(solid.contains('@')) << "every placeholder is filled";
    EXPECT_TRUE(solid.contains("QFrame[StyleLookup=\"panelstyle\"] { background-color: rgb(10, 20, 30); border: 2px "
                               "solid rgb(1, 2, 3);"));
    EXPECT_TRUE(solid.contains("QFrame[StyleLookup=\"panelstyleimage\"] { background: rgb(200, 201, 202);"));
    // The colour is the track bar's own; the sheet adds the opacity 175 for this state.
    EXPECT_TRUE(solid.contains("background: rgba(100, 110, 120, 175)")) << "the thumb under the mouse";
    EXPECT_TRUE(solid.contains("font-family: \"Liberation Serif\"; font-weight: bold;"));
    // One component apart is enough for a gradient.
    g.degrad2color.b = 203;
    // Blue now runs from 202 to 203, so the plain fill turns into a gradient from top to bottom: x
    // stays 0 while y goes from 0 to 1.
    EXPECT_TRUE(storeStyleSheet(defaultStoreStyleTemplate(), g)
                    .contains("background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(200, 201, 202), "
                              "stop: 1 rgb(200, 201, 203))"));
    // A template of the store's own.
    EXPECT_EQ(storeStyleSheet("QLabel { color: @line@; }", g), "QLabel { color: rgb(1, 2, 3); }");
}

TEST(StoreStyle, AStyleBesideTheProgramReplacesTheTemplate)
{
    WindowTestEnvironment env;
    // The file has to be there before the window is made, as the sheet is already expected on the
    // new window.
    testsupport::writeFile(env.install.filePath("style1.style"), "QWidget#ScaleRootL { background: @bck@; }");
    Twndscreencontroller *w = env.mainWindow();
    // @bck@ is filled from the configuration here as well; the test leaves that colour as the
    // environment sets it up.
    EXPECT_EQ(w->styleSheet(), "QWidget#ScaleRootL { background: rgb(244, 246, 248); }");
}

TEST(StoreStyle, TheStoresArchiveIsFetchedOnceUnpackedAndItsPicturesUsed)
{
    WindowTestEnvironment env;
    // The archive holds an idle and an over picture for the mail button but no pressed one, and a
    // check picture of 12 pixels where the others have 10.
    const QByteArray archive = zipfixture::makeZip({{"mailbutton_idle.png", pngOf(Qt::red)},
                                                    {"mailbutton_over.png", pngOf(Qt::green)},
                                                    {"checkidle.png", pngOf(Qt::blue, 12)}});
    auto &server = env.startServer({{"GetSubstoreStyle.zip", archive}});
    Twndscreencontroller *w = env.shownMainWindow();
    // The steps and dialogs are registered before the style is set, so that the resource folder
    // can be handed on to them; TWNDEncargar is looked at below.
    setProgramWindow("TWNDOpenProj", new TWNDOpenProj);
    setProgramWindow("TWNDEncargar", new TWNDEncargar);
    setProgramWindow("TWNDMaquetador", new TWNDMaquetador);
    setProgramWindow("TWNDAddPages", new TWNDAddPages);
    setProgramWindow("TWNDAuto3", new TWNDAuto3);
    setProgramWindow("TWNDSelCal", new TWNDSelCal);
    setProgramWindow("TWNDAuto", new TWNDAuto);
    setProgramWindow("TWNDAutomatic", new TWNDAutomatic);
    // A name from the server is a bare name in STYLES.
    storeConfig().app_res = "../../tienda.zip";
    // The spy is attached before the style is set, or the first steps of the progress would be
    // missed.
    QSignalSpy progress(w->PB(), &QProgressBar::valueChanged);
    w->SetStoreStyle();

    const QString styles = TSession::GetAppDir() + "STYLES/";
    EXPECT_EQ(testsupport::readFile(styles + "tienda.zip"), archive);
    // The folder and the archive are the whole content: no temporary file or half-made folder
    // stays behind.
    EXPECT_EQ(stylesEntries(), QStringList({"tienda", "tienda.zip"}));
    // The name was cut down before the request too: "../../tienda.zip" is asked for as
    // "tienda.zip".
    EXPECT_EQ(QUrlQuery(server.requests("GetSubstoreStyle")[0].toObject().value("query").toString())
                  .queryItemValue("FILE"),
              "tienda.zip");
    // The pictures come from a folder named like the archive without its extension.
    EXPECT_EQ(w->resourceFolder(), styles + "tienda/");
    EXPECT_EQ(w->lastresdir, styles + "tienda/");
    EXPECT_TRUE(w->ResLoaded);
    auto *mail = env.find<TBitmapSpeedButton>(w, "BMail");
    // Point (5, 5) lies in the middle of the 10 by 10 picture, and each state has a colour of its
    // own, so a mix-up of idle and over would show.
    EXPECT_EQ(mail->Bitmap().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(mail->BitmapOver().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(mail->BitmapPressed().isNull()) << "a missing picture empties its state";
    // The image takes the size of the picture in the archive.
    EXPECT_EQ(QSizeF(mail->ImageWidth(), mail->ImageHeight()), QSizeF(10, 10));
    // BDemo takes its picture from checkidle.png, hence 12 and not 10.
    EXPECT_EQ(env.find<TBitmapSpeedButton>(w, "BDemo")->Bitmap().size(), QSize(12, 12));
    // The buttons the archive has no picture for keep theirs and say so.
    EXPECT_TRUE(appearanceLog().contains("fileexists:faqbutton_idle.png=FALSE"));
    // Every step and dialog got the folder; progress ran from 5 to 90 and back to 0.
    EXPECT_EQ(programWindowAs<TBookForm>("TWNDEncargar")->lastresdir, styles + "tienda/");
    QList<int> values;
    for (const QList<QVariant> &args : progress)
        values << args.at(0).toInt();
    // A progress bar signals a change of value, so a step set twice would appear once in this
    // list.
    EXPECT_EQ(values, QList<int>({5, 10, 20, 30, 40, 50, 60, 65, 70, 80, 90, 0}));

    // A second time: nothing fetched, the pictures not loaded again.
    mail->SetBitmap(QImage());
    // The picture was emptied just before. Had the style been loaded again, the red one would be
    // back; it stays empty, so the second call stopped early.
    w->SetStoreStyle();
    EXPECT_EQ(server.requests("GetSubstoreStyle").size(), 1);
    EXPECT_TRUE(mail->Bitmap().isNull());
}

TEST(StoreStyle, TheInstallationsOwnAppearanceUsesResBesideTheProgram)
{
    WindowTestEnvironment env;
    // The installation and the store name the same archive. That equality makes the window use RES
    // directly instead of fetching anything.
    bookConfig().APP_RES = "propia.zip";
    auto &server = env.startServer({});
    Twndscreencontroller *w = env.shownMainWindow();
    storeConfig().app_res = "propia.zip";
    w->SetStoreStyle();
    // The server is running, so a request would have been recorded.
    EXPECT_TRUE(server.requests("GetSubstoreStyle").isEmpty());
    EXPECT_EQ(w->resourceFolder(), env.install.path() + "/RES/");
    EXPECT_FALSE(env.find<TBitmapSpeedButton>(w, "BMail")->Bitmap().isNull()) << "the program's own pictures";
    WindowTestEnvironment::screenshot(env.find<QWidget>(w, "LTop"), "topbar");
}

TEST(StoreStyle, ABadArchiveIsRefusedWholeAndRESServes)
{
    // The first three archives begin with a good entry, ok_idle.png. An empty STYLES therefore
    // shows that the good part was not kept either. The third field of an entry, where it is true,
    // makes it a link.
    const struct
    {
        const char *what;
        QByteArray archive;
    } cases[] = {
        {"absolute name", zipfixture::makeZip({{"ok_idle.png", pngOf(Qt::red)}, {"/tmp/evil_idle.png", "x"}})},
        {"parent part", zipfixture::makeZip({{"ok_idle.png", pngOf(Qt::red)}, {"a/../../evil_idle.png", "x"}})},
        {"link", zipfixture::makeZip({{"ok_idle.png", pngOf(Qt::red)}, {"evil_idle.png", "/etc/passwd", true}})},
        {"corrupt", QByteArray("PK\x03\x04") + " this is no archive"},
        {"error page", QByteArray("<html>Not found</html>")},
    };
    // The environment is built anew for each case, so neither files nor log entries of one case
    // can satisfy the checks of the next.
    for (const auto &c : cases) {
        WindowTestEnvironment env;
        env.startServer({{"GetSubstoreStyle.zip", c.archive}});
        Twndscreencontroller *w = env.shownMainWindow();
        storeConfig().app_res = "tienda.zip";
        w->SetStoreStyle();
        // Neither the unpacked folder nor the downloaded archive may stay, or a later start could
        // take the archive for one already fetched.
        EXPECT_TRUE(stylesEntries().isEmpty()) << c.what << ": " << stylesEntries().join(",").toStdString();
        EXPECT_EQ(w->resourceFolder(), env.install.path() + "/RES/") << c.what;
        EXPECT_TRUE(appearanceLog().contains("UnzipStyle:")) << c.what;
        // The files are also looked for where the names point. From a folder inside STYLES,
        // "a/../../evil_idle.png" leads to STYLES itself, which the listing above covers; one
        // level higher is checked below.
        EXPECT_FALSE(QFile::exists("/tmp/evil_idle.png"));
        EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "evil_idle.png"));
    }
}

TEST(StoreStyle, AHalfUnpackedArchiveIsNeverTakenForAWholeOne)
{
    WindowTestEnvironment env;
    // The second entry's compressed data is damaged: the first comes out,
    // the second fails.
    QByteArray noise(4000, 0);
    // A fixed seed gives the same bytes in each run. Random bytes hardly compress, so an entry's
    // data stays near 4000 bytes long and the offsets below fall inside it.
    QRandomGenerator random(21);
    for (char &c : noise)
        c = char(random.bounded(256));
    QByteArray archive = zipfixture::makeZip({{"a_idle.png", noise}, {"b_idle.png", noise}});
    // The search starts at 4 to pass over the first entry's own signature at 0, and so finds the
    // header of the second.
    const qsizetype second = archive.indexOf("PK\x03\x04", 4);
    ASSERT_GT(second, 0);
    // A local header takes 30 bytes plus the name, here 10, so bytes 200 to 219 lie well within
    // the data. Headers and directory stay intact: the archive still looks whole until the second
    // entry is read.
    for (qsizetype i = second + 200; i < second + 220; ++i)
        archive[i] = char(~archive[i]);
    env.startServer({{"GetSubstoreStyle.zip", archive}});
    Twndscreencontroller *w = env.shownMainWindow();
    storeConfig().app_res = "tienda.zip";
    w->SetStoreStyle();
    // a_idle.png could be unpacked, yet it has to be gone as well.
    EXPECT_TRUE(stylesEntries().isEmpty()) << stylesEntries().join(",").toStdString();
    EXPECT_EQ(w->resourceFolder(), env.install.path() + "/RES/");
    // The check button looks for its pictures where the others do.
    EXPECT_EQ(env.find<TBitmapSpeedButton>(w, "BDemo")->Bitmap().size(), QSize(20, 20));
}

TEST(ButtonSkins, StrokeMissingPicturesAndTheCheckButtonsGreys)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    TGenconfig &g = storeConfig();
    // The three colours share no number, so a result shows which of them it was taken from.
    g.but_idle_bck = {1, 2, 3};
    g.but_idle_filet = {4, 5, 6};
    g.linecolor = {7, 8, 9, 1};

    TBitmapSpeedButton b;
    // The name is needed for the log entry checked further down, which names the button.
    b.setObjectName("BTest");
    b.SetImageStyleLookup("mailbutton");
    b.SetTextColor(Qt::white);
    // The two flags are turned round in the next call. Between the two, the fill's alpha goes from
    // 0 to 255, the bottom line is given up and the caption changes from its own white to the line
    // colour.
    w->LoadButStyle(&b, true, false);
    EXPECT_EQ(b.BackgroundColor(), QColor(1, 2, 3, 0)) << "transparent without the full stroke";
    EXPECT_EQ(b.FiletColor(), QColor(4, 5, 6, 0));
    EXPECT_TRUE(b.strokebottom()) << "a bottom line only";
    EXPECT_EQ(b.TextColor(), QColor(Qt::white)) << "captions keep their colour";
    EXPECT_FALSE(b.Bitmap().isNull());
    EXPECT_FALSE(b.BitmapPressed().isNull());

    w->LoadButStyle(&b, false, true);
    EXPECT_EQ(b.BackgroundColor(), QColor(1, 2, 3, 255));
    EXPECT_FALSE(b.strokebottom());
    EXPECT_EQ(b.TextColor(), QColor(7, 8, 9));

    // Missing pictures: the idle one stays (and is logged), the others empty.
    const QImage before = b.Bitmap();
    b.SetImageStyleLookup("nosuchbutton");
    w->LoadButStyle(&b, true, true);
    EXPECT_EQ(b.Bitmap(), before);
    EXPECT_TRUE(b.BitmapPressed().isNull());
    EXPECT_TRUE(b.BitmapOver().isNull());
    // A missing picture is an ordinary entry, without the error mark in front.
    EXPECT_EQ(loggedAs("fileexists:nosuchbutton_idle.png=FALSE"), "line");
    // An empty style name is a different case from a missing file: it is logged as an error, with
    // the button's name.
    b.SetImageStyleLookup("");
    w->LoadButStyle(&b, true, true);
    EXPECT_EQ(loggedAs("Button BTest has no ImageStyleLookup"), "error");

    // The idle picture is removed from the environment's installation folder before the button is
    // loaded, so its image size has to come out as 0 by 0.
    QFile::remove(env.install.filePath("RES/checkidle.png"));
    TBitmapSpeedButton check;
    w->LoadCheckButton(&check, true);
    EXPECT_EQ(QSizeF(check.ImageWidth(), check.ImageHeight()), QSizeF(0, 0));
    // These four greys are the check button's own and have nothing to do with the configured
    // colours set above.
    EXPECT_EQ(check.BackgroundColor(), QColor(221, 221, 222));
    EXPECT_EQ(check.BackgroundDisabledColor(), QColor(199, 199, 205));
    EXPECT_EQ(check.BackgroundOverColor(), QColor(198, 198, 200));
    EXPECT_EQ(check.BackgroundPressedColor(), QColor(216, 216, 217));
    // The pressed picture is a separate one and still loads without the idle one; the disabled
    // state shows the same picture.
    EXPECT_FALSE(check.BitmapPressed().isNull());
    EXPECT_EQ(check.BitmapDisabled(), check.BitmapPressed());
}

TEST(ButtonSkins, EveryPictureTheFormsAskForIsInTheProgramsOwnRes)
{
    // Every button style the forms name has its four pictures in RES.
    const QString source = QDir::cleanPath(testsupport::dataPath(QStringLiteral("../.."))) + QLatin1Char('/');
    // The pattern follows the way Qt Designer writes a dynamic string property on one line. An
    // empty value does not match, since at least one character is required.
    const QRegularExpression lookup(QStringLiteral("name=\"ImageStyleLookup\" stdset=\"0\"><string>([^<]+)</string>"));
    QStringList missing;
    // Counts the names found. Without it, a wrong folder or a changed form format would leave
    // nothing to check and the test would pass.
    int named = 0;
    for (const char *folder : {"shell", "designer", "properties", "galleries", "wizard", "ordering"}) {
        QDirIterator forms(source + QLatin1String(folder), {QStringLiteral("*.ui")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (forms.hasNext()) {
            const QString form = forms.next();
            QFile f(form);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << form.toStdString();
            for (const QRegularExpressionMatch &m : lookup.globalMatch(QString::fromUtf8(f.readAll()))) {
                ++named;
                for (const char *state : {"idle", "over", "pressed", "disabled"}) {
                    // The style name and the state make up the file name: "mailbutton" and "over"
                    // give "mailbutton_over.png".
                    const QString picture = m.captured(1) + QLatin1Char('_') + QLatin1String(state) + ".png";
                    const QString entry = QFileInfo(form).fileName() + ": " + picture;
                    // An image that is null covers a file that is absent as well as one that
                    // cannot be read. The same gap in one form is noted once, though several
                    // buttons may share a style.
                    if (QImage(source + "shell/RES/" + picture).isNull() && !missing.contains(entry))
                        missing << entry;
                }
            }
        }
    }
    EXPECT_GT(named, 100) << "the forms were read";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();

    // The windows the program starts with find every picture they load.
    WindowTestEnvironment env;
    // Here the program's own start-up function makes the windows, in place of the environment's
    // helper used by the other tests.
    createStartupWindows();
    Twndscreencontroller *w = wndscreencontroller();
    ASSERT_TRUE(w);
    w->SetStoreStyle();
    QStringList notFound;
    // The window logs "fileexists:" with the name of a picture it did not find, so one such line
    // is enough to fail.
    for (const QString &line : appearanceLog().split("\r\n"))
        if (line.contains("fileexists:"))
            notFound << line;
    EXPECT_TRUE(notFound.isEmpty()) << notFound.join(QStringLiteral("\n")).toStdString();
    // The windows were made outside the environment's helper and are freed here, while the
    // environment still exists.
    freeAllProgramWindows();
}

TEST(ListButtons, PlacedOneBelowTheOtherWithThePrototypesLook)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    QList<TBitmapSpeedButton *> L;
    TBitmapSpeedButton a, b, c;
    // Each button is 30 high with margins of 2 above and 3 below; the margins count when the next
    // one is placed.
    for (TBitmapSpeedButton *x : {&a, &b, &c}) {
        x->resize(50, 30);
        x->setContentsMargins(0, 2, 0, 3);
        L << x;
    }
    // The first two were not placed, so the position comes from the sizes in the list and not from
    // where they stand. 80 is 40 for each button above: its height of 30 and 10 more, 5 of them
    // its margins. The width is the 200 passed in.
    Twndscreencontroller::ResizeBut(&c, 200, L);
    EXPECT_EQ(c.geometry(), QRect(0, 80, 200, 30));

    TVertScrollBox box;
    box.resize(240, 300);
    QList<TBitmapSpeedButton *> list;
    TBitmapSpeedButton *first = w->CreaBut("Álbumes", &box, list);
    // CreaBut appends the new button to the list, and the second finds its place from the first.
    // The cast passes the same box as a plain QScrollArea.
    TBitmapSpeedButton *second = w->CreaBut("Calendarios", static_cast<QScrollArea *>(&box), list);
    auto *demo = env.find<TBitmapSpeedButton>(w, "BDemo");
    EXPECT_EQ(list, QList<TBitmapSpeedButton *>({first, second}));
    EXPECT_EQ(second->y(), demo->height() + 5);
    EXPECT_EQ(second->height(), demo->height());
    // A list's button keeps its pressed state, so the chosen item can stay marked.
    EXPECT_TRUE(first->stayspressed());
    EXPECT_EQ(first->text(), "Álbumes");
    EXPECT_EQ(first->TextAlign(), TTextAlign::Leading);
    EXPECT_EQ(first->BackgroundColor(), demo->BackgroundColor());
    EXPECT_EQ(second->ImageWidth(), demo->ImageWidth());

    TBitmapSpeedButton arrow, model;
    model.resize(70, 44);
    model.settext("Siguiente");
    // The picture's size, 8 by 8, is what the copy is recognised by.
    model.SetBitmap(QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    model.SetBackgroundOverColor(Qt::yellow);
    Twndscreencontroller::AssignButtonArrow(&arrow, &model);
    EXPECT_EQ(arrow.size(), QSize(70, 44));
    EXPECT_EQ(arrow.text(), "Siguiente");
    EXPECT_EQ(arrow.Bitmap().size(), QSize(8, 8));
    EXPECT_EQ(arrow.BackgroundOverColor(), QColor(Qt::yellow));
    // The copied 8 by 8 picture is replaced by the one BDemo shows, and the caption is set to
    // shrink to its room.
    w->SetDefCheckedBut(&arrow);
    EXPECT_TRUE(arrow.fontstreched());
    EXPECT_EQ(arrow.Bitmap(), demo->Bitmap());
}

TEST(StoreLogos, LogosLoadFromProductsAndABrokenOneIsDeleted)
{
    WindowTestEnvironment env;
    const QString products = env.appDir() + "PRODUCTS/";
    QDir().mkpath(products);
    // The side of 40 pixels identifies this picture once it is loaded as the page logo.
    testsupport::writeFile(products + "logo.png", pngOf(Qt::darkBlue, 40));
    testsupport::writeFile(products + "app.png", "not a picture");
    // A real picture waits outside PRODUCTS. Without it, the empty label below would prove
    // nothing.
    testsupport::writeFile(env.home.filePath("outside.png"), pngOf(Qt::red));
    // The names come from the server: "../" reaches nothing outside PRODUCTS.
    TGenconfig &g = *TSession::instance()->genconfig;
    g.logo = "logo.png";
    g.applogo = "app.png";
    g.logoinfo = "../../outside.png";
    // The page logo outlives a window, so it is emptied first; the 40 by 40 picture can then come
    // only from the window made next.
    setPageLogo(PageLogo::Logo, QImage());
    Twndscreencontroller *w = env.mainWindow();
    EXPECT_EQ(pageLogo(PageLogo::Logo).size(), QSize(40, 40));
    // The file that cannot be read is deleted, and the label stays empty instead of showing a
    // broken picture.
    EXPECT_FALSE(QFile::exists(products + "app.png")) << "fetched again at the next start";
    EXPECT_TRUE(env.find<QLabel>(w, "ILogo")->pixmap().isNull());
    EXPECT_TRUE(env.find<QLabel>(w, "Ilogoinfo")->pixmap().isNull());
    bool error = false;
    EXPECT_TRUE(TSession::instance()->GetLog(error).contains("setapplogo error:"));

    QBuffer stream;
    // One byte stands before the PNG's own signature, so the picture has to be found past it.
    stream.setData("?" + pngOf(Qt::darkGreen, 30));
    stream.open(QIODevice::ReadOnly);
    w->setapplogo(&stream);
    EXPECT_FALSE(env.find<QLabel>(w, "ILogo")->pixmap().isNull());
    // The stream is left at its start again, ready to be read by the next user.
    EXPECT_EQ(stream.pos(), 0);
    // The shop's logo takes its place in the top bar.
    QBuffer second;
    second.setData(pngOf(Qt::darkRed, 50));
    second.open(QIODevice::ReadOnly);
    w->setsecundarylogo(&second);
    auto *logo2 = env.find<QLabel>(w, "ILogo2");
    EXPECT_FALSE(logo2->pixmap().isNull());
    // The second logo has to end to the left of Btarifa, or it would cover the link.
    EXPECT_LT(logo2->geometry().right(), env.find<QWidget>(w, "Btarifa")->x());
    // Emptied again so that later tests do not inherit this logo.
    setPageLogo(PageLogo::Logo, QImage());
}

TEST(TopBar, LinksOpenTheirAddressesAndTheChatDocksAtTheRight)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"GetChatText.xml", "<chat online=\"-1\"/>"}});
    bookConfig().REGISTER_URL2 = "https://tienda.example/tarifa";
    bookConfig().REGISTER_URL3 = "https://tienda.example/pedidos";
    bookConfig().REGISTER_URL5 = "mailto:hola@tienda.example";
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = TSession::instance();
    s->storeid = "1";
    s->substoreid = "QALFOTO";
    // Four clicks open three addresses, in this order: the mail address, the orders page and the
    // price list. The button without an address adds nothing.
    w->BMailClick();
    w->BpedidosClick();
    w->BFaqClick(); // no address: nothing
    w->BtarifaClick();
    ASSERT_EQ(env.opened.size(), 3);
    EXPECT_EQ(env.opened[0], QUrl("mailto:hola@tienda.example"));
    EXPECT_EQ(env.opened[1], QUrl("https://tienda.example/pedidos"));
    const QUrlQuery launch(env.opened[2]);
    // The price list is not opened directly: its address travels as a parameter to the server's
    // LaunchURL, whereas the orders page above is opened as it is.
    EXPECT_EQ(env.opened[2].path(), QUrl(server.baseUrl() + "/LaunchURL").path());
    // An address inside another one is percent-encoded; decoding it fully gives back the text that
    // was configured.
    EXPECT_EQ(launch.queryItemValue("URL", QUrl::FullyDecoded), "https://tienda.example/tarifa");
    // Asking for the value alone gives an empty string for a missing parameter too, so its
    // presence is checked separately.
    EXPECT_TRUE(launch.hasQueryItem("PRODCODE"));
    EXPECT_EQ(launch.queryItemValue("PRODCODE"), "") << "no product chosen";

    auto *chat = new TWNDXat;
    // The chat has to be registered before the click, as the button's handler looks for it among
    // the program's windows.
    setProgramWindow("TWNDXat", chat);
    w->BXatClick();
    QWidget *lo = chat->LO();
    // The panel is taken out of the chat's window and becomes a child of the main one.
    EXPECT_EQ(lo->parentWidget(), w);
    EXPECT_TRUE(lo->isVisible());
    // The panel is a strip 300 wide at the right edge, from the top of ScaleRootL down to the
    // window's bottom, which leaves the top bar free.
    EXPECT_EQ(lo->geometry(), QRect(w->width() - 300, w->ScaleRootL()->y(), 300, w->height() - w->ScaleRootL()->y()));
    EXPECT_TRUE(chat->Tpooler->isActive()) << "opened";
    WindowTestEnvironment::screenshot(w, "chat");
    // The same button closes the panel again.
    w->BXatClick();
    EXPECT_FALSE(lo->isVisible());
    EXPECT_FALSE(chat->TClose->isActive()) << "closed";
    // Support writes while it is closed: it opens again.
    chat->FOnQueryinit(chat);
    EXPECT_TRUE(lo->isVisible());
    // The two callbacks are called by hand in place of what the chat would report; this one closes
    // the panel as the other opened it.
    chat->FOnQueryDeinit(chat);
    EXPECT_FALSE(lo->isVisible());
}
