// The order window's entry (TWNDEncargar::Init) for a product of 30 finishes
// of 10 options each (one price per option), against the floor timed in the
// same iteration: as many bare price calculations (TSession::CalculaPreu) as
// the entry made, with option lists made beforehand. The ratio of the
// medians is printed (goal: within 1.5).
#include "benchdesigner.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "umagento.h"
#include "uprojdata.h"
#include "uwebacabado.h"
#include "uwndcistell.h"
#include "uwndencargar.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kFinishes = 30;
constexpr int kOptions = 10;

QTemporaryDir &dataHome()
{
    // Made on the first call, which main makes before the benchmarks run, and removed with its
    // contents when the program's statics are destroyed.
    static QTemporaryDir dir;
    return dir;
}

// A saved two-page book whose cover holds one photo.
QString writeBook()
{
    TBasedocument doc;
    for (int p = 0; p < 2; ++p) {
        auto *page = new TBasePage(nullptr);
        page->FDocWidth = 420;
        page->FDocHeight = 297;
        // Only page 0 is marked; both pages get the same photo frame.
        page->Fistapa = p == 0;
        auto *image = new TbaseImage(nullptr);
        image->FDocLeft = 20;
        image->FDocTop = 20;
        image->FDocWidth = 100;
        image->FDocHeight = 80;
        page->LShapes.append(image);
        doc.LPagesInfo.append(page);
    }
    // No separator is added here, so GetAppDir() has to end in one. mkpath also succeeds when the
    // folder is already there.
    QDir().mkpath(TSession::GetAppDir() + "PROJECTS");
    const QString path = TSession::GetAppDir() + QStringLiteral("PROJECTS/ORDERBENCH.xml");
    TProjectSessionData data;
    data.projectname = "Bench";
    doc.savetofile(path, data, QString(), 0);
    return path;
}

struct Scene
{
    Scene()
    {
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        QCoreApplication::processEvents();
        BenchDesigner &d = benchDesigner(QStringLiteral("U1"), QStringLiteral("Lato"));
        setProgramWindow(QStringLiteral("TWNDMaquetador"), d.designer.get());
        setProgramWindow(QStringLiteral("TWNDEncargar"), &order);
        TSession *s = TSession::instance();
        s->magento->provinciapredef->name = QStringLiteral("Barcelona");
        s->magento->provinciapredef->zona = QStringLiteral("1");
        s->magento->provinciapredef->vat = 21;
        // The only zone is named 1, the same value as provinciapredef->zona above; change the two
        // together.
        s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits><limit><kg>100000</kg>"
                                            "<fixe>5</fixe></limit></limits></zona></zones></tarifa>");
        TWebproduct &product = d.product;
        product.id = QStringLiteral("P1");
        product.minpag = 2;
        product.precio_base = 20;
        for (int f = 0; f < kFinishes; ++f) {
            const QString id = QStringLiteral("F%1").arg(f);
            auto *a = new TwebAcabado(id, [] { return QStringLiteral("ES"); });
            a->LName.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Acabado %1").arg(f)));
            TWebAcabadoCatOption *cat = a->AddCatOption(id + QStringLiteral("K"));
            auto *pa = new TprodAcabado;
            pa->id = id;
            // Even finishes are pre and odd ones post, 15 of each.
            pa->pre = f % 2 == 0;
            pa->post = !pa->pre;
            for (int o = 0; o < kOptions; ++o) {
                // Ids read like F3O7 for option 7 of finish 3. The lists built at the end of this
                // constructor spell the same ids by hand, so both formats must stay in step.
                TWebAcabadoOption *option = cat->AddOption(id + QStringLiteral("O%1").arg(o));
                option->LName.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Opción %1").arg(o)));
                option->priceinc = float(o);
                option->pricemulti = 1;
                option->pesmulti = 1;
                option->predef = o == 0;
                auto *sub = new TSubprodAcabado;
                sub->id = option->id;
                pa->L.append(sub);
            }
            s->LAcabados->append(a);
            product.Lacabados.append(pa);
        }
        // The product and its finishes are in place, and the book is saved and named as the
        // current project, before the designer loads.
        s->currentproj->filename = writeBook();
        d.designer->LoadInternal();
        // Counts price changes from here on, so those raised while loading are left out. The
        // lambda holds this scene's address, which is why the destructor clears it.
        s->OnPriceChange = [this](TObject *) { ++prices; };
        // Ready option lists: the chosen option of every finish, one changed.
        for (int f = 0; f < kFinishes; ++f) {
            QStringList L;
            for (int g = 0; g < kFinishes; ++g)
                L.append(QStringLiteral("F%1O%2").arg(g).arg(g == f ? f % kOptions : 0));
            lists.append(L);
        }
    }
    ~Scene()
    {
        // The session and the window registry outlive this object, so the hook and both registered
        // pointers are cleared before the members are destroyed.
        TSession *s = TSession::instance();
        s->OnPriceChange = nullptr;
        order.DeInit();
        setProgramWindow(QStringLiteral("TWNDEncargar"), nullptr);
        setProgramWindow(QStringLiteral("TWNDMaquetador"), nullptr);
    }

    Twndscreencontroller main;
    TWNDEncargar order;
    QList<QStringList> lists;
    int prices = 0;
};

