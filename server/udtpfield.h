#pragma once

#include "tobject.h"

#include <QString>

// One record of a project's data file on the server (LoadDocDB).
class TDtpfield : public TObject
{
public:
    QString name;
    QString value;
};
