#pragma once

#include "uwebbase.h"
#include "uwebresource.h"

#include <QList>
#include <QString>

class TBasePage;

// A ready-made page layout delivered by the server; name is the template's
// name. Its pages are the document model's pages, each with the template as
// its data.
class TWebtemplate : public TWebBase
{
public:
    TWebtemplate() = default;
    ~TWebtemplate() override;

    // Fills the template from one template element: name and id; text, ico
    // and view_prod_id when present; view_prod_enabled (strictly read) when
    // present; the date of its Session/Date child; a thumbnail job for
    // baseurl + "/GetTemplateColecThumb?ICO=" with the event and t; then one
    // page per "pag" child of "pages", in order, pages naming no base
    // template taking the template's id. assignids keeps the pages' own ids.
    // basedir is not used.
    //
    // A view_prod_enabled that is not a boolean throws EConvertError before
    // anything changes. A page that fails to load throws the model's error;
    // the page is then already in L and goes with the template.
    void Loadfromnode(const XmlNode &n, const TWebresourceEndevent &OnColecThumbGetted, const QString &BASEURL,
                      TObject *t, const QString &basedir, bool assignids);

    QList<TBasePage *> L; // owned, document order
    QString id;
    QString text; // the template's description
    QString view_prod_id;
    bool view_prod_enabled = false; // the designer's product-view switch
    QString ico;                    // the thumbnail's file name on the server
    WebResourcePtr ico_stream;
    QString date; // as the XML gives it
    QString tag_string;
};
