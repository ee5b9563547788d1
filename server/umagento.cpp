#include "umagento.h"

TMagento::TMagento() : provinciapredef(std::make_unique<TProvinciaData>()) {}

TMagento::~TMagento()
{
    qDeleteAll(Llinks);
    Llinks.clear();
}
