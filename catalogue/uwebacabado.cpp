/*
 * Turns the catalogue's XML reply into a tree of finishes, their categories and the options in
 * each, and frees that tree from the top down. Stream2List reads each "acabado" element through
 * readFinish, which calls readOption for the options and attaches icon and image jobs that carry
 * the new object as their owner. Names and descriptions are kept as word lists and looked up at
 * each call with the language callback, which only the finish stores; categories and options reach
 * it through their pare pointers.
 */
#include "uwebacabado.h"

#include "catalogueaddresses.h"
#include "ustrutils.h"
#include "uxmlutils.h"

#include <memory>
#include <vector>

// ------------------------------------------------------------ TWebAcabadoOption

TWebAcabadoOption::TWebAcabadoOption(const QString &id, TWebAcabadoCatOption *pare) : pare(pare), id(id) {}

TWebAcabadoOption::~TWebAcabadoOption()
{
    // The callbacks run first, while the option's fields and jobs are still in place for them to
    // read.
    if (fonfree)
        fonfree(this);
    if (fonfree2)
        fonfree2(this);
    // The jobs are shared and may outlive this option, which they were given as owner, so both are
    // detached before it goes.
    detachWebResource(ico_stream);
    detachWebResource(image_stream);
}

namespace {
// Climbs from the category to its finish for the language callback. An option or category without
// a parent gets an empty callback instead of a null dereference.
TOnGetCurrentLang langOf(const TWebAcabadoCatOption *cat)
{
    return cat && cat->pare ? cat->pare->FOnCurrentlang : TOnGetCurrentLang();
}
} // namespace

QString TWebAcabadoOption::name() const
{
    return webWordFor(LName, langOf(pare));
}
QString TWebAcabadoOption::desc() const
{
    return webWordFor(LDesc, langOf(pare));
}

// --------------------------------------------------------- TWebAcabadoCatOption

TWebAcabadoCatOption::TWebAcabadoCatOption(const QString &id, TwebAcabado *pare) : pare(pare), id(id) {}

TWebAcabadoCatOption::~TWebAcabadoCatOption()
{
    // Runs before the options are deleted, so the callback can still look through LOptions.
    if (fonfree)
        fonfree(this);
    qDeleteAll(LOptions);
    LOptions.clear();
}

// The category owns the new option and deletes it in its destructor; the returned pointer is for
// filling it in, not for freeing.
TWebAcabadoOption *TWebAcabadoCatOption::AddOption(const QString &id)
{
    auto *o = new TWebAcabadoOption(id, this);
    LOptions.append(o);
    return o;
}

TWebAcabadoOption *TWebAcabadoCatOption::Find(const QString &id) const
{
    return findById(LOptions, id);
}

QString TWebAcabadoCatOption::name() const
{
    return webWordFor(LName, langOf(this));
}
QString TWebAcabadoCatOption::desc() const
{
    return webWordFor(LDesc, langOf(this));
}

// ------------------------------------------------------------------ TwebAcabado

TwebAcabado::TwebAcabado(const QString &id, TOnGetCurrentLang OnCurrentlang)
    : FOnCurrentlang(std::move(OnCurrentlang)), id(id)
{
}

TwebAcabado::~TwebAcabado()
{
    if (fonfree)
        fonfree(this);
    // The categories, and through them the options, go while this finish's own fields still exist,
    // so name() called from a child's free callback can still reach FOnCurrentlang.
    qDeleteAll(LCatOptions);
    LCatOptions.clear();
    detachWebResource(image_stream);
    detachWebResource(ico_stream);
}

TWebAcabadoCatOption *TwebAcabado::AddCatOption(const QString &id)
{
    auto *c = new TWebAcabadoCatOption(id, this);
    LCatOptions.append(c);
    return c;
}

TWebAcabadoCatOption *TwebAcabado::Find(const QString &id) const
{
    return findById(LCatOptions, id);
}

// Searches the categories in list order. If two of them hold an option with the same id, the one
// in the earlier category is returned.
TWebAcabadoOption *TwebAcabado::Find2(const QString &id) const
{
    for (TWebAcabadoCatOption *c : LCatOptions)
        if (TWebAcabadoOption *o = c->Find(id))
            return o;
    return nullptr;
}

