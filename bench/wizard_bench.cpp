// The price box's price (TWNDprice::CalcPreu, locally) of a product of 20
// finishes over a 100-page list of base templates, some of which rule
// finishes out; the floor, timed in the same iteration: the session's
// price (TSession::CalculaPreu) given the same option list ready-made. The
// ratio of the medians is printed (goal: within 1.3).
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "umagento.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwndprice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The folder is made on the first call, from main, and removed only when statics are destroyed
// after main returns, so it lasts for the whole run.
QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

constexpr int kFinishes = 20;
constexpr int kTemplates = 10;
constexpr int kPages = 100;

// The session's finishes catalogue and a product that uses every finish,
// each with its second option chosen; templates T0 to T3 rule out finishes
// A<k> and A<k+10>, the others nothing.
struct PricedProduct
{
    PricedProduct()
    {
        TSession *s = TSession::instance();
        s->magento->provinciapredef->name = QStringLiteral("Barcelona");
        s->magento->provinciapredef->zona = QStringLiteral("1");
        s->magento->provinciapredef->vat = 21;
        // Its one zone is named 1, the zona given to the province just above, so that the province
        // finds its rate.
        s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits><limit><kg>100000</kg>"
                                            "<fixe>5</fixe></limit></limits></zona></zones></tarifa>");
        QList<TwebAcabado *> catalogue;
        product.id = QStringLiteral("P1");
        product.minpag = 20;
        product.precio_base = 20;
        product.precio_pag_extra = 0.5f;
        product.peso_base = 500;
        for (int i = 0; i < kFinishes; ++i) {
            const QString id = QStringLiteral("A%1").arg(i);
            auto *a = new TwebAcabado(id, [] { return QStringLiteral("ES"); });
            TWebAcabadoCatOption *cat = a->AddCatOption(id + QStringLiteral("C"));
            for (int o = 0; o < 2; ++o) {
                TWebAcabadoOption *option = cat->AddOption(id + QStringLiteral("O%1").arg(o));
                // O0 adds 1 and O1 adds 2; the increment per page grows with the finish, from 0
                // for A0 to 0.19 for A19.
                option->priceinc = float(o + 1);
                option->priceincperpage = 0.01f * float(i);
                option->pricemulti = 1;
                option->pesmulti = 1;
            }
            catalogue.append(a);
            auto *pa = new TprodAcabado;
            pa->id = id;
            pa->pre = i % 2 == 0;
            pa->post = i % 2 == 1;
            // Points at the catalogue's own option, so the product depends on the finishes that
            // the destructor deletes.
            pa->selected = a->Find2(id + QStringLiteral("O1"));
            product.Lacabados.append(pa);
        }
        s->LAcabados = catalogue;
        // T1, for example, lists "A1" and "A11" on two lines; T0 to T3 together name eight of the
        // twenty finishes.
        for (int k = 0; k < kTemplates; ++k)
            product.LTemplatePrices.append(
                new TTemplatePrice(QStringLiteral("T%1").arg(k), 0.25f, QString(),
                                   k < 4 ? QStringLiteral("A%1\r\nA%2").arg(k).arg(k + 10) : QString()));
        // The names repeat every 13 pages: T0 to T9 have an entry in LTemplatePrices, T10 to T12
        // have none, which makes 21 of the 100 pages.
        for (int p = 0; p < kPages; ++p)
            pages.append(QStringLiteral("T%1").arg(p % (kTemplates + 3))); // some pages without a surcharge
        // The session keeps a plain pointer to this member, so the destructor has to clear it
        // before product goes.
        s->prod = &product;
    }
    ~PricedProduct()
    {
        TSession *s = TSession::instance();
        s->prod = nullptr;
        if (s->LAcabados)
            qDeleteAll(*s->LAcabados);
        s->LAcabados.reset();
    }
    TWebproduct product;
    QStringList pages;
    TWNDprice box;
};

PricedProduct *g_priced = nullptr;
double g_boxMs = 0, g_sessionMs = 0;

PricedProduct &priced()
{
    if (!g_priced) {
        g_priced = new PricedProduct;
        // Runs while the application object is being destroyed. The fixture goes first because its
        // destructor still reaches into the session, which is freed after it.
        qAddPostRoutine([] {
            delete g_priced;
            g_priced = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_priced;
}

void BM_PriceBoxAgainstTheSessionsPrice(benchmark::State &state)
{
    PricedProduct &p = priced();
    TSession *s = TSession::instance();
    // Built once, before the loop, so the session's timing leaves out the work of gathering the
    // options.
    const QStringList options = priceOptions(*s, p.product, &p.pages);
    std::vector<double> box, session;
    float a = 0, b = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        a = p.box.CalcPreu(kPages, &p.pages, false);
        box.push_back(elapsedMs(t));

        // Declared before the restart and fresh in each pass, so no pass starts from the previous
        // one's values.
        float weight = 0, vat = 0;
        t.restart();
        b = s->CalculaPreu(kPages, options, &p.pages, s->magento->provinciapredef->name, false, false,
                           p.product.envio_gratis, weight, vat);
        session.push_back(elapsedMs(t));
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    // Checks the last pass's prices with no tolerance: even a rounding difference fails the run,
    // since the ratio means something only if both calls work out the same price.
    if (a != b)
        state.SkipWithError("the two prices differ");
    g_boxMs = median(box);
    g_sessionMs = median(session);
    state.counters["session_ms"] = g_sessionMs;
    state.counters["ratio"] = g_sessionMs > 0 ? g_boxMs / g_sessionMs : 0;
    state.counters["options"] = double(options.size());
}

} // namespace

// The library's own time per iteration covers both calls, so read the counters instead. The fixed
// count gives each median 2000 samples.
BENCHMARK(BM_PriceBoxAgainstTheSessionsPrice)->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char **argv)
{
    // Must be set before the application and the session exist, as Qt looks up the data folder
    // through this variable on Linux.
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    // Stays 0 when a filter leaves the benchmark out; then there is no ratio to print.
    if (g_sessionMs > 0)
        std::printf("price box %.4f ms, the session's price of the same options %.4f ms, ratio %.2f (goal <= 1.3)\n",
                    g_boxMs, g_sessionMs, g_boxMs / g_sessionMs);
    return code;
}
