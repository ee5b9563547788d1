#pragma once

#include "ubasedocument.h"

namespace testsupport {

// What a caller keeps beside the document, with every list and preset present.
inline TProjectSessionData wholeSessionData()
{
    TProjectSessionData d;
    d.DefImaDirs.emplace();
    d.LUsedInfo.emplace();
    d.LAcabados.emplace();
    d.LFBAlbums.emplace();
    d.currentcal.emplace();
    d.currentfont.emplace();
    return d;
}

} // namespace testsupport
