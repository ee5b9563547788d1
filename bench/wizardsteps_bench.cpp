// The wizard's choice steps over large catalogues, each timed against its
// floor in the same iteration: making the same number of list buttons with
// the main window's CreaBut (after freeing the previous ones), which the
// steps cannot do without.
//   finishes: TWNDSelAcabados::Init for a finish of 30 categories of 20
//             options, its last option chosen (30 category buttons and the
//             20 option buttons of the last category);
//   themes:   Twndseltema::Init for a product of 200 main themes listed in
//             reverse catalogue order (200 main theme buttons).
// The ratios of the medians are printed (goal: within 1.5 each).
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "choicelist.h"
#include "installfolder.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "uwndselacabados.h"
#include "uwndseltema.h"
#include "windowregistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kCategories = 30;
constexpr int kOptions = 20;
constexpr int kMainThemes = 200;

// The one fixture both benchmarks share: the windows, a session filled with both catalogues, and
// the box that takes the floor's buttons. Its constructor wires them into the session and its
// destructor takes them out again.
struct Steps
{
    Steps()
    {
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        // Lets the events of showing the window be handled here rather than inside the first timed
        // pass.
        QCoreApplication::processEvents();
        setProgramWindow(QStringLiteral("TWNDSelAcabados"), &finishes);
        setProgramWindow(QStringLiteral("Twndseltema"), &themes);
        TSession *s = TSession::instance();
        // The finishes catalogue: one finish, its options without pictures.
        auto *a = new TwebAcabado(QStringLiteral("F"), [] { return QStringLiteral("ES"); });
        for (int c = 0; c < kCategories; ++c) {
            TWebAcabadoCatOption *cat = a->AddCatOption(QStringLiteral("K%1").arg(c));
            cat->LName.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Categoría %1").arg(c)));
            for (int o = 0; o < kOptions; ++o) {
                TWebAcabadoOption *option = cat->AddOption(QStringLiteral("O%1_%2").arg(c).arg(o));
                option->LName.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Opción %1").arg(o)));
            }
        }
        s->LAcabados = QList<TwebAcabado *>{a};
        entry.id = QStringLiteral("F");
        entry.pre = true;
        // Option O29_19, in the last of the 30 categories, so Init has to open that category's 20
        // options as well.
        entry.selected = a->LCatOptions.last()->LOptions.last();
        product.id = QStringLiteral("P");
        product.Lacabados.append(&entry);
        // The main themes, one theme each.
        QList<TWebMainTheme *> mains;
        for (int m = 0; m < kMainThemes; ++m) {
            auto *mt = new TWebMainTheme([] { return QStringLiteral("ES"); });
            mt->id = QStringLiteral("M%1").arg(m);
            mt->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Tema %1").arg(m)));
            auto *t = new TWebTheme;
            t->id = QStringLiteral("T%1").arg(m);
            // Theme and main theme are linked both ways: pare leads up, and L leads down.
            t->pare = mt;
            mt->L.append(t);
            mains.append(mt);
            // Prepending puts M199 first and M0 last, the reverse of the order in mains.
            product.LThemes.prepend(mt->id);
        }
        s->LMainThemes = mains;
        s->prod = &product;
        finishes.Addacabado(&entry);
        floorBox.setParent(&main);
        floorBox.resize(300, 600);
    }
    ~Steps()
    {
        TSession *s = TSession::instance();
        finishes.currentacabadopos = 0;
        clearChoiceButtons<TWebAcabadoCatOption>(&floorBox, floorButtons);
        // entry is a member and not a heap object, so it leaves the list before product is
        // destroyed.
        product.Lacabados.clear();
        // The session's pointers and the theme buttons are dropped before the catalogues are
        // deleted, so none of them is left pointing at freed objects.
        s->prod = nullptr;
        s->theme = nullptr;
        themes.ClearThemeButtons();
        themes.ClearMainThemeButtons();
        if (s->LAcabados)
            qDeleteAll(*s->LAcabados);
        s->LAcabados.reset();
        if (s->LMainThemes)
            qDeleteAll(*s->LMainThemes);
        s->LMainThemes.reset();
        // The registry holds the addresses of members, so the names are cleared before those
        // members are destroyed.
        setProgramWindow(QStringLiteral("TWNDSelAcabados"), nullptr);
        setProgramWindow(QStringLiteral("Twndseltema"), nullptr);
    }

