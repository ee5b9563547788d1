/*
 * Copies collection records; copying lfiles copies shared pointers, not file entries.
 */
#include "ufilecolec.h"

void TFileColec::assign(const TFileColec &source)
{
    lfiles = source.lfiles;
    dir = source.dir;
    humandir = source.humandir;
    tipus = source.tipus;
    name = source.name;
    tn = source.tn;
}
