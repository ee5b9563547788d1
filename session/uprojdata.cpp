/*
 * Gives a new project record calendar and font settings of its own and derives the project's id
 * from its file name.
 */
#include "uprojdata.h"

#include "ustrutils.h"

Tprojdata::Tprojdata() : caldata(std::make_unique<Tprojcaldata>()), fontdata(std::make_unique<Tprojfontdata>())
{
    caldata->mes = 1;
    caldata->any = 1;
}

void Tprojdata::setpredefscolors(quint32 c1, quint32 c2, quint32 c3, quint32 c4)
{
    fpredefcolor1 = c1;
    fpredefcolor2 = c2;
    fpredefcolor3 = c3;
    fpredefcolor4 = c4;
}

QString Tprojdata::id() const
{
    return FileBaseName(filename);
}
