/*
 * Fills a shop account either with fixed desktop values or by handing its fields to the HTTP
 * client's login check. Both client calls pass id, so it must be set before them. The account owns
 * its link objects, so login, copying and destruction free the old ones through one helper.
 */
#include "umagento.h"

#include "uhttputil.h"

TMagento::TMagento() : provinciapredef(std::make_unique<TProvinciaData>()) {}

TMagento::~TMagento()
{
    clearLinks();
}

void TMagento::clearLinks()
{
    // qDeleteAll frees the objects but leaves their pointers in the list; without clear() the next
    // call would delete them twice.
    qDeleteAll(Llinks);
    Llinks.clear();
}

QString TMagento::GetUserData(TStoredataLinktype linktype, TBaseHttpUtil *httpclient, const QString &storeid,
                              bool profesional)
{
    clearLinks();
    userid.clear();
    if (linktype == sdlk_unknown) {
        userid = QStringLiteral("a");
        urllogin.clear();
        provinciapredef->name = QStringLiteral("Barcelona");
        provinciapredef->zona.clear();
        provinciapredef->vat = 0;
        username = QStringLiteral("Desktop user");
        return userid;
    }
    userid = httpclient->CheckMagentoLogin(storeid, id, profesional, user, pwd, username, usergender, userbirthdate,
                                           xmldata, urllogin, *provinciapredef, mslogo, tarifa, &Llinks);
    return userid;
}

void TMagento::GetSecundaryLogoData(TBaseHttpUtil *httpclient, const QString &storeid, const QString &substoreid,
                                    bool profesional)
{
    httpclient->CheckMagentoSecundaryLogo(storeid, substoreid, id, profesional, mslogo, urllogin);
}

void TMagento::Assign(const TMagento &source)
{
    // Copying onto itself would empty Llinks before the loop below reads it.
    if (&source == this)
        return;
    user = source.user;
    id = source.id;
    pwd = source.pwd;
    userid = source.userid;
    username = source.username;
    xmldata = source.xmldata;
    urllogin = source.urllogin;
    // Copied field by field, so each account keeps its own province object.
    provinciapredef->name = source.provinciapredef->name;
    provinciapredef->vat = source.provinciapredef->vat;
    provinciapredef->zona = source.provinciapredef->zona;
    mslogo = source.mslogo;
    tarifa = source.tarifa;
    clearLinks();
    for (const TWebLink *l : source.Llinks)
        Llinks.append(new TWebLink(l->name, l->url));
}
