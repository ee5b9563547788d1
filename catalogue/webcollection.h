#pragma once

#include "uwebbase.h"
#include "uwebresource.h"

#include <QList>
#include <QString>

// The four artwork collections (cliparts, backgrounds, masks, frames) share
// one shape: a named collection with an id, an icon, the archive that holds
// its pictures and the items in reply order.

template<class TColec>
class WebCollectionItem : public TWebBaseItem
{
public:
    using Colec = TColec;

    WebCollectionItem() = default;
    ~WebCollectionItem() override { detachWebResource(bm_stream); }

    QString tag_string;
    TColec *colec = nullptr;   // set by additem, not owned
    WebResourcePtr bm_stream; // the picture's download job, set by whoever asks
};

// TItem::Colec is the collection class that derives from this one.
template<class TItem>
class WebCollection : public TWebBase
{
public:
    WebCollection() = default;
    ~WebCollection() override
    {
        qDeleteAll(L);
        L.clear();
        detachWebResource(ico_stream);
    }

    // A new item of that name, appended to L.
    TItem *additem(const QString &itemname)
    {
        auto *item = new TItem;
        item->name = itemname;
        item->colec = static_cast<typename TItem::Colec *>(this);
        L.append(item);
        return item;
    }

    QList<TItem *> L; // owned, in reply order
    QString id;       // themes and finishes name collections by it
    QString ico;      // the icon's file name on the server
    QString zip;      // the archive on the server that holds the pictures
    WebResourcePtr ico_stream;
    QString tag_string;
};
