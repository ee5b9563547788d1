#pragma once

#include <QString>

// Declares the live class name of an effect or page object class.
#define DTP_CLASS_NAME(Name)                                                                                           \
    static QString StaticClassName()                                                                                   \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }                                                                                                                  \
    QString ClassName() const override                                                                                 \
    {                                                                                                                  \
        return StaticClassName();                                                                                      \
    }
