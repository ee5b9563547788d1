/*
 * Keeps the tree of products on sale and answers questions about it: texts in the current
 * language, lookups by id and the page counts a product allows. A store owns entornos, which own
 * categories, which own products, and each destructor frees the level below. Products and
 * categories reach the language callback through pare, while entornos and the store hold their
 * own. xmlprodacabos2List reads the adjustments that finishes make to a product, and
 * findpaginespossibles applies the page limits among them for the selected options.
 */
#include "uwebproduct.h"

#include "ustrutils.h"
#include "uwebacabado.h"

#include <algorithm>
#include <vector>

// ------------------------------------------------------------ TSubprodAcabado

void TSubprodAcabado::SetDefs()
{
    // Saved first, because assigning a default record over this one clears the id along with the
    // adjustments.
    const QString keep = id;
    *this = TSubprodAcabado();
    id = keep;
}

// --------------------------------------------------------------- TprodAcabado

TprodAcabado::~TprodAcabado()
{
    qDeleteAll(L);
    L.clear();
}

TSubprodAcabado *TprodAcabado::Find(const QString &id) const
{
    return findById(L, id);
}

// An option marked nodisp is passed over even when it carries modifpredef, so the search goes on
// to the next one.
TSubprodAcabado *TprodAcabado::TeModifPredef() const
{
    for (TSubprodAcabado *s : L)
        if (!s->nodisp && s->modifpredef)
            return s;
    return nullptr;
}

// --------------------------------------------------------------- TProductPart

void TProductPart::AddTemplate(const QString &id, bool doble)
{
    (doble ? LTemplatesDobles : LTemplatesSimples).append(id);
}

// ---------------------------------------------------------------- TWebproduct

TWebproduct::TWebproduct() : tapa(std::make_unique<TProductPart>()), cos(std::make_unique<TProductPart>()) {}

TWebproduct::~TWebproduct()
{
    if (fonfree)
        fonfree(this);
    qDeleteAll(Lacabados);
    Lacabados.clear();
    qDeleteAll(LTemplatePrices);
    LTemplatePrices.clear();
    detachWebResource(image_stream);
    detachWebResource(image_theme_stream);
    detachWebResource(ico_stream);
}

// Both links are tested, so a product outside a tree gets an empty callback and its texts fall
// back to the first of each list.
TOnGetCurrentLang TWebproduct::lang() const
{
    return pare && pare->pare ? pare->pare->fOnCurrentlang : TOnGetCurrentLang();
}

QString TWebproduct::name() const
{
    return webWordFor(Lname, lang());
}
QString TWebproduct::desc() const
{
    return webWordFor(Ldesc, lang());
}
QString TWebproduct::voidimadesktoptext() const
{
    return webWordFor(LVoidImaDesktop, lang());
}
QString TWebproduct::voidimawebtext() const
{
    return webWordFor(LVoidImaWeb, lang());
}
QString TWebproduct::tapatext() const
{
    return webWordFor(LTapaText, lang());
}
QString TWebproduct::lomotext() const
{
    return webWordFor(LLomoText, lang());
}

TprodAcabado *TWebproduct::findprodacabado(const QString &id) const
{
    return findById(Lacabados, id);
}

// Compares templateid, which is why findById, tied to a field named id, does not serve here.
TTemplatePrice *TWebproduct::findtemplateprice(const QString &id) const
{
    for (TTemplatePrice *t : LTemplatePrices)
        if (t->templateid == id)
            return t;
    return nullptr;
}

// Narrows the product's page range by the selected option of each finish, then lists the counts on
// offer. With 20 to 100 pages, a step of 10 and a selected option that raises the minimum to 30,
// the list runs 30, 40 and so on to 100. minpag and maxpag are set even when no list is asked for.
void TWebproduct::findpaginespossibles(qint32 &minpag, qint32 &maxpag, QStringList *LPaginesPossibles) const
{
    if (LPaginesPossibles)
        LPaginesPossibles->clear();
    // The parameters hide the fields of the same name, hence this->.
    minpag = this->minpag;
    maxpag = this->maxpag;
    for (const TprodAcabado *a : Lacabados) {
        if (!a->selected)
            continue;
        // The selected option gives just its id; the limits come from this finish's own entry for
        // it. An option without an entry changes nothing.
        const TSubprodAcabado *sub = a->Find(a->selected->id);
        if (!sub)
            continue;
        // max here and min below can only tighten the range, so several finishes combine in any
        // order. If the limits cross, a positive step lists nothing.
        if (sub->modifminpag)
            minpag = std::max(minpag, sub->minpag);
        if (sub->modifmaxpag)
            maxpag = std::min(maxpag, sub->maxpag);
    }
    // Done after the finishes, so that their limits are shifted like the product's own: 20 to 100
    // becomes 18 to 98.
    if (FirstLastSimple == 2) {
        minpag -= 2;
        maxpag -= 2;
    }
    if (!LPaginesPossibles || maxpag <= 0)
        return;
    // A step that never advances offers the minimum alone, even above the
    // maximum.
    if (incpag <= 0) {
        LPaginesPossibles->append(QString::number(minpag));
        return;
    }
    // Counted in 64 bits so that a step near the top of the range cannot wrap.
    for (qint64 n = minpag; n <= maxpag; n += incpag) {
        const QString text = QString::number(n);
        if (!LPaginesPossibles->contains(text))
            LPaginesPossibles->append(text);
    }
}

