/*
 * Copies a font's values through the base type, so that code holding just a TWebBase can copy a
 * font as well.
 */
#include "uwebfont.h"

void TWebFont::assign(const TWebBase &source)
{
    TWebBase::assign(source);
    const auto *f = dynamic_cast<const TWebFont *>(&source);
    if (!f)
        return;
    vec_rise_correction_pc = f->vec_rise_correction_pc;
    bold = f->bold;
    italic = f->italic;
    underline = f->underline;
    filename = f->filename;
    system = f->system;
    default_ = f->default_;
    _deprecated = f->_deprecated;
    id = f->id;
}
