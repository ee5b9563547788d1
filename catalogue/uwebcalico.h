#pragma once

#include "tobject.h"

#include <QString>

// One icon of the calendar icon collection; the reader hands the icons over
// in a TThreadObjectList<TwebCalIco>.
class TwebCalIco : public TObject
{
public:
    QString filename;
};
