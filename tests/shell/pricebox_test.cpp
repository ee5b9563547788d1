// The price box as the designer and the order reach it: the project's price
// for its page count with the product's selected finishes, the store's
// finishes fetched first when the session has none.
#include "windowtest.h"

#include "errorof.h"
#include "placeholderwindows.h"
#include "testsupport.h"
#include "umagento.h"
#include "usession.h"
#include "uwebproduct.h"
#include "windowregistry.h"

#include <QDir>

namespace {

const QByteArray kBoxTariff = "<tarifa><zones>"
                              "<zona><name>PEN</name><preuperkg>1</preuperkg><limits>"
                              "<limit><kg>1</kg><fixe>4</fixe></limit>"
                              "<limit><kg>5</kg><fixe>6</fixe></limit></limits></zona>"
                              "</zones></tarifa>";

} // namespace

TEST(PriceBox, PricesTheProjectFetchingTheStoresFinishesOnce)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &server = env.startServer({});
    server.setFile("GetAcabados.xml",
                   testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/server/store/GetAcabados.xml")));
    TSession *s = TSession::instance();
    TWebproduct prod;
    prod.id = "P1";
    prod.precio_base = 20;
    prod.precio_pag_extra = 0.5f;
    prod.peso_base = 0.5f;
    prod.peso_pag_extra = 0.01f;
    prod.minpag = 24;
    s->magento->tarifa = QString::fromUtf8(kBoxTariff);
    s->magento->provinciapredef->name = "Madrid";
    s->magento->provinciapredef->zona = "PEN";
    s->magento->provinciapredef->vat = 21;
    s->storeid = "ST1";
    TWNDprice box;
    // Without a product there is nothing to price.
    EXPECT_EQ(errorOf([&] { box.CalcPreu(30, nullptr, false); }), "no current product");
    s->prod = &prod;
    // 20 + 6 x 0.5 = 23; 0.56 kg ship for 4; (23 + 4) x 1.21
    const QStringList templates = {"T1", "T2"};
    EXPECT_FLOAT_EQ(box.CalcPreu(30, &templates, false), 32.67f);
    EXPECT_TRUE(s->LAcabados.has_value());
    EXPECT_EQ(server.requests("GetAcabados").size(), 1);
    EXPECT_FLOAT_EQ(box.CalcPreu(24, nullptr, false), (20 + 4) * 1.21f);
    EXPECT_EQ(server.requests("GetAcabados").size(), 1) << "fetched once";
    s->prod = nullptr;
}
