// The layout-mode buttons of the image selection step turn the selections
// into a new project: the step that follows for each kind of product and
// mode (the later steps and the designer as recording steps), the page
// count, the photo folders, the project file on the laboratory's server,
// the prepared cover, the turned photos, the calendar data, and the finish
// textures and templates the designer and the order window share.
#include "wizardtest.h"

#include "../server/zipfixture.h"
#include "errorof.h"
#include "photosourcerecords.h"
#include "placeholderbases.h"
#include "safepath.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "udtppage.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "ucalendarconfig.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndauto3.h"
#include "uwndselectdirectory.h"
#include "windowregistry.h"
#include "xmldom.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <exiv2/exiv2.hpp>

namespace {

using namespace wizardtest;

// Encodes a one-colour picture in memory as a quality 95 JPEG. JPEG is lossy, so a caller should
// test a channel against a threshold, as the texture test does with blue above 200, and not
// against an exact colour.
QByteArray creationJpeg(QColor colour, int w = 16, int h = 12)
{
    QImage im(w, h, QImage::Format_RGB32);
    // A QImage made from a size holds uninitialised pixels until it is filled.
    im.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 95);
    return bytes;
}

// Writes the bytes over whatever the file held before. ASSERT_TRUE returns from this helper alone,
// which is why it must be void; after a failure the calling test is marked failed but runs on.
void creationFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not create its folders, so the missing parents are made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Rewrites the metadata of an existing picture in place. The tags are read first and the two
// changed ones added to them, so other EXIF entries of the file survive.
void stampCreationOrientation(const QString &path, int orientation)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    // The EXIF orientation tag is a 16-bit unsigned value, hence the cast that selects the type
    // Exiv2 stores.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2020:05:06 07:08:09");
    image->setExifData(exif);
    image->writeMetadata();
}

// A later step that only notes that it was entered.
class CreationRecordingStep : public PlaceholderStep
{
public:
    CreationRecordingStep(const QString &name, QStringList &journal) : m_name(name), m_journal(journal)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
    bool Init() override
    {
        // Noted before the base class runs, so the step counts as entered whatever the base Init
        // returns.
        m_journal << m_name;
        return PlaceholderStep::Init();
    }

private:
    QString m_name;
    // A reference and not a copy: the steps write straight into the list that the fixture's next()
    // reads.
    QStringList &m_journal;
};

// A test usually adds folders, calls enter(), adjusts the session's product or theme, calls
// create() and then asks next() and shownMessage() for the outcome. Most state lives in the
// TSession singleton and in static page textures, so what a test changes there has to be put back.
class ProjectCreation : public ::testing::Test
{
protected:
    ProjectCreation()
    {
        // The product comes first, since the theme templates fetched next belong to the choice
        // made here.
        env.chooseBook(500);
        // The theme's templates: one cover design of one page; installed
        // already.
        EXPECT_TRUE(env.fetchThemeTemplates());
        for (const char *name : {"TWNDAutomatic", "TWNDAuto", "TWNDVariables", "TWNDSelCal", "TWNDMaquetador"})
            setProgramWindow(QLatin1String(name), new CreationRecordingStep(QLatin1String(name), journal));
    }
    // The textures are static members and the used photos hang on the session singleton, so both
    // would reach the next test if left. qDeleteAll frees the objects but leaves the dangling
    // pointers in the list, which is why clear() must follow.
    ~ProjectCreation() override
    {
        env.show(env.start);
        TDtpPage::SetCoverTexture(QString());
        TDtpPage::SetBodyTexture(QString());
        qDeleteAll(s->LAutoPagesInfo.Lused);
        s->LAutoPagesInfo.Lused.clear();
    }

    void pages(int min, int max, int inc, int firstLast, float perPage)
    {
        env.bookPages(min, max, inc, firstLast, perPage);
    }
    // Gives null if the images window is not a TWNDAuto3. The helpers below use the result
    // unchecked and rely on the environment having installed that type.
    TWNDAuto3 *step() const { return qobject_cast<TWNDAuto3 *>(env.images); }

