// The product catalogue: stores, their environments, categories and
// products, read from the server's "Getproducts" reply into the catalogue's
// records. A reply that fails anywhere returns nothing: the tree is built in
// owned records and handed over only when it is whole.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "ustrutils.h"
#include "uwebproduct.h"
#include "xmldom.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace productreply {

using serverrequests::enc;

QString flag(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The callbacks and switches every job of one reply is made with.
struct CatalogueJobs
{
    QString base;
    bool injng = false;
    const TWebresourceEndevent &store;
    const TWebresourceEndevent &entornoImage;
    const TWebresourceEndevent &entornoIco;
    const TWebresourceEndevent &catImage;
    const TWebresourceEndevent &catIco;
    const TWebresourceEndevent &prodImage;
    const TWebresourceEndevent &prodImageTheme;
    const TWebresourceEndevent &prodIco;

    WebResourcePtr image(const QString &name, const TWebresourceEndevent &done, TObject *owner) const
    {
        return std::make_shared<TWebResource>(TBaseHttpUtil::GetProdimaurl(base, name) + QStringLiteral("&ACCEPTJNG=") +
                                                  flag(injng),
                                              done, owner, QString());
    }
    WebResourcePtr ico(const QString &name, const TWebresourceEndevent &done, TObject *owner) const
    {
        return std::make_shared<TWebResource>(TBaseHttpUtil::GetProdicourl(base, name), done, owner, QString());
    }
};

// A list container the reply must hold: its children of that name. A missing
// one is the XPath helper's error.
QList<XmlNode> listOf(const XmlNode &container, const char *child)
{
    if (container.isNull())
        throw Exception(QStringLiteral("n=nil"));
    return container.children(child);
}

// A child the reply must hold; missing, the error names it under its parent.
XmlNode required(const XmlNode &parent, const char *what, const char *name)
{
    const XmlNode n = parent.firstChild(name);
    if (n.isNull())
        throw Exception(QLatin1String(what) + QLatin1Char(':') + QLatin1String(name) + QStringLiteral("=nil"));
    return n;
}

WebWordList requiredWords(const XmlNode &parent, const char *what, const char *name)
{
    required(parent, what, name);
    return readWebWords(parent, name);
}

// A product's attributes sorted by name once, so the many look-ups of a
// product cost a binary search each instead of a scan of every attribute.
// The first of equal names wins, as for a look-up on the element.
class SortedAttributes
{
public:
    void load(const XmlNode &n)
    {
        m_items.clear();
        for (pugi::xml_attribute a = n.raw().first_attribute(); a; a = a.next_attribute())
            m_items.emplace_back(a.name(), a.value());
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Item &x, const Item &y) { return std::strcmp(x.first, y.first) < 0; });
    }
    QString attribute(const char *name) const
    {
        const auto it = std::lower_bound(m_items.begin(), m_items.end(), name,
                                         [](const Item &x, const char *key) { return std::strcmp(x.first, key) < 0; });
        if (it == m_items.end() || std::strcmp(it->first, name) != 0)
            return {};
        return QString::fromUtf8(it->second);
    }

private:
    using Item = std::pair<const char *, const char *>;
    std::vector<Item> m_items;
};

template<class Node>
QString decoded(const Node &n, const char *name)
{
    return PercentDecode(n.attribute(name));
}

template<class Node>
bool boolOf(const Node &n, const char *name, bool def)
{
    return StrToBoolDefault(n.attribute(name), def);
}

template<class Node>
float realOf(const Node &n, const char *name, float def)
{
    return StrToFloatDefault(n.attribute(name), def);
}

template<class Node>
int intOf(const Node &n, const char *name, int def)
{
    return StrToIntDefault(n.attribute(name), def);
}

void readTemplatePrices(const QString &text, TWebproduct &p)
{
    // Read as the text it was decoded to; a malformed list fails the reply.
    XmlDocument doc;
    doc.parseRootOptional(text.toUtf8());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return;
    for (const XmlNode &t : root.children("template"))
        p.LTemplatePrices.append(
            new TTemplatePrice(t.attribute("id"), realOf(t, "price", 0), decoded(t, "desc"), t.attribute("acabados")));
}

