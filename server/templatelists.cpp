// The template lists of a product, theme or finish: covers, single pages
// and spreads.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "uThreadObjectList.h"
#include "uwebtemplate.h"
#include "xmldom.h"

#include <QBuffer>

namespace {

using serverrequests::enc;

// Downloads one template list and sorts it into covers, single pages and spreads. GetTemplates
// builds the query and fetches the reply into a buffer, which TemplateListLoader parses into three
// lists of raw pointers that the caller must delete. These lists are not emptied on failure, so
// templates loaded before an exception are still there to be freed. GetTemplates2 does that
// cleaning up itself and hands complete results to thread lists.
const char *templateSourceKey(TTemplateSource tipus)
{
    switch (tipus) {
    case ts_prod:
        return "PRODID";
    case ts_tema:
        return "THEMEID";
    case ts_acabado:
        return "ACABADOID";
    }
    // Reached for a value outside the three cases, such as 7 cast to the enum. GetTemplates asks
    // for the key first, so no request goes out with a wrong one.
    throw Exception(QStringLiteral("GetTemplates: unknown template source ") + QString::number(int(tipus)));
}

// Appends one template per "template" child, in order. A template that
// fails to load stops the reading; those before it stay in the list.
void loadTemplateContainer(const XmlNode &container, QList<TWebtemplate *> &target,
                           const TWebresourceEndevent &onThumb, const QString &baseurl, const QString &basedir)
{
    for (const XmlNode &n : container.children("template")) {
        // Held by a unique_ptr while it loads, so a template that throws halfway is freed and
        // never reaches the list. Releasing it keeps the same address, so the pointer given to
        // Loadfromnode stays good.
        auto t = std::make_unique<TWebtemplate>();
        t->Loadfromnode(n, onThumb, baseurl, t.get(), basedir, true);
        target.append(t.release());
    }
}

} // namespace

void TBaseHttpUtil::GetTemplates(TTemplateSource tipus, const QString &id, const QString &storeid,
                                 QList<TWebtemplate *> &Ltapas, QList<TWebtemplate *> &LcosSimples,
                                 QList<TWebtemplate *> &LCosDobles, const TWebresourceEndevent &OnColecThumbGettedTapa,
                                 const TWebresourceEndevent &OnColecThumbGettedCos, const QString &basedir,
                                 bool cacheandcrypt)
{
    const char *key = templateSourceKey(tipus);
    // For ts_tema with id 12 and store 5 this gives base/GetTemplates?THEMEID=12&STORE=5.
    const QString url = getBASE_URL() + QStringLiteral("/GetTemplates?") + QLatin1String(key) + QLatin1Char('=') +
                        enc(id) + QStringLiteral("&STORE=") + enc(storeid);
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    {
        auto hc = CreateHttpClient(IsHttpsUrl(url));
        // The server is told through the user agent and the request through its two flags below.
        // Both follow the same switch and must change together, or the two sides would disagree on
        // the form of the reply.
        if (!cacheandcrypt)
            hc->UserAgent = QStringLiteral("nocrypt");
        HttpGetCached(hc.get(), url, &ms, true, cacheandcrypt, cacheandcrypt, DbCacheSwitch());
    }
    ms.seek(0);
    TemplateListLoader(&ms, Ltapas, LcosSimples, LCosDobles, OnColecThumbGettedTapa, OnColecThumbGettedCos,
                       getBASE_URL(), basedir);
}

// Loads without thumb callbacks, with an empty basedir and with cacheandcrypt false, whatever the
// caller passes for these.
void TBaseHttpUtil::GetTemplates2(TTemplateSource tipus, const QString &id, const QString &storeid,
                                  TThreadObjectList<TWebtemplate> &Ltapas, TThreadObjectList<TWebtemplate> &LcosSimples,
                                  TThreadObjectList<TWebtemplate> &LCosDobles, const TWebresourceEndevent &,
                                  const TWebresourceEndevent &, const QString &, bool)
{
    // Plain lists collect the templates first, so the caller's thread lists don't change until the
    // whole reply has loaded.
    QList<TWebtemplate *> tapas, simples, dobles;
    try {
        GetTemplates(tipus, id, storeid, tapas, simples, dobles, nullptr, nullptr, QString(), false);
    } catch (...) {
        // A failure may come after some templates were loaded. QList doesn't delete what its
        // pointers refer to, so they are freed here before the exception goes on.
        qDeleteAll(tapas);
        qDeleteAll(simples);
        qDeleteAll(dobles);
        throw;
    }
    serverrequests::moveIntoThreadList(tapas, Ltapas);
    serverrequests::moveIntoThreadList(simples, LcosSimples);
    serverrequests::moveIntoThreadList(dobles, LCosDobles);
}

void TBaseHttpUtil::TemplateListLoader(QIODevice *stream, QList<TWebtemplate *> &Ltapas,
                                       QList<TWebtemplate *> &LcosSimples, QList<TWebtemplate *> &LCosDobles,
                                       const TWebresourceEndevent &OnColecThumbGettedTapa,
                                       const TWebresourceEndevent &OnColecThumbGettedCos, const QString &BASEURL,
                                       const QString &basedir)
{
    // The whole stream is read from its start, wherever it stood, so it must be seekable and open
    // for reading.
    stream->seek(0);
    XmlDocument doc;
    doc.parseRootOptional(stream->readAll());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("GetTemplates: the reply has no root element"));
    // The three containers are checked before any list changes.
    const XmlNode tapas = root.firstChild("tapas");
    const XmlNode simples = root.firstChild("cos_simple");
    const XmlNode dobles = root.firstChild("cos_doble");
    // Names the first one missing in this order. An empty container is accepted and adds no
    // templates.
    for (const auto &[node, name] : {std::pair{tapas, "tapas"}, {simples, "cos_simple"}, {dobles, "cos_doble"}})
        if (node.isNull())
            throw Exception(QStringLiteral("GetTemplates: the reply has no ") + QLatin1String(name));
    // Covers report to the first callback, single pages and spreads share the second. If a later
    // container fails, the lists filled before it keep their templates.
    loadTemplateContainer(tapas, Ltapas, OnColecThumbGettedTapa, BASEURL, basedir);
    loadTemplateContainer(simples, LcosSimples, OnColecThumbGettedCos, BASEURL, basedir);
    loadTemplateContainer(dobles, LCosDobles, OnColecThumbGettedCos, BASEURL, basedir);
}
