// The decoration collections (cliparts, masks, frames, backgrounds) of a
// theme or finish, the addresses of their items and the items' download jobs.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "uThreadObjectList.h"
#include "uwebclipart.h"
#include "uwebfondo.h"
#include "uwebframe.h"
#include "uwebmask.h"
#include "xmldom.h"

namespace {

using serverrequests::enc;

// Flags travel as "-1" for true and "0" for false, so a highres of true reaches the address as
// HIGHRES=-1. Both itemUrl and GetFondoURL write their flags through here.
QString decoBool(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

using IconUrl = QString (*)(const QString &url, const QString &ico);

// Reads the collection elements under container into target: attributes,
// an icon job (only with an icon name and a callback), then the items.
template<class TColec>
void readCollections(const XmlNode &container, const char *element, QList<TColec *> &target,
                     const TWebresourceEndevent &onIcon, IconUrl iconUrl, const TBaseHttpUtil &client)
{
    for (const XmlNode &n : container.children(element)) {
        // The collection stays in the unique_ptr while its attributes and icon job are set up, so
        // an exception in between frees it and leaves target without a half-built entry.
        auto c = std::make_unique<TColec>();
        c->id = n.attribute("id");
        c->name = n.attribute("name");
        c->ico = n.attribute("ico");
        c->zip = n.attribute("zip");
        // The job receives c.get() as its object. That pointer remains good after the release
        // below, because only the ownership passes to target and the collection itself does not
        // move. Without an icon name or a callback, ico_stream is left as the constructor made it.
        if (!c->ico.isEmpty() && onIcon)
            c->ico_stream = std::make_shared<TWebResource>(iconUrl(client.getBASE_URL(), c->ico), onIcon, c.get(),
                                                           QString());
        // The plain pointer is taken before release() empties c, since the items are added
        // afterwards. From the append on the list holds the collection, so if an item fails to be
        // added, whoever owns the list has to free it.
        TColec *added = c.get();
        target.append(c.release());
        for (const XmlNode &item : n.children("item"))
            added->additem(item.attribute("name"));
    }
}

// The caller supplies the document so that it lives on beside the returned node while the node's
// children are read. A null root is an error here, whereas a missing "tapas" or "cos" further down
// only means there is nothing to add.
XmlNode collectionRoot(XmlDocument &doc, const QByteArray &reply)
{
    doc.parse(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("root=nil"));
    return root;
}

// Appends to both lists without clearing them; an absent section leaves its list as it was. If the
// "cos" part throws, Ltapas already holds the collections read before it, and freeing them is up
// to the caller, as readIntoThreadLists does.
template<class TColec>
void readTwoLists(const QByteArray &reply, const char *element, QList<TColec *> &Ltapas, QList<TColec *> &Lcos,
                  const TWebresourceEndevent &onTapa, const TWebresourceEndevent &onCos, IconUrl iconUrl,
                  const TBaseHttpUtil &client)
{
    XmlDocument doc;
    const XmlNode root = collectionRoot(doc, reply);
    if (const XmlNode tapas = root.firstChild("tapas"); !tapas.isNull())
        readCollections(tapas, element, Ltapas, onTapa, iconUrl, client);
    if (const XmlNode cos = root.firstChild("cos"); !cos.isNull())
        readCollections(cos, element, Lcos, onCos, iconUrl, client);
}

// Runs a reader into temporary lists, then hands every collection, in
// order, to the thread-safe lists; a failure frees what was read.
template<class T, class Reader>
void readIntoThreadLists(Reader read, std::initializer_list<TThreadObjectList<T> *> targets)
{
    // One temporary list per target, in the same order: the reader fills temp[0] for the first
    // target, temp[1] for the second and so on. A reader that uses an index beyond the number of
    // targets would run past the vector.
    std::vector<QList<T *>> temp(targets.size());
    try {
        read(temp);
    } catch (...) {
        // The lists hold plain pointers and would not delete the collections themselves, so a
        // partly successful read has to be freed by hand before the exception goes on.
        for (auto &l : temp)
            qDeleteAll(l);
        throw;
    }
    // Reached only after a complete read, so a failed request or a broken reply leaves the
    // thread-safe lists untouched. The index moves in step with the targets: for GetFondos2, 0
    // goes to Ltapas, 1 to LcosSimples and 2 to LCosDobles.
    size_t i = 0;
    for (TThreadObjectList<T> *t : targets)
        serverrequests::moveIntoThreadList(temp[i++], *t);
}

// The arguments come in another order than the query: inwebp is the second flag here but is
// written last. With zip "a", item "b", injng true and the other flags false, the query is
// ZIP_FILE=a&ITEM=b&ACCEPTJNG=-1&HIGHRES=0&MINI=0&ACCEPTWEBP=0. Four bools in a row mean that the
// compiler accepts swapped arguments, so check the order when adding a call.
QString itemUrl(const QString &url, const char *action, const QString &zip, const QString &item, bool injng,
                bool inwebp, bool highres, bool mini)
{
    return url + QLatin1Char('/') + QLatin1String(action) + QStringLiteral("?ZIP_FILE=") + enc(zip) +
           QStringLiteral("&ITEM=") + enc(item) + QStringLiteral("&ACCEPTJNG=") + decoBool(injng) +
           QStringLiteral("&HIGHRES=") + decoBool(highres) + QStringLiteral("&MINI=") + decoBool(mini) +
           QStringLiteral("&ACCEPTWEBP=") + decoBool(inwebp);
}

} // namespace

// Appends the collections to the caller's lists, which then hold plain pointers to be deleted.
// Errors of the request or the parsing pass through to the caller, possibly with some collections
// already appended; GetClipArts2 is the variant that delivers everything or nothing.
void TBaseHttpUtil::GetClipArts(TClipartSource tipus, const QString &themeid, const QString &storeid,
                                QList<TWebClipart *> &Ltapas, QList<TWebClipart *> &Lcos,
                                const TWebresourceEndevent &OnImageTapaGetted,
                                const TWebresourceEndevent &OnImageCosGetted)
{
    // The themeid argument carries either kind of id, and tipus decides under which name it is
    // sent: cs_acabado gives ACABADOID=..., every other value gives THEMEID=....
    const QString key = tipus == cs_acabado ? QStringLiteral("ACABADOID") : QStringLiteral("THEMEID");
    const QString url = getBASE_URL() + QStringLiteral("/GetClipArtColecs?") + key + QLatin1Char('=') + enc(themeid) +
                        QStringLiteral("&STOREID=") + enc(storeid);
    readTwoLists(GetCached(url, true, true, true, false), "clipart", Ltapas, Lcos, OnImageTapaGetted,
                 OnImageCosGetted, &TBaseHttpUtil::GetClipArticourl, *this);
}

// Works like GetClipArts but has no source argument, so the id is always sent as THEMEID.
void TBaseHttpUtil::GetMasks(const QString &themeid, const QString &storeid, QList<TWebMask *> &Ltapas,
                             QList<TWebMask *> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                             const TWebresourceEndevent &OnImageCosGetted)
{
    const QString url = getBASE_URL() + QStringLiteral("/GetMaskColecs?THEMEID=") + enc(themeid) +
                        QStringLiteral("&STOREID=") + enc(storeid);
    // Mask icons are served by the clipart icon action.
    readTwoLists(GetCached(url, true, true, true, false), "mask", Ltapas, Lcos, OnImageTapaGetted, OnImageCosGetted,
                 &TBaseHttpUtil::GetClipArticourl, *this);
}

void TBaseHttpUtil::GetFrames(const QString &themeid, const QString &storeid, QList<TWebFrame *> &Ltapas,
                              QList<TWebFrame *> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                              const TWebresourceEndevent &OnImageCosGetted)
{
    // Frames differ from clip arts and masks in having an icon address function of their own,
    // passed to readTwoLists below.
    const QString url = getBASE_URL() + QStringLiteral("/GetFrameColecs?THEMEID=") + enc(themeid) +
                        QStringLiteral("&STOREID=") + enc(storeid);
    readTwoLists(GetCached(url, true, true, true, false), "frame", Ltapas, Lcos, OnImageTapaGetted, OnImageCosGetted,
                 &TBaseHttpUtil::GetFrameicourl, *this);
}

// Does not use readTwoLists because "cos" is divided once more, into "simples" and "dobles", each
// with its own list. Both of these share the OnImageCosGetted callback for their icons.
void TBaseHttpUtil::GetFondos(const QString &themeid, const QString &storeid, QList<TWebFondo *> &Ltapas,
                              QList<TWebFondo *> &LcosSimples, QList<TWebFondo *> &LCosDobles,
                              const TWebresourceEndevent &OnImageTapaGetted,
                              const TWebresourceEndevent &OnImageCosGetted)
{
    const QString url = getBASE_URL() + QStringLiteral("/GetFondoColecs?THEMEID=") + enc(themeid) +
                        QStringLiteral("&STOREID=") + enc(storeid);
    const QByteArray reply = GetCached(url, true, true, true, false);
    XmlDocument doc;
    const XmlNode root = collectionRoot(doc, reply);
    // Background icons are served by the theme icon action.
    const IconUrl icon = &TBaseHttpUtil::GetTemaicourl;
    if (const XmlNode tapas = root.firstChild("tapas"); !tapas.isNull())
        readCollections(tapas, "back", Ltapas, OnImageTapaGetted, icon, *this);
    const XmlNode cos = root.firstChild("cos");
    // A reply without "cos" is accepted: the two inner lists stay as they were and the "tapas"
    // already read are kept.
    if (cos.isNull())
        return;
    // The first entry spells out std::pair so that the element type can be deduced; the second is
    // then converted to it. The order matters on failure, since "simples" is stored before
    // "dobles" is looked for.
    for (const auto &[part, target] : {std::pair{"simples", &LcosSimples}, {"dobles", &LCosDobles}}) {
        const XmlNode n = cos.firstChild(part);
        // Once "cos" is there, both parts must be there too. If only "dobles" is missing, this
        // throws after Ltapas and LcosSimples have been filled, and GetFondos2 relies on
        // readIntoThreadLists to free them.
        if (n.isNull())
            throw Exception(QStringLiteral("n=nil"));
        readCollections(n, "back", *target, OnImageCosGetted, icon, *this);
    }
}

// Reads through GetClipArts into temporary lists and moves the result over at the end, so other
// threads using these lists never meet collections of a read that later failed.
void TBaseHttpUtil::GetClipArts2(TClipartSource tipus, const QString &themeid, const QString &storeid,
                                 TThreadObjectList<TWebClipart> &Ltapas, TThreadObjectList<TWebClipart> &Lcos,
                                 const TWebresourceEndevent &OnImageTapaGetted,
                                 const TWebresourceEndevent &OnImageCosGetted)
{
    readIntoThreadLists<TWebClipart>(
        [&](std::vector<QList<TWebClipart *>> &l) {
            // l[0] and l[1] must keep the order of the targets named below, otherwise the two
            // lists would be exchanged without any error.
            GetClipArts(tipus, themeid, storeid, l[0], l[1], OnImageTapaGetted, OnImageCosGetted);
        },
        {&Ltapas, &Lcos});
}

void TBaseHttpUtil::GetMasks2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebMask> &Ltapas,
                              TThreadObjectList<TWebMask> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                              const TWebresourceEndevent &OnImageCosGetted)
{
    readIntoThreadLists<TWebMask>(
        [&](std::vector<QList<TWebMask *>> &l) {
            GetMasks(themeid, storeid, l[0], l[1], OnImageTapaGetted, OnImageCosGetted);
        },
        {&Ltapas, &Lcos});
}

