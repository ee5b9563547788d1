#pragma once

#include "uwebbase.h"

#include <QString>

// A font offered by the store; name is the family name shown to the user.
class TWebFont : public TWebBase
{
public:
    TWebFont() = default;

    // After name, copies every value of a source font (a record that is no
    // font gives its name only).
    void assign(const TWebBase &source) override;

    QString id;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString filename;         // the font file on the server
    bool system = false;      // a font of the operating system, not a download
    bool default_ = true;     // the flag the catalogue calls "default"
    bool _deprecated = false; // serves old projects only
    float vec_rise_correction_pc = 0;
};
