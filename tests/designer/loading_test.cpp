// Project loading: the document, the page thickness, the finishes' flags,
// the saved thumbnails, the store's fonts and the calendar look-ups.
#include "designerscenes.h"

#include "designerpanels.h"
#include "propertypanels.h"
#include "uwndcolor.h"
#include "uwnddegradats.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "uwebacabado.h"
#include "uwebfont.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

using namespace designertest;

namespace {

// The saved book opened in the designer.
void openSavedBook(DesignerEnvironment &env, const QString &id = QStringLiteral("SAVED"))
{
    // Only the files and the session are prepared here. Each test calls enterDesigner itself, so
    // it can first change the project file, add a thumbnail pack or set the font list. The id
    // given here is the PROJECTID that the server is later asked for.
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), id);
}

// The folder beside the project file that bears its name without the last suffix: "x/a.b.c" gives
// "x/a.b/". It needs a current project, so call it after openSavedBook. The path ends in a slash
// for a file name to follow, and the folder itself is not created.
QString projectFolder(DesignerEnvironment &env)
{
    const QFileInfo f(env.session()->currentproj->filename);
    return f.path() + QLatin1Char('/') + f.completeBaseName() + QLatin1Char('/');
}

// With both flags left false this is a font that InstallFonts has to provide; a system or a
// deprecated one stays in the list without its file being fetched. The tests put the returned
// pointer into the session's LFontsPredef.
TWebFont *font(const QString &id, const QString &name, const QString &file, bool system = false,
               bool deprecated = false)
{
    auto *f = new TWebFont;
    f->id = id;
    f->name = name;
    f->filename = file;
    f->system = system;
    f->_deprecated = deprecated;
    return f;
}

// A real font is needed as the server's reply, because InstallFonts drops an entry whose file
// turns out to be no font. The DejaVu fonts must be installed at this path on the machine that
// runs the tests.
QByteArray systemFont()
{
    return testsupport::readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
}

} // namespace

// --------------------------------------------------------------------------- the document

TEST(DesignerLoading, OpeningTwiceReusesTheDocumentAndEmptiesIt)
{
    DesignerEnvironment env;
    openSavedBook(env);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TdtpDocument *first = d->doc.get();
    ASSERT_EQ(first->PageCount(), 3);
    EXPECT_FALSE(first->modified()) << "a saved project starts unmodified";
    EXPECT_TRUE(d->FObertProjecteGuardat);
    // Numbering, histogram stretching and the undo list are all moved off their starting values,
    // so that the checks after ResetDoc can tell a real reset from values that were never touched.
    first->setPageNumeracio(pn_inflat);
    first->setStretchHistogram(true);
    first->AddUndo(QImage(1, 1, QImage::Format_ARGB32), std::make_unique<XmlDocument>());
    // The designer's own handler is replaced by a counter. If ResetDoc bound its handlers again,
    // the counter would be overwritten and the call below would leave it at 0.
    int selected = 0;
    first->OnShapeSelected = [&](TObject *, bool) { ++selected; };

    d->ResetDoc();
    EXPECT_EQ(d->doc.get(), first) << "the same document object";
    EXPECT_EQ(first->PageCount(), 0);
    EXPECT_EQ(first->UndosCount(), 0);
    EXPECT_EQ(first->PageNumeracio(), pn_none);
    EXPECT_FALSE(first->StretchHistogram());
    ASSERT_TRUE(first->OnShapeSelected);
    first->OnShapeSelected(nullptr, false);
    EXPECT_EQ(selected, 1) << "nothing is bound again";
}

TEST(DesignerLoading, ThePageThicknessIsTheBooksTenthAndNothingElsewhere)
{
    struct Case
    {
        int apptype;
        const char *user;
        float thickness;
    };
    // The product's values are 1 and 2, and a tenth of them reaches the document: 0.1 and 0.2 for
    // application type 0. Another application type, or the user ADMIN with the same type 0, gives
    // 0 for both. The minimum is twice the thickness in every row, hence the factor in the last
    // check.
    for (const Case &c : {Case{0, "U1", 0.1f}, Case{2, "U1", 0}, Case{0, "ADMIN", 0}}) {
        SCOPED_TRACE(c.apptype);
        DesignerEnvironment env;
        TWebproduct *p = env.product(c.apptype);
        p->gruix_pagina = 1;
        p->gruix_minim = 2;
        env.session()->userid = QString::fromLatin1(c.user);
        env.designer->ResetDoc();
        env.designer->SetPageThickness();
        EXPECT_FLOAT_EQ(env.designer->doc->gruix_pagina(), c.thickness);
        EXPECT_FLOAT_EQ(env.designer->doc->gruix_minim(), c.thickness * 2);
    }
}

