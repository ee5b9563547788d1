// The image selection step's counting over large selections, timed against
// its floor in the same iteration:
//   adding:  a 21st selection of 5,000 picked photos added to 20 selections
//            of 5,000 photos of the same folder (the check for an equal
//            selection, the new selection's entries, the distinct count over
//            all 105,000 entries, the page list and the recommendation);
//   floor:   the 105,000 file names inserted into a QSet once.
// The ratio of the medians is printed (goal: within 2). The selection
// panel's page of 50 thumbnails (ShowBlock) is timed apart.
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "installfolder.h"
#include "pagecountlist.h"
#include "ufilecolec.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndauto3.h"
#include "uwndfilecolecprops.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kSelections = 20;
constexpr int kPhotos = 5000;
const QString kDir = QStringLiteral("/home/cliente/Fotos/Viaje/");

QString photoName(int i)
{
    return kDir + QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
}

struct Selections
{
    Selections()
    {
        product.minpag = 20;
        product.maxpag = 200;
        product.incpag = 2;
        product.IMAS_PER_PAGE_OPTIMUS = 2.5f;
        TSession::instance()->prod = &product;
        // Each earlier pick holds 5,000 photos of the folder, shifted by 100.
        for (int s = 0; s < kSelections; ++s) {
            auto *fc = new TFileColec;
            fc->dir = kDir;
            fc->tipus = fct_selec;
            for (int i = 0; i < kPhotos; ++i) {
                auto fi = std::make_shared<TFileInfo>(photoName(s * 100 + i));
                fi->selected = true;
                fc->lfiles.append(fi);
            }
            selections.append(fc);
        }
        for (int i = 0; i < kPhotos; ++i)
            ticked << photoName(kSelections * 100 + i);
        for (const TFileColec *fc : selections)
            for (const auto &f : fc->lfiles)
                allNames << f->filename;
        allNames << ticked;
    }
    ~Selections()
    {
        qDeleteAll(selections);
        TSession::instance()->prod = nullptr;
    }

    // What adding does with the selections; the new one is taken out again.
    int add()
    {
        if (selectionExists(selections, kDir, ticked, SelectionMode::pickedPhotos))
            return -1;
        auto *fc = new TFileColec;
        fc->dir = kDir;
        fc->tipus = fct_selec;
        fc->lfiles.reserve(ticked.size());
        for (const QString &name : ticked) {
            auto fi = std::make_shared<TFileInfo>(name);
            fi->selected = true;
            fc->lfiles.append(fi);
        }
        selections.append(fc);
        TSession *s = TSession::instance();
        const int n = s->GetNumUniqueImas(selections);
        const int recommended = s->CalcPaginesOptimes(n);
        int minpag = 0, maxpag = 0;
        s->CalcCurrentMinMaxpag(minpag, maxpag);
        const QStringList items = pageCountItems(minpag, maxpag, product.incpag, 0);
        bool exact = false;
        const int index = pageCountIndex(items, recommended, exact);
        delete selections.takeLast();
        return n + index;
    }
    int floor() const
    {
        QSet<QString> names;
        for (const QString &n : allNames)
            names.insert(n);
        return int(names.size());
    }

    TWebproduct product;
    QList<TFileColec *> selections;
    QStringList ticked;
    QStringList allNames;
};

double g_ratio = 0, g_blockMs = 0;

void BM_AddSelection(benchmark::State &state)
{
    Selections sel;
    std::vector<double> ours, floor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(sel.add());
        ours.push_back(elapsedMs(t));
        t.restart();
        benchmark::DoNotOptimize(sel.floor());
        floor.push_back(elapsedMs(t));
    }
    const double f = median(floor);
    g_ratio = f > 0 ? median(ours) / f : 0;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = g_ratio;
}

void BM_ShowBlockOf50(benchmark::State &state)
{
    QTemporaryDir dir;
    QImage im(400, 300, QImage::Format_RGB32);
    im.fill(QColor(40, 110, 170));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 90);
    TFileColec fc;
    for (int i = 0; i < 50; ++i) {
        const QString path = dir.path() + QStringLiteral("/%1.jpg").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        auto fi = std::make_shared<TFileInfo>(path);
        fi->selected = true;
        fc.lfiles.append(fi);
    }
    TWNDFileColecProps panel;
    panel.resize(900, 700);
    panel.show();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        panel.ShowBlock(fc.lfiles, 0);
        QCoreApplication::processEvents();
        times.push_back(elapsedMs(t));
    }
    g_blockMs = median(times);
    panel.ClearThumbs();
}

} // namespace

BENCHMARK(BM_AddSelection)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ShowBlockOf50)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    TSession::FreeAndNilInstance();
    std::printf("adding a selection of %d to %d of %d / inserting the names into a QSet: ratio %.2f (goal <= 2); "
                "a page of 50 thumbnails: %.1f ms\n",
                kPhotos, kSelections, kPhotos, g_ratio, g_blockMs);
    return code;
}
