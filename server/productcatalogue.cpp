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
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace productreply {

using serverrequests::enc;

// The switch as the address carries it: injng true ends a picture address with ACCEPTJNG=-1, false
// with ACCEPTJNG=0.
QString flag(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The callbacks and switches every job of one reply is made with.
struct CatalogueJobs
{
    QString base;
    bool injng = false;
    // Held by reference, like the others below: a CatalogueJobs must not outlive the arguments of
    // the GetProducts2 call that built it.
    const TWebresourceEndevent &store;
    const TWebresourceEndevent &entornoImage;
    const TWebresourceEndevent &entornoIco;
    const TWebresourceEndevent &catImage;
    const TWebresourceEndevent &catIco;
    const TWebresourceEndevent &prodImage;
    const TWebresourceEndevent &prodImageTheme;
    const TWebresourceEndevent &prodIco;

    // owner is the record the picture belongs to, passed as a bare pointer. The readers therefore
    // work on records already created on the heap, and moving a store's unique_ptr does not change
    // the store's address.
    WebResourcePtr image(const QString &name, const TWebresourceEndevent &done, TObject *owner) const
    {
        QString url = TBaseHttpUtil::GetProdimaurl(base, name);
        url += QLatin1String("&ACCEPTJNG=");
        url += flag(injng);
        return std::make_shared<TWebResource>(std::move(url), done, owner, QString());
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
    // A missing container and an empty one differ: the first fails the reply, the second gives an
    // empty list. A product may thus have no themes, but its "temas" element must be there.
    if (container.isNull())
        throw Exception(QStringLiteral("n=nil"));
    return container.children(child);
}

// A child the reply must hold; missing, the error names it under its parent.
XmlNode required(const XmlNode &parent, const char *what, const char *name)
{
    // what is the path of the parent in the error text: for a product without its cover this reads
    // "product:tapa=nil".
    const XmlNode n = parent.firstChild(name);
    if (n.isNull())
        throw Exception(QLatin1String(what) + QLatin1Char(':') + QLatin1String(name) + QStringLiteral("=nil"));
    return n;
}

// readWebWords is also used alone, for texts that may be missing. The look-up by required comes
// first so that a missing element ends the reply with its name.
WebWordList requiredWords(const XmlNode &parent, const char *what, const char *name)
{
    required(parent, what, name);
    return readWebWords(parent, name);
}

// The names of a product element's attributes that the reader uses.
constexpr std::string_view ProductAttributeNames[] = {
    "id", "code", "url", "launchurl", "priceurl", "test", "image", "image_theme", "ico", "internalname", "ico_alt",
    "logox", "logoy", "logow", "logoh", "int_logox", "int_logoy", "int_logow", "int_logoh", "int_logo_textdisabled",
    "int_logol_text", "int_logor_text", "int_logot_text", "int_logob_text", "int_logofs_text", "logoinlomo",
    "logoinlomoy", "disableauto", "disablemanual", "lomo_size", "lomo_var", "gruix_pagina", "gruix_base", "minpag",
    "maxpag", "incpag", "shadow_default", "filet_default", "imas_per_page", "pliegue_warning", "pliegue_ombra",
    "FirstLastSimple", "Lomo_visible", "Lomo_OnlyModifText", "Lomo_align", "StartOnCover", "CoverButton",
    "nopageexchange", "noframereassignontemplate", "newuserclipartsperm", "newuserimasperm", "newusertextsperm",
    "TimeMachineVisible", "AddImaVisible", "AddTextVisible", "SelectBackOnPageChange", "ExpertModeEnabled",
    "AutoAllowDestHorz", "AutoAllowDestVert", "VoidImaTransp", "apptype", "horzdestpagemult", "vertdestpagemult",
    "precio_base", "precio_pag_extra", "peso_base", "peso_pag_extra", "envio_gratis", "targeta1cara",
    "showpageoptions", "ancho", "largo", "alto_base", "alto_pag_extra", "templates_prices", "acabados"};
constexpr int ProductAttributeCount = int(std::size(ProductAttributeNames));

// A product attribute's place among ProductAttributeNames, found when
// compiling: a name the list lacks does not compile.
struct ProductAttribute
{
    // Not explicit, so a plain literal as in attribute("id") converts by itself, and being
    // consteval it leaves a constant slot behind: 0 for "id", 1 for "code".
    consteval ProductAttribute(const char *name) : slot(slotOf(name)) {}
    int slot;

private:
    static consteval int slotOf(std::string_view name)
    {
        for (int i = 0; i < ProductAttributeCount; ++i)
            if (ProductAttributeNames[i] == name)
                return i;
        // A throw reached during compile-time evaluation is a compile error, which is how an
        // unlisted name is turned down.
        throw "not a product attribute";
    }
};

// A product's attributes read in one pass into a slot per name, so the many
// reads of a product cost an array access each. The first of equal names
// wins, as for a look-up on the element. Consecutive products usually list
// their attributes in the same order: the slot found at a position is tried
// first for the next product's attribute there.
class ProductAttributes
{
public:
    // Fills the slots from one element, guided by what earlier elements taught m_order. Suppose a
    // first product lists id, code and an unlisted name: m_order becomes 0, 1, -1. If the next
    // lists id and url, position 0 matches at once; position 1 expects code, finds url by look-up
    // and stores 2 there.
    void load(const XmlNode &n)
    {
        // Values of the previous product must go, or an attribute missing now would show the old
        // one. m_order is kept, as it carries the learned order.
        m_values.fill(nullptr);
        size_t at = 0;
        for (pugi::xml_attribute a = n.raw().first_attribute(); a; a = a.next_attribute(), ++at) {
            const char *name = a.name();
            int slot = at < m_order.size() ? m_order[at] : -1;
            // The guess is checked by name, so a wrong one costs a look-up but not a wrong value.
            // strcmp needs the listed names to be zero-terminated, which views made from whole
            // literals are.
            if (slot < 0 || std::strcmp(ProductAttributeNames[size_t(slot)].data(), name) != 0) {
                slot = slotByName(name);
                // at is never greater than the size of m_order, because a position without a guess
                // comes here and adds its entry. push_back therefore lands exactly at index at.
                if (at < m_order.size())
                    m_order[at] = slot;
                else
                    m_order.push_back(slot);
            }
            // Unlisted names have slot -1 and are dropped. The stored pointer leads into the
            // parsed document, so the document must live as long as the values are read.
            if (slot >= 0 && !m_values[size_t(slot)])
                m_values[size_t(slot)] = a.value();
        }
    }

    // The text as it stands in the element, whereas decoded also undoes percent-encoding, for
    // example %20 to a blank. readProduct takes ids and picture names plain and the addresses
    // decoded.
    QString attribute(ProductAttribute a) const
    {
        const char *v = m_values[size_t(a.slot)];
        return v ? QString::fromUtf8(v) : QString();
    }
    QString decoded(ProductAttribute a) const { return percentDecodeUtf8Text(value(a)); }
    // Straight from the bytes: the plain forms are read there, any other
    // text as the text conversions read it.
    bool boolean(ProductAttribute a, bool def) const { return utf8ToBoolDefault(value(a), def); }
    // def stands in for text that does not read as a number, a missing attribute included.
    float real(ProductAttribute a, float def) const { return utf8ToFloatDefault(value(a), def); }
    int integer(ProductAttribute a, int def) const { return utf8ToIntDefault(value(a), def); }

private:
    // A missing attribute reads as empty.
    const char *value(ProductAttribute a) const
    {
        const char *v = m_values[size_t(a.slot)];
        return v ? v : "";
    }
    static int slotByName(const char *name)
    {
        static const std::unordered_map<std::string_view, int> byName = [] {
            std::unordered_map<std::string_view, int> m;
            // Runs backwards so that, should a name be listed twice, the lower index is written
            // last and stays: the same slot that slotOf finds.
            for (int i = ProductAttributeCount - 1; i >= 0; --i)
                m[ProductAttributeNames[i]] = i;
            return m;
        }();
        const auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    }

    std::array<const char *, ProductAttributeCount> m_values{};
    std::vector<int> m_order;
};

// This and the next three readers serve elements other than products, with a look-up by name on
// every read. pugixml gives an empty text for a missing attribute, so they treat it as
// ProductAttributes does.
QString decoded(const XmlNode &n, const char *name)
{
    return percentDecodeUtf8Text(n.raw().attribute(name).value());
}

bool boolOf(const XmlNode &n, const char *name, bool def)
{
    return utf8ToBoolDefault(n.raw().attribute(name).value(), def);
}

float realOf(const XmlNode &n, const char *name, float def)
{
    return utf8ToFloatDefault(n.raw().attribute(name).value(), def);
}

int intOf(const XmlNode &n, const char *name, int def)
{
    return utf8ToIntDefault(n.raw().attribute(name).value(), def);
}

// The prices arrive as an XML text inside one attribute, which the caller has already
// percent-decoded. Text without a root element adds no prices.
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

// Fills the switches from the element "manual_data"; info.disabled is not among them, as it comes
// from the product's own attribute "disablemanual". readAuto works alike, with "disableauto".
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
        // Once "resize_templates" exists, its three parts must be there even when switched off;
        // without "rt_doble" the reply fails with "resize_templates:rt_doble=nil".
        const XmlNode n = required(rt, "resize_templates", name);
        // A part not enabled keeps the size that TForceTemplateSizes starts with; an enabled one
        // without w or h gets 0 there.
        if (boolOf(n, "enabled", false))
            sizes.*field = PointSingle{realOf(n, "w", 0), realOf(n, "h", 0)};
    }
}

// Copies the plain attributes into the record. The second argument is what a product without that
// attribute gets, and several are not zero or false, such as 90 for lomo_size or 80 for
// VoidImaTransp. Changing one changes each product whose element leaves the attribute out.
void readAttributes(const ProductAttributes &n, TWebproduct &p)
{
    p.image = n.attribute("image");
    p.image_theme = n.attribute("image_theme");
    p.ico = n.attribute("ico");
    p.internalname = n.attribute("internalname");
    p.logo_alt = n.boolean("ico_alt", false);
    p.logo = Tprodlogo{n.real("logox", 0), n.real("logoy", 0), n.real("logow", 0), n.real("logoh", 0)};
    p.logo_int.x = n.real("int_logox", 0);
    p.logo_int.y = n.real("int_logoy", 0);
    p.logo_int.w = n.real("int_logow", 0);
    p.logo_int.h = n.real("int_logoh", 0);
    p.logo_int.textdisabled = n.boolean("int_logo_textdisabled", false);
    p.logo_int.textl = n.real("int_logol_text", 0);
    p.logo_int.textr = n.real("int_logor_text", 0);
    p.logo_int.textt = n.real("int_logot_text", 0);
    p.logo_int.textb = n.real("int_logob_text", 0);
    p.logo_int.textfs = n.real("int_logofs_text", 8);
    p.logoinlomo = n.boolean("logoinlomo", true);
    p.logoinlomoy = n.real("logoinlomoy", 0);
    p.auto_info.disabled = n.boolean("disableauto", true);
    p.manual_info.disabled = n.boolean("disablemanual", true);
    p.lomotext_size = n.integer("lomo_size", 90);
    p.lomo_var = n.decoded("lomo_var");
    p.gruix_pagina = n.real("gruix_pagina", 0);
    p.gruix_minim = n.real("gruix_base", 0);
    p.minpag = n.integer("minpag", 0);
    p.maxpag = n.integer("maxpag", 0);
    p.incpag = n.integer("incpag", 0);
    p.shadow_def = n.boolean("shadow_default", false);
    p.filet_def = n.boolean("filet_default", false);
    p.IMAS_PER_PAGE_OPTIMUS = n.real("imas_per_page", 0);
    p.pliegue_warning = n.boolean("pliegue_warning", false);
    p.pliegue_ombra = n.boolean("pliegue_ombra", false);
    p.FirstLastSimple = n.integer("FirstLastSimple", 0);
    p.Lomo_visible = n.boolean("Lomo_visible", false);
    p.Lomo_OnlyModifText = n.boolean("Lomo_OnlyModifText", false);
    p.Lomo_align = n.integer("Lomo_align", 0);
    // Switches that share the default false, as pairs of attribute and field. One with another
    // default, such as targeta1cara, has to be read outside this table. ProductAttribute checks
    // the names when compiling.
    const struct
    {
        ProductAttribute name;
        bool TWebproduct::*field;
    } switches[] = {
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
        p.*field = n.boolean(name, false);
    p.VoidImaTransp = n.real("VoidImaTransp", 80);
    p.apptype = n.integer("apptype", 0);
    p.horzdestpagemult = n.integer("horzdestpagemult", 1);
    p.vertdestpagemult = n.integer("vertdestpagemult", 1);
    p.precio_base = n.real("precio_base", 0);
    p.precio_pag_extra = n.real("precio_pag_extra", 0);
    p.peso_base = n.real("peso_base", 0);
    p.peso_pag_extra = n.real("peso_pag_extra", 0);
    p.envio_gratis = n.boolean("envio_gratis", false);
    p.targeta1cara = n.boolean("targeta1cara", true);
    p.showpageoptions = n.boolean("showpageoptions", true);
    p.ancho = n.real("ancho", 0);
    p.largo = n.real("largo", 0);
    p.alto_base = n.real("alto_base", 0);
    p.alto_pag_extra = n.real("alto_pag_extra", 0);
}

// n's attributes are loaded in a.
void readProduct(const XmlNode &n, const ProductAttributes &a, TWebproduct &p, const CatalogueJobs &jobs)
{
    p.id = a.attribute("id");
    p.code = a.attribute("code");
    p.url = a.decoded("url");
    p.launchurl = a.decoded("launchurl");
    p.priceurl = a.decoded("priceurl");

    p.Lname = requiredWords(n, "product", "name");
    p.Ldesc = requiredWords(n, "product", "desc");
    // These four texts may be missing, unlike name and desc above, whose absence fails the whole
    // catalogue.
    p.LVoidImaDesktop = readWebWords(n, "voidima_desktop");
    p.LVoidImaWeb = readWebWords(n, "voidima_web");
    p.LTapaText = readWebWords(n, "text_tapa");
    p.LLomoText = readWebWords(n, "lomo_tapa");

    // Must come before the jobs below: they are made from p.image, p.image_theme and p.ico, which
    // are filled by this call.
    readAttributes(a, p);

    p.image_stream = jobs.image(p.image, jobs.prodImage, &p);
    p.image_theme_stream = jobs.image(p.image_theme, jobs.prodImageTheme, &p);
    p.ico_stream = jobs.ico(p.ico, jobs.prodIco, &p);

    if (const QString prices = a.decoded("templates_prices"); !prices.isEmpty())
        readTemplatePrices(prices, p);
    if (const QString acabados = a.decoded("acabados"); !acabados.isEmpty())
        TWebproduct::xmlprodacabos2List(acabados, p.Lacabados);

    // Optional sections follow: when "manual_data" or "automatic_data" is missing, its switches
    // keep the values the record already has.
    if (const XmlNode m = n.firstChild("manual_data"); !m.isNull())
        readManual(m, p.manual_info);
    // Inside this if, a names the element and hides the loaded attributes of the same name.
    if (const XmlNode a = n.firstChild("automatic_data"); !a.isNull())
        readAuto(a, p.auto_info);

    // Reset before the section is looked for, so that without it the sizes are those of a fresh
    // TForceTemplateSizes.
    p.ForceTemplateSizes = TForceTemplateSizes();
    if (const XmlNode rt = n.firstChild("resize_templates"); !rt.isNull())
        readResize(rt, p.ForceTemplateSizes);

    if (const XmlNode fonts = n.firstChild("product_fonts"); !fonts.isNull()) {
        // A font section without the attribute "all" sets the switch to true; without the section
        // itself fontinfo is left alone.
        p.fontinfo.all = boolOf(fonts, "all", true);
        for (const XmlNode &f : fonts.children("product_font"))
            p.fontinfo.LFonts.append(f.attribute("id"));
    }

    // Each list is sized once for its items.
    const QList<XmlNode> themes = listOf(n.firstChild("temas"), "tema");
    // The size already there is added, so the reserve also fits a list that is not empty: 2
    // entries and 5 new ones reserve 7.
    p.LThemes.reserve(p.LThemes.size() + themes.size());
    for (const XmlNode &t : themes)
        p.LThemes.append(t.attribute("id"));

    // Only elements named like their parent count as cover templates.
    const XmlNode tapa = required(n, "product", "tapa");
    const QList<XmlNode> covers = listOf(tapa.firstChild("templates"), "templates");
    p.tapa->LTemplatesDobles.reserve(p.tapa->LTemplatesDobles.size() + covers.size());
    for (const XmlNode &t : covers)
        p.tapa->AddTemplate(t.attribute("id"), true);

    // The path is cos, templates, then simples and dobles, each holding elements named template.
    // The error text tells missing steps apart: "product:cos=nil" for the first,
    // "product:cos:templates=nil" for the second, "n=nil" for a missing simples or dobles.
    const XmlNode cosTemplates = required(required(n, "product", "cos"), "product:cos", "templates");
    const QList<XmlNode> simples = listOf(cosTemplates.firstChild("simples"), "template");
    const QList<XmlNode> dobles = listOf(cosTemplates.firstChild("dobles"), "template");
    p.cos->LTemplatesSimples.reserve(p.cos->LTemplatesSimples.size() + simples.size());
    p.cos->LTemplatesDobles.reserve(p.cos->LTemplatesDobles.size() + dobles.size());
    for (const XmlNode &t : simples)
        p.cos->AddTemplate(t.attribute("id"), false);
    for (const XmlNode &t : dobles)
        p.cos->AddTemplate(t.attribute("id"), true);
}

// Reads the category's own fields, then its products. c must already be at its final address,
// since the picture jobs and each product's pare are given a pointer to it.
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
    // Shared by the products of this category, so the attribute order learned from one speeds up
    // the next; load replaces the values each time.
    ProductAttributes attributes;
    for (const XmlNode &pn : products) {
        attributes.load(pn);
        // Test products are left out before a record is made. Nothing else of them is read, so a
        // missing element inside one does not fail the reply.
        if (!addtest && attributes.boolean("test", false))
            continue;
        auto *p = new TWebproduct;
        p->pare = &c;
        // Owned by the category at once, so a failure below frees it too.
        c.L.append(p);
        readProduct(pn, attributes, *p, jobs);
    }
}

void readEntorno(const XmlNode &n, TWebproductEntorno &e, bool addtest, const CatalogueJobs &jobs)
{
    e.id = n.attribute("id");
    e.url = decoded(n, "url");
    e.launchurl = decoded(n, "launchurl");
    e.priceurl = decoded(n, "priceurl");
    // Four word lists are required here, where a category needs two; one missing from an
    // environment that is read fails the whole reply.
    e.Lprodname = requiredWords(n, "entorno", "prodname");
    e.Lsubprodname = requiredWords(n, "entorno", "subprodname");
    e.Ldesc = requiredWords(n, "entorno", "desc");
    e.Lname = requiredWords(n, "entorno", "name");
    e.image = n.attribute("image");
    e.ico = n.attribute("ico");
    e.image_stream = jobs.image(e.image, jobs.entornoImage, &e);
    e.ico_stream = jobs.ico(e.ico, jobs.entornoIco, &e);

    // There is no test filter at this level: it acts on environments in readStore and on products
    // in readCategory.
    for (const XmlNode &cn : listOf(n.firstChild("categories"), "category")) {
        auto *c = new TWebproductcat;
        c->pare = &e;
        e.L.append(c);
        readCategory(cn, *c, addtest, jobs);
    }
}

// Builds one store from its "entornos" element. The unique_ptr owns the half-read tree, so an
// exception lower down drops it, and the caller gets a store only when it was read to the end.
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
    // Environments lie directly under the store, without a container, so a store with none is
    // accepted.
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

// Fetches the reply, parses it and builds one record tree per store. The document must stay alive
// while the readers run, as nodes and attribute pointers lead into it; the records keep their own
// copies of the texts.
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
    // The reply's bytes are handed over, so a large catalogue is parsed where
    // it lies instead of in a copy.
    QByteArray reply = std::move(ms.buffer());
    ms.close();
    doc.parseRootOptional(std::move(reply));
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("doc.root=nil"));
    QList<XmlNode> storeNodes;
    // Two shapes are accepted: "substores" holding "entornos" elements, one store each, or a
    // single "entornos" as the root, giving one store. A "substores" without such children yields
    // an empty list, not an error.
    if (root.nameIs("substores"))
        storeNodes = root.children("entornos");
    else if (root.nameIs("entornos"))
        storeNodes.append(root);
    else
        throw Exception(QStringLiteral("tag error"));

    // Filled by position. The eight callbacks share one type, so two swapped here would compile
    // and report pictures to the wrong receiver.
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
    // An error in the second store also drops the first: stores is local and is returned after the
    // last one was read.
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
    // Must come before front(), which is undefined on an empty vector; GetProducts2 itself accepts
    // a reply without stores.
    if (stores.empty())
        throw Exception(QStringLiteral("Num stores=0"));
    // The other stores go with the list.
    return std::move(stores.front());
}

// Takes the stores of GetProducts2 and hands them on as a thread list. An empty result is not
// refused here, unlike in GetProducts.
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
