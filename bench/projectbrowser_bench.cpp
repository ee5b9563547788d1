// The project browser's list (TWNDOpenProj::BuildProjectList) over 300 saved
// projects of 60 pages, each with its folder of pictures, against the floor
// timed in the same iteration: pugixml parsing the same files and listing
// the same folders. The ratio of the medians is printed (goal: within 2).
// Apart: the details of a 100-page project with its thumbnail pack
// (TWNDOpenProj::ShowProjectDetails).
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "textcalendarkinds.h"
#include "thumbrecords.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "umagento.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndbasethumb.h"
#include "uwndopenproj.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <pugixml.hpp>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kProjects = 300;
constexpr int kPages = 60;
constexpr int kDetailPages = 100;

QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

// Worked out at each call and ending in a slash, since callers append names directly. It must not
// be called before main has redirected the data folder.
QString projectsDir()
{
    return TSession::GetAppDir() + QStringLiteral("PROJECTS/");
}

QByteArray smallJpeg(int i)
{
    QImage im(32, 24, QImage::Format_RGB32);
    // The hue moves 37 degrees per picture and wraps: i = 9 gives 333, i = 10 gives 370 % 360 =
    // 10. As 37 and 360 share no factor, a hue repeats only after 360 pictures.
    im.fill(QColor::fromHsv(i * 37 % 360, 180, 220));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 80);
    return bytes;
}

// A saved book of pages pages, one of the customer's photos on each, with
// its folder of pictures.
void writeProject(const QString &id, int pages, int n)
{
    TBasedocument doc;
    const QString folder = projectsDir() + id + QLatin1Char('/');
    QDir().mkpath(folder);
    for (int p = 0; p < pages; ++p) {
        auto *page = new TBasePage(nullptr);
        page->FDocWidth = 420;
        page->FDocHeight = 297;
        page->Fistapa = p == 0;
        auto *image = new TbaseImage(nullptr);
        image->FDocLeft = 20;
        image->FDocTop = 20;
        image->FDocWidth = 100;
        image->FDocHeight = 80;
        // The same name goes into the page's image and onto the file written below. The list
        // benchmark requires every project's photos to be found, so the two must stay equal.
        image->ffilename = QStringLiteral("photo%1.jpg").arg(p);
        image->FImaInfo->origin = ro_user;
        page->LShapes.append(image);
        doc.LPagesInfo.append(page);
        QFile f(folder + image->ffilename);
        if (f.open(QIODevice::WriteOnly))
            f.write(smallJpeg(p));
    }
    TProjectSessionData data;
    data.projectname = QStringLiteral("Proyecto %1").arg(n);
    // The user must be the one the scene gives to the session, and the product, theme and
    // environment ids are those that the details benchmark puts into its catalogue.
    data.userid = QStringLiteral("U1");
    data.prodid = QStringLiteral("P1");
    data.themeid = QStringLiteral("T1");
    data.entornoid = QStringLiteral("E1");
    data.date = 46000 + n;
    // Writes id.xml next to the folder id. parseAndList relies on this pairing to get from a file
    // to its folder.
    doc.savetofile(projectsDir() + id + QStringLiteral(".xml"), data, QString(), 0);
}

struct Scene
{
    Scene()
    {
        // The windows are members, so they are already constructed when this body starts. What is
        // set here cannot influence their constructors, but it is in place before the projects are
        // written and listed.
        registerTextCalendarKinds();
        THttpUtil::instance()->Online = false;
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        setProgramWindow(QStringLiteral("Twndbasethumb"), &thumbs);
        QCoreApplication::processEvents();
        TSession *s = TSession::instance();
        s->userid = QStringLiteral("U1");
        // Answers a message with OK at once, so that no dialog waits for a user in the middle of a
        // timed run.
        setMessageDialogHook([](const MessageBoxRequest &) { return int(IDOK); });
        for (int i = 0; i < kProjects; ++i)
            writeProject(QStringLiteral("LIST%1").arg(i, 3, 10, QLatin1Char('0')), kPages, i);
        setProgramWindow(QStringLiteral("TWNDOpenProj"), &browser);
    }
    // Runs before the windows are destroyed: the registry lets go of their addresses, and the
    // session drops its current product, environment and theme.
    ~Scene()
    {
        TSession *s = TSession::instance();
        s->prod = nullptr;
        s->entorno = nullptr;
        s->theme = nullptr;
        setProgramWindow(QStringLiteral("TWNDOpenProj"), nullptr);
        setProgramWindow(QStringLiteral("Twndbasethumb"), nullptr);
        setMessageDialogHook(nullptr);
    }

    // Members are destroyed in reverse order, so the browser goes first and the main window last.
    // Keep that in mind when adding or moving one.
    Twndscreencontroller main;
    Twndbasethumb thumbs;
    TWNDOpenProj browser;
};

Scene *g_scene = nullptr;
double g_listMs = 0, g_floorMs = 0, g_detailsMs = 0;

Scene &scene()
{
    if (!g_scene) {
        g_scene = new Scene;
        // The scene goes before the session because its destructor still uses it.
        qAddPostRoutine([] {
            delete g_scene;
            g_scene = nullptr;
            // The session and its catalogue go while the application lives.
            TSession::FreeAndNilInstance();
        });
    }
    return *g_scene;
}

