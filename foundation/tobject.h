#pragma once

#include <functional>

// Common root of the program's plain objects: the type of untyped "sender",
// "tag" and back-reference slots that callers downcast with dynamic_cast.
class TObject
{
public:
    TObject() = default;
    TObject(const TObject &) = default;
    TObject &operator=(const TObject &) = default;
    virtual ~TObject() = default;
};

// An event that only names its sender.
using TNotifyEvent = std::function<void(TObject *sender)>;
