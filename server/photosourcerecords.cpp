// The records free their pictures and events with their lists; the
// destructors live here so every owner of a record frees it the same way.
#include "photosourcerecords.h"

TfacebookAlbum::~TfacebookAlbum() = default;
TGoogleAlbum::~TGoogleAlbum() = default;
TGPSAlbum::~TGPSAlbum() = default;
TGoogleCalendar::~TGoogleCalendar() = default;