    // A folder of count photos below the customer's pictures, listed and
    // added as one selection.
    QString addFolder(const QString &name, int count)
    {
        const QString dir = env.photos.path() + QLatin1Char('/') + name + QLatin1Char('/');
        // Encoded once and reused for each photo of each folder; the photos differ by name alone,
        // which is enough for counting and keeps the 400-photo row quick.
        static const QByteArray bytes = noiseJpeg(1);
        // Names are padded to three digits, 1 giving "001.jpg", so that name order equals numeric
        // order up to 999.
        for (int i = 1; i <= count; ++i)
            creationFile(dir + QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')), bytes);
        // Tests call this both before and after enter(), so the step is shown just when it is not
        // the current one.
        if (env.main->currentform != step())
            EXPECT_TRUE(env.show(step()));
        step()->w->ShowFolderTree(dir, name);
        EXPECT_TRUE(wizardtest::clickBrowserTool(step()->w, QStringLiteral("BSelecAll")));
        WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BAdd")));
        // Reading the message also dismisses it, so a refused selection fails here and cannot be
        // mistaken later for a message of the creation.
        EXPECT_EQ(shownMessage(), QString());
        return dir;
    }
    // The customer presses Next and picks the mode in the question panel;
    // a mode the step does not offer is run as Next runs it.
    void create(bool manual)
    {
        TBitmapSpeedButton *b = step()->button(manual ? QStringLiteral("BManual") : QStringLiteral("BAuto"));
        // The panel is opened directly, without pressing Next. It is stretched over its parent and
        // raised so that nothing lies above the button when the click is sent.
        step()->PAutoManual()->setGeometry(step()->PAutoManual()->parentWidget()->rect());
        step()->PAutoManual()->show();
        step()->PAutoManual()->raise();
        // A disabled button would swallow the click, so its handler is called instead, with the
        // button as argument to tell the two modes apart.
        if (b->Enabled())
            WindowTestEnvironment::clickOver(b);
        else
            step()->BAutoClick(b);
    }
    void enter()
    {
        // Emptied before the step is shown, because next() reports the last entry and would
        // otherwise return the step of an earlier creation.
        journal.clear();
        ASSERT_TRUE(env.show(step()));
    }
    // The step the creation went on to, or "" when it stayed.
    QString next() const
    {
        if (env.main->currentform == step())
            return QString();
        // The products window is not replaced by a recording step, so it leaves no journal entry
        // and has to be recognised by its pointer. Any other window that records nothing comes out
        // as "?", unless an older entry is still in the journal.
        if (env.main->currentform == env.products)
            return QStringLiteral("Twndselprod");
        return journal.isEmpty() ? QStringLiteral("?") : journal.last();
    }
    // A widget with this attribute lets mouse events pass through to what lies below it. Tests ask
    // this after successful and failed creations alike, to see that neither mode button was left
    // unable to take a click.
    bool modeButtonsTakeClicks() const
    {
        for (const char *name : {"BAuto", "BManual"})
            if (step()->button(QLatin1String(name))->testAttribute(Qt::WA_TransparentForMouseEvents))
                return false;
        return true;
    }
    // Reading has a side effect: the message is hidden, so a second call returns an empty string
    // until another one appears. Store the result if it is needed twice.
    QString shownMessage()
    {
        if (!env.main->PMessage()->isVisible())
            return QString();
        const QString text = env.main->LMessage()->text();
        env.main->hidemessage();
        return text;
    }
    void themeVariables(bool on)
    {
        // The old constants go in both cases, so repeated calls with true leave one constant and
        // do not pile up. The list holds raw pointers, hence the delete before the clear.
        qDeleteAll(s->theme->LConstants);
        s->theme->LConstants.clear();
        if (on) {
            s->theme->LConstants.append(
                new TWebConstant(QStringLiteral("#TITLE#"), QString(), QStringLiteral("Title"), 0, wc_text));
        }
    }

    // Members are built in declaration order, so the environment exists before the session pointer
    // is taken, and it is destroyed after the journal.
    WizardEnvironment env;
    TSession *s = TSession::instance();
    QStringList journal;
};

// ------------------------------------------------------------------ routing

TEST_F(ProjectCreation, EachKindAndModeGoesOnToItsStep)
{
    // The rows show which condition wins. Kinds 1 and 2 have fixed steps. A book without a single
    // cover goes to TWNDAuto and with one to TWNDMaquetador, but theme variables put TWNDVariables
    // before either. Product covers alone still send a book to TWNDAuto, while kind 6 goes
    // straight to TWNDMaquetador. In automatic mode, 3 photos lead back to the products unless the
    // theme is linear.
    const struct
    {
        const char *label;
        bool manual;
        int apptype;
        bool productCovers, oneCover, variables, linear;
        int photos;
        const char *next;
    } rows[] = {
        {"manual book, no single cover, variables", true, 0, false, false, true, false, 3, "TWNDVariables"},
        {"manual book, no single cover", true, 0, false, false, false, false, 3, "TWNDAuto"},
        {"manual other format, no single cover", true, 6, false, false, false, false, 3, "TWNDAuto"},
        {"manual book, single cover, variables", true, 0, false, true, true, false, 3, "TWNDVariables"},
        {"manual book, single cover", true, 0, false, true, false, false, 3, "TWNDMaquetador"},
        {"manual book, product covers", true, 0, true, false, false, false, 3, "TWNDAuto"},
        {"manual book, product covers, single theme cover", true, 0, true, true, false, false, 3, "TWNDMaquetador"},
        {"manual format 6, product covers", true, 6, true, false, false, false, 3, "TWNDMaquetador"},
        {"manual calendar", true, 2, false, false, false, false, 3, "TWNDSelCal"},
        {"manual single sheet", true, 1, false, false, false, false, 3, "TWNDMaquetador"},
        {"automatic, enough photos", false, 0, false, true, false, false, 24, "TWNDAutomatic"},
        {"automatic, linear theme", false, 0, false, true, false, true, 3, "TWNDAutomatic"},
        {"automatic, too few photos", false, 0, false, true, false, false, 3, "Twndselprod"},
    };
    // Replies for the calendar row, which asks for both lists. The icon folder is made beforehand
    // because this test provides no archive to unpack into it.
    env.server().setFile(QStringLiteral("GetCalendarsCliparts.xml"), "<icos icos=\"colec1.zip\"></icos>");
    env.server().setFile(QStringLiteral("GetCalendarsDics.xml"), "<dics></dics>");
    QDir().mkpath(TSession::GetAppDir() + QStringLiteral("CALICOS/colec1"));
    // Few alone gives the 3 photos of most rows, and Few with Many gives 3 + 21 = 24. Few must be
    // added first, since the loop below always ticks the selection at index 0.
    addFolder(QStringLiteral("Few"), 3);
    addFolder(QStringLiteral("Many"), 21);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        enter();
        // The selection panel leaves the ones a row does not use unticked.
        for (int i = 0; i < step()->LDirsSelected.size(); ++i)
            for (const auto &f : step()->LDirsSelected.at(i)->lfiles)
                f->selected = i == 0 || r.photos > 3;
        s->prod->apptype = r.apptype;
        s->prod->manual_info.usetemplatesfromprod_cover = r.productCovers;
        s->theme->lineal = r.linear;
        // Emptied for each row, so that a design fetched for an earlier row does not count as this
        // row's single cover. Rows with oneCover then fetch it anew.
        TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
        if (r.oneCover)
            EXPECT_TRUE(env.themes->GetTemplates());
        themeVariables(r.variables);
        create(r.manual);
        EXPECT_EQ(next(), QLatin1String(r.next));
        EXPECT_TRUE(modeButtonsTakeClicks());
        EXPECT_EQ(shownMessage(), QString());
    }
    // These values sit on objects reached through the shared session, so they are set back at the
    // end.
    s->prod->apptype = 0;
    s->theme->lineal = false;
    themeVariables(false);
}