Scene *g_scene = nullptr;
double g_initMs = 0, g_floorMs = 0;

Scene &scene()
{
    if (!g_scene) {
        g_scene = new Scene;
        // Qt runs this routine while the application object is being destroyed, so the windows
        // don't outlive it as a static object's would.
        qAddPostRoutine([] {
            delete g_scene;
            g_scene = nullptr;
        });
    }
    return *g_scene;
}

void BM_OrderWindowInitAgainstBarePrices(benchmark::State &state)
{
    Scene &sc = scene();
    TSession *s = TSession::instance();
    std::vector<double> ours, floor;
    int calls = 0;
    for (auto _ : state) {
        BenchTimer t;
        sc.prices = 0;
        t.start();
        const bool entered = sc.order.Init();
        ours.push_back(elapsedMs(t));
        // Copied before the floor loop, so the loop's bound stays fixed even if the counter moves
        // again.
        calls = sc.prices;
        if (!entered) {
            state.SkipWithError("the order window refused the entry");
            return;
        }
        t.restart();
        for (int i = 0; i < calls; ++i) {
            float pes = 0, vat = 0;
            // The lists are used in turn: 65 calls would go twice through the 30 lists and then
            // take the first five. The page count of 2 matches the book and minpag.
            benchmark::DoNotOptimize(s->CalculaPreu(2, sc.lists.at(i % sc.lists.size()), nullptr,
                                                    s->magento->provinciapredef->name, false, false, false, pes, vat));
        }
        floor.push_back(elapsedMs(t));
    }
    // Kept in globals for main to print. A refused entry returns earlier and leaves them as they
    // were.
    g_initMs = median(ours);
    g_floorMs = median(floor);
    state.counters["prices"] = calls;
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_floorMs > 0 ? g_initMs / g_floorMs : 0;
}

} // namespace

// The framework's own time per iteration includes the floor loop as well as Init, so the
// comparison is to be read from the counters.
BENCHMARK(BM_OrderWindowInitAgainstBarePrices)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    // Set before the application starts, because Qt's standard data location follows this variable
    // on Linux; the run then writes under the temporary folder.
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    // Still zero when the benchmark was filtered out or the entry refused, so nothing is printed
    // and nothing is divided by zero.
    if (g_floorMs > 0)
        std::printf("order window entry %.3f ms, as many bare prices %.3f ms, ratio %.2f (goal <= 1.5)\n", g_initMs,
                    g_floorMs, g_initMs / g_floorMs);
    return code;
}