TEST(DesignerLoading, TheChosenFinishesSwitchTheLogosAndTheSpineOff)
{
    struct Case
    {
        bool logo1, logoAndSpine1, logo2, logoAndSpine2, selected2;
        bool cover, inner, spine;
    };
    // Each row gives the flags of two finishes, whether the second is selected, and the three
    // results. disable_logo switches off the logo of cover and inner pages (third row);
    // disable_logoandlomo switches off the cover's logo and the spine but leaves the inner pages
    // alone (fourth row). The flags of several finishes add up (second row), and a finish without
    // a selected option counts for nothing (last row).
    const Case cases[] = {
        {false, false, false, false, true, false, false, false},
        {true, false, false, true, true, true, true, true},
        {true, false, false, false, true, true, true, false},
        {false, false, false, true, true, true, false, true},
        {false, false, false, true, false, false, false, false},
    };
    for (const Case &c : cases) {
        DesignerEnvironment env;
        TWebproduct *p = env.product(0);
        // The options belong to this vector; the product's finishes merely point at them through
        // selected.
        std::vector<std::unique_ptr<TWebAcabadoOption>> options;
        const auto finish = [&](bool logo, bool logoAndSpine, bool selected) {
            options.push_back(std::make_unique<TWebAcabadoOption>(QStringLiteral("O"), nullptr));
            options.back()->disable_logo = logo;
            options.back()->disable_logoandlomo = logoAndSpine;
            auto *pa = new TprodAcabado;
            pa->selected = selected ? options.back().get() : nullptr;
            p->Lacabados.append(pa);
        };
        finish(c.logo1, c.logoAndSpine1, true);
        finish(c.logo2, c.logoAndSpine2, c.selected2);
        env.designer->ResetDoc();
        env.designer->SetLogoFlagsFromFinishes();
        EXPECT_EQ(env.designer->doc->tapa_disable_logo(), c.cover);
        EXPECT_EQ(env.designer->doc->cos_disable_logo(), c.inner);
        EXPECT_EQ(env.designer->doc->disable_lomo(), c.spine);
        // The vector of options is destroyed before env, being declared after it, so the pointers
        // into it are cleared while the options still exist.
        for (TprodAcabado *pa : p->Lacabados)
            pa->selected = nullptr;
    }
}

TEST(DesignerLoading, TheProjectFileGivesItsTitleColoursAndFinishOptions)
{
    DesignerEnvironment env;
    openSavedBook(env);
    TSession *s = env.session();
    TWebproduct *p = s->prod;
    // The file names option O2 of finish F1.
    s->LAcabados.emplace();
    // The finish is described twice: here with its options in the session's catalogue, and below
    // as the product's finish F1, which lists the option ids it offers. Loading has to join both
    // to turn the id in the file into the option object.
    auto *finish = new TwebAcabado(QStringLiteral("F1"), nullptr);
    TWebAcabadoCatOption *cat = finish->AddCatOption("CAT");
    cat->AddOption("O1");
    TWebAcabadoOption *o2 = cat->AddOption("O2");
    s->LAcabados->append(finish);
    auto *pa = new TprodAcabado;
    pa->id = "F1";
    for (const char *id : {"O1", "O2"}) {
        auto *sub = new TSubprodAcabado;
        sub->id = id;
        pa->L.append(sub);
    }
    p->Lacabados.append(pa);
    QFile f(s->currentproj->filename);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray x = f.readAll();
    f.close();
    // The file names the option alone, without its finish, and it is the second one, so a look-up
    // that simply took the first option would fail. QByteArray::replace changes nothing when the
    // text is not found, so both patterns must match what the saved project really contains.
    x.replace("<Acabados/>", "<Acabados><Acabado id=\"O2\"/></Acabados>");
    x.replace("COLOR2=\"16777215\"", "COLOR2=\"255\"");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(x);
    f.close();

    ASSERT_TRUE(env.enterDesigner());
    EXPECT_EQ(pa->selected, o2);
    EXPECT_EQ(s->currentproj->name, "Vacaciones");
    EXPECT_TRUE(WindowTestEnvironment::wholeText(env.designer->LCurrent()).endsWith(" - Vacaciones")) << WindowTestEnvironment::wholeText(env.designer->LCurrent()).toStdString() << "|" << env.designer->LCurrent()->text().toStdString();
    // The file holds 255, that is 0x000000FF, with no opacity in it; loading fills the top byte,
    // which gives 0xFF0000FF.
    EXPECT_EQ(s->currentproj->predefcolor2(), 0xFF0000FFu) << "opaque";
    quint32 c1, c2, c3, c4;
    // getpredefs hands out all four colours at once, but only the second was changed in the file.
    // The colour window and the gradient window must both have received it.
    env.designer->wndcolor->getpredefs(c1, c2, c3, c4);
    EXPECT_EQ(c2, 0xFF0000FFu);
    env.designer->wnddegradats->getpredefs(c1, c2, c3, c4);
    EXPECT_EQ(c2, 0xFF0000FFu);
    pa->selected = nullptr;
}

