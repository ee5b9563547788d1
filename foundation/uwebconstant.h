#pragma once

#include "tobject.h"

#include <QString>

// Kind of a theme variable.
enum TWC_Type {
    wc_ima = 0,  // a photo inside the project's folder
    wc_text = 1, // a one-line text
    wc_memo = 2, // a multi-line text
    wc_fixed = 3 // set by the system, never shown
};

// A variable of a theme: templates name it by key; the project keeps a copy.
class TWebConstant : public TObject
{
public:
    TWebConstant(const QString &key, const QString &value, const QString &desc, int maxchars, TWC_Type tipus)
        : key(key), value(value), desc(desc), maxchars(maxchars), tipus(tipus)
    {
    }

    QString key;      // the placeholder, e.g. "#CALENDARYEAR#"
    QString value;    // the current value
    QString desc;     // the label shown to the user
    int maxchars = 0; // above 0: typed texts are cut to this length
    TWC_Type tipus = wc_ima;
    // A crop of an image variable; no catalogue reader fills it.
    float cropx = 0;
    float cropy = 0;
    float cropw = 0;
    float croph = 0;
};
