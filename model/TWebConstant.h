#pragma once

#include "tobject.h"

#include <QList>
#include <QString>

// Kind of a theme variable.
enum TWC_Type : int { wc_ima, wc_text, wc_memo, wc_fixed };

// A variable of a theme (a placeholder that templates use, with its value).
// The model replaces placeholders with these values while it reads objects;
// the catalogue fills them.
class TWebConstant : public TObject
{
public:
    TWebConstant() = default;
    TWebConstant(const QString &key, const QString &value, const QString &desc, qint32 maxchars, TWC_Type tipus)
        : key(key), value(value), desc(desc), maxchars(maxchars), tipus(tipus)
    {
    }

    QString key;
    QString value;
    QString desc;
    qint32 maxchars = 0;
    TWC_Type tipus = wc_ima;
    float cropx = 0;
    float cropy = 0;
    float cropw = 0;
    float croph = 0;
};

using TWebConstantList = QList<TWebConstant *>;