// --------------------------------------------------------------------------- saved thumbnails

TEST(DesignerLoading, TheSavedThumbnailsGoToTheirPagesAndADamagedPackIsTold)
{
    struct Case
    {
        const char *what;
        QByteArray pack;
        int given;   // pages that got a picture
        bool told;   // "Las miniaturas del proyecto no están disponibles"
    };
    // A record is a four-byte length, lowest byte first, followed by a JPEG. Fewer records than
    // pages is no damage. A record too many or a broken tail is told, yet the pictures read before
    // it stay on their pages. The byte strings with zeros carry an explicit size, as they would
    // otherwise end at the first zero, and "ab" stands apart because its letters would be read as
    // part of the hex escape before them.
    const Case cases[] = {
        {"two records for three pages", packOf({Qt::red, Qt::green}), 2, false},
        {"three records", packOf({Qt::red, Qt::green, Qt::blue}), 3, false},
        {"four records for three pages", packOf({Qt::red, Qt::green, Qt::blue, Qt::black}), 3, true},
        {"a length beyond the end", packOf({Qt::red}) + QByteArray("\x05\x00\x00\x00" "ab", 6), 1, true},
        {"a whole picture claiming more", [] {
             const QByteArray jpeg = jpegOf(Qt::red);
             // The length is written for the picture plus ten bytes, and those ten are then cut
             // off. What remains is a complete JPEG whose record claims more than the pack holds,
             // and no page may get it.
             QByteArray b = thumbRecord(jpeg + QByteArray(10, 'x'));
             b.chop(10);
             return b;
         }(),
         0, true},
        {"a length of zero", packOf({Qt::red}) + QByteArray(4, '\0') + "xyz", 1, true},
        {"three bytes left over", packOf({Qt::red}) + QByteArray("\x01\x02\x03", 3), 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignerEnvironment env;
        openSavedBook(env);
        // projectFolder only names the folder, so it is made before the pack is written. The pack
        // must lie there before enterDesigner, which is when it is read.
        QDir().mkpath(projectFolder(env));
        QFile f(projectFolder(env) + "thumbs.zip");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.pack);
        f.close();
        ASSERT_TRUE(env.enterDesigner());
        TdtpDocument *doc = env.designer->doc.get();
        int given = 0;
        for (int i = 0; i < doc->PageCount(); ++i)
            given += TFrmPageShow::thumbOf(doc->GetPage(i))->pictures() > 0;
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(wndscreencontroller()->LMessage()->text() == "Las miniaturas del proyecto no están disponibles",
                  c.told);
        // Holds for the damaged packs too: a pack found on disk is not replaced by one from the
        // server.
        EXPECT_EQ(env.server().requests("LoadThumbs").size(), 0) << "the project's own pack is used";
    }
}

TEST(DesignerLoading, AMissingPackIsFetchedFromTheServerAndAFailedFetchSaysNothing)
{
    {
        DesignerEnvironment env;
        openSavedBook(env, "FETCH");
        env.server().setFile("LoadThumbs.zip", packOf({Qt::red, Qt::green, Qt::blue}));
        ASSERT_TRUE(env.enterDesigner());
        const QJsonArray asked = env.server().requests("LoadThumbs");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].toObject()["query"].toString().contains("PROJECTID=FETCH"));
        EXPECT_TRUE(asked[0].toObject()["query"].toString().contains("USERID=U1"));
        EXPECT_TRUE(QFile::exists(projectFolder(env) + "thumbs.zip"));
        // The third picture of the fetched pack is on the third page, so the pack was not just
        // stored but also used in the same opening.
        EXPECT_EQ(TFrmPageShow::thumbOf(env.designer->doc->GetPage(2))->pictures(), 1);
    }
    // The server has been given no pack this time. Unlike a damaged pack, one that cannot be had
    // leaves the message empty, and no file remains that a later opening would take for a pack.
    DesignerEnvironment env;
    openSavedBook(env, "NOPACK");
    ASSERT_TRUE(env.enterDesigner());
    EXPECT_FALSE(QFile::exists(projectFolder(env) + "thumbs.zip"));
    EXPECT_TRUE(wndscreencontroller()->LMessage()->text().isEmpty());
}

