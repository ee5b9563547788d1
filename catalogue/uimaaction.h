#pragma once

#include "tobject.h"

#include <QString>

// The tag that travels in the p slot of an image load job (and of the
// download job before it): the session finds, reorders and cancels jobs by
// its id, and the result reaches the object with that resource id.
class TImaAction : public TObject
{
public:
    TImaAction(const QString &id, bool dochange) : id(id), dochange(dochange) {}

    QString id;
    bool dochange = false; // copied into follow-up jobs
};