void TBaseHttpUtil::GetFrames2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebFrame> &Ltapas,
                               TThreadObjectList<TWebFrame> &Lcos, const TWebresourceEndevent &OnImageTapaGetted,
                               const TWebresourceEndevent &OnImageCosGetted)
{
    readIntoThreadLists<TWebFrame>(
        [&](std::vector<QList<TWebFrame *>> &l) {
            GetFrames(themeid, storeid, l[0], l[1], OnImageTapaGetted, OnImageCosGetted);
        },
        {&Ltapas, &Lcos});
}

void TBaseHttpUtil::GetFondos2(const QString &themeid, const QString &storeid, TThreadObjectList<TWebFondo> &Ltapas,
                               TThreadObjectList<TWebFondo> &LcosSimples, TThreadObjectList<TWebFondo> &LCosDobles,
                               const TWebresourceEndevent &OnImageTapaGetted,
                               const TWebresourceEndevent &OnImageCosGetted)
{
    readIntoThreadLists<TWebFondo>(
        [&](std::vector<QList<TWebFondo *>> &l) {
            // Three lists this time, so the targets below must name three as well; their number
            // sets the size of l.
            GetFondos(themeid, storeid, l[0], l[1], l[2], OnImageTapaGetted, OnImageCosGetted);
        },
        {&Ltapas, &LcosSimples, &LCosDobles});
}