// --------------------------------------------------------------------------- fonts

TEST(DesignerLoading, TheStoresFontsAreFetchedForTheProgramOnly)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    env.server().setFile("GetFont.ttf", systemFont());
    // Already there: one in each FONTS folder.
    QDir().mkpath(TSession::GetAppDir() + "FONTS");
    QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", TSession::GetAppDir() + "FONTS/here.ttf");
    QDir().mkpath(env.install.path() + "/FONTS");
    QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", env.install.path() + "/FONTS/beside.ttf");
    // One entry for each way through InstallFonts: F0 is missing and gets fetched, F1 is a system
    // font, F2 is deprecated, F3 lies in the data folder, F4 lies beside the program, and F5 has a
    // file name that leads out of the folder.
    s->LFontsPredef = QList<TWebFont *>{
        font("F0", "Primera", "primera.ttf"),        font("F1", "Sistema", "sistema.ttf", true),
        font("F2", "Antigua", "antigua.ttf", false, true), font("F3", "Aquí", "here.ttf"),
        font("F4", "Al lado", "beside.ttf"),         font("F5", "Rota", "../../evil.ttf"),
    };
    const int families = int(QFontDatabase::families().size());
    EXPECT_FALSE(env.designer->InstallFonts()) << "one font was refused";
    // The first entry is examined too.
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "FONTS/primera.ttf"));
    EXPECT_TRUE(logLine("Install Windows Font:primera.ttf").found);
    // The one request is for F0, so F5 is turned down by its name before the server is asked.
    EXPECT_EQ(env.server().requests("GetFont").size(), 1) << "only the missing font is fetched";
    // The count need not grow: the fetched file is a DejaVu font that the machine already has, so
    // its family may be known beforehand.
    EXPECT_GE(int(QFontDatabase::families().size()), families) << "the program knows the font";
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "FONTS/sistema.ttf"));
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "FONTS/antigua.ttf"));
    // The refused file name: logged, the font dropped, nothing written outside.
    EXPECT_TRUE(logLine("font: refused file name ../../evil.ttf").error);
    EXPECT_TRUE(logLine("GetFont:F5").error);
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "../evil.ttf"));
    QStringList left;
    for (const TWebFont *f : *s->LFontsPredef)
        left << f->id;
    // Only the refused font leaves the list. The system and the deprecated font stay, although no
    // file was fetched for them.
    EXPECT_EQ(left, QStringList({"F0", "F1", "F2", "F3", "F4"}));
    EXPECT_TRUE(logLine("LfontsPredefIn:6").found);
    EXPECT_TRUE(logLine("LfontsPredefOut:5").found);
}

TEST(DesignerLoading, AFontThatIsNoneIsDroppedAndItsFileRemoved)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    // The store's reply file is no font.
    s->LFontsPredef = QList<TWebFont *>{font("F9", "Nada", "nada.ttf")};
    EXPECT_FALSE(env.designer->InstallFonts());
    // The list is empty but still set, which differs from having no list: without one,
    // InstallFonts asks the store for it, as the next test shows.
    EXPECT_TRUE(s->LFontsPredef->isEmpty()) << "the only entry is examined and dropped";
    EXPECT_TRUE(logLine("GetFont:F9").error);
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "FONTS/nada.ttf"));
}

TEST(DesignerLoading, WithoutAListTheFontsAreFetchedAndAFailureIsLogged)
{
    {
        DesignerEnvironment env;
        env.server().setFile("GetFont.ttf", systemFont());
        EXPECT_TRUE(env.designer->InstallFonts());
        ASSERT_TRUE(env.session()->LFontsPredef);
        // The store lists one to fetch and one of the system.
        EXPECT_EQ(env.session()->LFontsPredef->size(), 2);
        EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "FONTS/LiberationSans-Regular.ttf"));
    }
    DesignerEnvironment env;
    env.server().addRule({{"action", "GetFonts"}, {"status", 500}, {"times", 0}});
    // The list itself cannot be had, so there is no font to fetch. The folder is made all the
    // same, which shows that making it does not depend on the store's reply.
    EXPECT_FALSE(env.designer->InstallFonts());
    EXPECT_TRUE(logLine("GetFonts:").error);
    EXPECT_TRUE(QDir(TSession::GetAppDir() + "FONTS").exists()) << "the data folder's font folder is made";
    EXPECT_FALSE(QDir(env.install.path() + "/FONTS").exists()) << "nothing is written beside the program";
}