QString TwebAcabado::name() const
{
    return webWordFor(LName, FOnCurrentlang);
}
QString TwebAcabado::desc() const
{
    return webWordFor(LDesc, FOnCurrentlang);
}

// ------------------------------------------------------------------- reading

namespace {

QString decoded(const XmlNode &n, const char *attr)
{
    return PercentDecode(n.attribute(attr));
}
bool flag(const XmlNode &n, const char *attr)
{
    return StrToBoolDefault(n.attribute(attr), false);
}
// A missing or unreadable amount becomes 0, where factor gives 1: an option with neither
// price_multi nor price_inc gets pricemulti 1 and priceinc 0.
float number(const XmlNode &n, const char *attr)
{
    return StrToFloatDefault(n.attribute(attr), 0);
}
// A factor that the reply leaves out (or cannot be read) leaves the price or
// weight as it is; only a written 0 cancels it.
float factor(const XmlNode &n, const char *attr)
{
    return StrToFloatDefault(n.attribute(attr), 1);
}

// Bundles the arguments of one Stream2List call for the readers below. It holds references, so it
// must not outlive that call; the jobs are built from it during the reading. injng affects the
// image addresses only, not those of the icons.
struct Events
{
    const QString &baseurl;
    const TWebresourceEndevent &OnIcoGetted;
    const TWebresourceEndevent &OnSubIcoGetted;
    const TWebresourceEndevent &OnImageGetted;
    const TWebresourceEndevent &OnSubImageGetted;
    bool injng;

