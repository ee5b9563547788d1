#pragma once

#include "datetime.h"
#include "tobject.h"
#include "udtptypes.h"
#include "uweblink.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The customer's shop account for one session: who is logged in, the
// distributor's data and the default province that prices and shipping are
// computed for. The session makes one at start; the login fills it.
class TMagento : public TObject
{
public:
    TMagento();
    ~TMagento() override;
    TMagento(const TMagento &) = delete;
    TMagento &operator=(const TMagento &) = delete;

    QString id;   // distributor identifier
    QString user; // login name typed by the customer
    QString pwd;  // password typed by the customer; never written anywhere
    QString userid;
    QString username;
    QString usergender;
    TDateTime userbirthdate = 0;
    QString xmldata; // the shop's opaque data block, passed on unchanged
    std::unique_ptr<TProvinciaData> provinciapredef;
    QString urllogin;
    QByteArray mslogo;        // the distributor's logo as downloaded
    QString tarifa;           // the shipping tariff (XML); empty when the account has none
    QList<TWebLink *> Llinks; // owned
};
