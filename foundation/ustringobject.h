#pragma once

#include "tobject.h"

#include <QString>

// A text bound to a handler: the designer hands a confirmation text and what
// to do on confirmation to its dialog in one object.
class TStringObject : public TObject
{
public:
    TStringObject(const QString &str, TNotifyEvent p) : str(str), p(std::move(p)) {}

    QString str;
    TNotifyEvent p;
};
