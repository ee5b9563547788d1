#pragma once

#include "uwebresource.h"
#include "windowregistry.h"

#include <QString>

// A download handler of the program's step window of that class name,
// looked up when the download ends: a job that outlives the window calls
// nobody.
template<class Step>
TWebresourceEndevent stepHandler(const QString &className, void (Step::*handler)(TObject *, bool))
{
    return [className, handler](TObject *sender, bool cancel) {
        if (auto *step = programWindowAs<Step>(className))
            (step->*handler)(sender, cancel);
    };
}