// What any lister must do: parse every project file and list its folder.
int parseAndList()
{
    // Counts the pages and files found, so that the work has a result the compiler must keep. The
    // 300 projects give 300 * (60 + 60) = 36,000.
    int items = 0;
    QDirIterator it(projectsDir(), {QStringLiteral("*.xml")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        pugi::xml_document doc;
        if (doc.load_file(QFile::encodeName(file).constData()))
            items += int(doc.child("doc").child("pages").select_nodes("pag").size());
        // Dropping the 4 characters of .xml turns the file's path into that of its folder. The
        // folder is listed even if the file did not parse.
        items += int(QDir(file.chopped(4)).entryList(QDir::Files).size());
    }
    return items;
}

void BM_ProjectListAgainstParsingAndListing(benchmark::State &state)
{
    Scene &sc = scene();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sc.browser.BuildProjectList();
        ours.push_back(elapsedMs(t));
        // The exact count makes the order of the benchmarks matter: the DETAIL project of the
        // other one lies in the same folder and would make it 301. The checks fall between the two
        // timed spans and count in neither.
        if (sc.browser.Lprojs.size() != kProjects) {
            state.SkipWithError("not every project was listed");
            return;
        }
        // State 1: read, and every photo found in its folder.
        if (std::any_of(sc.browser.Lprojs.cbegin(), sc.browser.Lprojs.cend(),
                        [](const TBitmapSpeedButton *b) { return b->tagInteger != 1; })) {
            state.SkipWithError("a project was not listed with its photos present");
            return;
        }
        t.restart();
        benchmark::DoNotOptimize(parseAndList());
        floor.push_back(elapsedMs(t));
    }
    g_listMs = median(ours);
    g_floorMs = median(floor);
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_floorMs > 0 ? g_listMs / g_floorMs : 0;
}

// The details of one 100-page project with its pack, on a catalogue of
// its product and theme.
void BM_DetailsOfA100PageProject(benchmark::State &state)
{
    Scene &sc = scene();
    TSession *s = TSession::instance();
    static bool made = false;
    // A repeated run in the same process reuses the project and the catalogue instead of appending
    // them to the session a second time.
    if (!made) {
        made = true;
        writeProject(QStringLiteral("DETAIL"), kDetailPages, kProjects + 1);
        QByteArray pack;
        // 100 / 2 + 1 = 51 records, one after another without anything between them.
        for (int i = 0; i < kDetailPages / 2 + 1; ++i)
            pack += thumbRecord(smallJpeg(i));
        QFile f(projectsDir() + QStringLiteral("DETAIL/thumbs.zip"));
        if (f.open(QIODevice::WriteOnly))
            f.write(pack);
        s->store = std::make_unique<TWebproductStore>([] { return QStringLiteral("ES"); });
        // Environment, category and product form a chain: each is appended to its parent's list
        // and points back to it through pare. The ids E1, P1 and T1 must equal those stored by
        // writeProject, or the saved project would name entries the catalogue lacks.
        auto *entorno = new TWebproductEntorno(nullptr);
        entorno->id = QStringLiteral("E1");
        entorno->pare = s->store.get();
        s->store->L.append(entorno);
        auto *cat = new TWebproductcat;
        cat->id = QStringLiteral("C1");
        cat->pare = entorno;
        entorno->L.append(cat);
        auto *p = new TWebproduct;
        p->id = QStringLiteral("P1");
        p->pare = cat;
        cat->L.append(p);
        s->LMainThemes.emplace();
        auto *m = new TWebMainTheme([] { return QStringLiteral("ES"); });
        m->id = QStringLiteral("M1");
        auto *t = new TWebTheme;
        t->id = QStringLiteral("T1");
        t->pare = m;
        m->L.append(t);
        s->LMainThemes->append(m);
        s->LAcabados.emplace();
    }
    // The list is built again, untimed, because the DETAIL project may have been written after the
    // last listing. The button found belongs to this list, so the loop must not rebuild it.
    sc.browser.BuildProjectList();
    TBitmapSpeedButton *detail = TBookForm::findButton(sc.browser.Lprojs, QStringLiteral("DETAIL"));
    if (!detail) {
        state.SkipWithError("the 100-page project is not listed");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sc.browser.ShowProjectDetails(detail);
        times.push_back(elapsedMs(t));
    }
    g_detailsMs = median(times);
    // The thumbnails shown after the last iteration, reported so that a run which showed none does
    // not pass for a fast one.
    state.counters["thumbnails"] = double(sc.browser.Lthumbs.size());
}

} // namespace

// Registered first so that it runs before the DETAIL project exists.
BENCHMARK(BM_ProjectListAgainstParsingAndListing)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DetailsOfA100PageProject)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    // Has to precede everything that asks for the data folder, so that the projects are written to
    // the temporary one and not among the user's own.
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    // Each line is printed only if its benchmark stored a time, which also keeps the ratio from
    // dividing by zero.
    if (g_floorMs > 0)
        std::printf("project list %.1f ms, parsing and listing %.1f ms, ratio %.2f (goal <= 2)\n", g_listMs,
                    g_floorMs, g_listMs / g_floorMs);
    if (g_detailsMs > 0)
        std::printf("details of a %d-page project with its pack %.1f ms\n", kDetailPages, g_detailsMs);
    return code;
}
