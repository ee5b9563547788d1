// What the designer writes into the project file beside the pages weighs
// as the pages do when the customer leaves: the look chosen for new texts
// ("T☆"), a folder of photos added to "Mis imágenes" and a text typed on a
// spine that the product prints make leaving ask, and the save keeps them in
// the project file; a setting put back as it was asks nothing. A project opened and left untouched asks nothing, also
// when its file came from another version or the opening laid its own
// settings onto it.
#include "designerscenes.h"
#include "hookguards.h"
#include "panelscenes.h"

#include "ubasedocument.h"
#include "ufilecolec.h"
#include "ufrmimasshow.h"
#include "uwndiniciorexit.h"
#include "uwndpageoptions.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "uwndselectdirectory.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

using namespace panelscenes;

namespace {

// The desktop's pictures folder, as the desktop names it in its user
// folders' file: a folder of the test's own.
struct PicturesFolder
{
    PicturesFolder()
    {
        QDir().mkpath(path);
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        QDir().mkpath(QFileInfo(dirs).path());
        EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + path.toUtf8() + "\"\n");
    }
    // A folder of two photos inside it.
    QString withPhotos(const QString &name) const
    {
        const QString dir = path + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (const char *file : {"01.jpg", "02.jpg"}) {
            QFile f(dir + QLatin1Char('/') + QLatin1String(file));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(jpegOf(Qt::darkGreen, 120, 90));
        }
        return dir + QLatin1Char('/');
    }
    QTemporaryDir home;
    QString path = home.path() + QStringLiteral("/Pictures");
    EnvironmentGuard config{"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8()};
};

// The project as the customer finds it in its file.
struct SavedProject
{
    explicit SavedProject(const QString &file)
    {
        data.DefImaDirs.emplace();
        data.currentfont.emplace();
        TBasedocument doc;
        doc.Loadfromfile(file, data);
    }
    QStringList folders() const
    {
        QStringList L;
        for (const auto &c : *data.DefImaDirs)
            L << c->dir;
        return L;
    }
    TProjectSessionData data;
};

TFrmImasShow *showPhotoGallery(TWNDMaquetador *d)
{
    QWidget *panel = d->frmimasshow->lay ? d->frmimasshow->lay : d->frmimasshow;
    if (!panel->isVisible())
        click(d->button(QStringLiteral("BShowImas")));
    EXPECT_TRUE(panel->isVisible());
    return d->frmimasshow;
}

// "+" of "Mis fotos", the folder clicked in the tree of "Mis imágenes",
// "ACEPTAR".
void addFolder(TWNDMaquetador *d, const QString &name)
{
    TFrmImasShow *gallery = showPhotoGallery(d);
    click(gallery->lay->findChild<QWidget *>(QStringLiteral("BAddDir")));
    TWNDSelectDirectory *browser = d->WNDSelectDirectory;
    ASSERT_TRUE(browser->rootLayout()->isVisible());
    QTreeWidget *tree = browser->TVDirs();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *folder = nullptr;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        if (tree->topLevelItem(0)->child(i)->text(0) == name)
            folder = tree->topLevelItem(0)->child(i);
    ASSERT_TRUE(folder) << "the folder shows in the tree";
    QWidget *main = wndscreencontroller();
    const QPoint at = tree->viewport()->mapTo(main, tree->visualItemRect(folder).center());
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(tree->currentItem(), folder);
    click(browser->button(QStringLiteral("Bok")));
    ASSERT_FALSE(browser->rootLayout()->isVisible());
}

// The folder's row of "Mis fotos" removed with its "X".
void removeFolder(TWNDMaquetador *d, const QString &name)
{
    TFrmImasShow *gallery = showPhotoGallery(d);
    QCheckBox *row = nullptr;
    for (QCheckBox *cb : gallery->LCheckBoxsImas)
        if (cb->text() == name)
            row = cb;
    ASSERT_TRUE(row);
    if (!row->isVisible())
        click(gallery->button(QStringLiteral("BExpDirs")));
    ASSERT_TRUE(row->isVisible());
    QToolButton *x = nullptr;
    for (QToolButton *b : row->parentWidget()->findChildren<QToolButton *>())
        if (b->isVisible() && b->y() == row->y())
            x = b;
    ASSERT_TRUE(x);
    click(x);
    ASSERT_FALSE(gallery->LCheckBoxsImas.contains(row));
}

// The page options' numbering chosen and confirmed.
void chooseNumbering(TWNDMaquetador *d, TBitmapSpeedButton *(TWNDPageOptions::*choice)() const)
{
    if (d->doc->currentpage() == d->doc->GetPage(0)) {
        d->goToPage(d->doc->GetPage(1));
        QCoreApplication::processEvents();
    }
    auto *dialog = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
    click(d->button(QStringLiteral("BPageOptions")));
    ASSERT_EQ(dialog->rootLayout()->parent(), d->LWND2());
    click((dialog->*choice)());
    click(dialog->Bok());
}

// The panels' book opened in the designer; its spine's text goes unless
// kept (the product shows none), the file changed by edit before.
TWNDMaquetador *openBook(DesignerEnvironment &env, bool keepSpineText = false,
                         const std::function<void(QByteArray &)> &edit = {})
{
    TWNDMaquetador *d = openPanels(env, 0, [&](QByteArray &text) {
        EXPECT_TRUE(text.contains("<![CDATA[Vacaciones]]><original/>")) << "the spine holds its text";
        if (!keepSpineText)
            text.replace("<![CDATA[Vacaciones]]><original/>", "<original/>");
        if (edit)
            edit(text);
    });
    closeShownMessage();
    return d;
}

// The book of a product that prints its spine, a spine made wide by the
// pages' thickness: its text stays.
TWNDMaquetador *openBookWithSpine(DesignerEnvironment &env)
{
    return openBook(env, true, [&env](QByteArray &) {
        TWebproduct *p = env.product(0);
        p->Lomo_visible = true;
        p->gruix_pagina = 10;
        p->minpag = 2;
    });
}

// The spine's text clicked on the cover and " x" typed at its end in the
// text panel.
TDtpMemo *typeOnSpine(TWNDMaquetador *d)
{
    auto *spine = dynamic_cast<TDtpMemo *>(d->doc->GetPage(0)->llom());
    EXPECT_TRUE(spine);
    if (!spine)
        return nullptr;
    EXPECT_GT(d->doc->GetPage(0)->getllomwidth(), 0) << "the spine has a width";
    select(d, spine);
    QPlainTextEdit *memo = d->WNDTextProps->MText();
    EXPECT_EQ(d->WNDTextProps->Fmemo, spine) << "the spine's text is selected";
    reveal(memo);
    EXPECT_TRUE(memo->isVisible());
    click(memo);
    QTest::keyClick(memo->window()->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    typeText(memo, QStringLiteral(" x"));
    EXPECT_EQ(spine->Text(), QStringLiteral("Vacaciones x"));
    return spine;
}

// "←", then "Volver al inicio": whether the designer asks to save first.
bool leavingAsks(TWNDMaquetador *d)
{
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    Twndscreencontroller *main = wndscreencontroller();
    click(main->BPrior());
    EXPECT_TRUE(exitDialog->BInici()->isVisible());
    click(exitDialog->BInici());
    return saveExit->rootLayout()->isVisible();
}

} // namespace

TEST(KeptSettings, TheLookForNewTextsAndANewPhotoFolderAskOnLeavingAndAreSaved)
{
    using Check = std::function<void(const SavedProject &)>;
    const struct
    {
        const char *road;
        const char *shot; // the screenshots' name
        // The customer's walk; answers what the saved project must hold.
        std::function<Check(TWNDMaquetador *, const PicturesFolder &)> walk;
    } rows[] = {
        {"a text clicked, \"T☆\"", "look",
         [](TWNDMaquetador *d, const PicturesFolder &) -> Check {
             auto *text = shape<TDtpMemo>(d->doc.get(), "TEXT2");
             select(d, text);
             click(d->WNDTextProps->button(QStringLiteral("Bpredef")));
             return [font = text->FontName(), size = text->FontSize()](const SavedProject &saved) {
                 ASSERT_TRUE(saved.data.currentfont);
                 EXPECT_TRUE(saved.data.currentfont->setted);
                 EXPECT_EQ(saved.data.currentfont->fontname, font);
                 EXPECT_FLOAT_EQ(saved.data.currentfont->fontsize, size);
             };
         }},
        {"a folder added to \"Mis fotos\" from \"Mis imágenes\"", "folder",
         [](TWNDMaquetador *d, const PicturesFolder &pictures) -> Check {
             const QString folder = pictures.withPhotos(QStringLiteral("Verano"));
             addFolder(d, QStringLiteral("Verano"));
             return [folder](const SavedProject &saved) { EXPECT_EQ(saved.folders(), QStringList{folder}); };
         }},
        {"a text typed on the spine", "spine",
         [](TWNDMaquetador *d, const PicturesFolder &) -> Check {
             typeOnSpine(d);
             return [](const SavedProject &) {};
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.road);
        DesignerEnvironment env;
        PicturesFolder pictures;
        const bool spine = QByteArray(r.shot) == "spine";
        TWNDMaquetador *d = spine ? openBookWithSpine(env) : openBook(env);
        const QString file = env.session()->currentproj->filename;
        const QByteArray before = testsupport::readFile(file);
        const Check kept = r.walk(d, pictures);
        const QString shot = QString::fromLatin1(r.shot);
        WindowTestEnvironment::screenshot(wndscreencontroller(), shot + QStringLiteral(" changed"));
        if (!leavingAsks(d)) {
            ADD_FAILURE() << "leaving asks nothing; \"¿Quieres guardar los cambios antes de salir?\" expected";
            continue;
        }
        WindowTestEnvironment::screenshot(wndscreencontroller(), shot + QStringLiteral(" asks to save"));
        click(programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"))->BSave());
        ASSERT_TRUE(waitFor([&] { return testsupport::readFile(file) != before; })) << "the save reached the disk";
        kept(SavedProject(file));
        if (spine)
            EXPECT_TRUE(testsupport::readFile(file).contains("<![CDATA[Vacaciones%20x]]>")) << "the spine's text is saved";
    }
}

TEST(KeptSettings, ASettingPutBackAsItWasAsksNothing)
{
    const struct
    {
        const char *road;
        std::function<void(TWNDMaquetador *, const PicturesFolder &)> walk;
    } rows[] = {
        {"a folder added and removed again",
         [](TWNDMaquetador *d, const PicturesFolder &pictures) {
             pictures.withPhotos(QStringLiteral("Verano"));
             addFolder(d, QStringLiteral("Verano"));
             ASSERT_TRUE(d->doc->modified());
             removeFolder(d, QStringLiteral("Verano"));
         }},
        {"the page numbering changed and chosen back",
         [](TWNDMaquetador *d, const PicturesFolder &) {
             chooseNumbering(d, &TWNDPageOptions::BInfCenter);
             ASSERT_TRUE(d->doc->modified());
             chooseNumbering(d, &TWNDPageOptions::BNoNum);
         }},
        {"\"T☆\" saved, then pressed again on the same text",
         [](TWNDMaquetador *d, const PicturesFolder &) {
             auto *text = shape<TDtpMemo>(d->doc.get(), "TEXT2");
             select(d, text);
             click(d->WNDTextProps->button(QStringLiteral("Bpredef")));
             auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
             click(d->button(QStringLiteral("BSave")));
             ASSERT_TRUE(save->Bok()->isVisible());
             click(save->Bok());
             ASSERT_TRUE(waitFor([&] { return !save->rootLayout()->isVisible(); }));
             closeShownMessage();
             select(d, text);
             click(d->WNDTextProps->button(QStringLiteral("Bpredef")));
         }},
        {"a text typed on the spine and rubbed out again",
         [](TWNDMaquetador *d, const PicturesFolder &) {
             ASSERT_TRUE(typeOnSpine(d));
             ASSERT_TRUE(d->doc->modified());
             QPlainTextEdit *memo = d->WNDTextProps->MText();
             key(memo, Qt::Key_Backspace);
             key(memo, Qt::Key_Backspace);
             ASSERT_EQ(dynamic_cast<TDtpMemo *>(d->doc->GetPage(0)->llom())->Text(), QStringLiteral("Vacaciones"));
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.road);
        DesignerEnvironment env;
        PicturesFolder pictures;
        const bool spine = QByteArray(r.road).contains("spine");
        TWNDMaquetador *d = spine ? openBookWithSpine(env) : openBook(env);
        r.walk(d, pictures);
        if (leavingAsks(d)) {
            ADD_FAILURE() << "leaving asks \"¿Quieres guardar los cambios antes de salir?\" with nothing to save";
            continue;
        }
        EXPECT_TRUE(waitFor([d] { return d->TSessionEnd->isActive(); })) << "the session ends at once";
    }
}

// Opened and left untouched, a saved project asks nothing: also when its
// spine holds a text that the product does not show (the opening takes it
// away) and when another version wrote the file otherwise than this one
// writes it.
TEST(KeptSettings, AnUntouchedProjectAsksNothing)
{
    const struct
    {
        const char *file;
        bool spineText;
        std::function<void(QByteArray &)> edit;
    } rows[] = {
        {"as this version saved it", false, {}},
        {"with a spine text that the product does not show", true, {}},
        {"as another version wrote it", false,
         [](QByteArray &text) {
             const qsizetype pages = text.indexOf("<pages");
             QByteArray header = text.left(pages);
             EXPECT_TRUE(header.contains("<Version value=\"1.0.0.0\"/><Date value=\"46011.5\"/>"));
             header.replace("><", ">\n  <");
             header.replace("<Version value=\"1.0.0.0\"", "<Version value=\"0.9.7\"");
             header.replace("<Date value=\"46011.5\"", "<Date value=\"46011.537240740741\"");
             header.replace("\xEF\xBB\xBF", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
             text = header + text.mid(pages);
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.file);
        DesignerEnvironment env;
        TWNDMaquetador *d = openBook(env, r.spineText, r.edit);
        if (leavingAsks(d)) {
            ADD_FAILURE() << "leaving asks \"¿Quieres guardar los cambios antes de salir?\" with nothing to save";
            continue;
        }
        EXPECT_TRUE(waitFor([d] { return d->TSessionEnd->isActive(); })) << "the session ends at once";
    }
}

// A book as a new one leaves its spreads: the crops of its boxes without a
// picture not yet fitted to them, as no page was shown. Every page shown
// with "Siguiente", the customer leaves without a question.
TEST(KeptSettings, ShowingEveryPageAsksNothing)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SHOWN"));
    const QString file = env.session()->currentproj->filename;
    QByteArray text = testsupport::readFile(file);
    const QByteArray fitted = R"(<CropData x="0" y="0" w="1" h="0.5" angle="0" flip="0" flop="0" auto="-1")";
    ASSERT_GE(text.count(fitted), 6) << "the spreads' boxes without a picture";
    text.replace(fitted, R"(<CropData x="0" y="0" w="1" h="1" angle="0" flip="0" flop="0" auto="-1")");
    testsupport::writeFile(file, text);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    closeShownMessage();
    const TDtpPage *last = d->doc->GetPage(d->doc->PageCount() - 1);
    while (d->doc->currentpage() != last) {
        const TDtpPage *before = d->doc->currentpage();
        click(d->button(QStringLiteral("BNext")));
        ASSERT_TRUE(waitFor([&] { return d->doc->currentpage() != before; }))
            << "\"Siguiente\" leaves page " << d->doc->GetPageIndex(before);
    }
    EXPECT_FALSE(leavingAsks(d)) << "leaving asks \"¿Quieres guardar los cambios antes de salir?\" after pages were only shown";
    EXPECT_EQ(testsupport::readFile(file), text);
}