    WebResourcePtr icoJob(const QString &ico, const TWebresourceEndevent &ev, TObject *owner) const
    {
        return std::make_shared<TWebResource>(acabadoIcoUrl(baseurl, ico), ev, owner, QString());
    }
    WebResourcePtr imageJob(const QString &image, const TWebresourceEndevent &ev, TObject *owner) const
    {
        return std::make_shared<TWebResource>(acabadoImageUrl(baseurl, image, injng), ev, owner, QString());
    }
};

// The categories whose choice rules an option out: a nested document whose
// root holds "acabado" elements, each with "catsubacabado" elements.
QStringList readDisabledBy(const QString &xml)
{
    QStringList ids;
    if (xml.isEmpty())
        return ids;
    XmlDocument doc;
    doc.parseRootOptional(xml.toUtf8());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return ids;
    // Ids are gathered in document order and not checked for repeats: id 7 flagged under two
    // "acabado" elements is listed twice. Missing or unreadable flags count as false and add
    // nothing.
    for (const XmlNode &a : root.children("acabado"))
        for (const XmlNode &c : a.children("catsubacabado"))
            if (flag(c, "disabledby"))
                ids.append(c.attribute("id"));
    return ids;
}

// Fills an option that AddOption has already placed in its category, because the jobs made here
// keep its address as their owner.
void readOption(TWebAcabadoOption *o, const XmlNode &sub, const XmlNode &acabado, const Events &ev)
{
    o->internalname = decoded(sub, "internalname");
    // The code, the texture names, image and ico are taken as written, without the
    // percent-decoding that internalname and url get.
    o->code = sub.attribute("code");
    // Comes from the enclosing finish element, so all options of one finish share the same url.
    o->url = decoded(acabado, "url");
    o->pricemulti = factor(sub, "price_multi");
    o->priceinc = number(sub, "price_inc");
    o->priceincperpage = number(sub, "price_inc_per_page");
    o->pesmulti = factor(sub, "pes_multi");
    o->pesinc = number(sub, "pes_inc");
    o->pesincperpage = number(sub, "pes_inc_per_page");
    o->tapa_templates_force = flag(sub, "tapa_templates_force");
    o->tapa_cliparts_force = flag(sub, "tapa_cliparts_force");
    o->covertextureenabled = flag(sub, "covertextureenabled");
    o->bodytextureenabled = flag(sub, "bodytextureenabled");
    o->covertexture = sub.attribute("covertexture");
    o->bodytexture = sub.attribute("bodytexture");
    o->forcebutshowresult = flag(sub, "forcebutshowresult");
    o->predef = flag(sub, "predef");
    o->disable_logo = flag(sub, "disable_logo");
    o->disable_logoandlomo = flag(sub, "disable_logoandlomo");
    o->image = sub.attribute("image");
    o->image_stream = ev.imageJob(o->image, ev.OnSubImageGetted, o);
    o->ico = sub.attribute("ico");
    o->ico_stream = ev.icoJob(o->ico, ev.OnSubIcoGetted, o);
    // The nested document travels percent-encoded inside an attribute and must be decoded before
    // it can be parsed.
    o->LDisabledByWebAcabadoCatOption = readDisabledBy(decoded(sub, "acabadosrequired"));
    o->LName = readWebWords(sub, "name");
    o->LDesc = readWebWords(sub, "desc");
}

// Builds one finish with everything below it. The object stays at one heap address while the
// unique_ptr is moved, so the owner pointers given to the jobs and the pare pointers of the
// categories remain valid.
std::unique_ptr<TwebAcabado> readFinish(const XmlNode &node, const Events &ev, const TOnGetCurrentLang &lang)
{
    auto a = std::make_unique<TwebAcabado>(node.attribute("id"), lang);
    a->url = decoded(node, "url");
    a->internalname = decoded(node, "internalname");
    a->code = node.attribute("code");
    a->ico = node.attribute("ico");
    a->ico_stream = ev.icoJob(a->ico, ev.OnIcoGetted, a.get());
    a->image = node.attribute("image");
    a->image_stream = ev.imageJob(a->image, ev.OnImageGetted, a.get());
    a->LName = readWebWords(node, "name");
    a->LDesc = readWebWords(node, "desc");

    const QList<XmlNode> cats = node.children("catsubacabado");
    // One category is enough to skip this branch, and then the finish's own "subacabado" list is
    // not looked at.
    if (cats.isEmpty()) {
        // Options without categories go into one made-up category, last
        // option first.
        const QList<XmlNode> subs = node.children("subacabado");
        // With no options either, the finish is returned without a made-up category, so
        // LCatOptions stays empty.
        if (subs.isEmpty())
            return a;
        TWebAcabadoCatOption *cat = a->AddCatOption(QStringLiteral("dummyid"));
        cat->internalname = QStringLiteral("dummyname");
        // Subs A, B, C become options C, B, A here, whereas options inside real categories keep
        // their document order.
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            readOption(cat->AddOption(it->attribute("id")), *it, node, ev);
        return a;
    }
    for (const XmlNode &c : cats) {
        TWebAcabadoCatOption *cat = a->AddCatOption(c.attribute("id"));
        cat->internalname = decoded(c, "internalname");
        cat->LName = readWebWords(c, "name");
        cat->LDesc = readWebWords(c, "desc");
        for (const XmlNode &sub : c.children("subacabado"))
            readOption(cat->AddOption(sub.attribute("id")), sub, node, ev);
    }
    return a;
}

} // namespace

void TwebAcabado::Stream2List(const QString &baseurl, const QByteArray &ms, QList<TwebAcabado *> &result,
                              const TWebresourceEndevent &OnIcoGetted, const TWebresourceEndevent &OnSubIcoGetted,
                              const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnSubImageGetted,
                              const TOnGetCurrentLang &ongetcurrentlang, bool injng)
{
    XmlDocument doc;
    doc.parseRootOptional(ms);
    QList<XmlNode> nodes;
    SelectNodesToList(doc.documentElement(), QStringLiteral("acabado"), nodes);

    // Read everything first: a reply that fails half-way adds nothing.
    const Events ev{baseurl, OnIcoGetted, OnSubIcoGetted, OnImageGetted, OnSubImageGetted, injng};
    // If reading a later finish throws, the unique_ptrs destroy those already read, and their
    // destructors detach the jobs.
    std::vector<std::unique_ptr<TwebAcabado>> read;
    read.reserve(static_cast<size_t>(nodes.size()));
    for (const XmlNode &node : nodes)
        read.push_back(readFinish(node, ev, ongetcurrentlang));
    // Ownership passes to the holder of result. Finishes already in the list stay, and ids are not
    // compared, so reading the same reply twice adds its finishes twice.
    for (auto &a : read)
        result.append(a.release());
}