void readManual(const XmlNode &m, TManualInfo &info)
{
    info.templatesfromtheme_tapa = boolOf(m, "templates_theme_tapa", false);
    info.templatesfromtheme_cos = boolOf(m, "templates_theme_cos", false);
    info.templatesfromthemeonlyespecials = boolOf(m, "templates_theme_only_specials", false);
    info.templatesfromprod_tapa = boolOf(m, "templates_prod_tapa", false);
    info.templatesfromprod_cos = boolOf(m, "templates_prod_cos", false);
    info.usetemplatesfromprod = boolOf(m, "usetemplatesfromprod", false);
    info.usetemplatesfromprod_cover = boolOf(m, "usetemplatesfromprod_cover", false);
}

void readAuto(const XmlNode &m, TAutoInfo &info)
{
    info.templatesfromtheme_tapa = boolOf(m, "templates_theme_tapa", false);
    info.templatesfromtheme_cos = boolOf(m, "templates_theme_cos", false);
    info.templatesfromthemeonlyespecials = boolOf(m, "templates_theme_only_specials", false);
    info.templatesfromprod_tapa = boolOf(m, "templates_prod_tapa", false);
    info.templatesfromprod_cos = boolOf(m, "templates_prod_cos", false);
}

void readResize(const XmlNode &rt, TForceTemplateSizes &sizes)
{
    const std::pair<const char *, PointSingle TForceTemplateSizes::*> parts[] = {
        {"rt_tapa", &TForceTemplateSizes::tapa},
        {"rt_simple", &TForceTemplateSizes::simple},
        {"rt_doble", &TForceTemplateSizes::doble},
    };
    for (const auto &[name, field] : parts) {
        const XmlNode n = required(rt, "resize_templates", name);
        if (boolOf(n, "enabled", false))
            sizes.*field = PointSingle{realOf(n, "w", 0), realOf(n, "h", 0)};
    }
}