// Reads each acabado element into a record. The catsubacabado level is flattened: the options of
// all its categories land in one list, in document order. Records are added after those L already
// holds.
void TWebproduct::xmlprodacabos2List(const QString &xmlstr, QList<TprodAcabado *> &L)
{
    XmlDocument doc;
    doc.parseRootOptional(xmlstr.toUtf8());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return;

    // A missing or malformed number reads as 0 and a flag as false, so an option that leaves out
    // its modif flags adjusts nothing.
    auto integer = [](const XmlNode &n, const char *a) { return StrToIntDefault(n.attribute(a), 0); };
    auto decimal = [](const XmlNode &n, const char *a) { return StrToFloatDefault(n.attribute(a), 0); };
    auto flag = [](const XmlNode &n, const char *a) { return StrToBoolDefault(n.attribute(a), false); };

    // Everything is read before anything is handed over, so a reply that
    // fails half-way adds nothing.
    std::vector<std::unique_ptr<TprodAcabado>> read;
    for (const XmlNode &node : root.children("acabado")) {
        auto a = std::make_unique<TprodAcabado>();
        a->id = node.attribute("id");
        // These two have no default, unlike the flags of the options. If the conversion throws,
        // the finishes gathered so far are freed with read.
        a->pre = StrToBool(node.attribute("pre"));
        a->post = StrToBool(node.attribute("post"));
        for (const XmlNode &cat : node.children("catsubacabado")) {
            for (const XmlNode &sub : cat.children("subacabado")) {
                auto *s = new TSubprodAcabado;
                // Appended before it is filled, so that the finish already owns the option and
                // frees it should a later step throw.
                a->L.append(s);
                s->id = sub.attribute("id");
                s->anchotapa = integer(sub, "anchotapa");
                s->altotapa = integer(sub, "altotapa");
                s->modifanchotapa = flag(sub, "modifanchotapa");
                s->modifaltotapa = flag(sub, "modifaltotapa");
                s->anchotapasang = integer(sub, "anchotapasang");
                s->altotapasang = integer(sub, "altotapasang");
                s->modifanchotapasang = flag(sub, "modifanchotapasang");
                s->modifaltotapasang = flag(sub, "modifaltotapasang");
                s->modifgruixpag = flag(sub, "modifgruixpag");
                s->gruixpag = decimal(sub, "gruixpag");
                // The attribute is ancholomo although the field is lomoancho.
                s->lomoancho = decimal(sub, "ancholomo");
                s->modiflomo = flag(sub, "modiflomo");
                s->eliminalomo = flag(sub, "eliminalomo");
                s->eliminalomo2 = flag(sub, "eliminalomo2");
                s->nodisp = flag(sub, "nodisp");
                s->modifpredef = flag(sub, "modifpredef");
                s->minpag = integer(sub, "minpag");
                s->modifminpag = flag(sub, "modifminpag");
                s->maxpag = integer(sub, "maxpag");
                s->modifmaxpag = flag(sub, "modifmaxpag");
            }
        }
        read.push_back(std::move(a));
    }
    // From here on the records belong to whoever owns L.
    for (auto &a : read)
        L.append(a.release());
}

// ------------------------------------------------------------- TWebproductcat

TWebproductcat::~TWebproductcat()
{
    if (fonfree)
        fonfree(this);
    detachWebResource(image_stream);
    detachWebResource(ico_stream);
    // The products go after the category's own notice. Their notices run while this category still
    // exists, so name() can still reach the callback through pare.
    qDeleteAll(L);
    L.clear();
}

QString TWebproductcat::name() const
{
    return webWordFor(Lname, pare ? pare->fOnCurrentlang : TOnGetCurrentLang());
}
QString TWebproductcat::desc() const
{
    return webWordFor(Ldesc, pare ? pare->fOnCurrentlang : TOnGetCurrentLang());
}

bool TWebproductcat::TeProd(const QString &id) const
{
    return findById(L, id) != nullptr;
}

// --------------------------------------------------------- TWebproductEntorno

TWebproductEntorno::TWebproductEntorno(TOnGetLang OnCurrentlang) : fOnCurrentlang(std::move(OnCurrentlang)) {}

TWebproductEntorno::~TWebproductEntorno()
{
    if (fonfree)
        fonfree(this);
    detachWebResource(image_stream);
    detachWebResource(ico_stream);
    qDeleteAll(L);
    L.clear();
}

QString TWebproductEntorno::prodname() const
{
    return webWordFor(Lprodname, fOnCurrentlang);
}
QString TWebproductEntorno::subprodname() const
{
    return webWordFor(Lsubprodname, fOnCurrentlang);
}
QString TWebproductEntorno::desc() const
{
    return webWordFor(Ldesc, fOnCurrentlang);
}
QString TWebproductEntorno::name() const
{
    return webWordFor(Lname, fOnCurrentlang);
}

bool TWebproductEntorno::TeCat(const QString &id) const
{
    return findById(L, id) != nullptr;
}

// ----------------------------------------------------------- TWebproductStore

TWebproductStore::TWebproductStore(TOnGetLang OnCurrentlang) : fOnCurrentlang(std::move(OnCurrentlang)) {}

// Deleting the entornos takes down the whole tree, with the notice of each parent coming before
// those of its children.
TWebproductStore::~TWebproductStore()
{
    qDeleteAll(L);
    L.clear();
    detachWebResource(image_stream);
}

QString TWebproductStore::desc() const
{
    return webWordFor(LDesc, fOnCurrentlang);
}
QString TWebproductStore::catprodname() const
{
    return webWordFor(Lcatprodname, fOnCurrentlang);
}
QString TWebproductStore::compradesc() const
{
    return webWordFor(LcompraDesc, fOnCurrentlang);
}

// Goes through entornos, categories and products in list order, so if an id occurs in two
// categories the product of the earlier one is returned.
TWebproduct *TWebproductStore::findprod(const QString &prodid) const
{
    for (const TWebproductEntorno *e : L)
        for (const TWebproductcat *c : e->L)
            if (TWebproduct *p = findById(c->L, prodid))
                return p;
    return nullptr;
}
