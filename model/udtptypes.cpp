/*
 * Gives small model records their starting values, copies them and frees the lists they own.
 * TImaExifdata starts through reset, so a new record and a reset one are alike.
 */
#include "udtptypes.h"

#include "ustrutils.h"

Timainfo::Timainfo() : id(NewGuidString()) {}

void Timainfo::assign(const Timainfo &source)
{
    origin = source.origin;
    colec = source.colec;
    name = source.name;
    imaw = source.imaw;
    imah = source.imah;
    id = source.id;
}

TImaExifdata::TImaExifdata()
{
    reset();
}

void TImaExifdata::assign(const TImaExifdata &v)
{
    setted = v.setted;
    gps = v.gps;
    camera->make = v.camera->make;
    camera->model = v.camera->model;
}

void TImaExifdata::reset()
{
    setted = false;
    // Real latitudes and longitudes stay within 180 degrees, so -1000 cannot be mistaken for a
    // position, as 0 could.
    gps.lat = -1000.0f;
    gps.long_ = -1000.0f;
    camera->make.clear();
    camera->model.clear();
}

TFace::~TFace()
{
    qDeleteAll(LEyes);
}

TorigCoords::TorigCoords(const QString &id, float x, float y, float w, float h) : id(id), x(x), y(y), w(w), h(h) {}

TDeletePagesInfo::~TDeletePagesInfo()
{
    qDeleteAll(Lcoords);
}
