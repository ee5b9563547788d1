#pragma once

#include "datetime.h"
#include "ubasecalendar.h"
#include "udtpcalendar.h"
#include "utextutils.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The month generation of a calendar object: header, weekday row, grid,
// 42 day cells with photos, icons, texts and moon marks, and week numbers,
// drawn into the object's bitmap at print resolution or only measured. It is
// a pure function of its input so that tests and benchmarks can run it
// without pages or sessions; TDtpCalendar::GenCalendar is the adapter.

// One day's event as the generation reads it.
struct CalendarGenDay
{
    const TEventCal *event = nullptr; // null: the day has no event
    QImage *photo = nullptr;          // the live event's photo bitmap (null QImage: not loaded yet)
    // Loads the picture at path into *photo; throws what the loader throws.
    std::function<void(const QString &path)> loadPhoto;
};

struct CalendarGenInput
{
    const TbaseCalendar *model = nullptr;
    float docWidth = 0;   // mm
    float docHeight = 0;  // mm
    float pageHeight = 0; // mm of the page model; 0 without a page
    bool previewMode = false;
    bool thumbRender = false; // the page is being painted as a thumbnail
    bool selected = false;    // the calendar is the current page's selected object
    bool showcasella = false;
    int currentday = -1;
    int currentdayover = -1;
    // The day's event; null function or null event: no event.
    std::function<CalendarGenDay(int dia)> findDay;
    // Month (0-11) and weekday (0 Monday-6) names from the calendar
    // dictionary; null: the model's defaults.
    std::function<QString(int i, const QString &def)> monthName;
    std::function<QString(int i, const QString &def)> dayName;
    QString photoFolder; // the project's image folder
    QString appDir;      // icons live in its CALICOS folder
    const QList<TDtpicocolec *> *icocolecs = nullptr;
    const QImage *moonRing = nullptr;
    const QImage *moonDisc = nullptr;
    const QImage *warning = nullptr; // null: no warning marks
    const Tbasecrop *defaultCrop = nullptr; // null: full frame, angle 0
};

struct CalendarGenOutput
{
    QList<TDiaRenderInfo *> days; // days with texts; the caller owns list and records
    bool trimmed = false;         // a day text did not fit
    float dpi = 192;
    float cellDocWidth = 0; // mm of one day cell; 0 when no day was laid out
    float cellDocHeight = 0;
    QList<QDate> rowStarts; // the date in column 0 of each of the 6 rows
    QStringList dayNameTexts; // the weekday row as drawn, column by column
    float dayNameSize = 0;    // their one font size, points
    QStringList problems;   // bad input met on the way (also logged)
};

// The first drawing of a day photo: when the event names a photo that the
// day does not hold yet (a null picture), the day takes a one-pixel stand-in
// and then the photo from the input's photo folder; what goes wrong is told
// to problem and leaves the stand-in.
void loadCalendarDayPhoto(const CalendarGenInput &in, const TEventCal &e, const CalendarGenDay &day,
                          const std::function<void(const QString &)> &problem);

// 192 dpi, raised for pages lower than 310 mm.
float calendarGenDpi(float pageHeight);

// Draws (onlychecktext false) or measures the month of in.model. Drawing
// resizes bm to (W + 10 %) x H when needed, clears it and renews layout.
// Never throws for bad input: what cannot be drawn is left out and listed
// in problems.
CalendarGenOutput generateCalendarMonth(const CalendarGenInput &in, bool onlychecktext, QImage &bm,
                                        TextLayout &layout);

// The days (whole day counts) of the new and the full moons of a month, as
// its grid marks them.
void calendarMoonDays(int year, int month, std::vector<qint64> &newMoons, std::vector<qint64> &fullMoons);

// Every CR LF, then CR, then LF becomes one blank.
QString FlattenLineBreaks(const QString &s);

// The smallest size, in points, that a grid's day texts and week numbers
// take where they shrink to fit: 6 points, which print legibly, or a fifth
// of the day cell's height where the cells are too low for that.
double calendarMinTextPt(double cellHeightPx, double dpi);

// The ISO 8601 week of a row that starts on start; Sunday-first rows are
// numbered by their Monday.
int calendarRowWeek(const QDate &start, bool anglosax);