void readAttributes(const SortedAttributes &n, TWebproduct &p)
{
    p.image = n.attribute("image");
    p.image_theme = n.attribute("image_theme");
    p.ico = n.attribute("ico");
    p.internalname = n.attribute("internalname");
    p.logo_alt = boolOf(n, "ico_alt", false);
    p.logo = Tprodlogo{realOf(n, "logox", 0), realOf(n, "logoy", 0), realOf(n, "logow", 0), realOf(n, "logoh", 0)};
    p.logo_int.x = realOf(n, "int_logox", 0);
    p.logo_int.y = realOf(n, "int_logoy", 0);
    p.logo_int.w = realOf(n, "int_logow", 0);
    p.logo_int.h = realOf(n, "int_logoh", 0);
    p.logo_int.textdisabled = boolOf(n, "int_logo_textdisabled", false);
    p.logo_int.textl = realOf(n, "int_logol_text", 0);
    p.logo_int.textr = realOf(n, "int_logor_text", 0);
    p.logo_int.textt = realOf(n, "int_logot_text", 0);
    p.logo_int.textb = realOf(n, "int_logob_text", 0);
    p.logo_int.textfs = realOf(n, "int_logofs_text", 8);
    p.logoinlomo = boolOf(n, "logoinlomo", true);
    p.logoinlomoy = realOf(n, "logoinlomoy", 0);
    p.auto_info.disabled = boolOf(n, "disableauto", true);
    p.manual_info.disabled = boolOf(n, "disablemanual", true);
    p.lomotext_size = intOf(n, "lomo_size", 90);
    p.lomo_var = decoded(n, "lomo_var");
    p.gruix_pagina = realOf(n, "gruix_pagina", 0);
    p.gruix_minim = realOf(n, "gruix_base", 0);
    p.minpag = intOf(n, "minpag", 0);
    p.maxpag = intOf(n, "maxpag", 0);
    p.incpag = intOf(n, "incpag", 0);
    p.shadow_def = boolOf(n, "shadow_default", false);
    p.filet_def = boolOf(n, "filet_default", false);
    p.IMAS_PER_PAGE_OPTIMUS = realOf(n, "imas_per_page", 0);
    p.pliegue_warning = boolOf(n, "pliegue_warning", false);
    p.pliegue_ombra = boolOf(n, "pliegue_ombra", false);
    p.FirstLastSimple = intOf(n, "FirstLastSimple", 0);
    p.Lomo_visible = boolOf(n, "Lomo_visible", false);
    p.Lomo_OnlyModifText = boolOf(n, "Lomo_OnlyModifText", false);
    p.Lomo_align = intOf(n, "Lomo_align", 0);
    const std::pair<const char *, bool TWebproduct::*> switches[] = {
        {"StartOnCover", &TWebproduct::StartOnCover},
        {"CoverButton", &TWebproduct::CoverButton},
        {"nopageexchange", &TWebproduct::nopageexchange},
        {"noframereassignontemplate", &TWebproduct::noframereassignontemplate},
        {"newuserclipartsperm", &TWebproduct::newuserclipartsperm},
        {"newuserimasperm", &TWebproduct::newuserimasperm},
        {"newusertextsperm", &TWebproduct::newusertextsperm},
        {"TimeMachineVisible", &TWebproduct::TimeMachineVisible},
        {"AddImaVisible", &TWebproduct::AddImaVisible},
        {"AddTextVisible", &TWebproduct::AddTextVisible},
        {"SelectBackOnPageChange", &TWebproduct::SelectBackOnPageChange},
        {"ExpertModeEnabled", &TWebproduct::ExpertModeEnabled},
        {"AutoAllowDestHorz", &TWebproduct::AutoAllowDestHorz},
        {"AutoAllowDestVert", &TWebproduct::AutoAllowDestVert},
    };
    for (const auto &[name, field] : switches)
        p.*field = boolOf(n, name, false);
    p.VoidImaTransp = realOf(n, "VoidImaTransp", 80);
    p.apptype = intOf(n, "apptype", 0);
    p.horzdestpagemult = intOf(n, "horzdestpagemult", 1);
    p.vertdestpagemult = intOf(n, "vertdestpagemult", 1);
    p.precio_base = realOf(n, "precio_base", 0);
    p.precio_pag_extra = realOf(n, "precio_pag_extra", 0);
    p.peso_base = realOf(n, "peso_base", 0);
    p.peso_pag_extra = realOf(n, "peso_pag_extra", 0);
    p.envio_gratis = boolOf(n, "envio_gratis", false);
    p.targeta1cara = boolOf(n, "targeta1cara", true);
    p.showpageoptions = boolOf(n, "showpageoptions", true);
    p.ancho = realOf(n, "ancho", 0);
    p.largo = realOf(n, "largo", 0);
    p.alto_base = realOf(n, "alto_base", 0);
    p.alto_pag_extra = realOf(n, "alto_pag_extra", 0);
}

void readProduct(const XmlNode &n, TWebproduct &p, const CatalogueJobs &jobs, SortedAttributes &attributes)
{
    attributes.load(n);
    const SortedAttributes &a = attributes;
    p.id = a.attribute("id");
    p.code = a.attribute("code");
    p.url = decoded(a, "url");
    p.launchurl = decoded(a, "launchurl");
    p.priceurl = decoded(a, "priceurl");

    p.Lname = requiredWords(n, "product", "name");
    p.Ldesc = requiredWords(n, "product", "desc");
    p.LVoidImaDesktop = readWebWords(n, "voidima_desktop");
    p.LVoidImaWeb = readWebWords(n, "voidima_web");
    p.LTapaText = readWebWords(n, "text_tapa");
    p.LLomoText = readWebWords(n, "lomo_tapa");

    readAttributes(a, p);

    p.image_stream = jobs.image(p.image, jobs.prodImage, &p);
    p.image_theme_stream = jobs.image(p.image_theme, jobs.prodImageTheme, &p);
    p.ico_stream = jobs.ico(p.ico, jobs.prodIco, &p);

    if (const QString prices = decoded(a, "templates_prices"); !prices.isEmpty())
        readTemplatePrices(prices, p);
    if (const QString acabados = decoded(a, "acabados"); !acabados.isEmpty())
        TWebproduct::xmlprodacabos2List(acabados, p.Lacabados);

    if (const XmlNode m = n.firstChild("manual_data"); !m.isNull())
        readManual(m, p.manual_info);
    if (const XmlNode a = n.firstChild("automatic_data"); !a.isNull())
        readAuto(a, p.auto_info);

    p.ForceTemplateSizes = TForceTemplateSizes();
    if (const XmlNode rt = n.firstChild("resize_templates"); !rt.isNull())
        readResize(rt, p.ForceTemplateSizes);

    if (const XmlNode fonts = n.firstChild("product_fonts"); !fonts.isNull()) {
        p.fontinfo.all = boolOf(fonts, "all", true);
        for (const XmlNode &f : fonts.children("product_font"))
            p.fontinfo.LFonts.append(f.attribute("id"));
    }

    for (const XmlNode &t : listOf(n.firstChild("temas"), "tema"))
        p.LThemes.append(t.attribute("id"));

    // Only elements named like their parent count as cover templates.
    const XmlNode tapa = required(n, "product", "tapa");
    for (const XmlNode &t : listOf(tapa.firstChild("templates"), "templates"))
        p.tapa->AddTemplate(t.attribute("id"), true);

    const XmlNode cosTemplates = required(required(n, "product", "cos"), "product:cos", "templates");
    for (const XmlNode &t : listOf(cosTemplates.firstChild("simples"), "template"))
        p.cos->AddTemplate(t.attribute("id"), false);
    for (const XmlNode &t : listOf(cosTemplates.firstChild("dobles"), "template"))
        p.cos->AddTemplate(t.attribute("id"), true);
}

