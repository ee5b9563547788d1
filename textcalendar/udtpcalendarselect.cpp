// The calendars' icon collections and class-wide pictures, and the day
// picked with the mouse on a calendar's control.
#include "udtpcalendar.h"

#include "exceptions.h"
#include "pagesession.h"
#include "rounding.h"
#include "safepath.h"
#include "usession.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtppage.h"

#include <QDir>
#include <QPainter>

#include <cmath>

namespace {

// One instance serves all calendars, so a change to a picture or collection here shows in each of
// them. The pointers in colecs are owned by the list and are deleted by freeIcoColecs.
struct CalendarPictures
{
    QImage warning;
    QImage ring;
    QImage disc;
    Tbasecrop fullcrop;
    QList<TDtpicocolec *> colecs;
};

// Draws on a transparent 10 x 10 picture: the ring is a white circle with a black line one pixel
// wide, the disc a black circle without a line.
QImage drawMoon(bool ring)
{
    QImage bm(10, 10, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(0x00FFFFFFu));
    QPainter p(&bm);
    p.setRenderHint(QPainter::Antialiasing);
    if (ring) {
        p.setPen(QPen(QColor::fromRgba(0xFF000000u), 1));
        p.setBrush(QColor::fromRgba(0xFFFFFFFFu));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF000000u));
    }
    // The ellipse of the rectangle (0, 0, 9, 9), its line on pixel centres.
    p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return bm;
}

// Being a static of the function, the set is built on first use and not at program start, and the
// moons are drawn once. The warning picture stays null until setbmwarning gives one.
CalendarPictures &calendarPictures()
{
    static CalendarPictures pictures = [] {
        CalendarPictures c;
        c.ring = drawMoon(true);
        c.disc = drawMoon(false);
        return c;
    }();
    return pictures;
}

// Runs a calendar part of a handler: an error is logged, never passed to
// the event loop.
template<class F>
void guardedDayHandler(F &&f)
{
    try {
        // Errors outside std::exception are not caught here and still go on to the caller.
        f();
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("calendar mouse handler: ") + exceptionMessage(e), true);
    }
}

} // namespace

// ------------------------------------------------------------------ icons and pictures

QList<TDtpicocolec *> &TDtpCalendar::icocolecs()
{
    return calendarPictures().colecs;
}

// Pointers got earlier from FindIcoColec dangle after this. The list is cleared as well, so later
// searches do not meet deleted collections.
void TDtpCalendar::freeIcoColecs()
{
    qDeleteAll(icocolecs());
    icocolecs().clear();
}

// Lists the names without reading pixels. A folder that is missing or has no PNG files still
// leaves a registered, empty collection.
void TDtpCalendar::LoadIcos(const QString &dir, const QString &colec)
{
    // A collection name or folder from a project never leads elsewhere: the
    // folder is the caller's, the names listed are bare file names.
    const QStringList names =
        QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted | QDir::IgnoreCase);
    TDtpicocolec *c = FindIcoColec(colec);
    if (c) {
        // The existing object is emptied and filled again, so pointers to the collection stay
        // valid and its name stays unique in the list.
        c->clear();
    } else {
        c = new TDtpicocolec;
        c->colec = colec;
        icocolecs().append(c);
    }
    for (const QString &n : names) {
        auto *ico = new TDtpico;
        ico->filename = n;
        c->L.append(ico);
    }
}

namespace {

// A name passes when it is not empty and bareFileName gives it back unchanged; a refusal is
// logged.
bool bareIconName(const QString &name)
{
    if (!name.isEmpty() && bareFileName(name) == name)
        return true;
    pageObjectsLog(QStringLiteral("calendar icon name refused: ") + name, true);
    return false;
}

} // namespace

// An empty result means the name was refused, and IcoFile relies on that. CALICOS is appended
// straight to the application folder's string, with no separator added between them.
QString TDtpCalendar::IcoColecDir(const QString &colec)
{
    if (!bareIconName(colec))
        return QString();
    return IncludeTrailingPathDelimiter(safeJoin(TSession::GetAppDir() + QStringLiteral("CALICOS"), colec));
}

// Both parts are checked, the collection's name by IcoColecDir. The path comes back without a look
// at whether the file exists.
QString TDtpCalendar::IcoFile(const QString &colec, const QString &filename)
{
    const QString dir = IcoColecDir(colec);
    if (dir.isEmpty() || !bareIconName(filename))
        return QString();
    return safeJoin(dir, filename);
}

// The comparison is case-sensitive. The result still belongs to the list and must not be deleted
// by the caller.
TDtpicocolec *TDtpCalendar::FindIcoColec(const QString &colec)
{
    for (TDtpicocolec *c : icocolecs())
        if (c->colec == colec)
            return c;
    return nullptr;
}

// Drops the pixels but keeps the icon objects and their file names, so the collections need no new
// LoadIcos.
void TDtpCalendar::ClearIcoBitmaps()
{
    for (TDtpicocolec *c : icocolecs())
        for (TDtpico *i : c->L)
            i->bm = QImage();
}

