// The store's finishes (read by the catalogue's finishes reader) and the
// views of a product with their components and materials.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "uwebacabado.h"
#include "uwebview.h"
#include "xmldom.h"

// Defaulted here, where uwebview.h makes the element types complete: the unique_ptr elements of
// Lviews and LComps need that to delete what they own.
TViewData::TViewData() = default;
TViewData::~TViewData() = default;
TViewData::TViewData(TViewData &&) noexcept = default;
TViewData &TViewData::operator=(TViewData &&) noexcept = default;

std::vector<std::unique_ptr<TwebAcabado>>
TBaseHttpUtil::GetAcabados(const QString &storeid, const TWebresourceEndevent &OnIcoGetted,
                           const TWebresourceEndevent &OnSubIcoGetted, const TWebresourceEndevent &OnImageGetted,
                           const TWebresourceEndevent &OnSubImageGetted, bool injng)
{
    // Fetched once, so that the request and the addresses built by the reader share the same base.
    const QString base = getBASE_URL();
    const QByteArray ms =
        GetCached(base + QStringLiteral("/GetAcabados?STORE=") + serverrequests::enc(storeid), true, true, true, false);
    QList<TwebAcabado *> read;
    // The reader adds the finishes only when it read them all.
    TwebAcabado::Stream2List(base, ms, read, OnIcoGetted, OnSubIcoGetted, OnImageGetted, OnSubImageGetted,
                             ongetcurrentlang, injng);
    std::vector<std::unique_ptr<TwebAcabado>> result;
    // Reserving first means that emplace_back does not have to allocate inside the loop, where a
    // failure would leave the remaining plain pointers without an owner.
    result.reserve(size_t(read.size()));
    for (TwebAcabado *a : read)
        result.emplace_back(a);
    return result;
}

// Same read as GetAcabados, with the finished vector turned into a thread-safe list; an exception
// there means no list is created.
std::unique_ptr<TThreadObjectList<TwebAcabado>>
TBaseHttpUtil::GetAcabados2(const QString &storeid, const TWebresourceEndevent &OnIcoGetted,
                            const TWebresourceEndevent &OnSubIcoGetted, const TWebresourceEndevent &OnImageGetted,
                            const TWebresourceEndevent &OnSubImageGetted, bool injng)
{
    return serverrequests::threadListOf(
        GetAcabados(storeid, OnIcoGetted, OnSubIcoGetted, OnImageGetted, OnSubImageGetted, injng));
}

// Requires "views", "comps" and a "mats" in each component, and throws when one is absent. An
// element that is present but empty is fine and gives an empty list.
TViewData TBaseHttpUtil::GetViews(const QString &viewprodid)
{
    const QByteArray ms =
        GetCached(getBASE_URL() + QStringLiteral("/GetViews?VIEWPRODID=") + serverrequests::enc(viewprodid), true, true,
                  true, DbCacheSwitch());
    XmlDocument doc;
    doc.parseRootOptional(ms);
    const XmlNode root = doc.documentElement();
    const XmlNode views = root.firstChild("views");
    if (views.isNull())
        throw Exception(QStringLiteral("GetViews:views=nil"));
    const XmlNode comps = root.firstChild("comps");
    if (comps.isNull())
        throw Exception(QStringLiteral("GetViews:comps=nil"));

    // Everything is collected in this local value, so an exception halfway frees the views and
    // components read so far and the caller gets no partial result.
    TViewData result;
    for (const XmlNode &v : views.children("view")) {
        auto view = std::make_unique<TwebView>(v.attribute("id"));
        view->name = v.attribute("name");
        result.Lviews.push_back(std::move(view));
    }
    for (const XmlNode &c : comps.children("comp")) {
        const XmlNode mats = c.firstChild("mats");
        if (mats.isNull())
            throw Exception(QStringLiteral("GetViews:mats=nil"));
        auto comp = std::make_unique<TwebViewComp>(c.attribute("id"));
        comp->name = c.attribute("name");
        for (const XmlNode &m : mats.children("mat")) {
            // The material keeps no ownership of comp, only its address is passed. Moving the
            // unique_ptr into LComps below leaves the component where it is, so that address stays
            // valid.
            auto *mat = new TwebViewMat(m.attribute("id"), comp.get());
            mat->name = m.attribute("name");
            comp->LMat.append(mat);
        }
        result.LComps.push_back(std::move(comp));
    }
    return result;
}