// Takes the base address as an argument instead of asking getBASE_URL(), so an address can be
// built for another base; GetClipart passes the current one.
QString TBaseHttpUtil::GetClipArtURL(const QString &url, const QString &zip, const QString &item, bool injng,
                                     bool inwebp, bool highres, bool mini)
{
    return itemUrl(url, "GetClipArtItem", zip, item, injng, inwebp, highres, mini);
}

QString TBaseHttpUtil::GetMaskURL(const QString &url, const QString &zip, const QString &item, bool injng,
                                  bool inwebp, bool highres, bool mini)
{
    return itemUrl(url, "GetMaskItem", zip, item, injng, inwebp, highres, mini);
}

QString TBaseHttpUtil::GetFrameURL(const QString &url, const QString &zip, const QString &item, bool injng,
                                   bool inwebp, bool highres, bool mini)
{
    return itemUrl(url, "GetFrameItem", zip, item, injng, inwebp, highres, mini);
}

// Built apart from itemUrl because this request carries neither ACCEPTJNG nor ACCEPTWEBP. The
// flags are therefore just highres and mini, in that order.
QString TBaseHttpUtil::GetFondoURL(const QString &url, const QString &zip, const QString &item, bool highres,
                                   bool mini)
{
    return url + QStringLiteral("/GetFondoItem?ZIP_FILE=") + enc(zip) + QStringLiteral("&ITEM=") + enc(item) +
           QStringLiteral("&HIGHRES=") + decoBool(highres) + QStringLiteral("&MINI=") + decoBool(mini);
}

