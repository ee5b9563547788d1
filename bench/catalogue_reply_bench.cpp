// The product catalogue of a large store (made here, ciphered and gzipped by
// the labserver) read into records by GetProducts, against its floors
// measured in the same run: inflating and deciphering the same reply bytes,
// and pugixml parsing the plain XML, each timed in every iteration beside
// ours. The goal is 2 times their sum, linear in the number of products; the
// counters show the medians of ours and of the floors, and the ratio.
#include "bodycipher.h"
#include "gzipcodec.h"
#include "benchlab.h"
#include "benchmedian.h"
#include "uhttputil.h"
#include "uwebproduct.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// One product as a store writes it: most attributes, text lists, embedded
// finishes, fonts, sizes, themes and templates.
QByteArray product(int i)
{
    const QByteArray n = QByteArray::number(i);
    return "<product id=\"P" + n + "\" code=\"C" + n + "\" url=\"https%3A%2F%2Fshop%2Fp" + n + "\" image=\"product " +
           n + ".png\" image_theme=\"theme " + n + ".png\" ico=\"ico" + n + ".png\" internalname=\"book%20" + n +
           "\" ico_alt=\"0\" logox=\"10.5\" logoy=\"20\" logow=\"30\" logoh=\"12\" int_logox=\"1\" int_logoy=\"2\" "
           "int_logow=\"3\" int_logoh=\"4\" int_logofs_text=\"9\" lomo_size=\"100\" lomo_var=\"%23TITLE%23\" "
           "gruix_pagina=\"0,12\" gruix_base=\"1,5\" minpag=\"20\" maxpag=\"120\" incpag=\"2\" shadow_default=\"-1\" "
           "imas_per_page=\"2.5\" Lomo_visible=\"-1\" Lomo_align=\"1\" StartOnCover=\"-1\" CoverButton=\"-1\" "
           "AddImaVisible=\"-1\" AddTextVisible=\"-1\" VoidImaTransp=\"70\" apptype=\"1\" precio_base=\"19,95\" "
           "precio_pag_extra=\"0.45\" peso_base=\"650\" peso_pag_extra=\"8\" ancho=\"21\" largo=\"29,7\" "
           "acabados=\"%3Cacabados%3E%3Cacabado%20id%3D%22A1%22%20pre%3D%22-1%22%20post%3D%220%22%2F%3E%3C%2F"
           "acabados%3E\">"
           "<name><ES value=\"Libro%20" +
           n + "\"/><EN value=\"Book%20" + n +
           "\"/></name><desc><ES value=\"Un%20libro%20de%20fotos\"/><EN value=\"A%20photo%20book\"/></desc>"
           "<text_tapa><ES value=\"T%C3%ADtulo\"/></text_tapa>"
           "<manual_data templates_theme_tapa=\"-1\" templates_theme_cos=\"-1\"/>"
           "<product_fonts all=\"0\"><product_font id=\"F1\"/><product_font id=\"F2\"/></product_fonts>"
           "<resize_templates><rt_tapa enabled=\"-1\" w=\"420\" h=\"297\"/><rt_simple enabled=\"0\"/>"
           "<rt_doble enabled=\"-1\" w=\"420\" h=\"297\"/></resize_templates>"
           "<temas><tema id=\"T1\"/><tema id=\"T2\"/><tema id=\"T3\"/></temas>"
           "<tapa><templates><templates id=\"TC1\"/><templates id=\"TC2\"/></templates></tapa>"
           "<cos><templates><simples><template id=\"S1\"/><template id=\"S2\"/><template id=\"S3\"/></simples>"
           "<dobles><template id=\"D1\"/><template id=\"D2\"/></dobles></templates></cos></product>";
}

// Products in categories of 50, environments of 10 categories.
QByteArray catalogue(int products)
{
    QByteArray xml = "<entornos id=\"ST\" code=\"Store\" image=\"store.png\"><desc><ES value=\"Tienda\"/></desc>";
    int made = 0;
    for (int e = 0; made < products; ++e) {
        xml += "<entorno id=\"E" + QByteArray::number(e) +
               "\" image=\"e.png\" ico=\"e.png\"><prodname><ES value=\"L\"/>"
               "</prodname><subprodname><ES value=\"S\"/></subprodname><desc><ES value=\"D\"/></desc><name>"
               "<ES value=\"N\"/></name><categories>";
        for (int c = 0; c < 10 && made < products; ++c) {
            xml += "<category id=\"C" + QByteArray::number(c) +
                   "\" code=\"K\" image=\"c.png\" ico=\"c.png\">"
                   "<name><ES value=\"Cat\"/></name><desc><ES value=\"Desc\"/></desc><products>";
            for (int p = 0; p < 50 && made < products; ++p)
                xml += product(made++);
            xml += "</products></category>";
        }
        xml += "</categories></entorno>";
    }
    return xml + "</entornos>";
}

struct Lab : BenchLab
{
    QByteArray xml;

    explicit Lab(int products)
    {
        xml = catalogue(products);
        writeFile("Getproducts.xml", xml);
        start();
    }
};

void BM_GetProducts(benchmark::State &state)
{
    benchCoreApp();
    const int products = int(state.range(0));
    Lab lab(products);
    TBaseHttpUtil util(true, {}, {lab.baseUrl(), {}, lab.baseUrl(), {}, {}, {}, {}, {}});
    util.responseTimeout = 60000;
    const auto get = [&] {
        return util.GetProducts("DESKTOP", "ST", "SUB", false, {}, {}, {}, {}, {}, {}, {}, {}, true, true);
    };
    // The server ciphers the reply once; the runs measure the client.
    if (get()->L.isEmpty())
        state.SkipWithError("GetProducts read nothing");

    const QString url = lab.baseUrl() + QStringLiteral("/Getproducts?STORE=ST&SUBSTORE=SUB&PLATFORM=DESKTOP");
    const QByteArray key = BodyCipher::keyFromPassword(TBaseHttpUtil::RequestKey(url));
    const QByteArray wire = GzipCodec::Deflate(BodyCipher::Encipher(key, lab.xml), 6);

    // Each iteration times ours and both floors back to back; the counters
    // give their medians.
    std::vector<double> oursMs, decipherMs, parseMs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(get().get());
        const double o = elapsedMs(t);
        t.restart();
        benchmark::DoNotOptimize(BodyCipher::Decipher(key, GzipCodec::Inflate(wire)).size());
        const double d = elapsedMs(t);
        t.restart();
        {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(lab.xml.constData(), size_t(lab.xml.size())).status);
        }
        const double p = elapsedMs(t);
        state.SetIterationTime(o / 1000.0);
        oursMs.push_back(o);
        decipherMs.push_back(d);
        parseMs.push_back(p);
    }
    state.SetItemsProcessed(state.iterations() * products);
    state.SetComplexityN(products);
    const double o = median(oursMs);
    const double floor = median(decipherMs) + median(parseMs);
    state.counters["reply_kb"] = double(lab.xml.size()) / 1024.0;
    state.counters["ours_ms"] = o;
    state.counters["floor_decipher_ms"] = median(decipherMs);
    state.counters["floor_parse_ms"] = median(parseMs);
    state.counters["floor_sum_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? o / floor : 0;
    state.counters["us_per_product"] = o * 1000.0 / products;
}
BENCHMARK(BM_GetProducts)->Arg(500)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11)
    ->UseManualTime()
    ->Complexity(benchmark::oN);

} // namespace
