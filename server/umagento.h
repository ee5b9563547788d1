#pragma once

#include "datetime.h"
#include "tobject.h"
#include "udtptypes.h"
#include "uweblink.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TBaseHttpUtil;

// The store's shop link type. Only the desktop store without a shop login
// (the fifth value) changes what the client does.
enum TStoredataLinktype : int {};
inline constexpr TStoredataLinktype sdlk_unknown = TStoredataLinktype(4);

// The shop login's scrambled form of a user name or password: the UTF-8
// bytes through a rolling 16-bit key (a start key for user names, another
// for passwords; multiplier and addend shared with the laboratory), each
// byte written as two upper-case hexadecimal digits.
QString scrambleLoginValue(const QString &text, bool password);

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

    // Logs the account in (a desktop store: the fixed desktop user, nothing
    // sent) and answers userid, empty when the shop refused. userid is
    // cleared first, so a failed call leaves the account logged out.
    QString GetUserData(TStoredataLinktype linktype, TBaseHttpUtil *httpclient, const QString &storeid,
                        bool profesional);
    void GetSecundaryLogoData(TBaseHttpUtil *httpclient, const QString &storeid, const QString &substoreid,
                              bool profesional);
    // Copies everything but the gender and the birth date; the links become
    // new copies.
    void Assign(const TMagento &source);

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

private:
    void clearLinks();
};
