#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QString>

// A project the user keeps on the server.
class TwebProj : public TObject
{
public:
    TwebProj(const QString &id, const QString &name, TDateTime data, const QString &userid, const QString &productid,
             const QString &themeid, const QString &entornoid, int fisicalpages, bool nodeletable)
        : id(id)
        , name(name)
        , userid(userid)
        , productid(productid)
        , themeid(themeid)
        , entornoid(entornoid)
        , fisicalpages(fisicalpages)
        , nodeletable(nodeletable)
        , data(data)
    {
    }

    QString id;
    QString name;
    QString userid;
    QString productid;
    QString themeid;
    QString entornoid;
    int fisicalpages = 0; // physical pages
    bool nodeletable = false;
    TDateTime data = 0;
    TObject *p = nullptr; // the listing window's slot; never set or freed here
};

// An order of the user.
class TwebInvoice : public TObject
{
public:
    TwebInvoice(const QString &id, const QString &name, TDateTime data, const QString &userid, const QString &productid,
                const QString &themeid, const QString &entornoid, int fisicalpages, const QString &projid)
        : id(id)
        , name(name)
        , userid(userid)
        , productid(productid)
        , themeid(themeid)
        , entornoid(entornoid)
        , fisicalpages(fisicalpages)
        , projid(projid)
        , data(data)
    {
    }

    QString id;
    QString name;
    QString userid;
    QString productid;
    QString themeid;
    QString entornoid;
    int fisicalpages = 0;
    QString projid; // the ordered project
    TDateTime data = 0;
    TObject *p = nullptr; // the listing window's slot; never set or freed here
};