void readCategory(const XmlNode &n, TWebproductcat &c, bool addtest, const CatalogueJobs &jobs)
{
    c.id = n.attribute("id");
    c.code = n.attribute("code");
    c.url = decoded(n, "url");
    c.launchurl = decoded(n, "launchurl");
    c.priceurl = decoded(n, "priceurl");
    c.Lname = requiredWords(n, "category", "name");
    c.Ldesc = requiredWords(n, "category", "desc");
    c.image = n.attribute("image");
    c.ico = n.attribute("ico");
    c.image_stream = jobs.image(c.image, jobs.catImage, &c);
    c.ico_stream = jobs.ico(c.ico, jobs.catIco, &c);

    const QList<XmlNode> products = listOf(n.firstChild("products"), "product");
    c.L.reserve(products.size());
    SortedAttributes attributes;
    for (const XmlNode &pn : products) {
        if (!addtest && boolOf(pn, "test", false))
            continue;
        auto *p = new TWebproduct;
        p->pare = &c;
        // Owned by the category at once, so a failure below frees it too.
        c.L.append(p);
        readProduct(pn, *p, jobs, attributes);
    }
}

void readEntorno(const XmlNode &n, TWebproductEntorno &e, bool addtest, const CatalogueJobs &jobs)
{
    e.id = n.attribute("id");
    e.url = decoded(n, "url");
    e.launchurl = decoded(n, "launchurl");
    e.priceurl = decoded(n, "priceurl");
    e.Lprodname = requiredWords(n, "entorno", "prodname");
    e.Lsubprodname = requiredWords(n, "entorno", "subprodname");
    e.Ldesc = requiredWords(n, "entorno", "desc");
    e.Lname = requiredWords(n, "entorno", "name");
    e.image = n.attribute("image");
    e.ico = n.attribute("ico");
    e.image_stream = jobs.image(e.image, jobs.entornoImage, &e);
    e.ico_stream = jobs.ico(e.ico, jobs.entornoIco, &e);

    for (const XmlNode &cn : listOf(n.firstChild("categories"), "category")) {
        auto *c = new TWebproductcat;
        c->pare = &e;
        e.L.append(c);
        readCategory(cn, *c, addtest, jobs);
    }
}

std::unique_ptr<TWebproductStore> readStore(const XmlNode &n, bool addtest, const CatalogueJobs &jobs,
                                            const TOnGetCurrentLang &lang)
{
    auto store = std::make_unique<TWebproductStore>(lang);
    store->image = n.attribute("image");
    store->image_stream = jobs.image(store->image, jobs.store, store.get());
    store->code = decoded(n, "code");
    store->id = n.attribute("id");
    store->LDesc = readWebWords(n, "desc");
    store->LcompraDesc = readWebWords(n, "compra");
    store->Lcatprodname = readWebWords(n, "catprodname");
    for (const XmlNode &en : n.children("entorno")) {
        if (!addtest && boolOf(en, "test", false))
            continue;
        auto *e = new TWebproductEntorno(lang);
        e->pare = store.get();
        store->L.append(e);
        readEntorno(en, *e, addtest, jobs);
    }
    return store;
}

} // namespace productreply

