// The cover step's category over a large pack, timed against its floor in
// the same iteration:
//   ours:  TWNDAuto::TemplateCatClick for a category of 200 designs whose
//          pack (200 JPEG pictures of about 30 KB) is on disk and whose
//          pictures are not: the pack unpacked, the 200 design buttons made
//          with their pictures, the first design put on the cover;
//   floor: reading the pack, writing its 200 pictures with QFile and
//          decoding each with QImageReader at the buttons' width.
// The ratio of the medians is printed (goal: within 1.5).
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "installfolder.h"
#include "textcalendarkinds.h"
#include "thumbrecords.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndauto.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Sets the pages in the category, the records in the pack and the button count the benchmark
// checks, which must all agree.
constexpr int kDesigns = 200;

// A picture of noise, which JPEG keeps at about 30 KB.
QByteArray noisyJpeg(int seed)
{
    QImage im(240, 160, QImage::Format_RGB32);
    // Seeding from the picture's number makes the bytes the same on every run. Only green is
    // random; red and blue are plain ramps.
    QRandomGenerator g(quint32(seed + 1));
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * 3 + seed) & 255, int(g.bounded(256)), (y * 5) & 255));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 92);
    return bytes;
}

struct Cover
{
    Cover()
    {
        registerTextCalendarKinds();
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        // Lets the pending show and resize events run, so the window is laid out before the step
        // is used.
        QCoreApplication::processEvents();
        setProgramWindow(QStringLiteral("TWNDAuto"), &step);
        TSession *s = TSession::instance();
        product.id = QStringLiteral("P");
        s->prod = &product;
        category.name = QStringLiteral("grande");
        category.id = QStringLiteral("grande");
        category.date = QStringLiteral("1");
        for (int i = 0; i < kDesigns; ++i) {
            auto *page = new TBasePage(&category);
            page->FDocWidth = 300;
            page->FDocHeight = 200;
            page->basetemplateid = category.id;
            page->LShapes.append(new TbaseImage(nullptr));
            category.L.append(page);
        }
        // The folder ends in the category's name and the pack's file name carries its date, 1;
        // change them together.
        folder = TSession::GetAppDir() + DIR_TEMPLATES + QStringLiteral("/grande");
        QDir().mkpath(folder);
        QByteArray pack;
        // The pack is the thumbRecord results joined end to end, the layout that floor() walks
        // with readThumbRecords.
        for (int i = 0; i < kDesigns; ++i)
            pack += thumbRecord(noisyJpeg(i));
        packBytes = pack.size();
        QFile f(folder + QStringLiteral("/thumbs_1.zip"));
        f.open(QIODevice::WriteOnly);
        f.write(pack);
        f.close();
        step.show();
        step.resize(1200, 600);
        QCoreApplication::processEvents();
        button = main.CreaBut(QStringLiteral("grande"), &box, buttons);
        // TemplateCatClick receives nothing but the button, so the category travels in its
        // TagObject.
        button->TagObject = &category;
    }
    // The session and the window registry outlive this object, so their pointers are cleared
    // before the members they refer to are destroyed.
    ~Cover()
    {
        TSession::instance()->prod = nullptr;
        TSession::instance()->selectionstapa.template_ = nullptr;
        setProgramWindow(QStringLiteral("TWNDAuto"), nullptr);
    }

    void ours()
    {
        // Removing the unpacked pictures makes every iteration start from the pack alone. The
        // removal is inside the timed part, as floor() also times the removal of its own folder.
        QDir(folder + QStringLiteral("/THUMBS")).removeRecursively();
        step.TemplateCatClick(button);
    }

    void floor()
    {
        const QString out = folder + QStringLiteral("/FLOOR/");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QFile f(folder + QStringLiteral("/thumbs_1.zip"));
        f.open(QIODevice::ReadOnly);
        const QByteArray pack = f.readAll();
        // The width of the view holding the design buttons, or 200 when there is no content widget
        // yet, and never below 20.
        const int w = std::max(20, step.SBTemplatesContent() ? step.SBTemplatesContent()->parentWidget()->width() : 200);
        readThumbRecords(pack, [&](int i, const QByteArray &picture) {
            const QString name = out + QString::number(i) + QStringLiteral(".jpg");
            QFile o(name);
            o.open(QIODevice::WriteOnly);
            o.write(picture);
            o.close();
            QImageReader reader(name);
            const QSize full = reader.size();
            // Asking for the scaled size before reading lets the JPEG decoder shrink while it
            // decodes. The height keeps the proportions: at w = 120 a 240 x 160 picture becomes
            // 120 x 80. The max avoids a division by zero.
            reader.setScaledSize(QSize(w, full.height() * w / std::max(1, full.width())));
            benchmark::DoNotOptimize(reader.read());
        });
    }

    Twndscreencontroller main;
    TWNDAuto step;
    TWebproduct product;
    TWebtemplate category;
    QString folder;
    qsizetype packBytes = 0;
    TVertScrollBox box;
    QList<TBitmapSpeedButton *> buttons;
    TBitmapSpeedButton *button = nullptr;
};

Cover *g_cover = nullptr;
// Filled by the benchmark and printed by main; it stays 0 when a filter keeps the benchmark from
// running.
double g_ratio = 0;

Cover &cover()
{
    // Built on first use because widgets need the application object, which does not exist yet
    // when statics are initialised.
    if (!g_cover) {
        g_cover = new Cover;
        // Post routines run while the application is being destroyed, so the widgets go before it
        // does. The session is freed last because the Cover destructor still uses it.
        qAddPostRoutine([] {
            delete g_cover;
            g_cover = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_cover;
}

void BM_CoverCategoryOpen(benchmark::State &state)
{
    // Fetched before the loop, so building the windows and the pack is not timed.
    Cover &c = cover();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        c.ours();
        ours.push_back(elapsedMs(t));
        // A click that failed early would look very fast, so the run counts only with all 200
        // buttons made and the last one enabled. The check sits between the two stopwatch readings
        // and enters neither.
        if (c.step.LButTemplates.size() != kDesigns || !c.step.LButTemplates.last()->isEnabled())
            state.SkipWithError("the designs did not open with their pictures");
        t.restart();
        c.floor();
        floor.push_back(elapsedMs(t));
    }
    const double f = median(floor);
    state.counters["floor_ms"] = f;
    state.counters["pack_kb"] = double(c.packBytes) / 1024;
    g_ratio = f > 0 ? median(ours) / f : 0;
    state.counters["ratio"] = g_ratio;
}

} // namespace

// The time the library reports for an iteration includes both sides; the comparison is in the
// counters.
BENCHMARK(BM_CoverCategoryOpen)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv)
{
    // Must come before the benchmarks, since Cover writes its pack below the program's folder.
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    std::printf("cover category open / its floor: ratio %.2f (goal <= 1.5)\n", g_ratio);
    return code;
}
