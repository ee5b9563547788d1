#pragma once

// How a page keeps its five fixed objects' models. The live objects own
// them; the page model's slots only refer to them, so a slot lets its model
// go (release) before it takes another and before the page model is freed.

#include "exceptions.h"
#include "ubaseshape.h"
#include "xmldom.h"

#include <memory>

namespace pagefixed {

// The slot refers to model, which a live object owns.
template<class T>
void bindSlot(std::unique_ptr<T> &slot, TBaseshape *model)
{
    (void)slot.release();
    slot.reset(static_cast<T *>(model));
}

// Frees a fixed object and lets its slot go; current forgets it.
template<class T, class O, class S>
void freeFixedObject(O *&obj, std::unique_ptr<T> &slot, S *&current)
{
    if (!obj)
        return;
    if (slot.get() == obj->xmldata())
        (void)slot.release();
    if (current == obj)
        current = nullptr;
    delete obj;
    obj = nullptr;
}

// A copy made by writing the model into a fresh document with the root
// "xml" and reading it back.
template<class T>
std::unique_ptr<T> copyThroughXml(const T *source, const char *what)
{
    if (!source)
        throw Exception(QStringLiteral("the page model has no ") + QLatin1String(what));
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("xml");
    source->savetonode(root, TOnExternalSave(), QString());
    auto copy = std::make_unique<T>(nullptr);
    copy->loadfromnode(root, TOnExternalLoad(), nullptr, QString());
    return copy;
}

} // namespace pagefixed
