#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QString>

// One support-chat message, filled field by field by the chat reader.
class TMsgChat : public TObject
{
public:
    QString text;
    TDateTime time = 0;
    QString sessionid;
    QString userid;
    QString username;
};