void TDtpCalendar::setbmwarning(const QImage &bm)
{
    calendarPictures().warning = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QImage &TDtpCalendar::bmwarning()
{
    return calendarPictures().warning;
}

const QImage &TDtpCalendar::bmmoonring()
{
    return calendarPictures().ring;
}

const QImage &TDtpCalendar::bmmoondisc()
{
    return calendarPictures().disc;
}

const Tbasecrop &TDtpCalendar::defaultcrop()
{
    return calendarPictures().fullcrop;
}

// ------------------------------------------------------------------ day under a point

int TDtpCalendar::DayAtPoint(float x, float y) const
{
    const TbaseCalendar *m = GetCalendarXmlData();
    const int N = MonthDays(m->fany, m->fmes);
    if (N == 0)
        return -1; // no month to pick from
    // L is the grid index of the cell that holds day 1, counted from 0 along the rows.
    int L = MonthFirstWeekday(m->fany, m->fmes) + (m->fanglosax ? 1 : 0);
    // A month that would start in the very first cell moves down one row, leaving the top row
    // before day 1. Six rows still suffice: with L = 7, day 31 has index 37 of 0 to 41.
    if (L == 0)
        L = 7;
    const double s = docDpi();
    const double W = roundHalfEvenInt(DocWidth() / 25.4 * s);
    const double H = roundHalfEvenInt(DocHeight() / 25.4 * s);
    // The column of week numbers, when shown, takes 5% of the width.
    const double left = m->fnoweeksvisible ? 0.0 : W * 0.05;
    double top = (m->fshowmes || m->fshowyear) ? H * m->fheaderpercent / 100.0 : 0.0;
    if (m->fshowdays)
        top += H * m->fdaynamespercent / 100.0;
    if (left > x || top > y)
        return -1;
    const double cw = (W - left) / 7;
    const double rh = (H - top) / 6;
    // Header and day names that together take the full height leave no rows; this also keeps the
    // divisions below from a zero.
    if (cw <= 0 || rh <= 0)
        return -1;
    const int c = static_cast<int>(std::floor((x - left) / cw));
    const int r = static_cast<int>(std::floor((y - top) / rh));
    // With L = 3, row 0 column 3 gives 0 + 3 - 3 + 1 = 1, and row 1 column 0 gives 7 + 0 - 3 + 1 =
    // 5. Cells before day 1 or after day N give -1.
    const int d = 7 * r + c - L + 1;
    return d >= 1 && d <= N ? d : -1;
}

// ------------------------------------------------------------------ mouse handlers

bool TDtpCalendar::inPreview() const
{
    const TdtpDocument *doc = document();
    return doc && doc->previewMode();
}

bool TDtpCalendar::isSelected() const
{
    const TdtpDocument *doc = document();
    const TDtpPage *p = doc ? doc->currentpage() : nullptr;
    return p && p->CurrentShape() == this;
}

// The shape's own handler runs first, in preview too and outside the guard; the calendar's part is
// for editing.
void TDtpCalendar::ControlMouseEnter(TBaseFMXDtp *Sender)
{
    if (fshapeMouseEnter)
        fshapeMouseEnter(Sender);
    if (inPreview())
        return;
    guardedDayHandler([&] {
        showcasella = true;
        Refresh();
    });
}

void TDtpCalendar::ControlMouseLeave(TBaseFMXDtp *Sender)
{
    if (fshapeMouseLeave)
        fshapeMouseLeave(Sender);
    if (inPreview())
        return;
    guardedDayHandler([&] {
        fcurrentdayover = -1;
        showcasella = false;
        Refresh();
    });
}

void TDtpCalendar::ControlMouseDown(TBaseFMXDtp *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                                    float Y)
{
    if (fshapeMouseDown)
        fshapeMouseDown(Sender, Button, Button, Shift, X, Y);
    if (inPreview())
        return;
    // Selection is asked after the shape's handler has run, so it is the selection that handler
    // left. A press outside the days makes fcurrentday -1 and is reported as a change like
    // another.
    guardedDayHandler([&] {
        const int d = DayAtPoint(X, Y);
        if (isSelected() && d != fcurrentday) {
            fcurrentday = d;
            Refresh();
            if (OncurrentDayChange)
                OncurrentDayChange(this);
        }
    });
}

void TDtpCalendar::ControlMouseMove(TBaseFMXDtp *Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift,
                                    float X, float Y)
{
    if (!inPreview()) {
        // Here the calendar's part comes before the shape's handler, which still runs after a
        // logged error. Repainting only when the day changes spares a refresh per mouse step.
        guardedDayHandler([&] {
            const int d = DayAtPoint(X, Y);
            if (isSelected() && d != fcurrentdayover) {
                fcurrentdayover = d;
                Refresh();
            }
        });
    }
    if (fshapeMouseMove)
        fshapeMouseMove(Sender, Qt::NoButton, Buttons, Shift, X, Y);
}
