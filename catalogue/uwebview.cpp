/*
 * Frees the materials a component owns when the component is destroyed.
 */
#include "uwebview.h"

TwebViewComp::~TwebViewComp()
{
    qDeleteAll(LMat);
    LMat.clear();
}
