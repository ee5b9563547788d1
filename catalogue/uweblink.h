#pragma once

#include "tobject.h"

#include <QString>

// A link of the shop.
class TWebLink : public TObject
{
public:
    TWebLink(const QString &name, const QString &link) : name(name), url(link) {}

    QString name;
    QString url;
};
