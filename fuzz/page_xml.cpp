// Page XML as project files, templates, undo snapshots and the clipboard
// hold it: a whole page, a page of the older template description, and one
// page object by its class name. What was read is written again.
#include "fuzzsupport.h"
#include "ubaseemf.h"
#include "ubasepage.h"
#include "ubaseshape.h"
#include "xmldom.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XmlDocument doc;
    if (!fuzz::ours([&] { doc.parse(fuzz::bytes(data, size)); }))
        return 0;
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return 0;
    {
        TBasePage page;
        fuzz::ours([&] {
            page.loadfromnode(root, true, true, pp_both, true, nullptr, nullptr, QString(), true);
        });
        XmlDocument out;
        fuzz::ours([&] {
            page.savetonode(out.createDocumentElement("pages"), true, nullptr, QStringLiteral("U1"));
            out.toBytes();
        });
    }
    {
        TEmfPage page;
        fuzz::ours([&] { page.loadfromnode(root); });
        XmlDocument out;
        fuzz::ours([&] {
            page.savetonode(out.node());
            out.toBytes();
        });
    }
    {
        std::unique_ptr<TBaseshape> shape;
        fuzz::ours([&] { shape = TBaseshape::CreateFromString(root.attribute("clase")); });
        if (shape) {
            fuzz::ours([&] { shape->loadfromnode(root, nullptr, nullptr, QString()); });
            XmlDocument out;
            fuzz::ours([&] {
                shape->savetonode(out.createDocumentElement("elem"), nullptr, QString());
                out.toBytes();
            });
        }
    }
    return 0;
}
