#pragma once

// Conventions of every catalogue record (records here and those of products,
// themes, templates, finishes and calendars):
//
// - Records are plain objects filled by the reader that creates them; they do
//   no I/O. Strings are empty when absent; ids are compared exactly.
// - Children: a record owns the children in its lists (QList<T *>) and deletes
//   them in its destructor; back-references (colec, pare) and the window slots
//   (p, data, data2, data3) are never owned. Records are not copyable: assign
//   copies values where a record offers it.
// - Texts in several languages are WebWordList values in reply order. A
//   record never stores the current language: the root of each tree holds a
//   TOnGetCurrentLang callback (children reach it through pare) and name/desc
//   pick their text with TWebWord::GetWord; without a callback the list's
//   first text is used.
// - Download jobs kept in fields ending in _stream are WebResourcePtr. The
//   record holds one reference and, in its destructor, detaches the job
//   (detachWebResource), since the job may still be queued with the session.
// - A window showing a record may set its fonfree notice; the destructor
//   calls it first, before anything is freed.

#include "TWebWord.h"
#include "tobject.h"
#include "xmldom.h"

#include <QList>
#include <QString>

#include <functional>

// The current language code, asked by records whenever they show a text.
using TOnGetLang = std::function<QString()>;
using TOnGetCurrentLang = std::function<QString()>;

// The text of words in the language that the callback names.
QString webWordFor(const WebWordList &words, const TOnGetCurrentLang &lang);

// The texts of one child element of parent (for example "name"): each child
// element of it gives a pair, its element name being the language and its
// percent-decoded attribute "value" the text. A missing element gives no
// pairs; a bad % escape throws EConvertError.
WebWordList readWebWords(const XmlNode &parent, const char *element);

// The first record of list whose id equals id exactly, or null.
template<class T, class Id>
T *findById(const QList<T *> &list, const Id &id)
{
    for (T *item : list)
        if (item->id == id)
            return item;
    return nullptr;
}

// Base of named records: collections, fonts, templates, calendars.
class TWebBase : public TObject
{
public:
    TWebBase() = default;
    TWebBase(const TWebBase &) = delete;
    TWebBase &operator=(const TWebBase &) = delete;

    // Copies name; descendants with more data copy that too.
    virtual void assign(const TWebBase &source);

    QString name;
};

// Base of the items of an artwork collection.
class TWebBaseItem : public TObject
{
public:
    TWebBaseItem() = default;
    TWebBaseItem(const TWebBaseItem &) = delete;
    TWebBaseItem &operator=(const TWebBaseItem &) = delete;

    QString name; // the item's name inside the collection's archive
};