    // The floor: n list buttons made anew.
    void floor(int n)
    {
        // Freeing first keeps the box at n buttons however often this runs. After the finishes
        // benchmark, the first call of the themes benchmark frees the 50 buttons left over and
        // makes 200.
        clearChoiceButtons<TWebAcabadoCatOption>(&floorBox, floorButtons);
        for (int i = 0; i < n; ++i)
            main.CreaBut(QStringLiteral("Botón %1").arg(i), &floorBox, floorButtons);
    }

    // Members are destroyed in reverse order, so floorBox goes before main, its parent. Declared
    // the other way round, main would delete floorBox as its child, though it is not on the heap.
    Twndscreencontroller main;
    TWNDSelAcabados finishes;
    Twndseltema themes;
    TprodAcabado entry;
    TWebproduct product;
    TVertScrollBox floorBox;
    QList<TBitmapSpeedButton *> floorButtons;
};

Steps *g_steps = nullptr;
double g_finishRatio = 0, g_themeRatio = 0;

Steps &steps()
{
    if (!g_steps) {
        g_steps = new Steps;
        // Widgets must go while the application object still exists, which a post routine ensures.
        // The fixture is deleted before the session because its destructor uses the session.
        qAddPostRoutine([] {
            delete g_steps;
            g_steps = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_steps;
}

// Times run and then the floor in every pass, so that a slow spell of the machine weighs on both.
// Returns the ratio of the medians, or 0 when the floor's median is 0, for main to print once the
// benchmarks are over.
template<class Run>
double ratioOf(benchmark::State &state, Run &&run, int floorButtons)
{
    // Fetched before the loop, so building the fixture is never timed.
    Steps &s = steps();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        run();
        ours.push_back(elapsedMs(t));
        t.restart();
        s.floor(floorButtons);
        floor.push_back(elapsedMs(t));
    }
    const double f = median(floor);
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? median(ours) / f : 0;
    return f > 0 ? median(ours) / f : 0;
}

void BM_FinishesStepInit(benchmark::State &state)
{
    Steps &s = steps();
    s.finishes.currentacabadopos = 0;
    g_finishRatio = ratioOf(state, [&] {
        s.finishes.Init();
        // Without the 20 option buttons, Init would have done less work than the 50 buttons (30 +
        // 20) it is measured against, and the ratio would flatter it.
        if (s.finishes.LButSubAcabados.size() != kOptions)
            state.SkipWithError("the chosen option's category did not open");
    }, kCategories + kOptions);
}

void BM_ThemeStepInit(benchmark::State &state)
{
    Steps &s = steps();
    g_themeRatio = ratioOf(state, [&] {
        s.themes.Init();
        if (s.themes.LButMainThemes.size() != kMainThemes)
            state.SkipWithError("not every main theme is listed");
    }, kMainThemes);
}

} // namespace

// The time the library reports covers Init and the floor together; the ratio counter is the figure
// to compare.
BENCHMARK(BM_FinishesStepInit)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ThemeStepInit)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv)
{
    // Comes before the run, so the folders are redirected by the time steps() first asks for the
    // session.
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    // A benchmark left out by a filter shows here as ratio 0.00.
    std::printf("finishes step Init / its buttons: ratio %.2f; theme step Init / its buttons: ratio %.2f (goal <= 1.5)\n",
                g_finishRatio, g_themeRatio);
    return code;
}
