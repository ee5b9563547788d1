// The manual project creation over a large selection, timed against its
// floor in the same iteration:
//   ours:  the image selection step's manual button with one selection of
//          1,000 ticked JPEG photos, a third of them turned by their EXIF
//          orientation (the session's photo folders rebuilt, the distinct
//          count, the project named offline, the first cover page prepared,
//          the turned photos collected with their sizes and dates);
//   floor: exiv2 reading the orientation and the date taken of the same
//          1,000 files.
// The ratio of the medians is printed (goal: within 1.3).
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "installfolder.h"
#include "textcalendarkinds.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndauto3.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdio>

namespace {

// Times one click on the selection step's manual button against a bare metadata read of the same
// photos. Creation builds the scene once: the window, the session's product and theme, a cover
// design and the JPEG files on disk. BM_ManualCreation then runs ours() and floor() in turn, nine
// times, and checks after each that the expected number of turned photos came out. The medians
// give g_ratio, which main prints after the application has gone. The session holds pointers to
// members of Creation, so Creation must be taken down before the session is freed.
constexpr int kPhotos = 1000;

// The hue follows the seed and comes round after 360, so seeds 0 and 360 give the same picture.
QByteArray photoJpeg(int seed)
{
    QImage im(320, 240, QImage::Format_RGB32);
    im.fill(QColor::fromHsv(seed % 360, 120, 200));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 85);
    return bytes;
}

// Members are destroyed in reverse order once the destructor body has run, theme and product
// before step and main. The body must therefore cut the session's and the window registry's links
// to them first.
struct Creation
{
    Creation()
    {
        registerTextCalendarKinds();
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        QCoreApplication::processEvents();
        setProgramWindow(QStringLiteral("TWNDAuto3"), &step);
        THttpUtil::instance()->Online = false;
        TSession *s = TSession::instance();
        product.id = QStringLiteral("P");
        product.apptype = 0;
        product.minpag = 20;
        product.maxpag = 100;
        product.incpag = 2;
        product.IMAS_PER_PAGE_OPTIMUS = 2.5f;
        s->prod = &product;
        theme.id = QStringLiteral("T");
        s->theme = &theme;
        // One cover design of one page: the first cover page is prepared.
        auto *design = new TWebtemplate;
        design->name = QStringLiteral("cover");
        auto *page = new TBasePage(design);
        page->FDocWidth = 600;
        page->FDocHeight = 300;
        page->LShapes.append(new TbaseImage(nullptr));
        design->L.append(page);
        s->LTapaTemplates.fromtheme.LDobles.append(design);
        // GetAppDir is joined without a slash, so its answer has to end in one. The folder is made
        // first because QFile creates no missing directories.
        QDir().mkpath(TSession::GetAppDir() + QStringLiteral("TEMPLATES"));
        QFile t(TSession::GetAppDir() + QStringLiteral("TEMPLATES/cover.xml"));
        t.open(QIODevice::WriteOnly);
        t.write("<doc/>");
        t.close();

        folder = benchDataHome().path() + QStringLiteral("/photos/");
        QDir().mkpath(folder);
        auto *fc = new TFileColec;
        fc->dir = folder;
        fc->tipus = fct_all;
        for (int i = 0; i < kPhotos; ++i) {
            const QString name = folder + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(photoJpeg(i));
            // Closed before exiv2 opens the same path, so that the whole JPEG is on disk by then.
            f.close();
            // Multiples of 3 from 0 to 999 are tagged, 334 photos: even numbers get orientation 8,
            // odd ones 6 (photo 0 gets 8, photo 3 gets 6). The other 666 carry no orientation
            // entry.
            if (i % 3 == 0) {
                auto image = Exiv2::ImageFactory::open(name.toStdString());
                image->readMetadata();
                // This is a copy; the edits reach the file only through setExifData followed by
                // writeMetadata.
                Exiv2::ExifData exif = image->exifData();
                exif["Exif.Image.Orientation"] = uint16_t(i % 2 ? 6 : 8);
                exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:03:04 05:06:07");
                image->setExifData(exif);
                image->writeMetadata();
            }
            auto fi = std::make_shared<TFileInfo>(name);
            fi->selected = true;
            fc->lfiles.append(fi);
            files << name;
        }
        step.LDirsSelected.append(fc);
    }
    ~Creation()
    {
        TSession *s = TSession::instance();
        qDeleteAll(s->LAutoPagesInfo.Lused);
        s->LAutoPagesInfo.Lused.clear();
        s->selectionstapa.template_ = nullptr;
        s->prod = nullptr;
        s->theme = nullptr;
        setProgramWindow(QStringLiteral("TWNDAuto3"), nullptr);
    }

    void ours() { step.BAutoClick(step.button(QStringLiteral("BManual"))); }

    int floor() const
    {
        int turned = 0;
        for (const QString &name : files) {
            auto image = Exiv2::ImageFactory::open(name.toStdString());
            image->readMetadata();
            const Exiv2::ExifData &exif = image->exifData();
            const auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            const auto d = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
            // Orientation 1 means upright, and a photo without the entry counts as upright too.
            if (o != exif.end() && o->toLong() != 1)
                ++turned;
            if (d != exif.end())
                benchmark::DoNotOptimize(d->toString());
        }
        return turned;
    }

    Twndscreencontroller main;
    TWNDAuto3 step;
    TWebproduct product;
    TWebTheme theme;
    QString folder;
    QStringList files;
};

Creation *g_creation = nullptr;
double g_ratio = 0;

Creation &creation()
{
    if (!g_creation) {
        g_creation = new Creation;
        // Runs while the application object is being destroyed, as the widgets in Creation must
        // not outlive it. Creation goes before the session because its destructor still uses it.
        qAddPostRoutine([] {
            delete g_creation;
            g_creation = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_creation;
}

void BM_ManualCreation(benchmark::State &state)
{
    Creation &c = creation();
    std::vector<double> ours, floor;
    // Division rounded up: (1000 + 2) / 3 = 334, the number of tagged photos.
    const int expected = (kPhotos + 2) / 3;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        c.ours();
        ours.push_back(elapsedMs(t));
        // Checked after the time is taken, so it costs ours nothing. The count must be exact each
        // time: a click that added to the previous list would give 668 on the second run.
        if (TSession::instance()->LAutoPagesInfo.Lused.size() != expected)
            state.SkipWithError("the turned photos were not collected");
        t.restart();
        if (c.floor() != expected)
            state.SkipWithError("the floor did not read the orientations");
        floor.push_back(elapsedMs(t));
    }
    const double f = median(floor);
    state.counters["floor_ms"] = f;
    g_ratio = f > 0 ? median(ours) / f : 0;
    state.counters["ratio"] = g_ratio;
}

} // namespace

BENCHMARK(BM_ManualCreation)->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    std::printf("manual creation of 1,000 photos / exiv2 reading them: ratio %.2f (goal <= 1.3)\n", g_ratio);
    return code;
}