// With limits of 20 to 40 pages in steps of 2 and 4 photos per page, 134 photos give 33.5, nearest
// to 34. 400 photos give 100, cut to the upper limit of 40. 25 photos give 6.25, raised to the
// lower limit of 20; that row uses a linear theme, which is not turned away for having too few
// photos.
TEST_F(ProjectCreation, TheAutomaticPageCountFollowsThePhotosAndTheLimits)
{
    pages(20, 40, 2, 0, 4.0f);
    const struct
    {
        int photos;
        bool linear;
        int pages;
    } rows[] = {
        {130, false, 32}, // 32.5 rounds to the even neighbour
        {134, false, 34},
        {400, false, 40},
        {25, true, 20},
    };
    // Numbers the folders Row0, Row1 and so on, so each row gets a folder of its own and no files
    // of an earlier one.
    int made = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.photos);
        enter();
        // Every earlier selection unticked: only this row's photos count.
        for (TFileColec *fc : step()->LDirsSelected)
            for (const auto &f : fc->lfiles)
                f->selected = false;
        // Called after the unticking, because the new selection has to stay ticked.
        addFolder(QStringLiteral("Row%1").arg(made++), r.photos);
        s->theme->lineal = r.linear;
        create(false);
        // The streamed texts are evaluated just when the check fails, so shownMessage() does not
        // dismiss anything in a passing run.
        EXPECT_EQ(next(), "TWNDAutomatic") << env.log().right(800).toStdString() << shownMessage().toStdString();
        EXPECT_EQ(s->Initialusernumimas, r.photos);
        EXPECT_EQ(s->initialnumpages, r.pages);
        EXPECT_TRUE(s->currentproj->fromautomatic);
    }
    s->theme->lineal = false;
}

// No page count can be derived from 30 photos at 0 per page. The refusal has to come before a new
// project replaces the current one, which is why the project's id is compared before and after the
// click.
TEST_F(ProjectCreation, AProductWithoutItsPhotosPerPageIsRefusedForTheAutomaticBook)
{
    // The catalogue entry lacks "imas_per_page": it reads 0.
    pages(20, 40, 2, 0, 0.0f);
    enter();
    addFolder(QStringLiteral("Many"), 30);
    s->theme->lineal = false;
    // There may be no project yet; an empty id stands for that case, so the comparison below works
    // either way.
    const QString projectBefore = s->currentproj ? s->currentproj->id() : QString();
    create(false);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(shownMessage(), "Este producto no se puede llenar automáticamente: no indica cuántas fotos caben en "
                              "cada página. Crea tu proyecto en modo manual o consulta con la tienda.");
    bool anyLog = false;
    EXPECT_TRUE(s->GetLog(anyLog).contains(QStringLiteral("Error:prod.IMAS_PER_PAGE=0")));
    EXPECT_TRUE(modeButtonsTakeClicks());
    EXPECT_EQ(s->currentproj ? s->currentproj->id() : QString(), projectBefore);
    // The manual book needs no such count.
    create(true);
    EXPECT_NE(next(), "");
}

TEST_F(ProjectCreation, ManualCountIsTheShownItem)
{
    pages(20, 60, 2, 2, 1.0f);
    addFolder(QStringLiteral("Few"), 3);
    enter();
    // findText gives -1 for a missing entry, which would leave the box with no current item. The
    // assertion that follows stops the test there, before a creation with the wrong count.
    step()->CBPages()->setCurrentIndex(step()->CBPages()->findText(QStringLiteral("26")));
    ASSERT_EQ(step()->CBPages()->currentText(), "26");
    create(true);
    EXPECT_EQ(s->initialnumpages, 26);
    EXPECT_FALSE(s->currentproj->fromautomatic);
}

// ------------------------------------------------------------------ the common part

TEST_F(ProjectCreation, TheSessionGetsTickedPhotosTheThemesListsAndTheLogInOrder)
{
    const QString a = addFolder(QStringLiteral("A"), 4);
    enter();
    // The same folder picked again with two photos: one photo in both.
    step()->w->ShowFolderTree(a, QStringLiteral("A"));
    // Unticking the last of the four photos leaves 3, the number expected below in the session's
    // list and in its photo count.
    step()->LDirsSelected.first()->lfiles.at(3)->selected = false;
    // Planted so that the check for an empty id after the creation proves it was reset, and not
    // merely never set.
    s->currentproj->caldata->currentmycalid = QStringLiteral("MYCAL");
    // A finish with a chosen option shows in the log.
    auto *pa = new TprodAcabado;
    pa->id = QStringLiteral("A2");
    // The catalogue name of this option is what the log line "pa.selected=Brillo" is expected to
    // show.
    pa->selected = s->findacabado(QStringLiteral("A2"))->Find2(QStringLiteral("A2G"));
    s->prod->Lacabados.append(pa);
    // The log keeps growing over the test, so its length is noted here and just the part written
    // by this creation is examined.
    const int logStart = env.log().size();
    create(true);
    EXPECT_EQ(next(), "TWNDMaquetador");
    const QString log = env.log().mid(logStart);
    // Each search starts where the previous line was found, so a line that appears too early
    // counts as missing. A missing line gives -1 and fails; std::max then keeps the old position,
    // so the remaining lines are still checked.
    qsizetype at = 0;
    for (const char *line : {"WNDauto3 Next", "pa.selected=Brillo", "fonts install start", "fonts install end",
                             "BManualclick"}) {
        const qsizetype found = log.indexOf(QLatin1String(line), at);
        EXPECT_GE(found, at) << line;
        at = std::max(at, found);
    }
    EXPECT_EQ(s->currentproj->caldata->currentmycalid, QString());
    // The lists themselves, not copies.
    EXPECT_EQ(s->selectionscos.template_simples, s->Lcostemplates.fromtheme.Lsimples);
    EXPECT_EQ(s->selectionscos.template_dobles, s->Lcostemplates.fromtheme.LDobles);
    ASSERT_EQ(s->LDirsImas.size(), step()->LDirsSelected.size());
    ASSERT_EQ(s->LDirsImas.first()->lfiles.size(), 3);
    // Comparing raw pointers shows that the session shares the photo objects with the step and
    // holds no copies. Equal indexes match because the unticked photo was the last one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->LDirsImas.first()->lfiles.at(i).get(), step()->LDirsSelected.first()->lfiles.at(i).get());
    EXPECT_EQ(s->Initialusernumimas, 3);
    // Taken out of the product's list before it is deleted, so that the list never holds a
    // dangling pointer.
    s->prod->Lacabados.removeAll(pa);
    delete pa;
}