std::vector<std::unique_ptr<TWebproductStore>> TBaseHttpUtil::GetProducts2(
    const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
    const TWebresourceEndevent &OnStoreImageGetted, const TWebresourceEndevent &OnEntornoImageGetted,
    const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
    const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
    const TWebresourceEndevent &OnprodImageThemeGetted, const TWebresourceEndevent &OnprodIcoGetted, bool injng,
    bool cacheandcrypt)
{
    using namespace productreply;
    const QString base = getBASE_URL();
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    {
        auto hc = CreateHttpClient(IsHttpsUrl(base));
        // Asks the server for a plain reply.
        if (!cacheandcrypt)
            hc->UserAgent = QStringLiteral("nocrypt");
        const QString url = base + QStringLiteral("/Getproducts?STORE=") + enc(storeid) + QStringLiteral("&SUBSTORE=") +
                            enc(substoreid) + QStringLiteral("&PLATFORM=") + enc(platformstr);
        HttpGetCached(hc.get(), url, &ms, true, cacheandcrypt, cacheandcrypt, DbCacheSwitch());
    }

    XmlDocument doc;
    doc.parseRootOptional(ms.data());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("doc.root=nil"));
    QList<XmlNode> storeNodes;
    if (root.nameIs("substores"))
        storeNodes = root.children("entornos");
    else if (root.nameIs("entornos"))
        storeNodes.append(root);
    else
        throw Exception(QStringLiteral("tag error"));

    const CatalogueJobs jobs{base,
                             injng,
                             OnStoreImageGetted,
                             OnEntornoImageGetted,
                             OnEntornoIcoGetted,
                             OnCatImageGetted,
                             OnCatIcoGetted,
                             OnprodImageGetted,
                             OnprodImageThemeGetted,
                             OnprodIcoGetted};
    std::vector<std::unique_ptr<TWebproductStore>> stores;
    stores.reserve(size_t(storeNodes.size()));
    for (const XmlNode &n : storeNodes)
        stores.push_back(readStore(n, addtest, jobs, ongetcurrentlang));
    return stores;
}

std::unique_ptr<TWebproductStore>
TBaseHttpUtil::GetProducts(const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
                           const TWebresourceEndevent &OnStoreImageGetted,
                           const TWebresourceEndevent &OnEntornoImageGetted,
                           const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
                           const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
                           const TWebresourceEndevent &OnprodImageThemeGetted,
                           const TWebresourceEndevent &OnprodIcoGetted, bool injng, bool cacheandcrypt)
{
    auto stores = GetProducts2(platformstr, storeid, substoreid, addtest, OnStoreImageGetted, OnEntornoImageGetted,
                               OnEntornoIcoGetted, OnCatImageGetted, OnCatIcoGetted, OnprodImageGetted,
                               OnprodImageThemeGetted, OnprodIcoGetted, injng, cacheandcrypt);
    if (stores.empty())
        throw Exception(QStringLiteral("Num stores=0"));
    // The other stores go with the list.
    return std::move(stores.front());
}

std::unique_ptr<TThreadObjectList<TWebproductStore>> TBaseHttpUtil::GetProducts3(
    const QString &platformstr, const QString &storeid, const QString &substoreid, bool addtest,
    const TWebresourceEndevent &OnStoreImageGetted, const TWebresourceEndevent &OnEntornoImageGetted,
    const TWebresourceEndevent &OnEntornoIcoGetted, const TWebresourceEndevent &OnCatImageGetted,
    const TWebresourceEndevent &OnCatIcoGetted, const TWebresourceEndevent &OnprodImageGetted,
    const TWebresourceEndevent &OnprodImageThemeGetted, const TWebresourceEndevent &OnprodIcoGetted, bool injng,
    bool cacheandcrypt)
{
    return serverrequests::threadListOf(GetProducts2(platformstr, storeid, substoreid, addtest, OnStoreImageGetted,
                                                     OnEntornoImageGetted, OnEntornoIcoGetted, OnCatImageGetted,
                                                     OnCatIcoGetted, OnprodImageGetted, OnprodImageThemeGetted,
                                                     OnprodIcoGetted, injng, cacheandcrypt));
}
