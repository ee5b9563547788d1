#pragma once

// How a page keeps its five fixed objects' models. The live objects own
// them; the page model's slots only refer to them, so a slot lets its model
// go (release) before it takes another and before the page model is freed.

#include "exceptions.h"
#include "ubaseshape.h"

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

// A fixed model of the page model, about to be bound to its live object:
// either the model that object already holds, or one taken over from the
// page model's slot (owned until it is bound).
template<class T>
struct FixedModel
{
    T *model = nullptr;
    std::unique_ptr<T> owned;
};

template<class T>
FixedModel<T> takeFixedModel(std::unique_ptr<T> &slot, const TBaseshape *heldByObject, const char *what)
{
    if (!slot)
        throw Exception(QStringLiteral("the page model has no ") + QLatin1String(what));
    FixedModel<T> f;
    f.model = slot.get();
    if (f.model != heldByObject)
        f.owned.reset(slot.release());
    return f;
}

} // namespace pagefixed