// ------------------------------------------------------------------ the project file

TEST_F(ProjectCreation, TheProjectIsNamedByANewIdentifierAndRegisteredOnline)
{
    addFolder(QStringLiteral("Few"), 3);
    const QString guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // With the identifier fixed, the path of the project file is known in advance and a file can
    // be placed there before the creation runs.
    NewGuidHookGuard guids([guid] { return guid; });
    const QString file = TSession::GetAppDir() + QStringLiteral("PROJECTS/") + guid + QStringLiteral(".xml");
    // A leftover under the same identifier. The creation must remove it, so the file is expected
    // to be gone after each row, the first row being the one that finds it.
    creationFile(file, "old");
    struct Row
    {
        const char *label;
        bool online, refused;
    } rows[] = {{"online", true, false}, {"refused", true, true}, {"offline", false, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        enter();
        // Clears the record of requests, so the check for NewTmpProject sees this row's traffic
        // and not that of the row before.
        env.server().reset();
        if (r.refused)
            env.server().addRule(QJsonObject{{"action", "NewTmpProject"}, {"status", 500}, {"times", 0}});
        THttpUtil::instance()->Online = r.online;
        create(true);
        // Set back straight after the click and before any check, because the flag belongs to a
        // singleton used by the other tests too.
        THttpUtil::instance()->Online = true;
        // This holds for the refused row as well: the project already has its file name although
        // the step is not left.
        EXPECT_EQ(s->currentproj->filename, file);
        EXPECT_FALSE(QFileInfo::exists(file));
        // The request is expected in the refused row too; it is missing just when the program is
        // offline.
        EXPECT_EQ(env.server().requests(QStringLiteral("NewTmpProject")).isEmpty(), !r.online);
        if (r.online) {
            EXPECT_EQ(env.lastQuery(QStringLiteral("NewTmpProject")).queryItemValue(QStringLiteral("PROJECTID")),
                      guid);
        }
        EXPECT_EQ(shownMessage(), r.refused ? "Se ha producido un error al generar el proyecto" : "");
        EXPECT_EQ(next(), r.refused ? "" : "TWNDMaquetador");
        EXPECT_TRUE(modeButtonsTakeClicks());
        if (r.refused)
            EXPECT_TRUE(env.main->BNext()->Enabled());
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(NewGuidString()).hasMatch() ||
                NewGuidString() == guid);
}

// ------------------------------------------------------------------ the cover

TEST_F(ProjectCreation, ASingleCoverDesignBecomesTheFirstCoverPageWithTheProductsTexts)
{
    addFolder(QStringLiteral("Few"), 3);
    enter();
    // Two separate texts with different targets: LTapaText must end up in the memo shapes of the
    // cover page, LLomoText in the page's FLlomXmlData.
    s->prod->LTapaText = {TWebWord(QStringLiteral("ES"), QStringLiteral("Mi viaje"))};
    s->prod->LLomoText = {TWebWord(QStringLiteral("ES"), QStringLiteral("Lomo"))};
    create(true);
    EXPECT_EQ(next(), "TWNDMaquetador");
    TWebtemplate *design = s->LTapaTemplates.fromtheme.LDobles.first();
    EXPECT_EQ(s->selectionstapa.template_, design->L.first());
    ASSERT_TRUE(s->initialtapa);
    const XmlNode root = s->initialtapa->documentElement();
    EXPECT_EQ(root.name(), "xml");
    ASSERT_EQ(root.children("pag").size(), 1u);
    TBasePage page;
    // The prepared cover is XML, so it is loaded into a page object to examine the texts as shapes
    // and not as raw nodes.
    page.loadfromnode(root.firstChild("pag"), true, false, pp_both, true, {}, nullptr, QString(), false);
    QList<TBaseshape *> memos;
    page.findshapesbytype(typeid(TbaseMemo), memos);
    ASSERT_FALSE(memos.isEmpty());
    for (TBaseshape *shape : memos) {
        // The static cast relies on the search above having asked for TbaseMemo, so the list holds
        // nothing else.
        auto *m = static_cast<TbaseMemo *>(shape);
        EXPECT_EQ(m->ftext, "Mi viaje");
        // The text is written to both fields, and nomodifnoprint is set along with them; changing
        // one field alone would break this expectation.
        EXPECT_EQ(m->forigtext, "Mi viaje");
        EXPECT_TRUE(m->nomodifnoprint);
    }
    ASSERT_TRUE(page.FLlomXmlData);
    EXPECT_EQ(page.FLlomXmlData->ftext, "Lomo");
    EXPECT_EQ(page.FLlomXmlData->forigtext, "Lomo");
    EXPECT_TRUE(page.FLlomXmlData->nomodifnoprint);
    // The cover title goes to the design and must not become the project's name.
    EXPECT_EQ(s->currentproj->name, QString());
}

TEST_F(ProjectCreation, ProductCoversTakeARandomDesignAndAnEmptyListEndsTheClick)
{
    addFolder(QStringLiteral("Few"), 3);
    s->prod->manual_info.usetemplatesfromprod_cover = true;
    // The product's list: the cover design three times over.
    const QByteArray reply = [] {
        QFile f(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR) + QStringLiteral("/wizard/GetTemplates.xml"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QByteArray three = reply;
    // Cuts out the first template element, from its opening tag to just past its closing tag, and
    // inserts two more copies behind it. The offsets stay valid for the untouched reply, which is
    // used again below to make the empty list.
    const qsizetype from = three.indexOf("<template ");
    const qsizetype to = three.indexOf("</template>") + int(strlen("</template>"));
    const QByteArray one = three.mid(from, to - from);
    three.insert(to, one + one);
    env.server().setFile(QStringLiteral("GetTemplates_P1.xml"), three);
    quint32 asked = 0;
    // Replaces the random choice by the highest allowed value. With three designs the bound is 3
    // and the choice is 2, hence the check against index 2 below; a choice of the first design
    // would not be told apart from no random choice at all.
    RandomHookGuard random([&asked](quint32 bound) {
        asked = bound;
        return bound - 1;
    });
    // The theme has no single cover design.
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
    enter();
    // The product's list arrives slowly: the window shows it is busy.
    env.server().addRule(QJsonObject{{"action", "GetTemplates"}, {"delayMs", 600}, {"times", 1}});
    // Looked at all along the wait, however late the loop gets to it.
    bool busyMeanwhile = false;
    QTimer watch;
    watch.setInterval(10);
    // The timer can fire inside create() because waiting for the delayed reply keeps the event
    // loop running. After the first busy sighting the handler returns at once, so a single
    // screenshot is taken.
    QObject::connect(&watch, &QTimer::timeout, env.main, [&] {
        if (busyMeanwhile || !env.busy())
            return;
        busyMeanwhile = true;
        WindowTestEnvironment::screenshot(env.main, QStringLiteral("creating"));
    });
    watch.start();
    create(true);
    watch.stop();
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(next(), "TWNDAuto");
    ASSERT_EQ(s->LTapaTemplates.fromprod.LDobles.size(), 3);
    EXPECT_EQ(s->selectionstapa.template_, s->LTapaTemplates.fromprod.LDobles.at(2)->L.first());
    EXPECT_TRUE(s->initialtapa);
    EXPECT_EQ(env.lastQuery(QStringLiteral("GetTemplates")).queryItemValue(QStringLiteral("PRODID")), "P1");

    // No product covers: kinds 0, 5 and 6 log one line, kind 7 another.
    QByteArray none = reply;
    none.remove(from, to - from);
    env.server().setFile(QStringLiteral("GetTemplates_P1.xml"), none);
    // The product's list was already fetched above. Without this the cached three designs could
    // answer and the empty list would never be read.
    env.forgetServerCache();
    const struct
    {
        int apptype;
        const char *line;
    } rows[] = {{0, "No doubles templates"},
                {5, "No doubles templates"},
                {6, "No doubles templates"},
                {7, "No simples(doubles) Cover templates"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.apptype);
        // Set on the same product for each row, so that the cover list is empty in all four and
        // the kind alone decides which line is logged.
        s->prod->apptype = r.apptype;
        enter();
        create(true);
        EXPECT_EQ(next(), "");
        EXPECT_EQ(env.loggedError(QLatin1String(r.line)), std::optional<bool>(true));
        EXPECT_TRUE(modeButtonsTakeClicks());
    }
    s->prod->apptype = 0;
    s->prod->manual_info.usetemplatesfromprod_cover = false;
}

// ------------------------------------------------------------------ turned photos

TEST_F(ProjectCreation, OnlyPhotosTurnedByTheirOrientationAreCollected)
{
    const QString dir = env.photos.path() + QStringLiteral("/Turned/");
    // The index is the file name, so 1.jpg has orientation 3, 2.jpg has 6 and 3.jpg has 8, which
    // are turns of 180, 90 and 270 degrees. Orientation 1 is upright and 2 is mirrored without a
    // turn; 0 means the file gets no tag at all. These last three must not be collected.
    const int orientations[] = {1, 3, 6, 8, 2, 0};
    for (int i = 0; i < 6; ++i) {
        const QString file = dir + QStringLiteral("%1.jpg").arg(i);
        creationFile(file, noiseJpeg(quint32(i + 1), 200, 150));
        if (orientations[i])
            stampCreationOrientation(file, orientations[i]);
    }
    // A turned photo whose size cannot be read (its picture cut off after
    // the EXIF block): left out, the project goes on.
    const QString broken = dir + QStringLiteral("9.jpg");
    // Stamped while still a complete picture, since the metadata library has to read and rewrite
    // it. The file is cut after it has been added to the selection, so that the step accepted it
    // as a normal photo.
    creationFile(broken, noiseJpeg(9, 200, 150));
    stampCreationOrientation(broken, 6);
    ASSERT_TRUE(env.show(step()));
    step()->w->ShowFolderTree(dir, QStringLiteral("Turned"));
    ASSERT_TRUE(wizardtest::clickBrowserTool(step()->w, QStringLiteral("BSelecAll")));
    WindowTestEnvironment::clickOver(step()->button(QStringLiteral("BAdd")));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        // Only the application segments stay (the EXIF block among them).
        qsizetype at = 2;
        // Starts behind the two-byte start marker and steps over the application segments, markers
        // E0 to EF. The length is big-endian and counts its own two bytes but not the marker, so
        // FF E1 00 10 moves on by 2 + 16 = 18 bytes. The size test comes first to keep the four
        // header bytes within the data, and the uchar casts matter where char is signed.
        while (at + 4 <= bytes.size() && uchar(bytes.at(at)) == 0xFF && (uchar(bytes.at(at + 1)) & 0xF0) == 0xE0)
            at += 2 + ((uchar(bytes.at(at + 2)) << 8) | uchar(bytes.at(at + 3)));
        // Still at 2 would mean that no segment was found, and the cut would drop the EXIF block
        // the case depends on.
        ASSERT_GT(at, 2);
        // The picture's dimensions are stored behind the application segments, so the orientation
        // stays readable while the size is lost.
        f.resize(at);
    }
    // Gives the optional a value, so that finding it empty afterwards shows the creation reset it.
    s->LAutoPagesInfo.LTemplates.emplace();
    enter();
    create(true);
    EXPECT_EQ(next(), "TWNDMaquetador");
    QStringList names;
    QList<int> angles;
    for (const TDocImageInfo *i : s->LAutoPagesInfo.Lused) {
        names << QFileInfo(i->filename).fileName();
        angles << i->angle;
        // The size is that of the stored picture: it stays 200 by 150 for the quarter turns too,
        // with the turn kept apart in the angle.
        EXPECT_EQ(i->width, 200);
        EXPECT_EQ(i->height, 150);
        EXPECT_GT(i->data, 0);
    }
    EXPECT_EQ(names, QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(angles, QList<int>({180, 90, 270}));
    EXPECT_FALSE(s->LAutoPagesInfo.LTemplates.has_value());
    // The unreadable photo is left out without a message to the customer, but its name must be
    // found in the log.
    EXPECT_TRUE(env.log().contains(QStringLiteral("9.jpg")));
}

// ------------------------------------------------------------------ calendars

TEST_F(ProjectCreation, ACalendarFetchesItsIconsAndDictionariesOnce)
{
    s->prod->apptype = 2;
    addFolder(QStringLiteral("Few"), 3);
    // The served name points one folder up. The text is kept as it came in the calendar's icos,
    // but the icons must be unpacked below CALICOS, under the bare name colec2.
    env.server().setFile(QStringLiteral("GetCalendarsCliparts.xml"), "<icos icos=\"../colec2.zip\"></icos>");
    env.server().setFile(QStringLiteral("GetCalendarsDics.xml"), "<dics></dics>");
    env.server().setFile(QStringLiteral("GetCalendarsClipartsZIP.zip"),
                         zipfixture::makeZip({{QStringLiteral("sun.png"), pngOf(Qt::yellow, 8, 8)}}));
    enter();
    create(true);
    EXPECT_EQ(next(), "TWNDSelCal");
    EXPECT_EQ(s->Calendar->icos, "../colec2.zip");
    EXPECT_TRUE(QFileInfo::exists(TSession::GetAppDir() + QStringLiteral("CALICOS/colec2/sun.png")));
    EXPECT_FALSE(QFileInfo::exists(TSession::GetAppDir() + QStringLiteral("colec2")));
    EXPECT_TRUE(s->Calendar->calendardics.has_value());
    // Again: nothing fetched.
    env.server().reset();
    enter();
    create(true);
    EXPECT_EQ(next(), "TWNDSelCal");
    EXPECT_TRUE(env.server().requests(QStringLiteral("GetCalendarsCliparts")).isEmpty());
    EXPECT_TRUE(env.server().requests(QStringLiteral("GetCalendarsClipartsZIP")).isEmpty());
    EXPECT_TRUE(env.server().requests(QStringLiteral("GetCalendarsDics")).isEmpty());
    s->prod->apptype = 0;
}

// ------------------------------------------------------------------ finishes

// A finish of the product with the catalogue option id chosen (none: "").
TprodAcabado *creationFinish(const QString &id, const QString &option, bool post = false)
{
    TSession *s = TSession::instance();
    auto *pa = new TprodAcabado;
    pa->id = id;
    pa->post = post;
    // An id the catalogue lacks gives null and leaves the finish without a chosen option, which
    // the test with "ZZ" uses on purpose.
    if (TwebAcabado *a = s->findacabado(id); a && !option.isEmpty())
        pa->selected = a->Find2(option);
    // The product's list keeps the raw pointer. The destructor of FinishRoutines deletes what is
    // in the list, so tests with that fixture must not delete a finish themselves unless they also
    // take it out.
    s->prod->Lacabados.append(pa);
    return pa;
}

// Calls the step's finish routines directly, without a creation, and looks at their return value,
// the server's requests and the busy state.
class FinishRoutines : public ProjectCreation
{
protected:
    // Runs before the base destructor, while the environment and the session pointer are still
    // usable.
    ~FinishRoutines() override
    {
        qDeleteAll(s->prod->Lacabados);
        s->prod->Lacabados.clear();
    }
    // Returns the catalogue's own object, so a change to it affects more than one finish and does
    // not go away with the product's list. Both ids must exist, as neither lookup is checked.
    TWebAcabadoOption *option(const char *finish, const char *id) const
    {
        return s->findacabado(QLatin1String(finish))->Find2(QLatin1String(id));
    }
    QString textures() const { return TSession::GetAppDir() + QStringLiteral("INVOICEOPTIONS/"); }
    // Lists the texture names in the order they were asked for, fully decoded so that a name with
    // a slash compares as plain text.
    QStringList texturesAsked()
    {
        QStringList l;
        for (const QJsonValue &r : env.server().requests(QStringLiteral("GetSubAcabadoTexture")))
            l << QUrlQuery(r.toObject().value(QStringLiteral("query")).toString())
                     .queryItemValue(QStringLiteral("TEXTURE"), QUrl::FullyDecoded);
        return l;
    }
};

TEST_F(FinishRoutines, TheLaterFinishsTextureWinsAndAKeptTextureIsNotFetchedAgain)
{
    TWebAcabadoOption *hard = option("A1", "A1H");
    hard->covertextureenabled = true;
    hard->covertexture = QStringLiteral("red.jpg");
    TWebAcabadoOption *matt = option("A2", "A2M");
    matt->covertextureenabled = true;
    matt->covertexture = QStringLiteral("blue.jpg");
    matt->bodytextureenabled = true;
    matt->bodytexture = QStringLiteral("../green.jpg");
    creationFinish(QStringLiteral("A1"), QStringLiteral("A1H"));
    creationFinish(QStringLiteral("A2"), QStringLiteral("A2M"));
    // Placed in the folder beforehand, so red.jpg must be missing from the requested names while
    // the two textures of A2 are fetched, the cover before the body.
    creationFile(textures() + QStringLiteral("red.jpg"), creationJpeg(Qt::red));
    env.server().setFile(QStringLiteral("GetSubAcabadoTexture.jpg"), creationJpeg(Qt::blue));
    EXPECT_TRUE(step()->InstallTexturesFromAcabados());
    EXPECT_EQ(texturesAsked(), QStringList({"blue.jpg", "../green.jpg"})) << texturesAsked().join(' ').toStdString();
    // A texture name never leaves the folder.
    EXPECT_TRUE(QFileInfo::exists(textures() + QStringLiteral("green.jpg")));
    EXPECT_FALSE(QFileInfo::exists(TSession::GetAppDir() + QStringLiteral("green.jpg")));
    const QImage cover = TDtpPage::bmcovertexture();
    ASSERT_FALSE(cover.isNull());
    // The middle pixel tells the pictures apart: the red texture of A1 has almost no blue, the one
    // served for A2 is nearly pure blue.
    EXPECT_GT(qBlue(cover.pixel(cover.width() / 2, cover.height() / 2)), 200);
    EXPECT_FALSE(env.busy());

    // Failures: the download, a reply that is no picture. No message, no file.
    const struct
    {
        const char *label;
        bool status500;
        QByteArray reply;
    } rows[] = {{"server error", true, creationJpeg(Qt::blue)}, {"not a picture", false, "<html>sorry</html>"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        // Textures kept from the successful run, or from an earlier row, would satisfy the routine
        // without a download and hide the failure; the server cache is dropped below for the same
        // reason.
        QDir(textures()).removeRecursively();
        env.server().reset();
        env.forgetServerCache();
        env.server().setFile(QStringLiteral("GetSubAcabadoTexture.jpg"), r.reply);
        if (r.status500)
            env.server().addRule(QJsonObject{{"action", "GetSubAcabadoTexture"}, {"status", 500}, {"times", 0}});
        EXPECT_FALSE(step()->InstallTexturesFromAcabados());
        EXPECT_FALSE(env.main->PMessage()->isVisible());
        // An absent folder also gives an empty list, so this holds whether or not the routine
        // created the folder again.
        EXPECT_EQ(QDir(textures()).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(env.busy());
    }
}

TEST_F(FinishRoutines, AFinishWithoutChoiceRaisesItsTextAndTheBusyStateEnds)
{
    const struct
    {
        const char *label;
        const char *finish;
        const char *text;
    } rows[] = {{"a catalogue finish", "A3", "Caja:No hay opción predefinida"},
                {"a finish the catalogue lacks", "ZZ", "ZZ.selected=nil"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        creationFinish(QLatin1String(r.finish), QString());
        // The message begins with the catalogue's name for a known finish and with the bare id for
        // an unknown one, since there is no name to show.
        EXPECT_EQ(errorOf([&] { step()->InstallTexturesFromAcabados(); }), QString::fromUtf8(r.text));
        EXPECT_FALSE(env.busy());
        // Removed between rows, as the finish of the first row would otherwise raise its own error
        // again before the second is reached.
        qDeleteAll(s->prod->Lacabados);
        s->prod->Lacabados.clear();
    }
}

TEST_F(FinishRoutines, PostFinishesTakeTheLastPresetOrTheProductsOwnDefault)
{
    // Both options of A1 marked as presets: the last one counts.
    option("A1", "A1S")->predef = true;
    // Has no options of its own, so the catalogue presets decide between A1H and A1S, and the
    // later A1S must win.
    TprodAcabado *plain = creationFinish(QStringLiteral("A1"), QString(), true);
    TprodAcabado *own = creationFinish(QStringLiteral("A2"), QString(), true);
    auto *sub = new TSubprodAcabado;
    sub->id = QStringLiteral("A2G");
    // Marks the product's own default. It must win over the preset of the catalogue for this
    // finish.
    sub->modifpredef = true;
    own->L.append(sub);
    // Not a post finish, so nothing is chosen for it by default. It needs its option set here, or
    // the routine would raise the error for a finish without choice.
    TprodAcabado *before = creationFinish(QStringLiteral("A4"), QString(), false);
    before->selected = option("A4", "A4X");
    EXPECT_TRUE(step()->InstallTexturesFromAcabados());
    EXPECT_EQ(plain->selected, option("A1", "A1S"));
    EXPECT_EQ(own->selected, option("A2", "A2G"));
    // The preset was changed on the shared catalogue option, not on the product, so it has to be
    // undone by hand.
    option("A1", "A1S")->predef = false;
}

TEST_F(FinishRoutines, OnlyForcingOptionsTheProductOffersFetchTheirTemplates)
{
    // Three combinations of two conditions: A1H forces and is offered by the product, A2M forces
    // but is not offered, A4X is offered but does not force. Just the first may lead to a request.
    TWebAcabadoOption *hard = option("A1", "A1H");
    hard->tapa_templates_force = true;
    TWebAcabadoOption *matt = option("A2", "A2M");
    matt->tapa_templates_force = true;
    TWebAcabadoOption *uv = option("A4", "A4X");
    TprodAcabado *a1 = creationFinish(QStringLiteral("A1"), QStringLiteral("A1H"));
    auto *offered = new TSubprodAcabado;
    offered->id = QStringLiteral("A1H");
    a1->L.append(offered);
    creationFinish(QStringLiteral("A2"), QStringLiteral("A2M")); // forcing, but not among the product's options
    TprodAcabado *a4 = creationFinish(QStringLiteral("A4"), QStringLiteral("A4X"));
    auto *notForcing = new TSubprodAcabado;
    notForcing->id = uv->id;
    a4->L.append(notForcing);
    env.server().reset();
    EXPECT_TRUE(step()->GetTemplatesFromAcabados());
    const QJsonArray asked = env.server().requests(QStringLiteral("GetTemplates"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(env.lastQuery(QStringLiteral("GetTemplates")).queryItemValue(QStringLiteral("ACABADOID")), "A1H");
    EXPECT_EQ(s->LTapaTemplates.fromacabados.LDobles.size(), 1);
    // A second run starts from empty lists.
    EXPECT_TRUE(step()->GetTemplatesFromAcabados());
    EXPECT_EQ(s->LTapaTemplates.fromacabados.LDobles.size(), 1);

    // A list that cannot be had: logged, offline, false.
    env.forgetServerCache();
    env.server().addRule(QJsonObject{{"action", "GetTemplates"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(step()->GetTemplatesFromAcabados());
    EXPECT_TRUE(env.log().contains(QStringLiteral("GetTemplates:T2:")));
    EXPECT_FALSE(env.busy());
    // The failed request put the program offline, so the state is set back before the test ends.
    env.main->SetOnline();
    hard->tapa_templates_force = false;
    matt->tapa_templates_force = false;
}

TEST_F(FinishRoutines, ATemplateThatCannotBeInstalledEndsTheClickWithItsMessage)
{
    addFolder(QStringLiteral("Few"), 3);
    // The fixture has installed this template already. Removing it makes the creation download it
    // again, which the rule below then answers with 404.
    QFile::remove(TSession::GetAppDir() + QStringLiteral("TEMPLATES/demo_portada.xml"));
    env.server().addRule(QJsonObject{{"action", "LoadDoc"}, {"status", 404}, {"times", 0}});
    enter();
    create(true);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(shownMessage(), "Se ha producido un error en la descarga");
    EXPECT_EQ(env.loggedError(QStringLiteral("installtemplatesfromtheme=false")), std::optional<bool>(true));
    // The failed download must not leave a file behind, or a later creation would take the
    // template as installed.
    EXPECT_FALSE(QFileInfo::exists(TSession::GetAppDir() + QStringLiteral("TEMPLATES/demo_portada.xml")));
    EXPECT_TRUE(modeButtonsTakeClicks());
    EXPECT_TRUE(env.main->BNext()->Enabled());
    // The question panel stays open, so the customer can pick a mode again without pressing Next.
    EXPECT_TRUE(step()->PAutoManual()->isVisible());
}

} // namespace

namespace {

// ------------------------------------------------------------------ cloud photos

TEST_F(ProjectCreation, CloudPhotosAreFetchedFirstAndAFailureEndsTheClick)
{
    TWNDSelectDirectory *browser = step()->w;
    browser->instagramclouduserid = QStringLiteral("u1");
    const QString root = browser->cloudServiceFolder(TWNDSelectDirectory::cloud_instagram);
    ASSERT_FALSE(root.isEmpty());
    // Adds an online record and returns the local path built from the same id, which is what ties
    // a selected file to its record. Ids starting with "ok" get an address with a picture; for the
    // others the id is part of the address, so "bad1" shows up at the server as NoPhotobad1.
    auto cloudPhoto = [&](const QString &id) {
        auto *r = new TInstagramImage;
        r->id = id;
        // A picture the laboratory serves, or an address it does not know.
        r->normal = env.server().baseUrl() + (id.startsWith(QStringLiteral("ok"))
                                                  ? QStringLiteral("/GetSubAcabadoTexture?TEXTURE=") + id
                                                  : QStringLiteral("/NoPhoto") + id);
        r->thumb = r->normal;
        browser->LOnline.append(r);
        return root + id + QStringLiteral(".jpg");
    };
    auto *fc = new TFileColec;
    fc->dir = root;
    fc->tipus = fct_selec;
    // The good photo comes first and two failing ones follow, so that a loop stopping at the first
    // failure would be noticed by the missing request for bad2.
    for (const QString &file : {cloudPhoto(QStringLiteral("ok1")), cloudPhoto(QStringLiteral("bad1")),
                                cloudPhoto(QStringLiteral("bad2"))}) {
        // A 4 by 4 picture stands at the local path. The server's picture is 64 by 48, so a width
        // of 64 below proves that the file was replaced by the download.
        creationFile(file, creationJpeg(Qt::gray, 4, 4));
        auto fi = std::make_shared<TFileInfo>(file);
        fi->selected = true;
        fc->lfiles.append(fi);
    }
    env.server().setFile(QStringLiteral("GetSubAcabadoTexture.jpg"), creationJpeg(Qt::green, 64, 48));
    enter();
    step()->LDirsSelected.append(fc);
    const int logStart = env.log().size();
    create(true);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(shownMessage(), "Error de descarga");
    const QString log = env.log().mid(logStart);
    EXPECT_TRUE(log.contains(QStringLiteral("obteniendo imágenes online")));
    EXPECT_TRUE(log.contains(QStringLiteral("fin obteniendo imágenes online")));
    // The common part of the creation writes this line, so its absence shows that the click ended
    // before that part began.
    EXPECT_FALSE(log.contains(QStringLiteral("WNDauto3 Next")));
    EXPECT_TRUE(modeButtonsTakeClicks());
    EXPECT_TRUE(env.main->BNext()->Enabled());
    EXPECT_FALSE(env.busy());
    // Each failing photo was asked for: the loop went on after the first.
    EXPECT_FALSE(env.server().requests(QStringLiteral("NoPhotobad1")).isEmpty());
    EXPECT_FALSE(env.server().requests(QStringLiteral("NoPhotobad2")).isEmpty());
    EXPECT_EQ(QImage(root + QStringLiteral("ok1.jpg")).width(), 64);
    // Served now: the creation goes on.
    for (TObject *o : browser->LOnline)
        if (auto *r = dynamic_cast<TInstagramImage *>(o))
            r->normal = env.server().baseUrl() + QStringLiteral("/GetSubAcabadoTexture?TEXTURE=") + r->id;
    // The same click on the same selection, with nothing added or entered again: a failed attempt
    // must leave the step ready for another.
    create(true);
    EXPECT_EQ(next(), "TWNDMaquetador");
    browser->instagramclouduserid.clear();
}

} // namespace
