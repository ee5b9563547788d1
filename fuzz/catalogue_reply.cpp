// The catalogue's replies: finishes, a product's finishes, templates with
// their pages, the language texts and the shipping tariff.
#include "fuzzsupport.h"
#include "ulangespecific.h"
#include "upricecalc.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "xmldom.h"

// Hands the same raw bytes to each reply reader in turn. Each call has its own fuzz::ours, so an
// Exception from one reader does not keep the later ones from running. The values read are not
// checked: a finding is a crash, a sanitizer report or an exception of another kind.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString base = QStringLiteral("https://lab.example/book");
    {
        QList<TwebAcabado *> finishes;
        fuzz::ours([&] {
            TwebAcabado::Stream2List(base, bytes, finishes, nullptr, nullptr, nullptr, nullptr, nullptr, true);
        });
        // The list holds raw pointers, so what was appended before an error is freed here too.
        qDeleteAll(finishes);
    }
    {
        QList<TprodAcabado *> finishes;
        fuzz::ours([&] { TWebproduct::xmlprodacabos2List(QString::fromUtf8(bytes), finishes); });
        qDeleteAll(finishes);
    }
    XmlDocument doc;
    // Without a root element only the templates and texts are skipped; the tariff still runs.
    if (fuzz::ours([&] { doc.parseRootOptional(bytes); }) && !doc.documentElement().isNull()) {
        const XmlNode root = doc.documentElement();
        for (const XmlNode &n : root.children("template")) {
            TWebtemplate t;
            fuzz::ours([&] { t.Loadfromnode(n, nullptr, base, &t, QString(), true); });
        }
        TLangEspecific texts{QString()};
        fuzz::ours([&] { texts.loadfromxml(root); });
    }
    float cost = 0;
    fuzz::ours([&] { ShippingCost(bytes, QStringLiteral("Zona 1"), 2.5f, cost); });
    return 0;
}
