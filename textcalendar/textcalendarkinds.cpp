/*
 * Connects the text classes to the page code: each is registered under its model's class name, the
 * calendar gets its generation hook, and two cache clearers are added.
 */
#include "textcalendarkinds.h"

#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "utextutils.h"

#include <mutex>

void registerTextCalendarKinds()
{
    static std::once_flag once;
    // Guards the clearers too, which a second call would add again.
    std::call_once(once, [] {
        TDtpShape::RegisterClass<TDtpMemo>(TbaseMemo::StaticClassName());
        TDtpShape::RegisterClass<TDtpLlom>(TBasellom::StaticClassName());
        TDtpShape::RegisterClass<TDtpCalendar>(TbaseCalendar::StaticClassName());
        TDtpCalendar::setGenCalendarHook(
            [](TDtpCalendar &cal, bool onlychecktext) { return cal.GenCalendar(onlychecktext); });
        TdtpDocument::addPageChangeCacheClearer(TDtpCalendar::ClearIcoBitmaps);
        TdtpDocument::addPageChangeCacheClearer(ClearTextMeasureCache);
    });
}
