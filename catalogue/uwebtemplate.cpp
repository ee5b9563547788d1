/*
 * Builds a template from its XML element: attributes first, then a new thumbnail job, then the
 * date and the pages, which the template owns and deletes.
 */
#include "uwebtemplate.h"

#include "catalogueaddresses.h"
#include "ubasepage.h"
#include "ustrutils.h"

TWebtemplate::~TWebtemplate()
{
    detachWebResource(ico_stream);
    qDeleteAll(L);
    L.clear();
}

void TWebtemplate::Loadfromnode(const XmlNode &n, const TWebresourceEndevent &OnColecThumbGetted,
                                const QString &BASEURL, TObject *t, const QString &basedir, bool assignids)
{
    Q_UNUSED(basedir);
    // The one strictly read value first: a bad one leaves the template as
    // it was.
    const bool hasViewProdEnabled = n.hasAttribute("view_prod_enabled");
    const bool viewProdEnabled = hasViewProdEnabled && StrToBool(n.attribute("view_prod_enabled"));

    name = n.attribute("name");
    id = n.attribute("id");
    if (n.hasAttribute("text"))
        text = n.attribute("text");
    if (n.hasAttribute("ico"))
        ico = n.attribute("ico");
    // A job from an earlier load may still be queued; it is cut off before being replaced, so only
    // the latest one calls back.
    detachWebResource(ico_stream);
    // Uses ico as it now stands: without an ico attribute that is the earlier value, and a job is
    // made even when it is empty.
    ico_stream = std::make_shared<TWebResource>(templateColecThumbUrl(BASEURL, ico), OnColecThumbGetted, t, QString());
    if (n.hasAttribute("view_prod_id"))
        view_prod_id = n.attribute("view_prod_id");
    if (hasViewProdEnabled)
        view_prod_enabled = viewProdEnabled;

    const XmlNode dateNode = n.firstChild("Session").firstChild("Date");
    if (dateNode)
        date = dateNode.attribute("value");

    const XmlNode pages = n.firstChild("pages");
    if (!pages)
        return;
    for (const XmlNode &pag : pages.children("pag")) {
        auto *page = new TBasePage(this);
        L.append(page);
        page->loadfromnode(pag, true, false, pp_both, assignids, TOnExternalLoad(), nullptr, id, true);
    }
}