TEST(DesignerLoading, EveryTextFontMustBeAPredefinedFont)
{
    DesignerEnvironment env;
    openSavedBook(env);
    env.session()->LFontsPredef = QList<TWebFont *>{font("F1", "Liberation Sans", "x.ttf")};
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    EXPECT_TRUE(d->CheckDocumentFonts(d->doc.get()));
    EXPECT_TRUE(env.boxes.isEmpty());
    // Only the name changes, while id and file stay as they were, so the check goes by the font's
    // name.
    env.session()->LFontsPredef->first()->name = "Otra";
    EXPECT_FALSE(d->CheckDocumentFonts(d->doc.get()));
    // The list holds plain pointers, and resetting it would not delete the fonts, so it is cleared
    // through the session first.
    env.session()->ClearFontsPredef();
    env.session()->LFontsPredef.reset();
    EXPECT_FALSE(d->CheckDocumentFonts(d->doc.get())) << "without a list no font is known";
    // With no pages left there is no text whose font could be unknown, so the check passes even
    // though the list is still unset.
    d->ResetDoc();
    EXPECT_TRUE(d->CheckDocumentFonts(d->doc.get())) << "an empty document";
}

// --------------------------------------------------------------------------- calendar look-ups

TEST(DesignerLoading, TheCalendarLookupsFindTheMainCalendarAndItsMonth)
{
    using Spec = ShapeSpec;
    // Page 0: two calendars, 100 x 50 of March and 80 x 80 of May; page 1: none;
    // page 2: one of July.
    PageSpec two{300, 200, {Spec{Spec::calendar, 0, 0, 100, 50, 3}, Spec{Spec::calendar, 100, 0, 80, 80, 5}}, "P0"};
    PageSpec none{300, 200, {Spec{Spec::slot, 0, 0, 50, 50}}, "P1"};
    PageSpec july{300, 200, {Spec{Spec::calendar, 0, 0, 50, 50, 7}}, "P2"};
    std::unique_ptr<TWebtemplate> t(makeTemplate("CAL", "1", {two, none, july}));
    std::unique_ptr<TWebtemplate> other(makeTemplate("OTHER", "1", {{300, 200, {}, "Q0"}, {300, 200, {}, "Q1"}}));
    // The main calendar is the one with the largest area, not the first: May covers 6400 against
    // March's 5000, though March comes first on the page.
    const auto *main = static_cast<const TbaseCalendar *>(
        TWNDMaquetador::findmainshapebytype(t->L[0], typeid(TbaseCalendar)));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->fmes, 5) << "the larger area: 80 x 80 over 100 x 50";
    EXPECT_EQ(TWNDMaquetador::findmainshapebytype(t->L[1], typeid(TbaseCalendar)), nullptr);
    // This look-up returns the page itself, or null, whereas FindPageWithMonth returns its index,
    // or -1. Both see only the main calendar of a page, so March on page 0 is not found.
    EXPECT_EQ(TWNDMaquetador::FindTemplateWithCalWithMonth(t->L, 7), t->L[2]);
    EXPECT_EQ(TWNDMaquetador::FindTemplateWithCalWithMonth(t->L, 3), nullptr) << "March is not a main calendar";
    EXPECT_EQ(TWNDMaquetador::FindPageWithMonth(t->L, 5), 0);
    EXPECT_EQ(TWNDMaquetador::FindPageWithMonth(t->L, 11), -1);
    EXPECT_TRUE(TWNDMaquetador::HasPageWithoutCalendar(t->L));
    EXPECT_FALSE(TWNDMaquetador::HasPageWithoutCalendar({t->L[0], t->L[2]}));
    // The index counts within the template that holds the name, not across the list: Q1 is the
    // second page of the second template and gives 1, not 4.
    EXPECT_EQ(TWNDMaquetador::FindTemplatePageIndex({t.get(), other.get()}, "Q1"), 1);
    EXPECT_EQ(TWNDMaquetador::FindTemplatePageIndex({t.get(), other.get()}, "P2"), 2);
    EXPECT_EQ(TWNDMaquetador::FindTemplatePageIndex({t.get(), other.get()}, "none"), -1);
    TbaseCalendar a, b;
    // The months run against the years on purpose: 12 is greater than 1, yet December 2030 comes
    // before January 2031, so comparing months first would give the wrong sign.
    a.fany = 2030, a.fmes = 12, b.fany = 2031, b.fmes = 1;
    EXPECT_EQ(TWNDMaquetador::CompareCalendarsByDate(&a, &b), -1);
    EXPECT_EQ(TWNDMaquetador::CompareCalendarsByDate(&b, &a), 1);
    EXPECT_EQ(TWNDMaquetador::CompareCalendarsByDate(&a, &a), 0);
}