// The address is fixed when the job is made, so a later change of the base address does not affect
// it. The callback is taken by value and moved into the job, while p and file2precheck are handed
// on as they come.
WebResourcePtr TBaseHttpUtil::GetClipart(const QString &zip, const QString &item, bool injng, bool inwebp,
                                         bool highres, bool mini, TWebresourceEndevent Ongetted, TObject *p,
                                         const QString &file2precheck)
{
    return std::make_shared<TWebResource>(GetClipArtURL(getBASE_URL(), zip, item, injng, inwebp, highres, mini),
                                          std::move(Ongetted), p, file2precheck);
}

WebResourcePtr TBaseHttpUtil::GetMask(const QString &zip, const QString &item, bool injng, bool inwebp, bool highres,
                                      bool mini, TWebresourceEndevent Ongetted, TObject *p,
                                      const QString &file2precheck)
{
    return std::make_shared<TWebResource>(GetMaskURL(getBASE_URL(), zip, item, injng, inwebp, highres, mini),
                                          std::move(Ongetted), p, file2precheck);
}

WebResourcePtr TBaseHttpUtil::GetFrame(const QString &zip, const QString &item, bool injng, bool inwebp,
                                       bool highres, bool mini, TWebresourceEndevent Ongetted, TObject *p,
                                       const QString &file2precheck)
{
    return std::make_shared<TWebResource>(GetFrameURL(getBASE_URL(), zip, item, injng, inwebp, highres, mini),
                                          std::move(Ongetted), p, file2precheck);
}

// Has no injng or inwebp arguments, unlike the three makers above, since GetFondoURL has no place
// for them.
WebResourcePtr TBaseHttpUtil::GetFondo(const QString &zip, const QString &item, bool highres, bool mini,
                                       TWebresourceEndevent Ongetted, TObject *p, const QString &file2precheck)
{
    return std::make_shared<TWebResource>(GetFondoURL(getBASE_URL(), zip, item, highres, mini), std::move(Ongetted),
                                          p, file2precheck);
}
