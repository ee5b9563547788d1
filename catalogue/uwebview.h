#pragma once

#include "tobject.h"

#include <QList>
#include <QString>

// Product views: what the program names when it asks the server for a
// rendered view of a product, its components and their materials.
class TwebView : public TObject
{
public:
    explicit TwebView(const QString &id) : id(id) {}

    QString id;
    QString name;
};

class TwebViewComp;

class TwebViewMat : public TObject
{
public:
    TwebViewMat(const QString &id, TwebViewComp *pare) : id(id), pare(pare) {}

    QString id;
    QString name;
    TwebViewComp *pare = nullptr; // not owned
};

class TwebViewComp : public TObject
{
public:
    explicit TwebViewComp(const QString &id) : id(id) {}
    ~TwebViewComp() override;
    TwebViewComp(const TwebViewComp &) = delete;
    TwebViewComp &operator=(const TwebViewComp &) = delete;

    QList<TwebViewMat *> LMat; // owned
    QString id;
    QString name;
};
